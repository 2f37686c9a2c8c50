// kelmarix/error.h
// The one exception type of the library. Its message is the one line that kelmarix-classify writes
// on standard error for the same fault, such as "cannot open games.pgn: No such file or directory" or
// "idx: Index file (1) from Phase II missing".
#pragma once

#include <stdexcept>
#include <string>

#include "kelmarix/version.h"

namespace kelmarix {

class KELMARIX_API Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kelmarix
