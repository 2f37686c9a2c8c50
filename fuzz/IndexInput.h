// IndexInput.h
// The input layout of the index target: a 32-bit little-endian word whose low 31 bits give the length
// of the Kelmarix.NX1 text that follows (cut to what is there) and whose top bit sets the Hash option,
// then Kelmarix.NX2 to the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmarix::fuzz {

inline constexpr uint32_t kHashOptionBit = 0x80000000u;
inline constexpr std::size_t kIndexInputHeader = 4;

struct IndexInput {
    std::string_view lineTexts;
    std::string_view records;
    bool hashOption = false;
};

inline IndexInput SplitIndexInput(std::string_view bytes) {
    IndexInput input;
    if (bytes.size() < kIndexInputHeader) {
        input.lineTexts = bytes;
        return input;
    }
    uint32_t word = 0;
    for (std::size_t i = 0; i < kIndexInputHeader; ++i) {
        word |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    }
    input.hashOption = (word & kHashOptionBit) != 0;
    const std::string_view rest = bytes.substr(kIndexInputHeader);
    const std::size_t textLength = std::min<std::size_t>(word & ~kHashOptionBit, rest.size());
    input.lineTexts = rest.substr(0, textLength);
    input.records = rest.substr(textLength);
    return input;
}

inline std::string PackIndexInput(std::string_view lineTexts, std::string_view records, bool hashOption) {
    uint32_t word = static_cast<uint32_t>(lineTexts.size()) | (hashOption ? kHashOptionBit : 0u);
    std::string bytes;
    for (std::size_t i = 0; i < kIndexInputHeader; ++i) bytes.push_back(static_cast<char>(word >> (8 * i)));
    bytes.append(lineTexts).append(records);
    return bytes;
}

}  // namespace kelmarix::fuzz
