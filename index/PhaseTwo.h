// PhaseTwo.h
// Phase II: reads the Line Master and builds the index files Kelmarix.NX1 and Kelmarix.NX2 from it.
#pragma once

#include <string_view>

#include "console/Console.h"

namespace kelmarix {

// True when a new index was built. A Line Master without a single entry (empty, only comments, or not
// a Line Master at all) builds nothing: the previous index stays and the user is told so.
bool RunPhaseTwo(Console& console, std::string_view lineMasterFile);

}  // namespace kelmarix
