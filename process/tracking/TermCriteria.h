#pragma once

#include "process/Setting.h"

#include <opencv2/core/types.hpp>

#include <memory>
#include <string>

// The stopping rule of the tracker's iterative search: which limits apply (Type 1 = the number
// of iterations, 2 = the accuracy, 3 = both; the library's COUNT and EPS bits), the largest
// number of iterations and the accuracy. It owns the library's own record, which is handed to
// the flow call unchanged. Copies are deep.
class TermCriteria {
public:
    // The number settings, each described once; the type is chosen by name (typeName). The
    // library uses at most 100 iterations and an epsilon of at most 10; the iterations are
    // limited to the dialog's 1000 and the epsilon to a pixel.
    struct Settings {
        static constexpr Setting maxIterations{
            Setting::Kind::Integer,
            "TermCriteria",
            "MaxIterations",
            20,
            0,
            1000,
            "TermCriteria - Max. Iterations out of range",
            "Max. Iterations",
            "0 to 1000: the most search steps for a point on each pyramid level",
            nullptr,
            "0 to 1000 steps",
            10,
            1};
        static constexpr Setting epsilon{Setting::Kind::Number,
                                         "TermCriteria",
                                         "Epsilon",
                                         0.03,
                                         0,
                                         1,
                                         "TermCriteria - Epsilon out of range",
                                         "Epsilon",
                                         "0 to 1 px: the search of a point stops once a step is "
                                         "smaller",
                                         nullptr,
                                         "0 to 1 px, in steps of 0.005",
                                         0.005,
                                         1};
        static constexpr const Setting* all[] = {&maxIterations, &epsilon};
    };

    TermCriteria(int type, int maxIterations, double epsilon);
    TermCriteria(const TermCriteria& other);
    TermCriteria& operator=(const TermCriteria& other);
    ~TermCriteria();

    int getType() const { return criteria->type; }
    void setType(int type) { criteria->type = type; }
    // These two setters throw std::invalid_argument with the setting's range error outside its
    // range (Settings).
    int getMaxIterations() const { return criteria->maxCount; }
    void setMaxIterations(int maxIterations) {
        criteria->maxCount = Settings::maxIterations.checked(maxIterations);
    }
    double getEpsilon() const { return criteria->epsilon; }
    void setEpsilon(double epsilon) { criteria->epsilon = Settings::epsilon.checked(epsilon); }

    // The record for the library call.
    const cv::TermCriteria& get() const { return *criteria; }

    // The display name of a kind 1 to 3 ("Limit Iterations", "Limit Epsilon", "Limit Both");
    // false, and name unchanged, for any other kind.
    static bool typeName(int type, std::string& name);
    // The kind of a display name (exact, case-sensitive); false, and type unchanged, otherwise.
    static bool typeFromName(const std::string& name, int& type);

    // Persistent form: "Type", "MaxIterations", "Epsilon". Loading refuses a type outside 0 to 3,
    // iterations outside 0 to 1000 or an epsilon outside 0 to 1 with std::runtime_error
    // "TermCriteria::serialize - <item> out of range".
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    // Never null.
    std::unique_ptr<cv::TermCriteria> criteria;
};
