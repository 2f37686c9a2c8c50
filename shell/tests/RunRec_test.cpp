/*
 * Checks the settings record and its fixed byte image, along with the option set and its display
 * text. ToImage and FromImage are tested as opposites: a text field is a length byte followed by
 * its characters, and numbers and option bits have fixed places. CleanRunRec cuts overlong texts
 * on the record's side, while FromImage does it for length bytes that claim too much. The tests
 * build images by hand as well as through ToImage, so that an error made alike in both directions
 * would still be seen.
 */
#include "shell/RunRec.h"

#include <gtest/gtest.h>

#include <string>

#include "console/ScriptedConsole.h"
#include "shell/SettingsScreen.h"

namespace kelmarix {
namespace {

// The console can go out of scope here because it just has to feed the pause in AssignDefaults;
// the state is returned by value.
RunState DefaultState() {
    ScriptedConsole console({""});
    RunState state;
    AssignDefaults(console, state);
    return state;
}

// Takes the length byte at its word, so it suits images made by ToImage and not damaged ones.
std::string TextAt(const RunRecImage& image, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(&image[offset + 1]), image[offset]);
}

// A letter's bit number is its character code minus that of '@'. 'G' is 71 - 64 = 7, and '_' is 95
// - 64 = 31, the last bit of a 32-bit word. The characters next to that range, '?' (63) and '`'
// (96), have to be ignored, since their shift would fall outside the word.
TEST(OptionSetTest, MemberBitsFollowTheImageLayout) {
    struct Row {
        char letter;
        uint32_t bits;
    };
    const Row rows[] = {{'@', 1u},      {'A', 1u << 1},  {'G', 1u << 7},
                        {'H', 1u << 8}, {'L', 1u << 12}, {'_', 1u << 31}};
    for (const Row& row : rows) {
        const OptionSet set = OptionSet::Of(std::string(1, row.letter));
        EXPECT_EQ(set.Bits(), row.bits) << "letter " << row.letter;
        EXPECT_TRUE(set.Has(row.letter)) << "letter " << row.letter;
    }
    // Characters outside '@'..'_' are never members.
    EXPECT_TRUE(OptionSet::Of("?`a").Empty());
    OptionSet set = OptionSet::Of("LGXD");
    set.Remove('X');
    // Sets compare by their bits, so the order in which the letters were given does not matter.
    EXPECT_EQ(set, OptionSet::Of("DGL"));
}

// The letters come out in the fixed order L,G,C,O,N,X,Y,E,D,I, however they went in. The name is
// chosen by the shown letters alone: "LGZ" still counts as Review, although its set has one bit
// more than that preset.
TEST(OptionsTextTest, LettersInDisplayOrderWithPresetName) {
    struct Row {
        const char* letters;
        const char* withName;
        const char* withoutName;
    };
    const Row rows[] = {
        {"LGXD", "Standard [L,G,X,D]", "[L,G,X,D]"},
        {"GL", "Review [L,G]", "[L,G]"},
        {"DYGL", "Full Assign [L,G,Y,D]", "[L,G,Y,D]"},
        {"LGXDN", "Current [L,G,N,X,D]", "[L,G,N,X,D]"},
        {"", "Current []", "[]"},
        {"IEC", "Current [C,E,I]", "[C,E,I]"},
        {"LGCONXYEDI", "Current [L,G,C,O,N,X,Y,E,D,I]", "[L,G,C,O,N,X,Y,E,D,I]"},
        {"LGZ", "Review [L,G]", "[L,G]"},  // letters outside the ten are not shown
    };
    for (const Row& row : rows) {
        const OptionSet set = OptionSet::Of(row.letters);
        EXPECT_EQ(OptionsText(set, true), row.withName) << "letters " << row.letters;
        EXPECT_EQ(OptionsText(set, false), row.withoutName) << "letters " << row.letters;
    }
}

TEST(RunRecTest, DefaultsImage) {
    const RunState state = DefaultState();
    // The live options start as Standard while those in the record are still empty; the two are
    // separate until a save.
    EXPECT_EQ(state.runOptions, kStandardPreset);
    EXPECT_EQ(state.recordingReset, 0);
    const RunRecImage image = ToImage(state.rec);

    // Starts as zeros, so the comparison also requires zeros in the header, the hash switch, the
    // spare byte and the unused rest of every text field.
    RunRecImage expected{};
    auto put = [&expected](std::size_t offset, std::string_view text) {
        expected[offset] = static_cast<uint8_t>(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            expected[offset + 1 + i] = static_cast<uint8_t>(text[i]);
    };
    put(kOffsetVersionTag, "@2.1");
    // The low byte of a two-byte number; the high byte stays zero.
    expected[kOffsetPhase] = 2;
    expected[kOffsetPersistSettings] = 1;
    put(kOffsetKeyCodeFile, "ECOSrce.txt");
    put(kOffsetPhaseIOutputFile, "Trial.txt");
    put(kOffsetLineMasterFile, "ECOMast.txt");
    put(kOffsetPgnInputFile, "Trial.txt");
    put(kOffsetPgnOutputFile, "TrialOut.txt");
    put(kOffsetCodeTag, "ECO");
    put(kOffsetOpeningTag, "Opening");
    put(kOffsetStatsOutputFile, "toss.txt");
    EXPECT_EQ(image, expected);  // Options stay empty until the first save
}

TEST(RunRecTest, DefaultsMessageAndPause) {
    ScriptedConsole console({""});
    RunState state;
    AssignDefaults(console, state);
    // No clear mark here: AssignDefaults leaves clearing the screen to its caller.
    EXPECT_EQ(console.Transcript(),
              "\n a default .INI file has been assigned\n\n Press Enter to continue... \n");
    EXPECT_EQ(console.LinesLeft(), 0u);
}

// The values sit at the edges: a negative phase, a switch that is neither 0 nor 1, a name of full
// length, one of a single character, an empty one, and bytes above 127, which must survive the
// change between signed and unsigned characters.
TEST(RunRecTest, ImageRoundTripOfEveryField) {
    RunRec rec;
    rec.VersionTag = "@2.1x";
    rec.Phase = -2;
    rec.PersistSettings = 7;
    rec.KeyCodeFile = std::string(63, 'k');
    rec.PhaseIOutputFile = "out/phase1.txt";
    rec.LineMasterFile = "m";
    rec.PgnInputFile = "";
    rec.PgnOutputFile = "games out.pgn";
    rec.CodeTag = "123456789";
    rec.OpeningTag = "Var";
    rec.HashOn = 1;
    rec.StatsOutputFile = "\xe9t\xe9.txt";
    rec.Options = OptionSet::Of("@LGN_");
    const RunRecImage image = ToImage(rec);
    EXPECT_EQ(FromImage(image), rec);
    // Phase is little-endian and signed; the options' bytes are in order.
    EXPECT_EQ(image[kOffsetPhase], 0xfe);
    EXPECT_EQ(image[kOffsetPhase + 1], 0xff);
    // '@' is bit 0 and 'G' bit 7, together 0x81. '_' is bit 31, the top bit of the fourth byte.
    EXPECT_EQ(image[kOffsetOptions], 0x81);      // '@' and 'G'
    EXPECT_EQ(image[kOffsetOptions + 3], 0x80);  // '_'
    EXPECT_EQ(TextAt(image, kOffsetKeyCodeFile), rec.KeyCodeFile);
    EXPECT_EQ(image[kOffsetStatsOutputFile], 7);
    // Header and spare byte belong to no field of the record, so ToImage has to leave them zero.
    for (std::size_t i = 0; i < kImageHeaderSize; ++i) EXPECT_EQ(image[i], 0) << "header byte " << i;
    EXPECT_EQ(image[kOffsetSpare], 0);
}

// The capacities are 6 for the version, 63 for file names and 9 for the tags. "@2.1-long" has 9
// characters and keeps the first 6.
TEST(RunRecTest, CleanRunRecKeepsEachTextWithinItsCapacity) {
    RunRec rec;
    rec.VersionTag = "@2.1-long";
    rec.KeyCodeFile = std::string(70, 'a');
    rec.StatsOutputFile = std::string(63, 'b');
    rec.CodeTag = "ABCDEFGHIJK";
    rec.OpeningTag = "123456789";
    CleanRunRec(rec);
    EXPECT_EQ(rec.VersionTag, "@2.1-l");
    EXPECT_EQ(rec.KeyCodeFile, std::string(63, 'a'));
    EXPECT_EQ(rec.StatsOutputFile, std::string(63, 'b'));  // exactly full stays whole
    EXPECT_EQ(rec.CodeTag, "ABCDEFGHI");
    EXPECT_EQ(rec.OpeningTag, "123456789");
    // A full 63-character name ends where the next field begins.
    const RunRecImage image = ToImage(rec);
    EXPECT_EQ(image[kOffsetKeyCodeFile], 63);
    EXPECT_EQ(image[kOffsetKeyCodeFile + 63], 'a');
    // A field of a length byte and 63 characters takes 64 bytes, so one character more would land
    // on this length byte of the next name.
    EXPECT_EQ(image[kOffsetPhaseIOutputFile], 0);
}

// The length bytes 200, 255 and 64 are above the capacities 6, 9 and 63. Taking them as they are
// would read on into the neighbouring fields.
TEST(RunRecTest, FromImageCutsLengthBytesBeyondCapacity) {
    RunRecImage image{};
    image[kOffsetVersionTag] = 200;
    image[kOffsetCodeTag] = 255;
    image[kOffsetStatsOutputFile] = 64;
    // Starts behind the length byte and stops at the next field, so the damaged length set above
    // stays in place.
    for (std::size_t i = kOffsetVersionTag + 1; i < kOffsetPhase; ++i) image[i] = 'v';
    for (std::size_t i = kOffsetCodeTag + 1; i < kOffsetOpeningTag; ++i) image[i] = 'x';
    for (std::size_t i = kOffsetStatsOutputFile + 1; i < kOffsetOptions; ++i) image[i] = 's';
    image[kOffsetOptions] = 'o';  // the byte after the last name is not part of it
    const RunRec rec = FromImage(image);
    EXPECT_EQ(rec.VersionTag, std::string(kVersionTagCapacity, 'v'));
    EXPECT_EQ(rec.CodeTag, std::string(9, 'x'));
    EXPECT_EQ(rec.StatsOutputFile, std::string(kFileNameCapacity, 's'));
}

// A damaged image may hold zero bytes within a text's length: the text ends at the first of them.
TEST(RunRecTest, FromImageEndsATextAtItsFirstZeroByte) {
    struct Row {
        const char* name;
        std::size_t offset;
        std::string field;  // the length byte and the characters
        // A pointer to the member, so that one loop can check a different field in each row.
        std::string RunRec::*text;
        std::string expected;
    };
    // The length byte 0x3f is 63, and the zero is the last of the 63 characters, so 62 remain.
    const std::string fullName = std::string(1, '\x3f') + std::string(62, 'k') + std::string(1, '\0');
    // The counts are given because the literals contain zeros. The first one is split after "\x0b"
    // since a hexadecimal escape takes in all hexadecimal digits that follow, and 'E' and 'C' are
    // such digits.
    const Row rows[] = {
        {"zero inside a name", kOffsetLineMasterFile,
         std::string("\x0b"
                     "ECO\0Mast.txt",
                     12),
         &RunRec::LineMasterFile, "ECO"},
        {"zero first", kOffsetPgnInputFile, std::string("\x05\0abcd", 6), &RunRec::PgnInputFile, ""},
        {"zero as the last of 63", kOffsetKeyCodeFile, fullName, &RunRec::KeyCodeFile, std::string(62, 'k')},
        {"zero inside a tag", kOffsetCodeTag, std::string("\x09NIC\0\0\0xyz", 10), &RunRec::CodeTag, "NIC"},
        {"zero inside the version", kOffsetVersionTag, std::string("\x06@2.1\0x", 7), &RunRec::VersionTag,
         "@2.1"},
        {"no zero", kOffsetStatsOutputFile, std::string("\x04toss", 5), &RunRec::StatsOutputFile, "toss"},
    };
    for (const Row& row : rows) {
        // A new image for each row, so that the bytes of one case cannot reach the next.
        RunRecImage image{};
        for (std::size_t i = 0; i < row.field.size(); ++i)
            image[row.offset + i] = static_cast<uint8_t>(row.field[i]);
        const RunRec rec = FromImage(image);
        EXPECT_EQ(rec.*row.text, row.expected) << row.name;
        EXPECT_EQ((rec.*row.text).find('\0'), std::string::npos) << row.name;
    }
}

}  // namespace
}  // namespace kelmarix
