// ReviewState.h
// The run-wide state of the review and skip menu that other steps of the classification read and
// change: the skip count, the code typed to skip forward to, and whether a progress dot stands on the
// current console line. One per run (one per thread where games are classified side by side).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelmarix {

inline constexpr std::size_t kMaxSeekCode = 9;  // characters of SeekCode

struct ReviewState {
    // Lowered by one on entry to the review and on each pass of its loop; while above zero games pass
    // without display. Only its sign matters once it is below one.
    int16_t SkipCount = 0;
    // A code typed at the skip menu: games are skipped up to the first whose old code is not less.
    std::string SeekCode;
    // A progress dot has been written on the current console line.
    bool LineOpen = false;
};

}  // namespace kelmarix
