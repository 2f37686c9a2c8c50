// PhaseDispatch.h
// Runs the phase selected in the settings, with the run-wide state it needs.
#pragma once

#include "console/Console.h"
#include "shell/RunRec.h"

namespace kelmarix {

void RunSelectedPhase(Console& console, RunState& state);
// The line numbers of the hit tally belong to the index it was counted on: after a new index the
// tally file is deleted, and the user told when there was one.
void ResetTallyFile(Console& console);

}  // namespace kelmarix
