// PositionIndex.cpp
#include "classify/PositionIndex.h"

#include <algorithm>
#include <set>

#include "chess/San.h"
#include "classify/CodeAssignment.h"
#include "classify/LineIndex.h"
#include "console/ErrorReporter.h"
#include "pgn/MoveText.h"

namespace kelmarix {

PositionIndex::PositionIndex(std::vector<OpeningLine> lines) : lines_(std::move(lines)) {
    try {
        IndexLines();
    } catch (ChessFault& raised) {
        positions_.clear();
        fault_ = std::move(raised.fault);
    }
}

void PositionIndex::IndexLines() {
    ErrorReporter reporter;
    Board board(reporter);
    // A line that returns to the initial position (knights out and back) does not classify it.
    const PositionKey initial = KeyOfPosition(board);
    std::vector<PositionKey> keys;
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        board.ResetToStart();
        const std::vector<std::string>& moves = lines_[l].moves;
        keys.clear();
        bool plays = moves.size() <= static_cast<std::size_t>(kMoveHistoryPlies);
        for (std::size_t ply = 1; plays && ply <= moves.size(); ++ply) {
            plays = PlaySanMove(board, moves[ply - 1]).played;
            if (plays) keys.push_back(KeyOfPosition(board));
        }
        if (!plays) {
            ++leftOut_;
            continue;
        }
        for (std::size_t ply = 1; ply <= keys.size(); ++ply) {
            if (keys[ply - 1] == initial) continue;
            const PositionHit hit{static_cast<int>(l), static_cast<int>(ply)};
            const auto [at, isNew] = positions_.try_emplace(keys[ply - 1], hit);
            if (!isNew && hit.plies < at->second.plies) at->second = hit;
        }
    }
}

const PositionHit* PositionIndex::Find(const PositionKey& key) const {
    const auto at = positions_.find(key);
    return at == positions_.end() ? nullptr : &at->second;
}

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
        if (at == start) break;
        if (!text.empty()) text += ' ';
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
        lines.push_back(std::move(line));
    }
    return lines;
}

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
    auto consider = [&](int gamePly) {
        const PositionHit* hit = index.Find(KeyOfPosition(board));
        if (hit != nullptr && (!match.found || hit->plies >= match.hit.plies)) {
            match.found = true;
            match.hit = *hit;
            match.gamePly = gamePly;
        }
    };
    consider(0);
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
        consider(ply);
    }
    return match;
}

bool MoveTokensOf(std::string_view moveText, int moveTextLength, std::vector<std::string>& tokens,
                  std::string& error, bool unnumbered) {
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
    std::string filtered;
    tokens.clear();
    if (!FilterMoveText(moveText, rec, filtered)) {
        error = rec.ErrorText.empty() ? "No moves" : rec.ErrorText;
        return false;
    }
    std::size_t at = 0;
    while (at < filtered.size()) {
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
