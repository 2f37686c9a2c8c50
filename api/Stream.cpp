// Stream.cpp
// Whole files through the batch runner of kelmarix-classify: its reader, threads and ordered output,
// with each game's outcome turned into a Result on the calling thread.
#include "kelmarix/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "api/IndexData.h"
#include "api/Results.h"
#include "console/FileReplacement.h"

namespace kelmarix {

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

}  // namespace

Summary ClassifyFile(const Index& index, const std::string& fileName, const StreamOptions& options,
                     const ResultCallback& each) {
    const LineIndex& lines = index.Data().index;
    const BatchSettings settings = detail::SettingsOf(options.options, index.Data());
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
    run.Inputs = {fileName};
    run.Threads = options.threads > 0 ? options.threads
                                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    run.Output = options.output ? static_cast<ByteSink*>(&output) : fileOutput ? &*fileOutput : nullptr;
    if (each) {
        run.Games = [&](const GameOutcome& outcome, std::string_view bytes) {
            try {
                GameOutcome copy = outcome;
                return each(detail::ResultOf(std::move(copy), bytes, options.withText));
            } catch (...) {
                fault = std::current_exception();
                return false;
            }
        };
    }
    const BatchResult result = RunBatch(lines, settings, run);
    if (fault) std::rethrow_exception(fault);
    if (!result.ok) throw Error(result.error);
    if (file && !result.stopped) {
        if (const int code = file->Commit(); code != 0) {
            throw Error("cannot write " + options.outputFile + ": " + std::strerror(code));
        }
    }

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

}  // namespace kelmarix
