// CodeSelection.cpp
#include "classify/CodeSelection.h"

#include <string>

namespace kelmarix {
namespace {

constexpr std::size_t kCodeHeadChars = 3;  // the letter and two digits of every code

// A code or the start of one: a letter A to E, then up to two digits, and after them the letters,
// digits and "/" of an extended code (B12a, E99b2, C42/3).
bool IsCodeText(std::string_view text) {
    if (text.empty() || text.front() < 'A' || text.front() > 'E') return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        const bool ok = i < kCodeHeadChars ? digit : digit || (c >= 'a' && c <= 'z') || c == '/';
        if (!ok) return false;
    }
    return true;
}

std::string NotACode(std::string_view item) {
    return "\"" + std::string(item) + "\" is not a code, a prefix, a range or none " +
           "(a code is a letter A to E and digits: C4, B12, B12a, B90-B99)";
}

}  // namespace

std::optional<CodeSelection> CodeSelection::Parse(std::string_view text, std::string& error) {
    CodeSelection selection;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        std::string_view item = text.substr(at, comma == std::string_view::npos ? comma : comma - at);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (item.empty()) {
            error = "an empty item in the code list \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        if (item == "none") {
            selection.none_ = true;
        } else if (const std::size_t dash = item.find('-'); dash != std::string_view::npos) {
            const std::string_view low = item.substr(0, dash), high = item.substr(dash + 1);
            // An end that is there but is no code is refused as such; a missing end as a bad range.
            if ((!low.empty() && !IsCodeText(low)) || (!high.empty() && !IsCodeText(high))) {
                error = NotACode(item);
                return std::nullopt;
            }
            if (low.empty() || high.empty() || low.size() != high.size()) {
                error = "the range " + std::string(item) + " does not join two codes of one length";
                return std::nullopt;
            }
            if (high < low) {
                error = "the range " + std::string(item) + " runs backwards";
                return std::nullopt;
            }
            selection.ranges_.push_back({std::string(low), std::string(high)});
        } else if (IsCodeText(item)) {
            selection.prefixes_.emplace_back(item);
        } else {
            error = NotACode(item);
            return std::nullopt;
        }
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return selection;
}

bool CodeSelection::Contains(std::string_view code) const {
    if (code.empty()) return none_;
    for (const std::string& prefix : prefixes_) {
        if (code.starts_with(prefix)) return true;
    }
    for (const Range& range : ranges_) {
        if (code.size() < range.low.size()) continue;
        const std::string_view head = code.substr(0, range.low.size());
        // Both ends count. With B90-B99, "B99a" is cut to "B99" and matches, while "B9" was
        // skipped above as too short.
        if (head >= range.low && head <= range.high) return true;
    }
    return false;
}

}  // namespace kelmarix
