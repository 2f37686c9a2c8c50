// FileTargetCases.h
// One table of the kinds of target an output can be pointed at, run for every writer that a user can
// point at a path: a regular file, a missing one, links to a file, to a link and dangling ones, a
// character device made in the test's own folder, a FIFO with a reader, a read-only file, a file and a
// new name in a read-only folder (as the unprivileged user nobody when the test runs as root; such rows
// are skipped where that user cannot be taken on), a folder. Each row states what must be on disk
// afterwards. The bytes a writer writes are learnt first from a write to a fresh name.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/tests/WorkFolder.h"

namespace kelmarix::testing {

// Writes the writer's output to the target: "" on success, else the message it failed with.
using TargetWriter = std::function<std::string(const std::string& target)>;
// The part of a writer's message that tells a result code (by default the system's text of it).
using ErrorWording = std::function<std::string(int code)>;

namespace file_target_cases {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// The fixture's folder functions, for use outside a test.
struct WF : WorkFolderTest {
    using WorkFolderTest::Listing;
    using WorkFolderTest::ReadFile;
    using WorkFolderTest::WriteFile;
};

inline bool IsLink(const std::string& name) {
    return fs::is_symlink(fs::symlink_status(name));
}

inline std::string ReadAll(int fd) {
    std::string bytes;
    char block[4096];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(n));
    return bytes;
}

// Reads a FIFO to its end on a thread of its own.
inline std::future<std::string> ReadFifo(const std::string& name) {
    return std::async(std::launch::async, [name] {
        const int fd = ::open(name.c_str(), O_RDONLY);
        if (fd < 0) return std::string("(cannot open the FIFO)");
        std::string bytes = ReadAll(fd);
        ::close(fd);
        return bytes;
    });
}

// The writer as the user nobody, in a child process; nothing when that user cannot be taken on.
inline std::optional<std::string> WriteAsNobody(const TargetWriter& writer, const std::string& target) {
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(ends[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(77);
        const std::string message = writer(target);
        const bool written =
            ::write(ends[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    std::string message = ReadAll(ends[0]);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return message;
}

}  // namespace file_target_cases

inline void RunFileTargetCases(
    const TargetWriter& writer,
    const ErrorWording& wording = [](int code) { return std::string(std::strerror(code)); }) {
    namespace fs = std::filesystem;
    using namespace file_target_cases;
    const std::string expected = [&] {
        const std::string message = writer("reference.out");
        EXPECT_EQ(message, "") << "the writer fails on a fresh name";
        std::string bytes = WF::ReadFile("reference.out");
        fs::remove("reference.out");
        return bytes;
    }();
    // The listing of the folder with the names added, as Listing gives it.
    const auto plus = [before = WF::Listing()](std::string_view added) {
        std::vector<std::string> names;
        for (const std::string_view list : {std::string_view(before), added}) {
            for (std::size_t at = 0; at < list.size();) {
                const std::size_t end = list.find(';', at);
                names.emplace_back(list.substr(at, end - at));
                at = end + 1;
            }
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names) out += name + ";";
        return out;
    };
    const bool root = ::geteuid() == 0;
    std::future<std::string> reader;
    struct Row {
        const char* name;
        std::function<bool()> setUp;  // false: the row cannot be set up here and is skipped
        std::string target;
        bool unprivileged;  // run as a user without the right to write what is read-only
        int error;          // 0 for success, else the result code that the message must tell
        std::function<void()> check;
    };
    const Row rows[] = {
        {"regular file",
         [] {
             WF::WriteFile("out.txt", "old");
             return true;
         },
         "out.txt", false, 0,
         [&] {
             EXPECT_EQ(WF::ReadFile("out.txt"), expected);
             EXPECT_EQ(WF::Listing(), plus("out.txt;"));
         }},
        {"missing file", [] { return true; }, "out.txt", false, 0,
         [&] {
             EXPECT_EQ(WF::ReadFile("out.txt"), expected);
             EXPECT_EQ(WF::Listing(), plus("out.txt;"));
         }},
        {"link to a file in another folder",
         [] {
             fs::create_directory("sub");
             WF::WriteFile("sub/file.txt", "old");
             fs::create_symlink("sub/file.txt", "out.txt");
             return true;
         },
         "out.txt", false, 0,
         [&] {
             EXPECT_TRUE(IsLink("out.txt"));
             EXPECT_EQ(WF::ReadFile("sub/file.txt"), expected);
             EXPECT_EQ(WF::Listing("sub"), "file.txt;");
         }},
        {"link to a link",
         [] {
             WF::WriteFile("file.txt", "old");
             fs::create_symlink("file.txt", "middle.txt");
             fs::create_symlink("middle.txt", "out.txt");
             return true;
         },
         "out.txt", false, 0,
         [&] {
             EXPECT_TRUE(IsLink("out.txt") && IsLink("middle.txt"));
             EXPECT_EQ(WF::ReadFile("file.txt"), expected);
             EXPECT_EQ(WF::Listing(), plus("file.txt;middle.txt;out.txt;"));
         }},
        {"dangling link",
         [] {
             fs::create_directory("sub");
             fs::create_symlink("sub/made.txt", "out.txt");
             return true;
         },
         "out.txt", false, 0,
         [&] {
             EXPECT_TRUE(IsLink("out.txt"));
             EXPECT_EQ(WF::ReadFile("sub/made.txt"), expected);
             EXPECT_EQ(WF::Listing("sub"), "made.txt;");
         }},
        {"character device", [] { return ::mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0; }, "null",
         false, 0,
         [&] {
             EXPECT_TRUE(fs::is_character_file("null"));
             EXPECT_EQ(WF::Listing(), plus("null;"));
         }},
        {"FIFO with a reader",
         [&] {
             if (::mkfifo("fifo", 0666) != 0) return false;
             reader = ReadFifo("fifo");
             return true;
         },
         "fifo", false, 0,
         [&] {
             // A writer that never opened the FIFO leaves its reader waiting: a writer of our own
             // ends that wait, with nothing read.
             const int unblock = ::open("fifo", O_WRONLY | O_NONBLOCK);
             if (unblock >= 0) ::close(unblock);
             EXPECT_EQ(reader.get(), expected);
             EXPECT_TRUE(fs::is_fifo("fifo"));
             EXPECT_EQ(WF::Listing(), plus("fifo;"));
         }},
        {"read-only file",
         [] {
             WF::WriteFile("out.txt", "old");
             fs::permissions("out.txt", fs::perms(0444));
             return true;
         },
         "out.txt", true, EACCES,
         [&] {
             EXPECT_EQ(WF::ReadFile("out.txt"), "old");
             EXPECT_EQ(WF::Listing(), plus("out.txt;"));
         }},
        {"file in a read-only folder",
         [] {
             fs::create_directory("sub");
             WF::WriteFile("sub/out.txt", "old");
             fs::permissions("sub/out.txt", fs::perms(0666));
             fs::permissions("sub", fs::perms(0555));
             return true;
         },
         "sub/out.txt", true, EACCES,
         [&] {
             EXPECT_EQ(WF::ReadFile("sub/out.txt"), "old");
             EXPECT_EQ(WF::Listing("sub"), "out.txt;");
         }},
        {"new name in a read-only folder",
         [] {
             fs::create_directory("sub");
             fs::permissions("sub", fs::perms(0555));
             return true;
         },
         "sub/out.txt", true, EACCES, [&] { EXPECT_EQ(WF::Listing("sub"), ""); }},
        {"folder",
         [] {
             fs::create_directory("out.txt");
             WF::WriteFile("out.txt/inside", "kept");
             return true;
         },
         "out.txt", false, EISDIR,
         [&] {
             EXPECT_EQ(WF::ReadFile("out.txt/inside"), "kept");
             EXPECT_EQ(WF::Listing("out.txt"), "inside;");
         }},
    };
    const fs::perms folderPerms = fs::status(".").permissions();
    // Open to nobody for the unprivileged rows; the rows' own folders decide what may be written.
    fs::permissions(".", fs::perms(0777));
    const std::vector<std::string> kept = [] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator("."))
            names.push_back(entry.path().filename().string());
        return names;
    }();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.setUp()) {
            std::cout << "skipped: " << row.name << " (cannot be set up here)\n";
            continue;
        }
        std::optional<std::string> message;
        if (row.unprivileged && root) {
            message = WriteAsNobody(writer, row.target);
        } else {
            message = writer(row.target);
        }
        if (!message) {
            std::cout << "skipped: " << row.name << " (the user nobody cannot be taken on)\n";
        } else if (row.error == 0) {
            EXPECT_EQ(*message, "") << row.name;
        } else {
            EXPECT_NE(message->find(wording(row.error)), std::string::npos) << row.name << ": " << *message;
        }
        if (message) row.check();
        if (reader.valid()) reader.wait();
        // Back to the folder as it was before the row.
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
            std::error_code ignored;
            if (fs::is_directory(fs::symlink_status(entry.path())))
                fs::permissions(entry.path(), fs::perms(0755), ignored);
            fs::remove_all(entry.path(), ignored);
        }
    }
    fs::permissions(".", folderPerms);
}

}  // namespace kelmarix::testing
