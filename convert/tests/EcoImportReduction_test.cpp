// The ancestor reduction that brings an imported list within the entry limit.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "classify/tests/SharedData.h"
#include "console/ScriptedConsole.h"
#include "convert/EcoImport.h"
#include "convert/EcoReduction.h"

namespace kelmarix {
namespace {

TEST(EcoReduction, FindsTheDeepestLineEndingOnTheWay) {
    // Keys stand for positions; a line reaches another's end when the keys agree at that ply.
    const std::vector<ReductionLine> lines = {
        {"C20", {1, 2}},           // 0
        {"C20", {1, 2, 3}},        // 1: passes the end of 0
        {"C44", {1, 2, 3, 4, 5}},  // 2: passes the ends of 0 and 1; 1 is deeper
        {"C44", {7, 8, 3, 9}},     // 3: reaches the end of 1 by another road
        {"C44", {1, 2, 3}},        // 4: ends where 1 ends, at the same ply: the earlier 1
        {"D00", {9, 2, 8}},        // 5: key 2 at ply 2 is the end of 0, though ply 1 differs
        {"E00", {2}},              // 6: a line of one ply has no ancestor
        {"E00", {2, 6, 1}},        // 7: key 2 at ply 1 is the end of 6
        {"E00", {4, 4, 4, 4, 4}},  // 8: key 4 passes ply 4 of line 2, but no line ends there
    };
    const std::vector<int> expected = {-1, 0, 1, 1, 1, 0, -1, 6, -1};
    EXPECT_EQ(FindNearestAncestors(lines), expected);
}

// A matching that answers every probe with the code of a line named for it, as long as that line is
// kept, and with "" otherwise; it keeps the questions it was asked.
struct ScriptedMatch {
    std::vector<int> answeredBy;  // per line: the line whose code its games get
    const std::vector<ReductionLine>* lines;
    std::vector<std::vector<int>> asked;
    std::vector<std::string> operator()(const std::vector<bool>& kept, const std::vector<int>& probes) {
        asked.push_back(probes);
        std::vector<std::string> codes;
        for (int p : probes) {
            const int by = answeredBy[p];
            codes.push_back(kept[by] ? (*lines)[by].code : "");
        }
        return codes;
    }
};

TEST(EcoReduction, ALineEndingWhereAnEarlierOneEndsIsItsFinerName) {
    // Line 2 reaches by transposition the end of line 1, which has its code; on its road it passes
    // the end of line 0 only, whose code differs. Line 1, the first to end there, keeps line 0.
    const std::vector<ReductionLine> lines = {{"C20", {1, 2}}, {"C44", {1, 2, 3}}, {"C44", {9, 2, 3}}};
    const std::vector<int> expected = {-1, 0, 1};
    EXPECT_EQ(FindNearestAncestors(lines), expected);
    ScriptedMatch script{{0, 1, 1}, &lines, {}};
    const ReductionResult reduced = ReduceToLimit(lines, 2, std::ref(script));
    const std::vector<LineVerdict> verdicts = {LineVerdict::Kept, LineVerdict::Kept,
                                               LineVerdict::SameCodeAsAncestor};
    EXPECT_EQ(reduced.verdicts, verdicts);
    EXPECT_EQ(reduced.sameCodeLeftOut, 1);
    EXPECT_EQ(reduced.overLimitLeftOut, 0);
    EXPECT_EQ(script.asked, std::vector<std::vector<int>>{{2}});
}

TEST(EcoReduction, AskTheMatchingOnlyOverTheLimit) {
    const std::vector<ReductionLine> lines = {{"C20", {1, 2}}, {"C20", {1, 2, 3}}};
    ScriptedMatch script{{0, 0}, &lines, {}};
    const ReductionResult reduced = ReduceToLimit(lines, 2, std::ref(script));
    EXPECT_EQ(reduced.verdicts, std::vector<LineVerdict>(2, LineVerdict::Kept));
    EXPECT_TRUE(script.asked.empty());
}

// The offers, their refusal and the last resort, with the matching's answers scripted: each line's
// games get the code of the line named for it while that line is kept.
TEST(EcoReduction, LeavesOutOnlyLinesWhoseGamesKeepTheirCode) {
    // Keys: line 1 passes the end of line 0 and line 2 the end of line 1, with their code: finer
    // names. Lines 3 and 4 have no ancestor. Offered in the order 2, 1, then 4, 3, 0.
    const std::vector<ReductionLine> lines = {
        {"A00", {1}}, {"A00", {1, 2}}, {"A00", {1, 2, 3}}, {"B00", {7}}, {"B00", {9, 8}}};
    using V = LineVerdict;
    struct Row {
        const char* label;
        std::size_t limit;
        std::vector<int> answeredBy;
        std::vector<LineVerdict> verdicts;
        int classifiedOtherwise;
        std::size_t questions;
    };
    const Row rows[] = {
        {"finer names whose games keep their code",
         3,
         {0, 0, 0, 3, 4},
         {V::Kept, V::SameCodeAsAncestor, V::SameCodeAsAncestor, V::Kept, V::Kept},
         0,
         1},
        {"a finer name that would lose its games is kept, another line goes instead",
         4,
         {0, 0, 4, 3, 4},
         {V::Kept, V::SameCodeAsAncestor, V::Kept, V::Kept, V::Kept},
         0,
         2},
        {"a line of its own whose games keep their code",
         4,
         {0, 4, 4, 4, 4},
         {V::Kept, V::Kept, V::Kept, V::CodeKept, V::Kept},
         0,
         4},
        {"refused together, accepted one at a time",
         3,
         {2, 2, 1, 3, 4},
         {V::CodeKept, V::SameCodeAsAncestor, V::Kept, V::Kept, V::Kept},
         0,
         5},
        {"too few qualify: the deepest go regardless and are counted",
         3,
         {0, 2, 4, 3, 4},
         {V::Kept, V::SameCodeAsAncestor, V::OverLimit, V::Kept, V::Kept},
         2,
         9},
    };
    for (const Row& row : rows) {
        ScriptedMatch script{row.answeredBy, &lines, {}};
        const ReductionResult reduced = ReduceToLimit(lines, row.limit, std::ref(script));
        EXPECT_EQ(reduced.verdicts, row.verdicts) << row.label;
        EXPECT_EQ(reduced.classifiedOtherwise, row.classifiedOtherwise) << row.label;
        EXPECT_EQ(script.asked.size(), row.questions) << row.label;
        int left = 0;
        for (LineVerdict v : reduced.verdicts) left += v != LineVerdict::Kept;
        EXPECT_EQ(left, static_cast<int>(lines.size() - row.limit)) << row.label;
        EXPECT_EQ(reduced.sameCodeLeftOut + reduced.codeKeptLeftOut + reduced.overLimitLeftOut, left)
            << row.label;
    }
}

TEST(EcoReduction, AmongEqualEndsTheFirstLineIsTheAncestor) {
    const std::vector<ReductionLine> lines = {
        {"A00", {1, 5}}, {"A01", {2, 5}}, {"A02", {1, 5, 6}}, {"A03", {2, 5, 9, 7}}};
    // Lines 0 and 1 end alike: the first has no ancestor, the second has the first.
    const std::vector<int> expected = {-1, 0, 0, 0};
    EXPECT_EQ(FindNearestAncestors(lines), expected);
}

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KELMARIX_SOURCE_DIR) + "/convert/tests/fixtures/eco/" + name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// reduction.eco holds ten lines, numbered here from 1 in file order:
//  1 C20 e4 e5             2 C20 ... Nf3 (ancestor 1)        3 C44 ... Nc6 (ancestor 2)
//  4 C44 ... c3 (anc. 3)   5 C60 ... Bb5 (ancestor 3)        6 C60 ... a6 (ancestor 5)
//  7 C60 ... Ba4 (anc. 6)  8 C44 Nf3 Nc6 e4 e5 c3 (ancestor 4: by transposition it ends there)
//  9 D00 d4 d5            10 D00 ... e3 (ancestor 9)
// Lines 2, 4, 6, 7, 8 and 10 carry their ancestor's code; deepest first they are offered in the order
// 7, 6, 8, 4 (8 before 4: equal depth, the later line first), 10, 2, then the others: 5, 3, 9, 1.
// Line 2 never goes while 3 is kept: a game of 1.e4 e5 2.Nf3 passes on to the shortest line through
// that position, line 3 (C44). Line 1 can go while 2 is kept, whose games keep C20.
TEST(EcoReduction, LeavesOutLinesWhoseGamesKeepTheirCodeDownToTheLimit) {
    struct Row {
        std::size_t limit;
        std::vector<int> kept;
        int finerNames, codeKept, overLimit, classifiedOtherwise;
    };
    const Row rows[] = {
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0, 0, 0},
        {9, {1, 2, 3, 4, 5, 6, 8, 9, 10}, 1, 0, 0, 0},
        {7, {1, 2, 3, 4, 5, 9, 10}, 3, 0, 0, 0},
        {6, {1, 2, 3, 5, 9, 10}, 4, 0, 0, 0},
        {5, {1, 2, 3, 5, 9}, 5, 0, 0, 0},
        // 2 is refused, then 5 with 6 and 7 (whose games go to 3 without 5), then 8, 4, 10, 3, 9;
        // offered again one at a time, 7, 6, 8, 4 and 10 go.
        {4, {2, 3, 5, 9}, 5, 1, 0, 0},
        // Nothing more qualifies: the deepest of 2, 3, 5, 9 goes, and the games of 5, 6 and 7 now
        // get C44.
        {3, {2, 3, 9}, 5, 1, 1, 3},
    };
    const std::string text = Fixture("reduction.eco");
    ScriptedConsole console;
    const ImportResult all = ImportEcoList(console, text);
    ASSERT_EQ(all.entries.size(), 10u);
    for (const Row& row : rows) {
        const ImportResult result = ImportEcoList(console, text, row.limit);
        std::vector<std::string> expectedHeads;
        for (int k : row.kept) expectedHeads.push_back(all.entries[k - 1].head);
        std::vector<std::string> heads;
        for (const MasterLine& entry : result.entries) heads.push_back(entry.head);
        EXPECT_EQ(heads, expectedHeads) << "limit " << row.limit;
        EXPECT_EQ(result.summary.finerNames, row.finerNames) << "limit " << row.limit;
        EXPECT_EQ(result.summary.codeKept, row.codeKept) << "limit " << row.limit;
        EXPECT_EQ(result.summary.overLimit, row.overLimit) << "limit " << row.limit;
        EXPECT_EQ(result.summary.classifiedOtherwise, row.classifiedOtherwise) << "limit " << row.limit;
        EXPECT_EQ(result.summary.written, static_cast<int>(row.kept.size())) << "limit " << row.limit;
    }
}

TEST(EcoReduction, EveryCodeStaysWhileTheLinesLeftOutKeepTheirCodes) {
    const std::string text = Fixture("reduction.eco");
    ScriptedConsole console;
    auto codes = [](const ImportResult& r) {
        std::set<std::string> out;
        for (const MasterLine& entry : r.entries) out.insert(entry.head.substr(0, 3));
        return out;
    };
    const std::set<std::string> before = codes(ImportEcoList(console, text));
    EXPECT_EQ(codes(ImportEcoList(console, text, 4)), before);
    EXPECT_NE(codes(ImportEcoList(console, text, 3)), before);  // the fallback loses one
}

// Lists merged and then reduced keep the lines that their import as one long list keeps, whatever
// the limit; a list within the limit is kept whole.
TEST(ReduceMasterLines, MergedListsAsOneLongList) {
    const std::filesystem::path folder = testing::kSharedData / "eco";
    if (!std::filesystem::exists(folder / "lichess-a.tsv")) GTEST_SKIP() << "no " << folder;
    std::vector<MasterLine> merged;
    std::set<std::string> notations;
    for (const char letter : std::string("abcde")) {
        const std::string list = testing::ReadWholeFile(folder / (std::string("lichess-") + letter + ".tsv"));
        ImportResult whole = ImportEcoList(list, std::size_t{1} << 20);
        ASSERT_FALSE(whole.stop) << letter;
        for (MasterLine& line : whole.entries) {
            if (notations.insert(line.notation).second) merged.push_back(std::move(line));
        }
    }
    const std::string together = testing::SharedEcoLists();
    for (const std::size_t limit : {std::size_t{3600}, std::size_t{2500}, merged.size()}) {
        std::optional<LineIndex> importBuilt;
        const ImportResult one = ImportEcoList(together, limit, CodeForm::Three, &importBuilt);
        ASSERT_FALSE(one.stop) << limit;
        std::optional<LineIndex> built;
        const ReducedLines reduced = ReduceMasterLines(merged, limit, &built);
        ASSERT_FALSE(reduced.stop) << limit;
        EXPECT_EQ(reduced.leftOut, merged.size() - std::min(limit, merged.size())) << limit;
        ASSERT_EQ(reduced.kept.size(), one.entries.size()) << limit;
        for (std::size_t k = 0; k < one.entries.size(); ++k) {
            EXPECT_EQ(reduced.kept[k].head, one.entries[k].head) << limit << ": line " << k;
            EXPECT_EQ(reduced.kept[k].notation, one.entries[k].notation) << limit << ": line " << k;
        }
        // Over the limit the index comes with the reduction, as the index build makes it.
        EXPECT_EQ(built.has_value(), limit < merged.size()) << limit;
        EXPECT_EQ(importBuilt.has_value(), built.has_value()) << limit;
        if (built && importBuilt) {
            EXPECT_EQ(built->LineTexts, importBuilt->LineTexts) << limit;
            ASSERT_EQ(built->LineRecords.size(), importBuilt->LineRecords.size()) << limit;
            for (std::size_t k = 0; k < built->LineRecords.size(); ++k) {
                EXPECT_EQ(built->LineRecords[k].Hashes, importBuilt->LineRecords[k].Hashes)
                    << limit << ": " << k;
            }
        }
    }
}

}  // namespace
}  // namespace kelmarix
