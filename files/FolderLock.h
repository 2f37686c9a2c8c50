// FolderLock.h
// An advisory lock on a folder (flock on the folder itself, so that no lock file is left behind).
// Writers that put files in place hold it exclusively for the copy and the renames; readers of files
// that belong together hold it shared while they read them, so that they never see half of a pair
// of files replaced. A lock that cannot be taken is a failure, as the open of the folder is.
#pragma once

#include <string_view>

namespace kelmarix {

class FolderLock {
  public:
    enum class Kind { Shared, Exclusive };
    FolderLock() = default;
    FolderLock(std::string_view folder, Kind kind) { Acquire(folder, kind); }
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Waits for the lock ("" is the working folder). 0, else the result code of opening the folder or
    // of taking the lock (then nothing is held).
    int Acquire(std::string_view folder, Kind kind);
    void Release();
    int Descriptor() const { return fd_; }

  private:
    int fd_ = -1;
};

}  // namespace kelmarix
