// BatchClassifier.h
// The classifier of the batch command: the games of PGN streams of any size classified as Phase III
// classifies them (the same reader's game text form, the same replay, matcher and code assignment),
// on several threads, with every game written back exactly as it was read except for the tag lines
// that the assignment adds or changes.
//
// Each game is classified on its own: its game text is built from its bytes as the game file reader
// builds it, replayed and matched; the assignment runs on that text, and the lines it changes or adds
// are carried over into the bytes as read, a value replaced in place, a new tag line with the line end
// of the line it follows. Games that cannot be replayed, match nothing, or start from a set-up
// position are written unchanged. Since no game depends on another, the output, the report and the
// tally are the same for any number of threads, in input order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchConsole.h"
#include "batch/PgnStream.h"
#include "chess/Board.h"
#include "classify/CodeAssignment.h"
#include "classify/GameReplay.h"
#include "classify/LineIndex.h"
#include "classify/Matcher.h"
#include "classify/OpeningName.h"
#include "classify/PositionIndex.h"
#include "classify/ReviewState.h"
#include "console/ErrorReporter.h"
#include "pgn/MoveText.h"

namespace kelmarix {

inline constexpr std::size_t kBatchPieces = 256;                         // pieces handed to a thread at once
inline constexpr std::size_t kBatchBytes = std::size_t{1} << 20;         // ... or about this many bytes
inline constexpr int kBatchesInFlightPerThread = 4;                      // read but not yet written
inline constexpr std::size_t kMaxBytesInFlight = std::size_t{32} << 20;  // of input read, not written
inline constexpr double kProgressInterval = 0.1;                         // seconds between progress calls
inline constexpr std::string_view kDamagedIndexText = "an index line failed to replay: the index is damaged";

// How a game finds its line: ply for ply as Phase III matches (the index's lines), or by the
// positions it reaches whatever the move order (a PositionIndex).
enum class MatchRule { Ply, Position };

enum class ReportFormat { Tsv, Jsonl };

struct BatchSettings {
    // The output letters: X assign when absent, Y always, neither: a report without changes; D the
    // opening tag too; I line codes ignored. The default is Phase III's Standard preset.
    AssignOptions Options{true, false, true, false};
    std::string CodeTag = "ECO";
    std::string OpeningTag = "Opening";
    MatchRule Match = MatchRule::Ply;
    const PositionIndex* Positions = nullptr;  // the index of the position rule
    int MaxPlies = kDefaultPositionPlies;      // plies of a game looked up by the position rule
    // With X: a game that keeps a code differing from the new one on its first three characters keeps
    // its opening tag too, so that it never carries the name of another code.
    bool ConsistentNames = false;
    // The name split into the opening tag, VariationTag and SubVariationTag (SplitOpeningName).
    bool VariationTags = false;
    std::string VariationTag = "Variation";
    std::string SubVariationTag = "SubVariation";
    // The tags that statistics read (Result, WhiteElo, BlackElo, Date) are kept in the outcome.
    bool CollectFacts = false;
    ReportFormat Report = ReportFormat::Tsv;
};

enum class GameStatus {
    Matched,        // classified
    NoCode,         // matched a line that has no code: unchanged
    BadHeaders,     // matched, but the headers cannot take an inserted tag: unchanged
    NoMatch,        // no line matches at any ply
    SetUpPosition,  // starts from a FEN position: not replayed
    ReplayError,    // a move could not be played (Reason tells which)
    NoMoveOne,      // the reader found no move 1
    NotTerminated,  // the input ended inside the game
    TooLong,        // longer than the streaming reader's limit (64 MiB): passed on unread
};

// What the game's code tag came to.
enum class CodeChange { None, Kept, Changed, Added };

// The status column of the report, from a fixed set.
enum class ReportStatus { Added, Changed, Kept, KeptDiffers, NoMatch, NoMoves, SetUpPosition, Error };
std::string_view ReportStatusText(ReportStatus status);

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

// "matched", "no match", the replay's reason, ...: the status column of the report.
std::string StatusText(const GameOutcome& outcome);
// The report's header line and one row per game, tab-separated, each ended by LF: file, game within
// the file, White, Black, old code, new code, opening, the line's moves, ply, status and the message
// of an error. In JSON Lines, one object per game with the same fields, and no header.
std::string_view ReportHeader();
void AppendReportRow(const GameOutcome& outcome, std::string_view file, std::string& out);
void AppendReportObject(const GameOutcome& outcome, std::string_view file, std::string& out);

struct BatchTally {
    std::uint64_t Games = 0;
    std::uint64_t Classified = 0;  // matched, including NoCode and BadHeaders
    std::uint64_t NoMatch = 0;
    std::uint64_t SetUpPosition = 0;
    std::uint64_t NoMoves = 0;  // games without moves (a forfeit)
    std::uint64_t Errors = 0;   // replay errors, reader failures, too long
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

// A non-empty line of a game's bytes and its place in the game text.
struct RawLine {
    std::size_t start = 0;       // first byte of the line
    std::size_t contentEnd = 0;  // where its line end begins
    std::size_t end = 0;         // after its line end
    std::size_t textStart = 0;   // where the line begins in the game text
};

// The game text of a piece in the game file reader's form (GameEntry::GameText), with the byte ranges
// of its lines in raw. With terminated, the last of them is the terminator line: it is not followed by
// a carriage return, and terminatorLength receives the length of its terminator.
void BuildGameText(std::string_view raw, bool terminated, std::string& text, std::vector<RawLine>& lines,
                   int& terminatorLength);

// Makes the assignment's edits of the game text (built from raw by BuildGameText, with lines) in the
// bytes as read, appending the new bytes to out: a value replaced keeps the bytes around it, a new tag
// line follows the line before it with that line's own line end. Where an edit cannot be made in the
// bytes so that they read back as the edited text, the lines from the first edited to the last are
// written in the game text's form instead.
void ApplyTagEditsToBytes(std::string_view raw, const std::vector<RawLine>& lines, std::string_view text,
                          const TagEdits& edits, std::string& out);

// Classifies pieces one at a time; one per thread, sharing the index read-only.
class GameClassifier {
  public:
    GameClassifier(const LineIndex& index, const BatchSettings& settings, int plyLimit = kMatchPlies);

    // Classifies the game of the piece (a piece that starts a game) and appends its bytes, changed or
    // not, to out. Routes of the library that end the program throw ProgramExit; the console's last
    // line then says why.
    GameOutcome Classify(const RawPiece& piece, std::uint64_t gameNumber, std::string& out);
    // Index lines that failed to replay while matching, so far.
    std::uint64_t LineErrors() const { return lineErrors_; }
    const BatchConsole& GetConsole() const { return console_; }
    // The message of an internal error that ends the run; empty while there is none.
    const std::string& Fault() const { return fault_; }

  private:
    void ClassifyGame(const RawPiece& piece, GameOutcome& outcome, std::string& out);
    void Assign(std::string_view raw, std::string_view lineText, GameOutcome& outcome, std::string& out);
    void AddVariationEdits(const OpeningNameParts& parts);
    // The position rule from the game's start; false when the game was passed on (outcome set).
    bool MatchByPositions(std::string_view raw, GameOutcome& outcome, std::string& out,
                          std::string& lineText);

    const LineIndex& index_;
    const BatchSettings settings_;
    BatchConsole console_;
    ErrorReporter reporter_;
    Board board_;
    Matcher matcher_;
    std::unique_ptr<GameReplay> replay_;
    MatchResult result_;
    AssignState assign_;
    ReviewState review_;
    GameCodes codes_;

    // The game at hand.
    GameEntry game_;
    std::vector<RawLine> lines_;
    std::size_t movesStart_ = 0;
    std::size_t movesLength_ = 0;
    int terminatorLength_ = 0;
    TagEdits edits_;
    std::string assigned_;
    const std::string* finalText_ = nullptr;  // the game text as written, when one was built
    std::vector<std::string> tokens_;
    std::string codePrefix_;
    std::string openingPrefix_;
    std::string fault_;
    std::uint64_t lineErrors_ = 0;
};

// Where the classified games and the report go; 0 or the result code of a failed write.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual int Write(std::string_view bytes) = 0;
};

struct BatchProgress {
    std::uint64_t BytesRead = 0;
    std::optional<std::uint64_t> BytesTotal;  // when every input is an ordinary file
    std::uint64_t Games = 0;                  // written so far
    double Seconds = 0;
    bool Final = false;  // the last call, after the last game
};

// Receives the games one by one, in input order, instead of Output: each game with its outcome, the
// further parts of a game too long to classify, and the text between games. 0 or the result code of a
// failed write.
class GameRouter {
  public:
    virtual ~GameRouter() = default;
    virtual int Game(const GameOutcome& outcome, std::string_view bytes) = 0;
    virtual int Continuation(std::string_view bytes) = 0;
    virtual int Between(std::string_view bytes) = 0;
};

struct BatchRun {
    std::vector<std::string> Inputs;  // file names, "-" for standard input
    // Descriptors already open for the Inputs, in their order (-1: opened by name), so that an input
    // such as a FIFO is opened once; empty: every input is opened by name. They stay the caller's.
    std::vector<int> InputFds;
    int Threads = 1;
    ByteSink* Output = nullptr;
    GameRouter* Router = nullptr;  // when set, the games go here and Output is not used
    ByteSink* Report = nullptr;    // none: no report rows are made
    // Called from the calling thread at most every kProgressInterval seconds, and once at the end.
    std::function<void(const BatchProgress&)> Progress;
    std::size_t MaxGameBytes = kMaxStreamedGameBytes;
};

struct BatchResult {
    bool ok = false;
    std::string error;  // one line, when not ok
    BatchTally tally;
};

// Reads every input in order, classifies its games on Threads threads and writes them, and the report
// rows, in input order. Memory is bounded by the batches in flight (kBatchesInFlightPerThread per
// thread, and about kMaxBytesInFlight of input) and by the game being read: as measured, at most about
// 3.5 times the splitter's game limit (kMaxStreamedGameBytes). An index line that fails to replay
// ends the run: the index is damaged (for example a Kelmarix.NX1 and Kelmarix.NX2 of different
// builds). The index must have its depth table and lookup built (and the condensed table for the Hash
// option).
BatchResult RunBatch(const LineIndex& index, const BatchSettings& settings, const BatchRun& run);

}  // namespace kelmarix
