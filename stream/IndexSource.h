// IndexSource.h
// Where the batch command takes its index from: the index files of a folder, loaded as Phase III loads
// them, or a Line Master or an opening list of another layout, indexed in memory exactly as Phase II
// would index it into the files (the same replay, the same record order), without writing any file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/LoadStop.h"
#include "classify/LineIndex.h"
#include "classify/PositionIndex.h"
#include "convert/EcoImport.h"
#include "convert/ImportedEntries.h"
#include "index/LineMaster.h"

namespace kelmarix {

// Reads an opening list of another layout (the importer's SCID, PGN and tab-separated lists) into the
// master entries that the importer would write into a Line Master, or the stop that ended the import.
// Nothing when the content is not in a layout it knows, so that it is read as a Line Master.
using OpeningListReader = std::function<std::optional<ImportedEntries>(std::string_view content)>;

// The index files of a folder (the working folder when empty) read and prepared as Phase III reads
// them, without its messages. The stop that would end Phase III's run (a fault met while preparing
// among them), or none.
LoadStop LoadIndexFolder(std::string_view folder, LineIndex& index);

// The index of the entries as LoadIndexFolder gives it once BuildIndex has written them: line texts,
// records deepest first, depth table and lookup. The stop that would end Phase II's run (a line that
// fails to replay), or none.
LoadStop BuildLineIndex(const MasterWorkRec& work, LineIndex& index);

// In the loads below, a stop of the Line Master reader or of the index build gives the one-line
// error "NAME: " and the line that the interactive window would show last (NAME: the file, or the
// files joined by ", "); other failures give an error line of their own.

// The index of a Line Master or, through readList, of an opening list. False with a one-line error
// when the file cannot be read, holds no entry, or a stop ends the load.
bool LoadMasterIndex(std::string_view fileName, const OpeningListReader& readList, LineIndex& index,
                     std::string& error);

// The index of several masters merged in the order given; an entry whose moves repeat those of an
// entry of an earlier master is left out. Over the index's kMaxMasterEntries lines, the lists merged
// whole are reduced as one long list is (ReduceMasterLines), and so is a single list; leftOut, when
// given, receives the number of entries that the reduction left out.
bool LoadMasterIndex(const std::vector<std::string>& fileNames, const OpeningListReader& readList,
                     LineIndex& index, std::string& error, std::size_t* leftOut = nullptr);

// The index of an opening list in memory that readList reads, named name in the errors. Nothing when
// readList does not read the content; else true, or false with a one-line error.
std::optional<bool> LoadListIndex(std::string_view name, std::string_view content,
                                  const OpeningListReader& readList, LineIndex& index, std::string& error);

// The reader of the importer's lists with their codes in the given form (whole: B12a as the list
// writes it).
OpeningListReader ListReaderOf(CodeForm form);

// The lines of the position rule from one master: every entry of an opening list, read whole (no
// limit on their number), or the lines of a Line Master as Phase II indexes it. False with a one-line
// error when the file cannot be read, holds no entry, or a stop ends the load.
bool ReadPositionLines(const std::string& fileName, CodeForm form, std::vector<OpeningLine>& lines,
                       std::string& error);

// True when the folder (the working folder when empty) holds Kelmarix.NX1 or Kelmarix.NX2.
bool HasIndexFiles(std::string_view folder);

// The loads above for a front-end that names its files: a missing folder or an unreadable file is an
// error of its own, and a stop gives the folder's or the file's name before its line ("DIR: reason").
// The index files of a folder (the working folder when empty).
bool LoadFolderIndex(std::string_view folder, LineIndex& index, std::string& error);
// A Line Master or, through readList, an opening list; the file must be readable and not a folder.
bool LoadMasterFileIndex(std::string_view fileName, const OpeningListReader& readList, LineIndex& index,
                         std::string& error);
// Several masters merged in the order given, as LoadMasterIndex merges them.
bool LoadMasterFileIndex(const std::vector<std::string>& fileNames, const OpeningListReader& readList,
                         LineIndex& index, std::string& error);
// The lines of the position rule from several masters, each read by ReadPositionLines, merged in the
// order given: a line repeating the moves of a line before it is left out.
bool LoadPositionLines(const std::vector<std::string>& fileNames, CodeForm form,
                       std::vector<OpeningLine>& lines, std::string& error);

}  // namespace kelmarix
