// ClassifyCommand.cpp
#include "batch/ClassifyCommand.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <new>

#include "base/MiscUnit.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"
#include "files/FileTarget.h"
#include "index/IndexFiles.h"
#include "pgn/TagSection.h"
#include "stream/ClassifyRun.h"
#include "stream/Lookup.h"

namespace kelmarix {
namespace {

// Carries out the kelmarix-classify command: it turns the arguments into options, loads an index
// and either prints a look-up or classifies PGN games through RunBatch. Parsing checks the
// spelling and combination of the options, and the files themselves are examined afterwards,
// before an output is opened. The inputs are opened once and lent to the run, while the index is
// loaded inside the run's Prepare callback. Games, report and statistics go into file
// replacements, which are put in place only after the run has succeeded and the remaining checks
// have passed. Failures end in one line on the error stream and exit code 1.
constexpr std::string_view kHelp = R"(Usage: kelmarix-classify [OPTION]... [FILE]...
  or:  kelmarix-classify [INDEX OPTION]... --lookup MOVES | --lookup-fen FEN [--json]

Classifies the games of PGN files by their opening, as Phase III of kelmarix does: each game is
replayed, the master line that it follows to the deepest ply is found in the index, and the game gets
the line's code and opening tags. Every game is written out exactly as it was read (layout, comments,
line ends, bytes), except for the tag lines added or changed. Games that cannot be replayed, that
match no line or that start from a set-up position ([FEN]) are written unchanged. A game without a
[Result] tag gets its tags after its last tag line; moves without numbers are replayed as numbered
ones; a game whose [Variant] tag names anything but standard chess gets the status variant and is
written unchanged.

FILE is a PGN file, plain or compressed with gzip or zstd (recognised by its first bytes); with no
FILE, or when FILE is -, standard input is read. Files of any size and games of any length are read.

Index (one of):
      --index DIR          read the index files Kelmarix.NX1 and Kelmarix.NX2 of DIR
      --master FILE        index FILE in memory, without writing any file: a Line Master, or an
                           ECO list that kelmarix-import reads (SCID ECO file, PGN ECO file,
                           tab-separated list with the header "eco name pgn"); given several
                           times, the lists are merged in that order, a line repeating the moves
                           of a line of an earlier list left out; for the ply rule, lists over the
                           index's 10000 lines are reduced to them, and standard error says how
                           many entries were left out
                           Without either, the index files of the current folder are used, else
                           /usr/share/scid/data/scid.eco (Debian package scid-data).
{extended-codes}

Matching:
{match}
{max-plies}

Classification (the default is the Standard preset: assign missing, with the opening):
{assign}
{opening}
{code-only}
{variation-tags}
{ignore-line-codes}
{code-tag}
{opening-tag}
{hash}

Output:
  -o, --output FILE        write the games to FILE instead of standard output; a file is written
                           under a temporary name and renamed when complete (through a symbolic
                           link, the file it leads to), a device or FIFO is written in place
      --select CODES       write only the games whose code (after classification) is in CODES: a
                           comma-separated list of codes and prefixes (C4 is C40 to C49), ranges
                           (B90-B99) and none (games without a code)
      --exclude CODES      write all games but those
      --split DIR          write the games into one file per code in DIR, those without a code
                           into unclassified.pgn, byte for byte as the output has them; standard
                           output gets nothing unless -o is given; a folder that already holds
                           .pgn files is refused
  -f, --force              with --split, replace the .pgn files that DIR already holds: this run's
                           files replace those of the same name, and the others are removed (but
                           a file that the run reads)
      --split-by WHAT      code (B12.pgn, the default), letter (B.pgn) or volume (B00-B99.pgn)
      --stats FILE         opening statistics, one row per code: its name (the one most of its
                           games carry), games, White wins, draws, Black wins, unfinished,
                           White's score in percent, the mean rating of both players (games
                           with WhiteElo and BlackElo), first and last year
      --stats-by KEY       code (the default) or name: one row per opening name (a game that
                           keeps a code of its own under the list's name for it)
      --stats-format FORM  tsv (tab-separated with a header, the default) or json
      --stats-html FILE    the statistics as one self-contained page with a bar chart of the 30
                           most played rows, each beside its whole name
      --report FILE        one row per game: file, game within the file, White, Black, old code,
                           new code, opening, the line's moves, ply, status (added, changed, kept,
                           kept-differs, no-match, no-moves, set-up-position, variant, error) and
                           message
      --report-format FORM tsv (tab-separated with a header, the default) or jsonl (JSON Lines)
                           All files are complete before any replaces its old version. No output
                           may be a file that the run reads, but -o may be the input when it is
                           replaced (not through a descriptor such as /dev/fd/0 or /dev/stdout).
{jobs}
  -q, --quiet              no progress and no summary on standard error (errors are still shown)
  -h, --help               show this text
      --version            show the version

Look-up (instead of classifying):
      --lookup MOVES       print the code, name, ply and moves of the line that the moves (SAN or
                           coordinates, numbered or not) get, by both rules (or by the one --match
                           names); exit 1 when none matches
      --lookup-fen FEN     the same for a position, by position
      --json               the look-up as JSON, one object per rule

Short options combine: -qj2 is -q -j 2.

While standard error is a terminal, a progress line shows the share of the input read, games per
second and games so far. At the end a summary is written to standard error: games, classified, no
match, set-up positions, without moves, variants, errors (each game counted under the status of its
report row), codes kept, changed and added, the share of games whose existing code agreed with the
new one on its first three characters, the games written to each output, and the index used.

Exit status: 0 on success; 1 on a usage error, an unreadable file, a damaged index (also an index
line that fails to replay) or any other error (then no output file is left behind). SIGINT, SIGTERM,
SIGHUP and SIGPIPE (the reader of the output gone) remove the temporary files and end the program
by the signal (a shell sees 128 + the signal: 141 for SIGPIPE); with SIGPIPE ignored, a write to a
closed pipe is a failed write, exit 1.
)";

// Shown when neither --index nor --master is given, the current folder has no index files and the
// packaged list is not found.
constexpr std::string_view kNoIndex =
    "no index: give --index DIR (a folder with Kelmarix.NX1 and Kelmarix.NX2) or --master FILE (a Line "
    "Master or an ECO list), or install the Debian package scid-data";
constexpr std::size_t kProgressBarWidth = 30;
// Added to the number of inputs when the open file limit is set, because the number of split files
// is not known until the games have been classified.
constexpr std::size_t kSplitFilesAllowed = 1000;  // descriptors kept for the files of a split

// ---- Arguments ----

// The table's option that the command knows by name ("--assign", "-j"), or nullptr.
const OptionSpec* CommandOption(std::string_view name) {
    const OptionSpec* option = nullptr;
    if (name.starts_with("--")) {
        option = FindOption(name.substr(2));
    } else if (name.size() == 2) {
        for (const OptionSpec& candidate : ClassificationOptions()) {
            if (candidate.shortName == name[1]) option = &candidate;
        }
    }
    return option != nullptr && option->command ? option : nullptr;
}

// ---- Output ----

void WriteAll(int fd, std::string_view bytes) {
    // A write may take fewer bytes than offered, so the loop goes on with the rest until nothing
    // is left. It is used for messages, the help, the summary and look-up results, where a failure
    // is not reported; the games go through a ByteSink, which returns the error code.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A signal that arrives before any byte is written gives EINTR; the same bytes are then
        // offered again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The sink for games sent straight to a descriptor, without a temporary file behind it. Bytes
// written here are out at once and cannot be taken back if the run fails later, unlike those in a
// ReplacementSink.
class FdSink : public ByteSink {
  public:
    // The descriptor is borrowed: the class has no destructor that closes it, so it must stay open
    // for as long as the sink is used.
    explicit FdSink(int fd) : fd_(fd) {}
    int Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            // The errno value is the result code that ByteSink promises, with 0 kept for success.
            // Bytes accepted by earlier passes of the loop have already gone out by then.
            if (written < 0) return errno;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return 0;
    }

  private:
    int fd_;
};

// Commas are inserted from the right, so an insertion does not move the places still to come:
// 1234567 has seven digits, gets a comma at 4 (1234,567) and then at 1 (1,234,567). The position
// is a signed int because it falls to zero or below at the end; an unsigned one would wrap and the
// loop would not stop.
std::string Grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

// A whole of zero gives 0.0% instead of a division by zero, as in a run where no game had a code
// before. Otherwise 1 of 3 gives 33.3%.
std::string Percent(std::uint64_t part, std::uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", whole > 0 ? 100.0 * static_cast<double>(part) / whole : 0.0);
    return text;
}

// The progress line, redrawn in place; the last call clears it.
void DrawProgress(int fd, const BatchProgress& progress) {
    // The carriage return goes back to the first column and the escape sequence erases to the end
    // of the line, so the summary or an error message starts on an empty line.
    if (progress.Final) {
        WriteAll(fd, "\r\x1b[K");
        return;
    }
    std::string line = "\r";
    // The bar needs a total, which is there only when every input is an ordinary file; for a pipe
    // just the rate and the count are drawn. A total of zero is left out as well, since the share
    // would divide by it.
    if (progress.BytesTotal && *progress.BytesTotal > 0) {
        // The cap at 1.0 keeps filled within the bar's width. Above it, kProgressBarWidth - filled
        // would wrap around as an unsigned number and ask for an enormous string. Half of the
        // input read gives a share of 0.5, so 15 marks, 15 dots and 50%.
        const double share = std::min(1.0, static_cast<double>(progress.BytesRead) / *progress.BytesTotal);
        const std::size_t filled = static_cast<std::size_t>(share * kProgressBarWidth);
        line += "[" + std::string(filled, '#') + std::string(kProgressBarWidth - filled, '.') + "] ";
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d%%  ", static_cast<int>(share * 100));
        line += percent;
    }
    // The mean rate since the start of the run, not that of the last interval; it is zero while no
    // time has been counted.
    const double rate = progress.Seconds > 0 ? progress.Games / progress.Seconds : 0.0;
    line +=
        Grouped(static_cast<std::uint64_t>(rate)) + " games/s  " + Grouped(progress.Games) + " games\x1b[K";
    // The whole line goes out in one call, from the carriage return to the erase sequence. The
    // erase at the end removes what is left of a longer line drawn before, for instance when the
    // rate loses a digit.
    WriteAll(fd, line);
}

void Message(int fd, std::string_view text) {
    std::string line(kClassifyCommandName);
    line.append(": ").append(text).append("\n");
    WriteAll(fd, line);
}

// Returns the exit code 1, so that a caller can report and leave in one statement.
int Fail(const ClassifyStreams& streams, std::string_view text) {
    Message(streams.Err, text);
    return 1;
}

// The inputs, each opened once (a FIFO gives its data to one open only), closed at the end of the run.
class OpenInputs {
  public:
    // The class closes its descriptors in the destructor, so copying is deleted: two copies would
    // close the same numbers twice, and the second close could hit a descriptor opened in the
    // meantime.
    OpenInputs() = default;
    OpenInputs(const OpenInputs&) = delete;
    OpenInputs& operator=(const OpenInputs&) = delete;
    ~OpenInputs() {
        for (const int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    // False with the reason when an input cannot be opened or is a folder.
    bool Open(const std::vector<std::string>& names, std::string& error) {
        // Stops at the first input that fails. The descriptors opened before it are already in the
        // list, so the destructor closes them even after a failure.
        for (const std::string& name : names) {
            int fd = -1;
            if (name != kStandardInputName) {
                if (const int code = OpenForReading(name, fd); code != 0) {
                    error = (code == EISDIR ? "cannot read " : "cannot open ") + name + ": " +
                            std::strerror(code);
                    return false;
                }
            }
            // Standard input is stored as -1, so that the list has one entry per name in the same
            // order. BatchRun::InputFds and OutputsApart rely on equal positions, and the
            // destructor skips negative entries, leaving standard input open.
            fds_.push_back(fd);
        }
        return true;
    }
    const std::vector<int>& Descriptors() const { return fds_; }

  private:
    std::vector<int> fds_;
};

// The files that a run reads, and the files it writes, compared as files (device and inode, links
// followed), whatever the spelling of their names. An output may replace no file that the run reads,
// and no two outputs may be one file. -o may be the input itself when it is replaced: the input is read
// whole before the output takes its place; written in place (a descriptor's name such as /dev/fd/0 or
// /dev/stdout that leads to the input) it may not. The names are compared before anything is opened,
// and every output again once it is open, by what its descriptor or its folder is, before a byte of it
// is written.
class RunFiles {
  public:
    RunFiles(const ClassifyOptions& options, const OpenInputs& inputs) {
        for (std::size_t i = 0; i < options.Inputs.size(); ++i) {
            const int fd = inputs.Descriptors()[i];
            const bool standard = options.Inputs[i] == kStandardInputName;
            inputs_.push_back({"the input", standard ? std::string("standard input") : options.Inputs[i],
                               IdentityOfOpen(standard ? STDIN_FILENO : fd)});
        }
        if (!options.MasterFiles.empty()) {
            for (const std::string& master : options.MasterFiles) {
                index_.push_back({"the master", master, IdentityOf(master)});
            }
        } else {
            const std::string folder = options.HaveIndexFolder ? options.IndexFolder : std::string();
            for (const std::string_view file : {kIndexTextFile, kIndexRecordFile}) {
                const std::string name = IndexPathIn(folder, file);
                index_.push_back({"the index", name, IdentityOf(name)});
            }
            if (!options.HaveIndexFolder) {
                index_.push_back({"the master", std::string(kDebianEcoList), IdentityOf(kDebianEcoList)});
            }
        }
    }

    // The outputs by their names, before any is opened. False with the reason.
    bool NamesApart(const ClassifyOptions& options, bool toFile, std::string& error) const {
        std::vector<Named> written;
        if (toFile) {
            const Named output{"the output", options.Output, IdentityOf(options.Output)};
            if (Clash(output, index_, error)) return false;
            written.push_back(output);
        }
        const std::pair<const char*, const std::string*> others[] = {
            {"the report", &options.Report},
            {"the statistics", &options.Stats},
            {"the statistics page", &options.StatsHtml}};
        for (const auto& [role, name] : others) {
            if (name->empty()) continue;
            const Named file{role, *name, IdentityOf(*name)};
            if (Clash(file, inputs_, error) || Clash(file, index_, error) || Clash(file, written, error))
                return false;
            written.push_back(file);
        }
        return true;
    }

    // An output just opened, nothing written to it yet: false with the reason when it is a file that
    // the run reads or another output; else it is taken among the outputs. The output of the games
    // may replace an input.
    bool OpenedApart(std::string_view role, const FileReplacement& file, std::string& error,
                     bool gamesOutput = false) {
        const Named output{std::string(role), file.Target(), file.Identity()};
        const bool mayBeInput = gamesOutput && !file.WritesInPlace();
        if ((!mayBeInput && Clash(output, inputs_, error)) || Clash(output, index_, error) ||
            Clash(output, written_, error))
            return false;
        written_.push_back(output);
        return true;
    }

    // The games written to standard output: it may not be a file that the run reads (a shell's
    // 1<>FILE or >>FILE onto an input).
    bool StandardOutputApart(int fd, std::string& error) const {
        const Named output{"standard output", "", IdentityOfOpen(fd)};
        if (!Clash(output, inputs_, error) && !Clash(output, index_, error)) return true;
        return false;
    }

    // Whether the named file is one that the run reads.
    bool Reads(const std::string& name) const {
        const Named file{"", name, IdentityOf(name)};
        std::string ignored;
        return Clash(file, inputs_, ignored) || Clash(file, index_, ignored);
    }

  private:
    struct Named {
        std::string role;
        std::string name;
        std::optional<FileIdentity> identity;
    };

    static bool Clash(const Named& output, const std::vector<Named>& files, std::string& error) {
        if (!output.identity) return false;
        for (const Named& file : files) {
            if (file.identity && *file.identity == *output.identity) {
                error = output.role + (output.name.empty() ? "" : " " + output.name) +
                        " is the same file as " + file.role + " " + file.name + ": nothing written";
                return true;
            }
        }
        return false;
    }

    std::vector<Named> inputs_;
    std::vector<Named> index_;
    std::vector<Named> written_;
};

// The names of the .pgn files in a split folder (none when it does not exist), sorted.
std::vector<std::string> PgnFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (entry->path().extension() == ".pgn" && !entry->is_directory(ignored))
            names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Many inputs are open at once; the soft limit of open files is raised as far as the hard limit
// allows when they may not fit.
void RaiseOpenFileLimit(std::size_t inputs) {
    // Room for descriptors other than those counted by the caller, such as the standard streams,
    // the index and the outputs. With two inputs and a split the sum is 2 + 1000 + 64 = 1066, so a
    // soft limit of 1024 is raised; with ten inputs and no split it is 74 and the limit stays.
    constexpr std::size_t kDescriptorsBesideInputs = 64;
    rlimit limit{};
    // Raising the limit is an attempt and reports nothing. If it does not succeed the run goes on
    // with the old limit, and a file that cannot be opened gives its own error later.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur != RLIM_INFINITY && inputs + kDescriptorsBesideInputs > limit.rlim_cur) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// ---- Index ----

// The indexes that a run or a look-up needs, and what they were made from.
struct LoadedIndex {
    LineIndex lines;                         // the ply rule
    std::optional<PositionIndex> positions;  // the position rule
    std::string name;                        // for the summary
    std::size_t leftOut = 0;                 // entries that the ply rule's index could not take
};

std::string Plural(std::uint64_t n, std::string_view one, std::string_view many) {
    return Grouped(n) + " " + std::string(n == 1 ? one : many);
}

// The note that the ply rule's index left entries out, when that rule is used, unless -q. The position
// rule takes every entry.
void TellLeftOut(const ClassifyOptions& options, const ClassifyStreams& streams, const LoadedIndex& loaded,
                 bool plyRule) {
    if (options.Quiet || !plyRule || loaded.leftOut == 0) return;
    WriteAll(streams.Err, std::string(kClassifyCommandName) + ": " +
                              Plural(loaded.leftOut, "entry", "entries") + " of " + loaded.name +
                              " left out to fit the " + Grouped(kMaxMasterEntries) + " lines of the index\n");
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Loads the indexes that the options name; false with a one-line error.
bool LoadIndex(const ClassifyOptions& options, const ClassifyStreams& streams, bool needLines,
               bool needPositions, LoadedIndex& loaded, std::string& error) {
    std::string place;
    const CodeForm form = options.ExtendedCodes ? CodeForm::Whole : CodeForm::Three;
    OpeningListReader readList = streams.ReadList;
    if (readList && options.ExtendedCodes) readList = ListReaderOf(CodeForm::Whole);
    std::vector<OpeningLine> positionLines;
    if (options.HaveIndexFolder || (options.MasterFiles.empty() && HasIndexFiles(""))) {
        const std::string folder = options.HaveIndexFolder ? options.IndexFolder : "";
        if (options.HaveIndexFolder) {
            place = folder + ": ";
            if (!std::filesystem::is_directory(folder)) {
                error = "no folder " + folder;
                return false;
            }
        }
        if (const LoadStop stop = LoadIndexFolder(folder, loaded.lines)) {
            error = place + stop.Line();
            return false;
        }
        loaded.name =
            options.HaveIndexFolder ? "the index files of " + folder : "the index files of this folder";
        if (needPositions) positionLines = OpeningLinesOf(loaded.lines, false);
    } else {
        std::vector<std::string> masters = options.MasterFiles;
        if (masters.empty()) {
            if (!FileSizeOf(kDebianEcoList)) {
                error = kNoIndex;
                return false;
            }
            masters.emplace_back(kDebianEcoList);
            loaded.name = "the packaged " + std::string(kDebianEcoList);
        } else {
            loaded.name = (masters.size() > 1 ? "the lists " : "the list ") + Joined(masters);
        }
        for (const std::string& master : masters) {
            if (!CheckReadable(master, error)) return false;
        }
        if (needLines) {
            place = Joined(masters) + ": ";
            if (!LoadMasterIndex(masters, readList, loaded.lines, error, &loaded.leftOut)) return false;
        }
        if (needPositions && !LoadPositionLines(masters, form, positionLines, error)) return false;
    }
    if (needPositions) {
        loaded.positions.emplace(std::move(positionLines));
        if (const Fault& fault = loaded.positions->GetFault()) {
            error = place + "Terminating Error: " + fault.message;
            return false;
        }
    }
    if (options.HashOn && needLines) BuildCondensedTable(loaded.lines);
    return true;
}

// ---- Look-up ----

int RunLookup(const ClassifyOptions& options, const ClassifyStreams& streams) {
    const bool fen = options.LookupFen.has_value();
    // Moves are looked up by both rules unless --match names one; a FEN by position.
    const MatchRule rule = options.Settings.Match;
    const bool byPly = !fen && (!options.MatchGiven || rule == MatchRule::Ply);
    const bool byPosition = fen || !options.MatchGiven || rule == MatchRule::Position;
    LoadedIndex loaded;
    std::string error;
    if (!LoadIndex(options, streams, byPly, byPosition, loaded, error)) return Fail(streams, error);
    TellLeftOut(options, streams, loaded, byPly);
    const bool ignore = options.Settings.Options.I;
    std::vector<LookupResult> results;
    if (fen) {
        results.push_back(LookUpFen(*loaded.positions, *options.LookupFen, ignore));
    } else {
        if (byPly) results.push_back(LookUpByPly(loaded.lines, *options.Lookup, ignore));
        if (byPosition) {
            results.push_back(
                LookUpByPosition(*loaded.positions, *options.Lookup, options.Settings.MaxPlies, ignore));
        }
    }
    std::string out;
    bool any = false;
    for (const LookupResult& result : results) {
        if (!result.error.empty()) return Fail(streams, result.error);
        if (!result.found) continue;
        any = true;
        if (!out.empty() && !options.Json) out += '\n';
        out += options.Json ? LookupJson(result) : LookupText(result);
    }
    if (!any) {
        return Fail(streams, std::string("no line of ") + loaded.name + " matches " +
                                 (fen ? "the position" : "the moves"));
    }
    WriteAll(streams.Out, out);
    return 0;
}

}  // namespace

bool ParseClassifyArguments(const std::vector<std::string_view>& arguments, ClassifyOptions& options,
                            std::string& error) {
    options = ClassifyOptions{};
    options.Settings.ConsistentNames = true;  // --assign missing
    // Combined short options ("-qj2") are taken apart as they come: a flag letter, then the rest.
    std::deque<std::string> args(arguments.begin(), arguments.end());
    bool onlyFiles = false;
    bool maxPliesGiven = false;
    // Takes the value of an option of the table, given as name, once the table's rule allows it.
    const auto take = [&](const OptionSpec& option, std::string_view name, std::string_view v) {
        std::optional<int> n;
        if (option.type == OptionType::Choice) n = ChoiceOf(option, v);
        if (option.type == OptionType::Count) n = CountOf(option, v);
        if ((option.type == OptionType::Choice || option.type == OptionType::Count) && !n) {
            error = OptionValueError(option, name,
                                     option.type == OptionType::Count ? "\"" + std::string(v) + "\"" : v);
            return false;
        }
        if (option.type == OptionType::TagName && !ValidTagName(v)) {
            error = TagNameError(name, v);
            return false;
        }
        AssignOptions& assign = options.Settings.Options;
        const std::string_view key = option.name;
        if (key == "extended-codes") {
            options.ExtendedCodes = true;
        } else if (key == "match") {
            options.Settings.Match = *n == 0 ? MatchRule::Ply : MatchRule::Position;
            options.MatchGiven = true;
        } else if (key == "max-plies") {
            options.Settings.MaxPlies = *n;
            maxPliesGiven = true;
        } else if (key == "assign") {
            // missing, fill, always, none
            assign.X = *n == 0 || *n == 1;
            assign.Y = *n == 2;
            options.Settings.ConsistentNames = *n == 0;
        } else if (key == "opening" || key == "code-only") {
            assign.D = key == "opening";
        } else if (key == "variation-tags") {
            options.Settings.VariationTags = true;
        } else if (key == "ignore-line-codes") {
            assign.I = true;
        } else if (key == "code-tag") {
            options.Settings.CodeTag = std::string(v);
        } else if (key == "opening-tag") {
            options.Settings.OpeningTag = std::string(v);
        } else if (key == "hash") {
            options.HashOn = true;
        } else if (key == "jobs") {
            options.Threads = *n;
        }
        return true;
    };
    bool statsOptionGiven = false;
    bool selectGiven = false;
    while (!args.empty()) {
        const std::string current = std::move(args.front());
        args.pop_front();
        const std::string_view arg = current;
        if (onlyFiles || arg == kStandardInputName || !arg.starts_with("-")) {
            options.Inputs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        // The value of an option: after "=", joined to a short option, or the next argument.
        std::string_view name = arg;
        std::optional<std::string> attached;
        if (arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            if (equals != std::string_view::npos) {
                name = arg.substr(0, equals);
                attached = std::string(arg.substr(equals + 1));
            }
        } else if (arg.size() > 2) {
            name = arg.substr(0, 2);
            if (name == "-q" || name == "-h" || name == "-f") {
                args.push_front("-" + std::string(arg.substr(2)));
            } else {
                attached = std::string(arg.substr(2));
            }
        }
        std::string valueText;
        const auto value = [&](std::string_view& out) {
            if (attached) {
                valueText = *attached;
            } else if (args.empty()) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            } else {
                valueText = std::move(args.front());
                args.pop_front();
            }
            out = valueText;
            return true;
        };
        const auto flag = [&] {
            if (!attached) return true;
            error = "option " + std::string(name) + " takes no value";
            return false;
        };
        const auto file = [&](std::string_view& out, std::string_view what) {
            if (!value(out)) return false;
            if (out.empty() || out == kStandardInputName) {
                error = std::string(name) + " needs " + std::string(what);
                return false;
            }
            return true;
        };
        std::string_view v;
        if (const OptionSpec* option = CommandOption(name)) {
            if (option->type == OptionType::Flag ? !flag() : !value(v)) return false;
            if (!take(*option, name, v)) return false;
        } else if (name == "-h" || name == "--help") {
            if (!flag()) return false;
            options.Help = true;
        } else if (name == "--version") {
            if (!flag()) return false;
            options.Version = true;
        } else if (name == "-q" || name == "--quiet") {
            if (!flag()) return false;
            options.Quiet = true;
        } else if (name == "-f" || name == "--force") {
            if (!flag()) return false;
            options.Force = true;
        } else if (name == "--index") {
            if (!value(v)) return false;
            if (v.empty()) {
                error = "--index needs a folder";
                return false;
            }
            options.IndexFolder = std::string(v);
            options.HaveIndexFolder = true;
        } else if (name == "--master") {
            if (!value(v)) return false;
            if (v.empty()) {
                error = "--master needs a file";
                return false;
            }
            options.MasterFiles.emplace_back(v);
        } else if (name == "-o" || name == "--output") {
            if (!value(v)) return false;
            if (v.empty()) {
                error = std::string(name) + " needs a file";
                return false;
            }
            options.Output = std::string(v);
        } else if (name == "--report") {
            if (!file(v, "a file")) return false;
            options.Report = std::string(v);
        } else if (name == "--report-format") {
            if (!value(v)) return false;
            if (v == "tsv") {
                options.Settings.Report = ReportFormat::Tsv;
            } else if (v == "jsonl") {
                options.Settings.Report = ReportFormat::Jsonl;
            } else {
                error = "--report-format takes tsv or jsonl, not " + std::string(v);
                return false;
            }
        } else if (name == "--select" || name == "--exclude") {
            if (!value(v)) return false;
            if (selectGiven) {
                error = "give --select or --exclude once";
                return false;
            }
            selectGiven = true;
            options.Selection = CodeSelection::Parse(v, error);
            if (!options.Selection) {
                error = std::string(name) + ": " + error;
                return false;
            }
            options.Exclude = name == "--exclude";
        } else if (name == "--split") {
            if (!value(v)) return false;
            if (v.empty()) {
                error = "--split needs a folder";
                return false;
            }
            options.SplitFolder = std::string(v);
        } else if (name == "--split-by") {
            if (!value(v)) return false;
            const std::optional<SplitBy> by = ParseSplitBy(v);
            if (!by) {
                error = "--split-by takes code, letter or volume, not " + std::string(v);
                return false;
            }
            options.Split = *by;
            options.SplitByGiven = true;
        } else if (name == "--stats") {
            if (!file(v, "a file")) return false;
            options.Stats = std::string(v);
        } else if (name == "--stats-by") {
            if (!value(v)) return false;
            if (v != "code" && v != "name") {
                error = "--stats-by takes code or name, not " + std::string(v);
                return false;
            }
            options.StatsBy = v == "code" ? StatsKey::Code : StatsKey::Name;
            statsOptionGiven = true;
        } else if (name == "--stats-format") {
            if (!value(v)) return false;
            if (v != "tsv" && v != "json") {
                error = "--stats-format takes tsv or json, not " + std::string(v);
                return false;
            }
            options.StatsJson = v == "json";
            statsOptionGiven = true;
        } else if (name == "--stats-html") {
            if (!file(v, "a file")) return false;
            options.StatsHtml = std::string(v);
        } else if (name == "--lookup") {
            if (!value(v)) return false;
            options.Lookup = std::string(v);
        } else if (name == "--lookup-fen") {
            if (!value(v)) return false;
            options.LookupFen = std::string(v);
        } else if (name == "--json") {
            if (!flag()) return false;
            options.Json = true;
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    if (options.HaveIndexFolder && !options.MasterFiles.empty()) {
        error = "give --index or --master, not both";
        return false;
    }
    if (options.Settings.CodeTag == options.Settings.OpeningTag) {
        error = "the code tag and the opening tag cannot be the same tag";
        return false;
    }
    if (maxPliesGiven && options.Settings.Match != MatchRule::Position && !options.Lookup) {
        error = "--max-plies is for --match position";
        return false;
    }
    if (options.SplitByGiven && options.SplitFolder.empty()) {
        error = "--split-by needs --split DIR";
        return false;
    }
    if (options.Force && options.SplitFolder.empty()) {
        error = "--force is for --split DIR";
        return false;
    }
    if (statsOptionGiven && options.Stats.empty() && options.StatsHtml.empty()) {
        error = "--stats-by and --stats-format need --stats FILE or --stats-html FILE";
        return false;
    }
    if (options.Lookup && options.LookupFen) {
        error = "give --lookup or --lookup-fen, not both";
        return false;
    }
    if (options.Json && !options.Lookup && !options.LookupFen) {
        error = "--json is for --lookup and --lookup-fen";
        return false;
    }
    if (options.LookupFen && options.MatchGiven && options.Settings.Match == MatchRule::Ply) {
        error = "--lookup-fen looks a position up by position, not by ply";
        return false;
    }
    // The files written by one run must be different files.
    std::vector<std::pair<std::string_view, std::string>> written;
    if (!options.Output.empty() && options.Output != kStandardInputName)
        written.emplace_back("output", options.Output);
    if (!options.Report.empty()) written.emplace_back("report", options.Report);
    if (!options.Stats.empty()) written.emplace_back("statistics", options.Stats);
    if (!options.StatsHtml.empty()) written.emplace_back("statistics page", options.StatsHtml);
    for (std::size_t i = 0; i < written.size(); ++i) {
        for (std::size_t k = i + 1; k < written.size(); ++k) {
            if (written[i].second == written[k].second) {
                error = "the " + std::string(written[i].first) + " and the " + std::string(written[k].first) +
                        " cannot be the same file";
                return false;
            }
        }
    }
    if (options.Inputs.empty()) options.Inputs.emplace_back(kStandardInputName);
    return true;
}

std::string_view ClassifyHelp() {
    // The help's template: a line "{name}" stands for the table's lines of that option.
    static const std::string help = [] {
        std::string text;
        for (std::string_view rest = kHelp; !rest.empty();) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            if (line.starts_with("{") && line.ends_with("}")) {
                text += OptionHelp(OptionNamed(line.substr(1, line.size() - 2)));
            } else {
                text.append(line).append("\n");
            }
        }
        return text;
    }();
    return help;
}

std::string ClassifySummary(const BatchTally& tally, std::string_view indexName,
                            const std::vector<GamesWritten>& written) {
    const std::string name(kClassifyCommandName);
    std::string summary =
        name + ": " + Plural(tally.Games, "game", "games") + ": " + Grouped(tally.Classified) +
        " classified, " + Grouped(tally.NoMatch) + " no match, " + Grouped(tally.SetUpPosition) +
        " from a set-up position, " + Grouped(tally.NoMoves) + " without moves, " +
        Plural(tally.Variants, "variant", "variants") + ", " + Plural(tally.Errors, "error", "errors") + "\n";
    summary += name + ": codes " + Grouped(tally.Kept) + " kept, " + Grouped(tally.Changed) + " changed, " +
               Grouped(tally.Added) + " added; ";
    if (tally.WithOldCode == 0) {
        summary += "no game classified had a code of its own\n";
    } else {
        summary +=
            "existing codes agreeing on three characters: " + Percent(tally.Agreeing, tally.WithOldCode) +
            " (" + Grouped(tally.Agreeing) + " of " + Grouped(tally.WithOldCode) + ")\n";
    }
    if (!written.empty()) {
        summary += name + ": written:";
        for (std::size_t k = 0; k < written.size(); ++k) {
            summary +=
                (k == 0 ? " " : ", ") + Plural(written[k].Games, "game", "games") + " to " + written[k].To;
        }
        summary += "\n";
    }
    if (!indexName.empty()) summary += name + ": index: " + std::string(indexName) + "\n";
    if (tally.LineErrors > 0) {
        summary += name + ": " + Plural(tally.LineErrors, "time", "times") +
                   " an index line failed to replay: the index is damaged\n";
    }
    return summary;
}

int RunClassifyCommand(int argc, const char* const* argv, const ClassifyStreams& streams) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    ClassifyOptions options;
    std::string error;
    if (!ParseClassifyArguments(args, options, error)) return Fail(streams, error + " (see --help)");
    if (options.Help) {
        WriteAll(streams.Out, ClassifyHelp());
        return 0;
    }
    if (options.Version) {
        WriteAll(streams.Out, std::string(kClassifyCommandName) + " " + streams.Version + "\n");
        return 0;
    }
    try {
        if (options.Lookup || options.LookupFen) return RunLookup(options, streams);
    } catch (const ChessFault&) {
        return Fail(streams, "ended by an internal error");
    } catch (const std::bad_alloc&) {
        return Fail(streams, "out of memory");
    }
    // Each split file is open until the end, beside the inputs.
    RaiseOpenFileLimit(options.Inputs.size() + (options.SplitFolder.empty() ? 0 : kSplitFilesAllowed));
    OpenInputs inputs;
    if (!inputs.Open(options.Inputs, error)) return Fail(streams, error);
    const bool toFile = !options.Output.empty() && options.Output != kStandardInputName;
    RunFiles runFiles(options, inputs);
    if (!runFiles.NamesApart(options, toFile, error)) return Fail(streams, error);
    const bool toStandardOutput =
        !toFile && (options.SplitFolder.empty() || options.Output == kStandardInputName);
    if (toStandardOutput && !runFiles.StandardOutputApart(streams.Out, error)) return Fail(streams, error);
    // A split is never mixed with the files of an earlier one: with --force it replaces them all.
    const std::vector<std::string> earlierSplit =
        options.SplitFolder.empty() ? std::vector<std::string>() : PgnFilesIn(options.SplitFolder);
    if (!earlierSplit.empty() && !options.Force) {
        return Fail(streams, "the split folder " + options.SplitFolder +
                                 " already holds .pgn files: nothing written (--force replaces them)");
    }

    try {
        LoadedIndex loaded;
        const bool byPosition = options.Settings.Match == MatchRule::Position;
        BatchSettings settings = options.Settings;
        settings.CollectFacts = !options.Stats.empty() || !options.StatsHtml.empty();
        settings.LineMoves = !options.Report.empty();

        const bool split = !options.SplitFolder.empty();
        std::optional<FileReplacement> outputFile;
        std::optional<FileReplacement> reportFile;
        std::vector<FileReplacement*> files;  // put in place together
        if (toFile) {
            outputFile.emplace(options.Output);
            if (const int code = outputFile->Open(); code != 0) {
                return Fail(streams, "cannot create " + options.Output + ": " + std::strerror(code));
            }
            if (!runFiles.OpenedApart("the output", *outputFile, error, true)) return Fail(streams, error);
            files.push_back(&*outputFile);
        }
        if (!options.Report.empty()) {
            reportFile.emplace(options.Report);
            const int code = reportFile->Open();
            if (code == 0 && !runFiles.OpenedApart("the report", *reportFile, error))
                return Fail(streams, error);
            const int header =
                code != 0 || settings.Report == ReportFormat::Jsonl ? 0 : reportFile->Write(ReportHeader());
            if (code != 0 || header != 0) {
                return Fail(streams,
                            "cannot create " + options.Report + ": " + std::strerror(code ? code : header));
            }
            files.push_back(&*reportFile);
        }
        FdSink standardOutput(streams.Out);
        std::optional<ReplacementSink> outputSink;
        std::optional<ReplacementSink> reportSink;
        if (outputFile) outputSink.emplace(*outputFile);
        if (reportFile) reportSink.emplace(*reportFile);
        ByteSink* output = outputSink ? static_cast<ByteSink*>(&*outputSink) : &standardOutput;

        CodeNames codeNames;  // made with the index
        std::optional<GameOutputs> router;
        if (options.Selection || split || settings.CollectFacts) {
            GameOutputSettings routing;
            // With a split folder, the games go to standard output only when -o names it.
            routing.Output = split && !toFile && options.Output != kStandardInputName ? nullptr : output;
            routing.Selection = options.Selection;
            routing.Exclude = options.Exclude;
            routing.SplitFolder = options.SplitFolder;
            routing.Split = options.Split;
            routing.Stats = settings.CollectFacts;
            routing.Key = options.StatsBy;
            routing.Names = &codeNames;
            // A split file is named by its code: it must not be a file that the run reads.
            routing.Opened = [&runFiles](const FileReplacement& file, std::string& refusal) {
                return runFiles.OpenedApart("the split file", file, refusal);
            };
            router.emplace(std::move(routing));
        }

        BatchRun run;
        run.Inputs = options.Inputs;
        run.InputFds = inputs.Descriptors();
        run.Threads = RunThreads(options.Threads).value_or(1);
        run.Output = output;
        run.Router = router ? &*router : nullptr;
        settings.Descriptions = !options.Report.empty() || router.has_value();
        run.Report = reportSink ? &*reportSink : nullptr;
        if (!options.Quiet && ::isatty(streams.Err) == 1) {
            run.Progress = [&streams](const BatchProgress& progress) { DrawProgress(streams.Err, progress); };
        }
        // The index is made while the first games are read; the split folder once it is made.
        run.Prepare = [&](std::string& failure) {
            if (!LoadIndex(options, streams, !byPosition, byPosition, loaded, failure)) return false;
            TellLeftOut(options, streams, loaded, !byPosition);
            if (loaded.positions) settings.Positions = &*loaded.positions;
            if (settings.CollectFacts) {
                codeNames =
                    loaded.positions
                        ? CodeNames::Of(loaded.positions->Lines(), settings.Options.I, settings.VariationTags)
                        : CodeNames::Of(loaded.lines, settings.Options.I, settings.VariationTags);
            }
            if (split) {
                std::error_code ignored;
                std::filesystem::create_directories(options.SplitFolder, ignored);
                if (!std::filesystem::is_directory(options.SplitFolder)) {
                    failure = "cannot make the folder " + options.SplitFolder;
                    return false;
                }
            }
            return true;
        };
        // After the run the statistics are made; then every file, complete and checked, takes its place
        // with the others.
        std::optional<FileReplacement> statsFile;
        std::optional<FileReplacement> pageFile;
        const auto complete = [&](const BatchResult& ran, std::vector<FileReplacement*>& written,
                                  std::string& failure) {
            if (!ran.ok) {
                failure = router && !router->Refusal().empty() ? router->Refusal() : ran.error;
                return false;
            }
            if (router && settings.CollectFacts) {
                const std::vector<StatsRow> rows = router->StatsRows();
                const StatsKey key = options.StatsBy;
                const auto open = [&](std::optional<FileReplacement>& file, std::string_view role,
                                      const std::string& name, const std::string& text) {
                    file.emplace(name);
                    int code = file->Open();
                    if (code == 0 && !runFiles.OpenedApart(role, *file, failure)) return false;
                    if (code == 0) code = file->Write(text);
                    if (code != 0) {
                        failure = "cannot write " + name + ": " + std::strerror(code);
                        return false;
                    }
                    written.push_back(&*file);
                    return true;
                };
                if (!options.Stats.empty()) {
                    const std::string text = options.StatsJson ? StatsJson(rows, key) : StatsTsv(rows, key);
                    if (!open(statsFile, "the statistics", options.Stats, text)) return false;
                }
                if (!options.StatsHtml.empty()) {
                    const std::string title = "Openings of " + Joined(options.Inputs);
                    if (!open(pageFile, "the statistics page", options.StatsHtml,
                              StatsHtml(rows, key, title)))
                        return false;
                }
            }
            if (router) {
                for (FileReplacement* file : router->SplitFiles()) written.push_back(file);
            }
            return true;
        };
        const ClassifyRunResult ran = ClassifyRun(loaded.lines, settings, run, files, complete);
        if (!ran.Error.empty()) return Fail(streams, ran.Error);
        const BatchResult& result = ran.Batch;
        // The files of the earlier split that this one did not write, but a file that the run read.
        for (const std::string& old : earlierSplit) {
            const std::string path = (std::filesystem::path(options.SplitFolder) / old).string();
            if (router && router->WroteSplitFile(old)) continue;
            if (runFiles.Reads(path)) continue;
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                return Fail(streams, "cannot remove " + path + ": " + std::strerror(errno));
            }
        }
        if (!options.Quiet) {
            // Every game goes to the output unless a selection or a split routes them.
            std::vector<GamesWritten> written;
            const std::uint64_t routed = router ? router->GamesWritten() : result.tally.Games;
            if (!split || toFile || options.Output == kStandardInputName)
                written.push_back({routed, toFile ? options.Output : "standard output"});
            if (split) {
                written.push_back({routed, Plural(router->SplitFileCount(), "file", "files") + " in " +
                                               options.SplitFolder});
            }
            WriteAll(streams.Err, ClassifySummary(result.tally, loaded.name, written));
        }
    } catch (const ChessFault&) {
        return Fail(streams, "ended by an internal error");
    } catch (const std::bad_alloc&) {
        return Fail(streams, "out of memory");
    } catch (const std::exception& fault) {
        return Fail(streams, std::string("internal error: ") + fault.what());
    }
    return 0;
}

}  // namespace kelmarix
