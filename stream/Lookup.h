// Lookup.h
// The look-up of kelmarix-classify: which line a move sequence or a position gets, by either rule,
// with its code, name, ply and moves, as text or as JSON.
#pragma once

#include <string>
#include <string_view>

#include "classify/LineIndex.h"
#include "classify/PositionIndex.h"

namespace kelmarix {

struct LookupResult {
    bool found = false;
    std::string error;  // a move that does not play, a FEN not read
    std::string rule;   // "ply" or "position"
    std::string code;
    std::string name;
    int ply = 0;        // of the line
    std::string moves;  // the line's moves up to ply, numbered
    int entry = 0;      // by position: the entry of the rule's lines, from 1
};

// Moves in SAN or coordinates, with or without numbers ("1.e4 c5 2.Nf3", "e4 c5 Nf3", "e2e4 c7c5"),
// matched ply for ply against the index.
LookupResult LookUpByPly(const LineIndex& index, std::string_view moves, bool ignoreLineCodes);
// The same by position, from the initial position, over at most maxPlies plies.
LookupResult LookUpByPosition(const PositionIndex& positions, std::string_view moves, int maxPlies,
                              bool ignoreLineCodes);
// The position of a FEN record, by position.
LookupResult LookUpFen(const PositionIndex& positions, std::string_view fen, bool ignoreLineCodes);

// "code: B90" and so on, one line each; JSON: one object on one line.
std::string LookupText(const LookupResult& result);
std::string LookupJson(const LookupResult& result);

}  // namespace kelmarix
