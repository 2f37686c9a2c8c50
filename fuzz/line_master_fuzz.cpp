// line_master_fuzz.cpp
// The Line Master reader: the input is a Line Master (Phase II) and, by its first byte's lowest
// bit, read as the key-code list of Phase I instead.
#include "fuzz/FuzzSupport.h"
#include "index/LineMaster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    fuzz::EnterWorkFolder();
    constexpr std::string_view kName = "ECOMast.txt";
    fuzz::WriteInputFile(kName, fuzz::AsText(data, size));
    const MasterPhase phase =
        size > 0 && (data[0] & 1) != 0 ? MasterPhase::KeyCodeList : MasterPhase::LineMaster;

    fuzz::SilentConsole console;
    fuzz::RunStep(console, [&] {
        MasterWorkRec work;
        LoadMasterEntries(console, phase, kName, work);
    });
    return 0;
}
