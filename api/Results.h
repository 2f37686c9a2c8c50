// Results.h
// The API's side of the batch classifier: the options as its settings, and a game's outcome and bytes
// as a Result.
#pragma once

#include <string_view>

#include "api/IndexData.h"
#include "kelmarix/classifier.h"
#include "stream/BatchRunner.h"

namespace kelmarix::detail {

// Throws Error for options that a classifier refuses, by the rules of the option table.
void CheckOptions(const Options& options);

// The settings of kelmarix-classify for the options over the index; throws Error for an option it
// would refuse.
BatchSettings SettingsOf(const Options& options, const IndexData& index);

// The result of a game classified with the options against the index; bytes are the game as written
// (withText: kept in Result::text). The outcome's texts are moved into the result, or copied from an
// outcome that is only lent.
Result ResultOf(GameOutcome&& outcome, std::string_view bytes, bool withText, const Options& options,
                const IndexData& index);
Result ResultOf(const GameOutcome& outcome, std::string_view bytes, bool withText, const Options& options,
                const IndexData& index);

}  // namespace kelmarix::detail
