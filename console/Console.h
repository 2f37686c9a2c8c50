// Console.h
// The one console through which all dialogue runs. The program writes a stream of characters and reads
// answers a whole line at a time. Two implementations: TerminalConsole on standard input and output,
// ScriptedConsole on a list of typed lines and a transcript, for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmarix {

class Console {
  public:
    virtual ~Console() = default;

    // Writes text under the window rules: text reaching the 100th column continues on the next line,
    // a carriage return starts a new line, a line feed is ignored, a backspace moves back one column
    // and blanks it, BEL (7) sounds the bell.
    virtual void Write(std::string_view text) = 0;
    void WriteChar(char c) { Write(std::string_view(&c, 1)); }
    // Ends the current line (always: at the start of a line this leaves an empty line).
    virtual void NewLine() = 0;
    void WriteLine(std::string_view text) {
        Write(text);
        NewLine();
    }
    virtual void Flush() = 0;

    // Reads one typed line and keeps at most maxChars characters of it; the rest of the line and a
    // carriage return ending it are dropped. At the end of its input the terminal ends the program as
    // if the window had been closed (ProgramExit with exit code 0); the scripted console of the tests
    // throws ScriptExhausted instead.
    virtual std::string ReadLine(std::size_t maxChars) = 0;

    // Clears the window.
    virtual void Clear() = 0;

    // The modal error box: shows the message and waits until the user closes it.
    virtual void ShowErrorBox(std::string_view message) = 0;

    // Closes the window (QuitProgram and the regular end).
    virtual void Close() {}
};

}  // namespace kelmarix
