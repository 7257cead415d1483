// The classic parallel-memory forms end to end: form -> link -> simulated
// programmer -> kiv4130 engine -> chip model, and back.
#include <cstring>

#include "devices/memory-parallel/DsRam.h"
#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/P27.h"
#include "devices/memory-parallel/Pi28f.h"
#include "devices/memory-parallel/Sst28vf040.h"
#include "link/Commands.h"
#include "platform/Edition.h"
#include "sim/chips/Eprom27.h"
#include "sim/chips/Flash28F.h"
#include "sim/chips/Sst28sf.h"
#include "sim/chips/Sram.h"
#include "shell/Seltype.h"
#include "sim/engines/ClassicBus.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

using kiv::DataBuffer;

namespace {

std::unique_ptr<kiv::ClassicParallelForm> MakeForm(const std::string &cls) {
  if (cls == "TP27x") return std::make_unique<kiv::TP27x>();
  if (cls == "TPW27x") return std::make_unique<kiv::TPW27x>();
  if (cls == "TP27sfx") return std::make_unique<kiv::TP27sfx>();
  if (cls == "TPi28fxxx") return std::make_unique<kiv::TPi28fxxx>();
  if (cls == "TSst28vf040") return std::make_unique<kiv::TSst28vf040>();
  return std::make_unique<kiv::TDsRAM>();
}

std::unique_ptr<sim::ChipModel> MakeChip(const std::string &type) {
  if (const sim::Flash28FSpec *flash = sim::FindFlash28FPart(type)) return std::make_unique<sim::Flash28F>(*flash);
  if (type == "SST28SF040A") {
    auto chip = std::make_unique<sim::Sst28sf>();
    chip->SetProtected(false);
    return chip;
  }
  if (sim::FindEpromType(type)) return std::make_unique<sim::Eprom27>(type);
  return std::make_unique<sim::Sram>(type);
}

struct Row {
  const char *form;
  int variant;
  const char *chip;
  const char *params;
  bool erasable;
};

// Representative rows of every form: auto (erase where the chip has it,
// blank, program, verify), then a read back into a cleared buffer.
const Row kRows[] = {
    {"TP27x", 1, "27C16", "", false},          // 2716 byte path, active-high pulse
    {"TP27x", 7, "2764A", "", false},          // PGM pin 33, 1 ms pulses
    {"TP27x", 13, "M27C256B", "", false},      // CE pulse, VPP on pin 1
    {"TP27x", 14, "M27C512", "", false},       // VPP on OE
    {"TP27x", 16, "M27C1001", "", false},      // 32-pin, PGM pin 35, short waits
    {"TP27x", 20, "M27256", "", false},        // NMOS, 1 ms CE pulses at 6 V, no contact test
    {"TPW27x", 1, "W27E512", "", true},
    {"TPW27x", 2, "W27E010", "", true},
    {"TP27sfx", 2, "SST27SF512", "", true},
    {"TP27sfx", 3, "SST27SF010", "", true},
    {"TP27sfx", 7, "SST37VF010", "vcc=3300", true},
    {"TDsRAM", 1, "DS1220AB", "", false},      // WE by pin commands on 29
    {"TDsRAM", 4, "DS1230Y", "", false},
    {"TDsRAM", 5, "62512", "", false},
};

class AutoRoundTrip : public ParallelFormTest, public ::testing::WithParamInterface<Row> {};

TEST_P(AutoRoundTrip, ProgramsVerifiesAndReadsBack) {
  const Row r = GetParam();
  auto form = MakeForm(r.form);
  auto &chip = Insert(MakeChip(r.chip));
  Select(*form, r.variant, r.params);
  ASSERT_EQ(form->Text("Message"), "OK ");
  const uint32_t size = form->Row().Size();
  ASSERT_EQ(chip.Contents().size(), size);
  if (r.erasable) chip.SetContents(RandomImage(size, 99));  // needs the erase first
  const auto image = RandomImage(size, unsigned(r.variant) * 7 + 1);
  ToBuffer(image);

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Text("Message"), "正常结束") << messages.LastMessage();
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  // The RAM form keeps its chip powered from one operation to the next, so
  // a plain SRAM (62512) keeps what the auto run wrote, as the others do.
  EXPECT_EQ(chip.Contents(), image);

  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("ReadButton"));
  EXPECT_EQ(form->Text("Message"), "OK!");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  auto *engine = dynamic_cast<sim::ClassicBusEngine *>(sim->CurrentEngine());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->CounterWraps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, AutoRoundTrip, ::testing::ValuesIn(kRows),
                         [](const auto &info) {
                           return std::string(info.param.form) + "_" + std::to_string(info.param.variant);
                         });

// The Atmel AT27C lines program on the form's 27C rows (12.7 V on VPP, 6.2 V
// on VCC) as the ST and AMD parts do: an auto on the shipped rows ends well
// with the chip equal to the image.  The AT27C080 takes the 27080 row's 50 us
// pulses (its data sheet's, as the M27C801's), in both editions.
TEST_F(ParallelFormTest, AtmelPartsProgramOnTheFormsRows) {
  const struct {
    int variant;
    const char *chip;
    kiv::Edition edition;
  } cases[] = {{13, "AT27C256R", kiv::Edition::Chinese},
               {17, "AT27C020", kiv::Edition::Chinese},
               {19, "AT27C080", kiv::Edition::Chinese},
               {19, "AT27C080", kiv::Edition::English}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.chip) + (c.edition == kiv::Edition::English ? " English" : ""));
    kiv::SetEdition(c.edition);
    kiv::TP27x form;
    auto &chip = Insert(std::make_unique<sim::Eprom27>(c.chip));
    Select(form, c.variant);
    ASSERT_EQ(form.Text("Message"), "OK ");
    const uint32_t size = form.Row().Size();
    ASSERT_EQ(chip.Contents().size(), size);
    const auto image = RandomImage(size, unsigned(c.variant));
    ToBuffer(image);
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Text("Message"), kiv::T("正常结束", "All right")) << messages.LastMessage();
    EXPECT_EQ(kiv::ErrorFlag, 0);
    EXPECT_TRUE(chip.Contents() == image);
    ExpectNoHazard();
  }
  kiv::SetEdition(kiv::Edition::Chinese);
}

TEST_F(ParallelFormTest, VerifyReportsTheFirstFlippedCellWithItsBufferAddress) {
  struct Case {
    const char *form;
    int variant;
    const char *chip;
  } cases[] = {{"TP27x", 13, "M27C256B"}, {"TPW27x", 1, "W27E512"}, {"TP27sfx", 2, "SST27SF512"},
               {"TDsRAM", 4, "DS1230Y"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.form);
    auto form = MakeForm(c.form);
    sim->InsertChip(MakeChip(c.chip));
    Select(*form, c.variant);
    const uint32_t size = form->Row().Size();
    auto image = RandomImage(size, 5);
    ToBuffer(image);
    image[0x1234] ^= 0x10;
    sim->Chip()->SetContents(image);
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Text("Message"),
              kiv::Format("001234:出错! (文件=%02x,器件=%02x)", DataBuffer[0x1234], image[0x1234]));
    EXPECT_EQ(kiv::ErrorFlag, 1);
  }
}

TEST_F(ParallelFormTest, VerifyComparesTheLastByteOfTheRange) {
  kiv::TP27x form;
  Insert(std::make_unique<sim::Eprom27>("M27C256B"));
  Select(form, 13);
  auto image = RandomImage(0x8000, 3);
  ToBuffer(image);
  image[0x7FFF] ^= 1;
  sim->Chip()->SetContents(image);
  form.Click("Verify");
  EXPECT_EQ(form.Text("Message").substr(0, 6), "007fff");
}

TEST_F(ParallelFormTest, BlankCheckFindsAProgrammedCell) {
  kiv::TP27x form;
  auto &chip = Insert(std::make_unique<sim::Eprom27>("M27C1001"));
  Select(form, 16);
  form.Click("Blank");
  EXPECT_EQ(form.Text("Message"), "空器件");
  std::vector<uint8_t> image(0x20000, 0xFF);
  image[0x1ABCD] = 0x7F;
  chip.SetContents(image);
  form.Click("Blank");
  EXPECT_EQ(form.Text("Message"), "01abcd:出错! 器件不空=7f");
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

TEST_F(ParallelFormTest, AutoStopsAtANonBlankChipAndCountsNothing) {
  kiv::TP27x form;
  auto &chip = Insert(std::make_unique<sim::Eprom27>("M27C256B"));
  Select(form, 13);
  std::vector<uint8_t> image(0x8000, 0xFF);
  image[0x10] = 0;
  chip.SetContents(image);
  ToBuffer(RandomImage(0x8000, 1));
  form.Click("Button1");
  EXPECT_EQ(form.Text("Message"), "000010:出错! 器件不空=00");
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.Contents(), image);  // nothing programmed
}

// The form drives the pins of a 2764 (PGM on 33) while a 27C256 sits in the
// socket: the chip sees no program pulse and the read-back says so.
TEST_F(ParallelFormTest, AChipThatSeesTheWrongPulsePinDoesNotProgram) {
  kiv::TP27x form;
  auto &chip = Insert(std::make_unique<sim::Eprom27>("M27C256B"));
  Select(form, 10);  // 27128: strobe 33, VPP 7
  ToBuffer(RandomImage(0x4000, 8));
  form.Click("Write");
  EXPECT_NE(form.Text("Message").find("出错!"), std::string::npos) << form.Text("Message");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x8000, 0xFF));
}

// A plain RAM keeps VCC from one click to the next (the simulator takes VCC
// kept on it after an operation as its normal state, nothing else); the
// next set-up, another selection, closing the form and a failed operation
// switch it off, and only then does it lose its data.  With the contact
// check on too: its test powers the socket down, so a chip kept powered
// since its write is not tested again.  A battery-backed RAM (DS1220AB,
// DS1230Y) keeps its data unpowered: after each operation every lead lets
// go, as for any other chip, and its data stay.
TEST_F(ParallelFormTest, RamKeepsItsDataFromWriteToVerifyAndRead) {
  const struct {
    const char *type;
    int variant;
    bool kept;
  } rams[] = {{"62256", 9, true}, {"DS1230Y", 4, false}, {"DS1220AB", 1, false}};
  for (const bool contacts : {false, true})
  for (const auto &r : rams) {
    SCOPED_TRACE(std::string(r.type) + (contacts ? " contact check" : ""));
    ui.checkPinContact = contacts;
    kiv::TDsRAM form;
    auto &chip = Insert(std::make_unique<sim::Sram>(r.type));
    Select(form, r.variant);
    const int vccPin = form.Row().VccPin;
    const uint32_t size = form.Row().Size();
    const auto image = RandomImage(size, 21);
    ToBuffer(image);
    // After each good operation: VCC kept on a plain RAM and only the leads
    // that hold it idle high; nothing at all on an NV-SRAM.
    auto afterGood = [&](const char *what) {
      SCOPED_TRACE(what);
      EXPECT_EQ(kiv::ErrorFlag, 0);
      EXPECT_EQ(sim->Socket().vccPin, r.kept ? vccPin : 0);
      EXPECT_EQ(form.ChipPowerHeld(), r.kept);
      if (r.kept)
        sim->CheckSuppliesOff();
      else
        sim->CheckSessionEnd();
      EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
    };
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(form.Text("Message"), "OK!");
    afterGood("Write");
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(form.Text("Message"), "OK");
    afterGood("Verify");
    std::memset(DataBuffer, 0, size);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
    afterGood("Read");
    ToBuffer(image);
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Text("Message"), "正常结束");
    afterGood("Auto");

    form.RunSetupDevice();  // the same line again
    EXPECT_EQ(sim->Socket().vccPin, 0);
    EXPECT_EQ(chip.Contents() == image, !r.kept);

    // A failed verify ends unpowered; a good read is kept until the close.
    chip.SetContents(image);
    ToBuffer(image);
    DataBuffer[5] ^= 1;
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(sim->Socket().vccPin, 0);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(sim->Socket().vccPin, r.kept ? vccPin : 0);
    form.SetSelected(false);  // another device selected
    EXPECT_EQ(sim->Socket().vccPin, 0);
    form.SetSelected(true);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(sim->Socket().vccPin, r.kept ? vccPin : 0);
    static_cast<kiv::DeviceForm &>(form).OnClose();  // the window's close box
    EXPECT_EQ(sim->Socket().vccPin, 0);
    EXPECT_FALSE(form.ChipPowerHeld());
    sim->RemoveChip();
  }
}

// Each RAM row against the part its lines name: the contact mask senses
// every lead the part uses (the W24129's A13 on socket 32 was left out), the
// size is the part's, and the row keeps VCC on exactly the parts that lose
// their data without it.
TEST(RamRows, MaskSizeAndKeptSupplyFollowThePart) {
  const char *const parts[] = {nullptr,   "DS1220AB", "DS1225AB", "W24129A", "DS1230Y",
                               "62512",   "DS1245Y",  "DS1249Y",  "DS1250Y", "62256"};
  const auto rows = kiv::TDsRAM::DeviceTable();
  ASSERT_EQ(rows.size(), std::size(parts));
  for (size_t v = 1; v < rows.size(); ++v) {
    SCOPED_TRACE(parts[v]);
    const sim::SramType *type = sim::FindSramType(parts[v]);
    ASSERT_NE(type, nullptr);
    const sim::Sram chip(*type);
    const uint64_t used = chip.UsedPins();
    EXPECT_EQ(rows[v].ContactMask() & used, used) << std::hex << (used & ~rows[v].ContactMask());
    EXPECT_EQ(rows[v].Size(), type->size);
    EXPECT_EQ(rows[v].LosesDataUnpowered, !type->battery);
  }
}

// The erasable EPROM rows sense every lead of their part: its address and
// data lines (A15 on lead 1 of a 64 KB 28-pin part, A17 on lead 30 of a
// 256 KB one) and the lead its programming voltage goes to.
TEST(ErasableRows, ContactMasksCoverTheirPartsLeads) {
  const struct {
    std::vector<kiv::ParallelRow> rows;
    int row;
    const char *part;
  } cases[] = {{kiv::TPW27x::DeviceTable(), 1, "W27E512"},     {kiv::TPW27x::DeviceTable(), 2, "W27E010"},
               {kiv::TPW27x::DeviceTable(), 3, "W27E020"},     {kiv::TP27sfx::DeviceTable(), 1, "SST27SF256"},
               {kiv::TP27sfx::DeviceTable(), 2, "SST27SF512"}, {kiv::TP27sfx::DeviceTable(), 3, "SST27SF010"},
               {kiv::TP27sfx::DeviceTable(), 4, "SST27SF020"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.part);
    const kiv::ParallelRow &row = c.rows[size_t(c.row)];
    const sim::Eprom27 chip(c.part);
    const uint64_t leads = chip.ReaddressPins() | sim::Bit(row.VppPin) | sim::Bit(row.VccPin);
    EXPECT_EQ(leads & ~row.ContactMask(), 0u) << "leads not sensed: " << std::hex << (leads & ~row.ContactMask());
    EXPECT_EQ(leads & ~chip.OccupiedPins(), 0u);
  }
}

TEST_F(ParallelFormTest, RamTestPassesOnAGoodChipAndCatchesAStuckBit) {
  kiv::TDsRAM form;
  // A plain SRAM with the contact check on, as the auto of its line: the
  // write checks the contacts, the verify finds the chip kept powered.
  ui.checkPinContact = true;
  Insert(std::make_unique<sim::Sram>("62256"));
  Select(form, 9);
  const auto image = RandomImage(0x8000, 5);
  ToBuffer(image);
  form.Click("Button1");
  EXPECT_EQ(form.Text("Message"), "正常结束");
  EXPECT_EQ(sim->Chip()->Contents(), image);
  form.Click("Button3");
  EXPECT_EQ(form.Text("Message"), "测试结果正确！");
  EXPECT_EQ(shell.goodChips, 2);
  // The test's random bytes went through the buffer; the user's came back.
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  sim->RemoveChip();
  ui.checkPinContact = false;

  auto &chip = Insert(std::make_unique<sim::Sram>("DS1230Y"));
  Select(form, 4);
  shell.goodChips = 0;
  form.Click("Button3");
  EXPECT_EQ(form.Text("Message"), "测试结果正确！");
  EXPECT_EQ(shell.goodChips, 1);
  chip.SetStuckBit(3, false);
  form.Click("Button3");
  EXPECT_EQ(form.Text("Message"), "bad!");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
}

TEST_F(ParallelFormTest, MassProductionProgramsTwoChipsAndCountsTwo) {
  kiv::TP27x form;
  Insert(std::make_unique<sim::Eprom27>("M27C256B"));
  Select(form, 13);
  const auto image = RandomImage(0x8000, 11);
  ToBuffer(image);
  std::vector<std::vector<uint8_t>> done;
  ui.massProduction = true;
  ui.nextChip = [&] {
    if (ui.waits.size() == 1) return 1;  // the first chip is in the socket
    done.push_back(sim->Chip()->Contents());
    if (ui.waits.size() == 2) {
      sim->RemoveChip();
      sim->InsertChip(std::make_unique<sim::Eprom27>("M27C256B"));
      return 1;
    }
    return 0;  // the operator stops
  };
  form.Click("Button1");
  EXPECT_EQ(shell.goodChips, 2);
  EXPECT_EQ(ui.waits.size(), 3u);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0], image);
  EXPECT_EQ(done[1], image);
}

// Golden bytes: the program cycle of one byte in the block path, for a pulse
// class of 1 ms waits and one of short waits, at the fastest and slowest speed;
// short waits are added up to the datasheet's pulse (100 us, 50 us on the
// M27C801).  Five 1 ms waits on a 27C256 are more than the 25 quick pulses
// of its datasheet's algorithm: the part refuses them.
TEST_F(ParallelFormTest, EpromPulseTrain) {
  struct Case {
    int variant;
    const char *chip;
    int speed;
    std::vector<uint8_t> cycle;
    bool programs = true;
  } cases[] = {
      {13, "M27C256B", 0, {0x12, 0xA5, 0x09, 26, 0x09, 26, 0x1A, 0x08, 26, 0x28}},
      {13, "M27C256B", 4, {0x12, 0xA5, 0x09, 26, 0x09, 26, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x08, 26, 0x28}, false},
      {16, "M27C1001", 0, {0x12, 0xA5, 0x09, 26, 0x09, 35, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x08, 35, 0x28}},
      {16, "M27C1001", 4, {0x12, 0xA5, 0x09, 26, 0x09, 35, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x08, 35, 0x28}},
      {19, "M27C801", 0, {0x12, 0xA5, 0x09, 26, 0x09, 26, 0x19, 0x19, 0x19, 0x19, 0x19, 0x08, 26, 0x28}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.variant * 10 + c.speed);
    kiv::TP27x form;
    sim->InsertChip(std::make_unique<sim::Eprom27>(c.chip));
    Select(form, c.variant);
    form.SetItemIndex("RadioGroup1", c.speed);
    form.SetText("Edit3", "2");
    DataBuffer[0] = 0xA5;
    DataBuffer[1] = 0xA5;
    sim->SetLogging(true);
    sim->ClearLogs();
    form.Click("Write");
    sim->SetLogging(false);
    // The first data-port write starts the cycle; the second repeats it.
    std::vector<uint8_t> flat;
    for (const auto &cmd : sim->Commands()) flat.insert(flat.end(), cmd.bytes.begin(), cmd.bytes.end());
    const std::vector<uint8_t> two = [&] {
      std::vector<uint8_t> v = c.cycle;
      v.insert(v.end(), c.cycle.begin(), c.cycle.end());
      return v;
    }();
    EXPECT_NE(std::search(flat.begin(), flat.end(), two.begin(), two.end()), flat.end());
    EXPECT_EQ(sim->Chip()->Contents()[1], c.programs ? 0xA5 : 0xFF);
  }
}

}  // namespace

namespace {

// "读ID": 12 V on A9 (socket pin 30) gives the maker and device codes of the
// datasheet, with the part powered on its row's VCC pin: socket pin 36 for a
// 32-pin part, 34 for a 28-pin part (the 2764A and 27128A with PGM high).
TEST_F(ParallelFormTest, ReadIdGivesTheDatasheetCodesOnTheRowsSupply) {
  kiv::Selection.CategoryIndex = 0;
  const struct {
    int variant;
    const char *type;
    const char *codes;
  } cases[] = {{16, "M27C1001", "20,05"}, {16, "M27C801", "20,42"},  {16, "AM27C040", "01,9b"},
               {16, "W27E010", "da,01"},  {16, "SST27SF010", "bf,a5"}, {7, "2764A", "89,08"},
               {10, "27128A", "89,89"},   {13, "M27C256B", "20,8d"}, {13, "AT27C256R", "1e,8c"},
               {14, "M27C512", "20,3d"},  {14, "AM27C512", "01,91"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    kiv::TP27x form;
    sim->InsertChip(std::make_unique<sim::Eprom27>(c.type));
    Select(form, c.variant);
    ASSERT_TRUE(form.Click("MFG"));
    EXPECT_EQ(form.Text("Edit4"), c.codes);
    ExpectNoHazard();
  }
  kiv::Selection.CategoryIndex = 2;
}

// A write from an unaligned start reads back every byte it programmed: on a
// chip with one byte not erased in its range the write fails with that
// byte's compare failure (the first, or past a 16 KB boundary the design's
// counter wraps at), and on an erased chip it ends "OK!" with the range
// written and nothing else.
TEST_F(ParallelFormTest, WriteFromAnUnalignedStartReadsBackEveryByte) {
  const struct {
    const char *form;
    int variant;
    const char *chip;
  } forms[] = {{"TP27sfx", 2, "SST27SF512"}, {"TPi28fxxx", 4, "28F010"}, {"TSst28vf040", 6, "SST28SF040A"}};
  const struct {
    uint32_t start, programmed;  // the range's start; the byte not erased
  } cases[] = {{0x100, 0x100}, {0x100, 0x4FF}, {0x3F00, 0x4010}};
  for (const auto &f : forms) {
    for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << f.form << " from " << std::hex << c.start << ", " << c.programmed
                                        << " programmed");
      auto form = MakeForm(f.form);
      auto &chip = Insert(MakeChip(f.chip));
      Select(*form, f.variant);
      const size_t size = chip.Contents().size();
      std::vector<uint8_t> image = RandomImage(size, c.programmed);
      image[c.programmed] = 0x5A;
      ToBuffer(image);
      for (const char *box : {"Edit1", "Edit2"}) Type(*form, box, kiv::Format("%x", c.start));
      Type(*form, "Edit3", "3ff");
      std::vector<uint8_t> notErased(size, 0xFF);
      notErased[c.programmed] = 0x00;
      chip.SetContents(notErased);
      ASSERT_TRUE(form->Click("Write"));
      EXPECT_EQ(form->Message(), kiv::Format("%06x:出错! (文件=5a,器件=00)", c.programmed));
      EXPECT_EQ(kiv::ErrorFlag, 1);

      chip.SetContents(std::vector<uint8_t>(size, 0xFF));
      ASSERT_TRUE(form->Click("Write"));
      EXPECT_EQ(form->Message(), "OK!");
      EXPECT_EQ(kiv::ErrorFlag, 0);
      ExpectOnlyRangeWritten(chip.Contents(), image, c.start, c.start + 0x400, 0xFF);
      sim->RemoveChip();
    }
  }
}

}  // namespace
