// The program on a simulated programmer with its operations on the worker
// thread, and the form classes of a programmer model's list, each with the
// smallest line whose chip the socket seats, selected with a small image
// loaded as the user loads it: the tables that run every form class use it.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "devices/common/DeviceFormHandle.h"
#include "platform/FileIo.h"
#include "shell/DeviceList.h"
#include "shell/Dispatcher.h"
#include "shell/FFormat.h"
#include "shell/FileCommands.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Seltype.h"
#include "sim/ChipModel.h"
#include "sim/SimProgrammer.h"
#include "tests/app/ProgramFixture.h"
#include "tests/app/ShippedListLines.h"
#include "tests/app/ToolFixtures.h"
#include "tests/devices/logic/PldTestFiles.h"

namespace kiv::test {

struct Row {
  std::string formClass;
  DeviceLine line;
  size_t size = 0;  // the seated chip's bytes
};

// The smallest seated line of each form class dealt to the stretch: a table
// is cut into stretches, each a program session of its own (CTest runs every
// case in a process of its own, side by side); the form classes are dealt
// out in turn so that each stretch meets every family.
inline std::vector<Row> SmallestLines(const std::map<std::string, std::vector<DeviceLine>> &classes, int stretch,
                                      int stretches) {
  std::vector<Row> rows;
  int i = 0;
  for (const auto &[formClass, lines] : classes) {
    if (i++ % stretches != stretch) continue;
    if (const auto smallest = SmallestSeatedLine(lines))
      rows.push_back(Row{formClass, smallest->first, smallest->second});
  }
  return rows;
}

// The program with its operations on the worker thread, and the form of a
// row selected in it.
class SeatedProgram : public ThreadedProgram {
 public:
  explicit SeatedProgram(int model) : ThreadedProgram(model) {}
  // The line selected as the selection dialog confirms it: a fresh blank chip
  // in the socket.  Then a small image loaded as the user loads it, a .BIN
  // file with the buffer filled with FF first: random bits that the blank
  // chip can take, as a programmed chip holds them, in the buffer's first 256
  // bytes (the whole chip when it is smaller).  The run is cut to those bytes
  // where the form lets it (the range boxes of a memory, the end address of
  // the others): the steps and their supply checks stay, the data between
  // them shrinks (the fault positions come from the count of the same cut
  // run).
  DeviceForm *Select(const Row &r) {
    Sim()->RemoveChip();
    // The selection dialog's category too: the EPROM signature probe reads
    // it.
    if (const int category = CategoryIndexOfCode(r.line.category); category >= 0) Selection.SetCategory(category);
    SelectedDeviceName = r.line.name;
    DeviceTitle = r.line.maker + ": " + r.line.name;
    DeviceParams = r.line.params;
    OpenDeviceForm();
    DeviceForm *form = ExistingDeviceForm(r.formClass);
    image.clear();
    fuses.clear();
    if (!form || !Sim()->Chip()) return form;
    // A PLD: the fuse map of the PLD tests, a JEDEC file.
    fuses = ChipFuses(Sim()->Chip());
    if (!fuses.empty()) {
      const auto map = kPldMaps.find(fuses.size());
      MainForm->FileName = std::string(KIVDEX_PLD_FIXTURES) + "/" + (map == kPldMaps.end() ? "" : map->second);
      if (map == kPldMaps.end() || !LoadByTag(".JED")) return nullptr;
      fuses = Decode(ReadFixture(map->second)).fuses;
      return form;
    }
    image = Sim()->Chip()->Contents();
    image.resize(std::min<size_t>(image.size(), 0x100));
    std::mt19937 rng(uint32_t(std::hash<std::string>{}(r.line.name)));
    for (uint8_t &b : image) b &= uint8_t(rng());
    std::vector<uint8_t> file = image;
    if (r.formClass == "THoltekOTP1") {  // a ".OTP" image: the program words in its ROM record
      file = RandomOtpImage(image.size(), rng, std::vector<uint8_t>(64, 0));
      image.assign(file.begin() + kOtpReadRomOffset, file.begin() + kOtpReadRomOffset + long(image.size()));
    }
    const std::string bin = dir_.filePath("IMAGE.BIN").toStdString();
    if (!WriteFileSafely(bin, file).Ok()) return nullptr;
    MainForm->FileName = bin;
    MainForm->FileStart = 0;
    FileFormat->SetFill(PreFill::Ones);
    if (!LoadByTag(".BIN")) return nullptr;
    // The length box of a memory: its last offset, or a count of bytes
    // where the form shows the chip's size in it.
    if ((r.line.category == "EPR" || r.line.category == "EEP") && form->HasControl("Edit3") && r.size > 0x100) {
      const bool count = std::strtoul(form->Text("Edit3").c_str(), nullptr, 16) == r.size;
      form->SetText("Edit3", count ? "100" : "ff");
      form->Changed("Edit3");
    }
    if (MainForm->EndAddress() > 0xFF) MainForm->SetEndAddress(0xFF);
    return form;
  }
  static int GoodChips() { return MainForm->Edit1->text().toInt(); }

  // What the chip is to hold: its first bytes, or a PLD's fuses.
  std::vector<uint8_t> image;
  std::string fuses;

 private:
  QTemporaryDir dir_;
};

// The IC tester and the SVF player: no program step, no supply check (the
// JTAG cable's board powers itself).
inline const std::set<std::string> kLogicTools = {"TICTestx", "TXc95x"};

}  // namespace kiv::test
