/*
 * Drives the recording dialog through its setters and through input to its widgets, then compares
 * sliders, field texts and getters. Settings do not reach the program at once: a change leaves an
 * apply pending, and when the timer passes the delay the dialog runs its action, which here copies
 * the getters into a record shared with the test. Tests therefore change something, check the
 * pending state, let time pass, then look at the record and its run count. Length and pixels are
 * two views of one threshold, frequency and delay two views of one rate, so most cases enter one
 * and check the other.
 */
#include "ui/dialogs/RecordingDialog.h"

#include "AlertCapture.h"
#include "DialogTimer.h"
#include "TestHost.h"
#include "WidgetTesting.h"
#include "ui/ErrorReport.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using widget_testing::findWidget;
using widget_testing::moveSlider;
using widget_testing::tick;
using widget_testing::type;

// What the dialog's action read when it ran.
struct Applied {
    // Counts the runs, so a test can tell one apply for several changes from one apply per change.
    int count = 0;
    // -1 marks "not read yet": the dialog's lower limit for the threshold is 0 and its frequencies
    // are positive, so neither can produce it.
    double pixels = -1;
    double frequency = -1;
    bool images = false;
    std::string directory;
    std::string type;
};

// Holds plain pointers, so the dialog and the record must outlive the action and its clones.
class Capture : public Dialog::Action {
public:
    Capture(RecordingDialog* dialog, Applied* applied) : dialog(dialog), applied(applied) {}
    // A clone copies the pointers, not the record, so a run of any copy is counted in the same
    // Applied.
    Capture* clone() const override { return new Capture(*this); }
    // Reads through the getters at the moment of the apply, so it sees the latest state, including
    // settings that scheduled nothing themselves.
    void execute() override {
        ++applied->count;
        applied->pixels = dialog->getPixelThreshold();
        applied->frequency = dialog->getFrequency();
        applied->images = dialog->isImageRecordingEnabled();
        applied->directory = dialog->getDirectory();
        applied->type = dialog->getFileType();
    }

private:
    RecordingDialog* dialog;
    Applied* applied;
};

// A recording dialog as Recording::setup makes it, with an action that notes what it reads, on
// a host with the scale 120 length units for 1600 pixels.
class RecordingDialogTest : public testing::Test {
protected:
    // Passes a temporary, which is gone after this statement; the addresses inside it stay good
    // because they point at fixture members.
    RecordingDialogTest() { dialog.addAction(Capture(&dialog, &applied)); }

    // Lets a scheduled apply run.
    void applyNow() { timer.advance(Dialog::applyDelay + 0.2); }

    // Members are built in this order and destroyed in reverse. The timer, the host and the record
    // thus exist before the dialog that uses them and are still there while it is destroyed.
    DialogTimer timer;
    const AlertCapture alerts;
    TestHost host;
    Applied applied;
    // Takes a source for the scale instead of a value, so a test can change the host's scale after
    // the dialog is built.
    RecordingDialog dialog{480, "Recording", host.scaleSource()};
};

} // namespace

TEST_F(RecordingDialogTest, Layout) {
    EXPECT_EQ(dialog.w(), 480);
    // Nine rows of 24: the rows at 72 and 168 stay empty as gaps between the groups, and the last
    // one starts at 192.
    EXPECT_EQ(dialog.h(), 216);
    EXPECT_STREQ(dialog.label(), "Recording");
    struct Expected {
        Fl_Widget* widget;
        int x, y, w, h;
        const char* label;
    };
    const Expected expected[] = {
        {&dialog.getLengthInput(), 158, 0, 321, 24, "Threshold [length unit]"},
        {&dialog.getPixelInput(), 158, 24, 321, 24, "[px]"},
        {&dialog.getPixelSlider(), 158, 48, 321, 24, nullptr},
        {&dialog.getFrequencyInput(), 158, 96, 321, 24, "Frequency [Hz] [fps]"},
        {&dialog.getDelayInput(), 158, 120, 321, 24, "Delay [min]"},
        {&dialog.getDelaySlider(), 158, 144, 321, 24, nullptr},
        {&dialog.getImageRecordingButton(), 0, 192, 159, 24, "Record Images "},
        {&dialog.getDirectoryButton(), 158, 192, 321, 24, "Setup Directory and File Type..."},
    };
    for (const Expected& e : expected) {
        // Names the widget in failure messages; both sliders lack a label and share the name
        // "slider".
        const std::string name = e.label ? e.label : "slider";
        EXPECT_EQ(e.widget->x(), e.x) << name;
        EXPECT_EQ(e.widget->y(), e.y) << name;
        EXPECT_EQ(e.widget->w(), e.w) << name;
        EXPECT_EQ(e.widget->h(), e.h) << name;
        if (e.label)
            EXPECT_STREQ(e.widget->label(), e.label);
        else
            EXPECT_EQ(e.widget->label(), nullptr);
        EXPECT_EQ(e.widget->window(), &dialog) << name;
        // All the widgets share one static callback, so the user data has to carry the widget
        // itself.
        EXPECT_EQ(e.widget->user_data(), e.widget) << name;
        EXPECT_EQ(e.widget->callback(), &Dialog::widgetCallback) << name;
    }
    EXPECT_EQ(dialog.getImageRecordingButton().align(), FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
    const Fl_Slider& pixels = dialog.getPixelSlider();
    EXPECT_EQ(pixels.type(), 5);
    EXPECT_EQ(pixels.minimum(), 0);
    EXPECT_EQ(pixels.maximum(), 65535);
    EXPECT_EQ(pixels.step(), 1);
    const Fl_Slider& delay = dialog.getDelaySlider();
    EXPECT_EQ(delay.type(), 5);
    // Delays are in minutes, so f Hz is (1/60)/f. The highest frequency, 1000 Hz, therefore gives
    // the minimum, and 1e-9 Hz gives the maximum on the next line.
    EXPECT_EQ(delay.minimum(), (1.0 / 60) / 1000);
    EXPECT_EQ(delay.maximum(), (1.0 / 60) / 1e-9);
    // The step does not restrict values set from a field or setter: other tests here expect the
    // slider to hold 0.5.
    EXPECT_EQ(delay.step(), 1);
    // The check button starts unticked, so the directory button starts inactive.
    EXPECT_EQ(dialog.getImageRecordingButton().value(), 0);
    EXPECT_FALSE(dialog.getDirectoryButton().active());
}

TEST_F(RecordingDialogTest, FileChooser) {
    Fl_File_Chooser& chooser = dialog.getFileChooser();
    EXPECT_EQ(chooser.type(), Fl_File_Chooser::DIRECTORY);
    EXPECT_STREQ(chooser.label(), "Choose Recording Directory and File Type");
    EXPECT_EQ(chooser.preview(), 0);
    EXPECT_FALSE(chooser.previewButton->visible());
    // A window of its own, not a part of the dialog.
    Fl_Window* window = chooser.previewButton->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parent(), nullptr);
    // Before a directory is set, the getter gives the process's working directory.
    EXPECT_EQ(dialog.getDirectory(), std::filesystem::current_path().string());
    // One filter entry per pattern, in order, then the chooser's own two.
    Fl_Choice* filters = findWidget<Fl_Choice>(*window);
    ASSERT_NE(filters, nullptr);
    const char* names[] = {"*.jpg",
                           "*.png",
                           "*.tif",
                           "*.bmp",
                           "*.dib",
                           "*.jpe",
                           "*.jpeg",
                           "*.tiff",
                           "*.pbm",
                           "*.pgm",
                           "*.ppm",
                           "*.sr",
                           "*.ras",
                           Fl_File_Chooser::all_files_label,
                           Fl_File_Chooser::custom_filter_label};
    ASSERT_EQ(filters->size(), 16); // the items and the menu's end mark
    // Thirteen patterns plus the chooser's two entries make 15; the end mark has no text to
    // compare.
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ(filters->text(i), names[i]) << i;
    EXPECT_EQ(chooser.filter_value(), 0);
    EXPECT_EQ(dialog.getFileType(), "jpg");
}

TEST_F(RecordingDialogTest, SetPixelThresholdShowsLengthAndSchedulesAnApply) {
    dialog.setPixelThreshold(20);
    EXPECT_EQ(dialog.getPixelSlider().value(), 20);
    EXPECT_STREQ(dialog.getPixelInput().value(), "20");
    // 20 px times 120/1600 is 1.5 length units.
    EXPECT_STREQ(dialog.getLengthInput().value(), "1.5");
    EXPECT_TRUE(dialog.isApplyPending());
    applyNow();
    EXPECT_EQ(applied.count, 1);
    EXPECT_EQ(applied.pixels, 20);
}

TEST_F(RecordingDialogTest, MovingThePixelSliderWritesWholeNumbers) {
    moveSlider(dialog.getPixelSlider(), 33);
    EXPECT_STREQ(dialog.getPixelInput().value(), "33");
    // 33 px times 0.075 is 2.475; the length keeps its decimals while pixels stay whole.
    EXPECT_STREQ(dialog.getLengthInput().value(), "2.475");
}

struct ThresholdCase {
    // The three fields after the text are what the widgets must show afterwards. A typed length
    // keeps its own text even when the pixels are clamped: "6000" is 80000 px, held at 65535, yet
    // the field still reads "6000". A typed pixel count is rewritten: "70000" becomes "65535", and
    // the length follows as 4915.125.
    bool lengthField; // typed into "Threshold [length unit]", otherwise into "[px]"
    const char* text;
    double slider;
    const char* pixels;
    const char* length;
};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay in the same
// one as the struct. It makes a failing case readable.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << (c.lengthField ? "length " : "px ") << c.text;
}

class RecordingDialogThresholdTest : public RecordingDialogTest,
                                     public testing::WithParamInterface<ThresholdCase> {};

TEST_P(RecordingDialogThresholdTest, TypedThresholdConvertsAndClamps) {
    const ThresholdCase& c = GetParam();
    // The two inputs have different classes, so the conditional needs the cast to give both
    // branches their common base.
    type(c.lengthField ? static_cast<Fl_Input&>(dialog.getLengthInput()) : dialog.getPixelInput(),
         c.text);
    EXPECT_EQ(dialog.getPixelSlider().value(), c.slider);
    EXPECT_STREQ(dialog.getPixelInput().value(), c.pixels);
    EXPECT_STREQ(dialog.getLengthInput().value(), c.length);
    EXPECT_TRUE(dialog.isApplyPending());
}

// Scale 120 length units for 1600 pixels: 1 px is 0.075 units.
INSTANTIATE_TEST_SUITE_P(Scale120For1600, RecordingDialogThresholdTest,
                         testing::Values(ThresholdCase{true, "3", 40, "40", "3"},
                                         ThresholdCase{true, "6000", 65535, "65535", "6000"},
                                         ThresholdCase{true, "-1", 0, "0", "-1"},
                                         ThresholdCase{false, "70000", 65535, "65535", "4915.125"},
                                         ThresholdCase{false, "20", 20, "20", "1.5"},
                                         ThresholdCase{false, "-7", 0, "0", "0"}));

TEST_F(RecordingDialogTest, DefaultFrequencyShowsItsDelay) {
    dialog.setFrequency(1.0 / 30);
    // 1/30 Hz is one record in 30 seconds, which is half a minute.
    EXPECT_EQ(dialog.getDelaySlider().value(), 0.5);
    EXPECT_STREQ(dialog.getDelayInput().value(), "0.5");
    EXPECT_STREQ(dialog.getFrequencyInput().value(), "0.03333333333333333");
    EXPECT_EQ(dialog.getFrequency(), 1.0 / 30);
    EXPECT_TRUE(dialog.isApplyPending());
}

struct FrequencyCase {
    // The later members are the expected slider value and the two field texts. Typing "25" gives
    // (1/60)/25 minutes. A typed delay of "0" is raised to the minimum, written with 16 digits as
    // 1.666666666666667e-05; converting that rounded text back gives 999.9999999999998 and not
    // 1000.
    bool frequencyField; // typed into "Frequency [Hz] [fps]", otherwise into "Delay [min]"
    const char* text;
    double delay;
    const char* delayText;
    const char* frequencyText;
};

void PrintTo(const FrequencyCase& c, std::ostream* os) {
    *os << (c.frequencyField ? "frequency " : "delay ") << c.text;
}

class RecordingDialogFrequencyTest : public RecordingDialogTest,
                                     public testing::WithParamInterface<FrequencyCase> {};

TEST_P(RecordingDialogFrequencyTest, TypedFrequencyOrDelayConvertsAndClamps) {
    const FrequencyCase& c = GetParam();
    // Starts from a known delay of 0.5, because the cases "0" and "-2" expect the earlier delay to
    // remain: they have no usable reciprocal.
    dialog.setFrequency(1.0 / 30);
    type(c.frequencyField ? dialog.getFrequencyInput() : dialog.getDelayInput(), c.text);
    EXPECT_EQ(dialog.getDelaySlider().value(), c.delay);
    EXPECT_STREQ(dialog.getDelayInput().value(), c.delayText);
    EXPECT_STREQ(dialog.getFrequencyInput().value(), c.frequencyText);
}

// The delay starts at 0.5 minute (1/30 Hz) and stays between the delays of 1000 Hz and 1e-9 Hz;
// the frequency field keeps what was typed into it.
INSTANTIATE_TEST_SUITE_P(
    FromHalfAMinute, RecordingDialogFrequencyTest,
    testing::Values(FrequencyCase{true, "5", (1.0 / 60) / 5, "0.003333333333333333", "5"},
                    FrequencyCase{true, "25", (1.0 / 60) / 25, "0.0006666666666666666", "25"},
                    FrequencyCase{true, "5000", 1.666666666666667e-05, "1.666666666666667e-05",
                                  "5000"},
                    FrequencyCase{true, "0", 0.5, "0.5", "0"},
                    FrequencyCase{true, "-2", 0.5, "0.5", "-2"},
                    FrequencyCase{true, "1e-10", (1.0 / 60) / 1e-9, "16666666.66666667", "1e-10"},
                    FrequencyCase{true, "0.1", 0.1666666666666667, "0.1666666666666667", "0.1"},
                    FrequencyCase{false, "1", 1, "1", "0.01666666666666667"},
                    FrequencyCase{false, "20", 20, "20", "0.0008333333333333333"},
                    FrequencyCase{false, "0", 1.666666666666667e-05, "1.666666666666667e-05",
                                  "999.9999999999998"}));

// A video's frame rate can be typed: 25 Hz records every frame of a 25 fps video; above 1000 Hz
// the frequency is held at the shortest delay's.
TEST_F(RecordingDialogTest, TypingAVideosFrameRateAppliesIt) {
    dialog.setFrequency(1.0 / 30);
    applyNow();
    // The first apply must be over before typing, or the count of 2 below would not belong to the
    // typed value.
    ASSERT_EQ(applied.count, 1);
    type(dialog.getFrequencyInput(), "25");
    applyNow();
    EXPECT_EQ(applied.count, 2);
    // The applied frequency is computed back from the delay, whose text has 16 digits, so it may
    // differ from 25 in the last places.
    EXPECT_NEAR(applied.frequency, 25.0, 1e-12);
    EXPECT_STREQ(dialog.getFrequencyInput().value(), "25");
    type(dialog.getFrequencyInput(), "5000");
    applyNow();
    EXPECT_NEAR(applied.frequency, 1000.0, 1e-9);
}

TEST_F(RecordingDialogTest, SetFrequencyOfZeroGivesTheLongestDelay) {
    // Unlike a typed "0", which leaves the delay alone, a zero given to the setter is raised to
    // the lowest frequency, 1e-9 Hz.
    dialog.setFrequency(0);
    EXPECT_EQ(dialog.getDelaySlider().value(), (1.0 / 60) / 1e-9);
    EXPECT_DOUBLE_EQ(dialog.getFrequency(), 1e-9);
}

struct BadNumberCase {
    // Indexes both arrays in the test below, so their order must match this numbering.
    int field; // 0 length, 1 px, 2 frequency, 3 delay
    const char* text;
};

void PrintTo(const BadNumberCase& c, std::ostream* os) {
    *os << "field " << c.field << " \"" << c.text << "\"";
}

class RecordingDialogBadNumberTest : public RecordingDialogTest,
                                     public testing::WithParamInterface<BadNumberCase> {};

TEST_P(RecordingDialogBadNumberTest, IsRefusedAndNothingIsApplied) {
    dialog.setPixelThreshold(20);
    dialog.setFrequency(1.0 / 30);
    // Uses up the apply that the setters scheduled; otherwise the pending check after the typing
    // would see that one.
    applyNow();
    ASSERT_EQ(applied.count, 1);
    Fl_Input* fields[] = {&dialog.getLengthInput(), &dialog.getPixelInput(),
                          &dialog.getFrequencyInput(), &dialog.getDelayInput()};
    // The texts that follow from the two setters: 20 px is 1.5 units, and 1/30 Hz is 0.5 minutes.
    const std::string shown[] = {"1.5", "20", "0.03333333333333333", "0.5"};
    // Compares with a count taken beforehand, so reports made earlier in the same process do not
    // matter.
    const int errors = ErrorReport::count();
    EXPECT_NO_THROW(type(*fields[GetParam().field], GetParam().text));
    EXPECT_FALSE(dialog.isApplyPending());
    // The field shows its value again; the sliders keep theirs.
    EXPECT_EQ(fields[GetParam().field]->value(), shown[GetParam().field]);
    EXPECT_EQ(dialog.getPixelSlider().value(), 20);
    EXPECT_EQ(dialog.getDelaySlider().value(), 0.5);
    // Lets the delay pass once more, to show that the refused text did not lead to a second run.
    applyNow();
    EXPECT_EQ(applied.count, 1);
    EXPECT_EQ(ErrorReport::count(), errors);
}

// Texts a user passes through while entering a number, such as a lone sign, an empty field or an
// exponent without digits.
INSTANTIATE_TEST_SUITE_P(NotNumbers, RecordingDialogBadNumberTest,
                         testing::Values(BadNumberCase{0, "-"}, BadNumberCase{0, ""},
                                         BadNumberCase{1, ""}, BadNumberCase{2, "."},
                                         BadNumberCase{2, "1e"}, BadNumberCase{3, "-"},
                                         BadNumberCase{3, ""}));

TEST_F(RecordingDialogTest, RecordImagesSwitchesTheDirectoryButton) {
    dialog.setImageRecordingEnabled(true);
    EXPECT_TRUE(dialog.getDirectoryButton().active());
    EXPECT_TRUE(dialog.isImageRecordingEnabled());
    EXPECT_TRUE(dialog.isApplyPending());
    // Goes through the button this time, so both the setter and the widget are shown to switch the
    // directory button.
    tick(dialog.getImageRecordingButton(), false);
    EXPECT_FALSE(dialog.getDirectoryButton().active());
    EXPECT_FALSE(dialog.isImageRecordingEnabled());
}

struct FileTypeCase {
    const char* type;
    // A type must match a whole pattern: "tif" and "tiff" select 2 and 7, and "pg" selects nothing
    // although it occurs inside "jpg" and "pgm". Without a match the filter stays at its initial
    // 0, so the result is "jpg".
    int filter; // the chooser's filter afterwards, from "*.jpg" (0)
    const char* result;
};

void PrintTo(const FileTypeCase& c, std::ostream* os) {
    *os << c.type;
}

class RecordingDialogFileTypeTest : public RecordingDialogTest,
                                    public testing::WithParamInterface<FileTypeCase> {};

TEST_P(RecordingDialogFileTypeTest, SelectsTheFilterOfTheType) {
    dialog.setFileType(GetParam().type);
    EXPECT_EQ(dialog.getFileChooser().filter_value(), GetParam().filter);
    EXPECT_EQ(dialog.getFileType(), GetParam().result);
    // Choosing the type by the setter schedules nothing; it is read with the next apply that
    // something else causes.
    EXPECT_FALSE(dialog.isApplyPending());
}

INSTANTIATE_TEST_SUITE_P(
    Types, RecordingDialogFileTypeTest,
    testing::Values(FileTypeCase{"jpg", 0, "jpg"}, FileTypeCase{"png", 1, "png"},
                    FileTypeCase{"tif", 2, "tif"}, FileTypeCase{"jpeg", 6, "jpeg"},
                    FileTypeCase{"tiff", 7, "tiff"}, FileTypeCase{"ras", 12, "ras"},
                    FileTypeCase{"avi", 0, "jpg"}, FileTypeCase{"pg", 0, "jpg"},
                    FileTypeCase{"", 0, "jpg"}));

TEST_F(RecordingDialogTest, TypeWithoutFilterLeavesTheFilterAsItWas) {
    // Starts from a filter other than 0, which tells "left as it was" apart from "reset to the
    // first"; the cases above cannot show that difference.
    dialog.setFileType("pgm");
    dialog.setFileType("avi");
    EXPECT_EQ(dialog.getFileChooser().filter_value(), 9);
    EXPECT_EQ(dialog.getFileType(), "pgm");
}

TEST_F(RecordingDialogTest, AllFilesGivesJpg) {
    // Entry 13 is the chooser's "all files", just after the thirteen patterns 0 to 12. It names no
    // extension, so the getter falls back to "jpg".
    dialog.getFileChooser().filter_value(13);
    EXPECT_EQ(dialog.getFileType(), "jpg");
}

TEST_F(RecordingDialogTest, DirectoryIsMadeAbsoluteWithoutCallback) {
    // The trailing slash is dropped and "." becomes the working directory, but an empty string
    // reads back as "." and is not expanded.
    dialog.setDirectory("/tmp/");
    EXPECT_EQ(dialog.getDirectory(), "/tmp");
    dialog.setDirectory(".");
    EXPECT_EQ(dialog.getDirectory(), std::filesystem::current_path().string());
    dialog.setDirectory("");
    EXPECT_EQ(dialog.getDirectory(), ".");
    EXPECT_FALSE(dialog.isApplyPending());
}

TEST_F(RecordingDialogTest, ApplyReadsEverySetting) {
    dialog.setPixelThreshold(12);
    dialog.setFrequency(0.5);
    dialog.setImageRecordingEnabled(true);
    dialog.setDirectory("/tmp");
    dialog.setFileType("bmp");
    applyNow();
    // Five setters in a row lead to a single run, since changes made before the delay ends share
    // one apply.
    EXPECT_EQ(applied.count, 1);
    EXPECT_EQ(applied.pixels, 12);
    EXPECT_EQ(applied.frequency, 0.5);
    EXPECT_TRUE(applied.images);
    EXPECT_EQ(applied.directory, "/tmp");
    EXPECT_EQ(applied.type, "bmp");
}

namespace {
// Passed by address to the timeout below, so it has to live until that has run.
struct ChooserWatch {
    Fl_File_Chooser* chooser;
    bool wasShown = false;
};
void hideChooser(void* data) {
    auto* watch = static_cast<ChooserWatch*>(data);
    // Has to be read before hide(), which would make it false in any case.
    watch->wasShown = watch->chooser->shown() != 0;
    watch->chooser->hide();
}
} // namespace

TEST_F(RecordingDialogTest, DirectoryButtonRunsTheChooserUntilItCloses) {
    dialog.setImageRecordingEnabled(true);
    // Clears the apply scheduled by the line above, so the pending one checked at the end comes
    // from the chooser's run.
    applyNow();
    ChooserWatch watch{&dialog.getFileChooser()};
    // Must be set before the button's callback, which stays in the chooser until it closes:
    // nothing else in the test would close it.
    Fl::add_timeout(0.2, hideChooser, &watch);
    dialog.getDirectoryButton().do_callback();
    EXPECT_TRUE(watch.wasShown);
    EXPECT_FALSE(dialog.getFileChooser().shown());
    EXPECT_TRUE(dialog.isApplyPending());
}

TEST_F(RecordingDialogTest, InvalidScaleRaisesTheHostsError) {
    // The dialog already exists here, so this works because the scale is asked for at each
    // conversion and not kept from construction.
    host.scale.m = 0;
    try {
        dialog.setPixelThreshold(5);
        // Reached when the setter returns normally; without it the test would pass even if nothing
        // was thrown.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Application::scaleToWCS - Invalid scale value");
    }
    // The error also passes out through the widget's callback, in contrast to unreadable text,
    // which is refused quietly.
    EXPECT_THROW(type(dialog.getLengthInput(), "2"), std::runtime_error);
}

TEST_F(RecordingDialogTest, DestroyingTheDialogCancelsAPendingApply) {
    {
        RecordingDialog other(480, "Other", host.scaleSource());
        // Writes to the fixture's record, which outlives this inner dialog, so a late run would
        // show up in the count.
        other.addAction(Capture(&other, &applied));
        other.setPixelThreshold(3);
        ASSERT_TRUE(other.isApplyPending());
    }
    // Passes the time at which the destroyed dialog's apply was due. The fixture's own dialog has
    // nothing pending, so the count must stay 0.
    applyNow();
    EXPECT_EQ(applied.count, 0);
}
