// settings_fuzz.cpp
// The settings file: the input is the file Kelmarix.INI, read as at start-up, and also the text that
// DecodeSettings is given. A text that decodes must come back unchanged through the encoder.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "shell/SettingsFile.h"

namespace kelmarix::fuzz {
namespace {

void CheckRoundTrip(const RunRec& rec) {
    const std::optional<std::string> text = EncodeSettings(ToImage(rec));
    if (!text) return;  // every value of the body in use: no header code is free
    RunRec again;
    if (!DecodeSettings(*text, again) || !(again == rec)) std::abort();
}

}  // namespace
}  // namespace kelmarix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    fuzz::EnterWorkFolder();
    const std::string_view input = fuzz::AsText(data, size);

    RunRec decoded;
    if (DecodeSettings(input, decoded)) fuzz::CheckRoundTrip(decoded);

    fuzz::WriteInputFile(kSettingsFileName, input);
    fuzz::SilentConsole console;
    fuzz::RunStep(console, [&] {
        RunRec loaded;
        if (LoadSettingsFile(console, loaded)) fuzz::CheckRoundTrip(loaded);
    });
    return 0;
}
