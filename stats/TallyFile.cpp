// TallyFile.cpp
#include "stats/TallyFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "console/Prompts.h"
#include "console/Termination.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"

namespace kelmarix {

std::string TallyFilePath(std::string_view folder) {
    if (folder.empty()) return std::string(kTallyFileName);
    return (std::filesystem::path(std::string(folder)) / std::string(kTallyFileName)).string();
}

void LoadTally(Console& console, int count, TallyHandle& hitTally, std::string_view folder) {
    DisposeTally(hitTally);
    const std::string path = TallyFilePath(folder);
    // Only an ordinary file counts; a folder of that name is no tally file.
    const std::optional<std::uintmax_t> fileSize = FileSizeOf(path);
    std::ifstream in;
    if (fileSize) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        if (count != 0) {
            // The first diagnostic run after an index build starts from nothing.
            CreateTally(hitTally, 1, count);
        } else {
            console.NewLine();
            console.WriteLine(" Index file 3 could not be found. No statistics possible");
        }
        return;
    }
    console.NewLine();
    console.WriteLine(" Loading index 3");
    const std::uintmax_t size = *fileSize;
    if (count != 0 && size != static_cast<std::uintmax_t>(count)) {
        // Counted on another index: its line numbers mean other lines now.
        Beep(console);
        in.close();
        console.NewLine();
        console.Write(" old version ");
        console.Write(kTallyFileName);
        console.WriteLine(" is being reset to 0");
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return;
    }
    CreateTally(hitTally, 1, static_cast<int32_t>(std::min<std::uintmax_t>(size, kMaxTallySize)));
    std::vector<uint8_t>& counters = hitTally->Counters;
    in.read(reinterpret_cast<char*>(counters.data()), static_cast<std::streamsize>(counters.size()));
    if (static_cast<std::size_t>(in.gcount()) < counters.size()) {
        console.WriteLine("Logic error 6385");
        return;
    }
    in.close();
}

void SaveTally(Console& console, int count, const TallyHandle& hitTally, std::string_view folder) {
    if (!hitTally) return;
    FileReplacement out(TallyFilePath(folder));
    // A file that cannot be created loses this run's hits without a word.
    if (out.Open() != 0) return;
    std::string bytes(static_cast<std::size_t>(std::max(count, 0)), '\0');
    const std::vector<uint8_t>& counters = hitTally->Counters;
    std::copy_n(counters.begin(), std::min(bytes.size(), counters.size()), bytes.begin());
    int result = out.Write(bytes);
    if (result == 0) result = out.Commit();
    CheckIO(console, kTallyWritePlace, result);
}

}  // namespace kelmarix
