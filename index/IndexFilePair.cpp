// IndexFilePair.cpp
#include "index/IndexFilePair.h"

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "base/WorkShares.h"
#include "console/Termination.h"
#include "files/FileSystem.h"
#include "files/FolderLock.h"

namespace kelmarix {
namespace {

// Every line of Kelmarix.NX1 up to the end of the file, kept to 2500 characters; an empty file gives
// one empty line.
LoadStop ReadLineTexts(std::string_view folder, IndexFilePair& files) {
    TextLineReader file;
    if (!file.Open(IndexPathIn(folder, kIndexTextFile))) {
        return LoadStop::Ending(" Index file (1) from Phase II missing");
    }
    files.LineTexts.clear();
    std::string line;
    do {
        file.ReadLine(line, kIndexLineReadChars);
        // Line numbers are 16-bit; a file with more lines than that cannot pair with any record file.
        if (files.LineTexts.size() >= static_cast<std::size_t>(INT16_MAX)) break;
        files.LineTexts.push_back(line);
    } while (!file.AtEnd());
    file.Close();
    files.LineCount = static_cast<int16_t>(files.LineTexts.size());
    return {};
}

// One 126-byte record per index line, in file order; the file must end exactly after the last.
// The file is read, and decoded, before it is checked against the line texts, so that the two files
// can be read at once.
LoadStop CheckRecords(std::optional<LineRecordFile>& file, IndexFilePair& files) {
    if (!file) return LoadStop::Ending(" Index file (2) from Phase II missing");
    const LoadStop badIndex = LoadStop::Terminated("Bad index (2) ref: 4398");
    const std::size_t whole = file->records.size();
    for (int i = 1; i <= files.LineCount; ++i) {
        const std::size_t read = static_cast<std::size_t>(i);
        if (read > whole) return badIndex;
        const bool atEnd = read == whole && !file->partial;
        if (i < files.LineCount && atEnd) return LoadStop::Terminated("ndx1<>ndx2 ref: 4399");
        if (i == files.LineCount && !atEnd) return LoadStop::Terminated("ndx1<>ndx2 (2) ref: 4400");
    }
    // The loop ends only where the file does, after LineCount records.
    files.LineRecords = std::move(file->records);
    // A record whose depth or line number is out of range would lead matching outside the index.
    if (FirstUnusableRecord(files.LineRecords, files.LineCount) != 0) return badIndex;
    return {};
}

}  // namespace

IndexPairRead ReadIndexPair(std::string_view folder) {
    IndexPairRead read;
    // Phase II puts both files in place under the folder's lock, so that the pair read here is one
    // build's. Kelmarix.NX2 is read on a thread of its own while Kelmarix.NX1 is read here.
    FolderLock pair(folder, FolderLock::Kind::Shared);
    std::future<std::optional<LineRecordFile>> records =
        StartWork([path = IndexPathIn(folder, kIndexRecordFile)] { return ReadLineRecords(path); });
    if ((read.stop = ReadLineTexts(folder, read.files))) return read;
    read.linesRead = true;
    read.lineCount = read.files.LineCount;
    std::optional<LineRecordFile> recordFile = records.get();
    read.stop = CheckRecords(recordFile, read.files);
    return read;
}

void ReportIndexPairRead(Console& console, const IndexPairRead& read) {
    console.Write(" Loading index 1");
    console.NewLine();
    if (read.stop && !read.linesRead) EndRun(console, read.stop);
    console.NewLine();
    console.Write(" " + std::to_string(read.lineCount) + " index items read");
    console.NewLine();
    if (read.stop) EndRun(console, read.stop);
}

IndexFilePair ReadIndexFilePair(Console& console, std::string_view folder) {
    IndexPairRead read = ReadIndexPair(folder);
    ReportIndexPairRead(console, read);
    return std::move(read.files);
}

LoadStop ReadIndexFilePair(std::string_view folder, IndexFilePair& files) {
    IndexPairRead read = ReadIndexPair(folder);
    files = std::move(read.files);
    return std::move(read.stop);
}

}  // namespace kelmarix
