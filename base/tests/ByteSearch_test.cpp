// The byte and text searches against the standard ones and their byte by byte twins.
#include "base/ByteSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kelmarix {
namespace {

// Texts of a few bytes, so that the bytes searched for occur often, at every place of a 16-byte block.
std::vector<std::string> SampleTexts() {
    std::mt19937 random(20260101);
    const std::string_view alphabet("[]\r\n\"1 aE\0", 10);
    std::vector<std::string> texts{"", "[", std::string(40, 'x'), std::string(16, '['), "ab[cd\r\n"};
    for (int n = 0; n < 300; ++n) {
        std::string text(random() % 90, ' ');
        // Long stretches without a hit, as the moves after a game's tags are.
        const std::size_t sparse = random() % 3 == 0 ? 40 : 1;
        for (char& c : text)
            c = random() % sparse == 0 ? alphabet[random() % alphabet.size()]
                                       : static_cast<char>('b' + random() % 20);
        texts.push_back(std::move(text));
    }
    return texts;
}

TEST(ByteSearch, FindByteAgreesWithStandardFindAndTwin) {
    for (const std::string& text : SampleTexts()) {
        const char* const data = text.data();
        for (const char c : {'[', '\r', '\0', 'z'}) {
            for (std::size_t from = 0; from <= text.size(); ++from) {
                for (std::size_t end = from; end <= text.size(); end += 1 + (end - from) / 8) {
                    const char* const expected = std::find(data + from, data + end, c);
                    ASSERT_EQ(FindByte(data + from, data + end, c), expected)
                        << text << " " << from << " " << end;
                    ASSERT_EQ(FindByteByBytes(data + from, data + end, c), expected);
                }
                const std::size_t found = FindByteIn(text, c, from);
                ASSERT_EQ(found, std::string_view(text).find(c, from)) << text << " " << from;
            }
            ASSERT_EQ(FindByteIn(text, c, text.size() + 5), std::string_view::npos);
        }
    }
}

TEST(ByteSearch, FindEitherByteAgreesWithStandardFindAndTwin) {
    for (const std::string& text : SampleTexts()) {
        const char* const data = text.data();
        for (std::size_t from = 0; from <= text.size(); ++from) {
            const char* const end = data + text.size();
            const char* const expected =
                std::find_if(data + from, end, [](char c) { return c == '\n' || c == '\r'; });
            ASSERT_EQ(FindEitherByte(data + from, end, '\n', '\r'), expected) << text << " " << from;
            ASSERT_EQ(FindEitherByteByBytes(data + from, end, '\n', '\r'), expected);
        }
    }
}

TEST(ByteSearch, FindTextAgreesWithStandardFind) {
    const std::vector<std::string_view> patterns{"[", "[E", "[ECO \"", "\r1", "\"]", "aE[", "zzz"};
    for (const std::string& text : SampleTexts()) {
        for (const std::string_view pattern : patterns) {
            for (std::size_t from = 0; from <= text.size() + 1; ++from) {
                ASSERT_EQ(FindTextIn(text, pattern, from), std::string_view(text).find(pattern, from))
                    << text << " " << pattern << " " << from;
            }
        }
    }
    // A pattern at the very end, after a block of 16, and longer than the text.
    const std::string text = std::string(17, 'x') + "[ECO \"";
    EXPECT_EQ(FindTextIn(text, "[ECO \""), 17u);
    EXPECT_EQ(FindTextIn("[EC", "[ECO \""), std::string_view::npos);
    EXPECT_EQ(FindTextIn("abc", ""), 0u);
    EXPECT_EQ(FindTextIn("abc", "", 4), std::string_view::npos);
}

}  // namespace
}  // namespace kelmarix
