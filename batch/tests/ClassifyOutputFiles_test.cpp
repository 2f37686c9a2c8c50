// kelmarix-classify's files as a shell runs the command: an output reached through a descriptor's name
// never empties an input, split files hold every byte of the output, a split folder of an earlier run
// is never mixed with a new one, and signals and a reader that goes away leave no temporary file, for
// as many files as a run holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

const std::string kCommand = KELMARIX_CLASSIFY_BINARY;

const std::string kList =
    "eco\tname\tpgn\nB12\tCaro-Kann: Advance\t1. e4 c6 2. d4 d5 3. e5\nC42\tPetrov\t1. e4 e5 2. Nf3 Nf6\n";

std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A list of 400 lines of two plies, each with a code of its own (A00 to D99), and one game of each:
// a split by code holds 400 files. Each game carries a comment of commentBytes.
struct ManyCodes {
    std::string list;
    std::string games;
};

ManyCodes MakeManyCodes(std::size_t commentBytes) {
    const char* white[] = {"a3", "a4", "b3", "b4", "c3", "c4", "d3",  "d4",  "e3",  "e4",
                           "f3", "f4", "g3", "g4", "h3", "h4", "Na3", "Nc3", "Nf3", "Nh3"};
    const char* black[] = {"a6", "a5", "b6", "b5", "c6", "c5", "d6",  "d5",  "e6",  "e5",
                           "f6", "f5", "g6", "g5", "h6", "h5", "Na6", "Nc6", "Nf6", "Nh6"};
    ManyCodes many{"eco\tname\tpgn\n", ""};
    int k = 0;
    for (const char* w : white) {
        for (const char* b : black) {
            const std::string code = std::string(1, static_cast<char>('A' + k / 100)) +
                                     static_cast<char>('0' + k % 100 / 10) + static_cast<char>('0' + k % 10);
            ++k;
            many.list += code + "\tLine " + std::to_string(k) + "\t1. " + w + " " + b + "\n";
            many.games += "[Event \"g" + std::to_string(k) + "\"]\n[Result \"*\"]\n\n1." + w + " " + b +
                          " {" + std::string(commentBytes, 'x') + "} *\n\n";
        }
    }
    return many;
}

// The names in a folder that end in .tmp.
int TemporaryFilesIn(const std::string& folder) {
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().extension() == ".tmp") ++count;
    }
    return count;
}

struct Ran {
    int status = -1;  // as a shell tells it: the exit code, or 128 + the signal
    std::string out;
    std::string err;
};

class ClassifyOutputFilesTest : public testing::WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        WriteFile("list.tsv", kList);
    }

    // Runs a bash command line with SIGPIPE as given (whatever the test runner's), with the command's
    // name as $K; standard output and error to files, unless the line sends them elsewhere.
    static Ran Shell(const std::string& line, bool ignorePipe = false) {
        const std::string script = "K=" + Quoted(kCommand) + "; " + line;
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGPIPE, ignorePipe ? SIG_IGN : SIG_DFL);
            const int out = ::open("stdout.bin", O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int err = ::open("stderr.bin", O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (out < 0 || err < 0) ::_exit(126);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        Ran ran;
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ran.out = ReadFile("stdout.bin");
        ran.err = ReadFile("stderr.bin");
        fs::remove("stdout.bin");
        fs::remove("stderr.bin");
        return ran;
    }
};

// An output named by a descriptor (/dev/fd/N, /proc/self/fd/N, /dev/stdout) that leads to an input is
// refused before a byte of it is written, and so is standard output opened onto an input by the shell:
// the input keeps every byte. The same names leading to a
// file that the run does not read are written, the old bytes replaced whole.
TEST_F(ClassifyOutputFilesTest, OutputThroughADescriptorNeverEmptiesTheInput) {
    const std::string games = "[Event \"a\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n";
    WriteFile("m.pgn", games);
    const std::string expected = Shell("$K -q --master list.tsv m.pgn").out;
    ASSERT_NE(expected.find("[ECO \"B12\"]"), std::string::npos);
    const std::string refused = ": nothing written\n";
    struct Row {
        const char* name;
        std::string line;
        std::string err;  // empty: the run succeeds and other.pgn holds the output
    };
    const Row rows[] = {
        {"/dev/fd/0 onto the named input", "$K -q --master list.tsv -o /dev/fd/0 m.pgn < m.pgn",
         "the output /dev/fd/0 is the same file as the input m.pgn" + refused},
        {"/proc/self/fd/0 onto the named input", "$K -q --master list.tsv -o /proc/self/fd/0 m.pgn < m.pgn",
         "the output /proc/self/fd/0 is the same file as the input m.pgn" + refused},
        {"/dev/stdout onto the named input", "$K -q --master list.tsv -o /dev/stdout m.pgn 1<>m.pgn",
         "the output /dev/stdout is the same file as the input m.pgn" + refused},
        {"/dev/fd/0 onto standard input", "$K -q --master list.tsv -o /dev/fd/0 < m.pgn",
         "the output /dev/fd/0 is the same file as the input standard input" + refused},
        {"the report through a descriptor", "$K -q --master list.tsv --report /dev/fd/5 m.pgn 5<>m.pgn",
         "the report /dev/fd/5 is the same file as the input m.pgn" + refused},
        {"the statistics through a descriptor", "$K -q --master list.tsv --stats /dev/stdout m.pgn 1<>m.pgn",
         "the statistics /dev/stdout is the same file as the input m.pgn" + refused},
        {"standard output onto the input", "$K -q --master list.tsv m.pgn 1<>m.pgn",
         "standard output is the same file as the input m.pgn" + refused},
        {"standard output appended to the input", "$K -q --master list.tsv m.pgn >>m.pgn",
         "standard output is the same file as the input m.pgn" + refused},
        {"standard output onto standard input", "$K -q --master list.tsv -o - <m.pgn 1<>m.pgn",
         "standard output is the same file as the input standard input" + refused},
        {"standard output onto the master", "$K -q --master list.tsv m.pgn >>list.tsv",
         "standard output is the same file as the master list.tsv" + refused},
        {"/proc/self/fd/5 onto another file", "$K -q --master list.tsv -o /proc/self/fd/5 m.pgn 5<>other.pgn",
         ""},
        {"/dev/stdout onto another file", "$K -q --master list.tsv -o /dev/stdout m.pgn 1<>other.pgn", ""},
    };
    for (const Row& row : rows) {
        WriteFile("other.pgn", std::string(3 * expected.size(), 'o'));
        const Ran ran = Shell(row.line);
        EXPECT_EQ(ReadFile("m.pgn"), games) << row.name;
        EXPECT_EQ(ReadFile("list.tsv"), kList) << row.name;
        if (row.err.empty()) {
            EXPECT_EQ(ran.status, 0) << row.name << ": " << ran.err;
            EXPECT_EQ(ReadFile("other.pgn"), expected) << row.name;
        } else {
            EXPECT_EQ(ran.status, 1) << row.name;
            EXPECT_EQ(ran.err, "kelmarix-classify: " + row.err) << row.name;
            EXPECT_EQ(ReadFile("other.pgn"), std::string(3 * expected.size(), 'o')) << row.name;
        }
        EXPECT_EQ(Listing(), "list.tsv;m.pgn;other.pgn;") << row.name;
    }
}

// The games of one code split into one file: it is the output byte for byte, the blank lines after
// the last game and between the inputs included, whatever the line ends.
TEST_F(ClassifyOutputFilesTest, SplitFilesHoldEveryByte) {
    const std::string game = "[Event \"a\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n";
    const std::string crlf = "[Event \"b\"]\r\n[Result \"0-1\"]\r\n\r\n1.e4 c6 2.d4 d5 3.e5 0-1\r\n";
    struct Row {
        const char* name;
        std::vector<std::string> inputs;
    };
    const Row rows[] = {
        {"one blank line at the end", {game + "\n"}},
        {"two games, blank lines at the end", {game + "\n" + game + "\n\n\n"}},
        {"CR LF line ends", {crlf + "\r\n" + crlf + "\r\n\r\n"}},
        {"two inputs, each with its blank lines", {game + "\n\n", crlf + "\r\n"}},
        {"no blank line at all", {game}},
    };
    for (const Row& row : rows) {
        std::string args;
        for (std::size_t i = 0; i < row.inputs.size(); ++i) {
            WriteFile("in" + std::to_string(i) + ".pgn", row.inputs[i]);
            args += " in" + std::to_string(i) + ".pgn";
        }
        fs::remove_all("sp");
        const Ran ran = Shell("$K -q --master list.tsv --split sp -o all.pgn" + args);
        ASSERT_EQ(ran.status, 0) << row.name << ": " << ran.err;
        EXPECT_EQ(Listing("sp"), "B12.pgn;") << row.name;
        EXPECT_EQ(ReadFile("sp/B12.pgn"), ReadFile("all.pgn")) << row.name;
        EXPECT_NE(ReadFile("all.pgn").find("[ECO \"B12\"]"), std::string::npos) << row.name;
    }
}

// A split folder that already holds .pgn files is refused, nothing written; -f (--force) replaces
// them: this run's files replace those of the same name, the others go, but a file that the run reads
// stays, and what is not a .pgn file stays.
TEST_F(ClassifyOutputFilesTest, SplitIntoAFolderOfAnEarlierSplit) {
    WriteFile("games.pgn", "[Event \"a\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n");
    const std::string b12 = Shell("$K -q --master list.tsv games.pgn").out;
    const std::string refused =
        "kelmarix-classify: the split folder sp already holds .pgn files: nothing "
        "written (--force replaces them)\n";
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before;  // files in sp: name, bytes
        std::string line;
        std::string err;      // empty: success
        std::string listing;  // of sp afterwards
    };
    const Row rows[] = {
        {"an earlier split",
         {{"B12.pgn", "old"}, {"A00.pgn", "old"}},
         "--split sp games.pgn",
         refused,
         "A00.pgn;B12.pgn;"},
        {"an earlier split, with -o",
         {{"C42.pgn", "old"}},
         "--split sp -o out.pgn games.pgn",
         refused,
         "C42.pgn;"},
        {"other files only", {{"notes.txt", "mine"}}, "--split sp games.pgn", "", "B12.pgn;notes.txt;"},
        {"--force",
         {{"B12.pgn", "old"}, {"A00.pgn", "old"}, {"notes.txt", "mine"}},
         "--split sp --force games.pgn",
         "",
         "B12.pgn;notes.txt;"},
        {"-f among short options", {{"C42.pgn", "old"}}, "-qf --split sp games.pgn", "", "B12.pgn;"},
        {"--force keeps an input of the folder",
         {{"in.pgn", "[Event \"a\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n"}, {"A00.pgn", "old"}},
         "--split sp --force sp/in.pgn",
         "",
         "B12.pgn;in.pgn;"},
    };
    for (const Row& row : rows) {
        fs::remove_all("sp");
        fs::remove("out.pgn");
        fs::create_directory("sp");
        for (const auto& [name, bytes] : row.before) WriteFile("sp/" + name, bytes);
        const Ran ran = Shell("$K -q --master list.tsv " + row.line);
        EXPECT_EQ(Listing("sp"), row.listing) << row.name;
        EXPECT_EQ(ran.out, "") << row.name;
        if (row.err.empty()) {
            EXPECT_EQ(ran.status, 0) << row.name << ": " << ran.err;
            EXPECT_EQ(ReadFile("sp/B12.pgn"), b12) << row.name;
        } else {
            EXPECT_EQ(ran.status, 1) << row.name;
            EXPECT_EQ(ran.err, row.err) << row.name;
            EXPECT_FALSE(Exists("out.pgn")) << row.name;
            for (const auto& [name, bytes] : row.before) EXPECT_EQ(ReadFile("sp/" + name), bytes) << row.name;
        }
        for (const auto& [name, bytes] : row.before) {
            if (!name.ends_with(".pgn") || name == "in.pgn") {
                EXPECT_EQ(ReadFile("sp/" + name), bytes) << row.name;
            }
        }
    }
    const Ran alone = Shell("$K -q --master list.tsv --force games.pgn");
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err, "kelmarix-classify: --force is for --split DIR (see --help)\n");
}

// SIGINT, SIGTERM and SIGHUP while a split holds hundreds of temporary files remove them all, keep the
// old output and end the command by the signal.
TEST_F(ClassifyOutputFilesTest, SignalsDuringALargeSplitLeaveNoTemporaryFile) {
    const ManyCodes many = MakeManyCodes(10);
    WriteFile("many.tsv", many.list);
    ASSERT_EQ(::mkfifo("in.fifo", 0666), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove_all("sp");
        WriteFile("out.pgn", "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const int other : {SIGINT, SIGTERM, SIGHUP}) ::signal(other, SIG_DFL);
            ::execl(kCommand.c_str(), kCommand.c_str(), "-q", "-j", "2", "--master", "many.tsv", "--split",
                    "sp", "-o", "out.pgn", "in.fifo", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The input stays open, so the command waits for more with its files open.
        const int fifo = ::open("in.fifo", O_WRONLY);
        ASSERT_GE(fifo, 0);
        ASSERT_EQ(::write(fifo, many.games.data(), many.games.size()),
                  static_cast<ssize_t>(many.games.size()));
        int held = 0;
        for (int tries = 0; tries < 3000 && held < 200; ++tries) {
            held = TemporaryFilesIn("sp");
            if (held < 200) ::usleep(10000);
        }
        EXPECT_GE(held, 200) << "the split did not open its files";
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fifo);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(TemporaryFilesIn("sp"), 0);
        EXPECT_EQ(Listing("sp"), "");
        EXPECT_EQ(ReadFile("out.pgn"), "old");
        EXPECT_EQ(TemporaryFilesIn("."), 0);
    }
}

// A reader of standard output that goes away ends the run as a failed write: with SIGPIPE as a shell
// leaves it, the command ends by the signal (141); with SIGPIPE ignored, by exit code 1 and one line.
// Either way no temporary file is left, the old files stay and no split file appears.
TEST_F(ClassifyOutputFilesTest, ClosedPipeLeavesNoTemporaryFile) {
    const ManyCodes many = MakeManyCodes(5000);
    WriteFile("many.tsv", many.list);
    WriteFile("big.pgn", many.games);
    struct Row {
        const char* name;
        std::string args;
    };
    const Row rows[] = {
        {"report and statistics", "--report r.tsv --stats s.tsv big.pgn"},
        {"split to standard output too", "--split sp -o /dev/stdout big.pgn"},
        {"split, output and report", "--split sp -o - --report r.tsv big.pgn"},
    };
    const std::string brokenPipe = std::strerror(EPIPE);
    for (const bool ignored : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (ignored ? ", SIGPIPE ignored" : ""));
            fs::remove_all("sp");
            WriteFile("r.tsv", "old report");
            WriteFile("s.tsv", "old statistics");
            const Ran ran = Shell(
                "$K -q --master many.tsv " + row.args + " | head -c 10 > head.out; echo ${PIPESTATUS[0]}",
                ignored);
            EXPECT_EQ(ReadFile("head.out"), "[Event \"g1");
            EXPECT_EQ(ran.out, ignored ? "1\n" : "141\n");
            EXPECT_EQ(ran.err,
                      ignored ? "kelmarix-classify: cannot write the output: " + brokenPipe + "\n" : "");
            EXPECT_EQ(ReadFile("r.tsv"), "old report");
            EXPECT_EQ(ReadFile("s.tsv"), "old statistics");
            EXPECT_EQ(TemporaryFilesIn("."), 0);
            EXPECT_EQ(TemporaryFilesIn("sp"), 0);
            if (fs::exists("sp")) {
                EXPECT_EQ(Listing("sp"), "");
            }
        }
    }
}

// Two failures in one run, a split file refused (it is the input) and the output over the file-size
// limit, in either order in the input: the one of the earlier game is told, on one thread and on
// several, and nothing is written.
TEST_F(ClassifyOutputFilesTest, EarliestFailureIsTold) {
    const std::string comment(5000, 'x');
    const std::string caroKann =
        "[Event \"b\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 {" + comment + "} 1-0\n\n";
    const std::string petrov = "[Event \"p\"]\n[Result \"0-1\"]\n\n1.e4 e5 2.Nf3 Nf6 0-1\n\n";
    const std::string tooLarge = std::strerror(EFBIG);
    struct Row {
        const char* name;
        int petrovAt;  // the game that opens sp/C42.pgn, the input
        std::string err;
    };
    const Row rows[] = {
        {"the split file first", 2,
         "the split file sp/C42.pgn is the same file as the input sp/C42.pgn: nothing written"},
        {"the output first", 900, "cannot write the output: " + tooLarge},
    };
    for (const char* threads : {"1", "4"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + threads + " threads");
            std::string games;
            for (int k = 0; k < 1000; ++k) games += k == row.petrovAt ? petrov : caroKann;
            fs::remove_all("sp");
            fs::create_directory("sp");
            WriteFile("sp/C42.pgn", games);
            const Ran ran = Shell(std::string("prlimit --fsize=300000 $K -q -j ") + threads +
                                  " --master list.tsv --split sp --force -o out.pgn sp/C42.pgn");
            EXPECT_EQ(ran.status, 1);
            EXPECT_EQ(ran.err, "kelmarix-classify: " + row.err + "\n");
            EXPECT_EQ(Listing("sp"), "C42.pgn;");
            EXPECT_TRUE(ReadFile("sp/C42.pgn") == games);
            EXPECT_FALSE(Exists("out.pgn"));
            EXPECT_EQ(TemporaryFilesIn("."), 0);
        }
    }
}

}  // namespace
}  // namespace kelmarix
