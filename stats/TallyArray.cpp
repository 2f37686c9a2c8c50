// TallyArray.cpp
#include "stats/TallyArray.h"

#include <algorithm>

namespace kelmarix {

namespace {
// The position of index in the counters, or -1 outside Low..High.
int64_t PositionOf(const TallyArray& tally, int32_t index) {
    // Both operands are widened to 64 bits before the subtraction, so an index far from Low cannot
    // overflow. With Low 1, index 1 gives position 0, while index 0 gives -1 and fails the range
    // test.
    const int64_t position = static_cast<int64_t>(index) - tally.Low;
    return position >= 0 && position < tally.Size ? position : -1;
}
}  // namespace

void CreateTally(TallyHandle& handle, int32_t low, int32_t high) {
    // The 64-bit span holds even the widest range, and the clamp makes the narrowing to the 16-bit
    // Size lossless: 1..0 gives 0 counters, 1..70000 gives 65535.
    const int64_t span = std::clamp<int64_t>(static_cast<int64_t>(high) - low + 1, 0, kMaxTallySize);
    auto tally = std::make_unique<TallyArray>();
    tally->Low = low;
    tally->Size = static_cast<uint16_t>(span);
    tally->Counters.assign(static_cast<std::size_t>(span), 0);
    // The handle changes last, so a failed allocation above leaves the tally it held in place.
    handle = std::move(tally);
}

void ClearTally(TallyArray& tally) {
    std::fill(tally.Counters.begin(), tally.Counters.end(), uint8_t{0});
}

void SetCount(TallyArray& tally, int32_t index, uint8_t value) {
    const int64_t position = PositionOf(tally, index);
    if (position >= 0) tally.Counters[static_cast<std::size_t>(position)] = value;
}

void IncrementCount(TallyArray& tally, int32_t index) {
    const int64_t position = PositionOf(tally, index);
    if (position < 0) return;
    uint8_t& counter = tally.Counters[static_cast<std::size_t>(position)];
    if (counter < kMaxTallyCount) ++counter;
}

bool GetCount(const TallyArray& tally, int32_t index, uint8_t& value) {
    // value is written even for an index outside the tally, where it becomes 0, so a caller never
    // reads a stale number.
    value = CountAt(tally, index);
    return value > 0;
}

uint8_t CountAt(const TallyArray& tally, int32_t index) {
    const int64_t position = PositionOf(tally, index);
    return position >= 0 ? tally.Counters[static_cast<std::size_t>(position)] : uint8_t{0};
}

void DisposeTally(TallyHandle& handle) {
    handle.reset();
}

}  // namespace kelmarix
