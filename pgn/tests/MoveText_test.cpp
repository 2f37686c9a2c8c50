// MoveText_test.cpp
#include "pgn/MoveText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/San.h"
#include "console/ScriptedConsole.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

// Exercises replaying and filtering of chess move text by running small games through
// ReplayMoveText and FilterMoveText and comparing the filtered text, ply counts, hashes, snapshots
// and error texts with expected values. A test fills a ReplayRec with option codes, limits and
// optional tables or a work buffer, makes the call, then reads the results back from the same
// record and from the board. Expected hashes come from playing the tokens one at a time on a
// separate board, and one test compares the replay with a reference implementation. The buffer,
// hash table and board belong to the fixture, which is built anew for each test but shared by the
// cases looped over inside one.
class MoveTextTest : public ::testing::Test {
  protected:
    // A record in buffer mode, as the index build and classification use it.
    ReplayRec BufferRec(const std::string& options, int16_t plyLimit = 60) {
        ReplayRec rec;
        rec.OptionText = options;
        rec.PlyLimit = plyLimit;
        // The record only borrows the fixture's storage, so it must not outlive the test, and two
        // records built here would write into the same buffer and hash table.
        rec.WorkText = buffer_.data();
        rec.WorkCapacity = static_cast<uint16_t>(buffer_.size());
        rec.HashTable = hashes_.data();
        return rec;
    }
    // Reads up to the first zero byte, so it depends on the replay terminating the text it leaves
    // in the buffer.
    std::string BufferText() const { return std::string(buffer_.data()); }

    // The hashes after each token, played one by one on a board of its own.
    std::vector<PositionHash> HashesOf(const std::vector<std::string>& tokens) {
        // A separate board leaves board_ untouched, so a test can still inspect the position its
        // replay ended in after calling this.
        Board board(reporter_);
        std::vector<PositionHash> out;
        for (const std::string& token : tokens) {
            // A token that does not play fails the test but does not end the loop, so the result
            // still has one hash per token and indexing it stays in range.
            EXPECT_TRUE(PlaySanMove(board, token).played) << token;
            out.push_back(HashPosition(board));
        }
        return out;
    }

    ScriptedConsole console_;
    ErrorReporter reporter_;
    // Built from reporter_, so it has to be declared after it: members are initialised in
    // declaration order.
    Board board_{reporter_};
    std::array<char, 7000> buffer_{};
    // One slot more than the default limit of 60 plies, which leaves index 60 free as a guard
    // against writing too far.
    std::array<PositionHash, 61> hashes_{};
};

struct FilterCase {
    const char* name;
    const char* options;
    const char* text;
    bool ok;
    const char* filtered;  // buffer content after a successful call
    int16_t plies;
    // The exact ErrorText expected on failure, empty on success. The number in it follows the ply:
    // ply 14 is Black's seventh move, giving "7...Ke5", while ply 1 gives "1.e5" with a single
    // dot.
    const char* error;
};

TEST_F(MoveTextTest, FiltersAndReplaysInTheCallersBuffer) {
    // Outcomes that surprise are pinned here too. With "*" as terminator the Trm cut also takes
    // Nf3, leaving "e4 e5". In "e4 e5 1/2" there is no move number for Num to remove, so the first
    // token is damaged and the move reported as bad is e5, numbered as White's first.
    const FilterCase cases[] = {
        {"result 1/2 removed", "TrmNumHsh", "1.e4 e5 2.Nf3 1/2", true, "e4 e5 Nf3", 3, ""},
        {"result 1-0 removed", "TrmNum", "1.e4 1-0", true, "e4", 1, ""},
        {"long result removed", "TrmNum", "1.d4 d5 1/2-1/2", true, "d4 d5", 2, ""},
        {"result alone", "TrmNum", "1-0", false, "", 0, "No moves"},
        {"short text", "TrmNum", "e4", false, "", 0, "No moves"},
        {"short terminator takes the last move", "TrmNum", "1.e4 e5 2.Nf3 *", true, "e4 e5", 2, ""},
        {"comments, variations and glyphs", "TrmAnnNum", "1.e4 {best by test} e5 (1...c5) 2.Nf3 $1 Nc6 1-0",
         true, "e4 e5 Nf3 Nc6", 4, ""},
        {"nested variation and bracket comment", "TrmAnnNum",
         "1.d4 (1.e4 (1.c4) e5) [%clk 0:01] d5 $14 2.c4 0-1", true, "d4 d5 c4", 3, ""},
        {"unmatched ) keeps a later variation", "TrmAnnNum", "1.e4 e5) 2.Nf3 (2.d4) 1-0", false, "", 0,
         "Bad move: (2...(2)"},
        {"carriage returns as blanks", "TrmCarNum", "1.e4 e5\r2.Nf3 Nc6\r3.Bb5 1-0", true,
         "e4 e5 Nf3 Nc6 Bb5", 5, ""},
        {"illegal black move at 7", "TrmNum",
         "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 7.Bb3 Ke5 1-0", false, "", 0,
         "Bad move: (7...Ke5)"},
        {"illegal first move", "TrmNumHsh", "1.e5 1/2", false, "", 0, "Bad move: (1.e5)"},
        {"text without a move number loses a character", "TrmNum", "e4 e5 1/2", false, "", 0,
         "Bad move: (1.e5)"},
        {"castling with zeros after a move number", "TrmNum", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 Nf6 1/2",
         true, "e4 e5 Nf3 Nc6 Bc4 Bc5 0-0 Nf6", 8, ""},
        {"long castling with zeros on both sides", "TrmNum",
         "1.d4 d5 2.Nc3 Nc6 3.Bf4 Bf5 4.Qd2 Qd7 5.0-0-0 0-0-0 6.e3 1/2", true,
         "d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 0-0-0 0-0-0 e3", 11, ""},
        {"nothing left after the move numbers", "Num", "1.", false, "", 0, "Bad move: (1.)"},
        {"black moves written with dots", "TrmNum", "1.e4 1...e5 2.Nf3 2...Nc6 1-0", true, "e4 e5 Nf3 Nc6", 4,
         ""},
    };
    for (const FilterCase& c : cases) {
        // Clears the previous case's text, so a replay that wrote nothing could not pass on
        // leftovers.
        buffer_.fill('\0');
        ReplayRec rec = BufferRec(c.options);
        // The same board serves all cases without a reset, so the replay has to begin from the
        // starting position itself: after "e4 e5 Nf3" Black is to move, yet the next case opens
        // with e4 again.
        const bool ok = ReplayMoveText(board_, c.text, rec);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << rec.ErrorText;
        if (ok) {
            EXPECT_EQ(BufferText(), c.filtered) << c.name;
            EXPECT_EQ(rec.PliesPlayed, c.plies) << c.name;
        } else {
            EXPECT_EQ(rec.ErrorText, c.error) << c.name;
        }
        // The filter alone leaves the same text as the replay, and fails only where Trm does.
        ReplayRec alone;
        alone.OptionText = c.options;
        // Starts non-empty to show that the filter replaces the output string instead of appending
        // to it.
        std::string filtered = "old";
        // A bad move is no failure for the filter, because it does not play the tokens: "1.e5 1/2"
        // filters successfully although its replay fails. Only the "No moves" cases must return
        // false.
        EXPECT_EQ(FilterMoveText(c.text, alone, filtered), std::string(c.error) != "No moves") << c.name;
        if (ok) {
            EXPECT_EQ(filtered, c.filtered) << c.name;
        }
    }
}

// The filter plays nothing: tokens that are no moves stay, and the cut reads nothing beyond it.
TEST_F(MoveTextTest, FiltersWithoutReplaying) {
    struct Row {
        const char* name;
        const char* options;
        std::string text;
        int16_t moveTextLength;
        std::string filtered;
    };
    // The length 15 in the second row ends on the "$" of "$1", so the filter must drop a glyph cut
    // in half as well. In the third row the explicit size 14 is what carries the embedded zero
    // into the string; built from the bare literal, it would end at "e5" and test nothing. The
    // last row keeps its double blank, since neither option alters text.
    const Row rows[] = {
        {"tokens that are no moves", "TrmAnnNum", "1.Zz9 {x} Qq $2 2.e9 1-0", 0, "Zz9 Qq e9"},
        {"cut at the move text length", "CarAnnNum", "1.e4 e5\r2.Nf3 $1 1-0 {beyond", 15, "e4 e5 Nf3"},
        {"text ends at a zero byte", "Num", std::string("1.e4 e5\0 2.d4", 14), 0, "e4 e5"},
        {"no text-changing option", "BrdHsh", "1.e4  e5", 0, "1.e4  e5"},
    };
    for (const Row& row : rows) {
        ReplayRec rec;
        rec.OptionText = row.options;
        rec.MoveTextLength = row.moveTextLength;
        std::string filtered;
        EXPECT_TRUE(FilterMoveText(row.text, rec, filtered)) << row.name << ": " << rec.ErrorText;
        EXPECT_EQ(filtered, row.filtered) << row.name;
    }
}

// The first tokens of the filtered text: the filter reads only as far as they reach, and its results
// are those of the whole text's filter cut after (the reference twin), on every road through it.
TEST_F(MoveTextTest, FiltersOnlyTheTokensAskedFor) {
    struct Row {
        const char* options;
        std::string text;
        int16_t moveTextLength;
        bool unnumbered;
        int tokenLimit;
        bool ok;
        std::string filtered;
    };
    const std::string clocked =
        "1. e4 { [%clk 0:03:00] } 1... e5 { [%clk 0:02:59] } 2. Nf3 { [%clk 0:02:58] } 1-0";
    const std::vector<Row> rows = {
        {"TrmCarAnnNum", clocked, 0, false, 2, true, "e4 e5"},
        {"TrmCarAnnNum", clocked, 0, false, 60, true, "e4 e5 Nf3"},
        {"TrmCarAnnNum", clocked, 0, false, 0, true, "e4"},
        {"TrmCarAnnNum", "1.e4 e5\t2.Nf3 Nc6 3.Bb5 1-0", 0, false, 3, true, "e4 e5 2"},
        {"TrmCarAnnNum", "1.e4 e5\r2.Nf3 Nc6 1-0", 0, false, 3, true, "e4 e5 Nf3"},
        {"TrmAnnNum", "1.e4 e5\r2.Nf3 Nc6 1-0", 0, false, 3, true, "e4 e5\r2 Nf3"},
        {"TrmCarAnnNum", "e4 e5 2.Nf3 Nc6 1-0", 0, true, 3, true, "e4 e5 Nf3"},
        {"TrmCarAnnNum", "1.e4 e5 2.Nf3 Nc6 1-0", 11, false, 10, true, "e4 e5 N"},
        {"TrmCarAnnNum", "{only a comment} 1-0", 0, false, 5, true, ""},
        {"TrmCarAnnNum", "1-0", 0, false, 5, false, ""},
        {"TrmCarAnn", "1.e4  {c} e5 2.Nf3 1-0", 0, false, 2, true, "1.e4 e5"},
        {"Num", "1.e4 e5 2.Nf3", 0, false, 2, true, "e4 e5"},
    };
    for (const Row& row : rows) {
        for (const bool fast : {true, false}) {
            ReplayRec rec;
            rec.OptionText = row.options;
            rec.MoveTextLength = row.moveTextLength;
            rec.Unnumbered = row.unnumbered;
            std::string filtered = "left over";
            const bool ok = fast ? FilterMoveTextPrefix(row.text, rec, row.tokenLimit, filtered)
                                 : reference::FilterMoveTextPrefix(row.text, rec, row.tokenLimit, filtered);
            const std::string what = row.text.substr(0, 40) + " " + std::to_string(row.tokenLimit) +
                                     (fast ? " (prefix)" : " (whole)");
            EXPECT_EQ(ok, row.ok) << what;
            EXPECT_EQ(filtered, row.filtered) << what;
            EXPECT_EQ(rec.ErrorText, row.ok ? "" : "No moves") << what;
        }
    }
}

// Texts drawn from the pieces that each filtering step treats apart, filtered as far as a number of
// tokens both ways: the same result, text and error every time.
TEST_F(MoveTextTest, FilteringThePrefixMatchesTheWholeFilterCut) {
    const std::vector<std::string> pieces = {
        "1.", "12.", "3...", " ",       "  ",  "\t", "\r", ".",
        "e4", "Nf3", "0-0",  "0-",      "O-O", "10", "0",  "{ [%clk 0:01:07] }",
        "{",  "}",   "(",    ")",       "[",   "]",  "$1", "$",
        "!?", "1-0", "*",    "1/2-1/2", "e5)",
    };
    const char* const options[] = {"TrmCarAnnNum", "TrmAnnNum", "CarAnnNum", "TrmNum",
                                   "TrmCarNum",    "TrmCarAnn", "Num"};
    std::mt19937 random(2604);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 24);
        for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
        const char* const option = options[random() % std::size(options)];
        const int16_t moveTextLength = random() % 4 == 0 ? static_cast<int16_t>(random() % 40) : 0;
        const bool unnumbered = random() % 3 == 0;
        const int tokenLimit = static_cast<int>(random() % 8);
        std::array<ReplayRec, 2> recs;
        std::array<std::string, 2> filtered;
        std::array<bool, 2> ok{};
        for (int k = 0; k < 2; ++k) {
            recs[k].OptionText = option;
            recs[k].MoveTextLength = moveTextLength;
            recs[k].Unnumbered = unnumbered;
        }
        ok[0] = FilterMoveTextPrefix(text, recs[0], tokenLimit, filtered[0]);
        ok[1] = reference::FilterMoveTextPrefix(text, recs[1], tokenLimit, filtered[1]);
        const std::string what = "\"" + text + "\" " + option + " " + std::to_string(moveTextLength) + " " +
                                 std::to_string(unnumbered) + " " + std::to_string(tokenLimit);
        EXPECT_EQ(ok[0], ok[1]) << what;
        EXPECT_EQ(filtered[0], filtered[1]) << what;
        EXPECT_EQ(recs[0].ErrorText, recs[1].ErrorText) << what;
    }
}

TEST_F(MoveTextTest, StoresTheHashOfEveryPlyAndStopsAtThePlyLimit) {
    // 70 plies of knights going out and back.
    std::string text;
    std::vector<std::string> tokens;
    // Odd moves bring the knights out and even moves take them back, so the game can be any length
    // and stay legal: "1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3 Nf6" and so on.
    for (int move = 1; move <= 35; ++move) {
        const bool out = move % 2 == 1;
        tokens.push_back(out ? "Nf3" : "Ng1");
        tokens.push_back(out ? "Nf6" : "Ng8");
        // Both moves of the pair were pushed just above, so White's is second from the end and
        // Black's is last.
        text += std::to_string(move) + "." + tokens[tokens.size() - 2] + " " + tokens.back() + " ";
    }
    text += "1/2";
    // A recognisable value in every slot makes a write to index 60 visible afterwards.
    hashes_.fill(0xBEEF);
    ReplayRec rec = BufferRec("TrmNumHsh", 60);
    ASSERT_TRUE(ReplayMoveText(board_, text, rec)) << rec.ErrorText;
    EXPECT_EQ(rec.PliesPlayed, 60);
    // The expected list is shortened to the plies the limit lets through. Entry k is the position
    // after ply k + 1.
    tokens.resize(60);
    const std::vector<PositionHash> expected = HashesOf(tokens);
    for (int k = 0; k < 60; ++k) EXPECT_EQ(hashes_[k], expected[k]) << "ply " << k + 1;
    EXPECT_EQ(hashes_[60], 0xBEEF) << "written past the ply limit";
    // The filtered text still holds all 70 moves.
    EXPECT_EQ(std::count(buffer_.begin(), buffer_.begin() + std::strlen(buffer_.data()), ' '), 69);
}

TEST_F(MoveTextTest, CutsAtTheMoveTextLengthAndReadsNothingBeyond) {
    const std::string game = "1.e4 e5 2.Nf3 $1 1-0\r[Event \"x\"]";
    ReplayRec rec = BufferRec("TrmCarAnnNumBrdHsh");
    // With Hsh set but no table attached, the hash is still delivered through FinalHash.
    rec.HashTable = nullptr;
    // Gives 16, the length of "1.e4 e5 2.Nf3 $1". With an explicit length the result and the tag
    // after it lie outside the moves, and Trm must not cut a further piece off the end, or Nf3
    // would be lost.
    rec.MoveTextLength = static_cast<int16_t>(game.find(" 1-0"));
    ASSERT_TRUE(ReplayMoveText(board_, game, rec)) << rec.ErrorText;
    EXPECT_EQ(rec.PliesPlayed, 3);
    EXPECT_EQ(BufferText(), "e4 e5 Nf3");
    EXPECT_EQ(rec.FinalHash, HashesOf({"e4", "e5", "Nf3"}).back());
    // The board is left in the final position, so a snapshot taken from it now must equal the
    // stored one.
    EXPECT_EQ(rec.FinalSnapshot, TakeSnapshot(board_, true));
}

TEST_F(MoveTextTest, DropsATokenCutInHalfByASmallBuffer) {
    const std::string text = "1.e4 e5 2.Nf3 Nc6 3.Bb5";
    // Sixteen bytes hold the text only as far as the middle of Nc6. The half token must go
    // entirely, because a fragment would be read as a bad move and fail the replay.
    std::array<char, 16> small{};
    ReplayRec rec;
    rec.OptionText = "CarNum";
    rec.PlyLimit = 60;
    rec.WorkText = small.data();
    rec.WorkCapacity = small.size();
    rec.MoveTextLength = static_cast<int16_t>(text.size());
    ASSERT_TRUE(ReplayMoveText(board_, text, rec)) << rec.ErrorText;
    // The length is written back as the part really used: "1.e4 e5 2.Nf3" is 13 characters, down
    // from the 23 passed in.
    EXPECT_EQ(rec.MoveTextLength, 13);
    EXPECT_EQ(std::string(small.data()), "e4 e5 Nf3");
    EXPECT_EQ(rec.PliesPlayed, 3);
}

TEST_F(MoveTextTest, ReadsAnIndexLineInPlaceUpToThePlyLimit) {
    const std::string line = "e4 e5 Nf3 Nc6 >C44 King's knight opening";
    // Sized to the ply limit, since one snapshot is stored per ply. Raising PlyLimit means
    // enlarging this array too.
    std::array<BoardSnapshot, 3> snapshots{};
    ReplayRec rec;
    rec.OptionText = "Brd";
    // Stops the reading before Nc6 and before the ">C44" part, which is not move text.
    rec.PlyLimit = 3;
    rec.SnapshotTable = snapshots.data();
    ASSERT_TRUE(ReplayMoveText(board_, line, rec)) << rec.ErrorText;
    EXPECT_EQ(rec.PliesPlayed, 3);
    // Brd changes no text, so no working copy is needed and the record gains no buffer.
    EXPECT_EQ(rec.WorkText, nullptr);
    EXPECT_EQ(snapshots[2], TakeSnapshot(board_, true));
    EXPECT_NE(snapshots[0], snapshots[2]);
    EXPECT_EQ(line, "e4 e5 Nf3 Nc6 >C44 King's knight opening");
}

TEST_F(MoveTextTest, FiltersAPrivateCopyWhenNoBufferIsAttached) {
    const std::string text = "1.d4 Nf6 2.c4 e6 1/2";
    ReplayRec rec;
    rec.OptionText = "TrmNumHsh";
    rec.PlyLimit = 60;
    ASSERT_TRUE(ReplayMoveText(board_, text, rec)) << rec.ErrorText;
    EXPECT_EQ(rec.PliesPlayed, 4);
    EXPECT_EQ(rec.FinalHash, HashesOf({"d4", "Nf6", "c4", "e6"}).back());
    // The private copy must not be exposed through the record, where the pointer could outlive the
    // text it refers to.
    EXPECT_EQ(rec.WorkText, nullptr);
    EXPECT_EQ(text, "1.d4 Nf6 2.c4 e6 1/2");
}

// Where the replay filters only as far as it reads (no buffer, or one the caller does not read), its
// results are those of the reference, which filters the whole text first: the texts below put what
// the filter steps react to (tabs, a leading blank, markers late in the text, castling with zeros,
// glyphs, brackets, the ply limit) where reading only a part could miss it.
TEST_F(MoveTextTest, FilteringAsFarAsTheReplayReadsGivesTheSameResults) {
    std::string knights;  // 80 plies that play, then a token that does not
    // Forty moves return the knights to their home squares each second time, so ply 81 is the
    // first that fails. Limits of 60 or 10 end before Ke5, while 100 reaches it and must report
    // the same error as the reference.
    for (int i = 1; i <= 40; ++i) knights += std::to_string(i) + (i % 2 ? ".Nf3 Nf6 " : ".Ng1 Ng8 ");
    knights += "41.Ke5 1-0";
    // A single token of 300 letters tests reading a token far longer than any move.
    const std::string longToken = "1.e4 " + std::string(300, 'N') + " 1-0";
    struct Case {
        const char* options;
        std::string text;
        int16_t movesLength;  // 0: cut by Trm
        int16_t plyLimit;
    };
    const Case cases[] = {
        {"TrmCarAnnNum", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 1-0", 0, 60},
        {"TrmCarAnnNum", "1.e4 e5\t2.Nf3 Nc6 {a comment at the end} 1-0", 0, 60},  // tab tidied
        {"TrmCarAnnNum", "1.e4 e5\t2.Nf3 Nc6 1-0", 0, 60},                         // tab kept
        {"TrmCarAnnNum", " 1.e4 e5 2.Nf3 (2.d4) 1-0", 0, 60},                      // leading blank tidied
        {"TrmCarAnnNum", " 1.e4 e5 2.Nf3 1-0", 0, 60},                             // leading blank kept
        {"TrmCarAnnNum", " e4 e5 Nf3 {c} 1-0", 0, 60},  // no move number: the tidied text loses its "e"
        {"TrmCarAnnNum", " e4 e5 Nf3 1-0", 0, 60},
        {"TrmCarAnnNum", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 Nf6 5. 0-0 1-0", 0, 60},
        {"TrmCarAnnNum", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-Nf6 1-0", 0, 60},
        {"TrmCarAnnNum", "1.e4 $1 e5 $2 2.Nf3 $14 Nc6 1-0", 0, 60},
        {"TrmCarAnnNum", "1.e4 e5) 2.Nf3 (2.d4) Nc6 1-0", 0, 60},
        {"TrmCarAnnNum", "1.e4 {a [nested (comment)]} e5 [%clk 0:01] 2.Nf3 1-0", 0, 60},
        {"TrmCarAnnNum", "{only a comment} 1-0", 0, 60},
        {"TrmCarAnnNum", "1-0", 0, 60},
        {"TrmCarAnnNum", "1.e4 e5\r2.Nf3\rNc6 1-0", 0, 60},
        {"TrmAnnNum", "1.e4 e5\r2.Nf3 Nc6 1-0", 0, 60},
        {"TrmNum", "1.e4 {kept} e5 1-0", 0, 60},
        {"TrmCarAnnNum", knights, 0, 60},
        {"TrmCarAnnNum", knights, 0, 10},
        {"TrmCarAnnNum", knights, 0, 100},
        {"TrmCarAnnNum", longToken, 0, 60},
        {"TrmCarAnnNum", "1.e4 e5 2.Nf3 Nc6 1-0", 11, 60},  // cut inside Nf3
        {"TrmCarAnnNum", "1.e4 e5 2.Nf3 Nc6 1-0", 13, 60},
        {"TrmCarAnnNum", "1.e4 e5 2.Ke2 Ke7 3.Ke4 1-0", 0, 60},
        {"TrmCarAnnNum", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 1-0", 32, 60},  // cut after "0-"
        {"TrmCarAnnNum", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 1-0", 33, 60},
        {"TrmCarAnnNum", "1.e4\t\t2.e5 3. \t4.Nf3 1-0", 0, 60},  // digits after tabs stay
        {"TrmCarAnnNum", "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.0-0 Be7 6.Re1 b5 7.Bb3 d6 8.c3 0-0 9.h3 1-0",
         0, 60},
        {"CarAnnNum", "1.e4 e5 2.Nf3", 0, 60},  // the last token at the end of the text
        {"CarAnnNum", "1.e4 e5 2. ", 0, 60},
        {"CarAnnNum", "1. ", 0, 60},  // no token at all
        {"CarAnnNum", "", 0, 60},
        {"TrmCarAnnNum", knights, 0, 1},
        {"TrmCarAnnNum", knights, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool buffered : {false, true}) {
            std::vector<ReplayRec> recs(2);
            // Zeroed so that slots neither side writes compare equal, which lets the whole arrays
            // be compared and exposes a stray write as well. The size of 100 matches the largest
            // ply limit in the table.
            std::array<std::array<PositionHash, 100>, 2> hashes{};
            std::array<std::vector<char>, 2> buffers{std::vector<char>(7000), std::vector<char>(7000)};
            for (int k = 0; k < 2; ++k) {
                ReplayRec& rec = recs[k];
                rec.OptionText = c.options;
                rec.PlyLimit = c.plyLimit;
                rec.MoveTextLength = c.movesLength;
                rec.HashTable = hashes[k].data();
                if (buffered) {
                    rec.WorkText = buffers[k].data();
                    rec.WorkCapacity = 7000;
                }
                // Tells the replay that the buffer's text will not be read, so it may stop
                // filtering early. For the same reason the buffers are not compared below.
                rec.KeepFilteredText = false;
            }
            Board reference(reporter_);
            const bool fastOk = ReplayMoveText(board_, c.text, recs[0]);
            // The local board named reference does not hide the namespace, because the lookup of a
            // name before "::" ignores variables.
            const bool referenceOk = reference::ReplayMoveText(reference, c.text, recs[1]);
            // Shortened because the generated texts run to hundreds of characters.
            const std::string what = c.text.substr(0, 60) + (buffered ? " (buffer)" : " (copy)");
            EXPECT_EQ(fastOk, referenceOk) << what;
            EXPECT_EQ(recs[0].ErrorText, recs[1].ErrorText) << what;
            EXPECT_EQ(recs[0].PliesPlayed, recs[1].PliesPlayed) << what;
            EXPECT_EQ(hashes[0], hashes[1]) << what;
            // Compared after failures too, so both must stop on the same position when a move is
            // bad.
            EXPECT_EQ(board_.Squares, reference.Squares) << what;
        }
    }
}

// A text that begins with a move (Unnumbered) replays as the same moves with numbers do, on every
// road through the filter (in the buffer or a copy, as far as the replay reads or whole, plain or
// annotated) and in the reference twin; without the option its first move loses its first character.
TEST_F(MoveTextTest, UnnumberedTextKeepsItsFirstMove) {
    struct Case {
        std::string unnumbered;
        std::string numbered;
        bool lostWithout = true;  // a coordinate move keeps its square when its first letter goes
    };
    const std::string longComment = "{" + std::string(6000, 'x') + "} ";
    const Case cases[] = {
        {"e4 e5 Nf3 Nc6 Bb5 1-0", "1.e4 e5 2.Nf3 Nc6 3.Bb5 1-0"},
        {"e4 {best} e5 (c5 Nf3) Nf3 $1 Nc6 1-0", "1.e4 {best} e5 (1...c5 2.Nf3) 2.Nf3 $1 Nc6 1-0"},
        {"e2e4 e7e5 g1f3 b8c6 1-0", "1.e2e4 e7e5 2.g1f3 b8c6 1-0", false},
        {"e4 e5 2.Nf3 Nc6 3. Bb5 1-0", "1.e4 e5 2.Nf3 Nc6 3.Bb5 1-0"},  // numbers from move 2 on
        {"{opening} d4 Nf6\rc4 g6 1-0", "{opening} 1.d4 Nf6\r2.c4 g6 1-0"},
        {longComment + "e4 e5 Nf3 1-0", longComment + "1.e4 e5 2.Nf3 1-0"},
        {"e4 e5 Nf3 Nc6 Bc4 Bc5 0-0 Nf6 1-0", "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 Nf6 1-0"},
    };
    const auto replay = [&](const std::string& text, bool unnumbered, bool buffered, bool keep, bool fast,
                            std::array<PositionHash, 61>& hashes, ReplayRec& rec) {
        std::vector<char> buffer(7000);
        rec = ReplayRec{};
        rec.OptionText = "TrmCarAnnNum";
        rec.PlyLimit = 60;
        rec.Unnumbered = unnumbered;
        rec.HashTable = hashes.data();
        rec.KeepFilteredText = keep;
        if (buffered) {
            rec.WorkText = buffer.data();
            rec.WorkCapacity = 7000;
        }
        Board board(reporter_);
        return fast ? ReplayMoveText(board, text, rec) : reference::ReplayMoveText(board, text, rec);
    };
    for (const Case& c : cases) {
        for (const bool buffered : {false, true}) {
            for (const bool keep : {false, true}) {
                for (const bool fast : {true, false}) {
                    const std::string what = c.unnumbered.substr(0, 40) + (buffered ? " buffer" : " copy") +
                                             (keep ? " whole" : " as read") + (fast ? "" : " reference");
                    std::array<PositionHash, 61> expected{};
                    std::array<PositionHash, 61> got{};
                    std::array<PositionHash, 61> without{};
                    ReplayRec numberedRec;
                    ReplayRec rec;
                    ReplayRec withoutRec;
                    ASSERT_TRUE(replay(c.numbered, false, buffered, keep, fast, expected, numberedRec))
                        << what;
                    EXPECT_TRUE(replay(c.unnumbered, true, buffered, keep, fast, got, rec))
                        << what << ": " << rec.ErrorText;
                    EXPECT_EQ(rec.PliesPlayed, numberedRec.PliesPlayed) << what;
                    EXPECT_EQ(got, expected) << what;
                    const bool plays = replay(c.unnumbered, false, buffered, keep, fast, without, withoutRec);
                    if (c.lostWithout) {
                        EXPECT_FALSE(plays && without == expected) << what;
                    }
                }
            }
        }
    }
}

TEST_F(MoveTextTest, ParsesTheOptionTextOnceAndKeepsTheFlags) {
    ReplayRec rec = BufferRec("HshTrm");
    ASSERT_TRUE(ReplayMoveText(board_, "e4 e5 1/2", rec)) << rec.ErrorText;
    // Emptying the text marks it as parsed. The second call below therefore works from the flags
    // alone, and new options take effect by assigning OptionText again.
    EXPECT_TRUE(rec.OptionText.empty());
    const std::array<uint8_t, 6> flags{rec.Trm, rec.Car, rec.Ann, rec.Num, rec.Hsh, rec.Brd};
    const std::array<uint8_t, 6> expected{1, 0, 0, 0, 1, 0};
    EXPECT_EQ(flags, expected);
    // Without Num the tokens are read as they stand; the flags persist into the next call.
    ASSERT_TRUE(ReplayMoveText(board_, "d4 d5 c4 1-0", rec)) << rec.ErrorText;
    EXPECT_EQ(rec.PliesPlayed, 3);
    EXPECT_EQ(BufferText(), "d4 d5 c4");
}

TEST_F(MoveTextTest, ABufferWithoutTextChangingOptionsIsAProgrammingError) {
    ReplayRec rec = BufferRec("BrdHsh");
    EXPECT_FALSE(ReplayMoveText(board_, "e4", rec));
    // Misuse by the caller is reported through InternalFault, while ErrorText stays empty because
    // it describes problems in the move text.
    EXPECT_EQ(rec.InternalFault, Fault{"pgmr err 7325"});
    EXPECT_EQ(rec.ErrorText, "");
    EXPECT_EQ(board_.PlyCount, 0) << "nothing is played";
    // The fault belongs to the call: the next one that succeeds has none.
    rec.WorkText = nullptr;
    EXPECT_TRUE(ReplayMoveText(board_, "e4", rec));
    EXPECT_FALSE(rec.InternalFault);
}

}  // namespace
}  // namespace kelmarix
