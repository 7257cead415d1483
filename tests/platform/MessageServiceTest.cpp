#include <gtest/gtest.h>

#include "platform/Edition.h"
#include "platform/MessageService.h"

using namespace kiv;

TEST(MessageService, ScriptedAnswersAndObservableExit) {
  ScriptedMessages script;
  script.Queue(Answer::Cancel);
  EXPECT_EQ(AskQuestion("load driver?", Buttons::YesCancel), Answer::Cancel);
  EXPECT_EQ(AskQuestion("again?", Buttons::YesNo), Answer::Yes);  // queue empty: default
  ShowMessageBox("hello");
  try {
    FatalExit("Read USB bad!");
    FAIL() << "FatalExit returned";
  } catch (const ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(script.Messages(), (std::vector<std::string>{"hello", "Read USB bad!"}));
  EXPECT_EQ(script.Questions().size(), 2u);
}

TEST(Edition, TextFollowsEdition) {
  SetEdition(Edition::English);
  EXPECT_STREQ(T("读设备出错!", "Read error!"), "Read error!");
  SetEdition(Edition::Chinese);
  EXPECT_STREQ(T("读设备出错!", "Read error!"), "读设备出错!");
}
