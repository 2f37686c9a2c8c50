// FileTarget.h
// What a name given for an output stands for, and whether two names are the same file.
//
// An output is written according to what its name stands for when it is opened: a regular file, or a
// name that does not exist yet, is replaced (see FileReplacement); a symbolic link is followed, so that
// the file it leads to is replaced and the link stays a link (a dangling link creates its target);
// anything else — a character device, a FIFO, a socket, /dev/stdout or /proc/self/fd/N — is written in
// place and never renamed over.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace kelmarix {

enum class TargetKind {
    Replace,  // a regular file or a new name: written beside Path, then renamed over it
    InPlace,  // opened and written where it is
};

struct FileTarget {
    TargetKind Kind = TargetKind::Replace;
    std::string Path;    // Replace: the file replaced, links followed; InPlace: the name as given
    std::string Folder;  // Replace: the folder of Path ("." for a bare name)
    bool Exists = false;
    mode_t Mode = 0;  // of the existing file
};

// Works out how the named output is written. 0, else a result code: EISDIR for a folder, EACCES for a
// file that the user may not write (as a shell redirection would refuse it), ELOOP for a loop of links,
// or the error of looking the name up.
int ResolveTarget(std::string_view name, FileTarget& target);

// Names one file: the device and inode of an existing regular file (after following links), or of
// the folder that a missing file would be created in, together with its name there. Devices, FIFOs
// and the like have none: writing to one never replaces another file.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Leaf;  // empty for an existing file
    bool operator==(const FileIdentity&) const = default;
};

// Nothing when neither the file nor its folder can be looked up.
std::optional<FileIdentity> IdentityOf(std::string_view name);
// The identity of an open regular file.
std::optional<FileIdentity> IdentityOfOpen(int fd);

// Opens a file for reading, once: whatever it is (a FIFO yields its data to this one open), but not a
// folder. 0 with the descriptor, else a result code (EISDIR for a folder).
int OpenForReading(std::string_view name, int& fd);

}  // namespace kelmarix
