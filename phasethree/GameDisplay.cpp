// GameDisplay.cpp
#include "phasethree/GameDisplay.h"

#include <algorithm>
#include <cstring>

#include "base/MiscUnit.h"
#include "console/Termination.h"
#include "index/IndexFiles.h"

namespace kelmarix {
namespace {

constexpr char kCr = '\r';
// Stands in for the blanks that must survive the numbering pass of FormatLineMoves.
constexpr char kKeptBlank = '*';
// Characters of the players' part of the summary, and of each of the round, result and rating parts.
constexpr std::size_t kPlayersPart = 63;
constexpr std::size_t kShortPart = 31;

// The content of a zero-terminated game text.
std::string_view Content(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

void CutTo(std::string& s, std::size_t capacity) {
    if (s.size() > capacity) s.resize(capacity);
}

void Append(std::string& summary, std::string part, std::size_t cut) {
    CutTo(part, cut);
    AppendText(summary, part);
}

// The summary of the tags, " % " between its parts.
std::string BuildSummary(const TagRec& tags) {
    std::string summary;
    Append(summary, tags.White + " - " + tags.Black + " % ", kPlayersPart);
    AppendText(summary, std::string_view(tags.Date).substr(0, 4));
    AppendText(summary, " % ");
    AppendText(summary, tags.Site);
    AppendText(summary, " % ");
    if (tags.Round != "?") Append(summary, "(" + tags.Round + ") % ", kShortPart);
    Append(summary, tags.Result + " % ", kShortPart);
    const std::string ratings = "(" + tags.WhiteElo + "/" + tags.BlackElo + ")";
    if (ratings != "(/)") Append(summary, ratings + " % ", kShortPart);
    if (!tags.Opening.empty()) AppendText(summary, tags.Opening);
    return summary;
}

void ShowSummary(Console& console, const std::string& summary) {
    std::string text = summary;
    while (!text.empty()) {
        SplitPiece split = SplitAtBreak(text, kDisplayWidth, kPieceBreak, ' ');
        std::string& piece = split.Piece;
        if (!piece.empty()) {
            // The separator that ends a piece is not shown; the others show as "/".
            if (piece.back() == kPieceBreak) piece.back() = ' ';
            std::replace(piece.begin(), piece.end(), kPieceBreak, '/');
            console.Write(" ");
            console.Write(piece);
            console.NewLine();
        }
        text = std::move(split.Rest);
    }
}

// Marks at most four break points in the move text, each at the blank before the last move number
// within about 73 characters (or at the last blank when there is none). Returns their number.
int MarkExcerptBreaks(std::string& moves) {
    const auto at = [&](std::size_t j) { return j < moves.size() ? moves[j] : '\0'; };
    std::size_t count = 0;
    std::size_t last = 0;
    std::size_t lastBeforeNumber = 0;
    int breaks = 0;
    for (std::size_t j = 0; j <= moves.size() && breaks < kExcerptLines; ++j) {
        ++count;
        if (at(j) == ' ') {
            last = j;
            if (at(j + 1) >= '1' && at(j + 1) <= '9') lastBeforeNumber = j;
        }
        if (count >= kMarkBreakAfter) {
            if (lastBeforeNumber == 0) lastBeforeNumber = last;
            moves[lastBeforeNumber] = kPieceBreak;
            ++breaks;
            count = j - lastBeforeNumber;
        }
    }
    return breaks;
}

void ShowExcerpt(Console& console, std::string_view moveText) {
    std::string moves(moveText);
    std::replace(moves.begin(), moves.end(), kCr, ' ');
    int breaks = MarkExcerptBreaks(moves);
    console.NewLine();
    std::string text = std::move(moves);
    do {
        SplitPiece split = SplitAtBreak(text, kDisplayWidth, kPieceBreak, ' ');
        if (!split.Piece.empty()) {
            std::replace(split.Piece.begin(), split.Piece.end(), kPieceBreak, ' ');
            --breaks;
            console.Write(" ");
            console.Write(split.Piece);
            console.NewLine();
        }
        text = std::move(split.Rest);
    } while (breaks != 0 && !text.empty());
}

}  // namespace

std::string FormatLineMoves(std::string_view lineText) {
    std::string s = "1.";
    AppendText(s, IndexLineMoves(lineText.substr(0, kMaxText)));
    // Every odd blank separates White's and Black's move of one number and is kept; every even one
    // gives way to the next move number, after a carriage return once it reaches the next row.
    int row = 1;
    for (int k = 1;; ++k) {
        const int p = std::max(CharPosFrom(' ', 1, s), 0);
        if (k % 2 == 1 && p > 0) {
            s[static_cast<std::size_t>(p - 1)] = kKeptBlank;
        } else {
            std::string label = kKeptBlank + std::to_string(k / 2 + 1) + ".";
            if (p >= row * static_cast<int>(kDisplayWidth)) {
                label.insert(0, 1, kCr);
                ++row;
            }
            ReplaceFirst(label, " ", s);
        }
        if (p == 0) break;
    }
    std::replace(s.begin(), s.end(), kKeptBlank, ' ');
    return s;
}

bool LoadGameTags(Console& console, GameDisplayWork& work, std::string_view gameText, int movesStart) {
    work.Tags = TagRec{};
    work.Tags.TagText = work.TagBuffer.data();
    work.Tags.MergeEventIntoSite = 1;
    work.Tags.AcceptUnknownDate = 1;
    work.Tags.KeepRound = 1;
    if (movesStart < 0 || static_cast<std::size_t>(movesStart) >= kTagSectionBuffer) return false;

    const std::string_view section = Content(gameText).substr(0, static_cast<std::size_t>(movesStart));
    char* buffer = work.TagBuffer.data();
    std::memcpy(buffer, section.data(), section.size());
    const std::size_t length = section.size();
    buffer[length] = '\0';
    // A game without tags has its move 1 at the start of its text.
    if (length < kMinTagSection) return false;

    // Clear what follows the last "]" (the line end before the moves), looking back from the end
    // marker over at most six positions.
    std::size_t k = length;
    while (buffer[k] != ']' && k > length - 5) buffer[k--] = '\0';
    if (buffer[k] != ']') buffer[k] = '\0';
    if (buffer[0] != '[' || buffer[k] != ']') return false;

    const bool invalid = ParseTagSection(work.Tags);
    if (work.Tags.InternalFault) Terminate(console, work.Tags.InternalFault.message);
    return !invalid;
}

bool LoadGameTags(Console& console, GameDisplayWork& work, const GameEntry& game) {
    return LoadGameTags(console, work, game.GameText, game.MovesStart);
}

bool ShowGameHeader(Console& console, GameDisplayWork& work, std::string_view gameText, int movesStart,
                    int movesLength) {
    if (!LoadGameTags(console, work, gameText, movesStart)) return false;
    ShowSummary(console, BuildSummary(work.Tags));

    const std::string_view content = Content(gameText);
    const std::size_t start = std::min(static_cast<std::size_t>(movesStart), content.size());
    const std::size_t length = static_cast<std::size_t>(std::max(movesLength, 0));
    ShowExcerpt(console, content.substr(start, length));
    return true;
}

bool ShowGameHeader(Console& console, GameDisplayWork& work, const GameEntry& game) {
    return ShowGameHeader(console, work, game.GameText, game.MovesStart, game.MovesLength);
}

SplitPiece SplitAtBreak(std::string_view text, std::size_t width, char primary, char secondary) {
    SplitPiece split;
    if (text.empty()) return split;
    if (width >= text.size()) {
        split.Piece = Tidied(text);
        CutTo(split.Piece, kMaxText);
        return split;
    }
    std::size_t p = width;
    while (p > width / 2 + width / 4 + 1 && text[p] != primary) --p;
    if (text[p] != primary) {
        while (p > 5 && text[p] != secondary) --p;
    }
    split.Piece = Tidied(text.substr(0, p + 1));
    CutTo(split.Piece, kMaxText);
    split.Rest = std::string(text.substr(p + 1));
    return split;
}

}  // namespace kelmarix
