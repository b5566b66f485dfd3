#include "app/Application.h"

#include <FL/fl_ask.H>

namespace {

int toolkitQuestion(const std::string& text, const char* button0, const char* button1,
                    const char* button2) {
    // The text is an argument, never the format: a "%" in a file name is shown as it stands.
    return fl_choice("%s", button0, button1, button2, text.c_str());
}

Application::Question question = toolkitQuestion;

} // namespace

void Application::setQuestion(Question replacement) {
    question = replacement ? replacement : toolkitQuestion;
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
    noteVideo();
    return session.askToSave();
}
