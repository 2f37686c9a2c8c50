// ErrorReporter.cpp
#include "base/ErrorReporter.h"

#include <string>
#include <utility>

#include "base/MiscUnit.h"

namespace kelmarix {

namespace {
constexpr std::size_t kCodeChars = 4;

std::string SeverityName(char digit) {
    if (digit == '9') return "Fatal Error";
    if (digit == '8') return "Severe Error";
    return "Warning";
}

// The low 16 bits, signed, zero-filled at width 4.
std::string FormatNumber(int32_t v) {
    return ZeroFillNumber(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu)), 4);
}
}  // namespace

void ErrorReporter::Report(std::string_view message, int32_t errorNumber, int32_t referenceNumber) {
    code_ = std::string(message.substr(0, kCodeChars));
    text_ = message.size() > kCodeChars ? std::string(message.substr(kCodeChars, kMaxText)) : std::string();
    errorNumber_ = errorNumber;
    referenceNumber_ = referenceNumber;

    const char severity = code_.empty() ? '\0' : code_[0];
    std::string line = SeverityName(severity) + ": " + text_ + " #" + FormatNumber(errorNumber);
    // Fatal and severe errors (severity characters from '8' upward) carry the bare reference number.
    if (static_cast<unsigned char>(severity) >= static_cast<unsigned char>('8')) {
        line += " " + FormatNumber(referenceNumber);
    } else {
        line += " Ref: " + FormatNumber(referenceNumber);
    }
    throw ChessFault{Fault{std::move(line)}};
}

}  // namespace kelmarix
