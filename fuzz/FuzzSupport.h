// FuzzSupport.h
// What every fuzz target shares: a console that shows nothing and answers every read with an empty
// line, the rule that tells a normal end of the run from a fault, and a private working folder per
// process into which the input is written as a named file, since the readers read named files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "console/Termination.h"

namespace kelmarix::fuzz {

// Discards everything written but the message of a terminating error. An empty answer takes the
// default of a prompt, presses Enter after a message and halts after a terminating error
// (ProgramExit with exit code 0).
class SilentConsole : public Console {
  public:
    void Write(std::string_view text) override {
        if (awaitingMessage_) terminatingMessage_.assign(text);
        awaitingMessage_ = text == "Terminating Error: ";
    }
    void NewLine() override {}
    void Flush() override {}
    std::string ReadLine(std::size_t) override { return {}; }
    void Clear() override {}
    void ShowErrorBox(std::string_view) override {}

    // The message of the last terminating error shown; empty when there was none.
    const std::string& TerminatingMessage() const { return terminatingMessage_; }
    void ForgetMessage() { terminatingMessage_.clear(); }

  private:
    bool awaitingMessage_ = false;
    std::string terminatingMessage_;
};

// A terminating error of an internal consistency check ("Logic 7948", "INI logic 5355"), of a
// routine's misuse ("pgmr err 7325") or of the chess core's ErrorReporter: no input may lead there.
inline bool IsInternalCheck(std::string_view message) {
    for (const std::string_view start :
         {"Logic", "INI logic", "pgmr err", "Fatal Error:", "Severe Error:", "Warning:"}) {
        if (message.starts_with(start)) return true;
    }
    return false;
}

// An internal fault that a routine returned as a value is a fault of the target, reported as a crash.
inline void AbortOnFault(const Fault& fault) {
    if (!fault) return;
    std::fprintf(stderr, "internal check reached: %s\n", fault.message.c_str());
    std::abort();
}

// Runs one step of a target. The end of the run (ProgramExit) is a normal outcome, unless an internal
// check led to it: that is a fault, reported as a crash.
template <typename Step>
void RunStep(SilentConsole& console, Step&& step) {
    console.ForgetMessage();
    try {
        step();
    } catch (const ProgramExit&) {
        if (!IsInternalCheck(console.TerminatingMessage())) return;
        std::fprintf(stderr, "internal check reached: %s\n", console.TerminatingMessage().c_str());
        std::abort();
    } catch (const ChessFault& raised) {
        AbortOnFault(raised.fault);
    }
}

// A fresh temporary folder, made the working folder for the life of the process; removed at exit.
class WorkFolder {
  public:
    WorkFolder() {
        namespace fs = std::filesystem;
        path_ = fs::temp_directory_path() / ("kelmarix-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
        fs::current_path(path_);
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

  private:
    std::filesystem::path path_;
};

// Makes the process's work folder on the first call; later calls find it in place.
inline void EnterWorkFolder() {
    static const WorkFolder folder;
}

// Replaces the file (relative to the work folder) with the given bytes.
inline void WriteInputFile(std::string_view name, std::string_view bytes) {
    std::ofstream out{std::string(name), std::ios::binary | std::ios::trunc};
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();  // a target that cannot write its input tests nothing
}

inline std::string_view AsText(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace kelmarix::fuzz
