// The batch run: each game classified as Phase III classifies it, the tag edits made in the bytes as
// read, the same output for any number of threads.
#include "stream/BatchRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/ThreadLimit.h"
#include "classify/tests/Compressed.h"
#include "classify/tests/IndexFixture.h"
#include "classify/tests/SharedData.h"
#include "classify/tests/UnattendedConsole.h"
#include "console/ScriptedConsole.h"
#include "console/Termination.h"
#include "convert/EcoImport.h"
#include "index/IndexFilePair.h"
#include "index/PhaseTwo.h"
#include "pgn/GameFile.h"
#include "phasethree/PhaseThree.h"
#include "stream/tests/StringSink.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

const fs::path kShared = KELMARIX_SHARED_DATA;

using testing::StringSink;

const testing::MasterLines kMaster = {
    {"B12 Caro-Kann: Advance variation", "1.e4 c6 2.d4 d5 3.e5"},
    {"C42/3 Petrov Defence", "1.e4 e5 2.Nf3 Nf6"},
    {"C40 King's Knight Opening", "1.e4 e5 2.Nf3"},
};

// The lines of bytes, each with its line end, leaving out the code and opening tag lines.
std::vector<std::string> LinesWithoutClassification(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = bytes.size();
        } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
            end += 2;
        } else {
            ++end;
        }
        const std::string_view line = bytes.substr(at, end - at);
        if (!line.starts_with("[ECO ") && !line.starts_with("[Opening ")) lines.emplace_back(line);
        at = end;
    }
    return lines;
}

class BatchTest : public testing::IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        BuildFrom(kMaster);
    }

    // Classifies the content as one input; returns the output.
    std::string Run(std::string_view content, const BatchSettings& settings, int threads = 1,
                    std::string* report = nullptr, BatchTally* tally = nullptr) {
        WriteFile("in.pgn", content);
        StringSink output;
        StringSink rows;
        BatchRun run;
        run.Inputs = {"in.pgn"};
        run.Threads = threads;
        run.Output = &output;
        run.Report = report ? &rows : nullptr;
        const BatchResult result = RunBatch(index_, settings, run);
        EXPECT_TRUE(result.ok) << result.error;
        if (report) *report = rows.Bytes();
        if (tally) *tally = result.tally;
        return output.Bytes();
    }

    GameOutcome ClassifyOne(std::string_view content, const BatchSettings& settings, std::string& out) {
        GameClassifier classifier(index_, settings);
        RawPiece piece;
        const std::string_view last = content.substr(0, content.find_last_not_of("\r\n") + 1);
        piece.kind = last.ends_with("1-0") || last.ends_with("*") || last.ends_with("0-1")
                         ? PieceKind::Game
                         : PieceKind::NotTerminated;
        piece.bytes = std::string(content);
        return classifier.Classify(piece, 7, out);
    }
};

// The assignment's edits made in the bytes of a game as read: the layout of every line kept.
TEST(BatchChanges, MadeInTheBytes) {
    struct Row {
        const char* name;
        std::string raw;
        const char* letters;   // output options
        const char* lineText;  // the matched index line
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"a new line after the Result tag, with the file's CR LF",
         "[Event \"x\"]\r\n[Result \"1-0\"]\r\n\r\n1. e4 c6 1-0\r\n", "X", "c4 >B10 Caro-Kann",
         "[Event \"x\"]\r\n[Result \"1-0\"]\r\n[ECO \"B10\"]\r\n\r\n1. e4 c6 1-0\r\n"},
        {"two new lines, LF", "\n[Result \"1-0\"]\n[White \"A\"]\n1.e4 1-0\n", "XD", "e4 >B00 King's pawn",
         "\n[Result \"1-0\"]\n[ECO \"B00\"]\n[Opening \"King's pawn\"]\n[White \"A\"]\n1.e4 1-0\n"},
        {"a value replaced in place, the blanks and tabs of the line kept",
         "[Result \"1-0\"]\n[ECO   \"B1\"]\t\n1.e4 1-0\n", "Y", "e4 >B12 x",
         "[Result \"1-0\"]\n[ECO   \"B12\"]\t\n1.e4 1-0\n"},
        {"a value of several words replaced, with a tab inside",
         "[Result \"1-0\"]\n[ECO \"B90\"]\n[Opening \"Sicilian\tDefence\"]\n1.e4 1-0\n", "YD",
         "e4 >B90 Sicilian: Najdorf",
         "[Result \"1-0\"]\n[ECO \"B90\"]\n[Opening \"Sicilian: Najdorf\"]\n1.e4 1-0\n"},
        {"an empty value filled, and a line added after the changed one",
         "[Result \"1-0\"]\r\n[ECO \"\"]\r\n1.e4 1-0\r\n", "XD", "e4 >B00 King's pawn",
         "[Result \"1-0\"]\r\n[ECO \"B00\"]\r\n[Opening \"King's pawn\"]\r\n1.e4 1-0\r\n"},
        {"a new line before a replaced one", "[Result \"1-0\"]\n[Opening \"Old\"]\n[White \"A\"]\n1.e4 1-0\n",
         "YD", "e4 >B00 King's pawn",
         "[Result \"1-0\"]\n[ECO \"B00\"]\n[Opening \"King's pawn\"]\n[White \"A\"]\n1.e4 1-0\n"},
        {"a replaced value with a new line after it",
         "[Result \"1-0\"]\n[ECO \"B0\"]  \n[White \"A\"]\n1.e4 1-0\n", "YD", "e4 >B00 King's pawn",
         "[Result \"1-0\"]\n[ECO \"B00\"]  \n[Opening \"King's pawn\"]\n[White \"A\"]\n1.e4 1-0\n"},
        {"a tag prefix met in a comment", "[Result \"1-0\"]\n\n1.e4 {see\n[ECO \"X\"] below}\n1-0\n", "Y",
         "e4 >B00 x", "[Result \"1-0\"]\n\n1.e4 {see\n[ECO \"B00\"] below}\n1-0\n"},
        {"8-bit bytes and a lone CR kept", "[White \"M\xfcller\"]\r[Result \"1-0\"]\r1.e4 1-0\r", "X",
         "e4 >B00 x", "[White \"M\xfcller\"]\r[Result \"1-0\"]\r[ECO \"B00\"]\r1.e4 1-0\r"},
        {"a line whose full stops are closed up is written in the game text's form",
         "[Result \"1-0\"]\n\n1. e4 {see [ECO \"X\"] here} 1-0\n", "Y", "e4 >B00 x",
         "[Result \"1-0\"]\n\n1.e4 {see [ECO \"B00\"] here} 1-0\n"},
    };
    for (const Row& row : rows) {
        std::string text;
        std::vector<RawLine> lines;
        int terminatorLength = 0;
        BuildGameText(row.raw, true, text, lines, terminatorLength);
        const AssignOptions options = AssignOptionsOf(OptionSet::Of(row.letters));
        AssignState state;
        ReviewState review;
        GameCodes codes;
        GetOldCodes(text, "ECO", "Opening", options, state, review, codes);
        GetNewCodes(row.lineText, false, codes);
        TagEdits edits;
        ASSERT_EQ(AssignCodes(text, codes, options, state, edits), AssignOutcome::Changed) << row.name;
        std::string out;
        ApplyTagEditsToBytes(row.raw, lines, text, edits, out);
        EXPECT_EQ(out, row.expected) << row.name;
        // The same made in the bytes themselves, with the lines mapped only as far as the edits reach.
        std::vector<RawLine> reached;
        MapGameTextLines(row.raw, text, TagEditsEnd(edits), reached);
        EXPECT_LE(reached.size(), lines.size()) << row.name;
        std::string inPlace = row.raw;
        ApplyTagEditsInPlace(inPlace, reached, text, edits);
        EXPECT_EQ(inPlace, row.expected) << row.name;
        // The bytes read back as the game text with the edits.
        std::string assigned = text;
        ApplyTagEdits(edits, assigned);
        std::string again;
        BuildGameText(out, true, again, lines, terminatorLength);
        EXPECT_EQ(again, assigned) << row.name;
    }
}

TEST_F(BatchTest, EveryKindOfGame) {
    struct Row {
        const char* name;
        std::string game;
        GameStatus status;
        std::string reason;
        int line;
        int ply;
        std::string oldCode;
        std::string newCode;
        CodeChange code;
    };
    const std::vector<Row> rows = {
        {"no code: code and opening added",
         "[White \"W\"]\n[Result \"1-0\"]\n\n1. e4 c6 2. d4 d5 3. e5 Bf5 1-0\n", GameStatus::Matched, "", 1,
         5, "", "B12", CodeChange::Added},
        {"a code of its own is kept", "[Result \"0-1\"]\n[ECO \"C44\"]\n\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 d6 0-1\n",
         GameStatus::Matched, "", 2, 4, "C44", "C42/3", CodeChange::Kept},
        {"no line matches", "[Result \"1-0\"]\n\n1.a3 a6 1-0\n", GameStatus::NoMatch, "", 0, 0, "", "",
         CodeChange::None},
        {"an illegal move", "[Result \"1-0\"]\n\n1.e4 e5 2.Ke3 1-0\n", GameStatus::ReplayError,
         "Bad move: (2.Ke3)", 0, 0, "", "", CodeChange::None},
        {"a set-up position",
         "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 1\"]\n\n1.e4 e5 *\n",
         GameStatus::SetUpPosition, "", 0, 0, "", "", CodeChange::None},
        {"no move 1 (a forfeit)", "[Result \"1-0\"]\n\n1-0\n", GameStatus::NoMoveOne, "", 0, 0, "", "",
         CodeChange::None},
        {"the input ends inside the game", "[Result \"1-0\"]\n\n1.e4 e5\n", GameStatus::NotTerminated, "", 0,
         0, "", "", CodeChange::None},
        {"no Result tag: the tags follow the last tag line", "[White \"W\"]\n\n1.e4 e5 2.Nf3 Nc6 1-0\n",
         GameStatus::Matched, "", 3, 3, "", "C40", CodeChange::Added},
        {"lines ended by CR alone", "[White \"W\"]\r[Result \"1-0\"]\r\r1. e4 c6 2. d4 d5 3. e5 Bf5 1-0\r",
         GameStatus::Matched, "", 1, 5, "", "B12", CodeChange::Added},
        {"a code tag in a comment after a long comment, read as the game's code: its opening tag cannot "
         "follow it on the last line",
         "[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 {" + std::string(8000, 'x') + "}\n{[ECO \"C44\"]} Nc6 1-0\n",
         GameStatus::BadHeaders, "", 3, 3, "C44", "C40", CodeChange::Kept},
    };
    const BatchSettings settings;
    for (const Row& row : rows) {
        std::string out;
        const GameOutcome outcome = ClassifyOne(row.game, settings, out);
        EXPECT_EQ(outcome.GameNumber, 7u) << row.name;
        EXPECT_EQ(static_cast<int>(outcome.Status), static_cast<int>(row.status)) << row.name;
        EXPECT_EQ(outcome.Reason, row.reason) << row.name;
        EXPECT_EQ(outcome.Line, row.line) << row.name;
        EXPECT_EQ(outcome.Ply, row.ply) << row.name;
        EXPECT_EQ(outcome.OldCode, row.oldCode) << row.name;
        EXPECT_EQ(outcome.NewCode, row.newCode) << row.name;
        EXPECT_EQ(static_cast<int>(outcome.Code), static_cast<int>(row.code)) << row.name;
        if (row.status != GameStatus::Matched) {
            EXPECT_EQ(out, row.game) << row.name;
        }
    }
}

// Everything a classification tells of a game.
std::string Described(const GameOutcome& o) {
    return std::to_string(o.GameNumber) + "|" + std::to_string(static_cast<int>(o.Status)) + "|" + o.Reason +
           "|" + o.White + "|" + o.Black + "|" + o.OldCode + "|" + o.NewCode + "|" + std::to_string(o.Line) +
           "|" + std::to_string(o.Ply) + "|" + std::to_string(static_cast<int>(o.Code)) + "|" +
           std::to_string(o.KeptDiffers) + std::to_string(o.MovesAbsent) + "|" + o.Opening + "|" +
           o.LineMoves + "|" + o.FinalCode + "|" + o.FinalOpening + "|" + o.Result + "|" + o.WhiteElo + "|" +
           o.BlackElo + "|" + o.Date;
}

// A game whose text is built in the place of its bytes (as a long one is) is classified and written
// as from a copy of its text: into an empty output, which takes its bytes, or after other bytes.
TEST_F(BatchTest, TextInTheBytesAsInACopy) {
    const std::vector<std::string> games = {
        "[White \"W\"]\n[Result \"1-0\"]\n\n1. e4 c6 2. d4 d5 3. e5 Bf5 1-0\n",
        "[Result \"0-1\"]\r\n[ECO \"C44\"]\r\n\r\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 d6 0-1\r\n",
        "\xEF\xBB\xBF\n \t\n[Result  \"1-0\"]\t\n[Opening \"Old\"]\r\n\n\t1. e4\t c6 .  2 .d4 d5\r3.e5 1-0  "
        "\n",
        "[Result \"1-0\"]\n\n1.e4 {see\n[ECO \"X\"] below}\n1-0\n",
        "[Result \"1-0\"]\n\n1. e4 {see [ECO \"X\"] here} c6 2.d4 d5 3.e5 1-0\n",
        "[Result \"1-0\"]\n[ECO \"\"]\n[Opening \"\"]\n1.e4 e5 2.Nf3 Nf6 1-0\n",
        "[Result \"1-0\"]\n\n1.a3 a6 1-0\n",
        "[Result \"1-0\"]\n\n1.e4 e5 2.Ke3 1-0\n",
        "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQkq - 0 1\"]\n\n1.e4 e5 *\n",
        "[Result \"1-0\"]\n\n{forfeit} 1-0\n",
        "[Result \"1-0\"]\n\ne2e4 c7c6 1-0\n",
        "[Result \"1-0\"]\n[ECO \"B0\"]  \n[White \"A\"]\n1.e4 e5 2.Nf3 1-0",
        "[Result \"1-0\"]\r\n\r\n{book} e4 c6\t d4 d5\r\ne5 1-0\r\n",
        "[Variant \"Chess960\"]\n[Result \"1-0\"]\n\n1.e4 c6 1-0\n",
        "[White \"W\"]\n\n1.e4 e5 2.Nf3 Nc6 1-0\n",
    };
    std::vector<BatchSettings> settings(4);
    settings[1].Options = AssignOptions{false, true, true, false};
    settings[2].Options = AssignOptions{true, false, true, true};
    settings[2].VariationTags = true;
    settings[2].CollectFacts = true;
    settings[3].Options = AssignOptions{false, false, false, false};
    for (std::size_t k = 0; k < settings.size(); ++k) {
        GameClassifier copying(index_, settings[k]);
        GameClassifier inPlace(index_, settings[k], kMatchPlies, 0);
        for (const std::string& game : games) {
            for (const std::string before : {"", "[Event \"before\"]\n1-0\n"}) {
                const std::string name = "settings " + std::to_string(k) + ": " + before + game;
                RawPiece piece{PieceKind::Game, game};
                std::string expected = before;
                const GameOutcome fromCopy = copying.Classify(piece, 3, expected);
                std::string out = before;
                const GameOutcome fromBytes = inPlace.Classify(std::move(piece), 3, out);
                EXPECT_EQ(out, expected) << name;
                EXPECT_EQ(Described(fromBytes), Described(fromCopy)) << name;
                if (!before.empty()) {
                    EXPECT_EQ(piece.bytes, game) << name;  // given back
                }
            }
        }
    }
}

TEST_F(BatchTest, TheOptionsOfAssignment) {
    const std::string game =
        "[Result \"1-0\"]\n[ECO \"C4\"]\n[Opening \"Petrov\"]\n\n1.e4 e5 2.Nf3 Nf6 1-0\n";
    struct Row {
        const char* name;
        AssignOptions options;
        std::string codeTag;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"missing, with the opening: nothing is missing", {true, false, true, false}, "ECO", game},
        {"always, with the opening",
         {false, true, true, false},
         "ECO",
         "[Result \"1-0\"]\n[ECO \"C42/3\"]\n[Opening \"Petrov Defence\"]\n\n1.e4 e5 2.Nf3 Nf6 1-0\n"},
        {"always, code only, line codes ignored",
         {false, true, false, true},
         "ECO",
         "[Result \"1-0\"]\n[ECO \"C42\"]\n[Opening \"Petrov\"]\n\n1.e4 e5 2.Nf3 Nf6 1-0\n"},
        {"none", {false, false, true, false}, "ECO", game},
        {"missing, another code tag",
         {true, false, false, false},
         "NIC",
         "[Result \"1-0\"]\n[NIC \"C42/3\"]\n[ECO \"C4\"]\n[Opening \"Petrov\"]\n\n1.e4 e5 2.Nf3 Nf6 1-0\n"},
    };
    for (const Row& row : rows) {
        BatchSettings settings;
        settings.Options = row.options;
        settings.CodeTag = row.codeTag;
        EXPECT_EQ(Run(game, settings), row.expected) << row.name;
    }
}

// A game without move 1 is "no-moves" only when it holds no move at all; one whose moves cannot be
// read (coordinate notation, no move numbers) is an error with the reader's message.
// Messy games as exports and engines write them, by either rule: the tags they get (the lines of the
// output before the first empty line) and the report's status and message, counted alike in the
// tally; a game that is not tagged comes back as it was read.
TEST_F(BatchTest, MessyGamesAreTaggedOrTold) {
    struct Row {
        const char* name;
        std::string tags;     // the game's tag lines
        std::string rest;     // the rest of the game, from the empty line after its tags
        std::string written;  // the tag lines of the output (the rest comes back as it was)
        std::string status;
        std::string message;
        std::string positionMessage = message;  // as the position rule words it
    };
    const std::string caroKann = "[ECO \"B12\"]\n[Opening \"Caro-Kann: Advance variation\"]\n";
    const std::string caroKannMoves = "\n1.e4 c6 2.d4 d5 3.e5 1-0\n";
    const std::string chess960 =
        "[Variant \"Chess960\"]\n[SetUp \"1\"]\n"
        "[FEN \"bbrnnkrq/pppppppp/8/8/8/8/PPPPPPPP/BBRNNKRQ w KQkq - 0 1\"]\n[Result \"1-0\"]\n";
    const std::vector<Row> rows = {
        {"no Result tag", "[Event \"e\"]\n[White \"W\"]\n", caroKannMoves,
         "[Event \"e\"]\n[White \"W\"]\n" + caroKann, "added", ""},
        {"no Result tag, CR LF and an empty line among the tags", "[Event \"e\"]\r\n\r\n[Site \"s\"]\r\n",
         "\r\n1.e4 c6 2.d4 d5 3.e5 *\r\n",
         "[Event \"e\"]\r\n\r\n[Site \"s\"]\r\n[ECO \"B12\"]\r\n[Opening \"Caro-Kann: Advance "
         "variation\"]\r\n",
         "added", ""},
        {"SAN moves without numbers", "[Result \"*\"]\n", "\ne4 c6 d4 d5 e5 *\n",
         "[Result \"*\"]\n" + caroKann, "added", ""},
        {"SAN moves without numbers, with comments, a glyph and a variation", "[Result \"*\"]\n",
         "\n{book} e4 {+0.3/20} c6 (e5 Nf3) d4 d5 $1 e5 *\n", "[Result \"*\"]\n" + caroKann, "added", ""},
        {"coordinate moves without numbers", "[Result \"1-0\"]\n", "\ne2e4 c7c6 d2d4 d7d5 e4e5 1-0\n",
         "[Result \"1-0\"]\n" + caroKann, "added", ""},
        {"numbers on some moves only", "[Result \"1-0\"]\n", "\ne4 c6 2. d4 d5 3.e5 1-0\n",
         "[Result \"1-0\"]\n" + caroKann, "added", ""},
        {"no Result tag and no numbers", "[White \"W\"]\n", "\ne4 e5 Nf3 Nf6 1-0\n",
         "[White \"W\"]\n[ECO \"C42/3\"]\n[Opening \"Petrov Defence\"]\n", "added", ""},
        {"an unnumbered move that does not play", "[Result \"1-0\"]\n", "\ne4 c6 Ke3 1-0\n",
         "[Result \"1-0\"]\n", "error", "Bad move: (2.Ke3)", "Bad move: 2.Ke3"},
        {"a forfeit", "[Result \"1-0\"]\n", "\n{forfeit} 1-0\n", "[Result \"1-0\"]\n", "no-moves", ""},
        {"Chess960 from its own start", chess960, "\n1.e4 e5 2.O-O 1-0\n", chess960, "variant", ""},
        {"a variant from the initial position, its name in small letters",
         "[Variant \"crazyhouse\"]\n[Result \"1-0\"]\n", caroKannMoves,
         "[Variant \"crazyhouse\"]\n[Result \"1-0\"]\n", "variant", ""},
        {"standard chess named", "[Variant \"Standard\"]\n[Result \"1-0\"]\n", caroKannMoves,
         "[Variant \"Standard\"]\n[Result \"1-0\"]\n" + caroKann, "added", ""},
    };
    const PositionIndex positions(OpeningLinesOf(index_, false));
    for (const MatchRule rule : {MatchRule::Ply, MatchRule::Position}) {
        BatchSettings settings;
        settings.Match = rule;
        settings.Positions = &positions;
        for (const Row& row : rows) {
            const std::string name =
                std::string(row.name) + (rule == MatchRule::Ply ? " (ply)" : " (position)");
            std::string report;
            BatchTally tally;
            EXPECT_EQ(Run(row.tags + row.rest, settings, 1, &report, &tally), row.written + row.rest) << name;
            // The last two fields of the report's row: status and message.
            const std::size_t message = report.rfind('\t');
            const std::size_t status = report.rfind('\t', message - 1) + 1;
            const std::string& text = rule == MatchRule::Ply ? row.message : row.positionMessage;
            EXPECT_EQ(report.substr(status), row.status + "\t" + text + "\n") << name;
            BatchTally expected;
            expected.Games = 1;
            if (row.status == "added") expected.Classified = expected.Added = 1;
            if (row.status == "no-moves") expected.NoMoves = 1;
            if (row.status == "variant") expected.Variants = 1;
            if (row.status == "error") expected.Errors = 1;
            EXPECT_EQ(tally, expected) << name;
        }
    }
}

// Layout, comments, variations, line ends and 8-bit bytes come back as they were; a game of a megabyte
// is classified; a forfeited game passes unchanged. Only the classification tag lines differ.
// A UTF-8 byte-order mark before the first game stays the first bytes of the output, and the game
// is read without it, as Phase III reads it.
TEST_F(BatchTest, ByteOrderMarkStaysFirst) {
    const std::string game = "[Event \"a\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n";
    const std::string classified =
        "[Event \"a\"]\n[Result \"1-0\"]\n[ECO \"B12\"]\n"
        "[Opening \"Caro-Kann: Advance variation\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n";
    EXPECT_EQ(Run(std::string(kByteOrderMark) + game, BatchSettings{}),
              std::string(kByteOrderMark) + classified);
}

TEST_F(BatchTest, EveryByteComesBack) {
    std::string huge = "[Event \"Long\"]\r\n[White \"Sm\xf8rgrav\"]\r\n[Result \"1-0\"]\r\n\r\n1. e4 c6 {";
    while (huge.size() < (std::size_t{1} << 20)) huge += "A very long comment,   with\tblanks and tabs. \r\n";
    huge += "} 2. d4 d5 (2... e5 {sidelined} 3. dxe5) 3. e5 $1 Bf5 1-0\r\n";
    const std::string content =
        "[Event \"Caf\xe9\"]\r\n[White \"Bj\xf6rn\"]\r\n[Black \"  Doe,   J.  \"]\r\n[Result \"0-1\"]\r\n"
        "\r\n1.e4 e5 { the usual } 2.Nf3 ( 2.Nc3 ) Nf6\r\n0-1\r\n\r\n" +
        huge +
        "\r\n[Event \"Forfeit\"]\r\n[Result \"1-0\"]\r\n\r\n1-0\r\n"
        "\r\n[Event \"Tail\"]\n[Result \"*\"]\n[ECO \"B12\"]\n\n  1.  e4   c6 2.d4 d5 3.e5    *   \n\n\n";
    std::string report;
    BatchTally tally;
    const std::string out = Run(content, BatchSettings{}, 2, &report, &tally);
    EXPECT_EQ(LinesWithoutClassification(out), LinesWithoutClassification(content));
    EXPECT_NE(out.find("[Result \"0-1\"]\r\n[ECO \"C42/3\"]\r\n[Opening \"Petrov Defence\"]\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("[Result \"1-0\"]\r\n[ECO \"B12\"]\r\n[Opening \"Caro-Kann: Advance variation\"]\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("[ECO \"B12\"]\n[Opening \"Caro-Kann: Advance variation\"]\n\n  1.  e4"),
              std::string::npos);
    const auto count = [&out](std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("[ECO "), 3u);
    EXPECT_EQ(count("[Opening "), 3u);
    EXPECT_EQ(tally.Games, 4u);
    EXPECT_EQ(tally.Classified, 3u);
    EXPECT_EQ(tally.Errors, 0u);
    EXPECT_EQ(tally.NoMoves, 1u);  // the forfeit
    EXPECT_EQ(
        report,
        "in.pgn\t1\tBj\xf6rn\t Doe, J. \t\tC42/3\tPetrov Defence\t1.e4 e5 2.Nf3 Nf6\t4\tadded\t\n"
        "in.pgn\t2\tSm\xf8rgrav\t\t\tB12\tCaro-Kann: Advance variation\t1.e4 c6 2.d4 d5 3.e5\t5\tadded\t\n"
        "in.pgn\t3\t\t\t\t\t\t\t\tno-moves\t\n"
        "in.pgn\t4\t\t\tB12\tB12\tCaro-Kann: Advance variation\t1.e4 c6 2.d4 d5 3.e5\t5\tkept\t\n");
}

// A matched line without a code leaves the game as it was.
TEST_F(BatchTest, LineWithoutCode) {
    LineIndex index = index_;
    std::string& line = index.LineTexts[2];
    line = std::string(IndexLineMoves(line)) + " >";
    GameClassifier classifier(index, BatchSettings{});
    RawPiece piece{PieceKind::Game, "[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 Nc6 1-0\n"};
    std::string out;
    const GameOutcome outcome = classifier.Classify(piece, 1, out);
    EXPECT_EQ(static_cast<int>(outcome.Status), static_cast<int>(GameStatus::NoCode));
    EXPECT_EQ(outcome.Line, 3);
    EXPECT_EQ(outcome.NewCode, "");
    EXPECT_EQ(StatusText(outcome), "matched, no code to assign");
    EXPECT_EQ(out, piece.bytes);
}

// A game longer than the reader's limit passes unread; the games around it are classified.
TEST_F(BatchTest, GameOverTheLimitPassesUnread) {
    std::string longGame = "[Event \"long\"]\n[Result \"1-0\"]\n\n1.e4 c6\n";
    while (longGame.size() < 3 * kStreamBlockBytes) longGame += "{ a comment line of the long game }\n";
    longGame += "2.d4 d5 3.e5 1-0\n";
    const std::string game = "\n[Event \"short\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n";
    WriteFile("in.pgn", game + "\n" + longGame + game);
    StringSink output;
    StringSink report;
    BatchRun run;
    run.Inputs = {"in.pgn"};
    run.Output = &output;
    run.Report = &report;
    run.MaxGameBytes = kStreamBlockBytes;
    const BatchResult result = RunBatch(index_, BatchSettings{}, run);
    ASSERT_TRUE(result.ok) << result.error;
    const std::string classified =
        "\n[Event \"short\"]\n[Result \"1-0\"]\n[ECO \"B12\"]\n"
        "[Opening \"Caro-Kann: Advance variation\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n";
    EXPECT_TRUE(output.Bytes() == classified + "\n" + longGame + classified);
    EXPECT_EQ(report.Bytes(),
              "in.pgn\t1\t\t\t\tB12\tCaro-Kann: Advance variation\t1.e4 c6 2.d4 d5 3.e5\t5\tadded\t\n"
              "in.pgn\t2\t\t\t\t\t\t\t\terror\tGame too long to classify\n"
              "in.pgn\t3\t\t\t\tB12\tCaro-Kann: Advance variation\t1.e4 c6 2.d4 d5 3.e5\t5\tadded\t\n");
    EXPECT_EQ(result.tally.Games, 3u);
    EXPECT_EQ(result.tally.Errors, 1u);
}

// A long game, alone in its batch, is written from its own bytes with its edits made there: every
// byte comes back, whether the edit lies near its start or its end, on one thread or several, and a
// game just under the reader's limit is classified while one just over it passes unread.
TEST_F(BatchTest, LongGameWrittenFromItsOwnBytes) {
    const std::string comment = "{ a comment line of the very long game, with words to fill it }";
    const std::size_t commentLines = (kTakeBufferBytes + kStreamBlockBytes) / comment.size();
    const auto longGame = [&](std::string_view tags, std::string_view last, std::string_view eol) {
        std::string game = std::string(tags) + "1.e4 c6 " + comment;
        for (std::size_t line = 0; line < commentLines; ++line) game.append(eol).append(comment);
        return game.append(eol).append(last).append("2.d4 d5 3.e5 1-0").append(eol);
    };
    const std::string shortGame = "[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 Nf6 1-0\n";
    const std::string shortClassified =
        "[Result \"1-0\"]\n[ECO \"C42/3\"]\n[Opening \"Petrov Defence\"]\n\n1.e4 e5 2.Nf3 Nf6 1-0\n";
    const std::string added = "[ECO \"B12\"]\n[Opening \"Caro-Kann: Advance variation\"]\n";
    struct Row {
        const char* name;
        std::string game;
        std::string classified;
    };
    const std::vector<Row> rows = {
        {"tags inserted after its first lines", longGame("[Result \"1-0\"]\n\n", "", "\n"),
         longGame("[Result \"1-0\"]\n" + added + "\n", "", "\n")},
        {"tags inserted after a Result tag in its last comment",
         longGame("[Event \"e\"]\n\n", "{\n[Result \"1-0\"]\nend }\n", "\n"),
         longGame("[Event \"e\"]\n\n", "{\n[Result \"1-0\"]\n" + added + "end }\n", "\n")},
        {"empty values filled in at its end, CR LF",
         longGame("[Result \"1-0\"]\r\n\r\n", "{\r\n[ECO \"\"]\r\n[Opening \"\"] }\r\n", "\r\n"),
         longGame("[Result \"1-0\"]\r\n\r\n",
                  "{\r\n[ECO \"B12\"]\r\n[Opening \"Caro-Kann: Advance variation\"] }\r\n", "\r\n")},
    };
    for (const Row& row : rows) {
        const std::string content = shortGame + row.game + shortGame;
        for (const int threads : {1, 3}) {
            EXPECT_TRUE(Run(content, BatchSettings{}, threads) ==
                        shortClassified + row.classified + shortClassified)
                << row.name << ", " << threads << " threads";
        }
        // At the reader's limit, which is looked at where a block of the input ends: the long game
        // (its piece) just fits, or is over it by less than a block.
        for (const bool fits : {true, false}) {
            WriteFile("in.pgn", content);
            StringSink output;
            BatchRun run;
            run.Inputs = {"in.pgn"};
            run.Output = &output;
            run.MaxGameBytes = fits ? row.game.size() + 1 : row.game.size() - kStreamBlockBytes;
            const BatchResult result = RunBatch(index_, BatchSettings{}, run);
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.tally.Classified, fits ? 3u : 2u) << row.name;
            EXPECT_TRUE(output.Bytes() ==
                        shortClassified + (fits ? row.classified : row.game) + shortClassified)
                << row.name << (fits ? ", under the limit" : ", over the limit");
        }
    }
}

// The output, the report and the tally do not depend on the number of threads.
TEST_F(BatchTest, SameForEveryNumberOfThreads) {
    if (!fs::exists(kShared / "pgn")) GTEST_SKIP() << "no shared data";
    std::string content;
    for (const char* file : {"Morphy.pgn", "London1851.pgn", "tatamast22.pgn", "Capablanca.pgn"}) {
        content += ReadFile((kShared / "pgn" / file).string());
    }
    std::string report1;
    std::string report8;
    BatchTally tally1;
    BatchTally tally8;
    const std::string out1 = Run(content, BatchSettings{}, 1, &report1, &tally1);
    const std::string out8 = Run(content, BatchSettings{}, 8, &report8, &tally8);
    EXPECT_GT(tally1.Games, 1000u);
    EXPECT_TRUE(out1 == out8);
    EXPECT_TRUE(report1 == report8);
    EXPECT_TRUE(tally1 == tally8);
}

// On several threads a regular file is cut from the game ends found chunk by chunk: wherever the
// chunks begin, the output, the report and the tally are those of one thread, which reads the file as
// a stream; so are they where a game over the limit makes the rest of the file be read as a stream.
TEST_F(BatchTest, FileCutInChunksAsByOneThread) {
    std::string longGame = "[Event \"long\"]\r\n[Result \"1-0\"]\r\n\r\n1.e4 c6 {";
    while (longGame.size() < 3 * kBatchBytes) longGame += "a comment line of the long game\r";
    longGame += "} 2.d4 d5 3.e5 1-0\r\n";
    const std::string caroKann = "[Event \"c\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n";
    const std::string petrov =
        "\xEF\xBB\xBF[Event \"p\"]\r[Result \"0-1\"]\r\r1.e4 e5 2.Nf3 {\r[Event \"x\"]\r1-0\r} Nf6 0-1\r";
    std::string many;
    for (int k = 0; k < 700; ++k) many += k % 5 == 0 ? petrov : caroKann;
    struct Row {
        const char* name;
        std::string content;
        std::size_t maxGameBytes;
    };
    std::vector<Row> rows = {
        {"many short games", many + "[Event \"t\"]\n1.e4 c6", kMaxStreamedGameBytes},
        {"a game longer than many chunks", many + longGame + many, kMaxStreamedGameBytes},
        {"a game over the limit", many + longGame + many, kStreamBlockBytes},
    };
    if (fs::exists(kShared / "pgn" / "edge")) {
        std::string edge;
        for (const auto& entry : fs::directory_iterator(kShared / "pgn" / "edge")) {
            if (entry.is_regular_file()) edge += ReadFile(entry.path().string());
        }
        rows.push_back({"the edge files", edge, kMaxStreamedGameBytes});
    }
    for (const Row& row : rows) {
        WriteFile("in.pgn", row.content);
        const auto run = [&](int threads, std::size_t chunkBytes, std::string& report, BatchTally& tally) {
            StringSink output;
            StringSink rows;
            BatchRun run;
            run.Inputs = {"in.pgn", "in.pgn"};
            run.Threads = threads;
            run.Output = &output;
            run.Report = &rows;
            run.MaxGameBytes = row.maxGameBytes;
            run.ScanChunkBytes = chunkBytes;
            const BatchResult result = RunBatch(index_, BatchSettings{}, run);
            EXPECT_TRUE(result.ok) << result.error;
            report = rows.Bytes();
            tally = result.tally;
            return output.Bytes();
        };
        std::string report1;
        BatchTally tally1;
        const std::string out1 = run(1, kScanChunkBytes, report1, tally1);
        EXPECT_GT(tally1.Classified, 0u) << row.name;
        const std::size_t small = row.content.size() < 200000 ? 7 : 997;
        for (const std::size_t chunk : {small, std::size_t{4096}, kScanChunkBytes}) {
            std::string report;
            BatchTally tally;
            const std::string out = run(4, chunk, report, tally);
            EXPECT_TRUE(out == out1) << row.name << ", chunks of " << chunk;
            EXPECT_TRUE(report == report1) << row.name << ", chunks of " << chunk;
            EXPECT_TRUE(tally == tally1) << row.name << ", chunks of " << chunk;
        }
    }
}

// On several threads the zstd frames of an input are decoded on the classifying threads: wherever the
// frames cut the games, the output, the report, the tally and the error are those of one thread, which
// decodes the input as one stream.
TEST_F(BatchTest, ZstdFramesAsByOneThread) {
    const std::string caroKann = "[Event \"c\"]\n[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n";
    const std::string petrov =
        "[Event \"p\"]\r\n[Result \"0-1\"]\r\n\r\n1.e4 e5 2.Nf3 {\r\n1-0\r\n} Nf6 0-1\r\n";
    std::string many;
    for (int k = 0; k < 6000; ++k) many += k % 5 == 0 ? petrov : caroKann;
    // The games cut every step bytes.
    const auto parts = [&](std::size_t step) {
        std::vector<std::string> cut;
        for (std::size_t at = 0; at < many.size(); at += step) cut.push_back(many.substr(at, step));
        return cut;
    };
    std::string frames;
    for (const std::string& part : parts(4099)) frames += testing::Zstd(part);
    const std::string pzstd = testing::Pzstd(parts(65521));
    struct Row {
        const char* name;
        std::string file;
        bool ok;
    };
    const std::vector<Row> rows = {
        {"many frames", frames, true},
        {"pzstd", pzstd, true},
        {"seekable zstd", testing::SeekableZstd(parts(100003)), true},
        {"one frame", testing::Zstd(many), true},
        {"cut short in the last frame", pzstd.substr(0, pzstd.size() - 100), false},
        {"bytes after the frames", frames + "not zstd", false},
    };
    for (const Row& row : rows) {
        WriteFile("in.zst", row.file);
        const auto run = [&](int threads, std::string& report, BatchResult& result) {
            StringSink output;
            StringSink rows;
            BatchRun run;
            run.Inputs = {"in.zst", "in.zst"};
            run.Threads = threads;
            run.Output = &output;
            run.Report = &rows;
            result = RunBatch(index_, BatchSettings{}, run);
            report = rows.Bytes();
            return output.Bytes();
        };
        std::string report1;
        BatchResult result1;
        const std::string out1 = run(1, report1, result1);
        EXPECT_EQ(result1.ok, row.ok) << row.name << ": " << result1.error;
        EXPECT_GT(result1.tally.Classified, 0u) << row.name;
        for (const int threads : {2, 4, 15}) {
            std::string report;
            BatchResult result;
            const std::string out = run(threads, report, result);
            EXPECT_EQ(result.error, result1.error) << row.name << ", " << threads << " threads";
            EXPECT_TRUE(out == out1) << row.name << ", " << threads << " threads";
            EXPECT_TRUE(report == report1) << row.name << ", " << threads << " threads";
            EXPECT_TRUE(result.tally == result1.tally) << row.name << ", " << threads << " threads";
        }
    }
}

// The index made by the run's preparation while the first games are read: the same output as with
// the index given; a preparation that fails ends the run with its error and writes nothing.
TEST_F(BatchTest, IndexMadeWhileReading) {
    std::string content;
    for (int k = 0; k < 3000; ++k) {
        content += "[Event \"g" + std::to_string(k) + "\"]\n" +
                   (k % 3 == 0 ? "[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 1-0\n\n"
                               : "[Result \"0-1\"]\n\n1.e4 c6 2.d4 d5 3.e5 Bf5 0-1\n\n");
    }
    WriteFile("in.pgn", content);
    BatchSettings settings;
    settings.Options = {false, true, true, false};  // always, with the opening
    for (const int threads : {1, 4}) {
        const std::string given = Run(content, settings, threads);
        ASSERT_NE(given.find("[ECO \"B12\"]"), std::string::npos);
        for (const bool fails : {false, true}) {
            LineIndex made;
            StringSink output;
            BatchRun run;
            run.Inputs = {"in.pgn"};
            run.Threads = threads;
            run.Output = &output;
            run.Prepare = [&](std::string& error) {
                if (fails) {
                    error = "no index here";
                    return false;
                }
                made = index_;
                return true;
            };
            const BatchResult result = RunBatch(made, settings, run);
            SCOPED_TRACE(std::to_string(threads) + (fails ? " threads, failing" : " threads"));
            EXPECT_EQ(result.ok, !fails);
            EXPECT_EQ(result.error, fails ? "no index here" : "");
            EXPECT_TRUE(output.Bytes() == (fails ? std::string() : given));
            EXPECT_EQ(result.tally.Games, fails ? 0u : 3000u);
        }
    }
}

// The game callback sees every game in input order with the bytes written for it, on any number of
// threads, and its "stop" ends the run after that game without an error.
TEST_F(BatchTest, GameCallbackInInputOrder) {
    std::string content;
    for (int i = 0; i < 700; ++i) {
        content += "\n[Event \"" + std::to_string(i) + "\"]\n\n" +
                   (i % 3 == 0   ? "1.e4 e5 2.Nf3 Nf6 1-0\n"
                    : i % 3 == 1 ? "1.d4 d5 *\n"
                                 : "1.e4 c6 2.d4 d5 3.e5 0-1\n");
    }
    content += "\n\n";
    for (const int threads : {1, 4}) {
        std::string report;
        const std::string output = Run(content, BatchSettings{}, threads, &report);
        WriteFile("in.pgn", content);
        for (const std::uint64_t stopAfter : {std::uint64_t{0}, std::uint64_t{300}}) {
            std::string games;
            std::string rows;
            BatchRun run;
            run.Inputs = {"in.pgn"};
            run.Threads = threads;
            std::uint64_t next = 1;
            run.Games = [&](const GameOutcome& outcome, std::string_view bytes) {
                EXPECT_EQ(outcome.GameNumber, next++);
                AppendReportRow(outcome, "in.pgn", rows);
                games.append(bytes);
                return outcome.GameNumber != stopAfter;
            };
            const BatchResult result = RunBatch(index_, BatchSettings{}, run);
            const std::string at =
                "threads " + std::to_string(threads) + ", stop after " + std::to_string(stopAfter);
            EXPECT_TRUE(result.ok) << at << ": " << result.error;
            if (stopAfter == 0) {
                EXPECT_FALSE(result.stopped) << at;
                EXPECT_EQ(rows, report) << at;
                EXPECT_TRUE(games + "\n\n" == output) << at;
            } else {
                EXPECT_TRUE(result.stopped) << at;
                EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 300) << at;
                EXPECT_TRUE(output.starts_with(games)) << at;
                EXPECT_TRUE(report.starts_with(rows)) << at;
            }
        }
    }
}

// Bytes given in memory are read as a file with the same content is, compressed or not.
TEST(InputStreamBytes, ReadAsAFile) {
    const std::string game = "[Event \"x\"]\n\n1.e4 e5 1-0\n\n[Event \"y\"]\n\n1.d4 *\n";
    InputStream input;
    input.OpenBytes(game, "text");
    GameSplitter splitter(input);
    RawPiece piece;
    std::string error;
    std::vector<std::string> pieces;
    while (splitter.Next(piece, error)) pieces.push_back(piece.bytes);
    EXPECT_EQ(error, "");
    EXPECT_EQ(pieces,
              (std::vector<std::string>{"[Event \"x\"]\n\n1.e4 e5 1-0\n", "\n[Event \"y\"]\n\n1.d4 *\n"}));
    EXPECT_EQ(input.Name(), "text");
}

using testing::LoadGamesQuietly;
using testing::UnattendedConsole;

// Every game of the shared collections gets the same code and opening tags from the batch classifier
// as from Phase III with the same settings: read back, each game's text is the text Phase III wrote.
TEST_F(BatchTest, AsPhaseThreeOnTheSharedCollections) {
    if (!fs::exists(kShared / "pgn") || !fs::exists(kShared / "eco")) GTEST_SKIP() << "no shared data";
    {
        ScriptedConsole console;
        WriteFile("ECOMast.txt",
                  FormatLineMaster(ImportEcoList(console, testing::SharedEcoLists()), "the shared lists"));
        UnattendedConsole phaseTwo;
        ASSERT_TRUE(RunPhaseTwo(phaseTwo, "ECOMast.txt"));
        index_ = LineIndex{};
        PrepareLineIndex(index_, ReadIndexFilePair(console, ""));
    }
    struct Row {
        const char* letters;
        bool hashOn;
        const char* codeTag;
        const char* openingTag;
    };
    const std::vector<Row> rows = {
        {"LGXD", false, "ECO", "Opening"},
        {"LGYDI", true, "ECO", "Opening"},
        {"LGYE", false, "NIC", "Variation"},
    };
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kShared / "pgn")) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const Row& row : rows) {
        LineIndex index = index_;
        if (row.hashOn) BuildCondensedTable(index);
        BatchSettings settings;
        OptionSet letters = OptionSet::Of(row.letters);
        settings.Options = AssignOptionsOf(letters);
        settings.CodeTag = row.codeTag;
        settings.OpeningTag = row.openingTag;
        int compared = 0;
        for (const fs::path& file : files) {
            const std::string name = file.filename().string();
            fs::copy_file(file, "In.pgn", fs::copy_options::overwrite_existing);
            fs::remove("Out.pgn");
            PhaseThreeState state(letters);
            PhaseThreeSettings phase{"In.pgn", "Out.pgn", row.codeTag, row.openingTag, row.hashOn, ""};
            UnattendedConsole console;
            try {
                RunPhaseThree(console, phase, state);
            } catch (const ProgramExit&) {
                continue;  // a file without a usable game
            }
            StringSink output;
            BatchRun run;
            run.Inputs = {"In.pgn"};
            run.Threads = 2;
            run.Output = &output;
            const BatchResult result = RunBatch(index, settings, run);
            ASSERT_TRUE(result.ok) << result.error;
            WriteFile("Batch.pgn", output.Bytes());
            const GameTable phaseThree = LoadGamesQuietly("Out.pgn");
            const GameTable batch = LoadGamesQuietly("Batch.pgn");
            ASSERT_EQ(phaseThree.GameCount, batch.GameCount) << row.letters << " " << name;
            for (int i = 0; i < phaseThree.GameCount; ++i) {
                const GameEntry& expected = phaseThree.Games[i];
                if (expected.Rejected) continue;
                ASSERT_EQ(batch.Games[i].GameText, expected.GameText)
                    << row.letters << " " << name << " game " << i + 1;
                ++compared;
            }
        }
        EXPECT_GT(compared, 5000) << row.letters;
    }
}

}  // namespace
}  // namespace kelmarix

namespace kelmarix {
namespace {

// Takes the bytes of writes before the failing one, then fails every write.
class FailingSink : public ByteSink {
  public:
    explicit FailingSink(int failAt) : failAt_(failAt) {}
    int Write(std::string_view) override {
        if (failAt_ >= 0 && writes_ >= failAt_) return ENOSPC;
        ++writes_;
        return 0;
    }
    int Writes() const { return writes_; }

  private:
    int failAt_;
    int writes_ = 0;
};

// On one thread and on several, a failure at batch k ends the run: a failed write of the output or
// of the report, an index line that fails to replay (a damaged index). The earliest failure is the
// one reported, nothing after it is written, and the run returns.
TEST_F(BatchTest, EarliestFailureEndsTheRun) {
    constexpr int kBatches = 12;
    const std::string caroKann = "[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n";
    const std::string petrov = "[Result \"0-1\"]\n\n1.e4 e5 2.Nf3 Nf6 0-1\n\n";
    LineIndex damaged = index_;
    // The Petrov line no longer replays; only a Petrov game reaches it.
    damaged.LineTexts[1] = "e4 e5 Nf3 Nf9 >C42/3 Petrov Defence";
    ScriptedConsole console;
    PrepareLineIndex(damaged);
    struct Row {
        const char* name;
        int outputFailsAt;  // -1: never
        int reportFailsAt;
        int damagedAt;  // the batch with the Petrov game, -1: none
        int written;    // batches written before the end
        std::string error;
    };
    const std::string noSpace = std::strerror(ENOSPC);
    const Row rows[] = {
        {"output", 3, -1, -1, 3, "cannot write the output: " + noSpace},
        {"report", -1, 2, -1, 2, "cannot write the report: " + noSpace},
        {"damaged index", -1, -1, 5, 5, std::string(kDamagedIndexText)},
        {"output before the damage", 3, -1, 7, 3, "cannot write the output: " + noSpace},
        {"damage before the output", 7, -1, 3, 3, std::string(kDamagedIndexText)},
        {"damage in the first batch", 0, 0, 0, 0, std::string(kDamagedIndexText)},
    };
    for (const int threads : {1, 4}) {
        for (const Row& row : rows) {
            std::string content;
            for (int game = 0; game < kBatches * static_cast<int>(kBatchPieces); ++game) {
                content += game == row.damagedAt * static_cast<int>(kBatchPieces) + 10 ? petrov : caroKann;
            }
            WriteFile("in.pgn", content);
            FailingSink output(row.outputFailsAt);
            FailingSink report(row.reportFailsAt);
            BatchRun run;
            run.Inputs = {"in.pgn"};
            run.Threads = threads;
            run.Output = &output;
            run.Report = &report;
            const BatchResult result = RunBatch(row.damagedAt >= 0 ? damaged : index_, BatchSettings{}, run);
            EXPECT_FALSE(result.ok) << row.name << ", " << threads << " threads";
            EXPECT_EQ(result.error, row.error) << row.name << ", " << threads << " threads";
            EXPECT_EQ(report.Writes(), row.written) << row.name << ", " << threads << " threads";
            EXPECT_EQ(result.tally.Games, static_cast<std::uint64_t>(row.written) * kBatchPieces)
                << row.name << ", " << threads << " threads";
        }
    }
}

// A run takes 0 threads (one per core, at most the greatest count) or 1 to kMaxThreads.
TEST(RunThreads, ZeroForEveryCoreElseOneTo1024) {
    const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 1024u));
    const std::vector<std::pair<long long, std::optional<int>>> rows = {
        {0, cores},
        {1, 1},
        {7, 7},
        {1024, 1024},
        {1025, std::nullopt},
        {-1, std::nullopt},
        {1000000, std::nullopt},
        {std::numeric_limits<long long>::max(), std::nullopt},
        {std::numeric_limits<long long>::min(), std::nullopt},
    };
    for (const auto& [requested, threads] : rows) EXPECT_EQ(RunThreads(requested), threads) << requested;
    EXPECT_EQ(ThreadCountError("-j", "\"2000\""),
              "-j takes a number of threads from 1 to 1024, or 0 for one per core, not \"2000\"");
}

// What a part of a run throws, when asked to.
enum class Throws { Nothing, Fault, NoMemory, Other };

void ThrowIf(Throws what) {
    switch (what) {
        case Throws::Nothing:
            return;
        case Throws::Fault:
            throw std::runtime_error("no room");
        case Throws::NoMemory:
            throw std::bad_alloc();
        case Throws::Other:
            throw 7;
    }
}

class ThrowingSink : public ByteSink {
  public:
    ThrowingSink(int throwAt, Throws what) : throwAt_(throwAt), what_(what) {}
    int Write(std::string_view) override {
        if (writes_++ == throwAt_) ThrowIf(what_);
        return 0;
    }

  private:
    int throwAt_;
    Throws what_;
    int writes_ = 0;
};

// A router that throws from one of its calls, at its nth game.
class ThrowingRouter : public GameRouter {
  public:
    enum class Call { Prepare, Game, AddStats };
    ThrowingRouter(Call call, int throwAt, Throws what) : call_(call), throwAt_(throwAt), what_(what) {}
    void Prepare(const GameOutcome& outcome, RoutedGame&, OpeningStats&) const override {
        if (call_ == Call::Prepare && outcome.GameNumber == static_cast<std::uint64_t>(throwAt_))
            ThrowIf(what_);
    }
    void AddStats(const OpeningStats&) override {
        if (call_ == Call::AddStats) ThrowIf(what_);
    }
    int Game(const RoutedGame&, std::string_view) override {
        if (call_ == Call::Game && ++games_ == throwAt_) ThrowIf(what_);
        return 0;
    }
    int Continuation(std::string_view) override { return 0; }
    int Between(std::string_view) override { return 0; }

  private:
    Call call_;
    int throwAt_;
    Throws what_;
    int games_ = 0;
};

// Whatever a callback, a sink or a router throws, on the classifying threads or on the writing one,
// ends the run with its error: no thread is left running and the process goes on.
TEST_F(BatchTest, ExceptionOfAnyPartEndsTheRun) {
    enum class Part { ReportSink, GameCallback, Progress, Prepare, RouterGame, RouterPrepare, RouterStats };
    struct Row {
        const char* name;
        Part part;
        Throws what;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"report sink", Part::ReportSink, Throws::Fault, "internal error: no room"},
        {"report sink, memory", Part::ReportSink, Throws::NoMemory, "out of memory"},
        {"game callback", Part::GameCallback, Throws::Fault, "internal error: no room"},
        {"game callback, not an exception", Part::GameCallback, Throws::Other,
         "internal error: an exception of an unknown kind"},
        {"progress", Part::Progress, Throws::Fault, "internal error: no room"},
        {"preparation", Part::Prepare, Throws::Fault, "internal error: no room"},
        {"preparation, not an exception", Part::Prepare, Throws::Other,
         "internal error: an exception of an unknown kind"},
        {"router's game", Part::RouterGame, Throws::Fault, "internal error: no room"},
        {"router's preparation", Part::RouterPrepare, Throws::Other,
         "internal error: an exception of an unknown kind"},
        {"router's statistics", Part::RouterStats, Throws::NoMemory, "out of memory"},
    };
    std::string content;
    for (int game = 0; game < 3 * static_cast<int>(kBatchPieces); ++game) {
        content += "[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n";
    }
    WriteFile("in.pgn", content);
    constexpr int kThrowAt = 300;  // in the second batch
    for (const int threads : {1, 4}) {
        for (const Row& row : rows) {
            const std::string at = std::string(row.name) + ", " + std::to_string(threads) + " threads";
            StringSink output;
            ThrowingSink report(row.part == Part::ReportSink ? 1 : -1, row.what);
            std::optional<ThrowingRouter> router;
            if (row.part == Part::RouterGame) router.emplace(ThrowingRouter::Call::Game, kThrowAt, row.what);
            if (row.part == Part::RouterPrepare)
                router.emplace(ThrowingRouter::Call::Prepare, kThrowAt, row.what);
            if (row.part == Part::RouterStats) router.emplace(ThrowingRouter::Call::AddStats, 0, row.what);
            BatchRun run;
            run.Inputs = {"in.pgn"};
            run.Threads = threads;
            run.Output = &output;
            run.Report = &report;
            run.Router = router ? &*router : nullptr;
            if (row.part == Part::GameCallback) {
                run.Games = [&](const GameOutcome& outcome, std::string_view) {
                    if (outcome.GameNumber == kThrowAt) ThrowIf(row.what);
                    return true;
                };
            }
            if (row.part == Part::Progress) {
                run.Progress = [&](const BatchProgress&) { ThrowIf(row.what); };
            }
            if (row.part == Part::Prepare) {
                run.Prepare = [&](std::string&) {
                    ThrowIf(row.what);
                    return true;
                };
            }
            BatchResult result;
            EXPECT_NO_THROW(result = RunBatch(index_, BatchSettings{}, run)) << at;
            EXPECT_FALSE(result.ok) << at;
            EXPECT_EQ(result.error, row.error) << at;
            EXPECT_LT(result.tally.Games, 3 * kBatchPieces) << at;
        }
    }
}

// A thread of the run that cannot be started ends it with that error before any game is written; the
// threads that were started are stopped and joined. With room for every thread, the run is whole.
TEST_F(BatchTest, ThreadThatCannotStartEndsTheRun) {
    std::string content;
    for (int game = 0; game < 600; ++game) content += "[Result \"1-0\"]\n\n1.e4 c6 2.d4 d5 3.e5 1-0\n\n";
    const std::string given = Run(content, BatchSettings{}, 4);
    const std::string cannot = "cannot start a thread: " + std::string(std::strerror(EAGAIN));
    struct Row {
        int threads;  // that may be started: 4 classifying and a reader are needed
        std::string ended;
    };
    const std::vector<Row> rows = {
        {0, cannot + ", 0 games"}, {1, cannot + ", 0 games"}, {3, cannot + ", 0 games"},
        {4, cannot + ", 0 games"}, {5, "ok, 600 games"},
    };
    for (const Row& row : rows) {
        const int fd = ::open("in.pgn", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const testing::LimitedRun run = testing::RunWithThreadLimit(row.threads, [&] {
            StringSink output;
            BatchRun batch;
            batch.Inputs = {"in.pgn"};
            batch.InputFds = {fd};
            batch.Threads = 4;
            batch.Output = &output;
            const BatchResult result = RunBatch(index_, BatchSettings{}, batch);
            if (result.ok && output.Bytes() != given) return std::string("other bytes");
            return (result.ok ? std::string("ok") : result.error) + ", " +
                   std::to_string(result.tally.Games) + " games" +
                   (output.Bytes().empty() || result.ok ? "" : ", bytes written");
        });
        ::close(fd);
        if (!run.ran) GTEST_SKIP() << "the threads of a process can be limited by the superuser only";
        EXPECT_EQ(run.signal, 0) << row.threads << " threads";
        EXPECT_EQ(run.text, row.ended) << row.threads << " threads";
    }
}

}  // namespace
}  // namespace kelmarix
