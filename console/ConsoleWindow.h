// ConsoleWindow.h
// The window rules shared by every console: it turns the characters the program writes into the
// characters a terminal shows, keeping track of the column.
//   - a printable character is written; when it fills the 100th column the text continues on the
//     next line;
//   - a carriage return starts a new line;
//   - a line feed is ignored;
//   - a backspace moves back one column and blanks it ("\b \b"); at the first column it does nothing;
//   - BEL (7) is passed through to sound the bell.
// New lines come out as "\n".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmarix {

inline constexpr std::size_t kWindowColumns = 100;  // width of the screen buffer
inline constexpr std::size_t kWindowLines = 100;    // height of the screen buffer
inline constexpr char kBell = '\a';

class ConsoleWindow {
  public:
    // Appends to out what the terminal must receive for the given program text.
    void Render(std::string_view text, std::string& out);
    // Appends a line end to out.
    void EndLine(std::string& out);
    // The cursor moved to the first column by other means (a typed line ended, the window cleared).
    void AtLineStart() { column_ = 0; }
    // 0-based column of the cursor.
    std::size_t Column() const { return column_; }

  private:
    std::size_t column_ = 0;
};

}  // namespace kelmarix
