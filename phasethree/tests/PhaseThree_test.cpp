// Phase III from loading to the output file, driven by typed answers, with the console transcript and
// the files it leaves compared whole.
#include "phasethree/PhaseThree.h"
#include "files/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "base/MiscUnit.h"
#include "classify/tests/IndexFixture.h"
#include "classify/tests/UnattendedConsole.h"
#include "console/Termination.h"
#include "files/tests/FileTargetCases.h"
#include "pgn/GameFile.h"
#include "stats/TallyFile.h"

namespace kelmarix {
namespace {

// The last line is the beginning of the Petrov line, so a game with 2...Nf6 fits both and has to
// get the longer one. The "/3" is there for the runs that shorten the code.
const testing::MasterLines kMaster = {
    {"B12 Caro-Kann: Advance variation", "1.e4 c6 2.d4 d5 3.e5"},
    {"C42/3 Petrov Defence", "1.e4 e5 2.Nf3 Nf6"},
    {"C40 King's Knight Opening", "1.e4 e5 2.Nf3"},
};

// Game 1 has no code, game 2 the wrong one, game 3 matches nothing, game 4 has an illegal move,
// game 5 starts from a set-up position, game 6 has no move 1.
const std::string kGames =
    "[Event \"St. Petersburg\"]\n[White \"Smith, J. R.\"]\n[Black \"Doe\"]\n[Result \"1-0\"]\n\n"
    "1. e4 c6 2. d4 d5 3. e5 Bf5 1-0\n\n"
    "[Event \"B\"]\n[Result \"0-1\"]\n[ECO \"C44\"]\n\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 d6 0-1\n\n"
    "[Event \"C\"]\n[Result \"1/2-1/2\"]\n\n1.a3 a6 1/2-1/2\n\n"
    "[Event \"D\"]\n[Result \"1-0\"]\n\n1.e4 e5 2.Ke3 1-0\n\n"
    "[Event \"E\"]\n[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 "
    "1\"]\n[Result \"*\"]\n\n1.e4 e5 *\n\n"
    "[Event \"F\"]\n[Result \"*\"]\n\nno moves here *\n";

// Every test starts with a fresh index of the three master lines and the six games. The phase runs
// on a scripted console, and what it leaves behind is read back from the files.
class PhaseThreeTest : public testing::IndexTest {
  protected:
    void SetUp() override {
        // The base has to be set up first, since the index and the game file are written through
        // it.
        IndexTest::SetUp();
        BuildFrom(kMaster);
        WriteFile("Games.pgn", kGames);
    }

    // Returned by value, so a test can change one field without touching the next run.
    PhaseThreeSettings Settings() const {
        PhaseThreeSettings settings;
        settings.PgnInputFile = "Games.pgn";
        settings.PgnOutputFile = "Out.pgn";
        settings.CodeTag = "ECO";
        settings.OpeningTag = "Opening";
        return settings;
    }

    // Runs the phase with the options and typed answers; returns the transcript.
    std::string Run(std::string_view letters, std::vector<std::string> answers = {},
                    const PhaseThreeSettings* settings = nullptr) {
        // Kept in the fixture, so the options outlive the state that is built on them.
        options_ = OptionSet::Of(letters);
        ScriptedConsole console(std::move(answers));
        PhaseThreeState state(options_);
        RunPhaseThree(console, settings ? *settings : Settings(), state);
        // An answer left over means that the phase asked fewer questions than the test expects.
        // Many tests rely on this to prove that a question was not asked.
        EXPECT_EQ(console.LinesLeft(), 0u);
        beeps_ = console.BeepCount();
        return console.Transcript();
    }

    // Runs the phase expecting it to end the program; returns the transcript.
    std::string RunToExit(std::string_view letters, std::vector<std::string> answers = {}) {
        // Works like Run, but leaves surplus answers unchecked, so callers may pass more blank
        // lines than the run needs.
        options_ = OptionSet::Of(letters);
        ScriptedConsole console(std::move(answers));
        PhaseThreeState state(options_);
        try {
            RunPhaseThree(console, Settings(), state);
            // Records the failure without leaving the function, so the transcript is still
            // returned for the caller's messages.
            ADD_FAILURE() << "the phase returned";
        } catch (const ProgramExit& exit) {
            exitCode_ = exit.exitCode;
        }
        return console.Transcript();
    }

    // The pause after the reader's report on game 6 and Enter at the review of games 1 and 2, then
    // the answers given.
    static std::vector<std::string> Typed(std::vector<std::string> more = {}) {
        // One Enter for the pause and two for the reviews. Games 3, 4 and 5 are reported without a
        // review and need no answer.
        std::vector<std::string> typed = {"", "", ""};
        typed.insert(typed.end(), more.begin(), more.end());
        return typed;
    }

    OptionSet options_;
    int beeps_ = 0;
    // Starts at a value no test expects, so a run that does not end the program cannot pass for
    // one that ended with 0.
    int exitCode_ = -1;
};

const std::string kLoading =
    "\n Loading games...\n"
    "\nError in game text at or about Line 34, Game 5 or 6\n"
    "\n"
    "Move 1 not found\n"
    " Press Enter to continue... \n";

TEST_F(PhaseThreeTest, StandardRunTranscriptAndOutput) {
    const std::string transcript = Run("LGXD", Typed());
    // Game 1 has six plies but matches at 5, the deepest line in the index. An odd depth is
    // White's move and prints as "3.", an even one is Black's, so depth 4 prints as "2...". Games
    // 3 to 5 get one message each and do not stop the run.
    EXPECT_EQ(transcript,
              kLoading +
                  "\n 6 read from Games.pgn\n"
                  " Loading index 1\n"
                  "\n 3 index items read\n"
                  "\n indexing games...\n"
                  "\n #1 " +
                  std::string(68, '-') +
                  "\n"
                  " Smith,J. R. - Doe / ???? / St. Petersburg / 1-0  \n"
                  "\n 1.e4 c6 2.d4 d5 3.e5 Bf5\n"
                  "\n1.e4 c6 2.d4 d5 3.e5\n"
                  "\n Ply depth: 5 (3.)\n"
                  "\n old:     \n"
                  " new: B12 Caro-Kann: Advance variation\n"
                  "\n s - skip menu > \n"
                  // No White and Black tags: the tags cannot be used and the text is shown.
                  "\n #2 " +
                  std::string(68, '-') +
                  "\n"
                  "[Event \"B\"]\n[Result \"0-1\"]\n[ECO \"C44\"]\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 d6 0-1\n"
                  "\n1.e4 e5 2.Nf3 Nf6\n"
                  "\n Ply depth: 4 (2...)\n"
                  "\n old: C44   \n"
                  " new: C42/3 Petrov Defence\n"
                  "\n s - skip menu > \n"
                  " No matches for game #3\n"
                  "\n Game error #4: Bad move: (2.Ke3)\n"
                  "\n Game error #5: Game does not start from the initial position\n"
                  "\n"
                  "\n 6 written to Out.pgn\n");
    EXPECT_EQ(beeps_, 1);
    // Line ends become CR LF and a blank line opens each game. New tags go behind the existing
    // ones. Game 2 keeps its C44, because this run adds a code only where there is none, yet it
    // still receives the opening name. Games 3 to 6 are written without new tags.
    EXPECT_EQ(ReadFile("Out.pgn"),
              "\r\n[Event \"St. Petersburg\"]\r\n[White \"Smith, J. R.\"]\r\n[Black \"Doe\"]\r\n[Result "
              "\"1-0\"]\r\n"
              "[ECO \"B12\"]\r\n[Opening \"Caro-Kann: Advance variation\"]\r\n\r\n"
              "1.e4 c6 2.d4 d5 3.e5 Bf5 1-0\r\n"
              "\r\n[Event \"B\"]\r\n[Result \"0-1\"]\r\n[ECO \"C44\"]\r\n[Opening \"Petrov Defence\"]\r\n\r\n"
              "1.e4 e5 2.Nf3 Nf6 3.Nxe5 d6 0-1\r\n"
              "\r\n[Event \"C\"]\r\n[Result \"1/2-1/2\"]\r\n\r\n1.a3 a6 1/2-1/2\r\n"
              "\r\n[Event \"D\"]\r\n[Result \"1-0\"]\r\n\r\n1.e4 e5 2.Ke3 1-0\r\n"
              "\r\n[Event \"E\"]\r\n[SetUp \"1\"]\r\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w "
              "KQkq - 0 1\"]\r\n"
              "[Result \"*\"]\r\n\r\n1.e4 e5 *\r\n"
              "\r\n[Event \"F\"]\r\n[Result \"*\"]\r\n\r\nno moves here *\r\n");
}

TEST_F(PhaseThreeTest, ReviewOrDiagnosticRunWritesNoOutput) {
    // The content is a marker: if it is still there afterwards, the file was neither replaced nor
    // extended.
    WriteFile("Out.pgn", "old");
    for (const char* letters : {"LG", "LGN"}) {
        // No answer is supplied for an existing output file, so a question about it would make the
        // run differ from the three expected answers.
        const std::string transcript = Run(letters, Typed());
        EXPECT_EQ(transcript.find(" written to "), std::string::npos) << letters;
        EXPECT_EQ(ReadFile("Out.pgn"), "old") << letters;
    }
}

TEST_F(PhaseThreeTest, ExistingOutputFileAnswers) {
    struct Row {
        const char* answer;
        std::string closing;  // the closing line, empty when nothing is written
        bool keepsOld;
        bool appended;
    };
    // Enter counts as "a". Cancelling gives no closing line and leaves the old content in place.
    const std::vector<Row> rows = {
        {"a", " 6 appended to Out.pgn", true, true},
        {"", " 6 appended to Out.pgn", true, true},
        {"o", " 6 written to Out.pgn", false, false},
        {"c", "", true, false},
    };
    // No output file exists yet, so this run asks nothing about it and its result serves as the
    // reference for the rows.
    Run("LGXD", Typed());
    const std::string fresh = ReadFile("Out.pgn");
    for (const Row& row : rows) {
        WriteFile("Out.pgn", "old games\r\n");
        const std::string transcript = Run("LGXD", Typed({row.answer}));
        const std::string out = ReadFile("Out.pgn");
        if (row.closing.empty()) {
            EXPECT_EQ(transcript.find(" to Out.pgn"), std::string::npos) << row.answer;
        } else {
            EXPECT_NE(transcript.find("\n" + row.closing + "\n"), std::string::npos) << row.answer;
        }
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(out.rfind("old games\r\n", 0) == 0, row.keepsOld) << row.answer;
        if (row.appended) {
            EXPECT_EQ(out, "old games\r\n" + fresh) << row.answer;
        }
        if (!row.keepsOld) {
            EXPECT_EQ(out, fresh) << row.answer;
        }
        // The standard run, which has no such question, also counts one beep, so the question has
        // added none.
        EXPECT_EQ(beeps_, 1) << "six games ask without a beep: " << row.answer;
    }
    // The listing shows that no temporary or backup file stays behind after any of the answers.
    EXPECT_EQ(Listing(), "ECOMast.txt;Games.pgn;Kelmarix.NX1;Kelmarix.NX2;Out.pgn;");
}

// The PGN output onto every kind of target, overwriting what is there: a failure is the I/O error of
// its opening, with the system's result code.
TEST_F(PhaseThreeTest, OutputOntoEveryKindOfTarget) {
    // Runs the phase against one target and returns what the user was shown when the program
    // ended, or an empty string when the run came through.
    const auto writer = [this](const std::string& target) {
        PhaseThreeSettings settings = Settings();
        settings.PgnOutputFile = target;
        std::vector<std::string> answers = Typed();
        // The question comes only when the target exists, so the extra answer is added only then.
        if (FileExists(target)) answers.push_back("o");
        options_ = OptionSet::Of("LGXD");
        ScriptedConsole console(std::move(answers));
        PhaseThreeState state(options_);
        try {
            RunPhaseThree(console, settings, state);
        } catch (const ProgramExit&) {
            std::string shown = console.Transcript();
            // The error boxes are kept apart from the transcript, and the result code may stand in
            // either, so both are joined.
            for (const std::string& box : console.ErrorBoxes()) shown += "\n" + box;
            return shown;
        }
        return std::string();
    };
    // The second function gives the text that has to appear for a system result code.
    testing::RunFileTargetCases(writer,
                                [](int code) { return "The result code is " + std::to_string(code); });
}

// A UTF-8 byte-order mark at the start of the input stays the first bytes of the output.
TEST_F(PhaseThreeTest, ByteOrderMarkStaysFirst) {
    Run("LGXD", Typed());
    const std::string plain = ReadFile("Out.pgn");
    // Without this the second run would ask about the existing file, and Typed holds no answer for
    // that.
    std::filesystem::remove("Out.pgn");
    WriteFile("Games.pgn", std::string(kByteOrderMark) + kGames);
    Run("LGXD", Typed());
    // The mark comes even before the blank line that opens the first game.
    EXPECT_EQ(ReadFile("Out.pgn"), std::string(kByteOrderMark) + plain);
}

TEST_F(PhaseThreeTest, ManyGamesBeepBeforeTheQuestion) {
    std::string games;
    for (int i = 0; i < 41; ++i) games += "[Event \"x\"]\n[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 1-0\n\n";
    WriteFile("Games.pgn", games);
    WriteFile("Out.pgn", "old");
    // These games load without a pause, so the first answer already goes to a review. One "a"
    // there covers all 41 games, since the second answer has to be left for the question about the
    // file.
    Run("LGXD", {"a", "o"});
    EXPECT_EQ(beeps_, 1);
    Run("LGX", {"a", "o"});
    EXPECT_EQ(beeps_, 1);
}

TEST_F(PhaseThreeTest, AssignAlwaysReplacesTheCode) {
    Run("LGY", Typed());
    const std::string out = ReadFile("Out.pgn");
    // The code of game 2 is replaced although it had one, which the run with X does not do.
    // Without D no opening tag is written.
    EXPECT_NE(out.find("[ECO \"C42/3\"]"), std::string::npos);
    EXPECT_EQ(out.find("C44"), std::string::npos);
    EXPECT_EQ(out.find("[Opening "), std::string::npos);
    Run("LGYI", Typed({"o"}));
    EXPECT_NE(ReadFile("Out.pgn").find("[ECO \"C42\"]"), std::string::npos);
}

TEST_F(PhaseThreeTest, HashOptionGivesTheSameOutput) {
    Run("LGXD", Typed());
    const std::string plain = ReadFile("Out.pgn");
    PhaseThreeSettings settings = Settings();
    // The option may change how a match is found but not which one, so both outputs have to agree
    // byte for byte.
    settings.HashOn = true;
    Run("LGXD", Typed({"o"}), &settings);
    EXPECT_EQ(ReadFile("Out.pgn"), plain);
}

TEST_F(PhaseThreeTest, DamagedIndexEndsTheRun) {
    const std::string records = ReadFile("Kelmarix.NX2");
    const std::string lines = ReadFile("Kelmarix.NX1");
    struct Row {
        const char* name;
        std::string nx1;
        std::string nx2;
        std::string message;
        int exitCode;
    };
    std::string badLine = records;
    badLine[2] = 99;  // the first record's line number beyond the index
    // A record has 126 bytes, so the three records make 378. Two whole records (252 bytes) and a
    // torn third one (377 bytes) give different messages, because the first is a wrong count and
    // the second a wrong file size. Surplus records and an empty line file give the same message:
    // in both there are more records than lines.
    const std::vector<Row> rows = {
        {"record file one record short", lines, records.substr(0, 2 * 126), "ndx1<>ndx2 ref: 4399", 0},
        {"last record partial", lines, records.substr(0, 3 * 126 - 1), "Bad index (2) ref: 4398", 0},
        {"empty record file", lines, "", "Bad index (2) ref: 4398", 0},
        {"one record more", lines, records + records.substr(0, 126), "ndx1<>ndx2 (2) ref: 4400", 0},
        {"a line number outside the index", lines, badLine, "Bad index (2) ref: 4398", 0},
        {"empty line file", "", records, "ndx1<>ndx2 (2) ref: 4400", 0},
        {"a line of 10000 characters", std::string(10000, 'e') + "\r\n" + lines, records,
         "ndx1<>ndx2 ref: 4399", 0},
    };
    for (const Row& row : rows) {
        // Both files are written for every row, so the damage of the previous row does not carry
        // over.
        WriteFile("Kelmarix.NX1", row.nx1);
        WriteFile("Kelmarix.NX2", row.nx2);
        // One Enter is for the reader's pause; the other is there for the end of the program.
        const std::string transcript = RunToExit("LGXD", {"", ""});
        EXPECT_NE(transcript.find("Terminating Error: " + row.message), std::string::npos) << row.name << "\n"
                                                                                           << transcript;
        EXPECT_EQ(exitCode_, row.exitCode) << row.name;
        // The index is checked before any output is opened, so a damaged one leaves no file
        // behind.
        EXPECT_FALSE(Exists("Out.pgn")) << row.name;
    }
}

TEST_F(PhaseThreeTest, MissingIndexFilesEndTheRun) {
    struct Row {
        const char* remove;
        std::string message;
    };
    for (const Row& row : {Row{"Kelmarix.NX1", " Index file (1) from Phase II missing"},
                           Row{"Kelmarix.NX2", " Index file (2) from Phase II missing"}}) {
        // Restores the file that the previous row removed, so exactly one is missing each time.
        BuildFrom(kMaster);
        std::filesystem::remove(row.remove);
        const std::string transcript = RunToExit("LGXD", {""});
        EXPECT_NE(transcript.find("\n" + row.message + "\n"), std::string::npos) << row.remove;
        EXPECT_EQ(exitCode_, 0);
    }
}

// The index is read while the games are loaded, and the run shows what a read after them shows: a
// missing index file is told after the games are, and games that cannot be loaded end the run before
// any word of the index.
TEST_F(PhaseThreeTest, IndexReadBesideTheGamesKeepsTheOrderOfTheRun) {
    std::filesystem::remove("Kelmarix.NX2");
    // The line file is intact, so its count of three is still reported before the missing record
    // file is.
    std::string transcript = RunToExit("LGXD", {""});
    const std::size_t games = transcript.find("\n 6 read from Games.pgn\n");
    const std::size_t loading = transcript.find(" Loading index 1\n\n 3 index items read\n");
    const std::size_t missing = transcript.find(" Index file (2) from Phase II missing");
    ASSERT_NE(games, std::string::npos) << transcript;
    ASSERT_NE(loading, std::string::npos) << transcript;
    ASSERT_NE(missing, std::string::npos) << transcript;
    EXPECT_LT(games, loading);
    EXPECT_LT(loading, missing);

    // Now neither index file exists and the game file is empty. Two failures are possible, and
    // only the one about the games may be told.
    std::filesystem::remove("Kelmarix.NX1");
    WriteFile("Games.pgn", "");
    transcript = RunToExit("LGXD", std::vector<std::string>(4, ""));
    EXPECT_NE(transcript.find(" Error while loading games: File Games.pgn does not hold any games"),
              std::string::npos)
        << transcript;
    // Not even the loading message of the index may appear, so the search is for the bare word.
    EXPECT_EQ(transcript.find("index"), std::string::npos) << transcript;
}

TEST_F(PhaseThreeTest, UnreadableGameFiles) {
    struct Row {
        const char* name;
        std::string content;  // nullptr-like: no file when empty name
        std::string error;
    };
    const std::vector<Row> rows = {
        {"empty", "", "File Games.pgn does not hold any games"},
        {"binary", std::string("\x00\x01\x02\xff\xfe", 5) + std::string(3000, '\x7f'), "No games to get"},
    };
    for (const Row& row : rows) {
        WriteFile("Games.pgn", row.content);
        const std::string transcript = RunToExit("LGXD", std::vector<std::string>(4, ""));
        EXPECT_NE(transcript.find(" Error while loading games: " + row.error), std::string::npos)
            << row.name << "\n"
            << transcript;
        EXPECT_EQ(exitCode_, 0);
    }
    std::filesystem::remove("Games.pgn");
    const std::string transcript = RunToExit("LGXD");
    // Code 2 is the system's "no such file"; the message pads it to three digits.
    EXPECT_NE(transcript.find(" Error while loading games: I/O Result : 002 Could not open Games.pgn"),
              std::string::npos)
        << transcript;
}

TEST_F(PhaseThreeTest, TallyAcrossRunsAndItsReset) {
    const std::string tally = TallyFilePath();
    Run("LGN", Typed());
    // One byte for each line of the index, also for lines that no game has matched.
    ASSERT_EQ(ReadFile(tally).size(), 3u);
    Run("LGN", Typed());
    Run("LGN", Typed());
    // Games 1 and 2 matched the Caro-Kann and the Petrov lines, three times each.
    std::string counts = ReadFile(tally);
    // The third count is a zero byte, so the length has to be given. The King's Knight line stays
    // at 0 although game 2 runs through it: a game counts for its deepest match alone.
    EXPECT_EQ(counts, std::string("\x03\x03\x00", 3));
    // A run without N leaves the file alone.
    Run("LGX", Typed());
    EXPECT_EQ(ReadFile(tally), counts);
    // A tally file of another index is reset, and this run records nothing.
    WriteFile(tally, "\x01\x02");
    const std::string transcript = Run("LGN", Typed());
    EXPECT_NE(transcript.find(" old version Kelmarix.NX3 is being reset to 0"), std::string::npos)
        << transcript;
    // The old tally is removed and not written anew within the same run.
    EXPECT_FALSE(Exists(tally));
}

TEST_F(PhaseThreeTest, FailedOutputWriteKeepsTheOldFile) {
    WriteFile("Out.pgn", "old");
    // The size limit applies to the whole process, and an ordinary process cannot raise a lowered
    // hard limit again, so the run takes place in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Once it is ignored, the write itself fails and
        // the phase can handle the error.
        std::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes are less than the first game needs, so the output cannot be completed.
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            // The "o" agrees to overwrite, and the last Enter is for the error report.
            Run("LGXD", Typed({"o", ""}));
        } catch (const ProgramExit& exit) {
            // _exit leaves at once, so the child does not run the test framework's cleanup on
            // files that the parent still uses. Code 0 stands for the expected end, 1 for another
            // exit code, 2 for another exception and 3 for a run that returned.
            _exit(exit.exitCode == kErrorBoxExitCode ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status, so this has to hold before the status is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Although overwriting was agreed to, the old content survives, so it must not be given up
    // before the new output is complete.
    EXPECT_EQ(ReadFile("Out.pgn"), "old");
    EXPECT_EQ(Listing(), "ECOMast.txt;Games.pgn;Kelmarix.NX1;Kelmarix.NX2;Out.pgn;");
}

// Whatever a game file holds, every game comes back in its place: the games the reader rejects as
// their lines were read, the others with at most their code and opening tags added.
TEST_F(PhaseThreeTest, HostileGameFilesLoseNoGame) {
    const std::string game = "[Event \"x\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n";
    std::string binary;
    // 131 is odd, so any 256 values in a row contain every byte once. The sequence starts 7, 138,
    // 13 and runs through all bytes 16 times, line ends and zero included.
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131 + 7) % 256));
    struct Row {
        const char* name;
        std::string content;
        // The plain game at the end is classified: no earlier game stopped the assignment (a game
        // without a Result tag that needs a tag inserted does), and it was not read into another.
        bool lastClassified;
    };
    const std::vector<Row> rows = {
        {"a line of 5 MB", game + std::string(5 << 20, 'x') + "\n" + game, false},
        {"tags without moves", "[Event \"a\"]\n[Result \"1-0\"]\n\n1-0\n\n" + game, true},
        {"moves without tags", "1.e4 c6 2.d4 d5 1-0\n\n" + game, false},
        {"unbalanced braces", "[Event \"b\"]\n[Result \"1-0\"]\n\n1.e4 { never closed c6 2.d4 1-0\n\n" + game,
         true},
        {"unbalanced parentheses",
         "[Event \"c\"]\n[Result \"1-0\"]\n\n1.e4 (1.d4 c6 2.d4 d5 1-0\n\n" + game + "1.e4 ) ) e5 1-0\n",
         false},
        {"8-bit and UTF-8 text",
         "[Event \"\xC9vian\xff\"]\n[White \"M\xC3\xBCller\"]\n[Result \"1-0\"]\n\n1.e4 c6 1-0\n\n" + game,
         true},
        {"binary between games", game + binary + "\n" + game, false},
        {"carriage returns alone", "[Event \"x\"]\r[Result \"1-0\"]\r\r1.e4 c6 2.d4 d5 3.e5 1-0\r\r" + game,
         true},
        {"last game not terminated", game + "[Event \"y\"]\n\n1.e4 e5 2.Nf3", false},
        {"a game of 9000 characters",
         "[Event \"long\"]\n\n1.e4 c6 {" + std::string(9000, 'c') + "} 1-0\n\n" + game, true},
    };
    for (const Row& row : rows) {
        WriteFile("Games.pgn", row.content);
        // Removes the output of the previous row, so that every row writes a new file.
        std::filesystem::remove("Out.pgn");
        options_ = OptionSet::Of("LGXD");
        // The number of pauses differs from row to row, so no fixed list of answers is given here.
        testing::UnattendedConsole console;
        PhaseThreeState state(options_);
        RunPhaseThree(console, Settings(), state);

        // Reading both files back can pause again at the same faulty games; twenty blank lines are
        // kept ready for that.
        ScriptedConsole quiet(std::vector<std::string>(20, ""));
        GameTable in;
        GameTable out;
        std::string error;
        // Input and output go through the same reader, so the comparison is between games as the
        // program sees them and not between raw bytes.
        ASSERT_TRUE(LoadGameFile(quiet, "Games.pgn", in, error)) << row.name << ": " << error;
        ASSERT_TRUE(LoadGameFile(quiet, "Out.pgn", out, error)) << row.name << ": " << error;
        // Has to hold before the loop, which uses one index for both tables.
        ASSERT_EQ(in.GameCount, out.GameCount) << row.name;
        for (int i = 0; i < in.GameCount; ++i) {
            EXPECT_EQ(in.Games[i].Rejected, out.Games[i].Rejected) << row.name << " game " << i + 1;
            EXPECT_EQ(in.Games[i].RawLines, out.Games[i].RawLines) << row.name << " game " << i + 1;
            // Ten characters are enough to tell that the game is in its place, and they stop short
            // of the code and opening tags, which may have been added further on.
            EXPECT_EQ(in.Games[i].GameText.substr(0, 10), out.Games[i].GameText.substr(0, 10))
                << row.name << " game " << i + 1;
        }
        // Checked only where it is expected; a false in the row makes no claim that the last game
        // stays without a code.
        if (row.lastClassified) {
            EXPECT_NE(out.Games.back().GameText.find("[ECO \"B12\"]"), std::string::npos) << row.name;
        }
    }
}

}  // namespace
}  // namespace kelmarix
