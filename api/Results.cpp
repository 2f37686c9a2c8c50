// Results.cpp
#include "api/Results.h"

#include <string>
#include <utility>

#include "chess/Board.h"
#include "classify/CodeAssignment.h"
#include "classify/OptionTable.h"

namespace kelmarix::detail {

namespace {

// Translates between the public API types and those of the batch classifier, in both directions.
// SettingsOf checks the options before it fills the settings, so a bad option throws Error before
// a game is classified, and for the position rule it also has the index make its positions.
// ResultOf goes the other way after a game: it maps the enums and moves the strings out of the
// outcome.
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
        case GameStatus::Variant:
            return Status::Variant;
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

}  // namespace

void CheckOptions(const Options& options) {
    if (const OptionSpec& maxPlies = OptionNamed("max-plies"); !CountValid(maxPlies, options.maxPlies))
        throw Error(OptionValueError(maxPlies, maxPlies.library, std::to_string(options.maxPlies)));
    CheckTag("the code tag", options.codeTag);
    CheckTag("the opening tag", options.openingTag);
    if (options.codeTag == options.openingTag)
        throw Error("the code tag and the opening tag cannot be the same tag");
    if (options.variationTags) {
        CheckTag("the variation tag", options.variationTag);
        CheckTag("the sub-variation tag", options.subVariationTag);
    }
}

BatchSettings SettingsOf(const Options& options, const IndexData& index) {
    CheckOptions(options);
    BatchSettings settings;
    settings.Options.X = options.assign == AssignMode::Missing || options.assign == AssignMode::Fill;
    settings.Options.Y = options.assign == AssignMode::Always;
    settings.ConsistentNames = options.assign == AssignMode::Missing;
    settings.VariationTags = options.variationTags;
    settings.VariationTag = options.variationTag;
    settings.SubVariationTag = options.subVariationTag;
    if (options.match == Matching::Position) {
        settings.Match = MatchRule::Position;
        settings.Positions = &index.Positions();
        settings.MaxPlies = options.maxPlies;
    }
    settings.Options.D = options.opening;
    settings.Options.I = options.ignoreLineCodes;
    settings.CodeTag = options.codeTag;
    settings.OpeningTag = options.openingTag;
    return settings;
}

namespace {

// The result of both forms of ResultOf: the outcome's texts are moved from an outcome given to spare,
// and copied from one that is only lent (the other texts of an outcome are not copied at all).
template <class Outcome>
Result MakeResult(Outcome&& outcome, std::string_view bytes, bool withText, const Options& options,
                  const IndexData& index) {
    Result result;
    result.game = outcome.GameNumber;
    result.status = StatusOf(outcome.Status);
    result.statusText = StatusText(outcome);
    result.ply = outcome.Ply;
    // Under the position rule the outcome's line is an entry of the rule's lists.
    if (options.match == Matching::Position && outcome.Line > 0) {
        result.entry = outcome.Line;
        result.lineNumber = index.IndexLineOfEntry(outcome.Line);
    } else {
        result.lineNumber = outcome.Line;
    }
    result.oldCode = std::forward<Outcome>(outcome).OldCode;
    result.change = ChangeOf(outcome.Code);
    result.white = std::forward<Outcome>(outcome).White;
    result.black = std::forward<Outcome>(outcome).Black;
    if (outcome.Line > 0) {
        result.code = std::forward<Outcome>(outcome).NewCode;
        result.name = std::forward<Outcome>(outcome).Opening;
        result.line = std::forward<Outcome>(outcome).LineMoves;
    }
    if (withText) result.text = std::string(bytes);
    return result;
}

}  // namespace

Result ResultOf(GameOutcome&& outcome, std::string_view bytes, bool withText, const Options& options,
                const IndexData& index) {
    return MakeResult(std::move(outcome), bytes, withText, options, index);
}

Result ResultOf(const GameOutcome& outcome, std::string_view bytes, bool withText, const Options& options,
                const IndexData& index) {
    return MakeResult(outcome, bytes, withText, options, index);
}

}  // namespace kelmarix::detail
