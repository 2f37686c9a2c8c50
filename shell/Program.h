// Program.h
// The program's main routine: start-up, the settings screen's item loop, the saves around the one
// phase of the run, and the closing.
#pragma once

#include "console/Console.h"
#include "shell/RunRec.h"

namespace kelmarix {

// Runs the program to its regular end and returns its exit code (0). The other ends of the run
// (quit, end of input, terminating errors) leave through ProgramExit, which this lets pass.
int RunProgram(Console& console);

void ShowTitle(Console& console);
// True when the selected phase's input file exists (Phases I and II); otherwise beeps and says so.
bool CheckPhaseInput(Console& console, const RunRec& rec);

}  // namespace kelmarix
