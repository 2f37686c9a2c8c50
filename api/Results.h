// Results.h
// The API's side of the batch classifier: the options as its settings, and a game's outcome and bytes
// as a Result.
#pragma once

#include <string_view>

#include "batch/BatchRunner.h"
#include "kelmarix/classifier.h"

namespace kelmarix::detail {

// The settings of kelmarix-classify for the options; throws Error for a tag name it would refuse.
BatchSettings SettingsOf(const Options& options);

// The result of a game classified against the index; bytes are the game as written (withText: kept
// in Result::text).
Result ResultOf(const LineIndex& index, const BatchSettings& settings, GameOutcome&& outcome,
                std::string_view bytes, bool withText);

}  // namespace kelmarix::detail
