// The GoogleTest main of every test executable: a scripted message service
// is installed for the whole run, so a fatal exit or a question never ends
// or blocks the test process; Qt runs without a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/MessageService.h"

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  kiv::ScriptedMessages messages;
  return RUN_ALL_TESTS();
}
