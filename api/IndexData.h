// IndexData.h
// What a kelmarix::Index holds: the engine's line index, with its depth table and lookup built, and
// the index of the position rule, made when a classifier or a look-up first asks for it: from every
// entry of the index's lists (more than the 10,000 lines of the ply rule), as kelmarix-classify makes
// it with --master, or from the index's own lines.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "classify/LineIndex.h"
#include "classify/PositionIndex.h"
#include "convert/EcoImport.h"

namespace kelmarix::detail {

struct IndexData {
    LineIndex index;
    // Where the position rule takes its lines from: these masters, read again when it is first used,
    // else a list's text, else the index's lines.
    std::vector<std::string> masters;
    std::optional<std::string> listText;
    CodeForm form = CodeForm::Three;

    // The positions of every line. Throws Error when they cannot be made.
    const PositionIndex& Positions() const;

  private:
    mutable std::once_flag positionsMade_;
    mutable std::unique_ptr<PositionIndex> positions_;
};

}  // namespace kelmarix::detail
