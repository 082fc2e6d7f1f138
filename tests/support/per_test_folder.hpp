#pragma once
// A gtest fixture that gives each test a folder of its own under the system temp
// directory (ctest runs tests in parallel), named after the test and the process, and
// removes it afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

namespace kyt::test {

class PerTestFolder : public ::testing::Test {
 protected:
  // `tag` tells the folders of different test programs apart ("kyt_<tag>_<test>_<pid>").
  explicit PerTestFolder(std::string tag) : tag_(std::move(tag)) {}

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = std::filesystem::temp_directory_path() / ("kyt_" + tag_ + "_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string PathOf(const std::string& file) const { return (dir_ / file).string(); }

  std::filesystem::path dir_;

 private:
  std::string tag_;
};

}  // namespace kyt::test
