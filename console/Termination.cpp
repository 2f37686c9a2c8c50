// Termination.cpp
#include "console/Termination.h"

#include <string>

#include "base/MiscUnit.h"

namespace kelmarix {

namespace {
constexpr std::string_view kPromptToEnd = " Terminating. Press Enter...";

// Ends the program by throwing ProgramExit after the console has been closed, flushed or made to
// show the error box, with messages cut to kMaxText characters first.
std::string_view CutToText(std::string_view message) {
    return message.substr(0, kMaxText);
}
}  // namespace

void QuitProgram(Console& console) {
    console.Close();
    throw ProgramExit{0};
}

void EndProgram(Console& console, int exitCode) {
    console.Flush();
    throw ProgramExit{exitCode};
}

void Terminate(Console& console, std::string_view message) {
    const std::string_view text = CutToText(message);
    console.NewLine();
    console.Write("Terminating Error: ");
    console.WriteLine(text);
    console.Write("Press Enter to Halt...");
    const std::string answer = console.ReadLine(kHaltAnswerChars);
    // Reached only when a line was read: on a TerminalConsole the end of input throws ProgramExit
    // with code 0 from inside ReadLine, so the error box is not shown.
    if (answer.empty()) EndProgram(console, 0);
    ErrorDialog(console, text);
}

void ErrorDialog(Console& console, std::string_view message) {
    console.ShowErrorBox(CutToText(message));
    EndProgram(console, kErrorBoxExitCode);
}

void CheckIO(Console& console, int16_t place, int resultCode) {
    if (resultCode == 0) return;
    ErrorDialog(console, "An I/O error has occurred at " + std::to_string(place) + ". The result code is " +
                             std::to_string(resultCode));
}

void EndRun(Console& console, const LoadStop& stop) {
    if (stop.kind == LoadStop::Kind::Terminating) Terminate(console, stop.text);
    console.NewLine();
    if (stop.kind == LoadStop::Kind::Prompted) {
        for (const std::string_view line : LinesOf(stop.text)) {
            if (!line.empty()) console.Write(line);
            console.NewLine();
        }
        console.Write(kPromptToEnd);
        console.Flush();
        console.ReadLine(kMaxFileName);
        EndProgram(console, 0);
    }
    console.Write(stop.text);
    console.NewLine();
    EndProgram(console, 0);
}

}  // namespace kelmarix
