// The Syncmos and Megawin forms end to end: every form on its chip models
// through the simulated programmer.
#include <algorithm>
#include <functional>

#include "devices/mcu-8051/Syncmos.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace syncmos_form_test {

using kiv::DataBuffer;

namespace {

using Factory = std::function<std::unique_ptr<kiv::Mcu8051Form>()>;

template <class F>
Factory Make() {
  return [] { return std::make_unique<F>(); };
}

struct RowCase {
  const char *name;  // test name
  Factory make;
  int variant;
  const char *chip;
  const char *title;
  bool plcc = false;
};

void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; }

class SyncmosRows : public Mcu8051FormTest, public ::testing::WithParamInterface<RowCase> {};

// Image -> auto (erase, blank check, program, verify) -> the chip holds the
// image and reads it back; then the lock: the code reads FFH (verify fails)
// until the next erase, after which the chip programs again.
TEST_P(SyncmosRows, AutoProgramsReadsBackAndLocks) {
  const RowCase c = GetParam();
  if (c.plcc) Use48PinProgrammer();
  form = c.make();
  auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
  chip.SetContents(RandomImage(chip.Type().codeSize, 7));  // a used chip
  SelectLine(c.variant, c.title);
  ASSERT_EQ(form->Message(), "OK ");
  if (form->FormClass() == "TSm59064x") form->SetItemIndex("RadioGroup1", 0);  // no ISP area
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  const auto image = RandomImage(size, unsigned(c.variant) + 40);
  ToBuffer(image);
  form->SetChecked("CheckBox5", false);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(shell.goodChips, 1);
  const auto contents = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), contents.begin()));
  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ExpectClean();

  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(chip.LockBits() & 3, 3) << form->Message();
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(chip.LockBits(), 0);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), form->FormClass() == "TMsu2964x" ? "OK!" : "Blank OK");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SyncmosRows,
    ::testing::Values(RowCase{"Sm2951", Make<kiv::TSm2952>(), 1, "SM2951", "SYNCMOS: SM2951"},
                      RowCase{"Sm2954", Make<kiv::TSm2952>(), 4, "SM2954", "SYNCMOS: SM2954"},
                      RowCase{"Msu2951", Make<kiv::TMsu2958x>(), 1, "MSU2951", "MEGAWIN: MSU2951"},
                      RowCase{"Msu2958", Make<kiv::TMsu2958x>(), 8, "MSU2958", "MEGAWIN: MSU2958"},
                      RowCase{"Sm8951a", Make<kiv::TSm8951x>(), 1, "SM8951A", "SYNCMOS: SM8951A"},
                      RowCase{"Sm8952aPlcc", Make<kiv::TSm8951x>(), 2, "SM8952A", "SYNCMOS: SM8952A *P44", true},
                      RowCase{"Sm89516", Make<kiv::TSm8951x>(), 5, "SM89516", "SYNCMOS: SM89516"},
                      RowCase{"Sm8908", Make<kiv::TSm89516x>(), 2, "SM8908", "SYNCMOS: SM8908"},
                      RowCase{"Sm89516a", Make<kiv::TSm89516x>(), 6, "SM89516A", "SYNCMOS: SM89516A"},
                      RowCase{"Sm59064", Make<kiv::TSm59064x>(), 6, "SM59064", "SYNCMOS: SM59064"},
                      RowCase{"Sm59264", Make<kiv::TSm59264x>(), 6, "SM59264", "SYNCMOS: SM59264"},
                      RowCase{"Msu2964as32K", Make<kiv::TMsu2964x>(), 2, "MSU2964", "MXIC: MSU2964(32K)"},
                      RowCase{"Msu2964as4K", Make<kiv::TMsu2964x>(), 5, "MSU2964", "MXIC: MSU2964as4K"}),
    [](const ::testing::TestParamInfo<RowCase> &i) { return std::string(i.param.name); });

class SyncmosTest : public Mcu8051FormTest {};

// A byte changed on the chip after the write is found by verify, with its
// address and both bytes in the message.
TEST_F(SyncmosTest, VerifyFindsAFlippedByte) {
  form = std::make_unique<kiv::TSm8951x>();
  auto &chip = InsertChip("SM8952A");
  SelectLine(2, "SYNCMOS: SM8952A");
  const auto image = RandomImage(0x2000, 3);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "OK");
  chip.Cells(sim::AreaKind::Code)[0x1234] ^= 0x10;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), kiv::Format("1234:出错! (文件=%02x,器件=%02x)", unsigned(image[0x1234]),
                                         unsigned(image[0x1234] ^ 0x10)));
  ExpectClean();
}

// The write's closing lines (SM8951 mode lines low, SM59064 EA and ALE high)
// reach the chip before its supplies go off, never an unpowered chip.
TEST_F(SyncmosTest, WriteEndsItsLinesBeforeVccGoesOff) {
  struct Case {
    Factory make;
    int variant;
    const char *chip;
    const char *closingLine;  // the last line the write's end sets
  };
  for (const Case &c : {Case{Make<kiv::TSm8951x>(), 2, "SM8952A", "CmdPinLow 11"},
                        Case{Make<kiv::TSm59064x>(), 6, "SM59064", "CmdPinHigh 30"}}) {
    SCOPED_TRACE(c.chip);
    form = c.make();
    sim->RemoveChip();
    InsertChip(c.chip);
    SelectLine(c.variant, std::string("SYNCMOS: ") + c.chip);
    ToBuffer(RandomImage(0x100, 4));
    shell.SetEndAddress(0xFF);
    sim->ClearLogs();
    sim->SetLogging(true);
    ASSERT_TRUE(form->Click("Write"));
    sim->SetLogging(false);
    EXPECT_EQ(form->Message(), "OK");
    const auto log = sim->CommandTexts();
    // The write's read-back (its code compare, as a verify alone sends it)
    // follows the write: the write's last data byte is sought before it
    // (the SM59064's verify without the ISP setting's compare, which the
    // read-back leaves to the verify).
    if (std::string(c.chip) == "SM59064") form->SetChecked("CheckBox7", false);
    sim->ClearLogs();
    sim->SetLogging(true);
    ASSERT_TRUE(form->Click("Verify"));
    sim->SetLogging(false);
    ASSERT_LT(sim->CommandTexts().size(), log.size());
    const size_t readBack = log.size() - sim->CommandTexts().size();
    size_t lastData = 0;
    for (size_t i = 0; i < readBack; ++i)
      if (log[i].rfind("CmdDataOut", 0) == 0) lastData = i;
    size_t vccOff = log.size(), closing = log.size();
    for (size_t i = lastData; i < log.size() && vccOff == log.size(); ++i) {
      if (log[i] == "SysSelectVccPin 0") vccOff = i;
      if (log[i] == c.closingLine) closing = i;
    }
    ASSERT_LT(vccOff, log.size());
    EXPECT_LT(closing, vccOff) << "the closing line went out after VCC was off";
    ExpectClean();
  }
}

// The MSU2964 write stops at EndAddress: the chip past it stays erased.
TEST_F(SyncmosTest, Msu2964WriteStopsAtEndAddress) {
  form = std::make_unique<kiv::TMsu2964x>();
  auto &chip = InsertChip("MSU2964");
  SelectLine(5, "MXIC: MSU2964as4K");
  const auto image = RandomImage(0x1000, 9);
  ToBuffer(image);
  shell.SetEndAddress(0x17F);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "OK");
  const auto contents = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x180, contents.begin()));
  EXPECT_TRUE(std::all_of(contents.begin() + 0x180, contents.begin() + 0x1000, [](uint8_t b) { return b == 0xFF; }));
  ExpectClean();
}

// Two chips in mass production: each is erased, checked, written and
// verified and counted, and no wait finds the socket powered, the first
// included (the forms that power the chip up once before their loop: the
// MSU2958 form in both editions, the English MSU2964 and SM89 forms).
TEST_F(SyncmosTest, MassProductionProgramsEveryChipInAnUnpoweredSocket) {
  struct Case {
    Factory make;
    bool english;
    int variant;
    const char *chip;
    uint32_t size;
  };
  for (const Case &c : {Case{Make<kiv::TMsu2958x>(), false, 2, "MSU2952", 0x2000},
                        Case{Make<kiv::TMsu2958x>(), true, 2, "MSU2952", 0x2000},
                        Case{Make<kiv::TMsu2964x>(), true, 4, "MSU2964", 0x2000},
                        Case{Make<kiv::TSm8951x>(), true, 2, "SM8952A", 0x2000},
                        Case{Make<kiv::TSm89516x>(), true, 2, "SM8908", 0x2000}}) {
    kiv::SetEdition(c.english ? kiv::Edition::English : kiv::Edition::Chinese);
    form = c.make();
    sim->RemoveChip();
    InsertChip(c.chip);
    SelectLine(c.variant, c.chip);
    const auto image = RandomImage(c.size, 9);
    ToBuffer(image);
    form->SetChecked("CheckBox5", false);
    shell.goodChips = 0;
    poweredWaits = 0;
    RunMassProduction(c.chip, 2);
    EXPECT_EQ(shell.goodChips, 2) << form->FormClass() << " " << form->Message();
    EXPECT_EQ(poweredWaits, 0) << form->FormClass() << (c.english ? " (English)" : "");
    auto *chip = dynamic_cast<sim::Parallel8051 *>(sim->Chip());
    ASSERT_NE(chip, nullptr);
    const auto contents = chip->Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), contents.begin())) << form->FormClass();
    ExpectClean();
  }
  kiv::SetEdition(kiv::Edition::Chinese);
}

// The erase-time choices: 1, 2 or 4 pulses of 200 ms, each with 100 ms after it (SM2952), 0.5, 1 or
// 2 s (MSU2958); each erases a written chip, and the time follows the choice.
TEST_F(SyncmosTest, EraseTimeFollowsTheChoice) {
  struct Case {
    Factory make;
    int variant;
    const char *chip;
    uint64_t unitMs;
    int units[3];
  };
  for (const Case &c : {Case{Make<kiv::TSm2952>(), 2, "SM2952", 300, {1, 2, 4}},
                        Case{Make<kiv::TMsu2958x>(), 2, "MSU2952", 100, {5, 10, 20}}}) {
    form = c.make();
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, c.chip);
    for (int item = 0; item < 3; ++item) {
      chip.SetContents(RandomImage(0x2000, unsigned(item)));
      form->SetItemIndex("RadioGroup1", item);
      const uint64_t t0 = sim->NowNs();
      ASSERT_TRUE(form->Click("Erase"));
      const uint64_t ms = (sim->NowNs() - t0) / 1000000;
      EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x2000, 0xFF)) << c.chip << " item " << item;
      EXPECT_GE(ms, c.unitMs * c.units[item]);
      // The erase's read-back of the whole chip follows its waits.
      EXPECT_LT(ms, c.unitMs * c.units[item] + 250) << c.chip << " item " << item;
    }
    ExpectClean();
    sim->RemoveChip();
  }
}

// The locks that route VPP check the socket first: a pin without contact
// stops them before any voltage reaches the chip.
TEST_F(SyncmosTest, LocksCheckTheSocketBeforeVpp) {
  struct Case {
    Factory make;
    int variant;
    const char *chip;
  };
  for (const Case &c : {Case{Make<kiv::TSm2952>(), 2, "SM2952"}, Case{Make<kiv::TMsu2958x>(), 2, "MSU2952"},
                        Case{Make<kiv::TSm8951x>(), 2, "SM8952A"}, Case{Make<kiv::TSm89516x>(), 2, "SM8908"}}) {
    form = c.make();
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, c.chip);
    ui.checkPinContact = true;
    sim->SetBadContact(sim::Bit(5));
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << c.chip;
    EXPECT_EQ(chip.LockBits(), 0) << c.chip;
    sim->SetBadContact(0);
    ui.checkPinContact = false;
    ExpectClean();
    sim->RemoveChip();
  }
}

// SM59064: the ISP area survives the erase and stays out of blank check and
// verify; its setting is configured, read back and cancelled.
TEST_F(SyncmosTest, Sm59064IspAreaAndSetting) {
  form = std::make_unique<kiv::TSm59064x>();
  auto &chip = InsertChip("SM59064");
  SelectLine(6, "SYNCMOS: SM59064");
  EXPECT_EQ(form->ItemIndex("RadioGroup1"), 2);
  // Read back an unconfigured chip.
  ASSERT_TRUE(form->Click("Button4"));
  EXPECT_EQ(form->Message(), "Blank of configration.");
  EXPECT_EQ(form->ItemIndex("RadioGroup1"), 0);
  // Configure 5:f600-ffff (written at 10AH) and read it back.
  form->SetItemIndex("RadioGroup1", 5);
  ASSERT_TRUE(form->Click("Button3"));
  EXPECT_EQ(chip.IspSetting(), 5);
  form->SetItemIndex("RadioGroup1", 0);
  ASSERT_TRUE(form->Click("Button4"));
  EXPECT_EQ(form->Message(), "ISP=5,(2560 bytes)");
  EXPECT_EQ(form->ItemIndex("RadioGroup1"), 5);
  // A boot program in the ISP area outlives the erase; the blank check
  // leaves out the area the chip's own setting keeps, whatever the choice.
  auto &code = chip.Cells(sim::AreaKind::Code);
  for (uint32_t a = 0xF600; a <= 0xFFFF; ++a) code[a] = 0x5A;
  code[0x100] = 0x00;
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(code[0x100], 0xFF);
  EXPECT_EQ(code[0xF600], 0x5A);
  for (const int choice : {5, 4, 0}) {
    form->SetItemIndex("RadioGroup1", choice);
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(form->Message(), "Blank OK") << choice;
  }
  // One more byte below the kept area is checked.
  code[0xF5FF] = 0xFE;
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  code[0xF5FF] = 0xFF;
  // The write covers the area, verify leaves it out.
  form->SetItemIndex("RadioGroup1", 5);
  const auto image = RandomImage(0x10000, 5);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(code[0xF600], image[0xF600] & 0x5A);
  // Cancel: the erase then clears the whole device, and the blank check
  // reads it all (the choice of 5 left the top out).
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(chip.IspSetting(), 0xFF);
  ASSERT_TRUE(form->Click("Button4"));
  EXPECT_EQ(form->Message(), "Blank of configration.");
  ASSERT_TRUE(form->Click("Erase"));
  code[0xFFFF] = 0x7F;
  form->SetItemIndex("RadioGroup1", 5);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

// The auto sequence cancels and configures the ISP setting after its erase
// and blank check, so the check reads all the erase clears; an ISP area the
// chip keeps outlives the pass; an ISP area as large as the row is refused,
// not skipped over.
TEST_F(SyncmosTest, Sm59064AutoSetsIspAndRefusesAnAreaBeyondTheRow) {
  form = std::make_unique<kiv::TSm59064x>();
  auto &chip = InsertChip("SM59064");
  SelectLine(6, "SYNCMOS: SM59064");
  form->SetItemIndex("RadioGroup1", 3);
  form->SetChecked("CheckBox5", false);
  ToBuffer(RandomImage(0x10000, 8));
  // A chip with no ISP area and its top programmed, the erase unticked: the
  // blank step reads the top (the choice's area is not yet kept) and fails.
  auto &code = chip.Cells(sim::AreaKind::Code);
  code[0xFFFF] = 0x7F;
  form->SetChecked("CheckBox1", false);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.IspSetting(), 0xFF);
  form->SetChecked("CheckBox1", true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(chip.IspSetting(), 3);
  // Its boot program in the kept area FA00..FFFF outlives the next pass
  // (the buffer holds FFH there).
  for (uint32_t a = 0xFA00; a <= 0xFFFF; ++a) code[a] = 0x5A;
  auto image = RandomImage(0x10000, 9);
  std::fill(image.begin() + 0xFA00, image.end(), uint8_t{0xFF});
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(code[0xFA00], 0x5A);
  EXPECT_EQ(code[0xFFFF], 0x5A);
  EXPECT_EQ(code[0xF9FF], image[0xF9FF]);

  // The verify's area is the choice's, the blank check's the chip's own.
  SelectLine(1, "SYNCMOS: noname 4K");
  form->SetItemIndex("RadioGroup1", 8);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "ISP空间超出了器件的范围!");
  chip.Cells(sim::AreaKind::Config)[0] = 8;
  form->SetItemIndex("RadioGroup1", 0);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "ISP空间超出了器件的范围!");
  chip.Cells(sim::AreaKind::Config)[0] = 3;
  // An area that fits runs the verify, which compares the ISP setting the
  // auto wrote (3) with the choice (7) too.
  form->SetItemIndex("RadioGroup1", 7);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "ISP配置校对错! (03 / 07)");
  ExpectClean();
}

// SM59264: the fixed ISP area FC00..FFFF is neither erased nor written.
TEST_F(SyncmosTest, Sm59264KeepsItsIspArea) {
  form = std::make_unique<kiv::TSm59264x>();
  auto &chip = InsertChip("SM59264");
  SelectLine(6, "SYNCMOS: SM59264");
  EXPECT_EQ(form->Text("Edit7"), " SM59264 64K");
  auto &code = chip.Cells(sim::AreaKind::Code);
  for (uint32_t a = 0xFC00; a <= 0xFFFF; ++a) code[a] = 0xA5;
  ToBuffer(RandomImage(0xFC00, 2));
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(code[0xFC00], 0xA5);
  EXPECT_EQ(code[0xFFFF], 0xA5);
  ExpectClean();
}

}  // namespace

namespace {

// Each model keeps its own modes: a form of another family writes nothing
// into it (no clock by pin, another write mode, no 12 V where 12 V is due).
TEST_F(SyncmosTest, AChipRefusesAnotherFamilysWrite) {
  struct Case {
    Factory make;
    int variant;
    const char *chip;
  };
  for (const Case &c : {Case{Make<kiv::TSm2952>(), 2, "MSU2952"}, Case{Make<kiv::TMsu2958x>(), 2, "SM2952"},
                        Case{Make<kiv::TSm8951x>(), 2, "SM8908"}, Case{Make<kiv::TSm89516x>(), 2, "SM8952A"},
                        Case{Make<kiv::TSm59064x>(), 2, "SM8952A"}, Case{Make<kiv::TMsu2964x>(), 4, "SM2952"}}) {
    form = c.make();
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, c.chip);
    ToBuffer(std::vector<uint8_t>(0x2000, 0x00));
    ASSERT_TRUE(form->Click("Write"));
    EXPECT_EQ(chip.Writes(), 0) << c.chip;
    EXPECT_EQ(chip.Contents()[0], 0xFF) << c.chip;
    sim->RemoveChip();
  }
}

}  // namespace

namespace {

// The English edition: its captions and messages, and the auto sequence
// (a single pass after the power-up where the edition has it).
TEST_F(SyncmosTest, EnglishEditionCaptionsAndAuto) {
  kiv::SetEdition(kiv::Edition::English);
  struct Case {
    Factory make;
    int variant;
    const char *chip;
    const char *caption, *write, *lock;
  };
  for (const Case &c : {Case{Make<kiv::TSm2952>(), 2, "SM2952", "Sm2952", "Program", "Security"},
                        Case{Make<kiv::TMsu2958x>(), 2, "MSU2952", "Msu2958", "Pronram", "Security"},
                        Case{Make<kiv::TSm89516x>(), 2, "SM8908", "Sm89516x", "Program", "Security"},
                        Case{Make<kiv::TMsu2964x>(), 4, "MSU2964", "Msu2964", "Program", "Securify"}}) {
    form = c.make();
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, c.chip);
    EXPECT_EQ(form->Caption(), c.caption);
    EXPECT_EQ(form->GetControl("Write").caption, c.write);
    EXPECT_EQ(form->GetControl("CheckBox5").caption, c.lock);
    const auto image = RandomImage(0x2000, 4);
    ToBuffer(image);
    form->SetChecked("CheckBox5", false);
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), "Achieved!") << c.chip;
    const auto contents = chip.Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), contents.begin())) << c.chip;
    chip.Cells(sim::AreaKind::Code)[0x10] ^= 0x01;
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), form->FormClass() == "TMsu2964x" ? "Error！" : "Error!!!");
    ExpectClean();
    sim->RemoveChip();
  }
  kiv::SetEdition(kiv::Edition::Chinese);
}

}  // namespace

}  // namespace syncmos_form_test
