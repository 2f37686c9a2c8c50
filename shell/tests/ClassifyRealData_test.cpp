// The main job on real data: the full ECO list (Debian's scid.eco, else the shared tab-separated lists)
// imported into a Line Master and indexed, then every shared game collection classified. No game may
// fail to replay, every game must come back in its place with only its code and opening tags changed,
// and the assigned codes are compared with the codes the games already carry.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "classify/Matcher.h"
#include "classify/tests/SharedData.h"
#include "classify/tests/UnattendedConsole.h"
#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "convert/EcoImport.h"
#include "files/tests/WorkFolder.h"
#include "index/IndexFilePair.h"
#include "index/PhaseTwo.h"
#include "pgn/GameFile.h"
#include "phasethree/PhaseThree.h"
#include "stats/PhaseFour.h"
#include "stats/TallyFile.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

// Runs the phases one after another on real games and checks what each leaves behind. The phases
// pass their results on through files in the work folder: the imported list becomes ECOMast.txt,
// Phase II turns that into the index files, and Phase III reads In.pgn and writes Out.pgn or, in a
// diagnostic run, the tally that Phase IV reports. The order of the steps in each test therefore
// matters. The helpers at the top pick the ECO source and separate a game's classification from
// the rest of its text. Tests are skipped when the shared data is absent.
const fs::path kShared = testing::kSharedData;
const fs::path kScidEco = "/usr/share/scid/data/scid.eco";

using testing::UnattendedConsole;

// Also sets name to a description of the source, which goes into the Line Master and the printed
// report.
std::string EcoSource(std::string& name) {
    if (fs::exists(kScidEco)) {
        name = kScidEco.string();
        return testing::ReadWholeFile(kScidEco);
    }
    name = "the shared ECO lists";
    return testing::SharedEcoLists();
}

// The game text without its code and opening tag lines: what must come back unchanged.
std::string WithoutClassification(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    // The test is <= so that the piece after the last carriage return is visited too, even when
    // empty. "a\r" thus comes out as "a\r\r". The extra return does no harm, since both texts of a
    // comparison pass through here.
    while (at <= text.size()) {
        std::size_t end = text.find('\r', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // A search backwards from position 0 can match only at the start of the line. The two
        // names must be those set as CodeTag and OpeningTag in the tests.
        if (line.rfind("[ECO \"", 0) != 0 && line.rfind("[Opening \"", 0) != 0) out += line + "\r";
        at = end + 1;
    }
    return out;
}

// The 6 is the length of the tag's opening up to and including the quote. For [ECO "B12/1"] at
// position 0 the closing quote is at 11, and 11 - 0 - 6 = 5 characters are taken. A missing tag or
// closing quote gives an empty code.
std::string CodeOf(const GameEntry& game) {
    const std::string& text = game.GameText;
    const std::size_t at = text.find("[ECO \"");
    if (at == std::string::npos) return {};
    const std::size_t end = text.find('"', at + 6);
    return end == std::string::npos ? std::string() : text.substr(at + 6, end - at - 6);
}

using testing::LoadGamesQuietly;

using ClassifyRealData = testing::WorkFolderTest;

TEST_F(ClassifyRealData, EverySharedCollection) {
    if (!fs::exists(kShared / "pgn") || !fs::exists(kShared / "eco")) GTEST_SKIP() << "no shared data";
    std::string sourceName;
    const std::string source = EcoSource(sourceName);
    {
        ScriptedConsole console;
        const ImportResult import = ImportEcoList(console, source);
        // Stops the test early if the import found too little, because the agreement figures below
        // would then mean nothing.
        ASSERT_GT(import.entries.size(), 3000u);
        WriteFile("ECOMast.txt", FormatLineMaster(import, sourceName));
        UnattendedConsole phaseTwo;
        ASSERT_TRUE(RunPhaseTwo(phaseTwo, "ECOMast.txt"));
    }
    std::printf("[ master   ] %s\n", sourceName.c_str());

    int allGames = 0;
    int allCompared = 0;
    int allAgreed = 0;
    for (const char* file : {"Tal.pgn", "Marshall.pgn", "Fischer.pgn", "Capablanca.pgn", "London1851.pgn",
                             "Morphy.pgn", "tatamast22.pgn"}) {
        fs::copy_file(kShared / "pgn" / file, "In.pgn", fs::copy_options::overwrite_existing);
        // Options and state are made anew for each collection, so nothing switched or counted in
        // one carries over to the next. Y is the "assign always" option, which is why each
        // accepted game is expected to have a code afterwards.
        OptionSet options = OptionSet::Of("LGYD");
        PhaseThreeState state(options);
        PhaseThreeSettings settings;
        settings.PgnInputFile = "In.pgn";
        settings.PgnOutputFile = "Out.pgn";
        settings.CodeTag = "ECO";
        settings.OpeningTag = "Opening";
        UnattendedConsole console;
        RunPhaseThree(console, settings, state);
        const std::string transcript = console.Transcript();
        EXPECT_EQ(transcript.find(" Game error #"), std::string::npos) << file;

        const GameTable in = LoadGamesQuietly("In.pgn");
        const GameTable out = LoadGamesQuietly("Out.pgn");
        // This must be an ASSERT: the loop below uses one index for both tables and would run past
        // the end of a shorter output.
        ASSERT_EQ(in.GameCount, out.GameCount) << file;
        int compared = 0;
        int agreed = 0;
        for (int i = 0; i < in.GameCount; ++i) {
            const GameEntry& before = in.Games[i];
            const GameEntry& after = out.Games[i];
            ASSERT_EQ(before.Rejected, after.Rejected) << file << " game " << i + 1;
            // A rejected game is compared by its raw lines in full, tags included, and takes no
            // part in the code statistics.
            if (before.Rejected) {
                EXPECT_EQ(before.RawLines, after.RawLines) << file << " game " << i + 1;
                continue;
            }
            EXPECT_EQ(WithoutClassification(before.GameText), WithoutClassification(after.GameText))
                << file << " game " << i + 1;
            const std::string own = CodeOf(before);
            const std::string assigned = CodeOf(after);
            EXPECT_FALSE(assigned.empty()) << file << " game " << i + 1;
            // Games without a code of at least three characters on both sides are left out of the
            // count, so they do not lower the percentage.
            if (own.size() < 3 || assigned.size() < 3) continue;
            ++compared;
            // Only the first three characters count: "B12/1" agrees with "B12", but "B13" does
            // not.
            if (own.compare(0, 3, assigned, 0, 3) == 0) ++agreed;
        }
        std::printf("[ agreement] %-15s %5d games, %5d with a code, %5.1f%% agree on three characters\n",
                    file, in.GameCount, compared, compared ? 100.0 * agreed / compared : 0.0);
        allGames += in.GameCount;
        allCompared += compared;
        allAgreed += agreed;
    }
    std::printf("[ agreement] %-15s %5d games, %5d with a code, %5.1f%% agree on three characters\n", "all",
                allGames, allCompared, allCompared ? 100.0 * allAgreed / allCompared : 0.0);
    // More than half must agree. The test also fails when no game could be compared, since 0 is
    // not greater than 0.
    EXPECT_GT(allAgreed, allCompared / 2);
}

// The edge cases of real-world PGN: every game comes back, whatever the reader or the replay made of it.
TEST_F(ClassifyRealData, EdgeFilesLoseNoGame) {
    if (!fs::exists(kShared / "pgn" / "edge") || !fs::exists(kShared / "eco"))
        GTEST_SKIP() << "no shared data";
    {
        ScriptedConsole console;
        WriteFile("ECOMast.txt", FormatLineMaster(ImportEcoList(console, testing::SharedEcoLists()),
                                                  "the shared ECO lists"));
        UnattendedConsole phaseTwo;
        ASSERT_TRUE(RunPhaseTwo(phaseTwo, "ECOMast.txt"));
    }
    for (const auto& entry : fs::directory_iterator(kShared / "pgn" / "edge")) {
        fs::copy_file(entry.path(), "In.pgn", fs::copy_options::overwrite_existing);
        // Removes the output of the previous file, which could otherwise be taken for the result
        // of this one. Removing a file that does not exist is no error.
        fs::remove("Out.pgn");
        OptionSet options = OptionSet::Of("LGXD");
        PhaseThreeState state(options);
        PhaseThreeSettings settings{"In.pgn", "Out.pgn", "ECO", "Opening", false, ""};
        UnattendedConsole console;
        try {
            RunPhaseThree(console, settings, state);
        } catch (const ProgramExit&) {
            // A file without a usable game ends the phase with its message; it writes nothing.
            EXPECT_NE(console.Transcript().find(" Error while loading games: "), std::string::npos)
                << entry.path().filename();
            // There is no output to load in this case, so the comparisons below are passed over.
            continue;
        }
        const GameTable in = LoadGamesQuietly("In.pgn");
        const GameTable out = LoadGamesQuietly("Out.pgn");
        // Only the number of games is compared here, not their text.
        EXPECT_EQ(in.GameCount, out.GameCount) << entry.path().filename();
        const std::string transcript = console.Transcript();
        // The tag is looked for in the source file itself, so the expectation does not depend on
        // what the reader made of it. One message in the transcript is enough, however many such
        // games the file holds.
        const bool setUp = testing::ReadWholeFile(entry.path()).find("[FEN ") != std::string::npos;
        if (!setUp) continue;
        EXPECT_NE(transcript.find("Game does not start from the initial position"), std::string::npos)
            << entry.path().filename();
    }
}

// A diagnostic run of Phase III over real games, then Phase IV: the tally holds, for every master line,
// the number of games that matched it, and the lines Phase IV lists for a count are exactly those.
TEST_F(ClassifyRealData, DiagnosticRunThenPhaseFour) {
    if (!fs::exists(kShared / "pgn") || !fs::exists(kShared / "eco")) GTEST_SKIP() << "no shared data";
    {
        ScriptedConsole console;
        WriteFile("ECOMast.txt", FormatLineMaster(ImportEcoList(console, testing::SharedEcoLists()),
                                                  "the shared ECO lists"));
        UnattendedConsole phaseTwo;
        ASSERT_TRUE(RunPhaseTwo(phaseTwo, "ECOMast.txt"));
    }
    const std::string games = testing::ReadWholeFile(kShared / "pgn" / "Morphy.pgn") +
                              testing::ReadWholeFile(kShared / "pgn" / "Capablanca.pgn");
    WriteFile("In.pgn", games);
    PhaseThreeSettings settings{"In.pgn", "Out.pgn", "ECO", "Opening", false, ""};
    // The second run adds to the tally file left by the first. Options and state are new each
    // time, so the file alone carries the counts across.
    for (int run = 0; run < 2; ++run) {
        OptionSet options = OptionSet::Of("LGN");
        PhaseThreeState state(options);
        UnattendedConsole console;
        RunPhaseThree(console, settings, state);
        // A diagnostic run must not write the games: neither the message nor, as checked below,
        // the output file may appear.
        EXPECT_EQ(console.Transcript().find(" written to "), std::string::npos);
    }
    EXPECT_FALSE(Exists("Out.pgn"));

    // The counts the two runs should have left, from the matcher on every game.
    LineIndex index;
    ScriptedConsole quiet;
    PrepareLineIndex(index, ReadIndexFilePair(quiet, ""));
    // Master lines are numbered from 1, so there is one element more than lines and element 0
    // stays unused.
    std::vector<int> expected(index.LineCount + 1, 0);
    {
        const GameTable table = LoadGamesQuietly("In.pgn");
        ErrorReporter reporter;
        Board board(reporter);
        GameReplay replay(kMatchPlies);
        Matcher matcher(index);
        MatchResult result;
        for (const GameEntry& game : table.Games) {
            // Games that were rejected or cannot be replayed have no positions to match and add
            // nothing to the expected counts.
            if (game.Rejected || !replay.Replay(board, game)) continue;
            matcher.MatchGame(replay.Positions(), result);
            // Each matched game counts 2, one for each run. The tally keeps one byte per line, so
            // the count stops at 255: 127 games give 254, and the 128th gives 255, not 256.
            if (result.found) expected[result.currentLine] = std::min(255, expected[result.currentLine] + 2);
        }
    }
    const std::string tally = testing::ReadWholeFile(TallyFilePath());
    // The file is exactly one byte per master line with no header. The loop below relies on this
    // when it reads byte k - 1 for line k.
    ASSERT_EQ(tally.size(), static_cast<std::size_t>(index.LineCount));
    int most = 0;
    int linesWithHits = 0;
    for (int k = 1; k <= index.LineCount; ++k) {
        // The cast is needed where char is signed: a count of 200 would otherwise be read as -56.
        EXPECT_EQ(static_cast<uint8_t>(tally[k - 1]), expected[k]) << "line " << k;
        most = std::max(most, expected[k]);
        if (expected[k] > 0) ++linesWithHits;
    }
    // A single game already gives 2, so a higher count proves that some line was matched by more
    // than one game.
    ASSERT_GT(most, 2);
    ASSERT_GT(linesWithHits, 100);

    // Phase IV: the lines of the greatest count to the statistics file, then the end of the dialogue.
    ScriptedConsole console({std::to_string(most) + "f", "", "n"});
    TallyHandle hitTally;
    RunPhaseFour(console, 0, "toss.txt", hitTally);
    // The lower bound of 0 also requires that at least one master line was matched by no game.
    EXPECT_NE(console.Transcript().find("with hits ranging from 0 to " + std::to_string(most) + "."),
              std::string::npos)
        << console.Transcript();
    std::string listed;
    std::string wanted;
    const std::string file = testing::ReadWholeFile("toss.txt");
    const std::size_t section = file.find("Hits: " + std::to_string(most) + "\r\n");
    ASSERT_NE(section, std::string::npos) << file;
    std::size_t at = section;
    // Moves past the "Hits:" line to the first heading. The 2 is the length of the line end.
    at = file.find("\r\n", at) + 2;
    while (at < file.size()) {
        const std::size_t end = file.find("\r\n", at);
        const std::string heading = file.substr(at, end - at);
        // An empty line closes the section, so lines listed for other counts are not collected.
        if (heading.empty()) break;
        listed += heading + "\n";
        // Each entry is a heading line followed by a line of moves. With the heading "B12 X" at 0
        // and the moves "1.e4", the heading ends at 5, the moves run from 7 to 11, and the next
        // heading starts at 13.
        at = file.find("\r\n", end + 2) + 2;  // over the line's moves
    }
    for (int k = 1; k <= index.LineCount; ++k) {
        // Headings are gathered in index order, so the comparison below checks the order of the
        // listed lines as well as which lines they are.
        if (expected[k] == most) wanted += ToReportLine(index.LineText(k))->Heading + "\n";
    }
    EXPECT_EQ(listed, wanted);
}

}  // namespace
}  // namespace kelmarix
