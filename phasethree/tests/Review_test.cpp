// The review and skip menu of Phase III, driven by typed answers through RunPhaseThree on a small index,
// with the console transcript compared whole.
#include "phasethree/Review.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify/tests/IndexFixture.h"
#include "console/Termination.h"
#include "stats/TallyFile.h"

namespace kelmarix {
namespace {

const testing::MasterLines kMaster = {
    {"B12 Caro-Kann: Advance variation", "1.e4 c6 2.d4 d5 3.e5"},
    {"C40 King's Knight Opening", "1.e4 e5 2.Nf3"},
    {"C70 Ruy Lopez: Morphy Defence", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6"},
    {"D02/1 Queen's Pawn Game", "1.d4 d5 2.Nf3"},
    {"A00 Anderssen Opening", "1.a3"},
};

// A game with a full set of display tags; the code tag only when code is given.
struct TestGame {
    std::string white;
    // An empty code leaves the whole tag out of the text, which is how the tests make a game
    // without an old code.
    std::string code;
    std::string moves;
};

// The date, site, event, round and result are the same for every game, so the expected summary
// lines differ only in the name of White. codeTag changes the name of the tag that holds the code,
// for runs set to a tag other than ECO.
std::string GameText(const TestGame& game, const std::string& codeTag = "ECO") {
    std::string text = "[Event \"Open\"]\n[Site \"Paris\"]\n[Date \"1995.12.02\"]\n[Round \"3\"]\n[White \"" +
                       game.white + "\"]\n[Black \"Doe\"]\n[Result \"1-0\"]\n";
    if (!game.code.empty()) text += "[" + codeTag + " \"" + game.code + "\"]\n";
    // The empty line between tags and moves is part of the PGN layout, and the result at the end
    // of the moves repeats the Result tag.
    return text + "\n" + game.moves + " 1-0\n\n";
}

// The position in the vector, counted from 1, is the game number the review shows, so reordering a
// list of games changes the expected screens.
std::string GameFile(const std::vector<TestGame>& games, const std::string& codeTag = "ECO") {
    std::string text;
    for (const TestGame& game : games) text += GameText(game, codeTag);
    return text;
}

// What the review shows of a matched game, part by part.
struct Shown {
    // Counts the games as read, with the unmatched ones included: Clark is the third game shown
    // but has number 4.
    int number;
    std::string summary;  // the tag summary line, after its leading blank
    std::string moves;    // the move excerpt line, after its leading blank
    std::string line;     // the matched line with move numbers
    std::string ply;      // the ply line
    // The old and new codes are padded to the width of the longer one and followed by a blank. D02
    // beside D02/1 therefore has three blanks after it, and a missing code beside C40 leaves only
    // blanks.
    std::string old;      // the old code line
    std::string neu;      // the new code line
};

// Each game stands for one case of old code against index line: Smith disagrees (B10, line B12),
// Adams agrees, Brown has no line, Clark disagrees (C44, line C70), Davis has no old code, and
// Evans agrees on the first three characters only (D02, line D02/1). Many expected transcripts
// below depend on this order.
const std::vector<TestGame> kGames = {
    {"Smith", "B10", "1.e4 c6 2.d4 d5 3.e5 Bf5 4.Nf3 e6"},
    {"Adams", "B12", "1.e4 c6 2.d4 d5 3.e5 c5"},
    {"Brown", "", "1.h4 h5 2.a4"},  // matches nothing
    {"Clark", "C44", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6"},
    {"Davis", "", "1.e4 e5 2.Nf3 d6 3.d4"},
    {"Evans", "D02", "1.d4 d5 2.Nf3 Nf6"},
};
// Printed whether or not games are being skipped, so it turns up in the expected text of nearly
// every run over kGames that gets past game 2.
const std::string kNoMatch3 = " No matches for game #3\n";

const Shown kShown1 = {1,
                       "Smith - Doe / 1995 / Paris Open / (3) / 1-0  ",
                       "1.e4 c6 2.d4 d5 3.e5 Bf5 4.Nf3 e6",
                       "1.e4 c6 2.d4 d5 3.e5",
                       " Ply depth: 5 (3.)",
                       " old: B10 ",
                       " new: B12 Caro-Kann: Advance variation"};
const Shown kShown2 = {2,
                       "Adams - Doe / 1995 / Paris Open / (3) / 1-0  ",
                       "1.e4 c6 2.d4 d5 3.e5 c5",
                       "1.e4 c6 2.d4 d5 3.e5",
                       " Ply depth: 5 (3.)",
                       " old: B12 ",
                       " new: B12 Caro-Kann: Advance variation"};
// The matched line ends on Black's third move, so the ply depth is 6 and its label is "3...",
// where the five plies of kShown1 give "3.".
const Shown kShown4 = {4,
                       "Clark - Doe / 1995 / Paris Open / (3) / 1-0  ",
                       "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6",
                       "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6",
                       " Ply depth: 6 (3...)",
                       " old: C44 ",
                       " new: C70 Ruy Lopez: Morphy Defence"};
const Shown kShown5 = {5,
                       "Davis - Doe / 1995 / Paris Open / (3) / 1-0  ",
                       "1.e4 e5 2.Nf3 d6 3.d4",
                       "1.e4 e5 2.Nf3",
                       " Ply depth: 3 (2.)",
                       " old:     ",
                       " new: C40 King's Knight Opening"};
const Shown kShown6 = {6,
                       "Evans - Doe / 1995 / Paris Open / (3) / 1-0  ",
                       "1.d4 d5 2.Nf3 Nf6",
                       "1.d4 d5 2.Nf3",
                       " Ply depth: 3 (2.)",
                       " old: D02   ",
                       " new: D02/1 Queen's Pawn Game"};

// The screen of a shown game with the options' G and L, and the answer typed at its prompt.
std::string Screen(const Shown& shown, std::string_view letters, const std::string& typed) {
    // Only G and L change the layout, so callers may pass the full option letters of a run or just
    // "LG" and get the same text.
    const OptionSet options = OptionSet::Of(letters);
    std::string text = "\n #" + std::to_string(shown.number) + " " + std::string(68, '-') + "\n";
    // The summary and the moves belong to G, the matched line and the ply depth to L. The code
    // lines and the prompt below are shown with either option off.
    if (options.Has('G')) text += " " + shown.summary + "\n\n " + shown.moves + "\n";
    if (options.Has('L')) text += "\n" + shown.line + "\n\n" + shown.ply + "\n";
    return text + "\n" + shown.old + "\n" + shown.neu + "\n\n s - skip menu > " + typed + "\n";
}

// The loading messages; a diagnostic run (N) that finds a tally file reports its loading.
std::string Loading(int games, bool tallyFile = false) {
    // The count is of games read, matched or not, so a run over kGames gives 6 although only five
    // of them have a line.
    return "\n Loading games...\n\n " + std::to_string(games) +
           " read from Games.pgn\n Loading index 1\n\n 5 index items read\n" +
           (tallyFile ? "\n Loading index 3\n" : "") + "\n indexing games...\n";
}

// The end of the classification loop, and the closing line when an output file is written.
std::string Finish(int written = 0) {
    // Zero stands for a run without output, where only the line end after the loop remains. A
    // written count takes in the unmatched games as well, so a full run over kGames with X or Y
    // ends with 6.
    if (written == 0) return "\n";
    return "\n\n " + std::to_string(written) + " written to Out.pgn\n";
}

// The prompt without a game above it, as it appears after the help. It also closes the expected
// screens that show a game as raw text, which Screen cannot build.
const std::string kPrompt = "\n s - skip menu > ";

// The head and the tail are the same for every set of options; the tests put the lines that depend
// on the options between them.
const std::string kHelpHead =
    "\n Skip options...\n\n      s - skip menu\n      a - all (last action on all)\n      q - quit\n\n"
    "  Toggles\n    Review\n";
const std::string kHelpTail =
    "\n   <number> skip specified number of games using last action\n\n   Enter (repeat last action)\n";
// The help listing with the options L and G.
const std::string kHelpLG = kHelpHead +
                            "      l - line shown [on]\n"
                            "      g - game shown [on]\n"
                            "      c - reviewing whether conflicting or non-conflicting [off]\n"
                            "      o - reviewing whether old code present or absent [off]\n"
                            "      n - normal run (non-diagnostic) [off]\n"
                            "    Output (code & description)\n"
                            "      x/y-no game changes (review or diagnostic)\n" +
                            kHelpTail;

// Gives each test the index built from kMaster and two ways to run the phase: Run for a phase that
// returns, RunToQuit for one that ends in ProgramExit. What a test needs besides the transcript is
// kept in the members, since the console and the phase state are local to each run.
class ReviewTest : public testing::IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        // The base fixture has to be set up first, because the index is built with what it
        // prepares.
        BuildFrom(kMaster);
    }

    // Reads codeTag_ at each call, so a test can change the tag between two runs. The output name
    // is set even for runs without X or Y, which is why tests can check that no such file appears.
    PhaseThreeSettings Settings() const {
        PhaseThreeSettings settings;
        settings.PgnInputFile = "Games.pgn";
        settings.PgnOutputFile = "Out.pgn";
        settings.CodeTag = codeTag_;
        settings.OpeningTag = "Opening";
        return settings;
    }

    // Runs the phase on the games with the options and typed answers, every answer used; returns the
    // transcript. options_ holds the option letters afterwards.
    std::string Run(const std::string& games, std::string_view letters, std::vector<std::string> answers) {
        WriteFile("Games.pgn", games);
        // Must come before the state is made: the state works on options_ itself, so the toggles
        // typed during the run are still there for the test to compare.
        options_ = OptionSet::Of(letters);
        ScriptedConsole console(std::move(answers));
        PhaseThreeState state(options_);
        RunPhaseThree(console, Settings(), state);
        // An answer left over means the phase asked fewer questions than expected, which also
        // catches a game that was skipped when it should have been shown.
        EXPECT_EQ(console.LinesLeft(), 0u);
        beeps_ = console.BeepCount();
        // Copied out here because the state ends with this function. True means that conflict
        // figures were collected but not yet shown.
        conflictsPending_ = state.Conflicts.has_value();
        return console.Transcript();
    }

    // Runs the phase expecting a quit; returns the transcript.
    std::string RunToQuit(const std::string& games, std::string_view letters,
                          std::vector<std::string> answers) {
        WriteFile("Games.pgn", games);
        options_ = OptionSet::Of(letters);
        ScriptedConsole console(std::move(answers));
        // The console and the state are declared outside the try block, so the transcript can
        // still be read after the exception has left the phase.
        PhaseThreeState state(options_);
        try {
            RunPhaseThree(console, Settings(), state);
            // Records the failure and carries on, so the transcript is still returned and the
            // caller's comparison shows how far the run got.
            ADD_FAILURE() << "the phase returned";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.exitCode, 0);
            // Quitting has to close the console before the exception is thrown, and the exit code
            // is that of a normal end.
            EXPECT_TRUE(console.Closed());
        }
        EXPECT_EQ(console.LinesLeft(), 0u);
        return console.Transcript();
    }

    // A test that changes this has to set it back before a later run in the same test that needs
    // ECO.
    std::string codeTag_ = "ECO";
    OptionSet options_;
    // Set by Run only; after RunToQuit it still has its earlier value.
    int beeps_ = 0;
    bool conflictsPending_ = false;
};

// Writes the transcript out in full, without the Screen helper, so that the layout is fixed by
// literal text at one place.
TEST_F(ReviewTest, LineAndGameAtPlyFive) {
    const std::string transcript = Run(GameFile({kGames[0]}), "LG", {""});
    EXPECT_EQ(transcript, Loading(1) +
                              "\n"
                              " #1 --------------------------------------------------------------------\n"
                              " Smith - Doe / 1995 / Paris Open / (3) / 1-0  \n"
                              "\n"
                              " 1.e4 c6 2.d4 d5 3.e5 Bf5 4.Nf3 e6\n"
                              "\n"
                              "1.e4 c6 2.d4 d5 3.e5\n"
                              "\n"
                              " Ply depth: 5 (3.)\n"
                              "\n"
                              " old: B10 \n"
                              " new: B12 Caro-Kann: Advance variation\n"
                              "\n"
                              " s - skip menu > \n"
                              "\n");
    // Ties Screen to the literal text above, as the other tests rely on that helper. The substring
    // drops the loading messages in front and the last character, the line end that Finish() adds.
    EXPECT_EQ(Screen(kShown1, "LG", ""),
              transcript.substr(Loading(1).size(), transcript.size() - Loading(1).size() - 1));
    EXPECT_EQ(options_, OptionSet::Of("LG"));
}

// Six games take five answers: game 3 has no line, so it gives a message and a beep but no prompt.
TEST_F(ReviewTest, EnterShowsEveryMatchedGame) {
    const std::string transcript = Run(GameFile(kGames), "LG", {"", "", "", "", ""});
    EXPECT_EQ(transcript, Loading(6) + Screen(kShown1, "LG", "") + Screen(kShown2, "LG", "") + kNoMatch3 +
                              Screen(kShown4, "LG", "") + Screen(kShown5, "LG", "") +
                              Screen(kShown6, "LG", "") + Finish());
    EXPECT_EQ(beeps_, 1) << "the game without a match";
}

// A typed number counts the game on the screen as its first. Typing 3 at game 1 covers games 1, 2
// and 4, so game 5 is the next one shown, while 1 covers only the current game and acts like
// Enter, as do 0 and negative counts.
TEST_F(ReviewTest, NumbersSkipGames) {
    struct Row {
        const char* typed;
        std::vector<std::string> more;  // answers at the games shown next
        std::string after;              // what follows the first screen
    };
    // The number of further answers in a row equals the number of screens that follow, since each
    // shown game takes one. For 65541 the count of 5 is used up exactly by games 1, 2, 4, 5 and 6,
    // so no answer is needed.
    const std::vector<Row> rows = {
        // Games 2 and 4 pass silently (game 3 matches nothing and does not count); game 5 is shown.
        {"3", {"", ""}, kNoMatch3 + Screen(kShown5, "LG", "") + Screen(kShown6, "LG", "")},
        {"2",
         {"", "", ""},
         kNoMatch3 + Screen(kShown4, "LG", "") + Screen(kShown5, "LG", "") + Screen(kShown6, "LG", "")},
        {" 3 ", {"", ""}, kNoMatch3 + Screen(kShown5, "LG", "") + Screen(kShown6, "LG", "")},
        // 40000 wraps to a negative count: as Enter.
        {"40000",
         {"", "", "", ""},
         Screen(kShown2, "LG", "") + kNoMatch3 + Screen(kShown4, "LG", "") + Screen(kShown5, "LG", "") +
             Screen(kShown6, "LG", "")},
        {"0",
         {"", "", "", ""},
         Screen(kShown2, "LG", "") + kNoMatch3 + Screen(kShown4, "LG", "") + Screen(kShown5, "LG", "") +
             Screen(kShown6, "LG", "")},
        {"1",
         {"", "", "", ""},
         Screen(kShown2, "LG", "") + kNoMatch3 + Screen(kShown4, "LG", "") + Screen(kShown5, "LG", "") +
             Screen(kShown6, "LG", "")},
        // 65541 keeps its low 16 bits, 5: every further game is skipped.
        {"65541", {}, kNoMatch3},
        // Nine digits are kept: 999999999 has the low 16 bits of -13825, shown as after Enter.
        {"9999999999999",
         {"", "", "", ""},
         Screen(kShown2, "LG", "") + kNoMatch3 + Screen(kShown4, "LG", "") + Screen(kShown5, "LG", "") +
             Screen(kShown6, "LG", "")},
    };
    for (const Row& row : rows) {
        std::vector<std::string> answers = {row.typed};
        answers.insert(answers.end(), row.more.begin(), row.more.end());
        const std::string transcript = Run(GameFile(kGames), "LG", answers);
        // The typed text is echoed as it was entered, with blanks and surplus digits, even where
        // the count is taken from fewer characters.
        EXPECT_EQ(transcript, Loading(6) + Screen(kShown1, "LG", row.typed) + row.after + Finish())
            << "typed '" << row.typed << "'";
    }
}

// The count is the number cut to 16 bits and read as signed: 40000 - 65536 gives -25536 and 65541
// - 65536 gives 5. Digits that do not fit a signed 32-bit number give 0 instead. The long row of
// nines shows this, since its low 16 bits alone would be -1.
TEST(SkipCountOf, LowSixteenBitsAsSigned) {
    struct Row {
        const char* digits;
        int16_t count;
    };
    const std::vector<Row> rows = {
        {"3", 3},
        {"0", 0},
        {"32767", 32767},
        {"32768", -32768},
        {"40000", -25536},
        {"65536", 0},
        {"65541", 5},
        {"999999999", -13825},
        {"2147483647", -1},
        {"2147483648", 0},  // too long for a 32-bit number
        {"99999999999999999999", 0},
    };
    for (const Row& row : rows) EXPECT_EQ(SkipCountOf(row.digits), row.count) << row.digits;
}

// With X or Y on, "a" needs no confirmation: the option in effect is named and the remaining games
// pass without a prompt. All six games are written, game 3 without a line among them.
TEST_F(ReviewTest, AllWithOutputSkipsTheRest) {
    struct Row {
        const char* letters;
        std::string message;
    };
    for (const Row& row :
         {Row{"LGX", " option in effect: assign when absent"}, Row{"LGY", " option in effect: assign all"}}) {
        const std::string transcript = Run(GameFile(kGames), row.letters, {"a"});
        EXPECT_EQ(transcript,
                  Loading(6) + Screen(kShown1, row.letters, "a") + row.message + "\n" + kNoMatch3 + Finish(6))
            << row.letters;
        // The skipped games are still assigned: game 5 had no code.
        EXPECT_NE(ReadFile("Out.pgn").find(
                      "[White \"Davis\"]\r\n[Black \"Doe\"]\r\n[Result \"1-0\"]\r\n[ECO \"C40\"]"),
                  std::string::npos)
            << row.letters;
        // Removed so that the next row reads the file of its own run and not this one.
        std::filesystem::remove("Out.pgn");
    }
}

// Without X or Y a skip of all games would change nothing, so the phase asks first. After "y" it
// runs through to the end and leaves no output file; after "n" it returns to the same game and
// shows it again.
TEST_F(ReviewTest, AllWithoutOutputAsksFirst) {
    const std::string question = "\n Set review off without (skip) output (X or Y)? y/n > ";
    std::string transcript = Run(GameFile(kGames), "LG", {"a", "y"});
    EXPECT_EQ(transcript, Loading(6) + Screen(kShown1, "LG", "a") + question + "y\n nothing happening...\n" +
                              kNoMatch3 + Finish());
    EXPECT_FALSE(Exists("Out.pgn"));

    // Declined: the same game again.
    transcript = Run(GameFile({kGames[0]}), "LG", {"a", "n", ""});
    EXPECT_EQ(transcript, Loading(1) + Screen(kShown1, "LG", "a") + question + "n\n" +
                              Screen(kShown1, "LG", "") + Finish());
}

// A typed code skips games until one whose old code is not less than it; the code of the matched
// line plays no part. The search ends at the first such game, so after C40 has stopped at game 4,
// game 5 is shown although it has no old code.
TEST_F(ReviewTest, SeekCode) {
    struct Row {
        const char* typed;
        std::vector<std::string> more;
        std::string after;
    };
    // The comparison starts with the current game. For B12, game 1 (B10) is less and is passed,
    // and game 2 (B12) is equal, which is enough to stop.
    const std::vector<Row> rows = {
        // Game 2 (B12) is less than C40; game 4 (C44) is not.
        {"C40",
         {"", "", ""},
         kNoMatch3 + Screen(kShown4, "LG", "") + Screen(kShown5, "LG", "") + Screen(kShown6, "LG", "")},
        {"c40",
         {"", "", ""},
         kNoMatch3 + Screen(kShown4, "LG", "") + Screen(kShown5, "LG", "") + Screen(kShown6, "LG", "")},
        // A game without a code stays skipped.
        {"C45", {""}, kNoMatch3 + Screen(kShown6, "LG", "")},
        // The current game qualifies at once.
        {"B05",
         {"", "", "", "", ""},
         Screen(kShown1, "LG", "") + Screen(kShown2, "LG", "") + kNoMatch3 + Screen(kShown4, "LG", "") +
             Screen(kShown5, "LG", "") + Screen(kShown6, "LG", "")},
        {"B12",
         {"", "", "", ""},
         Screen(kShown2, "LG", "") + kNoMatch3 + Screen(kShown4, "LG", "") + Screen(kShown5, "LG", "") +
             Screen(kShown6, "LG", "")},
        // Six characters at most; a proper prefix is less, so D02 is not less than C45/12.
        {"c45/12", {""}, kNoMatch3 + Screen(kShown6, "LG", "")},
        {"D02abc", {}, kNoMatch3},
        // No game qualifies: all further games are skipped.
        {"E99", {}, kNoMatch3},
    };
    for (const Row& row : rows) {
        std::vector<std::string> answers = {row.typed};
        answers.insert(answers.end(), row.more.begin(), row.more.end());
        const std::string transcript = Run(GameFile(kGames), "LG", answers);
        EXPECT_EQ(transcript, Loading(6) + Screen(kShown1, "LG", row.typed) + row.after + Finish())
            << "typed '" << row.typed << "'";
    }
}

// A code is a letter from A to E and two digits, with at most six characters in all; F40, C4 and
// C40/123 each break one of these rules.
TEST(ParseSeekCode, TheShapeOfACode) {
    struct Row {
        const char* answer;
        bool code;
    };
    const std::vector<Row> rows = {
        {"C40", true}, {"A00", true},  {"E99/12", true}, {"B12A", true},     {"F40", false},
        {"C4", false}, {"C4X", false}, {"CX0", false},   {"C40/123", false}, {"40C", false},
    };
    for (const Row& row : rows) {
        ReviewState review;
        // A copy is needed because the parser changes the answer in place, and the row's own text
        // serves as the expected value below.
        std::string answer = row.answer;
        EXPECT_EQ(ParseSeekCode(answer, 6, review), row.code) << row.answer;
        // An accepted code replaces the answer with "U" and puts the code into the review state. A
        // rejected answer stays as typed, so it can still be read as a menu key: that is how "c40
        // and more" ends up as the key C.
        EXPECT_EQ(answer, row.code ? std::string("U") : std::string(row.answer)) << row.answer;
        // With 6 passed in, the skip count becomes 7. After a rejected answer it keeps its
        // starting value of 0.
        EXPECT_EQ(review.SkipCount, row.code ? 7 : 0) << row.answer;
        EXPECT_EQ(review.SeekCode, row.code ? std::string(row.answer) : std::string()) << row.answer;
    }
}

// Each row makes one change to the options, then shows the game again and ends with Enter. X and Y
// exclude each other. Turning one on adds E unless D is already set, switching from one to the
// other keeps D, and turning output off removes D or E along with it, so LGXD goes back to LG.
TEST_F(ReviewTest, TogglesAndTheirMessages) {
    struct Row {
        const char* before;
        const char* typed;
        const char* after;
        std::string message;  // empty: none
    };
    // The keys e and d do the same thing: both swap E and D, whichever is set. The two "programmer
    // error" rows start with E or D but neither X nor Y, a state the keys X and Y do not leave
    // behind.
    const std::vector<Row> rows = {
        {"LG", "l", "G", ""},
        {"LG", "g", "L", ""},
        {"G", "L", "LG", ""},
        {"LG", "c", "LGC", " conflict only on"},
        {"LGC", "c", "LG", " conflict only off"},
        {"LG", "o", "LGO", " old codes ignored when missing"},
        {"LGO", "o", "LG", " old codes shown when missing"},
        {"LG", "n", "LGN", " diagnostics will show once option \"a\" entered"},
        {"LGN", "n", "LG", " diagnostics off"},
        {"LG", "x", "LGXE", " output option: \"assign when absent\" on"},
        {"LGY", "x", "LGXE", " output option: \"assign when absent\" on"},
        {"LGYD", "x", "LGXD", " output option: \"assign when absent\" on"},
        {"LGXD", "x", "LG", " assign off - no output"},
        {"LG", "y", "LGYE", " output option: \"assign always\" on"},
        {"LGXD", "y", "LGYD", " output option: \"assign always\" on"},
        {"LGYD", "y", "LG", " assign off - no output"},
        {"LGYE", "y", "LG", " assign off - no output"},
        {"LGXE", "e", "LGXD", " output Code and Opening description"},
        {"LGXD", "e", "LGXE", " output ECO/Code only"},
        {"LGYD", "d", "LGYE", " output ECO/Code only"},
        {"LGYE", "d", "LGYD", " output Code and Opening description"},
        {"LGE", "e", "LGE", "**programmer error"},
        {"LGD", "d", "LGD", "**programmer error"},
        {"LG", "i", "LGI", " line codes dropped"},
        {"LGI", "i", "LG", " line codes being assigned"},
        // The first character decides.
        {"LG", "cat", "LGC", " conflict only on"},
        {"LG", "  x  ", "LGXE", " output option: \"assign when absent\" on"},
    };
    for (const Row& row : rows) {
        // Game 1 has an old code (B10) that differs from its line (B12), so it meets the
        // conditions of both C and O and stays on view whichever is switched on.
        const std::string transcript = Run(GameFile({kGames[0]}), row.before, {row.typed, ""});
        const OptionSet after = OptionSet::Of(row.after);
        // The options at the end of the run decide about the output, so a row that starts with X
        // and turns it off expects no written count.
        const int written = after.Has('X') || after.Has('Y') ? 1 : 0;
        // The keys l and g print no message, and then there must be no empty line either; the
        // changed screen is the only sign of them.
        const std::string message = row.message.empty() ? "" : row.message + "\n";
        EXPECT_EQ(transcript, Loading(1) + Screen(kShown1, row.before, row.typed) + message +
                                  Screen(kShown1, row.after, "") + Finish(written))
            << row.before << " typed " << row.typed;
        EXPECT_EQ(options_, after) << row.before << " typed " << row.typed;
        std::filesystem::remove("Out.pgn");
    }
}

// With neither X nor Y on there is nothing to assign, so the key brings a beep and a reminder and
// leaves the options alone. The reminder waits for Enter itself, hence three answers for a single
// game: the key, the reminder and the game shown again.
TEST_F(ReviewTest, DescriptionsWithoutAssignRemind) {
    for (const char* key : {"e", "d"}) {
        const std::string transcript = Run(GameFile({kGames[0]}), "LG", {key, "", ""});
        EXPECT_EQ(transcript,
                  Loading(1) + Screen(kShown1, "LG", key) +
                      "\n must select \"assign\" option X or Y first\n\n Press Enter to continue... \n" +
                      Screen(kShown1, "LG", "") + Finish())
            << key;
        EXPECT_EQ(beeps_, 1) << key;
        EXPECT_EQ(options_, OptionSet::Of("LG")) << key;
    }
}

// After the help only the prompt comes back, without the game. A toggle typed there brings the
// full screen again, while Enter moves on.
TEST_F(ReviewTest, HelpThenOnlyThePrompt) {
    // l after the help redraws the game without the line.
    std::string transcript = Run(GameFile({kGames[0]}), "LG", {"s", "l", ""});
    EXPECT_EQ(transcript, Loading(1) + Screen(kShown1, "LG", "s") + kHelpLG + kPrompt + "l\n" +
                              Screen(kShown1, "G", "") + Finish());

    // Any key the table does not list, and an answer of blanks, show the help; Enter then goes on.
    for (const char* typed : {"S", "z", "?", "   ", "\t", "help", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"}) {
        transcript = Run(GameFile({kGames[0]}), "LG", {typed, ""});
        EXPECT_EQ(transcript, Loading(1) + Screen(kShown1, "LG", typed) + kHelpLG + kPrompt + "\n" + Finish())
            << "typed '" << typed << "'";
    }
}

// Only the first nine characters of an answer count, though the whole answer is echoed. Of 2000
// blanks and a "g" just blanks remain, so the help appears and G stays on; after five tabs the "l"
// is still within the nine and switches the line off.
TEST_F(ReviewTest, AnswersOfAnyLength) {
    struct Row {
        std::string typed;
        std::vector<std::string> more;
        std::string after;
        const char* options;
    };
    const std::vector<Row> rows = {
        // Nine characters are kept: "c40 and m" is no code, so its C switches conflicts only on.
        {"c40 and more", {""}, " conflict only on\n" + Screen(kShown1, "LGC", "") + Finish(), "LGC"},
        {std::string(300, 'x'),
         {""},
         " output option: \"assign when absent\" on\n" + Screen(kShown1, "LGXE", "") + Finish(1),
         "LGXE"},
        // 111111111 keeps the low 16 bits 27591: the only further game is skipped.
        {std::string(1000, '1'), {}, Finish(), "LG"},
        {std::string(2000, ' ') + "g", {""}, kHelpLG + kPrompt + "\n" + Finish(), "LG"},
        {std::string(5, '\t') + "l", {""}, Screen(kShown1, "G", "") + Finish(), "G"},
        {"C 40", {""}, " conflict only on\n" + Screen(kShown1, "LGC", "") + Finish(), "LGC"},
    };
    // The echo of a long answer continues on new lines at the 100th column.
    const std::string before = Loading(1) + Screen(kShown1, "LG", "");
    // Leaves off the last line end, so the text stops right behind the prompt, where the echo of
    // the answer begins.
    const std::string upToEcho = before.substr(0, before.size() - 1);
    for (const Row& row : rows) {
        std::vector<std::string> answers = {row.typed};
        answers.insert(answers.end(), row.more.begin(), row.more.end());
        const std::string transcript = Run(GameFile({kGames[0]}), "LG", answers);
        const std::string name = "typed '" + row.typed.substr(0, 20) + "'";
        // Has to stop the test on failure, because the lengths subtracted below are unsigned and
        // would wrap. The extra 1 leaves at least one character of echo, which echo.back() needs.
        ASSERT_GE(transcript.size(), upToEcho.size() + row.after.size() + 1) << name;
        EXPECT_EQ(transcript.substr(0, upToEcho.size()), upToEcho) << name;
        EXPECT_EQ(transcript.substr(transcript.size() - row.after.size()), row.after) << name;
        // The echo is what remains between the known beginning and the known end, so its line
        // breaks need not be predicted.
        std::string echo =
            transcript.substr(upToEcho.size(), transcript.size() - upToEcho.size() - row.after.size());
        EXPECT_EQ(echo.back(), '\n') << name;
        // The line ends come from the wrapping and from Enter; none of the answers contains one,
        // so without them the echo must equal the typed text.
        std::erase(echo, '\n');
        EXPECT_EQ(echo, row.typed) << name;
        EXPECT_EQ(options_, OptionSet::Of(row.options)) << "typed '" << row.typed.substr(0, 20) << "'";
        std::filesystem::remove("Out.pgn");
    }
}

TEST_F(ReviewTest, ConflictsOnlyAndOldCodesFilters) {
    struct Row {
        const char* letters;
        std::vector<std::string> answers;
        std::string shown;
    };
    const std::vector<Row> rows = {
        // Game 2 agrees with its line, game 6 too on its first three characters only.
        {"LGC",
         {"", "", "", ""},
         Screen(kShown1, "LGC", "") + kNoMatch3 + Screen(kShown4, "LGC", "") + Screen(kShown5, "LGC", "") +
             Screen(kShown6, "LGC", "")},
        {"LGCI",
         {"", "", ""},
         Screen(kShown1, "LGCI", "") + kNoMatch3 + Screen(kShown4, "LGCI", "") + Screen(kShown5, "LGCI", "")},
        // Game 5 has no old code.
        {"LGO",
         {"", "", "", ""},
         Screen(kShown1, "LGO", "") + Screen(kShown2, "LGO", "") + kNoMatch3 + Screen(kShown4, "LGO", "") +
             Screen(kShown6, "LGO", "")},
        {"LGCOI", {"", ""}, Screen(kShown1, "LGCOI", "") + kNoMatch3 + Screen(kShown4, "LGCOI", "")},
    };
    for (const Row& row : rows) {
        const std::string transcript = Run(GameFile(kGames), row.letters, row.answers);
        EXPECT_EQ(transcript, Loading(6) + row.shown + Finish()) << row.letters;
    }
}

TEST_F(ReviewTest, IgnoredLineCodesCompareThreeCharacters) {
    // B12a stands out as a code the tags cannot use, so the game is shown as its text.
    const TestGame game = {"Smith", "B12a", "1.e4 c6 2.d4 d5 3.e5 Bf5"};
    std::string transcript = Run(GameFile({game}), "LGCI", {});
    EXPECT_EQ(transcript, Loading(1) + Finish());
    transcript = Run(GameFile({game}), "LGC", {""});
    // The raw text takes the place of the summary and the move excerpt, and the empty line between
    // tags and moves is left out. The new code is padded here, B12 with two blanks after it,
    // because B12a is the longer one.
    EXPECT_EQ(transcript, Loading(1) + "\n #1 " + std::string(68, '-') +
                              "\n[Event \"Open\"]\n[Site \"Paris\"]\n[Date \"1995.12.02\"]\n[Round \"3\"]\n"
                              "[White \"Smith\"]\n[Black \"Doe\"]\n[Result \"1-0\"]\n[ECO \"B12a\"]\n"
                              "1.e4 c6 2.d4 d5 3.e5 Bf5 1-0\n"
                              "\n1.e4 c6 2.d4 d5 3.e5\n\n Ply depth: 5 (3.)\n"
                              "\n old: B12a \n new: B12  Caro-Kann: Advance variation\n" +
                              kPrompt + "\n" + Finish());
}

// When no summary can be made from the tags, G shows the game as text instead. The three reasons
// tried are missing player names, too many characters and an unclosed quote; matching the moves
// works as usual in all three.
TEST_F(ReviewTest, UnusableTagsShowTheRawText) {
    struct Row {
        const char* name;
        std::string tags;
    };
    std::string annotators;
    // Each of these lines is 55 characters long with its line end, so twenty make 1100 and pass
    // 800 without the other tags.
    for (int i = 0; i < 20; ++i) annotators += "[Annotator \"" + std::string(40, 'a') + "\"]\n";
    const std::vector<Row> rows = {
        {"no players", "[Event \"Open\"]\n[Result \"1-0\"]\n"},
        {"800 characters", "[Event \"Open\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n" + annotators},
        {"unbalanced quotes", "[Event \"Open]\n[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n"},
    };
    for (const Row& row : rows) {
        const std::string transcript = Run(row.tags + "\n1.e4 e5 2.Nf3 d6 1-0\n", "LG", {""});
        EXPECT_EQ(transcript, Loading(1) + "\n #1 " + std::string(68, '-') + "\n" + row.tags +
                                  "1.e4 e5 2.Nf3 d6 1-0\n\n1.e4 e5 2.Nf3\n\n Ply depth: 3 (2.)\n"
                                  "\n old:     \n new: C40 King's Knight Opening\n" +
                                  kPrompt + "\n" + Finish())
            << row.name;
    }
}

// Quitting at game 2 must leave nothing behind: no output file although X is on and game 1 has
// been reviewed, and the tally file unchanged although N is on.
TEST_F(ReviewTest, QuitEndsTheRunAtOnce) {
    const std::string tally = TallyFilePath();
    const std::string before("\x01\x02\x03\x04\x05", 5);
    // The file has to exist before the run so that the loading message for it appears. Its
    // contents matter only for the comparison after the quit.
    WriteFile(tally, before);
    for (const char* typed : {"q", "Quit", "  q"}) {
        const std::string transcript = RunToQuit(GameFile(kGames), "LGXN", {"", typed});
        EXPECT_EQ(transcript, Loading(6, true) + Screen(kShown1, "LGXN", "") + Screen(kShown2, "LGXN", typed))
            << typed;
        EXPECT_FALSE(Exists("Out.pgn")) << typed;
        EXPECT_EQ(ReadFile(tally), before) << typed;
    }
    // Without the quit the same run writes both.
    Run(GameFile(kGames), "LGXN", {"", "", "", "", ""});
    EXPECT_TRUE(Exists("Out.pgn"));
    EXPECT_NE(ReadFile(tally), before);
}

// Games whose old codes disagree with the index: one shown, four skipped, one shown.
const std::vector<TestGame> kConflictGames = {
    {"Smith", "B10", "1.e4 c6 2.d4 d5 3.e5 Bf5"},
    {"Adams", "A10", "1.e4 c6 2.d4 d5 3.e5 c5"},           // B12: major, group A10
    {"Brown", "A10", "1.e4 c6 2.d4 d5 3.e5 e6"},           // B12: major
    {"Clark", "C44", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4"},  // C70: medium, group C44
    {"Davis", "C71", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.O-O"},  // C70: minor, group C71 (not folded)
    {"Evans", "D02", "1.d4 d5 2.Nf3 Nf6"},
};
// The skipped games are grouped by old code. A10 gives two major conflicts and C44 one medium. The
// minor conflict of C71 belongs to the last group, not yet folded into the figures when they are
// shown, so Minor is still 0.
const std::string kConflictFigures =
    "\n Conflicts    counts\n   Major A10    2\n   Med.  C44    1\n   Minor     0\n\n"
    " These statistics are collected during skip operations (opt. \"a\" or\n"
    " nn-records) when options \"i\" and \"n\" are set on. They only have meaning\n"
    " when the incoming games have been sorted by ECO (use Ordwell).\n"
    "\n Press Enter to continue... \n";

TEST_F(ReviewTest, ConflictsCountedWhileSkipping) {
    const Shown first = {1,
                         "Smith - Doe / 1995 / Paris Open / (3) / 1-0  ",
                         "1.e4 c6 2.d4 d5 3.e5 Bf5",
                         "1.e4 c6 2.d4 d5 3.e5",
                         " Ply depth: 5 (3.)",
                         " old: B10 ",
                         " new: B12 Caro-Kann: Advance variation"};
    const Shown last = {6,
                        "Evans - Doe / 1995 / Paris Open / (3) / 1-0  ",
                        "1.d4 d5 2.Nf3 Nf6",
                        "1.d4 d5 2.Nf3",
                        " Ply depth: 3 (2.)",
                        " old: D02 ",
                        " new: D02 Queen's Pawn Game"};
    // Each run starts without a tally file, so that none is reported loaded.
    const std::string tally = TallyFilePath();
    // With I the line code of D02/1 is dropped.
    std::string transcript = Run(GameFile(kConflictGames), "LGNI", {"5", "", ""});
    EXPECT_EQ(transcript,
              Loading(6) + Screen(first, "LG", "5") + kConflictFigures + Screen(last, "LG", "") + Finish());
    // Once shown, the figures are cleared from the state, so they are not reported a second time
    // after the phase.
    EXPECT_FALSE(conflictsPending_);

    // Without N or I, or with a code tag other than ECO, nothing is counted.
    struct Row {
        const char* letters;
        const char* codeTag;
        std::string lastOld;
        std::string lastNew;
    };
    const std::vector<Row> rows = {
        {"LGN", "ECO", " old: D02   ", " new: D02/1 Queen's Pawn Game"},
        {"LGI", "ECO", " old: D02 ", " new: D02 Queen's Pawn Game"},
        {"LGNI", "NIC", " old: D02 ", " new: D02 Queen's Pawn Game"},
    };
    for (const Row& row : rows) {
        codeTag_ = row.codeTag;
        Shown lastShown = last;
        lastShown.old = row.lastOld;
        lastShown.neu = row.lastNew;
        // A run with N leaves a tally file behind, and the next run with N would then print the
        // message for loading it.
        std::filesystem::remove(tally);
        transcript = Run(GameFile(kConflictGames, row.codeTag), row.letters, {"5", ""});
        EXPECT_EQ(transcript, Loading(6) + Screen(first, "LG", "5") + Screen(lastShown, "LG", "") + Finish())
            << row.letters << " " << row.codeTag;
        EXPECT_FALSE(conflictsPending_) << row.letters << " " << row.codeTag;
    }
    // Needed for the last run, since with the tag NIC nothing would be counted.
    codeTag_ = "ECO";

    // A skip to the end leaves the figures for after the phase.
    std::filesystem::remove(tally);
    // No game is shown after this skip, so there is no place for the figures during the review;
    // the transcript has none and the state still holds them.
    transcript = Run(GameFile(kConflictGames), "LGNI", {"a", "y"});
    EXPECT_EQ(transcript,
              Loading(6) + Screen(first, "LG", "a") +
                  "\n Set review off without (skip) output (X or Y)? y/n > y\n nothing happening...\n" +
                  Finish());
    EXPECT_TRUE(conflictsPending_);
}

// The listing describes the options as they are set, so the same key has different wording when on
// and off. In the paired keys the letter in effect stands last: y/x with X on, x/y with Y on, and
// e/d or d/e in the same way.
TEST(ShowSkipHelp, ListingByOptions) {
    const std::string review =
        "      l - line not shown [off]\n"
        "      g - game not shown [off]\n"
        "      c - conflicts are shown only [on]\n"
        "      o - old codes being ignored when absent [on]\n"
        "      n - diagnostic run [on]\n"
        "    Output (code & description)\n";
    struct Row {
        const char* letters;
        std::string listing;
    };
    const std::vector<Row> rows = {
        {"LG", kHelpLG},
        {"CONXDI", kHelpHead + review + "      y/x-existing ECO codes are being preserved\n" +
                       "      e/d-Opening name descriptions are being assigned\n" +
                       "      i - ignoring line codes [on]\n" + kHelpTail},
        {"CONYE", kHelpHead + review + "      x/y-existing ECO codes are being overwritten\n" +
                      "      d/e-ECO only (no opening descriptions)\n" +
                      "      i - line codes are being assigned and compared [off]\n" + kHelpTail},
        // Without X or Y the output lines e/d and i are left out.
        {"CONDI", kHelpHead + review + "      x/y-no game changes (review or diagnostic)\n" + kHelpTail},
    };
    for (const Row& row : rows) {
        // The console gets no answers, as the help only prints and leaves the prompt to its
        // caller.
        ScriptedConsole console;
        ShowSkipHelp(console, OptionSet::Of(row.letters));
        EXPECT_EQ(console.Transcript(), row.listing) << row.letters;
    }
}

// A game is shown only if nothing speaks against it: C needs differing codes, O needs an old code,
// and the menu flag hides the game whatever the options are. In the CO row the codes differ, yet
// the missing old code is enough to hide it.
TEST(ShouldShowGame, OptionsAndMenu) {
    struct Row {
        const char* letters;
        const char* oldCode;
        bool differ;
        bool menu;
        bool shown;
    };
    const std::vector<Row> rows = {
        {"", "B12", false, false, true}, {"C", "B12", false, false, false}, {"C", "B12", true, false, true},
        {"O", "", true, false, false},   {"O", "B12", false, false, true},  {"", "", false, false, true},
        {"", "B12", true, true, false},  {"CO", "", true, false, false},
    };
    for (const Row& row : rows) {
        GameCodes codes;
        codes.OldCode = row.oldCode;
        EXPECT_EQ(ShouldShowGame(OptionSet::Of(row.letters), codes, row.differ, row.menu), row.shown)
            << row.letters << " old '" << row.oldCode << "' differ " << row.differ << " menu " << row.menu;
    }
}

// Ignoring line codes compares the first three characters, so C42/3 equals C42 while B12 and B13
// still differ. A missing code differs from any given one, but two missing codes agree.
TEST(CodesDiffer, WholeOrFirstThreeCharacters) {
    struct Row {
        const char* oldCode;
        const char* newCode;
        bool ignoreLineCodes;
        bool differ;
    };
    const std::vector<Row> rows = {
        {"B12", "B12", false, false},  {"B12a", "B12", false, true}, {"B12a", "B12", true, false},
        {"B12", "B13", true, true},    {"", "B12", true, true},      {"", "", false, false},
        {"C42/3", "C42", true, false},
    };
    for (const Row& row : rows) {
        GameCodes codes;
        codes.OldCode = row.oldCode;
        codes.NewCode = row.newCode;
        EXPECT_EQ(CodesDiffer(codes, row.ignoreLineCodes), row.differ)
            << row.oldCode << " / " << row.newCode << " I " << row.ignoreLineCodes;
    }
}

// The move number is half the ply, rounded up, with one dot for White and three for Black: ply 5
// gives "3." and ply 6 gives "3...".
TEST(PlyLabel, WhiteAndBlackMoves) {
    EXPECT_EQ(PlyLabel(1), "1.");
    EXPECT_EQ(PlyLabel(2), "1...");
    EXPECT_EQ(PlyLabel(5), "3.");
    EXPECT_EQ(PlyLabel(6), "3...");
    EXPECT_EQ(PlyLabel(60), "30...");
}

}  // namespace
}  // namespace kelmarix
