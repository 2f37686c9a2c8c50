// ClassifyRun_test.cpp
// The whole run with its files: put in place together after a run that ended well, the completion's
// files with them; none after a failed, refused or stopped run.
#include "stream/ClassifyRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "classify/tests/IndexFixture.h"
#include "stream/Report.h"
#include "stream/tests/StringSink.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGames =
    "[Event \"one\"]\r\n\r\n1.c4 e5 1-0\r\n\r\n[Event \"two\"]\r\n\r\n1.e4 c5 0-1\r\n\r\n"
    "[Event \"three\"]\r\n\r\n1.d4 d5 *\r\n";

using testing::StringSink;

class ClassifyRunTest : public testing::IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        BuildFrom({{"A10 English Opening", "1.c4"}, {"B20 Sicilian Defence", "1.e4 c5"}});
        WriteFile("In.pgn", kGames);
        settings_.Options = AssignOptions{true, false, true, false};
    }

    // The games and report of the same run written to memory.
    void RunToMemory(std::string& games, std::string& report) {
        StringSink output;
        StringSink rows;
        BatchRun run;
        run.Inputs = {"In.pgn"};
        run.Output = &output;
        run.Report = &rows;
        const BatchResult result = RunBatch(index_, settings_, run);
        ASSERT_TRUE(result.ok) << result.error;
        games = output.Bytes();
        report = rows.Bytes();
    }

    BatchSettings settings_;
};

enum class Ending { Well, Refused, Stopped, MissingInput, AddsFile, TargetBecomesFolder };

struct Case {
    const char* name;
    Ending ending;
    bool inPlace;            // the run's files take their places
    const char* errorStart;  // of the run's error; empty when it ends well
};

TEST_F(ClassifyRunTest, FilesTakeTheirPlacesOnlyAfterARunThatEndedWell) {
    std::string games;
    std::string report;
    RunToMemory(games, report);
    ASSERT_FALSE(games.empty());
    ASSERT_FALSE(report.empty());

    const std::vector<Case> cases = {
        {"ended well", Ending::Well, true, ""},
        {"refused by the completion", Ending::Refused, false, "the completion refuses"},
        {"stopped by the game callback", Ending::Stopped, false, ""},
        {"an input that is missing", Ending::MissingInput, false, "cannot open Missing.pgn: "},
        {"a file added by the completion", Ending::AddsFile, true, ""},
        {"a target that became a folder", Ending::TargetBecomesFolder, false,
         "cannot write Out.pgn and Report.tsv: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("Out.pgn");
        fs::remove_all("Report.tsv");
        fs::remove_all("Extra.txt");
        FileReplacement outputFile("Out.pgn");
        FileReplacement reportFile("Report.tsv");
        ASSERT_EQ(outputFile.Open(), 0);
        ASSERT_EQ(reportFile.Open(), 0);
        ReplacementSink output(outputFile);
        ReplacementSink rows(reportFile);
        BatchRun run;
        run.Inputs = {c.ending == Ending::MissingInput ? "Missing.pgn" : "In.pgn"};
        run.Output = &output;
        run.Report = &rows;
        if (c.ending == Ending::Stopped) {
            run.Games = [](const GameOutcome& outcome, std::string_view) { return outcome.GameNumber < 2; };
        }
        std::optional<FileReplacement> extra;
        bool completed = false;
        const RunCompletion complete = [&](const BatchResult& result, std::vector<FileReplacement*>& files,
                                           std::string& error) {
            completed = true;
            EXPECT_EQ(result.ok, c.ending != Ending::MissingInput);
            if (c.ending == Ending::Refused) {
                error = "the completion refuses";
                return false;
            }
            if (c.ending == Ending::AddsFile) {
                extra.emplace("Extra.txt");
                EXPECT_EQ(extra->Open(), 0);
                EXPECT_EQ(extra->Write("made after the run"), 0);
                files.push_back(&*extra);
            }
            if (c.ending == Ending::TargetBecomesFolder) fs::create_directory("Out.pgn");
            return true;
        };
        const ClassifyRunResult ran =
            ClassifyRun(index_, settings_, run, {&outputFile, &reportFile}, complete);
        EXPECT_TRUE(completed);
        EXPECT_EQ(ran.Error.rfind(c.errorStart, 0), 0u) << ran.Error;
        EXPECT_EQ(ran.Error.empty(), std::string_view(c.errorStart).empty()) << ran.Error;
        if (c.inPlace) {
            EXPECT_EQ(ReadFile("Out.pgn"), games);
            EXPECT_EQ(ReadFile("Report.tsv"), report);
            EXPECT_EQ(ran.Batch.tally.Games, 3u);
        } else {
            EXPECT_FALSE(fs::is_regular_file("Out.pgn"));
            EXPECT_FALSE(fs::exists("Report.tsv"));
        }
        EXPECT_EQ(fs::exists("Extra.txt"), c.ending == Ending::AddsFile);
        if (c.ending == Ending::AddsFile) {
            EXPECT_EQ(ReadFile("Extra.txt"), "made after the run");
        }
        EXPECT_EQ(ran.Batch.stopped, c.ending == Ending::Stopped);
    }
}

}  // namespace
}  // namespace kelmarix
