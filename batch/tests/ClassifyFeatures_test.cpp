// kelmarix-classify's options for keepers of game collections, run as a script runs them: matching by
// position, extended codes, variation tags, consistent names, selection and splitting by code,
// statistics, the report in both forms, look-ups, several lists, combined short options, --version.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classify/tests/SharedData.h"
#include "convert/EcoImport.h"
#include "files/tests/WorkFolder.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

const std::string kCommand = KELMARIX_CLASSIFY_BINARY;
const fs::path kShared = KELMARIX_SHARED_DATA;

// A small SCID list: codes with letters, and lines that a game can reach by another move order and
// another number of plies.
const std::string kList =
    "# a test list\n"
    "A04a \"Reti\"  1.Nf3 *\n"
    "C20a \"Open Game\"  1.e4 e5 *\n"
    "C44a \"Open Game: King's Knight\"  1.e4 e5 2.Nf3 Nc6 *\n"
    "C44b \"Open Game: Scotch, 3...exd4\"  1.e4 e5 2.Nf3 Nc6 3.d4 exd4 *\n"
    "B12 \"Caro-Kann: Advance, Short\"  1.e4 c6 2.d4 d5 3.e5 *\n";

// The Scotch reached from the Reti two plies later; a set-up game after 1.e4 e5; the Caro-Kann with a
// code of another line already; a Scotch; a forfeit.
const std::string kGames =
    "[Event \"transposed\"]\n[Result \"1-0\"]\n[WhiteElo \"2400\"]\n[BlackElo \"2200\"]\n[Date "
    "\"1990.01.01\"]\n\n"
    "1.Nf3 Nc6 2.e3 e6 3.e4 e5 4.d4 exd4 5.Nxd4 1-0\n\n"
    "[Event \"set up\"]\n[Result \"0-1\"]\n[SetUp \"1\"]\n"
    "[FEN \"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2\"]\n\n"
    "2.Nf3 Nc6 3.d4 exd4 0-1\n\n"
    "[Event \"kept\"]\n[Result \"1/2-1/2\"]\n[ECO \"A06\"]\n\n1.e4 c6 2.d4 d5 3.e5 Bf5 1/2-1/2\n\n"
    "[Event \"scotch\"]\n[Result \"1-0\"]\n[Date \"2001.??.??\"]\n\n1.e4 e5 2.Nf3 Nc6 3.d4 exd4 4.Nxd4 "
    "1-0\n\n"
    "[Event \"forfeit\"]\n[Result \"1-0\"]\n\n1-0\n";

// Wraps an argument in single quotes, inside which the shell takes every character as it stands. A
// quote in the argument has to close the string, add an escaped quote and open it again, so it's
// becomes 'it'\''s'. Spaces, asterisks and the quotes of a move text thus reach the program
// unchanged.
std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What one run left behind: the exit code, or -1 when the process did not end by exiting, and the
// full text of each stream.
struct Ran {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ClassifyFeaturesTest : public testing::WorkFolderTest {
  protected:
    // The two files are named without a folder, so they land in the current folder, where the
    // command also looks for them.
    void SetUp() override {
        WorkFolderTest::SetUp();
        WriteFile("list.eco", kList);
        WriteFile("games.pgn", kGames);
    }
    // Runs the command and waits for it to end. The two streams go to separate files, so that a
    // test can compare the error text exactly without output mixed in. The file names are the same
    // for every call, so two runs must not overlap in one folder.
    static Ran Run(const std::vector<std::string>& args) {
        std::string line = Quoted(kCommand);
        for (const std::string& arg : args) line += " " + Quoted(arg);
        // Added after the quoted arguments and without quotes itself, or the shell would pass the
        // redirections to the program as arguments.
        line += " > stdout.bin 2> stderr.bin";
        const int status = std::system(line.c_str());
        // WEXITSTATUS has a meaning only when WIFEXITED holds. Otherwise -1 is kept, which none of
        // the expected exit codes equals.
        Ran ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile("stdout.bin"), ReadFile("stderr.bin")};
        fs::remove("stdout.bin");
        fs::remove("stderr.bin");
        return ran;
    }
    // The value of a tag in the n-th game (from 0) of a PGN text; "-" when the game has none.
    static std::string Tag(const std::string& pgn, int n, const std::string& tag) {
        std::size_t at = 0;
        for (int k = 0; k <= n; ++k) {
            // From the second round on the search starts one character after the last hit, or it
            // would find the same game again. Game boundaries rest on the Event tag alone, so each
            // game has to open with one.
            at = pgn.find("[Event ", at + (k > 0 ? 1 : 0));
            // A game that is not there gives "?", apart from the "-" of a missing tag. The
            // selection test counts on this to stop its loop.
            if (at == std::string::npos) return "?";
        }
        // The game is cut out before the tag is looked for, so a tag missing here is not taken
        // from the next game. The last game runs to the end of the text.
        const std::size_t end = pgn.find("[Event ", at + 1);
        const std::string game = pgn.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The space and the opening quote belong to the search text, so that Event does not match
        // a longer tag name such as EventDate.
        const std::size_t tagAt = game.find("[" + tag + " \"");
        if (tagAt == std::string::npos) return "-";
        // The 3 stands for the bracket, the space and the opening quote: in [ECO "A06"] the value
        // starts at 0 + 3 + 3 = 6.
        const std::size_t valueAt = tagAt + tag.size() + 3;
        return game.substr(valueAt, game.find('"', valueAt) - valueAt);
    }
};

// One run and the one tag checked in it. The args go between the common options and the input
// file, game counts from 0, and value is in Tag's terms, so "-" expects the tag to be absent.
struct TagRow {
    const char* name;
    std::vector<std::string> args;
    int game;
    const char* tag;
    const char* value;
};

TEST_F(ClassifyFeaturesTest, TagsByEachRuleAndOption) {
    // The first game reaches the King's Knight position at ply 6 and the Scotch at ply 8, though
    // the list's own lines take 4 and 6 plies. A limit of 6 plies therefore stops at the King's
    // Knight, while the unlimited row finds the Scotch. Codes lose their letter, C44b to C44,
    // unless extended codes are asked for.
    const std::vector<TagRow> rows = {
        {"by ply the transposed game keeps to its first move", {}, 0, "ECO", "A04"},
        {"by position it gets the line it transposes into", {"--match", "position"}, 0, "ECO", "C44"},
        {"by ply a set-up game is passed on", {}, 1, "ECO", "-"},
        {"by position a set-up game is classified from its start", {"--match", "position"}, 1, "ECO", "C44"},
        {"few plies looked up",
         {"--match", "position", "--max-plies", "6"},
         0,
         "Opening",
         "Open Game: King's Knight"},
        {"extended codes", {"--match", "position", "--extended-codes"}, 1, "ECO", "C44b"},
        {"extended codes by ply", {"--extended-codes"}, 0, "ECO", "A04a"},
        {"a kept code of another opening keeps its name out", {}, 2, "Opening", "-"},
        {"fill adds every missing tag", {"--assign", "fill"}, 2, "Opening", "Caro-Kann: Advance, Short"},
        {"always replaces the code", {"--assign", "always"}, 2, "ECO", "B12"},
        {"variation tags: the opening",
         {"--variation-tags", "--assign", "always"},
         2,
         "Opening",
         "Caro-Kann"},
        {"variation tags: the variation",
         {"--variation-tags", "--assign", "always"},
         2,
         "Variation",
         "Advance"},
        {"variation tags: the sub-variation",
         {"--variation-tags", "--assign", "always"},
         2,
         "SubVariation",
         "Short"},
        {"variation tags: a name without a variation", {"--variation-tags"}, 3, "Variation", "Scotch"},
    };
    for (const TagRow& row : rows) {
        std::vector<std::string> args = {"-q", "--master", "list.eco"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        args.push_back("games.pgn");
        const Ran ran = Run(args);
        // ASSERT ends the whole test at the first run that fails, and shows its error text. The
        // EXPECT after it lets the other rows go on when only a value is wrong.
        ASSERT_EQ(ran.exitCode, 0) << row.name << ": " << ran.err;
        EXPECT_EQ(Tag(ran.out, row.game, row.tag), row.value) << row.name;
    }
}

// The position rule on a list where one line passes the end of another: the line that ends at a
// position gives its code, and a game that leaves a line before its end keeps the named position it
// reached, whatever its move order.
TEST_F(ClassifyFeaturesTest, ThePositionRuleTakesTheLineThatEndsThere) {
    WriteFile("named.eco",
              "D70a \"Neo-Gruenfeld: 3.Nf3 d5\"  1.d4 Nf6 2.c4 g6 3.Nf3 d5 *\n"
              "E60a \"King's Indian\"  1.d4 Nf6 2.c4 g6 *\n"
              "C20a \"Open Game\"  1.e4 e5 *\n"
              "C45a \"Scotch Game\"  1.e4 e5 2.Nf3 Nc6 3.d4 *\n");
    const struct {
        const char* moves;
        const char* code;
    } rows[] = {
        {"1.d4 Nf6 2.c4 g6 3.Nc3 Bg7", "E60"},  // where E60 ends, which D70 passes
        {"1.c4 g6 2.d4 Nf6 3.Nc3", "E60"},      // the same by another order
        {"1.d4 Nf6 2.Nf3 g6 3.c4 d5", "D70"},   // the end of D70 by another order
        {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6", "C20"},  // left the Scotch before its end
        {"1.Nf3 Nc6 2.e4 e5 3.d4", "C45"},      // the Scotch's end by another order
    };
    std::string games;
    for (const auto& row : rows)
        games += std::string("[Event \"") + row.moves + "\"]\n[Result \"*\"]\n\n" + row.moves + " *\n\n";
    WriteFile("named.pgn", games);
    const Ran ran = Run({"-q", "--master", "named.eco", "--match", "position", "named.pgn"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    for (std::size_t n = 0; n < std::size(rows); ++n) {
        EXPECT_EQ(Tag(ran.out, static_cast<int>(n), "ECO"), rows[n].code) << rows[n].moves;
    }
    const Ran look = Run({"--master", "named.eco", "--match", "position", "--lookup", "1.d4 Nf6 2.c4 g6"});
    EXPECT_EQ(look.out, "code: E60\nname: King's Indian\nply: 4\nmoves: 1.d4 Nf6 2.c4 g6\nrule: position\n");
}

TEST_F(ClassifyFeaturesTest, TheReportInBothForms) {
    ASSERT_EQ(Run({"-q", "--master", "list.eco", "--match", "position", "--report", "r.tsv", "-o", "o.pgn",
                   "games.pgn"})
                  .exitCode,
              0);
    // Ply is the length of the list's line, not the place in the game: game 1 shows 6 although it
    // gets there at ply 8. Game 3 reports the found code B12 beside the kept A06. The players'
    // columns are empty because the games have no such tags, and each row ends in a tab because
    // the message is empty.
    EXPECT_EQ(
        ReadFile("r.tsv"),
        "File\tGame\tWhite\tBlack\tOldCode\tNewCode\tOpening\tMoves\tPly\tStatus\tMessage\n"
        "games.pgn\t1\t\t\t\tC44\tOpen Game: Scotch, 3...exd4\t1.e4 e5 2.Nf3 Nc6 3.d4 exd4\t6\tadded\t\n"
        "games.pgn\t2\t\t\t\tC44\tOpen Game: Scotch, 3...exd4\t1.e4 e5 2.Nf3 Nc6 3.d4 exd4\t6\tadded\t\n"
        "games.pgn\t3\t\t\tA06\tB12\tCaro-Kann: Advance, Short\t1.e4 c6 2.d4 d5 3.e5\t5\tkept-differs\t\n"
        "games.pgn\t4\t\t\t\tC44\tOpen Game: Scotch, 3...exd4\t1.e4 e5 2.Nf3 Nc6 3.d4 exd4\t6\tadded\t\n"
        "games.pgn\t5\t\t\t\t\t\t\t\tno-moves\t\n");
    // This run matches by ply, the default, so game 1 is now A04 at ply 1 and the set-up game gets
    // a status of its own.
    ASSERT_EQ(Run({"-q", "--master", "list.eco", "--report", "r.jsonl", "--report-format", "jsonl", "-o",
                   "o.pgn", "games.pgn"})
                  .exitCode,
              0);
    const std::string jsonl = ReadFile("r.jsonl");
    EXPECT_EQ(jsonl.substr(0, jsonl.find('\n')),
              "{\"file\":\"games.pgn\",\"game\":1,\"white\":\"\",\"black\":\"\",\"old_code\":\"\",\"new_"
              "code\":\"A04\","
              "\"opening\":\"Reti\",\"moves\":\"1.Nf3\",\"ply\":1,\"status\":\"added\",\"message\":null}");
    // A missing ply or message is written as null, while missing names and codes are empty
    // strings.
    EXPECT_NE(jsonl.find("\"ply\":null,\"status\":\"set-up-position\",\"message\":null}\n"),
              std::string::npos);
    // One line for each of the five games and no heading line, unlike the table form.
    EXPECT_EQ(std::count(jsonl.begin(), jsonl.end(), '\n'), 5);
}

// The players' names in the report as the tags mean them: a quote or a backslash after a backslash is
// itself, in TSV as it is and in JSON Lines escaped as JSON escapes it. A line whose value has no
// closing quote so read gives the value up to its first quote.
TEST_F(ClassifyFeaturesTest, TagValuesInTheReportUnescaped) {
    struct Row {
        const char* white;  // as written in the tag
        const char* tsv;
        const char* json;
    };
    const std::vector<Row> rows = {
        {R"(A \"B\" C)", R"(A "B" C)", R"(A \"B\" C)"},
        {R"(back\\slash)", R"(back\slash)", R"(back\\slash)"},
        {R"(\"quoted\")", R"("quoted")", R"(\"quoted\")"},
        {R"(ends in one \\)", R"(ends in one \)", R"(ends in one \\)"},
        {R"(a \n stays)", R"(a \n stays)", R"(a \\n stays)"},
        {"Smith, J.", "Smith, J.", "Smith, J."},
        {"", "", ""},
        {R"(C:\)", R"(C:\)", R"(C:\\)"},  // no closing quote once the \" is read
    };
    std::string games;
    for (const Row& row : rows) {
        games += std::string("[Event \"e\"]\n[White \"") + row.white + "\"]\n[Black \"" + row.white +
                 "\"]\n[Result \"1-0\"]\n\n1.e4 e5 1-0\n\n";
    }
    WriteFile("names.pgn", games);
    ASSERT_EQ(Run({"-q", "--master", "list.eco", "--report", "r.tsv", "-o", "o.pgn", "names.pgn"}).exitCode,
              0);
    ASSERT_EQ(Run({"-q", "--master", "list.eco", "--report", "r.jsonl", "--report-format", "jsonl", "-o",
                   "o.pgn", "names.pgn"})
                  .exitCode,
              0);
    EXPECT_EQ(ReadFile("o.pgn").find("[White \"A \\\"B\\\" C\"]\n"),
              games.find("[White \"A \\\"B\\\" C\"]\n"));
    std::istringstream tsv(ReadFile("r.tsv"));
    std::istringstream jsonl(ReadFile("r.jsonl"));
    std::string line;
    std::getline(tsv, line);  // the header
    for (const Row& row : rows) {
        ASSERT_TRUE(std::getline(tsv, line)) << row.white;
        std::vector<std::string> fields;
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t tab = std::min(line.find('\t', at), line.size());
            fields.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
        ASSERT_EQ(fields.size(), 11u) << line;
        EXPECT_EQ(fields[2], row.tsv) << row.white;
        EXPECT_EQ(fields[3], row.tsv) << row.white;
        ASSERT_TRUE(std::getline(jsonl, line)) << row.white;
        EXPECT_NE(line.find(std::string("\"white\":\"") + row.json + "\",\"black\":\"" + row.json + "\","),
                  std::string::npos)
            << row.white << ": " << line;
    }
}

TEST_F(ClassifyFeaturesTest, SelectionAndSplitByCode) {
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> events;  // of the games written, in order
    };
    const std::vector<Row> rows = {
        {{"--select", "C4"}, {"transposed", "set up", "scotch"}},
        {{"--select", "C44-C49,none"}, {"transposed", "set up", "scotch", "forfeit"}},
        {{"--exclude", "C4,none"}, {"kept"}},
        {{"--exclude", "C40-C43"}, {"transposed", "set up", "kept", "scotch", "forfeit"}},
        {{"--select", "A0"}, {"kept"}},  // the game's own code, kept
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"-q", "--master", "list.eco", "--match", "position"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        args.push_back("games.pgn");
        const Ran ran = Run(args);
        ASSERT_EQ(ran.exitCode, 0) << row.args[1] << ": " << ran.err;
        std::vector<std::string> events;
        for (int k = 0; Tag(ran.out, k, "Event") != "?"; ++k) events.push_back(Tag(ran.out, k, "Event"));
        EXPECT_EQ(events, row.events) << row.args[1];
    }

    // Every game in exactly one file, byte for byte as in the output.
    const Ran whole = Run({"-q", "--master", "list.eco", "--match", "position", "games.pgn"});
    ASSERT_EQ(Run({"-q", "--master", "list.eco", "--match", "position", "--split", "by-code", "games.pgn"})
                  .exitCode,
              0);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator("by-code"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"A06.pgn", "C44.pgn", "unclassified.pgn"}));
    const std::string c44 = ReadFile("by-code/C44.pgn");
    EXPECT_EQ(Tag(c44, 0, "Event"), "transposed");
    EXPECT_EQ(Tag(c44, 1, "Event"), "set up");
    EXPECT_EQ(Tag(c44, 2, "Event"), "scotch");
    std::string joined;
    for (const std::string& file : files) joined += ReadFile("by-code/" + file);
    std::string sortedWhole = whole.out, sortedJoined = joined;
    std::sort(sortedWhole.begin(), sortedWhole.end());
    std::sort(sortedJoined.begin(), sortedJoined.end());
    EXPECT_EQ(sortedJoined, sortedWhole);
    EXPECT_EQ(joined.size(), whole.out.size());

    ASSERT_EQ(Run({"-q", "--master", "list.eco", "--split", "by-letter", "--split-by", "letter", "-o",
                   "all.pgn", "games.pgn"})
                  .exitCode,
              0);
    files.clear();
    for (const auto& entry : fs::directory_iterator("by-letter"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"A.pgn", "C.pgn", "unclassified.pgn"}));
    EXPECT_EQ(ReadFile("all.pgn"), Run({"-q", "--master", "list.eco", "games.pgn"}).out);

    // A split file never replaces an input: the games of C44 into the folder of C44.pgn.
    fs::create_directory("in");
    WriteFile("in/C44.pgn", kGames);
    const Ran onto = Run({"-q", "--master", "list.eco", "--split", "in", "--force", "in/C44.pgn"});
    EXPECT_EQ(onto.exitCode, 1);
    EXPECT_EQ(
        onto.err,
        "kelmarix-classify: the split file in/C44.pgn is the same file as the input in/C44.pgn: nothing "
        "written\n");
    EXPECT_EQ(ReadFile("in/C44.pgn"), kGames);
    EXPECT_EQ(std::distance(fs::directory_iterator("in"), fs::directory_iterator()), 1);
}

TEST_F(ClassifyFeaturesTest, StatisticsTableJsonAndPage) {
    ASSERT_EQ(Run({"-q", "--master", "list.eco", "--match", "position", "--stats", "s.tsv", "--stats-html",
                   "s.html", "-o", "o.pgn", "games.pgn"})
                  .exitCode,
              0);
    EXPECT_EQ(ReadFile("s.tsv"),
              "code\tname\tgames\twhite_wins\tdraws\tblack_wins\tunfinished\twhite_score\tmean_elo\tfirst_"
              "year\tlast_year\n"
              "C44\tOpen Game: Scotch, 3...exd4\t3\t2\t0\t1\t0\t66.7\t2300\t1990\t2001\n"
              "A06\t\t1\t0\t1\t0\t0\t50.0\t\t\t\n"
              "none\t\t1\t1\t0\t0\t0\t100.0\t\t\t\n");
    const std::string page = ReadFile("s.html");
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    ASSERT_EQ(Run({"-q", "--master", "list.eco", "--stats", "s.json", "--stats-format", "json", "--stats-by",
                   "name", "-o", "o.pgn", "games.pgn"})
                  .exitCode,
              0);
    EXPECT_NE(ReadFile("s.json").find("{\"name\":\"Reti\",\"games\":1,\"white_wins\":1,"), std::string::npos);
}

// A game that keeps a code other than its line's, without an opening tag of its own, counts under
// the list's name for the code it keeps (its first line's, or the first line's of the codes that
// begin with it); with a name of its own, under that; with a code the list lacks, under none. Per
// code, the name beside the code is the one most of its games carry.
TEST_F(ClassifyFeaturesTest, StatisticsNameTheCodeAGameKeeps) {
    WriteFile("names.eco",
              "B12a \"Caro-Kann: Advance\"  1.e4 c6 2.d4 d5 3.e5 *\n"
              "C20a \"Open Game\"  1.e4 e5 *\n"
              "C44a \"Open Game: King's Knight\"  1.e4 e5 2.Nf3 Nc6 *\n"
              "C44b \"Scotch Game\"  1.e4 e5 2.Nf3 Nc6 3.d4 *\n");
    WriteFile(
        "kept.pgn",
        "[Event \"1\"]\n[Result \"1-0\"]\n[ECO \"C20\"]\n\n1.e4 c6 2.d4 d5 3.e5 Bf5 1-0\n\n"
        "[Event \"2\"]\n[Result \"1/2-1/2\"]\n[ECO \"C44\"]\n\n1.e4 c6 2.d4 d5 3.e5 1/2-1/2\n\n"
        "[Event \"3\"]\n[Result \"0-1\"]\n[ECO \"C44\"]\n[Opening \"Ponziani\"]\n\n1.e4 c6 2.d4 d5 3.e5 "
        "0-1\n\n"
        "[Event \"4\"]\n[Result \"1-0\"]\n[ECO \"A06\"]\n\n1.e4 e5 2.Nf3 Nc6 3.d4 exd4 1-0\n\n"
        "[Event \"5\"]\n[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 Nc6 3.d4 exd4 1-0\n\n"
        "[Event \"6\"]\n[Result \"0-1\"]\n\n1.e4 e5 2.Nf3 Nc6 3.Bb5 0-1\n");
    // The rows of the table cut to their first columns: key and games, or key, name and games.
    const auto firstColumns = [](const std::string& table, int columns) {
        std::string cut;
        std::size_t at = 0;
        while (at < table.size()) {
            const std::size_t end = table.find('\n', at);
            std::size_t field = at;
            for (int k = 0; k < columns; ++k) field = table.find('\t', field) + 1;
            cut += table.substr(at, field - 1 - at) + "|";
            at = end + 1;
        }
        return cut;
    };
    struct Row {
        std::vector<std::string> args;
        int columns;
        std::string rows;
    };
    const std::string byName =
        "name\tgames|Open Game: King's Knight\t2|Open Game\t1|Ponziani\t1|Scotch Game\t1|none\t1|";
    const std::vector<Row> rows = {
        {{"--stats-by", "name"}, 2, byName},
        {{"--stats-by", "name", "--extended-codes"}, 2, byName},
        {{"--stats-by", "name", "--match", "position"}, 2, byName},
        {{"--stats-by", "name", "--variation-tags"},
         2,
         "name\tgames|Open Game\t3|Ponziani\t1|Scotch Game\t1|none\t1|"},
        // Every missing tag filled: such a game carries its line's name, and counts under it.
        {{"--stats-by", "name", "--assign", "fill"},
         2,
         "name\tgames|Caro-Kann: Advance\t2|Scotch Game\t2|Open Game: King's Knight\t1|Ponziani\t1|"},
        {{}, 3, "code\tname\tgames|C44\tOpen Game: King's Knight\t4|A06\t\t1|C20\tOpen Game\t1|"},
        {{"--extended-codes"},
         3,
         "code\tname\tgames|C44\tOpen Game: King's Knight\t2|A06\t\t1|C20\tOpen Game\t1|C44a\tOpen Game: "
         "King's Knight\t1|C44b\tScotch Game\t1|"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"-q", "--master", "names.eco", "--stats", "s.tsv", "-o", "o.pgn"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        args.push_back("kept.pgn");
        std::string label;
        for (const std::string& arg : row.args) label += " " + arg;
        const Ran ran = Run(args);
        ASSERT_EQ(ran.exitCode, 0) << label << ": " << ran.err;
        EXPECT_EQ(firstColumns(ReadFile("s.tsv"), row.columns), row.rows) << label;
    }
    // The name beside the code in JSON.
    ASSERT_EQ(Run({"-q", "--master", "names.eco", "--stats", "s.json", "--stats-format", "json", "-o",
                   "o.pgn", "kept.pgn"})
                  .exitCode,
              0);
    const std::string json = ReadFile("s.json");
    EXPECT_EQ(json.substr(0, json.find(",\"white_wins\"")),
              "[\n{\"code\":\"C44\",\"name\":\"Open Game: King's Knight\",\"games\":4");
    EXPECT_NE(json.find("{\"code\":\"A06\",\"name\":null,\"games\":1,"), std::string::npos);
}

// Over the shared collections, by either list: per name, only games that no line classified (and
// that carry no opening tag) count under none; per code, every code gets a name; both count every
// game once.
TEST_F(ClassifyFeaturesTest, StatisticsOfRealCollectionsLeaveNoKeptCodeUnnamed) {
    if (!fs::exists(kShared / "pgn") || !fs::exists(kShared / "eco")) GTEST_SKIP() << "no shared data";
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(kShared / "pgn")) {
        if (entry.is_regular_file()) inputs.push_back(entry.path().string());
    }
    std::sort(inputs.begin(), inputs.end());
    std::vector<std::string> lichess;
    for (const char letter : std::string("abcde")) {
        lichess.push_back("--master");
        lichess.push_back((kShared / "eco" / (std::string("lichess-") + letter + ".tsv")).string());
    }
    const auto rowsOf = [](const std::string& table) {
        std::vector<std::vector<std::string>> rows;
        std::size_t at = table.find('\n') + 1;  // after the header
        while (at < table.size()) {
            const std::size_t end = table.find('\n', at);
            std::vector<std::string>& row = rows.emplace_back();
            for (std::size_t field = at; field <= end;) {
                const std::size_t tab = std::min(table.find('\t', field), end);
                row.push_back(table.substr(field, tab - field));
                field = tab + 1;
            }
            at = end + 1;
        }
        return rows;
    };
    for (const std::vector<std::string>& index : {std::vector<std::string>{"--match", "position"}, lichess}) {
        const std::string label = index[0] + " " + index[1];
        std::vector<std::string> args = {"-q",         "--report", "r.tsv", "--stats", "n.tsv",
                                         "--stats-by", "name",     "-o",    "o.pgn"};
        args.insert(args.end(), index.begin(), index.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        ASSERT_EQ(Run(args).exitCode, 0) << label;
        const std::vector<std::vector<std::string>> report = rowsOf(ReadFile("r.tsv"));
        std::uint64_t unclassified = 0, keptDiffers = 0;
        for (const std::vector<std::string>& row : report) {
            const std::string& status = row.at(9);
            keptDiffers += status == "kept-differs";
            unclassified +=
                status != "added" && status != "changed" && status != "kept" && status != "kept-differs";
        }
        ASSERT_GT(keptDiffers, 100u) << label;
        std::uint64_t games = 0, none = 0;
        for (const std::vector<std::string>& row : rowsOf(ReadFile("n.tsv"))) {
            games += std::stoull(row.at(1));
            if (row.at(0) == "none") none = std::stoull(row.at(1));
        }
        EXPECT_EQ(games, report.size()) << label;
        EXPECT_LE(none, unclassified) << label;

        args[4] = "s.tsv";
        args[6] = "code";
        ASSERT_EQ(Run(args).exitCode, 0) << label;
        games = 0;
        for (const std::vector<std::string>& row : rowsOf(ReadFile("s.tsv"))) {
            games += std::stoull(row.at(2));
            if (row.at(0) != "none") {
                EXPECT_NE(row.at(1), "") << label << ": " << row.at(0);
            }
        }
        EXPECT_EQ(games, report.size()) << label;
    }
}

TEST_F(ClassifyFeaturesTest, LookUps) {
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    const std::vector<Row> rows = {
        {{"--lookup", "1.Nf3 Nc6 2.e3 e6 3.e4 e5", "--json"},
         0,
         "{\"code\":\"A04\",\"name\":\"Reti\",\"ply\":1,\"moves\":\"1.Nf3\",\"rule\":\"ply\"}\n"
         "{\"code\":\"C44\",\"name\":\"Open Game: King's Knight\",\"ply\":4,\"moves\":\"1.e4 e5 2.Nf3 Nc6\","
         "\"rule\":\"position\"}\n",
         ""},
        {{"--lookup", "1.e4 e5 2.Nf3 Nc6 3.d4 exd4 *", "--match", "position", "--extended-codes"},
         0,
         "code: C44b\nname: Open Game: Scotch, 3...exd4\nply: 6\nmoves: 1.e4 e5 2.Nf3 Nc6 3.d4 exd4\nrule: "
         "position\n",
         ""},
        {{"--lookup-fen", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "--json"},
         0,
         "{\"code\":\"C20\",\"name\":\"Open Game\",\"ply\":2,\"moves\":\"1.e4 e5\",\"rule\":\"position\"}\n",
         ""},
        {{"--lookup", "Nf3 Nc6 e3 e6 e4 e5", "--json"},
         0,
         "{\"code\":\"A04\",\"name\":\"Reti\",\"ply\":1,\"moves\":\"1.Nf3\",\"rule\":\"ply\"}\n"
         "{\"code\":\"C44\",\"name\":\"Open Game: King's Knight\",\"ply\":4,\"moves\":\"1.e4 e5 2.Nf3 Nc6\","
         "\"rule\":\"position\"}\n",
         ""},
        {{"--lookup", "1.Nf3 Nc6 2.e3 e6 3.e4 e5", "--match", "ply", "--json"},
         0,
         "{\"code\":\"A04\",\"name\":\"Reti\",\"ply\":1,\"moves\":\"1.Nf3\",\"rule\":\"ply\"}\n",
         ""},
        {{"--lookup", "e2e4 e7e5 g1f3 b8c6 d2d4 e5d4", "--match", "ply"},
         0,
         "code: C44\nname: Open Game: Scotch, 3...exd4\nply: 6\nmoves: 1.e4 e5 2.Nf3 Nc6 3.d4 exd4\nrule: "
         "ply\n",
         ""},
        {{"--lookup", "g1f3 b8c6 e2e3 e7e6 e3e4 e6e5", "--match", "position"},
         0,
         "code: C44\nname: Open Game: King's Knight\nply: 4\nmoves: 1.e4 e5 2.Nf3 Nc6\nrule: position\n",
         ""},
        {{"--lookup", "1.g4"}, 1, "", "kelmarix-classify: no line of the list list.eco matches the moves\n"},
        {{"--lookup", "1.e4 e5 2.Ke3"}, 1, "", "kelmarix-classify: Bad move: (2.Ke3)\n"},
        {{"--lookup", "e4 e5 Ke3", "--match", "ply"}, 1, "", "kelmarix-classify: Bad move: (2.Ke3)\n"},
        {{"--lookup-fen", "8/8/8/8 w - -"},
         1,
         "",
         "kelmarix-classify: the FEN is not read: the placement does not hold 8 ranks of 8 squares\n"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"--master", "list.eco"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Ran ran = Run(args);
        EXPECT_EQ(ran.exitCode, row.exitCode) << row.args[1];
        EXPECT_EQ(ran.out, row.out) << row.args[1];
        EXPECT_EQ(ran.err, row.err) << row.args[1];
    }
}

// The ply rule takes merged lists, and one list, over the index's lines: the lists are reduced as one
// long list, and standard error tells how many entries were left out (-q keeps quiet).
TEST_F(ClassifyFeaturesTest, PlyRuleReducesListsOverTheLimit) {
    const fs::path scid = "/usr/share/scid/data/scid.eco";
    const fs::path eco = testing::kSharedData / "eco";
    if (!fs::exists(scid) || !fs::exists(eco / "lichess-a.tsv"))
        GTEST_SKIP() << "no scid.eco or shared lists";
    struct Row {
        std::vector<std::string> lists;
        std::string named;  // as the summary names them
    };
    std::vector<std::string> all = {scid.string()};
    std::string named = "the lists " + scid.string();
    for (const char letter : std::string("abcde")) {
        all.push_back((eco / (std::string("lichess-") + letter + ".tsv")).string());
        named += ", " + all.back();
    }
    const std::vector<Row> rows = {{{scid.string()}, "the list " + scid.string()}, {all, named}};
    for (const Row& row : rows) {
        // The entries of the lists merged whole: a later repeat of a line's moves goes.
        std::set<std::string> notations;
        for (const std::string& list : row.lists) {
            for (const MasterLine& line :
                 ImportEcoList(testing::ReadWholeFile(list), std::size_t{1} << 20).entries)
                notations.insert(line.notation);
        }
        ASSERT_GT(notations.size(), 10000u);
        std::vector<std::string> args;
        for (const std::string& list : row.lists) args.insert(args.end(), {"--master", list});
        args.insert(args.end(), {"--match", "ply", "--lookup", "1.d4 Nf6 2.c4 g6"});
        const Ran ran = Run(args);
        EXPECT_EQ(ran.exitCode, 0) << row.named << ": " << ran.err;
        EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')), "code: E60") << row.named;
        const std::uint64_t leftOut = notations.size() - 10000;
        std::string count = std::to_string(leftOut);
        if (leftOut >= 1000) count.insert(count.size() - 3, ",");
        EXPECT_EQ(ran.err, "kelmarix-classify: " + count + " entries of " + row.named +
                               " left out to fit the 10,000 lines of the index\n");
        // The position rule takes every entry: no note, for a look-up or a run over games.
        std::vector<std::string> byPosition = args;
        std::replace(byPosition.begin(), byPosition.end(), std::string("ply"), std::string("position"));
        const Ran looked = Run(byPosition);
        EXPECT_EQ(looked.exitCode, 0) << row.named << ": " << looked.err;
        EXPECT_EQ(looked.err, "") << row.named;
        byPosition.resize(byPosition.size() - 2);
        byPosition.insert(byPosition.end(), {"-o", "out.pgn", "games.pgn"});
        const Ran classified = Run(byPosition);
        EXPECT_EQ(classified.exitCode, 0) << row.named << ": " << classified.err;
        EXPECT_EQ(classified.err.find("left out"), std::string::npos) << row.named << ": " << classified.err;
        args.insert(args.begin(), "-q");
        const Ran quiet = Run(args);
        EXPECT_EQ(quiet.exitCode, 0) << row.named;
        EXPECT_EQ(quiet.err, "") << row.named;
    }
}

TEST_F(ClassifyFeaturesTest, CommandLineHabits) {
    const Ran version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("kelmarix-classify ", 0), 0u);
    // Two lists merged: a later repeat of a line's moves is left out, the first keeps its code.
    WriteFile("more.tsv", "eco\tname\tpgn\nC21\tRepeated\t1. e4 e5\nA00\tGrob\t1. g4\n");
    const Ran merged = Run({"-qj2", "--master", "list.eco", "--master", "more.tsv", "games.pgn"});
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(Tag(merged.out, 3, "ECO"), "C44");
    for (const auto& [moves, code] : {std::pair{"1.e4 e5", "code: C20"}, std::pair{"1.g4 e5", "code: A00"}}) {
        const Ran look =
            Run({"--master", "list.eco", "--master", "more.tsv", "--match", "position", "--lookup", moves});
        EXPECT_EQ(look.out.substr(0, look.out.find('\n')), code) << moves;
    }
    const Ran one = Run({"--master", "list.eco", "-o", "o.pgn", "--select", "C4", "games.pgn"});
    EXPECT_EQ(
        one.err.substr(0, one.err.find('\n')),
        "kelmarix-classify: 5 games: 3 classified, 0 no match, 1 from a set-up position, 1 without moves, "
        "0 variants, 0 errors");
    EXPECT_NE(one.err.find("kelmarix-classify: index: the list list.eco\n"), std::string::npos);

    const std::vector<std::pair<std::vector<std::string>, std::string>> errors = {
        {{"--match", "tree"}, "--match takes ply or position, not tree"},
        {{"--max-plies", "10"}, "--max-plies is for --match position"},
        {{"--match", "position", "--max-plies", "0"},
         "--max-plies takes a number of plies from 1 to 400, not \"0\""},
        {{"--split-by", "letter"}, "--split-by needs --split DIR"},
        {{"--split", "d", "--split-by", "name"}, "--split-by takes code, letter or volume, not name"},
        {{"--select", "C4", "--exclude", "C5"}, "give --select or --exclude once"},
        {{"--select", "C9-C1"}, "--select: the range C9-C1 runs backwards"},
        {{"--select", "foo"},
         "--select: \"foo\" is not a code, a prefix, a range or none (a code is a letter A to E and digits: "
         "C4, "
         "B12, B12a, B90-B99)"},
        {{"--exclude", "B90-B99,c4"},
         "--exclude: \"c4\" is not a code, a prefix, a range or none (a code is a letter A to E and digits: "
         "C4, "
         "B12, B12a, B90-B99)"},
        {{"--stats-format", "json"}, "--stats-by and --stats-format need --stats FILE or --stats-html FILE"},
        {{"--json"}, "--json is for --lookup and --lookup-fen"},
        {{"--report", "x", "--stats", "x"}, "the report and the statistics cannot be the same file"},
        {{"--report-format", "xml"}, "--report-format takes tsv or jsonl, not xml"},
        {{"-qx"}, "unknown option -x"},
    };
    for (const auto& [args, message] : errors) {
        std::vector<std::string> all = {"--master", "list.eco"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("games.pgn");
        const Ran ran = Run(all);
        EXPECT_EQ(ran.exitCode, 1) << message;
        EXPECT_EQ(ran.err, "kelmarix-classify: " + message + " (see --help)\n") << message;
    }
}

}  // namespace
}  // namespace kelmarix
