// PositionIndex.cpp
#include "classify/PositionIndex.h"

#include <algorithm>
#include <set>

#include "base/ErrorReporter.h"
#include "chess/San.h"
#include "classify/CodeAssignment.h"
#include "classify/LineIndex.h"
#include "pgn/MoveText.h"

namespace kelmarix {

PositionIndex::PositionIndex(std::vector<OpeningLine> lines) : lines_(std::move(lines)) {
    try {
        IndexLines();
    } catch (ChessFault& raised) {
        positions_.Clear();
        fault_ = std::move(raised.fault);
    }
}

void PositionIndex::IndexLines() {
    ErrorReporter reporter;
    Board board(reporter);
    // A line that returns to the initial position (knights out and back) does not classify it.
    initial_ = KeyOfPosition(board);
    paths_.assign(lines_.size(), 0);
    std::vector<bool> plays(lines_.size(), false);
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        board.ResetToStart();
        const std::vector<std::string>& moves = lines_[l].moves;
        plays[l] = moves.size() <= static_cast<std::size_t>(kMoveHistoryPlies);
        uint64_t path = 0;
        PositionKey key = initial_;
        for (std::size_t ply = 1; plays[l] && ply <= moves.size(); ++ply) {
            plays[l] = PlaySanMove(board, moves[ply - 1]).played;
            if (!plays[l]) break;
            key = KeyOfPosition(board);
            path = PathHash(path, key);
        }
        if (!plays[l]) {
            ++leftOut_;
            continue;
        }
        paths_[l] = path;
        if (key == initial_) continue;
        const PositionHit hit{static_cast<int>(l), static_cast<int>(moves.size())};
        const auto [held, isNew] = positions_.TryPut(key, hit);
        if (!isNew) alsoEnding_[held->line].push_back(hit.line);
    }
    // The named positions are all known now: the lines are replayed for the positions they pass.
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        if (plays[l]) IndexPassedPositions(board, l);
    }
}

// Along the line, the deepest named position so far; a position before the line's end that no line
// ends at and no earlier line passed gets it, when its code agrees with the line's.
void PositionIndex::IndexPassedPositions(Board& board, std::size_t l) {
    const std::string_view code = std::string_view(lines_[l].code).substr(0, kPassedCodeChars);
    const std::vector<std::string>& moves = lines_[l].moves;
    PositionHit named;
    board.ResetToStart();
    for (std::size_t ply = 1; ply < moves.size(); ++ply) {
        PlaySanMove(board, moves[ply - 1]);
        const PositionKey key = KeyOfPosition(board);
        if (key == initial_) continue;
        if (const PositionHit* held = positions_.Find(key)) {
            if (held->through < 0) named = *held;
            continue;
        }
        if (named.line < 0 ||
            std::string_view(lines_[static_cast<std::size_t>(named.line)].code).substr(0, kPassedCodeChars) !=
                code)
            continue;
        positions_.TryPut(key,
                          PositionHit{named.line, named.plies, static_cast<int>(l), static_cast<int>(ply)});
    }
}

const PositionHit* PositionIndex::Find(const PositionKey& key) const {
    return positions_.Find(key);
}

int PositionIndex::EntryFollowed(int line, uint64_t path) const {
    if (paths_[static_cast<std::size_t>(line)] == path) return line;
    const auto at = alsoEnding_.find(line);
    if (at == alsoEnding_.end()) return line;
    for (int other : at->second) {
        if (paths_[static_cast<std::size_t>(other)] == path) return other;
    }
    return line;
}

uint64_t PathHash(uint64_t path, const PositionKey& key) {
    return PathHashOf(path, PositionKeyHash{}(key));
}

uint64_t PathHashOf(uint64_t path, uint64_t keyHash) {
    const uint64_t h = (path ^ keyHash) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// The index is not checked, so the -1 of an unset PositionHit must not be passed.
std::string PositionIndex::LineMoves(int line, int plies) const {
    std::string moves;
    for (const std::string& move : lines_[static_cast<std::size_t>(line)].moves) moves += move + " ";
    return NumberedMoves(moves, plies);
}

std::string NumberedMoves(std::string_view moves, int plies) {
    std::string text;
    std::size_t at = 0;
    for (int ply = 1; ply <= plies; ++ply) {
        while (at < moves.size() && moves[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < moves.size() && moves[at] != ' ') ++at;
        // Fewer moves than plies end the text early.
        if (at == start) break;
        if (!text.empty()) text += ' ';
        // Odd plies carry the number: ply 3 gives (3 + 1) / 2 = 2, so "2.", and ply 4 none.
        // Counting starts at move 1 with White.
        if (ply % 2 == 1) text += std::to_string((ply + 1) / 2) + ".";
        text += moves.substr(start, at - start);
    }
    return text;
}

std::vector<OpeningLine> OpeningLinesOf(const LineIndex& index, bool ignoreLineCodes) {
    std::vector<OpeningLine> lines;
    lines.reserve(index.LineTexts.size());
    GameCodes codes;
    for (const std::string& text : index.LineTexts) {
        GetNewCodes(text, ignoreLineCodes, codes);
        OpeningLine line{codes.NewCode, codes.NewOpening, {}};
        const std::string_view moves = IndexLineMoves(text);
        std::size_t at = 0;
        while (at < moves.size()) {
            while (at < moves.size() && moves[at] == ' ') ++at;
            const std::size_t start = at;
            while (at < moves.size() && moves[at] != ' ') ++at;
            if (at > start) line.moves.emplace_back(moves.substr(start, at - start));
        }
        // A text without moves still gives an entry, so line numbers here keep step with
        // LineTexts.
        lines.push_back(std::move(line));
    }
    return lines;
}

// Only the moves are compared, so a line of more with another code or name is still dropped.
// Repeats within more go too, but those already in lines stay.
void MergeOpeningLines(std::vector<OpeningLine>& lines, std::vector<OpeningLine> more) {
    std::set<std::vector<std::string>> seen;
    for (const OpeningLine& line : lines) seen.insert(line.moves);
    for (OpeningLine& line : more) {
        if (seen.insert(line.moves).second) lines.push_back(std::move(line));
    }
}

PositionMatch MatchByPosition(Board& board, const PositionIndex& index,
                              const std::vector<std::string>& tokens, int maxPlies) {
    PositionMatch match;
    const PositionKey start = KeyOfPosition(board);
    // The path of the game's positions, kept while the game has played from the initial position.
    const bool fromInitial = start == index.InitialKey();
    uint64_t path = 0, matchPath = 0;
    auto consider = [&](const PositionKey& key, uint64_t hash, int gamePly) {
        const PositionHit* hit = index.Find(key, hash);
        if (hit != nullptr && (!match.found || hit->plies >= match.hit.plies)) {
            match.found = true;
            match.hit = *hit;
            match.gamePly = gamePly;
            matchPath = path;
        }
    };
    consider(start, PositionKeyHash{}(start), 0);
    const int limit = std::min<int>({maxPlies, static_cast<int>(tokens.size()), kMoveHistoryPlies});
    const int firstPly = board.PlyCount;
    for (int ply = 1; ply <= limit; ++ply) {
        if (!PlaySanMove(board, tokens[static_cast<std::size_t>(ply - 1)]).played) {
            const MoveNumber number = PlyToMoveNumber(static_cast<int16_t>(firstPly + ply));
            match = PositionMatch{};
            match.pliesPlayed = ply - 1;
            match.error = "Bad move: " + std::to_string(number.number) +
                          (number.side == kWhite ? "." : "...") + tokens[static_cast<std::size_t>(ply - 1)];
            return match;
        }
        match.pliesPlayed = ply;
        const PositionKey key = KeyOfPosition(board);
        const uint64_t hash = PositionKeyHash{}(key);
        if (fromInitial) path = PathHashOf(path, hash);
        consider(key, hash, ply);
    }
    if (match.found && fromInitial && match.hit.through < 0) {
        match.hit.line = index.EntryFollowed(match.hit.line, matchPath);
        match.hit.plies =
            static_cast<int>(index.Lines()[static_cast<std::size_t>(match.hit.line)].moves.size());
    }
    return match;
}

bool MoveTokensOf(std::string_view moveText, int moveTextLength, std::vector<std::string>& tokens,
                  std::string& error, bool unnumbered, int maxTokens) {
    ReplayRec rec;
    rec.OptionText = "TrmCarAnnNum";
    rec.Unnumbered = unnumbered;
    // A length beyond the record's field: the text is cut here and given a terminator of three
    // characters for the terminator step to cut (it takes one of fewer with the move before it).
    std::string cut;
    if (moveTextLength > 32767) {
        cut = std::string(moveText.substr(0, static_cast<std::size_t>(moveTextLength))) + " 1-0";
        moveText = cut;
    } else {
        rec.MoveTextLength = static_cast<int16_t>(moveTextLength);
    }
    // Only the tokens kept are filtered: the comments of a long game after them are never read.
    const std::size_t wanted = static_cast<std::size_t>(std::max(maxTokens, 1));
    std::string filtered;
    tokens.clear();
    if (!FilterMoveTextPrefix(moveText, rec, static_cast<int>(wanted), filtered)) {
        error = rec.ErrorText.empty() ? "No moves" : rec.ErrorText;
        return false;
    }
    std::size_t at = 0;
    while (at < filtered.size() && tokens.size() < wanted) {
        while (at < filtered.size() && filtered[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < filtered.size() && filtered[at] != ' ') ++at;
        if (at > start) tokens.emplace_back(filtered.substr(start, at - start));
    }
    if (tokens.empty()) {
        error = "No moves";
        return false;
    }
    return true;
}

}  // namespace kelmarix
