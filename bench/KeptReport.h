#pragma once

#include <string>

// While it lives, the first error the program reports is kept instead of shown: the program has
// no user in a benchmark, and the benchmark ends on such an error. One at a time.
class KeptReport {
public:
    KeptReport();
    ~KeptReport();
    KeptReport(const KeptReport&) = delete;
    KeptReport& operator=(const KeptReport&) = delete;

    // Empty while nothing was reported.
    const std::string& text() const;

private:
    static void keep(const std::string& text);
};
