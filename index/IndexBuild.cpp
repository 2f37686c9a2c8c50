// IndexBuild.cpp
#include "index/IndexBuild.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ErrorReporter.h"
#include "base/MiscUnit.h"
#include "base/WorkShares.h"
#include "chess/Board.h"
#include "console/Prompts.h"
#include "console/Termination.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"
#include "pgn/MoveText.h"

namespace kelmarix {
namespace {

constexpr std::size_t kLinesPerReplayShare = 512;
constexpr std::size_t kMaxReplayShares = 8;

// The two files of a build, each written beside the file it replaces. Whatever has not been put in
// place when the build ends, also when it ends the run, is removed again.
struct BuildFiles {
    FileReplacement text{std::string(kIndexTextFile)};
    FileReplacement records{std::string(kIndexRecordFile)};

    // Completes both files, then renames both to their final names with the folder locked, so that a
    // reader holding the lock never sees one file of this build beside one of another. Should the
    // second rename fail, the first is put back; should that fail too, the new first file is removed,
    // so that no mismatched pair is left for classification.
    bool PutInPlace() {
        int renamed = 0;
        if (CommitTogether({&text, &records}, &renamed) == 0) return true;
        if (renamed == 1) DeleteFile(text.Destination());
        return false;
    }
};

[[noreturn]] void CannotOpenIndexText(Console& console) {
    Beep(console);
    console.NewLine();
    console.Write(" Could not open ");
    console.Write(kIndexTextFile);
    console.NewLine();
    EndProgram(console, 0);
}

}  // namespace

void SortLineRecords(int lo, int hi, std::span<LineRecord*> table) {
    const auto at = [&table](int k) -> LineRecord*& { return table[k - 1]; };
    int i = lo;
    int j = hi;
    const int16_t pivot = at((lo + hi) / 2)->Depth;
    do {
        while (at(i)->Depth > pivot) ++i;
        while (pivot > at(j)->Depth) --j;
        if (i <= j) {
            std::swap(at(i), at(j));
            ++i;
            --j;
        }
    } while (j > i);
    if (lo < j) SortLineRecords(lo, j, table);
    if (i < hi) SortLineRecords(i, hi, table);
}

LoadStop BuildLineRecords(const MasterWorkRec& work, std::vector<std::string>& lineTexts,
                          std::vector<LineRecord>& sorted, const std::function<void()>& progressDot) {
    const std::size_t count = static_cast<std::size_t>(std::max<int16_t>(work.EntryCount, 0));
    std::vector<LineRecord> records(count);
    std::vector<std::string> texts(count);
    std::vector<LoadStop> stops(count);
    // Each line is replayed from the initial position on its own, so the lines are replayed over a
    // few threads, each with a board and a buffer of its own; the first stop in entry order counts.
    const std::size_t shares = ShareCount(count, kLinesPerReplayShare, kMaxReplayShares);
    RunShares(count, shares, [&](std::size_t, std::size_t from, std::size_t to) {
        ReplayRec rec;
        rec.PlyLimit = kIndexedPlies;
        rec.OptionText = kIndexReplayOptions;
        const auto buffer = std::make_unique<char[]>(kIndexWorkCapacity);
        rec.WorkText = buffer.get();
        rec.WorkCapacity = kIndexWorkCapacity;
        ErrorReporter reporter;
        Board board(reporter);
        for (std::size_t k = from; k < to; ++k) {
            const MasterEntry& entry = work.Entries[k];
            LineRecord& record = records[k];
            rec.HashTable = record.Hashes.data();
            if (!ReplayMoveText(board, entry.EntryMoves, rec)) {
                stops[k] = rec.InternalFault
                               ? LoadStop::Terminated(rec.InternalFault.message)
                               : LoadStop::Ending(" Line #" + std::to_string(k + 1) + ": " + rec.ErrorText);
                return;
            }
            record.Depth = rec.PliesPlayed;
            record.LineNumber = static_cast<int16_t>(k + 1);
            texts[k] = IndexLine(rec.WorkText, entry.EntryHead);
        }
    });
    // The dots of the lines replayed before the first that stops.
    for (std::size_t k = 0; k < count; ++k) {
        if (stops[k]) return stops[k];
        if ((k + 1) % kLinesPerProgressDot == 0 && progressDot) progressDot();
    }
    lineTexts = std::move(texts);

    std::vector<LineRecord*> table(count);
    for (std::size_t k = 0; k < count; ++k) table[k] = &records[k];
    if (count > 0) SortLineRecords(1, static_cast<int>(count), table);
    sorted.clear();
    sorted.reserve(count);
    for (const LineRecord* record : table) sorted.push_back(*record);
    return {};
}

std::vector<LineRecord> BuildLineRecords(Console& console, const MasterWorkRec& work,
                                         std::vector<std::string>& lineTexts) {
    std::vector<LineRecord> records;
    const LoadStop stop = BuildLineRecords(work, lineTexts, records, [&] {
        console.Write(".");
        console.Flush();
    });
    if (stop) EndRun(console, stop);
    console.NewLine();
    return records;
}

void BuildIndex(Console& console, MasterWorkRec& work) {
    BuildFiles files;
    if (files.text.Open() != 0) CannotOpenIndexText(console);
    console.NewLine();
    console.Write(" indexing");
    console.Flush();
    std::vector<std::string> lineTexts;
    const std::vector<LineRecord> records = BuildLineRecords(console, work, lineTexts);
    int result = 0;
    for (const std::string& line : lineTexts) {
        if (result == 0) result = files.text.WriteLine(line);
    }
    if (result != 0 || files.text.Finish() != 0) Terminate(console, "write error 8265");

    console.NewLine();
    console.Write(" Sorting index");
    console.NewLine();
    console.Write(" Writing index");
    console.NewLine();

    if (files.records.Open() != 0) Terminate(console, "write error 8264");
    for (const LineRecord& record : records) {
        const LineRecordBytes bytes = EncodeLineRecord(record);
        const std::string_view block(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (files.records.Write(block) != 0) Terminate(console, "write error 8265");
    }
    if (!files.PutInPlace()) Terminate(console, "write error 8265");

    work.Entries.clear();
    work.Entries.shrink_to_fit();
    work.EntryCount = 0;
}

}  // namespace kelmarix
