// BoardGeometry.h
// Steps between squares, written (rank step, file step), in the fixed orders in which the finders and
// the attack tests visit them. The orders decide which candidate is found first, so they are exact.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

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

// For each square (index 8 * (rank - 1) + file - 1), the byte offsets of the squares one step of a
// kind away that lie on the board; for tests that only ask whether any of them holds a piece.
struct StepTargets {
    int count = 0;
    std::array<int, 8> offsets{};
};

template <std::size_t N>
constexpr std::array<StepTargets, 64> MakeStepTargets(const std::array<Step, N>& steps) {
    std::array<StepTargets, 64> table{};
    for (int s = 0; s < 64; ++s) {
        const int file = s % 8 + 1, rank = s / 8 + 1;
        for (const Step& step : steps) {
            const int f = file + step.df, r = rank + step.dr;
            if (f < 1 || f > 8 || r < 1 || r > 8) continue;
            table[s].offsets[table[s].count++] = 24 * (r - 1) + 3 * (f - 1);
        }
    }
    return table;
}

// For each square, how many steps fit to the edge along each of the given steps.
template <std::size_t N>
constexpr std::array<std::array<int, N>, 64> MakeRayLengths(const std::array<Step, N>& steps) {
    std::array<std::array<int, N>, 64> table{};
    for (int s = 0; s < 64; ++s) {
        for (std::size_t i = 0; i < N; ++i) table[s][i] = StepsToEdge(s % 8 + 1, s / 8 + 1, steps[i]);
    }
    return table;
}

inline constexpr auto kDiagonalRayLengths = MakeRayLengths(kDiagonalSteps);
inline constexpr auto kStraightRayLengths = MakeRayLengths(kStraightSteps);
inline constexpr std::array<StepTargets, 64> kKnightTargets = MakeStepTargets(kKnightSteps);
inline constexpr std::array<StepTargets, 64> kKingTargets = MakeStepTargets(kKingSteps);

}  // namespace kelmarix
