// The AVR serial downloading forms (TAtiny2x, TAt90s2323x) end to end: form
// -> link -> simulated programmer -> SPI engine of the design -> AVR chip
// model, and back.  Real images come from avr-gcc (fixtures/make_fixtures.sh).
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "devices/mcu-avr/At90s2323.h"
#include "devices/mcu-avr/At90s2323Hi.h"
#include "devices/mcu-avr/Atiny1.h"
#include "devices/mcu-avr/Atiny13.h"
#include "devices/mcu-avr/Atiny2.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "link/Commands.h"
#include "shell/HexFile.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/mcu-avr/AvrTestChips.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace avr_spi_forms_test {

using kiv::DataBuffer;

namespace {

// A part that stays silent until its fifth RESET pulse (a chip that needs a
// few tries to sit well): before that it sees nothing of the socket.
class LateChip : public sim::AvrParallel {
 public:
  using sim::AvrParallel::AvrParallel;
  int pulses = 0;

 protected:
  void OnUpdate(const sim::SocketState &s) override {
    const bool reset = Powered() && LeadHigh(s, Type().pins.reset);
    if (reset && !prevReset_) ++pulses;
    prevReset_ = reset;
    if (pulses >= 5) sim::AvrParallel::OnUpdate(s);
  }

 private:
  bool prevReset_ = false;
};

class AvrSpiFormsTest : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    sim->SetLogging(true);
  }
  sim::AvrParallel &InsertChip(const char *name, sim::AvrPackage package = sim::AvrPackage::Dip) {
    return Insert(std::make_unique<sim::AvrParallel>(name, package));
  }
  // The lines of the RESET pulses and the frames the programmer executed.
  int CountCommands(uint8_t op, int arg = -1) const {
    int n = 0;
    for (const auto &c : sim->Commands())
      if (!c.bytes.empty() && c.bytes[0] == op && (arg < 0 || (c.bytes.size() > 2 && c.bytes[2] == arg))) ++n;
    return n;
  }
  // What reached the chip: serial bytes, control lines and the VCC pin
  // (the framework's supplies-off after an operation does not count).
  int ChipCommands() const {
    int n = 0;
    for (const auto &c : sim->Commands()) {
      const uint8_t op = c.bytes.empty() ? 0 : c.bytes[0];
      if (op == kiv::CmdSerialOut || op == kiv::CmdSerialIn || op == kiv::CmdWriteRegister) ++n;
    }
    return n + int(sim->Socket().vccPin != 0);
  }
  // The four-byte frames sent with CmdSerialOut, in order.
  std::vector<std::vector<uint8_t>> SerialOutBytes() const {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> cur;
    for (const auto &c : sim->Commands()) {
      if (c.bytes.empty()) continue;
      if (c.bytes[0] == kiv::CmdSerialOut) cur.push_back(c.bytes[1]);
      if (c.bytes[0] == kiv::CmdSerialIn) cur.push_back(0x100 - 1);  // "in"
      if (cur.size() == 4) out.push_back(std::exchange(cur, {}));
    }
    return out;
  }
};

struct SpiCase {
  const char *hex;
  std::function<std::unique_ptr<kiv::AvrSpiForm>()> make;
  const char *params;
  const char *chip;
  sim::AvrPackage package;
  uint8_t lockAfter;  // the part's lock bits after the auto run (Lb1 ticked: lock mode 2 keeps it readable)
  uint8_t fuse0, fuse1;  // fuse bytes after it with the boxes as the form starts (fuse1 0: none)
};

template <class F>
std::function<std::unique_ptr<kiv::AvrSpiForm>()> Make() {
  return [] { return std::make_unique<F>(); };
}

class SpiImageTest : public AvrSpiFormsTest, public ::testing::WithParamInterface<SpiCase> {};

// avr-gcc's image (2 KB flash, the 25 EEPROM bytes behind it) -> auto ->
// flash, EEPROM, fuses and lock as asked; read back into a cleared buffer.
TEST_P(SpiImageTest, AutoProgramsTheImage) {
  const SpiCase &c = GetParam();
  std::ifstream in(std::string(KIVDEX_AVR_FIXTURES) + "/" + c.hex, std::ios::binary);
  ASSERT_TRUE(in) << c.hex;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kiv::HexImage hex;
  ASSERT_TRUE(kiv::ReadHex(file, 0, 0x880, hex).Ok());
  auto form = c.make();
  auto &chip = InsertChip(c.chip, c.package);
  chip.SetContents(RandomImage(0x800, 3));  // the erase must clear it
  Select(*form, 1, c.params);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  std::memset(DataBuffer, 0xFF, 0x880);
  kiv::CommitHex(hex, DataBuffer, 0x880);
  ASSERT_EQ(hex.highest, 0x800u + 24);
  const std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x880);
  form->SetChecked("Lb2", false);  // lock mode 3 would hide the flash from the read-back

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x800));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x800, image.end()));
  EXPECT_EQ(chip.LockBits(), c.lockAfter);
  EXPECT_EQ(chip.FuseByte(0), c.fuse0);
  if (c.fuse1) {
    EXPECT_EQ(chip.FuseByte(1), c.fuse1);
  }
  EXPECT_EQ(chip.LostSerialWrites(), 0);
  EXPECT_EQ(chip.SckViolations(), 0);
  std::memset(DataBuffer, 0, 0x880);
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  EXPECT_TRUE(messages.Messages().empty());
}

const SpiCase kSpiCases[] = {
    {"blink-attiny26.hex", Make<kiv::TAtiny2x>(), "pkg=20", "ATtiny26", sim::AvrPackage::Dip, 0xFE, 0xFF, 0xF7},
    {"blink-attiny26.hex", Make<kiv::TAtiny2x>(), "pkg=40", "ATtiny26", sim::AvrPackage::Spi40Adapter, 0xFE, 0xFF, 0xF7},
    {"blink-at90s2323.hex", Make<kiv::TAt90s2323x>(), "", "AT90S2323", sim::AvrPackage::Dip, 0xFD, 0xDF, 0},
};

INSTANTIATE_TEST_SUITE_P(Forms, SpiImageTest, ::testing::ValuesIn(kSpiCases), [](const auto &info) {
  return std::string(info.param.chip) + (info.param.package == sim::AvrPackage::Dip ? "" : "Adapter");
});

class Tiny26Test : public AvrSpiFormsTest {
 protected:
  void SetUp() override {
    AvrSpiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    form = std::make_unique<kiv::TAtiny2x>();
  }
  std::unique_ptr<kiv::TAtiny2x> form;
};

// The fuse boxes reach the part's fuse bytes, and a read ticks them back;
// SPIEN stays as it is and the reset guard keeps RSTDISBL off.
TEST_F(Tiny26Test, FusesWrittenAndReadBack) {
  auto &chip = InsertChip("ATtiny26");
  Select(*form, 1, "pkg=20");
  EXPECT_EQ(form->GetControl("Note").caption, "EEPROM地址：0800");
  EXPECT_EQ(form->Text("Edit1"), "07fc");
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), "Fuse=f7,e1");
  EXPECT_FALSE(form->Checked("CheckBox1"));
  EXPECT_TRUE(form->Checked("CheckBox2"));  // CKSEL1..3 programmed: the 1 MHz RC
  // Every box unticked: 0xFF and 0xFF go out; SPIEN cannot be changed.
  for (int k = 1; k <= 16; ++k) form->SetChecked(kiv::Format("CheckBox%d", k), false);
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(form->Message(), "OK!");
  EXPECT_EQ(chip.FuseByte(0), 0xFF);
  EXPECT_EQ(chip.FuseByte(1), 0xF7);
  // CKSEL0 programmed, CKSEL1..3 not: the external clock the design puts on
  // XTAL1; EESAVE programmed.
  form->SetChecked("CheckBox1", true);
  form->SetChecked("CheckBox11", true);
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(chip.FuseByte(0), 0xFE);
  EXPECT_EQ(chip.FuseByte(1), 0xF3);
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), "Fuse=f3,fe");
  EXPECT_EQ(chip.SckViolations(), 0);
  // RSTDIS ticked (here by hand; a read ticks it as well) with the guard on:
  // refused, nothing sent.
  form->SetChecked("CheckBox13", true);
  sim->ClearLogs();
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(messages.LastMessage(), "串行编程方式，不能禁止外部复位！");
  EXPECT_EQ(ChipCommands(), 0);
  EXPECT_EQ(chip.FuseByte(1), 0xF3);
  // The refusal fails the step: the auto ends at it, no chip counted.
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ToBuffer(RandomImage(0x880, 9));
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "串行编程方式，不能禁止外部复位！");
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.LockBits(), 0xFF);
  // Without the guard it goes out, and the part leaves serial downloading.
  form->SetChecked("ProRst", false);
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(chip.FuseByte(1), 0xE3);
  messages.Clear();
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(messages.LastMessage(), "没有器件或者是坏的器件!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

// A locked part (lock bit 1) takes the fuse writes and changes nothing: the
// read-back after them fails the write.
TEST_F(Tiny26Test, FuseWriteOnALockedPartFails) {
  auto &chip = InsertChip("ATtiny26");
  Select(*form, 1, "pkg=20");
  ASSERT_TRUE(form->Click("Secrity"));
  ASSERT_EQ(chip.LockBits(), 0xFC);
  ASSERT_TRUE(form->Click("WtFuse"));  // the boxes as at start: 0xFF, 0xF7
  EXPECT_EQ(form->Message(), "Fuse校对出错! 写ff 读e1");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.FuseByte(0), 0xE1);
  EXPECT_FALSE(sim->Socket().vccPin);
}

// CKSEL 0000 puts the part on an external clock: it answers on the clock
// the design drives on XTAL1 while a session holds control line 2 low, and
// not without it.
TEST_F(Tiny26Test, ExternalClockComesFromXtal1) {
  auto &chip = InsertChip("ATtiny26");
  Select(*form, 1, "pkg=20");
  for (int k = 1; k <= 4; ++k) form->SetChecked(kiv::Format("CheckBox%d", k), true);
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(chip.FuseByte(0), 0xF0);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "ID: 1e,91,09");
  EXPECT_EQ(sim->Socket().designClockPin, 0) << "the clock stops with the session";
  form->RunByHand([&] {
    const kiv::AvrDeviceRow row = form->Row();
    const kiv::AvrSpi spi(row);
    // The clock taken away once the session has started it.
    EXPECT_EQ(spi.Handshake(kiv::AvrSpiHandshake::PulseEachAttempt, nullptr,
                            [&] {
                              kiv::FlushCommands();
                              EXPECT_EQ(sim->Socket().designClockPin, 15);
                              sim->Socket().designClockPin = 0;
                            }),
              0);
  });
}

// The calibration bytes land at the Edit1 address; 0, no number, or an
// address too near the end of the flash for all four (their last ones over
// the EEPROM image behind it, or past the device) refuses once the bytes
// are shown, and nothing is stored.
TEST_F(Tiny26Test, CalibrationGoesToTheEditAddress) {
  InsertChip("ATtiny26", sim::AvrPackage::Spi40Adapter);
  Select(*form, 1, "pkg=40");
  std::memset(DataBuffer, 0x11, 0x880);
  ASSERT_TRUE(form->Click("RdCalibrate"));
  EXPECT_EQ(form->Message(), "Calibration: a8,9e,96,8f");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer + 0x7FC, DataBuffer + 0x800),
            (std::vector<uint8_t>{0xA8, 0x9E, 0x96, 0x8F}));
  EXPECT_EQ(DataBuffer[0x7FB], 0x11);
  form->SetText("Edit1", "100");
  ASSERT_TRUE(form->Click("RdCalibrate"));
  EXPECT_EQ(DataBuffer[0x100], 0xA8);
  std::memset(DataBuffer + 0x7FC, 0x22, 0x84);
  std::memset(DataBuffer + 0xFFF0, 0x33, 0x20);
  const std::vector<uint8_t> before(DataBuffer, DataBuffer + 0x10010);
  for (const char *text : {"0", "", "xyz", "07fd", "0800", "ffff"}) {
    form->SetText("Edit1", text);
    ASSERT_TRUE(form->Click("RdCalibrate"));
    EXPECT_EQ(form->Message(), "校准地址不能等于0") << text;
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), DataBuffer)) << text;
  }
}

// A flash or EEPROM write refused for want of a buffer window is a failure:
// the auto run ends there and counts no chip (its verify of an erased chip
// against an FFh buffer passed); nothing is programmed.
TEST_F(Tiny26Test, WritesWithoutBufferWindowFail) {
  auto &chip = InsertChip("ATtiny26");
  Select(*form, 1, "pkg=20");
  std::memset(DataBuffer, 0xFF, 0x880);
  shell.hexWindow = false;
  chip.SetContents(std::vector<uint8_t>(0x800, 0x00));
  // The flash write refused, then (its step unticked) the EEPROM write.
  for (const char *untick : {"", "CheckBoxWrite"}) {
    if (*untick) form->SetChecked(untick, false);
    messages.Clear();
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << untick;
    EXPECT_EQ(messages.LastMessage(), kiv::kNeedFileText) << untick;
    EXPECT_EQ(shell.goodChips, 0) << untick;
  }
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x800, 0xFF));  // erased, nothing written
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(0x80, 0xFF));
  shell.hexWindow = true;
}

// Lock boxes -> the lock bits the part keeps, and the frame that carries them
// (the ATtiny26 reads them from byte 4).
TEST_F(Tiny26Test, LockBitsAsTicked) {
  const struct {
    bool lb1, lb2;
    uint8_t byte2, byte4, lock;
  } cases[] = {{true, true, 0xF9, 0xFC, 0xFC},
               {true, false, 0xFD, 0xFE, 0xFE},
               {false, true, 0xFB, 0xFD, 0xFD},
               {false, false, 0xFF, 0xFF, 0xFF}};
  for (const auto &c : cases) {
    sim->RemoveChip();
    auto &chip = InsertChip("ATtiny26");
    Select(*form, 1, "pkg=20");
    form->SetChecked("Lb1", c.lb1);
    form->SetChecked("Lb2", c.lb2);
    sim->ClearLogs();
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(chip.LockBits(), c.lock) << int(c.byte2);
    EXPECT_EQ(form->Message(), "OK");
    // The write, then the lock bits read back (0x58 0x00).
    const auto frames = SerialOutBytes();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[frames.size() - 2], (std::vector<uint8_t>{0xAC, c.byte2, 0x00, c.byte4}));
    EXPECT_EQ(frames.back(), (std::vector<uint8_t>{0x58, 0x00, 0x00, 0xFF}));
  }
}

// A part that answers on the fifth attempt: five RESET pulses and ten 10 ms
// waits, then the operation goes on.
TEST_F(Tiny26Test, AnswerOnTheFifthAttempt) {
  auto chip = std::make_unique<LateChip>("ATtiny26");
  auto &late = *chip;
  sim->InsertChip(std::move(chip));
  Select(*form, 1, "pkg=20");
  sim->ClearLogs();
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "ID: 1e,91,09");
  EXPECT_EQ(late.pulses, 5);
  EXPECT_EQ(CountCommands(kiv::CmdWriteRegister, 0x83), 5);
  // Each attempt: RESET high, low, two 10 ms waits, then the frame.
  const auto cmds = sim->Commands();
  int waited = 0;
  for (size_t i = 0; i + 2 < cmds.size(); ++i)
    if (cmds[i].bytes == std::vector<uint8_t>{kiv::CmdWriteRegister, kiv::RegControlLine, 0x03} &&
        cmds[i + 1].bytes[0] == kiv::CmdWait10ms && cmds[i + 2].bytes[0] == kiv::CmdWait10ms)
      ++waited;
  EXPECT_EQ(waited, 5);
  ASSERT_TRUE(form->Click("Button3"));  // the hidden reset test
  EXPECT_EQ(form->Message(), "Reset OK of 83");
  EXPECT_TRUE(messages.Messages().empty());
}

// With the contact check on, each seat senses the ATtiny26's leads where it
// puts them (the DIP20 from socket pin 9, the SPI adapter on the 40-pin
// socket): an empty socket fails before any frame, the seated part passes.
TEST_F(Tiny26Test, ContactCheckSensesEachSeat) {
  ui.checkPinContact = true;
  for (const auto &[params, package] : {std::pair{"pkg=20", sim::AvrPackage::Dip},
                                        std::pair{"pkg=40", sim::AvrPackage::Spi40Adapter}}) {
    SCOPED_TRACE(params);
    sim->RemoveChip();
    Select(*form, 1, params);
    sim->ClearLogs();
    ASSERT_TRUE(form->Click("Button2"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(CountCommands(kiv::CmdSerialOut), 0);
    InsertChip("ATtiny26", package);
    ASSERT_TRUE(form->Click("Button2"));
    EXPECT_EQ(form->Message(), "ID: 1e,91,09");
    EXPECT_EQ(kiv::ErrorFlag, 0);
  }
  messages.Clear();
}

// An empty socket: the dialog, ErrorFlag, the supply off.  The erase step
// has no error test: the blank check's own handshake fails too and ends the
// auto run.
TEST_F(Tiny26Test, NoEchoEndsTheRun) {
  Select(*form, 1, "pkg=20");
  ASSERT_TRUE(form->Click("Button1"));
  // The failed erase ends the pass (the blank check no longer tries again).
  EXPECT_EQ(messages.Messages(), std::vector<std::string>(1, "没有器件或者是坏的器件!"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_FALSE(sim->Socket().vccPin);
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(CountCommands(kiv::CmdSerialOut, -1), 64);  // 32 attempts of 0xAC 0x53
}

// Rows off the table and packages other than 20 and 40: a message, nothing
// sent; the hidden button sends nothing either.
TEST_F(Tiny26Test, RefusedSelections) {
  InsertChip("ATtiny26");
  const struct {
    int variant;
    const char *params, *message;
  } cases[] = {{0, "pkg=20", "型号错误: 0"},
               {2, "pkg=20", "型号错误: 2"},
               {15, "pkg=40", "型号错误: 15"},
               {1, "", "封装参数错误: pkg=0"},
               {1, "pkg=28", "封装参数错误: pkg=28"}};
  for (const auto &c : cases) {
    sim->ClearLogs();
    Select(*form, c.variant, c.params);
    EXPECT_EQ(form->Message(), c.message);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_TRUE(sim->Commands().empty()) << c.message;
    for (const char *op : {"Read1", "Write", "Button3", "Button1"}) ASSERT_TRUE(form->Click(op));
    EXPECT_EQ(ChipCommands(), 0) << c.message;
    EXPECT_EQ(kiv::ErrorFlag, 1);
  }
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_TRUE(messages.Messages().empty());
}

// A flipped byte fails verify at its block; a programmed cell fails the
// blank check; the slow speed doubles every write wait.
TEST_F(Tiny26Test, VerifyBlankAndSlowWaits) {
  auto &chip = InsertChip("ATtiny26");
  Select(*form, 1, "pkg=20");
  const auto image = RandomImage(0x880, 4);
  ToBuffer(image);
  chip.Cells(sim::AreaKind::DataEeprom).assign(image.begin() + 0x800, image.end());
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "正确!");
  DataBuffer[0x345] ^= 0x10;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "校对出错！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Progress(), 0x340);
  chip.SetContents(std::vector<uint8_t>(0x800, 0xFF));
  auto cells = chip.Contents();
  cells[0x7FF] = 0xFE;
  chip.SetContents(cells);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "器件不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  form->SetText("Speed", "慢速写");
  sim->ClearLogs();
  ASSERT_TRUE(form->Click("WrData"));
  // And the over-current check's, and the contact check's after the step.
  EXPECT_EQ(CountCommands(kiv::CmdWait1ms), 128 * 24 + 2);
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x800, image.end()));
}

// A part that writes slower than the form waits loses pages: the write's
// read-back and the verify fail.
TEST_F(Tiny26Test, SlowerPartFailsVerify) {
  sim::AvrParallelType slow = *sim::FindAvrParallelType("ATtiny26");
  slow.serialWriteNs = 7'000'000;
  auto &chip = Insert(std::make_unique<sim::AvrParallel>(slow));
  Select(*form, 1, "pkg=20");
  ToBuffer(RandomImage(0x880, 5));
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "校对出错！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "校对出错！");
  EXPECT_GT(chip.LostSerialWrites(), 0);
}

// Mass production: the run repeats for the next chip and counts each.
TEST_F(Tiny26Test, MassProductionCountsTwo) {
  InsertChip("ATtiny26");
  Select(*form, 1, "pkg=20");
  ToBuffer(RandomImage(0x880, 6));
  ui.massProduction = true;
  int chips = 0;
  ui.nextChip = [&chips] { return ++chips <= 2 ? 1 : 0; };
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(shell.goodChips, 2);
  EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace

namespace {

// Each serial form's set-up after a parallel form's design, in both
// editions: the serial engine is set up once its own design is loaded, so
// the design loaded before sees no command of it, and the operation after
// runs on 8-bit frames.
TEST_F(AvrSpiFormsTest, SerialSetUpGoesToItsOwnDesign) {
  const struct {
    kiv::Edition edition;
    std::function<std::unique_ptr<kiv::AvrSpiForm>()> make;
    const char *params, *chip, *design, *id;
  } cases[] = {
      {kiv::Edition::Chinese, Make<kiv::TAtiny2x>(), "pkg=20", "ATtiny26", "ATdip20spi", "ID: 1e,91,09"},
      {kiv::Edition::Chinese, Make<kiv::TAtiny2x>(), "pkg=40", "ATtiny26", "ATmeg161spi", "ID: 1e,91,09"},
      {kiv::Edition::English, Make<kiv::TAtiny2x>(), "", "ATtiny26", "ATdip20spi", "ID: 1e,91,09"},
      {kiv::Edition::Chinese, Make<kiv::TAt90s2323x>(), "", "AT90S2323", "at90s2323", "ID: 1e,91,02"},
      {kiv::Edition::English, Make<kiv::TAt90s2323x>(), "", "AT90S2323", "at90s2323", "ID: 1e,91,02"},
      {kiv::Edition::English, [] { return std::make_unique<kiv::TAtiny1xSpi>(); }, "", "ATtiny12", "at90s2323",
       "ID: 1e,90,05"},
  };
  for (const auto &c : cases) {
    kiv::SetEdition(c.edition);
    SCOPED_TRACE(std::string(c.design) + " " + c.params);
    auto form = c.make();
    InsertChip(c.chip, std::string(c.params) == "pkg=40" ? sim::AvrPackage::Spi40Adapter : sim::AvrPackage::Dip);
    kiv::LoadBitstream("at90s8535dip40.bit");
    sim->ClearLogs();
    Select(*form, c.chip == std::string("ATtiny12") ? 2 : 1, c.params);
    EXPECT_EQ(sim->LoadedDesign(), c.design);
    ASSERT_TRUE(form->Click(form->HasControl("Button2") ? "Button2" : "ID"));
    EXPECT_EQ(form->Message(), c.id);
    EXPECT_EQ(sim->ProtocolErrors(), std::vector<std::string>{});
    sim->RemoveChip();
  }
  kiv::SetEdition(kiv::Edition::Chinese);
  EXPECT_TRUE(messages.Messages().empty());
}

// The English edition: the ATtiny26 form always seats the DIP20, pulses
// RESET once before back-to-back attempts, has no reset-pin guard and
// speaks English; the AT90S2323 form keeps its Chinese texts.
TEST_F(AvrSpiFormsTest, EnglishEdition) {
  kiv::SetEdition(kiv::Edition::English);
  {
    kiv::TAtiny2x form;
    auto &chip = InsertChip("ATtiny26");
    Select(form, 1);
    EXPECT_EQ(sim->LoadedDesign(), "ATdip20spi");
    EXPECT_EQ(form.Message(), "OK ");
    EXPECT_FALSE(form.HasControl("ProRst"));
    EXPECT_EQ(form.GetControl("Read1").caption, "Read");
    EXPECT_EQ(form.Items("Speed"), (std::vector<std::string>{"Quick", "Slow"}));
    const auto image = RandomImage(0x880, 7);
    ToBuffer(image);
    sim->ClearLogs();
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Message(), "Achieved!");
    EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x800));
    // Seven steps, one RESET pulse each, and one more for the erase's
    // read-back session.
    EXPECT_EQ(CountCommands(kiv::CmdWriteRegister, 0x83), 8);
    form.SetText("Edit1", "");
    ASSERT_TRUE(form.Click("RdCalibrate"));
    EXPECT_EQ(form.Message(), "Error addr!");
    kiv::TAt90s2323x form2323;
    EXPECT_EQ(form2323.GetControl("Read1").caption, "读程序");
  }
  kiv::SetEdition(kiv::Edition::Chinese);
  EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace

// Every serial and high-voltage serial form: a lock write reads its lock
// bits back (each part by its own read) and fails over a chip whose lock
// bit 1 was already programmed; a fuse or lock write that took leaves its
// byte for the verify, which fails on a chip that holds the same code and
// not that byte.
struct WrittenBytesCase {
  const char *name;
  std::function<std::unique_ptr<kiv::AvrSpiForm>()> make;
  const char *chip;
  sim::AvrPackage package;
  int variant;
  const char *params;
  bool english;
  uint8_t lb1;            // the part's lock bits with lock bit 1 programmed
  const char *fuseBox;    // a box whose fuse bit the part keeps as written
  bool readFuses;         // the boxes read from the part before
  uint32_t flashBytes;
};

class WrittenBytesTest : public AvrSpiFormsTest, public ::testing::WithParamInterface<WrittenBytesCase> {
 protected:
  std::unique_ptr<kiv::AvrSpiForm> form;
  sim::AvrParallel &Fresh() {
    sim->RemoveChip();
    return InsertChip(GetParam().chip, GetParam().package);
  }
  void SetUp() override {
    AvrSpiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    if (GetParam().english) kiv::SetEdition(kiv::Edition::English);
    form = GetParam().make();
  }
  // The verify of an erased chip against an FFh buffer.
  void Verify() {
    std::memset(DataBuffer, 0xFF, GetParam().flashBytes + 0x80);  // the flash and the EEPROM behind it
    ASSERT_TRUE(form->Click("Verify"));
  }
};

TEST_P(WrittenBytesTest, LockBitsReadBack) {
  const WrittenBytesCase &c = GetParam();
  auto &locked = Fresh();
  locked.SetLockBits(c.lb1);
  Select(*form, c.variant, c.params);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  form->SetChecked("Lb1", false);
  form->SetChecked("Lb2", false);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
  EXPECT_NE(form->Message(), "OK");
  EXPECT_EQ(locked.LockBits(), c.lb1);
  EXPECT_FALSE(sim->Socket().vccPin);

  auto &chip = Fresh();
  form->SetChecked("Lb1", true);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(chip.LockBits(), c.lb1);
  Verify();
  EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
  Fresh();  // the same code, its lock bits erased
  Verify();
  EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
}

// A chip whose lock bit 1 is programmed takes no flash write: the write
// fails, alone and as the auto's only step, and no chip is counted.
TEST_P(WrittenBytesTest, WriteOnALockedChipFails) {
  const WrittenBytesCase &c = GetParam();
  Fresh().SetLockBits(c.lb1);
  Select(*form, c.variant, c.params);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  for (uint32_t a = 0; a < c.flashBytes; ++a) DataBuffer[a] = uint8_t(a * 7 + 1);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
  for (const auto &step : form->GetAutoSequence().steps)
    if (!step.checkBox.empty() && step.operation != "Write") form->SetChecked(step.checkBox, false);
  ASSERT_TRUE(form->Click(form->GetAutoSequence().button));
  EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
  EXPECT_EQ(shell.goodChips, 0);
}

TEST_P(WrittenBytesTest, FuseBytesHeldAtTheVerify) {
  const WrittenBytesCase &c = GetParam();
  auto &chip = Fresh();
  Select(*form, c.variant, c.params);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  const auto fuses = [&chip] { return std::vector<uint8_t>{chip.FuseByte(0), chip.FuseByte(1)}; };
  const auto before = fuses();
  // The boxes from the part first where its fuses choose its clock: the
  // boxes as the form starts would move an ATtiny12 off its internal RC.
  if (c.readFuses) {
    ASSERT_TRUE(form->Click("ReadFuse"));
  }
  form->SetChecked(c.fuseBox, !form->Checked(c.fuseBox));
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(form->Message(), "OK!");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_NE(fuses(), before);
  Verify();
  EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
  Fresh();  // the same code, the fuses as shipped
  Verify();
  EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
  EXPECT_FALSE(sim->Socket().vccPin);
}

class KeptFuseWriteTest : public WrittenBytesTest {};

// A fuse write, then a lock write of lock bit 1: the verify still compares
// the fuse bytes (a chip with its fuses as shipped fails it), and the lock
// bits until an erase clears them; after it the verify passes the chip.
TEST_P(KeptFuseWriteTest, VerifyKeepsTheFuseWriteAfterTheLockWrite) {
  const WrittenBytesCase &c = GetParam();
  auto &chip = Fresh();
  Select(*form, c.variant, c.params);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  std::vector<uint32_t> &fuses = chip.Cells(sim::AreaKind::Fuses);
  const std::vector<uint32_t> shipped = fuses;
  if (c.readFuses) {
    ASSERT_TRUE(form->Click("ReadFuse"));
  }
  form->SetChecked(c.fuseBox, !form->Checked(c.fuseBox));
  ASSERT_TRUE(form->Click("WtFuse"));
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  form->SetChecked("Lb1", true);
  form->SetChecked("Lb2", false);
  ASSERT_TRUE(form->Click("Secrity"));
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  const std::vector<uint32_t> written = fuses;
  ASSERT_NE(written, shipped);
  Verify();
  EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
  fuses = shipped;
  Verify();
  EXPECT_EQ(kiv::ErrorFlag, 1) << "the fuses as shipped after the lock write: " << form->Message();
  fuses = written;
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  Verify();
  EXPECT_EQ(kiv::ErrorFlag, 0) << "after the erase: " << form->Message();
  fuses = shipped;
  Verify();
  EXPECT_EQ(kiv::ErrorFlag, 1) << "the fuses as shipped after the erase: " << form->Message();
}

// The whole chip: the blank check fails a chip with one data EEPROM byte
// written (the first, the last) or lock bit 1 programmed; the verify fails
// a chip whose EEPROM differs from the buffer in its last byte; the EEPROM
// write reads its bytes back, so a cell that does not take fails it and
// the auto, which counts nothing.
TEST_P(WrittenBytesTest, WholeChipBlankVerifyAndEepromReadBack) {
  const WrittenBytesCase &c = GetParam();
  const std::string notBlank = c.english ? "Blank error!" : "器件不空!";
  const std::string differs = c.english ? "Error！" : "校对出错！";
  Fresh();
  Select(*form, c.variant, c.params);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "OK!");
  const std::function<void(sim::AvrParallel &)> used[] = {
      [](sim::AvrParallel &chip) { chip.Cells(sim::AreaKind::DataEeprom).front() = 0x00; },
      [](sim::AvrParallel &chip) { chip.Cells(sim::AreaKind::DataEeprom).back() = 0xFE; },
      [&c](sim::AvrParallel &chip) { chip.SetLockBits(c.lb1); },
  };
  for (size_t i = 0; i < std::size(used); ++i) {
    used[i](Fresh());
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(form->Message(), notBlank) << i;
    EXPECT_EQ(kiv::ErrorFlag, 1) << i;
  }

  const size_t eeprom = Fresh().Eeprom().size();
  const auto image = RandomImage(c.flashBytes + eeprom, 5);
  ToBuffer(image);
  auto &chip = Fresh();
  chip.SetContents(std::vector<uint8_t>(image.begin(), image.begin() + c.flashBytes));
  chip.Cells(sim::AreaKind::DataEeprom).assign(image.begin() + c.flashBytes, image.end());
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
  chip.Cells(sim::AreaKind::DataEeprom).back() ^= 0x01;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), differs);
  EXPECT_EQ(kiv::ErrorFlag, 1);

  sim->RemoveChip();
  Insert(std::make_unique<avr_test_chips::StuckLastEeprom>(c.chip, c.package));
  DataBuffer[c.flashBytes + eeprom - 1] = 0x00;
  form->SetChecked("CheckBoxFuse", false);  // the boxes as at start would take an ATtiny12 off its RC
  for (const char *button : {"WrData", "Button1"}) {
    ASSERT_TRUE(form->Click(button));
    EXPECT_EQ(form->Message(), differs) << button;
    EXPECT_EQ(kiv::ErrorFlag, 1) << button;
  }
  EXPECT_EQ(shell.goodChips, 0);
}

// The erase reads back what it cleared: a flash word it leaves programmed
// fails it ("擦除失败!"), alone and in the auto without its blank check,
// counting nothing.  On a part with EESAVE programmed the erase keeps the
// data EEPROM: the blank check leaves it out, and still reads the lock bits.
TEST_P(WrittenBytesTest, EraseReadsBackAndEesaveKeepsTheEeprom) {
  const WrittenBytesCase &c = GetParam();
  sim->RemoveChip();
  Insert(std::make_unique<avr_test_chips::NotErased<sim::AreaKind::Code, 0, 0xFFFE>>(c.chip, c.package));
  Select(*form, c.variant, c.params);
  const std::string failed = c.english ? "Erase error!" : "擦除失败!";
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(form->Message(), failed);
  EXPECT_EQ(kiv::ErrorFlag, 1);
  form->SetChecked("CheckBoxBlank", false);
  form->SetChecked("CheckBoxFuse", false);
  kiv::ErrorFlag = 0;
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), failed);
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);

  const sim::AvrParallelType &type = *sim::FindAvrParallelType(c.chip);
  if (type.eesaveByte < 0) return;
  auto &chip = Fresh();
  chip.Cells(sim::AreaKind::Fuses)[size_t(type.eesaveByte)] &= uint8_t(~type.eesaveMask);
  chip.Cells(sim::AreaKind::DataEeprom).back() = 0x00;
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
  EXPECT_EQ(chip.Eeprom().back(), 0x00);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "OK!");
  chip.SetLockBits(c.lb1);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
}

const WrittenBytesCase kWrittenBytesCases[] = {
    {"At90s2323", Make<kiv::TAt90s2323x>(), "AT90S2323", sim::AvrPackage::Dip, 1, "", false, 0xFD, "CheckBox2", false, 0x800},
    {"Tiny26", Make<kiv::TAtiny2x>(), "ATtiny26", sim::AvrPackage::Dip, 1, "pkg=20", false, 0xFE, "CheckBox5", false, 0x800},
    {"Tiny12Hv", Make<kiv::TAtiny1x>(), "ATtiny12", sim::AvrPackage::HvspSeat, 2, "", false, 0xFD, "CheckBox7", true,
     0x400},
    {"Tiny12Spi", Make<kiv::TAtiny1xSpi>(), "ATtiny12", sim::AvrPackage::Dip, 2, "", true, 0xFD, "CheckBox7", true,
     0x400},
    {"Tiny13Hv", Make<kiv::TAtiny13x>(), "ATtiny13", sim::AvrPackage::HvspSeat, 1, "", false, 0xFE, "CheckBox2", false,
     0x400},
    {"At90s2323Hv", Make<kiv::TAt90s2323Hix>(), "AT90S2323", sim::AvrPackage::HvspSeat, 1, "", false, 0xFD,
     "CheckBox2", false, 0x800},
};

INSTANTIATE_TEST_SUITE_P(Forms, WrittenBytesTest, ::testing::ValuesIn(kWrittenBytesCases),
                         [](const auto &info) { return std::string(info.param.name); });
// The serial and the high-voltage serial skeleton's one path, on the
// smaller parts (the verify reads the whole flash each time).
INSTANTIATE_TEST_SUITE_P(Forms, KeptFuseWriteTest, ::testing::Values(kWrittenBytesCases[3], kWrittenBytesCases[4]),
                         [](const auto &info) { return std::string(info.param.name); });

// An ATtiny12 fuse byte that moves the part off its internal RC: read back
// in the write's session, where the part still runs on the clock it entered
// with; the next session finds no clock and no echo.
TEST_F(AvrSpiFormsTest, Tiny12ExternalClockFuseReadsBack) {
  kiv::SetEdition(kiv::Edition::English);
  kiv::TAtiny1xSpi form;
  auto &chip = InsertChip("ATtiny12");
  Select(form, 2);
  for (int k = 1; k <= 4; ++k) form.SetChecked(kiv::Format("CheckBox%d", k), true);  // CKSEL 0000
  ASSERT_TRUE(form.Click("WtFuse"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(chip.Fuses() & 0x0F, 0x00);
  ASSERT_TRUE(form.Click("ID"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(messages.LastMessage(), "No device placed or bad device!");
}

}  // namespace avr_spi_forms_test

namespace avr_spi_forms_test {

// Every serial and high-voltage serial form lets every lead go after each
// step, in both editions: after an over-current in the auto, after each
// button and at each mass-production wait no lead is powered or driven high
// and no clock of the design runs (the ATtiny26 designs' XTAL1, the
// high-voltage entry's SCI).  The forms of the written-bytes table and the
// seats and editions it leaves out.
using LeadsCase = WrittenBytesCase;

class LeadsLetGoTest : public AvrSpiFormsTest, public ::testing::WithParamInterface<LeadsCase> {};

TEST_P(LeadsLetGoTest, NothingDrivenOrClockedAfterAStep) {
  const LeadsCase &c = GetParam();
  if (c.english) kiv::SetEdition(kiv::Edition::English);
  auto form = c.make();
  InsertChip(c.chip, c.package);
  // The set-up as the program runs it: its leads noted for the put-back
  // after an over-current.
  kiv::DeviceVariant = c.variant;
  kiv::DeviceParams = c.params;
  form->RunSetupDevice();
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  const bool massProduction = form->GetAutoSequence().repeatForMassProduction;
  std::memset(DataBuffer, 0xFF, 0x880);
  const auto idle = [this](const std::string &when) {
    EXPECT_EQ(sim->LivePins(), 0u) << when;
    EXPECT_EQ(sim->Socket().designClockPin, 0) << when;
  };
  idle("after the set-up");
  sim->InjectedFaults().overCurrent = true;
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), kiv::DeviceForm::OverCurrentLine());
  idle("after an over-current in the auto");
  sim->InjectedFaults().overCurrent = false;
  // The fuse boxes as the form starts would take an ATtiny12 off its RC.
  form->SetChecked("CheckBoxFuse", false);
  ui.massProduction = massProduction;
  int waits = 0;
  ui.nextChip = [&] {
    idle("at a mass-production wait");
    return ++waits <= 2 ? 1 : 0;
  };
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(waits, massProduction ? 3 : 0) << form->Message();
  EXPECT_EQ(shell.goodChips, massProduction ? 2 : 1) << form->Message();
  ui.massProduction = false;
  for (const std::string &b : form->OperationButtons()) {
    if (b == "CancelBtn") continue;
    form->Click(b);
    idle(b + ": " + form->Message());
  }
}

const LeadsCase kMoreSeats[] = {
    {"Tiny26Adapter", Make<kiv::TAtiny2x>(), "ATtiny26", sim::AvrPackage::Spi40Adapter, 1, "pkg=40", false, 0, "", false, 0},
    {"Tiny26English", Make<kiv::TAtiny2x>(), "ATtiny26", sim::AvrPackage::Dip, 1, "", true, 0, "", false, 0},
    {"At90s2323HvEnglish", Make<kiv::TAt90s2323Hix>(), "AT90S2323", sim::AvrPackage::HvspSeat, 1, "", true, 0, "", false,
     0},
};

INSTANTIATE_TEST_SUITE_P(Forms, LeadsLetGoTest, ::testing::ValuesIn(kWrittenBytesCases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(MoreSeats, LeadsLetGoTest, ::testing::ValuesIn(kMoreSeats),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace avr_spi_forms_test
