// EcoReduction.h
// Bringing an imported list within the Line Master's entry limit. A line is left out only when a game
// made of its own moves, matched against the lines that remain, still gets the line's code. The
// matching picks among the lines that pass through the game's position at its deepest ply, not only
// those that end there, so a line can lose its games to a deeper line of another code; that is asked
// of the matching itself.
//
// The lines first offered are those that only refine their nearest ancestor's name: a line's nearest
// ancestor is the deepest other line whose last position it reaches at the same ply, and a line with
// its ancestor's code adds a name, not a code. Other lines whose moves keep their code follow. Only
// when neither suffice are the deepest remaining lines left out regardless, and the result counts the
// lines left out whose own moves would then get another code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelmarix {

// The slots of the importer's open-addressed tables for so many entries: a power of two, twice as
// many or more, so that a lookup finds its slot or an empty one within a few probes.
inline std::size_t OpenTableSlots(std::size_t entries) {
    std::size_t size = 16;
    while (size < 2 * entries) size *= 2;
    return size;
}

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

// For each probe (an index into the lines), the code that a game made of the probe's own moves gets
// from the lines marked in kept, under the rule of the matching; the empty text when none matches.
using KeptLinesMatch =
    std::function<std::vector<std::string>(const std::vector<bool>& kept, const std::vector<int>& probes)>;

enum class LineVerdict { Kept, SameCodeAsAncestor, CodeKept, OverLimit };

struct ReductionResult {
    std::vector<LineVerdict> verdicts;  // one per line
    int sameCodeLeftOut = 0;            // lines whose code equals their nearest ancestor's
    int codeKeptLeftOut = 0;            // other lines whose moves keep their code
    int overLimitLeftOut = 0;           // lines left out when those were not enough
    int classifiedOtherwise = 0;        // lines left out whose own moves would now get another code
};

// Keeps every line when there are at most limit of them. Otherwise leaves out lines down to the
// limit, offered in this order: those with their nearest ancestor's code, then the others, each group
// deepest first and, among equal depths, the last line first. A set of offered lines is left out when
// every one of them, matched against the lines that remain, gets its own code; a line that does not
// is kept and the next one offered instead, until the set holds; then, while too few have gone, the
// first 64 lines refused are offered once more one at a time. Should too few lines qualify, the
// deepest remaining lines go too, in the same order.
ReductionResult ReduceToLimit(const std::vector<ReductionLine>& lines, std::size_t limit,
                              const KeptLinesMatch& match);

}  // namespace kelmarix
