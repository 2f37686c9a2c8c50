// OpeningStats.h
// Opening statistics over classified games: one row per code (or per opening name) with the games,
// the results, White's score, the mean rating of the players and the first and last year, sorted by
// the number of games; a row per code also names the code by the name most of its games carry.
// Written as a tab-separated table, as JSON, or as one self-contained HTML page (its own style, no
// script, nothing fetched) with the table and a chart of the most played rows, one SVG bar a row
// split into White wins, draws and Black wins beside the row's whole name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmarix {

inline constexpr std::size_t kChartRows = 30;  // rows drawn in the page's chart

// What a row stands for: a code, or an opening name.
enum class StatsKey { Code, Name };

// What a game contributes, read from its tags; the texts stay the caller's.
struct GameFacts {
    std::string_view key;     // the code or the name; empty when the game has none
    std::string_view name;    // the opening name beside a code; empty when it has none
    std::string_view result;  // the Result tag's value
    std::string_view whiteElo;
    std::string_view blackElo;
    std::string_view date;  // the Date tag's value ("1851.??.??")
};

struct StatsRow {
    std::string key;
    // Per code, the name carried by most of the row's games (of equals, the first in byte order);
    // empty when none carries one, and per name.
    std::string name;
    std::uint64_t games = 0;
    std::uint64_t whiteWins = 0;
    std::uint64_t draws = 0;
    std::uint64_t blackWins = 0;
    std::uint64_t unfinished = 0;  // "*", or a result that is none of the three
    std::uint64_t ratedGames = 0;  // games with both ratings
    std::uint64_t ratingSum = 0;   // of both ratings over those games
    std::optional<int> firstYear;
    std::optional<int> lastYear;

    // White's score in percent over the finished games (a draw counts half); none without one.
    std::optional<double> WhiteScore() const;
    // The mean of both players' ratings over the rated games; none without one.
    std::optional<double> MeanRating() const;
};

// A rating of digits, above zero; none otherwise ("", "?", "-").
std::optional<int> ParseRating(std::string_view value);
// The year of a PGN date: its first four characters when they are digits.
std::optional<int> ParseYear(std::string_view date);

class OpeningStats {
  public:
    void Add(const GameFacts& facts);
    // The rows of other added to these, as if its games had been added here.
    void Add(const OpeningStats& other);
    // The rows sorted by games (most first), then by key, the games without a key last.
    std::vector<StatsRow> Rows() const;

  private:
    struct Tally {
        StatsRow row;
        std::map<std::string, std::uint64_t, std::less<>> names;  // games per name carried
    };
    std::map<std::string, Tally, std::less<>> rows_;
};

// The first column is the key ("code" or "name"); a row of games without a key reads "none". Rows
// per code have the column "name" beside the code.
std::string StatsTsv(const std::vector<StatsRow>& rows, StatsKey key);
std::string StatsJson(const std::vector<StatsRow>& rows, StatsKey key);
// The page's headers are words ("White wins"), its chart labels the whole key and name.
std::string StatsHtml(const std::vector<StatsRow>& rows, StatsKey key, std::string_view title);

}  // namespace kelmarix
