// HEX files as the toolchains make them (tests/data/toolchain, make.sh names
// the commands), through the whole program on the simulated programmer:
// load, auto, new buffer, read, save, load again.  The chip and the buffer
// hold the toolchain's bytes (the data EEPROM in the form's bytes), and
// srec_cat finds the toolchain's EEPROM bytes at the toolchain's addresses
// in the saved file.  The configuration records (gpasm's __CONFIG at 0x400E,
// CONFIG at 0x300000) reach neither the buffer nor the saved file: the saved
// file claims no configuration.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/common/DeviceFormHandle.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FileCommands.h"
#include "shell/FileFormats.h"
#include "shell/FileW.h"
#include "shell/Globals.h"
#include "shell/HexFile.h"
#include "shell/Main.h"
#include "shell/SettingsFile.h"
#include "sim/chips/AvrParallel.h"
#include "sim/chips/Pic18.h"
#include "sim/chips/PicMidrange.h"
#include "tests/app/HexFileBytes.h"
#include "tests/app/ProgramFixture.h"

using namespace kiv;

namespace {

// What the chip holds, in the toolchain's byte order.
struct ChipImage {
  std::vector<uint8_t> program, eeprom;
};

std::vector<uint8_t> Bytes(const std::vector<uint32_t> &cells) { return {cells.begin(), cells.end()}; }

struct ToolchainCase {
  const char *hex, *device, *params, *form;
  uint32_t programBytes;
  EepromHexMap eeprom;          // the family's layout (size: the chip's EEPROM)
  std::vector<std::string> reads;  // the form's read buttons
  std::function<ChipImage(sim::ChipModel &)> chip;
  const char *noAutoStep = nullptr;  // an auto step the test leaves out
};

std::ostream &operator<<(std::ostream &o, const ToolchainCase &c) { return o << c.hex; }

ChipImage PicMidrangeImage(sim::ChipModel &m) {
  auto &pic = dynamic_cast<sim::PicMidrange &>(m);
  ChipImage c;
  for (uint32_t w : pic.Program()) {
    c.program.push_back(uint8_t(w));
    c.program.push_back(uint8_t(w >> 8));
  }
  c.eeprom = Bytes(pic.Eeprom());
  return c;
}

const ToolchainCase kCases[] = {
    {"at89c51.hex", "AT89C51", "P89C51 1 #1e 51 ff ff", "TAt89c5x", 0x1000, {}, {"Read1"},
     [](sim::ChipModel &m) { return ChipImage{m.Contents(), {}}; }},
    {"atmega8.hex", "ATMEGA8", "ATMEGAX 1 #1e 93 07 00 pkg=28", "TAtmegax", 0x2000,
     {EepromFileLayout::Avr, 0x200, 0x2000, 0x820000, 0x860000}, {"Read1", "RdData"},
     [](sim::ChipModel &m) { return ChipImage{m.Contents(), dynamic_cast<sim::AvrParallel &>(m).Eeprom()}; },
     "CheckBoxCalibrate"},
    {"p16f84a.hex", "PIC16F84A", "P16C84 6 #05 60 00 00", "TP16c8x", 0x800,
     {EepromFileLayout::PicMidrangeWords, 64, 0x4200, 0x4000, 0x4200}, {"ReadToFile", "RdData"}, PicMidrangeImage},
    {"p18f452.hex", "PIC18F452", "P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=40", "TP18fxx2",
     0x8000, {EepromFileLayout::Pic18, 256, 0x8000, 0x200000, 0x400000}, {"ReadToFile", "RdData"},
     [](sim::ChipModel &m) {
       auto &pic = dynamic_cast<sim::Pic18 &>(m);
       return ChipImage{Bytes(pic.Program()), Bytes(pic.Eeprom())};
     },
     "CheckBoxConfig"},
};

// The toolchain file's bytes by file address, read without any mapping.
std::map<uint64_t, uint8_t> FileBytes(const std::string &path) { return test::HexFileBytes(path); }

// srec_cat's reading of a HEX file's bytes from..to-1 (0xFF where it has none).
std::vector<uint8_t> SrecBytes(const std::string &hex, uint64_t from, uint64_t to) {
  const QString out = QString::fromStdString(hex + ".bin");
  const QStringList args = {QString::fromStdString(hex), "-intel", "-fill", "0xFF", QString::number(from),
                            QString::number(to), "-crop", QString::number(from), QString::number(to),
                            "-offset", QString::number(-qint64(from)), "-o", out, "-binary"};
  EXPECT_EQ(QProcess::execute("srec_cat", args), 0);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadWholeFile(out.toStdString(), bytes, 1 << 24).Ok());
  return bytes;
}

class ToolchainFiles : public test::ProgramOnSim, public ::testing::WithParamInterface<ToolchainCase> {
 protected:
  // Every byte the toolchain gave for the program memory and the EEPROM,
  // where the form keeps it (cells: the chip's; else the buffer).
  void ExpectToolchainBytes(const ToolchainCase &c, const std::map<uint64_t, uint8_t> &file, const ChipImage *chip,
                            const char *when) {
    int mismatches = 0;
    for (const auto &[a, byte] : file) {
      const EepromHexMap &m = c.eeprom;
      uint8_t got;
      if (m.Active() && a >= m.FileBase() && a < m.FileEnd()) {
        if ((a - m.FileBase()) % m.Stride()) {
          EXPECT_EQ(byte, 0) << "the high byte of a PIC EEPROM word";
          continue;
        }
        const uint64_t k = (a - m.FileBase()) / m.Stride();
        got = chip ? chip->eeprom.at(k) : DataBuffer[m.bufferBase + k];
      } else if (a < c.programBytes) {
        got = chip ? chip->program.at(a) : DataBuffer[a];
      } else {
        continue;  // configuration and ID bytes: the form's own
      }
      if (got != byte && ++mismatches <= 5)
        ADD_FAILURE() << when << ": file address 0x" << std::hex << a << " has " << int(byte) << ", got " << int(got);
    }
    EXPECT_EQ(mismatches, 0) << when;
  }
};

TEST_P(ToolchainFiles, LoadAutoReadSaveReload) {
  const ToolchainCase &c = GetParam();
  ScriptedMessages messages;
  sim::SimProgrammer *sim = Sim();
  Select(c.device, c.params);
  if (!sim->Chip() && std::string(c.device) == "PIC18F452")
    sim->InsertChip(std::make_unique<sim::Pic18>(sim::Pic18Spec::F452()));
  ASSERT_NE(sim->Chip(), nullptr) << messages.LastMessage();
  DeviceForm *form = ExistingDeviceForm(c.form);
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  if (c.noAutoStep) form->SetChecked(c.noAutoStep, false);
  // The form's set-up and the line alone (the start-up's reload) agree.
  EXPECT_EQ(FormEepromMap(), c.eeprom);
  EXPECT_EQ(LineEepromFile(c.params), c.eeprom);

  const std::string toolchainHex = std::string(KIVDEX_TOOLCHAIN_IMAGES) + "/" + c.hex;
  const std::map<uint64_t, uint8_t> file = FileBytes(toolchainHex);
  std::memset(DataBuffer, 0xFF, 0x10000);  // the load's pre-fill "FFh"
  // The file's configuration bytes, as far as the buffer reaches.
  std::vector<uint64_t> config;
  for (const auto &[a, byte] : file)
    if (c.eeprom.InConfig(a) && a < DataBufferSize()) {
      config.push_back(a);
      DataBuffer[a] = 0xA5;
    }
  EXPECT_EQ(config.empty(), std::string(c.hex) == "at89c51.hex" || std::string(c.hex) == "atmega8.hex");
  MainForm->FileName = toolchainHex;
  MainForm->FileStart = 0;
  ASSERT_TRUE(LoadByTag(".HEX")) << messages.LastMessage();
  ExpectToolchainBytes(c, file, nullptr, "loaded");
  for (uint64_t a : config) EXPECT_EQ(DataBuffer[a], 0xA5) << "a configuration byte stored at 0x" << std::hex << a;

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  const ChipImage chip = c.chip(*sim->Chip());
  ExpectToolchainBytes(c, file, &chip, "chip");

  MainForm->B1Click();
  for (const std::string &read : c.reads) {
    ASSERT_TRUE(form->Click(read));
    EXPECT_EQ(ErrorFlag, 0) << read << ": " << form->Message();
  }
  ExpectToolchainBytes(c, file, nullptr, "read back");

  const std::string saved = Path((std::string("saved-") + c.hex).c_str());
  MainForm->FileName = saved;
  ASSERT_TRUE(SaveByTag(".HEX")) << messages.LastMessage();
  MainForm->B1Click();
  MainForm->FileName = saved;
  ASSERT_TRUE(LoadByTag(".HEX")) << messages.LastMessage();
  ExpectToolchainBytes(c, file, nullptr, "saved and loaded again");
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  // Nothing at the configuration addresses of the saved file.
  for (const auto &[a, byte] : FileBytes(saved))
    EXPECT_FALSE(c.eeprom.InConfig(a)) << "the saved file has configuration address 0x" << std::hex << a;

  // The saved file, as another tool reads it: the toolchain's EEPROM bytes
  // at the toolchain's addresses.
  if (QStandardPaths::findExecutable("srec_cat").isEmpty()) GTEST_SKIP() << "srec_cat (package srecord) is missing";
  const EepromHexMap &m = c.eeprom;
  const uint64_t from = m.Active() ? m.FileBase() : 0;
  const uint64_t to = m.Active() ? file.rbegin()->first + 1 : c.programBytes;
  ASSERT_GT(to, from);
  EXPECT_EQ(SrecBytes(saved, from, to), SrecBytes(toolchainHex, from, to));
  // gpasm's configuration word: no 00 00 (nor any other word) at 0x400E.
  if (!config.empty()) {
    EXPECT_EQ(SrecBytes(saved, config.front(), config.back() + 1),
              std::vector<uint8_t>(config.back() + 1 - config.front(), 0xFF));
  }
}

INSTANTIATE_TEST_SUITE_P(Images, ToolchainFiles, ::testing::ValuesIn(kCases), [](const auto &info) {
  std::string n = info.param.hex;
  return n.substr(0, n.find('.'));
});

// With another family selected, a HEX file keeps its addresses: gpasm's
// EEPROM words stay at 0x4200 + 2k for an 8051.
class OtherFamily : public test::ProgramOnSim {};

TEST_F(OtherFamily, KeepsTheFileAddresses) {
  ScriptedMessages messages;
  Select("AT89C51", "P89C51 1 #1e 51 ff ff");
  std::memset(DataBuffer + 0x4200, 0xFF, 0x20);
  MainForm->FileName = std::string(KIVDEX_TOOLCHAIN_IMAGES) + "/p16f84a.hex";
  MainForm->FileStart = 0;
  ASSERT_TRUE(LoadByTag(".HEX")) << messages.LastMessage();
  const uint8_t words[] = {'K', 0, 'I', 0, 'V', 0};
  EXPECT_EQ(std::memcmp(DataBuffer + 0x4200, words, sizeof words), 0);
  EXPECT_EQ(FileWin->EndAddress, 0x420F);
}

// At start-up the last device is restored before the last file is reloaded:
// a PIC16F84A and gpasm's file give the EEPROM in the form's bytes.
TEST(StartupReload, TheRestoredDeviceMapsTheLastFile) {
  ScriptedMessages messages;
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
  qputenv("KIVDEX_SIMULATE", "4590");
  SetAppDir(KIVDEX_TEST_APPDIR);
  const auto stop = [] {
    if (sim::Instance()) sim::Instance()->RemoveChip();
    OnDeviceDispatch = nullptr;
    FormRegistry::Instance().Reset();
    delete MainForm;
  };
  RunStartup();
  SetThreadedOperations(false);
  const QString hex = dir.filePath("p16f84a.hex");
  ASSERT_TRUE(QFile::copy(QString(KIVDEX_TOOLCHAIN_IMAGES) + "/p16f84a.hex", hex));
  SelectedDeviceName = "PIC16F84A";
  DeviceTitle = "MICROCHIP PIC16F84A";
  DeviceParams = "P16C84 6 #05 60 00 00";
  OpenDeviceForm();
  MainForm->FileName = hex.toStdString();
  MainForm->FileStart = 0;
  ASSERT_TRUE(LoadByTag(".HEX")) << messages.LastMessage();  // only a file that loaded is remembered
  SaveSettings();
  stop();

  DeviceParams.clear();
  SelectedDeviceName.clear();
  SetFormEepromMap({});
  RunStartup();
  SetThreadedOperations(false);
  EXPECT_EQ(DeviceParams.substr(0, 6), "P16C84");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(DataBuffer + 0x4200), 3), "KIV") << messages.LastMessage();
  EXPECT_EQ(DataBuffer[0x4204], 0x5A);
  stop();
  SetAppDir("");
}

}  // namespace
