// The PLD forms' hooks on the real fuse-map window, as the program installs them.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <cstring>

#include "devices/logic/PldFile.h"
#include "devices/logic/PldForm.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"

using namespace kiv;

TEST(PldWindowHooks, CreateSizeAndShowTheFuseMapWindow) {
  ASSERT_EQ(PldFileW, nullptr);
  EXPECT_FALSE(PldWindow().exists());
  PldWindow().freeHexWindow();  // no main window: nothing to free
  PldWindow().create();
  ASSERT_NE(PldFileW, nullptr);
  EXPECT_TRUE(PldWindow().exists());
  std::memset(DataBuffer, '1', 6000);
  PldWindow().setGeometry(44, 132);
  PldWindow().show();
  EXPECT_EQ(PldFileW->FuseCount, 138 * 44);
  EXPECT_EQ(PldFileW->RichEdit1->document()->findBlockByNumber(1).text().left(6), "L0044 ");
  PldFileW->DeviceFuses = 5892;
  EXPECT_EQ(PldWindow().declaredFuses(), 5892);
  delete PldFileW;
  EXPECT_FALSE(PldWindow().exists());
}

TEST(PldWindowHooks, LinesNameOnlyRowsWithARoutine) {
  const FormLineCheck *gal = FormRegistry::Instance().LineCheck("TGALx");
  const FormLineCheck *p22 = FormRegistry::Instance().LineCheck("TP22V10x");
  ASSERT_NE(gal, nullptr);
  ASSERT_NE(p22, nullptr);
  struct Case {
    const FormLineCheck *check;
    int variant;
    bool valid;
  } cases[] = {{gal, 0, false}, {gal, 1, true}, {gal, 6, true}, {gal, 7, false}, {gal, 10, true},
               {gal, 11, false}, {p22, 3, true}, {p22, 4, false}};
  for (const Case &c : cases) EXPECT_EQ(c.check->validRow(c.variant), c.valid) << c.variant;
  // None on the model 310, which has no FPGA for their designs.
  for (const char *form : {"TGALx", "TP22V10x", "TAmi22cv10x", "TPalceGALx"}) {
    const FormLineCheck *c = FormRegistry::Instance().LineCheck(form);
    ASSERT_NE(c, nullptr) << form;
    EXPECT_FALSE(c->serves("GAL3M 1", 310)) << form;
    EXPECT_TRUE(c->serves("GAL3M 1", 4150)) << form;
  }
}

// A line naming a supply the forms do not apply is refused with the line and
// the value; the line without it is taken.
TEST(PldWindowHooks, ALineNamingASupplyIsRefused) {
  const FormLineCheck *gal = FormRegistry::Instance().LineCheck("TGALx");
  ASSERT_NE(gal, nullptr);
  EXPECT_EQ(gal->check(1, "GAL3M 1"), "");
  EXPECT_EQ(gal->check(4, "GAL3M 4 vcc=3300"), "器件行 \"GAL3M 4 vcc=3300\": 本窗口不用 vcc=3300 (VCC 5000mV, VPP 由型号定)");
  EXPECT_NE(FormRegistry::Instance().LineCheck("TP22V10x")->check(1, "P22V10 1 vpp=12000").find("vpp=12000"),
            std::string::npos);
}

// The selected PLD's fuse count (a map without QF is read to it) goes when
// another family's device, or a refused line, is selected: the window made
// for a later JEDEC load starts without it.
TEST(PldWindowHooks, TheFuseCountGoesWithThePldDevice) {
  PldWindow().setDeviceFuses(2194);
  PldWindow().create();
  ASSERT_NE(PldFileW, nullptr);
  EXPECT_EQ(PldFileW->SelectedFuses, 2194);
  FormRegistry::Instance().DeselectAllExcept("TP27x");
  EXPECT_EQ(PldFileW->SelectedFuses, 0);
  delete PldFileW;
  PldWindow().setDeviceFuses(5892);
  FormRegistry::Instance().DeselectAllExcept("");
  PldWindow().create();
  EXPECT_EQ(PldFileW->SelectedFuses, 0);
  delete PldFileW;
}
