// IndexFilePair.h
// The two index files of a folder read back as classification reads them, with its messages: the
// line texts of Kelmarix.NX1 and the records of Kelmarix.NX2 (an IndexFilePair), checked to pair with
// each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/LoadStop.h"
#include "console/Console.h"
#include "index/IndexFiles.h"

namespace kelmarix {

// Reads Kelmarix.NX1 and Kelmarix.NX2 of the folder (the working folder when empty) under the
// folder's shared lock, with the messages of Phase III. A missing file ends the run with
// " Index file (1) from Phase II missing" or " Index file (2) from Phase II missing"; records that do
// not pair with the lines end it with "Bad index (2) ref: 4398", "ndx1<>ndx2 ref: 4399" or
// "ndx1<>ndx2 (2) ref: 4400".
IndexFilePair ReadIndexFilePair(Console& console, std::string_view folder);
// That read without a console, its messages left for later: the pair, or the stop that ended it.
struct IndexPairRead {
    IndexFilePair files;
    LoadStop stop;
    bool linesRead = false;  // whether Kelmarix.NX1 was read before the stop
    int lineCount = 0;       // of Kelmarix.NX1, once read
};
IndexPairRead ReadIndexPair(std::string_view folder);
// The messages that ReadIndexFilePair(console, ...) shows for that read, ending the run at its stop.
void ReportIndexPairRead(Console& console, const IndexPairRead& read);
// The same read without a console or its messages: the stop that would end the run, or none with the
// pair in files.
LoadStop ReadIndexFilePair(std::string_view folder, IndexFilePair& files);

}  // namespace kelmarix
