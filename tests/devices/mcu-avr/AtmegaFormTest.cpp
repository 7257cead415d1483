// TAtmegax end to end: page writes, fuse low and high, lock bits and the RC
// calibration read, through the simulated programmer and the page-mode
// chip models (ATmega8 on "atmega8dip28", ATmega16/32 turned on
// "at90s8535dip40").
#include <algorithm>
#include <cstring>

#include "devices/mcu-avr/Atmega.h"
#include "platform/Edition.h"
#include "shell/Dispatcher.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

using kiv::DataBuffer;

namespace {

struct MegaCase {
  const char *name;
  int variant;
  const char *params;
  const char *chip;
  int flash, eeprom;
  const char *signature;
};

const MegaCase kMegaCases[] = {
    {"ATmega8", 1, "pkg=28", "ATmega8", 0x2000, 0x200, "ID: 1e,93,07"},
    {"ATmega16", 2, "pkg=41", "ATmega16", 0x4000, 0x200, "ID: 1e,94,03"},
    {"ATmega32", 3, "pkg=41", "ATmega32", 0x8000, 0x400, "ID: 1e,95,02"},
};

class AtmegaFormTest : public ParallelFormTest, public ::testing::WithParamInterface<MegaCase> {
 protected:
  sim::AvrParallel &InsertChip() { return Insert(std::make_unique<sim::AvrParallel>(GetParam().chip)); }
  kiv::TAtmegax form;
};

// Image -> auto (calibration first, so the byte lands in the last flash
// byte and is programmed) -> flash, EEPROM, fuses and lock as asked; read
// back into a cleared buffer; signature.
TEST_P(AtmegaFormTest, AutoWritesPagesFusesLockAndCalibration) {
  const MegaCase &c = GetParam();
  auto &chip = InsertChip();
  chip.SetContents(RandomImage(size_t(c.flash), 3));  // the erase must clear it
  Select(form, c.variant, c.params);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form.Message();
  EXPECT_EQ(form.Text("Edit1"), kiv::Format("%04x", c.flash - 1));
  auto image = RandomImage(size_t(c.flash + c.eeprom), 9);
  ToBuffer(image);
  form.SetText("ComboBox1", "2MH");
  form.SetChecked("CheckBox1", true);   // CKSEL0
  form.SetChecked("CheckBox12", true);  // EESAVE
  form.SetChecked("CheckBox17", true);  // LB1

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  image[size_t(c.flash - 1)] = 0xB1;  // calibration byte 1 (2 MHz)
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + c.flash));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + c.flash, image.end()));
  EXPECT_EQ(chip.FuseByte(0), 0xFE);
  EXPECT_EQ(chip.FuseByte(1), 0xF7);
  EXPECT_EQ(chip.LockBits(), 0xFE);
  EXPECT_EQ(chip.LostCommands(), 0);
  EXPECT_EQ(chip.InterruptedWrites(), 0);
  EXPECT_EQ(chip.RefusedPulses(), 0);

  std::memset(DataBuffer, 0, size_t(c.flash + c.eeprom));
  ASSERT_TRUE(form.Click("Read1"));
  ASSERT_TRUE(form.Click("RdData"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  form.SetChecked("CheckBox1", false);
  form.SetChecked("CheckBox17", false);
  ASSERT_TRUE(form.Click("ReadFuse"));
  EXPECT_EQ(form.Message(), "Fuse low=fe,  Fuse Hi=" + kiv::Format("%02x", chip.FuseByte(1)) + ",  Lock=fe");
  EXPECT_TRUE(form.Checked("CheckBox1"));
  EXPECT_TRUE(form.Checked("CheckBox17"));
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), c.signature);

  // LB1 stops programming: an erase clears it, EESAVE keeps the EEPROM.
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(size_t(c.flash), 0xFF));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + c.flash, image.end()));
  EXPECT_EQ(chip.LockBits(), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Rows, AtmegaFormTest, ::testing::ValuesIn(kMegaCases),
                         [](const auto &info) { return std::string(info.param.name); });

class AtmegaTest : public ParallelFormTest {
 protected:
  kiv::TAtmegax form;
};

// A flipped byte fails verify; a programmed cell fails the blank check; the
// fuse-high captions follow the row.
TEST_F(AtmegaTest, VerifyBlankAndCaptions) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega8"));
  Select(form, 1, "pkg=28");
  EXPECT_EQ(form.GetControl("CheckBox15").caption, "WDTON");
  auto image = RandomImage(0x2000, 4);
  chip.SetContents(image);
  ToBuffer(image);
  std::memset(DataBuffer + 0x2000, 0xFF, 0x200);  // the verify compares the (blank) EEPROM too
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确!");
  DataBuffer[0x1234] ^= 1;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "校对出错！");
  EXPECT_EQ(form.Progress(), 0x1220);
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "器件不空!");
  Select(form, 2, "pkg=41");
  EXPECT_EQ(form.GetControl("CheckBox15").caption, "JTAGEN");
  EXPECT_EQ(form.GetControl("CheckBox16").caption, "OCDEN");
}

// The calibration read refuses a frequency it has no byte for before
// anything is sent, and an address it cannot use once the byte is read; in
// the auto run an address of 0 ends the pass before the erase.
TEST_F(AtmegaTest, CalibrationRefusals) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega8"));
  Select(form, 1, "pkg=28");
  struct Case {
    const char *freq, *addr, *message;
  } cases[] = {
      {"1MH", "0", "校准地址不能等于0"},     {"1MH", "", "校准地址不能等于0"},
      {"1MH", "zz", "校准地址不能等于0"},    {"1MH", "2000", "校准地址不能等于0"},
      {"1MH", "12345", "校准地址不能等于0"}, {"3MH", "1fff", "校准频率错误!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.freq) + " " + c.addr);
    form.SetText("ComboBox1", c.freq);
    form.SetText("Edit1", c.addr);
    sim->ClearLogs();
    DataBuffer[0x1FFF] = 0x55;
    ASSERT_TRUE(form.Click("RdCalibrate"));
    EXPECT_EQ(form.Message(), c.message);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(DataBuffer[0x1FFF], 0x55);
  }
  form.SetText("ComboBox1", "8MH");
  form.SetText("Edit1", "1ffe");
  ASSERT_TRUE(form.Click("RdCalibrate"));
  EXPECT_EQ(form.Message(), "Calibration(8MH): c4");
  EXPECT_EQ(DataBuffer[0x1FFE], 0xC4);
  chip.SetContents(std::vector<uint8_t>(0x2000, 0x5A));
  form.SetText("Edit1", "0");
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "校准地址不能等于0");
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.Contents()[0], 0x5A);  // not erased
}

// The page parts refuse what the byte-write forms send: the AT90S2333 form's
// word writes program nothing on an ATmega8 (so its line is not shipped).
TEST_F(AtmegaTest, ByteWritesDoNotProgramAPagePart) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega8"));
  Select(form, 1, "pkg=28");
  ASSERT_TRUE(form.Click("Erase"));
  kiv::AvrDeviceRow row = form.Row();
  kiv::AvrPartProfile profile;
  kiv::AvrBusDriver bus(row, profile);
  ASSERT_EQ(bus.EnterProgramming(), kiv::AvrPowerUp::Ok);
  bus.WriteFlashWord(0, 0x1234);
  kiv::FlushCommands();
  kiv::AvrBusDriver::PinsOff();
  kiv::Ep3->ReleaseLeads();  // driven by hand: let go as an operation's end would
  EXPECT_EQ(chip.Contents()[0], 0xFF);
  EXPECT_EQ(chip.Contents()[1], 0xFF);
}

}  // namespace

namespace {

// Golden bytes: a command load and the load of one flash word into the page
// buffer.
TEST(AvrBusBytes, LoadCommandAndPageWord) {
  kiv::ResetCommandQueue();
  kiv::AvrDeviceRow row;
  kiv::AvrPartProfile profile;
  kiv::AvrBusDriver bus(row, profile);
  bus.LoadCommand(0x10);
  EXPECT_EQ(std::vector<uint8_t>(kiv::CommandBuffer, kiv::CommandBuffer + kiv::CommandLength),
            (std::vector<uint8_t>{0x34, 0x0A, 0x12, 0x05, 0x0A, 0x12, 0x86, 0x10, 0x10, 0x0A, 0x12, 0x87, 0x0A,
                                  0x12, 0x07}));
  kiv::ResetCommandQueue();
  const uint8_t word[2] = {0x34, 0x12};
  bus.WriteFlashPage(0x0102, 2, word);
  const std::vector<uint8_t> q(kiv::CommandBuffer, kiv::CommandBuffer + kiv::CommandLength);
  const std::vector<uint8_t> expected = {
      0x0A, 0x12, 0x84,                                                    // BS1 high
      0x0A, 0x12, 0x05, 0x0A, 0x12, 0x06, 0x10, 0x00, 0x0A, 0x12, 0x87, 0x0A, 0x12, 0x07,  // address high 00
      0x0A, 0x12, 0x04,                                                    // BS1 low
      0x0A, 0x12, 0x05, 0x0A, 0x12, 0x06, 0x10, 0x81, 0x0A, 0x12, 0x87, 0x0A, 0x12, 0x07,  // address low 81
      0x34, 0x0A, 0x12, 0x85, 0x0A, 0x12, 0x06, 0x10, 0x34, 0x0A, 0x12, 0x87, 0x0A, 0x12, 0x07,  // data 34
      0x0A, 0x12, 0x84,                                                    // BS1 high
      0x34, 0x0A, 0x12, 0x85, 0x0A, 0x12, 0x06, 0x10, 0x12, 0x0A, 0x12, 0x87, 0x0A, 0x12, 0x07,  // data 12
      0x0A, 0x12, 0x89, 0x0A, 0x12, 0x09,                                  // PAGEL pulse
      0x0A, 0x12, 0x04, 0x0A, 0x12, 0x03, 0x0A, 0x12, 0x83,                // BS1 low, WR pulse
  };
  ASSERT_GE(q.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(q.begin(), q.begin() + long(expected.size())), expected);
  kiv::ResetCommandQueue();
}

// Golden bytes: the ATmega48 form's fuse high byte write: OE high, the
// command, the data, BS2 low, BS1 high, the WR pulse, the wait, BS1 back
// low, then the 100 ms; the bus stays the programmer's, BS2 is not touched
// after it.
TEST(AvrBusBytes, FuseHighByteEnd) {
  kiv::ResetCommandQueue();
  kiv::AvrDeviceRow row;
  kiv::AvrPartProfile profile;
  kiv::AvrBusDriver bus(row, profile);
  bus.WriteFuseByte(1, 0xAB, {.turnBus = false, .bs1LowAfter = true, .pause = true});
  const std::vector<uint8_t> q(kiv::CommandBuffer, kiv::CommandBuffer + kiv::CommandLength);
  ASSERT_GE(q.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(q.begin(), q.begin() + 3), (std::vector<uint8_t>{0x0A, 0x12, 0x82}));  // OE high
  const std::vector<uint8_t> tail = {
      0x0A, 0x12, 0x0A,                    // BS2 low
      0x0A, 0x12, 0x84,                    // BS1 high
      0x0A, 0x12, 0x03, 0x0A, 0x12, 0x83,  // WR pulse
      0x1A, 0x1A,                          // write wait
      0x0A, 0x12, 0x04,                    // BS1 low
      0x1C,                                // pause
  };
  ASSERT_GE(q.size(), tail.size());
  EXPECT_EQ(std::vector<uint8_t>(q.end() - long(tail.size()), q.end()), tail);
  kiv::ResetCommandQueue();
}

// A "pkg=" that does not seat the row's chip, on a line or at set-up: the
// line is refused, and so is the set-up, before any design is loaded.
TEST_F(ParallelFormTest, PackageMustSeatTheRow) {
  const struct {
    const char *line;
    bool good;
  } lines[] = {{"ATMEGAX 1 pkg=28", true},  {"ATMEGAX 1 pkg=41", false}, {"ATMEGAX 1", false},
               {"ATMEGAX 2 pkg=41", true},  {"ATMEGAX 3 pkg=50", true},  {"ATMEGAX 2 pkg=28", false},
               {"ATMEGAX 2 pkg=40", false}, {"ATMEGAX 4 pkg=41", false}, {"ATMEGAX 5 pkg=0", false},
               {"ATMEGAX 6", false},        {"ATMEGAX 6 pkg=44", false}, {"ATMEGAX 6 pkg=41", false},
               {"ATMEGAX 7 pkg=41", false}, {"ATMEGAX 7 pkg=99", false}, {"ATMEGA48 1 pkg=28", true},
               {"ATMEGA48 2", false},       {"ATMEGA48 3 pkg=41", false}};
  for (const auto &l : lines) EXPECT_EQ(kiv::CheckDeviceLine(l.line).empty(), l.good) << l.line;
  EXPECT_FALSE(kiv::SelectionSkipsLine("ATMEGAX 3 pkg=50", 4590));
  EXPECT_TRUE(kiv::SelectionSkipsLine("ATMEGAX 3 pkg=50", 4160));
  kiv::TAtmegax form;
  const std::string design = sim->LoadedDesign();
  Select(form, 1, "pkg=41");
  EXPECT_EQ(form.Message(), "封装参数错误: pkg=41");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(sim->LoadedDesign(), design);
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_EQ(form.Message(), "封装参数错误: pkg=41");
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

// The English edition's captions of the page forms, and their lock writes
// ending "OK!".
TEST_F(ParallelFormTest, PageFormsInEnglish) {
  kiv::SetEdition(kiv::Edition::English);
  using Captions = std::vector<std::pair<const char *, const char *>>;
  const Captions mega = {{"Read1", "Read code"},    {"Erase", "Erase"},          {"Blank", "Check"},
                         {"Write", "Programe"},     {"Verify", "Verify"},        {"Secrity", "Protect"},
                         {"ReadFuse", "ReadFuse "}, {"WtFuse", "Pro Fuse"},      {"RdData", "Read Data"},
                         {"WrData", "Write Data"},  {"Button2", "ReadID"},       {"RdCalibrate", "Read RC"},
                         {"GroupBox2", "Run item"}, {"CheckBoxCalibrate", "ReadRC"}, {"CheckBoxWrite", "Programe"},
                         {"CheckBoxrWrData", "WriteData"}, {"CheckBoxFuse", "Pro fuse"},
                         {"CheckBoxConfig", "Protect"}, {"GroupBox1", "Config Fuse(Cheoked=0)"},
                         {"GroupBox3", "Security Lock(Cheched=0)"}};
  const Captions ext = {{"Read1", "Read code"},     {"Write", "Programe"},      {"Blank", "Blank"},
                        {"Secrity", "Security"},    {"ReadFuse", "Read Fuse "}, {"WtFuse", "Fuse"},
                        {"RdData", "Read EE"},      {"WrData", "Pro EE"},       {"Button2", "ID"},
                        {"RdCalibrate", "Read RC"}, {"GroupBox2", "Run item"},
                        {"CheckBoxWrite", "Programe"}, {"CheckBoxrWrData", "Pro EE"}, {"CheckBoxFuse", "Fuse"},
                        {"CheckBoxConfig", "Security"}, {"GroupBox1", "Fuse(Checked=0)"}, {"GroupBox3", "Lock"}};
  kiv::TAtmegax megaForm;
  kiv::TAtmega48x form48;
  kiv::TAtiny2313x form2313;
  for (const auto &[name, caption] : mega) EXPECT_EQ(megaForm.GetControl(name).caption, caption) << name;
  EXPECT_EQ(megaForm.GetControl("Edit1").label, "Addr of RC");
  EXPECT_EQ(megaForm.GetControl("ComboBox1").label, "Freqency");
  for (kiv::AvrParallelForm *f : {static_cast<kiv::AvrParallelForm *>(&form48), static_cast<kiv::AvrParallelForm *>(&form2313)}) {
    for (const auto &[name, caption] : ext) EXPECT_EQ(f->GetControl(name).caption, caption) << name;
    EXPECT_EQ(f->GetControl("Edit1").label, "RC Address");
    EXPECT_EQ(f->GetControl("ComboBox1").label, "Frequncy");
  }
  EXPECT_EQ(form48.GetControl("GroupBox4").caption, "Fuse(Checked=0)");
  EXPECT_EQ(form2313.GetControl("GroupBox4").caption, "Ext Fuse(Checked=0)");
  // The lock writes end at "OK!".
  Insert(std::make_unique<sim::AvrParallel>("ATmega8"));
  Select(megaForm, 1, "pkg=28");
  ASSERT_TRUE(megaForm.Click("Secrity"));
  EXPECT_EQ(megaForm.Message(), "OK!");
  sim->RemoveChip();
  Insert(std::make_unique<sim::AvrParallel>("ATmega48"));
  Select(form48, 1, "pkg=28");
  ASSERT_TRUE(form48.Click("Secrity"));
  EXPECT_EQ(form48.Message(), "OK!");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  kiv::SetEdition(kiv::Edition::Chinese);
}

// A line with the PLCC44 adapter on a 40-pin model: the set-up refuses it,
// and every operation and the auto then fail with the refusal's text,
// sending nothing to the socket and counting no chip.
TEST_F(ParallelFormTest, RefusedAdapterFailsEveryOperation) {
  UseModel(4160);
  Insert(std::make_unique<sim::AvrParallel>("ATmega32"));
  kiv::TAtmegax form;
  Select(form, 3, "pkg=50");
  const std::string refusal = "此编程器不支持PLCC44适配器!";
  EXPECT_EQ(form.Message(), refusal);
  sim->ClearLogs();
  for (const char *op : {"Read1", "Erase", "Blank", "Write", "Verify", "RdData", "WrData", "ReadFuse", "WtFuse",
                         "Secrity", "Button2", "RdCalibrate", "Button1"}) {
    kiv::ErrorFlag = 0;
    form.SetMessage("");
    ASSERT_TRUE(form.Click(op));
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    EXPECT_EQ(form.Message(), refusal) << op;
  }
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(sim->Socket().vccPin, 0);
  EXPECT_EQ(sim->Socket().vppPins, 0u);
}

// The lock modes of the part: in mode 2 (LB1) the fuses are held, and the
// fuse write says so instead of "FUSE OK!"; reads still answer.  In mode 3
// (LB1 and LB2) verify fails and a read answers no flash.
TEST_F(AtmegaTest, LockModesHoldFusesAndHideTheFlash) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega8"));
  Select(form, 1, "pkg=28");
  const auto image = RandomImage(0x2000, 5);
  ToBuffer(image);
  ASSERT_TRUE(form.Click("Write"));
  ASSERT_EQ(kiv::ErrorFlag, 0) << form.Message();
  form.SetChecked("CheckBox17", true);  // LB1
  ASSERT_TRUE(form.Click("Secrity"));
  ASSERT_EQ(chip.LockBits(), 0xFE);

  form.SetChecked("CheckBox2", true);  // CKSEL1 alone programmed: fuse low fd
  ASSERT_TRUE(form.Click("WtFuse"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "Fuse校对出错! 写fd 读e1");
  EXPECT_EQ(chip.FuseByte(0), 0xE1);
  std::memset(DataBuffer, 0, 0x2000);
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

  form.SetChecked("CheckBox18", true);  // LB2: mode 3
  ASSERT_TRUE(form.Click("Secrity"));
  ASSERT_EQ(chip.LockBits(), 0xFC);
  ToBuffer(image);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  std::memset(DataBuffer, 0x5A, 0x2000);
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 0x2000, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(chip.Contents(), image);  // the cells themselves are kept
}

// What the page-part model refuses: an entry without the XTAL1 pulses, and
// a fuse write whose supplies go before RDY/BSY rises.
TEST_F(AtmegaTest, ModelRefusals) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega8"));
  Select(form, 1, "pkg=28");
  kiv::AvrDeviceRow row = form.Row();
  kiv::AvrPartProfile profile;
  kiv::AvrBusDriver bus(row, profile);
  using S = kiv::AvrEntryStep;
  // No XTAL1 pulses before the 12 V: no programming mode, nothing written.
  ASSERT_EQ(bus.EnterProgramming({S::Gnd, S::Vcc, S::EntryLines, S::PageLines, S::WaitShort, S::Vpp,
                                  S::EngineStep, S::Wait100ms, S::Flush}),
            kiv::AvrPowerUp::Ok);
  bus.WriteFuseLowHigh(0x00, 0x00);
  kiv::FlushCommands();
  kiv::AvrBusDriver::PinsOff();
  EXPECT_EQ(chip.FuseByte(0), 0xE1);
  // A fuse write cut short by the power-off (the 2 ms wait of the text
  // against tWLRH 4.5 ms) is lost.
  profile.flashByteWaits = 2;
  kiv::AvrBusDriver shortBus(row, profile);
  ASSERT_EQ(shortBus.EnterProgramming({S::Gnd, S::Vcc, S::EntryLines, S::PageLines, S::XtalPulses, S::WaitShort,
                                       S::Vpp, S::EngineStep, S::Wait100ms, S::Flush}),
            kiv::AvrPowerUp::Ok);
  shortBus.WriteLock(0x3E);
  kiv::AvrBusDriver::PinsOff();
  kiv::Ep3->ReleaseLeads();  // driven by hand: let go as an operation's end would

  EXPECT_EQ(chip.LockBits(), 0xFF);
  EXPECT_EQ(chip.InterruptedWrites(), 1);
}

}  // namespace

namespace {

// Changing forms leaves nothing of the last chip's supplies behind: after
// the DIP28 ATmega8 form, the DIP20 ATtiny2313 form programs its chip with
// no supply or ground on a pin the ATtiny2313 drives.
TEST_F(AtmegaTest, Dip20FormAfterDip28FormLeavesNoOldSupplies) {
  Insert(std::make_unique<sim::AvrParallel>("ATmega8"));
  Select(form, 1, "pkg=28");
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), "ID: 1e,93,07");
  sim->RemoveChip();

  auto &tiny = Insert(std::make_unique<sim::AvrParallel>("ATtiny2313"));
  kiv::TAtiny2313x t2313;
  Select(t2313, 1);
  ASSERT_EQ(kiv::ErrorFlag, 0) << t2313.Message();
  const auto image = RandomImage(0x880, 7);
  ToBuffer(image);
  ASSERT_TRUE(t2313.Click("Write"));
  ASSERT_TRUE(t2313.Click("Button2"));
  EXPECT_EQ(t2313.Message(), "ID: 1e,91,0a");
  EXPECT_EQ(tiny.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x800));
}

}  // namespace
