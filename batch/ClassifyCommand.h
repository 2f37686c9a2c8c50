// ClassifyCommand.h
// kelmarix-classify: the classification of Phase III as a command for scripts. It reads PGN files or
// standard input (plain, gzip or zstd) of any size, classifies every game against the index on all
// cores, and writes every game back exactly as it was read but for the code and opening tags, to
// standard output or a file that is replaced only when complete. Nothing waits for input: the routes
// that end the interactive program end the command with a message on standard error and exit code 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "batch/GameOutputs.h"
#include "classify/CodeSelection.h"
#include "classify/OptionTable.h"
#include "classify/SplitNaming.h"
#include "stream/BatchRunner.h"
#include "stream/IndexSource.h"

namespace kelmarix {

inline constexpr std::string_view kClassifyCommandName = "kelmarix-classify";

struct ClassifyOptions {
    std::vector<std::string> Inputs;  // "-" for standard input; none: standard input
    std::string IndexFolder;
    bool HaveIndexFolder = false;
    std::vector<std::string> MasterFiles;  // merged in this order
    bool ExtendedCodes = false;
    BatchSettings Settings;
    bool MatchGiven = false;  // --match named the rule
    bool HashOn = false;
    std::string Output;  // empty or "-": standard output
    std::string Report;
    int Threads = 0;  // 0: one per core
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
    // Which games are written: the selection, or with Exclude all others.
    std::optional<CodeSelection> Selection;
    bool Exclude = false;
    std::string SplitFolder;
    bool Force = false;  // a split folder that holds .pgn files: this run's split replaces them
    SplitBy Split = SplitBy::Code;
    bool SplitByGiven = false;
    std::string Stats;  // the statistics file
    StatsKey StatsBy = StatsKey::Code;
    bool StatsJson = false;
    std::string StatsHtml;
    // A look-up instead of a run.
    std::optional<std::string> Lookup;
    std::optional<std::string> LookupFen;
    bool Json = false;
};

// Reads the arguments (without the program's name). False with a one-line error for a usage error.
bool ParseClassifyArguments(const std::vector<std::string_view>& args, ClassifyOptions& options,
                            std::string& error);

// The text of --help.
std::string_view ClassifyHelp();

// So many games written to one output of a run ("out.pgn", "standard output", "3 files in DIR").
struct GamesWritten {
    std::uint64_t Games = 0;
    std::string To;
};

// The summary written on standard error at the end of a run; indexName says where the index came from,
// written where the games went.
std::string ClassifySummary(const BatchTally& tally, std::string_view indexName = "",
                            const std::vector<GamesWritten>& written = {});

struct ClassifyStreams {
    int Out = 1;  // standard output: games (without -o) and --help
    int Err = 2;  // messages, progress and summary
    // Reads opening lists of other layouts for --master; without it, --master takes Line Masters only.
    OpeningListReader ReadList;
    // Shown by --version after the command's name.
    std::string Version;
};

// The whole command: returns the exit code, 0 on success and 1 on any error.
int RunClassifyCommand(int argc, const char* const* argv, const ClassifyStreams& streams);

}  // namespace kelmarix
