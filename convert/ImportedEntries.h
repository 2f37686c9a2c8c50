// ImportedEntries.h
// The master entries of an ECO list in a layout that the importer reads, exactly as the importer writes
// them into a Line Master (head line, notation line), for readers that index a list in memory instead
// of going through a Line Master file.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/LoadStop.h"
#include "classify/LineIndex.h"
#include "convert/EcoImport.h"
#include "index/LineMaster.h"

namespace kelmarix {

struct ImportedEntries {
    std::vector<MasterEntry> entries;
    LoadStop stop;  // an internal fault that ended the import; no entries then
    // The index of the entries, as BuildLineIndex builds it of them, when the import built it on its
    // way (a list over the entry limit).
    std::optional<LineIndex> index;
    // A list over the entry limit: all its entries before the limit left some out, in order.
    std::vector<MasterEntry> unreduced;
};

// Nothing when the content is in none of the importer's layouts (a Line Master, for example).
std::optional<ImportedEntries> ImportedMasterEntries(std::string_view content);
// The same with the codes in the given form (whole: B12a as the list writes it).
std::optional<ImportedEntries> ImportedMasterEntriesOf(std::string_view content, CodeForm form);

}  // namespace kelmarix
