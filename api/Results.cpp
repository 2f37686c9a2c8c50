// Results.cpp
#include "api/Results.h"

#include "batch/ClassifyCommand.h"
#include "index/IndexFiles.h"

namespace kelmarix::detail {

namespace {

void CheckTag(std::string_view what, const std::string& name) {
    if (!ValidTagName(name)) throw Error(TagNameError(what, name));
}

Status StatusOf(GameStatus status) {
    switch (status) {
        case GameStatus::Matched:
            return Status::Matched;
        case GameStatus::NoCode:
            return Status::NoCode;
        case GameStatus::BadHeaders:
            return Status::BadHeaders;
        case GameStatus::NoMatch:
            return Status::NoMatch;
        case GameStatus::SetUpPosition:
            return Status::SetUpPosition;
        case GameStatus::ReplayError:
            return Status::ReplayError;
        case GameStatus::NoMoveOne:
            return Status::NoMoveOne;
        case GameStatus::NotTerminated:
            return Status::NotTerminated;
        case GameStatus::TooLong:
            return Status::TooLong;
    }
    return Status::NoMatch;
}

Change ChangeOf(CodeChange change) {
    switch (change) {
        case CodeChange::None:
            return Change::None;
        case CodeChange::Kept:
            return Change::Kept;
        case CodeChange::Changed:
            return Change::Changed;
        case CodeChange::Added:
            return Change::Added;
    }
    return Change::None;
}

// The moves of an index line ("e4 e5 Nf3") with move numbers ("1.e4 e5 2.Nf3").
std::string NumberedMoves(std::string_view moves) {
    std::string numbered;
    int ply = 0;
    std::size_t at = 0;
    while (at < moves.size()) {
        const std::size_t start = moves.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        std::size_t end = moves.find(' ', start);
        if (end == std::string_view::npos) end = moves.size();
        if (!numbered.empty()) numbered += ' ';
        if (ply % 2 == 0) numbered += std::to_string(ply / 2 + 1) + ".";
        numbered.append(moves.substr(start, end - start));
        ++ply;
        at = end;
    }
    return numbered;
}

}  // namespace

BatchSettings SettingsOf(const Options& options) {
    CheckTag("the code tag", options.codeTag);
    CheckTag("the opening tag", options.openingTag);
    if (options.codeTag == options.openingTag)
        throw Error("the code tag and the opening tag cannot be the same tag");
    if (options.variationTags) {
        CheckTag("the variation tag", options.variationTag);
        CheckTag("the sub-variation tag", options.subVariationTag);
    }
    BatchSettings settings;
    settings.Options.X = options.assign == AssignMode::Missing || options.assign == AssignMode::Fill;
    settings.Options.Y = options.assign == AssignMode::Always;
    settings.ConsistentNames = options.assign == AssignMode::Missing;
    settings.VariationTags = options.variationTags;
    settings.VariationTag = options.variationTag;
    settings.SubVariationTag = options.subVariationTag;
    settings.Options.D = options.opening;
    settings.Options.I = options.ignoreLineCodes;
    settings.CodeTag = options.codeTag;
    settings.OpeningTag = options.openingTag;
    return settings;
}

Result ResultOf(const LineIndex& index, const BatchSettings& settings, GameOutcome&& outcome,
                std::string_view bytes, bool withText) {
    Result result;
    result.game = outcome.GameNumber;
    result.status = StatusOf(outcome.Status);
    result.statusText = StatusText(outcome);
    result.ply = outcome.Ply;
    result.lineNumber = outcome.Line;
    result.oldCode = std::move(outcome.OldCode);
    result.change = ChangeOf(outcome.Code);
    result.white = std::move(outcome.White);
    result.black = std::move(outcome.Black);
    if (outcome.Line > 0) {
        const std::string& lineText = index.LineText(outcome.Line);
        GameCodes codes;
        GetNewCodes(lineText, settings.Options.I, codes);
        result.code = std::move(codes.NewCode);
        result.name = std::move(codes.NewOpening);
        result.line = NumberedMoves(IndexLineMoves(lineText));
    }
    if (withText) result.text = std::string(bytes);
    return result;
}

}  // namespace kelmarix::detail
