// KeyCodeConversion.cpp
#include "convert/KeyCodeConversion.h"

#include <string>

#include "base/MiscUnit.h"
#include "console/ConsoleHelpers.h"
#include "console/Prompts.h"
#include "console/Termination.h"
#include "files/FileSystem.h"
#include "index/LineMaster.h"

namespace kelmarix {

namespace {

// Loads the whole key-code list into one work record before any output is opened, because the
// column where the moves start depends on the longest head. During the load a callback looks at
// the current head and may show a single warning. The notes and then the entries go to a
// replacement file, and its commit comes last. A failure to open or commit that file ends the
// program through CannotWrite.
constexpr std::string_view kProofingNotes[] = {
    "",
    "; This file should be run through VERDAN.EXE to proof and reformat the",
    "; lines contained. Once you have done so it should then be saved to the",
    "; ECO/Line Master (default: ECOMast.txt) before the start of Phase II",
    "; processing by this program.",
    "",
    "; Notes:",
    "",
    "; When running VERDAN, set switch (* at input prompt) \"convertHdrs=0",
    "",
    "; The ECO/Line Master can be commented with semi-colon line-starts or",
    "; with trailing comments preceded by at least one space--a semi-colon,",
    "; then a comment.",
    "",
};

[[noreturn]] void CannotWrite(Console& console, std::string_view name) {
    console.NewLine();
    console.Write(" Could not write to ");
    console.Write(name);
    console.NewLine();
    EndProgram(console, 0);
}

// The first head without a code shows the warning; later ones pass silently.
void WarnOnceWithoutCode(Console& console, std::string_view head, bool& warn) {
    // The flag is tested first, so once the warning has been shown no further head is matched. It
    // lives in ConvertKeyCodeList, which gives one warning per conversion.
    if (!warn || LooksLikeCodeStart(console, head)) return;
    warn = false;
    console.NewLine();
    console.WriteLine(" Expected line start with ECO code.");
    console.Write(" Found: ");
    console.WriteLine(head);
    console.NewLine();
    console.WriteLine(" Other such situations my exist in the file; only this single");
    console.WriteLine(" warning is issued.");
    PressEnterToContinue(console);
}

// Step 4: each entry on one line, its moves starting one column past the longest head.
void WriteEntries(MasterWorkRec& work, FileReplacement& file) {
    std::string line;
    for (MasterEntry& entry : work.Entries) {
        line = entry.EntryHead;
        // With a longest head of 20 characters every head is filled to 21, so even the longest one
        // is parted from its moves by a blank.
        SetLengthFill(line, work.LongestHead + 1);
        line += entry.EntryMoves;
        line += kConvertedLineEnd;
        file.WriteLine(line);
        // The entry is emptied once its line is written, so its head and moves must not be read
        // after this; the closing message needs only EntryCount.
        entry = MasterEntry{};
    }
}

}  // namespace

bool LooksLikeCodeStart(Console& console, std::string_view head) {
    // The first mask takes a head such as "B12 with its opening quote, the second a plain B12.
    return MatchMask(console, "\"A00", "EANN", head) || MatchMask(console, "A00", "ANN", head);
}

bool OpenForOverwrite(Console& console, std::optional<FileReplacement>& file, std::string_view name) {
    const std::string_view cut = name.substr(0, kMaxFileName);
    if (FileExists(cut)) {
        Beep(console);
        console.NewLine();
        console.Write(" Overwrite ");
        console.Write(cut);
        console.Write("? y/n > ");
        if (!AskYesNo(console)) return false;
    }
    file.emplace(std::string(cut));
    if (file->Open() == 0) return true;
    // After a failed open the optional is empty again, so no caller can write to a file that was
    // never opened.
    file.reset();
    return false;
}

void WriteProofingNotes(FileReplacement& file) {
    for (std::string_view line : kProofingNotes) file.WriteLine(line);
}

void ConvertKeyCodeList(Console& console, std::string_view keyCodeFile, std::string_view outputFile) {
    MasterWorkRec work;
    bool warn = true;
    LoadMasterEntries(
        console, MasterPhase::KeyCodeList, keyCodeFile, work,
        [&warn](Console& c, const MasterWorkRec& w) { WarnOnceWithoutCode(c, w.CurrentHead, warn); });

    std::optional<FileReplacement> file;
    // Asked only after the load, so a list that cannot be opened ends the run before any overwrite
    // question. Dereferencing file below relies on CannotWrite never returning.
    if (!OpenForOverwrite(console, file, outputFile)) CannotWrite(console, outputFile);
    WriteProofingNotes(*file);
    WriteEntries(work, *file);
    if (file->Commit() != 0) CannotWrite(console, outputFile);

    console.NewLine();
    console.Write(" " + std::to_string(work.EntryCount) + " lines written to ");
    console.Write(outputFile);
    console.NewLine();
    console.NewLine();
    Beep(console);
    console.Write(" See notes on top of file");
    console.NewLine();
    work.Entries.clear();
}

}  // namespace kelmarix
