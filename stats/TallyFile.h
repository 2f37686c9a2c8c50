// TallyFile.h
// The tally file Kelmarix.NX3 keeps the hit tally between runs: byte k - 1 is the hit count of master
// line k. There is no header; the file's size is the number of lines it covers and so its version
// check against the current index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "stats/TallyArray.h"

namespace kelmarix {

inline constexpr std::string_view kTallyFileName = "Kelmarix.NX3";
// Result reference of a failed write of the tally file.
inline constexpr int16_t kTallyWritePlace = 427;

// The path of the tally file in the folder (the working folder when folder is empty).
std::string TallyFilePath(std::string_view folder = {});

// Loads the tally file into hitTally. count is the current number of index lines, or 0 when the
// caller does not know it. Without a file: a fresh tally of count zeros when count is not 0, else
// " Index file 3 could not be found. No statistics possible" and no tally. A file whose size is not
// count (count not 0) belongs to another index: beep, the old-version message, the file is deleted and
// no tally is made. A file that delivers fewer bytes than its size: "Logic error 6385", and the
// counts read so far stay.
void LoadTally(Console& console, int count, TallyHandle& hitTally, std::string_view folder = {});

// Writes count bytes of hitTally to the tally file (counts beyond the tally's own are 0). Nothing
// without a tally, nor when the file cannot be created. The new file replaces the old only when it is
// complete; a write failure ends the program through CheckIO with reference 427, leaving the old file.
void SaveTally(Console& console, int count, const TallyHandle& hitTally, std::string_view folder = {});

}  // namespace kelmarix
