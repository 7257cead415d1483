// The firmware-hub forms end to end: form -> link -> simulated programmer ->
// "i82802" design -> firmware hub model in its PLCC32 adapter.
#include <algorithm>
#include <cstring>

#include "devices/memory-parallel/FirmwareHub.h"
#include "sim/chips/FirmwareHub.h"
#include "sim/chips/IntelFlash.h"
#include "sim/engines/FirmwareHubEngine.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"
#include "tests/devices/memory-parallel/UsedPins.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

std::unique_ptr<sim::IntelFlash> Intel(const char *part) {
  return std::make_unique<sim::IntelFlash>(*sim::FindIntelFlashPart(part), sim::FirmwareHubAdapter(),
                                           sim::FirmwareHubPinout());
}
std::unique_ptr<sim::SstFirmwareHub> Sst(const char *part) {
  return std::make_unique<sim::SstFirmwareHub>(*sim::FindSstHubPart(part));
}

// The 82802 rows sense every socket pin the part uses through the PLCC32
// adapter: VPP on lead 1 and OE# on lead 22 (socket pins 5 and 26) among
// them.
TEST(FirmwareHubRows, ContactMasksCoverTheirPartsLeads) {
  const std::vector<kiv::FirmwareHubRow> rows = kiv::TI82802ax::DeviceTable();
  for (const auto &[row, part] : {std::pair{2, "82802AB"}, std::pair{3, "82802AC"}}) {
    SCOPED_TRACE(part);
    const uint64_t leads = kiv::test::UsedPins(*Intel(part));
    const uint64_t mask = rows[size_t(row)].ContactMask();
    EXPECT_EQ(leads & ~mask, 0u) << "leads not sensed: " << std::hex << (leads & ~mask);
  }
}

class FirmwareHubTest : public ParallelFormTest {
 protected:
  void SelectLine(kiv::DeviceForm &form, int variant, std::vector<uint8_t> id) {
    std::memset(kiv::ExpectedId, 0, 4);
    std::copy(id.begin(), id.end(), kiv::ExpectedId);
    Select(form, variant);
  }
  const sim::FirmwareHubEngine &Engine() {
    return *dynamic_cast<sim::FirmwareHubEngine *>(sim->CurrentEngine());
  }
};

// Each form: a chip holding old data, a random image over the range the
// third box gives (the rest of the buffer FFh) through the auto run, read
// back equal, then a flipped buffer byte caught by verify at its buffer
// address.
struct EndToEnd {
  const char *name;
  bool intel;
  const char *part;
  int variant;
  std::vector<uint8_t> id;
  uint32_t size;
  uint32_t last;  // the range's last byte
};

class FirmwareHubEndToEnd : public FirmwareHubTest, public ::testing::WithParamInterface<EndToEnd> {};

TEST_P(FirmwareHubEndToEnd, AutoProgramsReadsBackAndVerifyFindsAFlippedByte) {
  const EndToEnd &c = GetParam();
  sim::ChipModel *chip = c.intel ? static_cast<sim::ChipModel *>(&Insert(Intel(c.part)))
                                 : static_cast<sim::ChipModel *>(&Insert(Sst(c.part)));
  chip->SetContents(RandomImage(c.size, 7));
  kiv::TI82802ax intelForm;
  kiv::TSst49lf008x sstForm;
  kiv::FirmwareHubForm &form = c.intel ? static_cast<kiv::FirmwareHubForm &>(intelForm) : sstForm;
  SelectLine(form, c.variant, c.id);
  EXPECT_EQ(form.Message(), "OK ");
  EXPECT_EQ(shell.endAddress, c.size - 1);
  std::vector<uint8_t> image = RandomImage(c.size, 1);
  std::fill(image.begin() + c.last + 1, image.end(), 0xFF);
  ToBuffer(image);
  Type(form, "Edit3", kiv::Format("%x", c.last));

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip->Contents(), image);
  ExpectNoHazard();

  std::fill(DataBuffer, DataBuffer + c.size, 0);
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + c.last + 1, DataBuffer));

  DataBuffer[0x2345] ^= 0x10;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(),
            kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x2345, DataBuffer[0x2345], image[0x2345]));
  EXPECT_EQ(ErrorFlag, 1);

  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(form.Message(), kiv::Format("MFG ID=%02x,%02x", c.id[0], c.id[1]));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FirmwareHubEndToEnd,
    ::testing::Values(EndToEnd{"N82802AB", true, "82802AB", 2, {0x89, 0xAD}, 0x80000, 0x1FFFF},
                      EndToEnd{"SST49LF002A", false, "SST49LF002A", 1, {0xBF, 0x57}, 0x40000, 0xFFFF}),
    [](const auto &info) { return std::string(info.param.name); });

// OE# (socket pin 26) out of contact from the auto's second step on: the
// step fails at its contact check before it drives the data leads, no chip
// is counted, and the chip's outputs never fight the pin drivers (with
// OE# unsensed, the erase and write drove the bus against a chip that read
// its open OE# as low).
TEST_F(FirmwareHubTest, OeLostFromTheSecondStepFailsTheAutoWithoutContention) {
  ui.checkPinContact = true;
  shell.hexWindow = true;
  Insert(Intel("82802AB")).SetContents(RandomImage(0x80000, 7));
  kiv::TI82802ax form;
  SelectLine(form, 2, {0x89, 0xAD});
  ToBuffer(RandomImage(0x80000, 3));
  int step = -1;
  kiv::DeviceForm::SetStepHook([&](int depth, bool end) {
    if (depth == 2 && !end && ++step == 1) sim->SetBadContact(sim::Bit(26));
  });
  form.Click("Button1");
  kiv::DeviceForm::SetStepHook(nullptr);
  sim->SetBadContact(0);
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "有1个引脚接触不良！");
  EXPECT_EQ(shell.goodChips, 0);
  ExpectNoHazard();
}

TEST_F(FirmwareHubTest, Sst49lf003aReadsFrom20000hAndFillsTheBufferBelowWithFF) {
  auto &chip = Insert(Sst("SST49LF003A"));
  const std::vector<uint8_t> image = RandomImage(0x80000, 3);
  chip.SetContents(image);
  kiv::TSst49lf008x form;
  SelectLine(form, 2, {0xBF, 0x1B});
  EXPECT_EQ(form.Text("Edit2"), "20000");
  std::fill(DataBuffer, DataBuffer + 0x80000, 0x00);
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 0x20000, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::equal(image.begin() + 0x20000, image.end(), DataBuffer + 0x20000));
}

// The SST49LF blank check reads the whole array, what the chip erase
// clears, whatever the data end box shows: it stopped after the box's
// block and passed a chip programmed above it, alone and in the auto.
TEST_F(FirmwareHubTest, Sst49lfBlankCheckReadsTheWholeArray) {
  auto &chip = Insert(Sst("SST49LF003A"));
  std::vector<uint8_t> held(0x80000, 0xFF);
  held[0x7FF00] = 0x00;
  chip.SetContents(held);
  kiv::TSst49lf008x form;
  SelectLine(form, 2, {0xBF, 0x1B});
  Type(form, "Edit3", "1ff");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "07ff00:出错! 器件不空=00");
  EXPECT_EQ(ErrorFlag, 1);
  for (const char *box : {"CheckBox1", "CheckBox3", "CheckBox4"}) form.SetChecked(box, false);
  form.SetChecked("CheckBox2", true);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  ExpectNoHazard();
}

// The SST49LF write and verify take the range the boxes show: from the
// device start box to the end box, from the buffer start box on (the write
// programmed from the row's start whatever Edit2 showed, the verify
// compared the whole chip).
TEST_F(FirmwareHubTest, Sst49lfWritesAndVerifiesTheRangeItsBoxesShow) {
  auto &chip = Insert(Sst("SST49LF002A"));
  chip.SetContents(std::vector<uint8_t>(0x40000, 0xFF));
  kiv::TSst49lf008x form;
  SelectLine(form, 1, {0xBF, 0x57});
  const std::vector<uint8_t> image = RandomImage(0x40000, 5);
  ToBuffer(image);
  Type(form, "Edit1", "1000");
  Type(form, "Edit2", "100");
  Type(form, "Edit3", "1ff");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  std::vector<uint8_t> want(0x40000, 0xFF);
  std::copy(image.begin() + 0x1000, image.begin() + 0x1100, want.begin() + 0x100);
  EXPECT_EQ(chip.Contents(), want);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确");
  DataBuffer[0x1010] ^= 0x01;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x1010, DataBuffer[0x1010], want[0x110]));
  EXPECT_EQ(ErrorFlag, 1);
  ExpectNoHazard();
}

// The AT49LL rows erase their sector lists: 20h below the alternative start,
// 21h from it (the AT49LL080's start of -1 gives every sector 21h), each
// confirmed with D0h at the sector.
// A range whose bytes run past the data buffer's end: the verify and the
// write are refused (they compared and wrote up to the buffer's end only,
// and said "正确" and "OK!").
TEST_F(FirmwareHubTest, ARangePastTheBufferEndIsRefused) {
  auto &chip = Insert(Intel("82802AB"));
  chip.SetContents(std::vector<uint8_t>(0x80000, 0x11));
  kiv::TI82802ax form;
  SelectLine(form, 2, {});
  // The buffer's last 256 bytes as the chip holds them.
  std::fill(DataBuffer + kiv::DataBufferSize() - 0x100, DataBuffer + kiv::DataBufferSize(), 0x11);
  Type(form, "Edit1", kiv::Format("%x", kiv::DataBufferSize() - 0x100));
  Type(form, "Edit3", "fff");
  for (const char *op : {"Verify", "Write"}) {
    ASSERT_TRUE(form.Click(op));
    EXPECT_EQ(ErrorFlag, 1) << op;
    EXPECT_EQ(form.Message().substr(0, 12), "文件范围") << op;
  }
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x80000, 0x11));
}

TEST_F(FirmwareHubTest, AtmelRowsEraseTheirSectorListsWith20hAnd21h) {
  struct Case {
    int variant;
    std::vector<sim::FirmwareHubEngine::BusWrite> erases;
  };
  std::vector<sim::FirmwareHubEngine::BusWrite> all21;
  for (uint32_t a = 0; a < 0x100000; a += 0x10000) all21.push_back({a, 0x21});
  const Case cases[] = {
      {8, {{0, 0x20}, {0x10000, 0x20}, {0x20000, 0x20}, {0x30000, 0x21}, {0x38000, 0x21}, {0x3A000, 0x21},
           {0x3C000, 0x21}}},
      {10, all21},
  };
  for (const Case &c : cases) {
    kiv::TI82802ax form;
    SelectLine(form, c.variant, {});
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(form.Message(), "OK");
    std::vector<sim::FirmwareHubEngine::BusWrite> erases;
    const auto &w = Engine().Writes();
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i].data != 0x20 && w[i].data != 0x21) continue;
      erases.push_back(w[i]);
      ASSERT_LT(i + 1, w.size());
      EXPECT_EQ(w[i + 1], (sim::FirmwareHubEngine::BusWrite{w[i].address, 0xD0}));
    }
    EXPECT_EQ(erases, c.erases) << c.variant;
  }
}

// A chip that loses its first `lost` erase confirms.  The 82802 rows try a
// block up to five times, 500 ms each, and the block erase (0.8 s) spans
// two tries: with three lost the block reads blank at the fifth try; with
// four it is still erasing there, the erase fails and stops the auto run.
class LateEraseHub : public sim::IntelFlash {
 public:
  explicit LateEraseHub(int lost)
      : IntelFlash(*sim::FindIntelFlashPart("82802AB"), sim::FirmwareHubAdapter(), sim::FirmwareHubPinout()),
        lost_(lost) {}

 protected:
  void WriteWord(uint32_t address, uint16_t data, const sim::SocketState &s) override {
    if (uint8_t(data) == 0xD0 && lost_ > 0) {
      --lost_;
      data = 0xFF;
    }
    IntelFlash::WriteWord(address, data, s);
  }

 private:
  int lost_;
};

TEST_F(FirmwareHubTest, AnIntelBlockGetsFiveErasesAndAFailureStopsTheAutoRun) {
  struct Case {
    int lost;
    const char *message;
    int goodChips;
  };
  for (const Case &c : {Case{3, "正常结束", 1}, Case{4, "擦除失败!", 0}}) {
    sim->RemoveChip();
    auto &chip = Insert(std::make_unique<LateEraseHub>(c.lost));
    chip.SetContents(std::vector<uint8_t>(0x80000, 0x00));
    kiv::TI82802ax form;
    SelectLine(form, 2, {0x89, 0xAD});
    std::fill(DataBuffer, DataBuffer + 0x80000, 0xFF);
    DataBuffer[0] = 0x12;
    Type(form, "Edit3", "3ff");
    shell.goodChips = 0;
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Message(), c.message) << c.lost;
    EXPECT_EQ(ErrorFlag, c.goodChips ? 0 : 1);
    EXPECT_EQ(shell.goodChips, c.goodChips);
    EXPECT_EQ(chip.Contents()[0], c.goodChips ? 0x12 : 0x00);
  }
}

// A hub with one byte past its block's first 1 KB that does not erase: the
// erase reads the whole block back and fails (the read of the block's first
// 1 KB passed it, five times over); the auto stops on it as on any failed
// erase (AnIntelBlockGetsFiveErasesAndAFailureStopsTheAutoRun).
class UnerasedHub : public sim::IntelFlash {
 public:
  UnerasedHub() : IntelFlash(*sim::FindIntelFlashPart("82802AB"), sim::FirmwareHubAdapter(), sim::FirmwareHubPinout()) {}

 protected:
  void Tick(const sim::SocketState &s) override {
    IntelFlash::Tick(s);
    if (HeldWord(0, kAt) != 0x00) SetHeldWord(0, kAt, 0x00);
  }

 private:
  static constexpr uint32_t kAt = 0x8F00;
};

TEST_F(FirmwareHubTest, AnEraseReadsTheWholeBlockBack) {
  Insert(std::make_unique<UnerasedHub>());
  kiv::TI82802ax form;
  SelectLine(form, 2, {0x89, 0xAD});
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "擦除失败!");
  EXPECT_EQ(ErrorFlag, 1);
}

TEST_F(FirmwareHubTest, ASignatureMismatchAsksAndNoLeavesTheChipAlone) {
  auto &chip = Insert(Sst("SST49LF002A"));
  kiv::TSst49lf008x form;
  SelectLine(form, 1, {0xBF, 0x60});  // an SST49LF004A line
  std::fill(DataBuffer, DataBuffer + 0x40000, 0x00);
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form.Click("Button1"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "型号不对，继续吗?");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.ChipErases(), 0);
  EXPECT_EQ(form.Message(), "MFG ID=bf,57");
}

// Mass production on the SST form: each good chip counts, with a fresh
// chip put in the socket between the runs.
TEST_F(FirmwareHubTest, MassProductionCountsEachChip) {
  Insert(Sst("SST49LF002A"));
  kiv::TSst49lf008x form;
  SelectLine(form, 1, {0xBF, 0x57});
  std::vector<uint8_t> image = RandomImage(0x40000, 5);
  std::fill(image.begin() + 0x1000, image.end(), 0xFF);
  ToBuffer(image);
  Type(form, "Edit3", "fff");
  ui.massProduction = true;
  int wait = 0;
  ui.nextChip = [&] {
    ++wait;
    if (wait == 2) {
      sim->RemoveChip();
      Insert(Sst("SST49LF002A"));
    }
    return wait <= 2 ? 1 : 0;
  };
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(shell.goodChips, 2);
  EXPECT_EQ(sim->Chip()->Contents(), image);
}

// The English edition: both forms run their auto once (no mass-production
// wait), refuse it without a hex window, and end with "Achieved!"; the
// verify texts are the edition's own.
TEST_F(FirmwareHubTest, EnglishEditionRunsTheAutoOnceAndUsesItsTexts) {
  kiv::SetEdition(kiv::Edition::English);
  auto &chip = Insert(Sst("SST49LF002A"));
  kiv::TSst49lf008x form;
  SelectLine(form, 1, {0xBF, 0x57});
  ui.massProduction = true;
  shell.hexWindow = false;
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(messages.LastMessage(), kiv::kNeedFileText);
  EXPECT_EQ(chip.ChipErases(), 0);

  shell.hexWindow = true;
  std::fill(DataBuffer, DataBuffer + 0x40000, 0xFF);
  DataBuffer[0x10] = 0x5A;
  Type(form, "Edit3", "3ff");
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "Achieved!");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_TRUE(ui.waits.empty());

  DataBuffer[0x10] = 0x5B;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "000010:error! (file=5b,chip=5a)");
  sim->RemoveChip();
  auto &intel = Insert(Intel("82802AB"));
  kiv::TI82802ax intelForm;
  SelectLine(intelForm, 2, {0x89, 0xAD});
  std::vector<uint8_t> c = intel.Contents();
  c[0x20] = 0x00;
  intel.SetContents(c);
  ASSERT_TRUE(intelForm.Click("Verify"));
  EXPECT_EQ(intelForm.Message(), "Error!!!");
  kiv::SetEdition(kiv::Edition::Chinese);
}

// The 82802 write at 12 V: an over-current once VPP is on stops it before
// its first byte (the supply was checked at VCC only: the range was
// programmed and the write ended "OK!").
TEST_F(FirmwareHubTest, An82802WriteStopsOnAnOverCurrentAt12V) {
  auto &chip = Insert(Intel("82802AB"));
  chip.SetContents(std::vector<uint8_t>(0x80000, 0xFF));
  kiv::TI82802ax form;
  SelectLine(form, 2, {0x89, 0xAD});
  std::fill(DataBuffer, DataBuffer + 0x100, 0x00);
  Type(form, "Edit3", "ff");
  sim->InjectedFaults().statusHook = [](sim::SimProgrammer &p, uint8_t *status) {
    if (p.Socket().vppPins != 0) status[0] = status[1] = 0;
  };
  ASSERT_TRUE(form.Click("Write"));
  sim->InjectedFaults().statusHook = nullptr;
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_NE(form.Message(), "OK!");
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x80000, 0xFF));
}

// The 82802 read checks the contacts before VCC reaches the socket (it
// switched VCC on first): with a line that gives no signature, an empty
// socket fails with no supply switched to it.
TEST_F(FirmwareHubTest, The82802ReadChecksTheContactsBeforePoweringTheSocket) {
  ui.checkPinContact = true;
  kiv::TI82802ax form;
  SelectLine(form, 2, {});
  const int switched = kiv::SocketSupplySwitchCount();
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(kiv::SocketSupplySwitchCount(), switched);
}

// The 82802 blank check covers the range from the device start over the
// length box within the chip: a start past the chip is refused (it checked
// the address space above the chip, the chip's start again through the
// leads it has, and could end "空器件"), and a range running past the end
// stops there (it wrapped round to the chip's start and named bytes there).
TEST_F(FirmwareHubTest, The82802BlankCheckStaysOnTheChip) {
  auto &chip = Insert(Intel("82802AB"));
  std::vector<uint8_t> c(0x80000, 0xFF);
  c[0x10] = 0x00;
  chip.SetContents(c);
  kiv::TI82802ax form;
  SelectLine(form, 2, {0x89, 0xAD});
  Type(form, "Edit2", "90000");
  Type(form, "Edit3", "ff");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_NE(form.Message(), "空器件");
  Type(form, "Edit2", "7ff00");
  Type(form, "Edit3", "7ffff");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(form.Message(), "空器件");
  Type(form, "Edit2", "0");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "000010:出错! 器件不空=00");
}

}  // namespace
