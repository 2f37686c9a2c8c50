// EcoImport.h
// The importer of ECO opening lists: reads a list in one of the layouts of EcoSources.h, replays
// every entry on the program's own board, and produces a Line Master that the index build reads
// without a stop. Each output entry is a head line (the 3-character code, a blank and the name) and
// one notation line with move numbers and the terminator " 1/2"; the code is cut to its three
// characters unless the whole code is asked for. Entries that have no code, a
// malformed text (or a name that the Line Master reader would take for moves), no moves or do not
// replay are left out, and so are exact repeats of an earlier entry's moves; text that belongs to no
// entry is counted too. Over the entry limit, lines go whose moves keep their code in the matching
// against the lines that remain (EcoReduction.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/LoadStop.h"
#include "classify/LineIndex.h"
#include "console/Console.h"
#include "convert/EcoSources.h"
#include "index/LineMaster.h"

namespace kelmarix {

inline constexpr std::size_t kImportEntryLimit = kMaxMasterEntries;
inline constexpr std::size_t kMasterLineChars = kMaxText;  // longest head or notation line
inline constexpr std::string_view kMasterLineTerminator = " 1/2";
inline constexpr std::string_view kDefaultLineMasterFile = kLineMasterDefaultName;
// The ECO list of Debian's scid-data package: the default list of the batch command, and the source
// that a first start without a Line Master points to.
inline constexpr std::string_view kDebianEcoList = "/usr/share/scid/data/scid.eco";

enum class LeftOutReason {
    NotAnEntry,  // text of the source outside any entry
    NoCode,
    Malformed,
    NoMoves,
    DoesNotReplay,
    Duplicate,
    FinerName,  // over the limit: its ancestor's code, and its moves keep it
    CodeKept,   // over the limit: its moves keep their code
    OverLimit,  // over the limit when those were not enough
};

struct LeftOutEntry {
    int line = 0;  // where the entry (or the text) begins in the source
    std::string code;
    std::string name;
    LeftOutReason reason = LeftOutReason::NoMoves;
    std::string detail;  // the move that failed, the entry repeated, the text, ...
};

struct ImportSummary {
    EcoLayout layout = EcoLayout::Unknown;
    int read = 0;  // entries read; text outside any entry is counted in notEntries alone
    int written = 0;
    int cut = 0;  // written with their move text cut at a whole move
    int notEntries = 0;
    int noCode = 0;
    int malformed = 0;
    int noMoves = 0;
    int doesNotReplay = 0;
    int duplicates = 0;
    int finerNames = 0;
    int codeKept = 0;
    int overLimit = 0;
    int classifiedOtherwise = 0;        // entries left out whose own moves would now get another code
    std::vector<LeftOutEntry> leftOut;  // in source order, the text outside any entry included
};

// How much of a list's code a head keeps: the three characters of the ECO code (B12), or the code
// whole as the list writes it (B12a, E99b2).
enum class CodeForm { Three, Whole };

// The code of a list entry for a head: a capital A to E and two digits, then with Whole any further
// letters and digits; nothing when the code is not of that form.
std::optional<std::string> HeadCode(std::string_view code, CodeForm form = CodeForm::Three);

// A list's move token as a notation line carries it: annotation marks and "e.p." dropped, castling
// written with letters; nothing when it holds characters no move has or is too long to be read whole.
std::optional<std::string> NotationToken(std::string_view token);

struct MasterLine {
    std::string head;      // "B12 Caro-Kann: Advance variation"
    std::string notation;  // "1.e4 c6 2.d4 d5 3.e5 1/2"
};

struct ImportResult {
    ImportSummary summary;
    std::vector<MasterLine> entries;  // in source order
    LoadStop stop;                    // an internal fault that ended the import; nothing else is valid then
    // When the entry limit left entries out: every entry before that, in source order, so that the
    // list can be merged with others whole.
    std::vector<MasterLine> unreduced;
};

// Reads, checks and reduces the list. The entry limit and its reduction concern the three-character
// codes whatever the form. When builtIndex is given and the reduction indexed the lines on its way,
// it receives the index of the entries written, as BuildLineIndex would build it of them (nothing
// when it could not be had so).
ImportResult ImportEcoList(std::string_view content, std::size_t entryLimit = kImportEntryLimit,
                           CodeForm form = CodeForm::Three, std::optional<LineIndex>* builtIndex = nullptr);
// The lines of one or more lists (merged in their order) brought within the entry limit by the rule
// that reduces one list (ReduceToLimit, matched as classification matches), as head and notation
// lines that the index build reads. Lines whose moves do not replay stay, for the index build to
// report. leftOut counts the lines that went; builtIndex as for ImportEcoList.
struct ReducedLines {
    std::vector<MasterLine> kept;  // in their order
    std::size_t leftOut = 0;
    LoadStop stop;  // an internal fault; nothing else is valid then
};
ReducedLines ReduceMasterLines(std::vector<MasterLine> lines, std::size_t entryLimit = kImportEntryLimit,
                               std::optional<LineIndex>* builtIndex = nullptr);

// The same for an interactive run: an internal fault ends it.
ImportResult ImportEcoList(Console& console, std::string_view content,
                           std::size_t entryLimit = kImportEntryLimit, CodeForm form = CodeForm::Three);

// The Line Master text: a comment block naming the source and the counts, then the entries; lines
// end with CR LF.
std::string FormatLineMaster(const ImportResult& result, std::string_view sourceName);

// The summary for the user: entries read and written, the count left out for each reason, and, when
// entries had to go regardless of their codes, how many of those would now get another code.
std::vector<std::string> SummaryLines(const ImportSummary& summary);
// One line per left-out entry: source line, code, name, reason and detail.
std::string DescribeLeftOut(const LeftOutEntry& entry);

struct ImportFileResult {
    bool ok = false;
    std::string error;    // one line, when not ok
    ImportResult import;  // its stop, when an internal fault ended the import
};

// Imports the source file and writes the Line Master under a temporary name, renamed to the output
// name once complete, so that a failure never leaves a half-written output.
ImportFileResult ImportEcoFile(std::string_view sourceFile, std::string_view outputFile,
                               std::size_t entryLimit = kImportEntryLimit, CodeForm form = CodeForm::Three);
// The same for an interactive run: an internal fault ends it.
ImportFileResult ImportEcoFile(Console& console, std::string_view sourceFile, std::string_view outputFile,
                               std::size_t entryLimit = kImportEntryLimit, CodeForm form = CodeForm::Three);

}  // namespace kelmarix
