// PhaseDispatch.cpp
#include "shell/PhaseDispatch.h"

#include "base/MiscUnit.h"
#include "console/Termination.h"
#include "convert/KeyCodeConversion.h"
#include "files/FileSystem.h"
#include "index/PhaseTwo.h"
#include "phasethree/Conflicts.h"
#include "phasethree/PhaseThree.h"
#include "stats/PhaseFour.h"
#include "stats/TallyFile.h"

namespace kelmarix {

void ResetTallyFile(Console& console) {
    if (!FileExists(kTallyFileName)) return;
    if (DeleteFile(kTallyFileName) != 0) return;
    console.NewLine();
    console.WriteLine(" Phase IV statistics recording reset to zero");
}

namespace {

// Phase III with its work areas, which live from just before the phase to just after it.
void RunClassification(Console& console, RunState& state) {
    const RunRec& rec = state.rec;
    PhaseThreeSettings settings;
    settings.PgnInputFile = rec.PgnInputFile;
    settings.PgnOutputFile = rec.PgnOutputFile;
    settings.CodeTag = rec.CodeTag;
    settings.OpeningTag = rec.OpeningTag;
    settings.HashOn = rec.HashOn != 0;
    PhaseThreeState phase(state.runOptions);
    RunPhaseThree(console, settings, phase);
    // Statistics of a skip that reached the last game have not been shown yet.
    if (phase.Conflicts) ShowConflicts(console, phase.Conflicts);
}

// Each phase's entry point is called from its case, in the order the phase needs; a case without one
// does nothing.
void RunPhase(Console& console, RunState& state) {
    switch (state.rec.Phase) {
        case 1:
            ConvertKeyCodeList(console, state.rec.KeyCodeFile, state.rec.PhaseIOutputFile);
            break;
        case 2:
            if (RunPhaseTwo(console, state.rec.LineMasterFile)) ResetTallyFile(console);
            break;
        case 3:
            RunClassification(console, state);
            break;
        case 4: {
            TallyHandle hitTally;
            RunPhaseFour(console, state.recordingReset, state.rec.StatsOutputFile, hitTally);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// A fault of the chess core that the phase does not report itself ends the run here.
void RunSelectedPhase(Console& console, RunState& state) {
    TerminateOnChessFault(console, [&] { RunPhase(console, state); });
}

}  // namespace kelmarix
