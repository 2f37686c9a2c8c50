// GameOutputs.h
// Where kelmarix-classify puts each classified game: the output (all games, or only those whose code
// is in a selection or outside it), one file per code, letter or volume in a split folder, and the
// opening statistics. Games arrive in input order; every game goes to exactly one split file, byte
// for byte as the output has it. Text between games goes to the output while every game does, and then
// to the split file of the game before it too, so that a split file holds its games as the output does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classify/CodeNames.h"
#include "classify/CodeSelection.h"
#include "classify/SplitNaming.h"
#include "files/FileReplacement.h"
#include "stats/OpeningStats.h"
#include "stream/BatchRunner.h"

namespace kelmarix {

struct GameOutputSettings {
    ByteSink* Output = nullptr;  // none: the games go to the split files alone
    std::optional<CodeSelection> Selection;
    bool Exclude = false;     // the games outside the selection instead
    std::string SplitFolder;  // empty: no split
    SplitBy Split = SplitBy::Code;
    bool Stats = false;
    StatsKey Key = StatsKey::Code;
    // The index's names of its codes, complete before the first game: a game that keeps a code
    // differing from its line's, without a name of its own, counts under its code's name.
    const CodeNames* Names = nullptr;
    // Asked of each split file once it is open, before a byte goes to it: false with the reason
    // refuses it, and the run ends.
    std::function<bool(const FileReplacement& file, std::string& refusal)> Opened;
};

class GameOutputs : public GameRouter {
  public:
    explicit GameOutputs(GameOutputSettings settings);

    void Prepare(const GameOutcome& outcome, RoutedGame& routed, OpeningStats& stats) const override;
    void AddStats(const OpeningStats& stats) override { stats_.Add(stats); }
    int Game(const RoutedGame& routed, std::string_view bytes) override;
    int Continuation(std::string_view bytes) override;
    int Between(std::string_view bytes) override;

    // The split files written so far, to be committed with the run's other files.
    std::vector<FileReplacement*> SplitFiles() const;
    std::vector<StatsRow> StatsRows() const { return stats_.Rows(); }
    std::uint64_t GamesWritten() const { return written_; }
    std::size_t SplitFileCount() const { return files_.size(); }
    bool WroteSplitFile(std::string_view name) const { return files_.contains(name); }
    // Why a split file was refused (see GameOutputSettings::Opened); empty when none was.
    const std::string& Refusal() const { return refusal_; }

  private:
    int Route(std::string_view bytes);

    GameOutputSettings settings_;
    std::map<std::string, std::unique_ptr<FileReplacement>, std::less<>> files_;
    OpeningStats stats_;
    // Where the last game went: the output and/or a split file.
    bool lastToOutput_ = true;
    FileReplacement* lastFile_ = nullptr;
    std::uint64_t written_ = 0;
    std::string refusal_;
};

}  // namespace kelmarix
