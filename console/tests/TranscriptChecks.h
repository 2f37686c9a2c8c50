// TranscriptChecks.h
// Small searches in a console transcript, for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmarix::testing {

inline bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// How many times part occurs in text (overlapping occurrences counted).
inline int CountOf(const std::string& text, std::string_view part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace kelmarix::testing
