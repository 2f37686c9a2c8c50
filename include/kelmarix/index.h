// kelmarix/index.h
// An index of opening lines: the positions along every line of a Line Master, as Phase II of
// kelmarix builds it. Immutable once made; copies share it, and any number of threads may classify
// against it at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kelmarix/error.h"
#include "kelmarix/version.h"

namespace kelmarix {

namespace detail {
struct IndexData;
}

class KELMARIX_API Index {
  public:
    // The index files Kelmarix.NX1 and Kelmarix.NX2 of a folder, as Phase II wrote them.
    static Index FromFolder(const std::string& folder);
    // A Line Master, or an ECO list that kelmarix-import reads (SCID ECO file, PGN ECO file,
    // tab-separated list with the header "eco name pgn"), indexed in memory.
    static Index FromMaster(const std::string& fileName);
    // The same from text in memory.
    static Index FromText(std::string_view text);

    // The number of lines indexed.
    int LineCount() const;
    // Line n (1 to LineCount()) as the index holds it: its moves, " > ", its code and name.
    std::string LineText(int lineNumber) const;

    const detail::IndexData& Data() const { return *data_; }

  private:
    explicit Index(std::shared_ptr<const detail::IndexData> data) : data_(std::move(data)) {}
    std::shared_ptr<const detail::IndexData> data_;
};

}  // namespace kelmarix
