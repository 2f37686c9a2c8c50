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

// Classifies PGN games and writes them back with their tags edited in the original bytes. The
// inputs are cut into numbered batches of pieces. Each game is brought into a tidied text whose
// lines map back to the raw bytes, matched by replay against the line index or by position, and
// given its codes as edits on that text, which are then carried over to the bytes. One thread does
// it all, or a reader and several classifying threads share queues under one mutex while the
// calling thread writes the batches in sequence. The failure of the earliest batch decides what is
// still written and which error is reported.
constexpr std::string_view kWhitePrefix = "[White \"";
constexpr std::string_view kBlackPrefix = "[Black \"";
constexpr std::string_view kFenPrefix = "[FEN \"";
constexpr std::string_view kResultPrefix = "[Result \"";
constexpr std::string_view kWhiteEloPrefix = "[WhiteElo \"";
constexpr std::string_view kBlackEloPrefix = "[BlackElo \"";
constexpr std::string_view kDatePrefix = "[Date \"";
// Compared with the reason of a failed replay, by the report and by the tally: a game with exactly
// this reason counts as one without moves, not as an error.
constexpr std::string_view kNoMovesText = "No moves";
// Codes are compared on this many leading characters, so B12a agrees with B12 but B12 does not
// agree with B13.
constexpr std::size_t kCodeAgreementChars = 3;

// ---- Lines ----

// The end of the line that begins at from: the position of its line end (LF, CR LF, CR) and of the
// byte after it.
void FindLineEnd(std::string_view raw, std::size_t from, std::size_t& contentEnd, std::size_t& end) {
    // For "ab\r\ncd" read from 0, contentEnd is 2 and end is 4. Read from 4, both are 6, since the
    // text stops there without a line end.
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

// The line in its game text form.
std::string GameTextLine(std::string_view raw) {
    // EditInBytes uses this form as its check: changed bytes are accepted only when they come out
    // of it as the wanted text.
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
    // Where the current run of blanks began. The run is entered in the map only when a further
    // character follows, which is how blanks at the end of raw drop out.
    std::size_t runStart = 0;
    bool pendingBlank = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == ' ' || c == '\t') {
            // Blanks before the first character are skipped because the map is still empty. For
            // raw " a \t b" and tidied "a b" the map becomes (1,2), (2,5), (5,6): the middle pair
            // covers the whole run of three.
            if (!pendingBlank && !map.empty()) runStart = i;
            pendingBlank = !map.empty();
            continue;
        }
        if (pendingBlank) {
            // The size is tested first, so that tidied is not read past its end when raw holds
            // more characters.
            if (map.size() >= tidied.size() || tidied[map.size()] != ' ') return false;
            map.emplace_back(runStart, i);
            pendingBlank = false;
        }
        if (map.size() >= tidied.size() || tidied[map.size()] != c) return false;
        map.emplace_back(i, i + 1);
    }
    // Catches the opposite case, a tidied text that goes on after raw has run out.
    return map.size() == tidied.size();
}

// Empty for a last line that stops without a line end. The callers then fall back on the first
// line's end, and after that on "\n".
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
            // The one status whose text comes from the game itself, as the replay or the position
            // match gave it.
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
    // Also the answer for a value outside the enumeration.
    return "error";
}

ReportStatus ReportStatusOf(const GameOutcome& outcome) {
    switch (outcome.Status) {
        case GameStatus::Matched:
        case GameStatus::NoCode:
            // The code's fate decides between the outcomes of a matched game. KeptDiffers is
            // looked at last, since it is set only for a code that was kept.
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
            // A replay that failed just because there was nothing to play is reported as no-moves,
            // and so gets no message either.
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

// Gives text only for rows whose status is "error"; the other statuses speak for themselves and
// leave the message column empty.
std::string ErrorMessage(const GameOutcome& outcome) {
    return ReportStatusOf(outcome) == ReportStatus::Error ? StatusText(outcome) : std::string();
}

bool HasLine(const GameOutcome& outcome) {
    // A game without a matched line has no meaningful ply, so the reports leave it blank or null
    // instead of showing a 0.
    return outcome.Line > 0;
}

}  // namespace

void AppendReportRow(const GameOutcome& outcome, std::string_view file, std::string& out) {
    const auto field = [&out](std::string_view text) {
        // Game texts hold no tab or line end; a file name or a set-up position's reason might.
        for (const char c : text) out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
        out.push_back('\t');
    };
    // The order must stay that of the columns in ReportHeader, since nothing else ties a value to
    // its heading.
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
    // Each field ends with a tab, so the tab after the last one is turned into the line end.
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
        // The key stays in the object with a null value, so each object has the same set of keys.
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
            // Finding a line is what counts here, not whether a tag could be written: games
            // without a code to assign and games with bad headers are classified too.
            ++Classified;
            if (outcome.Code == CodeChange::Kept) ++Kept;
            if (outcome.Code == CodeChange::Changed) ++Changed;
            if (outcome.Code == CodeChange::Added) ++Added;
            if (!outcome.OldCode.empty()) {
                ++WithOldCode;
                // The code found is compared, whether or not it was written to the game. With old
                // code B12a and new code B12 the game agrees. A code shorter than three characters
                // is compared as it is, so B1 and B12 differ.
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

// Merges field by field, so a new counter has to be added here as well, or the run's totals miss
// it.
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

// ---- Game text and tag edits in the bytes ----

void BuildGameText(std::string_view raw, bool terminated, std::string& text, std::vector<RawLine>& lines,
                   int& terminatorLength) {
    // The caller's buffers are emptied and filled again, so the map and the text belong to one
    // game at a time.
    text.clear();
    lines.clear();
    terminatorLength = 0;
    std::string line;
    std::string pending;  // the last line read, added once it is known whether another follows
    std::size_t at = 0;
    while (at < raw.size()) {
        RawLine range{at, 0, 0, 0};
        FindLineEnd(raw, at, range.contentEnd, range.end);
        at = range.end;
        line.assign(raw.substr(range.start, range.contentEnd - range.start));
        TidyText(line);
        // A line with nothing left after tidying gets no entry, so the bytes between the end of
        // one entry and the start of the next may hold blank lines.
        if (line.empty()) continue;
        // The line before has to be appended before textStart is taken, as the current line begins
        // where that one ends in the text.
        if (!lines.empty()) AppendGameTextLine(text, pending, false);
        range.textStart = text.size();
        lines.push_back(range);
        // The swap also hands the old buffer back to line, which the next round overwrites.
        pending.swap(line);
    }
    if (lines.empty()) return;
    // With terminated, the last line is the terminator line.
    if (terminated) IsTerminatorLine(pending, terminatorLength);
    // Only the last line is appended with the caller's flag; the lines before it were known to
    // have a successor.
    AppendGameTextLine(text, pending, terminated);
}

namespace {

// The line of the game text that holds position at: the last line that begins at or before it.
std::size_t LineAt(const std::vector<RawLine>& lines, std::size_t at) {
    const auto after =
        std::upper_bound(lines.begin(), lines.end(), at,
                         [](std::size_t a, const RawLine& line) { return a < line.textStart; });
    return static_cast<std::size_t>(after - lines.begin()) - 1;
}

// The text of game text line k, without its carriage return.
std::string_view TextLine(std::string_view text, const std::vector<RawLine>& lines, std::size_t k) {
    const std::size_t start = lines[k].textStart;
    // The carriage return is the single character before the next line's start. The last line runs
    // to the end of the text.
    std::size_t end = k + 1 < lines.size() ? lines[k + 1].textStart - 1 : text.size();
    if (end < start) end = start;
    return text.substr(start, end - start);
}

// One edit made in the bytes: the bytes [from, to) of raw become bytes.
struct ByteEdit {
    // Equal bounds make an insertion, with nothing replaced.
    std::size_t from = 0;
    std::size_t to = 0;
    std::string bytes;
};

// The edit in the bytes, when it lies within one line and the bytes read back as the edited line; or
// an insertion of whole lines at the start of a line (after the line end of the line before it).
std::optional<ByteEdit> EditInBytes(std::string_view raw, const std::vector<RawLine>& lines,
                                    std::string_view text, const TextEdit& edit) {
    const std::size_t k = LineAt(lines, edit.at);
    const RawLine& line = lines[k];
    const std::size_t offset = edit.at - line.textStart;
    if (edit.length == 0 && offset == 0 && !edit.text.empty() && edit.text.back() == '\r') {
        // New lines before line k: after the line end of line k - 1, with that line end.
        const RawLine& previous = lines[k > 0 ? k - 1 : 0];
        // New lines take the line end of their neighbour, so a file with CR LF keeps CR LF
        // throughout.
        std::string_view lineEnd = LineEndOf(raw, previous);
        if (lineEnd.empty()) lineEnd = LineEndOf(raw, lines.front());
        if (lineEnd.empty()) lineEnd = "\n";
        ByteEdit bytes;
        // The place is right after the previous line, not right before line k. If the last tag
        // line ends at byte 40 and a blank line separates it from the moves, the new tag goes in
        // at 40 and the blank line stays below it.
        bytes.from = bytes.to = k > 0 ? previous.end : line.start;
        for (std::size_t at = 0; at < edit.text.size();) {
            // The text is known to end in a carriage return, so the search finds one for each new
            // line.
            const std::size_t end = edit.text.find('\r', at);
            const std::string_view newLine = std::string_view(edit.text).substr(at, end - at);
            // A line that tidying would alter could not be found again as it was meant, so the
            // exact way is given up.
            if (GameTextLine(newLine) != newLine) return std::nullopt;
            bytes.bytes.append(newLine).append(lineEnd);
            at = end + 1;
        }
        return bytes;
    }
    const std::string_view before = TextLine(text, lines, k);
    // An edit that reaches past its line, or brings a line end into the middle of one, cannot be
    // placed through the map of a single line.
    if (offset + edit.length > before.size() || edit.text.find('\r') != std::string::npos)
        return std::nullopt;
    const std::string_view content = raw.substr(line.start, line.contentEnd - line.start);
    std::vector<std::pair<std::size_t, std::size_t>> map;
    // The map exists only when the line and its game text form differ in nothing but runs of
    // blanks and tabs.
    if (!MapTidied(content, before, map)) return std::nullopt;
    // An edit at the very end of the line goes after the last mapped character, ahead of blanks
    // that trail in the bytes. For the bytes [ECO   "B12"] with three blanks, the code is at
    // offset 6 of the tidied line; cut becomes 8 and resume 11, so the blanks are kept.
    const std::size_t cut = offset < before.size() ? map[offset].first : map.back().second;
    const std::size_t resume = edit.length > 0 ? map[offset + edit.length - 1].second : cut;
    std::string after(before.substr(0, offset));
    after.append(edit.text).append(before.substr(offset + edit.length));
    std::string edited(content.substr(0, cut));
    edited.append(edit.text).append(content.substr(resume));
    // The result is read back, because text that joins its surroundings, such as a blank beside a
    // blank, may tidy to something other than the edited line.
    if (GameTextLine(edited) != after) return std::nullopt;
    return ByteEdit{line.start + cut, line.start + resume, std::string(edit.text)};
}

}  // namespace

void ApplyTagEditsToBytes(std::string_view raw, const std::vector<RawLine>& lines, std::string_view text,
                          const TagEdits& edits, std::string& out) {
    // Without edits the game leaves byte for byte as it came. The test for lines also covers the
    // later uses of the first entry.
    if (edits.Edits.empty() || lines.empty()) {
        out.append(raw);
        return;
    }
    std::vector<ByteEdit> inBytes;
    inBytes.reserve(edits.Edits.size());
    bool exact = true;
    for (const TextEdit& edit : edits.Edits) {
        std::optional<ByteEdit> bytes = EditInBytes(raw, lines, text, edit);
        // Edits have to come in rising order without overlap. Two insertions at the same place are
        // allowed and keep their order. One edit that fails sends all of them the other way, and
        // nothing has been written to out by then.
        if (!bytes || (!inBytes.empty() && bytes->from < inBytes.back().to)) {
            exact = false;
            break;
        }
        inBytes.push_back(std::move(*bytes));
    }
    if (exact) {
        // Copies the bytes between the edits as they are. One edit of [8, 11) writes the bytes 0
        // to 7, the new text, then the bytes from 11 on.
        std::size_t written = 0;
        for (const ByteEdit& bytes : inBytes) {
            out.append(raw.substr(written, bytes.from - written));
            out.append(bytes.bytes);
            written = bytes.to;
        }
        out.append(raw.substr(written));
        return;
    }
    // The lines from the first edit to the last in the game text's form, each with the line end of
    // the first of them.
    const std::size_t first = LineAt(lines, edits.Edits.front().at);
    const TextEdit& lastEdit = edits.Edits.back();
    const std::size_t last = LineAt(lines, lastEdit.at + lastEdit.length);
    const std::size_t textFrom = lines[first].textStart;
    // Stops before the last line's carriage return, because that line's own end is copied from the
    // bytes further down.
    const std::size_t textTo = lines[last].textStart + TextLine(text, lines, last).size();
    std::string edited(text.substr(textFrom, textTo - textFrom));
    // The edits count from the start of the whole text, so they are moved to count from the start
    // of the cut-out part: an edit at 50 with textFrom 30 lands at 20.
    TagEdits shifted;
    for (const TextEdit& edit : edits.Edits)
        shifted.Edits.push_back({edit.at - textFrom, edit.length, edit.text});
    ApplyTagEdits(shifted, edited);
    std::string_view lineEnd = LineEndOf(raw, lines[first]);
    if (lineEnd.empty()) lineEnd = LineEndOf(raw, lines.front());
    if (lineEnd.empty()) lineEnd = "\n";
    out.append(raw.substr(0, lines[first].start));
    for (const char c : edited) {
        if (c == '\r') {
            out.append(lineEnd);
        } else {
            out.push_back(c);
        }
    }
    // Starting at the content's end keeps the last line's own line end and all that follows it
    // unchanged.
    out.append(raw.substr(lines[last].contentEnd));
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
    // Stays null when the game is passed on before a text is built, and the final values are then
    // left unset. Otherwise it points to one of two members that the next game overwrites, so what
    // the outcome needs is taken from it in this call.
    finalText_ = nullptr;
    ClassifyGame(piece, outcome, out);
    if (finalText_ != nullptr) {
        // This is the text after the edits when there were any, so the final code and opening are
        // those of the game as written, not as read.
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

// Each way of returning appends the game to out exactly once: the early exits append the raw
// bytes, and a matched game is appended by Assign. A new exit must do the same, or the game is
// lost from the output.
void GameClassifier::ClassifyGame(const RawPiece& piece, GameOutcome& outcome, std::string& out) {
    const std::string_view raw = piece.bytes;
    // Only the start of an overlong game comes here; its remaining pieces are copied by
    // ProcessBatch. No text is built, so the players' names stay empty in the report.
    if (piece.kind == PieceKind::LongGameStart) {
        outcome.Status = GameStatus::TooLong;
        out.append(raw);
        return;
    }
    // Edits left from the game before would otherwise be applied to this one.
    edits_ = TagEdits{};
    BuildGameText(raw, piece.kind == PieceKind::Game, game_.GameText, lines_, terminatorLength_);
    const std::string& text = game_.GameText;
    finalText_ = &text;
    // Read before the checks that can fail, so that the report can name the players of games that
    // are not classified.
    outcome.White = GetTagValue(text, kWhitePrefix);
    outcome.Black = GetTagValue(text, kBlackPrefix);

    const int movesStart = FindMoveOne(text);
    // The piece's kind is looked at first: a piece that has neither an end nor a move one is
    // reported as not terminated.
    if (piece.kind != PieceKind::Game || movesStart < 0) {
        outcome.Status = piece.kind != PieceKind::Game ? GameStatus::NotTerminated : GameStatus::NoMoveOne;
        out.append(raw);
        return;
    }
    movesStart_ = static_cast<std::size_t>(movesStart);
    // Signed, because the difference can drop below zero. A text of 120 characters with moves from
    // 80 and a terminator of 3 leaves 36; one that holds only the terminator there gives -1, which
    // the next step makes 0, where an unsigned value would wrap to a huge length.
    const std::ptrdiff_t movesLength =
        static_cast<std::ptrdiff_t>(text.size()) - movesStart - terminatorLength_ - 1;
    movesLength_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(movesLength, 0));

    // Comes before the test for a set-up position, since matching by position can start from a FEN
    // while matching by replay cannot.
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
    // Errors in index lines are counted before the result is looked at, so they show up even for a
    // game that finds no match. The count runs on over the classifier's life, and ProcessBatch
    // takes the difference for its batch.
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
    // The line's moves are cut at the ply where the game matched, not listed to the line's end.
    outcome.LineMoves = NumberedMoves(IndexLineMoves(lineText), result_.ply);
    Assign(raw, lineText, outcome, out);
}

bool GameClassifier::MatchByPositions(std::string_view raw, GameOutcome& outcome, std::string& out,
                                      std::string& lineText) {
    const std::string& text = game_.GameText;
    const std::string_view tags = std::string_view(text).substr(0, movesStart_);
    // Returns false so that each failing step can record its reason, pass the game on and leave in
    // one statement.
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
        // The board is kept from game to game and still holds the last position of an earlier one.
        board_.ResetToStart();
    }
    std::string error;
    if (!MoveTokensOf(std::string_view(text).substr(movesStart_), static_cast<int>(movesLength_), tokens_,
                      error)) {
        return passOn(GameStatus::ReplayError, error);
    }
    // Positions has to be set whenever the match rule is Position; it is used here without a test.
    const PositionIndex& positions = *settings_.Positions;
    const PositionMatch match = MatchByPosition(board_, positions, tokens_, settings_.MaxPlies);
    if (!match.error.empty()) return passOn(GameStatus::ReplayError, match.error);
    if (!match.found) return passOn(GameStatus::NoMatch, "");
    outcome.Status = GameStatus::Matched;
    // Hits count lines from 0, whereas an outcome's line must be above 0 to count as found, hence
    // the added one.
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
    // A copy, since the opening option may be switched off below for this game alone.
    AssignOptions options = settings_.Options;
    GetOldCodes(text, settings_.CodeTag, settings_.OpeningTag, options, assign_, review_, codes_);
    GetNewCodes(lineText, options.I, codes_);
    // Taken before the name is split, so the report shows the whole name even when the opening tag
    // receives just its first part.
    outcome.Opening = Tidied(codes_.NewOpening);
    // The value as it is in the text, untidied, to be set against the value after the edits.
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
        // From here the opening to assign is only the first part; the others go to
        // AddVariationEdits.
        parts = SplitOpeningName(codes_.NewOpening);
        codes_.NewOpening = parts.opening;
    }

    // With neither option set no edit is made: the bytes pass unchanged, and the code counts as
    // kept.
    if (options.X || options.Y) {
        assign_.BadHeaders = false;
        const AssignOutcome assigned = AssignCodes(text, codes_, options, assign_, edits_);
        if (assigned == AssignOutcome::NoCode) outcome.Status = GameStatus::NoCode;
        if (assigned == AssignOutcome::BadHeaders) outcome.Status = GameStatus::BadHeaders;
        const std::string_view fault = AssignFaultText(assigned);
        // Recorded, not thrown here: ProcessBatch looks at the fault after each game and ends the
        // run.
        if (!fault.empty()) fault_ = "Terminating Error: " + std::string(fault);
        if (settings_.VariationTags && options.D && outcome.Status == GameStatus::Matched)
            AddVariationEdits(parts);
        if (!edits_.Edits.empty()) {
            // The edits are made in a copy, because the byte edits below still need the unedited
            // text, to which the line map and the edit positions refer.
            assigned_ = text;
            ApplyTagEdits(edits_, assigned_);
            finalText_ = &assigned_;
        }
    }
    outcome.NewCode = newCode;
    ApplyTagEditsToBytes(raw, lines_, text, edits_, out);
    // The change is judged from what the tag says before and after, not from the options. Writing
    // B12 over B12 therefore counts as kept.
    const std::string newValue = GetTagValue(*finalText_, assign_.CodeTagPrefix);
    if (newValue == oldValue) {
        outcome.Code = CodeChange::Kept;
    } else {
        // An old value of nothing but blanks counts as no code, so a code put in its place is an
        // added one.
        outcome.Code = Tidied(oldValue).empty() ? CodeChange::Added : CodeChange::Changed;
    }
    outcome.KeptDiffers = outcome.Code == CodeChange::Kept && differs;
}

// The variation tags go with an opening tag that carries the line's name: the one the assignment
// writes, or one the game has with that name. Each comes after the tag before it in the name.
void GameClassifier::AddVariationEdits(const OpeningNameParts& parts) {
    const std::string& text = game_.GameText;
    // The edits so far are tried on a copy to see which opening tag the game will end up with, be
    // it an old one or one about to be written.
    std::string assigned = text;
    ApplyTagEdits(edits_, assigned);
    // Without this test a game that keeps a different opening name would get the variation of
    // another opening.
    if (Tidied(GetTagValue(assigned, assign_.OpeningTagPrefix)) != Tidied(parts.opening)) return;
    // After the opening tag's line, or where the assignment inserts it.
    std::optional<std::size_t> at = AfterTagLine(text, settings_.OpeningTag);
    // A game without an opening tag has no line to follow, so the place is taken from the edit
    // that inserts one. Positions refer to the unedited text, so the new tags share that place.
    for (const TextEdit& edit : edits_.Edits) {
        if (!at && edit.length == 0 && edit.text.starts_with(assign_.OpeningTagPrefix)) at = edit.at;
    }
    const bool replace = settings_.Options.Y;
    const std::optional<std::size_t> afterVariation = AfterTagLine(text, settings_.VariationTag);
    if (std::optional<TextEdit> edit =
            TagEditFor(text, settings_.VariationTag, parts.variation, replace, at)) {
        AddTagEdit(edits_, std::move(*edit));
    }
    // An existing variation tag sets the place. If there is none, the subvariation shares the
    // place of the variation, whose edit was added first.
    if (std::optional<TextEdit> edit = TagEditFor(text, settings_.SubVariationTag, parts.subVariation,
                                                  replace, afterVariation ? afterVariation : at)) {
        AddTagEdit(edits_, std::move(*edit));
    }
}

// ---- The run ----

namespace {

// Where each game of a batch came from.
struct GameOrigin {
    std::size_t input = 0;
    // Counted from 1 within its input, unlike the game number, which runs on across the inputs.
    std::uint64_t gameInFile = 0;
};

// A stretch of a batch's output for a router: a game with its outcome, the rest of a long game, or
// the text between games.
struct OutputSpan {
    enum class Kind { Game, Continuation, Between };
    Kind kind = Kind::Game;
    // Offsets into the batch's output, not pointers, as the output may move while it grows.
    std::size_t begin = 0;
    std::size_t end = 0;
    GameOutcome outcome;
};

struct Batch {
    // Counts from 0 in reading order. The writer goes by it to restore that order.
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
        // Both limits are tested before a piece is read, so the last piece may take the batch over
        // the byte limit. A batch can also span several inputs.
        while (batch.pieces.size() < kBatchPieces && batch.bytes < kBatchBytes) {
            if (!splitter_) {
                // A batch already begun is still handed over; the call after that finds nothing
                // and returns it empty, which tells the callers that all is read.
                if (next_ == inputs_.size()) break;
                stream_ = std::make_unique<InputStream>();
                // Set before opening, so that the flag is already in place while the input is
                // opened.
                stream_->SetCancel(cancel_);
                input_ = next_;
                gameInFile_ = 0;
                // The list of descriptors may be shorter than that of the inputs; those beyond it
                // get -1.
                const int fd = next_ < fds_.size() ? fds_[next_] : -1;
                if (!stream_->Open(inputs_[next_++], error, fd)) return false;
                splitter_ = std::make_unique<GameSplitter>(*stream_, maxGameBytes_);
            }
            RawPiece piece;
            if (!splitter_->Next(piece, error)) {
                // No piece and no error text means the end of this input, not a failure.
                if (!error.empty()) return false;
                // The stream's count is added to the total before the stream goes, or the progress
                // would fall back with each new input.
                finished_ += stream_->BytesConsumed();
                // The splitter reads from the stream, so it has to go first.
                splitter_.reset();
                stream_.reset();
                continue;
            }
            // Only pieces that start a game take a number and an origin. The rest of a long game
            // and the text between games do not, and ProcessBatch steps through the origins by the
            // same test.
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
    // Declared after the stream it refers to, so that it is destroyed before it.
    std::unique_ptr<GameSplitter> splitter_;
    std::uint64_t nextGame_ = 1;
    std::uint64_t finished_ = 0;
    // Atomic because the writing thread reads it for the progress while the reader thread counts.
    // Nothing else depends on it, so relaxed order is enough.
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
    // The classifier's count goes on from batch to batch, so its value at the start is kept to
    // find this batch's share.
    const std::uint64_t lineErrors = classifier.LineErrors();
    std::uint64_t game = batch.firstGame;
    std::size_t bytes = 0;
    for (const RawPiece& piece : batch.pieces) bytes += piece.bytes.size();
    // Leaves an eighth for added tags, 900 bytes for 800 of input, so that the output seldom has
    // to be moved.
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
            // An internal error ends the run as a route that ends the program does.
            if (!classifier.Fault().empty()) throw ProgramExit{1};
            if (origin < batch.origins.size()) {
                outcome.Input = batch.origins[origin].input;
                outcome.GameInFile = batch.origins[origin].gameInFile;
            }
            ++origin;
            // Counting and reporting come before the span, which takes the outcome over by a move.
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
        // Swapping with an empty string gives the piece's memory back at once, so the batch does
        // not hold all its input beside its output.
        std::string().swap(piece.bytes);
    }
    batch.pieces.clear();
    batch.tally.LineErrors += classifier.LineErrors() - lineErrors;
}

// Why a thread's classification ended the program: its console's last line.
std::string EndedBy(const GameClassifier& classifier) {
    std::string line = classifier.Fault().empty() ? classifier.GetConsole().LastLine() : classifier.Fault();
    // The result must not be empty, since Run takes an empty error text for success.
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
        // The work keeps a pointer into the run's description, which therefore has to outlive the
        // runner.
        work_.inputs = &run.Inputs;
        work_.report = run.Report != nullptr;
        work_.format = settings.Report;
        work_.spans = run.Router != nullptr;
        // The sizes add up only while each is known. A single input without a size makes the whole
        // total unknown, as a partial sum would give a wrong share of progress.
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
        // A count of 0 or less also runs on the calling thread alone.
        if (run_.Threads <= 1) {
            RunInline();
        } else {
            RunThreaded();
        }
        // The last report is made after a failure too, so a progress display can be closed in
        // either case.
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
            // An empty batch marks the end of the inputs.
            if (batch.pieces.empty()) return;
            try {
                ProcessBatch(classifier, batch, work_);
                // A damaged index makes the matches of this batch doubtful, so it is not written;
                // the batches before it already are.
                if (batch.tally.LineErrors > 0) {
                    error_ = kDamagedIndexText;
                    return;
                }
            } catch (const ProgramExit&) {
                error_ = EndedBy(classifier);
                return;
            } catch (const std::bad_alloc&) {
                // This handler has to stand before the one for std::exception, from which
                // bad_alloc derives.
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
            // The wait also ends after the progress interval, so that progress is shown while a
            // slow batch or a slow input keeps the writer waiting.
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::duration<double>(kProgressInterval),
                              [&] { return Ended(next) || done_.contains(next); });
            if (Ended(next)) break;
            const auto found = done_.find(next);
            if (found == done_.end()) {
                // Nothing is ready yet. The lock is given up before the progress call, which would
                // otherwise hold up the other threads.
                lock.unlock();
                Progress(false);
                continue;
            }
            Batch batch = std::move(found->second);
            done_.erase(found);
            // Writing is done without the lock, so that reading and classifying go on meanwhile.
            lock.unlock();
            const bool written = Write(batch);
            lock.lock();
            // The batch leaves the count only once it is written, since its output takes up memory
            // until then. The notice below wakes a reader waiting for room.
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
            // Set under the mutex, so that a thread cannot test the flag, miss the change and then
            // sleep through the notice.
            stopped_ = true;
            changed_.notify_all();
        }
        // Tells a read in progress to stop. It has to come before the join, which would otherwise
        // wait for input that may not come.
        cancel_.store(true);
        reader.join();
        for (std::thread& worker : workers) worker.join();
        // An error of the writer comes first, because it concerns a batch before the one that
        // failed in another thread.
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
                // The place is taken before reading, but the bytes are added only once their
                // number is known. The byte limit can thus be passed by one batch.
                ++inFlight_;
            }
            Batch batch;
            batch.seq = seq;
            std::string error;
            bool ok = false;
            try {
                // Reading runs without the lock, as it may wait for input.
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
                // The empty batch gives its place back, as no writer will do it.
                --inFlight_;
                readDone_ = true;
                // Numbers start at 0, so the number of the empty batch is the count of the real
                // ones: after batches 0, 1 and 2 it is 3, and the writer ends when 3 would be
                // next.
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
            // Each thread has a classifier of its own, since it keeps its board, texts and edits
            // in members from one step to the next.
            GameClassifier classifier(index_, settings_);
            for (;;) {
                Batch batch;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stopped_ || failed_ || !todo_.empty() || readDone_; });
                    // A failure alone does not end the thread: batches still waiting may come
                    // before the failed one and have to be written.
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
                // Copied out first, because the batch is moved in the same call that takes the
                // number as key.
                const std::uint64_t seq = batch.seq;
                done_.emplace(seq, std::move(batch));
                changed_.notify_all();
            }
        } catch (const std::bad_alloc&) {
            // Locks taken inside the loop have been released by the time a handler runs, so the
            // mutex can be locked again here.
            std::lock_guard lock(mutex_);
            // Number 0 puts this failure ahead of the batches still to come, so the writer stops
            // at its next look.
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
        // If batch 7 fails first and batch 5 after it, the failure of 5 takes over; a later one of
        // 9 changes nothing.
        if (!failed_ || seq < failureSeq_) {
            failure_ = std::move(message);
            failureSeq_ = seq;
        }
        failed_ = true;
        changed_.notify_all();
    }

    // The batch's games to the router, span by span, or its output whole.
    int WriteOutput(const Batch& batch) {
        // Either way the result is 0 for success or an error number, which Write turns into text
        // with strerror.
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
            // The first failure ends the batch, so the spans after it do not reach the router.
            if (code != 0) return code;
        }
        return 0;
    }

    // Called with the mutex held: whether the writer is done once it has written the batches before
    // next.
    bool Ended(std::uint64_t next) const {
        // With a failure at batch 5, batches 0 to 4 are still written and the writer ends when 5
        // is next.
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
        // Added only after output and report are both written, so the totals do not include a
        // batch whose writing failed.
        result_.tally.Add(batch.tally);
        return true;
    }

    void Progress(bool final) {
        if (!run_.Progress) return;
        const Clock::time_point now = Clock::now();
        // Calls between batches are thinned out to one per interval; the final one goes through
        // regardless.
        if (!final && now - lastProgress_ < std::chrono::duration<double>(kProgressInterval)) return;
        lastProgress_ = now;
        BatchProgress progress;
        // With several threads the reader is ahead of the writer, so the bytes may cover games
        // that are not yet in the count beside them.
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
    // The reader keeps this flag's address, so it is declared first and outlives the reader.
    std::atomic<bool> cancel_{false};
    BatchReader reader_;
    std::optional<std::uint64_t> total_;
    Clock::time_point started_;
    Clock::time_point lastProgress_{};
    BatchResult result_;
    // Used, like the result, by the calling thread alone; the other threads report through Fail.
    std::string error_;

    // Guards the members below it. One condition variable serves all the threads, so changes are
    // announced to all and each waiter tests its own condition again.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> todo_;
    // Keyed by batch number, because the threads finish out of order and the writer needs one
    // particular batch next.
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
    // The runner only refers to its arguments. They need not outlast this call, as the threads are
    // joined before Run returns.
    Runner runner(index, settings, run);
    return runner.Run();
}

}  // namespace kelmarix
