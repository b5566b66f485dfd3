// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "geometry/LengthScale.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/dialogs/CannyDialog.h"
#include "ui/dialogs/ErodeDialog.h"
#include "ui/dialogs/OutputDialog.h"
#include "ui/dialogs/RecordingDialog.h"
#include "ui/dialogs/ScaleDialog.h"
#include "ui/dialogs/TermCriteriaDialog.h"
#include "ui/dialogs/ThresholdDialog.h"
#include "ui/dialogs/TrackingDialog.h"

#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Valuator.H>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

const LengthScale scale;

// The labels (or, for an unlabelled slider, the label of the field above it) of the number
// fields of a window and its groups that have no tooltip.
void collectWithoutTooltip(Fl_Group& group, std::vector<std::string>& missing, int& fields) {
    std::string above;
    for (int k = 0; k < group.children(); ++k) {
        Fl_Widget* widget = group.child(k);
        const std::string label = widget->label() ? widget->label() : "";
        if (dynamic_cast<const Fl_Input*>(widget) || dynamic_cast<const Fl_Valuator*>(widget)) {
            ++fields;
            if (!widget->tooltip() || !*widget->tooltip())
                missing.push_back(label.empty() ? "slider under " + above : label);
        }
        if (!label.empty())
            above = label;
        if (Fl_Group* inner = widget->as_group())
            collectWithoutTooltip(*inner, missing, fields);
    }
}

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<Dialog>()> make;
    int fields; // inputs and sliders
};

std::ostream& operator<<(std::ostream& out, const DialogCase& c) {
    return out << c.name;
}

class DialogTooltipsTest : public testing::TestWithParam<DialogCase> {};

// Every number field has a range or a unit, and its tooltip says which.
TEST_P(DialogTooltipsTest, EveryNumberFieldHasATooltip) {
    const std::unique_ptr<Dialog> dialog = GetParam().make();
    std::vector<std::string> missing;
    int fields = 0;
    collectWithoutTooltip(*dialog, missing, fields);
    EXPECT_EQ(fields, GetParam().fields);
    EXPECT_EQ(missing, std::vector<std::string>());
}

std::string caseName(const testing::TestParamInfo<DialogCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogTooltipsTest,
    testing::Values(
        DialogCase{"Calibration", [] { return std::make_unique<CalibrationDialog>(); }, 5},
        DialogCase{"Canny", [] { return std::make_unique<CannyDialog>(); }, 4},
        DialogCase{"Erode", [] { return std::make_unique<ErodeDialog>(); }, 2},
        DialogCase{"Output", [] { return std::make_unique<OutputDialog>(480, "Output"); }, 2},
        DialogCase{"Recording",
                   [] {
                       return std::make_unique<RecordingDialog>(
                           480, "Recording", []() -> const LengthScale& { return scale; });
                   },
                   6},
        DialogCase{"Scale", [] { return std::make_unique<ScaleDialog>(); }, 4},
        DialogCase{"TermCriteria", [] { return std::make_unique<TermCriteriaDialog>(480); }, 4},
        DialogCase{"Threshold", [] { return std::make_unique<ThresholdDialog>(); }, 2},
        DialogCase{"Tracking", [] { return std::make_unique<TrackingDialog>(480, "Tracking"); },
                   12}),
    caseName);

} // namespace
