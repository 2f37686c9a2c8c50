// IndexFixture.h
// Builds a real index in the test's working folder from master lines given as (head, moves) pairs, as
// Phase II does, loads it as Phase III does, and replays and matches game move texts against it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "classify/GameReplay.h"
#include "classify/LineIndex.h"
#include "classify/Matcher.h"
#include "console/ScriptedConsole.h"
#include "files/tests/WorkFolder.h"
#include "index/IndexBuild.h"
#include "index/IndexFilePair.h"
#include "index/LineMaster.h"

namespace kelmarix::testing {

using MasterLines = std::vector<std::pair<std::string, std::string>>;

inline std::string MasterText(const MasterLines& lines) {
    std::string text;
    // Master lines end with a result, as the Line Master convention has them.
    for (const auto& [head, moves] : lines) text += head + "\r\n" + moves + " 1/2\r\n";
    return text;
}

class IndexTest : public WorkFolderTest {
  protected:
    // Writes the master, builds Kelmarix.NX1 and Kelmarix.NX2 and loads them into index_.
    void BuildFrom(const MasterLines& lines, bool hashOption = false) {
        WriteFile("ECOMast.txt", MasterText(lines));
        ScriptedConsole console;
        MasterWorkRec work;
        LoadMasterEntries(console, MasterPhase::LineMaster, "ECOMast.txt", work);
        BuildIndex(console, work);
        index_ = LineIndex{};
        PrepareLineIndex(index_, ReadIndexFilePair(console, ""));
        if (hashOption) BuildCondensedTable(index_);
    }

    // Replays the game's move text (ending in a result) and matches it.
    MatchResult Match(const std::string& moves) {
        GameEntry game;
        game.GameText = moves;
        game.MovesStart = 0;
        game.MovesLength = 0;
        GameReplay replay(kMatchPlies);
        ScriptedConsole console;
        ErrorReporter reporter;
        Board board(reporter);
        MatchResult result;
        if (!replay.Replay(board, game)) {
            ADD_FAILURE() << "game does not replay: " << moves << ": " << replay.ErrorText();
            return result;
        }
        Matcher matcher(index_);
        matcher.MatchGame(replay.Positions(), result);
        return result;
    }

    LineIndex index_;
};

}  // namespace kelmarix::testing
