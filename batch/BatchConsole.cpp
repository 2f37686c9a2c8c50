// BatchConsole.cpp
#include "batch/BatchConsole.h"

#include "console/MiscUnit.h"

namespace kelmarix {
namespace {

// Printable bytes only (8-bit bytes kept), tidied.
std::string Shown(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= ' ' || c == '\t') shown.push_back(c);
    }
    TidyText(shown);
    return shown;
}

}  // namespace

void BatchConsole::Write(std::string_view text) {
    for (const char c : text) {
        if (c == '\r') {
            NewLine();
        } else if (line_.size() < kMaxKept) {
            line_.push_back(c);
        }
    }
}

void BatchConsole::NewLine() {
    if (!Shown(line_).empty()) last_ = line_;
    line_.clear();
}

std::string BatchConsole::ReadLine(std::size_t /*maxChars*/) {
    line_.clear();
    return {};
}

void BatchConsole::ShowErrorBox(std::string_view message) {
    NewLine();
    last_ = std::string(message.substr(0, kMaxKept));
}

std::string BatchConsole::LastLine() const {
    const std::string current = Shown(line_);
    return current.empty() ? Shown(last_) : current;
}

}  // namespace kelmarix
