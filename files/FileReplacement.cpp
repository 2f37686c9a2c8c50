// FileReplacement.cpp
#include "files/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "files/FolderLock.h"
#include "files/SignalCleanup.h"

namespace kelmarix {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;
// A temporary file's bytes are handed to the disk in steps of this size while it is written, so that
// the sync before its rename waits for the last step only, not for the whole file.
constexpr off_t kWritebackBytes = off_t{8} << 20;
constexpr int kNameAttempts = 100;

int ErrorOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// A name beside the file that no other file is likely to have: the file's name, the process and a
// counter from the clock.
std::string CandidateName(const std::string& path, unsigned attempt) {
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%llx-%u.tmp", static_cast<long>(getpid()),
                  ticks & 0xFFFFFFFFull, attempt);
    return path + suffix;
}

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
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // The umask has taken bits off the mode of a file that replaces another: they are put back.
        if (fd >= 0 && (!place_.Exists || ::fchmod(fd, mode) == 0)) return 0;
        if (fd >= 0) {
            const int error = ErrorOr(EIO);
            ::close(fd);
            fd = -1;
            ::unlink(name.c_str());
            ReleaseTemporaryName(slot);
            slot = -1;
            name.clear();
            return error;
        }
        const int error = ErrorOr(EIO);
        ReleaseTemporaryName(slot);
        slot = -1;
        name.clear();
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

int FileReplacement::Open(bool keepContents) {
    Abandon();
    firstError_ = 0;
    written_ = 0;
    handedToDisk_ = 0;
    finished_ = false;
    append_ = false;
    copyFailed_ = false;
    truncate_ = false;
    if (const int result = ResolveTarget(target_, place_); result != 0) {
        place_ = FileTarget{};
        return result;
    }
    if (place_.Kind == TargetKind::InPlace) {
        // Not truncated when opened: a regular file reached through a descriptor's name is emptied only
        // before the first byte goes to it, so that it can be compared with the inputs first.
        errno = 0;
        const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (keepContents ? O_APPEND : 0);
        fd_ = ::open(place_.Path.c_str(), flags);
        if (fd_ < 0) return ErrorOr(EIO);
        struct stat info {};
        truncate_ = !keepContents && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
        return 0;
    }
    // A new file takes the mode of the file it replaces, else the usual mode of a new file.
    const mode_t mode = place_.Exists ? (place_.Mode & 07777) : 0666;
    if (const int result = CreateTemporary(mode, fd_, temporary_, slot_); result != 0) return result;
    append_ = keepContents;
    return 0;
}

int FileReplacement::TruncateInPlace() {
    if (!truncate_ || fd_ < 0) return 0;
    truncate_ = false;
    errno = 0;
    if (::ftruncate(fd_, 0) != 0) return ErrorOr(EIO);
    return 0;
}

std::optional<FileIdentity> FileReplacement::Identity() const {
    if (fd_ >= 0 && WritesInPlace()) return IdentityOfOpen(fd_);
    if (place_.Path.empty()) return std::nullopt;
    return IdentityOf(place_.Path);
}

int FileReplacement::FlushBuffer() {
    if (firstError_ == 0) firstError_ = TruncateInPlace();
    if (buffer_.empty()) return firstError_;
    if (firstError_ == 0 && fd_ >= 0) firstError_ = WriteOut(buffer_.data(), buffer_.size());
    if (fd_ < 0 && firstError_ == 0) firstError_ = EBADF;
    buffer_.clear();
    return firstError_;
}

int FileReplacement::WriteOut(const char* data, std::size_t size) {
    if (const int result = WriteAll(fd_, data, size); result != 0) return result;
    if (WritesInPlace()) return 0;
    written_ += static_cast<off_t>(size);
    // Only a start of the writing back, which does not wait; a failure shows in the sync of Finish.
    if (written_ - handedToDisk_ >= kWritebackBytes) {
        ::sync_file_range(fd_, handedToDisk_, written_ - handedToDisk_, SYNC_FILE_RANGE_WRITE);
        handedToDisk_ = written_;
    }
    return 0;
}

int FileReplacement::Write(std::string_view bytes) {
    if (fd_ < 0) return EBADF;
    if (firstError_ != 0) return firstError_;
    // A block as large as the buffer is written as it is, after what the buffer holds, not copied.
    if (bytes.size() >= kBufferBytes) {
        if (const int result = FlushBuffer(); result != 0) return result;
        firstError_ = WriteOut(bytes.data(), bytes.size());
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
    if (old < 0) return 0;
    int fd = -1;
    int slot = -1;
    std::string name;
    int result = CreateTemporary(place_.Exists ? (place_.Mode & 07777) : 0666, fd, name, slot);
    if (result == 0) result = CopyAll(old, fd);
    ::close(old);
    if (result == 0 && ::lseek(fd_, 0, SEEK_SET) != 0) result = ErrorOr(EIO);
    if (result == 0) result = CopyAll(fd_, fd);
    if (result != 0) {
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
    if (result == 0 && !WritesInPlace() && ::fsync(fd_) != 0 && errno != EINVAL) result = ErrorOr(EIO);
    errno = 0;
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
    finished_ = false;
    if (WritesInPlace()) return 0;
    errno = 0;
    if (::rename(temporary_.c_str(), place_.Path.c_str()) != 0) {
        const int result = ErrorOr(EIO);
        RemoveTemporary();
        return result;
    }
    temporary_.clear();
    ReleaseTemporaryName(slot_);
    slot_ = -1;
    return 0;
}

int FileReplacement::Commit() {
    return CommitTogether({this});
}

int FileReplacement::KeepOldVersion() {
    DropOldVersion();
    if (!finished_ || WritesInPlace()) return 0;
    struct stat info {};
    if (::lstat(place_.Path.c_str(), &info) != 0) {
        if (errno != ENOENT) return ErrorOr(EIO);
        undo_ = Undo::Remove;
        return 0;
    }
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = CandidateName(place_.Path, attempt);
        const int slot = HoldTemporaryName(name);
        errno = 0;
        if (::link(place_.Path.c_str(), name.c_str()) == 0) {
            oldVersion_ = std::move(name);
            oldSlot_ = slot;
            undo_ = Undo::Restore;
            return 0;
        }
        const int error = ErrorOr(EIO);
        ReleaseTemporaryName(slot);
        // A file system without hard links: this file's rename cannot be undone.
        if (error != EEXIST) return error == EPERM || error == EOPNOTSUPP || error == EMLINK ? 0 : error;
    }
    return EEXIST;
}

int FileReplacement::UndoPutInPlace() {
    const Undo undo = undo_;
    undo_ = Undo::None;
    errno = 0;
    if (undo == Undo::Remove && ::unlink(place_.Path.c_str()) != 0) return ErrorOr(EIO);
    if (undo == Undo::Restore) {
        if (::rename(oldVersion_.c_str(), place_.Path.c_str()) != 0) return ErrorOr(EIO);
        oldVersion_.clear();
        ReleaseTemporaryName(oldSlot_);
        oldSlot_ = -1;
    }
    return undo == Undo::None ? ENOTSUP : 0;
}

void FileReplacement::DropOldVersion() {
    if (!oldVersion_.empty()) ::unlink(oldVersion_.c_str());
    oldVersion_.clear();
    ReleaseTemporaryName(oldSlot_);
    oldSlot_ = -1;
    undo_ = Undo::None;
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
    DropOldVersion();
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
        const auto same = [&](const Held& held) { return held.identity == identity; };
        if (std::none_of(folders.begin(), folders.end(), same)) folders.push_back({identity, file->Folder()});
    }
    std::sort(folders.begin(), folders.end(), [](const Held& a, const Held& b) {
        return a.identity.Device != b.identity.Device ? a.identity.Device < b.identity.Device
                                                      : a.identity.Inode < b.identity.Inode;
    });
    std::vector<std::unique_ptr<FolderLock>> locks;
    int result = 0;
    for (const Held& held : folders) {
        locks.push_back(std::make_unique<FolderLock>());
        if (result == 0) result = locks.back()->Acquire(held.folder, FolderLock::Kind::Exclusive);
    }
    for (FileReplacement* file : files) {
        if (result == 0) result = file->Finish();
    }
    // Several files: each old version gets a second name first, so that the renames can be undone.
    for (FileReplacement* file : files) {
        if (result == 0 && files.size() > 1) result = file->KeepOldVersion();
    }
    if (result != 0) {
        for (FileReplacement* file : files) file->Abandon();
        return result;
    }
    std::size_t placed = 0;
    for (; placed < files.size(); ++placed) {
        result = files[placed]->PutInPlace();
        if (result != 0) break;
    }
    if (result != 0) {
        // Back to the old versions, the last renamed first; a file that cannot go back stays new.
        std::size_t kept = 0;
        for (std::size_t k = placed; k-- > 0;) {
            if (files[k]->UndoPutInPlace() != 0) ++kept;
        }
        placed = kept;
    }
    for (FileReplacement* file : files) file->Abandon();
    if (renamed != nullptr) *renamed = static_cast<int>(placed);
    // The renames reach the disk with their folders; the locks' descriptors are the folders open.
    for (const std::unique_ptr<FolderLock>& lock : locks) {
        errno = 0;
        if (::fsync(lock->Descriptor()) != 0 && errno != EINVAL && result == 0) result = ErrorOr(EIO);
    }
    return result;
}

}  // namespace kelmarix
