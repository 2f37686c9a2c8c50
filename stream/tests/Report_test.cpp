// The report's reading of a tag value: to its closing quote, a quote or a backslash after a backslash
// taken as itself.
#include "stream/Report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify/CodeAssignment.h"

namespace kelmarix {
namespace {

TEST(ReportTagValue, UnescapedToTheClosingQuote) {
    constexpr std::string_view kPrefix = "[White \"";
    struct Row {
        std::string text;  // a game text, its lines ended by CR, the prefix in its second line
        std::string value;
    };
    const std::vector<Row> rows = {
        {"[Event \"e\"]\r[White \"A \\\"B\\\" C\"]\r", "A \"B\" C"},
        {"[Event \"e\"]\r[White \"back\\\\slash\"]\r", "back\\slash"},
        {"[Event \"e\"]\r[White \"\\\\\\\"\"]\r", "\\\""},
        {"[Event \"e\"]\r[White \"a \\n b\"]\r", "a \\n b"},
        {"[Event \"e\"]\r[White \"\"]\r", ""},
        {"[Event \"e\"]\r[White \"plain\"]\r[Black \"x\"]\r", "plain"},
        // No closing quote on the line once escapes are read: the value up to its first quote.
        {"[Event \"e\"]\r[White \"C:\\\"]\r[Black \"x\"]\r", "C:\\"},
        {"[Event \"e\"]\r[White \"open\r[Black \"x\"]\r", "open\r[Black "},
        {std::string("[Event \"e\"]\r[White \"zero\0\"]\r", 28), ""},
        {"[Event \"e\"]\r[White \"" + std::string(300, 'n') + "\"]\r", std::string(kMaxOpeningChars, 'n')},
        {"[Event \"e\"]\r[White \"" + std::string(300, 'n') + "\\\"\"]\r",
         std::string(kMaxOpeningChars, 'n')},
    };
    for (const Row& row : rows) {
        const std::size_t at = row.text.find(kPrefix);
        ASSERT_NE(at, std::string::npos) << row.text;
        const std::string asRead = GetTagValue(row.text, kPrefix);
        EXPECT_EQ(ReportTagValue(row.text, at, kPrefix, asRead), row.value) << row.text;
    }
    EXPECT_EQ(ReportTagValue("[Event \"e\"]\r", std::string_view::npos, kPrefix, "given"), "given");
}

}  // namespace
}  // namespace kelmarix
