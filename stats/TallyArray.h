// TallyArray.h
// Saturating 8-bit counters over a range of indices. The hit tally counts, over many diagnostic runs,
// how often each master line has been matched; the matcher uses the same type for its per-game
// candidate marks. A tally is reached through a handle that is null when there is no tally.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kelmarix {

inline constexpr uint8_t kMaxTallyCount = 255;    // a counter stays here once it gets there
inline constexpr int32_t kMaxTallySize = 0xFFFF;  // Size is 16 bits wide

struct TallyArray {
    int32_t Low = 0;                // the first valid index
    std::vector<uint8_t> Counters;  // counter of index i at position i - Low
    uint16_t Size = 0;              // High - Low + 1, the number of counters
};

// The handle of a tally: null when there is none.
using TallyHandle = std::unique_ptr<TallyArray>;

// A tally of High - Low + 1 counters, all 0, stored in the handle (replacing any tally it held).
// High below Low gives a tally without counters; a range wider than kMaxTallySize keeps its first
// kMaxTallySize counters.
void CreateTally(TallyHandle& handle, int32_t low, int32_t high);
void ClearTally(TallyArray& tally);
// Indices outside Low..High are passed over (no caller passes one): Set and Increment change nothing,
// GetCount gives 0.
void SetCount(TallyArray& tally, int32_t index, uint8_t value);
// Adds 1 unless the counter is already 255.
void IncrementCount(TallyArray& tally, int32_t index);
// value := the counter at index; true when it is greater than 0.
bool GetCount(const TallyArray& tally, int32_t index, uint8_t& value);
// The count at index, 0 for an index outside the tally.
uint8_t CountAt(const TallyArray& tally, int32_t index);
// Releases the tally; the handle becomes null.
void DisposeTally(TallyHandle& handle);

}  // namespace kelmarix
