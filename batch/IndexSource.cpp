// IndexSource.cpp
#include "batch/IndexSource.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "batch/BatchConsole.h"
#include "batch/PgnStream.h"
#include "console/FileSystem.h"
#include "console/Termination.h"
#include "convert/ImportedEntries.h"
#include "convert/OpeningLists.h"
#include "index/IndexBuild.h"
#include "index/IndexFiles.h"

namespace kelmarix {

// Fills a LineIndex, or a list of opening lines, from an index folder or from master files. For a
// master, the opening list reader is tried first and a Line Master is read when it declines the
// content; the entries then go through BuildLineIndex, unless the import already made an index.
// The loads that report through an error string put the file or folder in front of a stop's own
// line. A LoadStop that tests true means the load ended early, and the index may then be partly
// filled.
LoadStop LoadIndexFolder(std::string_view folder, LineIndex& index) {
    IndexFilePair files;
    if (LoadStop stop = ReadIndexFilePair(folder, files)) return stop;
    PrepareLineIndex(index, std::move(files));
    if (index.Positions.fault) return LoadStop::Terminated(index.Positions.fault.message);
    return {};
}

void BuildLineIndex(Console& console, const MasterWorkRec& work, LineIndex& index) {
    if (const LoadStop stop = BuildLineIndex(work, index)) EndRun(console, stop);
}

// Replaces whatever the index held, so nothing of an earlier load remains. The work's EntryCount
// must be set along with its Entries before the call.
LoadStop BuildLineIndex(const MasterWorkRec& work, LineIndex& index) {
    index = LineIndex{};
    if (LoadStop stop = BuildLineRecords(work, index.LineTexts, index.LineRecords)) return stop;
    index.LineCount = static_cast<int16_t>(index.LineTexts.size());
    // Kelmarix.NX1 is read back keeping 2500 characters of a line.
    for (std::string& line : index.LineTexts) {
        // Cutting here gives an index built in memory the same line texts as one read back from
        // its files: a line of 2600 characters loses its last 100. It has to come before
        // PrepareLineIndex, which works on the index as it then stands.
        if (line.size() > kIndexLineReadChars) line.resize(kIndexLineReadChars);
    }
    PrepareLineIndex(index);
    // PrepareLineIndex returns nothing; its failure is found only in the fault it leaves with the
    // positions.
    if (index.Positions.fault) return LoadStop::Terminated(index.Positions.fault.message);
    return {};
}

std::optional<bool> LoadListIndex(Console& console, std::string_view name, std::string_view content,
                                  const OpeningListReader& readList, LineIndex& index, std::string& error) {
    if (!readList) return std::nullopt;
    std::optional<std::vector<MasterEntry>> listed = readList(console, content);
    if (!listed) return std::nullopt;
    MasterWorkRec work;
    work.Entries = std::move(*listed);
    if (work.Entries.size() > static_cast<std::size_t>(kMaxMasterEntries)) {
        error = std::string(name) + " gives more than " + std::to_string(kMaxMasterEntries) + " entries";
        return false;
    }
    work.EntryCount = static_cast<int16_t>(work.Entries.size());
    if (work.EntryCount == 0) {
        error = std::string(name) + " holds no entry to index";
        return false;
    }
    BuildLineIndex(console, work, index);
    return true;
}

bool LoadMasterIndex(Console& console, std::string_view fileName, const OpeningListReader& readList,
                     LineIndex& index, std::string& error) {
    const std::string name(fileName);
    const std::optional<std::string> content = ReadFileBytes(name);
    if (!content) {
        error = "cannot read the master " + name;
        return false;
    }
    const std::optional<bool> listed = LoadListIndex(console, name, *content, readList, index, error);
    if (listed) return *listed;
    MasterWorkRec work;
    LoadMasterEntries(console, MasterPhase::LineMaster, name, work);
    if (work.EntryCount == 0) {
        error = name + " holds no entry to index";
        return false;
    }
    BuildLineIndex(console, work, index);
    return true;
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

OpeningListReader ListReaderOf(CodeForm form) {
    return [form](Console& console, std::string_view content) {
        return ImportedMasterEntriesOf(console, content, form);
    };
}

bool ReadPositionLines(Console& console, const std::string& fileName, CodeForm form,
                       std::vector<OpeningLine>& lines, std::string& error) {
    const std::optional<std::string> content = ReadFileBytes(fileName);
    if (!content) {
        error = "cannot read the master " + fileName;
        return false;
    }
    if (std::optional<std::vector<OpeningLine>> listed = ReadOpeningLines(*content, form)) {
        lines = std::move(*listed);
    } else {
        MasterWorkRec work;
        if (!ReadMasterEntries(console, fileName, nullptr, work.Entries, error)) return false;
        work.EntryCount = static_cast<int16_t>(std::min<std::size_t>(work.Entries.size(), kMaxMasterEntries));
        LineIndex index;
        BuildLineIndex(console, work, index);
        lines = OpeningLinesOf(index, false);
    }
    if (lines.empty()) {
        error = fileName + " holds no entry to index";
        return false;
    }
    return true;
}

bool HasIndexFiles(std::string_view folder) {
    // Either file is enough, so a folder with only one of the pair also gives true.
    return FileSizeOf(IndexPathIn(folder, kIndexTextFile)).has_value() ||
           FileSizeOf(IndexPathIn(folder, kIndexRecordFile)).has_value();
}

namespace {

// Runs a load on a console of its own; a route that ends the run gives "place: " and its last line.
template <typename Load>
bool WithoutDialogue(const std::string& place, std::string& error, Load load) {
    BatchConsole console;
    try {
        return load(console);
    } catch (const ProgramExit&) {
        const std::string reason = console.LastLine();
        error = place + (reason.empty() ? std::string("the index could not be loaded") : reason);
        return false;
    } catch (const ChessFault& raised) {
        error = place + "Terminating Error: " + raised.fault.message;
        return false;
    }
}

}  // namespace

bool LoadFolderIndex(std::string_view folder, LineIndex& index, std::string& error) {
    const std::string name(folder);
    // An empty name skips the check, since is_directory is false for an empty path, and the error
    // below then carries no folder in front.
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

std::optional<bool> LoadListIndex(std::string_view name, std::string_view content,
                                  const OpeningListReader& readList, LineIndex& index, std::string& error) {
    std::optional<bool> listed;
    const bool ok = WithoutDialogue(std::string(name) + ": ", error, [&](Console& console) {
        listed = LoadListIndex(console, name, content, readList, index, error);
        return listed.value_or(true);
    });
    return ok ? listed : std::optional<bool>(false);
}

bool LoadMasterFileIndex(std::string_view fileName, const OpeningListReader& readList, LineIndex& index,
                         std::string& error) {
    const std::string name(fileName);
    if (!CheckReadable(name, error)) return false;
    return WithoutDialogue(name + ": ", error, [&](Console& console) {
        return LoadMasterIndex(console, name, readList, index, error);
    });
}

bool LoadMasterFileIndex(const std::vector<std::string>& fileNames, const OpeningListReader& readList,
                         LineIndex& index, std::string& error) {
    if (fileNames.empty()) {
        error = "no master given";
        return false;
    }
    std::string place;
    for (const std::string& name : fileNames) {
        if (!CheckReadable(name, error)) return false;
        place += (place.empty() ? "" : ", ") + name;
    }
    return WithoutDialogue(place + ": ", error, [&](Console& console) {
        return LoadMasterIndex(console, fileNames, readList, index, error);
    });
}

bool LoadPositionLines(const std::vector<std::string>& fileNames, CodeForm form,
                       std::vector<OpeningLine>& lines, std::string& error) {
    for (const std::string& name : fileNames) {
        std::vector<OpeningLine> more;
        const bool read = WithoutDialogue(name + ": ", error, [&](Console& console) {
            return ReadPositionLines(console, name, form, more, error);
        });
        if (!read) return false;
        MergeOpeningLines(lines, std::move(more));
    }
    return true;
}

}  // namespace kelmarix
