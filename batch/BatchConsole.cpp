// BatchConsole.cpp
#include "batch/BatchConsole.h"

#include "console/LoadStop.h"

namespace kelmarix {
// Gathers text in line_ until a carriage return hands it to NewLine; characters beyond kMaxKept
// are dropped.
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
    // A blank line leaves last_ alone, so an earlier message survives trailing empty lines.
    if (!ShownLine(line_).empty()) last_ = line_;
    line_.clear();
}

std::string BatchConsole::ReadLine(std::size_t /*maxChars*/) {
    line_.clear();
    return {};
}

void BatchConsole::ShowErrorBox(std::string_view message) {
    // Empties line_ first, because LastLine prefers a non-blank line_ to last_.
    NewLine();
    last_ = std::string(message.substr(0, kMaxKept));
}

std::string BatchConsole::LastLine() const {
    const std::string current = ShownLine(line_);
    return current.empty() ? ShownLine(last_) : current;
}

}  // namespace kelmarix
