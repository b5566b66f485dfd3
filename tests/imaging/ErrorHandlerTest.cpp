/*
 * Checks the error callback that ErrorHandler::install registers with OpenCV: a library error must
 * reach the caller as a plain std::runtime_error reading "function - message". The callback is one
 * setting for the whole process and only the first test calls install, so the tests after it find
 * the handler in place when they run in the same process. HandlerRemoved swaps it out briefly,
 * either to read its pointer or to see the library's own cv::Exception.
 */
#include "imaging/ErrorHandler.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

// The text of the std::runtime_error that work throws; fails the test when work throws
// nothing or something else (a cv::Exception is not a std::runtime_error).
std::string runtimeErrorText(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        // The reference gives typeid the dynamic type, and the comparison is exact: a class
        // derived from std::runtime_error fails here too.
        EXPECT_EQ(typeid(e), typeid(std::runtime_error)) << "thrown: " << typeid(e).name();
        return e.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return "";
}

// A real library failure: Otsu's threshold works on 8- and 16-bit pictures only.
void otsuOnFloats() {
    cv::Mat floats(4, 4, CV_32F, cv::Scalar(0.5f));
    cv::Mat result;
    cv::threshold(floats, result, 0, 1, cv::THRESH_BINARY | cv::THRESH_OTSU);
}

// Raises an error the way the program's own code would.
void failingStep() {
    CV_Error(cv::Error::StsError, "step failed");
}

// Takes the installed handler out and puts it back when it goes out of scope.
class HandlerRemoved {
public:
    // redirectError returns the callback it replaces, so removing the handler is also the way to
    // read it.
    HandlerRemoved() : handler(cv::redirectError(nullptr)) {}
    ~HandlerRemoved() { cv::redirectError(handler); }
    cv::ErrorCallback handler;
};

} // namespace

TEST(ErrorHandlerTest, InstallRegistersAHandler) {
    ErrorHandler::install();
    const HandlerRemoved removed;
    EXPECT_NE(removed.handler, nullptr);
}

TEST(ErrorHandlerTest, LibraryErrorBecomesFunctionDashMessage) {
    EXPECT_EQ(runtimeErrorText([] {
                  cv::error(cv::Error::StsBadArg, "Bad argument", "someFunction", __FILE__,
                            __LINE__);
              }),
              "someFunction - Bad argument");
}

TEST(ErrorHandlerTest, WithoutFunctionNameTheMessageAlone) {
    EXPECT_EQ(runtimeErrorText([] {
                  cv::error(cv::Exception(cv::Error::StsError, "Only the message", "", __FILE__,
                                          __LINE__));
              }),
              "Only the message");
}

TEST(ErrorHandlerTest, ErrorOfARealLibraryCallCarriesTheLibrarysFunctionAndMessage) {
    // What the library itself reports, with the handler taken out for a moment.
    std::string expected;
    {
        // Without a callback OpenCV throws its cv::Exception, whose func and err hold the two
        // halves of the expected text. The block ends before the second call, so that one meets
        // the handler again.
        const HandlerRemoved removed;
        try {
            otsuOnFloats();
        } catch (const cv::Exception& e) {
            expected = e.func + " - " + e.err;
        }
    }
    // Also stops the test when the library threw nothing and expected is still empty.
    ASSERT_NE(expected.find("threshold"), std::string::npos) << expected;
    EXPECT_EQ(runtimeErrorText(otsuOnFloats), expected);
}

TEST(ErrorHandlerTest, ErrorRaisedInOwnCodeNamesItsFunction) {
    const std::string text = runtimeErrorText(failingStep);
    EXPECT_NE(text.find("failingStep"), std::string::npos) << text;
    const std::string suffix = " - step failed";
    // Keeps the unsigned subtraction below from wrapping around on a short text, and requires
    // something in front of the suffix.
    ASSERT_GT(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
}

struct HandlerCall {
    const char* function;
    const char* message;
    std::string text;
};

// Streaming a null char pointer is undefined, so null is spelled out for the cases that pass it.
std::ostream& operator<<(std::ostream& out, const HandlerCall& call) {
    return out << "function " << (call.function ? call.function : "null") << ", message "
               << (call.message ? call.message : "null");
}

class ErrorHandlerCallTest : public testing::TestWithParam<HandlerCall> {};

TEST_P(ErrorHandlerCallTest, ThrowsTheTextAndNeverReturns) {
    const HandlerCall call = GetParam();
    // The temporary is destroyed at the end of this statement, so the handler is installed again
    // and only its pointer is kept.
    const cv::ErrorCallback handler = HandlerRemoved().handler;
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(runtimeErrorText([&] {
                  // Calling the handler directly lets null pointers reach it. The dash depends on
                  // the function name alone: a null message still gives "cvFunction - ".
                  handler(cv::Error::StsError, call.function, call.message, "file.cpp", 1, nullptr);
              }),
              call.text);
}

INSTANTIATE_TEST_SUITE_P(Calls, ErrorHandlerCallTest,
                         testing::Values(HandlerCall{"cvFunction", "went wrong",
                                                     "cvFunction - went wrong"},
                                         HandlerCall{"", "went wrong", "went wrong"},
                                         HandlerCall{nullptr, "went wrong", "went wrong"},
                                         HandlerCall{"cvFunction", nullptr, "cvFunction - "}));
