// PhaseTwo.h
// Phase II: reads the Line Master and builds the index files Kelmarix.NX1 and Kelmarix.NX2 from it.
#pragma once

#include <string_view>

#include "console/Console.h"

namespace kelmarix {

void RunPhaseTwo(Console& console, std::string_view lineMasterFile);

}  // namespace kelmarix
