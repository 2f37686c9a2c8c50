// SplitNaming.h
// The file that a game goes to when the output is split by code: one file per three-character code
// ("B12.pgn"), per letter ("B.pgn") or per volume of a hundred codes ("B00-B99.pgn"); games without a
// code go to "unclassified.pgn". Characters that do not belong in a file name become "_".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelmarix {

enum class SplitBy { Code, Letter, Volume };

inline constexpr std::string_view kUnclassifiedFile = "unclassified.pgn";

// "code", "letter" or "volume"; nothing for another word.
std::optional<SplitBy> ParseSplitBy(std::string_view word);

// The name of the file within the split folder for a game of this code (empty: no code).
std::string SplitFileName(std::string_view code, SplitBy by);

}  // namespace kelmarix
