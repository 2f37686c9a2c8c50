// Report.cpp
#include "stream/Report.h"

#include "base/Json.h"
#include "classify/CodeAssignment.h"
#include "pgn/GameFile.h"
#include "pgn/SetUpPosition.h"

namespace kelmarix {
namespace {

constexpr std::size_t kCodeAgreementChars = 3;
constexpr std::string_view kNoMovesText = "No moves";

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
        case GameStatus::Variant:
            return "not standard chess";
    }
    return {};
}

std::string_view ReportStatusText(ReportStatus status) {
    switch (status) {
        case ReportStatus::Added:
            return "added";
        case ReportStatus::Changed:
            return "changed";
        case ReportStatus::Kept:
            return "kept";
        case ReportStatus::KeptDiffers:
            return "kept-differs";
        case ReportStatus::NoMatch:
            return "no-match";
        case ReportStatus::NoMoves:
            return "no-moves";
        case ReportStatus::SetUpPosition:
            return "set-up-position";
        case ReportStatus::Variant:
            return "variant";
        case ReportStatus::Error:
            break;
    }
    return "error";
}

ReportStatus ReportStatusOf(const GameOutcome& outcome) {
    switch (outcome.Status) {
        case GameStatus::Matched:
        case GameStatus::NoCode:
            if (outcome.Code == CodeChange::Added) return ReportStatus::Added;
            if (outcome.Code == CodeChange::Changed) return ReportStatus::Changed;
            return outcome.KeptDiffers ? ReportStatus::KeptDiffers : ReportStatus::Kept;
        case GameStatus::NoMatch:
            return ReportStatus::NoMatch;
        case GameStatus::SetUpPosition:
            return ReportStatus::SetUpPosition;
        case GameStatus::Variant:
            return ReportStatus::Variant;
        case GameStatus::NoMoveOne:
            return outcome.MovesAbsent ? ReportStatus::NoMoves : ReportStatus::Error;
        case GameStatus::ReplayError:
            return outcome.Reason == kNoMovesText ? ReportStatus::NoMoves : ReportStatus::Error;
        case GameStatus::BadHeaders:
        case GameStatus::NotTerminated:
        case GameStatus::TooLong:
            break;
    }
    return ReportStatus::Error;
}

std::string ReportTagValue(std::string_view text, std::size_t prefixAt, std::string_view prefix,
                           std::string_view asRead) {
    if (prefixAt == std::string_view::npos) return std::string(asRead);
    std::string value;
    for (std::size_t i = prefixAt + prefix.size(); i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            if (value.size() > kMaxOpeningChars) value.resize(kMaxOpeningChars);
            return value;
        }
        if (c == '\r' || c == '\n' || c == '\0') break;
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) c = text[++i];
        value.push_back(c);
    }
    return std::string(asRead);
}

std::string_view ReportHeader() {
    return "File\tGame\tWhite\tBlack\tOldCode\tNewCode\tOpening\tMoves\tPly\tStatus\tMessage\n";
}

namespace {

std::string ErrorMessage(const GameOutcome& outcome) {
    return ReportStatusOf(outcome) == ReportStatus::Error ? StatusText(outcome) : std::string();
}

bool HasLine(const GameOutcome& outcome) {
    return outcome.Line > 0;
}

}  // namespace

void AppendReportRow(const GameOutcome& outcome, std::string_view file, std::string& out) {
    const auto field = [&out](std::string_view text) {
        // Game texts hold no tab or line end; a file name or a set-up position's reason might.
        for (const char c : text) out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
        out.push_back('\t');
    };
    field(file);
    field(Decimal(outcome.GameInFile));
    field(outcome.White);
    field(outcome.Black);
    field(outcome.OldCode);
    field(outcome.NewCode);
    field(outcome.Opening);
    field(outcome.LineMoves);
    field(HasLine(outcome) ? Decimal(outcome.Ply) : "");
    field(ReportStatusText(ReportStatusOf(outcome)));
    field(ErrorMessage(outcome));
    out.back() = '\n';
}

void AppendReportObject(const GameOutcome& outcome, std::string_view file, std::string& out) {
    JsonObject object;
    object.Add("file", file)
        .Add("game", outcome.GameInFile)
        .Add("white", outcome.White)
        .Add("black", outcome.Black)
        .Add("old_code", outcome.OldCode)
        .Add("new_code", outcome.NewCode)
        .Add("opening", outcome.Opening)
        .Add("moves", outcome.LineMoves);
    if (HasLine(outcome)) {
        object.Add("ply", outcome.Ply);
    } else {
        object.AddRaw("ply", "null");
    }
    object.Add("status", ReportStatusText(ReportStatusOf(outcome)));
    const std::string message = ErrorMessage(outcome);
    if (message.empty()) {
        object.AddRaw("message", "null");
    } else {
        object.Add("message", message);
    }
    out += object.Text();
    out += '\n';
}

void BatchTally::Count(const GameOutcome& outcome) {
    ++Games;
    const ReportStatus status = ReportStatusOf(outcome);
    switch (status) {
        case ReportStatus::Added:
        case ReportStatus::Changed:
        case ReportStatus::Kept:
        case ReportStatus::KeptDiffers:
            ++Classified;
            if (status == ReportStatus::Added) ++Added;
            if (status == ReportStatus::Changed) ++Changed;
            if (status == ReportStatus::Kept || status == ReportStatus::KeptDiffers) ++Kept;
            if (!outcome.OldCode.empty()) {
                ++WithOldCode;
                if (outcome.OldCode.substr(0, kCodeAgreementChars) ==
                    std::string_view(outcome.NewCode).substr(0, kCodeAgreementChars)) {
                    ++Agreeing;
                }
            }
            break;
        case ReportStatus::NoMatch:
            ++NoMatch;
            break;
        case ReportStatus::NoMoves:
            ++NoMoves;
            break;
        case ReportStatus::SetUpPosition:
            ++SetUpPosition;
            break;
        case ReportStatus::Variant:
            ++Variants;
            break;
        case ReportStatus::Error:
            ++Errors;
            break;
    }
}

void BatchTally::Add(const BatchTally& other) {
    Games += other.Games;
    Classified += other.Classified;
    NoMatch += other.NoMatch;
    SetUpPosition += other.SetUpPosition;
    NoMoves += other.NoMoves;
    Variants += other.Variants;
    Errors += other.Errors;
    Kept += other.Kept;
    Changed += other.Changed;
    Added += other.Added;
    WithOldCode += other.WithOldCode;
    Agreeing += other.Agreeing;
    LineErrors += other.LineErrors;
}

}  // namespace kelmarix
