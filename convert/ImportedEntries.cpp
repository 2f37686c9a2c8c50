// ImportedEntries.cpp
#include "convert/ImportedEntries.h"

#include "convert/EcoImport.h"
#include "convert/EcoSources.h"

namespace kelmarix {

// Runs an ECO list in memory through the importer at its usual entry limit and moves the resulting
// heads and notations into master entries, here with codes of form Three.
std::optional<ImportedEntries> ImportedMasterEntries(std::string_view content) {
    return ImportedMasterEntriesOf(content, CodeForm::Three);
}

std::optional<ImportedEntries> ImportedMasterEntriesOf(std::string_view content, CodeForm form) {
    if (DetectEcoLayout(content) == EcoLayout::Unknown) return std::nullopt;
    ImportedEntries listed;
    ImportResult import = ImportEcoList(content, kImportEntryLimit, form, &listed.index);
    listed.stop = std::move(import.stop);
    listed.entries.reserve(import.entries.size());
    for (MasterLine& line : import.entries) {
        listed.entries.push_back({std::move(line.head), std::move(line.notation)});
    }
    listed.unreduced.reserve(import.unreduced.size());
    for (MasterLine& line : import.unreduced) {
        listed.unreduced.push_back({std::move(line.head), std::move(line.notation)});
    }
    return listed;
}

}  // namespace kelmarix
