// Readers of the three ECO list layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/EcoSources.h"

namespace kelmarix {
namespace {

// Checks the readers that turn an opening list into entries of code, name, move tokens and source
// line. The tests go from the common pieces, layout detection and move text splitting, to the
// SCID, PGN and tab-separated readers. Expected values stand in tables, and ExpectEntries compares
// the entries with them one by one. Longer SCID lists are built by repeating one block, so that
// the result of reading the block alone, shifted by its line count, serves as the expected result
// for the whole.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KELMARIX_SOURCE_DIR) + "/convert/tests/fixtures/eco/" + name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts a space between tokens and none at the ends, so that a token list can be compared as one
// string and an empty list as "".
std::string Joined(const std::vector<std::string>& tokens) {
    std::string out;
    for (const std::string& t : tokens) out += (out.empty() ? "" : " ") + t;
    return out;
}

TEST(EcoSources, DetectsTheLayoutFromTheContent) {
    struct Row {
        const char* label;
        std::string text;
        EcoLayout expected;
    };
    // Comments, blank lines and a byte-order mark may come before the line that decides. A code
    // alone is not enough for SCID: the name has to be quoted, and the tab-separated header needs
    // real tabs, so the same three words with spaces stay Unknown.
    const Row rows[] = {
        {"scid after comments", "# comment\n#\n\nB12 \"Caro-Kann\" 1.e4 c6 *\n", EcoLayout::Scid},
        {"scid fine code", "B12a1 \"Caro-Kann\"\n 1.e4 c6 *\n", EcoLayout::Scid},
        {"pgn leading comment", "{ list }\n[ECO \"A00\"]\n", EcoLayout::Pgn},
        {"pgn tag first", "\r\n[ECO \"A00\"]\r\n", EcoLayout::Pgn},
        {"tsv header", "eco\tname\tpgn\nA00\tx\t1. e4\n", EcoLayout::Tsv},
        {"tsv header with byte-order mark",
         "\xEF\xBB\xBF"
         "ECO\tname\tpgn\n",
         EcoLayout::Tsv},
        {"code without a quoted name", "B12 Caro-Kann 1.e4 c6 *\n", EcoLayout::Unknown},
        {"a Line Master", "; comment\nB12 Caro-Kann\n1.e4 c6 1/2\n", EcoLayout::Unknown},
        {"plain words", "eco name pgn\n", EcoLayout::Unknown},
        {"empty", "", EcoLayout::Unknown},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DetectEcoLayout(row.text), row.expected) << row.label;
    }
}

TEST(EcoSources, SplitsMoveTextIntoTokens) {
    struct Row {
        const char* text;
        const char* expected;
    };
    // Move numbers, comments, nested variations, glyphs and "e.p." give no token, and a result
    // ends the reading. In the third row 3.Bb5 stands after 1-0 and is dropped, while castling
    // with zeros comes through as written: repairing the spelling is not the splitter's work.
    const Row rows[] = {
        {"1.e4 e5 2.Nf3 *", "e4 e5 Nf3"},
        {"1. e4 e5 2. Nf3 Nc6", "e4 e5 Nf3 Nc6"},
        {"1.e4 {best by test} e5 (1...c5 2.Nf3) 2.Nf3 $1 Nc6 1-0 3.Bb5", "e4 e5 Nf3 Nc6"},
        {"1.d4 d5 (1...Nf6 (1...f5) 2.c4) 2.c4 ; rest of line\n2...e6", "d4 d5 c4 e6"},
        {"12...O-O-O 13.0-0 1/2-1/2 14.a3", "O-O-O 0-0"},
        {"1.e4 e5 0-1", "e4 e5"},
        {"1.e4 e5 1/2", "e4 e5"},
        {"1.e4 d5 2.e5 f5 3.exf6 e.p. Nxf6", "e4 d5 e5 f5 exf6 Nxf6"},
        {"1 e4 ... e5", "e4 e5"},
        {"*", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Joined(SplitMoveText(row.text)), row.expected) << row.text;
    }
}

TEST(EcoSources, NamesTheBraceOrBracketLeftUnmatched) {
    struct Row {
        const char* text;
        const char* tokens;
        const char* fault;
    };
    // The tokens show how far the reading gets. A stray closing sign is passed over and the moves
    // after it still count, while an opening sign that is not closed swallows the rest: "1.e4 {e5
    // 2.Nf3 *" gives e4 alone. In the fifth row one of two opening parentheses is closed, which
    // still leaves the outer one open.
    const Row rows[] = {
        {"1.e4 } e5 *", "e4 e5", "a } without {"},
        {"}", "", "a } without {"},
        {"1.e4 {e5 2.Nf3 *", "e4", "a { without }"},
        {"1.e4 (1.d4 e5 *", "e4", "a ( without )"},
        {"1.e4 ((1.d4) e5 2.Nf3", "e4", "a ( without )"},
        {"1.e4 ) e5 *", "e4 e5", "a ) without ("},
        {"1.e4 } e5 { 2.Nf3", "e4 e5", "a } without {"},  // the first fault is named
        {"1.e4 {a} (1.d4) e5 * }", "e4 e5", ""},          // after the terminator nothing counts
        {"1.e4 e5 2.Nf3 *", "e4 e5 Nf3", ""},
    };
    for (const Row& row : rows) {
        // A start value that is no real answer shows that the fault is written for sound text too,
        // where it has to become empty.
        std::string fault = "not set";
        EXPECT_EQ(Joined(SplitMoveText(row.text, &fault)), row.tokens) << row.text;
        EXPECT_EQ(fault, row.fault) << row.text;
    }
}

TEST(EcoSources, ScidTextOutsideEntriesIsListedOncePerLine) {
    std::vector<SourceRemnant> unused;
    const std::vector<EcoSourceEntry> entries = ReadScidEco(
        "# comment\nA00 \"First\" 1.e4 *\nA0 \"short code\" 1.e4 *\n\nnot an entry\nmore words B00 "
        "\"Second\" 1.e4 b6 *"
        " stray\n" +
            std::string(100, 'x') + "\n",
        &unused);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].code, "B00");
    EXPECT_EQ(entries[1].line, 6);
    ASSERT_EQ(unused.size(), 4u);
    EXPECT_EQ(unused[0].line, 3);
    EXPECT_EQ(unused[0].text, "A0 \"short code\" 1.e4 *");
    EXPECT_EQ(unused[1].line, 5);
    EXPECT_EQ(unused[1].text, "not an entry");
    EXPECT_EQ(unused[2].line, 6);
    EXPECT_EQ(unused[2].text, "more words stray");
    EXPECT_EQ(unused[3].line, 7);
    // Long text is shortened to 60 characters: 57 of its own and three dots.
    EXPECT_EQ(unused[3].text, std::string(57, 'x') + "...");
}

// One expected entry. The moves are compared as a beginning only, so a long line can be given by
// its first few tokens; a test that cares about the full length checks the token count as well.
struct EntryRow {
    const char* code;
    const char* name;
    const char* moves;  // first tokens, joined
    int line;
};

void ExpectEntries(const std::vector<EcoSourceEntry>& entries, const std::vector<EntryRow>& rows) {
    // The loop indexes both lists with one counter, so a difference in length has to stop here.
    // The assertion leaves this helper only, and the calling test goes on.
    ASSERT_EQ(entries.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const EcoSourceEntry& e = entries[i];
        EXPECT_EQ(e.code, rows[i].code) << "entry " << i;
        EXPECT_EQ(e.name, rows[i].name) << "entry " << i;
        EXPECT_EQ(Joined(e.moves).substr(0, std::string(rows[i].moves).size()), rows[i].moves)
            << "entry " << i;
        EXPECT_EQ(e.line, rows[i].line) << "entry " << i;
    }
}

TEST(EcoSources, ReadsScidEntriesOverSeveralLines) {
    const std::vector<EcoSourceEntry> entries = ReadScidEco(Fixture("small.eco"));
    ExpectEntries(entries, {
                               {"A00a", "Start position", "", 7},
                               {"B12", "Caro-Kann: Advance", "e4 c6 d4 d5 e5", 8},
                               {"B12a", "Caro-Kann: Advance, Short Variation",
                                "e4 c6 d4 d5 e5 Bf5 Nc3 e6 g4 Bg6 Nge2", 9},
                               {"C20", "Open Game", "e4 e5", 12},
                               {"C20a", "Open Game, repeated", "e4 e5", 13},
                               {"C20b", "King walk", "e4 e5 Ke3", 14},
                               {"A04a", "Knight dance", "Nf3 Nf6 Ng1 Ng8", 15},
                               {"C65", "Ruy Lopez ; Berlin", "e4 e5 Nf3 Nc6 Bb5 Nf6", 18},
                           });
    // The table compares beginnings, so these counts show that nothing follows the five tokens of
    // the first line, and that the knight dance has all of its 30 moves, two plies each.
    EXPECT_EQ(entries[1].moves.size(), 5u);
    EXPECT_EQ(entries[2].moves.size(), 11u);
    EXPECT_EQ(entries[6].moves.size(), 60u);  // continued over three lines
}

// A long list is read in parts that begin at lines beginning an entry: its entries and the text outside
// them are those of the blocks it is made of, in order, an entry without "*" at a block's end included.
TEST(EcoSources, LongScidListReadInPartsAsInOnePass) {
    // The block ends in an entry without "*", so in the repeated text only the start of the next
    // block closes it. A reader that divided the list at a wrong place would lose or merge moves
    // there. The words before it give one remnant per block.
    const std::string block = Fixture("small.eco") + "words outside\nB00 \"Open\" 1.e4\n 2.d4\n";
    // Each repetition moves the line numbers on by this much, which needs a block that ends in a
    // line break.
    const int blockLines = static_cast<int>(std::count(block.begin(), block.end(), '\n'));
    std::vector<SourceRemnant> blockUnused;
    const std::vector<EcoSourceEntry> blockEntries = ReadScidEco(block, &blockUnused);
    ASSERT_EQ(blockUnused.size(), 1u);
    constexpr int kBlocks = 300;  // some 250 KB
    std::string text;
    for (int i = 0; i < kBlocks; ++i) text += block;
    std::vector<SourceRemnant> unused;
    const std::vector<EcoSourceEntry> entries = ReadScidEco(text, &unused);
    // The sizes are settled before the loops, which look up the expected entry by remainder and
    // would otherwise compare entries of different blocks.
    ASSERT_EQ(entries.size(), kBlocks * blockEntries.size());
    ASSERT_EQ(unused.size(), kBlocks * blockUnused.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EcoSourceEntry& expected = blockEntries[i % blockEntries.size()];
        // The quotient is the block number. With nine entries to a block, entry 20 is entry 2 of
        // block 2 and lies two blocks' worth of lines further down.
        const int shift = static_cast<int>(i / blockEntries.size()) * blockLines;
        EXPECT_EQ(entries[i].code, expected.code) << "entry " << i;
        EXPECT_EQ(entries[i].name, expected.name) << "entry " << i;
        EXPECT_EQ(entries[i].moves, expected.moves) << "entry " << i;
        EXPECT_EQ(entries[i].fault, expected.fault) << "entry " << i;
        EXPECT_EQ(entries[i].line, expected.line + shift) << "entry " << i;
    }
    for (std::size_t i = 0; i < unused.size(); ++i) {
        EXPECT_EQ(unused[i].text, blockUnused[0].text) << "text " << i;
        EXPECT_EQ(unused[i].line, blockUnused[0].line + static_cast<int>(i) * blockLines) << "text " << i;
    }
}

// The work on the parts of a list read in parts sees every entry once, part by part in file order;
// a list read in one part, or of another layout, gets no work.
TEST(EcoSources, WorkOnTheScidPartsSeesEveryEntryOnce) {
    const std::string block = Fixture("small.eco") + "words outside\nB00 \"Open\" 1.e4\n 2.d4\n";
    std::string longList;
    for (int i = 0; i < 300; ++i) longList += block;
    struct Row {
        const char* label;
        std::string text;
        EcoLayout layout;
        bool worked;
    };
    const Row rows[] = {
        {"a long list", longList, EcoLayout::Scid, true},
        {"a short list", block, EcoLayout::Scid, false},
        {"a long list read as another layout", longList, EcoLayout::Tsv, false},
    };
    for (const Row& row : rows) {
        std::array<std::vector<EcoSourceEntry>, kMaxEcoSourceParts> parts;
        std::array<int, kMaxEcoSourceParts> calls{};
        // Each call touches only the slots of its own part number, so calls for different parts
        // share no element. The assertion keeps a number that is too large from writing past the
        // arrays.
        const EcoPartWork work = [&](std::size_t part, const std::vector<EcoSourceEntry>& entries) {
            ASSERT_LT(part, kMaxEcoSourceParts);
            ++calls[part];
            parts[part] = entries;
        };
        // Starting from the opposite of the expected answer shows that the reader sets the flag in
        // both cases.
        bool worked = !row.worked;
        const std::vector<EcoSourceEntry> entries =
            ReadEcoSource(row.text, row.layout, nullptr, work, &worked);
        EXPECT_EQ(worked, row.worked) << row.label;
        const std::size_t called = static_cast<std::size_t>(std::count(calls.begin(), calls.end(), 1));
        // Parts called once and parts not called have to add up to all slots; a part called twice
        // would be in neither count.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), 0) + static_cast<std::ptrdiff_t>(called),
                  static_cast<std::ptrdiff_t>(kMaxEcoSourceParts))
            << row.label;
        if (!row.worked) {
            EXPECT_EQ(called, 0u) << row.label;
            continue;
        }
        // With a single part the order of the parts would not be put to the test.
        EXPECT_GE(called, 2u) << row.label;
        std::vector<EcoSourceEntry> joined;
        // The parts used have to be numbered from 0 without a gap. If part 0 and part 2 had been
        // called, called would be 2 and the check on part 1 would fail.
        for (std::size_t part = 0; part < called; ++part) {
            EXPECT_EQ(calls[part], 1) << row.label << ": part " << part;
            joined.insert(joined.end(), parts[part].begin(), parts[part].end());
        }
        ASSERT_EQ(joined.size(), entries.size()) << row.label;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(joined[i].line, entries[i].line) << row.label << ": entry " << i;
            EXPECT_EQ(joined[i].code, entries[i].code) << row.label << ": entry " << i;
            EXPECT_EQ(joined[i].moves, entries[i].moves) << row.label << ": entry " << i;
        }
    }
}

TEST(EcoSources, ScidEntryWithoutTerminatorEndsAtTheNextCode) {
    const std::vector<EcoSourceEntry> entries =
        ReadScidEco("A00 \"First\" 1.e4 e5\nB00 \"Second\"\n 1.e4 b6 *\nC00 \"Third\" 1.e4 e6");
    ExpectEntries(
        entries, {{"A00", "First", "e4 e5", 1}, {"B00", "Second", "e4 b6", 2}, {"C00", "Third", "e4 e6", 4}});
}

TEST(EcoSources, ReadsPgnEntriesWithVariationAndSubVariation) {
    const std::vector<EcoSourceEntry> entries = ReadPgnEco(Fixture("small.pgn"));
    // The name is put together from the tags: a colon follows the opening, a comma comes before
    // the sub-variation. The line is that of the first tag of the game.
    ExpectEntries(entries, {
                               {"B12", "Caro-Kann: Advance variation", "e4 c6 d4 d5 e5", 4},
                               {"B12", "Caro-Kann: Advance variation, Short system",
                                "e4 c6 d4 d5 e5 Bf5 Nc3 e6 g4 Bg6 Nge2", 10},
                               {"C20", "King's pawn game", "e4 e5", 18},
                               {"C20", "King's pawn game, repeated", "e4 e5", 23},
                               {"A00", "Start position", "", 28},
                               {"C20", "King walk", "e4 e5 Ke3", 33},
                               {"A04", "Knight dance", "Nf3 Nf6 Ng1 Ng8", 38},
                               {"C44", "Scotch \"Game\"", "e4 e5 Nf3 Nc6 d4 exd4", 43},
                           });
    EXPECT_EQ(entries[1].moves.size(), 11u);
    EXPECT_EQ(entries[7].moves.size(), 6u);  // comment, variation and glyph dropped
}

TEST(EcoSources, PgnNameWithoutVariation) {
    const std::vector<EcoSourceEntry> entries = ReadPgnEco(
        "[ECO \"C00\"]\n[Opening \"French\"]\n[SubVariation \"Two knights\"]\n\n1.e4 e6 *\n"
        "[ECO \"C01\"]\n[Variation \"Exchange\"]\n\n1.e4 e6 2.d4 d5 3.exd5 *\n");
    // The first part present stands alone and the next one is joined by a colon, whichever tags
    // they come from. With no Opening tag the variation is the whole name, without a colon before
    // it.
    ExpectEntries(entries,
                  {{"C00", "French: Two knights", "e4 e6", 1}, {"C01", "Exchange", "e4 e6 d4 d5 exd5", 6}});
}

TEST(EcoSources, ReadsTabSeparatedEntries) {
    const std::vector<EcoSourceEntry> entries = ReadTsvEco(Fixture("small.tsv"));
    ASSERT_EQ(entries.size(), 8u);
    ExpectEntries({entries[0], entries[3], entries[6]},
                  {{"B12", "Caro-Kann Defense: Advance Variation", "e4 c6 d4 d5 e5", 2},
                   {"A00", "Start position", "", 5},
                   {"X99", "Not an ECO code", "d4", 8}});
}

TEST(EcoSources, TabSeparatedColumnsFollowTheHeader) {
    const std::vector<EcoSourceEntry> entries =
        ReadTsvEco("pgn\teco\tname\r\n1. d4 d5\tD00\tQueen's pawn\r\n\r\n1. c4\tA10\r\n");
    ExpectEntries(entries, {{"D00", "Queen's pawn", "d4 d5", 2}, {"A10", "", "c4", 4}});
}

}  // namespace
}  // namespace kelmarix
