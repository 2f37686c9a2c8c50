// EcoReduction.h
// Bringing an imported list within the Line Master's entry limit without losing a code. A line's
// nearest ancestor is the deepest other line whose last position it reaches at the same ply. A line
// that carries the same code as its nearest ancestor only refines that ancestor's name: a game that
// would have matched it still matches the ancestor and gets the same code. Such lines are left out,
// deepest first, until the limit is met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelmarix {

// Identifies a position after a given ply; equal keys at equal plies mean equal positions.
using PositionKey = uint64_t;

struct ReductionLine {
    std::string code;                // the 3-character key code
    std::vector<PositionKey> plies;  // the key after each ply, ply 1 first; never empty
};

// For each line the index of its nearest ancestor, or -1 when it has none. Among several lines that
// end in the same position at the same ply the first one is the ancestor, of the others too: a line
// that ends where an earlier line ends, at the same ply, has that line as its ancestor.
std::vector<int> FindNearestAncestors(const std::vector<ReductionLine>& lines);

enum class LineVerdict { Kept, SameCodeAsAncestor, OverLimit };

struct ReductionResult {
    std::vector<LineVerdict> verdicts;  // one per line
    int sameCodeLeftOut = 0;            // lines whose code equals their nearest ancestor's
    int overLimitLeftOut = 0;           // lines left out when those alone were not enough
};

// Keeps every line when there are at most limit of them. Otherwise leaves out lines whose code equals
// their nearest ancestor's code, deepest first and, among equal depths, the last line first, until
// limit remain. Should that not suffice, the deepest remaining lines go too, in the same order.
ReductionResult ReduceToLimit(const std::vector<ReductionLine>& lines, std::size_t limit);

}  // namespace kelmarix
