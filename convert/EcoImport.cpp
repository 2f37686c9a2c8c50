// EcoImport.cpp
#include "convert/EcoImport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/ErrorReporter.h"
#include "base/MiscUnit.h"
#include "base/WorkShares.h"
#include "chess/Board.h"
#include "chess/PositionHash.h"
#include "chess/San.h"
#include "classify/CodeAssignment.h"
#include "console/Termination.h"
#include "convert/EcoReduction.h"
#include "convert/ImportedIndex.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"
#include "files/FileTarget.h"
#include "pgn/MoveText.h"

namespace kelmarix {

std::optional<std::string> HeadCode(std::string_view code, CodeForm form) {
    if (code.size() < 3 || code[0] < 'A' || code[0] > 'E' || !IsDigit(code[1]) || !IsDigit(code[2]))
        return std::nullopt;
    if (form == CodeForm::Three) return std::string(code.substr(0, 3));
    std::size_t end = 3;
    while (end < code.size() && end < kMaxCodeChars &&
           (IsDigit(code[end]) || (code[end] >= 'a' && code[end] <= 'z') ||
            (code[end] >= 'A' && code[end] <= 'Z')))
        ++end;
    return std::string(code.substr(0, end));
}

namespace {

// The characters of a move token as a notation line carries it: abcdefgh12345678NBRQKOx=+#-.
constexpr std::array<bool, 256> kNotationChars = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("abcdefgh12345678NBRQKOx=+#-"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool IsNotationChar(char c) {
    return kNotationChars[static_cast<unsigned char>(c)];
}

}  // namespace

std::optional<std::string> NotationToken(std::string_view token) {
    std::string t(token);
    while (!t.empty() && (t.back() == '!' || t.back() == '?')) t.pop_back();
    for (std::string_view ep : {"e.p.", "ep"}) {
        if (t.size() > ep.size() && t.ends_with(ep)) t.resize(t.size() - ep.size());
    }
    if (!t.empty() && t.front() == '0') {
        for (char& c : t) {
            if (c == '0') c = 'O';
        }
    }
    if (t.size() < 2 || t.size() > kMaxNotationToken || IsDigit(t.front())) return std::nullopt;
    for (char c : t) {
        if (!IsNotationChar(c)) return std::nullopt;
    }
    return t;
}

namespace {

// Semicolons after a blank would start a comment in the Line Master; the name keeps them unblanked.
std::string HeadName(std::string name) {
    std::size_t at;
    while ((at = name.find(" ;")) != std::string::npos) name.erase(at, 1);
    return name;
}

// Cuts the text to at most max bytes without splitting a UTF-8 character.
std::string CutText(std::string text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A 64-bit hash of the square array with passant marks blanked, taken eight bytes at a time: each
// word is mixed in by a multiplication and a shift, so that every bit of it reaches the whole key.
PositionKey KeyOf(const Board& board) {
    BoardSnapshot snapshot;
    TakeSnapshot(board, true, snapshot);
    static_assert(std::tuple_size_v<BoardSnapshot> % sizeof(uint64_t) == 0);
    uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t at = 0; at < snapshot.size(); at += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, snapshot.data() + at, sizeof word);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    return h;
}

std::string MoveLabel(std::size_t ply, std::string_view token) {
    const MoveNumber number = PlyToMoveNumber(static_cast<int16_t>(ply));
    return std::to_string(number.number) + (number.side == kWhite ? "." : "...") + std::string(token);
}

// An entry that replays, with its notation line already cut to fit.
struct CheckedEntry {
    int source = 0;  // index into the source entries
    std::string head;
    std::string code;
    std::string notation;
    std::vector<PositionKey> plies;
    bool cut = false;
};

// Replays the tokens on the board; fills the notation line (cut at a whole move so that it fits with
// its terminator) and the position key after each kept ply. Why it failed, on failure. The board
// checks no more plies than its move history holds.
std::optional<std::string> ReplayEntry(Board& board, const std::vector<std::string>& moves,
                                       CheckedEntry& out) {
    if (moves.size() > static_cast<std::size_t>(kMoveHistoryPlies))
        return "more than " + std::to_string(kMoveHistoryPlies) + " plies";
    board.ResetToStart();
    const std::size_t room = kMasterLineChars - kMasterLineTerminator.size();
    for (std::size_t ply = 1; ply <= moves.size(); ++ply) {
        const std::optional<std::string> token = NotationToken(moves[ply - 1]);
        if (!token || !PlaySanMove(board, *token).played)
            return "cannot play " + MoveLabel(ply, moves[ply - 1]);
        if (out.cut) continue;  // the rest is still replayed, so that the whole entry is checked
        std::string piece = ply % 2 == 1 ? std::to_string((ply + 1) / 2) + "." + *token : *token;
        if (out.notation.size() + (out.notation.empty() ? 0 : 1) + piece.size() > room) {
            out.cut = true;
            continue;
        }
        if (!out.notation.empty()) out.notation += ' ';
        out.notation += piece;
        out.plies.push_back(KeyOf(board));
    }
    out.notation += kMasterLineTerminator;
    return std::nullopt;
}

// What one entry is found to be, apart from a repeat of an earlier entry's moves, which only the pass
// over the entries in order can tell.
struct JudgedEntry {
    bool done = false;  // false: not judged, or the replay ended in a fault; judge it in order
    bool badMask = false;
    std::optional<LeftOutReason> leftOut;
    std::string detail;
    CheckedEntry checked;  // when not left out
};

JudgedEntry LeftOutAs(LeftOutReason reason, std::string detail) {
    JudgedEntry judged;
    judged.done = true;
    judged.leftOut = reason;
    judged.detail = std::move(detail);
    return judged;
}

// Checks the code and the move text, replays the moves on the board and makes the head line.
JudgedEntry JudgeEntry(Board& board, const EcoSourceEntry& entry, std::size_t index, CodeForm form) {
    const std::optional<std::string> code = HeadCode(entry.code, form);
    if (!code) return LeftOutAs(LeftOutReason::NoCode, entry.code);
    if (!entry.fault.empty()) return LeftOutAs(LeftOutReason::Malformed, entry.fault);
    if (entry.moves.empty()) return LeftOutAs(LeftOutReason::NoMoves, "");
    JudgedEntry judged;
    judged.done = true;
    CheckedEntry& c = judged.checked;
    if (std::optional<std::string> bad = ReplayEntry(board, entry.moves, c)) {
        return LeftOutAs(LeftOutReason::DoesNotReplay, std::move(*bad));
    }
    c.source = static_cast<int>(index);
    c.code = *code;
    std::string read = c.notation;
    MaskMatch notation = MatchNotationLine(read);
    judged.badMask = notation == MaskMatch::BadMask;
    if (judged.badMask) return judged;
    if (notation == MaskMatch::No || read != c.notation) {
        return LeftOutAs(LeftOutReason::DoesNotReplay, "not read as a notation line");
    }
    std::string head = c.code;
    if (const std::string name = HeadName(entry.name); !name.empty()) head += " " + name;
    c.head = CutText(std::move(head), kMasterLineChars);
    // A head that the Line Master reader takes for notation (a ")" before any "(" in the name takes
    // the code away with it) would join the moves of the entry before.
    read = c.head;
    notation = MatchNotationLine(read);
    judged.badMask = notation == MaskMatch::BadMask;
    if (notation == MaskMatch::Yes) {
        return LeftOutAs(LeftOutReason::Malformed, "the name is read as a notation line");
    }
    return judged;
}

constexpr std::size_t kEntriesPerJudgeShare = 512;
constexpr std::size_t kMaxJudgeShares = 8;

// Judges entries [from, to) of source on a board of its own into judged, an entry that meets a
// fault left to the pass in order.
void JudgeRange(const std::vector<EcoSourceEntry>& source, std::size_t from, std::size_t to, CodeForm form,
                std::vector<JudgedEntry>& judged) {
    ErrorReporter reporter;
    Board board(reporter);
    for (std::size_t i = from; i < to; ++i) {
        try {
            judged[i] = JudgeEntry(board, source[i], i, form);
        } catch (...) {
            judged[i] = JudgedEntry{};
        }
    }
}

// Judges the entries over a few threads, each on a board of its own. Each replay starts from the
// initial position, so the results are those of the entries judged one after the other; an entry
// whose replay ends in a fault is left to the pass in order.
std::vector<JudgedEntry> JudgeEntries(const std::vector<EcoSourceEntry>& source, CodeForm form) {
    std::vector<JudgedEntry> judged(source.size());
    const std::size_t shares = ShareCount(source.size(), kEntriesPerJudgeShare, kMaxJudgeShares);
    if (shares < 2) return judged;
    RunShares(source.size(), shares, [&](std::size_t, std::size_t from, std::size_t to) {
        JudgeRange(source, from, to, form, judged);
    });
    return judged;
}

// Hash of the keys of every ply, for finding entries with the same moves.
struct PliesHash {
    std::size_t operator()(const std::vector<PositionKey>& plies) const {
        uint64_t h = plies.size();
        for (PositionKey k : plies) h = (h ^ k) * 0x100000001B3ull;
        return static_cast<std::size_t>(h);
    }
};

// The entries kept so far by their moves: an open-addressed table of their indices in the kept
// entries, of twice as many slots as entries or more, so that a lookup ends within a few probes.
class KeptByMoves {
  public:
    explicit KeptByMoves(std::size_t entries) : slots_(OpenTableSlots(entries)) {}
    // The slot of the kept entry with these plies, or the empty slot where it would go (its index
    // kNone); kept holds the entries that the indices name.
    std::size_t& Find(const std::vector<PositionKey>& plies, const std::vector<CheckedEntry>& kept) {
        const std::size_t hash = PliesHash{}(plies);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.index == kNone) {
                slot.hash = hash;
                return slot.index;
            }
            if (slot.hash == hash && kept[slot.index].plies == plies) return slot.index;
        }
    }
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t index = kNone;
    };
    std::vector<Slot> slots_;
};

int& CountOf(ImportSummary& s, LeftOutReason reason) {
    switch (reason) {
        case LeftOutReason::NotAnEntry:
            return s.notEntries;
        case LeftOutReason::NoCode:
            return s.noCode;
        case LeftOutReason::Malformed:
            return s.malformed;
        case LeftOutReason::NoMoves:
            return s.noMoves;
        case LeftOutReason::DoesNotReplay:
            return s.doesNotReplay;
        case LeftOutReason::Duplicate:
            return s.duplicates;
        case LeftOutReason::FinerName:
            return s.finerNames;
        case LeftOutReason::CodeKept:
            return s.codeKept;
        case LeftOutReason::OverLimit:
            break;
    }
    return s.overLimit;
}

void LeaveOut(ImportSummary& summary, const EcoSourceEntry& entry, LeftOutReason reason, std::string detail) {
    ++CountOf(summary, reason);
    summary.leftOut.push_back({entry.line, entry.code, entry.name, reason, std::move(detail)});
}

std::string_view ReasonText(LeftOutReason reason) {
    switch (reason) {
        case LeftOutReason::NotAnEntry:
            return "not an entry";
        case LeftOutReason::NoCode:
            return "no ECO code";
        case LeftOutReason::Malformed:
            return "malformed entry";
        case LeftOutReason::NoMoves:
            return "no moves";
        case LeftOutReason::DoesNotReplay:
            return "does not replay";
        case LeftOutReason::Duplicate:
            return "repeats the moves of an earlier entry";
        case LeftOutReason::FinerName:
            return "same code as its ancestor, over the entry limit";
        case LeftOutReason::CodeKept:
            return "its moves keep their code, over the entry limit";
        case LeftOutReason::OverLimit:
            return "over the entry limit";
    }
    return "";
}

ImportResult StoppedImport(LoadStop stop) {
    ImportResult result;
    result.stop = std::move(stop);
    return result;
}

LeftOutReason LeftOutFor(LineVerdict verdict) {
    switch (verdict) {
        case LineVerdict::SameCodeAsAncestor:
            return LeftOutReason::FinerName;
        case LineVerdict::CodeKept:
            return LeftOutReason::CodeKept;
        case LineVerdict::Kept:
        case LineVerdict::OverLimit:
            break;
    }
    return LeftOutReason::OverLimit;
}

}  // namespace

namespace {

ImportResult ImportCheckedList(std::string_view content, std::size_t entryLimit, CodeForm form,
                               std::optional<LineIndex>* builtIndex) {
    ImportResult result;
    ImportSummary& summary = result.summary;
    summary.layout = DetectEcoLayout(content);
    std::vector<SourceRemnant> remnants;
    // A source read in parts on threads of their own has each part's entries judged on its thread
    // once it is read, their indices counted from the part's first entry until the parts are joined.
    std::array<std::vector<JudgedEntry>, kMaxEcoSourceParts> partJudged;
    const EcoPartWork judgePart = [&](std::size_t part, const std::vector<EcoSourceEntry>& entries) {
        partJudged[part].resize(entries.size());
        JudgeRange(entries, 0, entries.size(), form, partJudged[part]);
    };
    bool judgedInParts = false;
    const std::vector<EcoSourceEntry> source =
        ReadEcoSource(content, summary.layout, &remnants, judgePart, &judgedInParts);
    summary.read = static_cast<int>(source.size());
    for (SourceRemnant& remnant : remnants) {
        ++summary.notEntries;
        summary.leftOut.push_back({remnant.line, "", "", LeftOutReason::NotAnEntry, std::move(remnant.text)});
    }

    ErrorReporter reporter;
    Board board(reporter);
    std::vector<CheckedEntry> checked;
    checked.reserve(source.size());
    KeptByMoves keptByMoves(source.size());
    std::vector<JudgedEntry> judged;
    if (judgedInParts) {
        judged.reserve(source.size());
        for (std::vector<JudgedEntry>& part : partJudged) {
            for (JudgedEntry& j : part) {
                if (j.done && !j.leftOut) j.checked.source = static_cast<int>(judged.size());
                judged.push_back(std::move(j));
            }
            part = {};
        }
    } else {
        judged = JudgeEntries(source, form);
    }
    for (std::size_t i = 0; i < source.size(); ++i) {
        const EcoSourceEntry& entry = source[i];
        JudgedEntry& j = judged[i];
        if (!j.done) j = JudgeEntry(board, entry, i, form);
        if (j.badMask) return StoppedImport(BadMaskStop());
        if (j.leftOut) {
            LeaveOut(summary, entry, *j.leftOut, std::move(j.detail));
            continue;
        }
        CheckedEntry& c = j.checked;
        std::size_t& same = keptByMoves.Find(c.plies, checked);
        if (same != KeptByMoves::kNone) {
            const EcoSourceEntry& earlier = source[checked[same].source];
            LeaveOut(summary, entry, LeftOutReason::Duplicate,
                     "as line " + std::to_string(earlier.line) + " " + earlier.code);
            continue;
        }
        same = checked.size();
        checked.push_back(std::move(c));
    }

    std::vector<ReductionLine> lines;
    std::vector<MasterLine> masterLines;
    lines.reserve(checked.size());
    masterLines.reserve(checked.size());
    for (CheckedEntry& c : checked) {
        lines.push_back({c.code.substr(0, 3), std::move(c.plies)});
        masterLines.push_back({std::move(c.head), std::move(c.notation)});
    }
    // The index of the lines is built only when some have to go.
    std::optional<ImportedIndex> index;
    const KeptLinesMatch match = [&](const std::vector<bool>& kept, const std::vector<int>& probes) {
        if (!index) index.emplace(masterLines);
        return index->CodesFor(kept, probes);
    };
    const ReductionResult reduction = ReduceToLimit(lines, entryLimit, match);
    if (index && index->LastFault()) return StoppedImport(LoadStop::Terminated(index->LastFault().message));
    summary.classifiedOtherwise = reduction.classifiedOtherwise;
    if (builtIndex && index) {
        std::vector<bool> kept(reduction.verdicts.size());
        for (std::size_t k = 0; k < kept.size(); ++k) kept[k] = reduction.verdicts[k] == LineVerdict::Kept;
        *builtIndex = index->KeptIndex(kept);
    }
    result.entries.reserve(checked.size());
    if (checked.size() > entryLimit) result.unreduced = masterLines;
    for (std::size_t k = 0; k < checked.size(); ++k) {
        const CheckedEntry& c = checked[k];
        if (reduction.verdicts[k] != LineVerdict::Kept) {
            LeaveOut(summary, source[c.source], LeftOutFor(reduction.verdicts[k]), "");
            continue;
        }
        if (c.cut) ++summary.cut;
        result.entries.push_back(std::move(masterLines[k]));
    }
    summary.written = static_cast<int>(result.entries.size());
    std::stable_sort(summary.leftOut.begin(), summary.leftOut.end(),
                     [](const LeftOutEntry& a, const LeftOutEntry& b) { return a.line < b.line; });
    return result;
}

}  // namespace

ImportResult ImportEcoList(std::string_view content, std::size_t entryLimit, CodeForm form,
                           std::optional<LineIndex>* builtIndex) {
    if (builtIndex) builtIndex->reset();
    try {
        return ImportCheckedList(content, entryLimit, form, builtIndex);
    } catch (const ChessFault& raised) {
        if (builtIndex) builtIndex->reset();
        return StoppedImport(LoadStop::Terminated(raised.fault.message));
    }
}

namespace {

// The key after each ply of a line's moves as the index build replays them; empty when they do not
// replay.
std::vector<PositionKey> LineKeys(Board& board, std::string_view notation) {
    ReplayRec rec;
    rec.OptionText = "TrmNum";
    std::string filtered;
    std::vector<PositionKey> keys;
    if (!FilterMoveText(notation, rec, filtered)) return keys;
    board.ResetToStart();
    for (std::size_t at = 0; at < filtered.size();) {
        std::size_t end = filtered.find(' ', at);
        if (end == std::string::npos) end = filtered.size();
        if (!PlaySanMove(board, std::string_view(filtered).substr(at, end - at)).played) return {};
        keys.push_back(KeyOf(board));
        at = end + 1;
    }
    return keys;
}

ReducedLines ReduceReplayedLines(std::vector<MasterLine> lines, std::size_t entryLimit,
                                 std::optional<LineIndex>* builtIndex) {
    ReducedLines reduced;
    if (lines.size() <= entryLimit) {
        reduced.kept = std::move(lines);
        return reduced;
    }
    ErrorReporter reporter;
    Board board(reporter);
    // The reduction weighs the lines that replay; the others stay.
    std::vector<ReductionLine> weighed;
    std::vector<MasterLine> replayed;
    std::vector<std::size_t> placeOf;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::vector<PositionKey> keys = LineKeys(board, lines[k].notation);
        if (keys.empty()) continue;
        const std::string_view head = lines[k].head;
        weighed.push_back(
            {std::string(head.substr(0, std::min(head.find(' '), std::size_t{3}))), std::move(keys)});
        replayed.push_back(lines[k]);
        placeOf.push_back(k);
    }
    const std::size_t others = lines.size() - replayed.size();
    std::optional<ImportedIndex> index;
    const KeptLinesMatch match = [&](const std::vector<bool>& kept, const std::vector<int>& probes) {
        if (!index) index.emplace(replayed);
        return index->CodesFor(kept, probes);
    };
    const ReductionResult reduction =
        ReduceToLimit(weighed, entryLimit > others ? entryLimit - others : 0, match);
    if (index && index->LastFault()) {
        reduced.stop = LoadStop::Terminated(index->LastFault().message);
        return reduced;
    }
    std::vector<bool> keep(lines.size(), true);
    for (std::size_t k = 0; k < placeOf.size(); ++k)
        keep[placeOf[k]] = reduction.verdicts[k] == LineVerdict::Kept;
    if (builtIndex && index && others == 0) {
        std::vector<bool> kept(reduction.verdicts.size());
        for (std::size_t k = 0; k < kept.size(); ++k) kept[k] = reduction.verdicts[k] == LineVerdict::Kept;
        *builtIndex = index->KeptIndex(kept);
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (keep[k]) {
            reduced.kept.push_back(std::move(lines[k]));
        } else {
            ++reduced.leftOut;
        }
    }
    return reduced;
}

}  // namespace

ReducedLines ReduceMasterLines(std::vector<MasterLine> lines, std::size_t entryLimit,
                               std::optional<LineIndex>* builtIndex) {
    if (builtIndex) builtIndex->reset();
    try {
        return ReduceReplayedLines(std::move(lines), entryLimit, builtIndex);
    } catch (const ChessFault& raised) {
        if (builtIndex) builtIndex->reset();
        ReducedLines stopped;
        stopped.stop = LoadStop::Terminated(raised.fault.message);
        return stopped;
    }
}

ImportResult ImportEcoList(Console& console, std::string_view content, std::size_t entryLimit,
                           CodeForm form) {
    ImportResult result = ImportEcoList(content, entryLimit, form);
    if (result.stop) EndRun(console, result.stop);
    return result;
}

std::string FormatLineMaster(const ImportResult& result, std::string_view sourceName) {
    std::string text;
    auto line = [&text](std::string_view s) {
        text += s;
        text += "\r\n";
    };
    line("; ECO/Line Master imported by kelmarix-import");
    line("; from " + std::string(sourceName) + " (" + std::string(EcoLayoutName(result.summary.layout)) +
         ")");
    for (const std::string& s : SummaryLines(result.summary)) line("; " + s);
    line("");
    for (const MasterLine& entry : result.entries) {
        line(entry.head);
        line(entry.notation);
    }
    return text;
}

std::vector<std::string> SummaryLines(const ImportSummary& s) {
    std::vector<std::string> lines;
    lines.push_back(std::to_string(s.read) + " entries read, " + std::to_string(s.written) + " written" +
                    (s.cut > 0 ? " (" + std::to_string(s.cut) + " with their moves cut to fit)" : ""));
    const std::pair<int, LeftOutReason> reasons[] = {
        {s.notEntries, LeftOutReason::NotAnEntry},       {s.noCode, LeftOutReason::NoCode},
        {s.malformed, LeftOutReason::Malformed},         {s.noMoves, LeftOutReason::NoMoves},
        {s.doesNotReplay, LeftOutReason::DoesNotReplay}, {s.duplicates, LeftOutReason::Duplicate},
        {s.finerNames, LeftOutReason::FinerName},        {s.codeKept, LeftOutReason::CodeKept},
        {s.overLimit, LeftOutReason::OverLimit}};
    for (const auto& [count, reason] : reasons) {
        lines.push_back("left out, " + std::string(ReasonText(reason)) + ": " + std::to_string(count));
    }
    if (s.overLimit > 0) {
        lines.push_back("of the entries left out over the entry limit, " +
                        std::to_string(s.classifiedOtherwise) +
                        " would now be classified under another code");
    }
    return lines;
}

std::string DescribeLeftOut(const LeftOutEntry& e) {
    std::string text = "line " + std::to_string(e.line) + ": " + e.code;
    if (!e.name.empty()) text += " \"" + e.name + "\"";
    if (!e.code.empty() || !e.name.empty()) text += ": ";
    text += std::string(ReasonText(e.reason));
    if (!e.detail.empty()) text += " (" + e.detail + ")";
    return text;
}

ImportFileResult ImportEcoFile(std::string_view sourceFile, std::string_view outputFile,
                               std::size_t entryLimit, CodeForm form) {
    ImportFileResult out;
    std::error_code ignored;
    // The output replaces no source: compared as files, whatever the spelling of their names.
    const std::optional<FileIdentity> source = IdentityOf(sourceFile);
    if (source && source == IdentityOf(outputFile)) {
        out.error = "the output " + std::string(outputFile) + " is the same file as the source " +
                    std::string(sourceFile) + ": nothing written";
        return out;
    }
    const std::optional<std::string> content = ReadFileBytes(sourceFile);
    if (!content) {
        const std::filesystem::file_status kind = std::filesystem::status(sourceFile, ignored);
        out.error =
            "cannot read " + std::string(sourceFile) +
            (kind.type() == std::filesystem::file_type::not_found                       ? ": no such file"
             : std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind) ? ": not a file"
                                                                                        : "");
        return out;
    }
    out.import = ImportEcoList(*content, entryLimit, form);
    if (out.import.stop) {
        out.error = std::string(sourceFile) + ": " + out.import.stop.Line();
        return out;
    }
    if (out.import.summary.layout == EcoLayout::Unknown) {
        out.error = std::string(sourceFile) +
                    ": unknown layout (not an SCID ECO file, a PGN ECO file or a tab-separated "
                    "list with the header eco name pgn)";
        return out;
    }
    if (out.import.entries.empty()) {
        out.error = std::string(sourceFile) + ": no entry could be used";
        return out;
    }
    // Written beside the output under a fresh temporary name and put in place only when complete.
    FileReplacement file{std::string(outputFile)};
    int code = file.Open();
    if (code == 0) code = file.Write(FormatLineMaster(out.import, sourceFile));
    if (code == 0) code = file.Commit();
    if (code != 0) {
        out.error = "cannot write " + std::string(outputFile) + ": " + std::strerror(code);
        return out;
    }
    out.ok = true;
    return out;
}

ImportFileResult ImportEcoFile(Console& console, std::string_view sourceFile, std::string_view outputFile,
                               std::size_t entryLimit, CodeForm form) {
    ImportFileResult result = ImportEcoFile(sourceFile, outputFile, entryLimit, form);
    if (result.import.stop) EndRun(console, result.import.stop);
    return result;
}

}  // namespace kelmarix
