// Report.cpp
#include "batch/Report.h"

#include "pgn/GameFile.h"
#include "pgn/SetUpPosition.h"

namespace kelmarix {
namespace {

constexpr std::size_t kCodeAgreementChars = 3;

std::string Decimal(std::uint64_t n) {
    return std::to_string(n);
}

}  // namespace

std::string StatusText(const GameOutcome& outcome) {
    switch (outcome.Status) {
        case GameStatus::Matched:
            return "matched";
        case GameStatus::NoCode:
            return "matched, no code to assign";
        case GameStatus::BadHeaders:
            return "matched, bad PGN headers";
        case GameStatus::NoMatch:
            return "no match";
        case GameStatus::SetUpPosition:
            return std::string(kSetUpPositionText);
        case GameStatus::ReplayError:
            return outcome.Reason;
        case GameStatus::NoMoveOne:
            return std::string(GameFailureText(GameFailure::NoMoveOne));
        case GameStatus::NotTerminated:
            return std::string(GameFailureText(GameFailure::NotTerminated));
        case GameStatus::TooLong:
            return "Game too long to classify";
    }
    return {};
}

std::string_view ReportHeader() {
    return "Game\tWhite\tBlack\tOldCode\tNewCode\tLine\tPly\tStatus\n";
}

void AppendReportRow(const GameOutcome& outcome, std::string& out) {
    const auto field = [&out](std::string_view text) {
        // Game texts hold no tab or line end; a value of a set-up position's reason neither.
        for (const char c : text) out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
        out.push_back('\t');
    };
    field(Decimal(outcome.GameNumber));
    field(outcome.White);
    field(outcome.Black);
    field(outcome.OldCode);
    field(outcome.NewCode);
    field(outcome.Line > 0 ? Decimal(outcome.Line) : "");
    field(outcome.Line > 0 ? Decimal(outcome.Ply) : "");
    field(StatusText(outcome));
    out.back() = '\n';
}

void BatchTally::Count(const GameOutcome& outcome) {
    ++Games;
    switch (outcome.Status) {
        case GameStatus::Matched:
        case GameStatus::NoCode:
        case GameStatus::BadHeaders:
            ++Classified;
            if (outcome.Code == CodeChange::Kept) ++Kept;
            if (outcome.Code == CodeChange::Changed) ++Changed;
            if (outcome.Code == CodeChange::Added) ++Added;
            if (!outcome.OldCode.empty()) {
                ++WithOldCode;
                if (outcome.OldCode.substr(0, kCodeAgreementChars) ==
                    std::string_view(outcome.NewCode).substr(0, kCodeAgreementChars)) {
                    ++Agreeing;
                }
            }
            break;
        case GameStatus::NoMatch:
            ++NoMatch;
            break;
        case GameStatus::SetUpPosition:
            ++SetUpPosition;
            break;
        case GameStatus::ReplayError:
        case GameStatus::NoMoveOne:
        case GameStatus::NotTerminated:
        case GameStatus::TooLong:
            ++Errors;
            break;
    }
}

void BatchTally::Add(const BatchTally& other) {
    Games += other.Games;
    Classified += other.Classified;
    NoMatch += other.NoMatch;
    SetUpPosition += other.SetUpPosition;
    Errors += other.Errors;
    Kept += other.Kept;
    Changed += other.Changed;
    Added += other.Added;
    WithOldCode += other.WithOldCode;
    Agreeing += other.Agreeing;
    LineErrors += other.LineErrors;
}

}  // namespace kelmarix
