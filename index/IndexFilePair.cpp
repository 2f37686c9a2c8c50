// IndexFilePair.cpp
#include "index/IndexFilePair.h"

#include <optional>

#include <string>
#include "console/FileSystem.h"
#include "console/FolderLock.h"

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
LoadStop ReadRecords(std::string_view folder, IndexFilePair& files) {
    const std::optional<std::string> bytes = ReadFileBytes(IndexPathIn(folder, kIndexRecordFile));
    if (!bytes) return LoadStop::Ending(" Index file (2) from Phase II missing");
    const LoadStop badIndex = LoadStop::Terminated("Bad index (2) ref: 4398");
    files.LineRecords.clear();
    files.LineRecords.reserve(files.LineCount);
    const std::string_view file(*bytes);
    std::size_t at = 0;
    for (int i = 1; i <= files.LineCount; ++i) {
        if (file.size() - at < kLineRecordSize) return badIndex;
        files.LineRecords.push_back(DecodeLineRecord(file.substr(at, kLineRecordSize)));
        at += kLineRecordSize;
        const bool atEnd = at == file.size();
        if (i < files.LineCount && atEnd) return LoadStop::Terminated("ndx1<>ndx2 ref: 4399");
        if (i == files.LineCount && !atEnd) return LoadStop::Terminated("ndx1<>ndx2 (2) ref: 4400");
    }
    // A record whose depth or line number is out of range would lead matching outside the index.
    if (FirstUnusableRecord(files.LineRecords, files.LineCount) != 0) return badIndex;
    return {};
}

}  // namespace

IndexFilePair ReadIndexFilePair(Console& console, std::string_view folder) {
    IndexFilePair files;
    // Phase II puts both files in place under the folder's lock, so that the pair read here is one
    // build's.
    FolderLock pair(folder, FolderLock::Kind::Shared);
    console.Write(" Loading index 1");
    console.NewLine();
    if (const LoadStop stop = ReadLineTexts(folder, files)) EndRun(console, stop);
    console.NewLine();
    console.Write(" " + std::to_string(files.LineCount) + " index items read");
    console.NewLine();
    if (const LoadStop stop = ReadRecords(folder, files)) EndRun(console, stop);
    return files;
}

LoadStop ReadIndexFilePair(std::string_view folder, IndexFilePair& files) {
    FolderLock pair(folder, FolderLock::Kind::Shared);
    if (LoadStop stop = ReadLineTexts(folder, files)) return stop;
    return ReadRecords(folder, files);
}

}  // namespace kelmarix
