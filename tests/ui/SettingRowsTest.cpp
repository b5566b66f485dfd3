// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "ArchiveTesting.h"
#include "TestHost.h"
#include "geometry/LengthScale.h"
#include "process/Output.h"
#include "process/Setting.h"
#include "process/filters/Canny.h"
#include "process/filters/Dilate.h"
#include "process/filters/Erode.h"
#include "process/filters/FilterRegistry.h"
#include "process/filters/Threshold.h"
#include "process/records/Recording.h"
#include "process/tracking/TermCriteria.h"
#include "process/tracking/Tracker.h"
#include "process/tracking/Tracking.h"
#include "ui/dialogs/CannyDialog.h"
#include "ui/dialogs/DilateDialog.h"
#include "ui/dialogs/ErodeDialog.h"
#include "ui/dialogs/OutputDialog.h"
#include "ui/dialogs/RecordingDialog.h"
#include "ui/dialogs/TermCriteriaDialog.h"
#include "ui/dialogs/ThresholdDialog.h"
#include "ui/dialogs/TrackingDialog.h"

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_draw.H>

#include <functional>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using archive_testing::Kind;

// The widget of the dialog (or one of its groups) that is an input or a check button with the
// label; null when there is none.
Fl_Widget* findRow(Fl_Group& group, const char* label) {
    // Children are tried in order and a nested group is searched before its next sibling, so the
    // first match in depth-first order wins when two rows share a label.
    for (int k = 0; k < group.children(); ++k) {
        Fl_Widget* widget = group.child(k);
        // Sliders, boxes and plain groups are passed over even when their label matches. Classes
        // derived from the two, such as Fl_Float_Input, pass the cast.
        const bool row = dynamic_cast<Fl_Input*>(widget) || dynamic_cast<Fl_Check_Button*>(widget);
        if (row && widget->label() && std::string(widget->label()) == label)
            return widget;
        // as_group() is null for a widget that holds no children, which ends the recursion.
        if (Fl_Group* inner = widget->as_group())
            if (Fl_Widget* found = findRow(*inner, label))
                return found;
    }
    return nullptr;
}

// The widget placed after this one in its group: an input's slider.
Fl_Slider* sliderAfter(Fl_Widget& input) {
    // The input must already sit in a group, because parent is used without a check.
    Fl_Group* parent = input.parent();
    const int index = parent->find(input);
    // Null covers both an input that is the group's last child and a neighbour of another type, so
    // the caller needs a single check.
    return index + 1 < parent->children() ? dynamic_cast<Fl_Slider*>(parent->child(index + 1))
                                          : nullptr;
}

std::string text(const char* value) {
    return value ? value : "(none)";
}

// Saves a default Stage to XML, writes valueText into the setting's item and loads that into a
// new Stage: "" when it loads, otherwise the error's text.
template <class Stage> std::string loadWith(const Setting& setting, const std::string& valueText) {
    Stage saved;
    std::string xml = archive_testing::write(Kind::Xml, [&](auto& archive) {
        // The same call comes before the stage on writing and on reading, so that both archives
        // are prepared alike.
        FilterRegistry::registerKinds(archive);
        archive << boost::serialization::make_nvp("Stage", saved);
    });
    const std::string open = std::string("<") + setting.item + ">";
    const std::string close = std::string("</") + setting.item + ">";
    // The first element of that name is taken, and its opening tag must be bare, without
    // attributes. The closing tag is searched from there on; if the opening tag is absent, that
    // second search starts at npos and fails too.
    const std::string::size_type begin = xml.find(open);
    const std::string::size_type end = xml.find(close, begin);
    // This has to come before the replace, whose positions would be meaningless with npos. The
    // text returned is neither "" nor a refusal, so a misspelt item fails both kinds of
    // expectation.
    if (begin == std::string::npos || end == std::string::npos)
        return "no item " + std::string(setting.item);
    // Just the characters between the tags are exchanged. With a 5-character opening tag at 100
    // and the closing tag at 107, the 2 characters from 105 on are replaced.
    xml.replace(begin + open.size(), end - begin - open.size(), valueText);
    try {
        Stage loaded;
        archive_testing::read(Kind::Xml, xml, [&](auto& archive) {
            FilterRegistry::registerKinds(archive);
            archive >> boost::serialization::make_nvp("Stage", loaded);
        });
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::string numberText(double value) {
    std::ostringstream out;
    // Seventeen significant digits bring a double back unchanged, where the default six could move
    // a limit. A whole number still prints without a point, 120 as "120", so integer items can
    // read it.
    out << std::setprecision(17) << value;
    return out.str();
}

// A stage's descriptors, the dialog that shows them, and a load of a value through its file.
struct StageCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Not owned. These must point at the descriptors themselves and not at copies, since the row
    // test recognises the recording frequency by its address.
    std::vector<const Setting*> settings;
    // A factory, so that each test builds its own dialog in its body, when the fixture already
    // exists.
    std::function<std::unique_ptr<Dialog>()> dialog;
    std::function<std::string(const Setting&, const std::string&)> load;
};

// GoogleTest prints a failing case's parameter with this.
std::ostream& operator<<(std::ostream& out, const StageCase& stage) {
    return out << stage.name;
}

// Taking the array by reference lets N be deduced, so a descriptor added to a stage's array is
// tested without a change here.
template <std::size_t N> std::vector<const Setting*> list(const Setting* const (&all)[N]) {
    return {all, all + N};
}

class SettingRowsTest : public testing::TestWithParam<StageCase> {
protected:
    // Built before the test's body and destroyed after it, so it outlives the dialog that the body
    // makes.
    TestHost host;
};

// Each setting's row in its dialog has the label, tooltip, limits and step its descriptor
// gives; the frequency's row is its delay, (1/60) / frequency minutes.
TEST_P(SettingRowsTest, DialogRowsAreTheDescriptors) {
    const std::unique_ptr<Dialog> dialog = GetParam().dialog();
    for (const Setting* setting : GetParam().settings) {
        SCOPED_TRACE(setting->item);
        Fl_Widget* row = findRow(*dialog, setting->label);
        // Fatal, because the row is dereferenced next.
        ASSERT_NE(row, nullptr) << setting->label;
        EXPECT_EQ(text(row->tooltip()), text(setting->tooltip));
        // A switch has no slider, so the limits and step below do not apply to it.
        if (setting->kind == Setting::Kind::Switch) {
            EXPECT_NE(dynamic_cast<Fl_Check_Button*>(row), nullptr);
            continue;
        }
        Fl_Slider* slider = sliderAfter(*row);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(text(slider->tooltip()), text(setting->rangeText));
        EXPECT_EQ(text(slider->label()), text(setting->unit));
        EXPECT_EQ(slider->step(), setting->step);
        // A delay falls as the frequency rises, so the limits change places: frequencies from 1 to
        // 10 would give delays from 1/600 to 1/60 minute. The doubles are compared exactly, so the
        // divisions must be done in the same order as in the dialog.
        if (setting == &Recording::Settings::recordingFrequency) {
            EXPECT_EQ(slider->minimum(), (1.0 / 60) / setting->highest);
            EXPECT_EQ(slider->maximum(), (1.0 / 60) / setting->lowest);
        } else {
            // Limits are kept in the stored unit and multiplied by shown for the slider: with a
            // factor of 100, a stored 0.25 stands at 25.
            EXPECT_EQ(slider->minimum(), setting->lowest * setting->shown);
            EXPECT_EQ(slider->maximum(), setting->highest * setting->shown);
        }
    }
}

// The file takes the same range: the lowest and the highest value load, one step beyond either
// is refused.
TEST_P(SettingRowsTest, FileRangeIsTheDescriptors) {
    for (const Setting* setting : GetParam().settings) {
        SCOPED_TRACE(setting->item);
        // The whole message is compared, so a load that fails for some other reason does not pass
        // as a refusal.
        const std::string refused =
            std::string(setting->owner) + "::serialize - " + setting->item + " out of range";
        if (setting->kind == Setting::Kind::Switch) {
            EXPECT_EQ(GetParam().load(*setting, "0"), "");
            EXPECT_EQ(GetParam().load(*setting, "1"), "");
            EXPECT_EQ(GetParam().load(*setting, "2"), refused);
            continue;
        }
        // The step is in the slider's unit and the limits in the stored one. A step of 1 with a
        // factor of 100 is 0.01 in the file.
        const double step = setting->step / setting->shown;
        EXPECT_EQ(GetParam().load(*setting, numberText(setting->lowest)), "");
        EXPECT_EQ(GetParam().load(*setting, numberText(setting->highest)), "");
        EXPECT_EQ(GetParam().load(*setting, numberText(setting->highest + step)), refused);
        // An unsigned item cannot hold a value below 0.
        if (setting->kind != Setting::Kind::Count || setting->lowest > 0) {
            // A count whose lowest value is 1 and whose step is 1 is tried with 0 here.
            EXPECT_EQ(GetParam().load(*setting, numberText(setting->lowest - step)), refused);
        }
    }
}

std::string caseName(const testing::TestParamInfo<StageCase>& info) {
    return info.param.name;
}

std::vector<const Setting*> trackingSettings() {
    std::vector<const Setting*> all = list(Tracker::Settings::all);
    // Kept in a variable because begin and end must come from the same vector; two calls of list
    // would give iterators into two different ones.
    const std::vector<const Setting*> own = list(Tracking::Settings::all);
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// Every label drawn to the left of its widget fits between the dialog's edge and the widget, in
// the toolkit's font: none is cut off.
void expectLabelsFit(Fl_Group& group) {
    for (int k = 0; k < group.children(); ++k) {
        Fl_Widget* widget = group.child(k);
        // FL_ALIGN_LEFT without the inside flag puts the label outside the widget, to its left.
        // Labels drawn inside or on the right do not use this room and are skipped.
        if (widget->label() && *widget->label() && widget->visible() &&
            (widget->align() & (FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_RIGHT)) ==
                FL_ALIGN_LEFT) {
            // fl_width measures in the current font, so the widget's own font has to be set first.
            fl_font(widget->labelfont(), widget->labelsize());
            // Inside a window, FLTK positions count from the window's edge however deep the group
            // is nested, so the room is x itself. Without a window the group's own x is the edge.
            const int room = widget->x() - (widget->window() ? 0 : group.x());
            // The cast drops the fraction and the 2 pixels more than make up for it: a label 99.7
            // wide needs 101 pixels of room.
            EXPECT_LE(static_cast<int>(fl_width(widget->label())) + 2, room)
                << "\"" << widget->label() << "\" at x " << widget->x();
        }
        // A nested window counts positions from its own corner, so it is not entered.
        if (Fl_Group* inner = widget->as_group(); inner && inner->as_window() == nullptr)
            expectLabelsFit(*inner);
    }
}

TEST_P(SettingRowsTest, EveryLabelFitsBesideItsField) {
    const std::unique_ptr<Dialog> dialog = GetParam().dialog();
    expectLabelsFit(*dialog);
}

// Each case joins a descriptor list to the dialog that shows it and to the stage whose file holds
// its items. For TermCriteria that stage is Tracking, as its items are saved within a Tracking's
// XML.
INSTANTIATE_TEST_SUITE_P(
    Stages, SettingRowsTest,
    testing::Values(
        StageCase{"Output", list(Output::Settings::all),
                  [] { return std::make_unique<OutputDialog>(480, "Output"); }, loadWith<Output>},
        StageCase{"Recording", list(Recording::Settings::all),
                  [] {
                      // Static because the dialog gets a function returning a reference to it,
                      // which may be called after this lambda has returned.
                      static const LengthScale scale;
                      return std::make_unique<RecordingDialog>(
                          RecordingDialog::defaultWidth, "Recording",
                          []() -> const LengthScale& { return scale; });
                  },
                  loadWith<Recording>},
        StageCase{"Tracking", trackingSettings(),
                  [] { return std::make_unique<TrackingDialog>(480, "Tracking"); },
                  loadWith<Tracking>},
        StageCase{"TermCriteria", list(TermCriteria::Settings::all),
                  [] { return std::make_unique<TermCriteriaDialog>(480); }, loadWith<Tracking>},
        StageCase{"Threshold", list(Threshold::Settings::all),
                  [] { return std::make_unique<ThresholdDialog>(); }, loadWith<Threshold>},
        StageCase{"Erode", list(Erode::Settings::all),
                  [] { return std::make_unique<ErodeDialog>(); }, loadWith<Erode>},
        StageCase{"Dilate", list(Dilate::Settings::all),
                  [] { return std::make_unique<DilateDialog>(); }, loadWith<Dilate>},
        StageCase{"Canny", list(Canny::Settings::all),
                  [] { return std::make_unique<CannyDialog>(); }, loadWith<Canny>}),
    caseName);

} // namespace
