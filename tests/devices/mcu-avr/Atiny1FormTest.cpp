// TAtiny1x end to end: form -> link -> simulated programmer -> "Atiny12" or
// "Atiny15" design (high-voltage serial frames) -> ATtiny11/12/15 chip
// model, and back.  The ATtiny12 image comes from avr-gcc
// (fixtures/make_fixtures.sh).
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "devices/mcu-avr/Atiny1.h"
#include "link/Commands.h"
#include "platform/Edition.h"
#include "shell/HexFile.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace atiny1_form_test {

using kiv::DataBuffer;

// The assembled ATtiny12 image (flash, EEPROM behind it), as the HEX loader
// reads it; a failure is recorded when it cannot be read.
kiv::HexImage Tiny12Hex() {
  std::ifstream in(std::string(KIVDEX_AVR_FIXTURES) + "/blink-attiny12.hex", std::ios::binary);
  EXPECT_TRUE(in);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kiv::HexImage hex;
  EXPECT_TRUE(kiv::ReadHex(file, 0, 0x440, hex).Ok());
  return hex;
}

class Atiny1FormTest : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    form = std::make_unique<kiv::TAtiny1x>();
  }
  sim::AvrParallel &InsertChip(const char *name) {
    return Insert(std::make_unique<sim::AvrParallel>(name, sim::AvrPackage::HvspSeat));
  }
  // Commands of the opcode the programmer executed since the last ClearLogs.
  int Count(uint8_t op) const {
    int n = 0;
    for (const auto &c : sim->Commands())
      if (!c.bytes.empty() && c.bytes[0] == op) ++n;
    return n;
  }
  std::unique_ptr<kiv::TAtiny1x> form;
};

// The assembled ATtiny12 image (flash, EEPROM behind it) -> auto: the
// calibration byte lands at the last flash byte and goes into the part with
// the flash; EEPROM, fuse byte and lock bits as the boxes ask; read back.
TEST_F(Atiny1FormTest, AutoProgramsTheAssembledTiny12Image) {
  const kiv::HexImage hex = Tiny12Hex();
  ASSERT_FALSE(HasFailure());
  auto &chip = InsertChip("ATtiny12");
  chip.SetContents(RandomImage(0x400, 3));  // the erase must clear it
  sim->SetLogging(true);
  Select(*form, 2);
  EXPECT_EQ(sim->LoadedDesign(), "Atiny12");
  EXPECT_EQ(form->Message(), "OK ");
  EXPECT_EQ(shell.EndAddress(), 0x43Fu);
  EXPECT_EQ(form->GetControl("Note").caption, "EEPROM地址：0400");
  EXPECT_EQ(form->Text("Edit1"), "03ff");
  std::memset(DataBuffer, 0xFF, 0x440);
  kiv::CommitHex(hex, DataBuffer, 0x440);
  std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x440);
  ASSERT_EQ(image[0x400], 0xA5);
  image[0x3FF] = 0x58;  // the part's calibration byte

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x400));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x400, image.end()));
  EXPECT_EQ(chip.Fuses(), 0xDF);  // SPIEN ticked at start
  EXPECT_EQ(chip.LockBits(), 0xF9);
  EXPECT_EQ(chip.LostCommands(), 0);
  EXPECT_EQ(chip.InterruptedWrites(), 0);
  EXPECT_EQ(Count(kiv::CmdWaitShort), 0);

  std::memset(DataBuffer, 0, 0x440);
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "ID: 1e,90,05");
  for (int k = 1; k <= 8; ++k) form->SetChecked(kiv::Format("CheckBox%d", k), false);
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), "Fuse=df");
  EXPECT_TRUE(form->Checked("CheckBox6"));
  EXPECT_FALSE(form->Checked("CheckBox5"));
  EXPECT_TRUE(messages.Messages().empty());
}

// Each row: its design, frame waits and fuse captions; an image programmed
// and verified, a flipped byte caught, a programmed cell not blank.
TEST_F(Atiny1FormTest, EveryRowProgramsAndVerifiesItsPart) {
  const struct {
    int variant;
    const char *chip, *design;
    int waitsPerFrame;
    std::vector<std::string> captions;
    uint8_t signature2;
  } rows[] = {
      {1, "ATtiny11", "Atiny12", 0, {"CKSEL0", "CKSEL1", "CKSEL2", "RSTDSBL", "FSTRT", "-", "-", "-"}, 0x04},
      {2, "ATtiny12", "Atiny12", 0,
       {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "RSTDSBL", "SPIEN", "BODEN", "BODLEVEL"}, 0x05},
      {3, "ATtiny15", "Atiny15", 2, {"CKSEL0", "CKSEL1", "-", "-", "RSTDSBL", "SPIEN", "BODEN", "BODLEVEL"}, 0x06},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.chip);
    sim->RemoveChip();
    auto &chip = InsertChip(r.chip);
    Select(*form, r.variant);
    EXPECT_EQ(sim->LoadedDesign(), r.design);
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(form->GetControl(kiv::Format("CheckBox%d", k + 1)).caption, r.captions[size_t(k)]);
    ASSERT_TRUE(form->Click("ID"));
    EXPECT_EQ(form->Message(), kiv::Format("ID: 1e,90,%02x", r.signature2));
    const auto image = RandomImage(0x400, unsigned(r.variant));
    ToBuffer(image);
    std::memset(DataBuffer + 0x400, 0xFF, 0x40);  // the erased EEPROM behind the flash
    ASSERT_TRUE(form->Click("Erase"));
    sim->SetLogging(true);
    ASSERT_TRUE(form->Click("Write"));
    EXPECT_EQ(form->Message(), "OK");
    // 9 frames a flash word, the row's CmdWaitShort in each (then the
    // write's read-back of the flash).
    EXPECT_GE(Count(kiv::CmdWaitShort), 512 * 9 * r.waitsPerFrame);
    sim->SetLogging(false);
    sim->ClearLogs();
    EXPECT_EQ(chip.Contents(), image);
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), "正确!");
    DataBuffer[0x2A1] ^= 0x04;
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), "校对出错！");
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Progress(), 0x2A0);
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(form->Message(), "器件不空!");
    EXPECT_EQ(chip.LostCommands(), 0);
  }
}

// The ATtiny11 has no EEPROM: both EEPROM operations are refused with
// nothing sent, and the auto passes over its EEPROM step, ticked as at
// start; its fuse write holds WR low long enough for the part.
TEST_F(Atiny1FormTest, Tiny11RefusesEepromAndTakesItsFuses) {
  auto &chip = InsertChip("ATtiny11");
  Select(*form, 1);
  EXPECT_EQ(shell.EndAddress(), 0x3FFu);
  sim->SetLogging(true);
  for (const char *op : {"RdData", "WrData"}) {
    kiv::ErrorFlag = 0;
    ASSERT_TRUE(form->Click(op));
    EXPECT_EQ(form->Message(), "该器件没有EEPROM!");
    EXPECT_EQ(kiv::ErrorFlag, 1);
  }
  EXPECT_EQ(Count(kiv::CmdWriteRegister), 0);
  form->SetChecked("CheckBox1", true);  // CKSEL0
  form->SetChecked("CheckBox5", true);  // FSTRT
  form->SetChecked("CheckBox6", false);
  EXPECT_EQ(form->FuseByte(), 0xEE);
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(form->Message(), "OK!");
  EXPECT_EQ(chip.Fuses(), 0xEE);
  EXPECT_EQ(chip.ShortPulses(), 0);
  EXPECT_EQ(chip.RefusedPulses(), 0);

  // No calibration byte either: the button is refused with nothing sent,
  // and the auto passes over the step, ticked as at start, so the
  // program's last byte stays the user's.
  auto image = RandomImage(0x400, 11);
  image[0x3FF] = 0x12;
  ToBuffer(image);
  sim->ClearLogs();
  kiv::ErrorFlag = 0;
  ASSERT_TRUE(form->Click("RdCalibrate"));
  EXPECT_EQ(form->Message(), "该器件没有RC校准字节!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(Count(kiv::CmdWriteRegister), 0);
  EXPECT_EQ(DataBuffer[0x3FF], 0x12);
  form->SetChecked("CheckBoxConfig", false);
  ASSERT_TRUE(form->Checked("CheckBoxrWrData"));
  ASSERT_TRUE(form->Checked("CheckBoxCalibrate"));
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Fuses(), 0xEE);
}

// Lock boxes -> lock byte; every fuse box unticked sends 0xFF, only the
// sixth 0xDF.
TEST_F(Atiny1FormTest, LockAndFuseBytesAsTicked) {
  const struct {
    bool lb1, lb2;
    uint8_t lock;
  } locks[] = {{true, true, 0xF9}, {true, false, 0xFD}, {false, true, 0xFB}, {false, false, 0xFF}};
  for (const auto &c : locks) {
    sim->RemoveChip();
    auto &chip = InsertChip("ATtiny12");
    Select(*form, 2);
    form->SetChecked("Lb1", c.lb1);
    form->SetChecked("Lb2", c.lb2);
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(chip.LockBits(), c.lock) << int(c.lock);
  }
  auto &chip = static_cast<sim::AvrParallel &>(*sim->Chip());
  for (int k = 1; k <= 8; ++k) form->SetChecked(kiv::Format("CheckBox%d", k), false);
  EXPECT_EQ(form->FuseByte(), 0xFF);
  form->SetChecked("CheckBox6", true);
  EXPECT_EQ(form->FuseByte(), 0xDF);
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(chip.Fuses(), 0xDF);
}

// The calibration byte goes to the buffer at Edit1; an address of 0, no
// hexadecimal digit or one past the flash (the EEPROM image's first byte,
// or where no write reaches) is refused once the byte is shown, and in the
// auto sequence the refusal ends the run.
TEST_F(Atiny1FormTest, CalibrationAddressFromEdit1) {
  auto &chip = InsertChip("ATtiny15");
  chip.SetContents(std::vector<uint8_t>(0x400, 0x5A));
  Select(*form, 3);
  form->SetText("Edit1", "0123");
  DataBuffer[0x123] = 0;
  ASSERT_TRUE(form->Click("RdCalibrate"));
  EXPECT_EQ(form->Message(), "Calibration: 62");
  EXPECT_EQ(DataBuffer[0x123], 0x62);
  EXPECT_EQ(kiv::ErrorFlag, 0);
  DataBuffer[0] = 0x5A;
  DataBuffer[0x400] = 0xA5;
  DataBuffer[0xFFFF] = 0x77;
  for (const char *text : {"0", "zz", "", "0400", "ffff"}) {
    form->SetText("Edit1", text);
    ASSERT_TRUE(form->Click("RdCalibrate"));
    EXPECT_EQ(form->Message(), "校准地址不能等于0") << text;
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(DataBuffer[0], 0x5A);
    EXPECT_EQ(DataBuffer[0x400], 0xA5) << text;
    EXPECT_EQ(DataBuffer[0xFFFF], 0x77) << text;
  }
  // The refusal ends the auto run before the erase.
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "校准地址不能等于0");
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.Contents()[0], 0x5A);  // not erased
}

// An empty socket fails the contact check: nothing but the check reaches
// the socket, ErrorFlag is set and the supplies stay off.
TEST_F(Atiny1FormTest, EmptySocketFailsTheContactCheck) {
  ui.checkPinContact = true;
  Select(*form, 2);
  sim->SetLogging(true);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(sim->Socket().vccPin, 0);
  EXPECT_EQ(sim->Socket().vppPins, 0u);
  EXPECT_EQ(Count(kiv::CmdReadPort2), 0);
}

// Row 0 and variants past the table load nothing.
TEST_F(Atiny1FormTest, RowsOffTheTableAreRefused) {
  for (int variant : {0, 4, 15}) {
    Select(*form, variant);
    EXPECT_EQ(form->Message(), kiv::Format("型号错误: %d", variant));
    EXPECT_NE(sim->LoadedDesign(), "Atiny12");
    ASSERT_TRUE(form->Click("Read1"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
  }
}

// Mass production: the auto sequence waits for the next chip and programs
// it; two chips count two good ones, each holding the image.
TEST_F(Atiny1FormTest, MassProductionCountsTwoChips) {
  InsertChip("ATtiny12");
  Select(*form, 2);
  const auto image = RandomImage(0x440, 12);
  ToBuffer(image);
  form->SetChecked("CheckBoxCalibrate", false);
  ui.massProduction = true;
  int chips = 0;
  std::vector<std::unique_ptr<sim::ChipModel>> done;
  ui.nextChip = [&] {
    if (++chips > 2) return 0;
    if (chips == 2) {
      done.push_back(sim->RemoveChip());
      InsertChip("ATtiny12");
    }
    return 1;
  };
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(shell.goodChips, 2);
  ASSERT_EQ(done.size(), 1u);
  const auto flash = std::vector<uint8_t>(image.begin(), image.begin() + 0x400);
  EXPECT_EQ(static_cast<sim::AvrParallel &>(*done[0]).Contents(), flash);
  EXPECT_EQ(static_cast<sim::AvrParallel &>(*sim->Chip()).Contents(), flash);
  EXPECT_TRUE(messages.Messages().empty());
}

// The English edition's form of the key: the same rows by serial
// downloading in design "at90s2323", each part seated as the AT90S2323.
class Atiny1SpiFormTest : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    kiv::SetEdition(kiv::Edition::English);
    form = std::make_unique<kiv::TAtiny1xSpi>();
  }
  void TearDown() override {
    ParallelFormTest::TearDown();
    kiv::SetEdition(kiv::Edition::Chinese);
  }
  sim::AvrParallel &InsertChip(const char *name) { return Insert(std::make_unique<sim::AvrParallel>(name)); }
  std::unique_ptr<kiv::TAtiny1xSpi> form;
};

// The assembled ATtiny12 image -> calibration byte, then the auto: flash
// and EEPROM byte by byte, the fuse byte and the lock bits; read back.
TEST_F(Atiny1SpiFormTest, AutoProgramsTheAssembledTiny12Image) {
  const kiv::HexImage hex = Tiny12Hex();
  ASSERT_FALSE(HasFailure());
  auto &chip = InsertChip("ATtiny12");
  chip.SetContents(RandomImage(0x400, 4));  // the erase must clear it
  Select(*form, 2);
  EXPECT_EQ(form->Caption(), "ATiny11,12,13");
  EXPECT_EQ(sim->LoadedDesign(), "at90s2323");
  EXPECT_EQ(form->Message(), "OK ");
  EXPECT_EQ(form->GetControl("Note").caption, "EEPROM地址：0400");
  EXPECT_EQ(form->GetControl("CancelBtn").caption, "Exit");
  EXPECT_EQ(form->GetControl("RdCalibrate").caption, "RC adjust");
  EXPECT_EQ(form->GetControl("CheckBoxCalibrate").caption, "ReadRC");
  EXPECT_EQ(form->GetControl("CheckBox6").caption, "SPIEN");
  std::memset(DataBuffer, 0xFF, 0x440);
  kiv::CommitHex(hex, DataBuffer, 0x440);
  std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x440);
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "ID: 1e,90,05");
  ASSERT_TRUE(form->Click("RdCalibrate"));
  EXPECT_EQ(form->Message(), "Calibration: 58");
  image[0x3FF] = 0x58;
  EXPECT_EQ(DataBuffer[0x3FF], 0x58);

  // CKSEL3..0 0010: the part stays on its internal RC (a crystal or an
  // external clock would leave it without one in the bare socket).
  for (const char *box : {"CheckBox1", "CheckBox3", "CheckBox4"}) form->SetChecked(box, true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "Achieved!");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x400));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x400, image.end()));
  EXPECT_EQ(chip.Fuses(), 0xD2);  // SPIEN ticked at start
  EXPECT_EQ(chip.LockBits(), 0xF9);
  EXPECT_EQ(chip.LostSerialWrites(), 0);
  EXPECT_EQ(chip.SckViolations(), 0);

  std::memset(DataBuffer, 0, 0x440);
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  for (int k = 1; k <= 8; ++k) form->SetChecked(kiv::Format("CheckBox%d", k), false);
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), "Fuse=d2");
  EXPECT_TRUE(form->Checked("CheckBox6"));
  EXPECT_FALSE(form->Checked("CheckBox2"));
  EXPECT_TRUE(messages.Messages().empty());
}

// Mass production: every chip keeps its own RC calibration byte, read into
// the buffer's last flash byte by the auto before the write; the first
// chip's byte is not carried onto the next.
TEST_F(Atiny1SpiFormTest, MassProductionGivesEachChipItsOwnCalibration) {
  InsertChip("ATtiny12").Cells(sim::AreaKind::Calibration)[0] = 0x4A;
  Select(*form, 2);
  const auto image = RandomImage(0x440, 21);
  ToBuffer(image);
  for (const char *box : {"CheckBox1", "CheckBox3", "CheckBox4"}) form->SetChecked(box, true);
  ui.massProduction = true;
  int chips = 0;
  std::vector<std::unique_ptr<sim::ChipModel>> done;
  ui.nextChip = [&] {
    if (++chips > 2) return 0;
    if (chips == 2) {
      done.push_back(sim->RemoveChip());
      InsertChip("ATtiny12").Cells(sim::AreaKind::Calibration)[0] = 0x63;
    }
    return 1;
  };
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "Achieved!");
  EXPECT_EQ(shell.goodChips, 2);
  ASSERT_EQ(done.size(), 1u);
  auto flash = std::vector<uint8_t>(image.begin(), image.begin() + 0x400);
  flash[0x3FF] = 0x4A;
  EXPECT_EQ(static_cast<sim::AvrParallel &>(*done[0]).Contents(), flash);
  flash[0x3FF] = 0x63;
  EXPECT_EQ(static_cast<sim::AvrParallel &>(*sim->Chip()).Contents(), flash);
  EXPECT_TRUE(messages.Messages().empty());
}

// The ATtiny12 and ATtiny15 rows program and verify their parts (the
// ATtiny15 waits its 4.1 ms a byte), a flipped byte is caught, a programmed
// cell is not blank; the ATtiny11 row is refused before anything is sent.
TEST_F(Atiny1SpiFormTest, RowsProgramTheirPartsAndTheTiny11IsRefused) {
  InsertChip("ATtiny11");
  sim->SetLogging(true);
  Select(*form, 1);
  EXPECT_EQ(form->Message(), "device: no serial programming!");
  EXPECT_NE(sim->LoadedDesign(), "at90s2323");
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  for (const auto &c : sim->Commands())
    EXPECT_TRUE(c.bytes[0] != kiv::CmdSerialOut && c.bytes[0] != kiv::CmdWriteRegister) << int(c.bytes[0]);
  sim->SetLogging(false);
  for (const auto &[variant, part] : {std::pair{2, "ATtiny12"}, std::pair{3, "ATtiny15"}}) {
    SCOPED_TRACE(part);
    sim->RemoveChip();
    auto &chip = InsertChip(part);
    Select(*form, variant);
    const auto image = RandomImage(0x440, unsigned(variant));
    ToBuffer(image);
    ASSERT_TRUE(form->Click("Erase"));
    ASSERT_TRUE(form->Click("Write"));
    ASSERT_TRUE(form->Click("WrData"));
    EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x400));
    EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x400, image.end()));
    EXPECT_EQ(chip.LostSerialWrites(), 0);
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), "OK!");
    DataBuffer[0x1C3] ^= 0x80;
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), "Error！");
    EXPECT_EQ(kiv::ErrorFlag, 1);
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(form->Message(), "Blank error!");
  }
  EXPECT_TRUE(messages.Messages().empty());
}

// With the contact check on, the part's eight leads at the bottom of the
// socket are sensed: an empty socket fails before any supply or frame
// reaches it, and the seated part passes.
TEST_F(Atiny1SpiFormTest, ContactCheckSensesTheSeat) {
  ui.checkPinContact = true;
  Select(*form, 2);
  sim->SetLogging(true);
  sim->ClearLogs();
  for (const char *op : {"Read1", "ID", "WtFuse"}) {
    ASSERT_TRUE(form->Click(op));
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
  }
  const auto cmds = sim->Commands();
  EXPECT_TRUE(std::none_of(cmds.begin(), cmds.end(), [](const auto &c) { return c.bytes[0] == kiv::CmdSerialOut; }));
  EXPECT_EQ(sim->Socket().vccPin, 0);
  InsertChip("ATtiny12");
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "ID: 1e,90,05");
  EXPECT_EQ(kiv::ErrorFlag, 0);
}

// An ATtiny11 under the ATtiny12 row never echoes: the dialog, ErrorFlag,
// the supply off.
TEST_F(Atiny1SpiFormTest, Tiny11NeverAnswers) {
  InsertChip("ATtiny11");
  Select(*form, 2);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(messages.LastMessage(), "No device placed or bad device!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_FALSE(sim->Socket().vccPin);
}

}  // namespace atiny1_form_test
