// FileReplacement.cpp
#include "console/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "console/FolderLock.h"
#include "console/SignalCleanup.h"

namespace kelmarix {

namespace {

// Writes a file's new contents to a temporary file beside it and renames that over the target, so
// readers see the old file or the complete new one; a target marked as in place is written
// directly. Open comes first, then the writes, which gather in a buffer, then finishing and the
// rename, which a commit does under folder locks. The first write error is kept and returned by
// later writes and by finishing. Abandoning at any stage before the rename removes the temporary
// file, and the destructor does so too.
constexpr std::size_t kBufferBytes = 1 << 16;
constexpr int kNameAttempts = 100;

// Results use 0 for success, so a failed call that left errno at 0 must still yield a nonzero
// code.
int ErrorOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// A name beside the file that no other file is likely to have: the file's name, the process and a
// counter from the clock.
std::string CandidateName(const std::string& path, unsigned attempt) {
    // The clock part may repeat between quick calls; the attempt number keeps the names within one
    // retry loop distinct.
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%llx-%u.tmp", static_cast<long>(getpid()),
                  ticks & 0xFFFFFFFFull, attempt);
    return path + suffix;
}

// A write may take only part of the data: if 60 of 100 bytes go out, the loop continues with the
// other 40. An interrupted call is repeated.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        errno = 0;
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorOr(EIO);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Copies the rest of in to out; 0 or a result code.
int CopyAll(int in, int out) {
    std::vector<char> block(kBufferBytes);
    for (;;) {
        errno = 0;
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrorOr(EIO);
        if (n == 0) return 0;
        if (const int result = WriteAll(out, block.data(), static_cast<std::size_t>(n)); result != 0)
            return result;
    }
}

}  // namespace

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)) {}

FileReplacement::~FileReplacement() {
    Abandon();
}

int FileReplacement::CreateTemporary(mode_t mode, int& fd, std::string& name, int& slot) {
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = CandidateName(place_.Path, attempt);
        // Held before it exists, so that a signal between the creation and the hold cannot miss it.
        slot = HoldTemporaryName(name);
        errno = 0;
        // O_EXCL refuses a name that already exists, which leads to the next attempt. Reading is
        // allowed as well because appending later copies this file back out.
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return 0;
        const int error = ErrorOr(EIO);
        ReleaseTemporaryName(slot);
        slot = -1;
        // An empty name means there is nothing to unlink; a name left here after EEXIST would make
        // a later cleanup delete another process's file.
        name.clear();
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

int FileReplacement::Open(bool keepContents) {
    Abandon();
    firstError_ = 0;
    finished_ = false;
    append_ = false;
    copyFailed_ = false;
    if (const int result = ResolveTarget(target_, place_); result != 0) {
        place_ = FileTarget{};
        return result;
    }
    if (place_.Kind == TargetKind::InPlace) {
        errno = 0;
        // Here the target itself changes, and abandoning cannot bring its old bytes back. O_APPEND
        // does the appending, so append_ stays false on this path.
        const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (keepContents ? O_APPEND : O_TRUNC);
        fd_ = ::open(place_.Path.c_str(), flags);
        return fd_ >= 0 ? 0 : ErrorOr(EIO);
    }
    // A new file takes the mode of the file it replaces, else the usual mode of a new file.
    const mode_t mode = place_.Exists ? (place_.Mode & 07777) : 0666;
    if (const int result = CreateTemporary(mode, fd_, temporary_, slot_); result != 0) return result;
    // The old contents are not copied yet; Finish joins them in front of the new bytes.
    append_ = keepContents;
    return 0;
}

int FileReplacement::FlushBuffer() {
    if (buffer_.empty()) return firstError_;
    // After an error nothing more is written, yet the buffer is still emptied, so later bytes
    // never follow a gap.
    if (firstError_ == 0 && fd_ >= 0) firstError_ = WriteAll(fd_, buffer_.data(), buffer_.size());
    if (fd_ < 0 && firstError_ == 0) firstError_ = EBADF;
    buffer_.clear();
    return firstError_;
}

// A result of 0 may mean only that the bytes are buffered; their write error can surface at a
// later call or in Finish.
int FileReplacement::Write(std::string_view bytes) {
    if (fd_ < 0) return EBADF;
    if (firstError_ != 0) return firstError_;
    // A block as large as the buffer is written as it is, after what the buffer holds, not copied.
    if (bytes.size() >= kBufferBytes) {
        if (const int result = FlushBuffer(); result != 0) return result;
        firstError_ = WriteAll(fd_, bytes.data(), bytes.size());
        return firstError_;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferBytes) return FlushBuffer();
    return 0;
}

int FileReplacement::WriteLine(std::string_view text) {
    const int result = Write(text);
    return result != 0 ? result : Write("\r\n");
}

// The appended bytes are in the temporary file; a second temporary file gets the target's bytes as
// they are now, then those, and takes the first one's place.
int FileReplacement::PrependOldContents() {
    const int old = ::open(place_.Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (old < 0 && errno != ENOENT) return ErrorOr(EIO);
    // With no old file there is nothing to prepend, and the first temporary file is already
    // complete.
    if (old < 0) return 0;
    int fd = -1;
    int slot = -1;
    std::string name;
    int result = CreateTemporary(place_.Exists ? (place_.Mode & 07777) : 0666, fd, name, slot);
    if (result == 0) result = CopyAll(old, fd);
    ::close(old);
    // The descriptor stands at the end after the writes and must go back to 0, or the copy would
    // read nothing.
    if (result == 0 && ::lseek(fd_, 0, SEEK_SET) != 0) result = ErrorOr(EIO);
    if (result == 0) result = CopyAll(fd_, fd);
    if (result != 0) {
        // Only the second temporary file is removed here; the first still belongs to the object
        // and Finish removes it.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            ReleaseTemporaryName(slot);
        }
        return result;
    }
    RemoveTemporary();
    fd_ = fd;
    temporary_ = name;
    slot_ = slot;
    return 0;
}

int FileReplacement::Finish() {
    if (fd_ < 0) return finished_ ? 0 : EBADF;
    int result = FlushBuffer();
    if (result == 0 && append_) {
        result = PrependOldContents();
        copyFailed_ = result != 0;
    }
    errno = 0;
    // The data is flushed to disk before the rename can make it the target. EINVAL means that the
    // file does not support syncing and is not treated as a failure.
    if (result == 0 && !WritesInPlace() && ::fsync(fd_) != 0 && errno != EINVAL) result = ErrorOr(EIO);
    errno = 0;
    // Closing can report a delayed write error, so its result counts unless an earlier error is
    // already held.
    if (::close(fd_) != 0 && result == 0) result = ErrorOr(EIO);
    fd_ = -1;
    if (result != 0) {
        RemoveTemporary();
        return result;
    }
    finished_ = true;
    return 0;
}

int FileReplacement::PutInPlace() {
    if (!finished_) return EBADF;
    // A finished file can be put in place once; another call returns EBADF.
    finished_ = false;
    if (WritesInPlace()) return 0;
    errno = 0;
    if (::rename(temporary_.c_str(), place_.Path.c_str()) != 0) {
        const int result = ErrorOr(EIO);
        RemoveTemporary();
        return result;
    }
    // The temporary name no longer exists after the rename; clearing it keeps a later Abandon from
    // unlinking anything.
    temporary_.clear();
    ReleaseTemporaryName(slot_);
    slot_ = -1;
    return 0;
}

int FileReplacement::Commit() {
    return CommitTogether({this});
}

void FileReplacement::RemoveTemporary() {
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    ReleaseTemporaryName(slot_);
    slot_ = -1;
}

void FileReplacement::Abandon() {
    buffer_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    RemoveTemporary();
    finished_ = false;
}

int CommitTogether(std::initializer_list<FileReplacement*> files, int* renamed) {
    return CommitTogether(std::span<FileReplacement* const>(files.begin(), files.size()), renamed);
}

int CommitTogether(std::span<FileReplacement* const> files, int* renamed) {
    if (renamed != nullptr) *renamed = 0;
    // One lock per folder, taken in the order of the folders' identities so that two runs never wait
    // for each other.
    struct Held {
        FileIdentity identity;
        std::string folder;
    };
    std::vector<Held> folders;
    for (const FileReplacement* file : files) {
        if (file->WritesInPlace() || file->Folder().empty()) continue;
        struct stat info {};
        if (::stat(file->Folder().c_str(), &info) != 0) continue;
        const FileIdentity identity{info.st_dev, info.st_ino, {}};
        // Folders are compared by device and inode, so two spellings of one path share a single
        // lock.
        const auto same = [&](const Held& held) { return held.identity == identity; };
        if (std::none_of(folders.begin(), folders.end(), same)) folders.push_back({identity, file->Folder()});
    }
    std::sort(folders.begin(), folders.end(), [](const Held& a, const Held& b) {
        return a.identity.Device != b.identity.Device ? a.identity.Device < b.identity.Device
                                                      : a.identity.Inode < b.identity.Inode;
    });
    // The locks last until the function returns, covering both the reading of old contents for an
    // append and the renames.
    std::vector<std::unique_ptr<FolderLock>> locks;
    for (const Held& held : folders) {
        locks.push_back(std::make_unique<FolderLock>(held.folder, FolderLock::Kind::Exclusive));
    }
    int result = 0;
    for (FileReplacement* file : files) {
        // Every file is finished before the first rename, so a full disk, for example, shows up
        // while no target has been replaced.
        if (result == 0) result = file->Finish();
    }
    if (result != 0) {
        for (FileReplacement* file : files) file->Abandon();
        return result;
    }
    for (FileReplacement* file : files) {
        result = file->PutInPlace();
        if (result != 0) {
            // Files already renamed stay renamed; this discards only the remaining temporary
            // files, and the count in renamed tells how far the loop came.
            for (FileReplacement* other : files) other->Abandon();
            return result;
        }
        if (renamed != nullptr) ++*renamed;
    }
    return 0;
}

}  // namespace kelmarix
