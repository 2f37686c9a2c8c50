// SettingsFile.h
// The settings file "Kelmarix.INI": the byte image of RunRec as one line. Zero bytes become a
// substitute character Z and runs of Z become one-character codes; Z and the five codes (runs of 256,
// 33, 8, 4 and 2) stand at the front of the line, the body follows, then CR LF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "shell/RunRec.h"

namespace kelmarix {

inline constexpr std::string_view kSettingsFileName = "Kelmarix.INI";
// Decoded, the file's text holds the image without its spare byte.
inline constexpr std::size_t kSettingsTextLength = kRunRecImageSize - 1;
// A header position for which no code was free.
inline constexpr unsigned char kNoCode = 255;

// The encoded text (without the line end), or nothing when not even Z could be chosen.
std::optional<std::string> EncodeSettings(RunRecImage image);
// Decodes the file's text (without the line end) into rec; false when it is not a settings text.
bool DecodeSettings(std::string_view text, RunRec& rec);

// Writes the record to the settings file, which is replaced only once the new one is complete;
// skipped without a message when that fails.
void SaveSettingsFile(const RunRec& rec);
// Reads the settings file into rec; false (rec untouched) when it is missing or unusable.
bool LoadSettingsFile(Console& console, RunRec& rec);

}  // namespace kelmarix
