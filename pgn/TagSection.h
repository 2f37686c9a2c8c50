// TagSection.h
// The tag section of a game: ParseTagSection turns a copy of the text before the move text into a
// TagRec of separate, tidied fields for the review display, and tells whether the section was well
// formed. The parser works on its own copy; the game text written to the output is never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Fault.h"

namespace kelmarix {

// Greatest lengths of the value fields; a longer value is cut to its field's length.
inline constexpr std::size_t kMaxTagLongValue = 255;    // Event, Site, Opening
inline constexpr std::size_t kMaxTagPlayerValue = 63;   // White, Black
inline constexpr std::size_t kMaxTagShortValue = 31;    // every other field
inline constexpr std::size_t kLogicTagTextChars = 200;  // tag text shown with "Logic 7948 : "

// The recognised tag names, one blank after each; a name counts only as a whole word of this text.
inline constexpr std::string_view kTagNames =
    "EVENT SITE DATE ROUND WHITE BLACK RESULT ECO NIC OPENING WHITEELO BLACKELO WHITETITLE BLACKTITLE "
    "WHITECOUNTRY BLACKCOUNTRY WHITEUSCF BLACKUSCF LONGECO ";

// A game's parsed tag section. The caller value-initialises the record, points TagText at a
// modifiable zero-terminated copy of the section and sets the three options before the call.
struct TagRec {
    // The copy of the tag section; the parser changes it.
    char* TagText = nullptr;
    // Display options, non-zero meaning set. The game display sets all three:
    //   MergeEventIntoSite: the Event value is folded into Site and Event becomes "?";
    //   AcceptUnknownDate: the date "????.??.??" is valid;
    //   KeepRound: the round comes from the Round tag alone and a one-character round stays as it is;
    //     a date of four characters (a year alone) is invalid, lengths other than 4 and 10 are kept.
    // With MergeEventIntoSite clear Event and Site stay apart; with AcceptUnknownDate clear a date of
    // question marks is invalid. KeepRound has no other rule.
    uint8_t MergeEventIntoSite = 0;
    uint8_t AcceptUnknownDate = 0;
    uint8_t KeepRound = 0;
    // Set when the section is malformed or a field fails its check.
    uint8_t TagsInvalid = 0;
    std::string Event;
    std::string Site;
    std::string Date;
    std::string Round;
    std::string White;
    std::string Black;
    std::string Result;
    std::string ECO;
    std::string NIC;
    std::string Opening;
    std::string WhiteElo;
    std::string BlackElo;
    std::string WhiteTitle;
    std::string BlackTitle;
    std::string WhiteCountry;
    std::string BlackCountry;
    // An internal fault of the last parse ("Logic 7948 : ...", "Logic 6002"), which then stopped and
    // answered invalid; empty otherwise.
    Fault InternalFault;
};

// Parses TagText, stores the values and tidies them. Returns TagsInvalid: true when the section is
// malformed (no text, no "[" at its start or "]" at its end, a bad tag name, a tag without a value,
// unbalanced quotes or brackets, anything but quotes, "]" and blanks after a value) or a field fails
// its check. A malformed section stops the parse at once, with the fields stored so far. An internal
// fault stops it too, kept in InternalFault.
bool ParseTagSection(TagRec& rec);

// Stores one value as the table of tag names says: the name is compared in capitals, the value cut
// to its field; WHITEUSCF, BLACKUSCF and LONGECO fill their fields only while these are empty. An
// unknown name is ignored.
void StoreTag(TagRec& rec, std::string_view name, std::string_view value);

// The checks and rewrites of the stored values, in the order Event and Site, Date, Round, White and
// Black, Result, ratings, ECO; a failed check sets TagsInvalid and the later checks still run. On a
// valid record titles and countries are then emptied.
void TidyTags(TagRec& rec);
// Nothing when TagsInvalid is already set. Ten characters must be a date with full stops
// ("1995.12.02", "1995.12.??", "1995.??.??", or "????.??.??"); "/" or "-" in their places become
// full stops. Four characters are invalid; other lengths are kept.
void TidyDate(TagRec& rec);
// Three characters get a leading "0"; four digits must then lie strictly between "0000" and "3000".
void CheckElo(TagRec& rec, std::string& elo);

}  // namespace kelmarix

namespace kelmarix {

// A name that codes or openings may be written under: a PGN tag name (a letter, then letters, digits
// and underscores) that is none of the Seven Tag Roster (Event, Site, Date, Round, White, Black,
// Result), FEN or SetUp in any mix of capitals, whose values the game needs as they are.
bool IsAssignableTagName(std::string_view name);

}  // namespace kelmarix
