#pragma once

// Routes every error the imaging library reports into a std::runtime_error whose text is
// "function - message" (the message alone when the library names no function).
class ErrorHandler {
public:
    // Installs the handler for the whole program; called once by main and by the tests.
    static void install();
};
