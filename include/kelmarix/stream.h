// kelmarix/stream.h
// The classification of whole files on several threads. The games are read as they come (plain,
// gzip or zstd, of any size), classified side by side, and handed back in input order: to a callback
// with each game's result, and to an output sink as the bytes of the classified file. The results
// do not depend on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kelmarix/classifier.h"
#include "kelmarix/error.h"
#include "kelmarix/extension.h"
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
    int threads = 0;       // 0: one per core; else 1 to 1024
    bool withText = true;  // fill Result::text (false saves copying each game)
    OutputSink* output = nullptr;
    // Or a file for the classified games: written under a temporary name and put in place when the
    // run is complete (not when it fails or the callback stops it).
    std::string outputFile;
    Extension more{};  // what later minor releases add (kelmarix/extension.h)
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
    Extension more{};            // what later minor releases add (kelmarix/extension.h)
};

// Where the games come from when they are not in a file: the bytes that a file would hold (plain,
// gzip or zstd). Read is called from a thread of the run's own, one call at a time.
class KELMARIX_API InputSource {
  public:
    virtual ~InputSource();
    // Puts the next bytes into buffer, at most size of them; 0 at the end of the input. Throws to end
    // the run: the exception reaches the caller, and no output file is put in place.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Called in input order from the calling thread; false stops the run after this game.
using ResultCallback = std::function<bool(Result&& result)>;

// Throws Error unless threads is a number of threads that a run takes: 0 (one per core) or 1 to 1024.
// name is the number's name in the message.
KELMARIX_API void CheckThreads(int threads, const std::string& name = "threads");

// Classifies the games of a file ("-": standard input; a named pipe is read as it comes). Throws
// Error with the command's message when the file cannot be read, when options.threads is refused by
// CheckThreads, and for a file name (of the input or the output file) that holds a NUL byte; an
// exception of the callback or of the sink ends the run and reaches the caller.
KELMARIX_API Summary ClassifyFile(const Index& index, const std::string& fileName,
                                  const StreamOptions& options, const ResultCallback& each = {});
// The same for the games that input gives; name stands for it in messages. Returns once the run has
// ended and Read is called no more.
KELMARIX_API Summary ClassifyInput(const Index& index, InputSource& input, const std::string& name,
                                   const StreamOptions& options, const ResultCallback& each = {});

}  // namespace kelmarix
