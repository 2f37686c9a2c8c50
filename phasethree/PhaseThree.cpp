// PhaseThree.cpp
#include "phasethree/PhaseThree.h"

#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ErrorReporter.h"
#include "base/MiscUnit.h"
#include "base/WorkShares.h"
#include "chess/Board.h"
#include "console/Prompts.h"
#include "console/Termination.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"
#include "index/IndexFilePair.h"
#include "pgn/MoveText.h"
#include "pgn/SetUpPosition.h"
#include "phasethree/AssignDialogue.h"
#include "phasethree/Review.h"
#include "stats/TallyFile.h"

namespace kelmarix {
namespace {

constexpr int16_t kAppendPlace = 627;
constexpr int16_t kCreatePlace = 628;
constexpr int16_t kWriteGamePlace = 614;

std::string Number(int n) {
    return std::to_string(n);
}

void EndOpenLine(Console& console, ReviewState& review) {
    if (!review.LineOpen) return;
    console.NewLine();
    review.LineOpen = false;
}

// 1. The games of the input file.
void LoadGames(Console& console, const PhaseThreeSettings& settings, GameTable& games) {
    console.NewLine();
    console.Write(" Loading games...");
    console.NewLine();
    std::string errorText;
    if (!LoadGameFile(console, settings.PgnInputFile, games, errorText)) {
        console.NewLine();
        console.Write(" Error while loading games: " + errorText);
        console.NewLine();
        EndProgram(console, 0);
    }
    console.NewLine();
    console.Write(" " + Number(games.GameCount) + " read from " + settings.PgnInputFile);
    console.NewLine();
}

// What the matcher met on the way, reported as the interactive phase does: the duplicate and
// non-unique notes only while skipping in a diagnostic run.
void ReportMatchEvents(Console& console, const MatchResult& result, PhaseThreeState& state) {
    const OptionSet options = state.RunOptions;
    const bool skipping = state.Review.SkipCount > 0 && options.Has('N');
    for (const MatchEvent& event : result.events) {
        switch (event.kind) {
            case MatchEvent::Kind::DuplicatedLine:
                if (!skipping) break;
                EndOpenLine(console, state.Review);
                console.Write("duplicated .NX1 line-#" + Number(event.line));
                console.NewLine();
                break;
            case MatchEvent::Kind::NonUnique:
                if (!skipping || options.Has('X') || options.Has('Y')) break;
                EndOpenLine(console, state.Review);
                console.Write(".NX1 non-unique ref#" + Number(event.line) + " ply " + Number(event.ply) +
                              " game " + Number(state.Work.GameNumber));
                console.NewLine();
                break;
            case MatchEvent::Kind::LineError:
                console.Write(" Error in line #" + Number(event.line));
                console.NewLine();
                break;
        }
    }
}

// A game's replay and match, which depend on nothing but the game and the index: worked out for all
// games on a few threads before the review, and taken in file order.
struct PreparedGame {
    bool ready = false;
    bool setUp = false;   // starts from a set-up position: not replayed
    bool played = false;  // replayed to its end or to the ply limit
    std::string errorText;
    Fault fault;
    MatchResult result;
};

constexpr std::size_t kGamesPerShare = 256;
constexpr std::size_t kMaxShares = 8;

void PrepareGame(const GameEntry& game, GameReplay& replay, Matcher& matcher, Board& board,
                 PreparedGame& prepared) {
    prepared.ready = true;
    if (game.Rejected) return;
    prepared.setUp = StartsFromSetUpPosition(std::string_view(game.GameText).substr(0, game.MovesStart));
    if (prepared.setUp) return;
    prepared.played = replay.Replay(board, game);
    if (!prepared.played) {
        prepared.fault = replay.LastFault();
        prepared.errorText = replay.ErrorText();
        return;
    }
    matcher.MatchGame(replay.Positions(), prepared.result);
}

// Each share of the games has its own replay, board and matcher. A share that fails (out of memory)
// leaves its games unprepared; they are prepared in turn as they come.
std::vector<PreparedGame> PrepareGames(const GameTable& games, const LineIndex& index, int plyLimit) {
    std::vector<PreparedGame> prepared(games.Games.size());
    const std::size_t shares = ShareCount(games.Games.size(), kGamesPerShare, kMaxShares);
    if (shares < 2) return prepared;
    RunShares(games.Games.size(), shares, [&](std::size_t, std::size_t from, std::size_t to) {
        try {
            auto replay = std::make_unique<GameReplay>(plyLimit);
            ErrorReporter reporter;
            Board board(reporter);
            Matcher matcher(index);
            for (std::size_t k = from; k < to; ++k)
                PrepareGame(games.Games[k], *replay, matcher, board, prepared[k]);
        } catch (...) {
            for (std::size_t k = from; k < to; ++k) prepared[k] = PreparedGame{};
        }
    });
    return prepared;
}

// 10. Reports the replay and match of one game, reviews and assigns it.
void ClassifyGame(Console& console, const PhaseThreeSettings& settings, PhaseThreeState& state, int i,
                  const PreparedGame& prepared) {
    GameEntry& game = state.Games.Games[i - 1];
    if (game.Rejected) return;  // the reader has reported it; it is written back as it was read
    if (prepared.setUp || !prepared.played) {
        if (!prepared.setUp && prepared.fault) Terminate(console, prepared.fault.message);
        console.NewLine();
        console.Write(" Game error #" + Number(i) + ": " +
                      (prepared.setUp ? std::string(kSetUpPositionText) : prepared.errorText));
        console.NewLine();
        return;
    }
    const MatchResult& result = prepared.result;
    PhaseThreeWork& work = state.Work;
    work.GameNumber = static_cast<int16_t>(i);
    work.CurrentLine = result.currentLine;
    ReportMatchEvents(console, result, state);
    if (!result.found) {
        Beep(console);
        console.Write(" No matches for game #" + Number(work.GameNumber));
        console.NewLine();
        return;
    }
    ReviewGame(console, settings, state, result.ply);
    const OptionSet options = state.RunOptions;
    if (options.Has('X') || options.Has('Y')) {
        AssignCodes(console, work.GameNumber, game.GameText, work.Codes, AssignOptionsOf(options),
                    state.Assign);
    }
    if (state.HitTally) IncrementCount(*state.HitTally, work.CurrentLine);
}

// 13. All games, in file order, to the output file, which replaces the old one only when complete.
void WriteOutput(Console& console, const PhaseThreeSettings& settings, const GameTable& games) {
    const std::string& name = settings.PgnOutputFile;
    char answer = 'O';
    if (FileExists(name)) {
        if (games.GameCount > kBeepBeforeAskingAbove) Beep(console);
        answer = AskExistingFile(console, name);
        if (answer == 'C') return;
    }
    const bool append = answer == 'A';
    FileReplacement file(name);
    CheckIO(console, append ? kAppendPlace : kCreatePlace, file.Open(append));
    // A byte-order mark of the input stays the first bytes of a file written anew.
    if (games.ByteOrderMark && !append) CheckIO(console, kWriteGamePlace, file.Write(kByteOrderMark));
    std::string text;  // one buffer for the written form of every game
    for (const GameEntry& game : games.Games) {
        text.clear();
        AppendGameText(game, text);
        CheckIO(console, kWriteGamePlace, file.Write(text));
    }
    // Appending, the old games are copied as the file is put in place: a failure there is the
    // opening's.
    const int committed = file.Commit();
    CheckIO(console, file.CopyFailed() ? kAppendPlace : kWriteGamePlace, committed);
    console.NewLine();
    console.Write(" " + Number(games.GameCount) + (append ? " appended to " : " written to ") + name);
    console.NewLine();
}

}  // namespace

void RunPhaseThree(Console& console, const PhaseThreeSettings& settings, PhaseThreeState& state) {
    PhaseThreeWork& work = state.Work;
    // The index is read and prepared on a thread of its own while the games are loaded; its messages
    // and its stop come after the games', as when it is read after them.
    struct IndexLoad {
        IndexPairRead read;
        int plyLimit = 0;
    };
    std::future<IndexLoad> loading = StartWork([&index = work.Index, folder = settings.IndexFolder] {
        IndexLoad load;
        load.read = ReadIndexPair(folder);
        if (!load.read.stop) load.plyLimit = PrepareLineIndex(index, std::move(load.read.files));
        return load;
    });
    LoadGames(console, settings, state.Games);
    const IndexLoad load = loading.get();
    ReportIndexPairRead(console, load.read);
    const int plyLimit = load.plyLimit;
    if (work.Index.Positions.fault) Terminate(console, work.Index.Positions.fault.message);
    if (state.RunOptions.Has('N'))
        LoadTally(console, work.Index.LineCount, state.HitTally, settings.IndexFolder);

    {
        auto replay = std::make_unique<GameReplay>(plyLimit);
        ErrorReporter reporter;
        Board board(reporter);
        Matcher matcher(work.Index);
        if (settings.HashOn) BuildCondensedTable(work.Index);
        console.NewLine();
        console.Write(" indexing games...");
        console.Flush();
        console.NewLine();

        std::vector<PreparedGame> prepared = PrepareGames(state.Games, work.Index, plyLimit);
        for (int i = 1; i <= state.Games.GameCount; ++i) {
            PreparedGame& next = prepared[static_cast<std::size_t>(i - 1)];
            if (!next.ready) PrepareGame(state.Games.Games[i - 1], *replay, matcher, board, next);
            ClassifyGame(console, settings, state, i, next);
            next = PreparedGame{};
            if ((state.Review.SkipCount > 0 || state.RunOptions.Has('C')) && i % kGamesPerProgressDot == 0) {
                console.Write(".");
                console.Flush();
                state.Review.LineOpen = true;
            }
        }
        console.NewLine();
    }

    if (state.RunOptions.Has('X') || state.RunOptions.Has('Y')) WriteOutput(console, settings, state.Games);

    const int lineCount = work.Index.LineCount;
    work.Index = LineIndex{};
    if (state.RunOptions.Has('N')) SaveTally(console, lineCount, state.HitTally, settings.IndexFolder);
    ReleaseGames(state.Games);
}

}  // namespace kelmarix
