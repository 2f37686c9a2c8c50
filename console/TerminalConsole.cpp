// TerminalConsole.cpp
// The only place in the program that touches std::cin and std::cout.
#include "console/TerminalConsole.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "base/MiscUnit.h"
#include "console/Termination.h"

namespace kelmarix {

namespace {
constexpr std::size_t kBoxTextWidth = 72;  // characters of the message on one line of the error box
}  // namespace

TerminalConsole::TerminalConsole()
    : TerminalConsole(std::cin, std::cout, isatty(STDIN_FILENO) != 0, isatty(STDOUT_FILENO) != 0) {}

TerminalConsole::TerminalConsole(std::istream& in, std::ostream& out, bool inputIsTerminal,
                                 bool outputIsTerminal)
    : in_(in), out_(out), inputIsTerminal_(inputIsTerminal), outputIsTerminal_(outputIsTerminal) {}

void TerminalConsole::Emit(const std::string& rendered) {
    out_ << rendered;
    // The bell sounds at once, not when the output is next flushed.
    if (rendered.find(kBell) != std::string::npos) out_.flush();
}

void TerminalConsole::Write(std::string_view text) {
    std::string rendered;
    window_.Render(text, rendered);
    Emit(rendered);
}

void TerminalConsole::NewLine() {
    std::string rendered;
    window_.EndLine(rendered);
    Emit(rendered);
}

void TerminalConsole::Flush() {
    out_.flush();
}

bool TerminalConsole::ReadTyped(std::string& line, std::size_t keep) {
    out_.flush();
    line.clear();
    // Characters past the ones kept are dropped as they come, so that a line without end costs no
    // memory. One more than asked is kept to see whether a carriage return ends the line.
    bool any = false;
    bool cut = false;
    char c = 0;
    while (in_.get(c)) {
        any = true;
        if (c == '\n') break;
        if (line.size() <= keep) {
            line.push_back(c);
        } else {
            cut = true;
        }
    }
    if (!any) return false;
    if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > keep) line.resize(keep);
    if (inputIsTerminal_) {
        // The terminal has echoed the line and Enter has moved the cursor.
        window_.AtLineStart();
    } else {
        Write(line);
        NewLine();
        out_.flush();
    }
    return true;
}

std::string TerminalConsole::ReadLine(std::size_t maxChars) {
    std::string line;
    if (!ReadTyped(line, std::max(maxChars, kMaxText))) {
        NewLine();
        out_.flush();
        throw ProgramExit{0};
    }
    if (line.size() > maxChars) line.resize(maxChars);
    return line;
}

void TerminalConsole::Clear() {
    if (outputIsTerminal_) out_ << "\x1b[2J\x1b[H";
    out_.flush();
    window_.AtLineStart();
}

void TerminalConsole::ShowErrorBox(std::string_view message) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < message.size(); at += kBoxTextWidth) {
        width = std::max(width, std::min(kBoxTextWidth, message.size() - at));
    }
    std::string rule(width + 4, '-');
    rule.front() = '+';
    rule.back() = '+';
    NewLine();
    Write(rule);
    NewLine();
    for (std::size_t at = 0; at < message.size() || at == 0; at += kBoxTextWidth) {
        std::string part(message.substr(at, kBoxTextWidth));
        part.resize(width, ' ');
        Write("| " + part + " |");
        NewLine();
        if (message.empty()) break;
    }
    Write(rule);
    NewLine();
    Write(" Press Enter... ");
    std::string line;
    if (!ReadTyped(line, kMaxText)) NewLine();
    out_.flush();
}

void TerminalConsole::Close() {
    out_.flush();
}

}  // namespace kelmarix
