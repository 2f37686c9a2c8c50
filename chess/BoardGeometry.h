// BoardGeometry.h
// Steps between squares, written (rank step, file step), in the fixed orders in which the finders and
// the attack tests visit them. The orders decide which candidate is found first, so they are exact.
#pragma once

#include <algorithm>
#include <array>

namespace kelmarix {

struct Step {
    int dr;
    int df;
};

inline constexpr std::array<Step, 4> kDiagonalSteps{{{1, -1}, {1, 1}, {-1, 1}, {-1, -1}}};
inline constexpr std::array<Step, 4> kStraightSteps{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
inline constexpr std::array<Step, 4> kDiagonalNeighbourSteps{{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
inline constexpr std::array<Step, 8> kKnightSteps{
    {{2, 1}, {1, 2}, {-1, 2}, {-2, 1}, {-2, -1}, {-1, -2}, {1, -2}, {2, -1}}};
inline constexpr std::array<Step, 8> kKingSteps{
    {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}}};

// The distance in bytes of one step in the square array.
constexpr int StepOffset(Step s) {
    return 24 * s.dr + 3 * s.df;
}

// How many steps fit between (file, rank) and the board's edge.
constexpr int StepsToEdge(int file, int rank, Step s) {
    const int byRank = s.dr > 0 ? 8 - rank : (s.dr < 0 ? rank - 1 : 8);
    const int byFile = s.df > 0 ? 8 - file : (s.df < 0 ? file - 1 : 8);
    return std::min(byRank, byFile);
}

}  // namespace kelmarix
