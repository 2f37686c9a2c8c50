// GameOutputs.cpp
#include "batch/GameOutputs.h"

#include <cerrno>
#include <filesystem>

namespace kelmarix {

// Routes each classified game to the output, to a split file or to both, and gathers the opening
// statistics. Prepare is const and decides from the outcome alone, leaving its decision in the
// RoutedGame and its counts in the caller's statistics, which AddStats merges later. Game then
// follows that decision and remembers the destination, so that Continuation can send further bytes
// of the same game there. A non-zero code from an open or a write is handed back at once.
GameOutputs::GameOutputs(GameOutputSettings settings) : settings_(std::move(settings)) {}

void GameOutputs::Prepare(const GameOutcome& outcome, RoutedGame& routed, OpeningStats& stats) const {
    if (settings_.Stats) {
        std::string listName;
        if (outcome.FinalOpening.empty() && outcome.KeptDiffers && settings_.Names != nullptr)
            listName = settings_.Names->NameOf(outcome.FinalCode);
        const std::string_view name = listName.empty() ? outcome.FinalOpening : listName;
        // Per name, the name is the key already.
        const bool byCode = settings_.Key == StatsKey::Code;
        stats.Add({byCode ? outcome.FinalCode : name, byCode ? name : std::string_view(), outcome.Result,
                   outcome.WhiteElo, outcome.BlackElo, outcome.Date});
    }
    routed.Selected =
        !settings_.Selection || settings_.Selection->Contains(outcome.FinalCode) != settings_.Exclude;
    routed.SplitFile.clear();
    if (routed.Selected && !settings_.SplitFolder.empty()) {
        routed.SplitFile = SplitFileName(outcome.FinalCode, settings_.Split);
    }
}

int GameOutputs::Game(const RoutedGame& routed, std::string_view bytes) {
    lastToOutput_ = routed.Selected && settings_.Output != nullptr;
    lastFile_ = nullptr;
    if (!routed.SplitFile.empty()) {
        auto found = files_.find(routed.SplitFile);
        if (found == files_.end()) {
            found = files_.emplace(routed.SplitFile, nullptr).first;
            found->second = std::make_unique<FileReplacement>(
                (std::filesystem::path(settings_.SplitFolder) / routed.SplitFile).string());
            if (const int code = found->second->Open(); code != 0) return code;
            if (settings_.Opened && !settings_.Opened(*found->second, refusal_)) return EEXIST;
        }
        lastFile_ = found->second.get();
    }
    if (routed.Selected) ++written_;
    return Route(bytes);
}

int GameOutputs::Continuation(std::string_view bytes) {
    return Route(bytes);
}

int GameOutputs::Between(std::string_view bytes) {
    if (settings_.Selection) return 0;
    if (settings_.Output != nullptr) {
        if (const int code = settings_.Output->Write(bytes); code != 0) return code;
    }
    if (lastFile_ != nullptr) return lastFile_->Write(bytes);
    return 0;
}

int GameOutputs::Route(std::string_view bytes) {
    if (lastToOutput_) {
        if (const int code = settings_.Output->Write(bytes); code != 0) return code;
    }
    if (lastFile_ != nullptr) return lastFile_->Write(bytes);
    return 0;
}

std::vector<FileReplacement*> GameOutputs::SplitFiles() const {
    std::vector<FileReplacement*> files;
    for (const auto& [name, file] : files_) files.push_back(file.get());
    return files;
}

}  // namespace kelmarix
