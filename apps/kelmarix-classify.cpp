// kelmarix-classify.cpp
// Classifies the games of PGN files or standard input: kelmarix-classify [OPTION]... [FILE]...
#include <malloc.h>

#include "batch/ClassifyCommand.h"
#include "convert/ImportedEntries.h"
#include "files/SignalCleanup.h"

int main(int argc, char** argv) {
    // Each classifying thread's allocator arena is made with 8 MiB usable (the pad), about what a
    // thread comes to use: grown a few pages at a time, as by default, every step is an mprotect,
    // which holds up the page faults of every thread. The pad turns the allocator's sliding
    // thresholds off, so both are set: blocks under 4 MiB come from the arenas, and an arena gives
    // back its free top beyond 16 MiB.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    mallopt(M_TOP_PAD, 8 << 20);
    kelmarix::InstallSignalCleanup();
    kelmarix::ClassifyStreams streams;
    streams.ReadList = kelmarix::ImportedMasterEntries;
    streams.Version = KELMARIX_VERSION;
    return kelmarix::RunClassifyCommand(argc, argv, streams);
}
