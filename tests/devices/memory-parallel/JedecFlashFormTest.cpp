// The JEDEC flash forms end to end: form logic -> link -> simulated
// programmer -> kiv4130 design -> JEDEC flash chip model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/memory-parallel/JedecFlash.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "platform/UsbPort.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/JedecFlash.h"
#include "tests/devices/common/FormFixture.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

class JedecFlashForms : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.checkPinContact = false;
    kiv::SetEdition(kiv::Edition::Chinese);
    kiv::ResetLinkState();
    kiv::SetAppDir(KIVDEX_TEST_APPDIR);
    kiv::Ep3 = &ep3;
    sim = std::make_unique<sim::SimProgrammer>(4150);
    kiv::SetUsbPort(sim.get());
    ep3 = kiv::TEp3();
    ep3.Model = 4150;
    ASSERT_EQ(ep3.Connect(), 1) << messages.LastMessage();
    sim->SetLogging(false);  // the tests look at the chip, not at the command log
    shell.hexWindow = false;  // no hex window until a form opens one
    shell.endAddress = 0;
    kiv::SetShellServices(&shell);
    kiv::SetLinkUi(&ui);
    std::memset(DataBuffer, 0, kiv::kDataBufferCapacity);
  }
  void TearDown() override {
    ExpectNoHazards();
    form.reset();
    kiv::SetLinkUi(nullptr);
    kiv::SetShellServices(nullptr);
    kiv::SetUsbPort(nullptr);
    kiv::Ep3 = nullptr;
    kiv::SetAppDir("");
    kiv::ResetLinkState();
    kiv::DeviceParams.clear();
  }

  sim::JedecFlash &Insert(const std::string &part, uint8_t fill = 0xCC) {
    auto chip = std::make_unique<sim::JedecFlash>(*sim::FindJedecFlashPart(part));
    chip->SetContents(std::vector<uint8_t>(chip->Contents().size(), fill));
    sim::JedecFlash &ref = *chip;
    sim->InsertChip(std::move(chip));
    return ref;
  }
  sim::JedecFlash &Chip() { return *static_cast<sim::JedecFlash *>(sim->Chip()); }

  // Dispatches a device line's parameter string to a new form.
  kiv::TJedecFlashForm &Open(const std::string &params) {
    kiv::DeviceParams = params;
    kiv::DeviceVariant = std::atoi(params.substr(params.find(' ') + 1).c_str());
    kiv::DeviceTitle = "TEST " + params;
    if (params.rfind("AMD29f040", 0) == 0)
      form = std::make_unique<kiv::TAMD29f040x>();
    else
      form = std::make_unique<kiv::TP29fxxx>();
    form->SetupDevice();
    return *form;
  }
  // Types a range box and leaves it.
  void Type(const std::string &edit, const std::string &text) {
    form->SetText(edit, text);
    form->Changed(edit);
  }
  std::vector<uint8_t> RandomImage(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = uint8_t(rng());
    return v;
  }
  // No supply left on and the whole hazard log (the programmer's and the
  // chip's) empty.
  void ExpectNoHazards() {
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  }

  kiv::ScriptedMessages messages;
  kiv::TEp3 ep3;
  std::unique_ptr<sim::SimProgrammer> sim;
  RecordingShell shell;
  ScriptedLinkUi ui;  // mass production off, no pin-contact check
  std::unique_ptr<kiv::TJedecFlashForm> form;
};

struct AutoCase {
  const char *params;
  const char *part;
  uint32_t length;  // typed into Edit3 (0: the device size - 1 of set-up)
};

// Random image -> auto (erase, blank, program, verify) -> read back.
TEST_F(JedecFlashForms, AutoSequenceProgramsAndReadsBack) {
  const AutoCase cases[] = {
      {"AMD29f040 3 #01,20,00,00 vcc=5000", "Am29F010B", 0x47ff},
      {"AMD29f040 5 #01,A4,00,00 vcc=5000", "Am29F040B", 0x5fff},
      {"P29F 8 #01,B0,00,00", "Am29F002BT", 0x43ff},
      {"P29F 9 #01,34,00,00", "Am29F002BB", 0x43ff},
      {"P29F 5 #20,E2,00,00", "M29F040B", 0x2fff},
      // The 64 KB row (no contact test), its line without a signature.
      {"P29F 2", "A29512", 0},
      {"AMD29f040 11 #01,7B,00,00", "Am29F004BB", 0x23ff},
      // The 001/002 boot-block rows of this form too (the P29F form's lines
      // serve the same parts).
      {"AMD29f040 6 #01,ED,00,00 vcc=5000", "Am29F001BT", 0x13ff},
      {"AMD29f040 7 #01,6D,00,00 vcc=5000", "Am29F001BB", 0x13ff},
      {"AMD29f040 8 #01,B0,00,00 vcc=5000", "Am29F002BT", 0x13ff},
      {"AMD29f040 9 #01,34,00,00 vcc=5000", "Am29F002BB", 0x13ff},
  };
  unsigned seed = 1;
  for (const AutoCase &c : cases) {
    SCOPED_TRACE(c.params);
    sim::JedecFlash &chip = Insert(c.part);
    Open(c.params);
    const uint32_t size = uint32_t(chip.Contents().size());
    EXPECT_EQ(shell.endAddress, size - 1);
    EXPECT_EQ(form->Text("Edit3"), kiv::Format("%x", size - 1));
    if (c.length) Type("Edit3", kiv::Format("%x", c.length));
    const uint32_t n = (c.length ? c.length : size - 1) + 1;
    std::vector<uint8_t> image = RandomImage(n, seed++);
    std::memcpy(DataBuffer, image.data(), n);

    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), "正常结束");
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(shell.goodChips, 1);
    std::vector<uint8_t> contents = chip.Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), contents.begin()));
    EXPECT_TRUE(std::all_of(contents.begin() + n, contents.end(), [](uint8_t b) { return b == 0xFF; }))
        << "programmed past the range";

    std::memset(DataBuffer, 0, size);
    ASSERT_TRUE(form->Click("ReadButton"));
    EXPECT_EQ(form->Message(), "OK!");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
    ExpectNoHazards();
    shell.goodChips = 0;
  }
}

TEST_F(JedecFlashForms, VerifyReportsTheFirstFlippedCell) {
  sim::JedecFlash &chip = Insert("Am29F010B", 0xFF);
  Open("AMD29f040 3");
  std::vector<uint8_t> image = RandomImage(0x20000, 7);
  image[0x1234] |= 0x10;
  std::memcpy(DataBuffer, image.data(), image.size());
  image[0x1234] &= ~0x10;  // one cell that reads 0 where the file has 1
  chip.SetContents(image);

  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x1234,
                                          DataBuffer[0x1234], image[0x1234]));
  EXPECT_EQ(ErrorFlag, 1);

  // The buffer start moves the file side of the compare.
  std::memmove(DataBuffer + 0x400, DataBuffer, 0x20000);
  Type("Edit1", "400");
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x1634,
                                          DataBuffer[0x1634], image[0x1234]));
}

TEST_F(JedecFlashForms, BlankCheckFindsAProgrammedCell) {
  sim::JedecFlash &chip = Insert("Am29F040B", 0xFF);
  std::vector<uint8_t> c = chip.Contents();
  c[0x4321] = 0x5A;
  chip.SetContents(c);
  Open("P29F 5");
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "004321:出错! 器件不空=5a");
  EXPECT_EQ(ErrorFlag, 1);

  c[0x4321] = 0xFF;
  chip.SetContents(c);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(ErrorFlag, 0);
}

TEST_F(JedecFlashForms, IdentificationBy12VoltsOnA9) {
  Insert("Am29F040B", 0xFF);
  Open("AMD29f040 5 #01,A4,00,00");
  ASSERT_TRUE(form->Click("MFG"));
  EXPECT_EQ(form->Message(), "MFG:01, Device:a4, Protect:00");
  Insert("Am29F004BT", 0xFF);
  Open("AMD29f040 10");
  ASSERT_TRUE(form->Click("MFG"));
  EXPECT_EQ(form->Message(), "MFG:01, Device:77, Protect:00");
  ExpectNoHazards();
}

// An erase that exceeds its time limit: once DQ5 shows, the form reads DQ6
// again, and a toggle bit that still runs is the erase's failure, at once
// rather than after the two minutes the toggle bit may otherwise take.
TEST_F(JedecFlashForms, EraseThatSetsDq5FailsWhenDq6StillToggles) {
  sim::JedecFlash &chip = Insert("Am29F010B", 0x00);
  Open("AMD29f040 3");
  chip.SetEraseFails(true);
  const uint64_t start = sim->ModelledNs();
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "擦除失败!");
  EXPECT_LT(sim->ModelledNs() - start, 30'000'000'000ull);
  chip.SetEraseFails(false);
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(chip.Contents()[0x1234], 0xFF);
}

TEST_F(JedecFlashForms, ProtectionIsSetAndRefusesErase) {
  sim::JedecFlash &chip = Insert("Am29F040B", 0x00);
  Open("AMD29f040 5 upr=1");
  EXPECT_TRUE(form->GetControl("Button2").enabled);
  ASSERT_TRUE(form->Click("Button2"));  // 12 V on A9 and OE, WE pulse: sector 0
  EXPECT_TRUE(chip.SectorProtected(0));
  EXPECT_FALSE(chip.SectorProtected(1));
  ASSERT_TRUE(form->Click("MFG"));
  EXPECT_EQ(form->Message(), "MFG:01, Device:a4, Protect:01");

  // The erase's unprotect does not take on the chip (its "upr=2" sequence
  // is no unprotect this chip takes; "upr=1" puts 12 V on WE, which the
  // Am29F040B does not take): the protection read back stops it before the
  // erase, the chip as it was.
  Open("AMD29f040 5 upr=2");
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "000000:扇区保护码=01, 应为00!");
  EXPECT_EQ(chip.Contents()[0x10000], 0x00);
  EXPECT_EQ(chip.Contents()[0x0FFFF], 0x00);
  chip.SetContents([] {  // the unprotected sectors erased
    std::vector<uint8_t> v(0x80000, 0xFF);
    std::fill(v.begin(), v.begin() + 0x10000, 0x00);
    return v;
  }());

  // Programming a protected sector does nothing: the read-back tells.
  std::memset(DataBuffer, 0x00, 0x80000);
  Type("Edit2", "10000");
  Type("Edit3", "ff");
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(chip.Contents()[0x10000], 0x00);
  chip.SetContents(std::vector<uint8_t>(0x80000, 0xFF));
  Type("Edit2", "0");
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "000000:出错! (文件=00,器件=ff)");

  // Without "upr=" the buttons are off and the erase's unprotect only
  // releases the supplies.
  Open("AMD29f040 5");
  EXPECT_FALSE(form->GetControl("Button2").enabled);
  EXPECT_FALSE(form->GetControl("UnProtectChip").enabled);
}

// The 12 V sequences switch the supplies in the order the chip makers'
// algorithms need; the form's own closing steps come before the power-off
// that ends every operation.
TEST_F(JedecFlashForms, ProtectionSequencesSwitchTheSuppliesInOrder) {
  struct Case {
    const char *params;
    const char *button;
    std::vector<std::string> selects;
    const char *message;
    bool emptySocket = false;  // 12 V on WE or CE: no chip of these lines takes it
  };
  const std::vector<std::string> off = {"SysSelectVppPin 0", "SysSelectVccPin 0"};
  auto seq = [&off](std::vector<std::string> v) {
    v.insert(v.end(), off.begin(), off.end());
    return v;
  };
  // The AM29F and AMD forms' protect and unprotect then read the
  // protection back with 12 V on A9 (an empty socket reads FFh: no
  // unprotect).
  auto read = [&seq](std::vector<std::string> v) {
    for (const char *t : {"SysSelectVccPin 36", "SysSelectVppPin 30", "SysSelectVppPin 0", "SysSelectVccPin 0"})
      v.push_back(t);
    return seq(v);
  };
  const char *noUnprotect = "000000:扇区保护码=ff, 应为00!";
  const Case cases[] = {
      {"P29F 3", "UnProtectChip",
       read({"SysSelectVccPin 36", "SysSelectVppPin 30", "SysSelectVppPin 0", "SysSelectVccPin 0",
             "SysSelectVppPin 0"}),
       "终止"},
      {"P29F 3 upr=1", "UnProtectChip",
       read({"SysSelectVccPin 36", "SysSelectVppPin 28", "SysSelectVppPin 35", "SysSelectVppPin 0",
             "SysSelectVccPin 0", "SysSelectVppPin 0"}),
       noUnprotect, true},
      {"P29F 3 upr=2", "UnProtectChip",
       read({"SysSelectVppPin 0", "SysSelectVccPin 0", "SysSelectVppPin 0"}), "终止"},
      {"AMD29f040 3 upr=1", "UnProtectChip",
       read({"SysSelectVccPin 36", "SysSelectVppPin 35", "SysSelectVppPin 28", "SysSelectVppPin 0",
             "SysSelectVccPin 0"}),
       noUnprotect, true},
      {"AMD29f040 3 upr=2", "UnProtectChip",
       read({"SysSelectVccPin 36", "SysSelectVppPin 30", "SysSelectVppPin 0", "SysSelectVccPin 0"}), "OK"},
      {"AMD29f040 3 upr=3", "UnProtectChip",
       read({"SysSelectVccPin 36", "SysSelectVppPin 30", "SysSelectVppPin 28", "SysSelectVppPin 26",
             "SysSelectVppPin 0", "SysSelectVccPin 0"}),
       noUnprotect, true},
      {"AMD29f040 3 upr=1", "Button2",
       read({"SysSelectVccPin 36", "SysSelectVppPin 30", "SysSelectVppPin 28", "SysSelectVppPin 0",
             "SysSelectVccPin 0"}),
       nullptr},
      // No protect sequence for "upr=2": the read finds sector 0 as the
      // protect above left it.
      {"AMD29f040 3 upr=2", "Button2", read({"SysSelectVppPin 0", "SysSelectVccPin 0"}), nullptr},
      {"AMD29f040 3", "MFG",
       seq({"SysSelectVccPin 36", "SysSelectVppPin 30", "SysSelectVppPin 0", "SysSelectVccPin 0"}),
       "MFG:01, Device:20, Protect:01"},  // the protect above took sector 0
      // "tmp=5": VPP on socket pin 5 for erase and program as well.
      {"P29F 3 tmp=5", "Erase",
       seq({"SysSelectVppPin 0", "SysSelectVccPin 0", "SysSelectVccPin 36", "SysSelectVppPin 0",
            "SysSelectVppPin 5", "SysSelectVppPin 0", "SysSelectVccPin 0"}),
       nullptr},
      {"P29F 3 tmp=5", "Write",
       seq({"SysSelectVccPin 36", "SysSelectVppPin 5", "SysSelectVppPin 0", "SysSelectVccPin 0",
            "SysSelectVppPin 0", "SysSelectVccPin 0"}),
       "OK!"},
  };
  Insert("Am29F010B", 0xFF);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.params) + " " + c.button);
    if (std::string(c.params).find("tmp=") != std::string::npos) Insert("Am29F010B", 0xFF);  // unprotected
    Open(c.params);
    Type("Edit3", "ff");
    form->SetMessage("");
    std::unique_ptr<sim::ChipModel> kept;
    if (c.emptySocket) kept = sim->RemoveChip();
    sim->SetLogging(true);
    sim->ClearLogs();
    ASSERT_TRUE(form->Click(c.button));
    if (kept) sim->InsertChip(std::move(kept));
    std::vector<std::string> selects;
    for (const std::string &t : sim->CommandTexts())
      if (t.rfind("SysSelectVppPin", 0) == 0 || t.rfind("SysSelectVccPin", 0) == 0) selects.push_back(t);
    EXPECT_EQ(selects, c.selects);
    if (c.message) {
      EXPECT_EQ(form->Message(), c.message);
    }
    sim->SetLogging(false);
  }
}

TEST_F(JedecFlashForms, BootBlockRowsEraseProtectedSectorsWithResetAtVid) {
  sim::JedecFlash &chip = Insert("Am29F002BB", 0x00);
  chip.SetSectorProtected(0, true);
  Open("P29F 9");  // VPP on socket pin 5: RESET# at 12 V during the erase
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(chip.Contents()[0], 0xFF);
  EXPECT_TRUE(chip.SectorProtected(0));
  ExpectNoHazards();
}

TEST_F(JedecFlashForms, MassProductionCountsEveryChip) {
  Insert("Am29F010B");
  Open("AMD29f040 3");
  Type("Edit3", "fff");
  std::vector<uint8_t> image = RandomImage(0x1000, 3);
  std::memcpy(DataBuffer, image.data(), image.size());
  std::vector<std::vector<uint8_t>> done;
  ui.massProduction = true;
  int chipsLeft = 2;
  bool first = true;
  ui.nextChip = [&] {
    if (chipsLeft == 0) return 0;
    --chipsLeft;
    if (!first) done.push_back(Chip().Contents());
    first = false;
    Insert("Am29F010B");
    return 1;
  };
  ASSERT_TRUE(form->Click("Button1"));
  done.push_back(Chip().Contents());
  EXPECT_EQ(shell.goodChips, 2);
  EXPECT_EQ(ui.waits.size(), 3u);
  ASSERT_EQ(done.size(), 2u);
  for (const auto &c : done) EXPECT_TRUE(std::equal(image.begin(), image.end(), c.begin()));
}

TEST_F(JedecFlashForms, RangesStayInsideChipAndBuffer) {
  sim::JedecFlash &chip = Insert("Am29F010B", 0xFF);
  Open("P29F 3");
  std::vector<uint8_t> image = RandomImage(0x20000, 11);
  std::memcpy(DataBuffer, image.data(), image.size());
  // The write programs exactly the typed range (device start up to device
  // start + length) from the buffer start: nothing before it, nothing after
  // it, the buffer's bytes from 0x180 on at device 0x10 on.
  Type("Edit1", "180");
  Type("Edit2", "10");
  Type("Edit3", "400");
  EXPECT_EQ(form->Text("Edit2"), "10");
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "OK!");
  std::vector<uint8_t> c = chip.Contents();
  EXPECT_TRUE(std::all_of(c.begin(), c.begin() + 0x10, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::equal(image.begin() + 0x180, image.begin() + 0x581, c.begin() + 0x10));
  EXPECT_TRUE(std::all_of(c.begin() + 0x411, c.end(), [](uint8_t b) { return b == 0xFF; }));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "正确");

  // A buffer start near the end of the data buffer: nothing is read past it.
  Type("Edit1", "fffff0");
  Type("Edit2", "0");
  Type("Edit3", "1ffff");
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);  // the chip's bytes differ from the buffer's last ones
  ASSERT_TRUE(form->Click("Write"));

  // An empty box keeps its value.
  Type("Edit3", "");
  EXPECT_EQ(form->Text("Edit3"), "1ffff");

  // A length of 0 reads and blank-checks exactly the first 1 KB block.
  chip.SetContents(std::vector<uint8_t>(0x20000, 0xFF));
  c = chip.Contents();
  c[0x3FF] = 0x11;
  c[0x400] = 0x22;
  chip.SetContents(c);
  Type("Edit3", "0");
  std::memset(DataBuffer, 0x77, 0x800);
  ASSERT_TRUE(form->Click("ReadButton"));
  EXPECT_EQ(DataBuffer[0x3FF], 0x11);
  EXPECT_EQ(DataBuffer[0x400], 0x77);
  c[0x3FF] = 0xFF;
  chip.SetContents(c);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "OK");
}

TEST_F(JedecFlashForms, VariantOutsideTheTableIsRefused) {
  Insert("Am29F010B");
  Open("P29F 25");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_NE(form->Message().find("25"), std::string::npos);
  ASSERT_TRUE(form->Click("ReadButton"));  // runs on the placeholder row, harmlessly
}

TEST_F(JedecFlashForms, EnglishEditionTexts) {
  kiv::SetEdition(kiv::Edition::English);
  sim::JedecFlash &chip = Insert("Am29F010B", 0xFF);
  std::vector<uint8_t> c = chip.Contents();
  c[0x22] = 0x12;
  chip.SetContents(c);
  Open("AMD29f040 3");
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "000000:Error of (file=00,device=ff)");
  Open("P29F 3");
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "Error!!!");
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Error!!!");
  // TP29fxxx runs its auto once and wants a hex window.
  shell.hexWindow = false;
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(messages.LastMessage(), kiv::kNeedFileText);
  kiv::SetEdition(kiv::Edition::Chinese);
}

}  // namespace
