// ScriptedConsole.cpp
#include "console/ScriptedConsole.h"

#include <utility>

namespace kelmarix {

// Plays a dialogue from prepared lines and keeps what a terminal would show. Output passes through
// window_, which turns it into terminal characters, and Show applies those to the current line,
// moving it to done_ when it ends. ReadLine echoes its input by the same path, so questions and
// answers appear in the transcript in order.
ScriptExhausted::ScriptExhausted(std::size_t linesTyped, const std::string& shownLine)
    : std::runtime_error("the scripted input ran out after " + std::to_string(linesTyped) +
                         " typed lines, at \"" + shownLine + "\""),
      linesTyped_(linesTyped) {}

ScriptedConsole::ScriptedConsole(std::vector<std::string> typedLines) : lines_(std::move(typedLines)) {}

void ScriptedConsole::Write(std::string_view text) {
    std::string rendered;
    window_.Render(text, rendered);
    Show(rendered);
}

void ScriptedConsole::NewLine() {
    std::string rendered;
    window_.EndLine(rendered);
    Show(rendered);
}

std::string ScriptedConsole::ReadLine(std::size_t maxChars) {
    // Thrown before next_ moves, so ReadCount() counts only lines really delivered.
    if (next_ >= lines_.size()) throw ScriptExhausted(lines_.size(), line_);
    std::string typed = lines_[next_++];
    if (!typed.empty() && typed.back() == '\r') typed.pop_back();
    // The echo shows the line as typed; Enter then moves to the next line.
    Write(typed);
    NewLine();
    // Cut only after the echo, so the transcript keeps the whole line.
    if (typed.size() > maxChars) typed.resize(maxChars);
    return typed;
}

void ScriptedConsole::Clear() {
    ++clearCount_;
    if (!line_.empty()) done_ += line_ + "\n";
    line_.clear();
    cursor_ = 0;
    done_ += "<clear>\n";
    // The marker bypasses window_, whose column must be reset separately.
    window_.AtLineStart();
}

void ScriptedConsole::ShowErrorBox(std::string_view message) {
    errorBoxes_.emplace_back(message);
}

void ScriptedConsole::Show(std::string_view rendered) {
    for (char c : rendered) {
        if (c == '\n') {
            done_ += line_;
            done_ += '\n';
            line_.clear();
            cursor_ = 0;
        } else if (c == '\b') {
            // Backspace moves without erasing; the next character overwrites: "abc", backspace,
            // "x" leaves "abx".
            if (cursor_ > 0) --cursor_;
        } else if (c == kBell) {
            ++beepCount_;
        } else {
            if (cursor_ < line_.size()) {
                line_[cursor_] = c;
            } else {
                line_ += c;
            }
            ++cursor_;
        }
    }
}

}  // namespace kelmarix
