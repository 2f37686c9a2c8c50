// tag_section_fuzz.cpp
// The tag section: the input is a game text in the reader's form. Its part before move 1 (all of it
// when there is no move 1) is parsed with each set of display options, then the game is loaded and
// shown by the review display.
#include <array>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "pgn/GameFile.h"
#include "pgn/TagSection.h"
#include "phasethree/GameDisplay.h"

namespace kelmarix::fuzz {
namespace {

void ParseWithOptions(std::string_view section, int options) {
    std::vector<char> copy(section.begin(), section.end());
    copy.push_back('\0');
    TagRec rec{};
    rec.TagText = copy.data();
    rec.MergeEventIntoSite = options & 1;
    rec.AcceptUnknownDate = (options >> 1) & 1;
    rec.KeepRound = (options >> 2) & 1;
    ParseTagSection(rec);
    AbortOnFault(rec.InternalFault);
}

}  // namespace
}  // namespace kelmarix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    const std::string_view text = fuzz::AsText(data, size);
    const int moveOne = FindMoveOne(text);
    const std::size_t movesStart = moveOne < 0 ? text.size() : static_cast<std::size_t>(moveOne);

    fuzz::SilentConsole console;
    for (int options = 0; options < 8; ++options) {
        fuzz::RunStep(console, [&] { fuzz::ParseWithOptions(text.substr(0, movesStart), options); });
    }
    fuzz::RunStep(console, [&] {
        GameDisplayWork work;
        ShowGameHeader(console, work, text, static_cast<int>(movesStart),
                       static_cast<int>(text.size() - movesStart));
    });
    return 0;
}
