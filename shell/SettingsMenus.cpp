// SettingsMenus.cpp
// The menus behind the items of the settings screen.
#include <initializer_list>

#include "base/MiscUnit.h"
#include "console/Prompts.h"
#include "console/Termination.h"
#include "files/FileSystem.h"
#include "index/IndexFiles.h"
#include "pgn/TagSection.h"
#include "shell/SettingsFile.h"
#include "shell/SettingsScreen.h"

namespace kelmarix {

namespace {

void WriteLines(Console& console, std::initializer_list<std::string_view> lines) {
    // An empty string in the list comes out as a blank line.
    for (std::string_view line : lines) console.WriteLine(line);
}

// Writes the closing " > " of a menu and reads its tidied answer.
std::string ReadMenuAnswer(Console& console) {
    console.Write(" > ");
    std::string answer = console.ReadLine(kMenuAnswerChars);
    TidyText(answer);
    return answer;
}

void WriteInvalidEntry(Console& console) {
    console.NewLine();
    console.WriteLine(" invalid entry");
}

// A tag name that codes or openings may be written under, or empty (Enter alone); other answers are
// refused and the question asked again.
std::string ReadTagName(Console& console, std::string_view prompt) {
    for (;;) {
        console.NewLine();
        console.Write(prompt);
        // The limit passed is the capacity of the tag fields in the settings record, 9 characters.
        std::string tag = console.ReadLine(kTagNameCapacity);
        TidyText(tag);
        // The empty answer is let through before the name test, because the caller puts its own
        // default in its place.
        if (tag.empty() || IsAssignableTagName(tag)) return tag;
        WriteInvalidEntry(console);
    }
}

void WriteChoiceNotValid(Console& console) {
    console.NewLine();
    console.WriteLine(" choice not valid");
}

}  // namespace

// A non-empty preTyped is judged as if it had been entered at the menu, so "3" returns 3 without
// the menu being shown. When it is refused, or help was asked for, the loop's step turns show on
// and the user is asked. The other menus that take preTyped loop in the same way.
int16_t ChoosePhaseMenu(Console& console, OptionSet runOptions, std::string_view preTyped) {
    // Phase IV depends on the diagnostics option N. Without it the menu line is left out and the
    // answer 4 is refused as well.
    const bool offerPhaseFour = runOptions.Has('N');
    std::string answer(preTyped);
    for (bool show = answer.empty();; show = true) {
        if (show) {
            console.NewLine();
            WriteLines(console, {"   1 Phase I", "   2 Phase II", "   3 Phase III"});
            if (offerPhaseFour) console.WriteLine("   4 Phase IV");
            answer = ReadMenuAnswer(console);
        }
        // Enter alone selects Phase I. The phase currently set is not known here, so it cannot be
        // kept.
        if (answer.empty()) return 1;
        const char c = answer[0];
        // Only the first character counts, so "2 x" gives 2. The upper bound follows what was
        // offered, and subtracting '0' turns the digit into its number: '3' gives 3.
        if (c >= '1' && c <= (offerPhaseFour ? '4' : '3')) return static_cast<int16_t>(c - '0');
        if (c == 'H' || c == 'h') {
            ShowHelp(console);
        } else {
            WriteChoiceNotValid(console);
        }
    }
}

// Choices 1 to 3 replace the whole option set, not single letters, so an N that was on is lost
// with each of them. Enter, 0 and 4 leave the caller's options at the value they had on entry.
void CodeAssignmentsMenu(Console& console, OptionSet& runOptions, std::string_view preTyped) {
    const OptionSet onEntry = runOptions;
    std::string answer(preTyped);
    for (bool show = answer.empty();; show = true) {
        if (show) {
            console.NewLine();
            WriteLines(console,
                       {" Code Assignments", "", "   Review & Show:", "     L-Line, G-Game", "",
                        "   Assign:", "     D-Description,  E-ECO only, I-Ignore line code,",
                        "     X-assign when absent,       Y-assign always", "     N-diagnostics", "",
                        "   1 Review only [L,G]", "   2 Standard output (assign when missing) [L,G,X,D]",
                        "   3 Full assign output [L,G,Y,D]"});
            console.Write("   4 Current settings ");
            console.WriteLine(OptionsText(onEntry, false));
            console.WriteLine("   5 Help");
            answer = ReadMenuAnswer(console);
        }
        if (answer.empty()) return;
        switch (answer[0]) {
            case '1':
                runOptions = kReviewPreset;
                return;
            case '2':
                runOptions = kStandardPreset;
                return;
            case '3':
                runOptions = kFullAssignPreset;
                return;
            case '4':
                runOptions = onEntry;
                return;
            case '0':
                return;
            case 'Q':
            case 'q':
                // QuitProgram does not return, so control does not run on into the default case.
                QuitProgram(console);
            default:
                break;
        }
        // Reached only through the default case. That covers 5, the Help choice, as well as
        // unknown answers: both get this text and then the menu again.
        console.NewLine();
        WriteLines(console, {" Code assignments: the choice of output assignments can",
                             " be postponed for now. For the full choice of settings, wait",
                             " for the \"skip menu\" then enter option > s"});
    }
}

// The two tags are changed together and only when a choice is complete. Enter, 4 and 0 leave both
// as they were.
void PgnTagsMenu(Console& console, std::string& codeTag, std::string& openingTag, std::string_view preTyped) {
    std::string answer(preTyped);
    for (bool show = answer.empty();; show = true) {
        if (show) {
            console.NewLine();
            WriteLines(console,
                       {" PGN Tags", "   1 Standard PGN: ECO/Opening", "   2 Standard PGN: NIC/Opening",
                        "   3 User defined", "   4 Current settings"});
            answer = ReadMenuAnswer(console);
        }
        if (answer.empty()) return;
        switch (answer[0]) {
            case '1':
                codeTag = "ECO";
                openingTag = "Opening";
                return;
            case '2':
                codeTag = "NIC";
                openingTag = "Opening";
                return;
            case '3': {
                std::string code = ReadTagName(console, " enter code tag > ");
                if (code.empty()) code = "ECO";
                // The opening goes under a tag of its own.
                std::string opening;
                // The default has to be filled in before the comparison. With "Opening" as the
                // code tag, Enter alone becomes "Opening" too, is refused as equal, and the
                // question is asked again until another name is given.
                for (;;) {
                    opening = ReadTagName(console, " enter opening tag > ");
                    if (opening.empty()) opening = "Opening";
                    if (opening != code) break;
                    WriteInvalidEntry(console);
                }
                // Both answers were held in locals until here, so input that ends between the two
                // questions does not leave the caller with a new code tag beside an old opening
                // tag.
                codeTag = code;
                openingTag = opening;
                return;
            }
            case '4':
            case '0':
                return;
            case 'Q':
            case 'q':
                QuitProgram(console);
            default:
                WriteChoiceNotValid(console);
        }
    }
}

// Returns the new setting instead of changing it, so the caller has to store the result. Enter
// alone and 3 hand back the value that was passed in, whatever it is; 1 gives 1 and 2 gives 0.
uint8_t HashOptionMenu(Console& console, uint8_t hashOn, std::string_view preTyped) {
    std::string answer(preTyped);
    for (bool show = answer.empty();; show = true) {
        if (show) {
            console.NewLine();
            WriteLines(console, {" Hash option", "",
                                 "   This option creates a second, condensed hash table which may be more",
                                 "   efficient at handling certain sized indexed files. The cost is an",
                                 "   additional 65K of memory.", "", "   1 - Hash on", "   2 - Hash off",
                                 "   3 - Current"});
            answer = ReadMenuAnswer(console);
        }
        // The empty test stands first because the tests after it read answer[0] as a menu choice.
        if (answer.empty() || answer[0] == '3') return hashOn;
        if (answer[0] == '1') return 1;
        if (answer[0] == '2') return 0;
        WriteInvalidEntry(console);
    }
}

// Nothing is reset here. The flag is only set, and RunPhase hands it to Phase IV if that phase is
// run. It lives in RunState and not in the saved record, so each start of the program begins with
// 0, which is to continue building.
void RecordingOptionsMenu(Console& console, uint8_t& recordingReset, std::string_view preTyped) {
    std::string answer(preTyped);
    for (bool show = answer.empty();; show = true) {
        if (show) {
            console.NewLine();
            WriteLines(console, {" If Phase IV recording is reset, all information to date is lost. However,",
                                 " it can be useful to investigate (for example) the repertoire of a famous",
                                 " player. Reset recording, run a fair-sized collection of the player's",
                                 " games through Phase III, then review in Phase IV again. Output the lines",
                                 " to a file where they can be played out with a chess reader.", "",
                                 " Recording Options", "   1 Continue building", "   2 Reset",
                                 "   3 Current setting"});
            answer = ReadMenuAnswer(console);
        }
        // Enter alone keeps the flag, just as 3 does, so a reset chosen earlier in the same run
        // stays in force until 1 is chosen.
        if (answer.empty()) return;
        switch (answer[0]) {
            case '3':
                return;
            case '1':
                recordingReset = 0;
                return;
            case '2':
                recordingReset = 1;
                return;
            case 'Q':
            case 'q':
                QuitProgram(console);
            default:
                WriteChoiceNotValid(console);
        }
    }
}

// Comes back to the caller only when the user declines. After a yes the files are deleted and the
// program ends.
void TidyOption(Console& console) {
    console.NewLine();
    WriteLines(
        console,
        {" Tidy Option", "", " This option is used to close down and store the system. If selected",
         " the program will erase the default (INI) file and the two index",
         " files. Any data lost can be recreated so long as original source",
         " files were kept. Any options saved will have to be re-entered.",
         " At minimum, Phase II will have to be run again before being able to", " classify games.", ""});
    console.Write(" Select the Tidy option? y/n > ");
    if (!AskYesNo(console)) return;
    // Missing files are no obstacle: whatever is there goes.
    (void)DeleteFile(kSettingsFileName);
    (void)DeleteFile(kIndexTextFile);
    (void)DeleteFile(kIndexRecordFile);
    console.NewLine();
    console.WriteLine(" System tidy complete");
    Pause(10);
    // The run must end here. Back in the item loop, the user could go on to a phase, and
    // SaveRunSettings would then write the settings file again.
    QuitProgram(console);
}

}  // namespace kelmarix
