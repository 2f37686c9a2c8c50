// ErrorReporter.h
// The chess core's route for internal faults: a message with a severity digit, an error number and a
// reference number, turned into the line of a terminating error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Fault.h"

namespace kelmarix {

class ErrorReporter {
  public:
    ErrorReporter() = default;
    virtual ~ErrorReporter() = default;
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    // message: four-character code ("9---", "8---", other = warning) followed by the text.
    // Never returns: throws ChessFault whose message is the line ("Fatal Error: Logic #0666 8324")
    // that an interactive run ends with.
    [[noreturn]] void Report(std::string_view message, int32_t errorNumber, int32_t referenceNumber);

    const std::string& Code() const { return code_; }
    const std::string& Text() const { return text_; }
    int32_t ErrorNumber() const { return errorNumber_; }
    int32_t ReferenceNumber() const { return referenceNumber_; }

  private:
    std::string code_;  // capacity 4
    std::string text_;  // capacity 255
    int32_t errorNumber_ = 0;
    int32_t referenceNumber_ = 0;
};

}  // namespace kelmarix
