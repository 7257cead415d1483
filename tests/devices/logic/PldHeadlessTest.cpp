// The PLD forms linked into a process without an application (a tool, a
// test): the hooks they install answer from their own state, never by way
// of a GUI thread there is none of.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>

#include "devices/logic/PldForm.h"
#include "shell/Globals.h"
#include "shell/Stamp.h"

using namespace kiv;

// The settings' close and every counted chip stamp the buffer: the stamp
// asks whether a fuse map is held.  With no map the serial number goes in;
// once the (default) fuse-map window exists the buffer is left alone.
TEST(PldHeadless, StampsAskTheFuseMapStateWithoutAnApplication) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  std::memset(DataBuffer, 0xFF, 0x20);
  StampFields f;
  f.serialOn = true;
  f.serialAddress = "10";
  f.value = "41";
  StampBuffer(f, "");
  EXPECT_EQ(DataBuffer[0x10], 0x42);
  EXPECT_EQ(DataBuffer[0x11], 0x00);
  PldWindow().create();
  ASSERT_TRUE(PldWindow().exists());
  StampBuffer(f, "");
  EXPECT_EQ(DataBuffer[0x10], 0x42);
  EXPECT_EQ(f.value, "42");
  ReapplyStamps();
}
