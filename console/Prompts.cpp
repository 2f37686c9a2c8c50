// Prompts.cpp
#include "console/Prompts.h"

#include <string>

#include "base/MiscUnit.h"
#include "console/ConsoleWindow.h"
#include "console/Termination.h"

namespace kelmarix {

namespace {
// The first character of the tidied answer, made upper case; 0 for an empty answer.
char FirstUpper(std::string_view answer) {
    // Tidying comes first so that blanks before the answer do not count: "  yes" gives 'Y'. An
    // answer of blanks only is the same as an empty one.
    std::string t = Tidied(answer);
    if (t.empty()) return '\0';
    UpperAscii(t);
    return t[0];
}
}  // namespace

void Beep(Console& console) {
    console.WriteChar(kBell);
    console.Flush();
}

void ClearScreen(Console& console) {
    console.Clear();
}

bool AskYesNo(Console& console) {
    const char first = FirstUpper(console.ReadLine(kYesNoAnswerChars));
    // A quit is handled here, so callers see only yes or no and need no third case.
    if (first == 'Q') QuitProgram(console);
    return first == 'Y';
}

void PressEnterToContinue(Console& console) {
    console.NewLine();
    console.Write(" Press Enter to continue... ");
    // A limit of 0 keeps none of the typed characters; only the Enter matters.
    console.ReadLine(0);
}

char AskExistingFile(Console& console, std::string_view fileName) {
    console.NewLine();
    console.Write(" The file ");
    console.Write(fileName);
    console.WriteLine(" already exists");
    console.NewLine();
    console.WriteLine(" Enter option...");
    console.NewLine();
    console.WriteLine("   a - append (default)");
    console.WriteLine("   o - overwrite");
    console.WriteLine("   c - cancel");
    console.Write(" > ");
    const char first = FirstUpper(console.ReadLine(kShortAnswerChars));
    // Just pressing Enter chooses the default, whereas an unknown letter cancels, so a slip of the
    // finger cannot overwrite the file. The caller carries out the choice.
    if (first == '\0') return 'A';
    if (first == 'A' || first == 'O' || first == 'C') return first;
    return 'C';
}

}  // namespace kelmarix
