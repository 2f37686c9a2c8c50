// BatchClassifier.cpp
#include "batch/BatchClassifier.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "chess/Fen.h"
#include "classify/OpeningName.h"
#include "classify/TagEdit.h"
#include "console/Json.h"
#include "console/MiscUnit.h"
#include "console/Termination.h"
#include "pgn/GameFile.h"
#include "pgn/SetUpPosition.h"

namespace kelmarix {
namespace {

constexpr std::string_view kWhitePrefix = "[White \"";
constexpr std::string_view kBlackPrefix = "[Black \"";
constexpr std::string_view kFenPrefix = "[FEN \"";
constexpr std::string_view kResultPrefix = "[Result \"";
constexpr std::string_view kWhiteEloPrefix = "[WhiteElo \"";
constexpr std::string_view kBlackEloPrefix = "[BlackElo \"";
constexpr std::string_view kDatePrefix = "[Date \"";
constexpr std::string_view kNoMovesText = "No moves";
constexpr std::size_t kCodeAgreementChars = 3;

// ---- Lines ----

// The end of the line that begins at from: the position of its line end (LF, CR LF, CR) and of the
// byte after it.
void FindLineEnd(std::string_view raw, std::size_t from, std::size_t& contentEnd, std::size_t& end) {
    std::size_t i = from;
    const char* data = raw.data();
    const std::size_t size = raw.size();
    while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
    contentEnd = i;
    if (i == size) {
        end = i;
    } else if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') {
        end = i + 2;
    } else {
        end = i + 1;
    }
}

// The content of a game text (up to its first zero byte) cut at its carriage returns; a carriage
// return at the very end closes the last line rather than opening an empty one.
void SplitGameText(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    text = text.substr(0, text.find('\0'));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\r', at);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
}

// The line in its game text form.
std::string GameTextLine(std::string_view raw) {
    std::string line(raw);
    TidyText(line);
    CloseUpGameLine(line);
    return line;
}

// For each character of the tidied form of raw, the bytes of raw it stands for: a blank stands for a
// whole run of blanks and tabs. False when raw does not tidy to tidied.
bool MapTidied(std::string_view raw, std::string_view tidied,
               std::vector<std::pair<std::size_t, std::size_t>>& map) {
    map.clear();
    std::size_t runStart = 0;
    bool pendingBlank = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == ' ' || c == '\t') {
            if (!pendingBlank && !map.empty()) runStart = i;
            pendingBlank = !map.empty();
            continue;
        }
        if (pendingBlank) {
            if (map.size() >= tidied.size() || tidied[map.size()] != ' ') return false;
            map.emplace_back(runStart, i);
            pendingBlank = false;
        }
        if (map.size() >= tidied.size() || tidied[map.size()] != c) return false;
        map.emplace_back(i, i + 1);
    }
    return map.size() == tidied.size();
}

// The line raw, whose game text form is before, changed so that its form becomes after: only the
// bytes between the parts that before and after share at their ends are replaced, so that the line
// keeps its layout. Where that cannot be done the line becomes after itself.
void AppendEditedLine(std::string_view raw, std::string_view before, std::string_view after,
                      std::string& out) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    const std::size_t maxSuffix = std::min(before.size(), after.size()) - prefix;
    while (suffix < maxSuffix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;

    std::vector<std::pair<std::size_t, std::size_t>> map;
    if (!before.empty() && MapTidied(raw, before, map)) {
        const std::size_t removed = before.size() - prefix - suffix;
        const std::size_t cut = prefix < before.size() ? map[prefix].first : map.back().second;
        const std::size_t resume = removed > 0 ? map[prefix + removed - 1].second : cut;
        std::string edited;
        edited.reserve(raw.size() + after.size());
        edited.append(raw.substr(0, cut));
        edited.append(after.substr(prefix, after.size() - prefix - suffix));
        edited.append(raw.substr(resume));
        if (GameTextLine(edited) == after) {
            out += edited;
            return;
        }
    }
    out.append(after);
}

std::string_view LineEndOf(std::string_view raw, const RawLine& line) {
    return raw.substr(line.contentEnd, line.end - line.contentEnd);
}

std::string Decimal(std::uint64_t n) {
    return std::to_string(n);
}

}  // namespace

// ---- Outcomes, report and tally ----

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
        case GameStatus::NoMoveOne:
            return ReportStatus::NoMoves;
        case GameStatus::ReplayError:
            return outcome.Reason == kNoMovesText ? ReportStatus::NoMoves : ReportStatus::Error;
        case GameStatus::BadHeaders:
        case GameStatus::NotTerminated:
        case GameStatus::TooLong:
            break;
    }
    return ReportStatus::Error;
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
        case GameStatus::NoMoveOne:
            ++NoMoves;
            break;
        case GameStatus::ReplayError:
            if (outcome.Reason == kNoMovesText) {
                ++NoMoves;
            } else {
                ++Errors;
            }
            break;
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
    NoMoves += other.NoMoves;
    Errors += other.Errors;
    Kept += other.Kept;
    Changed += other.Changed;
    Added += other.Added;
    WithOldCode += other.WithOldCode;
    Agreeing += other.Agreeing;
    LineErrors += other.LineErrors;
}

// ---- Carrying changes over into the bytes ----

namespace {

// One step from the lines of before to those of after.
struct LineStep {
    enum class Kind { Keep, Change, Add, Drop };
    Kind kind;
    std::size_t was = 0;  // the line of before (Keep, Change, Drop)
    std::size_t now = 0;  // the line of after (Keep, Change, Add)
};

constexpr std::size_t kMaxAlignCells = std::size_t{1} << 20;
constexpr int kChangeSameTag = 1;  // a changed line that keeps its first word (its tag name)
constexpr int kChangeOther = 3;
constexpr int kAddOrDrop = 2;

std::string_view FirstWord(std::string_view line) {
    return line.substr(0, line.find_first_of(" \""));
}

// The cheapest way from was to now by keeping equal lines, changing lines, adding and dropping them;
// a change that keeps the tag name costs least, so that a replaced value stays on its own line and a
// new tag becomes a line of its own. Lines that both share at their ends are kept without a search.
std::vector<LineStep> AlignLines(const std::vector<std::string_view>& was,
                                 const std::vector<std::string_view>& now) {
    using Kind = LineStep::Kind;
    std::size_t head = 0;
    while (head < was.size() && head < now.size() && was[head] == now[head]) ++head;
    std::size_t tail = 0;
    while (tail < was.size() - head && tail < now.size() - head &&
           was[was.size() - 1 - tail] == now[now.size() - 1 - tail]) {
        ++tail;
    }
    std::vector<LineStep> steps;
    for (std::size_t k = 0; k < head; ++k) steps.push_back({Kind::Keep, k, k});
    const std::size_t m = was.size() - head - tail;
    const std::size_t n = now.size() - head - tail;
    if ((m + 1) * (n + 1) <= kMaxAlignCells) {
        // cost[a][b]: from was[head + a..] to now[head + b..].
        std::vector<int> cost((m + 1) * (n + 1));
        const auto at = [n](std::size_t a, std::size_t b) { return a * (n + 1) + b; };
        const auto change = [&](std::size_t a, std::size_t b) {
            const std::string_view x = was[head + a];
            const std::string_view y = now[head + b];
            if (x == y) return 0;
            return FirstWord(x) == FirstWord(y) ? kChangeSameTag : kChangeOther;
        };
        for (std::size_t a = m + 1; a-- > 0;) {
            for (std::size_t b = n + 1; b-- > 0;) {
                int best = 0;
                if (a == m && b == n) {
                    best = 0;
                } else if (a == m) {
                    best = cost[at(a, b + 1)] + kAddOrDrop;
                } else if (b == n) {
                    best = cost[at(a + 1, b)] + kAddOrDrop;
                } else {
                    best = std::min({cost[at(a + 1, b + 1)] + change(a, b), cost[at(a, b + 1)] + kAddOrDrop,
                                     cost[at(a + 1, b)] + kAddOrDrop});
                }
                cost[at(a, b)] = best;
            }
        }
        std::size_t a = 0;
        std::size_t b = 0;
        while (a < m || b < n) {
            if (a < m && b < n && cost[at(a, b)] == cost[at(a + 1, b + 1)] + change(a, b)) {
                steps.push_back({change(a, b) == 0 ? Kind::Keep : Kind::Change, head + a, head + b});
                ++a;
                ++b;
            } else if (b < n && cost[at(a, b)] == cost[at(a, b + 1)] + kAddOrDrop) {
                steps.push_back({Kind::Add, 0, head + b});
                ++b;
            } else {
                steps.push_back({Kind::Drop, head + a, 0});
                ++a;
            }
        }
    } else {
        // Too many lines between the ends for a search: line for line, the rest added or dropped.
        std::size_t k = 0;
        for (; k < m && k < n; ++k) steps.push_back({Kind::Change, head + k, head + k});
        for (std::size_t b = k; b < n; ++b) steps.push_back({Kind::Add, 0, head + b});
        for (std::size_t a = k; a < m; ++a) steps.push_back({Kind::Drop, head + a, 0});
    }
    for (std::size_t k = 0; k < tail; ++k) {
        steps.push_back({Kind::Keep, was.size() - tail + k, now.size() - tail + k});
    }
    return steps;
}

}  // namespace

// A kept line keeps its bytes; a changed line keeps the bytes around the change; a new line follows the
// line before it, with that line's own line end.
void ApplyTextChanges(std::string_view raw, const std::vector<RawLine>& lines, std::string_view before,
                      std::string_view after, std::string& out) {
    using Kind = LineStep::Kind;
    std::vector<std::string_view> was;
    std::vector<std::string_view> now;
    SplitGameText(before, was);
    SplitGameText(after, now);
    if (was.size() > lines.size() || lines.empty()) {
        out.append(raw);  // not the lines of this game: keep it as it is
        return;
    }
    std::size_t written = 0;
    std::optional<std::size_t> previous;  // the last line of before dealt with
    for (const LineStep& step : AlignLines(was, now)) {
        switch (step.kind) {
            case Kind::Keep:
                previous = step.was;
                break;
            case Kind::Change: {
                const RawLine& line = lines[step.was];
                out.append(raw.substr(written, line.start - written));
                AppendEditedLine(raw.substr(line.start, line.contentEnd - line.start), was[step.was],
                                 now[step.now], out);
                written = line.contentEnd;
                previous = step.was;
                break;
            }
            case Kind::Drop: {
                const RawLine& line = lines[step.was];
                out.append(raw.substr(written, line.start - written));
                written = line.end;
                previous = step.was;
                break;
            }
            case Kind::Add: {
                const RawLine& line = lines[previous.value_or(0)];
                const std::size_t at = std::max(written, previous ? line.end : line.start);
                std::string_view lineEnd = LineEndOf(raw, line);
                if (lineEnd.empty()) lineEnd = LineEndOf(raw, lines.front());
                if (lineEnd.empty()) lineEnd = "\n";
                out.append(raw.substr(written, at - written));
                written = at;
                out.append(now[step.now]);
                out.append(lineEnd);
                break;
            }
        }
    }
    out.append(raw.substr(written));
}

void BuildGameText(std::string_view raw, bool terminated, std::string& text, std::vector<RawLine>& lines,
                   int& terminatorLength) {
    text.clear();
    lines.clear();
    terminatorLength = 0;
    std::string line;
    std::size_t at = 0;
    while (at < raw.size()) {
        RawLine range{at, 0, 0};
        FindLineEnd(raw, at, range.contentEnd, range.end);
        at = range.end;
        line.assign(raw.substr(range.start, range.contentEnd - range.start));
        TidyText(line);
        if (line.empty()) continue;
        lines.push_back(range);
        CloseUpGameLine(line);
        text += line;
        text += '\r';
    }
    if (terminated && !lines.empty()) {
        // The terminator line, the last, is not followed by a carriage return.
        text.pop_back();
        const RawLine& last = lines.back();
        IsTerminatorLine(Tidied(raw.substr(last.start, last.contentEnd - last.start)), terminatorLength);
    }
}

// ---- GameClassifier ----

GameClassifier::GameClassifier(const LineIndex& index, const BatchSettings& settings, int plyLimit)
    : index_(index),
      settings_(settings),
      reporter_(console_),
      board_(reporter_),
      matcher_(index),
      replay_(std::make_unique<GameReplay>(plyLimit)),
      codePrefix_(TagPrefix(settings.CodeTag)),
      openingPrefix_(TagPrefix(settings.OpeningTag)) {}

GameOutcome GameClassifier::Classify(const RawPiece& piece, std::uint64_t gameNumber, std::string& out) {
    GameOutcome outcome;
    outcome.GameNumber = gameNumber;
    finalText_ = nullptr;
    ClassifyGame(piece, outcome, out);
    if (finalText_ != nullptr) {
        const std::string& text = *finalText_;
        outcome.FinalCode = Tidied(GetTagValue(text, codePrefix_));
        outcome.FinalOpening = Tidied(GetTagValue(text, openingPrefix_));
        if (settings_.CollectFacts) {
            outcome.Result = Tidied(GetTagValue(text, kResultPrefix));
            outcome.WhiteElo = GetTagValue(text, kWhiteEloPrefix);
            outcome.BlackElo = GetTagValue(text, kBlackEloPrefix);
            outcome.Date = GetTagValue(text, kDatePrefix);
        }
    }
    return outcome;
}

void GameClassifier::ClassifyGame(const RawPiece& piece, GameOutcome& outcome, std::string& out) {
    const std::string_view raw = piece.bytes;
    if (piece.kind == PieceKind::LongGameStart) {
        outcome.Status = GameStatus::TooLong;
        out.append(raw);
        return;
    }
    BuildGameText(raw, piece.kind == PieceKind::Game, game_.GameText, lines_, terminatorLength_);
    const std::string& text = game_.GameText;
    finalText_ = &text;
    outcome.White = GetTagValue(text, kWhitePrefix);
    outcome.Black = GetTagValue(text, kBlackPrefix);

    const int movesStart = FindMoveOne(text);
    if (piece.kind != PieceKind::Game || movesStart < 0) {
        outcome.Status = piece.kind != PieceKind::Game ? GameStatus::NotTerminated : GameStatus::NoMoveOne;
        out.append(raw);
        return;
    }
    movesStart_ = static_cast<std::size_t>(movesStart);
    const std::ptrdiff_t movesLength =
        static_cast<std::ptrdiff_t>(text.size()) - movesStart - terminatorLength_ - 1;
    movesLength_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(movesLength, 0));

    if (settings_.Match == MatchRule::Position) {
        std::string lineText;
        if (MatchByPositions(raw, outcome, out, lineText)) Assign(raw, lineText, outcome, out);
        return;
    }
    if (StartsFromSetUpPosition(std::string_view(text).substr(0, movesStart_))) {
        outcome.Status = GameStatus::SetUpPosition;
        out.append(raw);
        return;
    }
    if (!replay_->Replay(console_, board_, text, movesStart_, movesLength_)) {
        outcome.Status = GameStatus::ReplayError;
        outcome.Reason = replay_->ErrorText();
        out.append(raw);
        return;
    }
    matcher_.MatchGame(replay_->Positions(), result_);
    for (const MatchEvent& event : result_.events) {
        if (event.kind == MatchEvent::Kind::LineError) ++lineErrors_;
    }
    if (!result_.found) {
        outcome.Status = GameStatus::NoMatch;
        out.append(raw);
        return;
    }
    outcome.Status = GameStatus::Matched;
    outcome.Line = result_.currentLine;
    outcome.Ply = result_.ply;
    const std::string& lineText = index_.LineText(result_.currentLine);
    outcome.LineMoves = NumberedMoves(IndexLineMoves(lineText), result_.ply);
    Assign(raw, lineText, outcome, out);
}

bool GameClassifier::MatchByPositions(std::string_view raw, GameOutcome& outcome, std::string& out,
                                      std::string& lineText) {
    const std::string& text = game_.GameText;
    const std::string_view tags = std::string_view(text).substr(0, movesStart_);
    const auto passOn = [&](GameStatus status, std::string reason) {
        outcome.Status = status;
        outcome.Reason = std::move(reason);
        out.append(raw);
        return false;
    };
    if (StartsFromSetUpPosition(tags)) {
        if (const std::optional<std::string> error = SetUpFromFen(board_, GetTagValue(tags, kFenPrefix))) {
            return passOn(GameStatus::ReplayError, "Bad FEN: " + *error);
        }
    } else {
        board_.ResetToStart();
    }
    std::string error;
    if (!MoveTokensOf(std::string_view(text).substr(movesStart_), static_cast<int>(movesLength_), tokens_,
                      error)) {
        return passOn(GameStatus::ReplayError, error);
    }
    const PositionIndex& positions = *settings_.Positions;
    const PositionMatch match = MatchByPosition(board_, positions, tokens_, settings_.MaxPlies);
    if (!match.error.empty()) return passOn(GameStatus::ReplayError, match.error);
    if (!match.found) return passOn(GameStatus::NoMatch, "");
    outcome.Status = GameStatus::Matched;
    outcome.Line = match.hit.line + 1;
    outcome.Ply = match.hit.plies;
    outcome.LineMoves = positions.LineMoves(match.hit.line, match.hit.plies);
    const OpeningLine& line = positions.Lines()[static_cast<std::size_t>(match.hit.line)];
    // The form of an index line's head, after its ">", which the assignment reads.
    lineText = std::string(kMovesHeadSeparator) + line.code + " " + line.name;
    return true;
}

// The codes read as the review reads them, and assigned as Phase III assigns them; each game on its
// own, so that headers found wanting in one game stop nothing in the next.
void GameClassifier::Assign(std::string_view raw, std::string_view lineText, GameOutcome& outcome,
                            std::string& out) {
    const std::string& text = game_.GameText;
    AssignOptions options = settings_.Options;
    GetOldCodes(text, settings_.CodeTag, settings_.OpeningTag, options, assign_, review_, codes_);
    GetNewCodes(lineText, options.I, codes_);
    outcome.Opening = Tidied(codes_.NewOpening);
    const std::string oldValue = GetTagValue(text, assign_.CodeTagPrefix);
    outcome.OldCode = Tidied(codes_.OldCode);
    const std::string newCode = Tidied(codes_.NewCode);
    const bool differs =
        !outcome.OldCode.empty() && outcome.OldCode.substr(0, kCodeAgreementChars) !=
                                        std::string_view(newCode).substr(0, kCodeAgreementChars);
    // A kept code that differs keeps its own opening tag too.
    if (settings_.ConsistentNames && options.X && !options.Y && differs) options.D = false;
    OpeningNameParts parts;
    if (settings_.VariationTags) {
        parts = SplitOpeningName(codes_.NewOpening);
        codes_.NewOpening = parts.opening;
    }

    if (options.X || options.Y) {
        assigned_ = text;
        assign_.BadHeaders = false;
        const int number = static_cast<int>(std::min<std::uint64_t>(outcome.GameNumber, INT32_MAX));
        const AssignOutcome assigned = AssignCodes(console_, number, assigned_, codes_, options, assign_);
        if (assigned == AssignOutcome::NoCode) outcome.Status = GameStatus::NoCode;
        if (assigned == AssignOutcome::BadHeaders) outcome.Status = GameStatus::BadHeaders;
        // The variation tags go with an opening tag that carries the line's name.
        if (settings_.VariationTags && options.D && outcome.Status == GameStatus::Matched &&
            Tidied(GetTagValue(assigned_, assign_.OpeningTagPrefix)) == Tidied(parts.opening)) {
            SetTag(assigned_, settings_.VariationTag, parts.variation, options.Y, settings_.OpeningTag);
            SetTag(assigned_, settings_.SubVariationTag, parts.subVariation, options.Y,
                   parts.variation.empty() ? settings_.OpeningTag : settings_.VariationTag);
        }
        if (assigned_ != text) finalText_ = &assigned_;
    }
    outcome.NewCode = newCode;
    if (finalText_ == &text) {
        out.append(raw);
    } else {
        ApplyTextChanges(raw, lines_, text, assigned_, out);
    }
    const std::string newValue = GetTagValue(*finalText_, assign_.CodeTagPrefix);
    if (newValue == oldValue) {
        outcome.Code = CodeChange::Kept;
    } else {
        outcome.Code = Tidied(oldValue).empty() ? CodeChange::Added : CodeChange::Changed;
    }
    outcome.KeptDiffers = outcome.Code == CodeChange::Kept && differs;
}

// ---- The run ----

namespace {

// Where each game of a batch came from.
struct GameOrigin {
    std::size_t input = 0;
    std::uint64_t gameInFile = 0;
};

// A stretch of a batch's output for a router: a game with its outcome, the rest of a long game, or
// the text between games.
struct OutputSpan {
    enum class Kind { Game, Continuation, Between };
    Kind kind = Kind::Game;
    std::size_t begin = 0;
    std::size_t end = 0;
    GameOutcome outcome;
};

struct Batch {
    std::uint64_t seq = 0;
    std::uint64_t firstGame = 0;
    std::size_t bytes = 0;  // of input
    std::vector<RawPiece> pieces;
    std::vector<GameOrigin> origins;  // one per piece that starts a game
    std::string output;
    std::string report;
    std::vector<OutputSpan> spans;  // with a router
    BatchTally tally;
};

// Reads the inputs one after the other and cuts them into batches of pieces.
class BatchReader {
  public:
    BatchReader(const std::vector<std::string>& inputs, const std::vector<int>& fds, std::size_t maxGameBytes,
                const std::atomic<bool>* cancel)
        : inputs_(inputs), fds_(fds), maxGameBytes_(maxGameBytes), cancel_(cancel) {}

    // Fills the batch; an empty batch at the end of the last input. False on an error.
    bool Next(Batch& batch, std::string& error) {
        batch.firstGame = nextGame_;
        while (batch.pieces.size() < kBatchPieces && batch.bytes < kBatchBytes) {
            if (!splitter_) {
                if (next_ == inputs_.size()) break;
                stream_ = std::make_unique<InputStream>();
                stream_->SetCancel(cancel_);
                input_ = next_;
                gameInFile_ = 0;
                const int fd = next_ < fds_.size() ? fds_[next_] : -1;
                if (!stream_->Open(inputs_[next_++], error, fd)) return false;
                splitter_ = std::make_unique<GameSplitter>(*stream_, maxGameBytes_);
            }
            RawPiece piece;
            if (!splitter_->Next(piece, error)) {
                if (!error.empty()) return false;
                finished_ += stream_->BytesConsumed();
                splitter_.reset();
                stream_.reset();
                continue;
            }
            if (StartsGame(piece.kind)) {
                ++nextGame_;
                batch.origins.push_back({input_, ++gameInFile_});
            }
            batch.bytes += piece.bytes.size();
            batch.pieces.push_back(std::move(piece));
            consumed_.store(finished_ + stream_->BytesConsumed(), std::memory_order_relaxed);
        }
        consumed_.store(finished_ + (stream_ ? stream_->BytesConsumed() : 0), std::memory_order_relaxed);
        return true;
    }
    std::uint64_t BytesConsumed() const { return consumed_.load(std::memory_order_relaxed); }

  private:
    const std::vector<std::string>& inputs_;
    const std::vector<int>& fds_;
    std::size_t maxGameBytes_;
    const std::atomic<bool>* cancel_;
    std::size_t next_ = 0;
    std::size_t input_ = 0;
    std::uint64_t gameInFile_ = 0;
    std::unique_ptr<InputStream> stream_;
    std::unique_ptr<GameSplitter> splitter_;
    std::uint64_t nextGame_ = 1;
    std::uint64_t finished_ = 0;
    std::atomic<std::uint64_t> consumed_{0};
};

// What a batch's classification makes besides its output.
struct BatchWork {
    const std::vector<std::string>* inputs = nullptr;  // names for the report
    bool report = false;
    ReportFormat format = ReportFormat::Tsv;
    bool spans = false;  // for a router
};

// Classifies the games of a batch into its output, report rows, spans and tally.
void ProcessBatch(GameClassifier& classifier, Batch& batch, const BatchWork& work) {
    const std::uint64_t lineErrors = classifier.LineErrors();
    std::uint64_t game = batch.firstGame;
    std::size_t bytes = 0;
    for (const RawPiece& piece : batch.pieces) bytes += piece.bytes.size();
    batch.output.reserve(bytes + bytes / 8);
    std::size_t origin = 0;
    for (RawPiece& piece : batch.pieces) {
        const std::size_t begin = batch.output.size();
        if (!StartsGame(piece.kind)) {
            batch.output.append(piece.bytes);
            if (work.spans) {
                const OutputSpan::Kind kind = piece.kind == PieceKind::LongGameRest
                                                  ? OutputSpan::Kind::Continuation
                                                  : OutputSpan::Kind::Between;
                batch.spans.push_back({kind, begin, batch.output.size(), {}});
            }
        } else {
            GameOutcome outcome = classifier.Classify(piece, game++, batch.output);
            if (origin < batch.origins.size()) {
                outcome.Input = batch.origins[origin].input;
                outcome.GameInFile = batch.origins[origin].gameInFile;
            }
            ++origin;
            batch.tally.Count(outcome);
            if (work.report) {
                const std::string_view file = outcome.Input < work.inputs->size()
                                                  ? std::string_view((*work.inputs)[outcome.Input])
                                                  : "";
                if (work.format == ReportFormat::Jsonl) {
                    AppendReportObject(outcome, file, batch.report);
                } else {
                    AppendReportRow(outcome, file, batch.report);
                }
            }
            if (work.spans)
                batch.spans.push_back(
                    {OutputSpan::Kind::Game, begin, batch.output.size(), std::move(outcome)});
        }
        std::string().swap(piece.bytes);
    }
    batch.pieces.clear();
    batch.tally.LineErrors += classifier.LineErrors() - lineErrors;
}

// Why a thread's classification ended the program: its console's last line.
std::string EndedBy(const GameClassifier& classifier) {
    std::string line = classifier.GetConsole().LastLine();
    return line.empty() ? std::string("the classification ended without a message") : line;
}

using Clock = std::chrono::steady_clock;

class Runner {
  public:
    Runner(const LineIndex& index, const BatchSettings& settings, const BatchRun& run)
        : index_(index),
          settings_(settings),
          run_(run),
          reader_(run.Inputs, run.InputFds, run.MaxGameBytes, &cancel_) {
        work_.inputs = &run.Inputs;
        work_.report = run.Report != nullptr;
        work_.format = settings.Report;
        work_.spans = run.Router != nullptr;
        std::optional<std::uint64_t> total = 0;
        for (const std::string& name : run.Inputs) {
            const std::optional<std::uint64_t> size = InputSize(name);
            if (!size) {
                total.reset();
                break;
            }
            *total += *size;
        }
        total_ = total;
    }

    BatchResult Run() {
        started_ = Clock::now();
        if (run_.Threads <= 1) {
            RunInline();
        } else {
            RunThreaded();
        }
        Progress(true);
        result_.ok = error_.empty();
        result_.error = error_;
        return result_;
    }

  private:
    // One thread: read, classify and write each batch in turn.
    void RunInline() {
        GameClassifier classifier(index_, settings_);
        for (std::uint64_t seq = 0;; ++seq) {
            Batch batch;
            batch.seq = seq;
            std::string error;
            if (!reader_.Next(batch, error)) {
                error_ = error;
                return;
            }
            if (batch.pieces.empty()) return;
            try {
                ProcessBatch(classifier, batch, work_);
                if (batch.tally.LineErrors > 0) {
                    error_ = kDamagedIndexText;
                    return;
                }
            } catch (const ProgramExit&) {
                error_ = EndedBy(classifier);
                return;
            } catch (const std::bad_alloc&) {
                error_ = "out of memory";
                return;
            } catch (const std::exception& fault) {
                error_ = std::string("internal error: ") + fault.what();
                return;
            }
            if (!Write(batch)) return;
            Progress(false);
        }
    }

    // A reader thread, Threads classifying threads, and the calling thread writing the batches in
    // order. At most Threads * kBatchesInFlightPerThread batches are read and not yet written.
    void RunThreaded() {
        const std::size_t maxInFlight = static_cast<std::size_t>(run_.Threads) * kBatchesInFlightPerThread;
        std::thread reader([this, maxInFlight] { ReadAll(maxInFlight); });
        std::vector<std::thread> workers;
        for (int t = 0; t < run_.Threads; ++t) workers.emplace_back([this] { Classify(); });

        std::uint64_t next = 0;
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::duration<double>(kProgressInterval),
                              [&] { return Ended(next) || done_.contains(next); });
            if (Ended(next)) break;
            const auto found = done_.find(next);
            if (found == done_.end()) {
                lock.unlock();
                Progress(false);
                continue;
            }
            Batch batch = std::move(found->second);
            done_.erase(found);
            lock.unlock();
            const bool written = Write(batch);
            lock.lock();
            --inFlight_;
            bytesInFlight_ -= batch.bytes;
            changed_.notify_all();
            lock.unlock();
            if (!written) break;
            ++next;
            Progress(false);
        }
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            changed_.notify_all();
        }
        cancel_.store(true);
        reader.join();
        for (std::thread& worker : workers) worker.join();
        if (error_.empty()) error_ = failure_;
    }

    void ReadAll(std::size_t maxInFlight) {
        for (std::uint64_t seq = 0;; ++seq) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopped_ || failed_ ||
                           (inFlight_ < maxInFlight &&
                            (inFlight_ == 0 || bytesInFlight_ < kMaxBytesInFlight));
                });
                if (stopped_ || failed_) return;
                ++inFlight_;
            }
            Batch batch;
            batch.seq = seq;
            std::string error;
            bool ok = false;
            try {
                ok = reader_.Next(batch, error);
            } catch (const std::bad_alloc&) {
                error = "out of memory";
            }
            std::lock_guard lock(mutex_);
            if (!ok) {
                Fail(seq, error.empty() ? std::string("reading stopped") : error);
                return;
            }
            if (batch.pieces.empty()) {
                --inFlight_;
                readDone_ = true;
                batchCount_ = seq;
                changed_.notify_all();
                return;
            }
            bytesInFlight_ += batch.bytes;
            todo_.push_back(std::move(batch));
            changed_.notify_all();
        }
    }

    void Classify() {
        try {
            GameClassifier classifier(index_, settings_);
            for (;;) {
                Batch batch;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stopped_ || failed_ || !todo_.empty() || readDone_; });
                    if (stopped_ || todo_.empty()) return;
                    batch = std::move(todo_.front());
                    todo_.pop_front();
                    // Batches after a failure are never written.
                    if (failed_ && batch.seq >= failureSeq_) continue;
                }
                try {
                    ProcessBatch(classifier, batch, work_);
                } catch (const ProgramExit&) {
                    std::lock_guard lock(mutex_);
                    Fail(batch.seq, EndedBy(classifier));
                    return;
                }
                if (batch.tally.LineErrors > 0) {
                    std::lock_guard lock(mutex_);
                    Fail(batch.seq, std::string(kDamagedIndexText));
                    return;
                }
                std::lock_guard lock(mutex_);
                const std::uint64_t seq = batch.seq;
                done_.emplace(seq, std::move(batch));
                changed_.notify_all();
            }
        } catch (const std::bad_alloc&) {
            std::lock_guard lock(mutex_);
            Fail(0, "out of memory");
        } catch (const std::exception& fault) {
            std::lock_guard lock(mutex_);
            Fail(0, std::string("internal error: ") + fault.what());
        }
    }

    // Called with the mutex held. The failure of the earliest batch is the one reported: the batches
    // before it are still classified and written, so that a failure to write one of them, which is
    // earlier, is found; nothing after it is read or classified any more.
    void Fail(std::uint64_t seq, std::string message) {
        if (!failed_ || seq < failureSeq_) {
            failure_ = std::move(message);
            failureSeq_ = seq;
        }
        failed_ = true;
        changed_.notify_all();
    }

    // The batch's games to the router, span by span, or its output whole.
    int WriteOutput(const Batch& batch) {
        if (run_.Router == nullptr) return run_.Output->Write(batch.output);
        const std::string_view output = batch.output;
        for (const OutputSpan& span : batch.spans) {
            const std::string_view bytes = output.substr(span.begin, span.end - span.begin);
            int code = 0;
            switch (span.kind) {
                case OutputSpan::Kind::Game:
                    code = run_.Router->Game(span.outcome, bytes);
                    break;
                case OutputSpan::Kind::Continuation:
                    code = run_.Router->Continuation(bytes);
                    break;
                case OutputSpan::Kind::Between:
                    code = run_.Router->Between(bytes);
                    break;
            }
            if (code != 0) return code;
        }
        return 0;
    }

    // Called with the mutex held: whether the writer is done once it has written the batches before
    // next.
    bool Ended(std::uint64_t next) const {
        return stopped_ || (failed_ && next >= failureSeq_) || (readDone_ && next == batchCount_);
    }

    bool Write(const Batch& batch) {
        int code = WriteOutput(batch);
        if (code != 0) {
            error_ = "cannot write the output: " + std::string(std::strerror(code));
            return false;
        }
        if (run_.Report != nullptr) {
            code = run_.Report->Write(batch.report);
            if (code != 0) {
                error_ = "cannot write the report: " + std::string(std::strerror(code));
                return false;
            }
        }
        result_.tally.Add(batch.tally);
        return true;
    }

    void Progress(bool final) {
        if (!run_.Progress) return;
        const Clock::time_point now = Clock::now();
        if (!final && now - lastProgress_ < std::chrono::duration<double>(kProgressInterval)) return;
        lastProgress_ = now;
        BatchProgress progress;
        progress.BytesRead = reader_.BytesConsumed();
        progress.BytesTotal = total_;
        progress.Games = result_.tally.Games;
        progress.Seconds = std::chrono::duration<double>(now - started_).count();
        progress.Final = final;
        run_.Progress(progress);
    }

    const LineIndex& index_;
    const BatchSettings& settings_;
    const BatchRun& run_;
    BatchWork work_;
    std::atomic<bool> cancel_{false};
    BatchReader reader_;
    std::optional<std::uint64_t> total_;
    Clock::time_point started_;
    Clock::time_point lastProgress_{};
    BatchResult result_;
    std::string error_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> todo_;
    std::map<std::uint64_t, Batch> done_;
    std::size_t inFlight_ = 0;
    std::size_t bytesInFlight_ = 0;
    bool readDone_ = false;
    std::uint64_t batchCount_ = 0;
    bool stopped_ = false;  // the writer has ended: every thread stops
    bool failed_ = false;   // a batch failed: failure_ and failureSeq_ tell which
    std::string failure_;
    std::uint64_t failureSeq_ = 0;
};

}  // namespace

BatchResult RunBatch(const LineIndex& index, const BatchSettings& settings, const BatchRun& run) {
    Runner runner(index, settings, run);
    return runner.Run();
}

}  // namespace kelmarix
