// FolderLock.cpp
#include "files/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kelmarix {

int FolderLock::Acquire(std::string_view folder, Kind kind) {
    Release();
    const std::string name = folder.empty() ? std::string(".") : std::string(folder);
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int how = kind == Kind::Exclusive ? LOCK_EX : LOCK_SH;
    for (;;) {
        if (::flock(fd, how) == 0) break;
        if (errno == EINTR) continue;
        const int error = errno != 0 ? errno : ENOLCK;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    return 0;
}

void FolderLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor of the open folder releases its lock
    fd_ = -1;
}

}  // namespace kelmarix
