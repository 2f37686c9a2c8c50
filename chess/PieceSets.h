// PieceSets.h
// The position as sets of squares, one bit per square (bit s for the square of index
// s = 8 * (rank - 1) + file - 1, a1 = 0 ... h8 = 63), kept by the Board beside its square array; and
// the fixed tables of squares that the finders and the attack tests look up instead of walking the
// board step by step.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "chess/BoardGeometry.h"

namespace kelmarix {

using SquareSet = uint64_t;

constexpr SquareSet Bit(int s) {
    return SquareSet{1} << s;
}
// Exactly one square in the set (without the population count, which is a library call on machines
// that are not assumed to have the instruction).
constexpr bool SingleSquare(SquareSet set) {
    return set != 0 && (set & (set - 1)) == 0;
}
constexpr int SquareIndex(int file, int rank) {
    return 8 * (rank - 1) + file - 1;
}
constexpr int FileOfIndex(int s) {
    return s % 8 + 1;
}
constexpr int RankOfIndex(int s) {
    return s / 8 + 1;
}

// Every piece of the board by colour and by kind. Only squares whose piece byte is a piece (1..6)
// and whose colour byte is white or black are in the sets; occupied holds every square whose piece
// byte is not 0.
struct PieceSets {
    SquareSet occupied = 0;
    std::array<SquareSet, 3> byColour{};  // indexed by colour (1 white, 2 black); entry 0 unused
    std::array<SquareSet, 7> byPiece{};   // indexed by piece code; entry 0 unused

    constexpr SquareSet Of(uint8_t piece, uint8_t colour) const { return byPiece[piece] & byColour[colour]; }
    bool operator==(const PieceSets&) const = default;
};

// The rays: directions 0..3 are kDiagonalSteps, 4..7 kStraightSteps, in their orders.
inline constexpr int kDirections = 8;

namespace detail {

constexpr Step DirectionStep(int d) {
    return d < 4 ? kDiagonalSteps[d] : kStraightSteps[d - 4];
}

constexpr std::array<std::array<SquareSet, kDirections>, 64> BuildRays() {
    std::array<std::array<SquareSet, kDirections>, 64> rays{};
    for (int s = 0; s < 64; ++s) {
        for (int d = 0; d < kDirections; ++d) {
            const Step step = DirectionStep(d);
            for (int f = FileOfIndex(s) + step.df, r = RankOfIndex(s) + step.dr;
                 f >= 1 && f <= 8 && r >= 1 && r <= 8; f += step.df, r += step.dr) {
                rays[s][d] |= Bit(SquareIndex(f, r));
            }
        }
    }
    return rays;
}

template <std::size_t N>
constexpr std::array<SquareSet, 64> BuildStepSets(const std::array<Step, N>& steps) {
    std::array<SquareSet, 64> sets{};
    for (int s = 0; s < 64; ++s) {
        for (const Step& step : steps) {
            const int f = FileOfIndex(s) + step.df, r = RankOfIndex(s) + step.dr;
            if (f >= 1 && f <= 8 && r >= 1 && r <= 8) sets[s] |= Bit(SquareIndex(f, r));
        }
    }
    return sets;
}

// For each colour and square, the squares from which a pawn of that colour attacks the square: a
// white pawn one rank below on a neighbouring file, a black one one rank above.
constexpr std::array<std::array<SquareSet, 64>, 3> BuildPawnAttackers() {
    std::array<std::array<SquareSet, 64>, 3> sets{};
    for (int s = 0; s < 64; ++s) {
        for (int c = 1; c <= 2; ++c) {
            const int r = RankOfIndex(s) + (c == 1 ? -1 : 1);
            for (int f : {FileOfIndex(s) - 1, FileOfIndex(s) + 1}) {
                if (f >= 1 && f <= 8 && r >= 1 && r <= 8) sets[c][s] |= Bit(SquareIndex(f, r));
            }
        }
    }
    return sets;
}

}  // namespace detail

inline constexpr auto kRays = detail::BuildRays();
inline constexpr std::array<SquareSet, 64> kKnightSets = detail::BuildStepSets(kKnightSteps);
inline constexpr std::array<SquareSet, 64> kKingSets = detail::BuildStepSets(kKingSteps);
inline constexpr auto kPawnAttackers = detail::BuildPawnAttackers();

// Whether each direction runs towards higher square indices (its step 8 * dr + df is positive).
inline constexpr std::array<bool, kDirections> kAscending = [] {
    std::array<bool, kDirections> table{};
    for (int d = 0; d < kDirections; ++d) {
        table[d] = 8 * detail::DirectionStep(d).dr + detail::DirectionStep(d).df > 0;
    }
    return table;
}();

// The first occupied square from s along direction d, or -1.
inline int FirstOnRay(int s, int d, SquareSet occupied) {
    const SquareSet hits = kRays[s][d] & occupied;
    if (hits == 0) return -1;
    return kAscending[d] ? std::countr_zero(hits) : 63 - std::countl_zero(hits);
}

// The squares a slider on s reaches along direction d: up to and with the first occupied one.
inline SquareSet RaySpan(int s, int d, SquareSet occupied) {
    const int first = FirstOnRay(s, d, occupied);
    return first < 0 ? kRays[s][d] : kRays[s][d] & ~kRays[first][d];
}

// For each pair of squares, the direction that leads from the first to the second, or -1 when they
// share no rank, file or diagonal.
inline constexpr auto kDirectionTo = [] {
    std::array<std::array<int8_t, 64>, 64> table{};
    for (auto& row : table) row.fill(-1);
    for (int s = 0; s < 64; ++s) {
        for (int d = 0; d < kDirections; ++d) {
            for (SquareSet ray = kRays[s][d]; ray != 0; ray &= ray - 1)
                table[s][std::countr_zero(ray)] = static_cast<int8_t>(d);
        }
    }
    return table;
}();

}  // namespace kelmarix
