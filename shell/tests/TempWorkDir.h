// TempWorkDir.h
// Test fixture: each test runs in a fresh, empty working folder of its own, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace kelmarix::testing {

// The current folder belongs to the whole process, so tests on this fixture must not run at the
// same time in one process.
class TempWorkDir : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::random_device seed;
        // Two random numbers make it unlikely that test processes running side by side share a
        // folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("kelmarix-shell-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        // Leave the folder first, as some systems refuse to remove the current one.
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        // With the error code a failed removal does not throw.
        std::filesystem::remove_all(folder_, ignored);
    }

    static void WriteFile(const std::string& name, std::string_view bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as empty text.
    static std::string ReadFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

  private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

}  // namespace kelmarix::testing
