// BatchRunner.h
// The batch run: the games of PGN streams of any size read in order, classified on several threads,
// and written with their report rows in input order. Since no game depends on another, the output,
// the report and the tally are the same for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classify/LineIndex.h"
#include "classify/OptionTable.h"
#include "files/FileReplacement.h"
#include "stats/OpeningStats.h"
#include "stream/GameClassifier.h"
#include "stream/PgnStream.h"
#include "stream/Report.h"

namespace kelmarix {

inline constexpr std::size_t kBatchPieces = 256;                  // pieces handed to a thread at once
inline constexpr std::size_t kBatchBytes = std::size_t{1} << 20;  // ... or about this many bytes
inline constexpr int kBatchesInFlightPerThread = 4;               // read but not yet written
// Near the end of the input, a batch takes about the bytes left over this many per thread, and no
// fewer than kMinTailBatchBytes.
inline constexpr std::size_t kTailBatchesPerThread = 2;
inline constexpr std::size_t kMinTailBatchBytes = std::size_t{32} << 10;
inline constexpr std::size_t kMaxBytesInFlight = std::size_t{32} << 20;  // of input read, not written
inline constexpr std::size_t kSparePieceBytes = 16 << 10;  // a piece's buffer kept for reuse up to this
inline constexpr std::size_t kSparePieceLists = 16;        // batches' pieces kept for reuse
inline constexpr double kProgressInterval = 0.1;           // seconds between progress calls

// The classifying threads of a run asked for requested of them: one per core for 0 (at most
// kMaxThreads), requested itself from 1 to kMaxThreads; nothing for any other number.
std::optional<int> RunThreads(long long requested);
// The error for a thread count that RunThreads refuses, given as what (an option such as "-j").
std::string ThreadCountError(std::string_view what, std::string_view given);

// Where the classified games and the report go; 0 or the result code of a failed write.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual int Write(std::string_view bytes) = 0;
};

// A sink over a file replacement: the bytes go to its temporary file, put in place by its owner.
class ReplacementSink : public ByteSink {
  public:
    explicit ReplacementSink(FileReplacement& file) : file_(file) {}
    int Write(std::string_view bytes) override { return file_.Write(bytes); }

  private:
    FileReplacement& file_;
};

struct BatchProgress {
    std::uint64_t BytesRead = 0;
    std::optional<std::uint64_t> BytesTotal;  // when every input is an ordinary file
    std::uint64_t Games = 0;                  // written so far
    double Seconds = 0;
    bool Final = false;  // the last call, after the last game
};

// What the writing of a game needs of its outcome, made on the thread that classified it.
struct RoutedGame {
    bool Selected = true;   // written at all
    std::string SplitFile;  // the split file it goes to, when there is one
};

// Receives the games one by one, in input order, instead of Output: each game as routed, the further
// parts of a game too long to classify, and the text between games. 0 or the result code of a failed
// write.
class GameRouter {
  public:
    virtual ~GameRouter() = default;
    // Called on the classifying threads, for several games at once: where the game goes; the facts
    // that statistics read are added to stats, the statistics of the game's batch.
    virtual void Prepare(const GameOutcome& outcome, RoutedGame& routed, OpeningStats& stats) const = 0;
    // Called on the calling thread, in input order: the batch's statistics once its games are written.
    virtual void AddStats(const OpeningStats& stats) = 0;
    virtual int Game(const RoutedGame& routed, std::string_view bytes) = 0;
    virtual int Continuation(std::string_view bytes) = 0;
    virtual int Between(std::string_view bytes) = 0;
};

struct BatchRun {
    std::vector<std::string> Inputs;  // file names, "-" for standard input
    // Descriptors already open for the Inputs, in their order (-1: opened by name), so that an input
    // such as a FIFO is opened once; empty: every input is opened by name. They stay the caller's.
    std::vector<int> InputFds;
    int Threads = 1;
    ByteSink* Output = nullptr;    // none: the games are not written (Games or Router takes them)
    GameRouter* Router = nullptr;  // when set, the games go here and Output is not used
    ByteSink* Report = nullptr;    // none: no report rows are made
    // Called for each game in input order, from the calling thread, with its outcome and its bytes
    // as written (the empty lines before it included); false stops the run.
    std::function<bool(const GameOutcome& outcome, std::string_view bytes)> Games;
    // Called from the calling thread at most every kProgressInterval seconds, and once at the end.
    std::function<void(const BatchProgress&)> Progress;
    std::size_t MaxGameBytes = kMaxStreamedGameBytes;
    // With more than one thread, a regular file is cut from the game ends found in chunks of this
    // many bytes, on the classifying threads.
    std::size_t ScanChunkBytes = kScanChunkBytes;
    // Called once from the calling thread before the first game is classified, while the reader
    // thread (with more than one thread) already reads the first batches: it makes the index and
    // completes the settings that RunBatch was given. False ends the run with its error, before any
    // game is written.
    std::function<bool(std::string& error)> Prepare;
};

struct BatchResult {
    bool ok = false;
    std::string error;     // one line, when not ok
    bool stopped = false;  // Games returned false: the run ended early, without an error
    BatchTally tally;      // of the games written
};

// Reads every input in order, classifies its games on Threads threads and writes them, and the report
// rows, in input order. Memory is bounded by the batches in flight (kBatchesInFlightPerThread per
// thread, and about kMaxBytesInFlight of input) and by the games being classified, each of which takes
// a few copies of itself: as measured (release build, peak resident size), a game just under the
// splitter's limit (kMaxStreamedGameBytes, 64 MiB) peaks at about 6 times the limit, a game over it
// at about 4 times, and Threads such games classified at once at about that many times as much
// (8 games of 60 MB on 8 threads: 1 GB). A failure anywhere ends the run with its error: a thread
// that cannot be started, an exception of a callback, a sink or a router (run.Threads is taken as it
// is, at least 1; RunThreads checks a count that a user gives). An index line that fails to replay
// ends the run: the index is damaged (for example a Kelmarix.NX1 and Kelmarix.NX2 of different
// builds). The index must have its depth table and lookup built (and the condensed table for the Hash
// option).
BatchResult RunBatch(const LineIndex& index, const BatchSettings& settings, const BatchRun& run);

}  // namespace kelmarix
