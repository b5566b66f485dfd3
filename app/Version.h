#pragma once

#include <string>

// The program's version, as the build names it, and the versions of the libraries it is built
// with, as Help/About and --version show them. Needs no toolkit: odrel-track shows them too.
class Version {
public:
    // The project's version: "0.9".
    static std::string number();
    // The first line of --version: "Odrel V0.9".
    static std::string program();
    // "OpenCV 4.6.0, Boost 1.74.0": the versions of the headers the program is built with.
    static std::string libraries();
    // "FLTK 1.3.8" from the toolkit's api_version() (10000 * major + 100 * minor + patch),
    // which the caller asks of the library the program runs with.
    static std::string toolkit(int apiVersion);
};
