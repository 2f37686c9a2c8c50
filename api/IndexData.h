// IndexData.h
// What a kelmarix::Index holds: the engine's line index, with its depth table and lookup built.
#pragma once

#include "classify/LineIndex.h"

namespace kelmarix::detail {

struct IndexData {
    LineIndex index;
};

}  // namespace kelmarix::detail
