// LineMaster.cpp
#include "index/LineMaster.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/MiscUnit.h"
#include "console/Termination.h"
#include "files/FileSystem.h"

namespace kelmarix {
namespace {

// Cuts a master text file into entries, each a head with its move text, deciding line by line
// which is which. Lines are tidied and stripped of comments, then tested for notation by the shape
// of their first words. Text lines are held until notation arrives, and the most recent becomes
// the head; a text line met after notation is kept in the reader, where the next call takes it up
// first. A reason to stop is returned to the caller, and only the functions given a console end
// the run with it.
struct MoveShape {
    std::string_view sample;
    std::string_view mask;
};

// The shapes a move token may begin with; check signs, promotions and marks may follow.
constexpr std::array<MoveShape, 8> kMoveShapes{{
    {"e2", "aN"},      // pawn move
    {"Nf3", "AaN"},    // piece move
    {"O-O", "EEE"},    // castling with letters
    {"0-0", "EEE"},    // castling with zeros
    {"cxd4", "aEaN"},  // pawn capture
    {"Nxd5", "AEaN"},  // piece capture
    {"Rfe1", "AaaN"},  // piece move with file given
    {"N1d2", "ANaN"},  // piece move with rank given
}};

constexpr std::array<std::string_view, 4> kResults{"1/2", "1/2-1/2", "1-0", "0-1"};

// Closes up every occurrence of pattern by removing its blank, until none is left.
void CloseUp(std::string& line, std::string_view pattern, std::size_t blankOffset) {
    // The search starts again from the front after each removal, because closing one blank can
    // bring the next into the pattern: "1.  e4" becomes "1. e4", then "1.e4".
    for (std::size_t at = line.find(pattern); at != std::string::npos; at = line.find(pattern)) {
        line.erase(at + blankOffset, 1);
    }
}

// Removes one bracketed part: "(" through the first ")" after it; or from an unclosed "(" to the end;
// or everything up to a ")" that has no "(" before it. True when a bracket was found.
bool RemoveBrackets(std::string& line) {
    const std::size_t open = line.find('(');
    const std::size_t close = line.find(')');
    if (open != std::string::npos) {
        // A ")" standing before the "(" does not close it, so "a) b (c" is cut from the "(" on and
        // keeps its "a) b ".
        if (close != std::string::npos && close > open) {
            line.erase(open, close - open + 1);
        } else {
            line.erase(open);
        }
        return true;
    }
    if (close != std::string::npos) {
        line.erase(0, close + 1);
        return true;
    }
    return false;
}

// A line as read: tidied, then a comment line emptied or a trailing comment after " ;" removed.
void StripComment(std::string& line) {
    TidyText(line);
    if (!line.empty() && line.front() == ';') {
        line.clear();
        return;
    }
    if (line.find(';') == std::string::npos) return;
    // Only a semicolon after a blank starts a trailing comment; in "Nf3;x" it stays part of the
    // text.
    const std::size_t comment = line.find(" ;");
    if (comment != std::string::npos) line.erase(comment);
}

// The value of a move number of digits only; a number too long for the conversion counts as above
// every limit instead of as 0.
int32_t MoveNumberValue(std::string_view digits) {
    // Leading zeros are not counted as length, so "0000000012" is still 12. For a number of zeros
    // only the search finds nothing, and the minimum keeps the start within the text. Nine digits
    // are the most that surely fit 32 bits.
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    if (digits.size() - first > 9) return INT32_MAX;
    return ToIntOrZero(digits.substr(first));
}

}  // namespace

MaskMatch MatchNotationToken(std::string_view word) {
    std::string rest(word);
    const std::size_t dot = rest.find('.');
    // Turning the first full stop into a blank splits "12.Nf3" into a number and a move, which can
    // then be tested apart. With a number of 31 the token is refused, however good the move looks.
    if (dot != std::string::npos) rest[dot] = ' ';
    const int words = WordCount(rest);
    if (words > 2) return MaskMatch::No;
    if (words == 2) {
        const std::string number = WordAt(rest, 1);
        if (!AllDigits(number) || MoveNumberValue(number) > kMaxMoveNumberInNotation) return MaskMatch::No;
        rest = WordAt(rest, 2);
    }
    if (rest.size() > kMaxNotationToken) return MaskMatch::No;
    if (std::find(kResults.begin(), kResults.end(), rest) != kResults.end()) return MaskMatch::Yes;
    for (const MoveShape& shape : kMoveShapes) {
        const MaskMatch match = MatchMaskValue(shape.sample, shape.mask, rest);
        // Only No moves on to the next shape; a mask that cannot be read ends the search, so that
        // the caller learns of it.
        if (match != MaskMatch::No) return match;
    }
    return MaskMatch::No;
}

MaskMatch MatchNotationLine(std::string& line) {
    // The work is done on a copy, so that a line that turns out to be text keeps its blanks and
    // brackets, as it may become a head.
    std::string prepared = line;
    // Full stops are closed up before the line is split at blanks; otherwise "1. e4" would be
    // tested as the two words "1." and "e4".
    CloseUp(prepared, ". ", 1);
    CloseUp(prepared, " .", 0);
    // A bracket cut out of the middle leaves two blanks side by side, which the split below would
    // take for an empty word.
    if (RemoveBrackets(prepared)) TidyText(prepared);

    std::size_t pos = 0;
    int tested = 0;
    while (pos < prepared.size() && tested < kNotationWordsTested) {
        std::size_t end = prepared.find(' ', pos);
        if (end == std::string::npos) end = prepared.size();
        const MaskMatch match = MatchNotationToken(std::string_view(prepared).substr(pos, end - pos));
        if (match != MaskMatch::Yes) return match;
        ++tested;
        pos = end + 1;
    }
    // A line that held nothing but a bracketed part has no word left to test and counts as text.
    if (tested == 0) return MaskMatch::No;
    line = std::move(prepared);
    return MaskMatch::Yes;
}

LoadStop BadMaskStop() {
    return LoadStop::Terminated(std::string(kBadMaskText));
}

bool IsNotationToken(Console& console, std::string_view word) {
    const MaskMatch match = MatchNotationToken(word);
    if (match == MaskMatch::BadMask) EndRun(console, BadMaskStop());
    return match == MaskMatch::Yes;
}

bool IsNotationLine(Console& console, std::string& line) {
    const MaskMatch match = MatchNotationLine(line);
    if (match == MaskMatch::BadMask) EndRun(console, BadMaskStop());
    return match == MaskMatch::Yes;
}

bool MasterReader::Open(std::string_view name) {
    if (!file_.Open(name)) return false;
    held_.clear();
    held_.reserve(kHeldLineSlots);
    pendingLine_.clear();
    masterEndReached_ = false;
    stop_ = {};
    return true;
}

bool MasterReader::ReadRawLine(std::string& line) {
    return file_.ReadLine(line, kMaxText);
}

bool MasterReader::ReadMasterLine(std::string& line) {
    do {
        if (ReadRawLine(line)) StripComment(line);
        // The end is looked at after each read, so the flag can be set while the last line is
        // being handed over. Callers must use a returned line before acting on the flag.
        if (file_.AtEnd()) masterEndReached_ = true;
    } while (!masterEndReached_ && line.empty());
    return !line.empty();
}

std::string_view MasterReader::HeldLine(int slot) const {
    if (slot < 1 || slot > static_cast<int>(held_.size())) return {};
    // With three lines held, slot 1 is element 2 and slot 3 is element 0. The view points into the
    // held lines and lasts only until they change.
    return held_[held_.size() - slot];
}

bool MasterReader::StoreTextLine(const std::string& line) {
    // The 101st line stops the run. Slot 100 is then the oldest line held, so the message quotes
    // where the run of text began.
    if (static_cast<int>(held_.size()) == kHeldLineSlots) {
        stop_ = LoadStop::Prompted(" Too much text preceding next line - beginning\n with: " +
                                   std::string(HeldLine(kHeldLineSlots)) +
                                   "\n\n (use preceding semi-colon to identify comment lines)\n\n");
        return false;
    }
    const bool alreadyHeld = !held_.empty();
    held_.push_back(line);
    if (alreadyHeld && phase_ == MasterPhase::LineMaster && note_) note_(" treating as comment: " + line);
    return true;
}

bool MasterReader::ReadMasterEntry(MasterWorkRec& work) {
    bool haveHead = false;
    bool haveNotation = false;
    std::string moves;
    std::string line;
    // Only the held lines are dropped here; the pending line must survive, since it opens this
    // entry.
    held_.clear();

    const auto complete = [&] {
        work.CurrentHead.assign(HeldLine(1));
        if (moves.empty()) {
            stop_ = LoadStop::Terminated("No notation following: " + work.CurrentHead);
            return false;
        }
        work.CurrentMoves = moves;
        return true;
    };

    do {
        if (!pendingLine_.empty()) {
            line.swap(pendingLine_);
            pendingLine_.clear();
        } else if (!ReadMasterLine(line)) {
            break;
        }
        // The first line of an entry is taken as text without a notation test, so every entry has
        // a head even if that line looks like moves.
        if (!haveHead) {
            if (!StoreTextLine(line)) return false;
            haveHead = true;
            continue;
        }
        const MaskMatch notation = MatchNotationLine(line);
        if (notation == MaskMatch::BadMask) {
            stop_ = BadMaskStop();
            return false;
        }
        if (notation == MaskMatch::Yes) {
            // The blank keeps the last word of one notation line apart from the first word of the
            // next.
            moves += ' ';
            moves += line;
            TidyText(moves);
            if (moves.size() > kMaxText) moves.resize(kMaxText);
            haveNotation = true;
        } else if (!haveNotation) {
            if (!StoreTextLine(line)) return false;
        } else {
            // Text after notation shows that the entry is finished, but the line has already been
            // read from the file, so it is put aside for the next call.
            pendingLine_ = line;
            return complete();
        }
    } while (!masterEndReached_);

    // At the end of the file, held text without any notation gives no entry and no stop.
    return masterEndReached_ && !moves.empty() && complete();
}

LoadStop ReadMasterFile(MasterPhase phase, std::string_view fileName, MasterWorkRec& work,
                        const MasterNote& note, const MasterEntrySeen& seen) {
    MasterReader reader(phase, note);
    work.EntryCount = 0;
    work.Entries.clear();
    if (!reader.Open(fileName)) return LoadStop::Ending(" Could not open " + std::string(fileName));

    work.LongestHead = -1;
    do {
        // A failed read goes straight to the loop's condition. It comes only with the end of the
        // file or a stop, and both end the loop.
        if (!reader.ReadMasterEntry(work)) continue;
        work.LongestHead = std::max<int16_t>(work.LongestHead, static_cast<int16_t>(work.CurrentHead.size()));
        if (seen) seen(work);
        // The table is tested before the entry is added, so entry 10001 stops the run with 10000
        // stored, though seen has already been called for it.
        if (work.EntryCount == kMaxMasterEntries) {
            return LoadStop::Terminated("Max lines (" + ZeroFillNumber(kMaxMasterEntries, 5) + ") exceeded");
        }
        ++work.EntryCount;
        work.Entries.push_back(MasterEntry{work.CurrentHead, work.CurrentMoves});
    } while (!reader.MasterEndReached());
    return reader.Stop();
}

void LoadMasterEntries(Console& console, MasterPhase phase, std::string_view fileName, MasterWorkRec& work,
                       const MasterEntryCheck& check) {
    console.NewLine();
    console.Write(phase == MasterPhase::KeyCodeList ? " Beginning Phase I... " : " Beginning Phase II... ");
    console.NewLine();

    const auto note = [&console](std::string_view line) {
        console.Write(line);
        console.NewLine();
    };
    MasterEntrySeen seen;
    // An empty check leaves seen empty too, and the reader tests for that before each call. The
    // captured references need to last only for the read below.
    if (check) seen = [&console, &check](const MasterWorkRec& w) { check(console, w); };
    if (const LoadStop stop = ReadMasterFile(phase, fileName, work, note, seen)) EndRun(console, stop);

    if (phase == MasterPhase::LineMaster) {
        console.NewLine();
        console.Write(" " + std::to_string(work.EntryCount) + " key code lines read from ");
        console.Write(fileName);
        console.NewLine();
    }
}

}  // namespace kelmarix
