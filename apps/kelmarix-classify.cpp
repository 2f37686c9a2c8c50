// kelmarix-classify.cpp
// Classifies the games of PGN files or standard input: kelmarix-classify [OPTION]... [FILE]...
#include "batch/ClassifyCommand.h"
#include "console/SignalCleanup.h"
#include "convert/ImportedEntries.h"

int main(int argc, char** argv) {
    kelmarix::InstallSignalCleanup();
    kelmarix::ClassifyStreams streams;
    streams.ReadList = kelmarix::ImportedMasterEntries;
    streams.Version = KELMARIX_VERSION;
    return kelmarix::RunClassifyCommand(argc, argv, streams);
}
