// game_file_fuzz.cpp
// The PGN game reader of Phase III: the input is the game file, loaded whole. Every game read is
// then shown as the review shows it and written back in PGN layout, as the output file receives it.
#include "fuzz/FuzzSupport.h"
#include "pgn/GameFile.h"
#include "phasethree/GameDisplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    fuzz::EnterWorkFolder();
    constexpr std::string_view kName = "Trial.txt";
    fuzz::WriteInputFile(kName, fuzz::AsText(data, size));

    fuzz::SilentConsole console;
    fuzz::RunStep(console, [&] {
        GameTable table;
        std::string errorText;
        if (!LoadGameFile(console, kName, table, errorText)) return;
        GameDisplayWork display;
        std::string out;
        for (const GameEntry& game : table.Games) {
            if (!game.Rejected) ShowGameHeader(console, display, game);
            AppendGameText(game, out);
        }
    });
    return 0;
}
