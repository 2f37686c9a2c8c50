// GameClassifier.cpp
#include "batch/GameClassifier.h"

#include <algorithm>

#include "console/MiscUnit.h"
#include "pgn/SetUpPosition.h"

namespace kelmarix {
namespace {

constexpr std::string_view kWhitePrefix = "[White \"";
constexpr std::string_view kBlackPrefix = "[Black \"";

}  // namespace

GameClassifier::GameClassifier(const LineIndex& index, const BatchSettings& settings, int plyLimit)
    : index_(index),
      settings_(settings),
      reporter_(console_),
      board_(reporter_),
      matcher_(index),
      replay_(std::make_unique<GameReplay>(plyLimit)) {}

GameOutcome GameClassifier::Classify(const RawPiece& piece, std::uint64_t gameNumber, std::string& out) {
    GameOutcome outcome;
    outcome.GameNumber = gameNumber;
    const std::string_view raw = piece.bytes;
    if (piece.kind == PieceKind::LongGameStart) {
        outcome.Status = GameStatus::TooLong;
        out.append(raw);
        return outcome;
    }
    edits_ = TagEdits{};
    BuildGameText(raw, piece.kind == PieceKind::Game, game_.GameText, lines_, terminatorLength_);
    const std::string& text = game_.GameText;
    outcome.White = GetTagValue(text, kWhitePrefix);
    outcome.Black = GetTagValue(text, kBlackPrefix);

    const int movesStart = FindMoveOne(text);
    if (piece.kind != PieceKind::Game || movesStart < 0) {
        outcome.Status = piece.kind != PieceKind::Game ? GameStatus::NotTerminated : GameStatus::NoMoveOne;
        out.append(raw);
        return outcome;
    }
    movesStart_ = static_cast<std::size_t>(movesStart);
    const std::ptrdiff_t movesLength =
        static_cast<std::ptrdiff_t>(text.size()) - movesStart - terminatorLength_ - 1;
    movesLength_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(movesLength, 0));

    if (StartsFromSetUpPosition(std::string_view(text).substr(0, movesStart_))) {
        outcome.Status = GameStatus::SetUpPosition;
        out.append(raw);
        return outcome;
    }
    if (!replay_->Replay(console_, board_, text, movesStart_, movesLength_)) {
        outcome.Status = GameStatus::ReplayError;
        outcome.Reason = replay_->ErrorText();
        out.append(raw);
        return outcome;
    }
    matcher_.MatchGame(replay_->Positions(), result_);
    for (const MatchEvent& event : result_.events) {
        if (event.kind == MatchEvent::Kind::LineError) ++lineErrors_;
    }
    if (!result_.found) {
        outcome.Status = GameStatus::NoMatch;
        out.append(raw);
        return outcome;
    }
    outcome.Status = GameStatus::Matched;
    outcome.Line = result_.currentLine;
    outcome.Ply = result_.ply;
    Assign(raw, outcome, out);
    return outcome;
}

// The codes read as the review reads them, and assigned as Phase III assigns them; each game on its
// own, so that headers found wanting in one game stop nothing in the next.
void GameClassifier::Assign(std::string_view raw, GameOutcome& outcome, std::string& out) {
    const std::string& text = game_.GameText;
    const AssignOptions options = settings_.Options;
    GetOldCodes(text, settings_.CodeTag, settings_.OpeningTag, options, assign_, review_, codes_);
    GetNewCodes(index_.LineText(result_.currentLine), options.I, codes_);
    const std::string oldValue = GetTagValue(text, assign_.CodeTagPrefix);
    outcome.OldCode = Tidied(codes_.OldCode);

    if (options.X || options.Y) {
        assign_.BadHeaders = false;
        const AssignOutcome assigned = AssignCodes(text, codes_, options, assign_, edits_);
        if (assigned == AssignOutcome::NoCode) outcome.Status = GameStatus::NoCode;
        if (assigned == AssignOutcome::BadHeaders) outcome.Status = GameStatus::BadHeaders;
        const std::string_view fault = AssignFaultText(assigned);
        if (!fault.empty()) fault_ = "Terminating Error: " + std::string(fault);
    }
    outcome.NewCode = Tidied(codes_.NewCode);
    ApplyTagEditsToBytes(raw, lines_, text, edits_, out);
    const std::string& newValue = edits_.Edits.empty() ? oldValue : edits_.CodeValue;
    if (newValue == oldValue) {
        outcome.Code = CodeChange::Kept;
    } else {
        outcome.Code = Tidied(oldValue).empty() ? CodeChange::Added : CodeChange::Changed;
    }
}

}  // namespace kelmarix
