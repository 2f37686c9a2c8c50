// OpeningLists.h
// The lines of an opening list for matching by position: every entry of a list in a layout that the
// importer reads (SCID, PGN, tab-separated), in list order, with no limit on their number and no
// move text cut. An entry is left out, as the importer leaves it out, when its code is not an ECO
// code or its move text is malformed, empty or holds a token that is no move; entries that do not
// replay are left to the position index, which leaves them out too.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "classify/PositionIndex.h"
#include "convert/EcoImport.h"

namespace kelmarix {

// Nothing when the content is in none of the importer's layouts.
std::optional<std::vector<OpeningLine>> ReadOpeningLines(std::string_view content, CodeForm form);

}  // namespace kelmarix
