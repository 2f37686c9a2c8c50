// Conflicts.h
// Conflict statistics: while a diagnostic run skips through games that already carry ECO codes, each
// disagreement between a game's old code and the code the index gives it is graded by the first
// character in which they differ (letter: major, tens digit: medium, units digit: minor). Per grade
// the record keeps the largest count found within one group of consecutive games sharing an old code,
// which shows where a sorted game collection and the Line Master disagree most.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"

namespace kelmarix {

inline constexpr std::size_t kConflictKeyChars = 3;  // characters of a code that form its group key

struct ConflictGrade {
    std::string WorstKey;  // the GroupKey of the finished group that set Max
    int16_t Current = 0;   // conflicts of this grade in the current group
    int16_t Max = 0;       // the largest Current of any finished group
};

struct ConflictCounts {
    std::string GroupKey;  // the first three characters of the old code of the current group
    ConflictGrade Major;   // conflicts in the first character
    ConflictGrade Medium;  // in the second
    ConflictGrade Minor;   // in the third
};

// Counts one disagreement, creating the record on the first. A game whose old code differs in its
// first three characters from the current group's key first closes that group. A character missing
// from one of the codes differs from any character; an old code shorter than three characters is its
// own group key as it is.
void CountConflict(std::optional<ConflictCounts>& counts, std::string_view oldCode, std::string_view newCode);

// Shows the figures of the finished groups, waits for Enter and releases the record. Nothing when no
// record exists.
void ShowConflicts(Console& console, std::optional<ConflictCounts>& counts);

}  // namespace kelmarix
