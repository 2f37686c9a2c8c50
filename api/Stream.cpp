// Stream.cpp
// Whole files through the run of kelmarix-classify (stream/ClassifyRun.h): its reader, threads and
// ordered output, with each game's outcome turned into a Result on the calling thread.
#include "kelmarix/stream.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "api/IndexData.h"
#include "api/Results.h"
#include "files/FileReplacement.h"
#include "stream/ClassifyRun.h"

namespace kelmarix {

// Runs a whole file through RunBatch and returns the counts, sending the classified games to a
// caller's sink or an output file and the outcomes to a callback. Exceptions of the sink or the
// callback are caught before they reach the runner, kept in one shared exception_ptr and thrown
// again after the run. The output file is opened before the run and committed after it, so a fault
// or an early stop skips the commit.
OutputSink::~OutputSink() = default;

namespace {

// The sink of the runner over the caller's; an exception of the caller's sink is kept for the caller
// and reported to the runner as a failed write.
class SinkBridge : public ByteSink {
  public:
    SinkBridge(OutputSink* sink, std::exception_ptr& fault) : sink_(sink), fault_(fault) {}
    int Write(std::string_view bytes) override {
        try {
            sink_->Write(bytes);
            return 0;
        } catch (...) {
            fault_ = std::current_exception();
            return EIO;
        }
    }

  private:
    OutputSink* sink_;
    std::exception_ptr& fault_;
};

// The feed of an input source into a pipe that the run reads as it reads a named pipe. The source is
// read on a thread of its own; a fault of the source ends the feed, and is rethrown by Finish, which
// the run calls before it puts anything in place.
class SourceFeed {
  public:
    explicit SourceFeed(InputSource& source) : source_(source) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw Error("cannot make a pipe for the input: " + std::string(std::strerror(errno)));
        }
        readEnd_ = ends[0];
        writeEnd_ = ends[1];
        try {
            thread_ = std::thread([this] { Feed(); });
        } catch (const std::system_error& failure) {
            ::close(readEnd_);
            ::close(writeEnd_);
            throw Error(std::string("cannot start a thread for the input: ") + failure.what());
        }
    }
    ~SourceFeed() { Close(); }
    SourceFeed(const SourceFeed&) = delete;
    SourceFeed& operator=(const SourceFeed&) = delete;

    int ReadEnd() const { return readEnd_; }

    // Ends the feed (a write to the closed pipe fails) and waits for it; the source's fault, if any,
    // is thrown.
    void Finish() {
        Close();
        if (fault_) std::rethrow_exception(fault_);
    }

  private:
    static constexpr std::size_t kFeedBytes = std::size_t{1} << 16;

    void Feed() {
        // A write to a pipe whose reader has gone fails with EPIPE rather than ending the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        std::string buffer(kFeedBytes, '\0');
        bool open = true;
        while (open) {
            std::size_t got = 0;
            try {
                got = source_.Read(buffer.data(), buffer.size());
            } catch (...) {
                fault_ = std::current_exception();
            }
            if (got == 0 || fault_) break;
            for (std::size_t at = 0; at < got && open;) {
                const ssize_t put = ::write(writeEnd_, buffer.data() + at, got - at);
                if (put < 0 && errno == EINTR) continue;
                open = put > 0;
                if (open) at += static_cast<std::size_t>(put);
                // EPIPE: the run has ended and reads no more. Any other failure would cut the input.
                if (put < 0 && errno != EPIPE) {
                    fault_ = std::make_exception_ptr(
                        Error("cannot pass the input on: " + std::string(std::strerror(errno))));
                }
            }
        }
        ::close(writeEnd_);
    }

    void Close() {
        if (readEnd_ < 0) return;
        ::close(readEnd_);
        readEnd_ = -1;
        if (thread_.joinable()) thread_.join();
    }

    InputSource& source_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::exception_ptr fault_;  // the feed thread's until it has ended
    std::thread thread_;
};

// The run of ClassifyFile and ClassifyInput over the input named name (fd: already open, or -1);
// inputEnded is called once the input is read no more, before anything is put in place.
Summary RunClassification(const Index& index, const std::string& name, int fd, const StreamOptions& options,
                          const ResultCallback& each, const std::function<void()>& inputEnded) {
    detail::CheckPathName(options.outputFile);
    CheckThreads(options.threads);
    const LineIndex& lines = detail::DataOf(index).index;
    const BatchSettings settings = detail::SettingsOf(options.options, detail::DataOf(index));
    std::exception_ptr fault;
    SinkBridge output(options.output, fault);

    std::optional<FileReplacement> file;
    std::optional<ReplacementSink> fileOutput;
    if (!options.outputFile.empty()) {
        if (options.output != nullptr) throw Error("give an output sink or an output file, not both");
        file.emplace(options.outputFile);
        if (const int code = file->Open(); code != 0) {
            throw Error("cannot create " + options.outputFile + ": " + std::strerror(code));
        }
        fileOutput.emplace(*file);
    }

    BatchRun run;
    run.Inputs = {name};
    if (fd >= 0) run.InputFds = {fd};
    run.Threads = RunThreads(options.threads).value_or(1);
    run.Output = options.output ? static_cast<ByteSink*>(&output) : fileOutput ? &*fileOutput : nullptr;
    if (each) {
        run.Games = [&](const GameOutcome& outcome, std::string_view bytes) {
            try {
                return each(detail::ResultOf(outcome, bytes, options.withText, options.options,
                                             detail::DataOf(index)));
            } catch (...) {
                fault = std::current_exception();
                return false;
            }
        };
    }
    std::vector<FileReplacement*> files;
    if (file) files.push_back(&*file);
    // The input is read no more once the runner has ended: a fault of the caller's source or sink is
    // the caller's, before the run's own error and before the file takes its place.
    const auto complete = [&](const BatchResult&, std::vector<FileReplacement*>&, std::string&) {
        if (inputEnded) inputEnded();
        if (fault) std::rethrow_exception(fault);
        return true;
    };
    const ClassifyRunResult ran = ClassifyRun(lines, settings, run, std::move(files), complete);
    if (!ran.Error.empty()) throw Error(ran.Error);
    const BatchResult& result = ran.Batch;

    Summary summary;
    const BatchTally& tally = result.tally;
    summary.games = tally.Games;
    summary.classified = tally.Classified;
    summary.noMatch = tally.NoMatch;
    summary.setUpPosition = tally.SetUpPosition;
    summary.variants = tally.Variants;
    summary.errors = tally.Errors;
    summary.kept = tally.Kept;
    summary.changed = tally.Changed;
    summary.added = tally.Added;
    summary.stopped = result.stopped;
    return summary;
}

}  // namespace

void CheckThreads(int threads, const std::string& name) {
    if (!RunThreads(threads)) throw Error(ThreadCountError(name, std::to_string(threads)));
}

InputSource::~InputSource() = default;

Summary ClassifyFile(const Index& index, const std::string& fileName, const StreamOptions& options,
                     const ResultCallback& each) {
    detail::CheckPathName(fileName);
    return RunClassification(index, fileName, -1, options, each, {});
}

Summary ClassifyInput(const Index& index, InputSource& input, const std::string& name,
                      const StreamOptions& options, const ResultCallback& each) {
    SourceFeed feed(input);
    return RunClassification(index, name, feed.ReadEnd(), options, each, [&] { feed.Finish(); });
}

}  // namespace kelmarix
