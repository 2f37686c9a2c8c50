// GameFile_test.cpp
#include "pgn/GameFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/MiscUnit.h"
#include "console/ScriptedConsole.h"
#include "console/tests/TranscriptChecks.h"
#include "files/FileReplacement.h"
#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;
using testing::CountOf;

// ---- Terminators ----

TEST(GameFileTerminator, SpellingsAreByteExact) {
    // Joining the table pins its order as well as its bytes: a spelling that is added, dropped,
    // moved or stored in another encoding changes the joined string.
    std::string all;
    for (std::string_view s : ResultSpellings) all += s;
    // The concatenation of every spelling in table order, the 8-bit ones as their single bytes.
    EXPECT_EQ(all, std::string("1-01/2-1/21/20-1(1-0)(0-1)(draw)1:00:10.5(DRAW)*DRAWDraw"
                               "\xBD-\xBD\xAB-\xBB+-+4:4"));
    // The length counts each 8-bit sign as one byte. Stored in UTF-8, the four signs would take
    // two bytes each and the total would be 72 instead of 68.
    EXPECT_EQ(all.size(), 68u);
}

// Each spelling is tried alone, after a move, and after a comment and a move, because a result may
// share its line with moves. The length must be that of the whole spelling: for "Nc6 1/2-1/2" it
// is 7, although the shorter spelling "1/2" also stands at the end of that line.
TEST(GameFileTerminator, EverySpellingEndsALine) {
    for (std::string_view s : ResultSpellings) {
        for (const std::string& line :
             {std::string(s), "Nc6 " + std::string(s), "{x} 12.Qh5 " + std::string(s)}) {
            // Starts at a value no call should leave behind, so a function that returns true
            // without setting the length fails the check below.
            int length = -1;
            EXPECT_TRUE(IsTerminatorLine(line, length)) << line;
            EXPECT_EQ(length, static_cast<int>(s.size())) << line;
        }
    }
}

// A result counts only in its exact spelling, at the very end of the line and separated from what
// precedes it. "1/2-1/2-1/2" ends with the bytes of a result but has a hyphen in front of them,
// and "draw" is no result while "DRAW", "Draw" and "(draw)" are.
TEST(GameFileTerminator, NearMissesAreNotTerminators) {
    const char* rows[] = {
        "1-0.",
        "Nc6 1-0.",
        "[Result \"1-0\"]",
        "1-0 ]",
        "draw",
        "(Draw)",
        "1-0x",
        "1-0 Nc6",
        "1/2-1/2-1/2",
        "1/2-1/2.",
        "",
        "1-0]",
        "\xC2\xBD-\xC2\xBD",  // the one-half sign in UTF-8
        "0-0",
        "1.0",
        "10",
        "+-",
        "**",
        "1 - 0",
    };
    for (const char* line : rows) {
        int length = -1;
        EXPECT_FALSE(IsTerminatorLine(line, length)) << "'" << line << "'";
        // A refused line must set the length to 0 rather than leave it alone, so a caller that
        // cuts the terminator off by this length cuts nothing.
        EXPECT_EQ(length, 0) << line;
    }
}

// ---- Move 1 ----

// ---- The form of a line in a game text ----

// The rule as it reads: tidied, then unless a tag line every " ." and then every ". " closed up.
std::string FormByTheRule(std::string line) {
    // This is the slow, plain statement of the rule, against which the real functions are
    // compared. The tidying comes first because the closing up looks for single blanks only; a tab
    // or a run of blanks beside a full stop would otherwise be missed.
    TidyText(line);
    // Only a line that both starts with "[" and ends with "]" keeps its full stops as they are.
    // Text after the closing bracket makes it an ordinary line, so a blank after a full stop
    // inside the tag value is closed up too.
    if (!line.empty() && line.front() == '[' && line.back() == ']') return line;
    // Two passes are needed because a full stop may have a blank on both sides: "2 . Nf3" becomes
    // "2. Nf3" in the first pass and "2.Nf3" in the second.
    for (const std::string_view pair : {" .", ". "}) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // At the last character the comparison sees one character against two and so differs,
            // which keeps the loop within the line without a separate bound check.
            if (line.compare(i, 2, pair) == 0) {
                out += '.';
                // Skips the second character of the pair, which the single full stop has already
                // replaced.
                ++i;
            } else {
                out += line[i];
            }
        }
        // The second pass has to work on the result of the first, not on the tidied line.
        line = out;
    }
    return line;
}

// The form written into a buffer with room for the line, then the bytes that follow it (a line end
// and more text), as a game's bytes are read.
std::string WrittenForm(std::string_view line, std::string_view after) {
    // The line and what follows it lie in one buffer, so the writer has to find the end of the
    // line itself and must not take in bytes of the next one.
    const std::string bytes = std::string(line) + std::string(after);
    // The filler makes bytes that were never written visible in a failure message. Only the first
    // n bytes belong to the result.
    std::string out(bytes.size(), '#');
    const char* lineEnd = nullptr;
    const std::size_t n = WriteGameTextLine(bytes.data(), bytes.data() + bytes.size(), out.data(), lineEnd);
    // The reported end must point just behind the content of the line, at the line end itself or
    // at the end of the buffer. It counts in the bytes read, so it does not move when the written
    // form is shorter than the line.
    EXPECT_EQ(lineEnd, bytes.data() + line.size()) << "'" << line << "'";
    return out.substr(0, n);
}

// Runs one table through the four ways to the same form: the plain rule, the writer that reads
// from a buffer, the test for lines already in form, and the rewrite in place. They have to agree,
// or a game would read differently depending on the path its lines take.
TEST(GameTextLine, FormOfEachKindOfLine) {
    struct Row {
        std::string line;
        std::string form;
    };
    // The row with a NUL byte gives its lengths explicitly, since a literal converted without one
    // would stop at that byte. Six bytes go in and four come out: the NUL is ordinary text, while
    // both blanks around the full stop vanish.
    const std::vector<Row> rows = {
        {"", ""},
        {" \t  ", ""},
        {"1.e4 e5 2.Nf3 Nc6", "1.e4 e5 2.Nf3 Nc6"},
        {"1. e4 e5 2 . Nf3 2... Nc6", "1.e4 e5 2.Nf3 2...Nc6"},
        {"  1.\te4   e5\t\t", "1.e4 e5"},
        {"[Site \"St. Petersburg\"]", "[Site \"St. Petersburg\"]"},
        {"  [Site   \"St. Petersburg\"]  ", "[Site \"St. Petersburg\"]"},
        {"[Site \"St. Petersburg\"] {a . comment}", "[Site \"St.Petersburg\"] {a.comment}"},
        {"{a comment . with a stop} 1. e4", "{a comment.with a stop} 1.e4"},
        {"a . . b", "a..b"},
        {". .", ".."},
        {"[", "["},
        {"]", "]"},
        {std::string("a\0 . b", 6), std::string("a\0.b", 4)},
        // Long enough for whole blocks of 16 bytes, with the irregularity in a later block.
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7"},
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4  Nf6", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6"},
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4. Ba4 Nf6", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6"},
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 ", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6"},
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4\tNf6", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6"},
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 .4.Ba4", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6.4.Ba4"},
        {"[Event \"a long event name. With stops. And more\"]",
         "[Event \"a long event name. With stops. And more\"]"},
        {"[Event \"a long event name. With stops. And more\"] x",
         "[Event \"a long event name.With stops.And more\"] x"},
    };
    // Checking the plain rule against the hand-written form first matters for the random test,
    // which has nothing but that rule to compare with.
    for (const Row& row : rows) {
        EXPECT_EQ(FormByTheRule(row.line), row.form) << "'" << row.line << "'";
        // The endings cover a line that stops with the buffer, the three kinds of line end, and
        // more text behind the line. None of them may change the form.
        for (const std::string_view after :
             {"", "\n", "\r\n", "\r", "\n[Event \"next game line\"]\n1.e4 e5 *\n"}) {
            EXPECT_EQ(WrittenForm(row.line, after), row.form)
                << "'" << row.line << "' then '" << after << "'";
        }
        // The check must say yes exactly when rewriting would change nothing. A wrong yes would
        // let an untidied line through to a caller that relies on it.
        EXPECT_EQ(IsGameTextForm(row.line), row.form == row.line) << "'" << row.line << "'";
        std::string inPlace = row.line;
        CloseUpGameLine(inPlace);
        EXPECT_EQ(inPlace, row.form) << "'" << row.line << "'";
    }
}

TEST(GameTextLine, RandomLinesFollowTheRule) {
    // Lines of the characters the rule looks at, at every offset from the blocks the fast path reads.
    const std::string alphabet = std::string(" \t.[]a1\"", 8) + std::string(1, '\0');
    // The fixed seed makes a failing line come up again on the next run. The numbers are taken
    // straight from the generator with a remainder, not through a library distribution, so they
    // are also the same on every platform.
    std::mt19937 random(20261225);
    for (int trial = 0; trial < 20000; ++trial) {
        std::string line;
        // Lengths from 0 to 69 reach from the empty line to one spanning several blocks of 16
        // bytes, with every possible remainder behind the last whole block.
        const int length = static_cast<int>(random() % 70);
        // Mostly plain words, so that many lines are already in their form.
        const bool plain = random() % 2 == 0;
        for (int i = 0; i < length; ++i) {
            // Index 5 of the alphabet is the letter a. In a plain line about three of four
            // characters are that letter and the others are drawn from all nine, so irregular
            // characters are rare and fall at varying places within a block.
            const std::size_t pick = plain && random() % 4 != 0 ? 5 : random() % alphabet.size();
            line += alphabet[pick];
        }
        // An opening and a closing bracket are each added in a third of the trials, so about one
        // line in nine gets both and must be left with its full stops. Lines with only one of them
        // exercise the near cases.
        if (random() % 3 == 0) line.insert(0, "[");
        if (random() % 3 == 0) line += ']';
        const std::string after = random() % 2 == 0 ? "\n" : "\r\n1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 1-0\n";
        // Stops at the first line that differs; with 20000 trials a single mistake would otherwise
        // flood the output.
        ASSERT_EQ(WrittenForm(line, after), FormByTheRule(line)) << "'" << line << "'";
        ASSERT_EQ(IsGameTextForm(line), FormByTheRule(line) == line) << "'" << line << "'";
    }
}

// The expected number is the offset of the digit 1 that starts the moves, or -1 when there is
// none. "1.Bc4 1.e4" gives 6: the first candidate is followed by no possible first move, so the
// search goes on to the next 1.
TEST(GameFileMoveOne, FindsMoveOneByEachRule) {
    struct Row {
        const char* name;
        std::string text;
        int expected;
    };
    // The short forms need a boundary before the 1, which keeps "11.e4" from counting, while the
    // long knight forms do without one. Tag values are searched like other text, so "Match 1 e4"
    // in a tag gives 14. A blank before the full stop is not accepted here; "1 . e4" is found in a
    // file only because its line is closed up before the search.
    const std::vector<Row> rows = {
        {"pawn move", "1.e4 e5", 0},
        {"pawn on the a file", "1.a3", 0},
        {"pawn on the h file", "1.h4", 0},
        {"rank 2", "1.d2", 0},
        {"rank 5 is no first move", "1.e5", -1},
        {"file i is no file", "1.i4", -1},
        {"knight to a rank", "1.N3", 0},
        {"knight to the f file", "1.Nf3", 0},
        {"knight to the a file", "1.Na3", 0},
        {"knight to the d file", "1.Nd2", -1},
        {"bishop", "1.Bc4", -1},
        {"blank separator", "1 e4", 0},
        {"tab separator", "1\te4", 0},
        {"no separator", "1e4", -1},
        {"dot then blank", "1. e4", 0},
        {"two blanks", "1  e4", 0},
        {"tab then blank", "1\t e4", 0},
        {"blank dot blank unreadable unclosed", "1 . e4", -1},
        {"blank then dot", "1 .e4", -1},
        {"long knight g1f3", "1.g1f3", 0},
        {"long knight g1-f3", "1.g1-f3", 0},
        {"long knight b1c3", "1.b1c3", 0},
        {"long knight b1-a3", "1.b1-a3", 0},
        {"long knight to e2", "1.g1e2", -1},
        {"long knight to rank 4", "1.g1f4", -1},
        {"long knight to e2 hyphen", "1.g1-e2", -1},
        {"long knight with blanks", "1.  g1f3", 0},
        {"piece letter long form", "1.Ng1f3", 0},
        {"piece letter long form hyphen", "1.Ng1-f3", 0},
        {"after a blank", "x 1.e4", 2},
        {"after a carriage return", "[Event \"x\"]\r1.e4 1-0", 12},
        {"after a line feed", "x\n1.e4", 2},
        {"after a tab", "x\t1.e4", 2},
        {"inside a word", "x1.e4", -1},
        {"move 11 and 21", "11.e4 21.d4", -1},
        {"long form needs no boundary", "x1.g1f3", 1},
        {"tag value like a move", "[Round \"Match 1 e4\"]\r1.d4 1-0", 14},
        {"tag value not like a move", "[Round \"1\"]\r1.e4 1-0", 12},
        {"date before the moves", "[Date \"2001.01.01\"]\r1.e4 1-0", 20},
        {"later 1 after a false one", "1.Bc4 1.e4", 6},
        {"1. at the end", "e4 1.", -1},
        {"1 last", "e4 1", -1},
        {"1. blank at the end", "e4 1. ", -1},
        {"letter last", "1.e", -1},
        {"knight letter last", "1.N", -1},
        {"long form cut after the square", "1.g1", -1},
        {"long form cut before the rank", "1.g1f", -1},
        {"long hyphen form cut", "1.g1-f", -1},
        {"empty", "", -1},
        {"no 1 at all", "[Event \"x\"]\r2.e4", -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FindMoveOne(row.text), row.expected) << row.name;
    }
}

// The test never looks past the end of the text: each cut version of a long-form move 1 is read
// from a buffer exactly its size.
TEST(GameFileMoveOne, NeverReadsPastTheEnd) {
    // The blanks and the hyphen make this a long form with the most places to be cut, so each look
    // ahead in the search meets the end of the text once.
    const std::string full = "1.  g1-f3";
    for (std::size_t n = 0; n <= full.size(); ++n) {
        // A vector of exactly n characters has no terminating zero behind it. A read beyond the
        // view would therefore leave the vector's contents instead of finding a harmless zero, as
        // it would in a string.
        const std::vector<char> exact(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        const int found = FindMoveOne(std::string_view(exact.data(), exact.size()));
        // Each shorter version must give -1, since no part of the square or the target may be
        // assumed: "1.  g1-f" still lacks its rank.
        EXPECT_EQ(found, n == full.size() ? 0 : -1) << n;
    }
}

// A game without move 1 holds no move when nothing but its tags, comments and result remain.
TEST(GameFileMoveOne, GamesThatHoldNoMoves) {
    struct Row {
        const char* name;
        std::string raw;
        bool noMoves;
    };
    // Anything left over besides tags, comments and the result counts as possible moves, even a
    // single NUL byte, so unnumbered or coordinate moves are not mistaken for a forfeit. An
    // unclosed comment takes the rest of the game with it. A result glued to a word, as in "e4*",
    // is not removed as a result.
    const std::vector<Row> rows = {
        {"a forfeit", "[Event \"x\"]\n[Result \"1-0\"]\n\n1-0\n", true},
        {"comments beside the result", "[Result \"0-1\"]\r\n\r\n{forfeit} ; no game\r\n0-1\r\n", true},
        {"a byte-order mark and a blank before the result", "\xEF\xBB\xBF[Event \"A\"]\n\n *\n", true},
        {"carriage returns only", "[Result \"*\"]\r\r*\r", true},
        {"tags only", "[Event \"x\"]\n[Site \"y\"]\n", true},
        {"an unclosed comment", "[Result \"*\"]\n\n{ no end\n", true},
        {"coordinate moves", "[Result \"1/2-1/2\"]\n\ng1f3 c7c5 e2e4 1/2-1/2\n", false},
        {"moves without numbers", "[Result \"*\"]\n\ne4 e5 Nf3 *\n", false},
        {"a result word glued to a move", "[Result \"*\"]\n\n{c} e4* \n", false},
        {"a NUL byte", std::string("[Result \"*\"]\n\n\0 *\n", 18), false},
    };
    for (const Row& row : rows) EXPECT_EQ(HoldsNoMoves(row.raw), row.noMoves) << row.name;
}

// ---- Reading ----

struct Game {
    std::string text;
    // The offset of move 1 in the text and the number of characters from there up to the result.
    // The separator before the result, a blank or a carriage return, is not counted.
    int movesStart;
    int movesLength;
    // Rows for accepted games leave out this value and the next, so the defaults also state a rule
    // that is checked: an accepted game is not marked rejected and keeps no raw lines.
    bool rejected = false;
    std::string raw = {};
};

// Each read replaces the console, so a transcript belongs to the latest read alone. The table is
// deliberately reused: tests that read twice depend on the reader starting the table afresh and
// not adding to it.
class GameFileTest : public testing::WorkFolderTest {
  protected:
    // Loads bytes as the file games.pgn with the typed lines given for the pauses.
    bool Load(std::string_view bytes, std::vector<std::string> typed = {}) {
        WriteFile("games.pgn", bytes);
        // The typed lines answer the pauses after reports. A test passes one empty line for each
        // report it expects.
        console_ = std::make_unique<ScriptedConsole>(std::move(typed));
        return LoadGameFile(*console_, "games.pgn", table_, error_);
    }
    // Reads bytes through ReadGames, which keeps a table of rejected games only as well.
    void Read(std::string_view bytes, std::vector<std::string> typed) {
        WriteFile("games.pgn", bytes);
        console_ = std::make_unique<ScriptedConsole>(std::move(typed));
        TextLineReader lines;
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // with the table as it was.
        ASSERT_TRUE(lines.Open("games.pgn"));
        ReadGames(*console_, lines, kMaxGames, table_);
    }
    // Copies the entries out of the table, so that the games of one read can be kept and compared
    // after the table has been filled again.
    std::vector<Game> Games() const {
        std::vector<Game> games;
        for (const GameEntry& g : table_.Games) {
            games.push_back({g.GameText, g.MovesStart, g.MovesLength, g.Rejected, g.RawLines});
        }
        return games;
    }
    // Joins the games in table order, as a whole output file would hold them, so the result can be
    // fed to the reader again.
    std::string WrittenBack() const {
        std::string out;
        for (const GameEntry& g : table_.Games) AppendGameText(g, out);
        return out;
    }

    std::unique_ptr<ScriptedConsole> console_;
    GameTable table_;
    std::string error_;
};

void ExpectGames(const std::vector<Game>& actual, const std::vector<Game>& expected, const std::string& row) {
    // Must stop here when the counts differ, because the loop indexes both lists by the length of
    // the first.
    ASSERT_EQ(actual.size(), expected.size()) << row;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].text, expected[i].text) << row << ", game " << i + 1;
        EXPECT_EQ(actual[i].movesStart, expected[i].movesStart) << row << ", game " << i + 1;
        EXPECT_EQ(actual[i].movesLength, expected[i].movesLength) << row << ", game " << i + 1;
        EXPECT_EQ(actual[i].rejected, expected[i].rejected) << row << ", game " << i + 1;
        EXPECT_EQ(actual[i].raw, expected[i].raw) << row << ", game " << i + 1;
    }
}

// Files whose games all read without a report.
TEST_F(GameFileTest, ReadsGamesIntoTheTextForm) {
    struct Row {
        const char* name;
        std::string file;
        std::vector<Game> games;
    };
    // Kept lines are joined with a carriage return and empty lines are dropped. In the first row
    // the two tags take 12 and 11 characters, so the moves start at 23; "1.e4 e5 2.Nf3", the
    // separator and "Nc6" make 17. In the last row move 1 is found inside the tag at 14, and the
    // length 11 runs from there to the blank before the result.
    const std::vector<Row> rows = {
        {"tags, blank line, moves",
         "[Event \"x\"]\n[Site \"y\"]\n\n1.e4 e5 2.Nf3\nNc6 1-0\n",
         {{"[Event \"x\"]\r[Site \"y\"]\r1.e4 e5 2.Nf3\rNc6 1-0", 23, 17}}},
        {"terminator alone on its line",
         "[Event \"x\"]\n1.e4 e5\n1/2-1/2\n",
         {{"[Event \"x\"]\r1.e4 e5\r1/2-1/2", 12, 7}}},
        {"draw and half point spellings",
         "1.e4 e5 (draw)\n\n1.d4 d5 0.5\n",
         {{"1.e4 e5 (draw)", 0, 7}, {"1.d4 d5 0.5", 0, 7}}},
        {"8-bit spellings",
         "1.e4 \xBD-\xBD\n1.d4 \xAB-\xBB\n",
         {{"1.e4 \xBD-\xBD", 0, 4}, {"1.d4 \xAB-\xBB", 0, 4}}},
        {"a full stop after the result runs on",
         "1.e4 e5 1-0.\n[Event \"y\"]\n1.d4 0-1\n",
         {{"1.e4 e5 1-0.\r[Event \"y\"]\r1.d4 0-1", 0, 29}}},
        {"result tag never ends a game",
         "[Result \"1-0\"]\n1.e4 1-0\n",
         {{"[Result \"1-0\"]\r1.e4 1-0", 15, 4}}},
        {"blank after the move number", "1. e4 e5 1-0\n", {{"1.e4 e5 1-0", 0, 7}}},
        {"blanks around the full stop", "1 . e4 e5 1-0\n", {{"1.e4 e5 1-0", 0, 7}}},
        {"tabs and runs of blanks",
         "\t[Event  \"a  b\"] \n  1.\te4   e5\t\t1-0  \n",
         {{"[Event \"a b\"]\r1.e4 e5 1-0", 14, 7}}},
        {"tag values keep their full stops",
         "[Site \"St. Petersburg\"]\n[White \"Smith, J. R.\"]\n[Date \"1914. .\"]\n1. e4 e5 2. Nf3 . Nc6 "
         "1-0\n",
         {{"[Site \"St. Petersburg\"]\r[White \"Smith, J. R.\"]\r[Date \"1914. .\"]\r1.e4 e5 2.Nf3.Nc6 1-0",
           64, 17}}},
        {"a line that only starts like a tag is closed up",
         "[Site \"St. Petersburg\"] x\n1.e4 1-0\n",
         {{"[Site \"St.Petersburg\"] x\r1.e4 1-0", 25, 4}}},
        {"lone CR line ends",
         "[Event \"x\"]\r\r1.e4\r1-0\r[Event \"y\"]\r1.d4 0-1",
         {{"[Event \"x\"]\r1.e4\r1-0", 12, 4}, {"[Event \"y\"]\r1.d4 0-1", 12, 4}}},
        {"CR LF line ends",
         "[Event \"x\"]\r\n\r\n1.e4 1-0\r\n\r\n\r\n[Event \"y\"]\r\n1.d4 0-1\r\n",
         {{"[Event \"x\"]\r1.e4 1-0", 12, 4}, {"[Event \"y\"]\r1.d4 0-1", 12, 4}}},
        {"unbalanced braces",
         "1.e4 {never closed e5 1-0\n1.d4 } ) 0-1\n",
         {{"1.e4 {never closed e5 1-0", 0, 21}, {"1.d4 } ) 0-1", 0, 8}}},
        {"UTF-8 tag value",
         "[White \"Ding Liren \xE4\xB8\x81\"]\n1.e4 1-0\n",
         {{"[White \"Ding Liren \xE4\xB8\x81\"]\r1.e4 1-0", 25, 4}}},
        {"tag value taken as move 1",
         "[Round \"Match 1 e4\"]\n1.d4 1-0\n",
         {{"[Round \"Match 1 e4\"]\r1.d4 1-0", 14, 11}}},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(Load(row.file)) << row.name << ": " << error_;
        EXPECT_EQ(table_.GameCount, static_cast<int16_t>(row.games.size())) << row.name;
        ExpectGames(Games(), row.games, row.name);
        // An empty transcript proves that no report was made, and so that no pause was waiting for
        // a key.
        EXPECT_EQ(console_->Transcript(), "") << row.name;
    }
}

// Rejected games keep their place with their lines as read; the reports count every game.
TEST_F(GameFileTest, RejectedGamesKeepTheirPlace) {
    const std::string pause = " Press Enter to continue... \n";
    const auto position = [](int line, int game) {
        return "\nError in game text at or about Line " + std::to_string(line) + ", Game " +
               std::to_string(game) + " or " + std::to_string(game + 1) + "\n\n";
    };
    struct Row {
        const char* name;
        std::string file;
        std::vector<Game> games;
        std::string transcript;
    };
    // The comment has 7 characters around the filler, so the line has 7007 and passes the limit of
    // 7000 by itself.
    const std::string longMoves = "1.e4 {" + std::string(7000, 'x') + "}";
    const std::vector<Row> rows = {
        {"forfeit: tags and a lone result",
         "[Event \"a\"]\n[Result \"1-0\"]\n\n1-0\n\n[Event \"b\"]\n1.e4 1-0\n",
         {{"", 0, 0, true, "[Event \"a\"]\r\n[Result \"1-0\"]\r\n\r\n1-0\r\n"},
          {"[Event \"b\"]\r1.e4 1-0", 12, 4}},
         position(4, 0) + "Move 1 not found\n" + pause},
        {"last game not terminated",
         "[Event \"a\"]\n1.e4 1-0\n\n[Event  \"b\"]\n1. d4 d5\n\n\n",
         {{"[Event \"a\"]\r1.e4 1-0", 12, 4}, {"", 0, 0, true, "[Event  \"b\"]\r\n1. d4 d5\r\n"}},
         "\nLast game not terminated\n" + pause},
        {"too long: read on to its own terminator",
         "[Event \"a\"]\n" + longMoves + "\n  2.d4\t\n\n[Event \"x\"]\n1-0\n[Event \"b\"]\n1.c4 0-1\n",
         {{"", 0, 0, true, "[Event \"a\"]\r\n" + longMoves + "\r\n  2.d4\t\r\n\r\n[Event \"x\"]\r\n1-0\r\n"},
          {"[Event \"b\"]\r1.c4 0-1", 12, 4}},
         position(2, 0) + "Too much game text preceding terminator\n" + pause},
        {"too long and never terminated",
         "1.d4 0-1\n1.e4\n" + longMoves + "\n",
         {{"1.d4 0-1", 0, 4}, {"", 0, 0, true, "1.e4\r\n" + longMoves + "\r\n"}},
         position(3, 1) + "Too much game text preceding terminator\n" + pause},
        {"numbers count rejected games",
         "1.e4 1-0\n[Event \"f1\"]\n1-0\n1.d4 0-1\n[Event \"f2\"]\n0-1\n[Event \"c\"]\n1.c4",
         {{"1.e4 1-0", 0, 4},
          {"", 0, 0, true, "[Event \"f1\"]\r\n1-0\r\n"},
          {"1.d4 0-1", 0, 4},
          {"", 0, 0, true, "[Event \"f2\"]\r\n0-1\r\n"},
          {"", 0, 0, true, "[Event \"c\"]\r\n1.c4\r\n"}},
         position(3, 1) + "Move 1 not found\n" + pause + position(6, 3) + "Move 1 not found\n" + pause +
             "\nLast game not terminated\n" + pause},
        {"NUL bytes are kept",
         std::string("[Event \"a\0b\"]\n1-0\n1.e4 {\0} 1-0\n", 30),
         {{"", 0, 0, true, std::string("[Event \"a\0b\"]\r\n1-0\r\n", 20)},
          {std::string("1.e4 {\0} 1-0", 12), 0, 8}},
         position(2, 0) + "Move 1 not found\n" + pause},
    };
    for (const Row& row : rows) {
        // The number of typed lines is derived from the expected transcript, so a row states its
        // reports only once.
        const int pauses = CountOf(row.transcript, "Press Enter");
        // Loading still succeeds with rejected games in the table, as long as at least one game
        // was accepted; each of these files holds one.
        EXPECT_TRUE(Load(row.file, std::vector<std::string>(static_cast<std::size_t>(pauses), "")))
            << row.name;
        EXPECT_EQ(table_.GameCount, static_cast<int16_t>(row.games.size())) << row.name;
        ExpectGames(Games(), row.games, row.name);
        EXPECT_EQ(console_->Transcript(), row.transcript) << row.name;
        // No line may be left over: each expected pause must really have read its input.
        EXPECT_EQ(console_->LinesLeft(), 0u) << row.name;
    }
}

// A game of exactly 7000 characters up to its terminator reads; one more character is too much.
TEST_F(GameFileTest, SevenThousandCharactersAtMost) {
    // The separator and "1-0" add four characters to the move line: 6996 makes a text of exactly
    // 7000, while 6997 makes 7001.
    for (const std::size_t moveLine : {std::size_t{6996}, std::size_t{6997}}) {
        const std::string moves = "1.e4 {" + std::string(moveLine - 7, 'x') + "}";
        ASSERT_EQ(moves.size(), moveLine);
        const bool fits = moveLine == 6996;
        // The file holds one game only, so rejecting it leaves nothing to load and the call fails.
        // The typed line is for the pause in that case and stays unused when the game fits.
        EXPECT_EQ(Load(moves + "\n1-0\n", {""}), fits) << moveLine;
        ASSERT_EQ(table_.GameCount, fits ? 1 : 0) << moveLine;
        if (fits) {
            EXPECT_EQ(table_.Games[0].GameText.size(), 7000u);
            EXPECT_EQ(table_.Games[0].MovesLength, static_cast<int16_t>(moveLine));
            EXPECT_EQ(console_->Transcript(), "");
        } else {
            EXPECT_EQ(error_, "No games to get");
            EXPECT_TRUE(testing::Contains(console_->Transcript(), "Too much game text preceding terminator"));
        }
    }
}

// A failed load must leave an empty table, even when the file held rejected games. Errors in
// opening the file come back in the error text alone, while faults within the games are also
// reported on the console with a pause.
TEST_F(GameFileTest, LoadFailures) {
    // A folder under the name of a game file exists but cannot be read as one, and has to give
    // another result number than a missing file.
    std::filesystem::create_directory("folder.pgn");
    struct Row {
        const char* name;
        const char* fileName;
        std::string content;  // written when fileName is games.pgn
        std::string error;
        std::string transcript;
    };
    const std::string pause = " Press Enter to continue... \n";
    const std::vector<Row> rows = {
        {"missing file", "missing.pgn", "", "I/O Result : 002 Could not open missing.pgn", ""},
        {"a folder", "folder.pgn", "", "I/O Result : 021 Could not open folder.pgn", ""},
        {"empty file", "games.pgn", "", "File games.pgn does not hold any games", ""},
        {"empty lines only", "games.pgn", "\n\r\n\n", "No games to get", ""},
        {"text without a terminator", "games.pgn", "hello\n", "No games to get",
         "\nLast game not terminated\n" + pause},
        {"only a forfeit", "games.pgn", "[Event \"a\"]\n1-0\n", "No games to get",
         "\nError in game text at or about Line 2, Game 0 or 1\n\nMove 1 not found\n" + pause},
    };
    for (const Row& row : rows) {
        // Written for every row, but read only by those that name games.pgn; the other rows leave
        // the content empty.
        WriteFile("games.pgn", row.content);
        ScriptedConsole console(
            std::vector<std::string>(static_cast<std::size_t>(CountOf(row.transcript, "Press")), ""));
        // A new table for each row, so that its emptiness afterwards does not depend on the row
        // before.
        GameTable table;
        std::string error;
        EXPECT_FALSE(LoadGameFile(console, row.fileName, table, error)) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_EQ(table.GameCount, 0) << row.name;
        EXPECT_TRUE(table.Games.empty()) << row.name;
        EXPECT_EQ(console.Transcript(), row.transcript) << row.name;
    }
}

// Each game carries its number in a tag, so the last entry shows that the first 4000 were kept and
// the surplus one was left out. Empty lines behind the last permitted game are no further game and
// must not cause the report.
TEST_F(GameFileTest, FourThousandGamesAtMost) {
    std::string games;
    for (int i = 0; i < kMaxGames; ++i) games += "[Round \"" + std::to_string(i + 1) + "\"]\n1.e4 1-0\n\n";
    struct Row {
        const char* name;
        std::string file;
        std::string transcript;
    };
    const std::vector<Row> rows = {
        {"one game more", games + "[Round \"4001\"]\n1.d4 0-1\n",
         "\nGames in file exceed 4000. Balance ignored.\n\n Press Enter to continue... \n"},
        {"exactly 4000 and empty lines", games + "\n\n", ""},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(Load(row.file, {""})) << row.name;
        EXPECT_EQ(table_.GameCount, kMaxGames) << row.name;
        ASSERT_EQ(table_.Games.size(), static_cast<std::size_t>(kMaxGames)) << row.name;
        EXPECT_EQ(table_.Games.back().GameText, "[Round \"4000\"]\r1.e4 1-0") << row.name;
        EXPECT_EQ(console_->Transcript(), row.transcript) << row.name;
    }
    // Releasing has to reset the count together with the list, since the two are kept separately
    // and other code may go by either.
    ReleaseGames(table_);
    EXPECT_EQ(table_.GameCount, 0);
    EXPECT_TRUE(table_.Games.empty());
}

// ---- Writing ----

GameEntry Accepted(std::string text, int16_t movesStart, int16_t movesLength) {
    // The offsets are passed in by hand, not searched for, so the writing tests do not depend on
    // the reader finding move 1.
    GameEntry g;
    g.GameText = std::move(text);
    g.MovesStart = movesStart;
    g.MovesLength = movesLength;
    return g;
}

GameEntry RejectedEntry(std::string rawLines) {
    // Such an entry has raw lines but no text, and the writer must choose between the two by the
    // flag alone.
    GameEntry g;
    g.Rejected = true;
    g.RawLines = std::move(rawLines);
    return g;
}

TEST(GameFileWrite, PgnLayout) {
    struct Row {
        const char* name;
        GameEntry game;
        std::string expected;
    };
    // Every game starts with an empty line and ends with a line end. A second empty line parts the
    // tags from the moves, and only once: the row whose comment holds a bracket, a line end and a
    // 1 repeats that pattern and gets no further empty line. Raw lines are written unchanged, with
    // their tab and blanks.
    const std::vector<Row> rows = {
        {"one tag", Accepted("[Event \"x\"]\r1.e4 1-0", 12, 4), "\r\n[Event \"x\"]\r\n\r\n1.e4 1-0\r\n"},
        {"tags and move lines", Accepted("[A \"1\"]\r[B \"2\"]\r1.e4 e5\rNf3 1-0", 16, 11),
         "\r\n[A \"1\"]\r\n[B \"2\"]\r\n\r\n1.e4 e5\r\nNf3 1-0\r\n"},
        {"no tags", Accepted("1.e4 1-0", 0, 4), "\r\n1.e4 1-0\r\n"},
        {"byte 0xFF stays a byte", Accepted("[Event \"\xFF\"]\r1.e4 {\xFF\xFF} 1-0", 12, 9),
         "\r\n[Event \"\xFF\"]\r\n\r\n1.e4 {\xFF\xFF} 1-0\r\n"},
        {"only the first tag end", Accepted("[A \"x\"]\r1.e4 {]\r1} 1-0", 8, 10),
         "\r\n[A \"x\"]\r\n\r\n1.e4 {]\r\n1} 1-0\r\n"},
        {"rejected", RejectedEntry("[Event \"a\"]\r\n\t1-0 \r\n"), "\r\n[Event \"a\"]\r\n\t1-0 \r\n"},
    };
    for (const Row& row : rows) {
        // The text already present shows that the writer appends and does not replace, which
        // building a whole file in one string relies on.
        std::string out = "before";
        AppendGameText(row.game, out);
        EXPECT_EQ(out, "before" + row.expected) << row.name;
    }
}

class GameFileWriteTest : public testing::WorkFolderTest {};

// Accepted and rejected games go to the file in the same layout as to a string. The result is read
// only after the commit has answered 0.
TEST_F(GameFileWriteTest, WritesToTheFile) {
    FileReplacement file("out.pgn");
    ASSERT_EQ(file.Open(), 0);
    EXPECT_EQ(WriteGameText(file, Accepted("[Event \"x\"]\r1.e4 1-0", 12, 4)), 0);
    EXPECT_EQ(WriteGameText(file, RejectedEntry("[Event \"y\"]\r\n1-0\r\n")), 0);
    ASSERT_EQ(file.Commit(), 0);
    EXPECT_EQ(ReadFile("out.pgn"), "\r\n[Event \"x\"]\r\n\r\n1.e4 1-0\r\n\r\n[Event \"y\"]\r\n1-0\r\n");
}

// What is written reads back as the same games, rejected ones with the same lines.
TEST_F(GameFileTest, WrittenGamesReadBackTheSame) {
    // Holds an accepted game, a forfeit, an accepted game with an 8-bit byte and an unterminated
    // one. The unterminated game has to stand last: with another game behind it, the reader would
    // run on into that game and use its result as the end.
    const std::string file =
        "[Event \"a\"]\n[Site \"St. Petersburg\"]\n\n1. e4 e5 {a\tcomment}\n2. Nf3 1-0\n\n"
        "[Event \"f\"]\n\n1-0\n[Event \"b\"]\n1.d4\xFF d5 0-1\n[Event \"c\"]\n  1.c4 {open";
    // Two typed lines for the two reports, one for the forfeit and one for the missing end. The
    // second load reports both again, since rejected games are written as they were read.
    ASSERT_TRUE(Load(file, {"", ""}));
    const std::vector<Game> first = Games();
    ASSERT_EQ(first.size(), 4u);
    const std::string written = WrittenBack();
    ASSERT_TRUE(Load(written, {"", ""}));
    ExpectGames(Games(), first, "read back");
    // Writing a second time must give the same bytes. The comparison is with the first written
    // text, not the source file, whose line ends and blanks were changed on the way in.
    EXPECT_EQ(WrittenBack(), written);
}

// ---- Hostile input ----

TEST_F(GameFileTest, HostileFilesReadWithoutHarm) {
    // Fixed seed again, so the same bytes are tried on every run and a failure can be repeated.
    std::mt19937 random(20240611);
    std::string binary(200000, '\0');
    for (char& c : binary) c = static_cast<char>(random() & 0xFF);
    std::string binaryWithEnds = binary;
    // A line end at least every 37 bytes turns the noise into many short lines, where the plain
    // noise has them only by chance. The two rows thus put different strain on the line and the
    // game limits.
    for (std::size_t i = 0; i < binaryWithEnds.size(); i += 37) binaryWithEnds[i] = '\n';
    struct Row {
        const char* name;
        std::string file;
        int games;  // -1 when not known in advance
        int rejected;
    };
    // With 10000 NUL bytes the first game is too long, and the 500 after it never reach a result,
    // so both are rejected. NUL bytes within a short game do no harm to it. The two lines of
    // braces form one game that is over the limit.
    const std::vector<Row> rows = {
        {"binary bytes", binary, -1, -1},
        {"binary bytes with line ends", binaryWithEnds, -1, -1},
        // The 5 MB line is cut, but its result still ends its game: the next game reads as it is.
        {"a 5 MB line",
         "[Event \"x\"]\n1.e4 " + std::string(5 << 20, 'e') + " 1-0\n[Event \"y\"]\n1.d4 0-1\n", 2, 1},
        {"NUL bytes everywhere", std::string(10000, '\0') + "\n1.e4 1-0\n" + std::string(500, '\0'), 2, 2},
        {"NUL bytes in a game", std::string("[Event \"\0\"]\n1.e4\0 1-0\n", 22), 1, 0},
        {"braces only", std::string(20000, '{') + "\n" + std::string(20000, '}') + " 1-0\n", 1, 1},
    };
    for (const Row& row : rows) {
        // The number of reports is not known for the random bytes, so there are empty lines in
        // plenty and none are counted afterwards.
        const std::vector<std::string> typed(10000, "");
        // Uses the reader directly, because several of these files yield rejected games only,
        // which loading would answer with a failure and an empty table.
        Read(row.file, typed);
        const int rejected = static_cast<int>(std::count_if(table_.Games.begin(), table_.Games.end(),
                                                            [](const GameEntry& g) { return g.Rejected; }));
        if (row.games >= 0) {
            EXPECT_EQ(table_.GameCount, row.games) << row.name;
            EXPECT_EQ(rejected, row.rejected) << row.name;
        }
        std::size_t rawBytes = 0;
        for (const GameEntry& g : table_.Games) {
            EXPECT_LE(g.GameText.size(), kMaxGameText) << row.name;
            rawBytes += g.RawLines.size();
            if (!g.Rejected) {
                // Has to hold before the next check, where a negative sum converted to an unsigned
                // type would turn into a huge number.
                ASSERT_GE(g.MovesStart, 0) << row.name;
                EXPECT_LE(static_cast<std::size_t>(g.MovesStart + g.MovesLength), g.GameText.size())
                    << row.name;
            }
        }
        // A rejected game keeps every byte of its lines, up to the 65534 characters of a line.
        if (row.rejected > 0 && row.file.size() < kMaxGameLine) {
            // The rows that get here hold rejected games only, so their raw lines together must
            // cover the whole file. The sum may be larger, since each line feed comes back as CR
            // LF.
            EXPECT_GE(rawBytes, row.file.size()) << row.name;
        }
        // Written back, the games read again as the same games.
        const std::vector<Game> first = Games();
        // Both the games and their written form must be taken before the next read, which fills
        // the same table.
        const std::string written = WrittenBack();
        Read(written, typed);
        ExpectGames(Games(), first, row.name);
    }
}

TEST_F(GameFileTest, LongLinesAreCutToTheLineBuffer) {
    // The line is longer than the line buffer and also ends in a result, so the test shows that
    // the result is still recognised when the part before it is cut away.
    const std::string line = "1.e4 {" + std::string(100000, 'x') + "} 1-0";
    ASSERT_FALSE(Load(line + "\n", {""}));
    EXPECT_EQ(error_, "No games to get");
    // The too-long game keeps the first 65534 characters of its only line and the result it ends
    // with; the game after it reads as it would without it.
    ASSERT_TRUE(Load("[Event \"a\"]\n1.e4 1-0\n" + line + "\n[Event \"b\"]\n1.d4 0-1\n", {"", ""}));
    ASSERT_EQ(table_.GameCount, 3);
    EXPECT_TRUE(table_.Games[1].Rejected);
    // The kept part is "1.e4 {" and 65528 of the filler characters, 65534 in all. The closing
    // brace is lost with the rest, and the result is put back behind one blank.
    EXPECT_EQ(table_.Games[1].RawLines, line.substr(0, kMaxGameLine) + " 1-0\r\n");
    EXPECT_FALSE(table_.Games[2].Rejected);
    EXPECT_EQ(table_.Games[2].GameText, "[Event \"b\"]\r1.d4 0-1");
    // A cut line that does not end in a result leaves its game open, as any such line does.
    ASSERT_TRUE(Load(
        "[Event \"a\"]\n1.e4 {" + std::string(100000, 'x') + "\n} 1-0\n[Event \"b\"]\n1.d4 0-1\n", {"", ""}));
    // The line "} 1-0" ends the first game, as it would had the long line been kept whole. Only
    // two games result, and the second is untouched by the cut.
    ASSERT_EQ(table_.GameCount, 2);
    EXPECT_TRUE(table_.Games[0].Rejected);
    EXPECT_EQ(table_.Games[1].GameText, "[Event \"b\"]\r1.d4 0-1");
}

// A UTF-8 byte-order mark before the first game is no part of it; the table remembers it.
TEST_F(GameFileTest, ByteOrderMarkBeforeTheFirstGame) {
    struct Row {
        std::string file;
        bool mark;
        std::string firstText;
    };
    // The rows with a mark come first on purpose: the table is reused, so the later rows also
    // check that the flag is cleared by a new load. A mark inside a tag value is plain text and
    // stays there.
    const Row rows[] = {
        {"\xEF\xBB\xBF[Event \"a\"]\n1.e4 1-0\n", true, "[Event \"a\"]\r1.e4 1-0"},
        {"\xEF\xBB\xBF\n\n1.e4 1-0\n", true, "1.e4 1-0"},
        {"[Event \"\xEF\xBB\xBF\"]\n1.e4 1-0\n", false, "[Event \"\xEF\xBB\xBF\"]\r1.e4 1-0"},
        {"[Event \"a\"]\n1.e4 1-0\n", false, "[Event \"a\"]\r1.e4 1-0"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(Load(row.file, {""})) << row.firstText;
        EXPECT_EQ(table_.ByteOrderMark, row.mark) << row.firstText;
        EXPECT_EQ(table_.Games[0].GameText, row.firstText);
    }
}

// ---- Real collections ----

std::vector<fs::path> PgnFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Takes only files with exactly this extension and does not enter subfolders, so the
        // caller lists the folder of edge cases separately.
        if (entry.is_regular_file() && entry.path().extension() == ".pgn") files.push_back(entry.path());
    }
    // The order in which a folder is listed is unspecified; sorting keeps the order of the
    // messages the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// The games of a file counted independently of the reader: each begins at a line holding the Event
// tag; a game has moves when a word of a line outside its tags begins with "1.".
struct FileCount {
    int games = 0;
    int withoutMoves = 0;
};

FileCount CountGames(const std::string& bytes) {
    FileCount count;
    // Starts as true because no game is open yet. Otherwise the first Event line would count a
    // game without moves in front of itself.
    bool moves = true;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        // When the last line has no line feed this goes one past the size, which ends the loop.
        at = end + 1;
        // Removes the carriage return of a CR LF pair, so that an empty line is seen as empty with
        // either line end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.rfind("[Event ", 0) == 0) {
            // A game is judged only when the next one begins, as its moves may stand on any line
            // before that.
            count.withoutMoves += !moves;
            ++count.games;
            moves = false;
        } else if (!line.empty() && line[0] != '[') {
            // The blank in the second search keeps numbers such as "11." from counting as move 1.
            moves = moves || line.rfind("1.", 0) == 0 || line.find(" 1.") != std::string::npos;
        }
    }
    // The last game has no Event line behind it, so it is judged here. In a file without any Event
    // line the starting value makes this add nothing.
    count.withoutMoves += !moves;
    return count;
}

TEST_F(GameFileTest, RealCollectionsReadAndWriteBack) {
    const fs::path data = fs::path(KELMARIX_SHARED_DATA) / "pgn";
    if (!fs::exists(data)) GTEST_SKIP() << "no shared data";
    // Fixed totals guard against the reader and the count above being wrong in the same way. A
    // file not named here is checked against the count alone.
    const std::vector<std::pair<std::string, int>> published = {
        {"Tal.pgn", 2431},       {"Marshall.pgn", 1027}, {"Fischer.pgn", 827},   {"Capablanca.pgn", 597},
        {"London1851.pgn", 251}, {"Morphy.pgn", 211},    {"tatamast22.pgn", 91},
    };
    std::vector<fs::path> files = PgnFiles(data);
    if (fs::exists(data / "edge")) {
        for (const fs::path& f : PgnFiles(data / "edge")) files.push_back(f);
    }
    // Set from one file only. The expectation after the loop therefore also requires that file to
    // be among the shared data.
    int forfeits = 0;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        const std::string bytes = ReadFile(file.string());
        const FileCount expected = CountGames(bytes);
        std::vector<std::string> typed(200, "");
        // Loading succeeds exactly when at least one game has moves; a file of forfeits alone must
        // fail.
        EXPECT_EQ(Load(bytes, typed), expected.games > expected.withoutMoves) << name << ": " << error_;
        // Read on through the reader itself, so that a file of rejected games only is seen too.
        TextLineReader lines;
        // Opens the copy that the load above has just written to the work folder, so both passes
        // see the same bytes.
        ASSERT_TRUE(lines.Open("games.pgn"));
        console_ = std::make_unique<ScriptedConsole>(typed);
        ReadGames(*console_, lines, kMaxGames, table_);
        EXPECT_EQ(table_.GameCount, expected.games) << name;
        for (const auto& [publishedName, count] : published) {
            if (publishedName == name) {
                EXPECT_EQ(table_.GameCount, count) << name;
            }
        }
        const int rejected = static_cast<int>(std::count_if(table_.Games.begin(), table_.Games.end(),
                                                            [](const GameEntry& g) { return g.Rejected; }));
        EXPECT_EQ(rejected, expected.withoutMoves) << name << "\n" << console_->Transcript();
        // Ties each rejection to its cause: equal numbers mean that no game was refused for its
        // length or a missing end.
        EXPECT_EQ(CountOf(console_->Transcript(), "Move 1 not found"), rejected) << name;
        if (name == "tatamast22.pgn") forfeits = rejected;
        for (const GameEntry& g : table_.Games) {
            if (g.Rejected) continue;
            // The text form separates lines by a carriage return alone. A line feed left over
            // would show up as a stray character when the game is written.
            EXPECT_EQ(g.GameText.find('\n'), std::string::npos) << name;
            // The stored offset must land on the digit of move 1 itself, not on a blank or a line
            // end before it.
            EXPECT_EQ(g.GameText[static_cast<std::size_t>(g.MovesStart)], '1') << name;
        }
        const std::vector<Game> first = Games();
        const std::string written = WrittenBack();
        // Written under another name and read through the same reader object, which must start
        // from the beginning of the new file with nothing left from the last one.
        WriteFile("written.pgn", written);
        ASSERT_TRUE(lines.Open("written.pgn"));
        console_ = std::make_unique<ScriptedConsole>(typed);
        ReadGames(*console_, lines, kMaxGames, table_);
        // Compares every field of each game, so offsets, flags and raw lines have to survive the
        // round trip as well as the text.
        ExpectGames(Games(), first, name + " written back");
    }
    // The forfeited games of the modern event survive as rejected games.
    EXPECT_GT(forfeits, 0);
}

}  // namespace
}  // namespace kelmarix
