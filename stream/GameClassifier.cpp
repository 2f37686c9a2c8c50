// GameClassifier.cpp
#include "stream/GameClassifier.h"

#include <algorithm>
#include <cctype>

#include "base/ByteSearch.h"
#include "base/MiscUnit.h"
#include "chess/Fen.h"
#include "classify/TagEdit.h"
#include "index/IndexFiles.h"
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
constexpr std::string_view kVariantPrefix = "[Variant \"";
constexpr std::size_t kCodeAgreementChars = 3;

// The places of the tags read from a game's text (GameClassifier::tags_).
enum TagSlot : std::size_t {
    kWhiteTag,
    kBlackTag,
    kCode,
    kOpening,
    kVariant,
    kResult,
    kWhiteElo,
    kBlackElo,
    kDate
};

// Where the lines after the tag lines at the start of a game text begin (the text's size when it
// has no other line).
std::size_t TagSectionEnd(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == '[') {
        const std::size_t end = FindByteIn(text, '\r', at);
        if (end == std::string_view::npos) return text.size();
        at = end + 1;
    }
    return at;
}

// Where the moves of a set-up game begin: the first line after its tags; -1 for another game or one
// without moves.
int SetUpMovesStart(std::string_view text) {
    const std::size_t at = TagSectionEnd(text);
    if (at == 0 || at >= text.size() || !StartsFromSetUpPosition(text.substr(0, at))) return -1;
    return static_cast<int>(at);
}

// Whether a game's Variant tag value names standard chess: no tag, an empty value, or one of the
// names that exports give it, whatever the case of its letters.
bool IsStandardChess(std::string_view variant) {
    std::string name = Tidied(variant);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string_view standard : {"", "standard", "chess", "normal", "from position"}) {
        if (name == standard) return true;
    }
    return false;
}

// The text up to the end of the last edit with the edits made, in head; returns where the rest of
// the text, which the edits leave as it is, begins. The edits lie within the text's content (up to
// a zero byte), so that head and the rest read as the edited text.
std::size_t EditedHead(std::string_view text, const TagEdits& edits, std::string& head) {
    const std::size_t end = TagEditsEnd(edits);
    head.assign(text.substr(0, end));
    for (auto edit = edits.Edits.rbegin(); edit != edits.Edits.rend(); ++edit)
        head.replace(edit->at, edit->length, edit->text);
    return end;
}

}  // namespace

GameClassifier::GameClassifier(const LineIndex& index, const BatchSettings& settings, int plyLimit,
                               std::size_t inPlaceBytes)
    : index_(index),
      settings_(settings),
      board_(reporter_),
      matcher_(index),
      replay_(std::make_unique<GameReplay>(plyLimit)),
      inPlaceBytes_(inPlaceBytes),
      codePrefix_(TagPrefix(settings.CodeTag)),
      openingPrefix_(TagPrefix(settings.OpeningTag)) {
    assign_.CodeTagPrefix = codePrefix_;
    assign_.OpeningTagPrefix = openingPrefix_;
    assign_.AfterLastTag = true;
}

void GameClassifier::ReadTags(std::string_view head, std::string_view tail, std::size_t first,
                              std::array<std::string, kTags>& values,
                              std::array<std::size_t, kTags>* places) {
    const std::size_t count = settings_.CollectFacts ? kTags : kResult;
    const std::array<std::string_view, kTags> prefixes{kWhitePrefix,    kBlackPrefix,    codePrefix_,
                                                       openingPrefix_,  kVariantPrefix,  kResultPrefix,
                                                       kWhiteEloPrefix, kBlackEloPrefix, kDatePrefix};
    const std::span<const std::string_view> sought = std::span(prefixes).subspan(first, count - first);
    const std::span<std::string> read = std::span(values).subspan(first, count - first);
    if (places == nullptr) {
        GetTagValues(head, tail, sought, read);
    } else {
        GetTagValues(head, tail, sought, read, std::span(*places).subspan(first, count - first));
    }
}

GameOutcome GameClassifier::Classify(RawPiece&& piece, std::uint64_t gameNumber, std::string& out) {
    taken_ = &piece;
    return Run(piece, gameNumber, out);
}

GameOutcome GameClassifier::Classify(const RawPiece& piece, std::uint64_t gameNumber, std::string& out) {
    taken_ = nullptr;
    return Run(piece, gameNumber, out);
}

bool GameClassifier::Takes(const std::string& out) const {
    return taken_ != nullptr && out.empty() && taken_->bytes.size() >= kTakeBufferBytes;
}

void GameClassifier::GiveBytesBack() {
    if (!textInBytes_) return;
    RestoreBytes(game_.GameText, bytesNotes_);
    game_.GameText.swap(taken_->bytes);
    textInBytes_ = false;
    if (bytesNotes_.kept.capacity() > kTakeBufferBytes) bytesNotes_ = BytesNotes{};
}

void GameClassifier::Write(std::string_view raw, std::string& out) {
    GiveBytesBack();
    if (Takes(out)) {
        out.swap(taken_->bytes);
    } else {
        out.append(raw);
    }
}

GameOutcome GameClassifier::Run(const RawPiece& piece, std::uint64_t gameNumber, std::string& out) {
    GameOutcome outcome;
    outcome.GameNumber = gameNumber;
    finalTags_ = nullptr;
    fault_.clear();
    // The piece's bytes are its own again however the classification ends.
    struct BytesBack {
        GameClassifier& classifier;
        ~BytesBack() { classifier.GiveBytesBack(); }
    } bytesBack{*this};
    try {
        ClassifyGame(piece, outcome, out);
    } catch (ChessFault& raised) {
        KeepFault(raised.fault);
    }
    if (finalTags_ != nullptr && fault_.empty()) {
        // The tags of the text as written: those of the assigned text where it was edited.
        const std::array<std::string, kTags>& tags = *finalTags_;
        if (settings_.Descriptions) {
            outcome.FinalCode = Tidied(tags[kCode]);
            outcome.FinalOpening = Tidied(tags[kOpening]);
        }
        if (settings_.CollectFacts) {
            outcome.Result = Tidied(tags[kResult]);
            outcome.WhiteElo = tags[kWhiteElo];
            outcome.BlackElo = tags[kBlackElo];
            outcome.Date = tags[kDate];
        }
    }
    ReleaseLongBuffers();
    return outcome;
}

void GameClassifier::ReleaseLongBuffers() {
    // Kept for the next game up to the size of a long game's piece; a long game's own go with it, so
    // that they are not held while it is written, nor after.
    constexpr std::size_t kKeptBytes = kTakeBufferBytes;
    if (game_.GameText.capacity() > kKeptBytes) std::string().swap(game_.GameText);
    if (assignedHead_.capacity() > kKeptBytes) std::string().swap(assignedHead_);
    if (lines_.capacity() * sizeof(RawLine) > kKeptBytes) std::vector<RawLine>().swap(lines_);
}

void GameClassifier::KeepFault(const kelmarix::Fault& fault) {
    fault_ = "Terminating Error: " + fault.message;
}

void GameClassifier::ClassifyGame(const RawPiece& piece, GameOutcome& outcome, std::string& out) {
    const std::string_view raw = piece.bytes;
    if (piece.kind == PieceKind::LongGameStart) {
        outcome.Status = GameStatus::TooLong;
        Write(raw, out);
        return;
    }
    edits_ = TagEdits{};
    // A long game's text is built in the place of its bytes, unless so many of its lines differ from
    // their form that the notes to give them back would take more than a quarter of a copy (and a few
    // kilobytes). raw stays valid: the bytes keep their buffer while they hold the text, and come back
    // in it.
    if (taken_ != nullptr && piece.kind == PieceKind::Game && raw.size() >= inPlaceBytes_) {
        constexpr std::size_t kNotedAnyway = 4096;
        textInBytes_ = BuildGameTextInPlace(taken_->bytes, bytesNotes_, terminatorLength_,
                                            raw.size() / 4 + kNotedAnyway);
        if (textInBytes_) game_.GameText.swap(taken_->bytes);
    }
    if (!textInBytes_) BuildGameText(raw, piece.kind == PieceKind::Game, game_.GameText, terminatorLength_);
    const std::string& text = game_.GameText;
    finalTags_ = &tags_;
    if (settings_.Descriptions) {
        ReadTags(text, {}, kWhiteTag, tags_, &tagPlaces_);
        outcome.White = ReportTagValue(text, tagPlaces_[kWhiteTag], kWhitePrefix, tags_[kWhiteTag]);
        outcome.Black = ReportTagValue(text, tagPlaces_[kBlackTag], kBlackPrefix, tags_[kBlackTag]);
    } else {
        ReadTags(text, {}, kCode, tags_, &tagPlaces_);
    }

    if (piece.kind != PieceKind::Game) {
        outcome.Status = GameStatus::NotTerminated;
        Write(raw, out);
        return;
    }
    if (!IsStandardChess(tags_[kVariant])) {
        outcome.Status = GameStatus::Variant;
        Write(raw, out);
        return;
    }
    int movesStart = FindMoveOne(text);
    unnumbered_ = false;
    // A game set up from a position begins with the move of its own number, or with a move: its moves
    // follow the tags.
    if (movesStart < 0) {
        movesStart = SetUpMovesStart(text);
        unnumbered_ = movesStart >= 0;
    }
    // So do moves without numbers, as engines write them.
    if (movesStart < 0) {
        const bool inBytes = textInBytes_;
        GiveBytesBack();
        if (HoldsNoMoves(raw)) {
            outcome.Status = GameStatus::NoMoveOne;
            outcome.MovesAbsent = true;
            Write(raw, out);
            return;
        }
        // Given back above when it was built in the bytes: the same text is built again as a copy.
        if (inBytes) BuildGameText(raw, true, game_.GameText, terminatorLength_);
        movesStart = static_cast<int>(TagSectionEnd(text));
        unnumbered_ = true;
    }
    movesStart_ = static_cast<std::size_t>(movesStart);
    const std::ptrdiff_t movesLength =
        static_cast<std::ptrdiff_t>(text.size()) - movesStart - terminatorLength_ - 1;
    movesLength_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(movesLength, 0));

    if (settings_.Match == MatchRule::Position) {
        std::string lineText;
        if (MatchByPositions(raw, outcome, out, lineText)) Assign(raw, 0, lineText, outcome, out);
        return;
    }
    if (StartsFromSetUpPosition(std::string_view(text).substr(0, movesStart_))) {
        outcome.Status = GameStatus::SetUpPosition;
        Write(raw, out);
        return;
    }
    if (!replay_->Replay(board_, text, movesStart_, movesLength_, unnumbered_)) {
        if (replay_->LastFault()) return KeepFault(replay_->LastFault());
        outcome.Status = GameStatus::ReplayError;
        outcome.Reason = replay_->ErrorText();
        Write(raw, out);
        return;
    }
    matcher_.MatchGame(replay_->Positions(), result_);
    for (const MatchEvent& event : result_.events) {
        if (event.kind == MatchEvent::Kind::LineError) ++lineErrors_;
    }
    if (!result_.found) {
        outcome.Status = GameStatus::NoMatch;
        Write(raw, out);
        return;
    }
    outcome.Status = GameStatus::Matched;
    outcome.Line = result_.currentLine;
    outcome.Ply = result_.ply;
    const std::string& lineText = index_.LineText(result_.currentLine);
    if (settings_.LineMoves) outcome.LineMoves = NumberedMoves(IndexLineMoves(lineText), result_.ply);
    Assign(raw, result_.currentLine, lineText, outcome, out);
}

bool GameClassifier::MatchByPositions(std::string_view raw, GameOutcome& outcome, std::string& out,
                                      std::string& lineText) {
    const std::string& text = game_.GameText;
    const std::string_view tags = std::string_view(text).substr(0, movesStart_);
    const auto passOn = [&](GameStatus status, std::string reason) {
        outcome.Status = status;
        outcome.Reason = std::move(reason);
        Write(raw, out);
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
                      error, unnumbered_, settings_.MaxPlies)) {
        return passOn(GameStatus::ReplayError, error);
    }
    const PositionIndex& positions = *settings_.Positions;
    const PositionMatch match = MatchByPosition(board_, positions, tokens_, settings_.MaxPlies);
    if (!match.error.empty()) return passOn(GameStatus::ReplayError, match.error);
    if (!match.found) return passOn(GameStatus::NoMatch, "");
    outcome.Status = GameStatus::Matched;
    outcome.Line = match.hit.line + 1;
    outcome.Ply = match.hit.plies;
    if (settings_.LineMoves) outcome.LineMoves = positions.LineMoves(match.hit.line, match.hit.plies);
    const OpeningLine& line = positions.Lines()[static_cast<std::size_t>(match.hit.line)];
    // The form of an index line's head, after its ">", which the assignment reads.
    lineText = std::string(kMovesHeadSeparator) + line.code + " " + line.name;
    return true;
}

// The codes read as the review reads them, and assigned as Phase III assigns them; each game on its
// own, so that headers found wanting in one game stop nothing in the next.
void GameClassifier::Assign(std::string_view raw, int line, std::string_view lineText, GameOutcome& outcome,
                            std::string& out) {
    const std::string& text = game_.GameText;
    AssignOptions options = settings_.Options;
    GetOldCodes(tags_[kCode], tags_[kOpening], options, review_, codes_);
    if (line > 0) {
        const std::size_t k = static_cast<std::size_t>(line - 1);
        if (newCodesAt_.empty()) newCodesAt_.resize(static_cast<std::size_t>(index_.LineCount));
        NewCodesAt& codes = newCodesAt_[k];
        if (!codes.read) {
            GetNewCodes(lineText, options.I, codes_);
            codes.at = static_cast<std::uint32_t>(newCodeText_.size());
            static_assert(kMaxText <= UINT16_MAX && kMaxCodeChars <= UINT16_MAX);
            codes.code = static_cast<std::uint16_t>(codes_.NewCode.size());
            codes.opening = static_cast<std::uint16_t>(codes_.NewOpening.size());
            codes.read = true;
            newCodeText_.append(codes_.NewCode).append(codes_.NewOpening);
        } else {
            codes_.NewCode.assign(newCodeText_, codes.at, codes.code);
            codes_.NewOpening.assign(newCodeText_, codes.at + codes.code, codes.opening);
        }
    } else {
        GetNewCodes(lineText, options.I, codes_);
    }
    if (settings_.Descriptions) outcome.Opening = Tidied(codes_.NewOpening);
    const std::string& oldValue = tags_[kCode];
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
        assign_.BadHeaders = false;
        // The code and opening tags were found in text as their values were read.
        const TagPlaces places{tagPlaces_[kCode], tagPlaces_[kOpening]};
        const AssignOutcome assigned = AssignCodes(text, codes_, options, assign_, edits_, &places);
        if (assigned == AssignOutcome::NoCode) outcome.Status = GameStatus::NoCode;
        if (assigned == AssignOutcome::BadHeaders) outcome.Status = GameStatus::BadHeaders;
        const std::string_view fault = AssignFaultText(assigned);
        if (!fault.empty()) fault_ = "Terminating Error: " + std::string(fault);
        const std::size_t assignedEdits = edits_.Edits.size();
        if (settings_.VariationTags && options.D && outcome.Status == GameStatus::Matched)
            AddVariationEdits(parts);
        if (!edits_.Edits.empty()) {
            finalTags_ = &assignedTags_;
            // Without variation tags added, the assignment has read its code and opening tags already;
            // the rest are read from the text as edited.
            const bool variations = edits_.Edits.size() > assignedEdits;
            if (!variations) {
                assignedTags_[kCode] = edits_.CodeValue;
                assignedTags_[kOpening] = edits_.OpeningValue;
            }
            if (variations || settings_.CollectFacts) {
                const std::size_t tail = EditedHead(text, edits_, assignedHead_);
                ReadTags(assignedHead_, std::string_view(text).substr(tail), variations ? kCode : kResult,
                         assignedTags_);
            }
        }
    }
    outcome.NewCode = newCode;
    if (edits_.Edits.empty()) {
        Write(raw, out);
    } else {
        // The edits read the text only up to the end of the line where they end.
        const std::size_t editsEnd = TagEditsEnd(edits_);
        std::string_view edited = text;
        if (textInBytes_) {
            const std::size_t lineEnd = text.find('\r', editsEnd);
            textHead_.assign(text, 0, lineEnd == std::string::npos ? text.size() : lineEnd + 1);
            GiveBytesBack();
            edited = textHead_;
        }
        MapGameTextLines(raw, edited, editsEnd, lines_);
        if (Takes(out)) {
            out.swap(taken_->bytes);
            ApplyTagEditsInPlace(out, lines_, edited, edits_);
        } else {
            ApplyTagEditsToBytes(raw, lines_, edited, edits_, out);
        }
        if (textHead_.capacity() > kTakeBufferBytes) std::string().swap(textHead_);
    }
    const std::string& newValue = finalTags_ == &assignedTags_ ? assignedTags_[kCode] : oldValue;
    if (newValue == oldValue) {
        outcome.Code = CodeChange::Kept;
    } else {
        outcome.Code = Tidied(oldValue).empty() ? CodeChange::Added : CodeChange::Changed;
    }
    outcome.KeptDiffers = outcome.Code == CodeChange::Kept && differs;
}

// The variation tags go with an opening tag that carries the line's name: the one the assignment
// writes, or one the game has with that name. Each comes after the tag before it in the name.
void GameClassifier::AddVariationEdits(const OpeningNameParts& parts) {
    const std::string& text = game_.GameText;
    const std::size_t tail = EditedHead(text, edits_, assignedHead_);
    const std::string_view prefix[] = {assign_.OpeningTagPrefix};
    std::string opening[1];
    GetTagValues(assignedHead_, std::string_view(text).substr(tail), prefix, opening);
    if (Tidied(opening[0]) != Tidied(parts.opening)) return;
    // After the opening tag's line, or where the assignment inserts it.
    std::optional<std::size_t> at = AfterTagLine(text, settings_.OpeningTag);
    for (const TextEdit& edit : edits_.Edits) {
        if (!at && edit.length == 0 && edit.text.starts_with(assign_.OpeningTagPrefix)) at = edit.at;
    }
    const bool replace = settings_.Options.Y;
    const std::optional<std::size_t> afterVariation = AfterTagLine(text, settings_.VariationTag);
    if (std::optional<TextEdit> edit =
            TagEditFor(text, settings_.VariationTag, parts.variation, replace, at)) {
        AddTagEdit(edits_, std::move(*edit));
    }
    if (std::optional<TextEdit> edit = TagEditFor(text, settings_.SubVariationTag, parts.subVariation,
                                                  replace, afterVariation ? afterVariation : at)) {
        AddTagEdit(edits_, std::move(*edit));
    }
}

}  // namespace kelmarix
