// FileReplacement.h
// Writes a new version of a file and puts it in place only when it is complete. How the bytes go out
// depends on what the target name stands for when it is opened (see FileTarget.h):
// - a regular file, or a name that does not exist yet: the bytes go to a temporary file in the same
//   folder, created exclusively under a fresh name (so a name planted in advance, such as a symbolic
//   link, is never followed or overwritten), which Commit renames over the target. A replacement that
//   is not committed removes its temporary file, so a failed write, a full disk, a signal or an early
//   end of the program leaves the previous file as it was;
// - a symbolic link: the same, beside the file that the link leads to, which is replaced; the link
//   stays a link;
// - anything else (a device, a FIFO, /dev/stdout): opened and written in place, never renamed over.
// A target that the user may not write is refused with EACCES, a folder with EISDIR.
//
//     FileReplacement out("TrialOut.txt");
//     if (out.Open() != 0) ...
//     out.WriteLine("[Event \"x\"]");
//     if (out.Commit() != 0) ...   // the old TrialOut.txt is replaced here, not before
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/FileTarget.h"

namespace kelmarix {

class FileReplacement {
  public:
    explicit FileReplacement(std::string target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Opens the output. With keepContents the new bytes are appended to the target's present bytes
    // (if any): these are copied when the file is finished, with the folder locked (see Commit), so
    // that runs appending to one file at the same time each keep their bytes. 0 on success, else a
    // non-zero result code (EISDIR when a folder has the target's name, EACCES when the target may not
    // be written).
    int Open(bool keepContents = false);
    int Write(std::string_view bytes);
    int WriteLine(std::string_view text);  // text, then CR LF
    // Finishes the file and puts it in place, holding the lock of its folder meanwhile; the first
    // failure of any earlier write is reported here too. 0 on success, else a non-zero result code.
    int Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Abandon();

    // Commit without the rename, for files that are put in place together (see CommitTogether): the
    // temporary file is complete and stays until PutInPlace or the destructor. An appending file copies
    // the target's bytes here; its folder should be locked meanwhile.
    int Finish();
    int PutInPlace();
    // Around PutInPlace when several files are put in place: KeepOldVersion gives the file that will
    // be replaced a second name beside it (a hard link; none on a file system without them), and
    // UndoPutInPlace brings it back after the rename, or removes a file that had no old version (0, or
    // a result code when the file stays new). Abandon drops the second name.
    int KeepOldVersion();
    int UndoPutInPlace();

    // Whether the last failure of Finish was in copying the target's present bytes (keepContents).
    bool CopyFailed() const { return copyFailed_; }
    const std::string& Target() const { return target_; }
    // The file that is replaced (the target with its links followed), or the target written in place.
    const std::string& Destination() const { return place_.Path; }
    const std::string& TemporaryName() const { return temporary_; }
    bool IsOpen() const { return fd_ >= 0; }
    bool WritesInPlace() const { return place_.Kind == TargetKind::InPlace; }
    // The folder that the file is put in place in; empty when written in place or not open.
    const std::string& Folder() const { return place_.Folder; }
    // The file that the output ends in, to compare with the files that a run reads: for a target
    // written in place the file open (none for a device or FIFO), else the file replaced, or the new
    // name in its folder. A regular file written in place is emptied only when the first byte goes
    // out, so a clash found between Open and the first write leaves it as it was.
    std::optional<FileIdentity> Identity() const;

  private:
    int FlushBuffer();
    int WriteOut(const char* data, std::size_t size);
    int TruncateInPlace();
    int CreateTemporary(mode_t mode, int& fd, std::string& name, int& slot);
    int PrependOldContents();
    void RemoveTemporary();
    void DropOldVersion();

    std::string target_;
    FileTarget place_;
    std::string temporary_;
    std::string buffer_;
    int fd_ = -1;
    int slot_ = -1;  // in the signal handlers' table of temporary names
    int firstError_ = 0;
    off_t written_ = 0;       // bytes in the temporary file
    off_t handedToDisk_ = 0;  // of those, the bytes whose writing back has been started
    bool append_ = false;
    bool copyFailed_ = false;
    bool finished_ = false;
    bool truncate_ = false;  // a regular file written in place, not yet emptied
    // How a rename is undone: the old version under its second name, or the new file removed.
    enum class Undo { None, Restore, Remove };
    Undo undo_ = Undo::None;
    std::string oldVersion_;
    int oldSlot_ = -1;
};

// Finishes every file, and only when all of them are complete and checked, puts them in place one
// after the other, in the order given, with the folders involved locked exclusively meanwhile (a lock
// that cannot be taken fails the commit before anything is finished), then syncs those folders so that
// the renames reach the disk. On a failure no new file is left and every old one stays: when a rename
// fails, those before it are undone (the old versions, kept under a second name, renamed back; a file
// that had none removed). Only a file whose undo fails too, or whose file system has no hard links
// for the second name, keeps its new version. A folder that cannot be synced fails the commit with
// the files in place. No temporary file is left. 0 on success, else the first result code; renamed
// receives the number of files that have their new version.
int CommitTogether(std::initializer_list<FileReplacement*> files, int* renamed = nullptr);
int CommitTogether(std::span<FileReplacement* const> files, int* renamed = nullptr);

}  // namespace kelmarix
