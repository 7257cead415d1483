// The memory a form keeps behind the code (data EEPROM, LDROM), loaded as
// the user loads it: the code as a HEX file, the second area as a binary at
// the form's buffer address for it.  Through the whole program on the
// simulated programmer, the auto run either puts every loaded byte on the
// chip or ends as a failure with no chip counted; in the order code, then
// data, it programs both.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "devices/common/DeviceFormHandle.h"
#include "platform/MessageService.h"
#include "shell/FFormat.h"
#include "shell/FileCommands.h"
#include "shell/FileFormats.h"
#include "shell/FileW.h"
#include "shell/Globals.h"
#include "shell/HexFile.h"
#include "shell/Main.h"
#include "sim/McuChip.h"
#include "tests/app/ProgramFixture.h"

using namespace kiv;

namespace {

struct AreaCase {
  const char *device, *params, *form;
  uint32_t codeBytes;     // the code image: buffer bytes 0..codeBytes-1
  uint8_t codeHighMask;   // mask of every second code byte (a PIC word's high bits)
  uint32_t dataAt, dataBytes;
  sim::AreaKind dataKind;  // the chip's area behind the code
  const char *noAutoStep = nullptr;
};

const AreaCase kAreaCases[] = {
    {"AT89S8253", "AT89S8253 1", "TAt89s8253x", 0x100, 0xFF, 0x3000, 0x800, sim::AreaKind::DataEeprom},
    // One 10 KB array in parallel mode: the EEPROM is the array's last 2 KB.
    {"AT89LS8252", "AT89X8252 1", "TAt89x8252x", 0x100, 0xFF, 0x2000, 0x800, sim::AreaKind::Code},
    // The ISP area at 2C00H..3BFFH, behind a gap after the 4 KB AP area.
    {"STC89C51RC", "STC89 1 cfg=0", "TStc89x", 0x100, 0xFF, 0x2C00, 0x1000, sim::AreaKind::Code},
    {"W78E516B", "W78E516 5 cfg=1", "TW78e516x", 0x100, 0xFF, 0x10000, 0x1000, sim::AreaKind::Boot},
    {"PIC16F84A", "P16C84 6 #05 60 00 00", "TP16c8x", 0x100, 0x3F, 0x4200, 64, sim::AreaKind::DataEeprom},
    {"PIC16F628A", "P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18", "TP16f628a1", 0x100, 0x3F, 0x4200, 128,
     sim::AreaKind::DataEeprom},
    {"PIC18F242", "P18FXX2 1 #80 04 00 00 fla=16384 ee=256 dly=1 eet=5 pkg=28", "TP18fxx2", 0x100, 0xFF, 0x4200, 256,
     sim::AreaKind::DataEeprom, "CheckBoxConfig"},
    {"ATMEGA8", "ATMEGAX 1 #1e 93 07 00 pkg=28", "TAtmegax", 0x100, 0xFF, 0x2000, 512, sim::AreaKind::DataEeprom,
     "CheckBoxCalibrate"},
    // The serial (SPI) AVR form.
    {"AT90S2323", "AT90S2323 1 #1e 91 02 ff", "TAt90s2323x", 0x100, 0xFF, 0x800, 128, sim::AreaKind::DataEeprom},
};

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed, uint8_t oddMask = 0xFF) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(rng()) & (i & 1 ? oddMask : 0xFF);
  return v;
}

class LoadedAreas : public test::ProgramOnSim {
 protected:
  bool Load(const std::string &name, const std::string &text, const char *tag, int start) {
    const std::string path = Path(name.c_str());
    EXPECT_TRUE(WriteWholeFile(path, text).Ok());
    MainForm->FileName = path;
    MainForm->FileStart = start;
    return LoadByTag(tag);
  }
};

// Code HEX and data binary in both orders; the code alone on the AT89S8253,
// whose verify compares its whole data EEPROM.
TEST_F(LoadedAreas, AutoWritesWhatWasLoadedOrFails) {
  enum class Order { CodeThenData, DataThenCode, CodeOnly };
  unsigned seed = 1;
  for (const AreaCase &c : kAreaCases) {
    for (Order order : {Order::CodeThenData, Order::DataThenCode, Order::CodeOnly}) {
      if (order == Order::CodeOnly && &c != &kAreaCases[0]) continue;
      SCOPED_TRACE(std::string(c.device) + " order " + std::to_string(int(order)));
      ScriptedMessages messages;
      sim::SimProgrammer *sim = Sim();
      sim->RemoveChip();
      Select(c.device, c.params);
      auto *chip = dynamic_cast<sim::McuChip *>(sim->Chip());
      ASSERT_NE(chip, nullptr) << messages.LastMessage();
      DeviceForm *form = ExistingDeviceForm(c.form);
      ASSERT_NE(form, nullptr);
      if (c.noAutoStep) form->SetChecked(c.noAutoStep, false);
      const std::vector<uint8_t> code = RandomBytes(c.codeBytes, seed++, c.codeHighMask);
      const std::vector<uint8_t> data = RandomBytes(c.dataBytes, seed++);
      // A new buffer, as an erased chip: the areas between the images stay blank.
      MainForm->B1Click();
      std::memset(DataBuffer, 0xFF, c.dataAt + c.dataBytes);
      const std::string hex = WriteHexRecords(code.data(), uint32_t(code.size() - 1));
      const std::string bin(data.begin(), data.end());
      if (order == Order::DataThenCode) {
        ASSERT_TRUE(Load("data.bin", bin, ".BIN", int(c.dataAt)));
      }
      ASSERT_TRUE(Load("code.hex", hex, ".HEX", 0)) << messages.LastMessage();
      if (order == Order::CodeThenData) {
        ASSERT_TRUE(Load("data.bin", bin, ".BIN", int(c.dataAt)));
        EXPECT_EQ(FileWin->EndAddress, int(c.dataAt + c.dataBytes - 1)) << "the binary's last byte";
      }
      const std::string goodBefore = MainForm->Edit1->text().toStdString();
      ASSERT_TRUE(form->Click("Button1"));

      const std::vector<uint8_t> chipCode = chip->Contents();
      std::vector<uint8_t> chipData;
      if (c.dataKind == sim::AreaKind::Code) {
        chipData.assign(chipCode.begin() + c.dataAt, chipCode.begin() + c.dataAt + c.dataBytes);
      } else {
        for (uint32_t cell : chip->Cells(c.dataKind)) chipData.push_back(uint8_t(cell));
      }
      chipData.resize(c.dataBytes);
      const bool codeOnChip = std::equal(code.begin(), code.end(), chipCode.begin());
      const bool dataOnChip = chipData == (order == Order::CodeOnly ? std::vector<uint8_t>(c.dataBytes, 0xFF) : data);
      const bool counted = MainForm->Edit1->text().toStdString() != goodBefore;
      if (order == Order::DataThenCode && ErrorFlag == 1) {
        // Failed: said so, and no chip counted.
        EXPECT_FALSE(counted);
      } else {
        EXPECT_EQ(ErrorFlag, 0) << form->Message();
        EXPECT_TRUE(codeOnChip);
        EXPECT_TRUE(dataOnChip) << "the chip's area behind the code differs from what was loaded";
        EXPECT_TRUE(counted);
      }
      EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
    }
  }
}

}  // namespace
