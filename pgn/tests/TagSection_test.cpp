// TagSection_test.cpp
#include "pgn/TagSection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>


namespace kelmarix {
namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;

// A tag section in the reader's form: one tag line per tag, joined by carriage returns.
std::string Section(const Tags& tags) {
    std::string s;
    for (const auto& [name, value] : tags) {
        // The separator goes in front of each tag after the first, so the section ends on its last
        // closing bracket with no carriage return behind it. Values are copied in unescaped, which
        // lets a row plant quotes, brackets or 8-bit bytes in the text.
        if (!s.empty()) s += '\r';
        s += "[" + name + " \"" + value + "\"]";
    }
    return s;
}

// The players every valid section needs, followed by the given tags.
std::string WithPlayers(const Tags& more) {
    Tags tags = {{"White", "Smith"}, {"Black", "Doe"}};
    // The extra tags come after the players, so a second White tag among them replaces Smith: the
    // "later tag wins" row expects "Tal".
    tags.insert(tags.end(), more.begin(), more.end());
    return Section(tags);
}

class TagSectionTest : public ::testing::Test {
  protected:
    // Parses a copy of text with the options the game display sets; returns the record (its TagText
    // points into buffer_, which holds the parser's changes).
    TagRec Parse(const std::string& text, bool displayOptions = true) {
        // The parser rewrites the text in place, so it works on this copy and the caller's string
        // stays as it was. Each call refills the buffer, which means the TagText of an earlier
        // record must not be read after another Parse.
        buffer_.assign(text.begin(), text.end());
        // TagText is a bare pointer without a length, so the text needs its terminating zero; a
        // test that reads the buffer back as a C string relies on it too.
        buffer_.push_back('\0');
        TagRec rec;
        rec.TagText = buffer_.data();
        // The three options are switched together. With false, events stay apart from sites and a
        // written-out unknown date is refused.
        rec.MergeEventIntoSite = rec.AcceptUnknownDate = rec.KeepRound = displayOptions ? 1 : 0;
        // The parser answers true for an invalid section, the reverse of the usual success result.
        // The next line checks on every parsed text that this answer and the record's own flag
        // agree.
        const bool invalid = ParseTagSection(rec);
        EXPECT_EQ(invalid, rec.TagsInvalid != 0) << text;
        return rec;
    }

    std::vector<char> buffer_;
};

TEST_F(TagSectionTest, SevenTagSection) {
    const TagRec rec = Parse(Section({{"Event", "Open"},
                                      {"Site", "Paris"},
                                      {"Date", "1995.12.02"},
                                      {"Round", "3"},
                                      {"White", "Smith, John"},
                                      {"Black", "Doe, Jane"},
                                      {"Result", "1/2"}}));
    EXPECT_FALSE(rec.TagsInvalid);
    // The event is appended to the site with a blank between them, and Event itself is then reset
    // to "?".
    EXPECT_EQ(rec.Site, "Paris Open");
    EXPECT_EQ(rec.Event, "?");
    EXPECT_EQ(rec.Date, "1995.12.02");
    EXPECT_EQ(rec.Round, "3");
    // The blank after the comma is dropped, so "Smith, John" and "Smith,John" end up as the same
    // player.
    EXPECT_EQ(rec.White, "Smith,John");
    EXPECT_EQ(rec.Black, "Doe,Jane");
    EXPECT_EQ(rec.Result, "1/2-1/2");
    // Tags missing from the section leave these fields empty, whereas a missing Date or Round is
    // filled with question marks.
    EXPECT_EQ(rec.ECO, "");
    EXPECT_EQ(rec.Opening, "");
    EXPECT_EQ(rec.WhiteElo, "");
}

// One field after parsing a section, and whether the section stays valid.
struct FieldCase {
    const char* name;
    std::string text;
    // A pointer to a member of the record, so that one table can look at a different field in each
    // row.
    std::string TagRec::*field;
    // Compared only when valid is true; rows that expect an invalid section leave it empty.
    std::string expected;
    bool valid;
};

// Parse is a protected member of the fixture, out of reach for this free function, so each test
// passes it in as a lambda.
void CheckFieldCases(const std::vector<FieldCase>& cases,
                     const std::function<TagRec(const std::string&)>& parse) {
    for (const FieldCase& c : cases) {
        const TagRec rec = parse(c.text);
        EXPECT_EQ(rec.TagsInvalid == 0, c.valid) << c.name;
        // The field of a refused section is not compared, because the checks may have left it half
        // converted or untouched.
        if (c.valid) {
            EXPECT_EQ(rec.*c.field, c.expected) << c.name;
        }
    }
}

TEST_F(TagSectionTest, Dates) {
    const auto date = &TagRec::Date;
    CheckFieldCases(
        {
            {"full date", WithPlayers({{"Date", "1995.12.02"}}), date, "1995.12.02", true},
            {"year only known", WithPlayers({{"Date", "1995.??.??"}}), date, "1995.??.??", true},
            {"day unknown", WithPlayers({{"Date", "1995.12.??"}}), date, "1995.12.??", true},
            {"nothing known", WithPlayers({{"Date", "????.??.??"}}), date, "????.??.??", true},
            {"slashes", WithPlayers({{"Date", "1995/12/02"}}), date, "1995.12.02", true},
            {"hyphens", WithPlayers({{"Date", "1995-12-02"}}), date, "1995.12.02", true},
            {"slashes, day unknown", WithPlayers({{"Date", "1995/12/??"}}), date, "1995.12.??", true},
            {"year alone", WithPlayers({{"Date", "1995"}}), date, "", false},
            {"two-digit year kept", WithPlayers({{"Date", "95.12.02"}}), date, "95.12.02", true},
            {"nine characters kept", WithPlayers({{"Date", "1995.12.2"}}), date, "1995.12.2", true},
            {"letters in a full-stop date", WithPlayers({{"Date", "1995.1x.02"}}), date, "", false},
            {"month unknown, day known", WithPlayers({{"Date", "1995.??.02"}}), date, "", false},
            {"letters with slashes", WithPlayers({{"Date", "abcd/ef/gh"}}), date, "", false},
            {"no Date tag", WithPlayers({}), date, "????.??.??", true},
            {"empty quoted date reads as ?", WithPlayers({{"Date", ""}}), date, "?", true},
        },
        [&](const std::string& text) { return Parse(text); });
}

// Four digits must lie between 0001 and 2999. Three digits get a leading zero and meet the same
// limits: "950" becomes "0950", but "000" becomes "0000" and fails. Text that is not digits, or
// has five of them, is kept unchecked. A USCF rating fills an Elo field only when that is empty,
// and then has to pass the same range, so "3500" is refused.
TEST_F(TagSectionTest, Ratings) {
    const auto white = &TagRec::WhiteElo;
    const auto black = &TagRec::BlackElo;
    CheckFieldCases(
        {
            {"2500", WithPlayers({{"WhiteElo", "2500"}}), white, "2500", true},
            {"2999", WithPlayers({{"WhiteElo", "2999"}}), white, "2999", true},
            {"0001", WithPlayers({{"WhiteElo", "0001"}}), white, "0001", true},
            {"3000", WithPlayers({{"WhiteElo", "3000"}}), white, "", false},
            {"3100", WithPlayers({{"WhiteElo", "3100"}}), white, "", false},
            {"9999", WithPlayers({{"BlackElo", "9999"}}), black, "", false},
            {"0000", WithPlayers({{"WhiteElo", "0000"}}), white, "", false},
            {"three digits get a 0", WithPlayers({{"WhiteElo", "950"}}), white, "0950", true},
            {"three zeros", WithPlayers({{"BlackElo", "000"}}), black, "", false},
            {"three digits below 1000", WithPlayers({{"BlackElo", "999"}}), black, "0999", true},
            {"not digits", WithPlayers({{"WhiteElo", "abcd"}}), white, "abcd", true},
            {"five digits kept", WithPlayers({{"WhiteElo", "25000"}}), white, "25000", true},
            {"empty quoted rating", WithPlayers({{"BlackElo", ""}}), black, "?", true},
            {"USCF fills an empty rating", WithPlayers({{"WhiteUSCF", "2100"}}), white, "2100", true},
            {"USCF does not replace a rating", WithPlayers({{"BlackElo", "2400"}, {"BlackUSCF", "2100"}}),
             black, "2400", true},
            {"USCF is checked too", WithPlayers({{"WhiteUSCF", "3500"}}), white, "", false},
        },
        [&](const std::string& text) { return Parse(text); });
}

// An ECO code is a capital letter and two digits, optionally with a slash and a sub-code that is
// padded to two digits, so "B33/5" becomes "B33/05". A round may have up to six characters; a
// single character passes whatever it is, but "ab" does not. Player names are cut to 63
// characters, and titles and countries are emptied once the section proves valid.
TEST_F(TagSectionTest, CodesResultsRoundsAndPlayers) {
    CheckFieldCases(
        {
            {"ECO B33", WithPlayers({{"ECO", "B33"}}), &TagRec::ECO, "B33", true},
            {"ECO B33/05", WithPlayers({{"ECO", "B33/05"}}), &TagRec::ECO, "B33/05", true},
            {"ECO B33/5", WithPlayers({{"ECO", "B33/5"}}), &TagRec::ECO, "B33/05", true},
            {"ECO ?", WithPlayers({{"ECO", "?"}}), &TagRec::ECO, "", true},
            {"ECO empty quoted", WithPlayers({{"ECO", ""}}), &TagRec::ECO, "", true},
            {"ECO B3", WithPlayers({{"ECO", "B3"}}), &TagRec::ECO, "", false},
            {"ECO lower case", WithPlayers({{"ECO", "b33"}}), &TagRec::ECO, "", false},
            {"ECO with a letter", WithPlayers({{"ECO", "B33a"}}), &TagRec::ECO, "", false},
            {"ECO B33-05", WithPlayers({{"ECO", "B33-05"}}), &TagRec::ECO, "", false},
            {"NIC as it is", WithPlayers({{"NIC", "SI 4"}}), &TagRec::NIC, "SI 4", true},
            {"result 1-0", WithPlayers({{"Result", "1-0"}}), &TagRec::Result, "1-0", true},
            {"result 0-1", WithPlayers({{"Result", "0-1"}}), &TagRec::Result, "0-1", true},
            {"result *", WithPlayers({{"Result", "*"}}), &TagRec::Result, "*", true},
            {"result 1/2", WithPlayers({{"Result", "1/2"}}), &TagRec::Result, "1/2-1/2", true},
            {"no result", WithPlayers({}), &TagRec::Result, "", true},
            {"result draw", WithPlayers({{"Result", "draw"}}), &TagRec::Result, "", false},
            {"round 12", WithPlayers({{"Round", "12"}}), &TagRec::Round, "12", true},
            {"round 4.1", WithPlayers({{"Round", "4.1"}}), &TagRec::Round, "4.1", true},
            {"round of six", WithPlayers({{"Round", "123456"}}), &TagRec::Round, "123456", true},
            {"round of seven", WithPlayers({{"Round", "1234567"}}), &TagRec::Round, "", false},
            {"round of letters", WithPlayers({{"Round", "ab"}}), &TagRec::Round, "", false},
            {"one-character round", WithPlayers({{"Round", "a"}}), &TagRec::Round, "a", true},
            {"no round", WithPlayers({}), &TagRec::Round, "?", true},
            {"no White", Section({{"Black", "Doe"}}), &TagRec::White, "", false},
            {"no Black", Section({{"White", "Smith"}}), &TagRec::Black, "", false},
            {"empty quoted White reads as ?", Section({{"White", ""}, {"Black", "Doe"}}), &TagRec::White, "?",
             true},
            {"blank White reads as ?", Section({{"White", " "}, {"Black", "Doe"}}), &TagRec::White, "?",
             true},
            {"trailing blanks go", Section({{"White", "Smith  "}, {"Black", "Doe"}}), &TagRec::White, "Smith",
             true},
            {"long name cut", Section({{"White", std::string(100, 'a')}, {"Black", "Doe"}}), &TagRec::White,
             std::string(63, 'a'), true},
            {"later tag wins", WithPlayers({{"White", "Tal"}}), &TagRec::White, "Tal", true},
            {"names in any case", Section({{"wHiTe", "Tal"}, {"BLACK", "Doe"}}), &TagRec::White, "Tal", true},
            {"opening", WithPlayers({{"Opening", "Sicilian"}}), &TagRec::Opening, "Sicilian", true},
            {"LongECO fills an empty opening", WithPlayers({{"LongECO", "Sicilian: Najdorf"}}),
             &TagRec::Opening, "Sicilian: Najdorf", true},
            {"LongECO does not replace an opening", WithPlayers({{"Opening", "Sicilian"}, {"LongECO", "x"}}),
             &TagRec::Opening, "Sicilian", true},
            {"titles emptied", WithPlayers({{"WhiteTitle", "GM"}}), &TagRec::WhiteTitle, "", true},
            {"countries emptied", WithPlayers({{"BlackCountry", "FRA"}}), &TagRec::BlackCountry, "", true},
        },
        [&](const std::string& text) { return Parse(text); });
}

// The merged site is limited to 255 characters: 252 letters and the joining blank leave room for
// two more, so "Open" shrinks to "Op". A site or event that is unknown adds nothing to the result,
// and "?" remains only when both are missing.
TEST_F(TagSectionTest, EventAndSite) {
    CheckFieldCases(
        {
            {"site and event", WithPlayers({{"Event", "Open"}, {"Site", "Paris"}}), &TagRec::Site,
             "Paris Open", true},
            {"empty quoted site takes the event", WithPlayers({{"Event", "Open"}, {"Site", ""}}),
             &TagRec::Site, "Open", true},
            {"unknown event", WithPlayers({{"Event", "?"}, {"Site", "Paris"}}), &TagRec::Site, "Paris", true},
            {"neither", WithPlayers({}), &TagRec::Site, "?", true},
            {"event always ?", WithPlayers({{"Event", "Open"}}), &TagRec::Event, "?", true},
            {"site cut to 255", WithPlayers({{"Site", std::string(252, 's')}, {"Event", "Open"}}),
             &TagRec::Site, std::string(252, 's') + " Op", true},
        },
        [&](const std::string& text) { return Parse(text); });
}

TEST_F(TagSectionTest, EventKeptApartWithoutMerging) {
    const TagRec rec = Parse(WithPlayers({{"Event", "Open"}, {"Site", "Paris"}}), false);
    EXPECT_FALSE(rec.TagsInvalid);
    EXPECT_EQ(rec.Site, "Paris");
    EXPECT_EQ(rec.Event, "Open");
    // The unknown date is refused here because it is written out. The section parsed above has no
    // Date tag at all and stays valid with the same options.
    EXPECT_TRUE(Parse(WithPlayers({{"Date", "????.??.??"}}), false).TagsInvalid);
}

TEST_F(TagSectionTest, BrokenAndBracketedValues) {
    // A carriage return inside a quoted value reads as a blank. After the comma that blank is
    // dropped, giving "Smith,John"; in the event it stays, giving "Paris Open", which shows up in
    // Site because of the merging.
    const TagRec broken = Parse("[White \"Smith,\rJohn\"]\r[Black \"Doe\"]\r[Event \"Paris\rOpen\"]");
    EXPECT_FALSE(broken.TagsInvalid);
    EXPECT_EQ(broken.White, "Smith,John");
    EXPECT_EQ(broken.Site, "Paris Open");

    // A matched pair of brackets inside a value is turned into angle brackets, in the stored field
    // and in the text itself. A lone opening bracket makes the section invalid instead, as a row
    // of the malformed table shows.
    const TagRec bracketed = Parse(WithPlayers({{"Event", "Paris [x] Open"}}));
    EXPECT_FALSE(bracketed.TagsInvalid);
    EXPECT_EQ(bracketed.Site, "Paris <x> Open");
    // This must be read before the next Parse call, which overwrites the buffer.
    const std::string text(buffer_.data());
    EXPECT_NE(text.find("[Event \"Paris <x> Open\"]"), std::string::npos) << text;

    const TagRec unquoted = Parse("[White Smith]\r[Black Doe]");
    EXPECT_FALSE(unquoted.TagsInvalid);
    EXPECT_EQ(unquoted.White, "Smith");
    EXPECT_EQ(unquoted.Black, "Doe");

    // DEL and a blank may stand between two tags in place of the line end; ordinary text there,
    // such as "x", makes the section invalid.
    const TagRec oneLine = Parse("[White \"Smith\"]\x7f [Black \"Doe\"]");
    EXPECT_FALSE(oneLine.TagsInvalid);
    EXPECT_EQ(oneLine.Black, "Doe");
}

// DEL (0x7F) is a character of a value like any other up to it: the value runs on past it.
TEST_F(TagSectionTest, DelInAValue) {
    struct Row {
        std::string text;
        std::string white;
        std::string black;
    };
    const Row rows[] = {
        {"[White \"Sm\x7fith\"]\r[Black \"Doe\"]", "Sm\x7fith", "Doe"},
        {"[White \"\x7f\"]\r[Black \"Doe\x7f\"]", "\x7f", "Doe\x7f"},
    };
    for (const Row& row : rows) {
        const TagRec rec = Parse(row.text);
        EXPECT_FALSE(rec.TagsInvalid) << row.white;
        EXPECT_EQ(rec.White, row.white);
        EXPECT_EQ(rec.Black, row.black);
    }
}

// Names must match as a whole. If "Whiteelox" were taken for WhiteElo, its 3500 would be out of
// range, and if "EventDate" were taken for Date, its bare year would be refused; the section stays
// valid, so neither happens.
TEST_F(TagSectionTest, IgnoredTags) {
    const TagRec rec = Parse(WithPlayers({{"Annotator", "Kasparov"},
                                          {"Title", "GM"},
                                          {"EventDate", "1995"},
                                          {"Whiteelox", "3500"},
                                          {"Event", "Open"}}));
    EXPECT_FALSE(rec.TagsInvalid);
    EXPECT_EQ(rec.Site, "Open");
    EXPECT_EQ(rec.Date, "????.??.??");
    EXPECT_EQ(rec.WhiteElo, "");
    EXPECT_EQ(rec.WhiteTitle, "");
}

TEST_F(TagSectionTest, MalformedSectionsAreInvalid) {
    struct Row {
        const char* name;
        std::string text;
    };
    // Rows that append to WithPlayers already hold both players, so only the added tag can be the
    // reason for the refusal. Bytes above 0x7F are refused wherever they stand in a value, unlike
    // DEL, which the test above accepts.
    const std::vector<Row> rows = {
        {"empty text", ""},
        {"no opening bracket", "White \"Smith\"]\r[Black \"Doe\"]"},
        {"no closing bracket at the end", "[White \"Smith\"]\r[Black \"Doe\""},
        {"digit in a name", WithPlayers({}) + "\r[Event1 \"x\"]"},
        {"underscore in a name", WithPlayers({}) + "\r[My_Tag \"x\"]"},
        {"name and bracket", WithPlayers({}) + "\r[Event]"},
        {"name, blank and bracket", WithPlayers({}) + "\r[Event ]"},
        {"name alone on its line", "[Event\r[White \"Smith\"]\r[Black \"Doe\"]"},
        {"opening bracket at the end", "[White \"Smith\"]\r[Black \"Doe\"]\r["},
        {"8-bit letter inside a value", Section({{"White", "Tal, Mich\xE1l"}, {"Black", "Doe"}})},
        {"8-bit letter first in a value", Section({{"White", "\xC9mile"}, {"Black", "Doe"}})},
        {"8-bit value alone", Section({{"White", "\xC9"}, {"Black", "Doe"}})},
        {"control character first in a value", Section({{"White", "\x01Smith"}, {"Black", "Doe"}})},
        {"missing closing quote", "[White \"Smith]\r[Black \"Doe\"]"},
        {"missing closing quote on the last tag", "[White \"Smith\"]\r[Black \"Doe]"},
        {"missing closing bracket", "[White \"Smith\"\r[Black \"Doe\"]"},
        {"quote inside a value", "[White \"The \"Big\" Smith\"]\r[Black \"Doe\"]"},
        {"open bracket inside a value", "[White \"Smith [x\"]\r[Black \"Doe\"]"},
        {"broken value never closed", "[White \"Smith\r[Black Doe]"},
        {"text between tags", "[White \"Smith\"] x [Black \"Doe\"]"},
        {"all brackets", "[[[[]]]]"},
        {"empty brackets", "[]"},
        {"one bracket", "]"},
        {"blank in brackets", "[ ]"},
        {"brackets and quotes", "[\"\"]"},
        {"doubled opening bracket", "[[White \"Smith\"]\r[Black \"Doe\"]"},
    };
    for (const Row& row : rows) {
        const TagRec rec = Parse(row.text);
        EXPECT_TRUE(rec.TagsInvalid) << row.name;
    }
}

TEST_F(TagSectionTest, NoTextIsInvalid) {
    // TagText is left at its default, so the parser has to refuse the record before reading any
    // text.
    TagRec rec;
    EXPECT_TRUE(ParseTagSection(rec));
    EXPECT_TRUE(rec.TagsInvalid);
}

TEST_F(TagSectionTest, InvalidFieldStopsBeforeTitlesAreEmptied) {
    const TagRec rec = Parse(WithPlayers({{"WhiteTitle", "GM"}, {"Date", "1995"}, {"ECO", "B33/5"}}));
    EXPECT_TRUE(rec.TagsInvalid);
    // A valid section would have emptied this title. The bare year in Date fails, so that last
    // step is skipped, yet the remaining field checks still run, as the padded ECO code shows.
    EXPECT_EQ(rec.WhiteTitle, "GM");
    EXPECT_EQ(rec.ECO, "B33/05") << "later checks still run";
}

TEST_F(TagSectionTest, ArbitraryBytesNeverEndTheRun) {
    // Sections made of the characters that steer the parser, in a fixed pseudo-random order. None may
    // reach an internal check.
    const std::string alphabet =
        "[]\"  \r\n\x01\x7f\xe9\xff"
        "aZ1/?<>.";
    // With a fixed seed each run builds the same texts, so a failure can be reproduced.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        // Unsigned arithmetic wraps around by definition. The low 16 bits are dropped because in a
        // generator of this kind they repeat after short cycles.
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = "[";
        const std::size_t length = next() % 40;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[next() % alphabet.size()];
        // Every third round puts the random characters, without their leading bracket, inside a
        // White value and adds a Black player. A draw of just "a" gives two well-formed tags once
        // the next line adds the closing bracket, so some sections can get past the structure
        // checks.
        if (round % 3 == 0) text = "[White \"" + text.substr(1) + "\"]\r[Black \"Doe\"";
        text += "]";
        const TagRec rec = Parse(text);
        // An invalid section is an ordinary outcome here; only an internal fault fails the test.
        // The first one ends it, with its text in the message.
        if (rec.InternalFault) {
            ADD_FAILURE() << "internal fault on [" << text << "]: " << rec.InternalFault.message;
            return;
        }
        valid += rec.TagsInvalid ? 0 : 1;
    }
    // Without a valid section among the rounds, the loop would have tried nothing but the
    // refusals.
    EXPECT_GT(valid, 0);
}

TEST(StoreTag, Table) {
    TagRec rec;
    StoreTag(rec, "whiteelo", "2500");
    // WhiteElo is already filled by the line before, so this rating is ignored; BlackElo is still
    // empty and takes the next one.
    StoreTag(rec, "WhiteUSCF", "2100");
    StoreTag(rec, "BlackUSCF", "2100");
    // Fragments of tag names and an empty name match no field. Had "ELO" matched the end of
    // WhiteElo, the 2500 checked below would have become "x".
    StoreTag(rec, "Ti", "x");
    StoreTag(rec, "", "x");
    StoreTag(rec, "ELO", "x");
    StoreTag(rec, "Opening", std::string(300, 'o'));
    // Storing only cuts to 31 characters. The limit of six for a round is applied later by
    // ParseTagSection, so this long value is kept here.
    StoreTag(rec, "Round", std::string(40, '1'));
    EXPECT_EQ(rec.WhiteElo, "2500");
    EXPECT_EQ(rec.BlackElo, "2100");
    EXPECT_EQ(rec.Opening, std::string(255, 'o'));
    EXPECT_EQ(rec.Round, std::string(31, '1'));
    // Fields that were not stored stay empty; the "?" for a missing value comes from parsing a
    // section, not from StoreTag.
    EXPECT_EQ(rec.Event, "");
    EXPECT_EQ(rec.White, "");
}

}  // namespace
}  // namespace kelmarix
