// The per-user settings folder of each edition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/AppDir.h"
#include "platform/Edition.h"

namespace {

TEST(ConfigDir, EachEditionKeepsItsOwnSettings) {
  const std::filesystem::path home = std::filesystem::path(testing::TempDir()) / "kivdex-config";
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  kiv::SetEdition(kiv::Edition::Chinese);
  EXPECT_EQ(kiv::ConfigDir(), (home / "kivdex/").string());
  kiv::SetEdition(kiv::Edition::English);
  EXPECT_EQ(kiv::ConfigDir(), (home / "kivdex-en/").string());
  EXPECT_TRUE(std::filesystem::is_directory(home / "kivdex-en"));
  kiv::SetEdition(kiv::Edition::Chinese);
  ::unsetenv("XDG_CONFIG_HOME");
}

// Without a home folder there is no settings or data folder at all (never
// the shared temporary folder); relative names do not count.
TEST(ConfigDir, NoneWithoutAHomeFolder) {
  std::string saved[3];
  const char *names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  for (int i = 0; i < 3; ++i) {
    if (const char *v = std::getenv(names[i])) saved[i] = v;
  }
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_FALSE(kiv::HasHomeFolder());
  EXPECT_EQ(kiv::ConfigDir(), "");
  EXPECT_EQ(kiv::UserDataDir(), "");
  ::setenv("HOME", "relative/home", 1);
  ::setenv("XDG_CONFIG_HOME", "cfg", 1);
  EXPECT_EQ(kiv::ConfigDir(), "");
  EXPECT_EQ(kiv::UserDataDir(), "");
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_TRUE(kiv::HasHomeFolder());
  EXPECT_EQ(kiv::UserDataDir(), "/home/someone/.local/share/kivdex/");
  for (int i = 0; i < 3; ++i) {
    if (saved[i].empty()) ::unsetenv(names[i]);
    else ::setenv(names[i], saved[i].c_str(), 1);
  }
}

}  // namespace
