// CodeNames.h
// The name an index gives each of its codes, as the assignment would write it into the opening tag:
// the name of the first line with that code, in the order of the list. It names the code that a game
// keeps when the line it matched has another code, so that such a game is counted under its own
// code's name.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "classify/LineIndex.h"
#include "classify/PositionIndex.h"

namespace kelmarix {

class CodeNames {
  public:
    // ignoreLineCodes cuts each code at its first "/" as the assignment does; openingOnly keeps of
    // each name what stands before its first colon (the opening tag of split names).
    static CodeNames Of(const LineIndex& index, bool ignoreLineCodes, bool openingOnly);
    static CodeNames Of(const std::vector<OpeningLine>& lines, bool ignoreLineCodes, bool openingOnly);

    // The name of the code's first line; without a line of that very code, the name of the first
    // line whose code begins with it (C51 is named by C51a); empty when there is none.
    std::string NameOf(std::string_view code) const;

  private:
    struct Entry {
        std::size_t order = 0;  // of the code's first line in the list
        std::string name;
    };
    void Add(std::string_view lineText, bool ignoreLineCodes, bool openingOnly);

    std::map<std::string, Entry, std::less<>> codes_;
};

}  // namespace kelmarix
