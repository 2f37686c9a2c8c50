// LineMaster.h
// The Line Master reader, shared by Phase I (the key-code list) and Phase II (the Line Master). The
// file is cut into entries: text lines, the last of which is the entry's head, followed by notation
// lines, which are joined into the entry's move text. ";" starts a comment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/LoadStop.h"
#include "base/MiscUnit.h"
#include "console/Console.h"
#include "files/FileSystem.h"

namespace kelmarix {

// The Line Master's name in fresh settings, and the name an excluded Line Master gets back.
inline constexpr std::string_view kLineMasterDefaultName = "ECOMast.txt";
inline constexpr int kMaxMasterEntries = 10000;
inline constexpr int kHeldLineSlots = 100;  // text lines held before the next notation
// A line, a head and a move text are texts: at most kMaxText characters.
inline constexpr int kNotationWordsTested = 5;       // words of a line tested for notation
inline constexpr int kMaxMoveNumberInNotation = 30;  // a higher move number marks a text line
inline constexpr std::size_t kMaxNotationToken = 8;

// Phase I reads the key-code list, Phase II the Line Master; only the messages differ.
enum class MasterPhase { KeyCodeList = 1, LineMaster = 2 };

struct MasterEntry {
    std::string EntryHead;   // at most 255 characters
    std::string EntryMoves;  // at most 255 characters
};

// The entry table and the texts each entry is read into. Entry k (from 1) is Entries[k - 1]; its
// number is the master line number of both index files and the tally file.
struct MasterWorkRec {
    int16_t EntryCount = 0;
    std::vector<MasterEntry> Entries;
    std::string CurrentHead;
    std::string CurrentMoves;
    int16_t LongestHead = -1;  // length of the longest head read (Phase I pads heads to it)
};

// Whether the word is a move (by shape, after an optional move number of at most 30 and a full
// stop) or a game result: Yes or No, or BadMask when a shape's mask cannot be read.
MaskMatch MatchNotationToken(std::string_view word);
// Prepares the line (". " and " ." closed up, one bracketed part removed) and answers whether its
// first five words are notation tokens. Only a notation line is changed in place.
MaskMatch MatchNotationLine(std::string& line);
// The stop of a shape's mask that cannot be read.
LoadStop BadMaskStop();
// The same for the interactive phases: a mask that cannot be read ends the run.
bool IsNotationToken(Console& console, std::string_view word);
bool IsNotationLine(Console& console, std::string& line);

// A line that the reader writes on its way without stopping (" treating as comment: ...").
using MasterNote = std::function<void(std::string_view line)>;

// The reader state of one run over one file. A reason to stop the run is kept as Stop(); the reader
// then reads nothing more.
class MasterReader {
  public:
    explicit MasterReader(MasterPhase phase, MasterNote note = {}) : phase_(phase), note_(std::move(note)) {}

    // Opens the file for one pass, line by line, so that a long file costs no more memory than a short
    // one; false when it cannot be opened or is not a file.
    bool Open(std::string_view name);
    // The next significant line (tidied, comments removed); false only when the end of the file was
    // reached without one. A non-empty last line comes with MasterEndReached set.
    bool ReadMasterLine(std::string& line);
    // Holds a text line in slot 1 of the held lines. More than 100 stop the run with the
    // " Too much text preceding next line" message; false then.
    bool StoreTextLine(const std::string& line);
    // Reads the next entry into work.CurrentHead and work.CurrentMoves; false when there is none or
    // the run stops.
    bool ReadMasterEntry(MasterWorkRec& work);

    bool MasterEndReached() const { return masterEndReached_ || stop_; }
    const LoadStop& Stop() const { return stop_; }
    // Slot n (from 1, the most recent) of the held lines; empty when not held.
    std::string_view HeldLine(int slot) const;

  private:
    // Reads the next line of the file, keeping its first 255 characters; false at the end of the file.
    bool ReadRawLine(std::string& line);

    MasterPhase phase_;
    MasterNote note_;
    TextLineReader file_;
    std::vector<std::string> held_;  // oldest first: slot 1 is the last element
    std::string pendingLine_;
    bool masterEndReached_ = false;
    LoadStop stop_;
};

// Called with each entry as it is read (Phase I tests the head's code there).
using MasterEntrySeen = std::function<void(const MasterWorkRec&)>;

// Reads every entry of the file into the work record: the stop that ends the run, or none. A file
// that cannot be opened stops it with " Could not open "; a 10001st entry with "Max lines (10000)
// exceeded". The reader's notes go to note as they come.
LoadStop ReadMasterFile(MasterPhase phase, std::string_view fileName, MasterWorkRec& work,
                        const MasterNote& note = {}, const MasterEntrySeen& seen = {});

// Called with each entry as it is read, with the phase's console.
using MasterEntryCheck = std::function<void(Console&, const MasterWorkRec&)>;

// The same with the phase's messages around it; a stop ends the run.
void LoadMasterEntries(Console& console, MasterPhase phase, std::string_view fileName, MasterWorkRec& work,
                       const MasterEntryCheck& check = {});

}  // namespace kelmarix
