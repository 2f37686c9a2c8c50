// SplitNaming.cpp
#include "classify/SplitNaming.h"

namespace kelmarix {
namespace {

// Builds a file name by cutting the code to one or three characters, replacing through Safe
// whatever is not an ASCII letter or digit, and adding the ending. An empty code is answered
// before any cutting.
std::string Safe(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) c = '_';
    }
    return safe;
}

}  // namespace

std::optional<SplitBy> ParseSplitBy(std::string_view word) {
    if (word == "code") return SplitBy::Code;
    if (word == "letter") return SplitBy::Letter;
    if (word == "volume") return SplitBy::Volume;
    return std::nullopt;
}

std::string SplitFileName(std::string_view code, SplitBy by) {
    if (code.empty()) return std::string(kUnclassifiedFile);
    switch (by) {
        case SplitBy::Letter:
            return Safe(code.substr(0, 1)) + ".pgn";
        case SplitBy::Volume: {
            const std::string letter = Safe(code.substr(0, 1));
            return letter + "00-" + letter + "99.pgn";
        }
        case SplitBy::Code:
            break;
    }
    // A shorter code is used whole, and longer ones share a file: "C45/2" and "C45" both give
    // "C45.pgn".
    return Safe(code.substr(0, 3)) + ".pgn";
}

}  // namespace kelmarix
