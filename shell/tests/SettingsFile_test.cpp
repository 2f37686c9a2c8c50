#include "shell/SettingsFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <string>

#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

using SettingsFileTest = testing::WorkFolderTest;

// The default settings with the Standard options, cleaned as they are before a save.
RunRec DefaultRecord() {
    ScriptedConsole console({""});
    RunState state;
    AssignDefaults(console, state);
    CleanRunRec(state.rec);
    // AssignDefaults leaves the record's options empty, so they are taken from the live ones, as a
    // run does when it saves.
    state.rec.Options = state.runOptions;
    return state.rec;
}

// Reads two digits per byte, so "0e" gives 14. A single digit left at the end is dropped.
std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// The expected line for DefaultRecord, without the line end that the file has after it. Its first
// six characters are the header. A change to a default or to the image layout changes this text
// too.
const std::string kDefaultLine = FromHex(
    "05060e0f11120440322e31120205010b45434f537263652e7478740e0f0f120509547269616c2e7478740e0f0f11050b45434f"
    "4d6173742e7478740e0f0f120509547269616c2e7478740e0f0f11050c547269616c4f75742e7478740e0f0f120345434f1112"
    "074f70656e696e67120508746f73732e7478740e0f0f111290100501");

TEST(SettingsCodecTest, DefaultLineBothWays) {
    // Checks the constant itself first, so that a slip in it is not taken for an error of the
    // codec.
    ASSERT_EQ(kDefaultLine.size(), 130u);
    const RunRec rec = DefaultRecord();
    const std::optional<std::string> text = EncodeSettings(ToImage(rec));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, kDefaultLine);

    RunRec decoded;
    ASSERT_TRUE(DecodeSettings(kDefaultLine, decoded));
    EXPECT_EQ(ToImage(decoded), ToImage(rec));
}

// Codes must be values that the image does not contain. HashOn = 1 adds nothing new, since
// PersistSettings is 1 already. Phase 3 alone frees the value 2. With the tag "NI" the length byte
// becomes 2 while the phase takes over the 3 that was the length of "ECO", so both values stay in
// use and the header stays the same.
TEST(SettingsCodecTest, HeaderChangesOnlyWithTheSetOfUsedValues) {
    struct Row {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(RunRec&);
        bool sameHeader;
    };
    const Row rows[] = {
        {"hash on (value 1 is in use already)", [](RunRec& r) { r.HashOn = 1; }, true},
        {"phase 3 (value 2 falls free)", [](RunRec& r) { r.Phase = 3; }, false},
        {"phase 3 with a 2-character tag",
         [](RunRec& r) {
             r.Phase = 3;
             r.CodeTag = "NI";
         },
         true},
    };
    for (const Row& row : rows) {
        RunRec rec = DefaultRecord();
        row.change(rec);
        const std::optional<std::string> text = EncodeSettings(ToImage(rec));
        ASSERT_TRUE(text.has_value()) << row.name;
        EXPECT_EQ(text->substr(0, 6) == kDefaultLine.substr(0, 6), row.sameHeader) << row.name;
        // The body has to differ even where the header does not, otherwise the change was lost.
        EXPECT_NE(*text, kDefaultLine) << row.name;
        RunRec decoded;
        ASSERT_TRUE(DecodeSettings(*text, decoded)) << row.name;
        EXPECT_EQ(decoded, rec) << row.name;
    }
}

TEST(SettingsCodecTest, RoundTripWithAwkwardBytes) {
    // Names whose length bytes are LF and CR, and characters that take the usual codes.
    RunRec rec = DefaultRecord();
    rec.KeyCodeFile = "abcdefghij";      // length 10
    rec.PgnInputFile = "ABCDEFGHIJKLM";  // length 13
    // Small values used as characters are data here, so the encoder has to find its codes
    // elsewhere.
    rec.LineMasterFile = "\x01\x02\x03\x04\x05\x06.txt";
    rec.PgnOutputFile = std::string(63, '\x7f');
    const std::optional<std::string> text = EncodeSettings(ToImage(rec));
    ASSERT_TRUE(text.has_value());
    // The header may hold no line end and no zero byte. The body is free to hold LF and CR, as the
    // two length bytes above do.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NE((*text)[i], '\n') << "header " << i;
        EXPECT_NE((*text)[i], '\r') << "header " << i;
        EXPECT_NE((*text)[i], '\0') << "header " << i;
    }
    RunRec decoded;
    ASSERT_TRUE(DecodeSettings(*text, decoded));
    EXPECT_EQ(decoded, rec);
}

// The filling runs through 1 to 254 and starts again: position 253 gets 254, position 254 gets 1.
// That leaves 0, which may not stand in a header, and 255, which means that there is no code, so
// even the zeros cannot be given a substitute.
TEST(SettingsCodecTest, NoFreeValuesGivesNoText) {
    RunRecImage image{};
    for (std::size_t i = kImageHeaderSize; i < kSettingsTextLength; ++i) {
        image[i] = static_cast<uint8_t>(1 + (i - kImageHeaderSize) % 254);
    }
    EXPECT_FALSE(EncodeSettings(image).has_value());
}

TEST(SettingsCodecTest, FewFreeValuesLeaveRunsUncompressed) {
    // Every value but 0, 250 and 252 is used: Z is 250, the run of 256 has 252, the rest get 255.
    RunRecImage image{};
    std::size_t at = kImageHeaderSize;
    for (unsigned v = 1; v <= 255; ++v) {
        // Places 253 different values, 1 to 255 without two, which leaves exactly two for codes.
        if (v != 250 && v != 252) image[at++] = static_cast<uint8_t>(v);
    }
    const std::optional<std::string> text = EncodeSettings(image);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(static_cast<unsigned char>((*text)[0]), 250);
    EXPECT_EQ(static_cast<unsigned char>((*text)[1]), 252);
    // Without a code for the shorter runs their zeros are written singly: the text gets longer but
    // still holds the whole image.
    EXPECT_EQ(static_cast<unsigned char>((*text)[2]), kNoCode);
    EXPECT_EQ(static_cast<unsigned char>((*text)[5]), kNoCode);
    // The byte 255 in the body is data, not a code.
    RunRec decoded;
    ASSERT_TRUE(DecodeSettings(*text, decoded));
    // The filling also landed on length bytes and other places that a record cannot hold as they
    // are. Passing the image through a record once gives it the form that the decoded record has.
    image = ToImage(FromImage(image));
    EXPECT_EQ(ToImage(decoded), image);
}

TEST(SettingsCodecTest, UnusableTextsAreRejected) {
    struct Row {
        const char* name;
        std::string text;
    };
    std::string longer = kDefaultLine;
    longer.push_back('A');
    std::string shorter = kDefaultLine.substr(0, kDefaultLine.size() - 2);
    // The second header character is the code for a run of 256, so 300 of them stand for 76,800
    // bytes. The decoder has to notice the end of the image and stop.
    std::string expanding = kDefaultLine.substr(0, 6) + std::string(300, kDefaultLine[1]);
    const Row rows[] = {
        {"empty", ""},
        {"header only", kDefaultLine.substr(0, 6)},
        {"one character too many", longer},
        {"last two characters missing", shorter},
        {"codes expanding far beyond the image", expanding},
    };
    for (const Row& row : rows) {
        RunRec rec;
        // A value that the default line does not hold, so that a record filled in before the text
        // was refused would be noticed.
        rec.Phase = 42;
        EXPECT_FALSE(DecodeSettings(row.text, rec)) << row.name;
        EXPECT_EQ(rec.Phase, 42) << row.name << ": record changed";
    }
}

TEST_F(SettingsFileTest, SaveWritesTheLineAndLoadReadsItBack) {
    const RunRec rec = DefaultRecord();
    SaveSettingsFile(rec);
    // The codec's text carries no line end; the save appends CR and LF.
    EXPECT_EQ(ReadFile("Kelmarix.INI"), kDefaultLine + "\r\n");

    ScriptedConsole console;
    RunRec loaded;
    ASSERT_TRUE(LoadSettingsFile(console, loaded));
    EXPECT_EQ(loaded, rec);
    EXPECT_EQ(console.Transcript(), "");
}

TEST_F(SettingsFileTest, TenCharacterNameSurvivesSaveAndLoad) {
    RunRec rec = DefaultRecord();
    // The length 10 puts an LF in the middle of the line. Reading up to the first LF would cut the
    // text there, so the load has to go by the end of the file.
    rec.LineMasterFile = "Master.txt";  // its length byte is a line feed
    SaveSettingsFile(rec);
    ScriptedConsole console;
    RunRec loaded;
    ASSERT_TRUE(LoadSettingsFile(console, loaded));
    EXPECT_EQ(loaded.LineMasterFile, "Master.txt");
    EXPECT_EQ(loaded, rec);
}

TEST_F(SettingsFileTest, UnusableFilesFailWithoutHarm) {
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 noise(12345);
    std::string tenMegabytes(10 * 1024 * 1024, '\0');
    for (char& c : tenMegabytes) c = static_cast<char>(noise());
    std::string garbage426(426, '\0');
    for (char& c : garbage426) c = static_cast<char>(noise());
    std::string garbageWithVersion = garbage426;
    garbageWithVersion.replace(100, 4, "@2.1");
    std::string nulls(426, '\0');
    nulls.replace(10, 4, "@2.1");
    // Every 0x06 is the second header character, the code for a run of 256: 414 of them would give
    // 105,984 bytes. With 6 header characters, the version and the line end the file has 6 + 4 +
    // 414 + 2 = 426 bytes.
    std::string codesOnly =
        std::string("\x05\x06\x07\x08\x09\x0b", 6) + "@2.1" + std::string(416 - 2, '\x06') + "\r\n";

    struct Row {
        const char* name;
        std::string bytes;
    };
    // Several rows are one step away from a good file. "line end removed" lacks just CR and LF.
    // "other version" changes index 8, which comes after six header characters, the length byte
    // and '@', so that "@2.1" reads "@3.1".
    const Row rows[] = {
        {"empty", ""},
        {"one byte", "\x05"},
        {"line end only", "\r\n"},
        {"truncated", kDefaultLine.substr(0, 70)},
        {"line end removed", kDefaultLine},
        {"other version", kDefaultLine.substr(0, 8) + "3" + kDefaultLine.substr(9) + "\r\n"},
        {"10 MB of noise", tenMegabytes},
        {"427 bytes", std::string(427, 'x')},
        {"426 bytes of noise", garbage426},
        {"426 bytes of noise with the version", garbageWithVersion},
        {"zero bytes with the version", nulls},
        {"codes that expand without end", codesOnly},
    };
    for (const Row& row : rows) {
        WriteFile("Kelmarix.INI", row.bytes);
        ScriptedConsole console;
        RunRec rec;
        EXPECT_FALSE(LoadSettingsFile(console, rec)) << row.name;
        // Compared with a new record, so that no field may keep something from a file that was
        // refused later on.
        EXPECT_EQ(rec, RunRec{}) << row.name << ": record changed";
    }
}

TEST_F(SettingsFileTest, MissingFileFails) {
    ScriptedConsole console;
    RunRec rec;
    EXPECT_FALSE(LoadSettingsFile(console, rec));
    // Trying to load must not create the file.
    EXPECT_FALSE(Exists("Kelmarix.INI"));
}

TEST_F(SettingsFileTest, FolderInTheFilesPlace) {
    // A folder of this name can be neither read as a file nor replaced by one, so it makes both
    // load and save fail.
    std::filesystem::create_directory("Kelmarix.INI");
    ScriptedConsole console;
    RunRec rec;
    EXPECT_FALSE(LoadSettingsFile(console, rec));
    SaveSettingsFile(DefaultRecord());  // skipped without a message
    EXPECT_EQ(console.Transcript(), "");
    EXPECT_TRUE(std::filesystem::is_directory("Kelmarix.INI"));
    // Nothing may be left beside the folder by the save that failed.
    EXPECT_EQ(Listing(), "Kelmarix.INI;");
}

// A save that cannot be written out (here: the file size limit) leaves the settings of the last save
// whole, and nothing beside them.
TEST_F(SettingsFileTest, AFailedSaveKeepsTheOldFile) {
    RunRec old = DefaultRecord();
    // Differs from DefaultRecord, which the child tries to save, so a save that got through would
    // be seen in the bytes.
    old.Phase = 3;
    old.PgnInputFile = "Games.pgn";
    SaveSettingsFile(old);
    const std::string before = ReadFile("Kelmarix.INI");
    // "Games.pgn" has 9 characters like the default "Trial.txt", so the file is as long as the
    // default one, 130 + 2 bytes. Its size alone would not show a replacement.
    ASSERT_EQ(before.size(), kDefaultLine.size() + 2);

    // In a child process, so that the limit and its signal stay there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process at the limit. Ignored, it lets the write return
        // an error that SaveSettingsFile has to deal with.
        std::signal(SIGXFSZ, SIG_IGN);
        // 16 bytes are far less than the 132 of a settings file, so the write has to fail partway.
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        SaveSettingsFile(DefaultRecord());
        // Leaves at once, without destructors or exit handlers: the child must not clean up the
        // fixture's folder or carry on with the test run, which belong to the parent.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal would not have finished its save, and the comparisons below would
    // prove nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile("Kelmarix.INI"), before);
    // No partly written file may stay beside the old one.
    EXPECT_EQ(Listing(), "Kelmarix.INI;");
    ScriptedConsole console;
    RunRec loaded;
    ASSERT_TRUE(LoadSettingsFile(console, loaded));
    EXPECT_EQ(loaded, old);
}

// A file whose names hold the zero substitute within their length (a damaged or crafted file): each
// name ends where its first zero byte would be.
TEST_F(SettingsFileTest, NamesEndAtTheirFirstZeroByte) {
    RunRecImage image = ToImage(DefaultRecord());
    // Eleven characters, as many as in the default "ECOMast.txt", so the length byte stays right
    // and the zero lies within it.
    const std::string master("ECO\0Mast.txt", 11);
    for (std::size_t i = 0; i < master.size(); ++i) {
        image[kOffsetLineMasterFile + 1 + i] = static_cast<uint8_t>(master[i]);
    }
    // The length byte of the tag still says 7; the 1 skips it, and index 2 is the 'e'.
    image[kOffsetOpeningTag + 1 + 2] = 0;  // "Op" and a zero in "Opening"
    const std::optional<std::string> text = EncodeSettings(image);
    ASSERT_TRUE(text.has_value());
    WriteFile("Kelmarix.INI", *text + "\r\n");

    ScriptedConsole console;
    RunRec loaded;
    ASSERT_TRUE(LoadSettingsFile(console, loaded));
    EXPECT_EQ(loaded.LineMasterFile, "ECO");
    EXPECT_EQ(loaded.OpeningTag, "Op");
    // The name in the neighbouring field is untouched: a zero ends its own text and does not shift
    // the others.
    EXPECT_EQ(loaded.PgnInputFile, "Trial.txt");
}

}  // namespace
}  // namespace kelmarix
