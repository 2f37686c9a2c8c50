// Replacing a file: the old version stays until the new one is complete, and nothing is left behind.
#include "files/FileReplacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <vector>

#include "files/SignalCleanup.h"
#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

using FileReplacementTest = testing::WorkFolderTest;

TEST_F(FileReplacementTest, CommitReplacesOnlyAtTheEnd) {
    WriteFile("out.txt", "old");
    FileReplacement out("out.txt");
    ASSERT_EQ(out.Open(), 0);
    EXPECT_EQ(out.WriteLine("new"), 0);
    EXPECT_EQ(ReadFile("out.txt"), "old");
    EXPECT_EQ(Listing(), "out.txt;" + std::filesystem::path(out.TemporaryName()).filename().string() + ";");
    EXPECT_EQ(out.Commit(), 0);
    EXPECT_EQ(ReadFile("out.txt"), "new\r\n");
    EXPECT_EQ(Listing(), "out.txt;");
}

// Short writes are gathered and long blocks written as they are: either way the file holds the bytes
// in the order written, whatever the sizes around the buffer's.
TEST_F(FileReplacementTest, WritesOfEverySizeInOrder) {
    std::string expected;
    FileReplacement out("out.txt");
    ASSERT_EQ(out.Open(), 0);
    for (const std::size_t size :
         {std::size_t{3}, std::size_t{1} << 16, std::size_t{5}, (std::size_t{1} << 16) - 1,
          std::size_t{1} << 16, std::size_t{300000}, std::size_t{0}, std::size_t{70000}, std::size_t{1}}) {
        std::string block(size, '\0');
        for (std::size_t k = 0; k < size; ++k) block[k] = static_cast<char>('a' + (expected.size() + k) % 23);
        ASSERT_EQ(out.Write(block), 0) << size;
        expected += block;
    }
    ASSERT_EQ(out.Commit(), 0);
    EXPECT_TRUE(ReadFile("out.txt") == expected);
}

TEST_F(FileReplacementTest, AbandonedReplacementKeepsTheOldFile) {
    WriteFile("out.txt", "old");
    {
        FileReplacement out("out.txt");
        ASSERT_EQ(out.Open(), 0);
        out.Write("half a file");
    }
    EXPECT_EQ(ReadFile("out.txt"), "old");
    EXPECT_EQ(Listing(), "out.txt;");
}

TEST_F(FileReplacementTest, KeepContentsAppends) {
    struct Row {
        const char* name;
        bool exists;
        std::string expected;
    };
    for (const Row& row : {Row{"existing", true, "old\r\nnew\r\n"}, Row{"new", false, "new\r\n"}}) {
        std::filesystem::remove("out.txt");
        if (row.exists) WriteFile("out.txt", "old\r\n");
        FileReplacement out("out.txt");
        ASSERT_EQ(out.Open(true), 0) << row.name;
        out.WriteLine("new");
        ASSERT_EQ(out.Commit(), 0) << row.name;
        EXPECT_EQ(ReadFile("out.txt"), row.expected) << row.name;
    }
}

TEST_F(FileReplacementTest, PlantedLinkIsNeverFollowed) {
    // A link planted under an old fixed temporary name, and the target itself a link: the
    // replacement writes a new file of its own and the link's file is untouched.
    WriteFile("victim", "keep");
    std::filesystem::create_symlink("victim", "out.txt.new");
    FileReplacement out("out.txt");
    ASSERT_EQ(out.Open(), 0);
    EXPECT_NE(out.TemporaryName(), "out.txt.new");
    out.Write("data");
    ASSERT_EQ(out.Commit(), 0);
    EXPECT_EQ(ReadFile("victim"), "keep");
    EXPECT_EQ(ReadFile("out.txt"), "data");
}

TEST_F(FileReplacementTest, FolderThatDoesNotExist) {
    FileReplacement out("no/such/folder/out.txt");
    EXPECT_NE(out.Open(), 0);
    EXPECT_NE(out.Commit(), 0);
}

// A folder in the target's place fails the opening, not the commit after all the writing, and is left
// as it was.
TEST_F(FileReplacementTest, FolderInTheTargetsPlace) {
    std::filesystem::create_directory("out.txt");
    WriteFile("out.txt/inside", "kept");
    for (const bool keepContents : {false, true}) {
        FileReplacement out("out.txt");
        EXPECT_EQ(out.Open(keepContents), EISDIR) << keepContents;
        EXPECT_FALSE(out.IsOpen()) << keepContents;
        EXPECT_NE(out.Commit(), 0) << keepContents;
    }
    EXPECT_EQ(ReadFile("out.txt/inside"), "kept");
    EXPECT_EQ(Listing(), "out.txt;");
    // A link is followed, to a folder too: the folder is refused the same way and the link stays.
    std::filesystem::create_directory_symlink("out.txt", "link.txt");
    FileReplacement link("link.txt");
    EXPECT_EQ(link.Open(), EISDIR);
    EXPECT_TRUE(std::filesystem::is_symlink("link.txt"));
    EXPECT_EQ(ReadFile("out.txt/inside"), "kept");
    EXPECT_EQ(Listing(), "link.txt;out.txt;");
}

TEST_F(FileReplacementTest, FileSizeLimitLeavesTheOldFile) {
    WriteFile("out.txt", "old");
    // In a child process, so that the limit and its signal stay there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        FileReplacement out("out.txt");
        if (out.Open() != 0) _exit(2);
        for (int i = 0; i < 1000; ++i) out.WriteLine("a line of text that is far too long for the limit");
        _exit(out.Commit() != 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile("out.txt"), "old");
    EXPECT_EQ(Listing(), "out.txt;");
}

}  // namespace
}  // namespace kelmarix

namespace kelmarix {
namespace {

// SIGINT, SIGTERM and SIGHUP during a write remove the temporary files, keep the old file and end the
// program by the signal; a file-size limit is a failed write with EFBIG, not a death by SIGXFSZ.
TEST_F(FileReplacementTest, SignalsLeaveNoTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        WriteFile("out.txt", "old");
        WriteFile("other.txt", "old");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallSignalCleanup();
            FileReplacement out("out.txt");
            FileReplacement other("other.txt");
            if (out.Open() != 0 || other.Open(true) != 0) _exit(2);
            out.WriteLine(std::string(100000, 'x'));
            other.WriteLine("more");
            ::raise(signal);
            _exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadFile("out.txt"), "old") << signal;
        EXPECT_EQ(ReadFile("other.txt"), "old") << signal;
        EXPECT_EQ(Listing(), "other.txt;out.txt;") << signal;
    }
    std::filesystem::remove("other.txt");
    WriteFile("out.txt", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallSignalCleanup();
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        FileReplacement out("out.txt");
        if (out.Open() != 0) _exit(2);
        out.Write(std::string(5000, 'x'));
        _exit(out.Commit() == EFBIG ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile("out.txt"), "old");
    EXPECT_EQ(Listing(), "out.txt;");
}

// Two runs appending to one file each keep their bytes: the old bytes are copied when a run puts its
// file in place, not when it opens it.
TEST_F(FileReplacementTest, TwoAppendsKeepBoth) {
    WriteFile("out.txt", "old\r\n");
    FileReplacement first("out.txt");
    FileReplacement second("./out.txt");
    ASSERT_EQ(first.Open(true), 0);
    ASSERT_EQ(second.Open(true), 0);
    first.WriteLine("first");
    second.WriteLine("second");
    ASSERT_EQ(first.Commit(), 0);
    ASSERT_EQ(second.Commit(), 0);
    EXPECT_EQ(ReadFile("out.txt"), "old\r\nfirst\r\nsecond\r\n");
    EXPECT_EQ(Listing(), "out.txt;");
}

// Files put in place together: when one cannot be completed, none replaces its old version.
TEST_F(FileReplacementTest, CommitTogetherIsAllOrNothing) {
    WriteFile("a.txt", "old a");
    WriteFile("b.txt", "old b");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallSignalCleanup();
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        FileReplacement a("a.txt");
        FileReplacement b("b.txt");
        if (a.Open() != 0 || b.Open() != 0) _exit(2);
        a.Write("new a");
        b.Write(std::string(5000, 'x'));
        int renamed = -1;
        const int result = CommitTogether({&a, &b}, &renamed);
        _exit(result == EFBIG && renamed == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile("a.txt"), "old a");
    EXPECT_EQ(ReadFile("b.txt"), "old b");
    EXPECT_EQ(Listing(), "a.txt;b.txt;");
}

// The file that replaces another has its mode, bits that the umask would take off included; a new file
// gets the usual mode under the umask.
TEST_F(FileReplacementTest, ReplacementKeepsTheMode) {
    const mode_t umaskBefore = ::umask(022);
    struct Row {
        mode_t before;  // 0: no file yet
        mode_t after;
    };
    for (const Row& row : {Row{0664, 0664}, Row{0666, 0666}, Row{0775, 0775}, Row{0600, 0600},
                           Row{0640, 0640}, Row{0, 0644}}) {
        std::filesystem::remove("out.txt");
        if (row.before != 0) {
            WriteFile("out.txt", "old");
            ASSERT_EQ(::chmod("out.txt", row.before), 0);
        }
        for (const bool keepContents : {false, true}) {
            FileReplacement out("out.txt");
            ASSERT_EQ(out.Open(keepContents), 0);
            out.WriteLine("new");
            ASSERT_EQ(out.Commit(), 0);
            struct stat info {};
            ASSERT_EQ(::stat("out.txt", &info), 0);
            EXPECT_EQ(info.st_mode & 07777, row.after) << std::oct << row.before << " " << keepContents;
        }
    }
    ::umask(umaskBefore);
}

// A signal removes every temporary file, however many are open at once.
TEST_F(FileReplacementTest, SignalsRemoveEveryTemporaryFile) {
    constexpr int kFiles = 300;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(signal, SIG_DFL);
            InstallSignalCleanup();
            std::vector<std::unique_ptr<FileReplacement>> files;
            for (int i = 0; i < kFiles; ++i) {
                files.push_back(std::make_unique<FileReplacement>("f" + std::to_string(i) + ".pgn"));
                if (files.back()->Open() != 0) _exit(2);
                files.back()->Write("x");
            }
            // Given back and taken again: a freed slot is used anew.
            files[7].reset();
            files[7] = std::make_unique<FileReplacement>("again.pgn");
            if (files[7]->Open() != 0) _exit(2);
            if (std::distance(std::filesystem::directory_iterator("."),
                              std::filesystem::directory_iterator()) != kFiles)
                _exit(4);
            ::raise(signal);
            _exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << signal << ": exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Listing(), "") << signal;
    }
}

// A regular file reached through a descriptor's name is written in place: it is emptied when the first
// byte goes to it, not when it is opened, so a replacement abandoned before that leaves it whole; it
// names the file open, which a name compares with.
TEST_F(FileReplacementTest, InPlaceFileEmptiedAtTheFirstByte) {
    struct Row {
        const char* name;
        std::string write;  // nothing written: abandoned
        bool keepContents;
        std::string after;
    };
    const std::string old = "old bytes, longer than the new ones";
    const Row rows[] = {
        {"abandoned", "", false, old},
        {"written", "new", false, "new"},
        {"written after the old bytes", "new", true, old + "new"},
    };
    for (const Row& row : rows) {
        WriteFile("file.pgn", old);
        const int fd = ::open("file.pgn", O_RDWR);
        ASSERT_GE(fd, 0);
        {
            FileReplacement out("/proc/self/fd/" + std::to_string(fd));
            ASSERT_EQ(out.Open(row.keepContents), 0) << row.name;
            EXPECT_TRUE(out.WritesInPlace()) << row.name;
            EXPECT_EQ(out.Identity(), IdentityOf("file.pgn")) << row.name;
            EXPECT_EQ(ReadFile("file.pgn"), old) << row.name;
            if (!row.write.empty()) {
                out.Write(row.write);
                EXPECT_EQ(out.Commit(), 0) << row.name;
            }
        }
        ::close(fd);
        EXPECT_EQ(ReadFile("file.pgn"), row.after) << row.name;
        EXPECT_EQ(Listing(), "file.pgn;") << row.name;
    }
}

}  // namespace
}  // namespace kelmarix
