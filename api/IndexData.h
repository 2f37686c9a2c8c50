// IndexData.h
// What a kelmarix::Index holds: the engine's line index, with its depth table and lookup built, and
// the index of the position rule, made from the same lines when a classifier first asks for it.
#pragma once

#include <memory>
#include <mutex>

#include "classify/LineIndex.h"
#include "classify/PositionIndex.h"

namespace kelmarix::detail {

struct IndexData {
    LineIndex index;

    // The positions of every line, as kelmarix-classify makes them from index files. Throws Error when
    // they cannot be made.
    const PositionIndex& Positions() const;

  private:
    mutable std::once_flag positionsMade_;
    mutable std::unique_ptr<PositionIndex> positions_;
};

}  // namespace kelmarix::detail
