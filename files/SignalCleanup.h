// SignalCleanup.h
// Temporary files removed when a signal ends the program. SIGINT, SIGTERM, SIGHUP and SIGPIPE (the
// reader of an output gone) remove every temporary file held here, then end the program with the
// signal's default action (a shell sees 128 + the signal). A signal that whoever started the program
// ignores stays ignored: a write to a closed pipe then fails with EPIPE like any other failed write.
// SIGXFSZ is ignored, so that a write beyond the file-size limit fails with EFBIG and is reported like
// any other failed write.
//
// This is the program's one piece of state shared with signal handlers, and its only mutable state
// outside objects: a list of blocks of names, each slot taken and given back with atomic operations,
// so that the handler reads it without locks or allocation. A block is added when all slots are taken,
// so a run holds as many temporary files as it needs. FileReplacement holds the name of each temporary
// file it creates from its creation until the file is renamed or removed.
#pragma once

#include <string_view>

namespace kelmarix {

inline constexpr int kTemporaryNameSlots = 64;  // of one block
inline constexpr int kTemporaryNameBytes = 4096;

// Installs the handlers; called once by each program's main.
void InstallSignalCleanup();

// Holds the name (made absolute) for removal by the handlers; the slot, or -1 when the name is too long
// or no memory is left for another block (the file is then only removed by its owner).
int HoldTemporaryName(std::string_view name);
// Gives the slot back; -1 is ignored.
void ReleaseTemporaryName(int slot);

}  // namespace kelmarix
