// The GAL form end to end on the GAL16V8 / GAL20V8 models through "kiv4130".
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devices/logic/Ami22cv10.h"
#include "devices/logic/Gal.h"
#include "devices/logic/P22v10.h"
#include "devices/logic/PalceGal.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "shell/Globals.h"
#include "shell/Jedec.h"
#include "sim/chips/Ami22cv10.h"
#include "sim/chips/Gal.h"
#include "sim/chips/Gal22v10.h"
#include "sim/chips/Palce16v8.h"
#include "tests/devices/logic/PldFormFixture.h"
#include "tests/devices/logic/PldTestFiles.h"

namespace {

class GalForm : public PldFormTest {
 protected:
  sim::GalChip &Insert(sim::GalChip::Type type, int variant) {
    return Seat(std::make_unique<sim::GalChip>(type), form, variant);
  }
  // The program's own load: the reader, then the map in the window's geometry.
  void Load(const std::string &jed) {
    kiv::JedecImage image;
    const std::string text = ReadFixture(jed);
    ASSERT_TRUE(kiv::ReadJedec({reinterpret_cast<const uint8_t *>(text.data()), text.size()},
                               kiv::DataBufferSize(), image)
                    .Ok());
    const auto &w = kiv::PldWindowDefaultState();
    kiv::CommitJedec(image, w.rowLength, w.rowCount, kiv::DataBuffer, kiv::DataBufferSize());
    kiv::PldWindowDefaultState().declaredFuses = int(image.declaredFuses);
    kiv::PldWindowDefaultState().listedFuses = int(image.endIndex);
  }
  // A fixture's text with its QF field taken out and its F field set.
  void LoadWithout(const std::string &jed, const char *fill) {
    std::string text = ReadFixture(jed);
    const size_t qf = text.find("QF");
    text.erase(qf, text.find('*', qf) + 1 - qf);
    const size_t f = text.find("F0*");
    text.replace(f, 3, fill);
    kiv::JedecImage image;
    ASSERT_TRUE(kiv::ReadJedec({reinterpret_cast<const uint8_t *>(text.data()), text.size()},
                               kiv::DataBufferSize(), image)
                    .Ok());
    ASSERT_EQ(image.declaredFuses, 0u);
    const auto &w = kiv::PldWindowDefaultState();
    kiv::CommitJedec(image, w.rowLength, w.rowCount, kiv::DataBuffer, kiv::DataBufferSize(), uint32_t(w.deviceFuses));
    kiv::PldWindowDefaultState().declaredFuses = 0;
    kiv::PldWindowDefaultState().listedFuses = int(image.endIndex);
  }
  std::string Map(size_t n) const { return std::string(reinterpret_cast<const char *>(kiv::DataBuffer), n); }
  void Auto(bool security) {
    form.SetChecked("CheckBox5", security);
    ASSERT_TRUE(form.Click("Button1"));
    sim->CheckSuppliesOff();
  }

  kiv::TGALx form;
};

TEST_F(GalForm, AndGateFileProgramsTheChipThatThenDrivesItsAndOutput) {
  auto &chip = Insert(sim::GalChip::Type::Gal16V8, 1);
  Load("and16v8.jed");
  const Decoded jed = Decode(ReadFixture("and16v8.jed"));
  ASSERT_EQ(jed.fuses.size(), 2194u);
  EXPECT_EQ(Checksum(jed.fuses), jed.checksum);
  EXPECT_EQ(Map(2194), jed.fuses);

  Auto(true);
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Fuses(), jed.fuses);
  EXPECT_TRUE(chip.Secured());
  EXPECT_EQ(chip.ShortPulses(), 0);
  ExpectNoHazard();

  // In its socket as in a board: VCC on chip pin 20, GND 10, inputs on 2, 3.
  sim::SocketState &s = sim->Socket();
  s.vccMv = 5000;
  s.vccPin = 30;
  s.gndPin = 20;
  s.driven = sim::Bit(12) | sim::Bit(13);
  for (int in = 0; in < 4; ++in) {
    s.high = ((in & 1) ? sim::Bit(12) : 0) | ((in & 2) ? sim::Bit(13) : 0);
    sim->Settle();
    ASSERT_TRUE(chip.InNormalMode());
    EXPECT_EQ(sim->Level(29), in == 3) << "inputs " << in;
  }
  s.vccPin = 0;
  s.gndPin = 0;
  s.driven = 0;
  sim->Settle();
}

// Registered mode: pin 19 toggles on every CLK (pin 1) rising edge through
// its own /Q feedback, pin 18 takes pin 3; /OE (pin 11) high lets go.
TEST_F(GalForm, RegisteredModeFileClocksItsRegisters) {
  auto &chip = Insert(sim::GalChip::Type::Gal16V8, 3);
  Load("reg16v8.jed");
  const Decoded jed = Decode(ReadFixture("reg16v8.jed"));
  EXPECT_EQ(Checksum(jed.fuses), jed.checksum);
  EXPECT_EQ(Map(2194), jed.fuses);
  Auto(false);
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(chip.Fuses(), jed.fuses);

  // Chip pin p sits on socket pin p + 10: VCC 30, GND 20.
  sim::SocketState &s = sim->Socket();
  auto set = [&](int pin, bool high) {
    s.driven |= sim::Bit(pin + 10);
    s.high = high ? s.high | sim::Bit(pin + 10) : s.high & ~sim::Bit(pin + 10);
    sim->Settle();
  };
  s.vccMv = 5000;
  s.vccPin = 30;
  s.gndPin = 20;
  s.driven = s.high = 0;
  sim->Settle();
  ASSERT_TRUE(chip.InNormalMode());
  set(11, false);  // /OE
  set(1, false);
  set(3, false);
  EXPECT_TRUE(sim->Level(29));  // registers reset: outputs high
  EXPECT_TRUE(sim->Level(28));
  const struct {
    bool pin3, q19, q18;
  } clocks[] = {{false, false, false}, {true, true, true}, {true, false, true}, {false, true, false}};
  for (const auto &c : clocks) {
    set(3, c.pin3);
    set(1, true);
    EXPECT_EQ(sim->Level(29), c.q19);
    EXPECT_EQ(sim->Level(28), c.q18);
    set(3, !c.pin3);  // no edge: the registers hold
    EXPECT_EQ(sim->Level(28), c.q18);
    set(1, false);
  }
  set(11, true);
  const sim::PinMask outs = sim::Bit(29) | sim::Bit(28);
  EXPECT_EQ(chip.OutputEnable() & outs, 0u);
  s.vccPin = 0;
  s.gndPin = 0;
  s.driven = 0;
  sim->Settle();
}

// Simple mode (SYN 1, AC0 0) feeds pins 19, 18, 17, 14, 13 and 12 back,
// not 15 and 16: with pin 19 an input (AC1 1), pin 18's one term on column 6
// (pair 1, true) follows pin 19; the complex mode's pin 18 there would not.
TEST_F(GalForm, SimpleModeTakesPin19AsAnInputColumn) {
  auto &chip = Insert(sim::GalChip::Type::Gal16V8, 1);
  std::string fuses(2194, '0');  // every term connected to A and /A: false
  for (int c = 0; c < 32; ++c) fuses[size_t(8 * 32 + c)] = c == 6 ? '0' : '1';  // term 8: pin 19
  for (int j = 0; j < 8; ++j) fuses[size_t(2048 + j)] = '1';                  // active high
  for (int k = 2056; k < 2120; ++k) fuses[size_t(k)] = '1';                   // signature
  fuses[2120] = '1';                                                          // AC1(0): pin 19 an input
  for (int t = 0; t < 64; ++t) fuses[size_t(2128 + t)] = '1';                 // every term enabled
  fuses[2192] = '1';                                                          // SYN
  fuses[2193] = '0';                                                          // AC0
  chip.SetFuses(fuses);
  // Chip pin p sits on socket pin p + 10: VCC 30, GND 20.
  sim::SocketState &s = sim->Socket();
  s.vccMv = 5000;
  s.vccPin = 30;
  s.gndPin = 20;
  s.driven = sim::Bit(29);  // pin 19, an input
  for (bool in : {false, true, false}) {
    s.high = in ? sim::Bit(29) : 0;
    sim->Settle();
    ASSERT_TRUE(chip.InNormalMode());
    EXPECT_EQ(sim->Level(28), in);   // pin 18 follows pin 19
    EXPECT_FALSE(sim->Level(27));    // pin 17: no term true
  }
  s.vccPin = 0;
  s.gndPin = 0;
  s.driven = s.high = 0;
  sim->Settle();
}

// The maps of fixtures/make_logic_maps.py, one per mode and device, each
// using every column group of its mode (the 20V8's every OLMC as an
// output), go in through the form and then run their equations' tables in
// the socket (the DIP20 from socket pin 11, the DIP24 from 9).
TEST_F(GalForm, EachModesMapRunsItsEquationsTable) {
  const struct {
    const char *name;
    sim::GalChip::Type type;
    int variant;
    size_t fuses;
    int offset;
  } maps[] = {{"simple16v8", sim::GalChip::Type::Gal16V8, 1, 2194, 10},
              {"complex16v8", sim::GalChip::Type::Gal16V8, 1, 2194, 10},
              {"regmode16v8", sim::GalChip::Type::Gal16V8, 1, 2194, 10},
              {"simple20v8", sim::GalChip::Type::Gal20V8, 5, 2706, 8},
              {"complex20v8", sim::GalChip::Type::Gal20V8, 5, 2706, 8},
              {"regmode20v8", sim::GalChip::Type::Gal20V8, 5, 2706, 8}};
  for (const auto &m : maps) {
    SCOPED_TRACE(m.name);
    auto &chip = Insert(m.type, m.variant);
    Load(std::string(m.name) + ".jed");
    const Decoded jed = Decode(ReadFixture(std::string(m.name) + ".jed"));
    ASSERT_EQ(jed.fuses.size(), m.fuses);
    EXPECT_EQ(Checksum(jed.fuses), jed.checksum);
    Auto(false);
    EXPECT_EQ(form.Message(), "正常结束");
    EXPECT_EQ(chip.Fuses(), jed.fuses);
    ExpectNoHazard();
    const int leads = m.type == sim::GalChip::Type::Gal16V8 ? 20 : 24;
    RunLogicTable(*sim, chip, ReadFixture(std::string(m.name) + ".tbl"), m.offset, leads + m.offset,
                  leads / 2 + m.offset);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

TEST_F(GalForm, ReadSaveReloadGivesTheSameMapAndChecksum) {
  Insert(sim::GalChip::Type::Gal16V8, 2);
  Load("and16v8.jed");
  const std::string written = Map(2194);
  Auto(false);
  std::memset(kiv::DataBuffer, '0', 6000);
  sim->ClearLogs();
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_EQ(form.Message(), "已读进器件缓冲区");
  EXPECT_EQ(Map(2194), written);
  // A 64-bit reply after each 64 samples: 32 array rows, the 82-bit
  // architecture row in two, the signature row; and the contact check's
  // before it, the supply check's and the contact check's after it.
  EXPECT_EQ(CountCommands(*sim, kiv::CmdSendReply), 1 + 35 + 2);
  EXPECT_EQ(CountCommands(*sim, kiv::CmdSendReply256), 0);

  const std::string file = kiv::WriteJedec(kiv::DataBuffer, 6000, 32, 2194, "GAL16V8");
  kiv::JedecImage image;
  ASSERT_TRUE(kiv::ReadJedec({reinterpret_cast<const uint8_t *>(file.data()), file.size()}, 6000, image).Ok());
  std::memset(kiv::DataBuffer, '0', 6000);
  kiv::CommitJedec(image, 32, 64, kiv::DataBuffer, 6000);
  EXPECT_EQ(Map(2194), written);
  EXPECT_EQ(Decode(file).checksum, Checksum(written));
}

TEST_F(GalForm, FlippedFuseNamesItsRowAndAProgrammedCellFailsBlank) {
  Insert(sim::GalChip::Type::Gal16V8, 3);
  Load("and16v8.jed");
  Auto(false);
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "器件不空!!!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  sim->CheckSuppliesOff();

  kiv::DataBuffer[5 + 7 * 32] ^= 1;  // device row 5, bit 7
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "5列出错");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Progress(), 5);  // the bar counts device rows, 0 to 31
  EXPECT_EQ(form.ProgressMax(), 31);
  sim->CheckSuppliesOff();

  kiv::DataBuffer[5 + 7 * 32] ^= 1;
  kiv::DataBuffer[2048 + 145] = '1';  // AC0
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "结构配置位出错!");

  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "擦除结束");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "OK!");
}

// The blank check and the verify take every row the write sends: the whole
// architecture row (the 64 product-term disable bits among it) and the user
// signature.  One fuse of those, off on an otherwise blank or written chip,
// fails them, alone and as the auto's step, and the chip is not counted.
TEST_F(GalForm, BlankAndVerifyTakeTheDisableBitsAndTheSignature) {
  const struct {
    const char *what;
    sim::GalChip::Type type;
    int variant, n, fuse;  // the fuse changed, offset from N
    const char *blank, *verify;
  } cases[] = {
      {"16V8 disable bit of term 37", sim::GalChip::Type::Gal16V8, 1, 2048, 80 + 37, "结构配置不空!", "结构配置位出错!"},
      {"16V8 last signature bit", sim::GalChip::Type::Gal16V8, 3, 2048, 8 + 63, "用户签名不空!", "用户签名出错!"},
      {"20V8 disable bit of term 0", sim::GalChip::Type::Gal20V8, 5, 2560, 80, "结构配置不空!", "结构配置位出错!"},
      {"20V8 first signature bit", sim::GalChip::Type::Gal20V8, 4, 2560, 8, "用户签名不空!", "用户签名出错!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto &chip = Insert(c.type, c.variant);
    const size_t fuses = size_t(c.n + 146);
    std::string blank(fuses, '1');
    blank[size_t(c.n + c.fuse)] = '0';
    chip.SetFuses(blank);
    ASSERT_TRUE(form.Click("Blank"));
    EXPECT_EQ(form.Message(), c.blank);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    sim->CheckSuppliesOff();

    // The map: every term enabled, the signature "55..." then erased bits.
    std::string map(fuses, '1');
    for (size_t i = 0; i < size_t(c.n); i += 3) map[i] = '0';
    for (int k = 0; k < 64; k += 2) map[size_t(c.n + 8 + k)] = '0';
    std::memset(kiv::DataBuffer, '1', 6000);
    std::memcpy(kiv::DataBuffer, map.data(), map.size());
    for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) form.SetChecked(box, true);
    Auto(false);
    ASSERT_EQ(form.Message(), "正常结束");
    ASSERT_EQ(chip.Fuses(), map);
    std::string changed = map;
    changed[size_t(c.n + c.fuse)] ^= 1;
    chip.SetFuses(changed);
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(form.Message(), c.verify);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    const int counted = shell.goodChips;
    for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3"}) form.SetChecked(box, false);
    Auto(false);
    EXPECT_EQ(form.Message(), c.verify);
    EXPECT_EQ(shell.goodChips, counted);
    sim->RemoveChip();
  }
}

// The security cell has no read: the write is checked by its effect, the
// array and architecture hidden ('1').  A cell that does not take fails the
// step and the auto counts nothing.
TEST_F(GalForm, ASecurityCellThatDoesNotTakeFailsTheAuto) {
  auto &chip = Insert(sim::GalChip::Type::Gal16V8, 1);
  Load("and16v8.jed");
  chip.SetSecurityFails(true);
  Auto(true);
  EXPECT_EQ(form.Message(), "加密失败!!!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_FALSE(chip.Secured());
  chip.SetSecurityFails(false);
  ASSERT_TRUE(form.Click("Secrity"));
  EXPECT_EQ(form.Message(), "终止");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_TRUE(chip.Secured());
}

TEST_F(GalForm, AChipThatNeverBlanksStopsTheEraseAfterTenTries) {
  auto &chip = Insert(sim::GalChip::Type::Gal16V8, 1);
  std::string fuses(2194, '1');
  fuses[2048 + 144] = '0';  // SYN programmed
  chip.SetFuses(fuses);
  chip.SetEraseFails(true);
  sim->ClearLogs();
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "擦除...");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  size_t eraseRows = 0;
  for (const std::string &t : sim->CommandTexts())
    if (t.find("CmdWait100ms") != std::string::npos) ++eraseRows;
  EXPECT_EQ(eraseRows, 20u);
}

TEST_F(GalForm, TheGal20V8ProgramsAndReadsBack) {
  auto &chip = Insert(sim::GalChip::Type::Gal20V8, 5);
  std::memset(kiv::DataBuffer, '1', 6000);
  std::string fuses(2706, '1');
  for (int i = 0; i < 2560; i += 7) fuses[size_t(i)] = '0';
  for (int i = 2560; i < 2706; i += 5) fuses[size_t(i)] = '0';
  for (int t = 0; t < 64; ++t) fuses[2560 + 80 + size_t(t)] = '1';  // every term enabled
  std::memcpy(kiv::DataBuffer, fuses.data(), fuses.size());
  kiv::PldWindowDefaultState().declaredFuses = 2706;
  Auto(false);
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(chip.Fuses(), fuses);
  std::memset(kiv::DataBuffer, '0', 6000);
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_EQ(Map(2706), fuses);
}

TEST_F(GalForm, RefusesOffTableVariantsMismatchedMapsAndDisabledTermsWithFuses) {
  Insert(sim::GalChip::Type::Gal16V8, 7);  // "7: 22V10A 12V": no routine here
  EXPECT_NE(form.Message().find("22V10A"), std::string::npos);
  EXPECT_FALSE(form.Click("Read1") && kiv::ErrorFlag == 0);
  kiv::DeviceVariant = 11;
  form.RunSetupDevice();
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_NE(form.VariantProblem(7), "");
  EXPECT_NE(form.VariantProblem(11), "");
  EXPECT_EQ(form.VariantProblem(10), "");

  kiv::DeviceVariant = 1;
  form.RunSetupDevice();
  Load("and16v8.jed");
  kiv::PldWindowDefaultState().declaredFuses = 2706;
  sim->ClearLogs();
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_NE(form.Message().find("2706"), std::string::npos);
  kiv::PldWindowDefaultState().declaredFuses = 2194;
  kiv::DataBuffer[2048 + 80] = '0';  // term 0 disabled, but its fuses are not all '0'
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  for (const std::string &t : sim->CommandTexts()) EXPECT_EQ(t.find("CmdPinLow 21"), std::string::npos);
}

TEST_F(GalForm, WriteWithoutTheWindowAndSetUpThatWouldCloseTheHexWindow) {
  sim->InsertChip(std::make_unique<sim::GalChip>(sim::GalChip::Type::Gal16V8));
  kiv::DeviceVariant = 1;
  shell.hexWindow = true;
  messages.Queue(kiv::Answer::No);
  form.RunSetupDevice();
  EXPECT_FALSE(kiv::PldWindowDefaultState().exists);
  ASSERT_EQ(messages.Questions().size(), 1u);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(messages.LastMessage(), "必须打开*.JED文件才能执行写操作！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  form.SetChecked("CheckBox3", true);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(messages.LastMessage(), "必须打开文件才能执行写操作！");
  // A read whose question keeps the hex window reads nothing, and fails.
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "十六进制缓冲区窗口保留，没有读器件");
  EXPECT_FALSE(kiv::PldWindowDefaultState().exists);
}

// The verify compares the chip with the fuse map: without its window the
// buffer holds no map the user sees (a HEX load freed it), and the verify
// is refused as a failure, even where the chip matches the buffer.
TEST_F(GalForm, AVerifyWithoutTheFuseMapWindowFails) {
  Insert(sim::GalChip::Type::Gal16V8, 3);
  Load("and16v8.jed");
  Auto(false);
  ASSERT_EQ(form.Message(), "正常结束");
  kiv::PldWindowDefaultState().exists = false;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), kiv::kNeedFileText);
  kiv::PldWindowDefaultState().exists = true;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确!");
}

// Every PLD row's contact mask senses every lead its chip's edit mode uses
// (supplies, ground, VPP, clock, data, address and control), seated as the
// program seats it.
TEST(PldMasks, EveryRowSensesEveryLeadItsChipUses) {
  auto leads = [](const auto &chip) { return chip.Placed().Pins(chip.EditLeads()); };
  const sim::PinMask gal16 = leads(sim::GalChip(sim::GalChip::Type::Gal16V8));
  const sim::PinMask gal20 = leads(sim::GalChip(sim::GalChip::Type::Gal20V8));
  const struct {
    const char *form;
    std::span<const kiv::PldDeviceRow> rows;
    sim::PinMask used;  // the GAL form's: by the row's path
  } forms[] = {{"TGALx", kiv::TGALx::DeviceTable(), 0},
               {"TP22V10x", kiv::TP22V10x::DeviceTable(), leads(sim::Gal22v10Chip())},
               {"TAmi22cv10x", kiv::TAmi22cv10x::DeviceTable(), leads(sim::Ami22cv10Chip())},
               {"TPalceGALx", kiv::TPalceGALx::DeviceTable(), leads(sim::Palce16v8Chip())}};
  int rows = 0;
  for (const auto &f : forms) {
    for (const kiv::PldDeviceRow &r : f.rows) {
      if (r.path == kiv::PldPath::None) continue;
      const sim::PinMask used = r.path == kiv::PldPath::Gal16V8 ? gal16 : r.path == kiv::PldPath::Gal20V8 ? gal20 : f.used;
      ASSERT_NE(used, 0u) << f.form << " " << r.name;
      EXPECT_EQ(used & ~sim::PinMask(r.maskLow), 0u) << f.form << " " << r.name << std::hex << " mask " << r.maskLow;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 9 + 3 + 4 + 1);
}

// A GAL20V8 whose row address lead RA2 (chip pin 4, socket 12) or VPP lead
// (chip pin 2) has no contact: the auto fails at its contact check and
// nothing is written or counted.
TEST_F(GalForm, AGal20V8LeadOutOfContactFailsTheAuto) {
  for (int socketPin : {10, 12}) {
    SCOPED_TRACE(socketPin);
    auto &chip = Insert(sim::GalChip::Type::Gal20V8, 5);
    std::memset(kiv::DataBuffer, '1', 6000);
    for (int i = 0; i < 2560; i += 7) kiv::DataBuffer[i] = '0';
    sim->SetBadContact(sim::Bit(socketPin));
    Auto(false);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(shell.goodChips, 0);
    EXPECT_EQ(chip.Fuses(), std::string(2706, '1'));
    sim->SetBadContact(0);
    sim->RemoveChip();
  }
}

// A GAL16V8 file (2,194 fuses listed) without QF on a GAL20V8 line, with
// either F state, is refused by the write and the auto with the counts,
// before anything reaches the chip; on its own device it is written.
TEST_F(GalForm, AMapWithoutQfForAnotherDeviceIsRefused) {
  for (const char *fill : {"F0*", "F1*"}) {
    SCOPED_TRACE(fill);
    auto &chip = Insert(sim::GalChip::Type::Gal20V8, 5);
    LoadWithout("and16v8.jed", fill);
    for (const char *op : {"Write", "Button1"}) {
      ASSERT_TRUE(form.Click(op));
      EXPECT_EQ(kiv::ErrorFlag, 1) << op;
      EXPECT_EQ(form.Message(), "熔丝图有 2194 个熔丝，器件有 2706 个") << op;
    }
    EXPECT_EQ(chip.Fuses(), std::string(2706, '1'));
    EXPECT_EQ(shell.goodChips, 0);
    sim->RemoveChip();
  }
  auto &chip = Insert(sim::GalChip::Type::Gal16V8, 1);
  LoadWithout("and16v8.jed", "F0*");
  Auto(false);
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(chip.Fuses(), Decode(ReadFixture("and16v8.jed")).fuses);
}

// The model 310 has no FPGA: a hand-made GAL line is refused at its set-up
// and every operation after it, the program going on (its first blank check
// sent commands the 310 does not know and ended the program); the selection
// offers no PLD line there (PldWindowHooks.LinesNameOnlyRowsWithARoutine).
TEST_F(GalForm, TheModel310RefusesTheLineAndEveryOperation) {
  Fresh(310);
  Connect();
  auto &chip = Insert(sim::GalChip::Type::Gal16V8, 1);
  EXPECT_EQ(messages.LastMessage(), "型号310编程器不能编程此器件 (无FPGA)");
  Load("and16v8.jed");
  kiv::PldWindowDefaultState().exists = true;
  for (const char *op : {"Blank", "Read1", "Write", "Verify", "Erase", "Secrity", "Button1"}) {
    ASSERT_TRUE(form.Click(op));
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
  }
  EXPECT_TRUE(sim->ProtocolErrors().empty()) << sim->ProtocolErrors().front();
  EXPECT_EQ(chip.Fuses(), std::string(2194, '1'));
  EXPECT_EQ(shell.goodChips, 0);
}

TEST(GalPorts, RowAddressOnThePorts) {
  using kiv::PldPath;
  struct Case {
    PldPath path;
    int row;
    bool write;
    uint8_t p1, p2, p3;
  } cases[] = {
      {PldPath::Gal16V8, 0x3F, true, 0xF0, 0x1D, 0x0C}, {PldPath::Gal16V8, 60, false, 0xE0, 0x19, 0x00},
      {PldPath::Gal16V8, 5, true, 0x20, 0x1C, 0x0C},    {PldPath::Gal20V8, 0x3F, true, 0x9C, 0x29, 0x18},
      {PldPath::Gal20V8, 40, false, 0x10, 0x29, 0x00},  {PldPath::Gal20V8, 17, false, 0x80, 0x28, 0x08},
  };
  for (const Case &c : cases) {
    const auto p = kiv::TGALx::RowPorts(c.path, c.row, c.write);
    EXPECT_EQ(p.p1, c.p1) << c.row;
    EXPECT_EQ(p.p2, c.p2) << c.row;
    EXPECT_EQ(p.p3, c.p3) << c.row;
  }
}

}  // namespace

namespace {

// A GAL16V8 row write by hand, with the supplies and the strobe of a case:
// what the chip refuses the data sheet's way.
class GalModel : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Connect();
    auto c = std::make_unique<sim::GalChip>(sim::GalChip::Type::Gal16V8);
    chip = c.get();
    ASSERT_TRUE(sim->InsertChip(std::move(c)));
    kiv::LoadBitstream("kiv4130.bit");
    // Streams written by hand to probe the chip's windows: the order of the
    // leads is the form's concern (its own tests and the sweeps).
    sim->SetLeadChecks(false);
  }
  // Row 0 written all '0' with VCC on vccPin, VPP of vppMv on vppPin and a
  // strobe of `waits` x 10 ms.
  void WriteRow0(int vccPin, int vppPin, int vppMv, int waits) {
    using kiv::Ep3;
    Ep3->SelectGndPin(20);
    Ep3->SetVcc(5000);
    Ep3->SetVpp(vppMv);
    Ep3->SetAllPins(true);
    Ep3->SelectVccPin(vccPin);
    kiv::PutCommand1(kiv::CmdWait10ms);
    Ep3->SetPinAttr(22, true);
    Ep3->SelectVppPin(vppPin);
    const auto p = kiv::TGALx::RowPorts(kiv::PldPath::Gal16V8, 0, true);
    Ep3->WritePort(2, p.p2);
    Ep3->WritePort(1, p.p1);
    Ep3->WritePort(3, p.p3);
    for (int k = 0; k < 64; ++k) {
      Ep3->PinLow(19);
      Ep3->PinHigh(18);
      Ep3->PinLow(18);
    }
    Ep3->PinLow(21);
    for (int i = 0; i < waits; ++i) kiv::PutCommand1(kiv::CmdWait10ms);
    Ep3->PinHigh(21);
    kiv::FlushCommands();
    Ep3->PowerOff();
  }
  sim::GalChip *chip = nullptr;
};

TEST_F(GalModel, RefusesARowWithoutVccOffItsVppPinOrWindowOrWithAShortStrobe) {
  struct Case {
    const char *what;
    int vccPin, vppPin, vppMv, waits;
    bool programs, hazard;
  } cases[] = {
      {"as the form writes", 30, 12, 12000, 4, true, false},
      {"16.5 V", 30, 12, 16500, 4, true, false},
      {"no VCC", 0, 12, 12000, 4, false, true},
      {"VPP on lead 1", 30, 11, 12000, 4, false, true},
      {"VPP below the window", 30, 12, 10000, 4, false, false},
      {"a 30 ms strobe", 30, 12, 12000, 3, false, false},
  };
  for (const Case &c : cases) {
    chip->SetFuses(std::string(2194, '1'));
    sim->ClearLogs();
    const size_t hazards = sim->HazardTexts().size();
    WriteRow0(c.vccPin, c.vppPin, c.vppMv, c.waits);
    EXPECT_EQ(chip->Fuses()[0] == '0', c.programs) << c.what;
    EXPECT_EQ(sim->HazardTexts().size() > hazards, c.hazard) << c.what;
  }
  EXPECT_EQ(chip->ShortPulses(), 1);
}

}  // namespace

namespace {

// A map read from one device is that device's map while the buffer holds it
// as read: selected next, a device of another fuse count (a GAL16V8 read,
// then a GAL20V8 line) is neither written nor verified from it, nor erased
// for it by the auto run; the same device's line takes it.
TEST_F(GalForm, AMapReadFromOneDeviceIsNotWrittenIntoAnother) {
  auto &c16 = Insert(sim::GalChip::Type::Gal16V8, 1);
  const Decoded jed = Decode(ReadFixture("and16v8.jed"));
  c16.SetFuses(jed.fuses);
  ASSERT_TRUE(form.Click("Read1"));
  ASSERT_EQ(kiv::ErrorFlag, 0) << form.Message();
  ASSERT_EQ(Map(2194), jed.fuses);

  auto &c20 = Insert(sim::GalChip::Type::Gal20V8, 4);
  std::string programmed(2706, '1');
  for (size_t k = 0; k < 2560; k += 5) programmed[k] = '0';
  c20.SetFuses(programmed);
  for (const char *op : {"Write", "Verify", "Button1"}) {
    ASSERT_TRUE(form.Click(op));
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    EXPECT_EQ(form.Message(), "熔丝图有 2194 个熔丝，器件有 2706 个") << op;
    EXPECT_EQ(c20.Fuses(), programmed) << op;
  }
  EXPECT_EQ(shell.goodChips, 0);

  auto &again = Insert(sim::GalChip::Type::Gal16V8, 1);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(kiv::ErrorFlag, 0) << form.Message();
  EXPECT_EQ(again.Fuses().substr(0, 2048), jed.fuses.substr(0, 2048));
}

}  // namespace

namespace {

// The areas of every PLD form class the simulator seats, through the
// simulator's view of the chip (ChipModel::AreaList, FlipBit), one bit
// changed at the first, middle and last word of each area the part gives a
// read of (an area flagged noRead has none: the README names it):
//   (a) the blank check fails on an otherwise blank chip;
//   (b) after the auto on a blank chip, the verify fails;
//   (c) the write fails on a chip whose architecture (macrocell) or
//       signature row holds a bit already programmed the other way, and a
//       security cell that does not take fails the security write, alone
//       and in the auto;
//   (d) an erase that leaves the changed bit fails;
//   (e) on a chip whose array is erased and whose architecture (macrocell)
//       row holds one programmed bit, a security cell that does not take
//       fails the security write where the form reads that row (the cell
//       hides it: an array of '1' alone shows nothing);
//   (f) on a blank chip the security write is refused, the cell left
//       unset: its effect (the functional bits read '1') cannot show there.
struct PldClass {
  const char *name;
  std::function<std::unique_ptr<sim::McuChip>()> chip;
  std::function<std::unique_ptr<kiv::PldForm>()> form;
  int variant;
  int n, fuses;  // array fuses, JEDEC fuses
  bool gal;      // the GAL layout (its product-term disable bits written '1')
};

void SetFaults(sim::ChipModel &chip, bool erase, bool security) {
  if (auto *gal = dynamic_cast<sim::GalChip *>(&chip)) {
    gal->SetEraseFails(erase);
    gal->SetSecurityFails(security);
  } else if (auto *g22 = dynamic_cast<sim::Gal22v10Chip *>(&chip)) {
    g22->SetEraseFails(erase);
    g22->SetSecurityFails(security);
  }
}

class PldAreaChecks : public PldFormTest {
 protected:
  // A map of every area: the first RowLength product terms unprogrammed
  // (the security read-back must look past them), then every third fuse
  // '0'; a GAL's disable bits '1', as its write sends them.
  static std::string MapOf(const PldClass &c, int rowLength) {
    std::string map(size_t(c.fuses), '1');
    for (int i = rowLength * rowLength; i < c.fuses; i += 3) map[size_t(i)] = '0';
    if (c.gal)
      for (int t = 0; t < 64; ++t) map[size_t(c.n + 80 + t)] = '1';
    return map;
  }
  // Runs `op` once with one bit of each readable area changed at its
  // first, middle and last word (and put back after), expecting a failure.
  void EachReadableBit(sim::ChipModel &chip, const char *op, kiv::PldForm &form, bool writtenOnly) {
    const std::vector<sim::ChipArea> areas = chip.AreaList();
    for (size_t i = 0; i < areas.size(); ++i) {
      const sim::ChipArea &a = areas[i];
      if (a.noRead || a.readOnly || (writtenOnly && a.kind == sim::AreaKind::Lock)) continue;
      for (const uint32_t word : std::set<uint32_t>{0, a.words / 2, a.words - 1}) {
        SCOPED_TRACE(std::string(op) + " " + a.name + " word " + std::to_string(word));
        chip.FlipBit(i, word, 0);
        ASSERT_TRUE(form.Click(op));
        EXPECT_EQ(kiv::ErrorFlag, 1) << form.Message();
        chip.FlipBit(i, word, 0);
      }
    }
  }
  // On a chip holding the map: the write fails with one bit of a readable
  // configuration or ID row (the architecture and disable bits, the
  // macrocells, the signature) that the map leaves '1' already programmed
  // '0', near its first, middle and last word.
  void EachRowBitAlreadyProgrammed(sim::ChipModel &chip, kiv::PldForm &form) {
    const std::vector<sim::ChipArea> areas = chip.AreaList();
    for (size_t i = 0; i < areas.size(); ++i) {
      const sim::ChipArea &a = areas[i];
      if (a.noRead || (a.kind != sim::AreaKind::Config && a.kind != sim::AreaKind::Id)) continue;
      for (uint32_t word : std::set<uint32_t>{0, a.words / 2, a.words - 1}) {
        while (!chip.HeldBit(i, word, 0)) word = (word + 1) % a.words;
        SCOPED_TRACE(std::string("Write ") + a.name + " word " + std::to_string(word));
        chip.FlipBit(i, word, 0);
        ASSERT_TRUE(form.Click("Write"));
        EXPECT_EQ(kiv::ErrorFlag, 1) << form.Message();
        chip.FlipBit(i, word, 0);
      }
    }
  }
};

TEST_F(PldAreaChecks, EveryReadableAreaIsBlankCheckedVerifiedAndErasedAndTheSecurityIsReadBack) {
  const PldClass classes[] = {
      {"TGALx 16V8", [] { return std::make_unique<sim::GalChip>(sim::GalChip::Type::Gal16V8); },
       [] { return std::make_unique<kiv::TGALx>(); }, 1, 2048, 2194, true},
      {"TGALx 20V8", [] { return std::make_unique<sim::GalChip>(sim::GalChip::Type::Gal20V8); },
       [] { return std::make_unique<kiv::TGALx>(); }, 5, 2560, 2706, true},
      {"TP22V10x", [] { return std::make_unique<sim::Gal22v10Chip>(); },
       [] { return std::make_unique<kiv::TP22V10x>(); }, 2, 5808, 5892, false},
      {"TAmi22cv10x", [] { return std::make_unique<sim::Ami22cv10Chip>(); },
       [] { return std::make_unique<kiv::TAmi22cv10x>(); }, 2, 5808, 5892, false},
  };
  for (const PldClass &c : classes) {
    SCOPED_TRACE(c.name);
    auto owned = c.chip();
    sim::McuChip &chip = *owned;
    ASSERT_TRUE(sim->InsertChip(std::move(owned)));
    kiv::DeviceVariant = c.variant;
    const std::unique_ptr<kiv::PldForm> form = c.form();
    form->RunSetupDevice();
    const int rowLength = kiv::PldWindowDefaultState().rowLength;

    // (a) and (d): the blank check and the erase on a blank chip, one bit
    // changed; the erase of a part whose erase does not take.
    ASSERT_TRUE(form->Click("Blank"));
    ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
    // (f)
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    EXPECT_FALSE(chip.IsProtected(sim::LockRef{sim::AreaKind::Lock, 0, 1}));
    EachReadableBit(chip, "Blank", *form, false);
    SetFaults(chip, true, false);
    EachReadableBit(chip, "Erase", *form, false);
    SetFaults(chip, false, false);

    // (b): the auto on the blank chip, then the verify.
    const std::string map = MapOf(c, rowLength);
    std::memset(kiv::DataBuffer, '1', 6000);
    std::memcpy(kiv::DataBuffer, map.data(), map.size());
    kiv::PldWindowDefaultState().declaredFuses = c.fuses;
    for (const char *box : {"CheckBox1", "CheckBox5"}) form->SetChecked(box, false);
    for (const char *box : {"CheckBox2", "CheckBox3", "CheckBox4"}) form->SetChecked(box, true);
    const int counted = shell.goodChips;
    ASSERT_TRUE(form->Click("Button1"));
    ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
    ASSERT_EQ(shell.goodChips, counted + 1);
    EachReadableBit(chip, "Verify", *form, true);
    EachRowBitAlreadyProgrammed(chip, *form);
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();

    // (c): a security cell that does not take, alone and in the auto.
    SetFaults(chip, false, true);
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    for (const char *box : {"CheckBox2", "CheckBox3", "CheckBox4"}) form->SetChecked(box, false);
    form->SetChecked("CheckBox5", true);
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    EXPECT_EQ(shell.goodChips, counted + 1);
    sim->CheckSuppliesOff();
    sim->RemoveChip();

    // (e)
    auto bare = c.chip();
    const std::vector<sim::ChipArea> areas = bare->AreaList();
    for (size_t i = 0; i < areas.size(); ++i) {
      if (areas[i].kind != sim::AreaKind::Config || areas[i].noRead) continue;
      SCOPED_TRACE(areas[i].name);
      bare->FlipBit(i, 0, 0);
      SetFaults(*bare, false, true);
      ASSERT_TRUE(sim->InsertChip(std::move(bare)));
      ASSERT_TRUE(form->Click("Secrity"));
      EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
      sim->RemoveChip();
      break;
    }
  }
}

// A read says what it read: the security cell hides the functional bits,
// which then read '1' as a blank chip's do, so a map of all '1' is told as
// "blank or secured"; a chip whose bits show reads as the form's done text.
class PldReads : public PldFormTest {};

TEST_F(PldReads, AReadOfAllOnesSaysBlankOrSecured) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<sim::Gal22v10Chip>()> chip22;
    std::function<std::unique_ptr<kiv::PldForm>()> form;
    int variant, fuses;
    const char *readDone;
  };
  const Case cases[] = {
      {"TGALx 16V8", nullptr, [] { return std::make_unique<kiv::TGALx>(); }, 1, 2194, "已读进器件缓冲区"},
      {"TP22V10x", [] { return std::make_unique<sim::Gal22v10Chip>(); },
       [] { return std::make_unique<kiv::TP22V10x>(); }, 2, 5892, "OK"},
      {"TAmi22cv10x", [] { return std::make_unique<sim::Ami22cv10Chip>(); },
       [] { return std::make_unique<kiv::TAmi22cv10x>(); }, 2, 5892, "已读进器件缓冲区"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string fuses(size_t(c.fuses), '1');
    for (int i = 3; i < 2000; i += 7) fuses[size_t(i)] = '0';
    std::function<void()> program;
    if (c.chip22) {
      auto chip = c.chip22();
      sim::Gal22v10Chip *model = chip.get();
      ASSERT_TRUE(sim->InsertChip(std::move(chip)));
      program = [model, fuses] { model->SetFuses(fuses); };
    } else {
      auto chip = std::make_unique<sim::GalChip>(sim::GalChip::Type::Gal16V8);
      sim::GalChip *model = chip.get();
      ASSERT_TRUE(sim->InsertChip(std::move(chip)));
      program = [model, fuses] { model->SetFuses(fuses); };
    }
    kiv::DeviceVariant = c.variant;
    const std::unique_ptr<kiv::PldForm> form = c.form();
    form->RunSetupDevice();
    for (const char *state : {"blank", "programmed", "secured"}) {
      SCOPED_TRACE(state);
      if (state == std::string("programmed")) program();
      if (state == std::string("secured")) {
        ASSERT_TRUE(form->Click("Secrity"));
        ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
      }
      ASSERT_TRUE(form->Click("Read1"));
      EXPECT_EQ(kiv::ErrorFlag, 0);
      EXPECT_EQ(form->Message(), state == std::string("programmed") ? c.readDone : "器件读出全为1(空片或已加密)");
    }
    sim->CheckSuppliesOff();
    sim->RemoveChip();
  }
  kiv::SetEdition(kiv::Edition::English);
  kiv::DeviceVariant = 1;
  ASSERT_TRUE(sim->InsertChip(std::make_unique<sim::GalChip>(sim::GalChip::Type::Gal16V8)));
  kiv::TGALx gal;
  gal.RunSetupDevice();
  ASSERT_TRUE(gal.Click("Read1"));
  EXPECT_EQ(gal.Message(), "The chip reads all 1 (blank or secured)");
}

// The GAL view: the 64 product-term disable bits are an area of their own
// (word t is PTD t, JEDEC fuse N + 80 + t), the architecture area the 18
// other bits of the row, and the security cell is flagged as having no read.
TEST(PldAreas, TheGalViewShowsTheDisableBitsApartAndTheSecurityCellUnread) {
  sim::GalChip chip(sim::GalChip::Type::Gal20V8);
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  auto find = [&](const std::string &name) {
    for (size_t i = 0; i < areas.size(); ++i)
      if (areas[i].name == name) return i;
    return areas.size();
  };
  const size_t ptd = find("product-term disable"), arch = find("architecture"), security = find("security");
  ASSERT_LT(ptd, areas.size());
  ASSERT_LT(arch, areas.size());
  ASSERT_LT(security, areas.size());
  EXPECT_EQ(areas[ptd].words, 64u);
  EXPECT_EQ(areas[arch].words, 18u);
  EXPECT_TRUE(areas[security].noRead);
  EXPECT_FALSE(areas[ptd].noRead);
  const int n = 2560;
  for (uint32_t t : {0u, 37u, 63u}) {
    chip.FlipBit(ptd, t, 0);
    std::string expect(size_t(n + 146), '1');
    expect[size_t(n + 80) + t] = '0';
    EXPECT_EQ(chip.Fuses(), expect) << t;
    chip.FlipBit(ptd, t, 0);
  }
  // Architecture words 4 (AC0), 9 (AC1 4) and 17 (XOR 7).
  for (const auto &[word, fuse] : {std::pair{4u, 145}, std::pair{9u, 76}, std::pair{17u, 7}}) {
    chip.FlipBit(arch, word, 0);
    EXPECT_EQ(chip.Fuses()[size_t(n + fuse)], '0') << word;
    chip.FlipBit(arch, word, 0);
  }
  EXPECT_EQ(chip.Fuses(), std::string(size_t(n + 146), '1'));
  // The 22CV10's edit mode reads its array alone.
  for (const sim::ChipArea &a : sim::Ami22cv10Chip().AreaList()) EXPECT_EQ(a.noRead, a.kind != sim::AreaKind::Code) << a.name;
  for (const sim::ChipArea &a : sim::Gal22v10Chip().AreaList()) EXPECT_EQ(a.noRead, a.kind == sim::AreaKind::Lock) << a.name;
}

}  // namespace
