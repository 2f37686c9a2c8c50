// ClassifyRun.h
// A whole classification run with its output files: the games run through the batch runner, and the
// files that the run wrote put in place together once it has ended well, none of them otherwise. The
// command and the library's file runs go this one way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "classify/LineIndex.h"
#include "files/FileReplacement.h"
#include "stream/BatchRunner.h"
#include "stream/GameClassifier.h"

namespace kelmarix {

// Called once the runner has ended, with its result, before a file is put in place: may add the files
// that are made from the run (statistics, split files) to files, or end the run with a message in
// error by returning false. Nothing is put in place after a failed or stopped run whatever it returns.
using RunCompletion =
    std::function<bool(const BatchResult& result, std::vector<FileReplacement*>& files, std::string& error)>;

struct ClassifyRunResult {
    BatchResult Batch;
    // Empty when the run ended well and its files are in place; otherwise the completion's message,
    // the runner's error, or why the files could not be put in place.
    std::string Error;
};

// Runs the games of run against the index and puts files (the output and report files that run writes
// to, open) in place, together with those that complete adds.
ClassifyRunResult ClassifyRun(const LineIndex& index, const BatchSettings& settings, const BatchRun& run,
                              std::vector<FileReplacement*> files, const RunCompletion& complete = {});

// Puts the files in place, all or none: empty, or "cannot write A, B and C: " and the reason.
std::string CommitRunFiles(const std::vector<FileReplacement*>& files);

}  // namespace kelmarix
