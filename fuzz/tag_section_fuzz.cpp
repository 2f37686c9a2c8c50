// tag_section_fuzz.cpp
// The tag section: the input is a game text in the reader's form. Its part before move 1 (all of it
// when there is no move 1) is parsed with each set of display options, then the game is loaded and
// shown by the review display. The tag values read in one pass, and the byte and text searches, are
// held to their byte by byte twins on the same text, and the assignment given the places of the tags
// to the one that searches for them.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/ByteSearch.h"
#include "base/OptionSet.h"
#include "classify/CodeAssignment.h"
#include "classify/ReviewState.h"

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

// The tag values of several prefixes read in one pass, of the text whole and cut in two, against each
// read alone; the searches against the standard ones and their twins.
void CompareSearches(std::string_view text) {
    const std::string_view prefixes[] = {"[ECO \"",   "[Opening \"", "[E", "",
                                         "[White \"", "[Result \"",  "O",  "[Date \""};
    std::string values[std::size(prefixes)];
    GetTagValues(text, prefixes, values);
    for (std::size_t i = 0; i < std::size(prefixes); ++i) {
        if (values[i] != GetTagValue(text, prefixes[i])) std::abort();
    }
    const std::size_t cut = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % (text.size() + 1);
    std::string pieces[std::size(prefixes)];
    GetTagValues(text.substr(0, cut), text.substr(cut), prefixes, pieces);
    if (!std::equal(std::begin(values), std::end(values), std::begin(pieces))) std::abort();
    // The places of the prefixes, read as well: their first occurrences in the content.
    const std::string_view content = text.substr(0, text.find('\0'));
    std::size_t places[std::size(prefixes)];
    GetTagValues(text.substr(0, cut), text.substr(cut), prefixes, pieces, places);
    if (!std::equal(std::begin(values), std::end(values), std::begin(pieces))) std::abort();
    for (std::size_t i = 0; i < std::size(prefixes); ++i) {
        if (places[i] != (prefixes[i].empty() ? std::string_view::npos : content.find(prefixes[i])))
            std::abort();
    }
    const std::span<const std::string_view> quick(prefixes, 3);
    GetTagValues(text, quick, std::span(pieces, 3));
    if (!std::equal(pieces, pieces + 3, values)) std::abort();

    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char c : {'[', '\r', '\0', '1'}) {
        for (std::size_t from = 0; from <= text.size(); from += 1 + from / 4) {
            const char* const expected = std::find(begin + from, end, c);
            if (FindByte(begin + from, end, c) != expected ||
                FindByteByBytes(begin + from, end, c) != expected)
                std::abort();
            if (FindByteIn(text, c, from) != text.find(c, from)) std::abort();
        }
    }
    for (std::size_t from = 0; from <= text.size(); from += 1 + from / 4) {
        const char* const either = FindEitherByteByBytes(begin + from, end, '\n', '\r');
        if (FindEitherByte(begin + from, end, '\n', '\r') != either) std::abort();
        for (const std::string_view pattern : prefixes) {
            if (FindTextIn(text, pattern, from) != text.find(pattern, from)) std::abort();
        }
    }
}

// The assignment given the places of the code and opening tags against the one that searches for
// them: the same outcome and edits.
void CompareAssignments(std::string_view text) {
    for (const char* letters : {"X", "XD", "Y", "YD"}) {
        const AssignOptions options = AssignOptionsOf(OptionSet::Of(letters));
        for (const std::string_view line : {">B12 Caro-Kann: Advance", ">A0 x"}) {
            AssignState state;
            ReviewState review;
            GameCodes codes;
            GetOldCodes(text, "ECO", "Opening", options, state, review, codes);
            GetNewCodes(line, options.I, codes);
            const std::string_view prefixes[] = {state.CodeTagPrefix, state.OpeningTagPrefix};
            std::string values[2];
            std::size_t found[2];
            GetTagValues(text, {}, prefixes, values, found);
            const TagPlaces places{found[0], found[1]};
            AssignState searchedState = state;
            GameCodes searchedCodes = codes;
            TagEdits searched;
            TagEdits given;
            if (AssignCodes(text, searchedCodes, options, searchedState, searched) !=
                    AssignCodes(text, codes, options, state, given, &places) ||
                state.BadHeaders != searchedState.BadHeaders || given.DropsTail != searched.DropsTail ||
                given.CodeValue != searched.CodeValue || given.OpeningValue != searched.OpeningValue ||
                given.Edits.size() != searched.Edits.size())
                std::abort();
            for (std::size_t k = 0; k < given.Edits.size(); ++k) {
                if (given.Edits[k].at != searched.Edits[k].at ||
                    given.Edits[k].length != searched.Edits[k].length ||
                    given.Edits[k].text != searched.Edits[k].text)
                    std::abort();
            }
        }
    }
}

}  // namespace
}  // namespace kelmarix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    const std::string_view text = fuzz::AsText(data, size);
    const int moveOne = FindMoveOne(text);
    const std::size_t movesStart = moveOne < 0 ? text.size() : static_cast<std::size_t>(moveOne);

    fuzz::CompareSearches(text);
    fuzz::CompareAssignments(text);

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
