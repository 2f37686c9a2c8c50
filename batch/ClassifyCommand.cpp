// ClassifyCommand.cpp
#include "batch/ClassifyCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <thread>

#include "batch/BatchConsole.h"
#include "console/FileReplacement.h"
#include "console/MiscUnit.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

constexpr std::string_view kHelp = R"(Usage: kelmarix-classify [OPTION]... [FILE]...

Classifies the games of PGN files by their opening, as Phase III of kelmarix does: each game is
replayed, the master line that it follows to the deepest ply is found in the index, and the game gets
the line's code and opening tags. Every game is written out exactly as it was read (layout, comments,
line ends, bytes), except for the tag lines added or changed. Games that cannot be replayed, that
match no line or that start from a set-up position ([FEN]) are written unchanged.

FILE is a PGN file, plain or compressed with gzip or zstd (recognised by its first bytes); with no
FILE, or when FILE is -, standard input is read. Files of any size and games of any length are read.

Index (one of):
      --index DIR          read the index files Kelmarix.NX1 and Kelmarix.NX2 of DIR
      --master FILE        index FILE in memory, without writing any file: a Line Master, or an
                           ECO list that kelmarix-import reads (SCID ECO file, PGN ECO file,
                           tab-separated list with the header "eco name pgn")
                           Without either, the index files of the current folder are used, else
                           /usr/share/scid/data/scid.eco (Debian package scid-data).

Classification (the default is the Standard preset: assign missing, with the opening):
      --assign WHEN        missing: add the tags a game lacks, keep existing values (the default);
                           always: add missing tags and replace values that differ;
                           none: change nothing (with --report, a report of what would be assigned)
      --opening            handle the opening tag as well (the default)
      --code-only          handle the code tag only
      --ignore-line-codes  cut a line's code at its first "/" (C42/3 gives C42)
      --code-tag NAME      the tag of the code (default ECO; NIC, for example)
      --opening-tag NAME   the tag of the opening (default Opening)
      --hash               pre-check hashes in the condensed table (the same results)

Output:
  -o, --output FILE        write the games to FILE instead of standard output; FILE is written
                           under a temporary name and renamed when complete
      --report FILE        write a tab-separated report with a header line: game number, White,
                           Black, old code, new code, matched line, ply depth, status
  -j, --jobs N             classify on N threads (default: one per core); the output, report and
                           summary are the same for every N
  -q, --quiet              no progress and no summary on standard error (errors are still shown)
  -h, --help               show this text

While standard error is a terminal, a progress line shows the share of the input read, games per
second and games so far. At the end a summary is written to standard error: games, classified, no
match, set-up positions, errors, codes kept, changed and added, and the share of games whose existing
code agreed with the new one on its first three characters.

Exit status: 0 on success; 1 on a usage error, an unreadable file, a damaged index or any other error
(then no output file is left behind).
)";

constexpr std::string_view kNoIndex =
    "no index: give --index DIR (a folder with Kelmarix.NX1 and Kelmarix.NX2) or --master FILE (a Line "
    "Master or an ECO list), or install the Debian package scid-data";
constexpr std::size_t kProgressBarWidth = 30;

// ---- Arguments ----

bool ValidTagName(std::string_view name) {
    if (name.empty() || name.size() > kMaxClassifyTagName) return false;
    for (const char c : name) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool ParseThreads(std::string_view text, int& threads) {
    if (text.empty() || text.size() > 4 || !AllDigits(text)) return false;
    threads = std::stoi(std::string(text));
    return threads >= 1 && threads <= kMaxClassifyThreads;
}

// ---- Output ----

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

class FdSink : public ByteSink {
  public:
    explicit FdSink(int fd) : fd_(fd) {}
    int Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return errno;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return 0;
    }

  private:
    int fd_;
};

class ReplacementSink : public ByteSink {
  public:
    explicit ReplacementSink(FileReplacement& file) : file_(file) {}
    int Write(std::string_view bytes) override { return file_.Write(bytes); }

  private:
    FileReplacement& file_;
};

std::string Grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

std::string Percent(std::uint64_t part, std::uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", whole > 0 ? 100.0 * static_cast<double>(part) / whole : 0.0);
    return text;
}

// The progress line, redrawn in place; the last call clears it.
void DrawProgress(int fd, const BatchProgress& progress) {
    if (progress.Final) {
        WriteAll(fd, "\r\x1b[K");
        return;
    }
    std::string line = "\r";
    if (progress.BytesTotal && *progress.BytesTotal > 0) {
        const double share = std::min(1.0, static_cast<double>(progress.BytesRead) / *progress.BytesTotal);
        const std::size_t filled = static_cast<std::size_t>(share * kProgressBarWidth);
        line += "[" + std::string(filled, '#') + std::string(kProgressBarWidth - filled, '.') + "] ";
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d%%  ", static_cast<int>(share * 100));
        line += percent;
    }
    const double rate = progress.Seconds > 0 ? progress.Games / progress.Seconds : 0.0;
    line +=
        Grouped(static_cast<std::uint64_t>(rate)) + " games/s  " + Grouped(progress.Games) + " games\x1b[K";
    WriteAll(fd, line);
}

void Message(int fd, std::string_view text) {
    std::string line(kClassifyCommandName);
    line.append(": ").append(text).append("\n");
    WriteAll(fd, line);
}

int Fail(const ClassifyStreams& streams, std::string_view text) {
    Message(streams.Err, text);
    return 1;
}

// A file that can be opened for reading and is not a folder; else the reason.
bool CheckReadable(const std::string& name, std::string& error) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    if (folder) {
        error = "cannot read " + name + ": " + std::strerror(EISDIR);
        return false;
    }
    return true;
}

// ---- Index ----

// Loads the index that the options name; false with a one-line error.
bool LoadIndex(const ClassifyOptions& options, const ClassifyStreams& streams, LineIndex& index,
               std::string& error) {
    BatchConsole console;
    std::string place;
    try {
        if (options.HaveIndexFolder) {
            place = options.IndexFolder + ": ";
            if (!std::filesystem::is_directory(options.IndexFolder)) {
                error = "no folder " + options.IndexFolder;
                return false;
            }
            LoadLineIndex(console, options.IndexFolder, index);
        } else if (!options.MasterFile.empty()) {
            place = options.MasterFile + ": ";
            if (!CheckReadable(options.MasterFile, error)) return false;
            if (!LoadMasterIndex(console, options.MasterFile, streams.ReadList, index, error)) return false;
        } else if (HasIndexFiles("")) {
            LoadLineIndex(console, "", index);
        } else if (FileSizeOf(kDebianEcoList)) {
            place = std::string(kDebianEcoList) + ": ";
            if (!LoadMasterIndex(console, kDebianEcoList, streams.ReadList, index, error)) return false;
        } else {
            error = kNoIndex;
            return false;
        }
    } catch (const ProgramExit&) {
        const std::string reason = console.LastLine();
        error = place + (reason.empty() ? std::string("the index could not be loaded") : reason);
        return false;
    }
    if (options.HashOn) BuildCondensedTable(index);
    return true;
}

}  // namespace

bool ParseClassifyArguments(const std::vector<std::string_view>& args, ClassifyOptions& options,
                            std::string& error) {
    options = ClassifyOptions{};
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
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
        std::optional<std::string_view> attached;
        if (arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            if (equals != std::string_view::npos) {
                name = arg.substr(0, equals);
                attached = arg.substr(equals + 1);
            }
        } else if (arg.size() > 2) {
            name = arg.substr(0, 2);
            attached = arg.substr(2);
        }
        const auto value = [&](std::string_view& out) {
            if (attached) {
                out = *attached;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        const auto flag = [&] {
            if (!attached) return true;
            error = "option " + std::string(name) + " takes no value";
            return false;
        };
        std::string_view v;
        AssignOptions& assign = options.Settings.Options;
        if (name == "-h" || name == "--help") {
            if (!flag()) return false;
            options.Help = true;
        } else if (name == "-q" || name == "--quiet") {
            if (!flag()) return false;
            options.Quiet = true;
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
            options.MasterFile = std::string(v);
        } else if (name == "--assign") {
            if (!value(v)) return false;
            if (v == "missing") {
                assign.X = true;
                assign.Y = false;
            } else if (v == "always") {
                assign.X = false;
                assign.Y = true;
            } else if (v == "none") {
                assign.X = false;
                assign.Y = false;
            } else {
                error = "--assign takes missing, always or none, not " + std::string(v);
                return false;
            }
        } else if (name == "--opening") {
            if (!flag()) return false;
            assign.D = true;
        } else if (name == "--code-only") {
            if (!flag()) return false;
            assign.D = false;
        } else if (name == "--ignore-line-codes") {
            if (!flag()) return false;
            assign.I = true;
        } else if (name == "--code-tag" || name == "--opening-tag") {
            if (!value(v)) return false;
            if (!ValidTagName(v)) {
                error = std::string(name) + " takes a tag name of 1 to " +
                        std::to_string(kMaxClassifyTagName) + " letters, digits or underscores, not \"" +
                        std::string(v) + "\"";
                return false;
            }
            (name == "--code-tag" ? options.Settings.CodeTag : options.Settings.OpeningTag) = std::string(v);
        } else if (name == "--hash") {
            if (!flag()) return false;
            options.HashOn = true;
        } else if (name == "-o" || name == "--output") {
            if (!value(v)) return false;
            if (v.empty()) {
                error = std::string(name) + " needs a file";
                return false;
            }
            options.Output = std::string(v);
        } else if (name == "--report") {
            if (!value(v)) return false;
            if (v.empty() || v == kStandardInputName) {
                error = "--report needs a file";
                return false;
            }
            options.Report = std::string(v);
        } else if (name == "-j" || name == "--jobs") {
            if (!value(v)) return false;
            if (!ParseThreads(v, options.Threads)) {
                error = std::string(name) + " takes a number of threads from 1 to " +
                        std::to_string(kMaxClassifyThreads) + ", not \"" + std::string(v) + "\"";
                return false;
            }
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    if (options.HaveIndexFolder && !options.MasterFile.empty()) {
        error = "give --index or --master, not both";
        return false;
    }
    if (!options.Report.empty() && options.Report == options.Output) {
        error = "the output and the report cannot be the same file";
        return false;
    }
    if (options.Inputs.empty()) options.Inputs.emplace_back(kStandardInputName);
    return true;
}

std::string_view ClassifyHelp() {
    return kHelp;
}

std::string ClassifySummary(const BatchTally& tally) {
    std::string summary = std::string(kClassifyCommandName) + ": " + Grouped(tally.Games) +
                          " games: " + Grouped(tally.Classified) + " classified, " + Grouped(tally.NoMatch) +
                          " no match, " + Grouped(tally.SetUpPosition) + " from a set-up position, " +
                          Grouped(tally.Errors) + " errors\n";
    summary += std::string(kClassifyCommandName) + ": codes " + Grouped(tally.Kept) + " kept, " +
               Grouped(tally.Changed) + " changed, " + Grouped(tally.Added) +
               " added; existing codes agreeing on " +
               "three characters: " + Percent(tally.Agreeing, tally.WithOldCode) + " (" +
               Grouped(tally.Agreeing) + " of " + Grouped(tally.WithOldCode) + ")\n";
    if (tally.LineErrors > 0) {
        summary += std::string(kClassifyCommandName) + ": " + Grouped(tally.LineErrors) +
                   " times an index line failed to replay: the index is damaged\n";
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
        WriteAll(streams.Out, kHelp);
        return 0;
    }
    for (const std::string& input : options.Inputs) {
        if (input != kStandardInputName && !CheckReadable(input, error)) return Fail(streams, error);
    }

    try {
        LineIndex index;
        if (!LoadIndex(options, streams, index, error)) return Fail(streams, error);

        const bool toFile = !options.Output.empty() && options.Output != kStandardInputName;
        std::optional<FileReplacement> outputFile;
        std::optional<FileReplacement> reportFile;
        if (toFile) {
            outputFile.emplace(options.Output);
            if (const int code = outputFile->Open(); code != 0) {
                return Fail(streams, "cannot create " + options.Output + ": " + std::strerror(code));
            }
        }
        if (!options.Report.empty()) {
            reportFile.emplace(options.Report);
            const int code = reportFile->Open();
            if (code != 0 || reportFile->Write(ReportHeader()) != 0) {
                return Fail(streams,
                            "cannot create " + options.Report + ": " + std::strerror(code ? code : EIO));
            }
        }
        FdSink standardOutput(streams.Out);
        std::optional<ReplacementSink> outputSink;
        std::optional<ReplacementSink> reportSink;
        if (outputFile) outputSink.emplace(*outputFile);
        if (reportFile) reportSink.emplace(*reportFile);

        BatchRun run;
        run.Inputs = options.Inputs;
        run.Threads = options.Threads > 0
                          ? options.Threads
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        run.Output = outputSink ? static_cast<ByteSink*>(&*outputSink) : &standardOutput;
        run.Report = reportSink ? &*reportSink : nullptr;
        if (!options.Quiet && ::isatty(streams.Err) == 1) {
            run.Progress = [&streams](const BatchProgress& progress) { DrawProgress(streams.Err, progress); };
        }
        const BatchResult result = RunBatch(index, options.Settings, run);
        if (!result.ok) return Fail(streams, result.error);
        if (outputFile) {
            if (const int code = outputFile->Commit(); code != 0) {
                return Fail(streams, "cannot write " + options.Output + ": " + std::strerror(code));
            }
        }
        if (reportFile) {
            if (const int code = reportFile->Commit(); code != 0) {
                return Fail(streams, "cannot write " + options.Report + ": " + std::strerror(code));
            }
        }
        if (!options.Quiet) WriteAll(streams.Err, ClassifySummary(result.tally));
    } catch (const ProgramExit&) {
        return Fail(streams, "ended by an internal error");
    } catch (const std::bad_alloc&) {
        return Fail(streams, "out of memory");
    } catch (const std::exception& fault) {
        return Fail(streams, std::string("internal error: ") + fault.what());
    }
    return 0;
}

}  // namespace kelmarix
