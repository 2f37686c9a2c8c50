// BoardGeometry.h
// Steps between squares, written (rank step, file step), in the fixed orders in which the finders and
// the attack tests visit them. The orders decide which candidate is found first, so they are exact.
#pragma once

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

}  // namespace kelmarix
