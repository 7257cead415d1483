// New, Read, Save as README's whole cycle has the user do it: a new buffer
// (64 KB in use), the chip read without selecting it again, and the buffer
// saved through the save command as BIN and as HEX.  Both files hold the
// whole chip and nothing beyond it, for a chip larger than the new buffer
// (a 512 KB flash) and for a smaller one (a 32 KB EPROM), and for lines whose
// seat once read the chip wrongly; and on every form class of the
// programmer's list that reads a chip into the buffer: every byte the read
// put there, in the form's own layout (code, then data EEPROM or
// configuration), and nothing past the device's areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "link/Ep3.h"
#include "platform/FileIo.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FFormat.h"
#include "shell/FileCommands.h"
#include "shell/FileW.h"
#include "shell/Fill.h"
#include "shell/HexPage.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/HexFile.h"
#include "shell/Main.h"
#include "shell/Seltype.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Pic18.h"
#include "tests/app/HexFileBytes.h"
#include "tests/app/ProgramFixture.h"
#include "tests/app/ShippedListLines.h"
#include "tests/link/ScriptedLinkUi.h"

using namespace kiv;

namespace {

struct WholeChipCase {
  const char *name, *params, *form;
  uint32_t bytes;
};

std::ostream &operator<<(std::ostream &o, const WholeChipCase &c) { return o << c.name; }

class SaveCommand : public test::ProgramOnSim {
 protected:
  void TearDown() override {
    AskFileName = nullptr;
    RunFileFormatDialog = nullptr;
    ProgramOnSim::TearDown();
  }
  // The save command with the dialog's own address boxes (0 .. EndAddress).
  static std::vector<uint8_t> SaveAndReadBack(const std::string &path) {
    AskFileName = [path](bool save) { return save ? path : std::string(); };
    RunFileFormatDialog = [] {
      FileFormat->OKBtnClick();
      return FileFormat->result() == QDialog::Accepted;
    };
    SaveBufClick();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes, 1 << 24).Ok()) << path;
    return bytes;
  }
  // The buffer saved as a HEX file, then New and that file opened; false
  // when it does not load.
  static bool SaveHexAndOpenAgain(const std::string &path) {
    SaveAndReadBack(path);
    MainForm->B1Click();
    MainForm->FileName = path;
    MainForm->FileStart = 0;
    return LoadByTag(".HEX");
  }
};

class WholeChipSave : public SaveCommand, public ::testing::WithParamInterface<WholeChipCase> {};

TEST_P(WholeChipSave, NewReadSaveKeepsTheWholeChip) {
  const WholeChipCase &c = GetParam();
  ScriptedMessages messages;
  ScriptedLinkUi ui;  // contact checks on; a bad-contact picture is counted and cancelled
  sim::SimProgrammer *sim = Sim();
  Select(c.name, c.params);
  DeviceForm *form = ExistingDeviceForm(c.form);
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  ASSERT_NE(sim->Chip(), nullptr);
  std::vector<uint8_t> chip(c.bytes);
  std::mt19937 rng(c.bytes);
  for (uint8_t &b : chip) b = uint8_t(rng());
  chip.back() = 0x5A;  // a last byte that is not the buffer's fill
  sim->Chip()->SetContents(chip);

  MainForm->B1Click();
  ASSERT_EQ(FileWin->EndAddress, 0xFFFF);
  ASSERT_TRUE(form->Click("ReadButton"));
  ASSERT_TRUE(ui.shownBadPins.empty()) << "bad contact on " << ::testing::PrintToString(ui.shownBadPins.front());
  ASSERT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(FileWin->EndAddress, int(c.bytes - 1));

  EXPECT_EQ(SaveAndReadBack(Path("chip.bin")), chip);
  ASSERT_TRUE(SaveHexAndOpenAgain(Path("chip.hex"))) << messages.LastMessage();
  EXPECT_EQ(FileWin->EndAddress, int(c.bytes - 1));
  EXPECT_EQ(std::memcmp(DataBuffer, chip.data(), chip.size()), 0);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// A microcontroller whose form keeps its data EEPROM behind the code: a HEX
// saved after New holds the EEPROM only when a read or a load put it in the
// buffer.  (Saved with every area of the form, a code-only read or load
// carried an EEPROM of zeros, which loaded and programmed overwrote the
// chip's.)
struct EepromSaveCase {
  const char *name, *params, *form, *codeRead;
  uint32_t codeBytes;
};

std::ostream &operator<<(std::ostream &o, const EepromSaveCase &c) { return o << c.name; }

class EepromSave : public SaveCommand, public ::testing::WithParamInterface<EepromSaveCase> {
 protected:
  // The saved file's bytes by file address, as another tool reads them.
  static std::map<uint64_t, uint8_t> SavedBytes(const std::string &path) { return test::HexFileBytes(path); }
  // The saved file's addresses past the code, "" when there are none.
  static std::string PastTheCode(const std::map<uint64_t, uint8_t> &bytes, uint32_t codeBytes) {
    auto it = bytes.lower_bound(codeBytes);
    if (it == bytes.end()) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%zu bytes from 0x%llx", size_t(std::distance(it, bytes.end())),
                  static_cast<unsigned long long>(it->first));
    return text;
  }
};

TEST_P(EepromSave, HoldsTheEepromOnlyWhenReadOrLoaded) {
  const EepromSaveCase &c = GetParam();
  ScriptedMessages messages;
  ScriptedLinkUi ui;
  sim::SimProgrammer *sim = Sim();
  Select(c.name, c.params);
  if (!sim->Chip() && std::string(c.name) == "PIC18F452")
    sim->InsertChip(std::make_unique<sim::Pic18>(sim::Pic18Spec::F452()));
  ASSERT_NE(sim->Chip(), nullptr) << messages.LastMessage();
  DeviceForm *form = ExistingDeviceForm(c.form);
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  const EepromHexMap ee = FormEepromMap();
  ASSERT_TRUE(ee.Active());

  // New, the code read, the save with the dialog as it opens.
  MainForm->B1Click();
  ASSERT_TRUE(form->Click(c.codeRead));
  ASSERT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(FileWin->EndAddress, int(c.codeBytes - 1));
  SaveAndReadBack(Path("code.hex"));
  EXPECT_EQ(PastTheCode(SavedBytes(Path("code.hex")), c.codeBytes), "") << "after a code-only read";

  // New, a HEX file of code only loaded, saved again.
  const std::string codeOnly = Path("code-only.hex");
  ASSERT_TRUE(WriteFileSafely(codeOnly, WriteHexRecords(DataBuffer, c.codeBytes - 1)).Ok());
  MainForm->B1Click();
  MainForm->FileName = codeOnly;
  MainForm->FileStart = 0;
  ASSERT_TRUE(LoadByTag(".HEX")) << messages.LastMessage();
  SaveAndReadBack(Path("loaded.hex"));
  EXPECT_EQ(PastTheCode(SavedBytes(Path("loaded.hex")), c.codeBytes), "") << "after a code-only load";

  // New, the code and the data read: the EEPROM at the toolchain's
  // addresses, byte for byte.
  MainForm->B1Click();
  ASSERT_TRUE(form->Click(c.codeRead));
  ASSERT_TRUE(form->Click("RdData"));
  ASSERT_EQ(ErrorFlag, 0) << form->Message();
  SaveAndReadBack(Path("both.hex"));
  const std::map<uint64_t, uint8_t> both = SavedBytes(Path("both.hex"));
  for (uint32_t k = 0; k < ee.size; ++k) {
    const auto it = both.find(ee.FileBase() + ee.Stride() * k);
    ASSERT_NE(it, both.end()) << "EEPROM byte " << k << " not saved";
    ASSERT_EQ(it->second, DataBuffer[ee.bufferBase + k]) << "EEPROM byte " << k;
  }
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

INSTANTIATE_TEST_SUITE_P(
    Families, EepromSave,
    ::testing::Values(EepromSaveCase{"ATMEGA8", "ATMEGAX 1 #1e 93 07 00 pkg=28", "TAtmegax", "Read1", 0x2000},
                      EepromSaveCase{"AT90S2323", "AT90S2323 1 #1e 91 02 ff", "TAt90s2323x", "Read1", 0x800},
                      EepromSaveCase{"PIC16F84A", "P16C84 6 #05 60 00 00", "TP16c8x", "ReadToFile", 0x800},
                      EepromSaveCase{"PIC18F452", "P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=40",
                                     "TP18fxx2", "ReadToFile", 0x8000}),
    [](const auto &info) {
      std::string name = info.param.name;
      for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Every PIC form that keeps a data EEPROM behind the code: after New and a
// code-only read, a byte typed at 4210h and a fill at 4200h..4203h go into a
// HEX saved with the dialog as it opens, at the toolchain's addresses (word
// 4200h + 2k for byte k); the rest of the EEPROM, which nobody touched, with
// them (the area is saved whole once bytes were put into it).
struct PicEepromCase {
  const char *name, *params, *form;
};

std::ostream &operator<<(std::ostream &o, const PicEepromCase &c) { return o << c.name; }

class PicEepromKept : public SaveCommand, public ::testing::WithParamInterface<PicEepromCase> {};

TEST_P(PicEepromKept, TypedAndFilledBytesAreSaved) {
  const PicEepromCase &c = GetParam();
  ScriptedMessages messages;
  ScriptedLinkUi ui;
  sim::SimProgrammer *sim = Sim();
  Select(c.name, c.params);
  ASSERT_NE(sim->Chip(), nullptr) << messages.LastMessage();
  DeviceForm *form = ExistingDeviceForm(c.form);
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  const EepromHexMap ee = FormEepromMap();
  ASSERT_TRUE(ee.Active());
  ASSERT_EQ(ee.bufferBase, 0x4200u);

  MainForm->B1Click();
  ASSERT_TRUE(form->Click("ReadToFile"));
  ASSERT_EQ(ErrorFlag, 0) << form->Message();
  ASSERT_LT(FileWin->EndAddress, 0x4200);
  HexPage &page = FileWin->Page;
  page.ViewStart = 0x4210;
  page.UpdateView();
  page.TrackCaret(kHexFirstDigit);
  ASSERT_TRUE(page.TypeKey('5') && page.TypeKey('a'));
  ASSERT_EQ(DataBuffer[0x4210], 0x5A);
  SaveAndReadBack(Path("typed.hex"));
  std::map<uint64_t, uint8_t> bytes = test::HexFileBytes(Path("typed.hex"));
  ASSERT_TRUE(bytes.count(0x4220)) << "the typed EEPROM byte not saved";
  EXPECT_EQ(bytes[0x4220], 0x5A);
  EXPECT_EQ(bytes.count(ee.FileBase() + ee.Stride() * (ee.size - 1)), 1u) << "the EEPROM saved whole";

  MainForm->B1Click();
  ASSERT_TRUE(form->Click("ReadToFile"));
  FillBuffer({0x4200, 0x4203, 0x77});
  SaveAndReadBack(Path("filled.hex"));
  bytes = test::HexFileBytes(Path("filled.hex"));
  for (uint64_t k = 0; k < 4; ++k) {
    ASSERT_TRUE(bytes.count(0x4200 + 2 * k)) << "filled EEPROM byte " << k << " not saved";
    EXPECT_EQ(bytes[0x4200 + 2 * k], 0x77);
  }
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PicEepromKept,
    ::testing::Values(
        PicEepromCase{"PIC16F877A", "PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=40", "TP16f87xa1"},
        PicEepromCase{"PIC16F84A", "P16C84 6 #05 60 00 00", "TP16c8x"},
        PicEepromCase{"PIC16F628A", "P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18", "TP16f628a1"},
        PicEepromCase{"PIC12F675", "PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8", "TP12fxxx"},
        PicEepromCase{"PIC16F630", "PIC16F630 9 #10 c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=14", "TP16f630x"},
        PicEepromCase{"PIC16F684", "PIC12F6XX 9 #10 80 00 00 fla=2048 ee=256 dly=3 cfg=2 pkg=14", "TP12f16f6xx1"},
        PicEepromCase{"PIC16F873", "PIC16FEE 4 #09 60 00 00 fla=4096 ee=128 dly=4 cfg=0 pkg=28", "TP16fEEx"},
        PicEepromCase{"PIC16F628", "P16F628 2 #07 c0 00 00", "TP16f628x"}),
    [](const auto &info) { return std::string(info.param.name); });

// The MDT lines in both editions, each after another line's operation, which
// ends with VCC at 0 V (the contact check senses the chip with the VCC level
// last set): the first
// operation after the set-up (OSC1 still on its pull-up, high) reads the chip
// the program seated, word for word.  The auto run writes only a ".BIN"
// image: on a new buffer it fails and writes nothing; on the image opened as
// a ".BIN" file it programs the chip exactly.
TEST_F(WholeChipSave, MdtLinesInBothEditions) {
  ScriptedMessages messages;
  ScriptedLinkUi ui;
  sim::SimProgrammer *sim = Sim();
  struct Line {
    const char *name, *params, *form;
  };
  for (Edition edition : {Edition::Chinese, Edition::English}) {
    SetEdition(edition);
    FormRegistry::Instance().Reset();  // the forms built anew in this edition's texts
    for (const Line &l : {Line{"MDT2005", "MDT2000 1", "TMdt20xx"}, Line{"MDT2015", "MDT2000 3", "TMdt20xx"},
                          Line{"MDT2051", "MDT2051 1", "TMdt2051x"}}) {
      SCOPED_TRACE(std::string(l.name) + (edition == Edition::English ? " English" : " Chinese"));
      Select("PIC16C54", "P16C54 1 vcc=5000 vpp=13000");
      ASSERT_NE(ExistingDeviceForm("TP16c54x"), nullptr) << messages.LastMessage();
      ASSERT_TRUE(ExistingDeviceForm("TP16c54x")->Click("ReadToFile"));  // ends with the supplies off
      ASSERT_EQ(LastVcc, 0);
      Select(l.name, l.params);
      DeviceForm *form = ExistingDeviceForm(l.form);
      ASSERT_NE(form, nullptr) << messages.LastMessage();
      ASSERT_NE(sim->Chip(), nullptr);
      std::vector<uint8_t> chip = sim->Chip()->Contents();
      std::mt19937 rng(5);
      for (uint8_t &b : chip) b = uint8_t(rng());
      sim->Chip()->SetContents(chip);
      chip = sim->Chip()->Contents();  // 14-bit words
      ASSERT_TRUE(form->Click("ReadToFile"));
      EXPECT_TRUE(ui.shownBadPins.empty());
      EXPECT_EQ(form->Message(), "OK");
      EXPECT_EQ(std::memcmp(DataBuffer, chip.data(), chip.size()), 0);

      if (l.params[8] == '3') continue;  // the DIP28 rows' auto is the DIP18 rows' with another port
      sim->RemoveChip();
      Select(l.name, l.params);  // a fresh chip
      const std::vector<uint8_t> blank = sim->Chip()->Contents();
      std::vector<uint8_t> image = blank;
      for (uint8_t &b : image) b &= uint8_t(rng());
      MainForm->B1Click();  // "noname.bin"
      std::copy(image.begin(), image.end(), DataBuffer);
      ASSERT_TRUE(form->Click("Button2"));
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(form->Message(), T("没有烧写: 只烧写 .BIN 文件", "Nothing programmed: only a .BIN file is written"));
      EXPECT_EQ(sim->Chip()->Contents(), blank);

      const std::string bin = Path("IMAGE.BIN");
      ASSERT_TRUE(WriteFileSafely(bin, image).Ok());
      MainForm->FileName = bin;
      MainForm->FileStart = 0;
      ASSERT_TRUE(LoadByTag(".BIN")) << messages.LastMessage();
      ASSERT_TRUE(form->Click("Button2"));
      EXPECT_EQ(ErrorFlag, 0) << form->Message();
      EXPECT_EQ(form->Message(), T("正常结束", "Achieved!"));
      EXPECT_EQ(sim->Chip()->Contents(), image);
      EXPECT_TRUE(ui.shownBadPins.empty());
    }
  }
  SetEdition(Edition::Chinese);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// Every form class that reads a chip into the buffer, on the smallest line
// of device4590.lst that seats one, dealt out to kStretches cases (CTest runs
// each in a process of its own).  The chip holds random bits cleared from its
// blank contents; after New and Read the used size ends at the last byte the
// read put into the buffer (a byte of the random image, never 0 there), and
// the BIN and HEX saves hold the buffer up to it (the HEX file its areas
// beyond it too) exactly.
constexpr int kStretches = 3;

// The reads whose area ends with bytes the chip model keeps out of its
// contents (they read as 0, as the buffer is after New): how far the area
// ends behind the last byte that is not 0.  The Holtek form's ".OTP" image
// ends with the OPTION record's head (its length 25h, then 5 bytes 0) and the
// 64 option bytes.
const std::map<std::string, int64_t> kZeroTail = {{"THoltekOTP1", 5 + 64}};

class EveryFormClass : public SaveCommand, public ::testing::WithParamInterface<int> {};

// The last buffer byte that is not 0 (New clears the whole buffer); -1 when none.
int64_t LastNonZero() {
  static const uint8_t kZeros[4096] = {};
  int64_t top = int64_t(DataBufferSize());
  for (int64_t n = 0; top > 0; top -= n) {
    n = std::min<int64_t>(top, sizeof kZeros);
    if (std::memcmp(DataBuffer + top - n, kZeros, size_t(n)) != 0) break;
  }
  while (top > 0 && DataBuffer[top - 1] == 0) --top;
  return top - 1;
}

// The buffer indexes a saved HEX file fills, read back with the selected
// device's layout, all lie within 0 .. end or one of the form's areas, and
// none past the device's last area byte.
void ExpectWithinTheAreas(const std::string &path, int64_t end, const DeviceForm &form) {
  std::vector<uint8_t> text;
  ASSERT_TRUE(ReadWholeFile(path, text, 1 << 26).Ok()) << path;
  HexImage image;
  ASSERT_TRUE(ReadHex(text, 0, kDataBufferCapacity, image, FormEepromMap()).Ok()) << path;
  std::vector<std::pair<uint64_t, uint64_t>> areas{{0, uint64_t(end + 1)}};
  for (auto [b, e] : FormBufferAreas()) areas.emplace_back(b, e);
  if (const EepromHexMap ee = FormEepromMap(); ee.Active()) areas.emplace_back(ee.bufferBase, ee.bufferBase + ee.size);
  std::sort(areas.begin(), areas.end());  // joined where they touch: a run may go on from one to the next
  std::vector<std::pair<uint64_t, uint64_t>> joined;
  for (const auto &a : areas) {
    if (!joined.empty() && a.first <= joined.back().second)
      joined.back().second = std::max(joined.back().second, a.second);
    else
      joined.push_back(a);
  }
  areas = joined;
  for (const auto &r : image.runs) {
    const uint64_t b = r.dest, e = uint64_t{r.dest} + r.length;
    EXPECT_LE(e - 1, form.DeviceAreasLast()) << "saved past the device's areas: 0x" << std::hex << b << "..0x" << e - 1;
    const bool inside = std::any_of(areas.begin(), areas.end(), [&](const auto &a) { return b >= a.first && e <= a.second; });
    EXPECT_TRUE(inside) << "saved outside the form's areas: 0x" << std::hex << b << "..0x" << e - 1;
  }
}

// The line selected as the selection dialog confirms it, with a fresh chip.
void SelectLine(const DeviceLine &line) {
  sim::Instance()->RemoveChip();
  SelectedDeviceName = line.name;
  DeviceTitle = line.maker + ": " + line.name;
  DeviceParams = line.params;
  Selection.CategoryIndex = CategoryIndexOfCode(line.category);
  OpenDeviceForm();
}

TEST_P(EveryFormClass, NewReadSaveKeepsWhatTheReadFilled) {
  ScriptedMessages messages;
  ScriptedLinkUi ui;
  sim::SimProgrammer *sim = Sim();
  int i = 0, visited = 0;
  for (const auto &[formClass, lines] : test::LinesByFormClass(4590)) {
    if (i++ % kStretches != GetParam()) continue;
    // The smallest line whose chip the program seats (a logic device's read
    // fills the fuse-map window, the IC tester reads nothing).
    std::optional<DeviceLine> seated;
    for (const auto &[line, size] : test::ModelledLinesBySize(lines)) {
      if (line.category == "PLD" || line.category == "TES") break;
      if (SelectionSkipsLine(line.params, 4590)) continue;
      SelectLine(line);
      if (sim->Chip()) {
        seated = line;
        break;
      }
    }
    if (!seated) continue;
    SCOPED_TRACE(formClass + " " + seated->name + "," + seated->params);
    DeviceForm *form = ExistingDeviceForm(formClass);
    ASSERT_NE(form, nullptr) << messages.LastMessage();
    const std::string read = test::ReadButtonOf(*form);
    if (read.empty()) continue;
    ++visited;
    // A random image with no byte 0 (bits cleared from a blank byte, any
    // value where the blank is 0): the buffer after New is all 0.
    std::vector<uint8_t> image = sim->Chip()->Contents();
    std::mt19937 rng(uint32_t(image.size()) + uint32_t(i));
    for (uint8_t &b : image) {
      const uint8_t bits = uint8_t(rng()) | 1;
      b = !b ? bits : (b & bits) ? uint8_t(b & bits) : b;
    }
    sim->Chip()->SetContents(image);

    MainForm->B1Click();
    ASSERT_EQ(FileWin->EndAddress, 0xFFFF);
    ASSERT_TRUE(form->Click(read));
    ASSERT_TRUE(ui.shownBadPins.empty()) << "bad contact on " << ::testing::PrintToString(ui.shownBadPins.front());
    ASSERT_EQ(ErrorFlag, 0) << form->Message();
    // Then the data EEPROM the form keeps behind the code, where the device
    // has one.
    if (form->HasControl("RdData") && form->GetControl("RdData").visible) form->Click("RdData");
    int64_t last = LastNonZero();
    ASSERT_GE(last, 0) << form->Message() << " " << messages.LastMessage();
    if (kZeroTail.count(formClass)) last += kZeroTail.at(formClass);
    EXPECT_EQ(FileWin->EndAddress, last) << form->Message();
    const std::vector<uint8_t> saved(DataBuffer, DataBuffer + FileWin->EndAddress + 1);
    const std::vector<uint8_t> whole(DataBuffer, DataBuffer + std::max<int64_t>(last, FileWin->EndAddress) + 1);

    EXPECT_EQ(SaveAndReadBack(Path("class.bin")), saved);
    // The HEX file holds bytes of the device's areas only: 0 .. the end
    // address, the areas the form keeps behind it, and never a byte past the
    // last of them (a byte 0 there would reload unseen).
    const int64_t end = FileWin->EndAddress;
    ASSERT_TRUE(SaveHexAndOpenAgain(Path("class.hex"))) << messages.LastMessage();
    ExpectWithinTheAreas(Path("class.hex"), end, *form);
    EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + whole.size()), whole);
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  }
  EXPECT_GT(visited, 10);
}

INSTANTIATE_TEST_SUITE_P(Forms, EveryFormClass, ::testing::Range(0, kStretches),
                         [](const ::testing::TestParamInfo<int> &i) {
                           return "Stretch" + std::to_string(i.param + 1) + "of" + std::to_string(kStretches);
                         });

INSTANTIATE_TEST_SUITE_P(Chips, WholeChipSave,
                         ::testing::Values(WholeChipCase{"SST39SF040", "SST29XF 5 #BF B7 00 00", "Tsst29xf1", 0x80000},
                                           WholeChipCase{"M27C256B", "P27 13 #20 8d 00 00", "TP27x", 0x8000},
                                           // A18 on the flash pinout's lead 1.
                                           WholeChipCase{"SST37VF040", "SST27SF 9 vcc=3300", "TP27sfx", 0x80000},
                                           // The SOP44 adapter's contact check at the 8-Mbit size.
                                           WholeChipCase{"MBM29F800TA(SOP44-X16)",
                                                         "P29F640 4 #04 00 D6 22 mem=4 dly=190 cm3=3 prt=2 msk=7 vcc=5000",
                                                         "TP29f640x", 0x100000}),
                         [](const auto &info) {
                           std::string name = info.param.name;
                           for (char &ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
