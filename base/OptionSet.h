// OptionSet.h
// The option letters of a run as a set over the 32 characters '@' to '_'.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelmarix {

// A set over the 32 characters '@' (64) to '_' (95). Bit (c - 64) of the 32-bit value is the member
// bit of c, which in the image is bit (c - 64) mod 8 of byte (c - 64) div 8.
class OptionSet {
  public:
    constexpr OptionSet() = default;
    // The set of the given letters; characters outside '@'..'_' are ignored.
    static constexpr OptionSet Of(std::string_view letters) {
        OptionSet set;
        for (char c : letters) set.Add(c);
        return set;
    }
    static constexpr OptionSet FromBits(uint32_t bits) {
        OptionSet set;
        set.bits_ = bits;
        return set;
    }

    constexpr bool Has(char c) const { return InRange(c) && (bits_ >> Bit(c) & 1u) != 0; }
    constexpr void Add(char c) {
        if (InRange(c)) bits_ |= 1u << Bit(c);
    }
    constexpr void Remove(char c) {
        if (InRange(c)) bits_ &= ~(1u << Bit(c));
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr uint32_t Bits() const { return bits_; }
    friend constexpr bool operator==(OptionSet a, OptionSet b) { return a.bits_ == b.bits_; }

  private:
    static constexpr bool InRange(char c) { return c >= '@' && c <= '_'; }
    static constexpr unsigned Bit(char c) { return static_cast<unsigned>(c - '@'); }
    uint32_t bits_ = 0;
};

}  // namespace kelmarix
