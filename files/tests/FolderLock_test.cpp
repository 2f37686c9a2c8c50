// The advisory lock on a folder: exclusive against every other holder, shared among readers.
#include "files/FolderLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

using FolderLockTest = testing::WorkFolderTest;

// Whether another process could take the lock of the folder at once, shared or exclusive.
bool OthersCouldTake(const char* folder, int how) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(folder, O_RDONLY | O_DIRECTORY);
        _exit(fd >= 0 && ::flock(fd, how | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FolderLockTest, ExclusiveAgainstAllSharedAmongReaders) {
    std::filesystem::create_directory("sub");
    struct Row {
        const char* folder;
        FolderLock::Kind kind;
        bool shared;     // another process could take it shared meanwhile
        bool exclusive;  // ... or exclusive
    };
    const Row rows[] = {
        {"sub", FolderLock::Kind::Exclusive, false, false},
        {"sub", FolderLock::Kind::Shared, true, false},
        {"", FolderLock::Kind::Exclusive, false, false},
    };
    for (const Row& row : rows) {
        const char* folder = *row.folder ? row.folder : ".";
        {
            FolderLock lock(row.folder, row.kind);
            ASSERT_GE(lock.Descriptor(), 0) << folder;
            EXPECT_EQ(OthersCouldTake(folder, LOCK_SH), row.shared) << folder;
            EXPECT_EQ(OthersCouldTake(folder, LOCK_EX), row.exclusive) << folder;
        }
        EXPECT_TRUE(OthersCouldTake(folder, LOCK_EX)) << folder << ": released";
    }
    FolderLock missing;
    EXPECT_EQ(missing.Acquire("no/such/folder", FolderLock::Kind::Shared), ENOENT);
    EXPECT_EQ(missing.Descriptor(), -1);
}

}  // namespace
}  // namespace kelmarix
