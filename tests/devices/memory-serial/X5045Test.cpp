// The X5043/X5045 form end to end on the simulated programmer: the
// "x5045dip08"/"x5045dip14" designs clock the chip model bit by bit through
// the form's control lines.  Every rig ends with the whole hazard log empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "devices/memory-serial/Spi25.h"
#include "devices/memory-serial/X5045.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "sim/chips/Spi25.h"
#include "sim/chips/X5045.h"
#include "tests/devices/memory-parallel/StuckWord.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "tests/link/ScriptedLinkUi.h"

namespace kiv::test {
namespace {

using Bytes = std::vector<uint8_t>;


struct X5045Case {
  const char *name;
  int model;
  int variant;
  sim::X5045::Part part;
  bool lead14;
};

std::ostream &operator<<(std::ostream &o, const X5045Case &c) { return o << c.name; }

std::unique_ptr<sim::X5045> MakeChip(const X5045Case &c) {
  return std::make_unique<sim::X5045>(c.part, c.lead14 ? sim::X5045::Lead14Position()
                                                       : sim::Dip8Position::Bottom());
}

class X5045RoundTrip : public ::testing::TestWithParam<X5045Case> {};

// Random image -> auto (write, status, verify) -> the chip holds it; read
// back equals; one flipped bit fails verify at its address.
TEST_P(X5045RoundTrip, AutoReadBackAndFlippedBit) {
  const X5045Case &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(c.model, MakeChip(c), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TX5045x>("X5045 " + std::to_string(c.variant));
  EXPECT_EQ(rig.shell.EndAddress(), 511u);
  const Bytes image = rig.RandomImage(512);
  ASSERT_TRUE(f.Click("Button1"));
  EXPECT_EQ(f.Message(), "正常结束");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(rig.shell.goodChips, 1);
  EXPECT_EQ(rig.Chip().Contents(), image);
  EXPECT_EQ(static_cast<sim::X5045 &>(rig.Chip()).Status() & 0x3C, 0x30);  // no protection, watchdog off

  std::memset(DataBuffer, 0, 512);
  ASSERT_TRUE(f.Click("Read1"));
  EXPECT_EQ(f.Message(), "已读进器件缓冲区");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

  Bytes chip = rig.Chip().Contents();
  chip[0x1A5] ^= 0x04;
  rig.Chip().SetContents(chip);
  ASSERT_TRUE(f.Click("Verify"));
  EXPECT_EQ(f.Message(), "校对出错！");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Text("Edit6"), "01a5");
}

INSTANTIATE_TEST_SUITE_P(Rows, X5045RoundTrip,
                         ::testing::Values(X5045Case{"X5045_dip8", 4590, 1, sim::X5045::Part::X5045, false},
                                           X5045Case{"X5043_dip8", 4150, 1, sim::X5045::Part::X5043, false},
                                           X5045Case{"X5045_14lead", 4580, 2, sim::X5045::Part::X5045, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Protection "100h-1ffh" with watchdog "200ms" writes status 28h; the chip
// then refuses writes into 100h-1FFh, verify shows it, and reading the
// status sets both groups back.
TEST(X5045Status, ProtectionRefusesUpperHalfAndStatusReadsBack) {
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, MakeChip({"", 4590, 1, sim::X5045::Part::X5045, false}), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TX5045x>("X5045 1");
  const Bytes first = rig.RandomImage(512, 3);
  f.Click("Write");
  f.SetItemIndex("RadioGroup1", 2);
  f.SetItemIndex("RadioGroup2", 2);
  EXPECT_EQ(f.StatusFromGroups(), 0x28);
  f.Click("WriteStatus");
  EXPECT_EQ(f.Message(), "OK");
  EXPECT_EQ(static_cast<sim::X5045 &>(rig.Chip()).Status(), 0x28);

  const Bytes second = rig.RandomImage(512, 4);
  f.Click("Write");
  const Bytes chip = rig.Chip().Contents();
  EXPECT_TRUE(std::equal(second.begin(), second.begin() + 0x100, chip.begin()));
  EXPECT_TRUE(std::equal(first.begin() + 0x100, first.end(), chip.begin() + 0x100));
  f.Click("Verify");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "校对出错！");
  EXPECT_EQ(f.Text("Edit6"), "0100");

  f.SetItemIndex("RadioGroup1", 0);
  f.SetItemIndex("RadioGroup2", 3);
  f.Click("ReadStatus");
  // The refused writes left WEL set, but every operation ends with the chip
  // unpowered, so the power-up before the read clears it.
  EXPECT_EQ(f.Message(), "Status: 28");
  EXPECT_EQ(f.ItemIndex("RadioGroup1"), 2);
  EXPECT_EQ(f.ItemIndex("RadioGroup2"), 2);
}

// The watchdog time the form writes runs in the chip: with "200ms" a chip
// left powered with CS# idle asserts RESET (lead 7, socket pin 23) once the
// power-on reset and the time-out have passed; with "禁止" it never does.
TEST(X5045Watchdog, TimeOutWrittenByTheFormResetsAnIdleChip) {
  for (int watchdog : {2, 3}) {
    SCOPED_TRACE(watchdog);
    SerialRig::endCheck = ExpectNoHazards;
    SerialRig rig(4590, MakeChip({"", 4590, 1, sim::X5045::Part::X5045, false}), KIVDEX_TEST_APPDIR);
    auto &f = rig.Open<TX5045x>("X5045 1");
    f.SetItemIndex("RadioGroup2", watchdog);
    f.Click("WriteStatus");
    EXPECT_EQ(f.Message(), "OK");
    auto &chip = static_cast<sim::X5045 &>(rig.Chip());
    EXPECT_EQ(chip.watchdogResets, 0);  // the frames kept it fed, then VCC went off

    // Powered again and left idle for 500 ms: 200 ms power-on reset, then
    // the 200 ms time-out, then RESET for tRST.
    Ep3->SetVcc(5000);
    Ep3->SelectGndPin(20);
    Ep3->SelectVccPin(24);
    for (int i = 0; i < 5; ++i) PutCommand1(CmdWait100ms);
    FlushCommands();
    EXPECT_EQ(chip.watchdogResets, watchdog == 2 ? 1 : 0);
    EXPECT_EQ(rig.sim->Level(23), watchdog == 2);
    Ep3->SelectVccPin(0);
    FlushCommands();
  }
}

// A blank chip passes the blank check; one written byte fails it, with
// ErrorFlag set and the chip unpowered.
TEST(X5045Blank, NotBlankIsAFailure) {
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, MakeChip({"", 4590, 1, sim::X5045::Part::X5045, false}), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TX5045x>("X5045 1");
  f.Click("Blank");
  EXPECT_EQ(f.Message(), "OK,空");
  EXPECT_EQ(ErrorFlag, 0);
  Bytes chip(512, 0xFF);
  chip[0x123] = 0x7F;
  rig.Chip().SetContents(chip);
  f.Click("Blank");
  EXPECT_EQ(f.Message(), "器件不空!");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Text("Edit6"), "0123");
  rig.RandomImage(512, 9);
  f.Click("Erase");
  EXPECT_EQ(f.Message(), "完成");
  EXPECT_EQ(rig.Chip().Contents(), Bytes(512, 0xFF));
}

// Mass production: each chip the operator puts in is programmed, verified
// and counted.
TEST(X5045Auto, MassProductionCountsEachChip) {
  SerialRig::endCheck = ExpectNoHazards;
  ScriptedLinkUi ui;
  SerialRig rig(4590, MakeChip({"", 4590, 1, sim::X5045::Part::X5045, false}), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TX5045x>("X5045 1");
  const Bytes image = rig.RandomImage(512, 11);
  std::vector<Bytes> done;
  ui.massProduction = true;
  ui.nextChip = [&] {
    if (ui.waits.size() == 1) return 1;
    done.push_back(rig.Chip().Contents());
    if (ui.waits.size() == 2) {
      rig.sim->RemoveChip();
      rig.sim->InsertChip(std::make_unique<sim::X5045>());
      return 1;
    }
    return 0;
  };
  f.Click("Button1");
  EXPECT_EQ(rig.shell.goodChips, 2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0], image);
  EXPECT_EQ(done[1], image);
}

// The instruction and address bytes of a read: A8 travels in opcode bit 3.
// Decoded from the queued line changes: SI (line 2) as each SCK (line 1)
// rises.
Bytes FrameBytes(uint32_t address) {
  ResetCommandQueue();
  X5045Protocol::QueueRead(address);
  Bytes bits;
  bool si = false;
  for (uint32_t i = 0; i < CommandLength;) {
    const uint8_t op = CommandBuffer[i];
    if (op == CmdWriteRegister) {
      const uint8_t v = CommandBuffer[i + 2];
      if ((v & 0x7F) == 2) si = v & 0x80;
      if (v == 0x81) bits.push_back(si);
      i += 3;
    } else {
      ++i;  // CmdReadPort1, fillers
    }
  }
  ResetCommandQueue();
  Bytes out;
  for (size_t k = 0; k + 8 <= bits.size() && out.size() < 2; k += 8) {
    uint8_t b = 0;
    for (size_t j = 0; j < 8; ++j) b = static_cast<uint8_t>((b << 1) | bits[k + j]);
    out.push_back(b);
  }
  return out;
}

TEST(X5045Frames, AddressBitEightInTheOpcode) {
  EXPECT_EQ(FrameBytes(0x0FF), (Bytes{0x03, 0xFF}));
  EXPECT_EQ(FrameBytes(0x100), (Bytes{0x0B, 0x00}));
}

// A variant outside the table reaches no chip.
TEST(X5045Rows, VariantOffTheTableIsRefused) {
  for (int v : {0, 3}) {
    SCOPED_TRACE(v);
    SerialRig::endCheck = ExpectNoHazards;
    SerialRig rig(4590, MakeChip({"", 4590, 1, sim::X5045::Part::X5045, false}), KIVDEX_TEST_APPDIR);
    auto &f = rig.Open<TX5045x>("X5045 " + std::to_string(v));
    rig.RandomImage(512, 2);
    const Bytes before(DataBuffer, DataBuffer + 512);
    f.Click("Read1");
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_FALSE(f.Message().empty());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), DataBuffer));
    EXPECT_EQ(rig.Chip().Contents(), Bytes(512, 0xFF));
  }
}

// The status words of the 25-series forms, each area the chip names against
// the steps that claim it: after the auto on a blank chip (array and status
// asked) the verify fails with one bit changed at the first, middle and
// last byte of the array and in the status; the status write fails, alone
// and as the auto's step (no chip counted), on a chip whose status does not
// take, and the AT25 unprotect on one whose protection stays; the X5045
// erase fails where the block lock kept bytes; the blank check fails with
// one array bit changed (the status is no area the chips' erase clears).
TEST(SerialStatusAreas, EveryStepThatClaimsTheStatusReadsIt) {
  SerialRig::endCheck = ExpectNoHazards;
  struct Case {
    const char *name;
    const char *line;
    FormOpener open;
    std::function<std::unique_ptr<sim::ChipModel>(bool stuck, uint32_t held)> chip;
    uint32_t size;
    const char *statusButton, *unprotectButton, *blankButton;
    std::function<void(DeviceForm &)> askStatus;
    uint8_t asked;
  };
  const auto x5045 = [](bool stuck, uint32_t held) -> std::unique_ptr<sim::ChipModel> {
    if (stuck) return std::make_unique<StuckWord<sim::X5045>>("status", 0, held, sim::X5045::Part::X5045);
    return std::make_unique<sim::X5045>(sim::X5045::Part::X5045);
  };
  const auto at25 = [](bool stuck, uint32_t held) -> std::unique_ptr<sim::ChipModel> {
    if (stuck) return std::make_unique<StuckWord<sim::Spi25>>("status", 0, held, sim::Spi25Spec::At25080());
    return std::make_unique<sim::Spi25>(sim::Spi25Spec::At25080());
  };
  const Case cases[] = {
      {"X5045", "X5045 1", Form<TX5045x>(), x5045, 512, "WriteStatus", nullptr, "Blank",
       [](DeviceForm &f) { f.SetItemIndex("RadioGroup1", 1); }, 0x34},
      {"AT25080", "AT25SPI 1 len=1024 pag=32 dly=5 vcc=5000", Form<TAt25spi1>(), at25, 1024, "Button2", "Button4",
       nullptr, [](DeviceForm &f) { f.SetChecked("CheckBox3", true); }, 0x08},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    {
      SerialRig rig(4590, c.chip(false, 0), KIVDEX_TEST_APPDIR);
      DeviceForm &f = c.open(rig, c.line);
      c.askStatus(f);
      const Bytes image = rig.RandomImage(c.size, 5);
      ASSERT_TRUE(f.Click("Button1"));
      ASSERT_EQ(ErrorFlag, 0) << f.Message();
      ASSERT_EQ(rig.shell.goodChips, 1);
      sim::ChipModel &chip = rig.Chip();
      const size_t status = AreaNamed(chip, "status");
      ASSERT_EQ(chip.HeldWord(status, 0), c.asked);
      const uint32_t flips[][2] = {{0, 0}, {0, c.size / 2}, {0, c.size - 1}, {uint32_t(status), 0}};
      for (const auto &[area, word] : flips) {
        SCOPED_TRACE("area " + std::to_string(area) + " word " + std::to_string(word));
        const int bit = area == 0 ? 3 : 2;
        chip.FlipBit(area, word, bit);
        ASSERT_TRUE(f.Click("Verify"));
        EXPECT_EQ(ErrorFlag, 1) << f.Message();
        chip.FlipBit(area, word, bit);
      }
      ASSERT_TRUE(f.Click("Verify"));
      EXPECT_EQ(ErrorFlag, 0) << f.Message();
      if (c.blankButton) {
        chip.SetContents(Bytes(c.size, 0xFF));
        for (const uint32_t word : {0u, c.size / 2, c.size - 1}) {
          chip.FlipBit(0, word, 0);
          ASSERT_TRUE(f.Click(c.blankButton));
          EXPECT_EQ(ErrorFlag, 1) << word;
          chip.FlipBit(0, word, 0);
        }
      }
    }
    // The status stays 00h: the write alone, then the auto.
    {
      SerialRig rig(4590, c.chip(true, 0x00), KIVDEX_TEST_APPDIR);
      DeviceForm &f = c.open(rig, c.line);
      c.askStatus(f);
      rig.RandomImage(c.size, 6);
      ASSERT_TRUE(f.Click(c.statusButton));
      EXPECT_EQ(ErrorFlag, 1) << f.Message();
      ASSERT_TRUE(f.Click("Button1"));
      EXPECT_EQ(ErrorFlag, 1) << f.Message();
      EXPECT_EQ(rig.shell.goodChips, 0);
    }
    // The protection stays on every byte: the unprotect, and the erase.
    {
      SerialRig rig(4590, c.chip(true, 0x0C), KIVDEX_TEST_APPDIR);
      DeviceForm &f = c.open(rig, c.line);
      rig.Chip().SetContents(Bytes(c.size, 0x00));
      if (c.unprotectButton) {
        ASSERT_TRUE(f.Click(c.unprotectButton));
        EXPECT_EQ(ErrorFlag, 1) << f.Message();
      }
      if (f.HasControl("Erase")) {
        ASSERT_TRUE(f.Click("Erase"));
        EXPECT_EQ(ErrorFlag, 1) << f.Message();
      }
    }
  }
}

}  // namespace
}  // namespace kiv::test
