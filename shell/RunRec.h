// RunRec.h
// The run settings record: what one run of the program is told by the user. In memory its texts are
// std::string, each kept within its field's capacity; its byte image (426 bytes, fields packed in a
// fixed order, integers little-endian) is what the settings file stores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/OptionSet.h"
#include "console/Console.h"

namespace kelmarix {

inline constexpr std::size_t kRunRecImageSize = 426;
inline constexpr std::size_t kVersionTagCapacity = 6;
inline constexpr std::size_t kFileNameCapacity = 63;
inline constexpr std::size_t kTagNameCapacity = 9;

// The settings version; a settings file is accepted only when its text contains it.
inline constexpr std::string_view kSettingsVersion = "@2.1";

// Offsets of the fields in the byte image.
inline constexpr std::size_t kImageHeaderSize = 6;
inline constexpr std::size_t kOffsetVersionTag = 6;
inline constexpr std::size_t kOffsetPhase = 13;
inline constexpr std::size_t kOffsetPersistSettings = 15;
inline constexpr std::size_t kOffsetKeyCodeFile = 16;
inline constexpr std::size_t kOffsetPhaseIOutputFile = 80;
inline constexpr std::size_t kOffsetLineMasterFile = 144;
inline constexpr std::size_t kOffsetPgnInputFile = 208;
inline constexpr std::size_t kOffsetPgnOutputFile = 272;
inline constexpr std::size_t kOffsetCodeTag = 336;
inline constexpr std::size_t kOffsetOpeningTag = 346;
inline constexpr std::size_t kOffsetHashOn = 356;
inline constexpr std::size_t kOffsetStatsOutputFile = 357;
inline constexpr std::size_t kOffsetOptions = 421;
inline constexpr std::size_t kOffsetSpare = 425;

using RunRecImage = std::array<uint8_t, kRunRecImageSize>;

// The option letters in their display order.
inline constexpr std::string_view kOptionLetters = "LGCONXYEDI";

inline constexpr OptionSet kReviewPreset = OptionSet::Of("LG");
inline constexpr OptionSet kStandardPreset = OptionSet::Of("LGXD");
inline constexpr OptionSet kFullAssignPreset = OptionSet::Of("LGYD");

struct RunRec {
    std::string VersionTag;  // capacity kVersionTagCapacity
    int16_t Phase = 0;
    uint8_t PersistSettings = 0;
    std::string KeyCodeFile;  // capacity kFileNameCapacity, as are the other file names
    std::string PhaseIOutputFile;
    std::string LineMasterFile;
    std::string PgnInputFile;
    std::string PgnOutputFile;
    std::string CodeTag;     // capacity kTagNameCapacity
    std::string OpeningTag;  // capacity kTagNameCapacity
    uint8_t HashOn = 0;
    std::string StatsOutputFile;
    OptionSet Options;  // the option letters as last saved

    friend bool operator==(const RunRec&, const RunRec&) = default;
};

// The run-wide settings that the shell owns for the whole run and hands to whoever needs them.
struct RunState {
    RunRec rec;
    OptionSet runOptions;        // the live option letters of the run
    uint8_t recordingReset = 0;  // Phase IV: 1 resets the hit recording, 0 builds on it
};

// The byte image: header, spare byte and characters beyond each text's length are zero.
RunRecImage ToImage(const RunRec& rec);
// Reads the fields from an image. A length byte beyond its field's capacity is cut to the capacity,
// and a text ends at its first zero byte.
RunRec FromImage(const RunRecImage& image);

// Sets the default settings on a fresh record and the Standard options, tells the user that the
// defaults are in use and waits for Enter.
void AssignDefaults(Console& console, RunState& state);
// Cuts every text of the record to its field's capacity, so that its image depends only on the
// field values.
void CleanRunRec(RunRec& rec);

}  // namespace kelmarix
