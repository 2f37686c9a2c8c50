// IndexData.h
// What a kelmarix::Index holds: the engine's line index, with its depth table and lookup built, and
// the index of the position rule, made when a classifier or a look-up first asks for it: from every
// entry of the index's lists (more than the 10,000 lines of the ply rule), read with the lists so that
// the index needs no file once made, or from the index's own lines.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "classify/LineIndex.h"
#include "classify/PositionIndex.h"
#include "kelmarix/index.h"

namespace kelmarix::detail {

struct IndexData {
    LineIndex index;
    // The lines of the position rule when they are not the index's own: every entry of the lists,
    // or the error that reading them gave, thrown when the position rule is first used.
    std::optional<std::vector<OpeningLine>> entries;
    std::string entriesError;

    // The positions of every line. Throws Error when they cannot be made.
    const PositionIndex& Positions() const;
    // The index line (from 1) that holds the moves of entry (from 1) of the position rule's lines,
    // 0 when none does (an entry beyond the lines of the ply rule). Makes the positions first.
    int IndexLineOfEntry(int entry) const;

  private:
    mutable std::once_flag positionsMade_;
    mutable std::unique_ptr<PositionIndex> positions_;
    mutable std::vector<int> lineOfEntry_;  // by entry, from 0
};

// The library's own way into an Index, which its callers do not see.
struct IndexAccess {
    static const IndexData& Data(const Index& index) { return *index.data_; }
    static Index Made(std::shared_ptr<const IndexData> data) { return Index(std::move(data)); }
};

inline const IndexData& DataOf(const Index& index) {
    return IndexAccess::Data(index);
}

// Throws Error for a file name that holds a NUL byte, which the system would take as its end.
void CheckPathName(const std::string& name);

}  // namespace kelmarix::detail
