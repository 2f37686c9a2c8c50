// kelmarix/index.h
// An index of opening lines: the positions along every line of a Line Master, as Phase II of
// kelmarix builds it. Immutable once made; copies share it, and any number of threads may classify
// against it at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelmarix/error.h"
#include "kelmarix/extension.h"
#include "kelmarix/version.h"

namespace kelmarix {

namespace detail {
struct IndexData;
struct IndexAccess;
}  // namespace detail

// How an index is made, as kelmarix-classify's options of the same names.
struct IndexOptions {
    // --extended-codes: an ECO list's codes kept whole (A00t, B12a, E99b2), not cut to their first
    // three characters. A Line Master's codes are taken as they are either way.
    bool extendedCodes = false;
    // --hash: the condensed table of the lines' hashes, checked before the records (the same results).
    bool hash = false;
    Extension more{};  // what later minor releases add (kelmarix/extension.h)
};

class KELMARIX_API Index {
  public:
    // The index files Kelmarix.NX1 and Kelmarix.NX2 of a folder, as Phase II wrote them (of the
    // options, only hash counts).
    static Index FromFolder(const std::string& folder);
    static Index FromFolder(const std::string& folder, const IndexOptions& options);
    // A Line Master, or an ECO list that kelmarix-import reads (SCID ECO file, PGN ECO file,
    // tab-separated list with the header "eco name pgn"), indexed in memory as --master FILE.
    // The ply rule takes the first 10,000 lines, as Phase II does; the position rule takes every
    // entry of a list, read with the index, which needs the file no more once made. Throws Error for
    // a file name that holds a NUL byte.
    static Index FromMaster(const std::string& fileName);
    static Index FromMaster(const std::string& fileName, const IndexOptions& options);
    // Several masters merged in the order given, as --master given once for each: a line repeating
    // the moves of a line of an earlier master is left out. Throws Error for an empty list.
    static Index FromMasters(const std::vector<std::string>& fileNames, const IndexOptions& options = {});
    // A Line Master or an ECO list from text in memory.
    static Index FromText(std::string_view text);
    static Index FromText(std::string_view text, const IndexOptions& options);

    // The number of lines indexed.
    int LineCount() const;
    // Line n (1 to LineCount()) as the index holds it: its moves, " > ", its code and name.
    std::string LineText(int lineNumber) const;

  private:
    friend struct detail::IndexAccess;
    explicit Index(std::shared_ptr<const detail::IndexData> data) noexcept : data_(std::move(data)) {}
    std::shared_ptr<const detail::IndexData> data_;
};

}  // namespace kelmarix
