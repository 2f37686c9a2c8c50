// Index.cpp
// The index sources of the batch command, without its console: a folder's index files, a Line Master
// or ECO list file, or such a text in memory.
#include "kelmarix/index.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "api/IndexData.h"
#include "base/Fault.h"
#include "convert/OpeningLists.h"
#include "stream/IndexSource.h"

namespace kelmarix {

namespace {

// Loads opening lines from a folder, from master files or from a text into a fresh IndexData, and
// hands it to an Index through a shared pointer. A reader's failure is thrown as Error; on success
// the loaders end in Finished, which adds the optional hash table. The source is remembered in
// masters or listText, since the position index is built later, on the first request for it, and
// may need more than the loaded lines.
constexpr std::string_view kTextName = "text";

std::shared_ptr<detail::IndexData> NewData() {
    return std::make_shared<detail::IndexData>();
}

// The end of every source: the options that apply to the loaded lines.
Index Finished(std::shared_ptr<detail::IndexData> data, const IndexOptions& options) {
    if (options.hash) BuildCondensedTable(data->index);
    return detail::IndexAccess::Made(std::move(data));
}

// Replaces every occurrence of from in text by to.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A Line Master in memory goes through the Line Master reader, which reads files: the text is given
// to it in a temporary file of its own, removed at once. The messages name the text, not the file.
void LoadLineMasterText(std::string_view text, LineIndex& index) {
    // mkstemp rewrites the X characters in place, so path names the real file from there on.
    std::string path = (std::filesystem::temp_directory_path() / "kelmarix-master-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw Error("cannot make a temporary file for the text: " + std::string(std::strerror(errno)));
    bool written = true;
    // One write may take fewer bytes than it was given: of 10,000 bytes with 4,096 taken, the next
    // call starts at byte 4,096. An empty text skips the loop and leaves an empty file.
    for (std::size_t at = 0; at < text.size() && written;) {
        const ssize_t put = ::write(fd, text.data() + at, text.size() - at);
        written = put > 0;
        if (written) at += static_cast<std::size_t>(put);
    }
    // close stands first in the condition, so the descriptor is closed even after a failed write,
    // and a failing close counts as a failed write.
    written = ::close(fd) == 0 && written;
    std::string error;
    const bool loaded = written && LoadMasterFileIndex(path, {}, index, error);
    // The file goes before either of the errors below is thrown, so neither leaves it behind.
    std::filesystem::remove(path);
    if (!written) throw Error("cannot write a temporary file for the text");
    if (!loaded) throw Error(Replaced(error, path, kTextName));
}

// The moves of a line as one key.
std::string MovesKey(const std::vector<std::string>& moves) {
    std::string key;
    for (const std::string& move : moves) key.append(move).push_back(' ');
    return key;
}

}  // namespace

void detail::CheckPathName(const std::string& name) {
    if (name.find('\0') != std::string::npos) throw Error("a file name cannot hold a NUL byte");
}

const PositionIndex& detail::IndexData::Positions() const {
    std::call_once(positionsMade_, [this] {
        if (!entriesError.empty()) throw Error(entriesError);
        std::vector<OpeningLine> own = OpeningLinesOf(index, false);
        std::unordered_map<std::string, int> lineOf;
        for (std::size_t k = 0; k < own.size(); ++k) {
            lineOf.emplace(MovesKey(own[k].moves), static_cast<int>(k) + 1);
        }
        auto made = std::make_unique<PositionIndex>(entries ? *entries : std::move(own));
        if (const Fault& fault = made->GetFault()) throw Error("Terminating Error: " + fault.message);
        lineOfEntry_.reserve(made->Lines().size());
        for (const OpeningLine& line : made->Lines()) {
            const auto found = lineOf.find(MovesKey(line.moves));
            lineOfEntry_.push_back(found == lineOf.end() ? 0 : found->second);
        }
        positions_ = std::move(made);
    });
    return *positions_;
}

int detail::IndexData::IndexLineOfEntry(int entry) const {
    Positions();
    if (entry < 1 || static_cast<std::size_t>(entry) > lineOfEntry_.size()) return 0;
    return lineOfEntry_[static_cast<std::size_t>(entry) - 1];
}

Index Index::FromFolder(const std::string& folder) {
    return FromFolder(folder, IndexOptions{});
}

Index Index::FromFolder(const std::string& folder, const IndexOptions& options) {
    detail::CheckPathName(folder);
    auto data = NewData();
    std::string error;
    if (!LoadFolderIndex(folder, data->index, error)) throw Error(error);
    return Finished(std::move(data), options);
}

Index Index::FromMaster(const std::string& fileName) {
    return FromMasters({fileName}, IndexOptions{});
}

Index Index::FromMaster(const std::string& fileName, const IndexOptions& options) {
    return FromMasters({fileName}, options);
}

Index Index::FromMasters(const std::vector<std::string>& fileNames, const IndexOptions& options) {
    for (const std::string& name : fileNames) detail::CheckPathName(name);
    auto data = NewData();
    const CodeForm form = options.extendedCodes ? CodeForm::Whole : CodeForm::Three;
    std::string error;
    if (!LoadMasterFileIndex(fileNames, ListReaderOf(form), data->index, error)) throw Error(error);
    // Every entry of the position rule is read now, so that the index needs the files no more.
    std::vector<OpeningLine> entries;
    if (LoadPositionLines(fileNames, form, entries, data->entriesError)) data->entries = std::move(entries);
    return Finished(std::move(data), options);
}

Index Index::FromText(std::string_view text) {
    return FromText(text, IndexOptions{});
}

Index Index::FromText(std::string_view text, const IndexOptions& options) {
    auto data = NewData();
    const CodeForm form = options.extendedCodes ? CodeForm::Whole : CodeForm::Three;
    std::string error;
    const std::optional<bool> listed = LoadListIndex(kTextName, text, ListReaderOf(form), data->index, error);
    if (listed && !*listed) throw Error(error);
    if (listed) {
        data->entries = ReadOpeningLines(text, form).value_or(std::vector<OpeningLine>{});
        if (data->entries->empty()) data->entriesError = std::string(kTextName) + " holds no entry to index";
    } else {
        LoadLineMasterText(text, data->index);
    }
    return Finished(std::move(data), options);
}

int Index::LineCount() const {
    return data_->index.LineCount;
}

std::string Index::LineText(int lineNumber) const {
    // Lines count from 1: an index of 500 lines takes 1 to 500, and an empty index refuses every
    // number.
    if (lineNumber < 1 || lineNumber > data_->index.LineCount) {
        throw Error("no line " + std::to_string(lineNumber) + " in an index of " +
                    std::to_string(data_->index.LineCount) + " lines");
    }
    return data_->index.LineText(lineNumber);
}

}  // namespace kelmarix
