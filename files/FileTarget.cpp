// FileTarget.cpp
#include "files/FileTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kelmarix {
namespace {

constexpr int kMaxLinks = 40;  // as the system allows in one lookup

// Names that reopen a descriptor the program already has: written where they are, whatever they lead to.
bool ReopensDescriptor(std::string_view name) {
    return name.starts_with("/dev/fd/") || name.starts_with("/proc/") || name == "/dev/stdout" ||
           name == "/dev/stderr";
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name with the links of its last part followed, as far as they lead (to a missing name for a
// dangling link). 0 or a result code.
int FollowLinks(std::string path, std::string& resolved) {
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0) {
            if (errno != ENOENT) return errno;
            resolved = path;
            return 0;
        }
        if (!S_ISLNK(entry.st_mode)) {
            resolved = path;
            return 0;
        }
        std::vector<char> link(static_cast<std::size_t>(entry.st_size > 0 ? entry.st_size : 255) + 2);
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size() - 1);
        if (n < 0) return errno;
        const std::string next(link.data(), static_cast<std::size_t>(n));
        if (next.empty()) return ENOENT;
        if (next.front() == '/') {
            path = next;
        } else {
            const std::size_t slash = path.rfind('/');
            path = slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
        }
    }
    return ELOOP;
}

}  // namespace

int ResolveTarget(std::string_view name, FileTarget& target) {
    target = FileTarget{};
    if (name.empty()) return ENOENT;
    const std::string given(name);
    struct stat info {};
    const bool exists = ::stat(given.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && S_ISDIR(info.st_mode)) return EISDIR;
    if (exists && (!S_ISREG(info.st_mode) || ReopensDescriptor(given))) {
        target.Kind = TargetKind::InPlace;
        target.Path = given;
        target.Exists = true;
        target.Mode = info.st_mode;
        return 0;
    }
    if (const int result = FollowLinks(given, target.Path); result != 0) return result;
    target.Folder = FolderOf(target.Path);
    target.Exists = exists;
    if (exists) {
        target.Mode = info.st_mode;
        if (::faccessat(AT_FDCWD, target.Path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    }
    return 0;
}

std::optional<FileIdentity> IdentityOf(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::string given(name);
    struct stat info {};
    if (::stat(given.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return std::nullopt;
        return FileIdentity{info.st_dev, info.st_ino, {}};
    }
    std::string path;
    if (FollowLinks(given, path) != 0) return std::nullopt;
    if (::stat(FolderOf(path).c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, LeafOf(path)};
}

std::optional<FileIdentity> IdentityOfOpen(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, {}};
}

}  // namespace kelmarix

namespace kelmarix {

int OpenForReading(std::string_view name, int& fd) {
    fd = -1;
    errno = 0;
    const int opened = ::open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (opened < 0) return errno != 0 ? errno : EIO;
    struct stat info {};
    if (::fstat(opened, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(opened);
        return EISDIR;
    }
    fd = opened;
    return 0;
}

}  // namespace kelmarix
