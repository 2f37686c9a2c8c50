// IndexSource.cpp
#include "batch/IndexSource.h"

#include <algorithm>
#include <set>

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
    PrepareLineIndex(console, index);
}

bool ReadMasterEntries(Console& console, std::string_view fileName, const OpeningListReader& readList,
                       std::vector<MasterEntry>& entries, std::string& error) {
    const std::string name(fileName);
    const std::optional<std::string> content = ReadFileBytes(name);
    if (!content) {
        error = "cannot read the master " + name;
        return false;
    }
    std::optional<std::vector<MasterEntry>> listed;
    if (readList) listed = readList(console, *content);
    if (listed) {
        entries = std::move(*listed);
    } else {
        MasterWorkRec work;
        LoadMasterEntries(console, MasterPhase::LineMaster, name, work);
        entries = std::move(work.Entries);
        entries.resize(static_cast<std::size_t>(std::max<int16_t>(work.EntryCount, 0)));
    }
    if (entries.empty()) {
        error = name + " holds no entry to index";
        return false;
    }
    return true;
}

bool LoadMasterIndex(Console& console, const std::vector<std::string>& fileNames,
                     const OpeningListReader& readList, LineIndex& index, std::string& error) {
    MasterWorkRec work;
    std::set<std::string> moves;
    for (const std::string& name : fileNames) {
        std::vector<MasterEntry> entries;
        if (!ReadMasterEntries(console, name, readList, entries, error)) return false;
        // Repeats within one master stay, as Phase II keeps them; a later master's repeats go.
        std::vector<std::string> added;
        for (MasterEntry& entry : entries) {
            if (moves.contains(entry.EntryMoves)) continue;
            added.push_back(entry.EntryMoves);
            work.Entries.push_back(std::move(entry));
        }
        moves.insert(added.begin(), added.end());
        if (work.Entries.size() > static_cast<std::size_t>(kMaxMasterEntries)) {
            error = (fileNames.size() > 1 ? std::string("the masters give") : name + " gives") +
                    " more than " + std::to_string(kMaxMasterEntries) + " entries";
            return false;
        }
    }
    work.EntryCount = static_cast<int16_t>(work.Entries.size());
    BuildLineIndex(console, work, index);
    return true;
}

bool LoadMasterIndex(Console& console, std::string_view fileName, const OpeningListReader& readList,
                     LineIndex& index, std::string& error) {
    return LoadMasterIndex(console, std::vector<std::string>{std::string(fileName)}, readList, index, error);
}

bool HasIndexFiles(std::string_view folder) {
    return FileSizeOf(IndexPathIn(folder, kIndexTextFile)).has_value() ||
           FileSizeOf(IndexPathIn(folder, kIndexRecordFile)).has_value();
}

}  // namespace kelmarix
