// ImportedIndex.h
// The lines of an import indexed as the index build indexes a Line Master, and matched as
// classification matches games, so that the importer can ask which code a game would get once some
// lines are left out. Each line is replayed once for its index line and record; every question then
// builds the index of the lines kept (in the record order of Kelmarix.NX2) and runs the matcher.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Fault.h"
#include "classify/LineIndex.h"
#include "convert/EcoImport.h"
#include "index/IndexFiles.h"

namespace kelmarix {

class ImportedIndex {
  public:
    explicit ImportedIndex(const std::vector<MasterLine>& lines);

    // For each probe (an index into the lines), the code that a game made of the probe's own moves
    // gets from the lines marked in kept: the first three characters of the matched line's head, or
    // the empty text when no kept line matches. Once an internal fault has been met, every code is
    // the empty text.
    std::vector<std::string> CodesFor(const std::vector<bool>& kept, const std::vector<int>& probes);

    // The index of the lines marked in kept, exactly as the index build makes it of their entries
    // in memory (BuildLineIndex: every kept line numbered in order, the records in Kelmarix.NX2's
    // order, with their positions). Nothing when the build would not give it so: a kept line that
    // does not replay, a line text longer than the index files keep, no line or too many. The last
    // thing to ask: the texts of the lines may move into the index.
    std::optional<LineIndex> KeptIndex(const std::vector<bool>& kept);

    // The internal fault met in a replay, which makes every answer void.
    const Fault& LastFault() const { return fault_; }

  private:
    // The index of the kept lines: line k of Kelmarix.NX1 is the k-th kept line, the records in the
    // order the index build sorts them into; the line texts only when asked for, since the matching
    // needs none. lineOf[k - 1] is the import's index of line k.
    void BuildKeptIndex(const std::vector<bool>& kept, bool withTexts, LineIndex& index,
                        std::vector<int>& lineOf);

    struct IndexedLine {
        std::string text;  // the Kelmarix.NX1 line
        LineRecord record;
        bool indexed = false;  // false when the line does not replay (the index build would stop)
    };

    const std::vector<MasterLine>& lines_;
    std::vector<IndexedLine> indexed_;
    LinePositionStore positions_;  // of every line's index line text, in the order of indexed_
    Fault fault_;
    // The index of the last question, without line texts, and the lines it was asked of.
    std::vector<bool> lastKept_;
    LineIndex lastIndex_;
    std::vector<int> lastLineOf_;
    std::vector<LineRecord> numbered_;  // the kept lines' records before their sort
};

}  // namespace kelmarix
