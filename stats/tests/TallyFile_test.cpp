// The tally file: loaded against the index size, saved by replacement, kept across runs.
#include "stats/TallyFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

using TallyFileTest = testing::WorkFolderTest;

// The same name serves to prepare the file and to check it, always relative to the current folder.
const std::string kNx3(kTallyFileName);
const std::string kNotFound = "\n Index file 3 could not be found. No statistics possible\n";
const std::string kLoading = "\n Loading index 3\n";
const std::string kOldVersion = "\n old version Kelmarix.NX3 is being reset to 0\n";

// Copies each character into a byte, so "\xff" becomes 255. Texts with zero bytes must come as a
// string with an explicit length, or they would end at the first zero.
std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A count of 0 means that the index size is not known, and then the file's own size is taken. With
// a known count the sizes must agree: a file of six bytes for five lines is reported with a beep
// and deleted, and the handle is left empty. A missing file gives zero counters when the count is
// known, and no tally otherwise.
TEST_F(TallyFileTest, LoadCases) {
    struct Row {
        const char* name;
        std::optional<std::string> file;  // the tally file before loading; nothing: absent
        int count;
        std::string transcript;
        int beeps;
        std::optional<std::vector<uint8_t>> counters;  // nothing: no tally
        bool fileAfter;
    };
    const std::vector<Row> rows = {
        {"absent, count known", std::nullopt, 3, "", 0, std::vector<uint8_t>(3, 0), false},
        {"absent, count unknown", std::nullopt, 0, kNotFound, 0, std::nullopt, false},
        {"right size", std::string("\x01\x00\xff", 3), 3, kLoading, 0, Bytes(std::string("\x01\x00\xff", 3)),
         true},
        {"count unknown takes the file's size", std::string("\x07\x05\x02\x00", 4), 0, kLoading, 0,
         Bytes(std::string("\x07\x05\x02\x00", 4)), true},
        {"longer than the index", "abcdef", 5, kLoading + kOldVersion, 1, std::nullopt, false},
        {"shorter than the index", "ab", 5, kLoading + kOldVersion, 1, std::nullopt, false},
        {"empty file, count 5", "", 5, kLoading + kOldVersion, 1, std::nullopt, false},
        {"empty file, count unknown", "", 0, kLoading, 0, std::vector<uint8_t>{}, true},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(kNx3);
        if (row.file) WriteFile(kNx3, *row.file);
        ScriptedConsole console;
        TallyHandle tally;
        CreateTally(tally, 1, 99);  // whatever the handle held before is replaced
        LoadTally(console, row.count, tally);
        EXPECT_EQ(console.Transcript(), row.transcript) << row.name;
        EXPECT_EQ(console.BeepCount(), row.beeps) << row.name;
        // Compares presence first, so that the expected counters are dereferenced below only when
        // the row has some.
        ASSERT_EQ(static_cast<bool>(tally), row.counters.has_value()) << row.name;
        if (tally) {
            EXPECT_EQ(tally->Low, 1) << row.name;
            EXPECT_EQ(tally->Size, row.counters->size()) << row.name;
            EXPECT_EQ(tally->Counters, *row.counters) << row.name;
        }
        // Loading does not create a missing file, and it removes one of the wrong size, so the
        // next load with a known count starts from zeros.
        EXPECT_EQ(Exists(kNx3), row.fileAfter) << row.name;
        if (row.fileAfter) {
            EXPECT_EQ(ReadFile(kNx3), *row.file) << row.name;
        }
    }
}

// A folder under the tally file's name is treated just like a missing file, with the same message
// and no tally.
TEST_F(TallyFileTest, FolderOfThatNameIsNoTallyFile) {
    std::filesystem::create_directory(kNx3);
    ScriptedConsole console;
    TallyHandle tally;
    LoadTally(console, 0, tally);
    EXPECT_EQ(console.Transcript(), kNotFound);
    EXPECT_FALSE(tally);
}

TEST_F(TallyFileTest, ShortReadKeepsWhatArrived) {
    // Files of the kernel's sysfs report a size of a whole page but deliver only their few bytes.
    std::string source;
    for (const char* candidate :
         {"/sys/kernel/address_bits", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(candidate, ec);
        // A candidate serves only if it delivers something, but less than its reported size; the
        // error code keeps a missing path from throwing.
        if (!ec && size > ReadFile(candidate).size() && !ReadFile(candidate).empty()) {
            source = candidate;
            break;
        }
    }
    // Where no such file exists the case cannot be produced, so the test is skipped and does not
    // fail.
    if (source.empty()) GTEST_SKIP() << "no file that is shorter than its size";
    // The link lets LoadTally open the chosen file under the tally file's name.
    std::filesystem::create_symlink(source, kNx3);
    const std::string content = ReadFile(source);
    const auto size = std::filesystem::file_size(source);

    ScriptedConsole console;
    TallyHandle tally;
    LoadTally(console, 0, tally);
    EXPECT_EQ(console.Transcript(), kLoading + "Logic error 6385\n");
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->Size, size);
    // The tally has the reported size: the bytes that arrived stand at the front and the rest stay
    // 0. The message is printed, but the tally is kept.
    std::vector<uint8_t> expected(size, 0);
    std::copy(content.begin(), content.end(), expected.begin());
    EXPECT_EQ(tally->Counters, expected);
}

TEST_F(TallyFileTest, SaveThenLoad) {
    TallyHandle tally;
    CreateTally(tally, 1, 4);
    SetCount(*tally, 2, 1);
    SetCount(*tally, 3, 255);
    SetCount(*tally, 4, 7);
    ScriptedConsole console;
    SaveTally(console, 4, tally);
    EXPECT_EQ(console.Transcript(), "");
    EXPECT_EQ(ReadFile(kNx3), std::string("\x00\x01\xff\x07", 4));
    // Saving leaves the finished file alone in the folder, with no working file beside it.
    EXPECT_EQ(Listing(), "Kelmarix.NX3;");

    TallyHandle loaded;
    LoadTally(console, 4, loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Counters, tally->Counters);
    // Only the load adds a message; the save before it was silent.
    EXPECT_EQ(console.Transcript(), kLoading);
}

// The count argument sets the length of the file, not the size of the tally. Surplus counters are
// cut off and missing ones are written as zeros.
TEST_F(TallyFileTest, SaveWritesCountBytes) {
    struct Row {
        const char* name;
        int count;
        std::string file;
    };
    const std::vector<Row> rows = {
        {"as many as the tally", 3, "\x05\x06\x07"},
        {"fewer: the first ones", 2, "\x05\x06"},
        {"more: zeros after the tally's own", 5, std::string("\x05\x06\x07\x00\x00", 5)},
        {"none", 0, ""},
    };
    for (const Row& row : rows) {
        TallyHandle tally;
        CreateTally(tally, 1, 3);
        for (int32_t i = 1; i <= 3; ++i) SetCount(*tally, i, static_cast<uint8_t>(4 + i));
        ScriptedConsole console;
        SaveTally(console, row.count, tally);
        EXPECT_EQ(ReadFile(kNx3), row.file) << row.name;
        EXPECT_EQ(console.Transcript(), "") << row.name;
    }
}

TEST_F(TallyFileTest, SaveWithoutTallyOrWithoutFolderDoesNothing) {
    WriteFile(kNx3, "old");
    ScriptedConsole console;
    // An empty handle must not touch the file, or the hits of earlier runs would be lost.
    SaveTally(console, 3, TallyHandle{});
    EXPECT_EQ(ReadFile(kNx3), "old");

    TallyHandle tally;
    CreateTally(tally, 1, 3);
    SaveTally(console, 3, tally, "no/such/folder");  // cannot be created: the hits are lost quietly
    EXPECT_EQ(console.Transcript(), "");
    EXPECT_TRUE(console.ErrorBoxes().empty());
    EXPECT_EQ(Listing(), "Kelmarix.NX3;");
}

TEST_F(TallyFileTest, OtherFolder) {
    std::filesystem::create_directory("work");
    TallyHandle tally;
    CreateTally(tally, 1, 2);
    SetCount(*tally, 1, 9);
    ScriptedConsole console;
    SaveTally(console, 2, tally, "work");
    EXPECT_EQ(ReadFile("work/Kelmarix.NX3"), std::string("\x09\x00", 2));
    TallyHandle loaded;
    LoadTally(console, 2, loaded, "work");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Counters, tally->Counters);
    // Both calls kept to the given folder, so no tally file appears in the current one.
    EXPECT_FALSE(Exists(kNx3));
}

// Three diagnostic runs on an index of 3 lines, each loading the tally, adding the hits of its
// matched games and saving it.
TEST_F(TallyFileTest, TallyAcrossThreeRuns) {
    struct Run {
        std::vector<int32_t> matchedLines;
        std::string transcript;
        std::string fileAfter;
    };
    const std::vector<Run> runs = {
        {{2}, "", std::string("\x00\x01\x00", 3)},
        {{2, 3, 2}, kLoading, std::string("\x00\x03\x01", 3)},
        {{}, kLoading, std::string("\x00\x03\x01", 3)},
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        ScriptedConsole console;
        TallyHandle hitTally;
        LoadTally(console, 3, hitTally);
        ASSERT_TRUE(hitTally) << "run " << r + 1;
        for (int32_t line : runs[r].matchedLines) IncrementCount(*hitTally, line);
        SaveTally(console, 3, hitTally);
        // The handle is emptied at the end of each run, so counts pass to the next run through the
        // file alone.
        DisposeTally(hitTally);
        EXPECT_EQ(console.Transcript(), runs[r].transcript) << "run " << r + 1;
        EXPECT_EQ(ReadFile(kNx3), runs[r].fileAfter) << "run " << r + 1;
    }
}

TEST_F(TallyFileTest, HitsSaturateOverManyRuns) {
    for (int run = 0; run < 300; ++run) {
        ScriptedConsole console;
        TallyHandle hitTally;
        LoadTally(console, 2, hitTally);
        IncrementCount(*hitTally, 1);
        SaveTally(console, 2, hitTally);
    }
    EXPECT_EQ(ReadFile(kNx3), std::string("\xff\x00", 2));
}

TEST_F(TallyFileTest, FailedWriteLeavesTheOldFile) {
    // Forty bytes of one value, so that even a partly overwritten file would be noticed.
    const std::string old(40, '\x03');
    WriteFile(kNx3, old);
    // In a child process, so that the size limit and its signal stay there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of this signal would kill the child at the limit. When it is ignored,
        // the write fails with an error instead, and SaveTally can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // The tally below needs 5000 bytes and only 1000 may be written, so the save fails on the
        // way and not when the file is opened.
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        TallyHandle tally;
        CreateTally(tally, 1, 5000);
        ScriptedConsole console;
        try {
            SaveTally(console, 5000, tally);
        } catch (const ProgramExit& exit) {
            const bool reported = console.ErrorBoxes().size() == 1 &&
                                  console.ErrorBoxes()[0].rfind(
                                      "An I/O error has occurred at 427. The result code is ", 0) == 0;
            // The exit status carries the result to the parent: 0 when the error was reported as
            // expected, 3 when the report differed, and 1 when SaveTally returned without ending
            // the program. _exit leaves at once, so the child does not run the exit handlers it
            // took over from the test process.
            _exit(exit.exitCode == kErrorBoxExitCode && reported && console.Transcript().empty() ? 0 : 3);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The status code has a meaning only if the child ended by itself and not through a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The old tally survives because the new one takes its place only after a complete write.
    EXPECT_EQ(ReadFile(kNx3), old);
    EXPECT_EQ(Listing(), "Kelmarix.NX3;");
}

}  // namespace
}  // namespace kelmarix
