// The package-coded 16-bit form end to end: form -> link -> simulated 48-pin
// programmer -> the package design "pkg=" names ("tsop29cmd2aa",
// "tsop29cmd2aaa", "mx44sop02", ...) -> the AMD-type flash model in that
// design's adapter (VCC on socket pin 34, GND on 31).
#include <algorithm>
#include <cstring>

#include "devices/memory-parallel/Hn29w25611.h"
#include "sim/chips/AmdFlash.h"
#include "sim/chips/Hn29v25611.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"

namespace hn29_test {

using kiv::DataBuffer;
using kiv::ErrorFlag;

constexpr uint32_t kSize = 0x80000;
constexpr const char *kTsop = "HN29AND 1 #01 00 ba 22 pkg=4802 we0=66 era=2901 dly=80";

class Hn29Test : public WideBusTest {
 protected:
  sim::AmdFlash &InsertPart(const char *part, const char *design, const sim::AmdPinout &pins) {
    return Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart(part), Adapter(design), pins));
  }
  sim::AmdFlash &InsertTsop() { return InsertPart("Am29LV400BB", "tsop29cmd2aa", sim::Am29Tsop48Pinout()); }
  kiv::THn29w25611x form;
};

// Random image -> auto (erase, blank check, program, verify) -> read back
// equal, in each package design with a command set, in both editions (the
// form made in its edition); the first 16 KB of the chip, the erase reaching
// the whole part.
TEST_F(Hn29Test, AutoProgramsARandomImageInEachPackage) {
  struct Case {
    const char *line, *part, *design;
    bool sop;
    kiv::Edition edition;
  };
  const Case cases[] = {
      {kTsop, "Am29LV400BB", "tsop29cmd2aa", false, kiv::Edition::Chinese},
      {"HN29AND 1 #01 00 b9 22 pkg=4803 we0=66 era=2901 dly=80", "Am29LV400BT", "tsop29cmd2aaa", false,
       kiv::Edition::English},
      {"HN29AND 1 pkg=4402 we0=66 era=2901 dly=80", "Am29LV400BB", "mx44sop02", true, kiv::Edition::Chinese},
      {"HN29AND 1 pkg=4408 we0=66 era=2901 dly=80", "Am29LV400BT", "mbm44sop08", true, kiv::Edition::English},
  };
  constexpr uint32_t kSpan = 0x4000;
  int good = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    kiv::SetEdition(c.edition);
    kiv::THn29w25611x f;
    sim::AmdFlash &chip = InsertPart(c.part, c.design, c.sop ? sim::Am29Sop44Pinout() : sim::Am29Tsop48Pinout());
    chip.SetContents(RandomImage(kSize, 3));
    Select(f, c.line);
    EXPECT_EQ(f.Text("Edit3"), "7ffff");
    Type(f, "Edit3", "3fff");
    const std::vector<uint8_t> image = RandomImage(kSpan, 7);
    std::copy(image.begin(), image.end(), DataBuffer);

    ASSERT_TRUE(f.Click("Button1"));
    EXPECT_EQ(f.Message(), c.edition == kiv::Edition::English ? "Achieved" : "正常结束");
    EXPECT_EQ(ErrorFlag, 0);
    const std::vector<uint8_t> got = chip.Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + kSpan, got.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(shell.goodChips, ++good);

    std::fill(DataBuffer, DataBuffer + kSize, 0);
    ASSERT_TRUE(f.Click("ReadButton"));
    EXPECT_EQ(f.Message(), "OK!");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// The identify command goes out only with the packages that have a command
// set; the others read the array at 0.
TEST_F(Hn29Test, SignatureByThePackagesCommandSet) {
  sim::AmdFlash &chip = InsertTsop();
  std::vector<uint8_t> image(kSize, 0xFF);
  image[0] = 0x12, image[1] = 0x34, image[2] = 0x56, image[3] = 0x78;
  chip.SetContents(image);
  Select(form, kTsop);
  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(form.Message(), "MFG ID=01,00,ba,22");
  sim->RemoveChip();
  sim::AmdFlash &sop = InsertPart("Am29LV400BB", "mx44sop02", sim::Am29Sop44Pinout());
  sop.SetContents(image);
  // The line names no ID: the message says the codes were compared with none.
  Select(form, "HN29AND 1 pkg=4402 we0=66 era=2901 dly=80");
  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(form.Message(), "MFG ID=12,34,56,78 (器件参数没有标志码, 未核对)");
}

// A signature that differs asks once per operation, in both editions with
// the same text; No stops before anything is written.
TEST_F(Hn29Test, ASignatureMismatchAsksAndNoStops) {
  sim::AmdFlash &chip = InsertTsop();
  chip.SetContents(std::vector<uint8_t>(kSize, 0xFF));
  Select(form, "HN29AND 1 #c2 00 ba 22 pkg=4802 we0=66 era=2901 dly=80");
  std::fill(DataBuffer, DataBuffer + kSize, 0x00);
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form.Click("Write"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "Type error\nContinue?");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(chip.Programs(), 0);
}

// "era=" other than 2901: no Erase button, no erase step; the auto still
// blank-checks, programs and verifies a blank chip.
TEST_F(Hn29Test, WithoutTheChipEraseCodeEraseIsOff) {
  sim::AmdFlash &chip = InsertTsop();
  chip.SetContents(std::vector<uint8_t>(kSize, 0xFF));
  Select(form, "HN29AND 1 #01 00 ba 22 pkg=4802 we0=66 era=0 dly=80");
  EXPECT_FALSE(form.GetControl("Erase").enabled);
  EXPECT_FALSE(form.GetControl("CheckBox1").enabled);
  EXPECT_FALSE(form.Checked("CheckBox1"));
  EXPECT_FALSE(form.Click("Erase"));
  const std::vector<uint8_t> image = RandomImage(0x2000, 11);
  std::copy(image.begin(), image.end(), DataBuffer);
  Type(form, "Edit3", "1fff");
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  const std::vector<uint8_t> got = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), got.begin()));
  // A line with the code switches it back on.
  Select(form, kTsop);
  EXPECT_TRUE(form.GetControl("Erase").enabled);
  EXPECT_TRUE(form.Checked("CheckBox1"));
}

// The erase is confirmed: a chip erase that leaves a protected sector
// programmed fails with "擦除失败!", ErrorFlag and every supply off, and the
// auto stops there.
TEST_F(Hn29Test, AnEraseThatLeavesDataFails) {
  sim::AmdFlash &chip = InsertTsop();
  chip.SetContents(std::vector<uint8_t>(kSize, 0x00));
  chip.SetSectorProtected(chip.SectorOf(0x30000), true);
  Select(form, kTsop);
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "擦除失败!");
  EXPECT_EQ(ErrorFlag, 1);
  ExpectNoHazard();

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "擦除失败!");
  EXPECT_EQ(chip.Programs(), 0);
  EXPECT_EQ(shell.goodChips, 0);

  chip.SetSectorProtected(chip.SectorOf(0x30000), false);
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(kSize, 0xFF));
}

// A flipped chip byte is named with its buffer address, the buffer byte and
// the chip byte; the blank check names the offset from the device start.
TEST_F(Hn29Test, VerifyAndBlankNameTheByteThatDiffers) {
  sim::AmdFlash &chip = InsertTsop();
  std::vector<uint8_t> image = RandomImage(kSize, 5);
  Select(form, kTsop);
  std::copy(image.begin(), image.end(), DataBuffer + 0x100);
  image[0x4433] ^= 0x10;
  chip.SetContents(image);
  Type(form, "Edit1", "100");
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(),
            kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x100 + 0x4433, DataBuffer[0x100 + 0x4433], image[0x4433]));
  EXPECT_EQ(ErrorFlag, 1);

  std::vector<uint8_t> blank(kSize, 0xFF);
  blank[0x2005] = 0x7E;
  chip.SetContents(blank);
  Type(form, "Edit2", "2000");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "000005:出错! 器件不空=7e");
  EXPECT_EQ(ErrorFlag, 1);
}

// A write from an odd device start: bytes keep their places against the
// buffer, the byte before the start and past the end go out as FFh.
TEST_F(Hn29Test, AWriteFromAnOddStartKeepsEveryByteInPlace) {
  sim::AmdFlash &chip = InsertTsop();
  chip.SetContents(std::vector<uint8_t>(kSize, 0xFF));
  Select(form, kTsop);
  const std::vector<uint8_t> image = RandomImage(0x400, 8);
  std::copy(image.begin(), image.end(), DataBuffer + 0x1000);
  Type(form, "Edit1", "1010");
  Type(form, "Edit2", "2345");
  Type(form, "Edit3", "100");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  const std::vector<uint8_t> got = chip.Contents();
  for (uint32_t a = 0x2200; a < 0x2600; ++a) {
    const bool in = a >= 0x2345 && a <= 0x2445;
    ASSERT_EQ(got[a], in ? image[0x10 + a - 0x2345] : 0xFF) << std::hex << a;
  }
}

// The auto refuses to program without a buffer window, before any step.
TEST_F(Hn29Test, AutoWithoutABufferWindowIsRefused) {
  sim::AmdFlash &chip = InsertTsop();
  chip.SetContents(std::vector<uint8_t>(kSize, 0x00));
  Select(form, kTsop);
  shell.hexWindow = false;
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(messages.LastMessage(), "必须打开文件才能执行写操作！");
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(kSize, 0x00));
  EXPECT_EQ(shell.goodChips, 0);
}

// The HN29V25611 in the adapters of both 48-lead command designs, with the
// shipped line: random image -> auto -> read back equal, the identify at the
// design's unlock addresses, then a flipped chip byte named by verify.  The
// line gives no signature, so the read follows the verify (which leaves
// every pin low) with no write cycle before it: the design itself must
// bring WE# back up.
constexpr const char *kHn29v = "HN29AND 1 pkg=4802 we0=66 era=2901 dly=5";

TEST_F(Hn29Test, Hn29v25611RoundTripInBothCommandDesigns) {
  struct Case {
    const char *line, *design;
  };
  const Case cases[] = {{kHn29v, "tsop29cmd2aa"}, {"HN29AND 1 pkg=4803 we0=66 era=2901 dly=5", "tsop29cmd2aaa"}};
  constexpr uint32_t kSpan = 0x10000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    kiv::THn29w25611x f;
    auto &chip = Insert(std::make_unique<sim::Hn29v25611>(Adapter(c.design)));
    chip.SetContents(RandomImage(kSize, 2));
    Select(f, c.line);
    Type(f, "Edit3", "ffff");
    const std::vector<uint8_t> image = RandomImage(kSpan, 9);
    std::copy(image.begin(), image.end(), DataBuffer);
    shell.goodChips = 0;

    ASSERT_TRUE(f.Click("Button1"));
    EXPECT_EQ(f.Message(), "正常结束");
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(shell.goodChips, 1);
    EXPECT_EQ(chip.ChipErases(), 1);
    std::vector<uint8_t> got = chip.Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + kSpan, got.end(), [](uint8_t b) { return b == 0xFF; }));

    std::fill(DataBuffer, DataBuffer + kSize, 0);
    ASSERT_TRUE(f.Click("ReadButton"));
    EXPECT_EQ(f.Message(), "OK!");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

    ASSERT_TRUE(f.Click("MFG"));
    EXPECT_EQ(f.Message(), "MFG ID=07,00,00,00 (器件参数没有标志码, 未核对)");

    got[0x7777] ^= 0x04;
    chip.SetContents(got);
    ASSERT_TRUE(f.Click("Verify"));
    EXPECT_EQ(f.Message(), kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x7777, image[0x7777], got[0x7777]));
    EXPECT_EQ(ErrorFlag, 1);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// An HN29V25611 that never takes the chip erase's last cycle: DQ6 is quiet
// at once, but the read-back finds the old data, so the erase fails and the
// auto stops before programming.
class LostEraseHn29 : public sim::Hn29v25611 {
 public:
  LostEraseHn29() : Hn29v25611(sim::FindWideBusDesign("tsop29cmd2aa")->adapter) {}

 protected:
  void WriteWord(uint32_t address, uint16_t data, const sim::SocketState &s) override {
    if (uint8_t(data) == 0x10) return;
    Hn29v25611::WriteWord(address, data, s);
  }
};

TEST_F(Hn29Test, Hn29v25611EraseIsConfirmedByReadingBack) {
  auto &chip = Insert(std::make_unique<LostEraseHn29>());
  chip.SetContents(std::vector<uint8_t>(kSize, 0x5A));
  Select(form, kHn29v);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "擦除失败!");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(chip.Programs(), 0);
  EXPECT_EQ(shell.goodChips, 0);
  ExpectNoHazard();
  sim->RemoveChip();

  auto &good = Insert(std::make_unique<sim::Hn29v25611>(Adapter("tsop29cmd2aa")));
  good.SetContents(std::vector<uint8_t>(kSize, 0x5A));
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(good.Contents(), std::vector<uint8_t>(kSize, 0xFF));
}

// Lead 47 is BYTE#, as on the Am29LV400B the designs are wired for; the
// HN29V25611 has the word mode only: selected, it drives its outputs for a
// read with BYTE# high (as the designs hold it), and not with it low.
TEST(Hn29v25611Leads, ItAnswersOnlyWithByteHigh) {
  const sim::Placement &at = sim::FindWideBusDesign("tsop29cmd2aa")->adapter;
  const sim::WidePinout &p = sim::Hn29v25611Pinout();
  for (bool byteHigh : {true, false}) {
    SCOPED_TRACE(byteHigh);
    sim::Hn29v25611 chip(at);
    sim::SocketState s;
    s.vccPin = at.Socket(p.supply.vcc[0]);
    s.vccMv = 3300;
    s.gndPin = at.Socket(p.supply.gnd[0]);
    const std::pair<int, bool> levels[] = {{p.ce, false}, {p.oe, false}, {p.we, true}, {p.rp, true}, {47, byteHigh}};
    for (const auto &[lead, high] : levels) {
      s.driven |= sim::Bit(at.Socket(lead));
      if (high) s.high |= sim::Bit(at.Socket(lead));
    }
    chip.Update(s);
    chip.Update(s);
    EXPECT_EQ(chip.OutputEnable() != 0, byteHigh);
  }
}

TEST(Hn29LineCheck, RefusesALineWithoutAPackageDesignOrItsWriteOpcode) {
  const char *refused[] = {
      "we0=66 era=2901",           // no package
      "pkg=4804 we0=66",           // no such package
      "pkg=4802 era=2901",         // no write opcode
      "pkg=4802 we0=71",           // the Intel designs' opcode on a JEDEC design
      "pkg=4801 we0=66",           // and the other way round
      "pkg=4096 we0=66",           // the EPROM design programs no word by an opcode
      "pkg=4401 we0=71",           // no contact mask for the package: nothing would sense the socket
  };
  for (const char *params : refused) EXPECT_NE(kiv::THn29w25611x::LineFault(1, params), "") << params;
  EXPECT_EQ(kiv::THn29w25611x::LineFault(1, "pkg=4802 we0=66 era=2901 dly=80"), "");
  EXPECT_EQ(kiv::THn29w25611x::LineFault(1, "pkg=4402 we0=66 era=2901 dly=80"), "");
}

// Each operation checks the socket's contacts before it drives the chip, as
// the other wide-bus forms do: the form checked the signature only (the
// frame's contact check came after the operation), so a write to a chip
// with a lead off its contact programmed it, and an erase erased it, before
// failing.  A lead of the mask without contact: the write and the erase
// fail with the chip as it was.  The masks left out RY/BY# (TSOP lead 15, SO
// lead 1), which the 4-Mbit parts have.
TEST_F(Hn29Test, ALeadWithoutContactStopsTheOperationBeforeItDrivesTheChip) {
  struct Case {
    const char *line, *design;
    bool sop;
    int pin;
  };
  for (const Case &c : {Case{kTsop, "tsop29cmd2aa", false, 1},  // A15
                        Case{kTsop, "tsop29cmd2aa", false, 15},  // RY/BY#
                        Case{"HN29AND 1 pkg=4402 we0=66 era=2901 dly=80", "mx44sop02", true, 1}}) {  // RY/BY#
    SCOPED_TRACE(c.pin);
    ui.checkPinContact = true;
    sim::AmdFlash &chip = InsertPart("Am29LV400BB", c.design, c.sop ? sim::Am29Sop44Pinout() : sim::Am29Tsop48Pinout());
    chip.SetContents(std::vector<uint8_t>(kSize, 0x5A));
    Select(form, c.line);
    std::fill(DataBuffer, DataBuffer + 0x100, 0x00);
    Type(form, "Edit3", "ff");
    sim->SetBadContact(sim::Bit(c.pin));
    for (const char *op : {"Write", "Erase"}) {
      SCOPED_TRACE(op);
      ui.shownBadPins.clear();
      ASSERT_TRUE(form.Click(op));
      EXPECT_EQ(ErrorFlag, 1);
      ASSERT_FALSE(ui.shownBadPins.empty());
      EXPECT_EQ(ui.shownBadPins[0], std::vector<int>{c.pin});
      EXPECT_EQ(chip.Programs(), 0);
      EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(kSize, 0x5A));
    }
    sim->SetBadContact(0);
    sim->RemoveChip();
  }
}

}  // namespace hn29_test
