// HashWeights.h
// The weights of the position hash: the prime table, one prime per byte of the square array, and the
// per-square weights of the piece and colour bytes that the hash is summed from.
#pragma once

#include <array>
#include <cstdint>

namespace kelmarix {

inline constexpr int kHashedBytes = 192;  // the square array
using PrimeTableArray = std::array<uint16_t, kHashedBytes>;

namespace detail {

// Entry 1 is 1; then every j = 3, 4, 5, ... that no k in 2..j-1 divides, until 192 entries exist.
constexpr PrimeTableArray BuildPrimeTable() {
    PrimeTableArray table{};
    table[0] = 1;
    int count = 1;
    for (int j = 3; count < kHashedBytes; ++j) {
        bool prime = true;
        for (int k = 2; k < j && prime; ++k) prime = j % k != 0;
        if (prime) table[count++] = static_cast<uint16_t>(j);
    }
    return table;
}

}  // namespace detail

inline constexpr PrimeTableArray kPrimeTable = detail::BuildPrimeTable();
static_assert(kPrimeTable[1] == 3 && kPrimeTable[kHashedBytes - 1] == 1163);

// Per-square weights of the piece and the colour byte: the byte's prime, times 256 when the byte's
// number (counted from 1) is even. Multiplying by the folded weight gives the same value modulo 65536
// as multiplying by the prime and shifting afterwards.
struct SquareWeights {
    std::array<uint16_t, 64> piece{};
    std::array<uint16_t, 64> colour{};
};

namespace detail {

constexpr SquareWeights BuildWeights() {
    SquareWeights w;
    for (int s = 0; s < 64; ++s) {
        const int pieceByte = 3 * s + 1, colourByte = 3 * s + 2;
        w.piece[s] = static_cast<uint16_t>(kPrimeTable[pieceByte - 1] * (pieceByte % 2 == 0 ? 256 : 1));
        w.colour[s] = static_cast<uint16_t>(kPrimeTable[colourByte - 1] * (colourByte % 2 == 0 ? 256 : 1));
    }
    return w;
}

}  // namespace detail

inline constexpr SquareWeights kSquareWeights = detail::BuildWeights();

// What one square adds to the hash: nothing when it carries a passant mark of 1, else its piece and
// colour bytes times their weights, modulo 65536.
constexpr uint16_t SquareHashTerm(int s, uint8_t piece, uint8_t colour, uint8_t mark) {
    if (mark == 1) return 0;
    return static_cast<uint16_t>(piece * kSquareWeights.piece[s] + colour * kSquareWeights.colour[s]);
}

}  // namespace kelmarix
