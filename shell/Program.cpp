// Program.cpp
#include "shell/Program.h"

#include "base/MiscUnit.h"
#include "console/Prompts.h"
#include "console/Termination.h"
#include "convert/EcoImport.h"
#include "files/FileSystem.h"
#include "shell/PhaseDispatch.h"
#include "shell/SettingsFile.h"
#include "shell/SettingsScreen.h"

namespace kelmarix {

namespace {

inline constexpr std::string_view kProgramName = "Kelmarix";
inline constexpr std::string_view kProgramVersion = "2.1";

// Settings from the file, or the defaults. The options C and O only ever last for one run.
void ObtainSettings(Console& console, RunState& state) {
    if (LoadSettingsFile(console, state.rec)) {
        state.runOptions = state.rec.Options;
        state.runOptions.Remove('C');
        state.runOptions.Remove('O');
        if (state.runOptions.Empty()) state.runOptions = kStandardPreset;
        // Only a damaged file holds another phase number; such a run starts on the default phase.
        if (PhaseName(state.rec.Phase).empty()) state.rec.Phase = 2;
        return;
    }
    AssignDefaults(console, state);
    ClearScreen(console);
}

// The settings screen until Enter on an empty answer finds the phase's input file.
void RunItemLoop(Console& console, RunState& state) {
    for (;;) {
        ShowSettings(console, state);
        console.NewLine();
        console.Write("         Change item number? > ");
        std::string answer = console.ReadLine(kMenuAnswerChars);
        TidyText(answer);
        // An answer typed as the screen shows an item ("2 : New.txt") reads as "2 New.txt".
        ReplaceFirst(" ", " : ", answer);
        if (answer.size() == 1 && (answer[0] == '0' || answer[0] == 'Q' || answer[0] == 'q')) {
            QuitProgram(console);
        }
        if (answer.empty()) {
            if (CheckPhaseInput(console, state.rec)) return;
        } else if (answer[0] == 'H' || answer[0] == 'h') {
            ShowHelp(console);
        } else {
            HandleItemEntry(console, answer, state);
        }
    }
}

void SaveRunSettings(RunState& state) {
    if (state.rec.PersistSettings == 0) return;
    state.rec.Options = state.runOptions;
    SaveSettingsFile(state.rec);
}

}  // namespace

void ShowTitle(Console& console) {
    const std::string margin(11, ' ');
    console.NewLine();
    console.Write(std::string(28, ' '));
    console.WriteLine(kProgramName);
    console.Write(margin);
    console.Write("               Version ");
    console.WriteLine(kProgramVersion);
    console.Write(margin);
    console.WriteLine("Assign PGN Games ECO (& other) Classifications");
    console.NewLine();
    console.Write(margin);
    console.WriteLine(" __________________________________________");
    console.NewLine();
    console.WriteLine("    (enter H for Help)");
    console.NewLine();
    console.WriteLine(" Enter an item you want changed. When ready, press Enter...");
}

bool CheckPhaseInput(Console& console, const RunRec& rec) {
    const std::string* name = nullptr;
    if (rec.Phase == 1) {
        name = &rec.KeyCodeFile;
    } else if (rec.Phase == 2) {
        name = &rec.LineMasterFile;
    } else {
        return true;
    }
    if (FileExists(*name)) return true;
    Beep(console);
    console.NewLine();
    console.Write(" Cannot find ");
    console.WriteLine(*name);
    if (rec.Phase == 2) {
        // A first start finds no Line Master: tell how to import one from the packaged ECO list.
        console.Write(" Make one with: kelmarix-import ");
        console.Write(kDebianEcoList);
        console.Write(" ");
        console.WriteLine(*name);
    }
    return false;
}

int RunProgram(Console& console) {
    RunState state;
    ObtainSettings(console, state);
    ShowTitle(console);
    RunItemLoop(console, state);

    CleanRunRec(state.rec);
    SaveRunSettings(state);
    RunSelectedPhase(console, state);
    // The phase may have changed option letters (the skip menu does), so they are saved again.
    SaveRunSettings(state);

    console.NewLine();
    console.Write(" Done. Press Enter... ");
    (void)console.ReadLine(kMenuAnswerChars);
    console.Close();
    return 0;
}

}  // namespace kelmarix
