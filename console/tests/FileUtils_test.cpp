// File tests of the text and file helpers: existence with wildcards, creatability, deletion,
// default extensions, the timed wait.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/MiscUnit.h"
#include "console/ConsoleHelpers.h"
#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "files/FileSystem.h"
#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;
using FileUtils = testing::WorkFolderTest;

TEST_F(FileUtils, FileExistsWithWildcards) {
    WriteFile("ECOMast.txt");
    WriteFile("abcde.pgn");
    WriteFile("Game1.PGN");
    WriteFile("noext");
    fs::create_directory("games");
    WriteFile("games/Trial.txt");
    // A folder whose name fits *.txt, to show that a match on the name alone is not enough.
    fs::create_directory("folder.txt");

    struct Row {
        std::string name;
        bool expected;
    };
    // Before the dot a ? may match nothing but never more than one character: six of them fit the
    // five letters of "abcde", four do not. "E?Mast.txt" fails because one ? cannot stand for
    // "CO". "noext.*" finds "noext", so a name without an extension fits that pattern, and
    // "folder.tx?" fits only the folder. A pattern in a folder that does not exist is simply
    // false.
    const std::vector<Row> rows = {
        {"ECOMast.txt", true},
        {"ecomast.txt", false},  // names are case-sensitive
        {"Missing.txt", false},
        {"", false},
        {"*.txt", true},
        {"*.pgn", true},
        {"*.doc", false},
        {"?????.pgn", true},  // abcde
        {"????.pgn", false},
        {"??????.pgn", true},  // a ? before the dot may also match nothing
        {"?????.PGN", true},   // Game1
        {"E?OMast.txt", true},
        {"E?Mast.txt", false},  // inside a name a ? stands for exactly one character
        {"ECO*", true},
        {"noext", true},
        {"noex?", true},
        {"noext.*", true},
        {"*", true},
        {"folder.txt", false},  // a folder is not an ordinary file
        {"folder.tx?", false},
        {"games", false},
        {"games/Trial.txt", true},
        {"games/*.txt", true},
        {"games/T?ial.txt", true},
        {"games/*.pgn", false},
        {"nowhere/*.txt", false},
        {"./ECOMast.txt", true},
    };
    for (const Row& row : rows) EXPECT_EQ(FileExists(row.name), row.expected) << "[" << row.name << "]";
}

// Patterns with many wildcards against a long name: each answer comes at once, not after trying
// every way of sharing the name out among the wildcards.
TEST_F(FileUtils, FileExistsWithManyWildcardsOnALongName) {
    WriteFile(std::string(120, 'a') + ".txt");
    struct Row {
        std::string name;
        bool expected;
    };
    // The false rows are the costly ones, since a matcher that tries every split must exhaust them
    // before it can say no. 28 question marks cannot cover 120 letters, but a star before 40 of
    // them can take the 80 or more that are left.
    const std::vector<Row> rows = {
        {"*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
        {"*a*a*a*a*a*a*a*a*a*a*a*a*.txt", true},
        {std::string(28, '?') + ".txt", false},
        {std::string(40, '?') + ".doc", false},
        {"*" + std::string(40, '?') + ".txt", true},
        {"*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*x", false},
    };
    for (const Row& row : rows) EXPECT_EQ(FileExists(row.name), row.expected) << "[" << row.name << "]";
}

TEST_F(FileUtils, FileExistsCutsNameTo63Characters) {
    // The file's name fills the limit exactly, so the longer name finds it only if everything past
    // kMaxFileName is dropped before the lookup.
    const std::string name(kMaxFileName, 'n');
    WriteFile(name);
    EXPECT_TRUE(FileExists(name + "tail-that-is-cut"));
}

TEST_F(FileUtils, CanCreateLeavesNothingBehind) {
    ScriptedConsole console;
    // Starts as true so that the false expected below must come from the call itself.
    bool existed = true;
    EXPECT_TRUE(CanCreate(console, "New.txt", existed));
    EXPECT_FALSE(existed);
    // The empty listing shows that no trial file stays behind after the answer.
    EXPECT_EQ(Listing(), "");

    WriteFile("Old.txt", "keep me");
    EXPECT_TRUE(CanCreate(console, "Old.txt", existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(ReadFileBytes("Old.txt").value_or(""), "keep me");

    // existed is still true from Old.txt, so this also shows that a failed call resets it.
    EXPECT_FALSE(CanCreate(console, "missing/New.txt", existed));
    EXPECT_FALSE(existed);
    EXPECT_FALSE(CanCreate(console, "", existed));
    EXPECT_FALSE(existed);
    fs::create_directory("dir");
    EXPECT_FALSE(CanCreate(console, "dir", existed));
    // existed tells of an ordinary file only: a folder of that name leaves it false.
    EXPECT_FALSE(existed);
    EXPECT_EQ(Listing(), "Old.txt;dir;");
    // A refusal is told by the return value alone, with nothing printed and no error box.
    EXPECT_EQ(console.Transcript(), "");
    EXPECT_TRUE(console.ErrorBoxes().empty());
}

TEST_F(FileUtils, DeleteFileResultCode) {
    WriteFile("gone.txt");
    EXPECT_EQ(DeleteFile("gone.txt"), 0);
    EXPECT_FALSE(fs::exists("gone.txt"));
    EXPECT_NE(DeleteFile("gone.txt"), 0);
    EXPECT_NE(DeleteFile(""), 0);
    fs::create_directory("dir");
    // Even an empty folder is refused, though std::filesystem::remove would delete one.
    EXPECT_NE(DeleteFile("dir"), 0);
    EXPECT_TRUE(fs::exists("dir"));
}

TEST_F(FileUtils, AddDefaultExtension) {
    WriteFile("games.pgn");
    WriteFile("both.txt");
    WriteFile("both.pgn");
    WriteFile("report.doc");
    fs::create_directory("dir.txt");
    ScriptedConsole console;
    struct Row {
        std::string name, list, expected;
    };
    // The list is read three letters at a time, and the first extension whose file opens wins:
    // "report" with "pgntxtdoc" passes over pgn and txt and ends at "report.doc", while "both"
    // takes txt or pgn, whichever is listed first. When none opens, the name comes back unchanged.
    const std::vector<Row> rows = {
        {"games", "txtpgn", "games.pgn"},  {"both", "txtpgn", "both.txt"},
        {"both", "pgntxtdoc", "both.pgn"}, {"report", "pgntxtdoc", "report.doc"},
        {"none", "txtpgn", "none"},        {"games", "", "games"},
        {"games.", "txtpgn", "games."},                            // a full stop anywhere keeps the name
        {"g.ames", "txtpgn", "g.ames"},    {"dir", "txt", "dir"},  // a folder does not open for reading
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AddDefaultExtension(console, row.name, row.list), row.expected)
            << row.name << " with " << row.list;
    }
}

TEST_F(FileUtils, AddDefaultExtensionBadListTerminates) {
    ScriptedConsole console({""});
    // Five letters do not divide into extensions of three, which counts as an error in the program
    // and not in the user's input. The exit arrives as an exception, so the test can still read
    // the transcript.
    EXPECT_THROW(AddDefaultExtension(console, "games", "txtpg"), ProgramExit);
    EXPECT_NE(console.Transcript().find("Terminating Error: Logic MiscUnit 397\n"), std::string::npos);
}

TEST(Pause, WaitsAtLeastTheGivenTenths) {
    using clock = std::chrono::steady_clock;
    // The sign is ignored: 2 and -2 both wait two tenths of a second, 200 ms. Only a lower bound
    // is checked, because a busy machine may wake the thread late.
    for (int tenths : {2, -2}) {
        const auto start = clock::now();
        Pause(tenths);
        EXPECT_GE(clock::now() - start, std::chrono::milliseconds(200)) << tenths;
    }
    const auto start = clock::now();
    Pause(0);
    // Zero must return in less than a single tenth.
    EXPECT_LT(clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace kelmarix
