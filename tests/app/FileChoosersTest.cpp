// GoogleTest comes before the toolkit's headers: the X11 macros they bring (None, Bool) clash
// with it.
#include <gtest/gtest.h>

#include "TempDirectory.h"
#include "WidgetTesting.h"
#include "app/FileChoosers.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The shown window holding a file input, or null.
Fl_Window* chooserWindow() {
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
        if (widget_testing::findWidget<Fl_File_Input>(*window))
            return window;
    return nullptr;
}

// Types the text into the widget key by key, as the keyboard does.
void typeInto(Fl_Widget& widget, const std::string& text) {
    Fl::focus(&widget);
    for (char c : text) {
        char key[2] = {c, '\0'};
        Fl::e_keysym = static_cast<unsigned char>(c);
        Fl::e_state = 0;
        Fl::e_text = key;
        Fl::e_length = 1;
        widget.handle(FL_KEYBOARD);
        // The chooser reacts to what was typed (completion, listing) in the toolkit's turn.
        Fl::check();
    }
}

// Once the next chooser shows, clears its name, types the text and presses OK.
std::function<bool()> pending;
int looks = 0;
void look(void*) {
    if (!pending() && ++looks < 200)
        Fl::repeat_timeout(0.05, look);
}
// With enter, each of the texts is typed and ended with the Return key, and the chooser must
// be closed by the last; otherwise OK is pressed after the text.
void answerByTyping(const std::vector<std::string>& texts, bool enter = false) {
    pending = [texts, enter] {
        Fl_Window* window = chooserWindow();
        if (!window)
            return false;
        Fl_File_Input* input = widget_testing::findWidget<Fl_File_Input>(*window);
        for (const std::string& text : texts) {
            input->value("");
            typeInto(*input, text);
            if (enter) {
                Fl::e_keysym = FL_Enter;
                Fl::e_text = const_cast<char*>("\r");
                Fl::e_length = 1;
                input->handle(FL_KEYBOARD);
                Fl::check();
            }
        }
        if (!enter)
            widget_testing::findWidget<Fl_Return_Button>(*window)->do_callback();
        return true;
    };
    looks = 0;
    Fl::add_timeout(0.05, look);
}

class FileChoosersTest : public testing::Test {
protected:
    void SetUp() override {
        // Files beside which a typed name would be completed.
        std::ofstream(directory.path("x_old.csv")) << "old\n";
        std::ofstream(directory.path("xx.csv")) << "old\n";
    }
    TempDirectory directory{"odrel-choosers"};
    FileChoosers choosers;
    RecordColumns::Form form;
};

} // namespace

// A full path typed into the export's chooser names exactly that file.
TEST_F(FileChoosersTest, AFullPathTypedNamesThatFile) {
    const std::string wanted = directory.path("x.csv");
    answerByTyping({wanted});
    EXPECT_EQ(choosers.chooseRecordsFile("Export records", form), wanted);
}

// A plain name typed names that file in the directory the chooser shows.
TEST_F(FileChoosersTest, APlainNameTypedNamesThatFileInTheChoosersDirectory) {
    answerByTyping({directory.path("x.csv")});
    ASSERT_EQ(choosers.chooseRecordsFile("Export records", form), directory.path("x.csv"));
    answerByTyping({"x.csv"});
    EXPECT_EQ(choosers.chooseRecordsFile("Export records", form), directory.path("x.csv"));
}

// Return takes the name typed: a directory is shown, and a name there without extension gets the
// pattern's.
TEST_F(FileChoosersTest, ReturnShowsATypedDirectoryAndTakesATypedName) {
    std::filesystem::create_directories(directory.path("sub"));
    answerByTyping({directory.path("sub"), "x"}, true);
    EXPECT_EQ(choosers.chooseRecordsFile("Export records", form), directory.path("sub/x.csv"));
}
