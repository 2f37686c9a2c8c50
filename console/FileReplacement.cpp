// FileReplacement.cpp
#include "console/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace kelmarix {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;
constexpr int kNameAttempts = 100;

int ErrorOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// A name beside the target that no other file is likely to have: the target's name, the process
// and a counter from the clock.
std::string CandidateName(const std::string& target, unsigned attempt) {
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%llx-%u.tmp", static_cast<long>(getpid()),
                  ticks & 0xFFFFFFFFull, attempt);
    return target + suffix;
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

}  // namespace

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)) {}

FileReplacement::~FileReplacement() {
    Abandon();
}

int FileReplacement::Open(bool keepContents) {
    Abandon();
    firstError_ = 0;
    finished_ = false;
    if (target_.empty()) return ENOENT;
    // A folder of the target's name can never be renamed over: the file cannot be created, which is
    // told here rather than after everything has been written.
    struct stat entry {};
    if (::lstat(target_.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode)) return EISDIR;
    // A new file takes the mode of the file it replaces, else the usual mode of a new file.
    mode_t mode = 0666;
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = CandidateName(target_, attempt);
        errno = 0;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = name;
            break;
        }
        if (errno != EEXIST) return ErrorOr(EIO);
    }
    if (fd_ < 0) return EEXIST;
    if (keepContents) {
        const int in = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
        if (in >= 0) {
            char block[kBufferBytes];
            for (;;) {
                errno = 0;
                const ssize_t n = ::read(in, block, sizeof block);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    firstError_ = ErrorOr(EIO);
                    break;
                }
                if (n == 0) break;
                const int result = WriteAll(fd_, block, static_cast<std::size_t>(n));
                if (result != 0) {
                    firstError_ = result;
                    break;
                }
            }
            ::close(in);
        }
        if (firstError_ != 0) {
            const int result = firstError_;
            Abandon();
            return result;
        }
    }
    return 0;
}

int FileReplacement::FlushBuffer() {
    if (buffer_.empty()) return firstError_;
    if (firstError_ == 0 && fd_ >= 0) firstError_ = WriteAll(fd_, buffer_.data(), buffer_.size());
    if (fd_ < 0 && firstError_ == 0) firstError_ = EBADF;
    buffer_.clear();
    return firstError_;
}

int FileReplacement::Write(std::string_view bytes) {
    if (fd_ < 0) return EBADF;
    if (firstError_ != 0) return firstError_;
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferBytes) return FlushBuffer();
    return 0;
}

int FileReplacement::WriteLine(std::string_view text) {
    const int result = Write(text);
    return result != 0 ? result : Write("\r\n");
}

int FileReplacement::Finish() {
    if (fd_ < 0) return finished_ ? 0 : EBADF;
    int result = FlushBuffer();
    errno = 0;
    if (result == 0 && ::fsync(fd_) != 0 && errno != EINVAL) result = ErrorOr(EIO);
    errno = 0;
    if (::close(fd_) != 0 && result == 0) result = ErrorOr(EIO);
    fd_ = -1;
    if (result != 0) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return result;
    }
    finished_ = true;
    return 0;
}

int FileReplacement::PutInPlace() {
    if (!finished_) return EBADF;
    errno = 0;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int result = ErrorOr(EIO);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        finished_ = false;
        return result;
    }
    temporary_.clear();
    finished_ = false;
    return 0;
}

int FileReplacement::Commit() {
    const int result = Finish();
    return result != 0 ? result : PutInPlace();
}

void FileReplacement::Abandon() {
    buffer_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    finished_ = false;
}

}  // namespace kelmarix
