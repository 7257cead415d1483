// A program folder and a configuration folder of their own for each test,
// a scripted message service, and the selection back at its defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/FormRegistry.h"
#include "shell/Seltype.h"

namespace kiv::test {

class SelectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() /
           ("kivdex-select-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "app");
    fs::create_directories(dir_ / "config");
    SetAppDir((dir_ / "app").string());
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").string().c_str(), 1);
    SetEdition(Edition::Chinese);
    SetProgrammerModel(4580, "kiv4580");
    Selection.Reset();
    FormRegistry::Instance().Reset();
  }
  void TearDown() override {
    Selection.Reset();
    FormRegistry::Instance().Reset();
    SetAppDir("");
    SetEdition(Edition::Chinese);
    std::filesystem::remove_all(dir_);
  }
  void WriteFile(const std::string &relative, const std::string &bytes) {
    std::ofstream(dir_ / relative, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string &relative) {
    std::ifstream in(dir_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
  ScriptedMessages messages_;
};

}  // namespace kiv::test
