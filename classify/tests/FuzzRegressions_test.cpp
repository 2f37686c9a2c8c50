// Inputs with which the fuzz targets found faults in classification, kept under fuzz/regressions/:
// each is read and classified again as its target did, and must now come to an ordinary outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "classify/BatchClassifier.h"
#include "classify/CodeAssignment.h"
#include "classify/PgnStream.h"
#include "classify/ReviewState.h"
#include "classify/tests/IndexFixture.h"
#include "console/ScriptedConsole.h"
#include "pgn/GameFile.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

const fs::path kStreamInputs = fs::path(KELMARIX_SOURCE_DIR) / "fuzz" / "regressions" / "pgn_stream";

// Games whose Result tag line is the last line of their text: no code tag line can be inserted after
// it, so the headers are bad. In the first a zero byte ends the text inside the Result tag.
constexpr const char* kResultLineLast[] = {
    "result-line-cut-by-zero-byte.pgn",
    "result-line-ends-the-game.pgn",
};

class FuzzRegressionTest : public testing::IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        BuildFrom({{"A10 English Opening", "1.c4"}});
    }
};

TEST_F(FuzzRegressionTest, ResultLineLastInTheStreamIsBadHeaders) {
    BatchSettings settings;
    settings.Options = AssignOptions{false, true, true, false};  // Y and D
    for (const char* name : kResultLineLast) {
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

TEST_F(FuzzRegressionTest, ResultLineLastInTheGameFileIsBadHeaders) {
    const AssignOptions options{true, false, true, false};  // X and D
    for (const char* name : kResultLineLast) {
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
        ASSERT_NO_THROW(outcome = AssignCodes(console, 1, text, codes, options, state)) << name;
        EXPECT_EQ(outcome, AssignOutcome::BadHeaders) << name;
        EXPECT_TRUE(state.BadHeaders) << name;
        EXPECT_EQ(text, table.Games[0].GameText) << name;
        EXPECT_NE(console.Transcript().find(" Bad PGN headers"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace kelmarix
