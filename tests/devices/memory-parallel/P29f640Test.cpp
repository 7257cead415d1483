// The 29F640-class JEDEC form end to end: form -> link -> simulated 48-pin
// programmer -> the package design ("sop44p29", "tsop48p29",
// "MBM29f080tsop40", ...) -> the AMD-type flash model in its adapter.
#include <algorithm>
#include <cstring>

#include "devices/memory-parallel/P29f640.h"
#include "sim/chips/AmdFlash.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"
#include "tests/sim/ShortcutsShown.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

bool AllFF(const std::vector<uint8_t> &v, size_t from, size_t to) {
  return std::all_of(v.begin() + long(from), v.begin() + long(to), [](uint8_t b) { return b == 0xFF; });
}

class P29Test : public WideBusTest {
 protected:
  sim::AmdFlash &InsertAmd(const char *part, const char *design, const sim::AmdPinout &pins) {
    return Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart(part), Adapter(design), pins));
  }
  // The x16 SO design's row takes the parts up to 8 Mbit (a 16-Mbit part's
  // SO leads differ): its lines' part.
  sim::AmdFlash &InsertF800() { return InsertAmd("MBM29F800BA", "sop44p29", sim::Am29Sop44Pinout()); }
  sim::AmdFlash &InsertLv160() { return InsertAmd("Am29LV160DB", "Am29lv160sop44", sim::Am29Sop44Pinout16M()); }
  sim::AmdFlash &InsertF016(const char *design = "MBM29f080tsop40") {
    return InsertAmd("Am29F016D", design, sim::Am29F016Tsop40Pinout());
  }
  // Sized to 512 KB (the word row's smallest size) and 128 KB by the lines
  // (the parts hold 1 and 2 MB).
  static constexpr const char *kLine16 = "P29F640 4 #04 00 58 22 mem=3 dly=250 cm3=3 prt=2 msk=15 vcc=5000";
  static constexpr const char *kLine8 = "P29F640 8 #01 AD 00 00 mem=1 dly=320 prt=2 msk=7 vcc=5000";
  // A chip in the socket, the 128 KB line, an image in the buffer and mass
  // production ticked; the image.
  std::vector<uint8_t> StartMassProduction() {
    InsertF800();
    Select(form, kLine16);
    Type(form, "Edit3", "1ffff");
    const std::vector<uint8_t> image = RandomImage(0x20000, 6);
    std::copy(image.begin(), image.end(), DataBuffer);
    ui.massProduction = true;
    return image;
  }
  kiv::TP29f640x form;
};

// Random image -> auto (erase, blank check, program, verify) -> read back,
// on a 16-bit and an 8-bit row.
TEST_F(P29Test, AutoProgramsARandomImageOnEitherBusWidth) {
  struct Case {
    const char *line;
    bool wide;
    const char *design;  // of the 8-bit rows
  };
  // Row 3: the TSOP40 adapter on the supply code 101.
  const char *kLine8Supply101 = "P29F640 3 #01 AD 00 00 mem=1 dly=320 prt=2 msk=7 vcc=5000";
  for (const Case &c : {Case{kLine16, true, ""}, Case{kLine8, false, "MBM29f080tsop40"},
                        Case{kLine8Supply101, false, "mbm29f008tsop40"}}) {
    SCOPED_TRACE(c.line);
    sim::AmdFlash &chip = c.wide ? InsertF800() : InsertF016(c.design);
    chip.SetContents(RandomImage(0x200000, 3));
    Select(form, c.line);
    EXPECT_EQ(form.Text("Edit3"), c.wide ? "7ffff" : "1ffff");
    Type(form, "Edit3", "1ffff");
    const std::vector<uint8_t> image = RandomImage(0x20000, 7);
    std::copy(image.begin(), image.end(), DataBuffer);

    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Message(), "正常结束");
    EXPECT_EQ(ErrorFlag, 0);
    const std::vector<uint8_t> got = chip.Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), got.begin()));
    EXPECT_TRUE(AllFF(got, 0x20000, got.size()));  // the chip erase reached the whole part

    std::fill(DataBuffer, DataBuffer + 0x20000, 0);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(form.Message(), "OK!");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

    ASSERT_TRUE(form.Click("MFG"));
    EXPECT_EQ(form.Message(), c.wide ? "MFG ID=04,00,58,22" : "MFG ID=01,ad");
    ExpectNoHazard();
    sim->RemoveChip();
  }
  EXPECT_EQ(shell.goodChips, 3);
}

TEST_F(P29Test, VerifyNamesTheFlippedByteAtItsBufferAddress) {
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    sim::AmdFlash &chip = InsertF800();
    const std::vector<uint8_t> image = RandomImage(0x200000, 9);
    chip.SetContents(image);
    Select(form, kLine16);
    std::copy(image.begin(), image.begin() + 0x20000, DataBuffer + 0x100);
    DataBuffer[0x100 + 0x5433] ^= 0x80;
    Type(form, "Edit1", "100");
    ASSERT_TRUE(form.Click("Verify"));
    const char *fmt = e == kiv::Edition::English ? "%06x:Error of (file=%02x,device=%02x)"
                                                 : "%06x:出错! (文件=%02x,器件=%02x)";
    EXPECT_EQ(form.Message(), kiv::Format(fmt, 0x100 + 0x5433, DataBuffer[0x100 + 0x5433], image[0x5433]));
    EXPECT_EQ(ErrorFlag, 1);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// A write from an odd device start on a 16-bit row: bus units are words,
// the byte before the start and the byte past the inclusive end go out as
// FFh, and every byte keeps its place against the buffer.
TEST_F(P29Test, ANonzeroStartOnAWordRowKeepsEveryByteInItsPlace) {
  sim::AmdFlash &chip = InsertF800();
  Select(form, kLine16);
  const std::vector<uint8_t> image = RandomImage(0x1000, 8);
  std::copy(image.begin(), image.end(), DataBuffer + 0x2000);
  Type(form, "Edit1", "2010");
  Type(form, "Edit2", "1235");
  Type(form, "Edit3", "1334");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  const std::vector<uint8_t> got = chip.Contents();
  for (uint32_t a = 0x1100; a < 0x1400; ++a) {
    const bool in = a >= 0x1235 && a <= 0x1334;
    ASSERT_EQ(got[a], in ? image[0x10 + a - 0x1235] : 0xFF) << std::hex << a;
  }
  // The read from the same start brings the same bytes back.
  std::fill(DataBuffer, DataBuffer + 0x4000, 0);
  Type(form, "Edit2", "1234");
  Type(form, "Edit1", "0");
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_TRUE(std::equal(got.begin() + 0x1234, got.begin() + 0x1334, DataBuffer));
}

// The programmer's shortcuts (updates left out while the chip is quiet,
// toggle polls passed at once while they repeat the chip's state) change
// nothing the stream, the clock or the chip show: a program and a verify
// with them and without them, on a word and a byte row, give the same
// commands at the same times, the same USB and engine figures and the same
// chip.
TEST_F(P29Test, TheSimulatorsShortcutsChangeNoFigure) {
  struct Run {
    std::vector<sim::LoggedCommand> commands;
    std::vector<uint64_t> figures;
    std::vector<uint8_t> contents;
    int programs = 0, refusals = 0;
  };
  const std::vector<uint8_t> image = RandomImage(0x200, 5);
  auto run = [&](bool wide, bool shortcuts) {
    kiv::test::RestartProgrammer(sim, ep3, 4590, shortcuts);
    sim::AmdFlash &chip = wide ? InsertF800() : InsertF016();
    Select(form, wide ? kLine16 : kLine8);
    std::copy(image.begin(), image.end(), DataBuffer);
    Type(form, "Edit3", "1ff");
    const uint64_t start = sim->NowNs();
    EXPECT_TRUE(form.Click("Write"));
    EXPECT_EQ(form.Message(), "OK!");
    EXPECT_TRUE(form.Click("Verify"));
    EXPECT_EQ(ErrorFlag, 0);
    Run r;
    for (sim::LoggedCommand c : sim->Commands()) {
      c.timeNs -= std::min(c.timeNs, start);
      r.commands.push_back(c);
    }
    r.figures = {sim->ModelledNs() - start, sim->BusyNs(),         sim->StreamWaitNs(),  sim->UsbPackets(),
                 sim->UsbTurnarounds(),     sim->UsbTransfers(),   sim->UsbBytesOut(),   sim->UsbBytesIn()};
    r.contents = chip.Contents();
    r.programs = chip.Programs();
    r.refusals = chip.Refusals();
    ExpectNoHazard();
    return r;
  };
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "word row" : "byte row");
    const Run fast = run(wide, true), full = run(wide, false);
    EXPECT_EQ(fast.programs, wide ? 0x100 : 0x200);
    EXPECT_EQ(fast.figures, full.figures);
    EXPECT_EQ(fast.programs, full.programs);
    EXPECT_EQ(fast.refusals, full.refusals);
    EXPECT_TRUE(fast.contents == full.contents);
    ASSERT_EQ(fast.commands.size(), full.commands.size());
    for (size_t i = 0; i < fast.commands.size(); ++i) {
      ASSERT_EQ(fast.commands[i].timeNs, full.commands[i].timeNs) << i;
      ASSERT_EQ(fast.commands[i].bytes, full.commands[i].bytes) << i;
    }
  }
}

TEST_F(P29Test, AnEightBitRowStopsAtTheEnd) {
  sim::AmdFlash &chip = InsertF016();
  Select(form, kLine8);
  std::fill(DataBuffer, DataBuffer + 0x100, 0x00);
  Type(form, "Edit2", "10");
  Type(form, "Edit3", "20");
  ASSERT_TRUE(form.Click("Write"));
  const std::vector<uint8_t> got = chip.Contents();
  EXPECT_EQ(got[0x0F], 0xFF);
  EXPECT_EQ(got[0x10], 0x00);
  EXPECT_EQ(got[0x20], 0x00);
  EXPECT_EQ(got[0x21], 0xFF);
  EXPECT_EQ(chip.Programs(), 0x11);
}

TEST_F(P29Test, ASignatureMismatchAsksAndNoStops) {
  sim::AmdFlash &chip = InsertF800();
  Select(form, "P29F640 4 #01 00 C4 22 mem=3 dly=250 cm3=3 msk=15 vcc=5000");
  Type(form, "Edit3", "1ffff");
  std::fill(DataBuffer, DataBuffer + 0x20000, 0x00);
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form.Click("Write"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "错误的型号！\n继续吗?");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(chip.Programs(), 0);

  messages.Queue(kiv::Answer::Yes);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_GT(chip.Programs(), 0);
}

// The 16-Mbit parts' 44-lead SO has RESET#, A19 and WE# on leads 1, 43 and
// 44, where the smaller parts have RY/BY#, WE# and RESET#: on the smaller
// parts' SO design (row 4, which took 2 MB too) the Am29LV160D answers no
// identify; on its own design (row 6) it does.
TEST_F(P29Test, ASixteenMbitSoPartAnswersOnItsOwnDesignOnly) {
  InsertAmd("Am29LV160DB", "sop44p29", sim::Am29Sop44Pinout());
  Select(form, "P29F640 4 mem=4 dly=250 cm3=3 vcc=3300");
  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_NE(form.Message(), "MFG ID=01,00,49,22");
  sim->RemoveChip();
  InsertAmd("Am29LV160DB", "Am29lv160sop44", sim::Am29Sop44Pinout16M());
  Select(form, "P29F640 6 mem=5 dly=250 cm3=3 vcc=3300");
  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(form.Message(), "MFG ID=01,00,49,22");
  ExpectNoHazard();
}

// Protect and unprotect by each method the line names: VID on RESET# with
// 60h per sector (1, the Am29LV160D's), VID on A9 and OE# with a WE# pulse
// (2, every part's of these rows).
TEST_F(P29Test, EachProtectionMethodChangesTheChip) {
  enum Part { kLv160, kF800, kF016 };
  struct Case {
    const char *line;
    Part part;
  };
  for (const Case &c : {Case{"P29F640 6 #01 00 49 22 mem=5 dly=250 cm3=3 prt=1 msk=7 vcc=3300", kLv160},
                        Case{"P29F640 4 #04 00 58 22 mem=4 dly=250 cm3=3 prt=2 msk=15 vcc=5000", kF800},
                        Case{"P29F640 8 #01 AD 00 00 mem=5 dly=320 prt=2 msk=7 vcc=5000", kF016}}) {
    SCOPED_TRACE(c.line);
    sim::AmdFlash &chip = c.part == kLv160 ? InsertLv160() : c.part == kF800 ? InsertF800() : InsertF016();
    Select(form, c.line);
    ASSERT_TRUE(form.Click("Protect"));
    EXPECT_EQ(form.Message(), "OK");
    EXPECT_EQ(chip.ProtectedCount(), chip.SectorCount());
    // A protected chip refuses the erase without the temporary unprotect.
    form.SetChecked("CheckBox5", false);
    chip.SetContents(std::vector<uint8_t>(0x200000, 0x00));
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(form.Message(), "擦除失败!");
    EXPECT_EQ(ErrorFlag, 1);
    ASSERT_TRUE(form.Click("UnProtect"));
    EXPECT_EQ(form.Message(), "OK");
    EXPECT_EQ(chip.ProtectedCount(), 0);
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(form.Message(), "OK");
    form.SetChecked("CheckBox5", true);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// The MBM29F800 and the Am29F016D protect by VID on A9 and OE# only: under
// VID on RESET# their first 60h is no command, so the RESET# method leaves
// them unprotected and the step fails on its read-back (the device
// line check refuses "prt=" 1 on their rows; here the form is driven past it).
TEST_F(P29Test, ThePartsWithoutTheResetMethodStayUnprotected) {
  for (const char *line : {"P29F640 4 #04 00 58 22 mem=4 dly=250 cm3=3 prt=1 msk=7 vcc=5000",
                           "P29F640 8 #01 AD 00 00 mem=5 dly=320 prt=1 msk=7 vcc=5000"}) {
    SCOPED_TRACE(line);
    const bool wide = line[8] == '4';
    sim::AmdFlash &chip = wide ? InsertF800() : InsertF016();
    Select(form, line);
    ASSERT_TRUE(form.Click("Protect"));
    EXPECT_EQ(form.Message(), "保护失败!");
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(chip.ProtectedCount(), 0);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// A part with one sector whose protection does not change (a worn part):
// the sector keeps its state whatever the pulses do.
class StuckSectorFlash : public sim::AmdFlash {
 public:
  StuckSectorFlash(const sim::AmdFlashSpec &spec, sim::Placement at, const sim::AmdPinout &pins, int sector,
                   bool held)
      : sim::AmdFlash(spec, at, pins), sector_(sector), held_(held) {
    SetSectorProtected(sector_, held_);
  }

 protected:
  void WriteWord(uint32_t address, uint16_t data, const sim::SocketState &s) override {
    sim::AmdFlash::WriteWord(address, data, s);
    SetSectorProtected(sector_, held_);
  }
  void Tick(const sim::SocketState &s) override {
    sim::AmdFlash::Tick(s);
    SetSectorProtected(sector_, held_);
  }

 private:
  int sector_;
  bool held_;
};

// The protect and unprotect read each sector back: one that did not take
// fails the step (both methods, both ways), where the commands sent alone
// had ended "OK".
TEST_F(P29Test, AProtectionThatDoesNotTakeFailsTheStep) {
  struct Case {
    const char *line;
    bool wide;
    const char *button;
    const char *message;
  };
  const char *kLine16Pulse = "P29F640 4 #04 00 58 22 mem=3 dly=250 cm3=3 prt=2 msk=15 vcc=5000";
  const char *kLine16Reset = "P29F640 6 #01 00 49 22 mem=5 dly=250 cm3=3 prt=1 msk=7 vcc=3300";
  // The whole Am29F016D: its sector 4 is in the second group.
  const char *kLine8Whole = "P29F640 8 #01 AD 00 00 mem=5 dly=320 prt=2 msk=7 vcc=5000";
  for (const Case &c :
       {Case{kLine16Reset, true, "Protect", "保护失败!"}, Case{kLine16Reset, true, "UnProtect", "解保护失败!"},
        Case{kLine8Whole, false, "Protect", "保护失败!"}, Case{kLine16Pulse, true, "UnProtect", "解保护失败!"},
        Case{kLine8Whole, false, "UnProtect", "解保护失败!"}}) {
    SCOPED_TRACE(std::string(c.line) + " " + c.button);
    const bool protect = std::strcmp(c.button, "Protect") == 0;
    // Sector 1: the 8 KB boot sector at 4000h (bottom boot), or the second
    // 64 KB sector; on the Am29F016D, which protects sectors in groups of
    // four, sector 4 (the second group's first).
    const bool reset = c.line == kLine16Reset;
    auto made = reset    ? std::make_unique<StuckSectorFlash>(*sim::FindAmdFlashPart("Am29LV160DB"),
                                                             Adapter("Am29lv160sop44"), sim::Am29Sop44Pinout16M(), 1,
                                                             !protect)
                : c.wide ? std::make_unique<StuckSectorFlash>(*sim::FindAmdFlashPart("MBM29F800BA"),
                                                             Adapter("sop44p29"), sim::Am29Sop44Pinout(), 1, !protect)
                         : std::make_unique<StuckSectorFlash>(*sim::FindAmdFlashPart("Am29F016D"),
                                                             Adapter("MBM29f080tsop40"), sim::Am29F016Tsop40Pinout(),
                                                             4, !protect);
    StuckSectorFlash &chip = static_cast<StuckSectorFlash &>(Insert(std::move(made)));
    if (!protect)
      for (int k = 0; k < chip.SectorCount(); ++k) chip.SetSectorProtected(k, true);
    Select(form, c.line);
    ASSERT_TRUE(form.Click(c.button));
    EXPECT_EQ(form.Message(), c.message);
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(chip.SectorProtected(0), protect);  // the step reached the other sectors
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// Without "prt=" protect powers the chip and does nothing; the command
// method refuses to unprotect with its message box.
// Without a method the protection buttons do nothing; the unprotect of the
// command-protected parts is refused, a failure (it ended "OK" after its
// box, and the auto went on and counted the chip).
TEST_F(P29Test, ProtectionWithoutAMethodDoesNothingAndUnprotectByCommandIsRefused) {
  sim::AmdFlash &chip = InsertF800();
  Select(form, "P29F640 4 #04 00 58 22 mem=3 dly=250 cm3=3 msk=15 vcc=5000");
  ASSERT_TRUE(form.Click("UnProtect"));
  EXPECT_EQ(form.Message(), "OK");
  Select(form, "P29F640 4 #04 00 58 22 mem=3 dly=250 cm3=3 prt=3 msk=15 vcc=5000");
  ASSERT_TRUE(form.Click("UnProtect"));
  EXPECT_EQ(messages.LastMessage(), "这个器件只能加保护，不能解保护！");
  EXPECT_EQ(form.Message(), "这个器件只能加保护，不能解保护！");
  EXPECT_EQ(ErrorFlag, 1);
  form.SetChecked("CheckBox6", true);
  const int good = shell.goodChips;
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, good);
  EXPECT_EQ(chip.ProtectedCount(), 0);
  ExpectNoHazard();
}

// VID on RESET# during erase and program reaches the protected sectors;
// without it a program there changes nothing and the verify says so.
TEST_F(P29Test, TemporaryUnprotectProgramsAProtectedSector) {
  sim::AmdFlash &chip = InsertF800();
  chip.SetSectorProtected(0, true);
  Select(form, kLine16);
  Type(form, "Edit3", "1ffff");
  const std::vector<uint8_t> image = RandomImage(0x20000, 5);
  std::copy(image.begin(), image.end(), DataBuffer);
  form.SetChecked("CheckBox5", false);
  ASSERT_TRUE(form.Click("Write"));
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_TRUE(AllFF(chip.Contents(), 0, 0x4000));

  form.SetChecked("CheckBox5", true);
  ASSERT_TRUE(form.Click("Write"));
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确");
  EXPECT_TRUE(chip.SectorProtected(0));
  const std::vector<uint8_t> got = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), got.begin()));
}

// A part that keeps the highest its RESET# lead was driven to.
class ResetWatchFlash : public sim::AmdFlash {
 public:
  using sim::AmdFlash::AmdFlash;
  int highestResetMv = 0;

 protected:
  void Tick(const sim::SocketState &s) override {
    sim::AmdFlash::Tick(s);
    highestResetMv = std::max(highestResetMv, LeadMv(s, Pins().rp));
  }
};

// The S29GL064N has no temporary unprotect (its protection is set and
// cleared by commands; RESET# has no high-voltage function): its line puts
// nothing on RESET# though the hidden box stays ticked, and VID there (a
// line of its row at the Am29LV160D's size, which applies it) reaches no
// protected sector of it; the Am29LV160D on the same row takes it.
TEST_F(P29Test, TheS29GL064NTakesNoTemporaryUnprotect) {
  struct Case {
    const char *part;
    const char *line;
    bool vid;       // RESET# driven to VID
    bool programs;  // the protected sector takes the write
  };
  for (const Case &c : {Case{"S29GL064N", "P29F640 2 #01 00 7E 22 mem=7 dly=640 cm3=3 vcc=3300", false, false},
                        Case{"S29GL064N", "P29F640 2 #01 00 7E 22 mem=5 dly=640 cm3=3 vcc=3300", true, false},
                        Case{"Am29LV160DB", "P29F640 2 #01 00 49 22 mem=5 dly=250 cm3=3 msk=1 vcc=3300", true, true}}) {
    SCOPED_TRACE(c.line);
    auto &chip = Insert(std::make_unique<ResetWatchFlash>(*sim::FindAmdFlashPart(c.part), Adapter("tsop48p29"),
                                                          sim::Am29Tsop48Pinout()));
    chip.SetSectorProtected(0, true);
    Select(form, c.line);
    EXPECT_TRUE(form.Checked("CheckBox5"));
    Type(form, "Edit3", "3fff");
    const std::vector<uint8_t> image = RandomImage(0x4000, 9);
    std::copy(image.begin(), image.end(), DataBuffer);
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(chip.highestResetMv >= 11500, c.vid) << chip.highestResetMv;
    const std::vector<uint8_t> got = chip.Contents();
    EXPECT_EQ(std::equal(image.begin(), image.end(), got.begin()), c.programs);
    EXPECT_EQ(AllFF(got, 0, 0x4000), !c.programs);
    EXPECT_EQ(ErrorFlag, c.programs ? 0 : 1);
    EXPECT_TRUE(chip.SectorProtected(0));
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// The Am29F016D protects its sectors in groups of four: the protect of one
// sector takes its group, whose other sectors then refuse a write (unless
// the temporary unprotect lifts the group) while the next group takes it;
// the unprotect clears every group.
TEST_F(P29Test, TheAm29F016DProtectsSectorGroups) {
  sim::AmdFlash &chip = InsertF016();
  Select(form, "P29F640 8 #01 AD 00 00 mem=5 dly=320 prt=2 msk=7 vcc=5000");
  Type(form, "Edit2", "0");
  Type(form, "Edit3", "ffff");
  ASSERT_TRUE(form.Click("Protect"));
  EXPECT_EQ(form.Message(), "OK");
  for (int k = 0; k < 8; ++k) EXPECT_EQ(chip.SectorProtected(k), k < 4) << k;

  const std::vector<uint8_t> image = RandomImage(0x100, 10);
  struct Case {
    uint32_t at;  // a sector's start
    bool temporary;
    bool programs;
  };
  for (const Case &c : {Case{0x30000, false, false}, Case{0x30000, true, true}, Case{0x40000, false, true}}) {
    SCOPED_TRACE(c.at);
    form.SetChecked("CheckBox5", c.temporary);
    Type(form, "Edit2", kiv::Format("%x", c.at));
    Type(form, "Edit3", kiv::Format("%x", c.at + 0xff));
    std::copy(image.begin(), image.end(), DataBuffer);
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(ErrorFlag, c.programs ? 0 : 1);
    const std::vector<uint8_t> got = chip.Contents();
    EXPECT_EQ(std::equal(image.begin(), image.end(), got.begin() + c.at), c.programs);
    EXPECT_EQ(AllFF(got, c.at, c.at + 0x100), !c.programs);
  }
  form.SetChecked("CheckBox5", true);
  EXPECT_TRUE(chip.SectorProtected(3));
  Type(form, "Edit2", "0");
  Type(form, "Edit3", "1fffff");
  ASSERT_TRUE(form.Click("UnProtect"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(chip.ProtectedCount(), 0);
}

TEST_F(P29Test, MassProductionCountsEachGoodChip) {
  const std::vector<uint8_t> image = StartMassProduction();
  // The chip in the socket is programmed first; each wait takes out a
  // programmed chip and seats the next (the second wait stops the run).
  int waits = 0;
  std::vector<std::vector<uint8_t>> programmed;
  ui.nextChip = [&] {
    programmed.push_back(sim->Chip()->Contents());
    sim->RemoveChip();
    if (++waits == 2) return 0;
    InsertF800();
    return 1;
  };
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(shell.goodChips, 2);
  ASSERT_EQ(programmed.size(), 2u);
  for (const auto &c : programmed) EXPECT_TRUE(std::equal(image.begin(), image.end(), c.begin()));
}

// Each chip of a mass-production run has its signature checked: the
// check made once before the run let a second chip of another type be
// erased and programmed without the question.
TEST_F(P29Test, MassProductionChecksEachChipsSignature) {
  StartMassProduction();
  int waits = 0;
  sim::AmdFlash *second = nullptr;
  ui.nextChip = [&] {
    sim->RemoveChip();
    if (++waits == 2) return 0;
    second = &InsertAmd("MBM29F800TA", "sop44p29", sim::Am29Sop44Pinout());  // D6h, the line says 58h
    second->SetContents(std::vector<uint8_t>(0x100000, 0x00));
    return 1;
  };
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(shell.goodChips, 1);
  ASSERT_NE(second, nullptr);
  ASSERT_FALSE(messages.Questions().empty());
  EXPECT_EQ(messages.Questions().back(), "错误的型号！\n继续吗?");
  EXPECT_EQ(second->Contents(), std::vector<uint8_t>(0x100000, 0x00));
}

TEST_F(P29Test, SetupFollowsTheLineAndTheFirmware) {
  InsertF800();
  // "msk=" 6: protect and unprotect with their auto boxes, no temporary
  // unprotect group, no protection register.
  Select(form, "P29F640 4 mem=3 dly=30 prt=1 msk=6 vcc=5000");
  EXPECT_TRUE(form.GetControl("Protect").visible);
  EXPECT_TRUE(form.GetControl("CheckBox6").visible);
  EXPECT_FALSE(form.GetControl("TempUnprotect").visible);
  EXPECT_FALSE(form.GetControl("Bit128").visible);
  EXPECT_EQ(form.Caption(), kiv::DeviceTitle);

  // The old firmware refuses the form in the Chinese edition only.
  std::strcpy(kiv::ModelText, "kiv4140 ver1.02 ");
  form.SetCaption("none");
  Select(form, kLine16);
  EXPECT_EQ(messages.LastMessage(), "硬件版本小于1.03不能运行");
  EXPECT_EQ(form.Caption(), "none");
  // Every button then refuses with that reason before it tests or powers
  // the socket, the auto too (its signature check before each pass tested
  // the contacts and switched VCC on before its first step refused).
  for (const char *button : {"ReadButton", "Button1"}) {
    SCOPED_TRACE(button);
    const int checks = kiv::ContactCheckCount(), switches = kiv::SocketSupplySwitchCount();
    ASSERT_TRUE(form.Click(button));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form.Message(), "硬件版本小于1.03不能运行");
    EXPECT_EQ(kiv::ContactCheckCount(), checks);
    EXPECT_EQ(kiv::SocketSupplySwitchCount(), switches);
  }
  kiv::SetEdition(kiv::Edition::English);
  Select(form, kLine16);
  EXPECT_EQ(form.Caption(), kiv::DeviceTitle);
  std::strcpy(kiv::ModelText, "kiv4590 ver1.03 ");

  // A variant outside the table is refused, the buffer intact.
  std::fill(DataBuffer, DataBuffer + 16, 0xA5);
  Select(form, "P29F640 13 mem=1 dly=30 vcc=3300");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 16, [](uint8_t b) { return b == 0xA5; }));
}

}  // namespace

namespace {

// The 48-lead TSOP design with the contact test on: the part reads back,
// takes VID on RESET# through the adapter, and a bent lead stops the
// operation with its pin shown.
TEST_F(P29Test, TheTsop48DesignSensesItsLeads) {
  ui.checkPinContact = true;
  auto made = std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("Am29LV160DT"), Adapter("tsop48p29"),
                                              sim::Am29Tsop48Pinout());
  sim::AmdFlash &chip = Insert(std::move(made));
  const std::vector<uint8_t> image = RandomImage(0x200000, 11);
  chip.SetContents(image);
  // The shipped line (the 128 KB size's mask senses leads the 16-Mbit part
  // leaves unconnected), over the first 128 KB.
  Select(form, "P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=1 msk=7 vcc=3300");
  Type(form, "Edit3", "1ffff");
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_TRUE(ui.shownBadPins.empty());
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x20000, DataBuffer));
  ASSERT_TRUE(form.Click("Protect"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(chip.ProtectedCount(), 2);  // 128 KB: the first two 64 KB sectors

  sim->SetBadContact(sim::Bit(39));  // OE#
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(ErrorFlag, 1);
  ASSERT_EQ(ui.shownBadPins.size(), 1u);
  EXPECT_EQ(ui.shownBadPins[0], std::vector<int>{39});
}

}  // namespace
