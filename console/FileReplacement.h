// FileReplacement.h
// Writes a new version of a file beside the old one and puts it in place only when it is complete.
// The bytes go to a temporary file in the same folder, created exclusively under a fresh name (so a
// name planted in advance, such as a symbolic link, is never followed or overwritten); Commit renames
// it over the target. A replacement that is not committed removes its temporary file, so a failed
// write, a full disk or an early end of the program leaves the previous file as it was.
//
//     FileReplacement out("TrialOut.txt");
//     if (out.Open() != 0) ...
//     out.WriteLine("[Event \"x\"]");
//     if (out.Commit() != 0) ...   // the old TrialOut.txt is replaced here, not before
#pragma once

#include <string>
#include <string_view>

namespace kelmarix {

class FileReplacement {
  public:
    explicit FileReplacement(std::string target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file; with keepContents the target's present bytes (if any) are copied
    // into it first, so that writing appends to them. 0 on success, else a non-zero result code
    // (EISDIR when a folder has the target's name).
    int Open(bool keepContents = false);
    int Write(std::string_view bytes);
    int WriteLine(std::string_view text);  // text, then CR LF
    // Writes out, closes and renames the temporary file over the target. The first failure of any
    // earlier write is reported here too. 0 on success, else a non-zero result code.
    int Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Abandon();

    // Commit without the rename, for files that are put in place together: the temporary file is
    // complete and stays until PutInPlace or the destructor.
    int Finish();
    int PutInPlace();

    const std::string& Target() const { return target_; }
    const std::string& TemporaryName() const { return temporary_; }
    bool IsOpen() const { return fd_ >= 0; }

  private:
    int FlushBuffer();

    std::string target_;
    std::string temporary_;
    std::string buffer_;
    int fd_ = -1;
    int firstError_ = 0;
    bool finished_ = false;
};

}  // namespace kelmarix
