// AssignDialogue.cpp
#include "phasethree/AssignDialogue.h"

#include "console/Prompts.h"
#include "console/Termination.h"

namespace kelmarix {

// Runs the overload without a console, which does the assignment, and turns its outcome into
// messages. NoCode and BadHeaders are reported here, the four Logic outcomes go to Terminate with
// their fault text, and the other three produce no output. The outcome is handed back as it came,
// so the caller can still act on it.
AssignOutcome AssignCodes(Console& console, int gameNumber, std::string& gameText, GameCodes& codes,
                          AssignOptions options, AssignState& state) {
    const AssignOutcome outcome = AssignCodes(gameText, codes, options, state);
    switch (outcome) {
        case AssignOutcome::NoCode:
            console.Write("no code to assign for game #" + std::to_string(gameNumber));
            console.NewLine();
            break;
        case AssignOutcome::BadHeaders:
            ReportBadHeaders(console, state);
            break;
        case AssignOutcome::Logic5273:
        case AssignOutcome::Logic5274:
        case AssignOutcome::Logic5275:
        case AssignOutcome::Logic5276:
            Terminate(console, AssignFaultText(outcome));
        case AssignOutcome::Unchanged:
        case AssignOutcome::Changed:
        case AssignOutcome::Stopped:
            break;
    }
    return outcome;
}

void ReportBadHeaders(Console& console, AssignState& state) {
    // Set in the caller's state, so the mark outlasts this call.
    state.BadHeaders = true;
    Beep(console);
    console.NewLine();
    console.Write(" Bad PGN headers. Proof gamefile w/ VERDAN.exe");
    console.NewLine();
}

}  // namespace kelmarix
