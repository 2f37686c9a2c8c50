// ReplayTwins_test.cpp
// Every game of the shared collections (and their edge files) replayed twice, through the program's
// chess core and through the reference core, compared after every step: as Phase III replays a game
// (ReplayMoveText with its options, 60 plies, its buffers), and move by move to the end of the
// history, where each real move is also tried with a check or mate mark that does not fit, so that
// the refusals and the mate test are compared too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "chess/MoveFinder.h"
#include "chess/San.h"
#include "chess/tests/BoardComparison.h"
#include "chess/tests/ChessTestSupport.h"
#include "files/FileSystem.h"
#include "pgn/GameFile.h"
#include "pgn/MoveText.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;
using testing::BoardDifference;
using testing::ChessBench;

constexpr int kPlies = 60;

std::vector<fs::path> GameFiles() {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(KELMARIX_SHARED_DATA) / "pgn";
    for (const fs::path& dir : {folder, folder / "edge"}) {
        if (!fs::exists(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().extension() == ".pgn") files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<GameEntry> ReadGames(const fs::path& file) {
    std::vector<GameEntry> games;
    TextLineReader lines;
    if (!lines.Open(file.string())) return games;
    GameReader reader(lines);
    while (!reader.AtEnd()) {
        GameEntry entry;
        if (reader.ReadOneGame(entry) == GameFailure::NothingLeft) continue;
        if (!entry.Rejected && !entry.GameText.empty()) games.push_back(std::move(entry));
    }
    return games;
}

// How the record hands the text over: Phase III's work buffer, which it does not read afterwards;
// a buffer read afterwards; no buffer.
enum class TextMode { kUnreadBuffer, kReadBuffer, kCopy };

// The record of Phase III's game replay, over buffers of its own.
struct PhaseThreeReplay {
    PhaseThreeReplay(int16_t movesLength, TextMode mode) {
        rec.OptionText = "TrmCarAnnNumBrdHsh";
        rec.PlyLimit = kPlies;
        rec.MoveTextLength = movesLength;
        if (mode != TextMode::kCopy) {
            rec.WorkText = work.data();
            rec.WorkCapacity = static_cast<uint16_t>(work.size());
        }
        rec.KeepFilteredText = mode == TextMode::kReadBuffer;
        rec.HashTable = hashes.data();
        rec.SnapshotTable = snapshots.data();
    }
    ReplayRec rec;
    std::vector<char> work = std::vector<char>(7000);
    std::array<PositionHash, kPlies> hashes{};
    std::array<BoardSnapshot, kPlies> snapshots{};
};

// "" when both replays of the game's move text agree in answer, plies, error and every position; the
// reference always filters the whole text in its buffer, which a buffer read afterwards must equal.
std::string CompareGameReplay(ChessBench& fast, ChessBench& ref, const GameEntry& game, TextMode mode) {
    const std::string_view text =
        std::string_view(game.GameText).substr(static_cast<std::size_t>(game.MovesStart));
    PhaseThreeReplay a(game.MovesLength, mode), b(game.MovesLength, TextMode::kReadBuffer);
    const bool okA = ReplayMoveText(fast.board, text, a.rec);
    const bool okB = reference::ReplayMoveText(ref.board, text, b.rec);
    if (okA != okB) return "answer";
    if (a.rec.ErrorText != b.rec.ErrorText)
        return "error '" + a.rec.ErrorText + "' against '" + b.rec.ErrorText + "'";
    if (mode != TextMode::kCopy && a.rec.MoveTextLength != b.rec.MoveTextLength) return "move text length";
    if (mode == TextMode::kReadBuffer && okA && std::string(a.work.data()) != std::string(b.work.data())) {
        return "filtered text";
    }
    if (!okA) return BoardDifference(fast.board, ref.board);
    if (a.rec.PliesPlayed != b.rec.PliesPlayed) return "plies";
    for (int i = 0; i < a.rec.PliesPlayed; ++i) {
        if (a.hashes[i] != b.hashes[i]) return "hash at ply " + std::to_string(i + 1);
        if (a.snapshots[i] != b.snapshots[i]) return "snapshot at ply " + std::to_string(i + 1);
    }
    return BoardDifference(fast.board, ref.board);
}

// The tokens of a game's whole move text, as the filter leaves them.
std::vector<std::string> Tokens(const GameEntry& game) {
    ReplayRec rec;
    rec.OptionText = "CarAnnNum";
    rec.MoveTextLength = game.MovesLength;
    std::string filtered;
    std::vector<std::string> tokens;
    if (game.MovesLength == 0 ||
        !FilterMoveText(std::string_view(game.GameText).substr(static_cast<std::size_t>(game.MovesStart)),
                        rec, filtered)) {
        return tokens;
    }
    for (std::size_t at = 0; at < filtered.size();) {
        std::size_t end = std::min(filtered.find(' ', at), filtered.size());
        tokens.push_back(filtered.substr(at, end - at));
        at = end + 1;
    }
    return tokens;
}

// The real token with its check and mate marks changed so that they no longer fit: a mark taken
// away, a check mark added, a check turned into a mate.
std::vector<std::string> MisMarked(const std::string& token) {
    std::string bare = token;
    std::erase_if(bare, [](char c) { return c == '+' || c == '#'; });
    std::vector<std::string> out;
    if (bare != token) out.push_back(bare);
    if (token.find('+') != std::string::npos && token.find("++") == std::string::npos)
        out.push_back(bare + "++");
    if (bare == token) out.push_back(bare + "+");
    return out;
}

// Each token strictly (parse, resolve, execute) on both boards: the step the repairs are built from.
std::string CompareStrict(ChessBench& fast, ChessBench& ref, const std::string& token) {
    const MoveToken t(token);
    if (ParseMoveToken(fast.board, t) && ResolveOrigin(fast.board)) ExecuteMove(fast.board);
    if (ParseMoveToken(ref.board, t) && reference::ResolveOrigin(ref.board))
        reference::ExecuteMove(ref.board);
    return BoardDifference(fast.board, ref.board, fast.board.PlyCount);
}

// "" when both boards agree after every move of the game and every mis-marked try.
std::string CompareMoves(ChessBench& fast, ChessBench& ref, const std::vector<std::string>& tokens) {
    fast.board.ResetToStart();
    ref.board.ResetToStart();
    for (std::size_t i = 0; i < tokens.size() && i < kMoveHistoryPlies; ++i) {
        const std::string where = " at ply " + std::to_string(i + 1) + " '" + tokens[i] + "'";
        for (const std::string& wrong : MisMarked(tokens[i])) {
            const int16_t before = fast.board.PlyCount;
            const std::string d = CompareStrict(fast, ref, wrong);
            if (!d.empty()) return d + where + " tried as '" + wrong + "'";
            if (fast.board.PlyCount != before) return "";  // a try that plays leaves the game
        }
        const SanResult a = PlaySanMove(fast.board, tokens[i]);
        const SanResult b = reference::PlaySanMove(ref.board, tokens[i]);
        if (a.played != b.played || a.code != b.code || a.plyCount != b.plyCount) return "answer" + where;
        const std::string d = BoardDifference(fast.board, ref.board, fast.board.PlyCount);
        if (!d.empty()) return d + where;
        if (!a.played) break;
    }
    return BoardDifference(fast.board, ref.board);
}

// The games are dealt round-robin to four shards, which run side by side.
constexpr int kShards = 4;

class ReplayTwins : public ::testing::TestWithParam<int> {
  protected:
    // Calls check(file, number, game) for every game of this shard; skips without the shared data.
    template <class Check>
    void ForEachGameOfShard(Check check) {
        const std::vector<fs::path> files = GameFiles();
        if (files.empty()) GTEST_SKIP() << "no shared data";
        int dealt = 0, games = 0;
        for (const fs::path& file : files) {
            int number = 0;
            for (const GameEntry& game : ReadGames(file)) {
                ++number;
                if (dealt++ % kShards != GetParam()) continue;
                ++games;
                check(file, number, game);
                if (HasFatalFailure()) return;
            }
        }
        EXPECT_GT(games, 5000 / kShards);
    }
    ChessBench fast, ref;
};

TEST_P(ReplayTwins, EveryGameAsPhaseThreeReplaysIt) {
    ForEachGameOfShard([&](const fs::path& file, int number, const GameEntry& game) {
        for (TextMode mode : {TextMode::kUnreadBuffer, TextMode::kReadBuffer, TextMode::kCopy}) {
            ASSERT_EQ(CompareGameReplay(fast, ref, game, mode), "")
                << file.filename() << " game " << number << " mode " << static_cast<int>(mode);
        }
    });
}

TEST_P(ReplayTwins, EveryMoveOfEveryGame) {
    ForEachGameOfShard([&](const fs::path& file, int number, const GameEntry& game) {
        ASSERT_EQ(CompareMoves(fast, ref, Tokens(game)), "") << file.filename() << " game " << number;
    });
}

INSTANTIATE_TEST_SUITE_P(Shards, ReplayTwins, ::testing::Range(0, kShards));

// Annotated move texts, which are filtered in one pass that stops at the plies replayed, in the
// caller's buffer or without one: the corners of each step (carriage returns, nested and unmatched
// brackets, glyphs next to brackets, tabs, move numbers, castling with zeros, also as the last
// characters, comments skipped to their next bracket) replay as the reference replays them.
TEST(ReplayTwinsAnnotated, FilteredInOnePass) {
    std::string dance;  // more plies than are replayed, a comment on each move
    for (int move = 1; dance.size() < 1200; ++move) {
        dance += std::to_string(move) + (move % 2 ? ".Nf3 {out} Nf6 " : ".Ng1 (2.Nc3) Ng8 ");
    }
    std::string clocked;  // a clock comment after every move, and an evaluation on some
    for (int move = 1; move <= 45; ++move) {
        const std::string clock = " { [%clk 0:0" + std::to_string(move % 10) + ":07] } ";
        clocked += std::to_string(move) + (move % 2 ? ".Nf3" : ".Ng1") + clock;
        if (move % 7 == 0) clocked += "{ [%eval 0.25] [%clk 0:01:00] } ";
        clocked += (move % 2 ? "Nf6" : "Ng8") + clock;
    }
    const std::vector<std::string> texts = {
        "1.e4 {a comment} e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 Nf6 1-0",
        "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.c3 {x} Nf6 5.d3 d6 6.0-0 0-0 1-0",
        "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.c3 Nf6 5.d3 d6 6.O-O {x} 0-0",
        "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.c3 Nf6 5.d3 d6 6.O-O {x} 0-",
        "1.e4\r{two\rlines}\re5\r2.Nf3\r1-0",
        "1.e4\t{x}\te5\t2.\tNf3 1-0",
        "1.e4 $14 e5 $2$3 2.Nf3 $1 1-0",
        "1.e4 } e5 ) 2.Nf3 ] Nc6 1-0",
        "1.e4 (1.d4 (1.c4 {deep}) d5) e5 [%clk 0:01] 2.Nf3 1-0",
        "1. e4 e5 2 . Nf3 1... Nc6 3..Bb5 1-0",
        "{only a comment} 1-0",
        "1.e4 {unclosed comment e5 2.Nf3 1-0",
        "1.e4 e5 2.Qh5 {x} Ke7 3.Qxe5# 1-0",
        "1.e4 $1{e5} 2.Nf3 1-0",
        "1.e4 {a $2 b} e5 $3 {c} 2.Nf3 1-0",
        "1.e4{x}e5{y}2.Nf3{z}0-0 1-0",
        "1.e4 {x}2.d4 {y}0-0 {z}1-0",
        "1.e4 ) {x} e5 ] (y) 2.Nf3 1-0",
        "1.e4 {x} e5 {y",
        "1.e4 e5 {[%clk 0:01]}",
        clocked + "1-0",
        dance + "*",
    };
    ChessBench fast, ref;
    for (const std::string& text : texts) {
        GameEntry game;
        game.GameText = text;
        for (const int16_t length : {int16_t{0}, static_cast<int16_t>(text.size() - 4)}) {
            game.MovesLength = length;
            for (TextMode mode : {TextMode::kUnreadBuffer, TextMode::kReadBuffer, TextMode::kCopy}) {
                EXPECT_EQ(CompareGameReplay(fast, ref, game, mode), "")
                    << text << ", length " << length << ", mode " << static_cast<int>(mode);
            }
        }
    }
}

// The game text of a game with a clock comment after every move, and an evaluation and clock after
// every seventh, as the largest sources of games write them; its move length follows.
GameEntry Clocked(const GameEntry& game) {
    GameEntry clocked = game;
    const std::size_t start = static_cast<std::size_t>(game.MovesStart);
    const std::size_t end = start + static_cast<std::size_t>(game.MovesLength);
    std::string text = game.GameText.substr(0, start);
    int words = 0;
    for (std::size_t i = start; i < end; ++i) {
        const char c = game.GameText[i];
        if ((c == ' ' || c == '\r') && text.back() != '.') {
            ++words;
            text +=
                " { [%clk 0:" + std::to_string(10 + words % 50) + ":0" + std::to_string(words % 10) + "] }";
            if (words % 7 == 0) text += " { [%eval -1.5] [%clk 0:00:59] }";
        }
        text.push_back(c);
    }
    clocked.MovesLength = static_cast<int16_t>(std::min<std::size_t>(text.size() - start, INT16_MAX));
    text.append(game.GameText, end);
    clocked.GameText = std::move(text);
    return clocked;
}

// Every game of the shared collections with clock comments replays as the reference replays it, in
// each way of handing the text over.
TEST(ReplayTwinsAnnotated, ClockedGames) {
    const std::vector<fs::path> files = GameFiles();
    if (files.empty()) GTEST_SKIP() << "no shared data";
    ChessBench fast, ref;
    int games = 0;
    for (const fs::path& file : files) {
        int number = 0;
        for (const GameEntry& game : ReadGames(file)) {
            ++number;
            if (game.MovesLength <= 0) continue;
            const GameEntry clocked = Clocked(game);
            ++games;
            for (TextMode mode : {TextMode::kUnreadBuffer, TextMode::kReadBuffer, TextMode::kCopy}) {
                ASSERT_EQ(CompareGameReplay(fast, ref, clocked, mode), "")
                    << file.filename() << " game " << number << " mode " << static_cast<int>(mode);
            }
        }
    }
    EXPECT_GT(games, 5000);
}

}  // namespace
}  // namespace kelmarix
