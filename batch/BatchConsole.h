// BatchConsole.h
// The console that the batch command gives the library routines it shares with the interactive
// phases. Nothing is shown while they work, and nothing waits for input: every read returns an empty
// line at once, which also dismisses the prompt it answers. The last line written is kept, so that
// when a route ends the program (a damaged index, an internal error) the command can report it as
// one line on standard error. One per thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/Console.h"

namespace kelmarix {

class BatchConsole : public Console {
  public:
    void Write(std::string_view text) override;
    void NewLine() override;
    void Flush() override {}
    // Returns the empty line; the unanswered prompt on the current line is dropped.
    std::string ReadLine(std::size_t maxChars) override;
    void Clear() override { line_.clear(); }
    // The box's message becomes the last line.
    void ShowErrorBox(std::string_view message) override;

    // The last line written that holds more than blanks (the current one if it does), tidied, with
    // control characters such as the bell left out.
    std::string LastLine() const;

  private:
    static constexpr std::size_t kMaxKept = 255;  // characters kept of a line
    std::string line_;                            // the current line
    std::string last_;                            // the last finished line that was not blank
};

}  // namespace kelmarix
