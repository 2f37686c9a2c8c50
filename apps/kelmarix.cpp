// kelmarix.cpp
// The interactive program: one console on standard input and output, one run of the shell.
#include "console/TerminalConsole.h"
#include "console/Termination.h"
#include "shell/Program.h"

int main() {
    kelmarix::TerminalConsole console;
    try {
        return kelmarix::RunProgram(console);
    } catch (const kelmarix::ProgramExit& exit) {
        return exit.exitCode;
    }
}
