// LoadStop.cpp
#include "console/LoadStop.h"

#include "console/MiscUnit.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

constexpr std::size_t kMaxLineKept = 255;  // characters of a written line that its report keeps

}  // namespace

std::string ShownLine(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // The cast keeps bytes from 128 up, which are negative where char is signed; a tab stays
        // so that TidyText can make it a blank.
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
        case Kind::Terminating:
            break;
    }
    const std::string written = "Terminating Error: " + text.substr(0, kMaxText);
    return ShownLine(std::string_view(written).substr(0, kMaxLineKept));
}

void EndRun(Console& console, const LoadStop& stop) {
    if (stop.kind == LoadStop::Kind::Terminating) Terminate(console, stop.text);
    console.NewLine();
    console.Write(stop.text);
    console.NewLine();
    EndProgram(console, 0);
}

}  // namespace kelmarix
