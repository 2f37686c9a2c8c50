// ConsoleWindow.cpp
#include "console/ConsoleWindow.h"

namespace kelmarix {

// Walks the text one character at a time, appending to out and moving the column along; the column
// outlives the call, so a line may arrive in pieces.
void ConsoleWindow::Render(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '\r':
                EndLine(out);
                break;
            case '\n':
                break;
            case '\b':
                if (column_ > 0) {
                    --column_;
                    out += "\b \b";
                }
                break;
            case kBell:
                out += kBell;
                break;
            default:
                out += c;
                // Wraps at once, so the column stays within 0 to 99; a carriage return straight
                // after the hundredth character therefore adds an empty line.
                if (++column_ == kWindowColumns) EndLine(out);
                break;
        }
    }
}

void ConsoleWindow::EndLine(std::string& out) {
    out += '\n';
    column_ = 0;
}

}  // namespace kelmarix
