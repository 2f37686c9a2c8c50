// SettingsScreen.cpp
#include "shell/SettingsScreen.h"

#include <initializer_list>

#include "base/MiscUnit.h"
#include "console/ConsoleHelpers.h"
#include "console/Prompts.h"
#include "index/IndexFiles.h"
#include "index/LineMaster.h"
#include "shell/FilePrompts.h"
#include "stats/TallyFile.h"

namespace kelmarix {

namespace {

// Shows the settings of the phase held in RunState and applies one answer of the user to them.
// ShowSettings and HandlePhaseItem both switch on rec.Phase, so the item numbers printed by the
// one must agree with the cases of the other. HandleItemEntry splits an answer into an item number
// and an optional value, deals with item 1 itself and passes the rest to HandlePhaseItem. File
// names go through EditFileItem; the other items go to the menus. Changes are made directly in the
// caller's RunState.
inline constexpr std::string_view kLineIndent = "                ";  // 16 blanks

void WriteSettingLine(Console& console, std::string_view label, std::string_view value) {
    console.Write(kLineIndent);
    console.Write(label);
    console.WriteLine(value);
}

void WriteInvalidEntry(Console& console) {
    console.NewLine();
    console.WriteLine(" invalid entry");
}

// A file name field together with what its prompt needs.
struct FileItem {
    // A reference into the caller's RunRec, so assigning it changes the setting itself. The calls
    // below build the item as a temporary that lasts just for the one edit.
    std::string& field;
    std::string_view label;
    std::string_view extensions;  // default extensions of an input file; empty for an output file
    std::string_view clearValue;  // the name an excluded file gets back
};

// An input file gets a default extension on a typed name and must exist; an output file is taken as
// typed and must be creatable.
void EditFileItem(Console& console, const FileItem& item, std::string_view value, bool isInput) {
    std::string name;
    // With no typed value the current name goes to the prompt as it stands, without a default
    // extension being added to it.
    if (value.empty()) {
        name = item.field;
    } else {
        name = isInput ? AddDefaultExtension(console, value, item.extensions) : std::string(value);
    }
    // The cut comes before the prompt, so the prompt is given the shortened name and not the typed
    // one. An overlong name loses its end, extension included.
    if (name.size() > kFileNameCapacity) name.resize(kFileNameCapacity);
    if (isInput) {
        InputFilePrompt(console, item.label, name);
    } else {
        OutputFilePrompt(console, item.label, name);
    }
    if (name == kExcludedName) name = std::string(item.clearValue);
    // The field is written only at this point. If a prompt ends the program by an exception, the
    // setting keeps its old name.
    item.field = name;
}

// The items of each phase beyond item 1; false when the phase has no such item.
bool HandlePhaseItem(Console& console, int item, std::string_view value, RunState& state) {
    RunRec& rec = state.rec;
    switch (rec.Phase) {
        case 1:
            if (item == 2) {
                EditFileItem(console, {rec.KeyCodeFile, "Key code file", "txtpgn", "?????.txt"}, value, true);
            } else if (item == 3) {
                EditFileItem(console, {rec.PhaseIOutputFile, "Output file", "", "Trial.txt"}, value, false);
            } else if (item == 4) {
                // The typed value is not passed on, so a second word after the 4 has no effect on
                // the question asked.
                TidyOption(console);
            } else {
                return false;
            }
            return true;
        case 2:
            // The two index files of this phase have fixed names. They are shown without a number
            // and cannot be chosen here.
            if (item != 2) return false;
            EditFileItem(console, {rec.LineMasterFile, "Proofed key", "txtpgn", kLineMasterDefaultName},
                         value, true);
            return true;
        case 3:
            switch (item) {
                case 2:
                    CodeAssignmentsMenu(console, state.runOptions, value);
                    return true;
                case 3:
                    PgnTagsMenu(console, rec.CodeTag, rec.OpeningTag, value);
                    return true;
                case 4:
                    // This menu returns the new value, while the other menus of this phase change
                    // their settings through references.
                    rec.HashOn = HashOptionMenu(console, rec.HashOn, value);
                    return true;
                case 5:
                    EditFileItem(console, {rec.PgnInputFile, "PGN Games (input)", "pgntxtdoc", "Trial.txt"},
                                 value, true);
                    return true;
                case 6:
                    EditFileItem(console, {rec.PgnOutputFile, "PGN Games (output)", "", "TrialOut.txt"},
                                 value, false);
                    return true;
                default:
                    return false;
            }
        case 4:
            if (item == 2) {
                RecordingOptionsMenu(console, state.recordingReset, value);
            } else if (item == 3) {
                EditFileItem(console, {rec.StatsOutputFile, "Stats summary (output)", "", "toss.txt"}, value,
                             false);
            } else {
                return false;
            }
            return true;
        // Returning true keeps the caller from writing "invalid entry", so an item above 1 passes
        // without message or change.
        default:
            // A phase number that only a damaged settings file can give has no items but the phase.
            return true;
    }
}

}  // namespace

std::string_view PhaseName(int16_t phase) {
    switch (phase) {
        case 1:
            return "Phase I";
        case 2:
            return "Phase II";
        case 3:
            return "Phase III";
        case 4:
            return "Phase IV";
        default:
            return "";
    }
}

// Letters follow the order of kOptionLetters, not the order in which options were set, and the
// preset names are found by comparing the joined text. The preset strings must therefore keep that
// same order. The options L, G, Y and D give "Full Assign [L,G,Y,D]"; one more or one fewer gives
// "Current", and an empty set gives "Current []".
std::string OptionsText(OptionSet runOptions, bool withPresetName) {
    std::string letters;
    for (char c : kOptionLetters) {
        if (!runOptions.Has(c)) continue;
        if (!letters.empty()) letters += ',';
        letters += c;
    }
    std::string text;
    if (withPresetName) {
        if (letters == "L,G") {
            text = "Review ";
        } else if (letters == "L,G,X,D") {
            text = "Standard ";
        } else if (letters == "L,G,Y,D") {
            text = "Full Assign ";
        } else {
            text = "Current ";
        }
    }
    text += '[';
    text += letters;
    text += ']';
    // A text that is too long is cut at its end, which takes the closing bracket first.
    if (text.size() > kMaxShortText) text.resize(kMaxShortText);
    return text;
}

void ShowSettings(Console& console, const RunState& state) {
    const RunRec& rec = state.rec;
    console.NewLine();
    WriteSettingLine(console, "Phase          1 : ", PhaseName(rec.Phase));
    switch (rec.Phase) {
        case 1:
            WriteSettingLine(console, "Key code file  2 : ", rec.KeyCodeFile);
            WriteSettingLine(console, "Phase I output 3 : ", rec.PhaseIOutputFile);
            // The "(off)" is part of the label because this item starts an action and has no
            // stored setting.
            WriteSettingLine(console, "Tidy Option    4 : (off)", "");
            break;
        case 2:
            WriteSettingLine(console, "Line Master    2 : ", rec.LineMasterFile);
            WriteSettingLine(console, "Index output     : ", kIndexTextFile);
            WriteSettingLine(console, "Index output     : ", kIndexRecordFile);
            break;
        case 3:
            WriteSettingLine(console, "Options        2 : ", OptionsText(state.runOptions, true));
            WriteSettingLine(console, "PGN Tags       3 : ", rec.CodeTag + " " + rec.OpeningTag);
            WriteSettingLine(console, "Hash           4 : ", rec.HashOn != 0 ? "(on)" : "(off)");
            console.NewLine();
            WriteSettingLine(console, "PGN Input      5 : ", rec.PgnInputFile);
            WriteSettingLine(console, "PGN Output     6 : ", rec.PgnOutputFile);
            break;
        case 4:
            // Only the value 1 is shown as "Reset"; any other value counts as "Build".
            WriteSettingLine(console, "Options        2 : ", state.recordingReset == 1 ? "Reset" : "Build");
            WriteSettingLine(console, "Lines index      : ", kIndexTextFile);
            WriteSettingLine(console, "Tally index      : ", kTallyFileName);
            WriteSettingLine(console, "Stats out      3 : ", rec.StatsOutputFile);
            break;
        // An unknown phase shows just the phase line with an empty name. Item 1 still works there,
        // so a proper phase can be chosen.
        default:
            break;
    }
}

void HandleItemEntry(Console& console, std::string_view answer, RunState& state) {
    const int words = WordCount(answer);
    // At most one value may follow the item number. An answer such as "5 a b" has three words and
    // is refused before anything is changed.
    if (words != 1 && words != 2) {
        WriteInvalidEntry(console);
        return;
    }
    // Words are counted from 1: in "5 games.pgn" word 1 is the item and word 2 the value.
    const std::string itemWord = WordAt(answer, 1);
    const std::string value = words == 2 ? WordAt(answer, 2) : std::string();
    // Text that is not a number becomes 0, so "x" and "0" are both refused by the one test below.
    const int32_t item = AllDigits(itemWord) ? ToIntOrZero(itemWord) : 0;
    if (item < 1) {
        WriteInvalidEntry(console);
        return;
    }
    // Item 1 is the phase in every phase, so it is handled before the switch on the phase. The
    // other settings stay as they are when the phase changes.
    if (item == 1) {
        state.rec.Phase = ChoosePhaseMenu(console, state.runOptions, value);
        return;
    }
    if (!HandlePhaseItem(console, item, value, state)) WriteInvalidEntry(console);
}

void ShowHelp(Console& console) {
    ClearScreen(console);
    // These lines are joined at run time and need strings that own their text. A string_view of
    // such a temporary would be left dangling, so they cannot stand in the literal lists around
    // them.
    const std::string phaseTwoFiles[] = {
        "              " + std::string(kLineMasterDefaultName) + ") is used to build two index files, " +
            std::string(kIndexTextFile),
        "              and " + std::string(kIndexRecordFile) + ".",
    };
    for (std::string_view line : {
             "",
             " Kelmarix has three Phases:",
             "",
             "    Phase I - an \"external format\" ECO or key code list is prepared for",
             "              VERDAN.exe (step optional).",
             "",
             "   Phase II - the proofed output from VERDAN (or the supplied file,",
         }) {
        console.WriteLine(line);
    }
    for (const std::string& line : phaseTwoFiles) console.WriteLine(line);
    for (std::string_view line : {
             "",
             "  Phase III - A file of PGN chess games is classified by referencing the",
             "              index files created in Phase II. The classified (or",
             "              reclassified) games are written to a second, output file.",
             "",
             "   Phase IV - (Appropriate only when many diagnostic runs have been",
             "              performed over a long period of time.",
             "",
             "              Shows statistics on how many times lines in the ECO master",
             "              have been matched by games--the intention being to clean",
             "              out unused data.",
             "",
             " Once Phase II is run, additional PGN games can be classifed at any time",
             " so long as the index files remain in the local directory.",
         }) {
        console.WriteLine(line);
    }
    PressEnterToContinue(console);
}

}  // namespace kelmarix
