// ClassifyRun.cpp
#include "stream/ClassifyRun.h"

#include <cstring>
#include <span>

namespace kelmarix {

std::string CommitRunFiles(const std::vector<FileReplacement*>& files) {
    if (files.empty()) return {};
    const int code = files.size() == 1 ? files.front()->Commit() : CommitTogether(std::span(files));
    if (code == 0) return {};
    std::string names;
    for (std::size_t k = 0; k < files.size(); ++k) {
        names += (k == 0 ? "" : k + 1 == files.size() ? " and " : ", ") + files[k]->Target();
    }
    return "cannot write " + names + ": " + std::strerror(code);
}

ClassifyRunResult ClassifyRun(const LineIndex& index, const BatchSettings& settings, const BatchRun& run,
                              std::vector<FileReplacement*> files, const RunCompletion& complete) {
    ClassifyRunResult outcome;
    outcome.Batch = RunBatch(index, settings, run);
    if (complete && !complete(outcome.Batch, files, outcome.Error)) return outcome;
    if (!outcome.Batch.ok) {
        outcome.Error = outcome.Batch.error;
        return outcome;
    }
    if (!outcome.Batch.stopped) outcome.Error = CommitRunFiles(files);
    return outcome;
}

}  // namespace kelmarix
