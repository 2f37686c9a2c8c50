// Putting files in place when the system refuses a step: the folder lock, the renames, the sync of the
// folders, and the writing back of a file's bytes started while it is written. This test program puts
// its own flock, rename, fsync and sync_file_range before the C library's: each call is seen in order,
// and fails on demand; otherwise it is passed on.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/FileReplacement.h"
#include "files/FolderLock.h"
#include "files/tests/WorkFolder.h"

namespace {

// What the calls below do; a test sets it and puts it back. The file layer runs on the test's thread.
struct CallFaults {
    int flockError = 0;            // flock fails with it
    std::vector<int> renameFails;  // the renames of these numbers (from 0) fail with renameError
    int renameError = 0;
    int folderSyncError = 0;  // fsync of a folder fails with it
    int renames = 0;
    std::vector<std::string> calls;                   // "rename NAME", "fsync file", "fsync folder DEV:INO"
    int writebackError = 0;                           // sync_file_range fails with it
    std::vector<std::pair<off_t, off_t>> writebacks;  // the offset and length of each sync_file_range
};

CallFaults& Faults() {
    static CallFaults faults;
    return faults;
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::string Leaf(const char* path) {
    const std::string name(path);
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string FolderId(dev_t device, ino_t inode) {
    return std::to_string(device) + ":" + std::to_string(inode);
}

}  // namespace

extern "C" int flock(int fd, int operation) noexcept {
    if (Faults().flockError != 0) {
        errno = Faults().flockError;
        return -1;
    }
    static const auto next = Next<int (*)(int, int)>("flock");
    return next(fd, operation);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    Faults().calls.push_back("rename " + Leaf(to));
    const std::vector<int>& fails = Faults().renameFails;
    if (std::find(fails.begin(), fails.end(), Faults().renames++) != fails.end()) {
        errno = Faults().renameError;
        return -1;
    }
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

extern "C" int fsync(int fd) {
    struct stat info {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    Faults().calls.push_back(folder ? "fsync folder " + FolderId(info.st_dev, info.st_ino) : "fsync file");
    if (folder && Faults().folderSyncError != 0) {
        errno = Faults().folderSyncError;
        return -1;
    }
    static const auto next = Next<int (*)(int)>("fsync");
    return next(fd);
}

extern "C" int sync_file_range(int fd, off_t offset, off_t length, unsigned int flags) {
    Faults().writebacks.emplace_back(offset, length);
    if (Faults().writebackError != 0) {
        errno = Faults().writebackError;
        return -1;
    }
    static const auto next = Next<int (*)(int, off_t, off_t, unsigned int)>("sync_file_range");
    return next(fd, offset, length, flags);
}

namespace kelmarix {
namespace {

class FileCommitFailuresTest : public testing::WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        Faults() = CallFaults{};
    }
    void TearDown() override {
        Faults() = CallFaults{};
        WorkFolderTest::TearDown();
    }
    static std::string FolderIdOf(const char* folder) {
        struct stat info {};
        EXPECT_EQ(::stat(folder, &info), 0);
        return "fsync folder " + FolderId(info.st_dev, info.st_ino);
    }
};

// A lock that cannot be taken is a failure: nothing is held, and a commit that needs it leaves every
// old file and no new one.
TEST_F(FileCommitFailuresTest, LockFailureFailsTheCommit) {
    for (const int error : {ENOLCK, EIO}) {
        Faults().flockError = error;
        for (const FolderLock::Kind kind : {FolderLock::Kind::Shared, FolderLock::Kind::Exclusive}) {
            FolderLock lock;
            EXPECT_EQ(lock.Acquire("", kind), error);
            EXPECT_EQ(lock.Descriptor(), -1);
        }
        WriteFile("a.txt", "old a");
        WriteFile("b.txt", "old b");
        FileReplacement a("a.txt");
        FileReplacement b("b.txt");
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(b.Open(true), 0);
        a.Write("new a");
        b.Write("new b");
        int renamed = -1;
        EXPECT_EQ(CommitTogether({&a, &b}, &renamed), error);
        EXPECT_EQ(renamed, 0);
        EXPECT_EQ(ReadFile("a.txt"), "old a");
        EXPECT_EQ(ReadFile("b.txt"), "old b");
        EXPECT_EQ(Listing(), "a.txt;b.txt;");
        EXPECT_EQ(Faults().renames, 0);
    }
}

// Every file is synced before the first rename, and each folder involved after the last.
TEST_F(FileCommitFailuresTest, FoldersSyncedAfterTheRenames) {
    std::filesystem::create_directory("sub");
    WriteFile("a.txt", "old a");
    FileReplacement a("a.txt");
    FileReplacement b("sub/b.txt");
    FileReplacement c("c.txt");
    for (FileReplacement* file : {&a, &b, &c}) {
        ASSERT_EQ(file->Open(), 0);
        file->Write("new");
    }
    ASSERT_EQ(CommitTogether({&a, &b, &c}), 0);
    std::vector<std::string> calls = Faults().calls;
    ASSERT_EQ(calls.size(), 8u);
    const std::vector<std::string> first(calls.begin(), calls.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::string>{"fsync file", "fsync file", "fsync file", "rename a.txt",
                                               "rename b.txt", "rename c.txt"}));
    std::vector<std::string> folders(calls.begin() + 6, calls.end());
    std::vector<std::string> expected = {FolderIdOf("."), FolderIdOf("sub")};
    std::sort(folders.begin(), folders.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(ReadFile("a.txt"), "new");
    EXPECT_EQ(ReadFile("sub/b.txt"), "new");
    EXPECT_EQ(Listing(), "a.txt;c.txt;sub;");
}

// A folder that cannot be synced fails the commit: the files are in place, but not known to be on the
// disk.
TEST_F(FileCommitFailuresTest, FolderSyncFailureIsReported) {
    Faults().folderSyncError = EIO;
    FileReplacement a("a.txt");
    ASSERT_EQ(a.Open(), 0);
    a.Write("new");
    EXPECT_EQ(a.Commit(), EIO);
    EXPECT_EQ(ReadFile("a.txt"), "new");
    EXPECT_EQ(Listing(), "a.txt;");
}

// A rename that fails after others undoes them: every old file is back, a file that had none is gone,
// and nothing else is left. Only a file whose undo fails too keeps its new version.
TEST_F(FileCommitFailuresTest, FailedRenameUndoesTheEarlierOnes) {
    struct Row {
        const char* name;
        std::vector<int> fails;  // the renames that fail: a.txt, b.txt, c.txt, then the undoes
        int renamed;
        std::vector<std::string> calls;
        std::string a, c;  // afterwards; b.txt is new, absent when its rename is undone
        bool b;
    };
    const Row rows[] = {
        {"the first fails", {0}, 0, {"rename a.txt"}, "old a", "old c", false},
        {"the third fails",
         {2},
         0,
         {"rename a.txt", "rename b.txt", "rename c.txt", "rename a.txt"},
         "old a",
         "old c",
         false},
        {"the third fails, and the undo of the first",
         {2, 3},
         1,
         {"rename a.txt", "rename b.txt", "rename c.txt", "rename a.txt"},
         "new a",
         "old c",
         false},
        {"none fails", {}, 3, {"rename a.txt", "rename b.txt", "rename c.txt"}, "new a", "new c", true},
    };
    for (const Row& row : rows) {
        std::filesystem::remove("b.txt");
        WriteFile("a.txt", "old a");
        WriteFile("c.txt", "old c");
        Faults() = CallFaults{};
        Faults().renameFails = row.fails;
        Faults().renameError = EXDEV;
        FileReplacement a("a.txt");
        FileReplacement b("b.txt");
        FileReplacement c("c.txt");
        for (FileReplacement* file : {&a, &b, &c}) {
            ASSERT_EQ(file->Open(file == &c), 0) << row.name;
        }
        a.Write("new a");
        b.Write("new b");
        c.Write("new c");
        int renamed = -1;
        EXPECT_EQ(CommitTogether({&a, &b, &c}, &renamed), row.fails.empty() ? 0 : EXDEV) << row.name;
        EXPECT_EQ(renamed, row.renamed) << row.name;
        std::vector<std::string> renames;
        for (const std::string& call : Faults().calls) {
            if (call.starts_with("rename")) renames.push_back(call);
        }
        EXPECT_EQ(renames, row.calls) << row.name;
        EXPECT_EQ(ReadFile("a.txt"), row.a) << row.name;
        EXPECT_EQ(ReadFile("c.txt"), row.c == "new c" ? "old cnew c" : row.c) << row.name;
        EXPECT_EQ(Exists("b.txt"), row.b) << row.name;
        EXPECT_EQ(Listing(), row.b ? "a.txt;b.txt;c.txt;" : "a.txt;c.txt;") << row.name;
    }
}

constexpr off_t kMiB = off_t{1} << 20;

// A file that replaces another is handed to the disk in steps of 8 MiB while it is written, each step
// starting where the one before ended, so that its sync before the rename waits for the last step
// only. A failed step changes nothing: the bytes are all there. A file written in place (here a
// regular file through a descriptor's name) is never synced, nor are any of its bytes handed over.
TEST_F(FileCommitFailuresTest, WritingBackStartedInStepsWhileWritten) {
    struct Case {
        const char* what;
        std::size_t pieceBytes;  // each Write
        std::size_t pieces;
        bool inPlace;
        int writebackError;
        std::vector<std::pair<off_t, off_t>> steps;
    };
    const std::vector<Case> cases = {
        {"large writes", 1 << 20, 20, false, 0, {{0, 8 * kMiB}, {8 * kMiB, 8 * kMiB}}},
        {"writes of 3 MiB", 3 << 20, 7, false, 0, {{0, 9 * kMiB}, {9 * kMiB, 9 * kMiB}}},
        {"under one step", 1 << 20, 7, false, 0, {}},
        {"steps that fail", 1 << 20, 17, false, EIO, {{0, 8 * kMiB}, {8 * kMiB, 8 * kMiB}}},
        {"small writes, through the buffer", 1 << 12, 2048 + 3, false, 0, {{0, 8 * kMiB}}},
        {"written in place", 1 << 20, 20, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Faults() = CallFaults{};
        Faults().writebackError = c.writebackError;
        WriteFile("out.txt", "old");
        const int held = ::open("out.txt", O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        FileReplacement out(c.inPlace ? "/dev/fd/" + std::to_string(held) : std::string("out.txt"));
        ASSERT_EQ(out.Open(), 0);
        EXPECT_EQ(out.WritesInPlace(), c.inPlace);
        std::string expected;
        for (std::size_t i = 0; i < c.pieces; ++i) {
            const std::string piece(c.pieceBytes, static_cast<char>('a' + i % 26));
            ASSERT_EQ(out.Write(piece), 0);
            expected += piece;
        }
        EXPECT_EQ(Faults().writebacks, c.steps);
        EXPECT_EQ(out.Commit(), 0);
        ::close(held);
        const std::vector<std::string>& calls = Faults().calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "fsync file"), c.inPlace ? 0 : 1);
        EXPECT_EQ(ReadFile("out.txt"), expected);
        EXPECT_EQ(Listing(), "out.txt;");
    }
}

}  // namespace
}  // namespace kelmarix
