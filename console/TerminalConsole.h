// TerminalConsole.h
// The console on standard input and output, read a line at a time. When standard input is not a
// terminal, each line read is echoed after its prompt (its first 255 characters at most, or as many as
// the read keeps if that is more), so that the transcript of a scripted run reads like a dialogue typed
// at the keyboard. The end of input ends the program (ProgramExit, exit code 0).
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "console/ConsoleWindow.h"

namespace kelmarix {

class TerminalConsole : public Console {
  public:
    // Standard input and output, each judged by isatty.
    TerminalConsole();
    // Given streams, told whether each is a terminal.
    TerminalConsole(std::istream& in, std::ostream& out, bool inputIsTerminal, bool outputIsTerminal);

    void Write(std::string_view text) override;
    void NewLine() override;
    void Flush() override;
    std::string ReadLine(std::size_t maxChars) override;
    // The ANSI clear sequence on a terminal; nothing when the output goes to a file or a pipe.
    void Clear() override;
    // A framed box of the message, then a wait for Enter (the end of input just returns).
    void ShowErrorBox(std::string_view message) override;
    void Close() override;

  private:
    // Reads one line, keeping at most keep characters of it; false at the end of input.
    bool ReadTyped(std::string& line, std::size_t keep);
    void Emit(const std::string& rendered);

    std::istream& in_;
    std::ostream& out_;
    ConsoleWindow window_;
    bool inputIsTerminal_;
    bool outputIsTerminal_;
};

}  // namespace kelmarix
