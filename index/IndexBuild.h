// IndexBuild.h
// The index build: every master entry is replayed, written as one line of Kelmarix.NX1 and kept as a
// LineRecord of its per-ply hashes; the records are sorted deepest first into Kelmarix.NX2. Both files
// are built under temporary names and put in place together, so a failed build leaves the previous
// pair as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/LoadStop.h"
#include "console/Console.h"
#include "index/IndexFiles.h"
#include "index/LineMaster.h"

namespace kelmarix {

inline constexpr std::uint16_t kIndexWorkCapacity = 7000;  // bytes of the replay's text buffer
inline constexpr int kLinesPerProgressDot = 100;
// How the build replays a master line (the options of ReplayMoveText).
inline constexpr std::string_view kIndexReplayOptions = "TrmNumHsh";

// Sorts elements lo..hi (from 1: element k is table[k - 1]) by Depth, deepest first. The exact steps
// of this quicksort fix the order of records of equal depth, which classification relies on.
void SortLineRecords(int lo, int hi, std::span<LineRecord*> table);

// Replays every entry of work (a line that fails ends the run with " Line #" and the reason) and
// returns its records in the order of Kelmarix.NX2, deepest first; lineTexts[k - 1] receives the
// Kelmarix.NX1 line of entry k. Writes the progress dots of the build; no file is touched, so that
// the index can also be built in memory only.
std::vector<LineRecord> BuildLineRecords(Console& console, const MasterWorkRec& work,
                                         std::vector<std::string>& lineTexts);
// The same build without a console: progressDot (when given) is called where a dot is written, and
// the stop that would end the run is returned; with none, records holds the sorted records.
LoadStop BuildLineRecords(const MasterWorkRec& work, std::vector<std::string>& lineTexts,
                          std::vector<LineRecord>& records, const std::function<void()>& progressDot = {});

// Builds Kelmarix.NX1 and Kelmarix.NX2 from the entries of work, and leaves the entry table empty.
// A line that fails to replay ends the run with " Line #" and the reason.
void BuildIndex(Console& console, MasterWorkRec& work);

}  // namespace kelmarix
