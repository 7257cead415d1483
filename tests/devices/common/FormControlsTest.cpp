// The state of the richer form controls without a window: grids of bit cells,
// combo boxes, list boxes, logs and pictures.
#include <gtest/gtest.h>

#include "devices/common/DeviceForm.h"
#include "tests/devices/common/ByteForm.h"
#include "tests/devices/common/FormFixture.h"

namespace {

class FormControlsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // A configuration grid as the one-time-programmable forms have it:
    // captions in the fixed column 0, the bit values in column 1.
    form.AddGrid("StringGrid1", "配置：", 2, 4, 1, 0, "Label2").onCellClick = [this](int col, int row) {
      form.ToggleBitCell("StringGrid1", col, row);
      ++clicks;
    };
    for (int r = 0; r < 4; ++r) {
      form.SetCell("StringGrid1", 0, r, "BIT" + std::to_string(r));
      form.SetCell("StringGrid1", 1, r, "1");
    }
  }
  TByteForm form;
  int clicks = 0;
};

TEST_F(FormControlsTest, GridClicksToggleValueCellsOnly) {
  EXPECT_EQ(form.CurrentCell("StringGrid1"), std::make_pair(-1, -1));
  EXPECT_TRUE(form.ClickCell("StringGrid1", 1, 2));
  EXPECT_EQ(form.Cell("StringGrid1", 1, 2), "0");
  EXPECT_EQ(form.CurrentCell("StringGrid1"), std::make_pair(1, 2));
  EXPECT_TRUE(form.ClickCell("StringGrid1", 1, 2));
  EXPECT_EQ(form.Cell("StringGrid1", 1, 2), "1");
  // A cell that is neither "0" nor "1" (a damaged side file) becomes "0".
  form.SetCell("StringGrid1", 1, 3, "7");
  form.ClickCell("StringGrid1", 1, 3);
  EXPECT_EQ(form.Cell("StringGrid1", 1, 3), "0");
  // The caption column, cells outside the grid and unknown names are refused.
  for (auto [col, row] : {std::pair{0, 1}, {2, 0}, {1, 4}, {-1, 0}, {1, -1}})
    EXPECT_FALSE(form.ClickCell("StringGrid1", col, row)) << col << "," << row;
  EXPECT_FALSE(form.ClickCell("Edit1", 0, 0));
  EXPECT_EQ(form.Cell("StringGrid1", 0, 1), "BIT1");
  EXPECT_EQ(form.Cell("StringGrid1", 5, 5), "");
  EXPECT_EQ(clicks, 3);
  // A disabled grid takes no click.
  form.SetEnabled("StringGrid1", false);
  EXPECT_FALSE(form.ClickCell("StringGrid1", 1, 0));
  EXPECT_EQ(form.Cell("StringGrid1", 1, 0), "1");
}

TEST_F(FormControlsTest, GridResizeKeepsCellsAndColours) {
  form.SetCellColour("StringGrid1", 1, 1, 0xFFFF0000u);
  form.ClickCell("StringGrid1", 1, 3);
  // 16 rows for one device of the form, 32 for another, and back.
  form.SetGridSize("StringGrid1", 2, 32);
  EXPECT_EQ(form.GetControl("StringGrid1").grid.rows, 32);
  EXPECT_EQ(form.Cell("StringGrid1", 0, 3), "BIT3");
  EXPECT_EQ(form.Cell("StringGrid1", 1, 31), "");
  EXPECT_EQ(form.CellColour("StringGrid1", 1, 1), 0xFFFF0000u);
  EXPECT_EQ(form.CurrentCell("StringGrid1"), std::make_pair(1, 3));
  form.SetGridSize("StringGrid1", 2, 2);
  EXPECT_EQ(form.CurrentCell("StringGrid1"), std::make_pair(-1, -1)) << "the current cell went away";
  EXPECT_EQ(form.Cell("StringGrid1", 0, 1), "BIT1");
  EXPECT_EQ(form.CellColour("StringGrid1", 0, 0), 0u);
}

// Options do not change under a running operation.
TEST_F(FormControlsTest, GridClickRefusedWhileAnOperationRuns) {
  Connect();
  sim->InsertChip(std::make_unique<ByteLatch>(0x11));
  form.RunSetupDevice();
  bool took = true;
  form.duringRead = [&] { took = form.ClickCell("StringGrid1", 1, 0); };
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_FALSE(took);
  EXPECT_EQ(form.Cell("StringGrid1", 1, 0), "1");
  EXPECT_TRUE(form.ClickCell("StringGrid1", 1, 0)) << "after it";
  ExpectNoHazard();
}

TEST_F(FormControlsTest, ComboTextAndItemIndexFollowEachOther) {
  form.AddComboBox("Speed", "", {"快速写", "慢速写"}, "快速写");
  EXPECT_EQ(form.ItemIndex("Speed"), 0);
  form.SetItemIndex("Speed", 1);
  EXPECT_EQ(form.Text("Speed"), "慢速写");
  // Typed text: no item, the text read as typed.
  form.SetText("Speed", "4k");
  EXPECT_EQ(form.ItemIndex("Speed"), -1);
  EXPECT_EQ(form.Text("Speed"), "4k");
  form.SetItemIndex("Speed", -1);
  EXPECT_EQ(form.Text("Speed"), "4k") << "no item keeps the text";
  // New items: the text stays, the index follows it.
  form.SetItems("Speed", {"1K", "4k"});
  EXPECT_EQ(form.ItemIndex("Speed"), 1);
  form.SetText("Speed", "8K");
  form.AddItem("Speed", "8K");
  EXPECT_EQ(form.ItemIndex("Speed"), 2);
  // A text not among the items from the start (the English speed box).
  form.AddComboBox("ComboBox1", "", {"Quit", "Slow", " "}, "Quick");
  EXPECT_EQ(form.ItemIndex("ComboBox1"), -1);
  EXPECT_EQ(form.Text("ComboBox1"), "Quick");
}

TEST_F(FormControlsTest, ListBoxItemsAndSelection) {
  form.AddListBox("ListBox1", "选择型号：", {"74xx00", "74xx02", "74xx04"});
  EXPECT_EQ(form.ItemIndex("ListBox1"), -1);
  form.SetItemIndex("ListBox1", 2);
  EXPECT_EQ(form.Text("ListBox1"), "") << "a list box has no text of its own";
  form.SetItems("ListBox1", {"4011", "4013"});
  EXPECT_EQ(form.ItemIndex("ListBox1"), -1) << "the old index is past the new items";
  form.SetItemIndex("ListBox1", 1);
  form.AddItem("ListBox1", "4017");
  EXPECT_EQ(form.ItemIndex("ListBox1"), 1);
  EXPECT_EQ(form.Items("ListBox1"), (std::vector<std::string>{"4011", "4013", "4017"}));
}

TEST_F(FormControlsTest, LogLinesAndPictures) {
  form.AddLog("RichEdit1");
  form.AppendLine("RichEdit1", "扫描+记录...");
  form.AppendLine("RichEdit1", "OK");
  EXPECT_EQ(form.Text("RichEdit1"), "扫描+记录...\nOK");
  const uint64_t epoch = form.GetControl("RichEdit1").linesEpoch;
  form.ClearLines("RichEdit1");
  EXPECT_TRUE(form.Lines("RichEdit1").empty());
  EXPECT_NE(form.GetControl("RichEdit1").linesEpoch, epoch);
  form.AppendLine("Edit1", "x");
  EXPECT_EQ(form.Text("Edit1"), "000000") << "not a log: unchanged";

  form.AddImage("Image1", 121, 233);
  form.SetPicture("Image1", 2, 2, {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u});
  EXPECT_EQ(form.GetControl("Image1").picture.argb.size(), 4u);
  // A buffer that does not match its size shows nothing rather than reading past it.
  form.SetPicture("Image1", 4, 4, {0xFF000000u});
  EXPECT_TRUE(form.GetControl("Image1").picture.argb.empty());
  form.SetPictureFile("Image1", "/nowhere/qfp44.bmp");
  EXPECT_EQ(form.GetControl("Image1").picture.file, "/nowhere/qfp44.bmp");
  EXPECT_EQ(form.GetControl("Image1").width, 121);
}

}  // namespace
