// Inputs with which the fuzz targets found faults in classification, kept under fuzz/regressions/:
// each is read and classified again as its target did, and must now come to an ordinary outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "classify/CodeAssignment.h"
#include "classify/ReviewState.h"
#include "classify/tests/IndexFixture.h"
#include "console/ScriptedConsole.h"
#include "pgn/GameFile.h"
#include "stream/BatchRunner.h"
#include "stream/PgnStream.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

const fs::path kStreamInputs = fs::path(KELMARIX_SOURCE_DIR) / "fuzz" / "regressions" / "pgn_stream";

// Games whose headers cannot take the new code, assigned with Y and D: their Result tag line is the
// last line of their text, so that no code tag line can follow it (in the first a zero byte ends the
// text inside the Result tag), or their code value has no closing quote and runs on into the opening
// tag, which replacing it would take away.
constexpr const char* kBadHeaders[] = {
    "result-line-cut-by-zero-byte.pgn",
    "result-line-ends-the-game.pgn",
    "code-value-runs-into-opening-tag.pgn",
    "code-value-runs-into-opening-tag-on-its-line.pgn",
};
constexpr AssignOptions kYD{false, true, true, false};

class FuzzRegressionTest : public testing::IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        BuildFrom({{"A10 English Opening", "1.c4"}, {"C20 King's Pawn Game", "1.e4"}});
    }
};

TEST_F(FuzzRegressionTest, BadHeadersInTheStreamLeaveTheGameAsRead) {
    BatchSettings settings;
    settings.Options = kYD;
    for (const char* name : kBadHeaders) {
        InputStream stream;
        std::string error;
        ASSERT_TRUE(stream.Open((kStreamInputs / name).string(), error)) << name << ": " << error;
        GameSplitter splitter(stream);
        RawPiece piece;
        ASSERT_TRUE(splitter.Next(piece, error)) << name << ": " << error;
        ASSERT_EQ(piece.kind, PieceKind::Game) << name;

        GameClassifier classifier(index_, settings);
        std::string out;
        GameOutcome outcome;
        ASSERT_NO_THROW(outcome = classifier.Classify(piece, 1, out)) << name;
        EXPECT_EQ(outcome.Status, GameStatus::BadHeaders) << name;
        EXPECT_EQ(out, piece.bytes) << name;
    }
}

TEST_F(FuzzRegressionTest, BadHeadersInTheGameFileAreReported) {
    const AssignOptions options = kYD;
    for (const char* name : kBadHeaders) {
        ScriptedConsole console;
        GameTable table;
        std::string errorText;
        ASSERT_TRUE(LoadGameFile(console, (kStreamInputs / name).string(), table, errorText))
            << name << ": " << errorText;
        ASSERT_EQ(table.GameCount, 1) << name;
        const MatchResult match = Match(table.Games[0].GameText.substr(table.Games[0].MovesStart));
        ASSERT_TRUE(match.found) << name;

        AssignState state;
        ReviewState review;
        GameCodes codes;
        std::string text = table.Games[0].GameText;
        GetOldCodes(text, "ECO", "Opening", options, state, review, codes);
        GetNewCodes(index_.LineText(match.currentLine), options.I, codes);
        AssignOutcome outcome = AssignOutcome::Unchanged;
        ASSERT_NO_THROW(outcome = AssignCodes(text, codes, options, state)) << name;
        EXPECT_EQ(outcome, AssignOutcome::BadHeaders) << name;
        EXPECT_EQ(text, table.Games[0].GameText) << name;
    }
}

}  // namespace
}  // namespace kelmarix
