// SettingsFile.cpp
#include "shell/SettingsFile.h"

#include <array>
#include <bitset>

#include "console/Termination.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"

namespace kelmarix {

namespace {

inline constexpr std::size_t kCodeCount = kImageHeaderSize;  // Z and the five run codes
// Run lengths of the codes at header positions 1 to 5.
inline constexpr std::array<std::size_t, kCodeCount> kRunLength = {1, 256, 33, 8, 4, 2};
// The body: image bytes from the end of the header to the last stored byte (the spare is not stored).
inline constexpr std::size_t kBodyEnd = kSettingsTextLength;

}  // namespace

std::optional<std::string> EncodeSettings(RunRecImage image) {
    for (std::size_t i = 0; i < kCodeCount; ++i) image[i] = kNoCode;

    std::bitset<256> used;
    for (std::size_t i = kImageHeaderSize; i < kBodyEnd; ++i) used.set(image[i]);

    // The smallest free values, never 0, LF or CR, go into the header in increasing order.
    std::size_t filled = 0;
    for (unsigned v = 1; v <= 254 && filled < kCodeCount; ++v) {
        if (v == 10 || v == 13 || used.test(v)) continue;
        image[filled++] = static_cast<uint8_t>(v);
    }
    if (filled == 0) return std::nullopt;

    const char z = static_cast<char>(image[0]);
    std::string text(kSettingsTextLength, '\0');
    for (std::size_t i = 0; i < kSettingsTextLength; ++i) {
        const char c = static_cast<char>(image[i]);
        text[i] = (i >= kImageHeaderSize && c == '\0') ? z : c;
    }

    // Longest runs first, each code replacing the first run of its length as long as there is one.
    for (std::size_t p = 1; p < filled; ++p) {
        const std::string run(kRunLength[p], z);
        const char code = static_cast<char>(image[p]);
        for (std::size_t at = text.find(run); at != std::string::npos; at = text.find(run, at)) {
            text.replace(at, run.size(), 1, code);
        }
    }
    return text;
}

bool DecodeSettings(std::string_view text, RunRec& rec) {
    if (text.size() < kImageHeaderSize) return false;
    const char z = text[0];
    std::string decoded(text);

    // Expand the codes, shortest runs first. Expansion only ever lengthens the text, so it stops as
    // soon as the text is too long to be a settings image.
    for (std::size_t p = kCodeCount - 1; p >= 1; --p) {
        const char code = text[p];
        if (static_cast<unsigned char>(code) == kNoCode) continue;
        std::string next(decoded, 0, kImageHeaderSize);
        for (std::size_t i = kImageHeaderSize; i < decoded.size(); ++i) {
            if (decoded[i] == code) {
                next.append(kRunLength[p], z);
            } else {
                next.push_back(decoded[i]);
            }
            if (next.size() > kSettingsTextLength) return false;
        }
        decoded.swap(next);
    }
    if (decoded.size() != kSettingsTextLength) return false;

    RunRecImage image{};
    for (std::size_t i = kImageHeaderSize; i < kSettingsTextLength; ++i) {
        image[i] = decoded[i] == z ? 0 : static_cast<uint8_t>(decoded[i]);
    }
    rec = FromImage(image);
    return true;
}

void SaveSettingsFile(const RunRec& rec) {
    const std::optional<std::string> text = EncodeSettings(ToImage(rec));
    if (!text) return;
    // The new file replaces the old only once it is complete, so a write that fails (a full disk, a
    // file size limit) leaves the settings of the last good save. Such a failure is not worth
    // stopping the run for.
    FileReplacement file{std::string(kSettingsFileName)};
    if (file.Open() != 0) return;
    if (file.WriteLine(*text) != 0) return;
    (void)file.Commit();
}

bool LoadSettingsFile(Console& console, RunRec& rec) {
    const std::optional<std::uintmax_t> size = FileSizeOf(kSettingsFileName);
    if (!size) return false;
    // Only a file that can hold a line end and no more than an encoded image is worth reading.
    if (*size < 2 || *size > kRunRecImageSize) return false;
    const std::optional<std::string> bytes = ReadFileBytes(kSettingsFileName);
    if (!bytes) return false;
    if (bytes->size() < *size) Terminate(console, "INI logic 5355");

    const std::string_view text = std::string_view(*bytes).substr(0, *size - 2);
    if (text.find(kSettingsVersion) == std::string_view::npos) return false;
    return DecodeSettings(text, rec);
}

}  // namespace kelmarix
