// IndexSource.cpp
#include "batch/IndexSource.h"

#include "console/FileSystem.h"
#include "index/IndexBuild.h"
#include "index/IndexFiles.h"

namespace kelmarix {

void BuildLineIndex(Console& console, const MasterWorkRec& work, LineIndex& index) {
    index = LineIndex{};
    index.LineRecords = BuildLineRecords(console, work, index.LineTexts);
    index.LineCount = static_cast<int16_t>(index.LineTexts.size());
    // Kelmarix.NX1 is read back keeping 2500 characters of a line.
    for (std::string& line : index.LineTexts) {
        if (line.size() > kIndexLineReadChars) line.resize(kIndexLineReadChars);
    }
    BuildDepthTable(index);
    BuildPlyLookup(index);
}

bool LoadMasterIndex(Console& console, std::string_view fileName, const OpeningListReader& readList,
                     LineIndex& index, std::string& error) {
    const std::string name(fileName);
    const std::optional<std::string> content = ReadFileBytes(name);
    if (!content) {
        error = "cannot read the master " + name;
        return false;
    }
    MasterWorkRec work;
    std::optional<std::vector<MasterEntry>> listed;
    if (readList) listed = readList(console, *content);
    if (listed) {
        work.Entries = std::move(*listed);
        if (work.Entries.size() > static_cast<std::size_t>(kMaxMasterEntries)) {
            error = name + " gives more than " + std::to_string(kMaxMasterEntries) + " entries";
            return false;
        }
        work.EntryCount = static_cast<int16_t>(work.Entries.size());
    } else {
        LoadMasterEntries(console, MasterPhase::LineMaster, name, work);
    }
    if (work.EntryCount == 0) {
        error = name + " holds no entry to index";
        return false;
    }
    BuildLineIndex(console, work, index);
    return true;
}

bool HasIndexFiles(std::string_view folder) {
    return FileSizeOf(IndexPathIn(folder, kIndexTextFile)).has_value() ||
           FileSizeOf(IndexPathIn(folder, kIndexRecordFile)).has_value();
}

}  // namespace kelmarix
