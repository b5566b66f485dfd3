/*
 * Registers a callback that leaves by throwing, so the library's own cv::Exception is never
 * raised.
 */
#include "imaging/ErrorHandler.h"

#include <opencv2/core/utility.hpp>

#include <stdexcept>
#include <string>

namespace {

int throwAsRuntimeError(int, const char* function, const char* message, const char*, int, void*) {
    // std::string cannot be built from a null pointer.
    const std::string text = message ? message : "";
    if (function && *function)
        throw std::runtime_error(std::string(function) + " - " + text);
    throw std::runtime_error(text);
}

} // namespace

void ErrorHandler::install() {
    cv::redirectError(throwAsRuntimeError, nullptr, nullptr);
}
