// CodeSelection.h
// A set of classification codes as the user writes it: a comma-separated list of codes and prefixes
// ("C4" is C40 to C49, "B12" takes B12a too), ranges of codes of equal length ("B90-B99", compared on
// as many characters as the ends have) and "none" for games without a code. A code is a capital A to
// E, up to two digits, and after them the lower-case letters, digits and "/" of an extended code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmarix {

class CodeSelection {
  public:
    // Nothing, with the reason, when an item is empty or malformed or a range runs backwards.
    static std::optional<CodeSelection> Parse(std::string_view text, std::string& error);

    // True when the code (empty for a game without one) is in the set.
    bool Contains(std::string_view code) const;

  private:
    struct Range {
        std::string low;
        std::string high;
    };
    std::vector<std::string> prefixes_;
    std::vector<Range> ranges_;
    bool none_ = false;
};

}  // namespace kelmarix
