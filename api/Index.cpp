// Index.cpp
// The index sources of the batch command, without its console: a folder's index files, a Line Master
// or ECO list file, or such a text in memory.
#include "kelmarix/index.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "api/IndexData.h"
#include "batch/IndexSource.h"
#include "console/Termination.h"
#include "convert/OpeningLists.h"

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

// The lines of the position rule, as kelmarix-classify takes them from the same source.
std::vector<OpeningLine> PositionLinesOf(const detail::IndexData& data) {
    std::vector<OpeningLine> lines;
    if (!data.masters.empty()) {
        std::string error;
        if (!LoadPositionLines(data.masters, data.form, lines, error)) throw Error(error);
    } else if (data.listText) {
        lines = ReadOpeningLines(*data.listText, data.form).value_or(std::vector<OpeningLine>{});
        if (lines.empty()) throw Error(std::string(kTextName) + " holds no entry to index");
    } else {
        // Folder indexes and Line Master texts set neither masters nor listText, so they end up
        // here.
        lines = OpeningLinesOf(data.index, false);
    }
    return lines;
}

}  // namespace

const PositionIndex& detail::IndexData::Positions() const {
    // One thread builds while the others wait. When the build throws, the flag stays unset and the
    // next call tries again.
    std::call_once(positionsMade_, [this] {
        positions_ = std::make_unique<PositionIndex>(PositionLinesOf(*this));
        if (const Fault& fault = positions_->GetFault()) throw Error("Terminating Error: " + fault.message);
    });
    return *positions_;
}

Index Index::Finished(std::shared_ptr<detail::IndexData> data, const IndexOptions& options) {
    if (options.hash) BuildCondensedTable(data->index);
    return Index(std::move(data));
}

Index Index::FromFolder(const std::string& folder) {
    return FromFolder(folder, IndexOptions{});
}

Index Index::FromFolder(const std::string& folder, const IndexOptions& options) {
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
    auto data = NewData();
    data->form = options.extendedCodes ? CodeForm::Whole : CodeForm::Three;
    std::string error;
    if (!LoadMasterFileIndex(fileNames, ListReaderOf(data->form), data->index, error)) throw Error(error);
    data->masters = fileNames;
    return Finished(std::move(data), options);
}

Index Index::FromText(std::string_view text) {
    return FromText(text, IndexOptions{});
}

Index Index::FromText(std::string_view text, const IndexOptions& options) {
    auto data = NewData();
    data->form = options.extendedCodes ? CodeForm::Whole : CodeForm::Three;
    std::string error;
    // No value means that the text is not a list, and it is then tried as a Line Master; false
    // means a list with a fault, whose message is thrown; true means a list that was loaded.
    const std::optional<bool> listed =
        LoadListIndex(kTextName, text, ListReaderOf(data->form), data->index, error);
    if (listed && !*listed) throw Error(error);
    if (listed) {
        data->listText = std::string(text);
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
