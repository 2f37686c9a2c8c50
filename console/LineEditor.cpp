// LineEditor.cpp
#include "console/LineEditor.h"

#include <algorithm>

#include "base/MiscUnit.h"
#include "console/Prompts.h"

namespace kelmarix {

namespace {

void WriteHints(Console& console, int pass) {
    if (pass != 3 && pass != 5 && pass != 7) return;
    console.NewLine();
    console.WriteLine(" (use asterisks (*) to blank-out, delete, collapse, and shorten)");
    if (pass >= 5) console.WriteLine(" (fill the entire field with spaces to restore the original text)");
}

// Lays the answer over the text: an asterisk blanks the character above it, a blank keeps it, any
// other character replaces it.
void Underwrite(std::string answer, std::string& text) {
    // A whole new name with an extension ("New.txt") replaces a longer old one entirely.
    const std::size_t n = answer.size();
    if (n >= 4 && text.size() > n && answer[n - 4] == '.') answer.resize(text.size(), '*');
    for (std::size_t i = answer.size(); i > 0 && answer[i - 1] == ' '; --i) answer[i - 1] = '*';
    const std::size_t m = std::max(text.size(), answer.size());
    text.resize(m, ' ');
    answer.resize(m, ' ');
    for (std::size_t i = 0; i < m; ++i) {
        if (answer[i] == '*') {
            text[i] = ' ';
        } else if (answer[i] != ' ') {
            text[i] = answer[i];
        }
    }
}

}  // namespace

void EditField(Console& console, std::string_view label, std::string& text) {
    label = label.substr(0, kMaxFileName);
    if (text.size() > kMaxFileName) text.resize(kMaxFileName);
    const std::string restore = text;
    std::string note;

    console.NewLine();
    console.WriteLine(" Underwrite with changes or press Enter to accept.");
    for (int pass = 1;; ++pass) {
        WriteHints(console, pass);
        console.NewLine();
        console.Write(" ");
        console.Write(label);
        console.Write(" > ");
        console.Write(text);
        console.WriteLine(note);
        note = " (press Enter if ok)";

        // The answer is typed directly under the text.
        console.Write(" ");
        console.Write(std::string(std::max<std::size_t>(label.size(), 1), ' '));
        console.Write(" > ");
        const std::string answer = console.ReadLine(kMenuAnswerChars);
        if (answer.empty()) return;
        if (answer == "*" || answer == "Q" || answer == "q") {
            text = answer == "*" ? "*" : "Q";
            return;
        }
        Underwrite(answer, text);
        TidyText(text);
        if (text.empty()) text = restore;
    }
}

}  // namespace kelmarix
