// JSON strings and one-line objects: escapes, UTF-8 kept, other bytes read as Latin-1.
#include "base/Json.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmarix {
namespace {

TEST(JsonTest, StringsAreEscapedAndMadeUtf8) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Tal, Mikhail", "\"Tal, Mikhail\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\tb\r\nc", "\"a\\tb\\r\\nc\""},
        {std::string("\x01\x7f", 2), "\"\\u0001\\u007f\""},
        {"Nimzowitsch \xc3\xa9", "\"Nimzowitsch \xc3\xa9\""},  // UTF-8 as it is
        {"R\xe9ti", "\"R\xc3\xa9ti\""},                        // Latin-1 e acute
        {"\xe2\x82", "\"\xc3\xa2\xc2\x82\""},                  // a cut sequence, byte by byte
        {"\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xc2\x80\""},      // a surrogate is no UTF-8
    };
    for (const auto& [text, json] : rows) EXPECT_EQ(JsonString(text), json) << json;
}

TEST(JsonTest, ObjectsMemberByMember) {
    JsonObject object;
    object.Add("code", "B12").Add("ply", 7).Add("games", std::uint64_t{12}).Add("set_up", false);
    object.AddRaw("score", JsonNumber(52.26, 1)).AddRaw("elo", JsonNumber(std::nullopt, 0));
    EXPECT_EQ(object.Text(), R"({"code":"B12","ply":7,"games":12,"set_up":false,"score":52.3,"elo":null})");
    EXPECT_EQ(JsonObject().Text(), "{}");
}

}  // namespace
}  // namespace kelmarix
