// The ATmega161/162/163 forms end to end through the simulated programmer
// and the page-part models: pages, EEPROM bytes (ATmega162: pages of four),
// the fuse layouts of each form, the ATmega162's configuration grid and its
// ".c48" file, and the verify voltage of the ATmega163 form.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

#include "devices/mcu-avr/At90sPins.h"
#include "devices/mcu-avr/Atmega.h"
#include "platform/Edition.h"
#include "shell/Dispatcher.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

using kiv::DataBuffer;

namespace {

struct FamilyCase {
  const char *name;
  std::function<std::unique_ptr<kiv::AvrParallelForm>()> make;
  int variant;
  const char *params;
  const char *chip;
  int flash, eeprom;
  const char *idButton;
  std::function<void(kiv::AvrParallelForm &)> tick;  // CKSEL0 and LB1 programmed
  uint8_t fuse0, fuse1, fuse2, lock;                 // the chip afterwards
  const char *fuseText;
  const char *signature;
};

template <class F>
std::function<std::unique_ptr<kiv::AvrParallelForm>()> Make() {
  return [] { return std::make_unique<F>(); };
}

// Lock mode 3 would hide flash and EEPROM from the read-back: LB2 is left
// unprogrammed on the forms that start with it ticked.
void LeaveReadable(kiv::AvrParallelForm &f) {
  if (f.HasControl("CheckBox18")) f.SetChecked("CheckBox18", false);
}

void TickBoxes(kiv::AvrParallelForm &f) {
  f.SetChecked("CheckBox1", true);
  f.SetChecked("CheckBox17", true);
  LeaveReadable(f);
}

// A fresh grid programs LB1, LB2, BLB01 and BLB02; CKSEL0 is clicked, and
// LB2 clicked back to unprogrammed.
void ClickGrid(kiv::AvrParallelForm &f) {
  ASSERT_TRUE(f.ClickCell("StringGrid1", 1, 0));
  ASSERT_TRUE(f.ClickCell("StringGrid1", 1, 25));
}

const FamilyCase kCases[] = {
    {"ATmega161", Make<kiv::TAtmega161x>(), 1, "", "ATmega161", 0x4000, 0x200, "ReadID", TickBoxes, 0xFE, 0xFF,
     0xFF, 0xFE, "Fuse=fe,Lock=fe", "ID: 1e,94,01"},
    {"ATmega162", Make<kiv::TAtmega162x>(), 2, "", "ATmega162", 0x4000, 0x200, "ReadID", ClickGrid, 0xFE, 0xFF,
     0xFF, 0xF2, "Fuse low=fe,Fuse Hi=ff,Lock=f2,Ext Fuse=ff", "ID: 1e,94,04"},
    {"ATmega163", Make<kiv::TAtmega163x>(), 3, "", "ATmega163", 0x4000, 0x200, "Button2", TickBoxes, 0xFE, 0xFF,
     0xFF, 0xFE, "Fuse low=fe,Fuse Hi=ff,Lock=fe", "ID: 1e,94,02"},
    // The parts whose 12 V must follow VCC within 20-60 us.
    {"ATmega48", Make<kiv::TAtmega48x>(), 1, "pkg=28", "ATmega48", 0x1000, 0x100, "Button2", TickBoxes, 0xFE,
     0xFF, 0xFF, 0xFE, "Fuse low=fe,Fuse Hi=ff,Fuse Ext=ff,Lock=fe", "ID: 1e,92,05"},
    {"ATmega168", Make<kiv::TAtmega48x>(), 3, "pkg=28", "ATmega168", 0x4000, 0x200, "Button2", TickBoxes, 0xFE,
     0xFF, 0xFF, 0xFE, "Fuse low=fe,Fuse Hi=ff,Fuse Ext=ff,Lock=fe", "ID: 1e,94,06"},
    // LB1 and LB2 start ticked on this form.
    {"ATtiny2313", Make<kiv::TAtiny2313x>(), 1, "", "ATtiny2313", 0x800, 0x80, "Button2", TickBoxes, 0xFE, 0xFF,
     0xFF, 0xFE, "Fuse low=fe,Fuse Hi=ff,Fuse Ext=ff,Lock=fe", "ID: 1e,91,0a"},
};

class Atmega161FamilyTest : public ParallelFormTest, public ::testing::WithParamInterface<FamilyCase> {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    form = GetParam().make();
  }
  std::unique_ptr<kiv::AvrParallelForm> form;
};

// Image -> auto -> flash, EEPROM, fuses and lock as asked; read back into a
// cleared buffer; signature; a flipped byte fails verify, a programmed cell
// the blank check.
TEST_P(Atmega161FamilyTest, AutoProgramsEverythingAndReadsItBack) {
  const FamilyCase &c = GetParam();
  auto &chip = Insert(std::make_unique<sim::AvrParallel>(c.chip));
  chip.SetContents(RandomImage(size_t(c.flash), 3));  // the erase must clear it
  Select(*form, c.variant, c.params);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  EXPECT_EQ(shell.EndAddress(), uint32_t(c.flash + c.eeprom - 1));
  const auto image = RandomImage(size_t(c.flash + c.eeprom), 9);
  ToBuffer(image);
  c.tick(*form);
  if (form->HasControl("CheckBoxCalibrate")) form->SetChecked("CheckBoxCalibrate", false);

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + c.flash));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + c.flash, image.end()));
  EXPECT_EQ(chip.FuseByte(0), c.fuse0);
  EXPECT_EQ(chip.FuseByte(1), c.fuse1);
  EXPECT_EQ(chip.FuseByte(2), c.fuse2);
  EXPECT_EQ(chip.LockBits(), c.lock);
  EXPECT_EQ(chip.LostCommands(), 0);
  EXPECT_EQ(chip.InterruptedWrites(), 0);
  EXPECT_EQ(chip.RefusedPulses(), 0);

  std::memset(DataBuffer, 0, size_t(c.flash + c.eeprom));
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), c.fuseText);
  ASSERT_TRUE(form->Click(c.idButton));
  EXPECT_EQ(form->Message(), c.signature);

  DataBuffer[c.flash / 2 + 0x45] ^= 0x10;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "校对出错！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "器件不空!");
}

INSTANTIATE_TEST_SUITE_P(Forms, Atmega161FamilyTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

class Atmega162GridTest : public ParallelFormTest {
 protected:
  // A folder of this process's own: CTest runs the grid's tests side by side,
  // and each one's set-up clears its folder.
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("avr162-" + std::to_string(::getpid()));
  void SetUp() override {
    ParallelFormTest::SetUp();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    shell.fileName = (dir / "fw.hex").string();
  }
  static std::vector<std::string> Values(const kiv::DeviceForm &f) {
    std::vector<std::string> v;
    for (int r = 0; r < 32; ++r) v.push_back(f.Cell("StringGrid1", 1, r));
    return v;
  }
};

// Two clicks restore a cell; the grid goes to the ".c48" file at close and
// comes back in the next form; another form's file is ignored.
TEST_F(Atmega162GridTest, SideFileRoundTripAndForeignFile) {
  std::vector<std::string> saved;
  {
    kiv::TAtmega162x form;
    EXPECT_EQ(form.Cell("StringGrid1", 1, 24), "0");
    EXPECT_EQ(form.Cell("StringGrid1", 1, 28), "1");
    EXPECT_EQ(form.Cell("StringGrid1", 0, 17), "BODLEVER0");
    form.ClickCell("StringGrid1", 1, 13);
    form.ClickCell("StringGrid1", 1, 5);
    form.ClickCell("StringGrid1", 1, 5);
    EXPECT_EQ(form.Cell("StringGrid1", 1, 5), "1");
    EXPECT_EQ(form.Cell("StringGrid1", 1, 13), "0");
    saved = Values(form);
    form.OnClose();
  }
  EXPECT_EQ(Values(kiv::TAtmega162x()), saved);
  {
    std::ofstream out(dir / "fw.c48", std::ios::binary);
    out << "Atmega161x\r\n" << std::string(32, '\0');
  }
  kiv::TAtmega162x fresh;
  EXPECT_EQ(fresh.Cell("StringGrid1", 1, 13), "1");
  EXPECT_EQ(fresh.Cell("StringGrid1", 1, 24), "0");
}

// A data file named "*.c48" is the user's, not the grid's: the form reads
// no grid from it and its close leaves it as it was (it was replaced by the
// grid); the grid's own file under another data name still round-trips.
TEST_F(Atmega162GridTest, DataFileNamedC48IsNeverTheGridsFile) {
  const std::filesystem::path data = dir / "fw.c48";
  const std::string bytes = std::string("Atmega162x\r\n") + std::string(32, '\0') + "user data\x1A\xFF";
  { std::ofstream(data, std::ios::binary) << bytes; }
  shell.fileName = data.string();
  {
    kiv::TAtmega162x form;
    EXPECT_EQ(form.Cell("StringGrid1", 1, 13), "1") << "a grid read from the data file";
    form.ClickCell("StringGrid1", 1, 13);
    form.OnClose();
  }
  std::ifstream in(data, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "a file beside the data file";
}

// Without LB1 and LB2 the lock write warns and still writes.
TEST_F(Atmega162GridTest, LockWithoutLockModeWarnsAndWrites) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega162"));
  kiv::TAtmega162x form;
  Select(form, 2);
  form.ClickCell("StringGrid1", 1, 24);
  form.ClickCell("StringGrid1", 1, 25);
  ASSERT_TRUE(form.Click("Secrity"));
  EXPECT_EQ(messages.LastMessage(), "没有配置加密方式！");
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(chip.LockBits(), 0xF3);
}

// The verify runs at the voltage its item gives ("4.2V": 4.4 V) and leaves
// VCC at 5 V; the ATmega163's programming mode needs 4.5 V at least, so a
// verify at 4.4 V reads nothing that matches.
TEST_F(ParallelFormTest, Atmega163VerifyVoltage) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega163"));
  kiv::TAtmega163x form;
  Select(form, 3);
  const auto image = RandomImage(0x4000, 2);
  chip.SetContents(image);
  ToBuffer(image);
  std::memset(DataBuffer + 0x4000, 0xFF, 0x200);  // the verify compares the (blank) EEPROM too
  form.SetText("VeriyVolt", "校对电压4.2V");
  sim->SetLogging(true);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "校对出错！");
  std::vector<std::string> levels;
  for (const std::string &t : sim->CommandTexts())
    if (t.rfind("SysSetVcc", 0) == 0) levels.push_back(t);
  EXPECT_NE(std::find(levels.begin(), levels.end(), "SysSetVcc 44"), levels.end());
  sim->SetLogging(false);
  form.SetText("VeriyVolt", "校对电压5.0V");
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确!");
  form.SetText("VeriyVolt", "校对电压4.2V");
  form.Click("Verify");
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
}

// A cell that is not blank leaves the bar (and the address box) at its
// block, where the read loop put it.
TEST_F(ParallelFormTest, Atmega163BlankFailureLeavesTheBarAtItsBlock) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega163"));
  kiv::TAtmega163x form;
  Select(form, 3);
  std::vector<uint8_t> flash(0x4000, 0xFF);
  flash[0x1234] = 0xFE;
  chip.SetContents(flash);
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "器件不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Progress(), 0x1200);
  EXPECT_EQ(form.Text("Edit6"), "1200");
}

// What the window parts refuse: the 12 V long after VCC (the entry of the
// other page forms) programs nothing; a missing or other "pkg=" is refused
// before anything is sent; the ATtiny2313's lock needs LB1 or LB2.
TEST_F(ParallelFormTest, WindowPartsRefusals) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega88"));
  kiv::TAtmega48x form;
  for (const char *params : {"", "pkg=40"}) {
    Select(form, 2, params);
    EXPECT_EQ(kiv::ErrorFlag, 1) << params;
  }
  Select(form, 2, "pkg=28");
  EXPECT_EQ(form.GetControl("CheckBox25").caption, "BOOTRST");
  kiv::AvrDeviceRow row = form.Row();
  kiv::AvrPartProfile profile;
  profile.flashByteWaits = 5;  // past tWLRH
  kiv::AvrBusDriver bus(row, profile);
  using S = kiv::AvrEntryStep;
  ASSERT_EQ(bus.EnterProgramming({S::Gnd, S::Vcc, S::EntryLines, S::PageLines, S::XtalPulses, S::WaitShort, S::Vpp,
                                  S::EngineStep, S::Wait100ms, S::Flush}),
            kiv::AvrPowerUp::Ok);
  bus.WriteFuseByte(0, 0x00);
  kiv::FlushCommands();
  kiv::AvrBusDriver::PinsOff();
  EXPECT_EQ(chip.FuseByte(0), 0x62);
  // The same write after the entry within the window.
  ASSERT_EQ(bus.EnterProgramming({S::Gnd, S::EntryLines, S::PageLines, S::VccThenVppSoon, S::EngineStep,
                                  S::Wait1ms, S::Flush}),
            kiv::AvrPowerUp::Ok);
  bus.WriteFuseByte(0, 0x00);
  kiv::FlushCommands();
  kiv::AvrBusDriver::PinsOff();
  EXPECT_EQ(chip.FuseByte(0), 0x00);
  Select(form, 1, "pkg=28");
  EXPECT_EQ(form.GetControl("CheckBox25").caption, "SELFPRGEN");
}

// Each page form's device-name and address boxes, by their names.
TEST_F(ParallelFormTest, PageFormNameAndAddressBoxes) {
  struct Case {
    std::function<std::unique_ptr<kiv::AvrParallelForm>()> make;
    const char *typeBox, *addressBox;  // "" none
    int variant = 1;                   // the form's own row
  } cases[] = {
      {Make<kiv::TAtmegax>(), "Edit7", "Edit6"},      {Make<kiv::TAtmega161x>(), "TypeNum", "Edit6"},
      {Make<kiv::TAtmega162x>(), "", "Edit6", 2},     {Make<kiv::TAtmega163x>(), "TypeNum", "Edit6", 3},
      {Make<kiv::TAtmega48x>(), "Edit7", ""},         {Make<kiv::TAtiny2313x>(), "Edit7", ""},
  };
  for (const auto &c : cases) {
    auto form = c.make();
    SCOPED_TRACE(form->FormClass());
    for (const char *box : {"Edit7", "TypeNum"})
      EXPECT_EQ(form->HasControl(box), std::string(c.typeBox) == box) << box;
    EXPECT_EQ(form->HasControl("Edit6"), *c.addressBox != 0);
    Select(*form, c.variant, "pkg=28");
    if (*c.typeBox) {
      EXPECT_EQ(form->Text(c.typeBox), "device");
    }
  }
}

// The 100 ms pauses of each form's fuse write: the ATmega48 after the low
// and the high byte, the ATtiny2313 before the writes too, the ATmega162
// after the extended byte alone; every byte as written.
TEST_F(ParallelFormTest, FuseWritePauses) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<kiv::AvrParallelForm>()> make;
    int variant;
    const char *params, *chip;
    size_t pauses;
  } cases[] = {
      {"ATmega48", Make<kiv::TAtmega48x>(), 1, "pkg=28", "ATmega48", 2},
      {"ATtiny2313", Make<kiv::TAtiny2313x>(), 1, "", "ATtiny2313", 3},
      {"ATmega162", Make<kiv::TAtmega162x>(), 2, "", "ATmega162", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto &chip = Insert(std::make_unique<sim::AvrParallel>(c.chip));
    auto form = c.make();
    Select(*form, c.variant, c.params);
    if (form->HasControl("CheckBox1")) form->SetChecked("CheckBox1", true);
    else ASSERT_TRUE(form->ClickCell("StringGrid1", 1, 0));
    sim->SetLogging(true);
    const size_t from = sim->CommandTexts().size();
    ASSERT_TRUE(form->Click("WtFuse"));
    const auto texts = sim->CommandTexts();
    EXPECT_EQ(size_t(std::count(texts.begin() + std::ptrdiff_t(from), texts.end(), "CmdWait100ms")), c.pauses);
    sim->SetLogging(false);
    EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
    EXPECT_EQ(chip.FuseByte(0) & 1, 0);
    sim->RemoveChip();
  }
}

TEST_F(ParallelFormTest, Attiny2313LockGuardAndCalibration) {
  auto &tiny = Insert(std::make_unique<sim::AvrParallel>("ATtiny2313"));
  kiv::TAtiny2313x t2313;
  Select(t2313, 1);
  t2313.SetChecked("CheckBox17", false);
  t2313.SetChecked("CheckBox18", false);
  sim->ClearLogs();
  ASSERT_TRUE(t2313.Click("Secrity"));
  EXPECT_EQ(messages.LastMessage(), "请先预设置LB0,LB1");
  EXPECT_EQ(tiny.LockBits(), 0xFF);
  // The refusal fails the lock step, the auto's last: no chip counted.
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ToBuffer(RandomImage(0x880, 3));
  ASSERT_TRUE(t2313.Click("Button1"));
  EXPECT_EQ(t2313.Message(), "请先预设置LB0,LB1");
  EXPECT_EQ(shell.goodChips, 0);
  t2313.SetChecked("CheckBox17", true);
  ASSERT_TRUE(t2313.Click("Secrity"));
  EXPECT_EQ(tiny.LockBits(), 0xFE);
  EXPECT_EQ(t2313.Message(), "OK!");
  // Calibration byte 1 (8 MHz) into the last flash byte.
  t2313.SetText("ComboBox1", "8MH");
  ASSERT_TRUE(t2313.Click("RdCalibrate"));
  EXPECT_EQ(t2313.Message(), "Calibration(8MH): b1");
  EXPECT_EQ(DataBuffer[0x7FF], 0xB1);
}

}  // namespace

#include "devices/mcu-avr/At90s8515.h"
#include "shell/HexFile.h"

namespace atmega161_form_test {

namespace {

// The ATtiny28 fuse byte holds its five boxes and nothing else: none ticked
// is 1Fh, all five 00h (no bit from a sixth box the form does not show).
TEST(Attiny28Fuses, FiveBoxesMakeTheByte) {
  kiv::TAtiny28x form;
  EXPECT_EQ(form.FuseByte(), 0x1F);
  for (int k = 1; k <= 5; ++k) form.SetChecked("CheckBox" + std::to_string(k), true);
  EXPECT_EQ(form.FuseByte(), 0x00);
}

// The ATtiny28 form: an assembled image, the calibration byte at Edit1
// (the last flash byte by default) programmed with it, the five fuse bits,
// lock bit 1, signature; the verify voltage of its box, VCC back at 5 V.
TEST_F(ParallelFormTest, Attiny28AutoCalibrationFusesAndVerifyVoltage) {
  std::ifstream in(std::string(KIVDEX_AVR_FIXTURES) + "/blink-attiny28.hex", std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kiv::HexImage hex;
  ASSERT_TRUE(kiv::ReadHex(file, 0, 0x800, hex).Ok());
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATtiny28"));
  chip.SetContents(RandomImage(0x800, 3));
  kiv::TAtiny28x form;
  Select(form, 1);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form.Message();
  EXPECT_FALSE(form.HasControl("RdData"));
  EXPECT_EQ(shell.EndAddress(), 0x7FFu);
  EXPECT_EQ(form.Text("Edit1"), "07ff");
  std::memset(DataBuffer, 0xFF, 0x800);
  kiv::CommitHex(hex, DataBuffer, 0x800);
  form.SetChecked("CheckBox5", true);  // INTCAP
  form.SetItemIndex("RadioGroup1", 1);  // lock bit 1

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(shell.goodChips, 1);
  std::vector<uint8_t> expected(DataBuffer, DataBuffer + 0x800);
  EXPECT_EQ(expected[0x7FF], 0x9C);
  EXPECT_EQ(expected[0], 0x0F);
  EXPECT_EQ(chip.Contents(), expected);
  EXPECT_EQ(chip.Fuses(), 0xEF);
  EXPECT_EQ(chip.LockBits() & 0x06, 0x04);
  EXPECT_EQ(chip.ShortPulses(), 0);
  EXPECT_EQ(chip.LostCommands(), 0);
  ASSERT_TRUE(form.Click("ReadFuse"));
  EXPECT_EQ(form.Message(), "Fuse=ef");
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), "ID: 1e,91,07");

  form.SetText("VeriyVolt", "校对电压2.5V");
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "校对出错！");
  form.SetText("VeriyVolt", "校对电压5.0V");
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确!");
  form.SetText("Edit1", "0");
  ASSERT_TRUE(form.Click("RdCalibrate"));
  EXPECT_EQ(form.Message(), "校准地址不能等于0");
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

// A fuse read that cannot power the chip up shows no value and leaves the
// boxes as they were; a read that can ends with both pins off.
TEST_F(ParallelFormTest, Attiny28FuseReadFailsCleanlyAndEndsWithThePinsOff) {
  kiv::TAtiny28x form;
  Select(form, 1);
  form.SetChecked("CheckBox2", true);
  ui.checkPinContact = true;  // an empty socket fails the contact check
  ASSERT_TRUE(form.Click("ReadFuse"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_NE(form.Message(), "Fuse=01");
  EXPECT_TRUE(form.Checked("CheckBox2"));
  EXPECT_FALSE(form.Checked("CheckBox3"));

  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATtiny28"));
  sim->SetLogging(true);
  ASSERT_TRUE(form.Click("ReadFuse"));
  EXPECT_EQ(form.Message(), kiv::Format("Fuse=%02x", chip.Fuses()));
  EXPECT_FALSE(form.Checked("CheckBox2"));
  std::vector<std::string> pins;
  for (const std::string &t : sim->CommandTexts())
    if (t.rfind("SysSelectV", 0) == 0) pins.push_back(t);
  ASSERT_GE(pins.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(pins.end() - 2, pins.end()),
            (std::vector<std::string>{"SysSelectVppPin 0", "SysSelectVccPin 0"}));
  sim->SetLogging(false);
}

// The ATtiny26 parallel form (Chinese edition), on the model's assumed
// signal mapping, seated with pin 1 on socket pin 10.
class Attiny26ParTest : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    chip = &Insert(std::make_unique<sim::AvrParallel>("ATtiny26", sim::AvrPackage::ParallelSeat));
    Select(form, 1);
    ASSERT_EQ(kiv::ErrorFlag, 0) << form.Message();
  }
  sim::AvrParallel *chip = nullptr;
  kiv::TAtiny26par form;
};

TEST_F(Attiny26ParTest, TheChineseFormItsSeatAndTexts) {
  EXPECT_EQ(form.Caption(), "Atiny26 Parallel");
  EXPECT_EQ(form.GetControl("ReadFuse").caption, "读Fuse ");
  EXPECT_EQ(form.GetControl("RdCalibrate").caption, "读RC校准");
  EXPECT_FALSE(form.HasControl("RdData"));
  EXPECT_TRUE(form.Checked("CheckBoxCalibrate"));
  EXPECT_EQ(form.Text("Edit1"), "07ff");
  EXPECT_EQ(shell.EndAddress(), 0x7FFu);
  // 12 V on RESET (pin 10), VCC on pin 5: the row's mended pins.
  const auto row = kiv::TAtiny26par::DeviceTable()[1];
  EXPECT_EQ(row.VppPin, 19);
  EXPECT_EQ(row.VccPin, 14);
  EXPECT_EQ(row.GndPin, 15);
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), "ID: 1e,91,09");
  form.SetText("Edit1", "0100");
  ASSERT_TRUE(form.Click("RdCalibrate"));
  EXPECT_EQ(form.Message(), "Calibration: a8");
  EXPECT_EQ(DataBuffer[0x100], 0xA8);
}

// Auto: the calibration byte (byte 0, 1 MHz) lands at Edit1's address, the
// erase and blank check pass, the flash goes in through the 16-word page
// buffer, the verify passes, the fuse byte and lock mode 2 (lock bit 1
// alone, the ATtiny26's bit 0) are written: "正常结束", the chip holds the
// image, and it still reads back.
TEST_F(Attiny26ParTest, AutoProgramsTheFlashInPages) {
  chip->SetContents(RandomImage(0x800, 5));
  ToBuffer(RandomImage(0x800, 6));
  form.SetChecked("CheckBox1", true);   // CKSEL0
  form.SetItemIndex("RadioGroup1", 1);  // no further writing
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(DataBuffer[0x7FF], 0xA8);
  const std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x800);
  EXPECT_EQ(chip->Contents(), image);
  EXPECT_EQ(chip->FuseByte(0), 0xFE);
  EXPECT_EQ(chip->LockBits() & 0x03, 0x02);
  EXPECT_EQ(chip->RefusedPulses(), 0);
  EXPECT_EQ(chip->InterruptedWrites(), 0);
  EXPECT_EQ(chip->LostCommands(), 0);
  std::memset(DataBuffer, 0, 0x800);
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + 0x800), image);
  // Lock mode 2: the flash takes no further page.
  ToBuffer(RandomImage(0x800, 7));
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(chip->Contents(), image);

  form.SetText("Edit1", "");
  ASSERT_TRUE(form.Click("RdCalibrate"));
  EXPECT_EQ(form.Message(), "校准地址不能等于0");
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

// Five fuse bits: ticked = programmed; the hidden bits 5-7 stay
// unprogrammed.  The write waits out tWLRH (up to 4.5 ms) at either speed.
TEST_F(Attiny26ParTest, FiveFuseBits) {
  form.SetChecked("CheckBox1", true);  // CKSEL0
  form.SetChecked("CheckBox5", true);  // bit 4
  ASSERT_TRUE(form.Click("WtFuse"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(chip->FuseByte(0), 0xEE);
  form.SetChecked("CheckBox5", false);
  form.SetText("Speed", "慢速写");
  ASSERT_TRUE(form.Click("WtFuse"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(chip->FuseByte(0), 0xFE);
  EXPECT_EQ(chip->InterruptedWrites(), 0);
  EXPECT_EQ(chip->FuseByte(1), 0xF7);  // the high byte untouched
  for (int k = 1; k <= 5; ++k) form.SetChecked("CheckBox" + std::to_string(k), true);
  EXPECT_EQ(form.FuseByte(), 0xE0);
}

// Verify runs at the chosen supply and puts VCC back at 5 V after it; a
// flipped byte is caught.
TEST_F(Attiny26ParTest, VerifyAtTheChosenSupplyAndAFlippedByte) {
  const auto image = RandomImage(0x800, 8);
  chip->SetContents(image);
  ToBuffer(image);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确!");
  DataBuffer[0x123] ^= 0x04;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "校对出错！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  DataBuffer[0x123] ^= 0x04;

  form.SetText("VeriyVolt", "校对电压2.5V");
  // The same image fails at 2.5 V: the verify ran at the chosen supply,
  // below the part's 4.5 V programming range.
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "校对出错！");
  form.SetText("VeriyVolt", "校对电压5.0V");
  EXPECT_EQ(form.RecordedVcc(), 5000);  // put back after the verify
  std::memset(DataBuffer, 0, 0x800);
  ASSERT_TRUE(form.Click("Read1"));  // at 5 V: the part answers
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + 0x800), image);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确!");
}

// The English ATtiny28 form: the calibration button, but no calibration step
// in the auto sequence (the byte at 7FFH is the buffer's).
// Two chips on one form, mass production in the English edition: each
// chip keeps its own calibration byte (the first chip's, read with the
// button, is never written onto the second).
TEST_F(ParallelFormTest, Attiny28EnglishAutoKeepsEachChipsCalibration) {
  kiv::SetEdition(kiv::Edition::English);
  sim::AvrParallelType second = *sim::FindAvrParallelType("ATtiny28");
  second.calibration[0] = 0x77;
  auto &a = Insert(std::make_unique<sim::AvrParallel>("ATtiny28"));
  kiv::TAtiny28x form;
  Select(form, 1);
  EXPECT_TRUE(form.HasControl("CheckBoxCalibrate"));
  const std::vector<uint8_t> image = RandomImage(0x800, 8);
  ToBuffer(image);
  ASSERT_TRUE(form.Click("RdCalibrate"));
  EXPECT_EQ(kiv::DataBuffer[0x7FF], 0x9C);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(kiv::ErrorFlag, 0) << form.Message();
  EXPECT_EQ(a.Contents()[0x7FF], 0x9C);
  EXPECT_TRUE(std::equal(image.begin(), image.end() - 1, a.Contents().begin()));
  sim->RemoveChip();
  auto &b = Insert(std::make_unique<sim::AvrParallel>(second));
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(kiv::ErrorFlag, 0) << form.Message();
  EXPECT_EQ(b.Contents()[0x7FF], 0x77);
  EXPECT_TRUE(std::equal(image.begin(), image.end() - 1, b.Contents().begin()));
  kiv::SetEdition(kiv::Edition::Chinese);
}

}  // namespace

namespace {

// The ATmega161 in its PLCC44 on the adapter of a 48-pin model: a "*P44"
// title takes the AT90S8515 PLCC44 design and pins.
TEST_F(ParallelFormTest, Atmega161Plcc44ProgramsThroughTheAdapter) {
  UseModel(4580);
  kiv::TAtmega161x form;
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega161", sim::AvrPackage::Plcc44));
  kiv::DeviceVariant = 1;
  kiv::DeviceParams = "";
  kiv::DeviceTitle = "ATMEL:ATMEGA161 *P44";
  form.SetupDevice();
  ASSERT_EQ(kiv::ErrorFlag, 0) << form.Message();
  const auto image = RandomImage(0x4200, 7);
  ToBuffer(image);
  ui.checkPinContact = true;
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x4000));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x4000, image.end()));
}

}  // namespace

}  // namespace atmega161_form_test

namespace {

// The ATmega161 and ATmega162 forms drive the AT90S8515 leads: their line
// check and set-up refuse the ATmega163 row (a turned DIP40), which they
// would power on leads that are not its supplies; the ATmega163 form
// serves it.
TEST_F(ParallelFormTest, Atmega163RowOnlyInItsOwnForm) {
  const struct {
    const char *line;
    bool good;
  } lines[] = {{"ATMEGA161 1", true}, {"ATMEGA161 3", false}, {"ATMEGA162 2", true},
               {"ATMEGA162 3", false}, {"ATMEGA163 3", true}};
  for (const auto &l : lines) EXPECT_EQ(kiv::CheckDeviceLine(l.line).empty(), l.good) << l.line;
  Insert(std::make_unique<sim::AvrParallel>("ATmega163"));
  for (const auto &make : {Make<kiv::TAtmega161x>(), Make<kiv::TAtmega162x>()}) {
    auto form = make();
    Select(*form, 3);
    EXPECT_EQ(form->Message(), "型号错误: 3");
    for (const char *op : {"ReadID", "Button1"}) {
      ASSERT_TRUE(form->Click(op));
      EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    }
  }
  EXPECT_EQ(shell.goodChips, 0);
  kiv::TAtmega163x form;
  Select(form, 3);
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), "ID: 1e,94,02");
}

}  // namespace

namespace {

// Fuse and lock writes end in success only with the chip holding the bits
// asked for: the ATtiny26 under lock bit 1 takes no fuse write (its fuse
// byte stays E1h), and an ATmega8 whose lock bits are programmed cannot
// have them back by a lock write asking for none (only an erase clears
// them); nor can an ATtiny26, ATtiny28, AT90S2313 or AT90S8515 whose lock
// bit 2 is programmed by a write of lock bit 1 alone (on the AT90S parts
// the read shows lock bit 1 in bit 7, lock bit 2 in bit 6).  Each fails with
// the bytes written and read.
TEST_F(ParallelFormTest, FuseAndLockWritesFailWhenTheChipKeepsItsBits) {
  struct Case {
    const char *chip;
    sim::AvrPackage package;
    std::function<std::unique_ptr<kiv::AvrParallelForm>()> form;
    int variant;
    const char *params;
    uint8_t lock;         // the chip's lock bits before the write
    const char *button;
    const char *message;
    int lockItem = -1;  // RadioGroup1's item, or none
  };
  const Case cases[] = {
      {"ATtiny26", sim::AvrPackage::ParallelSeat, [] { return std::make_unique<kiv::TAtiny26par>(); }, 1, "", 0xFE, "WtFuse",
       "Fuse校对出错! 写fe 读e1"},
      {"ATmega8", sim::AvrPackage::Dip, [] { return std::make_unique<kiv::TAtmegax>(); }, 1, "pkg=28", 0xFC, "Secrity",
       "Fuse校对出错! 写3f 读3c"},
      {"ATtiny26", sim::AvrPackage::ParallelSeat, [] { return std::make_unique<kiv::TAtiny26par>(); }, 1, "", 0xFD,
       "Secrity", "Fuse校对出错! 写02 读00", 1},
      {"ATtiny28", sim::AvrPackage::Dip, [] { return std::make_unique<kiv::TAtiny28x>(); }, 1, "", 0xFB, "Secrity",
       "Fuse校对出错! 写04 读00", 1},
      {"AT90S2313", sim::AvrPackage::Dip, [] { return std::make_unique<kiv::TAT90sx>(); }, 2, "", 0xFB, "Secrity",
       "Fuse校对出错! 写40 读00", 1},
      {"AT90S8515", sim::AvrPackage::Dip, [] { return std::make_unique<kiv::TAt90s8515x>(); }, 2, "", 0xFB, "Secrity",
       "Fuse校对出错! 写40 读00", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chip);
    auto &chip = Insert(std::make_unique<sim::AvrParallel>(c.chip, c.package));
    auto form = c.form();
    kiv::ErrorFlag = 0;  // the case before failed
    Select(*form, c.variant, c.params);
    ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
    const uint8_t fuse = chip.FuseByte(0);
    chip.SetLockBits(c.lock);
    form->SetChecked("CheckBox1", true);  // CKSEL0 programmed
    if (c.lockItem >= 0) form->SetItemIndex("RadioGroup1", c.lockItem);
    ASSERT_TRUE(form->Click(c.button));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), c.message);
    EXPECT_EQ(chip.FuseByte(0), fuse);
    if (c.lockItem < 0) {
      EXPECT_EQ(chip.LockBits() & 0x3F, c.lock & 0x3F);
    } else {
      EXPECT_EQ(chip.LockBits() & ~c.lock & 0x3F, 0) << "a programmed lock bit erased";
    }
    sim->RemoveChip();
  }
}

// The verify compares the fuse and lock bytes the last fuse or lock write
// put on the chip as well as the code: a fuse bit changed behind the form's
// back after the write (another write, another chip) fails it.
TEST_F(ParallelFormTest, VerifyComparesTheFusesTheFormWrote) {
  struct Case {
    const char *chip;
    sim::AvrPackage package;
    std::function<std::unique_ptr<kiv::AvrParallelForm>()> form;
    int variant;
    const char *params;
  };
  const Case cases[] = {
      {"ATmega8", sim::AvrPackage::Dip, [] { return std::make_unique<kiv::TAtmegax>(); }, 1, "pkg=28"},
      {"ATtiny28", sim::AvrPackage::Dip, [] { return std::make_unique<kiv::TAtiny28x>(); }, 1, ""},
      {"AT90S2313", sim::AvrPackage::Dip, [] { return std::make_unique<kiv::TAT90sx>(); }, 2, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chip);
    auto &chip = Insert(std::make_unique<sim::AvrParallel>(c.chip, c.package));
    auto form = c.form();
    kiv::ErrorFlag = 0;
    Select(*form, c.variant, c.params);
    ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
    std::fill(kiv::DataBuffer, kiv::DataBuffer + 0x10000, 0xFF);
    form->SetChecked("CheckBox1", true);  // bit 0 programmed
    ASSERT_TRUE(form->Click("WtFuse"));
    ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
    chip.Cells(sim::AreaKind::Fuses)[0] |= 0x01u;  // bit 0 unprogrammed since
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), "校对出错！");
    sim->RemoveChip();
  }
}

}  // namespace
