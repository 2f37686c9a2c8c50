// TagEdit.h
// Setting one tag of a game text (the game file reader's form: lines joined by carriage returns, the
// tag lines first): the value of the tag's line replaced, or a new tag line inserted after the line
// of another tag, else after the last tag line.
#pragma once

#include <string>
#include <string_view>

namespace kelmarix {

enum class TagEditOutcome { Unchanged, Replaced, Inserted, Removed, NoPlace };

// Sets tag to value. A tag that is present with a value keeps it unless replace is set; one with an
// empty value gets the value in place. An absent tag is inserted after the line of the tag after, or
// after the last tag line (NoPlace when the text has no tag line followed by another line). An empty
// value with replace removes the tag's line; without replace it sets nothing.
TagEditOutcome SetTag(std::string& gameText, std::string_view tag, std::string_view value, bool replace,
                      std::string_view after);

}  // namespace kelmarix
