// How the user reaches the logic tools: the main window's "Logic" command
// opens the analyser through the form registry, an ICTEST device line opens
// the IC tester.
#include <gtest/gtest.h>

#include <QAction>

#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "tools/DisLogic.h"
#include "tools/IcTest.h"

using namespace kiv;

namespace {

TEST(LogicTools, TheLogicCommandOpensTheAnalyser) {
  ScriptedMessages messages;
  SetEdition(Edition::Chinese);
  auto main = std::make_unique<TMainForm>();
  QAction *logic = main->Command("L1Click");
  ASSERT_NE(logic, nullptr);
  ASSERT_TRUE(logic->isEnabled());
  logic->trigger();
  ASSERT_NE(FormRegistry::Instance().Existing("TDisLogic1"), nullptr);
  ASSERT_NE(DisLogic1, nullptr);
  EXPECT_EQ(DisLogic1->Caption(), "逻辑解析软件V2.0");
  EXPECT_EQ(DisLogic1->Lines("RichEdit1").front(), "Pin 1  至 24 连接器件的输入(最多24个)");
  // Created once; every command shows the wiring again.
  TDisLogic1 *first = DisLogic1;
  logic->trigger();
  EXPECT_EQ(DisLogic1, first);
  EXPECT_EQ(DisLogic1->Lines("RichEdit1").size(), 10u);
  FormRegistry::Instance().Reset();
  main.reset();

  // The English edition has no analyser.
  SetEdition(Edition::English);
  main = std::make_unique<TMainForm>();
  EXPECT_EQ(main->Command("L1Click"), nullptr);
  main.reset();
  SetEdition(Edition::Chinese);
}

TEST(LogicTools, AnIctestLineOpensTheTester) {
  ScriptedMessages messages;
  SetEdition(Edition::Chinese);
  SelectedDeviceName = "74XX";
  DeviceTitle = "GENERAL 74XX";
  DeviceParams = "ICTEST 0";
  OpenDeviceForm();
  ASSERT_NE(ICTestx, nullptr);
  EXPECT_EQ(ICTestx->Caption(), "Test  IC (74,40,45)");
  EXPECT_EQ(ICTestx->Message(), "连接出错!");  // no programmer here
  FormRegistry::Instance().Reset();
}

}  // namespace
