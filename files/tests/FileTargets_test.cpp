// Every kind of target an output can be pointed at, and what is on disk afterwards: regular files
// are replaced, links followed and kept, devices and FIFOs written in place, and what the user may
// not write refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "files/FileReplacement.h"
#include "files/FileTarget.h"
#include "files/tests/FileTargetCases.h"
#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

using FileTargetsTest = testing::WorkFolderTest;

// Opens, writes "new" and commits; the result code as the system's message.
std::string WriteNew(const std::string& target) {
    FileReplacement out(target);
    int code = out.Open();
    if (code == 0) code = out.WriteLine("new");
    if (code == 0) code = out.Commit();
    return code == 0 ? std::string() : std::strerror(code);
}

TEST_F(FileTargetsTest, EveryKindOfTarget) {
    testing::RunFileTargetCases(WriteNew);
}

// A descriptor of the program's own (/proc/self/fd/N, as /dev/stdout is) is written in place: its
// reader gets the bytes.
TEST_F(FileTargetsTest, OwnDescriptorIsWrittenInPlace) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string name = "/proc/self/fd/" + std::to_string(ends[1]);
    std::future<std::string> fromPipe = std::async(std::launch::async, [reader = ends[0]] {
        std::string bytes;
        char block[256];
        for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) bytes.append(block, n);
        return bytes;
    });
    const std::string result = WriteNew(name);
    ::close(ends[1]);
    EXPECT_EQ(result, "");
    EXPECT_EQ(fromPipe.get(), "new\r\n");
    ::close(ends[0]);
}

// Two names are one file when they lead to one file, or, for a file not yet there, to one name in
// one folder; devices and FIFOs are no file that an output could replace.
TEST_F(FileTargetsTest, IdentityFollowsFilesNotSpellings) {
    WriteFile("same.pgn", "x");
    WriteFile("other.pgn", "x");
    fs::create_directory("sub");
    fs::create_symlink("same.pgn", "link.pgn");
    fs::create_symlink("sub/new.pgn", "dangling.pgn");
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    const Row rows[] = {
        {"same.pgn", "./same.pgn", true},
        {"same.pgn", "sub/../same.pgn", true},
        {"same.pgn", "link.pgn", true},
        {"same.pgn", "other.pgn", false},
        {"new.pgn", "./new.pgn", true},
        {"new.pgn", "sub/../new.pgn", true},
        {"new.pgn", "sub/new.pgn", false},
        {"dangling.pgn", "sub/new.pgn", true},
        {"dangling.pgn", "./sub/./new.pgn", true},
        {"new.pgn", "same.pgn", false},
    };
    for (const Row& row : rows) {
        const std::optional<FileIdentity> a = IdentityOf(row.a);
        const std::optional<FileIdentity> b = IdentityOf(row.b);
        ASSERT_TRUE(a && b) << row.a << " " << row.b;
        EXPECT_EQ(*a == *b, row.same) << row.a << " " << row.b;
    }
    EXPECT_FALSE(IdentityOf("fifo").has_value());
    EXPECT_FALSE(IdentityOf("no/such/folder/x.pgn").has_value());
}

}  // namespace
}  // namespace kelmarix
