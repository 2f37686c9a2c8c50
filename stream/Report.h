// Report.h
// What became of each game of a batch run: its outcome, the report's row for it, and the tally of the
// run's summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmarix {

enum class GameStatus {
    Matched,        // classified
    NoCode,         // matched a line that has no code: unchanged
    BadHeaders,     // matched, but the headers cannot take an inserted tag: unchanged
    NoMatch,        // no line matches at any ply
    SetUpPosition,  // starts from a FEN position: not replayed
    ReplayError,    // a move could not be played (Reason tells which)
    NoMoveOne,      // no move 1; in the batch only a game without moves (MovesAbsent), others are
                    // replayed as moves without numbers
    NotTerminated,  // the input ended inside the game
    TooLong,        // longer than the streaming reader's limit (64 MiB): passed on unread
    Variant,        // its Variant tag names another game than standard chess: passed on unchanged
};

// What the game's code tag came to.
enum class CodeChange { None, Kept, Changed, Added };

// The status column of the report, from a fixed set.
enum class ReportStatus {
    Added,
    Changed,
    Kept,
    KeptDiffers,
    NoMatch,
    NoMoves,
    SetUpPosition,
    Variant,
    Error
};
std::string_view ReportStatusText(ReportStatus status);

enum class ReportFormat { Tsv, Jsonl };

struct GameOutcome {
    std::uint64_t GameNumber = 0;
    std::size_t Input = 0;         // index of its input among the run's inputs
    std::uint64_t GameInFile = 0;  // its number within that input, from 1
    GameStatus Status = GameStatus::NoMatch;
    std::string Reason;  // the replay's error text (ReplayError)
    std::string White;
    std::string Black;
    std::string OldCode;  // tidied
    std::string NewCode;
    int Line = 0;  // the matched Kelmarix.NX1 line (or list line), 0 when none
    int Ply = 0;   // the matched line's ply
    CodeChange Code = CodeChange::None;
    bool KeptDiffers = false;  // kept a code that differs from the new one on three characters
    bool MovesAbsent = false;  // NoMoveOne: the game holds no move at all (a forfeit)
    std::string Opening;       // the matched line's name
    std::string LineMoves;     // the matched line's moves up to Ply, numbered
    // The values of the code and opening tags as written, and with CollectFacts those that
    // statistics read.
    std::string FinalCode;
    std::string FinalOpening;
    std::string Result;
    std::string WhiteElo;
    std::string BlackElo;
    std::string Date;
};

ReportStatus ReportStatusOf(const GameOutcome& outcome);

// The value of a tag for the report, whose prefix ("[White " and a quote) begins at prefixAt of a
// game text: the characters up to the closing quote on its line, with a quote or a backslash after a
// backslash taken as itself (at most kMaxOpeningChars of them). asRead, the value up to the first
// quote, when the line has no closing quote so read (or the prefix is not there: npos).
std::string ReportTagValue(std::string_view text, std::size_t prefixAt, std::string_view prefix,
                           std::string_view asRead);

// "matched", "no match", the replay's reason, ...: the status column of the report.
std::string StatusText(const GameOutcome& outcome);
// The report's header line and one row per game, tab-separated, each ended by LF: file, game within
// the file, White, Black, old code, new code, opening, the line's moves, ply, status and the message
// of an error. In JSON Lines, one object per game with the same fields, and no header.
std::string_view ReportHeader();
void AppendReportRow(const GameOutcome& outcome, std::string_view file, std::string& out);
void AppendReportObject(const GameOutcome& outcome, std::string_view file, std::string& out);

// The counts of a run, each game counted under its report status (ReportStatusOf), so that the
// summary and the report tell the same.
struct BatchTally {
    std::uint64_t Games = 0;
    std::uint64_t Classified = 0;  // added, changed, kept and kept-differs
    std::uint64_t NoMatch = 0;
    std::uint64_t SetUpPosition = 0;
    std::uint64_t NoMoves = 0;   // games without moves (a forfeit)
    std::uint64_t Variants = 0;  // games of another game than standard chess
    std::uint64_t Errors = 0;  // replay errors, headers that cannot take the tags, reader failures, too long
    std::uint64_t Kept = 0;
    std::uint64_t Changed = 0;
    std::uint64_t Added = 0;
    std::uint64_t WithOldCode = 0;  // classified games that carried a code
    std::uint64_t Agreeing = 0;     // ... whose code agreed with the new one on three characters
    std::uint64_t LineErrors = 0;   // index lines that failed to replay while matching
    void Count(const GameOutcome& outcome);
    void Add(const BatchTally& other);
    bool operator==(const BatchTally&) const = default;
};

}  // namespace kelmarix
