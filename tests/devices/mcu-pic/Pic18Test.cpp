// The PIC18 forms end to end: a gpasm-built PIC18F452 image (code over
// the four panels, IDs, configuration and data EEPROM) through the auto
// sequence into the PIC18 models and back, the erase items, the device-ID
// question, the grid and its side file, and the device lines' limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "devices/mcu-pic/P12f508.h"
#include "devices/mcu-pic/P12f6xx.h"
#include "devices/mcu-pic/P16fEEx.h"
#include "devices/mcu-pic/P18fxx2.h"
#include "devices/mcu-pic/Pic18Icsp.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/chips/Pic18.h"
#include "sim/chips/PicBaseline.h"
#include "tests/devices/mcu-pic/PicRig.h"
#include "tests/sim/ShortcutsShown.h"

namespace kiv::test {
namespace {

constexpr uint32_t kConfigAt = 0x300000, kIdAt = 0x200000, kEepromAt = 0xF00000;
const char *const kF452 = "P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=40";
const char *const kC452 = "P18CXXX 1 fla=32768 dly=1 pm=2 pkg=40";

struct Pic18Rig : PicRig {
  explicit Pic18Rig(sim::Pic18Spec spec) : PicRig(std::make_unique<sim::Pic18>(std::move(spec)), 4590) {
    sim->SetLogging(false);
  }
  sim::Pic18 &Chip18() { return static_cast<sim::Pic18 &>(Chip()); }
  // The image with the areas beyond program memory blank first.
  void LoadImage(const char *hex) {
    for (uint32_t a : {kIdAt, kConfigAt, kEepromAt}) std::fill(DataBuffer + a, DataBuffer + a + 0x100, 0xFF);
    std::fill(DataBuffer, DataBuffer + 0x10000, 0xFF);
    LoadHex(hex, 0x1000000);
  }
  void NoHazard() {
    EXPECT_TRUE(Chip18().Hazards().empty()) << Chip18().Hazards().front();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
  }
  int Troubles() {
    const sim::Pic18 &c = Chip18();
    return c.entryRefusals + c.ignoredCommands + c.shortCycles + c.lostCycles + c.supplyRefusals +
           c.unknownInstructions + c.unknownCommands + c.eepromRefusals;
  }
};

std::string Box(const DeviceForm &f, const char *name) { return f.Text(name); }

// Sets the grid to the configuration bytes by clicking each cell that differs.
void SetGrid(DeviceForm &f, const uint8_t *config) {
  for (int r = 1; r <= 16; ++r)
    for (int c = 1; c <= 8; ++c) {
      const bool want = (config[r - 1] >> (8 - c)) & 1;
      if ((f.Cell("StringGrid1", c, r) == "1") != want) {
        ASSERT_TRUE(f.ClickCell("StringGrid1", c, r));
      }
    }
}

struct RoundTripCase {
  const char *name;
  sim::Pic18Spec (*spec)();
  bool flash;
  const char *line;
  const char *hex;
};

std::ostream &operator<<(std::ostream &o, const RoundTripCase &c) { return o << c.name; }

class Pic18RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The PIC18F258 row of the sibling table: a DIP28 PIC18FXX8, whose
// configuration has no CONFIG3H.
sim::Pic18Spec F258() {
  for (const sim::Pic18Spec &s : sim::Pic18Siblings())
    if (s.name == "PIC18F258") return s;
  ADD_FAILURE() << "no PIC18F258 row";
  return sim::Pic18Spec::F252();
}

// Blank chip -> auto -> the chip holds the image, its configuration, IDs and
// EEPROM; read back equals the image; a byte changed behind the form's back
// is caught at its address.
TEST_P(Pic18RoundTrip, AutoThenReadBackThenChangedByte) {
  const RoundTripCase &c = GetParam();
  Pic18Rig rig(c.spec());
  rig.LoadImage(c.hex);
  Pic18Form *form = nullptr;
  if (c.flash) {
    form = &rig.Open<TP18fxx2>(c.line);
    form->SetText("Edit1", "KIV-452A");
    // The image's EEPROM bytes into the form's EEPROM area.
    std::copy(DataBuffer + kEepromAt, DataBuffer + kEepromAt + 256, DataBuffer + form->EepromBase());
  } else {
    form = &rig.Open<TP18cxxx>(c.line);
  }
  SetGrid(*form, DataBuffer + kConfigAt);
  const uint32_t size = rig.Chip18().Spec().programBytes;
  std::vector<uint8_t> image(DataBuffer, DataBuffer + size);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(rig.pic.goodChips, 1);
  EXPECT_EQ(rig.Troubles(), 0);
  for (uint32_t a = 0; a < size; ++a) ASSERT_EQ(rig.Chip18().Program()[a], image[a]) << "byte " << a;
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(rig.Chip18().ConfigByte(i), DataBuffer[kConfigAt + i] & rig.Chip18().Spec().configBits[i]) << i;
  if (c.flash) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.Chip18().Ids()[i], DataBuffer[kIdAt + i]);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(rig.Chip18().Eeprom()[i], DataBuffer[kEepromAt + i]) << i;
  }

  std::fill(DataBuffer, DataBuffer + size, 0);
  ASSERT_TRUE(form->Click("ReadToFile"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer)) << form->Message();
  form->ConfigBytes.fill(0);
  form->SetText("Edit1", "");
  ASSERT_TRUE(form->Click("RdConfig"));
  for (int r = 1; r <= 14; ++r)
    EXPECT_EQ(form->Cell("StringGrid1", 1, r), (rig.Chip18().ConfigByte(r - 1) & 0x80) ? "1" : "0");
  if (c.flash) {
    EXPECT_EQ(Box(*form, "Edit1"), "KIV-452A");
    std::fill(DataBuffer + form->EepromBase(), DataBuffer + form->EepromBase() + 256, 0);
    ASSERT_TRUE(form->Click("RdData"));
    EXPECT_EQ(form->Message(), "OK,Data 存放在文件缓冲区8000h开始");
    EXPECT_TRUE(std::equal(DataBuffer + kEepromAt, DataBuffer + kEepromAt + 256, DataBuffer + form->EepromBase()));
  }

  // The verify compares the configuration (and IDs) the auto wrote: a
  // configuration bit the image leaves 1, programmed since, fails it.
  std::copy(image.begin(), image.end(), DataBuffer);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  uint32_t &config1h = rig.Chip18().Cells(sim::AreaKind::Config)[1];
  const uint32_t saved = config1h;
  const uint32_t ones = saved & rig.Chip18().Spec().configBits[1];
  ASSERT_NE(ones, 0u);
  config1h = saved & ~(ones & (0u - ones));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "校对出错!");
  config1h = saved;

  rig.Chip18().Program()[0x5A03] &= 0x0F;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "校对出错!");
  EXPECT_EQ(Box(*form, "Edit6"), "5a03");
  rig.NoHazard();
}

// Bits already programmed, the erase and the blank check unticked: the IDs
// of a flash chip (its configuration cells erase themselves), a
// configuration byte of a one-time chip.  The code goes in and verifies,
// the configuration step cannot give what the form asks, and the auto
// fails; no chip is counted.
TEST_P(Pic18RoundTrip, AutoOverProgrammedBitsFails) {
  const RoundTripCase &c = GetParam();
  Pic18Rig rig(c.spec());
  rig.LoadImage(c.hex);
  Pic18Form *form = nullptr;
  if (c.flash) {
    std::fill(rig.Chip18().Ids().begin(), rig.Chip18().Ids().end(), 0u);
    form = &rig.Open<TP18fxx2>(c.line);
    form->SetText("Edit1", "KIV-452A");
    form->SetChecked("CheckBoxErase", false);
    form->SetChecked("CheckBoxrWrData", false);
  } else {
    rig.Chip18().Cells(sim::AreaKind::Config)[1] = 0;  // FOSC2:0 and OSCSEN programmed
    form = &rig.Open<TP18cxxx>(c.line);
  }
  form->SetChecked("CheckBoxBlank", false);
  SetGrid(*form, DataBuffer + kConfigAt);
  ASSERT_NE(DataBuffer[kConfigAt + 1] & rig.Chip18().Spec().configBits[1], 0);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1) << form->Message();
  EXPECT_EQ(form->Message(), "校对出错!");
  EXPECT_EQ(rig.pic.goodChips, 0);
  EXPECT_EQ(rig.Chip18().Program()[0], DataBuffer[0]);
  rig.NoHazard();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Pic18RoundTrip,
    ::testing::Values(RoundTripCase{"F452", sim::Pic18Spec::F452, true, kF452, "p18f452.hex"},
                      RoundTripCase{"F452_PLCC44", sim::Pic18Spec::F452Plcc44, true,
                                    "P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=44", "p18f452.hex"},
                      RoundTripCase{"C452", sim::Pic18Spec::C452, false, kC452, "p18c452.hex"},
                      RoundTripCase{"F258", F258, true,
                                    "P18FXX2 1 #40 08 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=28", "p18f258.hex"}),
    [](const auto &info) { return std::string(info.param.name); });

// The shipped PLCC44 lines name no pm=: the contact mask is the adapter's
// leads as the form's design puts them.  An empty socket fails every
// operation and the auto run; a seated chip reads.
TEST(Pic18, Plcc44LineWithoutPmChecksTheSocket) {
  const char *const line = "P18CXXX 1 fla=32768 dly=1 pkg=44";
  {
    PicRig rig(nullptr, 4590);
    auto &form = rig.Open<TP18cxxx>(line);
    EXPECT_EQ(form.SelectedRow()->ContactMask(), 0x00248600u);
    for (const char *button : {"ReadToFile", "Blank", "Write", "Verify", "WtConfig", "Button1"}) {
      ASSERT_TRUE(form.Click(button));
      EXPECT_EQ(ErrorFlag, 1) << button;
    }
    EXPECT_EQ(rig.pic.goodChips, 0);
  }
  Pic18Rig rig(sim::Pic18Plcc44(sim::Pic18Spec::C452()));
  auto &form = rig.Open<TP18cxxx>(line);
  ASSERT_TRUE(form.Click("ReadToFile"));
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_TRUE(rig.ui.shownBadPins.empty());
  rig.NoHazard();
}

// The DIP18 and PIC18F2331 DIP28 packages sense their pins as the other DIP
// packages do (the DIP28 socket pins 7-34, RB7/PGD on 34 too): an empty
// socket fails every operation of both forms.
TEST(Pic18, EveryPackageSensesAnEmptySocket) {
  struct Line {
    const char *line;
    uint64_t mask;
    bool otp;
  };
  for (const Line &l : {Line{"P18FXX2 1 fla=8192 ee=256 dly=1 eet=5 pkg=18", 0x1FFFF800, false},
                        Line{"P18FXX2 1 fla=8192 ee=256 dly=1 eet=5 pkg=29", 0x3FFFFFFC0, false},
                        Line{"P18CXXX 1 fla=8192 dly=1 pkg=18", 0x1FFFF800, true},
                        Line{"P18CXXX 1 fla=8192 dly=1 pkg=29", 0x3FFFFFFC0, true}}) {
    SCOPED_TRACE(l.line);
    PicRig rig(nullptr, 4590);
    DeviceForm &form = l.otp ? static_cast<DeviceForm &>(rig.Open<TP18cxxx>(l.line))
                             : static_cast<DeviceForm &>(rig.Open<TP18fxx2>(l.line));
    EXPECT_EQ(static_cast<PicForm &>(form).SelectedRow()->ContactMask(), l.mask);
    for (const char *button : {"ReadToFile", "Blank", "Write", "Verify", "WtConfig", "Button1"}) {
      ASSERT_TRUE(form.Click(button));
      EXPECT_EQ(ErrorFlag, 1) << button << ": " << form.Message();
    }
    EXPECT_EQ(rig.pic.goodChips, 0);
  }
}

// Each erase item erases its area and nothing else.
TEST(Pic18, EraseItemsEraseTheirArea) {
  struct Item {
    int index;
    uint32_t from, to;  // program bytes erased
    bool eeprom, config;
  };
  const Item items[] = {
      {0, 0, 0x8000, true, true},    {1, 0, 0, true, false},          {2, 0, 0x200, false, false},
      {3, 0, 0x2000, false, false},  {4, 0x2000, 0x4000, false, false}, {5, 0x4000, 0x6000, false, false},
      {6, 0x6000, 0x8000, false, false},
  };
  for (const Item &it : items) {
    SCOPED_TRACE(it.index);
    Pic18Rig rig(sim::Pic18Spec::F452());
    auto &chip = rig.Chip18();
    std::fill(chip.Program().begin(), chip.Program().end(), 0x00);
    std::fill(chip.Eeprom().begin(), chip.Eeprom().end(), 0x00);
    chip.Config()[1] = 0x20;
    auto &form = rig.Open<TP18fxx2>(kF452);
    form.SetItemIndex("RadioGroup2", it.index);
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(form.Message(), "Erase OK");
    for (uint32_t a = 0; a < 0x8000; a += 0x80) {
      const uint32_t want = a >= it.from && a < it.to ? 0xFF : 0x00;
      ASSERT_EQ(chip.Program()[a], want) << a;
      ASSERT_EQ(chip.Program()[a + 0x7F], want) << a + 0x7F;
    }
    EXPECT_EQ(chip.Eeprom()[255], it.eeprom ? 0xFFu : 0x00u);
    EXPECT_EQ(chip.ConfigByte(1), it.config ? 0x27 : 0x20);
    EXPECT_EQ(rig.Troubles(), 0);
    rig.NoHazard();
  }
}

// A block erase reads back the bytes of its block (DS39576: the boot block
// 0000h-01FFh, 8 KB panels from 0000h with the boot block in panel 1), and
// only those: one cell left programmed inside fails the erase (and the auto
// that runs it), one just outside leaves it "Erase OK".
TEST(Pic18, BlockEraseReadsBackItsBlock) {
  struct Case {
    int item;
    uint32_t stuck;
    bool fails;
  };
  const Case cases[] = {
      {2, 0x0000, true},  {2, 0x01FF, true},  {2, 0x0200, false}, {3, 0x0000, true},  {3, 0x1FFF, true},
      {3, 0x2000, false}, {4, 0x2000, true},  {4, 0x3FFF, true},  {4, 0x1FFF, false}, {5, 0x4000, true},
      {5, 0x6000, false}, {6, 0x7FFF, true},  {6, 0x5FFF, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "item " << c.item << " at " << std::hex << c.stuck);
    Pic18Rig rig(sim::Pic18Spec::F452());
    auto &chip = rig.Chip18();
    std::fill(chip.Program().begin(), chip.Program().end(), 0x00);
    chip.StickBits(0, c.stuck, 0x01);
    auto &form = rig.Open<TP18fxx2>(kF452);
    form.SetItemIndex("RadioGroup2", c.item);
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(ErrorFlag, c.fails ? 1 : 0);
    EXPECT_EQ(form.Message(), c.fails ? "不空!" : "Erase OK");
    EXPECT_EQ(rig.Troubles(), 0);
    if (c.fails && c.item == 3) {
      // The auto stops at the failed erase: nothing written, no chip counted.
      ErrorFlag = 0;
      ASSERT_TRUE(form.Click("Button1"));
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(form.Message(), "不空!");
      EXPECT_EQ(rig.pic.goodChips, 0);
    }
    rig.NoHazard();
  }
}

// A 16 KB part (PIC18F242) has panels 1 and 2: they erase and read back
// within the part; panels 3 and 4 lie past its end and are refused before
// the chip is powered.
TEST(Pic18, SixteenKilobytePartHasTwoPanels) {
  sim::Pic18Spec f242;
  for (const sim::Pic18Spec &s : sim::Pic18Siblings())
    if (s.name == "PIC18F242") f242 = s;
  ASSERT_EQ(f242.programBytes, 0x4000u);
  Pic18Rig rig(f242);
  std::fill(rig.Chip18().Program().begin(), rig.Chip18().Program().end(), 0x00);
  ScriptedMessages boxes;
  auto &form = rig.Open<TP18fxx2>("P18FXX2 1 #80 04 00 00 fla=16384 ee=256 dly=1 eet=5 pkg=28");
  for (int item : {3, 4, 5, 6}) {
    SCOPED_TRACE(item);
    form.SetItemIndex("RadioGroup2", item);
    rig.sim->ClearLogs();
    ASSERT_TRUE(form.Click("Erase"));
    if (item <= 4) {
      EXPECT_EQ(form.Message(), "Erase OK");
      EXPECT_EQ(rig.Chip18().Program()[static_cast<size_t>(item - 3) * 0x2000 + 0x1FFF], 0xFF);
    } else {
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(form.Message(), "本器件没有此擦除块 (程序区 16384 字节)");
      EXPECT_TRUE(rig.sim->CommandTexts().empty());
    }
  }
  rig.NoHazard();
}

// The device ID: shown by its button; a wrong one asks, and No stops the
// auto sequence before anything is written; a line without signature bytes
// never asks.
TEST(Pic18, DeviceIdQuestion) {
  Pic18Rig rig(sim::Pic18Spec::F252());
  auto &form = rig.Open<TP18fxx2>("P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=28");
  ASSERT_TRUE(form.Click("ID"));
  EXPECT_EQ(form.Message(), "Device ID: 07,04");
  ScriptedMessages answers;
  answers.Queue(Answer::No);
  std::fill(DataBuffer, DataBuffer + 0x8000, 0x00);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(answers.Questions(), std::vector<std::string>{"型号不对，继续吗?"});
  EXPECT_EQ(rig.Chip18().Program()[0], 0xFF);
  EXPECT_EQ(rig.pic.goodChips, 0);

  auto &plain = rig.Open<TP18fxx2>("P18FXX2 1 fla=32768 ee=256 dly=1 eet=5 pkg=28");
  ASSERT_TRUE(plain.Click("Verify"));
  EXPECT_EQ(answers.Questions().size(), 1u);
  rig.NoHazard();
}

// The grid and the ".c48" file: bits shown and taken column 1 = bit 7, an
// empty cell counts as 1; the file holds the form's name and the 16 bytes
// and is taken back only when its name line matches.
TEST(Pic18, GridAndSideFile) {
  Pic18Rig rig(sim::Pic18Spec::F452());
  {
    auto &form = rig.Open<TP18fxx2>(kF452);
    ASSERT_TRUE(form.ClickCell("StringGrid1", 1, 2));  // 0x300001 bit 7
    ASSERT_TRUE(form.ClickCell("StringGrid1", 8, 9));  // 0x300008 bit 0
    form.SetCell("StringGrid1", 8, 9, "");
    ASSERT_TRUE(form.ClickCell("StringGrid1", 3, 16));
    EXPECT_EQ(form.ConfigBytes[1], 0x7F);
    EXPECT_EQ(form.ConfigBytes[15], 0xDF);
    form.OnClose();
  }
  std::ifstream in(rig.dir / "image.c48", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 9u + 16u);
  EXPECT_EQ(file.substr(0, 9), "P18fxx2\r\n");
  EXPECT_EQ(static_cast<uint8_t>(file[9 + 1]), 0x7F);
  {
    auto &again = rig.Open<TP18fxx2>(kF452);
    EXPECT_EQ(again.ConfigBytes[1], 0x7F);
    EXPECT_EQ(again.Cell("StringGrid1", 1, 2), "0");
    // Every byte value comes back, line ends and 1Ah among them.
    const uint8_t bytes[16] = {0x0A, 0x0D, 0x1A, 0x0D, 0x0A, 0x00, 0x1A, 0x0A, 0xFF, 0x0D, 0x0D, 0x0A, 0x1A, 0x00, 0x0A, 0x0D};
    std::copy(bytes, bytes + 16, again.ConfigBytes.begin());
    again.OnClose();
    auto &third = rig.Open<TP18fxx2>(kF452);
    EXPECT_TRUE(std::equal(bytes, bytes + 16, third.ConfigBytes.begin()));
  }
  // Another form's name, or a short file: every byte stays 0xFF.
  for (const std::string &bad : {std::string("P18cxxx\n") + std::string(16, '\0'), std::string("P18fxx2\n\x01\x02")}) {
    std::ofstream(rig.dir / "image.c48", std::ios::binary) << bad;
    auto &f = rig.Open<TP18fxx2>(kF452);
    EXPECT_EQ(f.ConfigBytes[0], 0xFF);
    EXPECT_EQ(f.Cell("StringGrid1", 8, 1), "1");
  }
  rig.form.reset();
}

// The ID box: a short text is padded with NULs (never read past), and the
// ID read back shows "." for bytes outside 0x21-0x7F.
TEST(Pic18, ShortAsciiId) {
  Pic18Rig rig(sim::Pic18Spec::F452());
  auto &form = rig.Open<TP18fxx2>(kF452);
  form.SetText("Edit1", "AB C");
  ASSERT_TRUE(form.Click("WtConfig"));
  const std::vector<uint32_t> want = {'A', 'B', ' ', 'C', 0, 0, 0, 0};
  EXPECT_EQ(rig.Chip18().Ids(), want);
  ASSERT_TRUE(form.Click("RdConfig"));
  EXPECT_EQ(Box(form, "Edit1"), "AB.C....");
  EXPECT_EQ(rig.Troubles(), 0);
  rig.NoHazard();
}

// The "." the read shows for a byte it cannot show stands for that byte: a
// configuration write after the read keeps the chip's bytes the user did not
// type (the blank FFh IDs, a 05h), and writes what was typed.
TEST(Pic18, IdBytesShownAsDotsAreKept) {
  Pic18Rig rig(sim::Pic18Spec::F452());
  auto &form = rig.Open<TP18fxx2>(kF452);
  ASSERT_TRUE(form.Click("RdConfig"));
  EXPECT_EQ(Box(form, "Edit1"), "........");
  ASSERT_TRUE(form.Click("WtConfig"));
  EXPECT_EQ(rig.Chip18().Ids(), std::vector<uint32_t>(8, 0xFF));

  rig.Chip18().Ids() = {'K', 0x05, 0xFF, 'V', 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(form.Click("RdConfig"));
  ASSERT_EQ(Box(form, "Edit1"), "K..V....");
  form.SetText("Edit1", "K.QV....");
  ASSERT_TRUE(form.Click("WtConfig"));
  const std::vector<uint32_t> want = {'K', 0x05, 'Q', 'V', 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(rig.Chip18().Ids(), want);
  EXPECT_EQ(rig.Troubles(), 0);
  rig.NoHazard();
}

// Every EEPROM byte is written, the last one too, and read back once; a
// write time shorter than the part's loses bytes, and the read-back says so.
TEST(Pic18, EepromWriteReadBack) {
  Pic18Rig rig(sim::Pic18Spec::F452());
  auto &form = rig.Open<TP18fxx2>(kF452);
  for (int i = 0; i < 256; ++i) DataBuffer[0x8000 + i] = static_cast<uint8_t>(i * 7 + 3);
  ASSERT_TRUE(form.Click("WrData"));
  EXPECT_EQ(form.Message(), "OK");
  for (int i = 0; i < 256; ++i) ASSERT_EQ(rig.Chip18().Eeprom()[i], static_cast<uint8_t>(i * 7 + 3)) << i;

  auto &fast = rig.Open<TP18fxx2>("P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=2 pkg=40");
  for (int i = 0; i < 256; ++i) DataBuffer[0x8000 + i] = 0x5A;
  ASSERT_TRUE(fast.Click("WrData"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(fast.Message(), "写数据出错！");
  EXPECT_EQ(Box(fast, "Edit6"), "8001");
  EXPECT_GT(rig.Chip18().eepromRefusals, 0);
  rig.NoHazard();
}

// The PIC18F4520 (DS39622) through this form's sequences: the program and
// the reads work, but the erase codes at 0x3C0004 alone erase nothing on it,
// so the auto sequence stops at the blank check of a programmed part.
TEST(Pic18, F4520KeepsItsCodeUnderTheFxx2Erase) {
  Pic18Rig rig(sim::Pic18Spec::F4520());
  std::fill(rig.Chip18().Program().begin(), rig.Chip18().Program().end(), 0x00);
  auto &form = rig.Open<TP18fxx2>("P18FXX2 1 #80 10 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=40");
  std::fill(DataBuffer, DataBuffer + 0x8000, 0x11);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "不空!");
  EXPECT_EQ(rig.Chip18().Program()[0], 0x00);
  rig.NoHazard();
}

// The device line's limits: refused with a clear message, nothing sent.
TEST(Pic18, BadDeviceLines) {
  Pic18Rig rig(sim::Pic18Spec::F452());
  struct Bad {
    const char *line;
    const char *message;
  };
  const Bad bad[] = {
      {"P18FXX2 1 fla=32767 ee=256 dly=1 eet=5 pkg=40", "程序区大小 (fla=32767) 不对"},
      {"P18FXX2 1 fla=4194304 dly=1 pkg=40", "程序区大小 (fla=4194304) 不对"},
      {"P18FXX2 1 fla=32768 ee=16777216 dly=1 eet=5 pkg=40", "数据区大小 (ee=) 超出范围"},
      {"P18FXX2 1 fla=32768 ee=256 eet=5 pkg=40", "器件行缺少写入时间 (dly=)"},
      {"P18FXX2 1 fla=32768 ee=256 dly=1 pkg=40", "器件行缺少数据写入时间 (eet=)"},
      {"P18FXX2 20 fla=32768 dly=1 pkg=40", "器件行的型号 20 不在本窗口的器件表中"},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.line);
    auto &form = rig.Open<TP18fxx2>(b.line);
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form.Message(), b.message);
  }
  ScriptedMessages answers;
  auto &otp = rig.Open<TP18cxxx>("P18CXXX 1 fla=32768 dly=1 pm=2 pkg=45");
  EXPECT_EQ(answers.Messages(), std::vector<std::string>{"暂时不能支持"});
  ASSERT_TRUE(otp.Click("Write"));
  EXPECT_EQ(otp.Message(), "暂时不能支持");
  EXPECT_NE(rig.sim->LoadedDesign(), "pic18tqfp44");
  EXPECT_EQ(rig.Chip18().ProgrammedWords(), 0);
  rig.NoHazard();
}

// The models hold their programming rules: a hold shorter than P9 writes
// no panel (flash), and an EPROM pulse at a VDD outside 4.75-5.25 V writes
// nothing; the OTP form's pkg=28 loads the DIP28 design whatever was loaded.
TEST(Pic18, ModelsRefuseShortHoldAndLowVdd) {
  {
    Pic18Rig rig(sim::Pic18Spec::F452());
    rig.Open<TP18fxx2>(kF452);
    Ep3->SelectGndPin(31);
    SendPic18Command(0, 0, 0);
    Ep3->SelectVccPin(32);
    Ep3->SelectVppPin(1);
    SetTablePointer(0);
    SendPic18Command(TableWriteStartProgramming, 0x12, 0x34);
    ProgramPulse(0);
    FlushCommands();
    Ep3->PowerOff();
    EXPECT_EQ(rig.Chip18().shortCycles, 1);
    EXPECT_EQ(rig.Chip18().Program()[0], 0xFF);
    rig.NoHazard();
  }
  Pic18Rig rig(sim::Pic18Spec::C452());
  auto &form = rig.Open<TP18cxxx>("P18CXXX 1 fla=32768 dly=1 pm=2 pkg=40 vcc=4500");
  std::fill(DataBuffer, DataBuffer + 0x8000, 0x00);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_GT(rig.Chip18().supplyRefusals, 0);
  EXPECT_EQ(rig.Chip18().Program()[0], 0xFF);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  rig.sim->LoadDesign("kiv4130");
  rig.Open<TP18cxxx>("P18CXXX 1 fla=32768 dly=1 pm=1 pkg=28");
  EXPECT_EQ(rig.sim->LoadedDesign(), "pic18dip28");
  rig.NoHazard();
}

// pm= picks the contact masks; values outside 0-8 take none.
TEST(Pic18, OtpMasksByPm) {
  EXPECT_EQ(TP18cxxx::MaskOf(3), std::make_pair(0xFFE77FF7u, 0xBEFu));
  EXPECT_EQ(TP18cxxx::MaskOf(9), std::make_pair(0u, 0u));
  EXPECT_EQ(TP18cxxx::MaskOf(-1), std::make_pair(0u, 0u));
}

// The byte order of one command and of the table-pointer sequence.
TEST(Pic18, CommandBytes) {
  Pic18Rig rig(sim::Pic18Spec::F452());
  rig.sim->SetLogging(true);
  rig.sim->LoadDesign("pic18dip40");
  rig.sim->ClearLogs();
  SendPic18Command(0xD, 0x12, 0x34);
  FlushCommands();
  const std::vector<uint8_t> one = {0x0A, 0x12, 0x01, 0x10, 0x0D, 0x11, 0x34, 0x13,
                                    0x12, 0x0A, 0x12, 0x81, 0x00, 0x0A, 0x12, 0x01};
  EXPECT_EQ(rig.sim->OutTransfers().back(), one);
  rig.sim->ClearLogs();
  SetTablePointer(0x3C0006);
  FlushCommands();
  std::vector<uint8_t> seq = {0x0A, 0x12, 0x83};
  for (int opcode : {0x0E3C, 0x6EF8, 0x0E00, 0x6EF7, 0x0E06, 0x6EF6}) {
    const std::vector<uint8_t> c = {0x0A, 0x12, 0x01, 0x10, 0x00, 0x11, static_cast<uint8_t>(opcode & 0xFF), 0x13,
                                    static_cast<uint8_t>(opcode >> 8), 0x0A, 0x12, 0x81, 0x00, 0x0A, 0x12, 0x01};
    seq.insert(seq.end(), c.begin(), c.end());
  }
  EXPECT_EQ(rig.sim->OutTransfers().back(), seq);
}

// The model's quiet time between its bulk erase and EEPROM writes lets the
// programmer leave out the updates of waits and repeated levels: the auto
// run (its verify included) and the read give the same commands at the same times,
// the same chip and no hazard either way.
TEST(Pic18Shortcuts, FormShowsTheSameWithAndWithoutShortcuts) {
  struct Shown {
    SimShown sim;
    std::vector<uint32_t> program, eeprom;
    std::vector<int> errors;
  };
  auto run = [](bool shortcuts) {
    Shown r;
    Pic18Rig rig(sim::Pic18Spec::F452());
    rig.sim->SetLogging(true);
    rig.sim->SetShortcuts(shortcuts);
    std::fill(rig.Chip18().Program().begin(), rig.Chip18().Program().end(), 0x12);
    rig.LoadImage("p18f452.hex");
    Pic18Form &form = rig.Open<TP18fxx2>(kF452);
    std::copy(DataBuffer + kEepromAt, DataBuffer + kEepromAt + 256, DataBuffer + form.EepromBase());
    SetGrid(form, DataBuffer + kConfigAt);
    for (const char *button : {"Button1", "ReadToFile"}) {
      EXPECT_TRUE(form.Click(button)) << button;
      r.errors.push_back(ErrorFlag);
    }
    r.program = rig.Chip18().Program();
    r.eeprom = rig.Chip18().Eeprom();
    r.sim = ShowSim(*rig.sim, 0);
    return r;
  };
  const Shown fast = run(true), full = run(false);
  EXPECT_EQ(fast.errors, (std::vector<int>{0, 0}));
  EXPECT_EQ(fast.errors, full.errors);
  EXPECT_TRUE(fast.program == full.program && fast.eeprom == full.eeprom);
  ExpectSameSim(fast.sim, full.sim);
}

}  // namespace
}  // namespace kiv::test

#include "devices/mcu-pic/P17c4x.h"
#include "sim/chips/Pic17.h"

namespace kiv::test {
namespace {

const char *const kC44 = "P17C4X 1 fla=8192 pm=2 pkg=40";

struct Pic17Rig : PicRig {
  explicit Pic17Rig(int model = 4590) : PicRig(std::make_unique<sim::Pic17>(), model) { sim->SetLogging(false); }
  sim::Pic17 &Chip17() { return static_cast<sim::Pic17 &>(Chip()); }
  void NoHazard() {
    EXPECT_TRUE(Chip17().Hazards().empty()) << Chip17().Hazards().front();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
  }
  int Troubles() {
    const sim::Pic17 &c = Chip17();
    return c.entryRefusals + c.shortCycles + c.supplyRefusals;
  }
};

// Blank PIC17C44 -> auto -> the EPROM holds the image and the configuration
// bits of the ticked boxes (each box's location, nothing else); read back
// equals the image; a word changed behind the form's back is caught.
TEST(Pic17, AutoThenReadBackConfigAndChangedWord) {
  Pic17Rig rig;
  rig.LoadHex("p17c44.hex");
  auto &form = rig.Open<TP17c4x>(kC44);
  form.SetChecked("CheckBox1", true);  // FOSC0, location 0
  form.SetChecked("CheckBox6", true);  // "-": programs nothing
  form.SetChecked("CheckBox8", true);  // PM2, location 15
  std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x4000);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(rig.Troubles(), 0);
  for (int w = 0; w < 8192; ++w)
    ASSERT_EQ(rig.Chip17().Program()[w], image[2 * w] | image[2 * w + 1] << 8) << "word " << w;
  EXPECT_EQ(rig.Chip17().ConfigWord(), 0xFFFFu & ~0x8001u);
  ASSERT_TRUE(form.Click("RdConfig"));
  EXPECT_EQ(form.Message(), "Config:7e");

  std::fill(DataBuffer, DataBuffer + 0x4000, 0);
  ASSERT_TRUE(form.Click("ReadToFile"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

  // The verify compares the configuration the auto wrote: PM1 programmed
  // behind the form's back fails it.
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  rig.Chip17().Cells(sim::AreaKind::Config)[0] &= ~0x0040u;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "校对出错!");

  // FOSC0 and PM2 unticked over their programmed bits: the one-time chip
  // keeps them, and the write fails.
  form.SetChecked("CheckBox1", false);
  form.SetChecked("CheckBox8", false);
  form.SetChecked("CheckBox7", true);
  ASSERT_TRUE(form.Click("WtConfig"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "校对出错!");
  EXPECT_EQ(rig.Chip17().ConfigWord(), 0xFFFFu & ~0x8041u);

  rig.Chip17().Program()[0x800] &= 0x00FF;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "校对出错!");
  EXPECT_EQ(Box(form, "Edit6"), "1001");
  rig.NoHazard();
}

// A one-time chip whose watchdog bit is already programmed, the blank check
// unticked and no box ticked: the code goes in and verifies, the
// configuration step cannot give the word asked, and the auto fails.
TEST(Pic17, AutoOverProgrammedConfigurationBitFails) {
  Pic17Rig rig;
  rig.Chip17().Cells(sim::AreaKind::Config)[0] &= ~0x0004u;
  rig.LoadHex("p17c44.hex");
  auto &form = rig.Open<TP17c4x>(kC44);
  form.SetChecked("CheckBoxBlank", false);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1) << form.Message();
  EXPECT_EQ(form.Message(), "校对出错!");
  EXPECT_EQ(rig.pic.goodChips, 0);
  EXPECT_EQ(rig.Chip17().Program()[0], DataBuffer[0] | DataBuffer[1] << 8);
  rig.NoHazard();
}

// The write checks the socket and the supply at VPP, as the configuration
// write does: an empty socket or a failed supply ends it failed, nothing
// programmed, no chip counted.
TEST(Pic17, WriteChecksSocketAndSupply) {
  {
    PicRig rig(nullptr, 4590);
    auto &form = rig.Open<TP17c4x>(kC44);
    form.SetChecked("CheckBoxBlank", false);
    form.SetChecked("CheckBoxVer", false);
    form.SetChecked("CheckBoxConfig", false);
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(rig.pic.goodChips, 0);
  }
  Pic17Rig rig;
  auto &form = rig.Open<TP17c4x>(kC44);
  std::fill(DataBuffer, DataBuffer + 0x4000, 0x00);
  rig.sim->InjectedFaults().overCurrent = true;
  ASSERT_TRUE(form.Click("Write"));
  rig.sim->InjectedFaults().overCurrent = false;
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(rig.Chip17().Program()[0], 0xFFFFu);
}

// The PLCC44 and TQFP44 lines without pm=: the adapter's supply leads as
// the form drives them are its contact mask (with none no operation
// checked the socket).
TEST(Pic17, AdapterLinesWithoutPmCheckTheSupplyLeads) {
  Pic17Rig rig;
  auto &form = rig.Open<TP17c4x>("P17C4X 1 fla=8192 pkg=44");
  EXPECT_EQ(form.SelectedRow()->ContactMask(), (uint64_t{0x201} << 32) | 0x40000000u);
  auto &qfp = rig.Open<TP17c4x>("P17C4X 1 fla=8192 pkg=45");
  EXPECT_EQ(qfp.SelectedRow()->ContactMask(), 0x40100400u);
  auto &dip = rig.Open<TP17c4x>(kC44);
  EXPECT_EQ(dip.SelectedRow()->ContactMask(), (uint64_t{0xFF} << 32) | 0xFFFFFFFFu);
}

// The PLCC44 package needs socket pins 41-48: refused on a 40-pin model
// before anything reaches the socket; the boxes go to the ".c48" file.
TEST(Pic17, Plcc44RefusedOnFortyPinModel) {
  Pic17Rig rig(4150);
  ScriptedMessages messages;
  auto &form = rig.Open<TP17c4x>("P17C4X 1 fla=8192 pm=2 pkg=44");
  ASSERT_TRUE(form.Click("ReadToFile"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "PLCC44 需要 48 脚插座的编程器");
  EXPECT_NE(rig.sim->LoadedDesign(), "pic17PLCC44");
  form.SetChecked("CheckBox2", true);
  form.OnClose();
  std::ifstream in(rig.dir / "image.c48", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, std::string("P17c4x\r\n\0\x01\0\0\0\0\0\0", 16));
  rig.form.reset();
  rig.NoHazard();
}

// After an over-current, which fails every button, the auto programs the
// image the user loaded: the read and the configuration read on the failed
// supply put what they got (no chip's contents) into the buffer and the
// configuration grid, and the next auto programmed that into the one-time
// chip, "正常结束".
TEST(Pic18, AutoAfterAnOverCurrentWritesTheLoadedImage) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
    std::function<DeviceForm &(PicRig &)> open;
    const char *hex;
  };
  const Case cases[] = {
      {"P17C4X", [] { return std::unique_ptr<sim::ChipModel>(std::make_unique<sim::Pic17>()); },
       [](PicRig &r) -> DeviceForm & { return r.Open<TP17c4x>(kC44); }, "p17c44.hex"},
      {"P18CXXX", [] { return std::unique_ptr<sim::ChipModel>(std::make_unique<sim::Pic18>(sim::Pic18Spec::C452())); },
       [](PicRig &r) -> DeviceForm & { return r.Open<TP18cxxx>(kC452); }, "p18c452.hex"},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> plain;  // the chip after the auto without an over-current before it
    for (const bool overCurrent : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (overCurrent ? " after an over-current" : ""));
      PicRig rig(c.chip(), 4590);
      rig.sim->SetLogging(false);
      rig.LoadHex(c.hex, 0x1000000);
      DeviceForm &form = c.open(rig);
      if (overCurrent) {
        rig.sim->InjectedFaults().overCurrent = true;
        for (const std::string &b : form.OperationButtons()) {
          ASSERT_TRUE(form.Click(b));
          EXPECT_EQ(ErrorFlag, 1) << b;
        }
        rig.sim->InjectedFaults().overCurrent = false;
      }
      ASSERT_TRUE(form.Click("Button1"));
      EXPECT_EQ(ErrorFlag, 0) << form.Message();
      EXPECT_EQ(rig.pic.goodChips, 1);
      if (!overCurrent) plain = rig.Chip().Contents();
      else EXPECT_TRUE(rig.Chip().Contents() == plain);
    }
  }
}

}  // namespace
}  // namespace kiv::test
namespace kiv::test {
namespace {

// After an over-current with the contact check off in the settings, the
// next operations find their ground lead whatever was put back of the
// set-up (here nothing: the rig sets the form up without the frame): the
// forms that selected it once, at set-up, wrote nothing ("OK") and passed a
// programmed chip as blank with the ground lead open.
TEST(PicForms, GroundBackAfterAnOverCurrentWithoutTheContactCheck) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
    std::function<DeviceForm &(PicRig &)> open;
    const char *hex;
  };
  const Case cases[] = {
      {"PIC16F876", [] { return std::unique_ptr<sim::ChipModel>(std::make_unique<sim::PicMidrange>(sim::PicMidrangeSpec::F876())); },
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16fEEx>("PIC16FEE 7 #09 e0 00 00 fla=8192 ee=256 dly=4 cfg=0 pkg=28"); },
       "p16f877.hex"},
      {"PIC18F252", [] { return std::unique_ptr<sim::ChipModel>(std::make_unique<sim::Pic18>(sim::Pic18Spec::F252())); },
       [](PicRig &r) -> DeviceForm & { return r.Open<TP18fxx2>("P18FXX2 1 #00 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=28"); },
       "p18f452.hex"},
      {"PIC12F629", [] { return std::unique_ptr<sim::ChipModel>(std::make_unique<sim::PicMidrange>(sim::PicMidrangeSpec::F629())); },
       [](PicRig &r) -> DeviceForm & { return r.Open<TP12f16f6xx1>("PIC12F6XX 9 #0f 80 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8"); },
       "p12f675.hex"},
      {"PIC16F57", [] { return std::unique_ptr<sim::ChipModel>(std::make_unique<sim::PicBaseline>(sim::PicBaselineSpec::F57())); },
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16f5x>("PIC16F5X 2 fla=2048 dly=2 vcc=5000 pkg=29"); },
       "p16f57.hex"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PicRig rig(c.chip(), 4590);
    rig.ui.checkPinContact = false;
    rig.LoadHex(c.hex, 0x1000000);
    DeviceForm &form = c.open(rig);
    rig.sim->InjectedFaults().overCurrent = true;
    for (const std::string &b : form.OperationButtons()) {
      ASSERT_TRUE(form.Click(b));
      EXPECT_EQ(ErrorFlag, 1) << b;
    }
    rig.sim->InjectedFaults().overCurrent = false;
    rig.sim->ClearLogs();
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(ErrorFlag, 0) << form.Message();
    // The verify compares the data EEPROM as well: the image's data first.
    if (form.HasControl("WrData")) {
      ASSERT_TRUE(form.Click("WrData"));
      EXPECT_EQ(ErrorFlag, 0) << form.Message();
    }
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(ErrorFlag, 0) << form.Message();
    EXPECT_TRUE(rig.sim->Hazards().empty()) << ::testing::PrintToString(rig.sim->HazardTexts());
  }
}

// A code-protected chip (every configuration bit programmed: its program
// memory reads 0) shows nothing of a write: the write fails at its end,
// alone and as the auto's only step, and no chip is counted.
TEST(PicForms, WriteOnACodeProtectedChipFails) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
    std::function<DeviceForm &(PicRig &)> open;
  };
  const Case cases[] = {
      {"PIC16F876", [] { return std::unique_ptr<sim::ChipModel>(std::make_unique<sim::PicMidrange>(sim::PicMidrangeSpec::F876())); },
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16fEEx>("PIC16FEE 7 #09 e0 00 00 fla=8192 ee=256 dly=4 cfg=0 pkg=28"); }},
      {"PIC12F629", [] { return std::unique_ptr<sim::ChipModel>(std::make_unique<sim::PicMidrange>(sim::PicMidrangeSpec::F629())); },
       [](PicRig &r) -> DeviceForm & { return r.Open<TP12f16f6xx1>("PIC12F6XX 9 #0f 80 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8"); }},
      {"PIC18F252", [] { return std::unique_ptr<sim::ChipModel>(std::make_unique<sim::Pic18>(sim::Pic18Spec::F252())); },
       [](PicRig &r) -> DeviceForm & { return r.Open<TP18fxx2>("P18FXX2 1 #00 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=28"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PicRig rig(c.chip(), 4590);
    DeviceForm &form = c.open(rig);
    ASSERT_EQ(ErrorFlag, 0) << form.Message();
    sim::ChipModel &chip = *rig.sim->Chip();
    const std::vector<sim::ChipArea> areas = chip.AreaList();
    for (size_t i = 0; i < areas.size(); ++i)
      if (areas[i].kind == sim::AreaKind::Config)
        for (uint32_t w = 0; w < areas[i].words; ++w) chip.SetHeldWord(i, w, chip.HeldWord(i, w) & ~areas[i].existing);
    for (uint32_t a = 0; a < 0x200; ++a) DataBuffer[a] = uint8_t(a % 2 ? 0x12 : a);
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(ErrorFlag, 1) << form.Message();
    for (const auto &step : form.GetAutoSequence().steps)
      if (!step.checkBox.empty() && step.operation != "Write") form.SetChecked(step.checkBox, false);
    ASSERT_TRUE(form.Click(form.GetAutoSequence().button));
    EXPECT_EQ(ErrorFlag, 1) << form.Message();
    EXPECT_EQ(rig.pic.goodChips, 0);
  }
}

}  // namespace
}  // namespace kiv::test
