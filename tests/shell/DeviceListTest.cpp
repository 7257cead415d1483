// The device list and the selection dialog's lists, on a small fixture list.
#include <gtest/gtest.h>

#include "SelectFixture.h"
#include "platform/Edition.h"
#include "shell/FormRegistry.h"
#include "shell/DeviceList.h"
#include "shell/Globals.h"
#include "shell/Seltype.h"

namespace kiv::test {
namespace {

const char kFixtureList[] =
    "# a comment line\r\n"
    "MPU ATMEL AT89C51,P89C51 1\r\n"
    "MPU ATMEL AT89C52,P89C51 2 vcc=5000\n"
    "MPU PHILIPS P89C51RD2,PHI89RX2 4\n"
    "MPU ST ST89X,P27 4\n"
    "MPU WINBOND W78 ST 58,W78E516 1\n"  // holds " ST " between blanks
    "MPU ATMEL AT89NOPAR\n"              // no comma: parameters "---"
    "MPU ATMEL AT89C\xb5" "51X,P89C51 9\n"  // cut at the non-ASCII byte
    " MPU ATMEL INDENTED,P89C51 1\n"
    "-MPU ATMEL DASHED,P89C51 1\n"
    "/MPU ATMEL SLASHED,P89C51 1\n"
    "MPU ODD,COMMA FIRST,P89C51 1\n"     // comma before the maker's blank
    "EPR ST M27C256,P27 3 #20 8d 00 00 vcc=6250 vpp=12750\n"
    "EPR AMD AM27C512,P27 5\n"
    "SER ATMEL AT24C02,P24 1 len=256\n"
    "MP\n";

class DeviceListTest : public SelectFixture {
 protected:
  void SetUp() override {
    SelectFixture::SetUp();
    WriteFile("app/device4580.lst", kFixtureList);
  }
};

TEST_F(DeviceListTest, ListsByCategorySearchAndMaker) {
  struct Case {
    int category;
    const char *search;
    const char *maker;  // chosen after the maker list is filled ("" = keep)
    std::vector<std::string> makers;
    std::vector<std::string> devices;
    std::vector<std::string> params;
  };
  const Case cases[] = {
      {2, "", "ATMEL", {"ATMEL", "PHILIPS", "ST", "WINBOND", "ODD,COMMA"},
       {"AT89C51", "AT89C52", "AT89NOPAR", "AT89C"},
       {"P89C51 1", "P89C51 2 vcc=5000", "---", "---"}},
      // The maker pattern is searched anywhere in the line.
      {2, "", "ST", {"ATMEL", "PHILIPS", "ST", "WINBOND", "ODD,COMMA"},
       {"ST89X", "W78 ST 58"}, {"P27 4", "W78E516 1"}},
      // The search text counts up to the first comma only, in any case.
      {2, "c51", "", {"ATMEL", "PHILIPS"}, {"AT89C51"}, {"P89C51 1"}},
      {2, "vcc", "", {}, {}, {}},
      {0, "", "ST", {"ST", "AMD"}, {"M27C256"}, {"P27 3 #20 8d 00 00 vcc=6250 vpp=12750"}},
      // A maker missing from the category: its first maker is taken.
      {3, "", "", {"ATMEL"}, {"AT24C02"}, {"P24 1 len=256"}},
      {6, "", "", {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.category) + "/" + c.search + "/" + c.maker);
    Selection.Reset();
    if (*c.maker) Selection.Maker = c.maker;
    Selection.SearchText = c.search;
    Selection.SetCategory(c.category);
    EXPECT_EQ(Selection.Makers, c.makers);
    EXPECT_EQ(Selection.Devices, c.devices);
    EXPECT_EQ(Selection.DeviceParamList, c.params);
    EXPECT_EQ(Selection.Devices.size(), Selection.DeviceParamList.size());
    if (!c.makers.empty()) {
      ASSERT_GE(Selection.MakerSelected, 0);
      EXPECT_EQ(Selection.Makers[Selection.MakerSelected], Selection.Maker);
    }
  }
  EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(DeviceListTest, TheEnglishEditionSkipsTheKeysItLacks) {
  // One list for both editions: the SVF player's line is the Chinese edition's
  // only, its maker too when it has no other line.
  WriteFile("app/device4580.lst",
            "PLD XILINX XC9572XL,XC95X 0 #93 40 60 59\n"
            "PLD LATTICE GAL16V8,GAL16V8 0\n"
            "PLD LATTICE XC95X,GAL16V8 1\n");  // the key counts, not the name
  Selection.SetCategory(4);
  EXPECT_EQ(Selection.Makers, (std::vector<std::string>{"XILINX", "LATTICE"}));
  SetEdition(Edition::English);
  Selection.Reset();
  Selection.SetCategory(4);
  EXPECT_EQ(Selection.Makers, std::vector<std::string>{"LATTICE"});
  EXPECT_EQ(Selection.Devices, (std::vector<std::string>{"GAL16V8", "XC95X"}));
}

// Likewise a line whose row the English table lacks: it is skipped there,
// and offered (or refused as a bad line) in the Chinese edition.
TEST_F(DeviceListTest, TheEnglishEditionSkipsTheRowsItLacks) {
  FormLineCheck check;
  check.validRow = [](int v) { return v >= 1 && v <= (IsEnglish() ? 1 : 2); };
  FormRegistry::Instance().RegisterLineCheck("TP22V10x", check);
  WriteFile("app/device4580.lst",
            "PLD LATTICE GAL22V10,P22V10 1\n"
            "PLD ATMEL ATF22V10,P22V10 2\n"
            "PLD AMD PALCE22V10,P22V10 3\n");
  Selection.SetCategory(4);
  EXPECT_EQ(Selection.Makers, (std::vector<std::string>{"LATTICE", "ATMEL", "AMD"}));
  SetEdition(Edition::English);
  Selection.Reset();
  Selection.SetCategory(4);
  EXPECT_EQ(Selection.Makers, std::vector<std::string>{"LATTICE"});
  EXPECT_EQ(Selection.Devices, std::vector<std::string>{"GAL22V10"});
  FormRegistry::Instance().RegisterLineCheck("TP22V10x", FormLineCheck{});
}

TEST_F(DeviceListTest, MakerChangeAndSearchChange) {
  Selection.SetCategory(2);
  Selection.SelectMaker(1);  // PHILIPS
  EXPECT_EQ(Selection.Maker, "PHILIPS");
  EXPECT_EQ(Selection.MakerMirrorText, "PHILIPS");
  EXPECT_EQ(Selection.Devices, std::vector<std::string>{"P89C51RD2"});
  Selection.SetSearchText("at89c52");
  EXPECT_EQ(Selection.Makers, std::vector<std::string>{"ATMEL"});
  EXPECT_EQ(Selection.Maker, "ATMEL");
  EXPECT_EQ(Selection.Devices, std::vector<std::string>{"AT89C52"});
  // Nothing a form reads changes before OK.
  EXPECT_EQ(DeviceParams, "P89C51 1");
  EXPECT_EQ(DeviceTitle, "");
}

TEST_F(DeviceListTest, ConfirmSetsTheSelection) {
  Selection.SetCategory(2);
  Selection.SelectDevice(1);
  ASSERT_TRUE(Selection.OKBtnClick());
  EXPECT_EQ(DeviceParams, "P89C51 2 vcc=5000");
  EXPECT_EQ(DeviceTitle, "ATMEL: AT89C52");
  EXPECT_EQ(SelectedDeviceName, "AT89C52");
  EXPECT_EQ(Selection.DeviceIndex, 1);
  EXPECT_EQ(Selection.MainDeviceIndex, 1);
  EXPECT_EQ(GetParam("vcc="), 5000);
  EXPECT_EQ(DeviceVariant, 2);

  // The restored device is selected again when the lists are rebuilt.
  Selection.DeviceSelected = 0;
  Selection.FillMakerList();
  EXPECT_EQ(Selection.DeviceSelected, 1);

  // A device line without a comma dispatches "---": nothing opens.
  Selection.SelectDevice(2);
  ASSERT_TRUE(Selection.OKBtnClick());
  EXPECT_EQ(DeviceParams, "---");
  EXPECT_EQ(DeviceVariant, 2);  // untouched

  // Out of range and nothing selected: nothing is confirmed.
  for (int i : {-1, 4, 500, 999}) {
    Selection.SelectDevice(i);
    EXPECT_FALSE(Selection.OKBtnClick());
  }
  EXPECT_EQ(DeviceParams, "---");
}

TEST_F(DeviceListTest, SeparatorItemsAreNotConfirmed) {
  WriteFile("app/device4580.lst", "MPU ATMEL -------,\nMPU ATMEL AT89C51,P89C51 1\n");
  Selection.SetCategory(2);
  ASSERT_EQ(Selection.Devices.size(), 2u);
  Selection.SelectDevice(0);
  EXPECT_FALSE(Selection.OKBtnClick());
  EXPECT_EQ(DeviceTitle, "");
}

TEST_F(DeviceListTest, MissingListSaysSoAtEveryFill) {
  SetProgrammerModel(4590, "kiv4590");  // device4590.lst is not there
  Selection.SetCategory(2);
  Selection.SetSearchText("x");
  ASSERT_EQ(messages_.Messages().size(), 2u);
  EXPECT_EQ(messages_.LastMessage(), "缺.LST文件!");
  EXPECT_TRUE(Selection.Makers.empty());
  SetEdition(Edition::English);
  Selection.FillMakerList();
  EXPECT_EQ(messages_.LastMessage(), "No DEVICE.LST");
}

TEST(DeviceListFileName, ByModelAndEdition) {
  const std::pair<int, const char *> cases[] = {
      {310, "device310.lst"},   {4140, "device4150.lst"}, {4150, "device4150.lst"},
      {4160, "device4150.lst"}, {4170, "device4170.lst"}, {4580, "device4580.lst"},
      {4590, "device4590.lst"}, {0, "device4580.lst"},    {1234, "device4580.lst"},
  };
  for (auto [model, name] : cases) EXPECT_EQ(DeviceListFileName(model), name) << model;
  SetEdition(Edition::English);
  EXPECT_EQ(DeviceListFileName(4160), "device4160.lst");
  SetEdition(Edition::Chinese);
}

TEST(DeviceListLines, BadLinesLeaveTheRestUsable) {
  // A line longer than 499 characters is read in pieces; binary bytes cut a
  // line; none of it reads outside the text.
  std::string text = "MPU ATMEL " + std::string(600, 'X') + ",P89C51 1\n";
  text += std::string("MPU \0\x01\x02 BIN,P27 1\n", 18);
  text += "MPU ATMEL AT89C51,P89C51 1\n";
  text += "MPU";
  text += "\nMPU ";
  text += "\nMPU A";
  const auto pieces = SplitListPieces(text);
  ASSERT_EQ(pieces.size(), 7u);
  EXPECT_EQ(pieces[0].size(), 499u);
  EXPECT_EQ(pieces[1], std::string(111, 'X') + ",P89C51 1");
  std::vector<DeviceLine> lines;
  for (const auto &p : pieces) {
    if (auto l = ParseDeviceLine(p)) lines.push_back(*l);
  }
  const auto makers = ListMakers(lines, "MPU", "");
  EXPECT_EQ(makers, std::vector<std::string>{"ATMEL"});
  const auto devices = ListDevices(lines, "MPU", "ATMEL", "");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, std::string(489, 'X'));  // the cut first piece, no comma
  EXPECT_EQ(devices[0].params, "---");
  EXPECT_EQ(devices[1].name, "AT89C51");
  EXPECT_EQ(devices[1].params, "P89C51 1");
}

TEST(DeviceListLines, AtMost500DevicesAreListed) {
  std::vector<DeviceLine> lines;
  for (int i = 0; i < 600; ++i) {
    lines.push_back(*ParseDeviceLine("MPU ATMEL D" + std::to_string(i) + ",P89C51 " + std::to_string(i)));
  }
  const auto devices = ListDevices(lines, "MPU", "ATMEL", "");
  ASSERT_EQ(devices.size(), 500u);
  EXPECT_EQ(devices[499].params, "P89C51 499");
}

}  // namespace
}  // namespace kiv::test
