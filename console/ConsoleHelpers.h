// ConsoleHelpers.h
// The text and file helpers whose internal faults end the run through the console, each over the
// console-free routine of the utilities or the file layer.
#pragma once

#include <string>
#include <string_view>

#include "console/Console.h"

namespace kelmarix {

// MatchMaskValue's rule; a mask letter outside its list ends the run with "Logic 2337 bad mask".
bool MatchMask(Console& console, std::string_view sample, std::string_view mask, std::string_view s);
// Replaces the first p by r in the zero-terminated text z. Without a second buffer a longer
// replacement ends the run with "pgmr err 2846; 2nd nil".
bool ReplaceInZText(Console& console, std::string_view r, std::string_view p, std::string& z,
                    std::string* second);
// True when the file exists or can be created (then it is created, closed and deleted again).
bool CanCreate(Console& console, std::string_view name, bool& existed);
// extensions: a list of three-letter groups ("txtpgn"); a length not a multiple of 3 ends the run
// with "Logic MiscUnit 397".
std::string AddDefaultExtension(Console& console, std::string_view name, std::string_view extensions);

}  // namespace kelmarix
