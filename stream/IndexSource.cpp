// IndexSource.cpp
#include "stream/IndexSource.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "convert/ImportedEntries.h"
#include "convert/OpeningLists.h"
#include "files/FileSystem.h"
#include "index/IndexBuild.h"
#include "index/IndexFilePair.h"
#include "index/IndexFiles.h"
#include "stream/PgnStream.h"

namespace kelmarix {

LoadStop LoadIndexFolder(std::string_view folder, LineIndex& index) {
    IndexFilePair files;
    if (LoadStop stop = ReadIndexFilePair(folder, files)) return stop;
    PrepareLineIndex(index, std::move(files));
    if (index.Positions.fault) return LoadStop::Terminated(index.Positions.fault.message);
    return {};
}

LoadStop BuildLineIndex(const MasterWorkRec& work, LineIndex& index) {
    index = LineIndex{};
    if (LoadStop stop = BuildLineRecords(work, index.LineTexts, index.LineRecords)) return stop;
    index.LineCount = static_cast<int16_t>(index.LineTexts.size());
    // Kelmarix.NX1 is read back keeping 2500 characters of a line.
    for (std::string& line : index.LineTexts) {
        if (line.size() > kIndexLineReadChars) line.resize(kIndexLineReadChars);
    }
    PrepareLineIndex(index);
    if (index.Positions.fault) return LoadStop::Terminated(index.Positions.fault.message);
    return {};
}

namespace {

// The error of a load that a stop ended: the place, then the line the window would show last.
bool Stopped(std::string_view place, const LoadStop& stop, std::string& error) {
    error = std::string(place) + ": " + stop.Line();
    return false;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The entries of one master file: a Line Master, or through readList an opening list. False with a
// one-line error when the file cannot be read or holds no entry, or with the stop that ended it.
bool ReadMasterEntries(const std::string& name, const OpeningListReader& readList,
                       std::vector<MasterEntry>& entries, std::string& error, LoadStop& stop,
                       std::optional<LineIndex>* built = nullptr,
                       std::vector<MasterEntry>* unreduced = nullptr) {
    const std::optional<std::string> content = ReadFileBytes(name);
    if (!content) {
        error = "cannot read the master " + name;
        return false;
    }
    std::optional<ImportedEntries> listed;
    if (readList) listed = readList(*content);
    if (listed) {
        if (listed->stop) {
            stop = std::move(listed->stop);
            return false;
        }
        entries = std::move(listed->entries);
        if (built) *built = std::move(listed->index);
        if (unreduced) *unreduced = std::move(listed->unreduced);
    } else {
        MasterWorkRec work;
        if ((stop = ReadMasterFile(MasterPhase::LineMaster, name, work))) return false;
        entries = std::move(work.Entries);
        entries.resize(static_cast<std::size_t>(std::max<int16_t>(work.EntryCount, 0)));
    }
    if (entries.empty()) {
        error = name + " holds no entry to index";
        return false;
    }
    return true;
}

}  // namespace

std::optional<bool> LoadListIndex(std::string_view name, std::string_view content,
                                  const OpeningListReader& readList, LineIndex& index, std::string& error) {
    if (!readList) return std::nullopt;
    std::optional<ImportedEntries> listed = readList(content);
    if (!listed) return std::nullopt;
    if (listed->stop) return Stopped(name, listed->stop, error);
    MasterWorkRec work;
    work.Entries = std::move(listed->entries);
    if (work.Entries.size() > static_cast<std::size_t>(kMaxMasterEntries)) {
        error = std::string(name) + " gives more than " + std::to_string(kMaxMasterEntries) + " entries";
        return false;
    }
    work.EntryCount = static_cast<int16_t>(work.Entries.size());
    if (work.EntryCount == 0) {
        error = std::string(name) + " holds no entry to index";
        return false;
    }
    if (listed->index) {
        index = std::move(*listed->index);
        return true;
    }
    if (const LoadStop stop = BuildLineIndex(work, index)) return Stopped(name, stop, error);
    return true;
}

bool LoadMasterIndex(std::string_view fileName, const OpeningListReader& readList, LineIndex& index,
                     std::string& error) {
    const std::string name(fileName);
    const std::optional<std::string> content = ReadFileBytes(name);
    if (!content) {
        error = "cannot read the master " + name;
        return false;
    }
    const std::optional<bool> listed = LoadListIndex(name, *content, readList, index, error);
    if (listed) return *listed;
    MasterWorkRec work;
    if (const LoadStop stop = ReadMasterFile(MasterPhase::LineMaster, name, work)) {
        return Stopped(name, stop, error);
    }
    if (work.EntryCount == 0) {
        error = name + " holds no entry to index";
        return false;
    }
    if (const LoadStop stop = BuildLineIndex(work, index)) return Stopped(name, stop, error);
    return true;
}

bool LoadMasterIndex(const std::vector<std::string>& fileNames, const OpeningListReader& readList,
                     LineIndex& index, std::string& error, std::size_t* leftOut) {
    const std::string place = Joined(fileNames);
    if (leftOut) *leftOut = 0;
    MasterWorkRec work;
    std::set<std::string> moves;
    for (std::size_t f = 0; f < fileNames.size(); ++f) {
        const std::string& name = fileNames[f];
        std::vector<MasterEntry> entries;
        std::vector<MasterEntry> unreduced;
        LoadStop stop;
        std::optional<LineIndex> built;
        if (!ReadMasterEntries(name, readList, entries, error, stop, &built, &unreduced)) {
            return stop ? Stopped(place, stop, error) : false;
        }
        // A single list that the import indexed on its way (reduced to the limit) needs no build of
        // its own.
        if (fileNames.size() == 1 && built && entries.size() <= static_cast<std::size_t>(kMaxMasterEntries)) {
            if (leftOut && !unreduced.empty()) *leftOut = unreduced.size() - entries.size();
            index = std::move(*built);
            return true;
        }
        // Merged lists are reduced together, each taken whole.
        if (!unreduced.empty()) entries = std::move(unreduced);
        // Repeats within one master stay, as Phase II keeps them; a later master's repeats go. The
        // moves of the last master are compared with those before it, but kept for none after it.
        const bool last = f + 1 == fileNames.size();
        std::vector<std::string> added;
        for (MasterEntry& entry : entries) {
            if (!moves.empty() && moves.contains(entry.EntryMoves)) continue;
            if (!last) added.push_back(entry.EntryMoves);
            work.Entries.push_back(std::move(entry));
        }
        moves.insert(added.begin(), added.end());
    }
    if (work.Entries.size() > static_cast<std::size_t>(kMaxMasterEntries)) {
        std::vector<MasterLine> lines;
        lines.reserve(work.Entries.size());
        for (MasterEntry& entry : work.Entries)
            lines.push_back({std::move(entry.EntryHead), std::move(entry.EntryMoves)});
        const std::size_t count = lines.size();
        std::optional<LineIndex> built;
        ReducedLines reduced = ReduceMasterLines(std::move(lines), kMaxMasterEntries, &built);
        if (reduced.stop) return Stopped(place, reduced.stop, error);
        if (leftOut) *leftOut = count - reduced.kept.size();
        if (built) {
            index = std::move(*built);
            return true;
        }
        work.Entries.clear();
        for (MasterLine& line : reduced.kept)
            work.Entries.push_back({std::move(line.head), std::move(line.notation)});
    }
    work.EntryCount = static_cast<int16_t>(work.Entries.size());
    if (const LoadStop stop = BuildLineIndex(work, index)) return Stopped(place, stop, error);
    return true;
}

OpeningListReader ListReaderOf(CodeForm form) {
    return [form](std::string_view content) { return ImportedMasterEntriesOf(content, form); };
}

bool ReadPositionLines(const std::string& fileName, CodeForm form, std::vector<OpeningLine>& lines,
                       std::string& error) {
    const std::optional<std::string> content = ReadFileBytes(fileName);
    if (!content) {
        error = "cannot read the master " + fileName;
        return false;
    }
    if (std::optional<std::vector<OpeningLine>> listed = ReadOpeningLines(*content, form)) {
        lines = std::move(*listed);
    } else {
        MasterWorkRec work;
        LoadStop stop;
        if (!ReadMasterEntries(fileName, nullptr, work.Entries, error, stop)) {
            return stop ? Stopped(fileName, stop, error) : false;
        }
        work.EntryCount = static_cast<int16_t>(std::min<std::size_t>(work.Entries.size(), kMaxMasterEntries));
        LineIndex index;
        if (const LoadStop built = BuildLineIndex(work, index)) return Stopped(fileName, built, error);
        lines = OpeningLinesOf(index, false);
    }
    if (lines.empty()) {
        error = fileName + " holds no entry to index";
        return false;
    }
    return true;
}

bool HasIndexFiles(std::string_view folder) {
    return FileSizeOf(IndexPathIn(folder, kIndexTextFile)).has_value() ||
           FileSizeOf(IndexPathIn(folder, kIndexRecordFile)).has_value();
}

bool LoadFolderIndex(std::string_view folder, LineIndex& index, std::string& error) {
    const std::string name(folder);
    if (!name.empty() && !std::filesystem::is_directory(name)) {
        error = "no folder " + name;
        return false;
    }
    if (const LoadStop stop = LoadIndexFolder(name, index)) {
        error = (name.empty() ? std::string() : name + ": ") + stop.Line();
        return false;
    }
    return true;
}

bool LoadMasterFileIndex(std::string_view fileName, const OpeningListReader& readList, LineIndex& index,
                         std::string& error) {
    const std::string name(fileName);
    if (!CheckReadable(name, error)) return false;
    return LoadMasterIndex(name, readList, index, error);
}

bool LoadMasterFileIndex(const std::vector<std::string>& fileNames, const OpeningListReader& readList,
                         LineIndex& index, std::string& error) {
    if (fileNames.empty()) {
        error = "no master given";
        return false;
    }
    for (const std::string& name : fileNames) {
        if (!CheckReadable(name, error)) return false;
    }
    return LoadMasterIndex(fileNames, readList, index, error);
}

bool LoadPositionLines(const std::vector<std::string>& fileNames, CodeForm form,
                       std::vector<OpeningLine>& lines, std::string& error) {
    for (const std::string& name : fileNames) {
        std::vector<OpeningLine> more;
        if (!ReadPositionLines(name, form, more, error)) return false;
        MergeOpeningLines(lines, std::move(more));
    }
    return true;
}

}  // namespace kelmarix
