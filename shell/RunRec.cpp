// RunRec.cpp
#include "shell/RunRec.h"

#include <algorithm>

#include "console/Prompts.h"
#include "index/LineMaster.h"

namespace kelmarix {

namespace {

// A text field: one length byte, then capacity character bytes, zero beyond the length.
void PutText(RunRecImage& image, std::size_t offset, std::size_t capacity, std::string_view text) {
    // The limit keeps a long text from running into the next field. For example, "ECO" as CodeTag
    // puts 3 at offset 336 and the letters at 337 to 339. Offsets 340 to 345 are not written here
    // and are zero only because the caller starts from a zeroed image.
    const std::size_t n = std::min(text.size(), capacity);
    image[offset] = static_cast<uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) image[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

// A zero byte within the length ends the text, so that a damaged image never carries one into a
// file name or onto the console.
std::string GetText(const RunRecImage& image, std::size_t offset, std::size_t capacity) {
    // The length byte can claim up to 255 characters. Without the limit, a damaged StatsOutputFile
    // at offset 357 could be read up to offset 612, past the 426 bytes of the array.
    const std::size_t n = std::min<std::size_t>(image[offset], capacity);
    std::string text;
    for (std::size_t i = 0; i < n && image[offset + 1 + i] != 0; ++i) {
        text.push_back(static_cast<char>(image[offset + 1 + i]));
    }
    return text;
}

void CapText(std::string& text, std::size_t capacity) {
    if (text.size() > capacity) text.resize(capacity);
}

}  // namespace

RunRecImage ToImage(const RunRec& rec) {
    // The braces zero the whole image, which PutText relies on for the bytes after each text; the
    // header and the spare byte are not written below.
    RunRecImage image{};
    PutText(image, kOffsetVersionTag, kVersionTagCapacity, rec.VersionTag);
    // Unsigned, so that the shift brings down plain bits even for a negative phase. Phase 3 is
    // stored as the bytes 3, 0.
    const auto phase = static_cast<uint16_t>(rec.Phase);
    image[kOffsetPhase] = static_cast<uint8_t>(phase & 0xff);
    image[kOffsetPhase + 1] = static_cast<uint8_t>(phase >> 8);
    image[kOffsetPersistSettings] = rec.PersistSettings;
    PutText(image, kOffsetKeyCodeFile, kFileNameCapacity, rec.KeyCodeFile);
    PutText(image, kOffsetPhaseIOutputFile, kFileNameCapacity, rec.PhaseIOutputFile);
    PutText(image, kOffsetLineMasterFile, kFileNameCapacity, rec.LineMasterFile);
    PutText(image, kOffsetPgnInputFile, kFileNameCapacity, rec.PgnInputFile);
    PutText(image, kOffsetPgnOutputFile, kFileNameCapacity, rec.PgnOutputFile);
    PutText(image, kOffsetCodeTag, kTagNameCapacity, rec.CodeTag);
    PutText(image, kOffsetOpeningTag, kTagNameCapacity, rec.OpeningTag);
    image[kOffsetHashOn] = rec.HashOn;
    PutText(image, kOffsetStatsOutputFile, kFileNameCapacity, rec.StatsOutputFile);
    const uint32_t bits = rec.Options.Bits();
    for (std::size_t i = 0; i < 4; ++i) image[kOffsetOptions + i] = static_cast<uint8_t>(bits >> (8 * i));
    return image;
}

RunRec FromImage(const RunRecImage& image) {
    RunRec rec;
    rec.VersionTag = GetText(image, kOffsetVersionTag, kVersionTagCapacity);
    // The shift binds tighter than the bitwise or, so only the second byte is moved up: 2, 0 gives
    // 2, while 255, 255 gives -1. The value is not checked here; ObtainSettings replaces a phase
    // that has no name.
    rec.Phase = static_cast<int16_t>(image[kOffsetPhase] | image[kOffsetPhase + 1] << 8);
    rec.PersistSettings = image[kOffsetPersistSettings];
    rec.KeyCodeFile = GetText(image, kOffsetKeyCodeFile, kFileNameCapacity);
    rec.PhaseIOutputFile = GetText(image, kOffsetPhaseIOutputFile, kFileNameCapacity);
    rec.LineMasterFile = GetText(image, kOffsetLineMasterFile, kFileNameCapacity);
    rec.PgnInputFile = GetText(image, kOffsetPgnInputFile, kFileNameCapacity);
    rec.PgnOutputFile = GetText(image, kOffsetPgnOutputFile, kFileNameCapacity);
    rec.CodeTag = GetText(image, kOffsetCodeTag, kTagNameCapacity);
    rec.OpeningTag = GetText(image, kOffsetOpeningTag, kTagNameCapacity);
    rec.HashOn = image[kOffsetHashOn];
    rec.StatsOutputFile = GetText(image, kOffsetStatsOutputFile, kFileNameCapacity);
    uint32_t bits = 0;
    // The cast comes before the shift because a byte would otherwise be promoted to signed int,
    // and a value of 128 or more moved up by 24 would reach the sign bit.
    for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(image[kOffsetOptions + i]) << (8 * i);
    rec.Options = OptionSet::FromBits(bits);
    return rec;
}

// HashOn and rec.Options are not assigned, so they keep what a fresh record holds. The preset goes
// to the live options, and SaveRunSettings copies those into the record.
void AssignDefaults(Console& console, RunState& state) {
    RunRec& rec = state.rec;
    rec.VersionTag = std::string(kSettingsVersion);
    rec.Phase = 2;
    // Nonzero makes SaveRunSettings write the file, so the defaults can be loaded on the next
    // start.
    rec.PersistSettings = 1;
    rec.KeyCodeFile = "ECOSrce.txt";
    rec.PhaseIOutputFile = "Trial.txt";
    rec.LineMasterFile = kLineMasterDefaultName;
    rec.PgnInputFile = "Trial.txt";
    rec.PgnOutputFile = "TrialOut.txt";
    rec.CodeTag = "ECO";
    rec.OpeningTag = "Opening";
    rec.StatsOutputFile = "toss.txt";
    state.runOptions = kStandardPreset;
    console.NewLine();
    console.WriteLine(" a default .INI file has been assigned");
    // ObtainSettings clears the screen right after this call, so without the wait the message
    // would vanish unread.
    PressEnterToContinue(console);
}

// PutText cuts the texts in the image anyway, but the phase works from the record itself. Cutting
// here, before the save and the phase, gives this run the same names that a later run will load.
void CleanRunRec(RunRec& rec) {
    CapText(rec.VersionTag, kVersionTagCapacity);
    CapText(rec.KeyCodeFile, kFileNameCapacity);
    CapText(rec.PhaseIOutputFile, kFileNameCapacity);
    CapText(rec.LineMasterFile, kFileNameCapacity);
    CapText(rec.PgnInputFile, kFileNameCapacity);
    CapText(rec.PgnOutputFile, kFileNameCapacity);
    CapText(rec.CodeTag, kTagNameCapacity);
    CapText(rec.OpeningTag, kTagNameCapacity);
    CapText(rec.StatsOutputFile, kFileNameCapacity);
}

}  // namespace kelmarix
