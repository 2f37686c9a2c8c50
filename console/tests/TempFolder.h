// TempFolder.h
// A fresh temporary folder for a test, made the working folder while the test runs (the program's
// files live in the working folder), removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelmarix::testing {

class TempFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("kelmarix-console-" + std::string(info->test_suite_name()) +
                                               "-" + info->name() + "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    static void Touch(const std::string& name, const std::string& content = "") {
        std::ofstream(name, std::ios::binary) << content;
    }
    // Names in the folder, sorted, for checking that nothing was left behind.
    static std::string Listing(const std::string& folder = ".") {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names) out += n + ";";
        return out;
    }

    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

}  // namespace kelmarix::testing
