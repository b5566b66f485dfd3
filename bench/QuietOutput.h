#pragma once

#include <streambuf>

// Sends standard output to a sink while it lives and gives the original stream buffer for the
// program's own output: the stages write their message log to standard output, which would mix
// with the table. The log is still formatted, so its cost stays in the figures.
class QuietOutput {
public:
    QuietOutput();
    ~QuietOutput();
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

    std::streambuf* original() const { return saved; }

private:
    // Takes whatever is written and keeps nothing.
    class Sink : public std::streambuf {
    protected:
        int overflow(int c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    };

    Sink sink;
    std::streambuf* saved;
};
