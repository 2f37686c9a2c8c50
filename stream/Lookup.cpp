// Lookup.cpp
#include "stream/Lookup.h"

#include "base/ErrorReporter.h"
#include "base/Json.h"
#include "base/MiscUnit.h"
#include "chess/Fen.h"
#include "classify/CodeAssignment.h"
#include "classify/GameReplay.h"
#include "classify/Matcher.h"

namespace kelmarix {
namespace {

// The moves as a move text that the filter cuts at its terminator: a result given is dropped, and
// one of three characters put in its place (the filter would take a shorter one with the last move).
std::string AsMoveText(std::string_view moves) {
    std::string text(moves);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'))
        text.pop_back();
    for (std::string_view result : {"1/2-1/2", "1-0", "0-1", "*"}) {
        if (text == result) text.clear();
        if (text.size() > result.size() && text.ends_with(result) &&
            text[text.size() - result.size() - 1] == ' ') {
            text.resize(text.size() - result.size() - 1);
        }
    }
    return text + " 1-0";
}

// Moves without the number of move 1 ("e4 c5 Nf3", "e2e4 c7c5") are read as a game's unnumbered
// move text is.
bool Unnumbered(std::string_view moveText) {
    return FindMoveOne(moveText) < 0;
}

void SetCodes(LookupResult& result, std::string_view lineText, bool ignoreLineCodes) {
    GameCodes codes;
    GetNewCodes(lineText, ignoreLineCodes, codes);
    result.code = Tidied(codes.NewCode);
    result.name = codes.NewOpening;
}

void SetPositionHit(LookupResult& result, const PositionIndex& positions, const PositionMatch& match,
                    bool ignoreLineCodes) {
    result.rule = "position";
    if (!match.error.empty()) {
        result.error = match.error;
        return;
    }
    if (!match.found) return;
    result.found = true;
    const OpeningLine& line = positions.Lines()[static_cast<std::size_t>(match.hit.line)];
    SetCodes(result, std::string(kMovesHeadSeparator) + line.code + " " + line.name, ignoreLineCodes);
    result.ply = match.hit.plies;
    result.moves = positions.LineMoves(match.hit.line, match.hit.plies);
    result.entry = match.hit.line + 1;
}

}  // namespace

LookupResult LookUpByPly(const LineIndex& index, std::string_view moves, bool ignoreLineCodes) {
    LookupResult result;
    result.rule = "ply";
    ErrorReporter reporter;
    Board board(reporter);
    GameReplay replay(kMatchPlies);
    const std::string text = AsMoveText(moves);
    if (!replay.Replay(board, text, 0, 0, Unnumbered(text))) {
        if (replay.LastFault()) throw ChessFault{replay.LastFault()};
        result.error = replay.ErrorText();
        return result;
    }
    Matcher matcher(index);
    MatchResult match;
    matcher.MatchGame(replay.Positions(), match);
    if (!match.found) return result;
    result.found = true;
    const std::string& lineText = index.LineText(match.currentLine);
    SetCodes(result, lineText, ignoreLineCodes);
    result.ply = match.ply;
    result.moves = NumberedMoves(IndexLineMoves(lineText), match.ply);
    return result;
}

LookupResult LookUpByPosition(const PositionIndex& positions, std::string_view moves, int maxPlies,
                              bool ignoreLineCodes) {
    LookupResult result;
    result.rule = "position";
    std::vector<std::string> tokens;
    const std::string text = AsMoveText(moves);
    if (!MoveTokensOf(text, 0, tokens, result.error, Unnumbered(text))) return result;
    ErrorReporter reporter;
    Board board(reporter);
    SetPositionHit(result, positions, MatchByPosition(board, positions, tokens, maxPlies), ignoreLineCodes);
    return result;
}

LookupResult LookUpFen(const PositionIndex& positions, std::string_view fen, bool ignoreLineCodes) {
    LookupResult result;
    result.rule = "position";
    ErrorReporter reporter;
    Board board(reporter);
    if (const std::optional<std::string> error = SetUpFromFen(board, fen)) {
        result.error = "the FEN is not read: " + *error;
        return result;
    }
    SetPositionHit(result, positions, MatchByPosition(board, positions, {}, 0), ignoreLineCodes);
    return result;
}

std::string LookupText(const LookupResult& result) {
    return "code: " + result.code + "\nname: " + result.name + "\nply: " + std::to_string(result.ply) +
           "\nmoves: " + result.moves + "\nrule: " + result.rule + "\n";
}

std::string LookupJson(const LookupResult& result) {
    JsonObject object;
    object.Add("code", result.code)
        .Add("name", result.name)
        .Add("ply", result.ply)
        .Add("moves", result.moves)
        .Add("rule", result.rule);
    return object.Text() + "\n";
}

}  // namespace kelmarix
