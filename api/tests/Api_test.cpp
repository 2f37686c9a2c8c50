// The public library: every index source gives the same index, a game gets the result and text that
// kelmarix-classify gives it, the streaming call gives the same games on any number of threads, and
// every fault comes back as a kelmarix::Error with the command's message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/ClassifyCommand.h"
#include "classify/tests/Compressed.h"
#include "classify/tests/IndexFixture.h"
#include "classify/tests/SharedData.h"
#include "convert/ImportedEntries.h"
#include "kelmarix/kelmarix.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

// The order of these lines matters. The first two moves and 2.Nf3 of the Petrov line are the whole
// King's Knight line, and where both pass a position in as many plies the earlier entry wins, so
// swapping them changes the expected codes. A fourth entry would break the tests that count 3
// lines.
const testing::MasterLines kMaster = {
    {"B12 Caro-Kann: Advance variation", "1.e4 c6 2.d4 d5 3.e5"},
    {"C42/3 Petrov Defence", "1.e4 e5 2.Nf3 Nf6"},
    {"C40 King's Knight Opening", "1.e4 e5 2.Nf3"},
};

// The same three openings in the same order as kMaster, in tab-separated columns. The code of the
// Petrov entry has no "/3", so a test can tell from the code which of the two sources an index
// came from.
const std::string kList =
    "eco\tname\tpgn\n"
    "B12\tCaro-Kann: Advance variation\t1. e4 c6 2. d4 d5 3. e5\n"
    "C42\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n"
    "C40\tKing's Knight Opening\t1. e4 e5 2. Nf3\n";

// The game goes one move past the Petrov line: the line ends at ply 4 and 3.Nxe5 is ply 5. An
// expected ply of 4 is thus the depth of the line, not the length of the game. With no ECO tag of
// its own, the game gets one added by default.
const std::string kPetrov =
    "[Event \"a\"]\n[White \"W\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 1-0\n";

const std::string kNulName = "a file name cannot hold a NUL byte";

// The message of the Error that the call throws; empty when it throws none.
std::string ErrorOf(const std::function<void()>& call) {
    // Catches kelmarix::Error and nothing else, so an exception of another type goes on to the
    // test framework and fails the test. A call that throws nothing gives an empty text, which
    // differs from each message expected in the tables.
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return {};
}

// Runs kelmarix-classify in this process with the arguments; its messages go to err.txt.
class CommandRun {
  public:
    CommandRun() {
        // Creates the file, or empties one left by an earlier object. The open below has no
        // O_CREAT and needs the file to be there.
        std::ofstream("err.txt").close();
        // With O_APPEND the messages of several runs of one object follow each other, so err.txt
        // holds those of the last run alone only if the object ran once.
        err_ = ::open("err.txt", O_WRONLY | O_APPEND);
        streams_.Err = err_;
        streams_.ReadList = ImportedMasterEntries;
    }
    // The object owns the descriptor; streams_ just holds its number, so nothing may write through
    // streams_ after this.
    ~CommandRun() { ::close(err_); }
    int Run(std::vector<std::string> args) {
        // The pointers added here point into the strings of args, which is a parameter by value
        // and so lives until the command returns. The program name comes first and counts in argc:
        // two arguments give an argc of 3.
        std::vector<const char*> argv = {"kelmarix-classify"};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        return RunClassifyCommand(static_cast<int>(argv.size()), argv.data(), streams_);
    }

  private:
    int err_ = -1;
    ClassifyStreams streams_;
};

class ApiTest : public testing::IndexTest {
  protected:
    void SetUp() override {
        // The fixture's own set-up comes before BuildFrom, which is a method of the fixture. After
        // it each test finds ECOMast.txt, Kelmarix.NX1 and Kelmarix.NX2 in the current folder and
        // can name them without a path.
        IndexTest::SetUp();
        BuildFrom(kMaster);
    }
};

TEST_F(ApiTest, EverySourceGivesTheSameIndex) {
    WriteFile("openings.tsv", kList);
    // Each row holds a function rather than an index, so nothing is read until the loop calls it,
    // and a failure belongs to the row being run.
    const struct {
        const char* source;
        std::function<Index()> make;
        const char* code;  // of the Petrov game: the TSV list's codes have no "/"
    } rows[] = {
        {"folder", [] { return Index::FromFolder("."); }, "C42/3"},
        {"Line Master file", [] { return Index::FromMaster("ECOMast.txt"); }, "C42/3"},
        {"Line Master text", [] { return Index::FromText(testing::MasterText(kMaster)); }, "C42/3"},
        {"list file", [] { return Index::FromMaster("openings.tsv"); }, "C42"},
        {"list text", [] { return Index::FromText(kList); }, "C42"},
    };
    for (const auto& row : rows) {
        const Index index = row.make();
        EXPECT_EQ(index.LineCount(), 3) << row.source;
        const Result result = Classifier(index).Classify(kPetrov);
        EXPECT_EQ(result.status, Status::Matched) << row.source;
        EXPECT_EQ(result.code, row.code) << row.source;
        EXPECT_EQ(result.name, "Petrov Defence") << row.source;
        // Plies are half-moves: 1.e4 e5 2.Nf3 Nf6 makes 4.
        EXPECT_EQ(result.ply, 4) << row.source;
        EXPECT_EQ(result.line, "1.e4 e5 2.Nf3 Nf6") << row.source;
        // The index keeps the moves of a line without move numbers, while result.line has them.
        // The check takes the start of the stored text and leaves open what follows the moves.
        EXPECT_TRUE(index.LineText(result.lineNumber).starts_with("e4 e5 Nf3 Nf6")) << row.source;
    }
}

TEST_F(ApiTest, IndexErrorsAreTheCommandsMessages) {
    fs::create_directory("empty");
    WriteFile("bad.tsv", "eco\tname\tpgn\nC20\tNothing\t1. e5 e4\n");
    const struct {
        const char* source;
        std::function<void()> make;
        std::string message;
    } rows[] = {
        {"no folder", [] { Index::FromFolder("nowhere"); }, "no folder nowhere"},
        {"no index files", [] { Index::FromFolder("empty"); }, "empty: Index file (1) from Phase II missing"},
        {"no file", [] { Index::FromMaster("none.txt"); }, "cannot open none.txt: No such file or directory"},
        {"a folder", [] { Index::FromMaster("empty"); }, "cannot read empty: Is a directory"},
        {"no entry in a list", [] { Index::FromMaster("bad.tsv"); }, "bad.tsv holds no entry to index"},
        {"empty text", [] { Index::FromText(""); }, "text holds no entry to index"},
        {"no master", [] { Index::FromMasters({}); }, "no master given"},
        {"a later master missing",
         [] {
             Index::FromMasters({"ECOMast.txt", "none.txt"});
         },
         "cannot open none.txt: No such file or directory"},
        // The system would read each name below only up to its NUL byte: an existing file or folder.
        {"NUL in a folder name", [] { Index::FromFolder(std::string(".\0nowhere", 9)); }, kNulName},
        {"NUL in a master's name", [] { Index::FromMaster(std::string("ECOMast.txt\0x", 13)); }, kNulName},
        {"NUL in a later master's name",
         [] {
             Index::FromMasters({"ECOMast.txt", std::string("ECOMast.txt\0x", 13)});
         },
         kNulName},
    };
    for (const auto& row : rows) EXPECT_EQ(ErrorOf(row.make), row.message) << row.source;
    const Index index = Index::FromFolder("");
    EXPECT_EQ(ErrorOf([&] { index.LineText(4); }), "no line 4 in an index of 3 lines");
}

TEST_F(ApiTest, OneGameByTheOptions) {
    const Index index = Index::FromFolder(".");
    const std::string tags = "[Event \"a\"]\r\n[ECO \"C40\"]\r\n\r\n";
    Options fill;
    fill.assign = AssignMode::Fill;
    Options always;
    always.assign = AssignMode::Always;
    Options none;
    none.assign = AssignMode::None;
    Options codeOnly;
    codeOnly.opening = false;
    codeOnly.ignoreLineCodes = true;
    codeOnly.codeTag = "NIC";
    const struct {
        const char* what;
        Options options;
        std::string game;
        Status status;
        std::string code;
        Change change;
        std::string text;
    } rows[] = {
        {"tags added",
         {},
         kPetrov,
         Status::Matched,
         "C42/3",
         Change::Added,
         "[Event \"a\"]\n[White \"W\"]\n[Black \"B\"]\n[Result \"1-0\"]\n[ECO \"C42/3\"]\n"
         "[Opening \"Petrov Defence\"]\n\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 1-0\n"},
        {"code kept, no other opening's name",
         {},
         tags + "1.e4 e5 2.Nf3 Nf6 *\r\n",
         Status::Matched,
         "C42/3",
         Change::Kept,
         tags + "1.e4 e5 2.Nf3 Nf6 *\r\n"},
        {"code kept, the name filled in", fill, tags + "1.e4 e5 2.Nf3 Nf6 *\r\n", Status::Matched, "C42/3",
         Change::Kept,
         "[Event \"a\"]\r\n[ECO \"C40\"]\r\n[Opening \"Petrov Defence\"]\r\n\r\n1.e4 e5 2.Nf3 Nf6 *\r\n"},
        {"code replaced", always, tags + "1.e4 e5 2.Nf3 Nf6 *\r\n", Status::Matched, "C42/3", Change::Changed,
         "[Event \"a\"]\r\n[ECO \"C42/3\"]\r\n[Opening \"Petrov Defence\"]\r\n\r\n1.e4 e5 2.Nf3 Nf6 *\r\n"},
        {"nothing assigned", none, kPetrov, Status::Matched, "C42/3", Change::Kept, kPetrov},
        {"code only, other tag", codeOnly, kPetrov, Status::Matched, "C42", Change::Added,
         "[Event \"a\"]\n[White \"W\"]\n[Black \"B\"]\n[Result \"1-0\"]\n[NIC \"C42\"]\n\n"
         "1.e4 e5 2.Nf3 Nf6 3.Nxe5 1-0\n"},
        {"no match",
         {},
         "[Event \"a\"]\n\n1.d4 d5 *\n",
         Status::NoMatch,
         "",
         Change::None,
         "[Event \"a\"]\n\n1.d4 d5 *\n"},
        {"set-up position",
         {},
         "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKB1R w KQkq - 0 1\"]\n\n1.e4 e5 2.Nf3 Nf6 *\n",
         Status::SetUpPosition,
         "",
         Change::None,
         "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKB1R w KQkq - 0 1\"]\n\n1.e4 e5 2.Nf3 Nf6 *\n"},
        {"illegal move",
         {},
         "[Event \"a\"]\n\n1.e4 e5 2.Ke3 *\n",
         Status::ReplayError,
         "",
         Change::None,
         "[Event \"a\"]\n\n1.e4 e5 2.Ke3 *\n"},
        {"no result",
         {},
         "[Event \"a\"]\n\n1.e4 c6 2.d4 d5 3.e5\n",
         Status::NotTerminated,
         "",
         Change::None,
         "[Event \"a\"]\n\n1.e4 c6 2.d4 d5 3.e5\n"},
        {"no Result tag, moves without numbers",
         {},
         "[Event \"a\"]\n\ne4 e5 Nf3 Nf6 *\n",
         Status::Matched,
         "C42/3",
         Change::Added,
         "[Event \"a\"]\n[ECO \"C42/3\"]\n[Opening \"Petrov Defence\"]\n\ne4 e5 Nf3 Nf6 *\n"},
        {"a variant",
         {},
         "[Event \"a\"]\n[Variant \"Chess960\"]\n\n1.e4 e5 2.Nf3 Nf6 *\n",
         Status::Variant,
         "",
         Change::None,
         "[Event \"a\"]\n[Variant \"Chess960\"]\n\n1.e4 e5 2.Nf3 Nf6 *\n"},
    };
    for (const auto& row : rows) {
        const Result result = Classifier(index, row.options).Classify(row.game);
        EXPECT_EQ(result.status, row.status) << row.what << ": " << result.statusText;
        EXPECT_EQ(result.code, row.code) << row.what;
        EXPECT_EQ(result.change, row.change) << row.what;
        EXPECT_EQ(result.text, row.text) << row.what;
        EXPECT_EQ(result.game, 1u) << row.what;
    }
    const Result petrov = Classifier(index).Classify(kPetrov);
    EXPECT_EQ(petrov.white, "W");
    EXPECT_EQ(petrov.black, "B");
    EXPECT_EQ(petrov.statusText, "matched");
    EXPECT_EQ(Classifier(index).Classify(tags + "1.e4 e5 2.Nf3 Nf6 *\r\n").oldCode, "C40");
}

// The position rule finds a line reached by other move orders, within its plies; the ply rule does not.
TEST_F(ApiTest, PositionRuleFindsTransposedLines) {
    const Index index = Index::FromFolder(".");
    // The Petrov's position after 4 plies, reached at ply 8.
    const std::string game = "[Event \"a\"]\n[Result \"*\"]\n\n1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6 *\n";
    Options byPosition;
    byPosition.match = Matching::Position;
    Options shortLook = byPosition;
    shortLook.maxPlies = 7;
    const struct {
        const char* rule;
        Options options;
        Status status;
        std::string code;
        int ply;
    } rows[] = {
        {"ply", {}, Status::NoMatch, "", 0},
        {"position", byPosition, Status::Matched, "C42/3", 4},
        // Within 7 plies the deepest named position is that after 1.e4 e5 2.Nf3, where the King's
        // Knight line ends (the Petrov only passes it).
        {"position within 7 plies", shortLook, Status::Matched, "C40", 3},
    };
    for (const auto& row : rows) {
        const Result result = Classifier(index, row.options).Classify(game);
        EXPECT_EQ(result.status, row.status) << row.rule << ": " << result.statusText;
        EXPECT_EQ(result.code, row.code) << row.rule;
        EXPECT_EQ(result.ply, row.ply) << row.rule;
    }
}

// Under the position rule a result names the index line of the matched entry's moves, which LineText
// gives, and the entry of the rule's lines apart: a list text's repeated moves are one line of the
// index but two entries (the lists of files are read without their repeats).
TEST_F(ApiTest, PositionRuleGivesTheIndexLine) {
    const std::string list =
        "eco\tname\tpgn\n"
        "C42\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n"
        "C42\tPetrov Defence again\t1. e4 e5 2. Nf3 Nf6\n"
        "B12\tCaro-Kann: Advance variation\t1. e4 c6 2. d4 d5 3. e5\n"
        "C40\tKing's Knight Opening\t1. e4 e5 2. Nf3\n";
    WriteFile("repeats.tsv", list);
    const std::string caro = "[Event \"c\"]\n[Result \"*\"]\n\n1.e4 c6 2.d4 d5 3.e5 *\n";
    // The King's Knight's position reached after a detour.
    const std::string knight = "[Event \"k\"]\n[Result \"*\"]\n\n1.Nf3 Nc6 2.Ng1 Nb8 3.e4 e5 4.Nf3 *\n";
    Options byPosition;
    byPosition.match = Matching::Position;
    const struct {
        const char* source;
        std::function<Index()> make;
        std::string game;
        Options options;
        int line;
        int entry;
        const char* lineText;
    } rows[] = {
        {"list text", [&] { return Index::FromText(list); }, caro, byPosition, 2, 3, "e4 c6 d4 d5 e5 >B12"},
        {"list file", [] { return Index::FromMaster("repeats.tsv"); }, caro, byPosition, 2, 2,
         "e4 c6 d4 d5 e5 >B12"},
        {"masters",
         [] {
             return Index::FromMasters({"repeats.tsv", "ECOMast.txt"});
         },
         caro, byPosition, 2, 2, "e4 c6 d4 d5 e5 >B12"},
        // The King's Knight's entry ends at the position the game reaches; the Petrov's only passes it.
        {"list text, a transposition", [&] { return Index::FromText(list); }, knight, byPosition, 3, 4,
         "e4 e5 Nf3 >C40"},
        {"folder", [] { return Index::FromFolder("."); }, caro, byPosition, 1, 1, "e4 c6 d4 d5 e5 >B12"},
        {"ply rule", [&] { return Index::FromText(list); }, caro, {}, 2, 0, "e4 c6 d4 d5 e5 >B12"},
    };
    for (const auto& row : rows) {
        const Index index = row.make();
        const Result result = Classifier(index, row.options).Classify(row.game);
        ASSERT_EQ(result.status, Status::Matched) << row.source;
        EXPECT_EQ(result.lineNumber, row.line) << row.source;
        EXPECT_EQ(result.entry, row.entry) << row.source;
        EXPECT_TRUE(index.LineText(result.lineNumber).starts_with(row.lineText))
            << row.source << ": " << index.LineText(result.lineNumber);
        WriteFile("one.pgn", row.game);
        StreamOptions options;
        options.options = row.options;
        ClassifyFile(index, "one.pgn", options, [&](Result&& streamed) {
            EXPECT_EQ(std::pair(streamed.lineNumber, streamed.entry), std::pair(row.line, row.entry))
                << row.source;
            return true;
        });
    }
}

// The look-ups by position name the index line and the entry as a game by that rule does.
TEST_F(ApiTest, LookupsByPositionGiveTheIndexLine) {
    const Index index = Index::FromText(
        "eco\tname\tpgn\n"
        "C42\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n"
        "C42\tPetrov Defence again\t1. e4 e5 2. Nf3 Nf6\n"
        "B12\tCaro-Kann: Advance variation\t1. e4 c6 2. d4 d5 3. e5\n");
    Options byPosition;
    byPosition.match = Matching::Position;
    const struct {
        const char* what;
        std::function<Result()> lookup;
        int line;
        int entry;
    } rows[] = {
        {"moves", [&] { return Lookup(index, "1.e4 c6 2.d4 d5 3.e5 Bf5", byPosition); }, 2, 3},
        {"FEN",
         [&] { return LookupFen(index, "rnbqkbnr/pp2pppp/2p5/3pP3/3P4/8/PPP2PPP/RNBQKBNR b KQkq - 0 3"); }, 2,
         3},
        {"FEN of the Petrov",
         [&] { return LookupFen(index, "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"); },
         1, 1},
        {"no listed position", [&] { return Lookup(index, "1.d4", byPosition); }, 0, 0},
        {"by ply", [&] { return Lookup(index, "1.e4 c6 2.d4 d5 3.e5 Bf5"); }, 2, 0},
    };
    for (const auto& row : rows) {
        const Result result = row.lookup();
        EXPECT_EQ(std::pair(result.lineNumber, result.entry), std::pair(row.line, row.entry)) << row.what;
        if (result.lineNumber > 0) {
            EXPECT_TRUE(index.LineText(result.lineNumber).ends_with(" " + result.name)) << row.what;
        }
    }
}

// An index made from files holds all it needs: the position rule's entries are read with the
// index, not when the rule is first used.
TEST_F(ApiTest, MasterIndexNeedsNoFileOnceMade) {
    WriteFile("openings.tsv", kList);
    fs::copy_file("ECOMast.txt", "master.txt");
    const std::string game = "[Event \"a\"]\n[Result \"*\"]\n\n1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6 *\n";
    const struct {
        const char* file;
        std::function<Index()> make;
        const char* code;
    } rows[] = {
        {"openings.tsv", [] { return Index::FromMaster("openings.tsv"); }, "C42"},
        {"master.txt", [] { return Index::FromMaster("master.txt"); }, "C42/3"},
    };
    for (const auto& row : rows) {
        const Index index = row.make();
        fs::remove(row.file);
        Options byPosition;
        byPosition.match = Matching::Position;
        const Result result = Classifier(index, byPosition).Classify(game);
        EXPECT_EQ(result.status, Status::Matched) << row.file << ": " << result.statusText;
        EXPECT_EQ(result.code, row.code) << row.file;
        EXPECT_EQ(LookupFen(index, "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3").code,
                  row.code)
            << row.file;
    }
}

// An input source: its bytes handed out a few at a time, and a fault thrown once limit bytes are
// given, when limit is set.
class ChunkedSource : public InputSource {
  public:
    ChunkedSource(std::string bytes, std::size_t chunk, std::size_t limit = std::string::npos)
        : bytes_(std::move(bytes)), chunk_(chunk), limit_(limit) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        if (at_ >= limit_) throw std::runtime_error("the source broke");
        const std::size_t count = std::min({size, chunk_, bytes_.size() - at_, limit_ - at_});
        bytes_.copy(buffer, count, at_);
        at_ += count;
        return count;
    }

  private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t limit_;
    std::size_t at_ = 0;
};

// The games of an input source are those of the same bytes in a file, on any number of threads; a
// fault of the source reaches the caller and leaves no output file.
TEST_F(ApiTest, InputSourceAsTheFile) {
    std::string content;
    for (int i = 0; i < 500; ++i) {
        content += "[Event \"" + std::to_string(i) + "\"]\n[Result \"*\"]\n\n" +
                   (i % 2 == 0 ? "1.e4 e5 2.Nf3 Nf6 *\n\n" : "1.d4 d5 *\n\n");
    }
    WriteFile("games.pgn", content);
    const Index index = Index::FromFolder(".");
    StreamOptions toFile;
    toFile.outputFile = "file.pgn";
    const Summary fromFile = ClassifyFile(index, "games.pgn", toFile);
    const struct {
        const char* what;
        std::string bytes;
        std::size_t chunk;
    } rows[] = {
        {"plain, in small reads", content, 7},
        {"plain, in large reads", content, 1 << 20},
        {"gzip", testing::Gzip(content), 100},
        {"zstd", testing::Zstd(content), 1000},
    };
    for (const auto& row : rows) {
        for (const int threads : {1, 3}) {
            const std::string at = std::string(row.what) + " on " + std::to_string(threads);
            ChunkedSource source(row.bytes, row.chunk);
            StreamOptions options;
            options.threads = threads;
            options.outputFile = "source.pgn";
            std::vector<std::string> codes;
            const Summary summary = ClassifyInput(index, source, "the source", options, [&](Result&& result) {
                codes.push_back(result.code);
                return true;
            });
            EXPECT_EQ(summary.games, fromFile.games) << at;
            EXPECT_EQ(summary.classified, fromFile.classified) << at;
            ASSERT_EQ(codes.size(), 500u) << at;
            EXPECT_EQ(codes[0] + codes[1], "C42/3") << at;
            EXPECT_TRUE(ReadFile("source.pgn") == ReadFile("file.pgn")) << at;
            fs::remove("source.pgn");

            ChunkedSource broken(row.bytes, row.chunk, row.bytes.size() / 2);
            int seen = 0;
            try {
                ClassifyInput(index, broken, "the source", options, [&](Result&&) { return ++seen > 0; });
                ADD_FAILURE() << at << ": no fault";
            } catch (const std::runtime_error& fault) {
                EXPECT_STREQ(fault.what(), "the source broke") << at;
            }
            EXPECT_FALSE(Exists("source.pgn")) << at;
            EXPECT_LT(seen, 500) << at;
        }
    }
}

TEST_F(ApiTest, GameAndOptionErrors) {
    const Index index = Index::FromFolder(".");
    Options badTag;
    badTag.codeTag = "E C O";
    const struct {
        const char* what;
        std::function<void()> call;
        std::string message;
    } rows[] = {
        {"two games", [&] { Classifier(index).Classify(kPetrov + "\n" + kPetrov); },
         "the text holds more than one game"},
        {"no game", [&] { Classifier(index).Classify("\n\n"); }, "the text holds no game"},
        {"empty", [&] { Classifier(index).Classify(""); }, "the text holds no game"},
        {"tag name", [&] { Classifier(index, badTag); },
         "the code tag takes a tag name of 1 to 28 letters, digits or underscores, a letter first, and none "
         "of "
         "the Seven Tag Roster, FEN or SetUp, not \"E C O\""},
        {"plies", [&] { Classifier(index, Options{.maxPlies = 0}); },
         "maxPlies takes a number of plies from 1 to 400, not 0"},
        {"same tags", [&] { Classifier(index, Options{.openingTag = "ECO"}); },
         "the code tag and the opening tag cannot be the same tag"},
        {"no input", [&] { ClassifyFile(index, "none.pgn", {}); },
         "cannot open none.pgn: No such file or directory"},
        {"no output folder",
         [&] {
             StreamOptions options;
             options.outputFile = "no/out.pgn";
             ClassifyFile(index, "games.pgn", options);
         },
         "cannot create no/out.pgn: No such file or directory"},
        {"NUL in the input's name", [&] { ClassifyFile(index, std::string("games.pgn\0x", 11), {}); },
         kNulName},
        {"NUL in the output's name",
         [&] {
             StreamOptions options;
             options.outputFile = std::string("out.pgn\0x", 9);
             ClassifyFile(index, "games.pgn", options);
         },
         kNulName},
    };
    WriteFile("games.pgn", kPetrov);
    for (const auto& row : rows) EXPECT_EQ(ErrorOf(row.call), row.message) << row.what;
}

TEST_F(ApiTest, LookupOfMoves) {
    const Index index = Index::FromFolder(".");
    Options position;
    position.match = Matching::Position;
    Options ignore;
    ignore.ignoreLineCodes = true;
    Options shallow = position;
    shallow.maxPlies = 6;
    const std::string transposed = "1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6";
    const struct {
        const char* moves;
        Options options;
        Status status;
        std::string code;
        int ply;
        std::string line;
    } rows[] = {
        {"1.e4 e5 2.Nf3 Nf6", {}, Status::Matched, "C42/3", 4, "1.e4 e5 2.Nf3 Nf6"},
        {"1.e4 e5 2.Nf3 Nf6", ignore, Status::Matched, "C42", 4, "1.e4 e5 2.Nf3 Nf6"},
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5", {}, Status::Matched, "C40", 3, "1.e4 e5 2.Nf3"},
        {"1.e4 c6 2.d4 d5 3.e5 Bf5 1-0", {}, Status::Matched, "B12", 5, "1.e4 c6 2.d4 d5 3.e5"},
        {"1.d4", {}, Status::NoMatch, "", 0, ""},
        // A transposition: found by position only, and only within maxPlies.
        {transposed.c_str(), {}, Status::NoMatch, "", 0, ""},
        {transposed.c_str(), position, Status::Matched, "C42/3", 4, "1.e4 e5 2.Nf3 Nf6"},
        // Within 6 plies the game stands only where the Petrov passes, before any named position.
        {transposed.c_str(), shallow, Status::NoMatch, "", 0, ""},
        {"1.e4 e5 2.Ke3", position, Status::ReplayError, "", 0, ""},
        {"e4 e5 Nf3 Nf6", {}, Status::Matched, "C42/3", 4, "1.e4 e5 2.Nf3 Nf6"},
        {"e2e4 e7e5 g1f3 g8f6", position, Status::Matched, "C42/3", 4, "1.e4 e5 2.Nf3 Nf6"},
    };
    for (const auto& row : rows) {
        const Result result = Lookup(index, row.moves, row.options);
        EXPECT_EQ(result.status, row.status) << row.moves;
        EXPECT_EQ(result.code, row.code) << row.moves;
        EXPECT_EQ(result.ply, row.ply) << row.moves;
        EXPECT_EQ(result.line, row.line) << row.moves;
        EXPECT_EQ(result.text, "") << row.moves;
    }
    EXPECT_EQ(Lookup(index, "1.e4 e5 2.Nf3").code, "C40");
    Options tooDeep = position;
    tooDeep.maxPlies = 401;
    EXPECT_EQ(ErrorOf([&] { Lookup(index, "1.e4", tooDeep); }),
              "maxPlies takes a number of plies from 1 to 400, not 401");
}

TEST_F(ApiTest, LookupOfPositions) {
    const Index index = Index::FromFolder(".");
    Options ignore;
    ignore.ignoreLineCodes = true;
    const std::string petrov = "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    const struct {
        std::string fen;
        Options options;
        Status status;
        std::string code;
        int ply;
        std::string line;
    } rows[] = {
        {petrov, {}, Status::Matched, "C42/3", 4, "1.e4 e5 2.Nf3 Nf6"},
        {petrov, ignore, Status::Matched, "C42", 4, "1.e4 e5 2.Nf3 Nf6"},
        // Passed by the Petrov, where the King's Knight line ends: the line that ends there wins.
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
         {},
         Status::Matched,
         "C40",
         3,
         "1.e4 e5 2.Nf3"},
        // The Petrov's placement with the other side to move, and with castling rights lost.
        {"rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3", {}, Status::NoMatch, "", 0, ""},
        {"rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w kq - 2 3", {}, Status::NoMatch, "", 0, ""},
        {"rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1", {}, Status::NoMatch, "", 0, ""},
    };
    for (const auto& row : rows) {
        const Result result = LookupFen(index, row.fen, row.options);
        EXPECT_EQ(result.status, row.status) << row.fen;
        EXPECT_EQ(result.code, row.code) << row.fen;
        EXPECT_EQ(result.ply, row.ply) << row.fen;
        EXPECT_EQ(result.line, row.line) << row.fen;
    }
    // A FEN record that cannot be read: the command's message.
    CommandRun command;
    ASSERT_EQ(command.Run({"--index", ".", "--lookup-fen", "rnbqkbnr/pppppppp/8 w"}), 1);
    std::string message = ReadFile("err.txt");
    ASSERT_TRUE(message.starts_with("kelmarix-classify: ")) << message;
    message = message.substr(std::string("kelmarix-classify: ").size());
    message.pop_back();
    EXPECT_EQ(ErrorOf([&] { LookupFen(index, "rnbqkbnr/pppppppp/8 w"); }), message);
}

// Gathers what the library writes in one string. Each call appends, so the output may come in
// pieces of any size. Nothing empties the string, so each run needs an object of its own.
class StringOutput : public OutputSink {
  public:
    void Write(std::string_view bytes) override { bytes_.append(bytes); }
    std::string bytes_;
};

// The file's games through ClassifyFile, compressed or not, on 1 and 4 threads: the results of
// ClassifyAll on its text, and the output their texts joined.
TEST_F(ApiTest, FileAsTheTextGameForGame) {
    std::string content;
    // Three kinds of game take turns, 200 of each: the Petrov, one that matches no line, and the
    // Caro-Kann. That gives the 400 classified, 400 added and 200 without a match that are
    // expected below.
    for (int i = 0; i < 600; ++i) {
        content += "[Event \"" + std::to_string(i) + "\"]\n[Result \"*\"]\n\n" +
                   (i % 3 == 0   ? "1.e4 e5 2.Nf3 Nf6 3.Nxe5 1-0\n\n"
                    : i % 3 == 1 ? "1.d4 d5 *\n\n"
                                 : "1.e4 c6 2.d4 d5 3.e5 c5 0-1\n\n");
    }
    const Index index = Index::FromFolder(".");
    const std::vector<Result> all = Classifier(index).ClassifyAll(content);
    ASSERT_EQ(all.size(), 600u);
    std::string joined;
    for (const Result& result : all) joined += result.text;
    // Makes sure that tags were really added. Otherwise the comparisons below could hold for texts
    // that nobody changed.
    EXPECT_TRUE(joined.size() > content.size() &&
                joined.starts_with("[Event \"0\"]\n[Result \"*\"]\n[ECO \"C42/3\"]\n"));

    WriteFile("games.pgn", content);
    WriteFile("games.pgn.gz", testing::Gzip(content));
    for (const char* file : {"games.pgn", "games.pgn.gz"}) {
        for (const int threads : {1, 4}) {
            StringOutput output;
            StreamOptions options;
            options.threads = threads;
            // The options hold a pointer to the sink, which must live until ClassifyFile returns.
            options.output = &output;
            std::vector<Result> results;
            // The function adds to the vector without a lock, so it relies on being called for one
            // game at a time, also with 4 threads. Returning true asks for the next game.
            const Summary summary = ClassifyFile(index, file, options, [&](Result&& result) {
                results.push_back(std::move(result));
                return true;
            });
            const std::string at = std::string(file) + " on " + std::to_string(threads);
            EXPECT_EQ(summary.games, 600u) << at;
            EXPECT_EQ(summary.classified, 400u) << at;
            EXPECT_EQ(summary.noMatch, 200u) << at;
            EXPECT_EQ(summary.added, 400u) << at;
            // The output has one newline more than the texts of the games joined.
            EXPECT_TRUE(output.bytes_ == joined + "\n") << at;
            StreamOptions toFile;
            toFile.threads = threads;
            toFile.outputFile = "out.pgn";
            EXPECT_EQ(ClassifyFile(index, file, toFile).games, 600u) << at;
            EXPECT_TRUE(ReadFile("out.pgn") == output.bytes_) << at;
            // Removed so that the next round cannot pass by reading this round's file.
            fs::remove("out.pgn");
            // The loop below uses one index for both vectors, so a difference in size has to end
            // the test here.
            ASSERT_EQ(results.size(), all.size()) << at;
            for (std::size_t i = 0; i < all.size(); ++i) {
                // The results must come in the order of the file: the first has number 1,
                // whichever thread worked on it.
                EXPECT_EQ(results[i].game, i + 1) << at;
                EXPECT_EQ(results[i].code, all[i].code) << at << ", game " << i + 1;
                EXPECT_EQ(results[i].ply, all[i].ply) << at << ", game " << i + 1;
                EXPECT_TRUE(results[i].text == all[i].text) << at << ", game " << i + 1;
            }
        }
    }
}

// Each option, of the classification or of the index, gives the file that kelmarix-classify writes
// with the same option.
TEST_F(ApiTest, SameFileAsTheCommand) {
    WriteFile("openings.tsv", kList);
    // A repeat of the Petrov's moves under another code and name, and two lines of its own.
    WriteFile("more.tsv",
              "eco\tname\tpgn\n"
              "C42c\tPetrov: Other name\t1. e4 e5 2. Nf3 Nf6\n"
              "A45a\tIndian Game\t1. d4 Nf6\n"
              "B12b\tCaro-Kann: Advance, Short Variation\t1. e4 c6 2. d4 d5 3. e5 Bf5 4. Nf3\n");
    std::string content;
    // Four sets of tags with six games each make 24 games. A code that fits some of the games and
    // not others, an opening name without a code, and no tags at all give each assign mode
    // something to keep, fill or replace.
    for (const std::string& tags : {std::string("[ECO \"B12\"]\n"), std::string("[ECO \"C40\"]\n"),
                                    std::string("[Opening \"Petrov\"]\n"), std::string()}) {
        // The fourth game reaches the Petrov position at ply 8, beyond the limit of 7 in one row.
        // The last one plays Nf3 early and after 7 plies stands where the Short Variation line
        // ends, so the position rule finds B12b, which the ply rule would miss.
        for (const char* moves : {"1.e4 e5 2.Nf3 Nf6 3.Nxe5 1-0", "1.e4 c6 2.d4 d5 3.e5 *", "1.d4 *",
                                  "1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6 *", "1.d4 Nf6 2.c4 *",
                                  "1.e4 c6 2.Nf3 d5 3.d4 Bf5 4.e5 *"}) {
            content += "[Event \"e\"]\n[Result \"*\"]\n" + tags + "\n" + moves + "\n\n";
        }
    }
    WriteFile("games.pgn", content);
    // Gives default options with the changes of one row applied, so a row names just what its
    // command arguments change.
    const auto with = [](const std::function<void(Options&)>& set) {
        Options options;
        set(options);
        return options;
    };
    const IndexOptions plain;
    const IndexOptions extended{.extendedCodes = true};
    const IndexOptions hashed{.hash = true};
    const std::vector<std::string> one = {"openings.tsv"};
    const std::vector<std::string> both = {"openings.tsv", "more.tsv"};
    const std::vector<std::string> reversed = {"more.tsv", "openings.tsv"};
    // args and the two option fields say the same thing twice, once for the command and once for
    // the library; a row where they disagree fails. In the variation rows the name is split at the
    // colon and the comma: "Caro-Kann: Advance, Short Variation" ends in the SubVariation "Short
    // Variation".
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> masters;
        IndexOptions index;
        Options options;
        std::string shows;  // a text that the file holds, so that the row tells the option's work
    } rows[] = {
        {{}, one, plain, {}, "[Opening \"Petrov Defence\"]"},
        {{"--assign", "fill"}, one, plain, with([](Options& o) { o.assign = AssignMode::Fill; }), ""},
        {{"--assign", "always"}, one, plain, with([](Options& o) { o.assign = AssignMode::Always; }), ""},
        {{"--assign", "none"}, one, plain, with([](Options& o) { o.assign = AssignMode::None; }), ""},
        {{"--code-only", "--code-tag", "NIC"},
         one,
         plain,
         with([](Options& o) {
             o.opening = false;
             o.codeTag = "NIC";
         }),
         "[NIC \"C42\"]"},
        {{"--variation-tags"},
         one,
         plain,
         with([](Options& o) { o.variationTags = true; }),
         "[Variation \"Advance variation\"]"},
        {{"--match", "position"}, one, plain, with([](Options& o) { o.match = Matching::Position; }), ""},
        {{"--match", "position", "--max-plies", "7"},
         one,
         plain,
         with([](Options& o) {
             o.match = Matching::Position;
             o.maxPlies = 7;
         }),
         ""},
        {{"--hash"}, one, hashed, {}, "[ECO \"C42\"]"},
        // Merged in order: the later list's repeat of the Petrov is left out, its other lines count.
        {{}, both, plain, {}, "[Opening \"Indian Game\"]"},
        {{}, reversed, plain, {}, "[Opening \"Petrov: Other name\"]"},
        {{"--extended-codes"}, both, extended, {}, "[ECO \"A45a\"]"},
        {{"--extended-codes", "--match", "position"},
         reversed,
         extended,
         with([](Options& o) { o.match = Matching::Position; }),
         "[ECO \"B12b\"]"},
        {{"--extended-codes", "--variation-tags", "--hash"},
         reversed,
         IndexOptions{true, true},
         with([](Options& o) { o.variationTags = true; }),
         "[SubVariation \"Short Variation\"]"},
    };
    CommandRun command;
    for (const auto& row : rows) {
        std::vector<std::string> args = {"-q", "-o", "command.pgn"};
        std::string what;
        // The order of the masters is kept, since the first list to name a line wins. With
        // more.tsv first the Petrov is called "Petrov: Other name".
        for (const std::string& master : row.masters) {
            args.insert(args.end(), {"--master", master});
            what += "--master " + master + " ";
        }
        args.insert(args.end(), row.args.begin(), row.args.end());
        args.push_back("games.pgn");
        for (const std::string& arg : row.args) what += arg + " ";
        // A failed run must end the test, as command.pgn could still hold the output of the row
        // before.
        ASSERT_EQ(command.Run(args), 0) << what << ReadFile("err.txt");
        // Rows with one master go through FromMaster and the others through FromMasters, so both
        // ways into the library are compared with the command.
        const Index index = row.masters.size() == 1 ? Index::FromMaster(row.masters[0], row.index)
                                                    : Index::FromMasters(row.masters, row.index);
        StreamOptions options;
        options.options = row.options;
        options.outputFile = "library.pgn";
        ClassifyFile(index, "games.pgn", options);
        const std::string library = ReadFile("library.pgn");
        // Compares the bytes of the two files. Both names are used again by each row, so each row
        // has to write both files anew.
        EXPECT_TRUE(library == ReadFile("command.pgn")) << what << "\n" << library;
        EXPECT_NE(library.find(row.shows), std::string::npos) << what << " lacks " << row.shows;
    }
}

// On the shared collections, the position rule over scid.eco's 10,360 entries and over the five
// lichess lists merged gives the file of the command, game for game.
TEST_F(ApiTest, RealGamesByPositionAsTheCommand) {
    const fs::path pgn = fs::path(KELMARIX_SHARED_DATA) / "pgn";
    // The collections and scid.eco come from outside the test, so a machine without them skips it
    // instead of failing.
    if (!fs::exists(pgn / "Tal.pgn") || !fs::exists("/usr/share/scid/data/scid.eco"))
        GTEST_SKIP() << "no shared data or scid.eco";
    std::string games;
    for (const char* name : {"Capablanca", "Fischer", "London1851", "Marshall", "Morphy", "Tal"})
        games += testing::ReadWholeFile(pgn / (std::string(name) + ".pgn"));
    WriteFile("games.pgn", games);
    std::vector<std::string> lichess;
    // Gives the paths lichess-a.tsv to lichess-e.tsv in that order, which is also the order of the
    // merge.
    for (const char letter : std::string("abcde"))
        lichess.push_back(
            (fs::path(KELMARIX_SHARED_DATA) / "eco" / ("lichess-" + std::string(1, letter) + ".tsv"))
                .string());
    const struct {
        std::vector<std::string> masters;
        bool extendedCodes;
    } rows[] = {
        {{"/usr/share/scid/data/scid.eco"}, false},
        {lichess, true},
    };
    CommandRun command;
    for (const auto& row : rows) {
        std::vector<std::string> args = {"-q", "-j4", "-o", "command.pgn", "--match", "position"};
        for (const std::string& master : row.masters) args.insert(args.end(), {"--master", master});
        if (row.extendedCodes) args.push_back("--extended-codes");
        args.push_back("games.pgn");
        ASSERT_EQ(command.Run(args), 0) << row.masters.front() << ReadFile("err.txt");
        const Index index = Index::FromMasters(row.masters, {.extendedCodes = row.extendedCodes});
        StreamOptions options;
        options.threads = 4;
        options.options.match = Matching::Position;
        options.outputFile = "library.pgn";
        const Summary summary = ClassifyFile(index, "games.pgn", options);
        // Two files without any match would be equal as well; this lower bound shows that the
        // games were classified.
        EXPECT_GT(summary.classified, 5000u) << row.masters.front();
        EXPECT_TRUE(ReadFile("library.pgn") == ReadFile("command.pgn")) << row.masters.front();
    }
}

TEST_F(ApiTest, FileStoppedOrFailedByTheCaller) {
    std::string content;
    for (int i = 0; i < 1000; ++i) content += "[Event \"x\"]\n\n1.e4 e5 2.Nf3 *\n\n";
    WriteFile("games.pgn", content);
    const Index index = Index::FromFolder(".");
    for (const int threads : {1, 3}) {
        StreamOptions options;
        options.threads = threads;
        // Leaves the text out of the results given to the function, while an output file is still
        // asked for.
        options.withText = false;
        options.outputFile = "stopped.pgn";
        int seen = 0;
        const Summary stopped = ClassifyFile(index, "games.pgn", options, [&](Result&& result) {
            EXPECT_EQ(result.text, "");
            // Gives true for the first 9 games and false for the tenth. That seen is still 10
            // afterwards shows that no further call follows the false, even if other threads have
            // gone ahead.
            return ++seen < 10;
        });
        EXPECT_TRUE(stopped.stopped) << threads;
        EXPECT_EQ(seen, 10) << threads;
        // A stopped run leaves no output file under its name, so a partial file cannot be taken
        // for a full one.
        EXPECT_FALSE(Exists("stopped.pgn")) << threads;

        seen = 0;
        EXPECT_THROW(ClassifyFile(index, "games.pgn", options,
                                  [&](Result&&) -> bool {
                                      // The exception must come out of ClassifyFile with its own
                                      // type, also when several threads are at work, and no call
                                      // may follow it: seen stays at 300.
                                      if (++seen == 300) throw std::logic_error("caller");
                                      return true;
                                  }),
                     std::logic_error)
            << threads;
        EXPECT_EQ(seen, 300) << threads;
        // Besides the index files and the input nothing may be left, neither the output nor a file
        // under another name that a broken-off run had begun.
        EXPECT_EQ(Listing(), "ECOMast.txt;Kelmarix.NX1;Kelmarix.NX2;games.pgn;") << threads;
    }
}

// A run takes 0 threads (one per core) or 1 to 1024, as the command does; any other number is an
// Error before anything is read or written.
TEST_F(ApiTest, ThreadCountsAsTheCommandTakesThem) {
    std::string content;
    for (int i = 0; i < 50; ++i) content += kPetrov + "\n";
    WriteFile("games.pgn", content);
    const Index index = Index::FromFolder(".");
    const std::string rule = " takes a number of threads from 1 to 1024, or 0 for one per core, not ";
    const std::vector<std::pair<int, std::string>> rows = {
        {0, ""},
        {1, ""},
        {7, ""},
        {-1, "threads" + rule + "-1"},
        {1025, "threads" + rule + "1025"},
        {1000000, "threads" + rule + "1000000"},
        {std::numeric_limits<int>::min(), "threads" + rule + std::to_string(std::numeric_limits<int>::min())},
    };
    for (const auto& [threads, error] : rows) {
        StreamOptions options;
        options.threads = threads;
        options.outputFile = "out.pgn";
        Summary summary;
        EXPECT_EQ(ErrorOf([&] { summary = ClassifyFile(index, "games.pgn", options); }), error) << threads;
        EXPECT_EQ(summary.games, error.empty() ? 50u : 0u) << threads;
        EXPECT_EQ(Exists("out.pgn"), error.empty()) << threads;
        fs::remove("out.pgn");
        EXPECT_EQ(ErrorOf([&] { CheckThreads(threads, "jobs"); }),
                  error.empty() ? "" : "jobs" + error.substr(std::string("threads").size()))
            << threads;
    }
}

// The library's options have the table's defaults, and take the values that the table allows.
TEST(ApiOptions, TheTablesDefaultsAndValues) {
    const Options options;
    const IndexOptions indexOptions;
    const StreamOptions streamOptions;
    const auto flag = [](std::string_view name) { return OptionNamed(name).defaultValue == "on"; };
    const auto choice = [](std::string_view name) {
        return ChoiceOf(OptionNamed(name), OptionNamed(name).defaultValue).value_or(-1);
    };
    EXPECT_EQ(static_cast<int>(options.match), choice("match"));
    EXPECT_EQ(static_cast<int>(options.assign), choice("assign"));
    EXPECT_EQ(options.maxPlies, CountOf(OptionNamed("max-plies"), OptionNamed("max-plies").defaultValue));
    EXPECT_EQ(options.opening, flag("opening"));
    EXPECT_EQ(options.ignoreLineCodes, flag("ignore-line-codes"));
    EXPECT_EQ(options.variationTags, flag("variation-tags"));
    EXPECT_EQ(options.codeTag, OptionNamed("code-tag").defaultValue);
    EXPECT_EQ(options.openingTag, OptionNamed("opening-tag").defaultValue);
    EXPECT_EQ(options.variationTag, OptionNamed("variation-tag").defaultValue);
    EXPECT_EQ(options.subVariationTag, OptionNamed("sub-variation-tag").defaultValue);
    EXPECT_EQ(indexOptions.extendedCodes, flag("extended-codes"));
    EXPECT_EQ(indexOptions.hash, flag("hash"));
    EXPECT_EQ(streamOptions.threads, CountOf(OptionNamed("jobs"), OptionNamed("jobs").defaultValue));

    const Index index = Index::FromText(kList);
    const OptionSpec& plies = OptionNamed("max-plies");
    for (const int n : {plies.minimum - 1, plies.minimum, plies.maximum, plies.maximum + 1}) {
        Options byPosition;
        byPosition.match = Matching::Position;
        byPosition.maxPlies = n;
        EXPECT_EQ(ErrorOf([&] { Classifier(index, byPosition); }),
                  CountValid(plies, n) ? "" : OptionValueError(plies, "maxPlies", std::to_string(n)))
            << n;
    }
    const OptionSpec& jobs = OptionNamed("jobs");
    for (const int n : {-1, 0, jobs.minimum, jobs.maximum, jobs.maximum + 1})
        EXPECT_EQ(ErrorOf([&] { CheckThreads(n); }).empty(), CountValid(jobs, n)) << n;
    const struct {
        std::string name;
        bool valid;
    } tags[] = {
        {"NIC", true}, {"Opening_2", true}, {"2nd", false}, {"Round", false}, {std::string(29, 'T'), false}};
    for (const auto& tag : tags) {
        Options named;
        named.codeTag = tag.name;
        EXPECT_EQ(ErrorOf([&] { Classifier(index, named); }).empty(), tag.valid) << tag.name;
        EXPECT_EQ(ValidTagName(tag.name), tag.valid) << tag.name;
    }
}

// On the shared collections, a game classified alone gets what it gets in the whole file.
TEST_F(ApiTest, RealGamesAloneAsInTheFile) {
    const fs::path file = fs::path(KELMARIX_SHARED_DATA) / "pgn" / "Morphy.pgn";
    if (!fs::exists(file) || !fs::exists("/usr/share/scid/data/scid.eco"))
        GTEST_SKIP() << "no shared data or scid.eco";
    const Index index = Index::FromMaster("/usr/share/scid/data/scid.eco");
    StreamOptions options;
    options.threads = 4;
    std::vector<Result> results;
    ClassifyFile(index, file.string(), options, [&](Result&& result) {
        results.push_back(std::move(result));
        return true;
    });
    ASSERT_GT(results.size(), 200u);
    // One classifier takes all the games in turn, so this also checks that a game does not change
    // the result of the next.
    Classifier classifier(index);
    int matched = 0;
    for (const Result& inFile : results) {
        // The text comes from the first pass and may already carry the tags added there. They do
        // not matter to the comparison: code and ply come from the moves.
        const Result alone = classifier.Classify(inFile.text);
        EXPECT_EQ(alone.code, inFile.code) << "game " << inFile.game;
        EXPECT_EQ(alone.ply, inFile.ply) << "game " << inFile.game;
        matched += inFile.status == Status::Matched;
    }
    // If no game matched, codes and plies would agree trivially; the bound rules that out.
    EXPECT_GT(matched, 200);
}

// On a shared collection by the position rule, each result's line number names the index line of its
// moves and name, also for the entries numbered beyond the lines of the ply rule.
TEST_F(ApiTest, RealGamesByPositionNameTheirIndexLines) {
    const fs::path file = fs::path(KELMARIX_SHARED_DATA) / "pgn" / "Fischer.pgn";
    if (!fs::exists(file) || !fs::exists("/usr/share/scid/data/scid.eco"))
        GTEST_SKIP() << "no shared data or scid.eco";
    const Index index = Index::FromMaster("/usr/share/scid/data/scid.eco");
    StreamOptions options;
    options.threads = 3;
    options.withText = false;
    options.options.match = Matching::Position;
    int named = 0;
    int beyond = 0;
    ClassifyFile(index, file.string(), options, [&](Result&& result) {
        if (result.status != Status::Matched) return true;
        EXPECT_GT(result.entry, 0) << "game " << result.game;
        beyond += result.entry > index.LineCount();
        EXPECT_LE(result.lineNumber, index.LineCount()) << "game " << result.game;
        if (result.lineNumber == 0) return true;
        ++named;
        const std::string text = index.LineText(result.lineNumber);
        EXPECT_TRUE(text.ends_with(" " + result.name)) << "game " << result.game << ": " << text;
        // The line's moves up to the ply, without their numbers, begin the index line.
        std::string moves;
        for (std::size_t at = 0; at < result.line.size();) {
            const std::size_t end = std::min(result.line.find(' ', at), result.line.size());
            std::string_view move = std::string_view(result.line).substr(at, end - at);
            if (const std::size_t dot = move.find('.'); dot != std::string_view::npos)
                move.remove_prefix(dot + 1);
            moves.append(move).push_back(' ');
            at = end + 1;
        }
        EXPECT_TRUE(text.starts_with(moves) || text.starts_with(moves.substr(0, moves.size() - 1) + " >"))
            << "game " << result.game << ": " << text << " for " << result.line;
        return true;
    });
    EXPECT_GT(named, 700);
    EXPECT_GT(beyond, 10);
}

TEST(ApiVersion, HeaderAndLibraryAgree) {
    // The function answers for the library that was linked, the macro for the header that was
    // compiled in. They differ when a program is built with the header of one version and linked
    // with the library of another.
    EXPECT_STREQ(LibraryVersion(), KELMARIX_VERSION);
}

}  // namespace
}  // namespace kelmarix
