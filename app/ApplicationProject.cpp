#include "app/Application.h"

// Project files are neither read nor written by this version of the program: loading reads
// nothing, and saving asks the overwrite question and then reports that no file was written.

void Application::loadProject(const std::string&) {}

bool Application::saveProject(const std::string& fileName) {
    askForOverwriting(fileName);
    return false;
}
