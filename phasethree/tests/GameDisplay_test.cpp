// GameDisplay_test.cpp
#include "phasethree/GameDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "files/FileSystem.h"
#include "pgn/GameFile.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

// A game in the reader's form: tag lines and the move line joined by carriage returns, the result
// after the moves.
struct TestGame {
    // Tag lines, each closed by a carriage return, then the moves, one blank and the result.
    std::string text;
    // Offset of the first move character, which is also the length of the tag section with its
    // last carriage return; 0 for a game without tags.
    int movesStart = 0;
    // Length of the moves alone, so the blank and the result behind them lie outside it.
    int movesLength = 0;
};

// Builds the text front to back and takes the two positions on the way, so they fit whatever tags
// and moves are passed in.
TestGame MakeGame(const std::vector<std::string>& tagLines, const std::string& moves,
                  const std::string& result = "1-0") {
    TestGame game;
    for (const std::string& line : tagLines) game.text += line + "\r";
    // Has to be read before the moves are appended. The Smith and Doe player lines alone have 15
    // and 13 characters, so with two carriage returns the moves start at 30.
    game.movesStart = static_cast<int>(game.text.size());
    game.text += moves + " " + result;
    game.movesLength = static_cast<int>(moves.size());
    return game;
}

// Event and Site differ so that a summary can prove they were merged, as in "Paris Open"; the
// Result tag agrees with the default result of MakeGame.
const std::vector<std::string> kParisTags = {
    "[Event \"Open\"]",  "[Site \"Paris\"]", "[Date \"1995.12.02\"]", "[Round \"3\"]",
    "[White \"Smith\"]", "[Black \"Doe\"]",  "[Result \"1-0\"]",
};

// The move text of a game of the given plies, numbered from 1.
std::string NumberedMoves(const std::vector<std::string>& tokens) {
    std::string moves;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) moves += ' ';
        // An even index is a White ply and opens a move: index 0 gives "1.", index 2 gives "2."
        // and index 4 gives "3.". No blank follows the point, so a blank before a digit marks the
        // start of a move.
        if (i % 2 == 0) moves += std::to_string(i / 2 + 1) + ".";
        moves += tokens[i];
    }
    return moves;
}

// 40 plies, 20 full moves, which is long enough to need more than one row once numbered.
const std::vector<std::string> kRuyLopez = {
    "e4", "e5",  "Nf3", "Nc6", "Bb5", "a6",   "Ba4",  "Nf6", "O-O", "Be7", "Re1", "b5",  "Bb3", "d6",
    "c3", "O-O", "h3",  "Nb8", "d4",  "Nbd7", "Nbd2", "Bb7", "Bc2", "Re8", "Nf1", "Bf8", "Ng3", "g6",
    "a4", "c5",  "d5",  "c4",  "Bg5", "h6",   "Be3",  "Nc5", "Qd2", "h5",  "Bg5", "Be7",
};

std::string Joined(const std::vector<std::string>& tokens) {
    std::string s;
    // The conditional picks the separator and the token is added in both cases, so the first token
    // gets no leading blank.
    for (const std::string& t : tokens) s += (s.empty() ? "" : " ") + t;
    return s;
}

TEST(FormatLineMoves, NumbersTheMoves) {
    struct Row {
        const char* name;
        std::string line;
        std::string expected;
    };
    // The move part ends at the first separator, so a later one in the heading changes nothing.
    // The number is written before its ply, which is why a line without moves still gives "1.". In
    // the last row moves 1 to 8 fill 73 characters, so the carriage return before move 9 is
    // character 74.
    const std::vector<Row> rows = {
        {"index line", "e4 c6 d4 d5 e5 >B12 Caro-Kann: Advance", "1.e4 c6 2.d4 d5 3.e5"},
        {"move part alone", "e4 c6 d4 d5 e5", "1.e4 c6 2.d4 d5 3.e5"},
        {"one ply", "e4 >B00 King's pawn", "1.e4"},
        {"two plies", "d4 d5 >D00", "1.d4 d5"},
        {"no moves", " >A00 Start", "1."},
        {"empty text", "", "1."},
        {"head with more separators", "c4 >A10 English >x", "1.c4"},
        {"40 plies", Joined(kRuyLopez) + " >C98 Ruy Lopez: Closed",
         "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 7.Bb3 d6 8.c3 O-O\r"
         " 9.h3 Nb8 10.d4 Nbd7 11.Nbd2 Bb7 12.Bc2 Re8 13.Nf1 Bf8 14.Ng3 g6 15.a4 c5\r"
         " 16.d5 c4 17.Bg5 h6 18.Be3 Nc5 19.Qd2 h5 20.Bg5 Be7"},
    };
    for (const Row& row : rows) EXPECT_EQ(FormatLineMoves(row.line), row.expected) << row.name;
}

TEST(FormatLineMoves, LongLineStaysWithinATextAndShowsOnRows) {
    // 60 plies of long tokens: more than 255 characters once numbered.
    std::vector<std::string> tokens;
    for (int i = 0; i < 60; ++i) tokens.push_back(i % 2 == 0 ? "Nbd2" : "Nbd7");
    // Every token takes five characters with its blank, so the cut at 255 leaves 51 whole plies.
    // Numbering them makes the text longer than 255 again, and that is the overflow under test.
    const std::string formatted = FormatLineMoves(Joined(tokens).substr(0, 255) + " >A00 x");
    EXPECT_EQ(formatted.size(), 255u);
    EXPECT_EQ(formatted.substr(0, 20), "1.Nbd2 Nbd7 2.Nbd2 N");
    EXPECT_EQ(std::count(formatted.begin(), formatted.end(), '\r'), 3);

    // Each carriage return stands before a move number, at the first one whose position in the whole
    // text reaches 74, 148 and 222.
    const std::size_t first = formatted.find('\r');
    // A move here takes 12 characters with its blank. Six moves end at 72, short of 74, and seven
    // end at 84, so the break comes before move 8.
    EXPECT_EQ(formatted.substr(first, 4), "\r 8.");
    EXPECT_EQ(formatted.substr(formatted.find('\r', first + 1), 5), "\r 13.");
    EXPECT_EQ(formatted.substr(formatted.rfind('\r'), 5), "\r 19.");
    EXPECT_EQ(formatted.substr(formatted.size() - 3), "7 2") << "cut inside the last label";

    ScriptedConsole console;
    console.Write(formatted);
    // Ends the last row, so three carriage returns inside the text become four line ends in the
    // transcript.
    console.NewLine();
    const std::string shown = console.Transcript();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 4) << shown;
    // Seven moves of 12 characters less the last blank make a first row of 83: a row may run past
    // 74, because the break waits for the next move number.
    EXPECT_EQ(shown.find("\n 8.Nbd2 Nbd7"), 83u) << shown;
}

TEST(SplitAtBreak, Pieces) {
    // Words of four letters: blanks at 4, 9, 14, ..., 54, 59, ...
    std::string words;
    while (words.size() < 100) words += "abcd ";
    // Twenty words of five characters already make 100; the resize pins the length that the
    // offsets below count on.
    words.resize(100);
    std::string withMark = words;
    // Index 60 is the first letter of a word and lies between 56 and 74, so the mark competes with
    // the blank at 54 and has to win.
    withMark[60] = '%';
    std::string lowMark = words;
    lowMark[40] = '%';
    const std::string solid(100, 'x');
    const std::string exact(74, 'y');
    std::string markAtWidth(80, 'z');
    // The mark sits one place past the 74 characters that fit, the last position at which it is
    // still accepted.
    markAtWidth[74] = '%';

    struct Row {
        const char* name;
        std::string text;
        std::string piece;
        std::string rest;
    };
    // A break mark stays at the end of the piece, while a blank used as the break is dropped: the
    // blank at 54 gives a piece of 0 to 53 and a rest from 55. With neither to be found, a piece
    // of six characters is still cut off, so the rest gets shorter with every split of such a
    // text.
    const std::vector<Row> rows = {
        {"no text", "", "", ""},
        {"short text is tidied", " abc  def ", "abc def", ""},
        {"74 characters whole", exact, exact, ""},
        {"last blank at or before 56", words, words.substr(0, 54), words.substr(55)},
        {"break mark within 56 to 74", withMark, withMark.substr(0, 61), words.substr(61)},
        {"break mark below 56 is not looked for", lowMark, lowMark.substr(0, 54), lowMark.substr(55)},
        {"break mark at the width", markAtWidth, markAtWidth.substr(0, 75), std::string(5, 'z')},
        {"no blank: six characters", solid, solid.substr(0, 6), solid.substr(6)},
    };
    for (const Row& row : rows) {
        const SplitPiece split = SplitAtBreak(row.text, 74, '%', ' ');
        EXPECT_EQ(split.Piece, row.piece) << row.name;
        EXPECT_EQ(split.Rest, row.rest) << row.name;
    }
}

// The console and the work area are made anew for each test, but within a test the work area is
// reused from game to game, which lets a test notice values left over from an earlier one.
class GameDisplayTest : public ::testing::Test {
  protected:
    bool Show(const TestGame& game) {
        return ShowGameHeader(console_, work_, game.text, game.movesStart, game.movesLength);
    }

    // Collects the output of successive calls, so tests that compare several games give each its
    // own console.
    ScriptedConsole console_;
    GameDisplayWork work_;
};

TEST_F(GameDisplayTest, SummaryAndShortMoveText) {
    const TestGame game = MakeGame(kParisTags, "1.e4 c6 2.d4 d5 3.e5");
    EXPECT_TRUE(Show(game));
    EXPECT_EQ(console_.Transcript(),
              " Smith - Doe / 1995 / Paris Open / (3) / 1-0  \n"
              "\n"
              " 1.e4 c6 2.d4 d5 3.e5\n");
    // The merged value is left in the record as well as on the screen: the site comes first, then
    // the event.
    EXPECT_EQ(work_.Tags.Site, "Paris Open");
}

TEST_F(GameDisplayTest, SummaryWithoutRoundWithRatingsAndOpening) {
    const TestGame game = MakeGame(
        {"[Event \"Candidates Tournament\"]", "[Site \"Bled Zagreb Belgrade\"]", "[Date \"1959.??.??\"]",
         "[Round \"12\"]", "[White \"Tal, Mikhail\"]", "[Black \"Fischer, Robert\"]", "[Result \"1/2\"]",
         "[WhiteElo \"2600\"]", "[BlackElo \"2650\"]", "[Opening \"B99 Sicilian: Najdorf, Main Line\"]"},
        "1.e4 c5", "1/2-1/2");
    EXPECT_TRUE(Show(game));
    // The summary breaks after "Zagreb", at 49 characters without the leading blank; the next
    // blank, behind "Belgrade", would be at 58 and so past 56. The Result tag "1/2" is written out
    // in full, and the blank after the comma in a name is dropped.
    EXPECT_EQ(console_.Transcript(),
              " Tal,Mikhail - Fischer,Robert / 1959 / Bled Zagreb\n"
              " Belgrade Candidates Tournament / (12) / 1/2-1/2 / (2600/2650)  \n"
              " B99 Sicilian: Najdorf, Main Line\n"
              "\n"
              " 1.e4 c5\n");

    ScriptedConsole second;
    const TestGame noRound = MakeGame(
        {"[Site \"Bled\"]", "[White \"Tal\"]", "[Black \"Fischer\"]", "[WhiteElo \"2600\"]"}, "1.e4 c5");
    EXPECT_TRUE(ShowGameHeader(second, work_, noRound.text, noRound.movesStart, noRound.movesLength));
    EXPECT_EQ(second.Transcript(), " Tal - Fischer / ???? / Bled / / (2600/)  \n\n 1.e4 c5\n");
}

TEST_F(GameDisplayTest, LongMoveTextShowsFourLinesBrokenBeforeMoveNumbers) {
    std::vector<std::string> tokens = kRuyLopez;
    // Adds 20 plies, making 30 moves, more than four lines can hold.
    for (int i = 0; i < 5; ++i) tokens.insert(tokens.end(), {"Nh2", "Nh7", "Nf1", "Nf8"});
    // The reader keeps the lines of the move text apart by carriage returns.
    std::string moves = NumberedMoves(tokens);
    // Puts a carriage return where a blank stood; the expected text has a blank there again, so
    // the reader's own line ends do not decide where the shown lines break.
    moves[moves.find(" 12.")] = '\r';
    const TestGame game = MakeGame(kParisTags, moves);
    EXPECT_TRUE(Show(game));
    // Each line keeps the blank that stood before the next move number. The display stops after
    // move 27, and moves 28 to 30 are left out.
    EXPECT_EQ(console_.Transcript(),
              " Smith - Doe / 1995 / Paris Open / (3) / 1-0  \n"
              "\n"
              " 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 7.Bb3 d6 \n"
              " 8.c3 O-O 9.h3 Nb8 10.d4 Nbd7 11.Nbd2 Bb7 12.Bc2 Re8 13.Nf1 Bf8 14.Ng3 g6 \n"
              " 15.a4 c5 16.d5 c4 17.Bg5 h6 18.Be3 Nc5 19.Qd2 h5 20.Bg5 Be7 21.Nh2 Nh7 \n"
              " 22.Nf1 Nf8 23.Nh2 Nh7 24.Nf1 Nf8 25.Nh2 Nh7 26.Nf1 Nf8 27.Nh2 Nh7 \n");
}

TEST_F(GameDisplayTest, MoveTextsAroundTheFirstBreak) {
    // From 72 characters on a break point is marked; a text that still fits the width is shown whole
    // all the same, a longer one only up to its break point.
    const std::string moves =
        "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 7.Bb3 d6 8.c3 O-O 9.h3 Nb8";
    const std::string upToBreak = "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 7.Bb3 d6 ";
    struct Row {
        std::size_t length;
        std::string shown;
    };
    // Moves 1 to 8 fill exactly 73 characters and are shown whole. At 75 the text takes in the "9"
    // of the next move and falls back to the break before move 8, which leaves 65 characters.
    const std::vector<Row> rows = {
        {71, moves.substr(0, 71)}, {72, moves.substr(0, 72)}, {73, moves.substr(0, 73)},
        {75, upToBreak},           {moves.size(), upToBreak},
    };
    for (const Row& row : rows) {
        ScriptedConsole console;
        const TestGame game = MakeGame(kParisTags, moves.substr(0, row.length));
        EXPECT_TRUE(ShowGameHeader(console, work_, game.text, game.movesStart, game.movesLength));
        EXPECT_EQ(console.Transcript(),
                  " Smith - Doe / 1995 / Paris Open / (3) / 1-0  \n\n " + row.shown + "\n")
            << row.length;
    }
}

TEST_F(GameDisplayTest, MoveTextWithoutBlanks) {
    const TestGame game =
        MakeGame(kParisTags, "1.e4e5Nf3Nc6Bb5a6Ba4Nf6O-OBe7Re1b5Bb3d6c3O-Oh3Nb8d4Nbd7Nbd2Bb7Bc2Re8Nf1");
    EXPECT_TRUE(Show(game));
    // Asks for the summary and a normal return, and leaves open how moves without a blank are
    // divided.
    EXPECT_NE(console_.Transcript().find(" Smith - Doe"), std::string::npos);
}

TEST_F(GameDisplayTest, SectionsShownRaw) {
    const std::vector<std::string> players = {"[White \"Smith\"]", "[Black \"Doe\"]"};
    std::vector<std::string> withComment = players;
    withComment.push_back("a comment line");
    std::vector<std::string> notFirst = players;
    notFirst.insert(notFirst.begin(), "Game 1");
    struct Row {
        const char* name;
        TestGame game;
    };
    // Each row spoils the tag section in one way. The caller has to learn of it from the return
    // value, so that it can show the text as it stands.
    const std::vector<Row> rows = {
        {"no tags", MakeGame({}, "1.e4 e5")},
        {"short section", MakeGame({"[A \"b\"]"}, "1.e4 e5")},
        {"text after the last tag", MakeGame(withComment, "1.e4 e5")},
        {"text before the first tag", MakeGame(notFirst, "1.e4 e5")},
        {"invalid tags", MakeGame({"[White \"Smith\"]", "[Black \"Doe\"]", "[Date \"1995\"]"}, "1.e4 e5")},
        {"no players", MakeGame({"[Event \"Open\"]", "[Site \"Paris\"]"}, "1.e4 e5")},
        {"unclosed quote", MakeGame({"[White \"Smith]", "[Black \"Doe\"]"}, "1.e4 e5")},
        {"unclosed bracket", MakeGame({"[White \"Smith\"", "[Black \"Doe\"]"}, "1.e4 e5")},
        {"all brackets", MakeGame({"[[[[[[]]]]]]"}, "1.e4 e5")},
        {"tag without a value", MakeGame({"[White \"Smith\"]", "[Black \"Doe\"]", "[Event]"}, "1.e4 e5")},
        {"8-bit value", MakeGame({"[White \"\xC9mile\"]", "[Black \"Doe\"]"}, "1.e4 e5")},
    };
    for (const Row& row : rows) {
        ScriptedConsole console;
        EXPECT_FALSE(ShowGameHeader(console, work_, row.game.text, row.game.movesStart, row.game.movesLength))
            << row.name;
        // The refusal has to come before the first write; otherwise half a summary would stand
        // above the raw text.
        EXPECT_EQ(console.Transcript(), "") << row.name;
    }
}

TEST_F(GameDisplayTest, TagSectionOf799CharactersIsShownAnd800IsNot) {
    for (const std::size_t size : {798u, 799u, 800u, 801u, 2000u}) {
        // The players, then an ignored tag padded so that the section (up to its line end) has size
        // characters.
        std::vector<std::string> tags = {"[White \"Smith\"]", "[Black \"Doe\"]"};
        // The 3 counts the carriage returns. With 15, 13 and 14 characters for the tags this makes
        // 45, so a size of 798 needs 753 letters of padding.
        const std::size_t used = tags[0].size() + tags[1].size() + 3 + std::string("[Annotator \"\"]").size();
        tags.push_back("[Annotator \"" + std::string(size - used, 'a') + "\"]");
        const TestGame game = MakeGame(tags, "1.e4 e5");
        // Guards the padding sum: if it were off, the limit would be tested at the wrong length.
        ASSERT_EQ(static_cast<std::size_t>(game.movesStart), size);
        ScriptedConsole console;
        const bool shown = ShowGameHeader(console, work_, game.text, game.movesStart, game.movesLength);
        EXPECT_EQ(shown, size < 800) << size;
        EXPECT_EQ(console.Transcript(), shown ? " Smith - Doe / ???? / ? /  \n\n 1.e4 e5\n" : "") << size;
        // Loading the tags by itself has to keep the same limit as showing them.
        EXPECT_EQ(LoadGameTags(console, work_, game.text, game.movesStart), size < 800) << size;
    }
}

TEST_F(GameDisplayTest, LoadGameTagsLeavesTheGameTextAlone) {
    const TestGame game =
        MakeGame({"[White \"Smith, John\"]", "[Black \"Doe\"]", "[Event \"a [x] b\"]"}, "1.e4");
    const std::string before = game.text;
    ASSERT_TRUE(LoadGameTags(console_, work_, game.text, game.movesStart));
    EXPECT_EQ(game.text, before);
    EXPECT_EQ(work_.Tags.White, "Smith,John");
    // There is no Site tag, so the event takes its place, and the square brackets inside the value
    // come back as angle brackets.
    EXPECT_EQ(work_.Tags.Site, "a <x> b");
    // The tag text lies in the buffer of the work area and not in the game, so the next load into
    // the same work area replaces it.
    EXPECT_EQ(work_.Tags.TagText, work_.TagBuffer.data());
    EXPECT_TRUE(work_.Tags.MergeEventIntoSite && work_.Tags.AcceptUnknownDate && work_.Tags.KeepRound);
    // The next game starts from an empty record.
    const TestGame next = MakeGame({"[White \"Tal\"]", "[Black \"Doe\"]"}, "1.d4");
    ASSERT_TRUE(LoadGameTags(console_, work_, next.text, next.movesStart));
    // The site of the previous game is gone and the value for a missing one is back.
    EXPECT_EQ(work_.Tags.Site, "?");
    EXPECT_EQ(work_.Tags.White, "Tal");
}

TEST_F(GameDisplayTest, GamesOfTheReader) {
    GameEntry entry;
    const TestGame game = MakeGame(kParisTags, "1.e4 c6 2.d4 d5 3.e5");
    entry.GameText = game.text;
    // The entry holds its positions in 16 bits, hence the narrowing casts.
    entry.MovesStart = static_cast<int16_t>(game.movesStart);
    entry.MovesLength = static_cast<int16_t>(game.movesLength);
    EXPECT_TRUE(ShowGameHeader(console_, work_, entry));
    EXPECT_EQ(console_.Transcript(),
              " Smith - Doe / 1995 / Paris Open / (3) / 1-0  \n\n 1.e4 c6 2.d4 d5 3.e5\n");
    GameEntry rejected;
    rejected.Rejected = true;
    // A rejected entry yields no tags, and the caller is told by the return value.
    EXPECT_FALSE(LoadGameTags(console_, work_, rejected));
}

TEST(GameDisplayRealData, EveryGameOfTheCollectionsIsShownOrFallsBack) {
    const fs::path data = fs::path(KELMARIX_SHARED_DATA) / "pgn";
    if (!fs::exists(data)) GTEST_SKIP() << "no shared data";
    std::vector<fs::path> files;
    // Looks into these two folders without descending further.
    for (const fs::path& folder : {data, data / "edge"}) {
        if (!fs::exists(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".pgn") files.push_back(entry.path());
        }
    }
    // The order of a directory iterator is unspecified; sorting makes failures appear in the same
    // order on every machine.
    std::sort(files.begin(), files.end());
    int shown = 0;
    int raw = 0;
    // One work area serves every game of every file, so a value that survived a load would show up
    // in the checks below.
    GameDisplayWork work;
    for (const fs::path& file : files) {
        TextLineReader lines;
        ASSERT_TRUE(lines.Open(file.string())) << file;
        // Blank answers for the pauses the reader makes at games it reports.
        ScriptedConsole reading(std::vector<std::string>(500, ""));
        GameTable table;
        ReadGames(reading, lines, kMaxGames, table);
        for (const GameEntry& game : table.Games) {
            // Rejected games count neither as shown nor as raw.
            if (game.Rejected) continue;
            ScriptedConsole console;
            if (ShowGameHeader(console, work, game)) {
                ++shown;
                const std::string& t = console.Transcript();
                EXPECT_EQ(t.find(" " + work.Tags.White + " - " + work.Tags.Black), 0u) << file << "\n" << t;
                // The blank line under the header has to be followed by move 1, which shows that
                // the moves were taken from their right start.
                EXPECT_NE(t.find("\n\n 1."), std::string::npos) << file << "\n" << t;
                EXPECT_FALSE(work.Tags.White.empty() || work.Tags.Site.empty()) << file;
            } else {
                ++raw;
                EXPECT_EQ(console.Transcript(), "") << file;
            }
        }
    }
    std::cout << shown << " games shown with their header, " << raw << " raw\n";
    // Collections as published carry well-formed tags; only a few games fall back to the raw text.
    EXPECT_GT(shown, 5000);
    // Raw games must stay below one twentieth of the shown ones: with 5001 shown, 250 raw ones
    // pass and 251 fail.
    EXPECT_LT(raw * 20, shown) << raw << " of " << shown + raw << " games shown raw";
}

}  // namespace
}  // namespace kelmarix
