// SharedData.h
// Helpers of the tests that read the real data beside the checkout (they skip when it is absent).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "pgn/GameFile.h"

namespace kelmarix::testing {

inline const std::filesystem::path kSharedData = KELMARIX_SHARED_DATA;

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The five tab-separated ECO lists of the shared data as one list under one header line.
inline std::string SharedEcoLists() {
    std::string content = "eco\tname\tpgn\n";
    for (const char letter : std::string("abcde")) {
        const std::string list =
            ReadWholeFile(kSharedData / "eco" / (std::string("lichess-") + letter + ".tsv"));
        content += list.substr(list.find('\n') + 1);
    }
    return content;
}

// A game file read with every pause of the reader's reports answered.
inline GameTable LoadGamesQuietly(const std::string& name) {
    ScriptedConsole console(std::vector<std::string>(200, ""));
    GameTable table;
    std::string error;
    EXPECT_TRUE(LoadGameFile(console, name, table, error)) << name << ": " << error;
    return table;
}

}  // namespace kelmarix::testing
