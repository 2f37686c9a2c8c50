// Text helpers: tidying, words, replacement, masks, number formats.
#include "base/MiscUnit.h"
#include "console/ConsoleHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

// The three routines must agree on one table: IsTidy tests, TidyText changes its argument and
// Tidied returns the result. Tabs count as blanks, runs shrink to one blank and both ends are
// stripped. The empty text is tidy, while a text of blanks alone is not and becomes empty.
TEST(TidyText, Table) {
    struct Row {
        std::string in, expected;
        bool wasTidy;
    };
    const std::vector<Row> rows = {
        {"\t  abc\tdef ", "abc def", false},
        {"", "", true},
        {"abc def", "abc def", true},
        {"   ", "", false},
        {"\t", "", false},
        {"a  b   c", "a b c", false},
        {" a", "a", false},
        {"a\t\t b", "a b", false},
        {"\xe9t\xe9  x", "\xe9t\xe9 x", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsTidy(row.in), row.wasTidy) << "IsTidy of [" << row.in << "]";
        std::string s = row.in;
        TidyText(s);
        EXPECT_EQ(s, row.expected) << "TidyText of [" << row.in << "]";
        EXPECT_EQ(Tidied(row.in), row.expected) << "Tidied of [" << row.in << "]";
        // Tidying must reach a state that IsTidy accepts, so a second pass would have nothing left
        // to do.
        EXPECT_TRUE(IsTidy(s)) << "result of [" << row.in << "]";
    }
}

// Only the blank character is trimmed, and a tab stops the trimming. " \ta" therefore loses its
// blank on the left but keeps the tab, and "\t a \t" is unchanged from either side.
TEST(TrimBlanks, LeavesTabs) {
    struct Row {
        std::string in, left, right;
    };
    const std::vector<Row> rows = {
        {"  ab  ", "ab  ", "  ab"}, {"    ", "", ""}, {"\t a \t", "\t a \t", "\t a \t"},
        {" \ta", "\ta", " \ta"},    {"", "", ""},
    };
    for (const Row& row : rows) {
        std::string l = row.in, r = row.in;
        TrimLeftBlanks(l);
        TrimRightBlanks(r);
        EXPECT_EQ(l, row.left) << "left of [" << row.in << "]";
        EXPECT_EQ(r, row.right) << "right of [" << row.in << "]";
    }
}

// Words are separated by runs of blanks or tabs and numbered from 1, so element i of the expected
// list is word i + 1. Word 0 and the word after the last give an empty text, not an error.
TEST(Words, CountAndPick) {
    struct Row {
        std::string in;
        int count;
        std::vector<std::string> words;
    };
    const std::vector<Row> rows = {
        {"", 0, {}},
        {"     ", 0, {}},
        {" abc  def", 2, {"abc", "def"}},
        {"one", 1, {"one"}},
        {"\ta\tb  c ", 3, {"a", "b", "c"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WordCount(row.in), row.count) << "[" << row.in << "]";
        for (std::size_t i = 0; i < row.words.size(); ++i) {
            EXPECT_EQ(WordAt(row.in, static_cast<int>(i) + 1), row.words[i])
                << "[" << row.in << "] word " << i + 1;
        }
        EXPECT_EQ(WordAt(row.in, row.count + 1), "") << "[" << row.in << "] past the last word";
        EXPECT_EQ(WordAt(row.in, 0), "") << "[" << row.in << "] word 0";
    }
    const std::string s = " abc  def";
    WordCount(s);
    // Counting must not tidy the caller's text: the leading blank and the double blank are still
    // there.
    EXPECT_EQ(s, " abc  def");
}

// Positions count from 1 and the start itself is included: in "abcb" a search for 'b' from 3 or
// from 4 finds 4. A start of 0 or past the end gives -1, even when the character occurs in the
// text.
TEST(CharPosFrom, Table) {
    struct Row {
        char c;
        int start;
        std::string s;
        int expected;
    };
    const std::vector<Row> rows = {
        {'b', 1, "abcb", 2},  {'b', 3, "abcb", 4}, {'b', 4, "abcb", 4},  {'b', 5, "abcb", -1},
        {'b', 0, "abcb", -1}, {'b', 1, "", -1},    {'z', 1, "abcb", -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CharPosFrom(row.c, row.start, row.s), row.expected)
            << row.c << " from " << row.start << " in [" << row.s << "]";
    }
}

TEST(SmallTextRoutines, CountUpperDigitsPrefix) {
    EXPECT_EQ(CountChar('a', "banana"), 3);
    EXPECT_EQ(CountChar('x', ""), 0);

    // Only a to z are raised. The byte \xe9 and the brace, which directly follows z in ASCII, stay
    // as they are.
    std::string s = "e4 Nf3 \xe9z{}";
    UpperAscii(s);
    EXPECT_EQ(s, "E4 NF3 \xe9Z{}");

    EXPECT_TRUE(AllDigits("0123456789"));
    // An empty text does not count as all digits, and a sign is not a digit, so a negative number
    // fails as well.
    EXPECT_FALSE(AllDigits(""));
    EXPECT_FALSE(AllDigits("12a"));
    EXPECT_FALSE(AllDigits("-1"));

    // The prefix is the first argument. Unlike the standard starts_with, an empty prefix gives
    // false.
    EXPECT_TRUE(StartsWith("[Ev", "[Event \"x\"]"));
    EXPECT_FALSE(StartsWith("", "abc"));
    EXPECT_FALSE(StartsWith("abcd", "abc"));
    // The prefix is cut to 31 characters before the test.
    EXPECT_TRUE(StartsWith(std::string(31, 'a') + "b", std::string(31, 'a') + "c"));
}

// The result tells whether anything changed. Runs of blanks shrink to one, but the ends are not
// trimmed, so "  x  " keeps a blank on each side. Tabs are left alone, even two in a row.
TEST(CollapseBlanks, Table) {
    struct Row {
        std::string in, expected;
        bool changed;
    };
    const std::vector<Row> rows = {
        {"a b c", "a b c", false},
        {std::string(100, ' '), " ", true},
        {"a" + std::string(33, ' ') + "b" + std::string(9, ' ') + "c  d", "a b c d", true},
        {"\t\ta", "\t\ta", false},
        {"  x  ", " x ", true},
        {"", "", false},
    };
    for (const Row& row : rows) {
        std::string s = row.in;
        EXPECT_EQ(CollapseBlanks(s), row.changed) << "[" << row.in << "]";
        EXPECT_EQ(s, row.expected) << "[" << row.in << "]";
    }
}

TEST(CleanUpper, TabsTrimCollapseUpper) {
    std::string s = "\t  b12  sicilian\tdefence  ";
    CleanUpper(s);
    // The tab between the words has to become a blank. If it were dropped, the two words would
    // join; if it were kept, it would remain in the result.
    EXPECT_EQ(s, "B12 SICILIAN DEFENCE");
}

// Text stops growing at 255 characters without any error. With 250 present, only "abcde" of the
// eight new characters fits, and later additions are dropped, so the last character stays 'e'.
TEST(AppendText, KeepsTo255) {
    std::string s(250, 'x');
    AppendText(s, "abcdefgh");
    EXPECT_EQ(s, std::string(250, 'x') + "abcde");
    AppendText(s, "z");
    EXPECT_EQ(s.size(), kMaxText);
    AppendChar(s, 'z');
    EXPECT_EQ(s.back(), 'e');

    std::string t = "ab";
    AppendChar(t, 'c');
    AppendText(t, "de");
    EXPECT_EQ(t, "abcde");
}

// The arguments are replacement, pattern and text, and only the first occurrence changes. Growth
// past 255 is cut at the end: 253 letters and "q" make 254, and putting "xyz" for "q" would make
// 256, so the final "z" is lost.
TEST(ReplaceFirst, Table) {
    // A text already at the limit has rules of its own. If the replacement begins with the
    // pattern, the call returns false and overwrites the text with an error mark, so false does
    // not always mean that the text is unchanged.
    const std::string full(kMaxText, 'a');
    struct Row {
        std::string name, r, p, s;
        bool result;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"absent pattern", "x", "zz", "abc", false, "abc"},
        {"empty pattern", "x", "", "abc", false, "abc"},
        {"one character over one", "x", "b", "abcb", true, "axcb"},
        {"longer replacement", "xyz", "b", "abcb", true, "axyzcb"},
        {"shorter replacement", " ", " : ", "2 : New.txt", true, "2 New.txt"},
        {"deletion", "", "bc", "abcd", true, "ad"},
        {"full text, replacement begins with pattern", "ab", "a", full, false, "***programmer error***"},
        {"full text, equal length begins with pattern", "aa", "aa", full, false, "***programmer error***"},
        {"full text, other replacement is cut", "bb", "a", full, true, "bb" + std::string(kMaxText - 2, 'a')},
        {"full text, one character over one", "b", "a", full, true, "b" + std::string(kMaxText - 1, 'a')},
        {"growth cut at 255", "xyz", "q", std::string(253, 'a') + "q", true, std::string(253, 'a') + "xy"},
    };
    for (const Row& row : rows) {
        std::string s = row.s;
        EXPECT_EQ(ReplaceFirst(row.r, row.p, s), row.result) << row.name;
        EXPECT_EQ(s, row.expected) << row.name;
    }
}

TEST(MatchMask, Table) {
    struct Row {
        std::string sample, mask, s;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"A00", "ANN", "B12", true},
        {"A00", "ANN", "b12", false},
        {"A00", "ANN", "B1", false},
        {"A00", "ANN", "B12 extra", true},
        {"A00", "AN", "B12", false},
        {"1995.??.??", "nnnneeeeee", "2003.??.??", true},
        {"1995.??.??", "nnnneeeeee", "2003.05.??", false},
        {"xx", "aa", "ab", true},
        {"xx", "aa", "aB", false},
        {"xxx", "XxX", "a9Z", true},
        {"xxx", "XxX", "a-Z", false},
        {"...", "???", "\t\xe9 ", true},
        {"", "", "", true},
        {"", "", "anything", true},
        // Sample and mask are cut to 31 characters: the bad letter past the cut is never looked at.
        {std::string(31, 'x') + "y", std::string(31, 'e') + "Z", std::string(31, 'x'), true},
    };
    ScriptedConsole console;
    for (const Row& row : rows) {
        EXPECT_EQ(MatchMask(console, row.sample, row.mask, row.s), row.expected)
            << row.sample << " / " << row.mask << " against [" << row.s << "]";
        EXPECT_EQ(MatchMaskValue(row.sample, row.mask, row.s), row.expected ? MaskMatch::Yes : MaskMatch::No)
            << row.sample << " / " << row.mask << " against [" << row.s << "]";
    }
    // One console serves all rows, so an empty transcript shows that neither a match nor a
    // mismatch writes anything.
    EXPECT_EQ(console.Transcript(), "");
}

TEST(MatchMask, BadMaskLetterTerminates) {
    // The empty line answers the halt question of Terminate, which makes the exit code 0. Typed
    // text would lead to the error box and its own code.
    ScriptedConsole console({""});
    try {
        MatchMask(console, "A0", "AZ", "B1");
        FAIL() << "a bad mask letter returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
    EXPECT_NE(console.Transcript().find("Terminating Error: Logic 2337 bad mask\n"), std::string::npos)
        << console.Transcript();
    // Without a console the bad letter is a value: on a match up to it, and on a mismatch before it.
    EXPECT_EQ(MatchMaskValue("A0", "AZ", "B1"), MaskMatch::BadMask);
    // The check goes from left to right and stops at the first mismatch. Here 'b' already fails
    // the A, so the Z behind it is not reached.
    EXPECT_EQ(MatchMaskValue("A0", "AZ", "b1"), MaskMatch::No);
}

// RepeatChar gives at least one character, even for zero or a negative count, and at most 255.
// SetLengthFill has the same upper limit, but it does accept a length of zero and then empties the
// text.
TEST(RepeatAndSetLength, Limits) {
    EXPECT_EQ(RepeatChar('-', 3), "---");
    EXPECT_EQ(RepeatChar('-', 0), "-");
    EXPECT_EQ(RepeatChar('-', -5), "-");
    EXPECT_EQ(RepeatChar('-', 1000), std::string(kMaxText, '-'));

    struct Row {
        std::string s;
        int n;
        char fill;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"abc", 5, ' ', "abc  "},
        {"abc", 2, ' ', "ab"},
        {"abc", 6, '*', "abc***"},
        {"abc", 0, ' ', ""},
        {"", 300, '.', std::string(kMaxText, '.')},
    };
    for (const Row& row : rows) {
        std::string s = row.s;
        SetLengthFill(s, row.n, row.fill);
        EXPECT_EQ(s, row.expected) << "[" << row.s << "] to " << row.n;
    }
    std::string s = "ab";
    // Without a third argument the fill is a blank.
    SetLengthFill(s, 4);
    EXPECT_EQ(s, "ab  ");
}

// Zero stands both for the number 0 and for anything unreadable, so a caller can't tell them apart
// by the result. The whole text must be the number: one blank at either end is enough to fail.
// Values just outside the 32-bit range give 0 instead of wrapping or stopping at the limit.
TEST(ToIntOrZero, Table) {
    struct Row {
        std::string s;
        int32_t expected;
    };
    const std::vector<Row> rows = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
        {"", 0},
        {"-", 0},
        {"12a", 0},
        {" 12", 0},
        {"12 ", 0},
        {"1.5", 0},
    };
    for (const Row& row : rows) EXPECT_EQ(ToIntOrZero(row.s), row.expected) << "[" << row.s << "]";
}

// The sign counts towards the width, and zeros go between it and the digits: -42 at width 4 is
// "-042". A number that does not fit becomes asterisks over the full width, so columns keep their
// place. For -32768 the magnitude is itself beyond the 16-bit range, which makes it the edge case
// for the digits.
TEST(ZeroFillNumber, Table) {
    struct Row {
        int16_t v;
        int width;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {42, 4, "0042"},
        {999, 4, "0999"},
        {5010, 4, "5010"},
        {10000, 4, "****"},
        {32767, 4, "****"},
        {0, 3, "000"},
        {-42, 5, "-0042"},
        {-42, 4, "-042"},
        {-42, 3, "-42"},
        {-42, 2, "**"},
        {-1000, 4, "****"},
        {-32768, 6, "-32768"},
        {-32768, 7, "-032768"},
        {7, 1, "7"},
        {12, 1, "*"},
        {12345, 20, "00000000000000012345"},
        {1, 0, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZeroFillNumber(row.v, row.width), row.expected) << row.v << " at width " << row.width;
    }
}

TEST(ZText, TidySliceAndCopy) {
    // Such a text ends at its first zero byte. Tidying also removes that byte and what follows,
    // since the result compares equal to three characters.
    std::string z = std::string("  a\t\tb  ") + '\0' + "rest";
    TidyZText(z);
    EXPECT_EQ(z, "a b");

    const std::string game = std::string("1.e4 e5 2.Nf3") + '\0' + "junk";
    // Both ends of a slice are counted from 0 and included, so 5 to 6 is "e5". An end past the
    // text stops at the zero byte, and a start past it gives an empty text.
    EXPECT_EQ(SliceZText(game, 0, 3), "1.e4");
    EXPECT_EQ(SliceZText(game, 5, 6), "e5");
    EXPECT_EQ(SliceZText(game, 8, 100), "2.Nf3");
    EXPECT_EQ(SliceZText(game, 4, 3), "");
    EXPECT_EQ(SliceZText(game, 20, 30), "");
    EXPECT_EQ(SliceZText(std::string(600, 'x'), 0, 599), std::string(kMaxText, 'x'));

    // Here the second argument is a number of characters, not a last position, so 4 yields what
    // the slice from 0 to 3 yields.
    EXPECT_EQ(ZTextToText(game, 4), "1.e4");
    EXPECT_EQ(ZTextToText(game, 100), "1.e4 e5 2.Nf3");
    EXPECT_EQ(ZTextToText(game, 0), "");
    EXPECT_EQ(ZTextToText(std::string(600, 'x'), 500), std::string(kMaxText, 'x'));
}

TEST(ReplaceInZText, InPlaceAndThroughSecondBuffer) {
    ScriptedConsole console;
    std::string z = "[ECO \"A00\"]\r[Opening \"x\"]";
    // A replacement no longer than its pattern needs no second buffer, and neither does a pattern
    // that is absent.
    EXPECT_TRUE(ReplaceInZText(console, "B", "A00", z, nullptr));
    EXPECT_EQ(z, "[ECO \"B\"]\r[Opening \"x\"]");
    EXPECT_FALSE(ReplaceInZText(console, "C", "zzz", z, nullptr));

    std::string second;
    // "Sicilian" is longer than "x", so a second buffer has to be passed. The result still arrives
    // in z.
    EXPECT_TRUE(ReplaceInZText(console, "Sicilian", "x", z, &second));
    EXPECT_EQ(z, "[ECO \"B\"]\r[Opening \"Sicilian\"]");

    // Anything after the zero byte is not part of the text.
    std::string withZero = std::string("ab") + '\0' + "cd";
    EXPECT_FALSE(ReplaceInZText(console, "x", "cd", withZero, nullptr));
}

TEST(ReplaceInZText, LongerReplacementWithoutSecondBufferTerminates) {
    // The line is for the halt question: three characters in place of one, with no second buffer,
    // end the program through Terminate.
    ScriptedConsole console({""});
    std::string z = "abc";
    EXPECT_THROW(ReplaceInZText(console, "xyz", "b", z, nullptr), ProgramExit);
    EXPECT_NE(console.Transcript().find("Terminating Error: pgmr err 2846; 2nd nil"), std::string::npos);
}

}  // namespace
}  // namespace kelmarix
