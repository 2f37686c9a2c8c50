// kelmarix-classify as a script runs it: the built command with arguments, standard input, output,
// standard error and exit code; every option, every error path, compressed input, and the recipe that
// splits a file over several jobs with GNU parallel.
#include "batch/ClassifyCommand.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classify/tests/Compressed.h"
#include "console/ScriptedConsole.h"
#include "files/tests/FileTargetCases.h"
#include "files/tests/WorkFolder.h"
#include "index/PhaseTwo.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

// The build sets this path. The two tests that read it skip themselves when its pgn or eco folder
// is absent, so the rest can run without the shared data.
const fs::path kShared = KELMARIX_SHARED_DATA;
// This should be an absolute path. Run changes folder before it starts the command, so a relative
// path would be looked up from there.
const std::string kCommand = KELMARIX_CLASSIFY_BINARY;

// Two entries, each a heading line with code and name followed by a notation line that ends in
// 1/2. The second has the longer code C42/3, so the tests can tell a full code from one cut to
// C42.
const std::string kMaster =
    "B12 Caro-Kann: Advance variation\r\n1.e4 c6 2.d4 d5 3.e5 1/2\r\n"
    "C42/3 Petrov Defence\r\n1.e4 e5 2.Nf3 Nf6 1/2\r\n";

// Game a has no code, so a run can only add one. Game b already has C44, which differs from the
// C42/3 of the master, so it shows whether an existing code is kept or replaced. The first game
// also goes one move beyond the master line, with 3...Bf5.
const std::string kGames =
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 Bf5 1-0\n\n"
    "[Event \"b\"]\n[Result \"0-1\"]\n[ECO \"C44\"]\n[Opening \"Petrov\"]\n\n1.e4 e5 2.Nf3 Nf6 0-1\n";

// The games as the Standard preset classifies them.
const std::string kStandard =
    "[Event \"a\"]\n[Result \"1-0\"]\n[ECO \"B12\"]\n[Opening \"Caro-Kann: Advance variation\"]\n\n"
    "1.e4 c6 2.d4 d5 3.e5 Bf5 1-0\n\n"
    "[Event \"b\"]\n[Result \"0-1\"]\n[ECO \"C44\"]\n[Opening \"Petrov\"]\n\n1.e4 e5 2.Nf3 Nf6 0-1\n";

// The summary of a run over kGames, naming the index and where the games went.
std::string Summary(const std::string& index, const std::string& to = "standard output") {
    return "kelmarix-classify: 2 games: 2 classified, 0 no match, 0 from a set-up position, 0 without moves, "
           "0 variants, 0 errors\n"
           "kelmarix-classify: codes 1 kept, 0 changed, 1 added; existing codes agreeing on three "
           "characters: "
           "0.0% (0 of 1)\n"
           "kelmarix-classify: written: 2 games to " +
           to + "\nkelmarix-classify: index: " + index + "\n";
}

// Wraps an argument in single quotes, inside which the shell takes every character but the quote
// itself literally. A quote inside closes the string, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'. Names with spaces or brackets therefore reach the command unchanged.
std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (const char c : arg) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

struct Ran {
    // Stays -1 when the shell did not end by a normal exit, so that such a run matches neither 0
    // nor 1.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Gives each test ECOMast.txt, games.pgn and a built index in idx. The tests use relative names,
// so one that changes the current folder has to return before it calls Run.
class ClassifyCommandTest : public testing::WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        WriteFile("ECOMast.txt", kMaster);
        WriteFile("games.pgn", kGames);
        fs::create_directory("idx");
        ScriptedConsole console(std::vector<std::string>(10, ""));
        // RunPhaseTwo gets only the name of the master and leaves its index files in the current
        // folder, so the set-up steps into idx for the build and steps out again afterwards.
        fs::current_path("idx");
        WriteFile("ECOMast.txt", kMaster);
        EXPECT_TRUE(RunPhaseTwo(console, "ECOMast.txt"));
        // With the copy of the master gone, a run with --index idx finds only what the index build
        // left there.
        fs::remove("ECOMast.txt");
        fs::current_path("..");
    }

    // Runs the command in the folder (the working folder when empty) with the bytes on standard input.
    // A prefix runs shell commands first, or the command under another (timeout, prlimit).
    static Ran Run(const std::vector<std::string>& args, const std::string& input = "",
                   const std::string& folder = "", const std::string& prefix = "") {
        // Written even when there is no input, so the command reads an empty file and does not
        // wait on the terminal of the test run. The test of outputs onto inputs relies on this
        // name and place.
        WriteFile("stdin.bin", input);
        const fs::path here = fs::current_path();
        // The shell changes folder, not the test process, so the tests keep their own current
        // folder. The three redirected files therefore need full paths. The redirections belong to
        // the last command of the line, so shell commands placed before it by a prefix are not
        // affected.
        std::string line = "cd " + Quoted(folder.empty() ? here.string() : (here / folder).string()) +
                           " && " + prefix + Quoted(kCommand);
        for (const std::string& arg : args) line += " " + Quoted(arg);
        line += " < " + Quoted((here / "stdin.bin").string()) + " > " +
                Quoted((here / "stdout.bin").string()) + " 2> " + Quoted((here / "stderr.bin").string());
        // The value is a wait status, not an exit code, and needs the macros below to be read.
        const int status = std::system(line.c_str());
        Ran ran;
        ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ran.out = ReadFile("stdout.bin");
        ran.err = ReadFile("stderr.bin");
        // The files are removed once their contents are held in memory, so a Listing taken before
        // and after a run differs only by what the command itself left.
        fs::remove("stdin.bin");
        fs::remove("stdout.bin");
        fs::remove("stderr.bin");
        return ran;
    }
};

TEST_F(ClassifyCommandTest, HelpDescribesEveryOption) {
    const Ran ran = Run({"--help"});
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, ClassifyHelp());
    for (const char* option : {"--index",
                               "--master",
                               "--assign",
                               "--opening",
                               "--code-only",
                               "--ignore-line-codes",
                               "--code-tag",
                               "--opening-tag",
                               "--hash",
                               "--output",
                               "-o,",
                               "--report",
                               "--jobs",
                               "-j,",
                               "--quiet",
                               "-q,",
                               "--help",
                               "missing",
                               "always",
                               "none",
                               "gzip",
                               "zstd",
                               "--match",
                               "--max-plies",
                               "--extended-codes",
                               "--variation-tags",
                               "fill",
                               "--select",
                               "--exclude",
                               "--split",
                               "--split-by",
                               "--force",
                               "--stats",
                               "--stats-by",
                               "--stats-format",
                               "--stats-html",
                               "--report-format",
                               "jsonl",
                               "--lookup",
                               "--lookup-fen",
                               "--json",
                               "--version"}) {
        EXPECT_NE(ran.out.find(option), std::string::npos) << option;
    }
}

TEST_F(ClassifyCommandTest, OptionsAndTheirResults) {
    fs::create_directory("here");
    fs::copy("idx/Kelmarix.NX1", "here/Kelmarix.NX1");
    fs::copy("idx/Kelmarix.NX2", "here/Kelmarix.NX2");
    WriteFile("here/games.pgn", kGames);
    WriteFile("games.pgn.gz", testing::Gzip(kGames));
    WriteFile("games.zst", testing::Zstd(kGames));
    WriteFile("games.pgn.szst", testing::SeekableZstd({kGames.substr(0, 70), kGames.substr(70)}));
    WriteFile("-dash.pgn", kGames);
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string folder;
        std::string out;
        std::string err;
    };
    const std::string petrovAlways =
        "[Event \"b\"]\n[Result \"0-1\"]\n[ECO \"C42/3\"]\n[Opening \"Petrov Defence\"]\n\n1.e4 e5 2.Nf3 Nf6 "
        "0-1\n";
    const std::vector<Row> rows = {
        {"standard input, the index of the working folder",
         {},
         kGames,
         "here",
         kStandard,
         Summary("the index files of this folder")},
        {"- is standard input", {"-q", "--index", "idx", "-"}, kGames, "", kStandard, ""},
        {"a file", {"-q", "--index", "idx", "games.pgn"}, "", "", kStandard, ""},
        {"a file twice",
         {"-q", "--index", "idx", "games.pgn", "games.pgn"},
         "",
         "",
         kStandard + kStandard,
         ""},
        {"gzip", {"-q", "--index", "idx", "games.pgn.gz"}, "", "", kStandard, ""},
        {"zstd on standard input", {"-q", "--index=idx"}, testing::Zstd(kGames), "", kStandard, ""},
        {"pzstd on standard input",
         {"-q", "--index=idx"},
         testing::Pzstd({kGames.substr(0, 40), kGames.substr(40)}),
         "",
         kStandard,
         ""},
        {"seekable zstd", {"-q", "--index", "idx", "games.pgn.szst"}, "", "", kStandard, ""},
        {"the Line Master in memory", {"-q", "--master", "ECOMast.txt", "games.pgn"}, "", "", kStandard, ""},
        {"-- before a name that starts with a dash",
         {"-q", "--index", "idx", "--", "-dash.pgn"},
         "",
         "",
         kStandard,
         ""},
        {"assign always",
         {"-q", "--index", "idx", "--assign", "always", "games.pgn"},
         "",
         "",
         kStandard.substr(0, kStandard.find("[Event \"b\"]")) + petrovAlways,
         ""},
        {"assign always, code only, line codes ignored",
         {"-q", "--index", "idx", "--assign=always", "--code-only", "--ignore-line-codes", "-j1",
          "games.pgn"},
         "",
         "",
         "[Event \"a\"]\n[Result \"1-0\"]\n[ECO \"B12\"]\n\n1.e4 c6 2.d4 d5 3.e5 Bf5 1-0\n\n"
         "[Event \"b\"]\n[Result \"0-1\"]\n[ECO \"C42\"]\n[Opening \"Petrov\"]\n\n1.e4 e5 2.Nf3 Nf6 0-1\n",
         ""},
        {"assign none",
         {"-q", "--index", "idx", "--assign", "none", "--hash", "games.pgn"},
         "",
         "",
         kGames,
         ""},
        {"other tag names, --opening after --code-only",
         {"-q", "--index", "idx", "--code-tag", "NIC", "--opening-tag", "Variation", "--code-only",
          "--opening", "games.pgn"},
         "",
         "",
         "[Event \"a\"]\n[Result \"1-0\"]\n[NIC \"B12\"]\n[Variation \"Caro-Kann: Advance variation\"]\n\n"
         "1.e4 c6 2.d4 d5 3.e5 Bf5 1-0\n\n"
         "[Event \"b\"]\n[Result \"0-1\"]\n[NIC \"C42/3\"]\n[Variation \"Petrov Defence\"]\n[ECO \"C44\"]\n"
         "[Opening \"Petrov\"]\n\n1.e4 e5 2.Nf3 Nf6 0-1\n",
         ""},
        {"eight threads", {"-q", "-j", "8", "--index", "idx", "games.pgn"}, "", "", kStandard, ""},
        {"threads of every core", {"-q", "-j", "0", "--index", "idx", "games.pgn"}, "", "", kStandard, ""},
        {"the most threads", {"-q", "--jobs=1024", "--index", "idx", "games.pgn"}, "", "", kStandard, ""},
        {"summary on standard error",
         {"--index", "idx", "games.pgn"},
         "",
         "",
         kStandard,
         Summary("the index files of idx")},
    };
    for (const Row& row : rows) {
        const Ran ran = Run(row.args, row.input, row.folder);
        EXPECT_EQ(ran.exitCode, 0) << row.name << ": " << ran.err;
        EXPECT_EQ(ran.out, row.out) << row.name;
        EXPECT_EQ(ran.err, row.err) << row.name;
    }
}

TEST_F(ClassifyCommandTest, OutputAndReportFiles) {
    const Ran ran = Run({"-q", "--index", "idx", "-o", "out.pgn", "--report", "report.tsv", "games.pgn"});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ReadFile("out.pgn"), kStandard);
    // The report tells what was found, even where the output keeps the old code: game b shows
    // C42/3 as its new code with status kept-differs, while out.pgn still has C44. The ply is that
    // of the matched line, not of the game: 1.e4 c6 2.d4 d5 3.e5 is 5 plies, though game a has 6.
    // White and Black are empty because the games have no such tags.
    EXPECT_EQ(ReadFile("report.tsv"),
              "File\tGame\tWhite\tBlack\tOldCode\tNewCode\tOpening\tMoves\tPly\tStatus\tMessage\n"
              "games.pgn\t1\t\t\t\tB12\tCaro-Kann: Advance variation\t1.e4 c6 2.d4 d5 3.e5\t5\tadded\t\n"
              "games.pgn\t2\t\t\tC44\tC42/3\tPetrov Defence\t1.e4 e5 2.Nf3 Nf6\t4\tkept-differs\t\n");
    // The output replaces the file when complete; nothing else is left behind.
    const Ran again = Run({"-q", "--index", "idx", "--output=out.pgn", "games.pgn"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(ReadFile("out.pgn"), kStandard);
    // report.tsv is still here from the first run; the second did not ask for a report.
    EXPECT_EQ(Listing(), "ECOMast.txt;games.pgn;idx;out.pgn;report.tsv;");
}

// -o and --report onto every kind of target.
TEST_F(ClassifyCommandTest, OutputsOntoEveryKindOfTarget) {
    for (const char* option : {"-o", "--report"}) {
        SCOPED_TRACE(option);
        // The shared cases expect a function that writes to the target and returns an empty string
        // on success or the error text on failure, so the exit code decides which of the two is
        // returned.
        testing::RunFileTargetCases([option](const std::string& target) {
            const Ran ran = Run({"-q", "--index", "idx", option, target, "games.pgn"});
            return ran.exitCode == 0 ? std::string() : ran.err;
        });
    }
}

// An output never replaces a file that the run reads, nor the other output, whatever the spelling of
// the names: the run is refused and nothing is written. -o onto the input itself is allowed.
TEST_F(ClassifyCommandTest, OutputsNeverReplaceInputs) {
    // The link gives one row a name that differs from the input's in more than its folder part, so
    // comparing cleaned-up paths as text would not reveal the match.
    fs::create_symlink("games.pgn", "link.pgn");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string nothing = ": nothing written\n";
    // The messages repeat both names as they were given, without tidying them. The index files
    // count as read files too, whether --index names their folder or they lie in the working
    // folder. In the last row neither name exists before the run, so there is no file yet whose
    // identity could be compared.
    const Row rows[] = {
        {"report onto the input",
         {"--index", "idx", "--report", "./games.pgn", "games.pgn"},
         "the report ./games.pgn is the same file as the input games.pgn" + nothing},
        {"report onto the input through a link",
         {"--index", "idx", "--report", "link.pgn", "games.pgn"},
         "the report link.pgn is the same file as the input games.pgn" + nothing},
        {"report onto standard input",
         {"--index", "idx", "--report", "stdin.bin"},
         "the report stdin.bin is the same file as the input standard input" + nothing},
        {"output onto the master",
         {"--master", "ECOMast.txt", "-o", "./ECOMast.txt", "games.pgn"},
         "the output ./ECOMast.txt is the same file as the master ECOMast.txt" + nothing},
        {"output onto the index text",
         {"--index", "idx", "-o", "idx/Kelmarix.NX1", "games.pgn"},
         "the output idx/Kelmarix.NX1 is the same file as the index idx/Kelmarix.NX1" + nothing},
        {"report onto the index records",
         {"--index", "idx", "--report", "idx/../idx/Kelmarix.NX2", "games.pgn"},
         "the report idx/../idx/Kelmarix.NX2 is the same file as the index idx/Kelmarix.NX2" + nothing},
        {"output onto the index of the working folder",
         {"-o", "Kelmarix.NX1", "games.pgn"},
         "the output Kelmarix.NX1 is the same file as the index Kelmarix.NX1" + nothing},
        {"report onto the output, a new file",
         {"--index", "idx", "-o", "same.pgn", "--report", "./same.pgn", "games.pgn"},
         "the report ./same.pgn is the same file as the output same.pgn" + nothing},
    };
    // The row without --index needs an index in the working folder. The copies must be in place
    // before the listing below is taken, or every row would seem to leave new files.
    fs::copy("idx/Kelmarix.NX1", "Kelmarix.NX1");
    fs::copy("idx/Kelmarix.NX2", "Kelmarix.NX2");
    const std::string before = Listing();
    const std::string bytes[] = {ReadFile("games.pgn"), ReadFile("ECOMast.txt"), ReadFile("idx/Kelmarix.NX1"),
                                 ReadFile("idx/Kelmarix.NX2")};
    for (const Row& row : rows) {
        // The same bytes are on standard input in every row, but only the row that names no input
        // file reads them. Run keeps them in stdin.bin, which is why a report of that name
        // collides with standard input.
        const Ran ran = Run(row.args, kGames);
        EXPECT_EQ(ran.exitCode, 1) << row.name;
        EXPECT_EQ(ran.out, "") << row.name;
        EXPECT_EQ(ran.err, "kelmarix-classify: " + row.err) << row.name;
        EXPECT_EQ(Listing(), before) << row.name;
        // The listing holds names only, so the contents are compared as well: a file emptied or
        // rewritten in place would keep its name.
        const std::string now[] = {ReadFile("games.pgn"), ReadFile("ECOMast.txt"),
                                   ReadFile("idx/Kelmarix.NX1"), ReadFile("idx/Kelmarix.NX2")};
        EXPECT_TRUE(std::equal(std::begin(now), std::end(now), std::begin(bytes))) << row.name;
    }
    // The allowed case comes last because it rewrites games.pgn, which the rows above compare with
    // its first contents.
    const Ran ontoInput = Run({"-q", "--index", "idx", "-o", "./games.pgn", "games.pgn"});
    EXPECT_EQ(ontoInput.exitCode, 0) << ontoInput.err;
    EXPECT_EQ(ReadFile("games.pgn"), kStandard);
}

// With -o and --report, a failure of either file leaves neither new file and both old ones: under a
// file-size limit, the report of many small games outgrows it while their output fits, and the output
// of a few long games outgrows it while their report fits.
TEST_F(ClassifyCommandTest, OutputAndReportAllOrNothing) {
    std::string small;
    for (int i = 0; i < 600; ++i) small += "1.e4 *\n\n";
    // Two comments of 2,000 characters push the output of just two games past 4,000 bytes, over
    // the limit of 3,072, while the report needs only its heading and two lines.
    const std::string comment(2000, 'x');
    const std::string large = "{" + comment + "} 1.e4 *\n\n{" + comment + "} 1.d4 *\n";
    struct Row {
        const char* name;
        std::string games;
    };
    for (const Row& row : {Row{"the report fails", small}, Row{"the output fails", large}}) {
        WriteFile("in.pgn", row.games);
        WriteFile("out.pgn", "old output");
        WriteFile("r.tsv", "old report");
        const std::string before = Listing();
        // prlimit sets the limit for the command alone, so the test can go on writing larger files
        // itself.
        const Ran ran = Run({"-q", "--index", "idx", "-o", "out.pgn", "--report", "r.tsv", "in.pgn"}, "", "",
                            "prlimit --fsize=3072 ");
        // Writing past the limit also raises SIGXFSZ, which by default kills the process. An exit
        // code of 1 with the EFBIG text thus requires that the command survive the signal and
        // report the failed write.
        EXPECT_EQ(ran.exitCode, 1) << row.name;
        // Both names appear whichever file failed, since the two are put in place together or not
        // at all.
        EXPECT_EQ(ran.err, "kelmarix-classify: cannot write out.pgn and r.tsv: " +
                               std::string(std::strerror(EFBIG)) + "\n")
            << row.name;
        EXPECT_EQ(ReadFile("out.pgn"), "old output") << row.name;
        EXPECT_EQ(ReadFile("r.tsv"), "old report") << row.name;
        EXPECT_EQ(Listing(), before) << row.name;
    }
}

// A FIFO is opened once, as input and as output: its writer and its reader see every byte.
TEST_F(ClassifyCommandTest, FifoInputIsOpenedOnce) {
    ASSERT_EQ(::mkfifo("in.fifo", 0666), 0);
    // Opening a FIFO for writing waits for a reader, so cat has to run in the background or the
    // command would never start. If the command opened the FIFO a second time, it could lose bytes
    // or wait for a writer that is gone; timeout then ends it after 60 seconds with a nonzero
    // code, and the test fails without hanging.
    const Ran ran =
        Run({"-q", "--index", "idx", "in.fifo"}, "", "", "{ cat games.pgn > in.fifo & } && timeout 60 ");
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.out, kStandard);
}

// A signal while the output is being written removes its temporary file, keeps the old output and
// ends the command by the signal (a shell sees 128 + the signal).
TEST_F(ClassifyCommandTest, SignalsLeaveNoTemporaryFile) {
    ASSERT_EQ(::mkfifo("in.fifo", 0666), 0);
    // The FIFO serves all three rounds. The old output is written anew in each, so that one
    // signal's result cannot hide another's.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        WriteFile("out.pgn", "old");
        const std::string before = Listing();
        // Run will not do here: it returns only when the command has ended, and it puts a shell in
        // between. The test needs the process number of the command itself to signal it midway and
        // to read how it died.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Started as a shell starts a command: no signal blocked or ignored.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execl(kCommand.c_str(), kCommand.c_str(), "-q", "--index", "idx", "-o", "out.pgn", "in.fifo",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The input stays open, so the command waits for more with its output open.
        const int fifo = ::open("in.fifo", O_WRONLY);
        // Opening a FIFO for writing returns only when a reader has it open, so from here on the
        // command is known to have reached its input.
        ASSERT_GE(fifo, 0);
        // The two games are a few hundred bytes and fit into the pipe at once, so a single write
        // has to take them whole.
        ASSERT_EQ(::write(fifo, kGames.data(), kGames.size()), static_cast<ssize_t>(kGames.size()));
        bool temporary = false;
        // Looks every 10 ms, up to 3,000 times, which is about 30 seconds, and stops at the first
        // .tmp file. A signal sent before that file exists would prove nothing about its removal.
        for (int tries = 0; tries < 3000 && !temporary; ++tries) {
            for (const auto& entry : fs::directory_iterator(".")) {
                temporary = temporary || entry.path().extension() == ".tmp";
            }
            if (!temporary) ::usleep(10000);
        }
        // A plain expectation, not an assertion, so that a failure here still goes on to signal
        // the child and collect it.
        EXPECT_TRUE(temporary) << "no temporary output appeared";
        ::kill(child, signal);
        // The FIFO is closed only after the child has been collected. Closed earlier, it would
        // give the command the end of its input, and the run could finish normally before the
        // signal took effect.
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fifo);
        // WTERMSIG has a meaning only for a process that a signal ended, so the test stops here
        // otherwise. A command that caught the signal and then called exit would fail this check.
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadFile("out.pgn"), "old") << signal;
        EXPECT_EQ(Listing(), before) << signal;
    }
}

// A thread that cannot be started ends the run with its one-line error and exit code 1, leaving no
// file; with room for every thread the run is whole. The command runs as a user of its own, limited
// to so many tasks, which only the superuser can arrange.
TEST_F(ClassifyCommandTest, ThreadThatCannotStartEndsTheRun) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/prlimit")) {
        GTEST_SKIP()
            << "the tasks of a command can be limited by the superuser only (with setpriv and prlimit)";
    }
    fs::permissions(".", fs::perms::all);
    const std::string user = std::to_string(3'000'000 + ::getpid());
    const std::string cannot =
        "kelmarix-classify: cannot start a thread: " + std::string(std::strerror(EAGAIN)) + "\n";
    struct Row {
        int tasks;  // the command's own, a reader and 4 classifying threads are needed
        int exitCode;
        std::string err;
    };
    const std::vector<Row> rows = {{1, 1, cannot}, {2, 1, cannot}, {5, 1, cannot}, {6, 0, ""}};
    const std::string before = Listing();
    for (const Row& row : rows) {
        const Ran ran = Run({"-q", "-j", "4", "--index", "idx", "-o", "out.pgn", "games.pgn"}, "", "",
                            // A sanitizer's leak check at the end needs a thread of its own.
                            "ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=" + user + " --regid=" + user +
                                " --clear-groups prlimit --nproc=" + std::to_string(row.tasks) + " ");
        EXPECT_EQ(ran.exitCode, row.exitCode) << row.tasks << " tasks";
        EXPECT_EQ(ran.err, row.err) << row.tasks << " tasks";
        if (row.exitCode == 0) {
            EXPECT_EQ(ReadFile("out.pgn"), kStandard) << row.tasks << " tasks";
            fs::remove("out.pgn");
        }
        EXPECT_EQ(Listing(), before) << row.tasks << " tasks: no other file may be left";
    }
}

// An index text and records of two different builds, of the same size: the first index line that
// fails to replay ends the run with exit code 1, and no output is left.
TEST_F(ClassifyCommandTest, MixedIndexPairIsAnError) {
    fs::create_directory("other");
    fs::current_path("other");
    // The same openings under other names and in another order: records of the same size whose line
    // numbers lead to the wrong lines.
    WriteFile("ECOMast.txt",
              "C42/3 Petrov Defence\r\n1.e4 e5 2.Nf3 Nf6 1/2\r\nB12 Caro-Kann: Advance variation\r\n"
              "1.e4 c6 2.d4 d5 3.e5 1/2\r\n");
    ScriptedConsole console(std::vector<std::string>(10, ""));
    ASSERT_TRUE(RunPhaseTwo(console, "ECOMast.txt"));
    fs::current_path("..");
    // Only the text file is replaced, so idx now pairs the new text with the old records.
    fs::copy("other/Kelmarix.NX1", "idx/Kelmarix.NX1", fs::copy_options::overwrite_existing);
    // Equal sizes are a condition of the test: if they differed, a mere size check could find the
    // mismatch, and the replay of the lines would not be tested.
    ASSERT_EQ(fs::file_size("other/Kelmarix.NX2"), fs::file_size("idx/Kelmarix.NX2"));
    const std::string before = Listing();
    const Ran ran = Run({"-q", "--index", "idx", "-o", "out.pgn", "games.pgn"});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "kelmarix-classify: " + std::string(kDamagedIndexText) + "\n");
    EXPECT_EQ(Listing(), before);
}

TEST_F(ClassifyCommandTest, ErrorsEndWithOneLineAndExitCode1) {
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("master.fifo", 0666), 0);
    fs::create_directory("empty");
    fs::create_directory("short");
    fs::copy("idx/Kelmarix.NX1", "short/Kelmarix.NX1");
    const std::string records = ReadFile("idx/Kelmarix.NX2");
    WriteFile("short/Kelmarix.NX2", records.substr(0, records.size() - kLineRecordSize));
    WriteFile("bad.txt", "A00 Bad\r\n1.e4 e5 2.Ke3 1/2\r\n");
    WriteFile("nothing.txt", "; no entries\r\n");
    WriteFile("broken.gz", testing::Gzip(kGames).substr(0, 30));
    WriteFile("games.pgn.bz2", "BZh91AY&SY\x4e\xec\xe8\x36" + std::string(200, '\x5a'));
    WriteFile("games.pgn.xz", std::string("\xfd"
                                          "7zXZ\0\0\x04\xe6\xd6\xb4\x46",
                                          12) +
                                  std::string(200, '\x5a'));
    const std::string seeHelp = " (see --help)\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Row> rows = {
        {"unknown option", {"--bogus"}, "kelmarix-classify: unknown option --bogus" + seeHelp},
        {"unknown short option", {"-x"}, "kelmarix-classify: unknown option -x" + seeHelp},
        {"missing value", {"games.pgn", "-o"}, "kelmarix-classify: option -o needs a value" + seeHelp},
        {"value to a flag", {"--quiet=yes"}, "kelmarix-classify: option --quiet takes no value" + seeHelp},
        {"bad --assign",
         {"--assign", "sometimes"},
         "kelmarix-classify: --assign takes missing, fill, always or none, not sometimes" + seeHelp},
        {"too many threads",
         {"-j", "1025"},
         "kelmarix-classify: -j takes a number of threads from 1 to 1024, or 0 for one per core, not "
         "\"1025\"" +
             seeHelp},
        {"threads below none",
         {"-j", "-1"},
         "kelmarix-classify: -j takes a number of threads from 1 to 1024, or 0 for one per core, not \"-1\"" +
             seeHelp},
        {"threads not a number",
         {"--jobs=many"},
         "kelmarix-classify: --jobs takes a number of threads from 1 to 1024, or 0 for one per core, not "
         "\"many\"" +
             seeHelp},
        {"bad tag name",
         {"--code-tag", "E C O"},
         "kelmarix-classify: --code-tag takes a tag name of 1 to 28 letters, digits or underscores, a letter "
         "first, and none of the Seven Tag Roster, FEN or SetUp, not \"E C O\"" +
             seeHelp},
        {"a tag that breaks its line",
         {"--code-tag", "A\"] [X"},
         "kelmarix-classify: --code-tag takes a tag name of 1 to 28 letters, digits or underscores, a letter "
         "first, and none of the Seven Tag Roster, FEN or SetUp, not \"A\"] [X\"" +
             seeHelp},
        {"a tag of the roster",
         {"--code-tag", "Result"},
         "kelmarix-classify: --code-tag takes a tag name of 1 to 28 letters, digits or underscores, a letter "
         "first, and none of the Seven Tag Roster, FEN or SetUp, not \"Result\"" +
             seeHelp},
        {"a set-up tag as the opening",
         {"--opening-tag", "FEN"},
         "kelmarix-classify: --opening-tag takes a tag name of 1 to 28 letters, digits or underscores, a "
         "letter first, and none of the Seven Tag Roster, FEN or SetUp, not \"FEN\"" +
             seeHelp},
        {"a digit first",
         {"--code-tag", "1ECO"},
         "kelmarix-classify: --code-tag takes a tag name of 1 to 28 letters, digits or underscores, a letter "
         "first, and none of the Seven Tag Roster, FEN or SetUp, not \"1ECO\"" +
             seeHelp},
        {"one tag for code and opening",
         {"--code-tag", "Opening"},
         "kelmarix-classify: the code tag and the opening tag cannot be the same tag" + seeHelp},
        {"two indexes",
         {"--index", "idx", "--master", "ECOMast.txt"},
         "kelmarix-classify: give --index or --master, not both" + seeHelp},
        {"report onto the output",
         {"-o", "x.pgn", "--report", "x.pgn"},
         "kelmarix-classify: the output and the report cannot be the same file" + seeHelp},
        {"report to standard output",
         {"--report", "-"},
         "kelmarix-classify: --report needs a file" + seeHelp},
        {"missing input",
         {"--index", "idx", "-o", "out.pgn", "missing.pgn"},
         "kelmarix-classify: cannot open missing.pgn: No such file or directory\n"},
        {"a folder as input",
         {"--index", "idx", "-o", "out.pgn", "folder"},
         "kelmarix-classify: cannot read folder: Is a directory\n"},
        {"no index folder",
         {"--index", "nowhere", "-o", "out.pgn", "games.pgn"},
         "kelmarix-classify: no folder nowhere\n"},
        {"no index files",
         {"--index", "empty", "-o", "out.pgn", "games.pgn"},
         "kelmarix-classify: empty: Index file (1) from Phase II missing\n"},
        {"a damaged index",
         {"--index", "short", "-o", "out.pgn", "games.pgn"},
         "kelmarix-classify: short: Terminating Error: ndx1<>ndx2 ref: 4399\n"},
        {"missing master",
         {"--master", "missing.txt", "-o", "out.pgn", "games.pgn"},
         "kelmarix-classify: cannot open missing.txt: No such file or directory\n"},
        {"a FIFO as master, which would be read more than once",
         {"--master", "master.fifo", "-o", "out.pgn", "games.pgn"},
         "kelmarix-classify: cannot read master.fifo: not a regular file\n"},
        {"a master line that does not replay",
         {"--master", "bad.txt", "-o", "out.pgn", "games.pgn"},
         "kelmarix-classify: bad.txt: Line #1: Bad move: (2.Ke3)\n"},
        {"a master without entries",
         {"--master", "nothing.txt", "-o", "out.pgn", "games.pgn"},
         "kelmarix-classify: nothing.txt holds no entry to index\n"},
        {"an output folder that does not exist",
         {"--index", "idx", "-o", "nowhere/out.pgn", "games.pgn"},
         "kelmarix-classify: cannot create nowhere/out.pgn: No such file or directory\n"},
        {"bzip2 input",
         {"--index", "idx", "-o", "out.pgn", "games.pgn.bz2"},
         "kelmarix-classify: games.pgn.bz2: bzip2 data, which is not read (only plain, gzip and zstd files "
         "are)\n"},
        {"xz input",
         {"--index", "idx", "-o", "out.pgn", "games.pgn", "games.pgn.xz"},
         "kelmarix-classify: games.pgn.xz: xz data, which is not read (only plain, gzip and zstd files "
         "are)\n"},
        {"broken gzip input",
         {"--index", "idx", "-o", "out.pgn", "--report", "r.tsv", "broken.gz"},
         "kelmarix-classify: broken.gz: the compressed data ends early\n"},
    };
    const std::string before = Listing();
    for (const Row& row : rows) {
        const Ran ran = Run(row.args);
        EXPECT_EQ(ran.exitCode, 1) << row.name;
        EXPECT_EQ(ran.out, "") << row.name;
        EXPECT_EQ(ran.err, row.err) << row.name;
        EXPECT_EQ(Listing(), before) << row.name << ": no output file may be left";
    }
}

// A master that stops its load gives the line that Phase II's window would show last, after the name
// of the master, or of the masters given together.
TEST_F(ClassifyCommandTest, MasterLoadingFailures) {
    // The loop includes its upper bound, so the master has one entry more than kMaxMasterEntries.
    // The expected messages spell the limit out as 10000 and have to change together with the
    // constant.
    std::string tooMany;
    for (int i = 0; i <= kMaxMasterEntries; ++i)
        tooMany += "A00 Line " + std::to_string(i) + "\r\n1.e4 e5 1/2\r\n";
    WriteFile("many.txt", tooMany);
    std::string text;
    // One more text line than kHeldLineSlots comes before the first notation line, so the text is
    // too long by a single line.
    for (int i = 1; i <= kHeldLineSlots + 1; ++i) text += "text " + std::to_string(i) + "\r\n";
    WriteFile("text.txt", text + "1.e4 1/2\r\n");
    // The first entry is good and the second fails, so the message has to say Line #2. The number
    // counts entries, not lines of the file: the bad move stands in the fourth line of text.
    WriteFile("bad.txt", "A00 Good\r\n1.e4 1/2\r\nA01 Bad\r\n1.e4 e5 2.Ke3 1/2\r\n");
    const std::string tooMuchText = ": (use preceding semi-colon to identify comment lines)\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // With several masters the entries are numbered straight through: ECOMast.txt holds 2, so the
    // second entry of bad.txt becomes Line #4. The names are joined with a comma for such errors,
    // while a master that cannot be opened is named alone. The rows by position and the look-up
    // expect the same text as the plain rows.
    const std::vector<Row> rows = {
        {"too many entries",
         {"--master", "many.txt"},
         "many.txt: Terminating Error: Max lines (10000) exceeded\n"},
        {"too many entries, by position",
         {"--match", "position", "--master", "many.txt"},
         "many.txt: Terminating Error: Max lines (10000) exceeded\n"},
        {"a line that does not replay", {"--master", "bad.txt"}, "bad.txt: Line #2: Bad move: (2.Ke3)\n"},
        {"a line that does not replay, by position",
         {"--match", "position", "--master", "bad.txt"},
         "bad.txt: Line #2: Bad move: (2.Ke3)\n"},
        {"too much text before a notation line", {"--master", "text.txt"}, "text.txt" + tooMuchText},
        {"too much text, by position",
         {"--match", "position", "--master", "text.txt"},
         "text.txt" + tooMuchText},
        {"too much text in a look-up", {"--lookup", "e4", "--master", "text.txt"}, "text.txt" + tooMuchText},
        {"too much text in the second master",
         {"--master", "ECOMast.txt", "--master", "text.txt"},
         "ECOMast.txt, text.txt" + tooMuchText},
        {"a bad line in the second master",
         {"--master", "ECOMast.txt", "--master", "bad.txt"},
         "ECOMast.txt, bad.txt: Line #4: Bad move: (2.Ke3)\n"},
        {"a missing master",
         {"--master", "missing.txt"},
         "cannot open missing.txt: No such file or directory\n"},
    };
    const std::string before = Listing();
    for (const Row& row : rows) {
        std::vector<std::string> args = row.args;
        // A look-up row gets no output or input file; all the others do. The test looks at the
        // first argument only, so a new look-up row must begin with --lookup.
        if (args.front() != "--lookup") args.insert(args.end(), {"-o", "out.pgn", "games.pgn"});
        const Ran ran = Run(args);
        EXPECT_EQ(ran.exitCode, 1) << row.name;
        EXPECT_EQ(ran.out, "") << row.name;
        EXPECT_EQ(ran.err, "kelmarix-classify: " + row.err) << row.name;
        EXPECT_EQ(Listing(), before) << row.name << ": no output file may be left";
    }
}

// Without an index in the working folder, Debian's ECO list is indexed; without that, the message says
// what to give.
TEST_F(ClassifyCommandTest, DefaultIndex) {
    const Ran ran = Run({"-q", "games.pgn"});
    // The result depends on the machine, so both cases are accepted. With the list installed only
    // the code B12 is checked, as the names in that list are not fixed by this test.
    if (fs::exists(kDebianEcoList)) {
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        EXPECT_NE(ran.out.find("[ECO \"B12\"]"), std::string::npos);
    } else {
        EXPECT_EQ(ran.exitCode, 1);
        // A search from the end limited to position 0 finds the text only at the very start, so
        // this compares a prefix and leaves the rest of the message free.
        EXPECT_EQ(ran.err.rfind("kelmarix-classify: no index: give --index DIR", 0), 0u) << ran.err;
    }
}

// The summary counts each game under the status of its report row: a game without a Result tag, a
// variant, headers that cannot take the tags and 200 kB of random bytes after the games come out the
// same in both; the games written to each output are counted as they are written.
TEST_F(ClassifyCommandTest, SummaryAndReportCountTheSameGames) {
    std::string input =
        "[Event \"no result\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n"
        "[Event \"kept\"]\n[Result \"0-1\"]\n[ECO \"C42\"]\n\n1.e4 e5 2.Nf3 Nf6 0-1\n\n"
        "[Event \"differs\"]\n[Result \"0-1\"]\n[ECO \"A00\"]\n\n1.e4 e5 2.Nf3 Nf6 0-1\n\n"
        "[Event \"variant\"]\n[Variant \"Atomic\"]\n[Result \"1-0\"]\n\n1.e4 c6 1-0\n\n"
        "[Event \"no line\"]\n[Result \"1-0\"]\n\n1.a3 a6 1-0\n\n"
        "[Result \"*\"] 1.e4 c6 2.d4 d5 3.e5 1-0\n\n"
        "[Event \"forfeit\"]\n[Result \"1-0\"]\n\n1-0\n\n";
    std::mt19937 random(20260103);
    for (int k = 0; k < 200 * 1024; ++k) input.push_back(static_cast<char>(random() & 0xFF));
    WriteFile("messy.pgn", input);
    for (const std::vector<std::string>& outputs :
         {std::vector<std::string>{"-o", "out.pgn"},
          std::vector<std::string>{"-o", "out.pgn", "--select", "B12"},
          std::vector<std::string>{"--split", "sp"}}) {
        std::vector<std::string> args = {"--index", "idx", "--report", "r.tsv", "messy.pgn"};
        args.insert(args.begin(), outputs.begin(), outputs.end());
        const Ran ran = Run(args);
        const std::string name = outputs[0] + " " + outputs[1];
        ASSERT_EQ(ran.exitCode, 0) << name << ": " << ran.err;
        std::map<std::string, std::uint64_t> rows;
        std::uint64_t games = 0;
        const std::string report = ReadFile("r.tsv");
        for (std::size_t at = report.find('\n') + 1; at < report.size(); at = report.find('\n', at) + 1) {
            const std::string row = report.substr(at, report.find('\n', at) - at);
            const std::size_t message = row.rfind('\t');
            ++rows[row.substr(row.rfind('\t', message - 1) + 1, message - row.rfind('\t', message - 1) - 1)];
            ++games;
        }
        EXPECT_GE(rows["error"], 2u) << name << ": the headers that cannot take a tag, the random bytes";
        EXPECT_EQ(rows["variant"], 1u) << name;
        const std::uint64_t classified =
            rows["added"] + rows["changed"] + rows["kept"] + rows["kept-differs"];
        const auto count = [](std::uint64_t n, const char* one, const char* many) {
            return std::to_string(n) + " " + (n == 1 ? one : many);
        };
        const std::string first = "kelmarix-classify: " + count(games, "game", "games") + ": " +
                                  std::to_string(classified) + " classified, " +
                                  std::to_string(rows["no-match"]) + " no match, " +
                                  std::to_string(rows["set-up-position"]) + " from a set-up position, " +
                                  std::to_string(rows["no-moves"]) + " without moves, " +
                                  count(rows["variant"], "variant", "variants") + ", " +
                                  count(rows["error"], "error", "errors") + "\n";
        EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1), first) << name;
        const std::string codes =
            "kelmarix-classify: codes " + std::to_string(rows["kept"] + rows["kept-differs"]) + " kept, " +
            std::to_string(rows["changed"]) + " changed, " + std::to_string(rows["added"]) + " added; ";
        EXPECT_NE(ran.err.find(codes), std::string::npos) << name << ": " << ran.err;
        // The games written, as the files hold them.
        std::string written;
        if (outputs == std::vector<std::string>{"-o", "out.pgn"}) {
            written = count(games, "game", "games") + " to out.pgn";
        } else if (outputs[0] == "-o") {
            // The games of the selection, as the file holds them.
            const std::string out = ReadFile("out.pgn");
            std::uint64_t selected = 0;
            for (std::size_t at = out.find("[ECO \"B12\"]"); at != std::string::npos;
                 at = out.find("[ECO \"B12\"]", at + 1))
                ++selected;
            EXPECT_GT(selected, 0u) << name;
            written = count(selected, "game", "games") + " to out.pgn";
        } else {
            std::uint64_t files = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator("sp")) ++files;
            written = count(games, "game", "games") + " to " + std::to_string(files) + " files in sp";
        }
        EXPECT_NE(ran.err.find("kelmarix-classify: written: " + written + "\n"), std::string::npos)
            << name << ": " << written << " in " << ran.err;
    }
}

// The progress line is drawn only on a terminal, and cleared before the summary.
TEST_F(ClassifyCommandTest, ProgressOnlyOnATerminal) {
    const Ran plain = Run({"--index", "idx", "-o", "out.pgn", "games.pgn"});
    EXPECT_EQ(plain.err, Summary("the index files of idx", "out.pgn"));
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    const std::string line = "script -qec " + Quoted(Quoted(kCommand) + " --index idx -o out.pgn games.pgn") +
                             " session.log > typescript.txt 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0);
    const std::string shown = ReadFile("typescript.txt");
    EXPECT_NE(shown.find("\r\x1b[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2 games: 2 classified"), std::string::npos) << shown;
    const std::string quiet = "script -qec " +
                              Quoted(Quoted(kCommand) + " -q --index idx -o out.pgn games.pgn") +
                              " session.log > typescript.txt 2>&1";
    ASSERT_EQ(std::system(quiet.c_str()), 0);
    EXPECT_EQ(ReadFile("typescript.txt"), "");
}

// The recipe of the README: GNU parallel cuts the input at "[Event " lines and hands the parts to four
// jobs, each building its index with --master; the output equals a single run, byte for byte.
TEST_F(ClassifyCommandTest, SplitOverJobsWithGnuParallel) {
    if (!fs::exists(kShared / "pgn") || !fs::exists(kShared / "eco")) GTEST_SKIP() << "no shared data";
    if (std::system("command -v parallel > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    // The five parts become one list with a single heading: each part is added from after its
    // first newline, which drops its own heading line. A second heading in the middle would be
    // read as an entry.
    std::string list = "eco\tname\tpgn\n";
    for (const char letter : std::string("abcde")) {
        const std::string part =
            ReadFile((kShared / "eco" / (std::string("lichess-") + letter + ".tsv")).string());
        list += part.substr(part.find('\n') + 1);
    }
    WriteFile("lichess.tsv", list);
    std::string games;
    // The folder is read in no fixed order. That does no harm here, since both runs read the same
    // all.pgn.
    for (const auto& entry : fs::directory_iterator(kShared / "pgn")) {
        if (entry.is_regular_file()) games += ReadFile(entry.path().string());
    }
    WriteFile("all.pgn", games);
    const Ran single = Run({"-q", "--master", "lichess.tsv", "all.pgn"});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    // Cutting only before an Event tag keeps each game whole in one part, and -k puts the results
    // in the order of the input. Without -k they would appear as the jobs finish, and the
    // comparison could fail from one run to the next.
    const std::string recipe = "parallel --will-cite --pipe --recstart '[Event ' --block 500k -k -j 4 " +
                               Quoted(kCommand) + " -q --master lichess.tsv < all.pgn > parallel.pgn";
    ASSERT_EQ(std::system(recipe.c_str()), 0);
    const std::string split = ReadFile("parallel.pgn");
    // The added tags must make the output longer than the input, so two empty or unchanged outputs
    // cannot pass as equal.
    EXPECT_GT(split.size(), games.size());
    // Compared as a plain truth value, so a failure prints one sentence and not both collections.
    EXPECT_TRUE(split == single.out) << "the parallel run differs from the single run";
}

// The output file, the report and the summary are byte for byte the same for every number of
// threads, over games of every kind (the shared collections, with their replay errors and games
// without moves) and with codes to keep, change and add.
TEST_F(ClassifyCommandTest, SameBytesForEveryNumberOfJobs) {
    if (!fs::exists(kShared / "pgn") || !fs::exists(kShared / "eco")) GTEST_SKIP() << "no shared data";
    std::string list = "eco\tname\tpgn\n";
    for (const char letter : std::string("abcde")) {
        const std::string part =
            ReadFile((kShared / "eco" / (std::string("lichess-") + letter + ".tsv")).string());
        list += part.substr(part.find('\n') + 1);
    }
    WriteFile("lichess.tsv", list);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kShared / "pgn")) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Sorted because the folder gives no fixed order: the input is then the same each time, and a
    // failure can be repeated.
    std::sort(files.begin(), files.end());
    // kGames goes first so that there is surely a game with a code that differs from the list's or
    // needs adding. The newline after each file keeps its last line from running into the first
    // tag of the next.
    std::string games = kGames + "\n";
    for (const fs::path& file : files) games += ReadFile(file.string()) + "\n";
    WriteFile("all.pgn", games);
    struct Outputs {
        std::string pgn;
        std::string report;
        std::string summary;
    };
    // Each run writes to the same two files, so their contents are read into the result before the
    // next run replaces them.
    const auto run = [](const std::string& jobs, const std::string& assign) {
        const Ran ran = Run({"-j", jobs, "--assign", assign, "--master", "lichess.tsv", "-o", "out.pgn",
                             "--report", "report.tsv", "all.pgn"});
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        return Outputs{ReadFile("out.pgn"), ReadFile("report.tsv"), ran.err};
    };
    // The two settings take different paths for games that already have a code: missing leaves it,
    // always replaces it. The run with one thread is the measure for the others.
    for (const std::string assign : {"missing", "always"}) {
        const Outputs one = run("1", assign);
        EXPECT_GT(one.pgn.size(), games.size()) << assign;
        EXPECT_NE(one.summary.find("classified"), std::string::npos) << one.summary;
        for (const std::string jobs : {"2", "7", "15"}) {
            const Outputs many = run(jobs, assign);
            EXPECT_TRUE(many.pgn == one.pgn) << "-j " << jobs << " --assign " << assign;
            EXPECT_TRUE(many.report == one.report) << "-j " << jobs << " --assign " << assign;
            EXPECT_EQ(many.summary, one.summary) << "-j " << jobs << " --assign " << assign;
        }
    }
}

TEST(ClassifyArguments, Defaults) {
    ClassifyOptions options;
    std::string error;
    ASSERT_TRUE(ParseClassifyArguments({}, options, error)) << error;
    // With no input named, the list is not left empty but holds a single dash, the name for
    // standard input.
    EXPECT_EQ(options.Inputs, std::vector<std::string>{"-"});
    EXPECT_TRUE(options.Settings.Options.X);
    EXPECT_FALSE(options.Settings.Options.Y);
    EXPECT_TRUE(options.Settings.Options.D);
    EXPECT_FALSE(options.Settings.Options.I);
    EXPECT_EQ(options.Settings.CodeTag, "ECO");
    EXPECT_EQ(options.Settings.OpeningTag, "Opening");
    EXPECT_FALSE(options.HashOn);
    // Zero cannot come from the command line, where -j accepts 1 to 1024, so it marks that no
    // number was given.
    EXPECT_EQ(options.Threads, 0);
    EXPECT_FALSE(options.Quiet);
}

// Every option of the table that the command takes, with the values the table allows and refuses.
TEST(ClassifyArguments, TakeTheTablesValues) {
    for (const OptionSpec& option : ClassificationOptions()) {
        SCOPED_TRACE(std::string(option.name));
        const std::string name = "--" + std::string(option.name);
        std::vector<std::pair<std::string, bool>> cases;
        switch (option.type) {
            case OptionType::Flag:
                cases = {{"", true}};
                break;
            case OptionType::Choice:
                for (const std::string_view value : option.values) cases.emplace_back(value, true);
                cases.emplace_back("other", false);
                break;
            case OptionType::Count:
                cases = {{std::to_string(option.minimum), true},
                         {std::to_string(option.maximum), true},
                         {std::to_string(option.maximum + 1), false},
                         {"0", !option.zeroMeans.empty()},
                         {"x", false}};
                break;
            case OptionType::TagName:
                cases = {{"Abc_9", true}, {"9abc", false}, {"Result", false}};
                break;
        }
        for (const auto& [value, valid] : cases) {
            std::vector<std::string> args = {value.empty() ? name : name + "=" + value};
            if (option.name == "max-plies") args.push_back("--match=position");
            const std::vector<std::string_view> views(args.begin(), args.end());
            ClassifyOptions options;
            std::string error;
            const bool taken = ParseClassifyArguments(views, options, error);
            if (!option.command) {
                EXPECT_FALSE(taken);
                EXPECT_EQ(error, "unknown option " + args.front());
                continue;
            }
            EXPECT_EQ(taken, valid) << args.front() << ": " << error;
            if (!valid && option.type != OptionType::TagName) {
                const std::string shown = option.type == OptionType::Count ? "\"" + value + "\"" : value;
                EXPECT_EQ(error, OptionValueError(option, name, shown));
            }
            if (option.shortName != 0 && !value.empty()) {
                const std::string joined = std::string("-") + option.shortName + value;
                EXPECT_EQ(ParseClassifyArguments({joined}, options, error), valid) << joined;
            }
        }
    }
}

// The table's value for each option lands where the run reads it.
TEST(ClassifyArguments, TableValuesReachTheSettings) {
    const auto parsed = [](std::vector<std::string_view> args) {
        ClassifyOptions options;
        std::string error;
        EXPECT_TRUE(ParseClassifyArguments(args, options, error)) << error;
        return options;
    };
    const struct {
        const char* assign;
        bool x, y, consistent;
    } assigns[] = {{"missing", true, false, true},
                   {"fill", true, false, false},
                   {"always", false, true, false},
                   {"none", false, false, false}};
    for (const auto& row : assigns) {
        const ClassifyOptions options = parsed({"--assign", row.assign});
        EXPECT_EQ(options.Settings.Options.X, row.x) << row.assign;
        EXPECT_EQ(options.Settings.Options.Y, row.y) << row.assign;
        EXPECT_EQ(options.Settings.ConsistentNames, row.consistent) << row.assign;
    }
    EXPECT_EQ(parsed({"--match", "position"}).Settings.Match, MatchRule::Position);
    EXPECT_EQ(parsed({"--match", "position", "--match", "ply"}).Settings.Match, MatchRule::Ply);
    EXPECT_EQ(parsed({"--match", "position", "--max-plies", "12"}).Settings.MaxPlies, 12);
    EXPECT_FALSE(parsed({"--code-only"}).Settings.Options.D);
    EXPECT_TRUE(parsed({"--code-only", "--opening"}).Settings.Options.D);
    EXPECT_TRUE(parsed({"--variation-tags"}).Settings.VariationTags);
    EXPECT_TRUE(parsed({"--ignore-line-codes"}).Settings.Options.I);
    EXPECT_EQ(parsed({"--code-tag", "NIC"}).Settings.CodeTag, "NIC");
    EXPECT_EQ(parsed({"--opening-tag=Name"}).Settings.OpeningTag, "Name");
    EXPECT_TRUE(parsed({"--hash"}).HashOn);
    EXPECT_TRUE(parsed({"--extended-codes"}).ExtendedCodes);
    EXPECT_EQ(parsed({"-qj7"}).Threads, 7);
    EXPECT_EQ(parsed({"--jobs", "0"}).Threads, 0);
}

// --help holds the table's lines of every option that the command takes, and the man page describes
// the options of --help with the same value names, and a choice's values.
TEST(ClassifyHelpText, TheTablesAndTheManPages) {
    const std::string help(ClassifyHelp());
    for (const OptionSpec& option : ClassificationOptions()) {
        const std::string lines = OptionHelp(option);
        const std::size_t at = help.find(lines);
        if (!option.command) {
            EXPECT_EQ(help.find("--" + std::string(option.name) + " "), std::string::npos) << option.name;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << lines;
        EXPECT_TRUE(at == 0 || help[at - 1] == '\n') << option.name;
    }
    EXPECT_EQ(help.find("{"), std::string::npos) << "a line of the template left in --help";

    // An option's signature: its names and its value's name ("-o --output FILE").
    std::set<std::string> ofHelp;
    const std::regex helpLine(R"(^(?:  (-\w), |      )(--[a-z-]+)(?: ([A-Z]+))?(?:  | [a-z]|$))");
    std::istringstream helpLines(help);
    for (std::string line; std::getline(helpLines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, helpLine)) continue;
        ofHelp.insert((m[1].matched ? m[1].str() + " " : "") + m[2].str() +
                      (m[3].matched ? " " + m[3].str() : ""));
    }
    std::ifstream manFile(fs::path(KELMARIX_SOURCE_DIR) / "man" / "kelmarix-classify.1", std::ios::binary);
    const std::string man((std::istreambuf_iterator<char>(manFile)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(man.empty());
    std::set<std::string> ofMan;
    std::map<std::string, std::string> entries;  // by long name, the entry's text
    std::istringstream manLines(man);
    std::string entry;
    bool tagged = false;
    for (std::string line; std::getline(manLines, line);) {
        if (line.starts_with(".TP") || line.starts_with(".SS") || line.starts_with(".SH") ||
            line.starts_with(".PP")) {
            tagged = line.starts_with(".TP");
            entry.clear();
            continue;
        }
        if (tagged) {
            tagged = false;
            std::string plain = std::regex_replace(line, std::regex(R"(^\.B[IR]? |\\f[IRB]|"|,)"), "");
            plain = std::regex_replace(plain, std::regex(R"(\\-)"), "-");
            plain = std::regex_replace(plain, std::regex(" +"), " ");
            if (!plain.starts_with("-")) continue;
            if (plain.ends_with(" ")) plain.pop_back();
            ofMan.insert(plain);
            std::smatch m;
            if (std::regex_search(plain, m, std::regex("--[a-z-]+"))) entry = m.str();
            continue;
        }
        if (!entry.empty()) entries[entry] += line + "\n";
    }
    for (const char* signature : {"-o --output FILE", "--assign WHEN", "-j --jobs N", "--hash"})
        EXPECT_TRUE(ofHelp.contains(signature)) << signature;
    EXPECT_EQ(ofMan, ofHelp);
    for (const OptionSpec& option : ClassificationOptions()) {
        if (!option.command) continue;
        for (const std::string_view value : option.values) {
            EXPECT_TRUE(std::regex_search(entries["--" + std::string(option.name)],
                                          std::regex("(^|\n)\\.BR? " + std::string(value) + "\\b")))
                << option.name << " " << value;
        }
    }
}

TEST(ClassifySummaryText, CountsAndShare) {
    BatchTally tally;
    tally.Games = 12345;
    tally.Classified = 12000;
    tally.NoMatch = 300;
    tally.SetUpPosition = 40;
    tally.NoMoves = 1;
    tally.Errors = 5;
    tally.Kept = 9000;
    tally.Changed = 1000;
    tally.Added = 2000;
    tally.WithOldCode = 10000;
    tally.Agreeing = 8765;
    EXPECT_EQ(
        ClassifySummary(tally, "the list eco.tsv"),
        "kelmarix-classify: 12,345 games: 12,000 classified, 300 no match, 40 from a set-up position, 1 "
        "without "
        "moves, 0 variants, 5 errors\n"
        "kelmarix-classify: codes 9,000 kept, 1,000 changed, 2,000 added; existing codes agreeing on three "
        "characters: 87.7% (8,765 of 10,000)\n"
        "kelmarix-classify: index: the list eco.tsv\n");
    // One of a kind is told in the singular.
    BatchTally one;
    one.Games = 1;
    one.Classified = 1;
    one.Errors = 1;
    EXPECT_EQ(
        ClassifySummary(one).substr(0, ClassifySummary(one).find('\n')),
        "kelmarix-classify: 1 game: 1 classified, 0 no match, 0 from a set-up position, 0 without moves, "
        "0 variants, 1 error");
}

// Variants have their count, each output the games written to it, and a share of no games is not
// given as a percentage.
TEST(ClassifySummaryText, VariantsOutputsAndNoShareOfNothing) {
    BatchTally tally;
    tally.Games = 5;
    tally.Classified = 2;
    tally.Variants = 1;
    tally.Errors = 2;
    tally.Added = 2;
    EXPECT_EQ(
        ClassifySummary(tally, "the list eco.tsv", {{4, "out.pgn"}, {1, "3 files in sp"}}),
        "kelmarix-classify: 5 games: 2 classified, 0 no match, 0 from a set-up position, 0 without moves, "
        "1 variant, 2 errors\n"
        "kelmarix-classify: codes 0 kept, 0 changed, 2 added; no game classified had a code of its own\n"
        "kelmarix-classify: written: 4 games to out.pgn, 1 game to 3 files in sp\n"
        "kelmarix-classify: index: the list eco.tsv\n");
}

}  // namespace
}  // namespace kelmarix
