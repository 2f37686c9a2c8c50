// EcoSources.h
// Readers of the ECO opening lists that the importer turns into a Line Master. Three layouts are
// recognised from their content:
//   - SCID ECO files: "#" comment lines; entries of a code (B12, B12a, B12a1), a double-quoted name,
//     numbered moves and "*", an entry possibly continuing over several lines;
//   - PGN ECO files: games with [ECO], [Opening], optional [Variation] and [SubVariation] tags and
//     their moves, often after a leading {...} comment;
//   - tab-separated lists whose header line names the columns eco, name and pgn.
// Each reader yields the entries in file order with their move tokens; nothing is replayed here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmarix {

enum class EcoLayout { Unknown, Scid, Pgn, Tsv };

// "SCID ECO file", "PGN ECO file", "tab-separated list" or "unknown layout".
std::string_view EcoLayoutName(EcoLayout layout);

struct EcoSourceEntry {
    std::string code;                // as written in the source (B12, B12a1)
    std::string name;                // the opening's name, blanks tidied
    std::vector<std::string> moves;  // move tokens without numbers, comments or terminator
    int line = 0;                    // 1-based line of the source where the entry begins
    std::string fault;               // what is wrong with the move text ("a } without {"), if anything
};

// Text of the source that belongs to no entry: words outside any entry, a game without tags or moves.
struct SourceRemnant {
    int line = 0;      // 1-based line where the text stands
    std::string text;  // the words, blanks tidied
};

// Recognises the layout from the first significant line of the text.
EcoLayout DetectEcoLayout(std::string_view content);

// Splits a move text into its move tokens: move numbers ("12.", "12...", the "12." of "12.Nf3"),
// {comments}, (variations), ";" rest-of-line comments and $ glyphs are dropped; the first game
// terminator ("*", "1-0", "0-1", "1/2-1/2", "1/2") ends the text. A brace or bracket without its
// partner before the terminator ("{" without "}", "}" without "{", likewise "(" and ")") is named in
// fault when one is given; the tokens outside it are still returned.
std::vector<std::string> SplitMoveText(std::string_view text, std::string* fault = nullptr);

// A long SCID ECO file is read in at most this many parts, on threads of their own.
inline constexpr std::size_t kMaxEcoSourceParts = 8;

// Work on the entries of one part of a source, done on the thread that read the part: part numbers
// the parts from 0 in file order, and the part's entries follow those of the parts before it.
using EcoPartWork = std::function<void(std::size_t part, const std::vector<EcoSourceEntry>& entries)>;

// Each reader lists in unused, when given, the text that became no entry. When the SCID reader
// reads the file in parts, it calls work, when given, on each part's entries; worked, when given,
// tells whether it did so for every entry (false when the file was read in one part, or once more
// in one part after a fault).
std::vector<EcoSourceEntry> ReadScidEco(std::string_view content,
                                        std::vector<SourceRemnant>* unused = nullptr,
                                        const EcoPartWork& work = {}, bool* worked = nullptr);
std::vector<EcoSourceEntry> ReadPgnEco(std::string_view content,
                                       std::vector<SourceRemnant>* unused = nullptr);
std::vector<EcoSourceEntry> ReadTsvEco(std::string_view content);
// The reader of the given layout; no entries for an unknown layout.
std::vector<EcoSourceEntry> ReadEcoSource(std::string_view content, EcoLayout layout,
                                          std::vector<SourceRemnant>* unused = nullptr,
                                          const EcoPartWork& work = {}, bool* worked = nullptr);

}  // namespace kelmarix
