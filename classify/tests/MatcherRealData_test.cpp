// The matcher against a plain reading of the matching rule on the real game collections: every game
// gets the same line, ply and notes from the lookup as from a scan of every record, with the Hash
// option on or off, on the ECO list's index and on one of 10000 lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classify/tests/IndexFixture.h"
#include "pgn/GameFile.h"
#include "stats/TallyArray.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

// Runs real games through two matchers, the indexed lookup and a full scan, each over a plain
// index and over a copy with a condensed table, and expects all four results to agree. SharedGames
// and EcoMaster read the data, TenThousandLines enlarges the master, and CompareAll replays and
// compares the games. BuildFrom has to fill index_ before CompareAll runs, because CompareAll
// copies that index and hands references to it to the scans.
const fs::path kShared = KELMARIX_SHARED_DATA;

// The rule as written: a tally over every record, a scan of the leading records at each ply, the
// whole tally searched for the next candidate.
class ReferenceMatcher {
  public:
    explicit ReferenceMatcher(const LineIndex& index) : index_(index) {}

    // Walks from the last replayed ply down to ply 1 and stops at the first confirmed candidate,
    // so the deepest ply wins. The game needs at least one ply, as the first pass reads entry
    // plies - 1.
    MatchResult Match(Board& board, const GamePositions& game) {
        MatchResult result;
        // Records count from 1, so entry 0 stays unused. The tally outlives a ply: a lone
        // candidate that fails keeps its entry, and a shallower ply with several candidates can
        // draw it again.
        std::vector<uint8_t> tally(index_.LineCount + 1, 0);
        bool found = false;
        int n = game.plies + 1;
        do {
            --n;
            const PositionHash h = game.hashes[n - 1];
            const int c = index_.DepthTable[n];
            if (!index_.CondensedTable.empty() && n <= index_.RowWidth) {
                bool hit = false;
                for (int row = 0; row < c && !hit; ++row) {
                    hit = index_.CondensedTable[row * index_.RowWidth + n - 1] == h;
                }
                // In a do-while, continue goes to the loop condition, so ply 1 still ends the
                // search. A hash missing from the condensed rows would leave m at 0 anyway.
                if (!hit) continue;
            }
            int m = 0;
            int last = 0;
            for (int j = 1; j <= c; ++j) {
                if (index_.Record(j).Hashes[n - 1] != h) continue;
                tally[j] = static_cast<uint8_t>(index_.Record(j).Depth & 0xFF);
                ++m;
                last = j;
            }
            if (m > 1) {
                int j = 0;
                do {
                    int best = 0;
                    int least = 255;
                    for (int k = 1; k <= index_.LineCount; ++k) {
                        const int v = tally[k];
                        if (v == 0) continue;
                        if (v < least) {
                            least = v;
                            best = k;
                        } else if (v == least && v == n) {
                            // The strict comparison above keeps the earlier record of equal depth.
                            // With two lines of depth 3 at ply 3, record 1 becomes best and record
                            // 2 is noted here as its duplicate.
                            result.events.push_back(
                                {MatchEvent::Kind::DuplicatedLine, index_.Record(k).LineNumber, n});
                        }
                    }
                    // Clearing the entry before the check keeps a failed candidate from being
                    // drawn again at this ply; once the tally is empty, best stays 0 and the inner
                    // loop ends.
                    if (best > 0) tally[best] = 0;
                    j = best;
                    if (j > 0) found = Verify(board, j, n, game, result);
                    if (found) result.events.push_back({MatchEvent::Kind::NonUnique, result.currentLine, n});
                } while (!found && j != 0);
            } else if (m == 1) {
                found = Verify(board, last, n, game, result);
            }
        } while (!found && n != 1);
        result.found = found;
        result.ply = found ? n : 0;
        return result;
    }

  private:
    bool Verify(Board& board, int j, int n, const GamePositions& game, MatchResult& result) {
        // Set before the replay, so a rejected candidate leaves its line number behind. CompareAll
        // compares currentLine for unmatched games too, which makes this order part of the
        // expected result.
        result.currentLine = index_.Record(j).LineNumber;
        ReplayRec rec;
        rec.PlyLimit = static_cast<int16_t>(n);
        rec.OptionText = "Brd";
        if (!ReplayMoveText(board, index_.LineText(result.currentLine), rec)) {
            result.events.push_back({MatchEvent::Kind::LineError, result.currentLine, n});
            return false;
        }
        // Compares the line's board after n plies with the game's board after n plies; equal
        // hashes alone do not confirm a match.
        return SnapshotsEqual(rec.FinalSnapshot, game.snapshots[n - 1]);
    }

    const LineIndex& index_;
};

// The order of the events counts as well as their content, so both matchers must try candidates in
// the same sequence.
bool SameEvents(const MatchResult& a, const MatchResult& b) {
    if (a.events.size() != b.events.size()) return false;
    for (std::size_t k = 0; k < a.events.size(); ++k) {
        if (a.events[k].kind != b.events[k].kind || a.events[k].line != b.events[k].line ||
            a.events[k].ply != b.events[k].ply) {
            return false;
        }
    }
    return true;
}

std::vector<GameEntry> SharedGames() {
    std::vector<GameEntry> games;
    for (const char* name : {"Tal.pgn", "Marshall.pgn", "Fischer.pgn", "Capablanca.pgn", "London1851.pgn",
                             "Morphy.pgn", "tatamast22.pgn"}) {
        ScriptedConsole console(std::vector<std::string>(100, ""));
        GameTable table;
        std::string error;
        // A collection that does not load is passed over; the size check in
        // EcoListIndexAgreesWithTheScan notices when too few games remain.
        if (!LoadGameFile(console, (kShared / "pgn" / name).string(), table, error)) continue;
        for (GameEntry& game : table.Games) {
            if (!game.Rejected) games.push_back(std::move(game));
        }
    }
    return games;
}

testing::MasterLines EcoMaster() {
    testing::MasterLines lines;
    for (const char letter : std::string("abcde")) {
        std::ifstream in(kShared / "eco" / (std::string("lichess-") + letter + ".tsv"));
        std::string line;
        // Drops the first line of each table, so that it does not become a master line.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string code, name, moves;
            if (std::getline(fields, code, '\t') && std::getline(fields, name, '\t') &&
                std::getline(fields, moves)) {
                lines.push_back({code + " " + name, moves});
            }
        }
    }
    return lines;
}

// 10000 master lines: the ECO list, then opening stretches of 6 to 23 plies of the games.
testing::MasterLines TenThousandLines(const std::vector<GameEntry>& games) {
    testing::MasterLines lines = EcoMaster();
    // Up to three passes over the games fill the list. Without games the bound is 0, so the modulo
    // by games.size() below is not reached.
    for (std::size_t k = 0; lines.size() < 10000 && k < 3 * games.size(); ++k) {
        const std::size_t g = k % games.size();
        const std::string moves = games[g].GameText.substr(games[g].MovesStart, games[g].MovesLength);
        std::string cut;
        int plies = 0;
        // Each pass cuts the same game at another length: game 0 gives 6, then 13, then 20 plies,
        // and game 17 gives 23, then 12.
        const int want = 6 + static_cast<int>((g + 7 * (k / games.size())) % 18);
        std::istringstream words(moves);
        std::string word;
        while (words >> word && plies < want) {
            cut += word + " ";
            // A word ending in a dot, such as "1.", is a bare move number and is no ply, while
            // "1.e4" and "e5" count as one each.
            if (word.find('.') == std::string::npos || word.back() != '.') ++plies;
            if (word.find('{') != std::string::npos || word.find('(') != std::string::npos) break;
        }
        // Drops stretches with comments, variations or annotation signs. The word that broke the
        // loop above is already in cut, so its bracket is found here.
        if (cut.find_first_of("{(;$!?") != std::string::npos) continue;
        lines.push_back({"Z" + std::to_string(g % 100) + " Game " + std::to_string(k), cut});
    }
    return lines;
}

class MatcherRealData : public testing::IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        // Skipping in SetUp keeps the test body from running without its data.
        if (!fs::exists(kShared / "pgn") || !fs::exists(kShared / "eco")) GTEST_SKIP() << "no shared data";
    }

    // Matches every game with both matchers, with the Hash option on and off; returns the games matched.
    int CompareAll(const std::vector<GameEntry>& games, std::size_t step) {
        int matched = 0;
        ScriptedConsole console;
        ErrorReporter reporter;
        Board board(reporter);
        GameReplay replay(kMatchPlies);
        // Only the copy gets the condensed table, so index_ keeps serving as the index with the
        // option off. Both must outlive the matchers below.
        LineIndex hashed = index_;
        BuildCondensedTable(hashed);
        Matcher lookup(index_);
        Matcher lookupHashed(hashed);
        ReferenceMatcher reference(index_);
        ReferenceMatcher referenceHashed(hashed);
        for (std::size_t g = 0; g < games.size(); g += step) {
            if (!replay.Replay(board, games[g])) continue;
            MatchResult a;
            MatchResult b;
            lookup.MatchGame(replay.Positions(), a);
            lookupHashed.MatchGame(replay.Positions(), b);
            const MatchResult c = reference.Match(board, replay.Positions());
            const MatchResult d = referenceHashed.Match(board, replay.Positions());
            // The cast gives the list one element type: b is not const while c and d are, and
            // mixed pointer types would not deduce.
            for (const MatchResult* other : {static_cast<const MatchResult*>(&b), &c, &d}) {
                EXPECT_EQ(a.found, other->found) << "game " << g;
                EXPECT_EQ(a.ply, other->ply) << "game " << g;
                EXPECT_EQ(a.currentLine, other->currentLine) << "game " << g;
                EXPECT_TRUE(SameEvents(a, *other)) << "game " << g;
            }
            if (a.found) ++matched;
        }
        return matched;
    }
};

TEST_F(MatcherRealData, EcoListIndexAgreesWithTheScan) {
    const std::vector<GameEntry> games = SharedGames();
    ASSERT_GT(games.size(), 5000u);
    BuildFrom(EcoMaster());
    const int matched = CompareAll(games, 1);
    // The matchers could also agree by finding nothing, so more than nine tenths of all games must
    // match.
    EXPECT_GT(matched, static_cast<int>(games.size() * 9 / 10));
}

TEST_F(MatcherRealData, TenThousandLinesAgreeWithTheScan) {
    const std::vector<GameEntry> games = SharedGames();
    BuildFrom(TenThousandLines(games));
    ASSERT_EQ(index_.LineCount, 10000);
    LineIndex hashed = index_;
    BuildCondensedTable(hashed);
    // The width is 32767 / 10000 = 3, so the condensed table screens only plies 1 to 3 and deeper
    // plies go straight to the records.
    EXPECT_EQ(hashed.RowWidth, 3);
    // Takes every seventh game, since the scan may read up to 10000 records at each ply.
    CompareAll(games, 7);
}

}  // namespace
}  // namespace kelmarix
