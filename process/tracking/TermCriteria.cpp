/*
 * Keeps the stopping rule's kind names, deep copies and persistent form. The kind-to-name table is
 * the only one written out; the reverse table is derived from it through typeName, and both
 * lookups leave their output untouched on a miss.
 */
#include "process/tracking/TermCriteria.h"

#include "imaging/Serialization.h"

#include <map>

namespace {

const std::map<int, std::string>& names() {
    // Built on the first call, so lookups during static initialisation work too.
    static const std::map<int, std::string> table{
        {cv::TermCriteria::COUNT, "Limit Iterations"},
        {cv::TermCriteria::EPS, "Limit Epsilon"},
        {cv::TermCriteria::COUNT | cv::TermCriteria::EPS, "Limit Both"},
    };
    return table;
}

// The reverse table, built from typeName so that the two can never disagree.
const std::map<std::string, int>& kinds() {
    static const std::map<std::string, int> table = [] {
        std::map<std::string, int> reverse;
        // COUNT is 1 and EPS is 2, so 3 is both bits: "Limit Both" maps back to 3.
        for (int type = 1; type <= 3; ++type) {
            std::string name;
            if (TermCriteria::typeName(type, name))
                reverse.emplace(name, type);
        }
        return reverse;
    }();
    return table;
}

} // namespace

TermCriteria::TermCriteria(int type, int maxIterations, double epsilon)
    : criteria(std::make_unique<cv::TermCriteria>(type, maxIterations, epsilon)) {}

// No move operations are declared, so moving copies too and never leaves a null record behind.
TermCriteria::TermCriteria(const TermCriteria& other)
    : criteria(std::make_unique<cv::TermCriteria>(*other.criteria)) {}

// Writes into the existing record, so references from get() stay valid and self-assignment changes
// nothing.
TermCriteria& TermCriteria::operator=(const TermCriteria& other) {
    *criteria = *other.criteria;
    return *this;
}

TermCriteria::~TermCriteria() = default;

bool TermCriteria::typeName(int type, std::string& name) {
    const auto found = names().find(type);
    if (found == names().end())
        return false;
    name = found->second;
    return true;
}

bool TermCriteria::typeFromName(const std::string& name, int& type) {
    const auto found = kinds().find(name);
    if (found == kinds().end())
        return false;
    type = found->second;
    return true;
}

template <class Archive> void TermCriteria::serialize(Archive& archive, unsigned) {
    using boost::serialization::make_nvp;
    // Type 0 is accepted here, yet typeName returns false for it.
    rangedNvp(archive, "TermCriteria", "Type", criteria->type, 0, 3);
    rangedNvp(archive, Settings::maxIterations, criteria->maxCount);
    rangedNvp(archive, Settings::epsilon, criteria->epsilon);
}

ODREL_SERIALIZE_INSTANCES(TermCriteria);
