// CodeNames.cpp
#include "classify/CodeNames.h"

#include "base/MiscUnit.h"
#include "classify/CodeAssignment.h"
#include "classify/OpeningName.h"
#include "index/IndexFiles.h"

namespace kelmarix {

CodeNames CodeNames::Of(const LineIndex& index, bool ignoreLineCodes, bool openingOnly) {
    CodeNames names;
    for (const std::string& text : index.LineTexts) names.Add(text, ignoreLineCodes, openingOnly);
    return names;
}

CodeNames CodeNames::Of(const std::vector<OpeningLine>& lines, bool ignoreLineCodes, bool openingOnly) {
    CodeNames names;
    // Each line in the form of an index line's head, which the assignment reads.
    for (const OpeningLine& line : lines)
        names.Add(std::string(kMovesHeadSeparator) + line.code + " " + line.name, ignoreLineCodes,
                  openingOnly);
    return names;
}

void CodeNames::Add(std::string_view lineText, bool ignoreLineCodes, bool openingOnly) {
    GameCodes codes;
    GetNewCodes(lineText, ignoreLineCodes, codes);
    const std::string code = Tidied(codes.NewCode);
    if (code.empty() || codes_.contains(code)) return;
    std::string name = Tidied(codes.NewOpening);
    if (openingOnly) name = SplitOpeningName(name).opening;
    codes_.emplace(code, Entry{codes_.size(), std::move(name)});
}

std::string CodeNames::NameOf(std::string_view code) const {
    if (code.empty()) return "";
    if (const auto found = codes_.find(code); found != codes_.end()) return found->second.name;
    const Entry* first = nullptr;
    for (auto at = codes_.lower_bound(code); at != codes_.end() && at->first.starts_with(code); ++at) {
        if (first == nullptr || at->second.order < first->order) first = &at->second;
    }
    return first != nullptr ? first->name : "";
}

}  // namespace kelmarix
