// GameOutputs.cpp
#include "batch/GameOutputs.h"

#include <cerrno>
#include <filesystem>

namespace kelmarix {

GameOutputs::GameOutputs(GameOutputSettings settings) : settings_(std::move(settings)) {}

int GameOutputs::Game(const GameOutcome& outcome, std::string_view bytes) {
    if (settings_.Stats) {
        stats_.Add({settings_.Key == StatsKey::Code ? outcome.FinalCode : outcome.FinalOpening,
                    outcome.Result, outcome.WhiteElo, outcome.BlackElo, outcome.Date});
    }
    bool selected = true;
    if (settings_.Selection) selected = settings_.Selection->Contains(outcome.FinalCode) != settings_.Exclude;
    lastToOutput_ = selected && settings_.Output != nullptr;
    lastFile_ = nullptr;
    if (selected && !settings_.SplitFolder.empty()) {
        const std::string name = SplitFileName(outcome.FinalCode, settings_.Split);
        std::unique_ptr<FileReplacement>& file = files_[name];
        if (!file) {
            file = std::make_unique<FileReplacement>(
                (std::filesystem::path(settings_.SplitFolder) / name).string());
            if (const int code = file->Open(); code != 0) return code;
        }
        lastFile_ = file.get();
    }
    if (selected) ++written_;
    return Route(bytes);
}

int GameOutputs::Continuation(std::string_view bytes) {
    return Route(bytes);
}

int GameOutputs::Between(std::string_view bytes) {
    if (settings_.Selection || settings_.Output == nullptr) return 0;
    return settings_.Output->Write(bytes);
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
