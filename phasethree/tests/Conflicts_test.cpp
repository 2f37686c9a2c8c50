// Conflicts_test.cpp
#include "phasethree/Conflicts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

using CodePairs = std::vector<std::pair<std::string, std::string>>;

// Counts the pairs in the order given, which matters because a group is a run of neighbouring
// games with the same old code. The result stays empty if there are no pairs, as the first
// CountConflict call creates the record.
std::optional<ConflictCounts> Counted(const CodePairs& games) {
    std::optional<ConflictCounts> counts;
    for (const auto& [oldCode, newCode] : games) CountConflict(counts, oldCode, newCode);
    return counts;
}

// The expected state of one grade: current is the count in the group still open, max the highest
// count of a group already ended, and worstKey the old code of that group. An empty worstKey with
// max 0 means that no ended group had such a conflict.
struct GradeFigures {
    std::string worstKey;
    int current;
    int max;
};

void ExpectGrade(const ConflictGrade& grade, const GradeFigures& expected, const std::string& what) {
    EXPECT_EQ(grade.WorstKey, expected.worstKey) << what;
    EXPECT_EQ(grade.Current, expected.current) << what;
    EXPECT_EQ(grade.Max, expected.max) << what;
}

// A pair is graded by the first of its three leading characters that differs: B12 against C12 is
// major, against B22 medium, against B13 minor. Only that one grade is raised, so A99 adds to
// major alone. A missing character counts as a difference, so "B" against B12 is medium.
TEST(CountConflict, GroupsAndGrades) {
    struct Row {
        const char* name;
        CodePairs games;
        std::string groupKey;
        GradeFigures major, medium, minor;
    };
    // When the old code changes, each current count replaces max if it is strictly greater, then
    // starts again from zero. In the third row C10 ends with 2 majors against the 1 of A00 and
    // takes over, while C20 stays open with current 1. A tie leaves the earlier key in place, and
    // a code that returns later starts a new count.
    const std::vector<Row> rows = {
        {"B12, B12, B13 against C12, B22, A13",
         {{"B12", "C12"}, {"B12", "B22"}, {"B13", "A13"}},
         "B13",
         {"B12", 1, 1},
         {"B12", 0, 1},
         {"", 0, 0}},
        {"one group, each grade",
         {{"B12", "C12"}, {"B12", "B22"}, {"B12", "B13"}, {"B12", "A99"}},
         "B12",
         {"", 2, 0},
         {"", 1, 0},
         {"", 1, 0}},
        {"the larger group wins",
         {{"A00", "B00"}, {"C10", "D10"}, {"C10", "E10"}, {"C20", "A20"}},
         "C20",
         {"C10", 1, 2},
         {"", 0, 0},
         {"", 0, 0}},
        {"a tie keeps the earlier group",
         {{"A00", "B00"}, {"C10", "D10"}, {"E00", "A00"}},
         "E00",
         {"A00", 1, 1},
         {"", 0, 0},
         {"", 0, 0}},
        {"a group returning is a new group",
         {{"B12", "B13"}, {"B13", "B14"}, {"B12", "B19"}, {"B12", "B18"}, {"C00", "C01"}},
         "C00",
         {"", 0, 0},
         {"", 0, 0},
         {"B12", 1, 2}},
        {"codes longer than three characters group on three",
         {{"B12a", "C12"}, {"B12b", "C12"}, {"B13/2", "B14"}},
         "B13",
         {"B12", 0, 2},
         {"", 0, 0},
         {"", 1, 0}},
        {"only the first three characters are graded",
         {{"B12", "B12/1"}},
         "B12",
         {"", 0, 0},
         {"", 0, 0},
         {"", 0, 0}},
        {"no old code: missing letter", {{"", "B12"}}, "", {"", 1, 0}, {"", 0, 0}, {"", 0, 0}},
        {"old code of one letter", {{"B", "B12"}}, "B", {"", 0, 0}, {"", 1, 0}, {"", 0, 0}},
        {"old code of two characters", {{"B1", "B12"}}, "B1", {"", 0, 0}, {"", 0, 0}, {"", 1, 0}},
        {"new code shorter", {{"B12", "B1"}}, "B12", {"", 0, 0}, {"", 0, 0}, {"", 1, 0}},
        {"no new code", {{"B12", ""}}, "B12", {"", 1, 0}, {"", 0, 0}, {"", 0, 0}},
        {"a group without an old code ends",
         {{"", "A00"}, {"", "B00"}, {"C00", "D00"}},
         "C00",
         {"", 1, 2},
         {"", 0, 0},
         {"", 0, 0}},
    };
    for (const Row& row : rows) {
        const std::optional<ConflictCounts> counts = Counted(row.games);
        // The assertion has to stop the test here, because the lines below dereference the record.
        // Even a pair with no graded difference, such as B12 against B12/1, creates one.
        ASSERT_TRUE(counts.has_value()) << row.name;
        EXPECT_EQ(counts->GroupKey, row.groupKey) << row.name;
        ExpectGrade(counts->Major, row.major, std::string(row.name) + ": major");
        ExpectGrade(counts->Medium, row.medium, std::string(row.name) + ": medium");
        ExpectGrade(counts->Minor, row.minor, std::string(row.name) + ": minor");
    }
}

TEST(ShowConflicts, ShowsWaitsAndReleases) {
    // The pair with B13 ends the B12 group, which moves its counts into the maxima that the
    // display prints.
    std::optional<ConflictCounts> counts = Counted({{"B12", "C12"}, {"B12", "B22"}, {"B13", "A13"}});
    ScriptedConsole console({"x"});
    ShowConflicts(console, counts);
    EXPECT_EQ(console.Transcript(),
              "\n"
              " Conflicts    counts\n"
              "   Major B12    1\n"
              "   Med.  B12    1\n"
              "   Minor     0\n"
              "\n"
              " These statistics are collected during skip operations (opt. \"a\" or\n"
              " nn-records) when options \"i\" and \"n\" are set on. They only have meaning\n"
              " when the incoming games have been sorted by ECO (use Ordwell).\n"
              "\n"
              " Press Enter to continue... x\n");
    // One line of input ends the wait, whatever it holds; the "x" is echoed after the prompt.
    EXPECT_EQ(console.ReadCount(), 1);
    EXPECT_FALSE(counts.has_value());

    // Counting afterwards starts from a new record.
    CountConflict(counts, "B13", "B14");
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->GroupKey, "B13");
    // Had the old record survived, major would still hold B12 with a maximum of 1.
    ExpectGrade(counts->Major, {"", 0, 0}, "fresh major");
    ExpectGrade(counts->Minor, {"", 1, 0}, "fresh minor");
}

TEST(ShowConflicts, WideCountsAndNothingPending) {
    std::optional<ConflictCounts> counts;
    for (int i = 0; i < 12345; ++i) CountConflict(counts, "A00", "E00");
    // This pair closes the A00 group so that its 12345 becomes the maximum. Its own minor conflict
    // belongs to a group still open, which is why the display shows 0 for minor.
    CountConflict(counts, "B00", "B01");
    ScriptedConsole console({""});
    ShowConflicts(console, counts);
    // The count is padded to four places, and a longer one widens the line instead of being cut. A
    // grade without a key prints no blanks in its place, so its count stands further left.
    EXPECT_NE(console.Transcript().find("\n   Major A00 12345\n   Med.      0\n   Minor     0\n"),
              std::string::npos)
        << console.Transcript();

    // With nothing pending there must be no prompt either, so this console is given no answers.
    ScriptedConsole quiet;
    std::optional<ConflictCounts> none;
    ShowConflicts(quiet, none);
    EXPECT_EQ(quiet.Transcript(), "");
    EXPECT_EQ(quiet.ReadCount(), 0);
}

}  // namespace
}  // namespace kelmarix
