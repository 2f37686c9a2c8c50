// KeyCodeConversion.h
// Phase I: converts an opening list in another layout, the key-code list, into one line per entry
// for proofing. The list is read with the Line Master reader; each entry's head, padded with blanks to
// one column past the longest head, is followed by its moves and " 1/2". A block of proofing notes,
// all of them comment or empty lines for the reader, comes first. No index is built.
#pragma once

#include <optional>
#include <string_view>

#include "console/Console.h"
#include "files/FileReplacement.h"

namespace kelmarix {

inline constexpr std::string_view kConvertedLineEnd = " 1/2";

// The whole phase. keyCodeFile is the list to read (the KeyCodeFile of the run settings), outputFile
// the file to write (their PhaseIOutputFile). The output is written under a temporary name and put in
// place only when complete, so that a run that ends early leaves an earlier file as it was. A list
// that cannot be opened ends the run with " Could not open " and its name; an output that may not be
// replaced or cannot be written ends it with " Could not write to " and its name (exit code 0 both).
void ConvertKeyCodeList(Console& console, std::string_view keyCodeFile, std::string_view outputFile);

// True when the head begins with a capital letter and two digits, or with a double quote and those.
bool LooksLikeCodeStart(Console& console, std::string_view head);

// Opens the replacement of the named file (the name cut to 63 characters). When the file exists the
// user is asked " Overwrite <name>? y/n > " first (Q ends the program); no, or a file that cannot be
// created, gives false. The old file stays until the replacement is committed.
bool OpenForOverwrite(Console& console, std::optional<FileReplacement>& file, std::string_view name);

// The block of notes on top of the output: how to proof the file and make it the Line Master.
void WriteProofingNotes(FileReplacement& file);

}  // namespace kelmarix
