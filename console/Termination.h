// Termination.h
// The routes that end the program. Each throws ProgramExit, which unwinds to main (and to tests)
// carrying the exit code; nothing is saved on the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/Fault.h"
#include "base/LoadStop.h"
#include "console/Console.h"

namespace kelmarix {

// The one exception type that ends the program.
struct ProgramExit {
    int exitCode = 0;
};

// Exit code after the error box (a Unix shell sees it modulo 256, as 231).
inline constexpr int kErrorBoxExitCode = 999;
// Characters kept from the answer to "Press Enter to Halt...".
inline constexpr std::size_t kHaltAnswerChars = 5;

// Closes the window and ends the program with exit code 0; nothing is saved.
[[noreturn]] void QuitProgram(Console& console);
// Ends the program with the given exit code, leaving what the window shows.
[[noreturn]] void EndProgram(Console& console, int exitCode);
// "Terminating Error: " and the message, then "Press Enter to Halt..."; Enter alone ends with 0,
// anything typed shows the error box (999).
[[noreturn]] void Terminate(Console& console, std::string_view message);
// Runs work and returns its result; a fault of the chess core that it raises ends the program as
// Terminate does, with the fault's message.
template <class Work>
decltype(auto) TerminateOnChessFault(Console& console, Work&& work) {
    try {
        return work();
    } catch (ChessFault& raised) {
        Terminate(console, raised.fault.message);
    }
}
// Shows the error box with the message and ends the program with exit code 999.
[[noreturn]] void ErrorDialog(Console& console, std::string_view message);
// Given the result code of the file operation just made: returns when it is 0, otherwise shows
// "An I/O error has occurred at <place>. The result code is <code>" in the error box.
void CheckIO(Console& console, int16_t place, int resultCode);

// Shows the stop as the interactive phases do and ends the run (Terminate for a terminating error).
[[noreturn]] void EndRun(Console& console, const LoadStop& stop);

}  // namespace kelmarix
