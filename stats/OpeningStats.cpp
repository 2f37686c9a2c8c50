// OpeningStats.cpp
#include "stats/OpeningStats.h"

#include <algorithm>
#include <cstdio>

#include "base/Json.h"

namespace kelmarix {
namespace {

// Stands in for an empty key in the text table and the page. The JSON output writes null instead,
// so a reader there can tell a missing key from a name.
constexpr std::string_view kNoKey = "none";

std::string KeyText(const StatsRow& row) {
    return row.key.empty() ? std::string(kNoKey) : row.key;
}

// A missing value becomes an empty cell, not a zero. The chart also uses this for its coordinates;
// 33.333 with one decimal gives "33.3".
std::string Fixed(std::optional<double> value, int decimals) {
    if (!value) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    return text;
}

std::string Year(std::optional<int> year) {
    return year ? std::to_string(*year) : "";
}

// The text as UTF-8 with the characters that mark up HTML written as references; control
// characters become blanks.
std::string Html(std::string_view text) {
    // Converting first means the loop sees UTF-8 bytes. The bytes of a multi-byte character are
    // all 0x80 or above, match none of the cases and pass through unchanged.
    const std::string plain = ToUtf8(text);
    std::string out;
    for (char c : plain) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // The cast matters where char is signed: a byte of 0x80 or above would be
                // negative, compare below 0x20 and be turned into a blank.
                out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        }
    }
    return out;
}

std::string_view KeyName(StatsKey key) {
    return key == StatsKey::Code ? "code" : "name";
}

std::vector<std::string> Cells(const StatsRow& row, StatsKey key) {
    std::vector<std::string> cells = {KeyText(row)};
    if (key == StatsKey::Code) cells.push_back(row.name);
    for (std::string cell :
         {std::to_string(row.games), std::to_string(row.whiteWins), std::to_string(row.draws),
          std::to_string(row.blackWins), std::to_string(row.unfinished), Fixed(row.WhiteScore(), 1),
          Fixed(row.MeanRating(), 0), Year(row.firstYear), Year(row.lastYear)})
        cells.push_back(std::move(cell));
    return cells;
}

// The columns of the table and the fields of JSON in their order, and the page's headers for them.
struct Column {
    std::string_view field;
    std::string_view header;
};

std::vector<Column> Columns(StatsKey key) {
    std::vector<Column> columns = {{KeyName(key), key == StatsKey::Code ? "Code" : "Name"}};
    if (key == StatsKey::Code) columns.push_back({"name", "Name"});
    for (const Column& column : std::initializer_list<Column>{{"games", "Games"},
                                                              {"white_wins", "White wins"},
                                                              {"draws", "Draws"},
                                                              {"black_wins", "Black wins"},
                                                              {"unfinished", "Unfinished"},
                                                              {"white_score", "White's score (%)"},
                                                              {"mean_elo", "Mean rating"},
                                                              {"first_year", "First year"},
                                                              {"last_year", "Last year"}})
        columns.push_back(column);
    return columns;
}

// The key and a code's name are text, the columns after them numbers.
std::size_t TextColumns(StatsKey key) {
    return key == StatsKey::Code ? 2 : 1;
}

// The label of a row in the page's chart: the key, and beside a code its name.
std::string ChartLabel(const StatsRow& row, StatsKey key) {
    const std::string text = KeyText(row);
    return key == StatsKey::Code && !row.name.empty() ? text + " " + row.name : text;
}

}  // namespace

// The score is White's share in percent, with a draw as half a point and unfinished games left
// out. Five wins, two draws and one loss give 100 * (5 + 1) / 8 = 75. With no finished game there
// is no score, which also avoids dividing by zero.
std::optional<double> StatsRow::WhiteScore() const {
    const std::uint64_t finished = whiteWins + draws + blackWins;
    if (finished == 0) return std::nullopt;
    return 100.0 * (static_cast<double>(whiteWins) + 0.5 * static_cast<double>(draws)) /
           static_cast<double>(finished);
}

// The sum holds two ratings for each rated game, hence the factor of two. One game between 2400
// and 2500 gives 4900 / 2 = 2450.
std::optional<double> StatsRow::MeanRating() const {
    if (ratedGames == 0) return std::nullopt;
    return static_cast<double>(ratingSum) / (2.0 * static_cast<double>(ratedGames));
}

std::optional<int> ParseRating(std::string_view value) {
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    // At most five digits are accepted, so the value cannot pass 99999 and the sum below cannot
    // overflow an int.
    if (value.empty() || value.size() > 5) return std::nullopt;
    int rating = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        rating = 10 * rating + (c - '0');
    }
    // A rating of zero counts as no rating, so it does not pull the mean down.
    return rating > 0 ? std::optional<int>(rating) : std::nullopt;
}

std::optional<int> ParseYear(std::string_view date) {
    if (date.size() < 4) return std::nullopt;
    int year = 0;
    for (char c : date.substr(0, 4)) {
        if (c < '0' || c > '9') return std::nullopt;
        year = 10 * year + (c - '0');
    }
    return year;
}

void OpeningStats::Add(const GameFacts& facts) {
    auto found = rows_.find(facts.key);
    if (found == rows_.end()) {
        found = rows_.emplace(std::string(facts.key), Tally{}).first;
        found->second.row.key = facts.key;
    }
    Tally& tally = found->second;
    StatsRow& row = tally.row;
    if (!facts.name.empty()) {
        auto name = tally.names.find(facts.name);
        if (name == tally.names.end()) name = tally.names.emplace(std::string(facts.name), 0).first;
        ++name->second;
    }
    ++row.games;
    if (facts.result == "1-0") {
        ++row.whiteWins;
    } else if (facts.result == "0-1") {
        ++row.blackWins;
    } else if (facts.result == "1/2-1/2") {
        ++row.draws;
    } else {
        ++row.unfinished;
    }
    const std::optional<int> white = ParseRating(facts.whiteElo), black = ParseRating(facts.blackElo);
    if (white && black) {
        ++row.ratedGames;
        row.ratingSum += static_cast<std::uint64_t>(*white) + static_cast<std::uint64_t>(*black);
    }
    if (const std::optional<int> year = ParseYear(facts.date)) {
        if (!row.firstYear || *year < *row.firstYear) row.firstYear = year;
        if (!row.lastYear || *year > *row.lastYear) row.lastYear = year;
    }
}

void OpeningStats::Add(const OpeningStats& other) {
    for (const auto& [key, fromTally] : other.rows_) {
        Tally& tally = rows_[key];
        for (const auto& [name, games] : fromTally.names) tally.names[name] += games;
        const StatsRow& from = fromTally.row;
        StatsRow& row = tally.row;
        row.key = key;
        row.games += from.games;
        row.whiteWins += from.whiteWins;
        row.draws += from.draws;
        row.blackWins += from.blackWins;
        row.unfinished += from.unfinished;
        row.ratedGames += from.ratedGames;
        row.ratingSum += from.ratingSum;
        if (from.firstYear && (!row.firstYear || *from.firstYear < *row.firstYear))
            row.firstYear = from.firstYear;
        if (from.lastYear && (!row.lastYear || *from.lastYear > *row.lastYear)) row.lastYear = from.lastYear;
    }
}

std::vector<StatsRow> OpeningStats::Rows() const {
    std::vector<StatsRow> rows;
    rows.reserve(rows_.size());
    for (const auto& [key, tally] : rows_) {
        rows.push_back(tally.row);
        // The names in byte order: the first of the most games wins.
        std::uint64_t most = 0;
        for (const auto& [name, games] : tally.names) {
            if (games > most) {
                most = games;
                rows.back().name = name;
            }
        }
    }
    // Most games first; among equals the keys in order, the games without one last.
    std::stable_sort(rows.begin(), rows.end(), [](const StatsRow& a, const StatsRow& b) {
        if (a.games != b.games) return a.games > b.games;
        return !a.key.empty() && b.key.empty();
    });
    return rows;
}

std::string StatsTsv(const std::vector<StatsRow>& rows, StatsKey key) {
    std::string out;
    auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (k > 0) out += '\t';
            // The table is UTF-8, as the page and JSON are; a tab or line end in a name would break it.
            for (char c : ToUtf8(cells[k])) out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        }
        out += '\n';
    };
    std::vector<std::string> header;
    for (const Column& column : Columns(key)) header.emplace_back(column.field);
    line(header);
    for (const StatsRow& row : rows) line(Cells(row, key));
    return out;
}

std::string StatsJson(const std::vector<StatsRow>& rows, StatsKey key) {
    const std::vector<Column> columns = Columns(key);
    std::string out = "[";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const StatsRow& row = rows[k];
        std::vector<std::string> cells = Cells(row, key);
        cells[0] = row.key;  // null rather than "none"
        JsonObject object;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (cells[c].empty()) {
                object.AddRaw(columns[c].field, "null");
            } else if (c < TextColumns(key)) {
                object.Add(columns[c].field, cells[c]);
            } else {
                object.AddRaw(columns[c].field, cells[c]);
            }
        }
        out += k == 0 ? "\n" : ",\n";
        out += object.Text();
    }
    return out + "\n]\n";
}

std::string StatsHtml(const std::vector<StatsRow>& rows, StatsKey key, std::string_view title) {
    std::string out;
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" + Html(title) +
           "</title>\n";
    out +=
        "<style>\n"
        "body { font-family: sans-serif; margin: 2em; color: #222; background: #fff; }\n"
        "table { border-collapse: collapse; }\n"
        "th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; }\n"
        "td.n { text-align: right; }\n"
        "th { background: #eee; }\n"
        "table.chart th, table.chart td { border: none; background: none; padding: 0.1em 0.4em; }\n"
        "table.chart th { font-weight: normal; font-size: 0.9em; text-align: right; }\n"
        "table.chart svg { display: block; }\n"
        ".white { fill: #e8e0c8; stroke: #555; } .draw { fill: #9a9a9a; } .black { fill: #303030; }\n"
        "</style>\n</head>\n<body>\n<h1>" +
        Html(title) + "</h1>\n";

    // The chart: one row a table row, so that the page lays out its whole label; the bar's length is
    // the games, split into White wins, draws, Black wins.
    const std::size_t charted = std::min(rows.size(), kChartRows);
    std::uint64_t most = 1;
    for (std::size_t k = 0; k < charted; ++k) most = std::max(most, rows[k].games);
    const int barWidth = 480, barHeight = 14;
    out += "<table class=\"chart\" aria-label=\"games by result\">\n";
    for (std::size_t k = 0; k < charted; ++k) {
        const StatsRow& row = rows[k];
        out += "<tr><th scope=\"row\">" + Html(ChartLabel(row, key)) +
               "</th><td><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(barWidth) +
               "\" height=\"" + std::to_string(barHeight) + "\">";
        double x = 0;
        const std::pair<std::uint64_t, const char*> parts[] = {
            {row.whiteWins, "white"}, {row.draws, "draw"}, {row.blackWins, "black"}};
        for (const auto& [count, kind] : parts) {
            const double width =
                static_cast<double>(barWidth) * static_cast<double>(count) / static_cast<double>(most);
            out += "<rect class=\"" + std::string(kind) + "\" x=\"" + Fixed(x, 1) + "\" y=\"0\" width=\"" +
                   Fixed(width, 1) + "\" height=\"" + std::to_string(barHeight) + "\"><title>" +
                   Html(KeyText(row)) + " " + kind + ": " + std::to_string(count) + "</title></rect>";
            x += width;
        }
        out += "</svg></td><td class=\"n\">" + std::to_string(row.games) + "</td></tr>\n";
    }
    out += "</table>\n<p>light: White wins, grey: draws, dark: Black wins</p>\n";

    out += "<table id=\"stats\">\n<tr>";
    for (const Column& column : Columns(key)) out += "<th>" + Html(column.header) + "</th>";
    out += "</tr>\n";
    for (const StatsRow& row : rows) {
        out += "<tr>";
        const std::vector<std::string> cells = Cells(row, key);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            out += k < TextColumns(key) ? "<td>" : "<td class=\"n\">";
            out += Html(cells[k]) + "</td>";
        }
        out += "</tr>\n";
    }
    out += "</table>\n</body>\n</html>\n";
    return out;
}

}  // namespace kelmarix
