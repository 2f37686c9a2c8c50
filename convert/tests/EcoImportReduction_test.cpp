// The ancestor reduction that brings an imported list within the entry limit.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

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

TEST(EcoReduction, ALineEndingWhereAnEarlierOneEndsIsItsFinerName) {
    // Line 2 reaches by transposition the end of line 1, which has its code; on its road it passes
    // the end of line 0 only, whose code differs. Line 1, the first to end there, keeps line 0.
    const std::vector<ReductionLine> lines = {{"C20", {1, 2}}, {"C44", {1, 2, 3}}, {"C44", {9, 2, 3}}};
    const std::vector<int> expected = {-1, 0, 1};
    EXPECT_EQ(FindNearestAncestors(lines), expected);
    const ReductionResult reduced = ReduceToLimit(lines, 2);
    const std::vector<LineVerdict> verdicts = {LineVerdict::Kept, LineVerdict::Kept,
                                               LineVerdict::SameCodeAsAncestor};
    EXPECT_EQ(reduced.verdicts, verdicts);
    EXPECT_EQ(reduced.sameCodeLeftOut, 1);
    EXPECT_EQ(reduced.overLimitLeftOut, 0);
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
// Lines 2, 4, 6, 7, 8 and 10 carry their ancestor's code; deepest first they go in the order 7, 6,
// 8, 4 (8 before 4: equal depth, the later line first), 10, 2.
TEST(EcoReduction, LeavesOutFinerNamesDeepestFirstDownToTheLimit) {
    struct Row {
        std::size_t limit;
        std::vector<int> kept;
        int finerNames;
        int overLimit;
    };
    const Row rows[] = {
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0},
        {9, {1, 2, 3, 4, 5, 6, 8, 9, 10}, 1, 0},
        {7, {1, 2, 3, 4, 5, 9, 10}, 3, 0},
        {6, {1, 2, 3, 5, 9, 10}, 4, 0},
        {4, {1, 3, 5, 9}, 6, 0},
        {3, {1, 3, 9}, 6, 1},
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
        EXPECT_EQ(result.summary.overLimit, row.overLimit) << "limit " << row.limit;
        EXPECT_EQ(result.summary.written, static_cast<int>(row.kept.size())) << "limit " << row.limit;
    }
}

TEST(EcoReduction, EveryCodeStaysWhileFinerNamesSuffice) {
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

}  // namespace
}  // namespace kelmarix
