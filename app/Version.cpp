/*
 * Builds the version texts from macros fixed when compiling, except the toolkit's, which is split
 * from a number the caller passes.
 */
#include "app/Version.h"

#include <boost/version.hpp>
#include <opencv2/core/version.hpp>

std::string Version::number() {
    // Set by the build from the project's version (CMakeLists.txt).
    return ODREL_VERSION;
}

std::string Version::program() {
    return "Odrel V" + number();
}

std::string Version::libraries() {
    // 107400 splits into 1, 1074 % 1000 = 74 and 0, giving 1.74.0.
    return std::string("OpenCV ") + CV_VERSION + ", Boost " +
           std::to_string(BOOST_VERSION / 100000) + "." +
           std::to_string(BOOST_VERSION / 100 % 1000) + "." + std::to_string(BOOST_VERSION % 100);
}

std::string Version::toolkit(int apiVersion) {
    // 10308 splits into 1, 103 % 100 = 3 and 8.
    return "FLTK " + std::to_string(apiVersion / 10000) + "." +
           std::to_string(apiVersion / 100 % 100) + "." + std::to_string(apiVersion % 100);
}
