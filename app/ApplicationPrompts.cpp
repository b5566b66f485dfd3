#include "app/Application.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/filename.H>
#include <FL/fl_ask.H>

namespace {

const char* const projectFilter = "*.xml|*.txt|*.bin";
const char* const imageFilter =
    "*.jpg|*.png|*.tif|*.bmp|*.dib|*.jpe|*.jpeg|*.tiff|*.pbm|*.pgm|*.ppm|*.sr|*.ras";

int toolkitQuestion(const std::string& text, const char* button0, const char* button1,
                    const char* button2) {
    // The text is an argument, never the format: a "%" in a file name is shown as it stands.
    return fl_choice("%s", button0, button1, button2, text.c_str());
}

Application::Question question = toolkitQuestion;

// The pattern at index of a filter whose patterns are separated by "|"; empty when there is no
// such pattern (the toolkit's own entries, such as All Files, come after the filter's).
std::string patternAt(const std::string& filter, int index) {
    std::string::size_type start = 0;
    for (int i = 0; i < index; ++i) {
        start = filter.find('|', start);
        if (start == std::string::npos)
            return "";
        ++start;
    }
    const std::string::size_type end = filter.find('|', start);
    return filter.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

void Application::setQuestion(Question replacement) {
    question = replacement ? replacement : toolkitQuestion;
}

std::string Application::chooseProjectFile(const std::string& title) {
    return runChooser(projectChooser, projectFilter, title);
}

std::string Application::chooseImageFile(const std::string& title) {
    return runChooser(imageChooser, imageFilter, title);
}

std::string Application::runChooser(Chooser& chooser, const char* filter,
                                    const std::string& title) {
    chooser.title = title;
    // The chooser lives until the application ends, so it remembers its directory.
    if (!chooser.dialog)
        chooser.dialog = std::make_unique<Fl_File_Chooser>(".", filter, Fl_File_Chooser::CREATE,
                                                           chooser.title.c_str());
    Fl_File_Chooser& dialog = *chooser.dialog;
    dialog.label(chooser.title.c_str());
    dialog.preview(0);
    dialog.previewButton->hide();
    dialog.show();
    while (dialog.shown())
        Fl::wait();
    const char* chosen = dialog.value(1);
    if (!chosen || !*chosen)
        return "";
    const std::string name = chosen;
    if (*fl_filename_ext(name.c_str()))
        return name;
    const std::string pattern = patternAt(filter, dialog.filter_value());
    if (pattern.empty())
        return name;
    return name + fl_filename_ext(pattern.c_str());
}

int Application::askQuestion(const std::string& text, const char* button0, const char* button1,
                             const char* button2) {
    return question(text, button0, button1, button2);
}

bool Application::hasUnsavedData() {
    return session.hasUnsavedData();
}

int Application::askForSaving() {
    if (!hasUnsavedData())
        return 2;
    // The title names the file, whoever titled the window.
    session.setFileName(getFileName());
    return session.askToSave();
}
