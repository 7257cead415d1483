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

}  // namespace
