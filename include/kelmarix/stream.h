// kelmarix/stream.h
// The classification of whole files on several threads. The games are read as they come (plain,
// gzip or zstd, of any size), classified side by side, and handed back in input order: to a callback
// with each game's result, and to an output sink as the bytes of the classified file. The results
// do not depend on the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kelmarix/classifier.h"
#include "kelmarix/error.h"
#include "kelmarix/index.h"
#include "kelmarix/version.h"

namespace kelmarix {

// Where the classified file goes.
class KELMARIX_API OutputSink {
  public:
    virtual ~OutputSink();
    // Takes the next bytes; throws to end the run (the exception reaches the caller).
    virtual void Write(std::string_view bytes) = 0;
};

struct StreamOptions {
    Options options;
    int threads = 0;       // 0: one per core
    bool withText = true;  // fill Result::text (false saves copying each game)
    OutputSink* output = nullptr;
    // Or a file for the classified games: written under a temporary name and put in place when the
    // run is complete (not when it fails or the callback stops it).
    std::string outputFile;
};

struct Summary {
    std::uint64_t games = 0;
    std::uint64_t classified = 0;  // matched, counting NoCode (BadHeaders is an error)
    std::uint64_t noMatch = 0;
    std::uint64_t setUpPosition = 0;
    std::uint64_t errors = 0;  // replay errors, bad headers, moves not read, not terminated, too long
    std::uint64_t kept = 0;    // code tags that stayed as they were
    std::uint64_t changed = 0;
    std::uint64_t added = 0;
    bool stopped = false;        // the callback returned false
    std::uint64_t variants = 0;  // games of another game than standard chess (Status::Variant)
};

// Called in input order from the calling thread; false stops the run after this game.
using ResultCallback = std::function<bool(Result&& result)>;

// Classifies the games of a file ("-": standard input; a named pipe is read as it comes). Throws
// Error with the command's message when the file cannot be read; an exception of the callback or
// of the sink ends the run and reaches the caller.
KELMARIX_API Summary ClassifyFile(const Index& index, const std::string& fileName,
                                  const StreamOptions& options, const ResultCallback& each = {});

}  // namespace kelmarix
