// ScriptedConsole.h
// A console for tests: the user's typed lines are given in advance, and everything the program shows
// is kept as a transcript.
//
// The transcript follows the window rules of ConsoleWindow (wrap at 100 columns, carriage return
// starts a line, line feed ignored, backspace blanks the previous column) with lines ended by "\n".
// Each line read is echoed as it was typed (before any cut to the read's limit), followed by "\n",
// as on the screen of a dialogue typed at the keyboard. Besides the text it records:
//   - Clear(): counted, and shown in the transcript as the line "<clear>" (a half-written line is
//     ended first);
//   - BEL characters (Beep): counted, not shown;
//   - ShowErrorBox(): the message is kept in ErrorBoxes(), not shown in the transcript;
//   - Close(): Closed() becomes true.
// ReadLine past the last typed line throws ScriptExhausted, never ProgramExit: a test whose dialogue
// asks for more answers than it typed fails, instead of passing as if the program had been quit or
// ended. A test that means to run out of input says so with EXPECT_THROW(..., ScriptExhausted).
//
//     ScriptedConsole console({"y", "New.txt"});
//     ... code under test ...
//     EXPECT_EQ(console.Transcript(), " Select the Tidy option? y/n > y\n");
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "console/ConsoleWindow.h"

namespace kelmarix {

// The scripted input has no line left for a read. Its text names the number of lines typed and
// the line shown at that moment (as a rule the prompt that went unanswered).
class ScriptExhausted : public std::runtime_error {
  public:
    ScriptExhausted(std::size_t linesTyped, const std::string& shownLine);
    std::size_t LinesTyped() const { return linesTyped_; }

  private:
    std::size_t linesTyped_;
};

class ScriptedConsole : public Console {
  public:
    explicit ScriptedConsole(std::vector<std::string> typedLines = {});

    void Write(std::string_view text) override;
    void NewLine() override;
    void Flush() override { ++flushCount_; }
    std::string ReadLine(std::size_t maxChars) override;
    void Clear() override;
    void ShowErrorBox(std::string_view message) override;
    void Close() override { closed_ = true; }

    // Appends more typed lines after those not yet read.
    void Type(std::string line) { lines_.push_back(std::move(line)); }

    // Everything shown so far, the current unfinished line included.
    std::string Transcript() const { return done_ + line_; }
    std::size_t LinesLeft() const { return lines_.size() - next_; }
    int ClearCount() const { return clearCount_; }
    int BeepCount() const { return beepCount_; }
    int FlushCount() const { return flushCount_; }
    int ReadCount() const { return static_cast<int>(next_); }
    const std::vector<std::string>& ErrorBoxes() const { return errorBoxes_; }
    bool Closed() const { return closed_; }

  private:
    // Applies rendered terminal characters to the screen image of the current line.
    void Show(std::string_view rendered);

    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    ConsoleWindow window_;
    std::string done_;        // finished lines, each ended by "\n"
    std::string line_;        // the current line as shown
    std::size_t cursor_ = 0;  // cursor position in line_
    int clearCount_ = 0;
    int beepCount_ = 0;
    int flushCount_ = 0;
    std::vector<std::string> errorBoxes_;
    bool closed_ = false;
};

}  // namespace kelmarix
