// Old and new codes of a game, and the code and opening tags written into its text.
#include "classify/CodeAssignment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

// A game text in the reader's form: the lines joined by carriage returns.
std::string Game(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The separator goes in only once text holds something, so {"a", "b"} gives "a\rb" with no
        // carriage return at the end. The rows that put a tag into the last line depend on that
        // missing line end. Leading empty lines would disappear: {"", "a"} gives just "a".
        if (!text.empty()) text += '\r';
        text += line;
    }
    return text;
}

// The tests compare outcomes through these texts, so that a failing row prints a word such as
// NoCode. The switch has no default, and a value without a case falls through to the question
// mark. A new outcome needs its own case here, because two values that both read as "?" would
// compare equal.
const char* Name(AssignOutcome outcome) {
    switch (outcome) {
        case AssignOutcome::Unchanged:
            return "Unchanged";
        case AssignOutcome::Changed:
            return "Changed";
        case AssignOutcome::NoCode:
            return "NoCode";
        case AssignOutcome::BadHeaders:
            return "BadHeaders";
        case AssignOutcome::Stopped:
            return "Stopped";
        case AssignOutcome::Logic5273:
            return "Logic5273";
        case AssignOutcome::Logic5274:
            return "Logic5274";
        case AssignOutcome::Logic5275:
            return "Logic5275";
        case AssignOutcome::Logic5276:
            return "Logic5276";
    }
    return "?";
}

AssignOptions Letters(std::string_view letters) {
    return AssignOptionsOf(OptionSet::Of(letters));
}

// These tag lines carry no line end, since Game supplies the carriage returns between them. Their
// lengths enter into the offsets of EditsAsValues: kEvent has 11 characters and kResult 14.
const std::string kEvent = "[Event \"x\"]";
const std::string kResult = "[Result \"1-0\"]";
const std::string kMoves = "1.e4 c6 1-0";
// The lengths of the three codes matter. B12 and B13 have three characters and can replace one
// another without moving the text behind them, while going from B1 to either makes the text
// longer. The two kinds of replacement behave differently when a later step fails.
const std::string kEcoB1 = "[ECO \"B1\"]";
const std::string kEcoB12 = "[ECO \"B12\"]";
const std::string kEcoB13 = "[ECO \"B13\"]";
const std::string kSicilian = "[Opening \"Sicilian\"]";
const std::string kAdvance = "[Opening \"Caro-Kann: Advance variation\"]";
const std::string kExchange = "[Opening \"Caro-Kann: Exchange variation\"]";

// An index line holds the moves, the mark >, the code up to the next blank, and then the
// description that becomes the opening. The moves before the mark play no part in the codes read.
const std::string kLineB12 = "1.e4 c6 2.d4 d5 3.e5 >B12 Caro-Kann: Advance variation";
const std::string kLineB13 = "1.e4 c6 2.d4 d5 3.exd5 cxd5 >B13 Caro-Kann: Exchange variation";
const std::string kLineC42 = "1.e4 e5 2.Nf3 Nf6 >C42/3 Petrov: Classical attack";

// One game, one index line and one set of letters, with the outcome and the text they must lead
// to. The last two fields have defaults, so a row that expects an untouched text can leave them
// out.
struct AssignRow {
    std::string name;
    std::vector<std::string> lines;  // the game
    std::string indexLine;           // the matched Kelmarix.NX1 line
    std::string letters;             // output options
    AssignOutcome outcome;
    // The test takes an empty list to mean the input lines, so a row cannot ask for an empty text
    // here.
    std::vector<std::string> expected = {};  // the game afterwards; empty: as before
    // Put in place of the codes after both reads, while the tag prefixes in the state stay those
    // of the game. This is how a row can claim an old code B12 for a text that has no code tag.
    std::optional<GameCodes> codes =
        std::nullopt;  // codes that no longer fit the game, instead of those read
};

// Every row reads the old codes from the game (tags ECO and Opening) and the new ones from the line,
// as the review does, unless it brings its own codes.
TEST(AssignCodes, Table) {
    // X fills a code that is missing or blank and keeps one that is there; Y also replaces one
    // that differs, and wins when both are given. D extends this to the opening, but does nothing
    // without X or Y. A new code tag goes after the Result tag line, so that tag is needed only
    // when no code tag exists. A new opening goes after the line of the code tag, which must have
    // a line end. Replacement looks for the tidied old value: "B1  2" is tidied and then no longer
    // matches its tag, so the game stays.
    const std::vector<AssignRow> rows = {
        {"X D without tags: code after Result, opening after code",
         {kEvent, kResult, kMoves},
         kLineB12,
         "XD",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB12, kAdvance, kMoves}},
        {"X E without tags: the code only",
         {kEvent, kResult, kMoves},
         kLineB12,
         "XE",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB12, kMoves}},
        {"X keeps a code that differs",
         {kEvent, kResult, kEcoB12, kMoves},
         kLineB13,
         "X",
         AssignOutcome::Unchanged},
        {"X D keeps the code, adds the opening after the code tag line",
         {kEvent, kEcoB12, kResult, kMoves},
         kLineB13,
         "XD",
         AssignOutcome::Changed,
         {kEvent, kEcoB12, kExchange, kResult, kMoves}},
        {"X D keeps both values",
         {kEvent, kResult, kEcoB12, kSicilian, kMoves},
         kLineB13,
         "XD",
         AssignOutcome::Unchanged},
        {"Y replaces a code of the same length",
         {kEvent, kResult, kEcoB12, kMoves},
         kLineB13,
         "Y",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB13, kMoves}},
        {"Y replaces a code of another length",
         {kEvent, kResult, kEcoB1, kMoves},
         kLineB13,
         "Y",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB13, kMoves}},
        {"Y E leaves the opening",
         {kEvent, kResult, kEcoB12, kSicilian, kMoves},
         kLineB13,
         "YE",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB13, kSicilian, kMoves}},
        {"Y D replaces code and opening",
         {kEvent, kResult, kEcoB12, kSicilian, kMoves},
         kLineB13,
         "YD",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB13, kExchange, kMoves}},
        {"Y D inserts a missing opening after the replaced code",
         {kEvent, kResult, kEcoB1, kMoves},
         kLineB13,
         "YD",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB13, kExchange, kMoves}},
        {"X and Y: Y decides",
         {kEvent, kResult, kEcoB12, kMoves},
         kLineB13,
         "XY",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB13, kMoves}},
        {"equal codes, Y: untouched",
         {kEvent, kResult, kEcoB12, kMoves},
         kLineB12,
         "Y",
         AssignOutcome::Unchanged},
        {"equal codes, Y D: the opening is replaced",
         {kEvent, kResult, kEcoB12, kSicilian, kMoves},
         kLineB12,
         "YD",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB12, kAdvance, kMoves}},
        {"equal codes, X D: a missing opening is added",
         {kEvent, kResult, kEcoB12, kMoves},
         kLineB12,
         "XD",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB12, kAdvance, kMoves}},
        {"equal codes, X D: the opening is kept",
         {kEvent, kResult, kEcoB12, kSicilian, kMoves},
         kLineB12,
         "XD",
         AssignOutcome::Unchanged},
        {"I cuts the line code",
         {kEvent, kResult, kMoves},
         kLineC42,
         "XI",
         AssignOutcome::Changed,
         {kEvent, kResult, "[ECO \"C42\"]", kMoves}},
        {"without I the line code stays",
         {kEvent, kResult, kMoves},
         kLineC42,
         "X",
         AssignOutcome::Changed,
         {kEvent, kResult, "[ECO \"C42/3\"]", kMoves}},
        {"I: the cut code equals the old one",
         {kEvent, kResult, "[ECO \"C42\"]", kMoves},
         kLineC42,
         "YI",
         AssignOutcome::Unchanged},
        {"an empty code value is filled in place",
         {kEvent, "[ECO \"\"]", kResult, kMoves},
         kLineB12,
         "X",
         AssignOutcome::Changed,
         {kEvent, kEcoB12, kResult, kMoves}},
        {"a blank code value is filled in place",
         {kEvent, kResult, "[ECO \" \"]", kMoves},
         kLineB12,
         "Y",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB12, kMoves}},
        {"an empty code value needs no Result tag",
         {kEvent, "[ECO \"\"]", kMoves},
         kLineB12,
         "X",
         AssignOutcome::Changed,
         {kEvent, kEcoB12, kMoves}},
        {"an empty opening value is filled in place",
         {kEvent, kResult, kEcoB12, "[Opening \"\"]", kMoves},
         kLineB13,
         "XD",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB12, kExchange, kMoves}},
        {"empty code and opening values, Y D",
         {kEvent, "[Opening \"\"]", kResult, "[ECO \"\"]", kMoves},
         kLineB12,
         "YD",
         AssignOutcome::Changed,
         {kEvent, kAdvance, kResult, kEcoB12, kMoves}},
        {"one-letter code under tag ECO, Y",
         {kEvent, kResult, "[ECO \"C\"]", kMoves},
         "e4 >D Queen's pawn",
         "Y",
         AssignOutcome::Changed,
         {kEvent, kResult, "[ECO \"D\"]", kMoves}},
        {"one-letter code under tag ECO, Y, longer new code",
         {kEvent, kResult, "[ECO \"C\"]", kMoves},
         kLineC42,
         "YI",
         AssignOutcome::Changed,
         {kEvent, kResult, "[ECO \"C42\"]", kMoves}},
        {"an old value changed by tidying is not replaced",
         {kEvent, kResult, "[ECO \"B1  2\"]", kMoves},
         kLineB13,
         "Y",
         AssignOutcome::Unchanged},
        {"an empty description gives an empty opening tag",
         {kEvent, kResult, kMoves},
         "e4 c6 >B12",
         "XD",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB12, "[Opening \"\"]", kMoves}},
        {"no code after the mark", {kEvent, kResult, kMoves}, "e4 c6 >  \t ", "XD", AssignOutcome::NoCode},
        {"no mark in the line", {kEvent, kResult, kMoves}, "e4 c6 B12 Caro-Kann", "Y", AssignOutcome::NoCode},
        {"neither X nor Y", {kEvent, kResult, kMoves}, kLineB12, "D", AssignOutcome::Unchanged},
        {"no Result tag to insert after", {kEvent, kMoves}, kLineB12, "XD", AssignOutcome::BadHeaders},
        {"no Result tag, the code present: the opening goes in",
         {kEvent, kEcoB12, kMoves},
         kLineB13,
         "XD",
         AssignOutcome::Changed,
         {kEvent, kEcoB12, kExchange, kMoves}},
        {"code tag on the last line: no line end for the opening",
         {kEvent, kResult, "1.e4 c6 {[ECO \"B12\"]} 1-0"},
         kLineB13,
         "XD",
         AssignOutcome::BadHeaders},
        {"a code replaced in place stays when the opening finds no line end",
         {kEvent, kResult, "1.e4 c6 {[ECO \"B12\"]} 1-0"},
         kLineB13,
         "YD",
         AssignOutcome::BadHeaders,
         {kEvent, kResult, "1.e4 c6 {[ECO \"B13\"]} 1-0"}},
        {"a code replaced in the copy goes with it when the opening finds no line end",
         {kEvent, kResult, "1.e4 c6 {[ECO \"B1\"]} 1-0"},
         kLineB13,
         "YD",
         AssignOutcome::BadHeaders},
        {"a code tag without closing quote",
         {kEvent, kResult, "1.e4 c6 {[ECO B12} [ECO \"B12} 1-0"},
         kLineB13,
         "X",
         AssignOutcome::BadHeaders},
        {"an opening tag without closing quote",
         {kEvent, kResult, kEcoB12, "1.e4 c6 {[Opening \"Caro} 1-0"},
         kLineB13,
         "XD",
         AssignOutcome::BadHeaders},
        {"codes are tidied first",
         {kEvent, kResult, kEcoB1, kMoves},
         kLineB13,
         "Y",
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB13, kMoves},
         GameCodes{" B1 ", "", "B13 ", ""}},
        {"an empty old code beside a filled tag keeps it",
         {kEvent, kResult, kEcoB12, kMoves},
         kLineB13,
         "X",
         AssignOutcome::Unchanged,
         {},
         GameCodes{"", "", "B13", ""}},
        {"Logic 5273: the code tag is gone",
         {kEvent, kResult, kMoves},
         kLineB13,
         "Y",
         AssignOutcome::Logic5273,
         {},
         GameCodes{"B12", "", "B13", "x"}},
        {"Logic 5274: the code tag is gone",
         {kEvent, kResult, kMoves},
         kLineB13,
         "Y",
         AssignOutcome::Logic5274,
         {},
         GameCodes{"B1", "", "B13", "x"}},
        {"Logic 5275: no code tag to follow",
         {kEvent, kResult, kMoves},
         kLineB13,
         "XD",
         AssignOutcome::Logic5275,
         {},
         GameCodes{"B12", "", "B13", "x"}},
        {"Logic 5276: the opening tag is gone, the in-place code taken back",
         {kEvent, kResult, kEcoB12, kMoves},
         kLineB13,
         "YD",
         AssignOutcome::Logic5276,
         {},
         GameCodes{"B12", "Sicilian", "B13", "x"}},
    };
    // The state, review and codes are made anew for each row. A state keeps the tag prefixes of
    // its first use, and a BadHeaders flag left from one row would spoil the check of the next.
    for (const AssignRow& row : rows) {
        const AssignOptions options = Letters(row.letters);
        AssignState state;
        ReviewState review;
        GameCodes codes;
        std::string text = Game(row.lines);
        // Besides the old codes, this call builds the tag prefixes in the state, and AssignCodes
        // needs them to find and write tags. It therefore has to come before AssignCodes, even in
        // rows that bring their own codes.
        GetOldCodes(text, "ECO", "Opening", options, state, review, codes);
        GetNewCodes(row.indexLine, options.I, codes);
        // The four Logic rows depend on this. B12 to B13 has equal lengths and gives Logic5273
        // when the tag is missing; B1 to B13 differs in length and gives Logic5274. Under XD a
        // kept B12 without a tag leaves the opening no place, which gives Logic5275. An old
        // opening "Sicilian" without its tag gives Logic5276.
        if (row.codes) codes = *row.codes;
        // This overload changes the text itself, where the one used in EditsAsValues takes a const
        // text and hands back the edits.
        const AssignOutcome outcome = AssignCodes(text, codes, options, state);
        EXPECT_STREQ(Name(outcome), Name(row.outcome)) << row.name;
        // The text is checked after failures too. With YD and no line end for the opening, B12
        // replaced by B13 stays in the text although the outcome is BadHeaders, while B1 replaced
        // by B13 is dropped along with the copy it was made in. Under Logic5276 the B13 written in
        // place is turned back into B12, so that row expects the text as before.
        EXPECT_EQ(text, Game(row.expected.empty() ? row.lines : row.expected)) << row.name;
        // The flag must agree with the outcome in both directions: it is set for BadHeaders and
        // stays clear for the others, the four Logic outcomes included.
        EXPECT_EQ(state.BadHeaders, row.outcome == AssignOutcome::BadHeaders) << row.name;
    }
}

// With AfterLastTag, a game without a Result tag takes the code tag after its last tag line; with
// a Result tag, or without the option (Phase III), nothing changes; headers that end the text still
// cannot take it.
TEST(AssignCodes, AfterTheLastTagLineWithoutAResultTag) {
    const std::string white = "[White \"W\"]";
    struct Row {
        std::string name;
        std::vector<std::string> lines;
        bool afterLastTag;
        AssignOutcome outcome;
        std::vector<std::string> expected = {};  // empty: as before
    };
    const std::vector<Row> rows = {
        {"no Result tag",
         {kEvent, white, kMoves},
         true,
         AssignOutcome::Changed,
         {kEvent, white, kEcoB12, kAdvance, kMoves}},
        {"no Result tag, one tag line",
         {kEvent, kMoves},
         true,
         AssignOutcome::Changed,
         {kEvent, kEcoB12, kAdvance, kMoves}},
        {"a Result tag: after it",
         {kEvent, kResult, white, kMoves},
         true,
         AssignOutcome::Changed,
         {kEvent, kResult, kEcoB12, kAdvance, white, kMoves}},
        {"no Result tag, as Phase III assigns", {kEvent, white, kMoves}, false, AssignOutcome::BadHeaders},
        {"no tag line at all", {kMoves}, true, AssignOutcome::BadHeaders},
        {"the last tag line ends the text",
         {kEvent, "[White \"W\"] 1.e4 c6 1-0"},
         true,
         AssignOutcome::BadHeaders},
    };
    for (const Row& row : rows) {
        const AssignOptions options = Letters("XD");
        AssignState state;
        state.AfterLastTag = row.afterLastTag;
        ReviewState review;
        GameCodes codes;
        std::string text = Game(row.lines);
        GetOldCodes(text, "ECO", "Opening", options, state, review, codes);
        GetNewCodes(kLineB12, options.I, codes);
        EXPECT_STREQ(Name(AssignCodes(text, codes, options, state)), Name(row.outcome)) << row.name;
        EXPECT_EQ(text, Game(row.expected.empty() ? row.lines : row.expected)) << row.name;
    }
}

// The edits as values: a value replaced in its tag line, new tag lines inserted at the start of the
// line they come before (the second after the first), and the text itself left as it is.
TEST(AssignCodes, EditsAsValues) {
    // The edits are listed in the order in which they must come back. An empty list also stands
    // for the outcome Unchanged.
    struct EditRow {
        std::string name;
        std::vector<std::string> lines;
        std::string letters;
        std::vector<TextEdit> edits;
    };
    // The ones count the carriage returns that Game puts between lines. The line after the Result
    // tag line starts at 11 + 1 + 14 + 1 = 27.
    const std::size_t movesAt = kEvent.size() + 1 + kResult.size() + 1;
    // This is the first character of the value in a code tag that follows the Result tag line: 27
    // plus the 6 characters of [ECO " gives 33.
    const std::size_t valueAt = kEvent.size() + 1 + kResult.size() + 1 + std::string("[ECO \"").size();
    // Positions refer to the text before any edit. Both inserted tag lines therefore have position
    // 27, and their order in the list alone puts the code before the opening. After the replaced
    // B13 the opening goes in at 27 + 11 + 1 = 39. The length counts the old characters removed: 2
    // for B1, and 0 for an insertion or an empty value.
    const std::vector<EditRow> rows = {
        {"two tag lines after the Result tag line",
         {kEvent, kResult, kMoves},
         "XD",
         {{movesAt, 0, "[ECO \"B12\"]\r"}, {movesAt, 0, "[Opening \"Caro-Kann: Advance variation\"]\r"}}},
        {"a value of another length replaced", {kEvent, kResult, kEcoB1, kMoves}, "Y", {{valueAt, 2, "B12"}}},
        {"a value of the same length replaced, an opening line after it",
         {kEvent, kResult, kEcoB13, kMoves},
         "YD",
         {{valueAt, 3, "B12"},
          {movesAt + kEcoB13.size() + 1, 0, "[Opening \"Caro-Kann: Advance variation\"]\r"}}},
        {"an empty value filled", {kEvent, kResult, "[ECO \"\"]", kMoves}, "X", {{valueAt, 0, "B12"}}},
        {"nothing to change", {kEvent, kResult, kEcoB12, kMoves}, "X", {}},
    };
    for (const EditRow& row : rows) {
        const std::string text = Game(row.lines);
        AssignState state;
        ReviewState review;
        GameCodes codes;
        GetOldCodes(text, "ECO", "Opening", Letters(row.letters), state, review, codes);
        GetNewCodes(kLineB12, false, codes);
        TagEdits edits;
        const AssignOutcome outcome = AssignCodes(text, codes, Letters(row.letters), state, edits);
        EXPECT_EQ(outcome, row.edits.empty() ? AssignOutcome::Unchanged : AssignOutcome::Changed) << row.name;
        // An ASSERT, because the loop below indexes both lists up to the expected size and would
        // read past the end of a shorter result.
        ASSERT_EQ(edits.Edits.size(), row.edits.size()) << row.name;
        for (std::size_t k = 0; k < row.edits.size(); ++k) {
            EXPECT_EQ(edits.Edits[k].at, row.edits[k].at) << row.name << " edit " << k;
            EXPECT_EQ(edits.Edits[k].length, row.edits[k].length) << row.name << " edit " << k;
            EXPECT_EQ(edits.Edits[k].text, row.edits[k].text) << row.name << " edit " << k;
        }
    }
}

// The places of the tags given, as GetTagValues finds them, assign as the searches do: the same
// outcome, edits and values, whether the code step changes the text before the opening step or not.
TEST(AssignCodes, PlacesGivenAssignAsSearched) {
    // The games vary what a search can meet: tags missing, in either order, blank, inside a move
    // comment, or in a last line without a line end. In the sixth game the code tag has no closing
    // quote, so its value runs over the carriage return up to the first quote of the Opening tag.
    // Ten games, two endings, three lines and six sets of letters make 360 cases.
    const std::vector<std::vector<std::string>> games = {
        {kEvent, kResult, kMoves},
        {kEvent, kResult, kEcoB1, kMoves},
        {kEvent, kEcoB12, kResult, kMoves},
        {kEvent, kResult, kEcoB13, kAdvance, kMoves},
        {kEvent, kResult, "[ECO \"\"]", "[Opening \" \"]", kMoves},
        {kEvent, kResult, "[ECO \"B13", kSicilian, kMoves},
        {kEvent, kSicilian, kResult, kEcoB12, kMoves},
        {kEvent, kResult, "1.e4 {[ECO \"B13\"] [Opening \"x\"]} c6 1-0"},
        {kEvent, kResult},
        {kEvent, kEcoB12},
    };
    const std::vector<std::string> lines = {kLineB12, kLineB13, kLineC42};
    for (std::size_t g = 0; g < games.size(); ++g) {
        // The second ending puts a code tag behind a zero byte, where the content is already over,
        // so its A00 must not be found. The length 12, one zero byte and 11 characters of tag, has
        // to be given, because a view made from the bare literal would end at the zero and be
        // empty.
        for (const std::string_view extra : {std::string_view(), std::string_view("\0[ECO \"A00\"]", 12)}) {
            const std::string text = Game(games[g]) + std::string(extra);
            for (const std::string& line : lines) {
                for (const char* letters : {"X", "XD", "Y", "YD", "XYD", "YDI"}) {
                    const AssignOptions options = Letters(letters);
                    AssignState state;
                    ReviewState review;
                    GameCodes codes;
                    // Must run before the prefixes are taken from the state below, since it is the
                    // call that fills them.
                    GetOldCodes(text, "ECO", "Opening", options, state, review, codes);
                    GetNewCodes(line, options.I, codes);
                    // Views into the strings of the state, valid as long as those strings are left
                    // alone. The code comes first, and values, found and TagPlaces keep that
                    // order.
                    const std::string_view prefixes[] = {state.CodeTagPrefix, state.OpeningTagPrefix};
                    std::string values[2];
                    std::size_t found[2];
                    // The empty second argument is the second piece of a text given in two parts.
                    // A prefix that is not there leaves npos in found, so the places also tell
                    // AssignCodes that a tag is missing.
                    GetTagValues(text, {}, prefixes, values, found);
                    const TagPlaces places{found[0], found[1]};
                    // The state and the codes are copied before either call, so that nothing the
                    // first call leaves in them, such as a BadHeaders flag, can reach the second
                    // and hide a difference.
                    AssignState searchedState = state;
                    GameCodes searchedCodes = codes;
                    TagEdits searched;
                    TagEdits given;
                    const AssignOutcome bySearch =
                        AssignCodes(text, searchedCodes, options, searchedState, searched);
                    // The places are those of the text before any change. When the code step
                    // alters the length, as from B1 to B12, the opening step must still come to
                    // the result that a search gives.
                    const AssignOutcome byPlaces = AssignCodes(text, codes, options, state, given, &places);
                    const std::string name = "game " + std::to_string(g) + " " + letters + " " + line;
                    EXPECT_STREQ(Name(byPlaces), Name(bySearch)) << name;
                    EXPECT_EQ(state.BadHeaders, searchedState.BadHeaders) << name;
                    // Stops the test on unequal sizes, since the loop indexes both lists by the
                    // size of the first.
                    ASSERT_EQ(given.Edits.size(), searched.Edits.size()) << name;
                    for (std::size_t k = 0; k < given.Edits.size(); ++k) {
                        EXPECT_EQ(given.Edits[k].at, searched.Edits[k].at) << name << " edit " << k;
                        EXPECT_EQ(given.Edits[k].length, searched.Edits[k].length) << name << " edit " << k;
                        EXPECT_EQ(given.Edits[k].text, searched.Edits[k].text) << name << " edit " << k;
                    }
                    // The edits do not show everything: the flag for the tail and the two
                    // resulting values must agree as well, or a caller that reads them would see a
                    // difference between the two ways.
                    EXPECT_EQ(given.DropsTail, searched.DropsTail) << name;
                    EXPECT_EQ(given.CodeValue, searched.CodeValue) << name;
                    EXPECT_EQ(given.OpeningValue, searched.OpeningValue) << name;
                }
            }
        }
    }
}

// With the tag names NIC and Name, the ECO tag is a tag like any other. The old code is empty
// although the game has B12, and the new tags go in after the Result tag line, ahead of the ECO
// tag, which stays as it is.
TEST(AssignCodes, OtherTagNames) {
    const AssignOptions options = Letters("XD");
    AssignState state;
    ReviewState review;
    GameCodes codes;
    std::string text = Game({kEvent, kResult, kEcoB12, kMoves});
    GetOldCodes(text, "NIC", "Name", options, state, review, codes);
    EXPECT_EQ(codes.OldCode, "");
    GetNewCodes(kLineB13, false, codes);
    EXPECT_EQ(AssignCodes(text, codes, options, state), AssignOutcome::Changed);
    EXPECT_EQ(text, Game({kEvent, kResult, "[NIC \"B13\"]", "[Name \"Caro-Kann: Exchange variation\"]",
                          kEcoB12, kMoves}));
}

// In the game and in the index line alike, a zero byte ends what is read. Changing the game also
// drops the zero byte and what follows it, so the expected text ends with the moves.
TEST(AssignCodes, ContentEndsAtZeroByte) {
    const AssignOptions options = Letters("X");
    AssignState state;
    ReviewState review;
    GameCodes codes;
    // The zero byte is added as a string of one character, because a literal converted to
    // std::string would be cut at it.
    std::string text = Game({kEvent, kResult, kMoves}) + std::string(1, '\0') + "[ECO \"A00\"]";
    GetOldCodes(text, "ECO", "Opening", options, state, review, codes);
    EXPECT_EQ(codes.OldCode, "");
    GetNewCodes(kLineB12 + std::string(1, '\0') + ">A00", false, codes);
    EXPECT_EQ(codes.NewCode, "B12");
    EXPECT_EQ(AssignCodes(text, codes, options, state), AssignOutcome::Changed);
    EXPECT_EQ(text, Game({kEvent, kResult, kEcoB12, kMoves}));
}

TEST(GetNewCodes, Table) {
    struct Row {
        std::string line;
        bool ignoreLineCodes;
        std::string code, opening;
    };
    // Four characters more than the 31 that a code can hold. They are not lost but begin the
    // opening, giving "AAAA Name". The limit on the opening counts the code and the blank before
    // it as well, so "A00 " takes 4 characters of it.
    const std::string longCode(35, 'A');
    const std::vector<Row> rows = {
        {"1.e4 c6 2.d4 d5 3.e5 >B12/1 Caro-Kann: Advance variation", false, "B12/1",
         "Caro-Kann: Advance variation"},
        {"1.e4 c6 2.d4 d5 3.e5 >B12/1 Caro-Kann: Advance variation", true, "B12",
         "Caro-Kann: Advance variation"},
        {"1.e4 e5 >C20 King's pawn", true, "C20", "King's pawn"},
        {"1.e4 c6 B12 Caro-Kann", false, "", ""},
        {"1.e4 c6 >", false, "", ""},
        {"1.e4 c6 >  \t", true, "", ""},
        {"1.e4 >\t B00  King's\t pawn  ", false, "B00", "King's pawn"},
        {"1.e4 >C42 C42 Petrov", false, "C42", "C42 Petrov"},
        {"1.e4 >B00 name >x", false, "B00", "name >x"},
        {"1.e4 >/1 odd", true, "", "odd"},
        {"1.e4 >" + longCode + " Name", false, longCode.substr(0, kMaxCodeChars), "AAAA Name"},
        {"1.e4 >A00 " + std::string(300, 'x'), false, "A00", std::string(kMaxOpeningChars - 4, 'x')},
    };
    for (const Row& row : rows) {
        // Filled with leftovers, so that a line without a mark shows that both new values are
        // cleared and not just left alone. The old code must come through unchanged.
        GameCodes codes{"old", "old opening", "stale", "stale opening"};
        GetNewCodes(row.line, row.ignoreLineCodes, codes);
        EXPECT_EQ(codes.NewCode, row.code) << row.line << " I=" << row.ignoreLineCodes;
        EXPECT_EQ(codes.NewOpening, row.opening) << row.line << " I=" << row.ignoreLineCodes;
        EXPECT_EQ(codes.OldCode, "old") << row.line;
    }
}

// An empty result has several causes that the value alone cannot tell apart: no such prefix, no
// closing quote, an empty value or an empty prefix. The first occurrence decides even when its
// value is empty, so [ECO ""] before B13 gives an empty value. Line ends do not stop a value, and
// a long one is cut to 255 characters.
TEST(GetTagValue, Table) {
    struct Row {
        std::string name, text, prefix, value;
    };
    const std::vector<Row> rows = {
        {"value", Game({kEvent, kEcoB12, kMoves}), "[ECO \"", "B12"},
        {"no prefix", Game({kEvent, kMoves}), "[ECO \"", ""},
        {"no closing quote", "[Event \"x\"]\r[ECO \"B12", "[ECO \"", ""},
        {"empty value", Game({kEvent, "[ECO \"\"]", kEcoB13}), "[ECO \"", ""},
        {"first occurrence", Game({"[ECO \"A00\"]", kEcoB12}), "[ECO \"", "A00"},
        {"anywhere in the text", Game({kEvent, "1.e4 {[ECO \"C20\"]} 1-0"}), "[ECO \"", "C20"},
        {"value across lines", "[ECO \"B1\r2\"]", "[ECO \"", "B1\r2"},
        {"empty prefix", Game({kEvent}), "", ""},
        {"cut to 255", "[Opening \"" + std::string(300, 'n') + "\"]", "[Opening \"", std::string(255, 'n')},
        {"content ends at a zero byte", kEvent + std::string(1, '\0') + kEcoB12, "[ECO \"", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(GetTagValue(row.text, row.prefix), row.value) << row.name;
    // Several tags read in one pass give each value as it is read alone: a prefix found twice, one
    // that is a prefix of another, prefixes absent, empty or of another first character.
    const std::vector<std::vector<std::string_view>> prefixSets = {
        {"[ECO \"", "[Opening \"", "[Event \"", "[Result \"", "[ECO \""},
        {"[E", "[ECO \"", "", "[Opening \"", "[White \"", "[Black \"", "[Date \"", "[WhiteElo \"", "[X \""},
        {"[ECO \"", "ECO \"", "[Event \""},
        {},
    };
    for (const Row& row : rows) {
        // Taken by value, since the prefix of the row is appended to it. That way even the empty
        // set looks for the tag the row is about.
        for (std::vector<std::string_view> prefixes : prefixSets) {
            prefixes.push_back(row.prefix);
            // The filler shows that an absent tag is written as an empty value instead of being
            // skipped.
            std::vector<std::string> values(prefixes.size(), "stale");
            GetTagValues(row.text, prefixes, values);
            for (std::size_t i = 0; i < prefixes.size(); ++i)
                EXPECT_EQ(values[i], GetTagValue(row.text, prefixes[i])) << row.name << " " << prefixes[i];
            // The text given in two pieces, cut anywhere, reads the same.
            // The places of the prefixes, read as well, are those of their first occurrences in the
            // content.
            const std::string_view content = std::string_view(row.text).substr(0, row.text.find('\0'));
            // A place does not depend on a closing quote. In the row without one, the [ECO prefix
            // has place 12, after the 11 characters of the Event tag and its carriage return,
            // although its value is empty. An empty prefix gets npos here, because find would
            // report it at 0.
            std::vector<std::size_t> expectedPlaces;
            for (const std::string_view prefix : prefixes)
                expectedPlaces.push_back(prefix.empty() ? std::string_view::npos : content.find(prefix));
            // Runs from 0 up to and including the size, so that either piece is empty once and
            // every prefix and value is split at each of its characters. Places count from the
            // start of the first piece, whichever piece the tag is in.
            for (std::size_t cut = 0; cut <= row.text.size(); ++cut) {
                std::vector<std::string> pieces(prefixes.size(), "stale");
                const std::string_view text = row.text;
                GetTagValues(text.substr(0, cut), text.substr(cut), prefixes, pieces);
                EXPECT_EQ(pieces, values) << row.name << " cut at " << cut;
                // Filled with a number other than npos, so a missing prefix passes only if its
                // place is really written.
                std::vector<std::size_t> places(prefixes.size(), 7);
                GetTagValues(text.substr(0, cut), text.substr(cut), prefixes, pieces, places);
                EXPECT_EQ(pieces, values) << row.name << " cut at " << cut;
                EXPECT_EQ(places, expectedPlaces) << row.name << " cut at " << cut;
            }
        }
    }
}

// The prefix holds at most kMaxTagPrefix characters, bracket included. A name of 40 letters uses
// them up, so the blank and the quote that normally close the prefix are cut off.
TEST(TagPrefix, BracketNameBlankQuote) {
    EXPECT_EQ(TagPrefix("ECO"), "[ECO \"");
    EXPECT_EQ(TagPrefix("Opening"), "[Opening \"");
    EXPECT_EQ(TagPrefix(std::string(40, 'T')), "[" + std::string(kMaxTagPrefix - 1, 'T'));
}

// The names given to the second call have no effect: it still reads the NIC and Name tags,
// although the game has ECO and Opening tags too. Reading under other tag names takes a new
// AssignState.
TEST(GetOldCodes, BuildsThePrefixesOnce) {
    AssignState state;
    ReviewState review;
    GameCodes codes;
    const std::string text = Game({kEvent, "[NIC \"CK 1\"]", "[Name \"Caro\"]", kEcoB12, kSicilian, kMoves});
    GetOldCodes(text, "NIC", "Name", {}, state, review, codes);
    EXPECT_EQ(state.CodeTagPrefix, "[NIC \"");
    EXPECT_EQ(state.OpeningTagPrefix, "[Name \"");
    EXPECT_EQ(codes.OldCode, "CK 1");
    EXPECT_EQ(codes.OldOpening, "Caro");
    GetOldCodes(text, "ECO", "Opening", {}, state, review, codes);
    EXPECT_EQ(state.CodeTagPrefix, "[NIC \"");
    EXPECT_EQ(codes.OldCode, "CK 1");
}

TEST(GetOldCodes, CodeCutTo31) {
    AssignState state;
    ReviewState review;
    GameCodes codes;
    GetOldCodes("[ECO \"" + std::string(40, 'C') + "\"]", "ECO", "Opening", {}, state, review, codes);
    EXPECT_EQ(codes.OldCode, std::string(kMaxCodeChars, 'C'));
}

// An old code that is not empty and does not sort before the sought one ends the skip, clearing
// SeekCode and SkipCount. C41 and D00 therefore end a search for C40 that is not in the games,
// while C4, being shorter, sorts before it. An empty SeekCode leaves the count alone.
TEST(GetOldCodes, SeekCodeEndsSkip) {
    struct Row {
        std::string seek, oldCode;
        bool ends;
    };
    // Bytes compare as unsigned values, so \xe9 comes after the letters, where a signed char would
    // put it before them. Case counts too: c00 sorts after C40.
    const std::vector<Row> rows = {
        {"C40", "C40", true},   {"C40", "C41", true}, {"C40", "D00", true}, {"C40", "C40a", true},
        {"C40", "\xe9", true},  {"C40", "C4", false}, {"C40", "", false},   {"C40", "B99", false},
        {"C40", "C39z", false}, {"C4", "C4", true},   {"C40", "c00", true}, {"", "A00", false},
    };
    for (const Row& row : rows) {
        AssignState state;
        ReviewState review;
        review.SeekCode = row.seek;
        review.SkipCount = 4001;
        GameCodes codes;
        // An empty old code is made by leaving the tag out, not by writing a tag with an empty
        // value.
        const std::string text = row.oldCode.empty()
                                     ? Game({kEvent, kMoves})
                                     : Game({kEvent, "[ECO \"" + row.oldCode + "\"]", kMoves});
        GetOldCodes(text, "ECO", "Opening", {}, state, review, codes);
        const std::string label = "seek [" + row.seek + "] old [" + row.oldCode + "]";
        EXPECT_EQ(codes.OldCode, row.oldCode) << label;
        EXPECT_EQ(review.SeekCode, row.ends ? "" : row.seek) << label;
        // In the row without a sought code, SeekCode is empty either way, so only the count shows
        // that the skip went on.
        EXPECT_EQ(review.SkipCount, row.ends ? 0 : 4001) << label;
    }
}

// The opening is read when the skip count is 1 or less, or when X or Y is set; D alone is not
// enough. The search for a code is settled first: with count 2 and B00 sought, the old B12 ends
// the skip, the count becomes 0 and the opening is read. With C00 sought it is not.
TEST(GetOldCodes, OpeningReadWhenShownOrAssigned) {
    struct Row {
        int16_t skipCount;
        std::string letters, seek;
        bool read;
    };
    const std::vector<Row> rows = {
        {1, "", "", true},   {0, "", "", true},    {-7, "", "", true},
        {2, "", "", false},  {2, "X", "", true},   {2, "Y", "", true},
        {2, "D", "", false}, {2, "", "B00", true}, {2, "", "C00", false},
    };
    for (const Row& row : rows) {
        AssignState state;
        ReviewState review;
        review.SkipCount = row.skipCount;
        review.SeekCode = row.seek;
        // When the opening is not read, the value of the game before remains, so OldOpening
        // belongs to the current game only under the conditions above.
        GameCodes codes{"", "previous", "", ""};
        GetOldCodes(Game({kEvent, kEcoB12, kSicilian, kMoves}), "ECO", "Opening", Letters(row.letters), state,
                    review, codes);
        EXPECT_EQ(codes.OldOpening, row.read ? "Sicilian" : "previous")
            << "skip " << row.skipCount << " letters " << row.letters << " seek " << row.seek;
        // The code is read in each row, skipped or not, since the search for a code depends on it.
        EXPECT_EQ(codes.OldCode, "B12");
    }
}

// The letters are looked up wherever they stand among others that have no field here, such as L
// and G. E leaves D false.
TEST(AssignOptionsOf, ReadsTheOutputLetters) {
    const AssignOptions all = AssignOptionsOf(OptionSet::Of("LGXYDI"));
    EXPECT_TRUE(all.X && all.Y && all.D && all.I);
    const AssignOptions some = AssignOptionsOf(OptionSet::Of("LGYE"));
    EXPECT_FALSE(some.X);
    EXPECT_TRUE(some.Y);
    EXPECT_FALSE(some.D);
    EXPECT_FALSE(some.I);
}

}  // namespace
}  // namespace kelmarix
