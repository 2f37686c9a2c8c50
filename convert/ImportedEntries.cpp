// ImportedEntries.cpp
#include "convert/ImportedEntries.h"

#include "convert/EcoImport.h"
#include "convert/EcoSources.h"

namespace kelmarix {

std::optional<std::vector<MasterEntry>> ImportedMasterEntries(Console& console, std::string_view content) {
    return ImportedMasterEntriesOf(console, content, CodeForm::Three);
}

std::optional<std::vector<MasterEntry>> ImportedMasterEntriesOf(Console& console, std::string_view content,
                                                                CodeForm form) {
    if (DetectEcoLayout(content) == EcoLayout::Unknown) return std::nullopt;
    const ImportResult import = ImportEcoList(console, content, kImportEntryLimit, form);
    std::vector<MasterEntry> entries;
    entries.reserve(import.entries.size());
    for (const MasterLine& line : import.entries) entries.push_back({line.head, line.notation});
    return entries;
}

}  // namespace kelmarix
