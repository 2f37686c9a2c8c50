// Opening statistics: the counts of a row, its order, and the table, JSON and page written from them.
#include "stats/OpeningStats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

const std::vector<GameFacts>& SampleGames() {
    static const std::vector<GameFacts> games = {
        {"B12", "Caro-Kann: Advance", "1-0", "2400", "2300", "1990.05.01"},
        {"B12", "Caro-Kann", "1/2-1/2", "2500", "", "1985.??.??"},
        {"B12", "", "0-1", "", "", "????.??.??"},
        {"B12", "Caro-Kann: Advance", "*", "2600", "2200", "2001.01.01"},
        {"C42", "Russian Game", "1-0", "?", "2000", "1851"},
        {"", "Orphan", "0-1", "", "", ""},
        {"C42", "Petrov", "garbage", "-", "-", "18"},
        {"A<&>", "", "1-0", "1", "1", "2020.01.01"},
    };
    return games;
}

std::vector<StatsRow> Sample() {
    OpeningStats stats;
    for (const GameFacts& game : SampleGames()) stats.Add(game);
    return stats.Rows();
}

// The games added in parts, each part's statistics then added to the whole: the rows of the games
// added one by one, wherever the parts are cut.
TEST(OpeningStatsTest, PartsAddUpToTheWhole) {
    const std::vector<GameFacts>& games = SampleGames();
    const std::string expected = StatsTsv(Sample(), StatsKey::Code);
    for (std::size_t cut = 0; cut <= games.size(); ++cut) {
        OpeningStats first;
        OpeningStats second;
        for (std::size_t i = 0; i < games.size(); ++i) (i < cut ? first : second).Add(games[i]);
        OpeningStats whole;
        whole.Add(second);
        whole.Add(first);
        EXPECT_EQ(StatsTsv(whole.Rows(), StatsKey::Code), expected) << "cut at " << cut;
    }
}

TEST(OpeningStatsTest, CountsScoresRatingsAndYearsPerKey) {
    const std::vector<StatsRow> rows = Sample();
    // The lines below index rows 0 to 3, so a wrong size has to stop the test here.
    ASSERT_EQ(rows.size(), 4u);
    const StatsRow& b12 = rows[0];
    EXPECT_EQ(b12.key, "B12");
    EXPECT_EQ(b12.games, 4u);
    EXPECT_EQ(b12.whiteWins, 1u);
    EXPECT_EQ(b12.draws, 1u);
    EXPECT_EQ(b12.blackWins, 1u);
    EXPECT_EQ(b12.unfinished, 1u);
    // One win and one draw make 1.5 points in three finished games, which is 50 percent; the "*"
    // game is left out of the divisor.
    EXPECT_DOUBLE_EQ(*b12.WhiteScore(), 50.0);
    EXPECT_EQ(b12.ratedGames, 2u);  // the games with both ratings
    // The sum is 9500 over four ratings, so 2375. The game with 2500 against an empty rating adds
    // nothing.
    EXPECT_DOUBLE_EQ(*b12.MeanRating(), (2400 + 2300 + 2600 + 2200) / 4.0);
    EXPECT_EQ(b12.firstYear, 1985);
    EXPECT_EQ(b12.lastYear, 2001);

    const StatsRow& c42 = rows[1];
    EXPECT_EQ(c42.key, "C42");
    EXPECT_EQ(c42.unfinished, 1u);
    // The unrecognised result does not count as finished, so one win in one game gives 100.
    EXPECT_DOUBLE_EQ(*c42.WhiteScore(), 100.0);
    EXPECT_FALSE(c42.MeanRating());
    // The other C42 game has the date "18", too short for a year, so 1851 stands alone.
    EXPECT_EQ(c42.firstYear, 1851);
    // Rows of one game are in key order, the games without a code (the empty key) last.
    EXPECT_EQ(rows[2].key, "A<&>");
    // An empty string compares below every other key, so plain key order would put this row before
    // "A<&>".
    EXPECT_EQ(rows[3].key, "");
    EXPECT_FALSE(rows[3].firstYear);
}

TEST(OpeningStatsTest, TableAndJsonCarryTheSameNumbers) {
    const std::vector<StatsRow> rows = Sample();
    // Per code, the name carried most beside the code: of equals the first in byte order.
    EXPECT_EQ(StatsTsv(rows, StatsKey::Code),
              "code\tname\tgames\twhite_wins\tdraws\tblack_wins\tunfinished\twhite_score\tmean_elo\tfirst_"
              "year\tlast_year\n"
              "B12\tCaro-Kann: Advance\t4\t1\t1\t1\t1\t50.0\t2375\t1985\t2001\n"
              "C42\tPetrov\t2\t1\t0\t0\t1\t100.0\t\t1851\t1851\n"
              "A<&>\t\t1\t1\t0\t0\t0\t100.0\t1\t2020\t2020\n"
              "none\tOrphan\t1\t0\t0\t1\t0\t0.0\t\t\t\n");
    const std::string perCode = StatsJson(rows, StatsKey::Code);
    EXPECT_EQ(perCode.substr(0, perCode.find('\n', 2) + 1),
              "[\n{\"code\":\"B12\",\"name\":\"Caro-Kann: Advance\",\"games\":4,\"white_wins\":1,\"draws\":1,"
              "\"black_wins\":1,\"unfinished\":1,\"white_score\":50.0,\"mean_elo\":2375,\"first_year\":1985,"
              "\"last_year\":2001},\n");
    EXPECT_NE(perCode.find("{\"code\":\"A<&>\",\"name\":null,\"games\":1,"), std::string::npos);
    EXPECT_NE(perCode.find("{\"code\":null,\"name\":\"Orphan\",\"games\":1,"), std::string::npos);
    // Per name, the key is the name and no second name follows.
    const std::string json = StatsJson(rows, StatsKey::Name);
    EXPECT_EQ(
        json.substr(0, json.find('\n', 2) + 1),
        "[\n{\"name\":\"B12\",\"games\":4,\"white_wins\":1,\"draws\":1,\"black_wins\":1,\"unfinished\":1,"
        "\"white_score\":50.0,\"mean_elo\":2375,\"first_year\":1985,\"last_year\":2001},\n");
    EXPECT_NE(json.find("{\"name\":null,\"games\":1,"), std::string::npos);
    EXPECT_NE(json.find("\"mean_elo\":null,\"first_year\":null"), std::string::npos);
    EXPECT_EQ(StatsTsv(rows, StatsKey::Name).substr(0, 11), "name\tgames\t");
    EXPECT_EQ(StatsJson({}, StatsKey::Code), "[\n]\n");
}

TEST(OpeningStatsTest, RatingsAndYearsAreReadOnlyWhenWhole) {
    // Blanks around the digits are accepted, but a letter among them or a number as large as
    // 999999 rejects the whole value.
    const std::vector<std::pair<const char*, std::optional<int>>> ratings = {
        {"2450", 2450},      {" 2450 ", 2450},       {"", std::nullopt},      {"?", std::nullopt},
        {"0", std::nullopt}, {"24x0", std::nullopt}, {"999999", std::nullopt}};
    for (const auto& [text, value] : ratings) EXPECT_EQ(ParseRating(text), value) << text;
    const std::vector<std::pair<const char*, std::optional<int>>> years = {
        {"1851.??.??", 1851}, {"2024", 2024}, {"????.??.??", std::nullopt}, {"85", std::nullopt}};
    for (const auto& [text, value] : years) EXPECT_EQ(ParseYear(text), value) << text;
}

// Many rows, per code or per name, so that the chart is cut at its 30, with names that need escaping
// and names as long as the longest of the lists.
std::vector<StatsRow> ManyRows(StatsKey by) {
    OpeningStats stats;
    for (int k = 0; k < 40; ++k) {
        const std::string code = "C" + std::to_string(10 + k) + (k == 3 ? " <Ruy> & \"Lopez\"" : "");
        const std::string name = k % 4 == 0 ? "Queen's Gambit Declined: Semi-Tarrasch, Pillsbury Variation, "
                                              "9...Nxc3 10.bxc3 Qxd4 " +
                                                  std::to_string(k)
                                            : "Ruy Lopez <" + std::to_string(k) + "> & \"Zaitsev\"";
        for (int g = 0; g <= k; ++g) {
            const char* result = g % 3 == 0 ? "1-0" : g % 3 == 1 ? "1/2-1/2" : "0-1";
            stats.Add({by == StatsKey::Code ? code : name, name, result, std::to_string(2000 + g),
                       std::to_string(2100 + k), "1990.01.01"});
        }
    }
    stats.Add({"R\xe9ti", "R\xe9ti Opening", "1-0", "", "", ""});
    return stats.Rows();
}

// The pages per code and per name, named by their key.
const std::vector<std::pair<StatsKey, std::string>> kPages = {{StatsKey::Code, "code"},
                                                              {StatsKey::Name, "name"}};

class StatsPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("kelmarix-stats-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        for (const auto& [key, name] : kPages) {
            const std::vector<StatsRow> rows = ManyRows(key);
            std::ofstream(folder_ / (name + ".tsv"), std::ios::binary) << StatsTsv(rows, key);
            std::ofstream(folder_ / (name + ".html"), std::ios::binary)
                << StatsHtml(rows, key, "Openings of <test>");
        }
    }
    void TearDown() override { fs::remove_all(folder_); }
    static std::string ReadText(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    std::string Browser() const {
        for (const char* name : {"chromium", "chromium-browser"}) {
            if (Have(name)) return name;
        }
        return "";
    }
    // The browser run headless, offline, with a profile of its own, on a page; what it prints goes to
    // the file named output in the folder. As root it runs only without its sandbox.
    std::string BrowserCommand(const std::string& browser, const std::string& what, const fs::path& page,
                               const std::string& output) {
        const fs::path profile = folder_ / ("profile-" + std::to_string(++browserRuns_));
        const std::string sandbox = ::geteuid() == 0 ? " --no-sandbox" : "";
        return browser +
               " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
               " --disable-component-update --disable-sync" +
               sandbox + " --user-data-dir='" + profile.string() + "' --window-size=1000,800 " + what +
               " 'file://" + page.string() + "' > '" + (folder_ / output).string() + "' 2> '" +
               (folder_ / "browser-errors.txt").string() + "'";
    }
    bool Have(const std::string& program) const {
        const std::string found = (folder_ / "found.txt").string();
        return std::system(("command -v " + program + " > '" + found + "' 2>&1").c_str()) == 0;
    }
    fs::path folder_;
    int browserRuns_ = 0;
};

TEST_F(StatsPageTest, ThePageParsesFetchesNothingAndShowsTheNumbersOfTheTable) {
    if (!Have("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string script = std::string(KELMARIX_SOURCE_DIR) + "/stats/tests/check_stats_page.py";
    for (const auto& [key, name] : kPages) {
        const std::string command = "python3 '" + script + "' '" + (folder_ / (name + ".html")).string() +
                                    "' '" + (folder_ / (name + ".tsv")).string() + "' > '" +
                                    (folder_ / "check.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string report = ReadText(folder_ / "check.txt");
        EXPECT_EQ(status, 0) << name << ": " << report;
        EXPECT_EQ(report, "ok: 41 rows, 30 bars\n") << name;
    }
}

TEST_F(StatsPageTest, TheRenderedPageIsNotBlank) {
    const std::string browser = Browser();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed";
    if (!Have("python3")) GTEST_SKIP() << "python3 is not installed";
    const fs::path shot = folder_ / "shot.png";
    const std::string command =
        BrowserCommand(browser, "--screenshot='" + shot.string() + "'", folder_ / "code.html", "browser.txt");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(fs::exists(shot));
    const std::string script = std::string(KELMARIX_SOURCE_DIR) + "/stats/tests/png_colours.py";
    const std::string count =
        "python3 '" + script + "' '" + shot.string() + "' > '" + (folder_ / "colours.txt").string() + "'";
    ASSERT_EQ(std::system(count.c_str()), 0);
    std::ifstream in(folder_ / "colours.txt");
    int colours = 0, dark = 0;
    in >> colours >> dark;
    // The bars alone give the three colours of the results over a white page, the text more.
    EXPECT_GE(colours, 4);
    EXPECT_GT(dark, 1000);  // pixels of the dark bars and the text
}

// Laid out by the browser, no text of the page (the chart's labels of long names above all) is cut
// by the box it is drawn in or pushed off the page.
TEST_F(StatsPageTest, NoTextOfTheRenderedPageIsClipped) {
    const std::string browser = Browser();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed";
    const std::string script = ReadText(fs::path(KELMARIX_SOURCE_DIR) / "stats/tests/find_clipped_text.js");
    ASSERT_FALSE(script.empty());
    for (const auto& [key, name] : kPages) {
        const std::string page = ReadText(folder_ / (name + ".html"));
        const std::size_t end = page.rfind("</body>");
        ASSERT_NE(end, std::string::npos);
        std::ofstream(folder_ / "measured.html", std::ios::binary) << page.substr(0, end) << "<script>\n"
                                                                   << script << "</script>\n"
                                                                   << page.substr(end);
        const std::string command =
            BrowserCommand(browser, "--dump-dom", folder_ / "measured.html", "dom.html");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string dom = ReadText(folder_ / "dom.html");
        // The script's own text holds the mark too: its report is the last.
        const std::string mark = "<pre id=\"clipped\">";
        const std::size_t from = dom.rfind(mark);
        ASSERT_NE(from, std::string::npos) << dom;
        const std::size_t to = dom.find("</pre>", from);
        ASSERT_NE(to, std::string::npos);
        std::istringstream found(dom.substr(from + mark.size(), to - from - mark.size()));
        std::string word;
        std::size_t checked = 0;
        found >> word >> checked;
        EXPECT_EQ(word, "checked") << name;
        // At least the 30 labels and counts of the chart and a cell of each row of the table.
        EXPECT_GE(checked, 2 * kChartRows + 41) << name;
        std::string clipped((std::istreambuf_iterator<char>(found)), {});
        while (!clipped.empty() && (clipped.front() == '\n' || clipped.front() == ' ')) clipped.erase(0, 1);
        EXPECT_EQ(clipped, "") << name << ": text clipped in the page";
    }
}

}  // namespace
}  // namespace kelmarix
