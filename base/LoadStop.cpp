// LoadStop.cpp
#include "base/LoadStop.h"

#include <algorithm>
#include <vector>

#include "base/MiscUnit.h"

namespace kelmarix {
namespace {

constexpr std::size_t kMaxLineKept = 255;  // characters of a written line that its report keeps

}  // namespace

std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::string ShownLine(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= ' ' || c == '\t') shown.push_back(c);
    }
    TidyText(shown);
    return shown;
}

std::string LoadStop::Line() const {
    switch (kind) {
        case Kind::None:
            return {};
        case Kind::Message:
            return ShownLine(std::string_view(text).substr(0, kMaxLineKept));
        case Kind::Prompted: {
            std::string last;
            for (const std::string_view line : LinesOf(text)) {
                std::string shown = ShownLine(line.substr(0, kMaxLineKept));
                if (!shown.empty()) last = std::move(shown);
            }
            return last;
        }
        case Kind::Terminating:
            break;
    }
    const std::string written = "Terminating Error: " + text.substr(0, kMaxText);
    return ShownLine(std::string_view(written).substr(0, kMaxLineKept));
}

}  // namespace kelmarix
