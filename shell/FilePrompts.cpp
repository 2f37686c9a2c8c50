// FilePrompts.cpp
#include "shell/FilePrompts.h"

#include "base/MiscUnit.h"
#include "console/ConsoleHelpers.h"
#include "console/LineEditor.h"
#include "console/Prompts.h"
#include "console/Termination.h"
#include "files/FileSystem.h"

namespace kelmarix {

namespace {

// After a refused retry: the file is excluded, or the run ends.
void ExcludeOrQuit(Console& console, std::string& name) {
    console.NewLine();
    console.Write(" Exclude this file? y/n > ");
    // QuitProgram leaves through ProgramExit and does not come back, so the name becomes "*" only
    // after a yes.
    if (!AskYesNo(console)) QuitProgram(console);
    name = std::string(kExcludedName);
}

}  // namespace

// Returns with either "*" or the name of an existing file. A name that is already "*" on entry
// comes back at once, without being offered for editing. After a yes to trying again, the refused
// name is still in place and is what the next pass edits.
void InputFilePrompt(Console& console, std::string_view label, std::string& name) {
    for (;;) {
        if (name == kExcludedName) return;
        EditField(console, label, name);
        // The "*" test comes first, so an exclusion is not looked up as a file.
        if (name == kExcludedName || FileExists(name)) return;
        console.NewLine();
        console.Write(" File ");
        console.Write(name);
        console.Write(" could not be found. Try again? y/n > ");
        if (!AskYesNo(console)) {
            ExcludeOrQuit(console, name);
            return;
        }
    }
}

void OutputFilePrompt(Console& console, std::string_view label, std::string& name) {
    for (;;) {
        if (name == kExcludedName) return;
        EditField(console, label, name);
        // This must precede CanCreate, which would otherwise be asked about a file called "*".
        if (name == kExcludedName) return;
        bool existed = false;
        if (CanCreate(console, name, existed)) {
            if (existed) {
                Beep(console);
                console.NewLine();
                console.Write(" Warning: file ");
                console.Write(name);
                console.WriteLine(" already exists");
            }
            return;
        }
        console.NewLine();
        // An empty name has nothing to show in the bad path message, so it gets the hint about "*"
        // instead.
        if (name.empty()) {
            console.Write(" Type an * to clear a file name. Try again ? y/n > ");
        } else {
            console.Write(" File ");
            console.Write(name);
            console.Write(" has bad path. Try again? y/n > ");
        }
        if (!AskYesNo(console)) {
            ExcludeOrQuit(console, name);
            return;
        }
    }
}

}  // namespace kelmarix
