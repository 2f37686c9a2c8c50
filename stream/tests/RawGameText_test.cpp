// RawGameText_test.cpp
// A game's text built from its bytes as the game file reader builds it, with the byte range of each
// line.
#include "stream/RawGameText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/MiscUnit.h"
#include "pgn/GameFile.h"

namespace kelmarix {
namespace {

struct Built {
    std::string text;
    std::vector<RawLine> lines;
    int terminatorLength = 0;
};

// The reader's rule step by step: lines split at LF, CR LF or CR, each tidied, empty ones left out,
// each closed up, joined by carriage returns, one after the last line unless the game is terminated
// (its terminator is read from the tidied last line).
Built ByTheRule(std::string_view raw, bool terminated) {
    Built built;
    std::size_t at = raw.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    std::string last;
    while (at < raw.size()) {
        RawLine range{at, at, at, 0};
        while (range.contentEnd < raw.size() && raw[range.contentEnd] != '\n' &&
               raw[range.contentEnd] != '\r')
            ++range.contentEnd;
        range.end = range.contentEnd;
        if (range.end < raw.size()) {
            range.end += raw.compare(range.end, 2, "\r\n") == 0 ? 2 : 1;
        }
        at = range.end;
        std::string line(raw.substr(range.start, range.contentEnd - range.start));
        TidyText(line);
        if (line.empty()) continue;
        if (!built.lines.empty()) built.text += '\r';
        range.textStart = built.text.size();
        last = line;
        CloseUpGameLine(line);
        built.text += line;
        built.lines.push_back(range);
    }
    if (built.lines.empty()) return built;
    if (terminated) {
        IsTerminatorLine(last, built.terminatorLength);
    } else {
        built.text += '\r';
    }
    return built;
}

void ExpectBuiltByTheRule(std::string_view raw, bool terminated, const std::string& name) {
    Built built;
    BuildGameText(raw, terminated, built.text, built.lines, built.terminatorLength);
    const Built expected = ByTheRule(raw, terminated);
    EXPECT_EQ(built.text, expected.text) << name;
    EXPECT_EQ(built.terminatorLength, expected.terminatorLength) << name;
    ASSERT_EQ(built.lines.size(), expected.lines.size()) << name;
    for (std::size_t k = 0; k < built.lines.size(); ++k) {
        EXPECT_EQ(built.lines[k].start, expected.lines[k].start) << name << " line " << k;
        EXPECT_EQ(built.lines[k].contentEnd, expected.lines[k].contentEnd) << name << " line " << k;
        EXPECT_EQ(built.lines[k].end, expected.lines[k].end) << name << " line " << k;
        EXPECT_EQ(built.lines[k].textStart, expected.lines[k].textStart) << name << " line " << k;
    }
}

// The game text of a terminated piece built in the place of its bytes is the text built from them,
// and the bytes come back from it in the same buffer.
void ExpectBuiltInPlace(std::string_view raw, const std::string& name) {
    std::string text;
    int terminatorLength = 0;
    BuildGameText(raw, true, text, terminatorLength);
    std::string bytes(raw);
    const char* const buffer = bytes.data();
    BytesNotes notes;
    int inPlaceLength = -1;
    ASSERT_TRUE(BuildGameTextInPlace(bytes, notes, inPlaceLength, std::string::npos)) << name;
    EXPECT_EQ(bytes, text) << name;
    EXPECT_EQ(inPlaceLength, terminatorLength) << name;
    RestoreBytes(bytes, notes);
    EXPECT_EQ(bytes, raw) << name;
    EXPECT_EQ(bytes.data(), buffer) << name;
}

TEST(RawGameText, BuildsTheReadersForm) {
    struct Row {
        const char* name;
        std::string raw;
        bool terminated;
        std::string text;
        int terminatorLength;
    };
    const std::vector<Row> rows = {
        {"tags and moves", "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n", true,
         "[Event \"x\"]\r[Result \"1-0\"]\r1.e4 e5 2.Nf3 1-0", 3},
        {"blanks before the terminator", "[Result \"0-1\"]\n\n1.d4 Nf6 30.Rae1 Nxe1  0-1\n\n", true,
         "[Result \"0-1\"]\r1.d4 Nf6 30.Rae1 Nxe1 0-1", 3},
        {"CR line ends only", "[Event \"x\"]\r\r1.e4 e5\r*\r", true, "[Event \"x\"]\r1.e4 e5\r*", 1},
        {"CR LF line ends", "[Event \"x\"]\r\n\r\n1.e4\r\ne5 1/2-1/2\r\n", true,
         "[Event \"x\"]\r1.e4\re5 1/2-1/2", 7},
        {"LF CR is two line ends", "[Event \"x\"]\n\r1.e4 *\n\r", true, "[Event \"x\"]\r1.e4 *", 1},
        {"a byte-order mark", "\xEF\xBB\xBF[Event \"x\"]\n1.e4 *\n", true, "[Event \"x\"]\r1.e4 *", 1},
        {"not terminated: a carriage return after the last line", "[Event \"x\"]\n1.e4 e5", false,
         "[Event \"x\"]\r1.e4 e5\r", 0},
        {"the terminator read before closing up", "[Event \"x\"]\n1.e4 e5 . 1-0\n", true,
         "[Event \"x\"]\r1.e4 e5.1-0", 3},
        {"blank lines of tabs", "\t\n[Event \"x\"]\n \t \n1.e4\t e5 \t*\t\n", true,
         "[Event \"x\"]\r1.e4 e5 *", 1},
        {"nothing but blanks", " \n\t\r\n", true, "", 0},
        {"nothing", "", true, "", 0},
    };
    for (const Row& row : rows) {
        Built built;
        BuildGameText(row.raw, row.terminated, built.text, built.lines, built.terminatorLength);
        EXPECT_EQ(built.text, row.text) << row.name;
        EXPECT_EQ(built.terminatorLength, row.terminatorLength) << row.name;
        ExpectBuiltByTheRule(row.raw, row.terminated, row.name);
        if (row.terminated) ExpectBuiltInPlace(row.raw, row.name);
    }
}

// Built in place: lines in their form or not, of blanks only, with each kind of line end, the first
// line's or another, the last line without one.
TEST(RawGameText, BuiltInPlaceGivesTheBytesBack) {
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"every line in its form, LF", "[Event \"x\"]\n[Result \"1-0\"]\n1.e4 e5 {a\ncomment} 2.Nf3 1-0\n"},
        {"CR LF, an empty line, blanks before the terminator",
         "[Event \"x\"]\r\n\r\n1.e4 e5\r\n2.Nf3 Nc6   1-0  \r\n"},
        {"line ends other than the first line's", "[Event \"x\"]\r\n[Site \"y\"]\n1.e4\re5\n\r2.Nf3 1-0"},
        {"lines out of their form", "  [Event   \"x . y\"]\t\n\t1. e4\t e5 .  2 .Nf3\n  \t \n1-0\t\n"},
        {"a byte-order mark and zero bytes",
         std::string("\xEF\xBB\xBF[Event \"x\"]\n1.e4 ") + '\0' + " e5 1-0\n"},
        {"blank lines only", " \n\t\r\n\r\n"},
        {"one line without a line end", "1.e4 e5 1/2-1/2"},
        {"a long line out of its form among lines in it",
         "[Event \"x\"]\n1.e4 {" + std::string(5000, 'w') + "  . " + std::string(3000, 'v') + "}\n1-0\n"},
    };
    for (const auto& [name, raw] : rows) ExpectBuiltInPlace(raw, name);
}

// Lines to be noted make the notes take room: over the limit, the bytes are left as they are.
TEST(RawGameText, NotBuiltInPlaceWhenTheNotesTakeTooMuch) {
    const std::string inForm = "[Event \"x\"]\n1.e4 e5 1-0\n";
    const std::string outOfForm = "[Event \"x\"]\n1. e4  e5 1-0\n";
    BytesNotes notes;
    int terminatorLength = 0;
    std::string bytes = outOfForm;
    EXPECT_FALSE(BuildGameTextInPlace(bytes, notes, terminatorLength, sizeof(BytesNotes::Line)));
    EXPECT_EQ(bytes, outOfForm);
    EXPECT_TRUE(BuildGameTextInPlace(bytes, notes, terminatorLength, 2 * sizeof(BytesNotes::Line)));
    EXPECT_EQ(bytes, "[Event \"x\"]\r1.e4 e5 1-0");
    bytes = inForm;
    EXPECT_TRUE(BuildGameTextInPlace(bytes, notes, terminatorLength, 0));
    EXPECT_TRUE(notes.lines.empty());
    RestoreBytes(bytes, notes);
    EXPECT_EQ(bytes, inForm);
}

TEST(RawGameText, RandomGamesFollowTheRule) {
    const std::vector<std::string> pieces = {"[Event \"St. Petersburg\"]",
                                             "[Site  \"a . b\"]",
                                             "1. e4 e5",
                                             "2.Nf3 Nc6 3.Bb5",
                                             "{a comment. more}",
                                             "  ",
                                             "\t",
                                             " . ",
                                             "1-0",
                                             "0-1",
                                             "*",
                                             "\n",
                                             "\r\n",
                                             "\r",
                                             "\n\n",
                                             std::string(1, '\0'),
                                             "1.d4 Nf6 2.c4 e6 3.Nf3 d5 4.Nc3 c6 5.e3 Nbd7"};
    std::mt19937 random(1225);
    for (int trial = 0; trial < 5000; ++trial) {
        std::string raw = random() % 8 == 0 ? std::string(kByteOrderMark) : std::string();
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) raw += pieces[random() % pieces.size()];
        const bool terminated = random() % 4 != 0;
        ExpectBuiltByTheRule(raw, terminated, "random game " + std::to_string(trial));
        if (terminated) ExpectBuiltInPlace(raw, "random game " + std::to_string(trial));
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace kelmarix
