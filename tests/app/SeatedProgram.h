// The program on a simulated programmer with its operations on the worker
// thread, and the form classes of a programmer model's list, each with the
// smallest line whose chip the socket seats, selected with a small image
// loaded as the user loads it: the tables that run every form class use it.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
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
#include "sim/McuChip.h"
#include "app/SimSocket.h"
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

// A fuse map that programs every area of a PLD its forms write, made from
// the part's model: random cells of the array, the user signature and the
// architecture (or macrocell) bits, the last of each area programmed.  Left
// erased: the security cell (the locks are the auto's own ticks) and the GAL
// product-term disable bits, which the GAL forms write '1' whatever the map
// says (a map with a term disabled whose fuses are not all '0' is refused).
inline std::string ModelFuseMap(const std::string &part) {
  const std::unique_ptr<sim::ChipModel> chip = MakeSimulatedChip(part);
  auto *mcu = dynamic_cast<sim::McuChip *>(chip.get());
  if (!mcu) return "";
  std::mt19937 rng(uint32_t(std::hash<std::string>{}(part)));
  const std::vector<sim::ChipArea> areas = mcu->AreaList();
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (a.kind == sim::AreaKind::Lock || a.readOnly || a.name == "product-term disable") continue;
    for (uint32_t w = 0; w < a.words; ++w)
      mcu->SetHeldWord(i, w, (w + 1 == a.words ? ~a.erased : uint32_t(rng())) & a.existing);
  }
  return ChipFuses(chip.get());
}

// The JEDEC file of a fuse map: QF, F0, a line of 32 fuses a field, and the
// fuse checksum.
inline std::string JedecText(const std::string &fuses) {
  std::string t = "fuse map of the part's model*\r\nQF" + std::to_string(fuses.size()) + "*\r\nF0*\r\n";
  for (size_t at = 0; at < fuses.size(); at += 32)
    t += Format("L%04zu ", at) + fuses.substr(at, 32) + "*\r\n";
  return t + Format("C%04X*\r\n", Checksum(fuses));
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
  // run).  With fillAreas the areas the form keeps behind the code (a data
  // EEPROM, a boot area) are filled too, every byte other than erased.
  DeviceForm *Select(const Row &r) {
    const std::clock_t started = std::clock();
    ++selections;
    DeviceForm *form = Load(r);
    selectCpu += double(std::clock() - started) / CLOCKS_PER_SEC;
    return form;
  }
  DeviceForm *Load(const Row &r) {
    DeviceForm *form = SetUp(r);
    image.clear();
    fuses.clear();
    areas.clear();
    if (!form || !Sim()->Chip()) return form;
    // A PLD: the fuse map of the PLD tests, a JEDEC file; with
    // modelFuseMaps one made from the part's model (ModelFuseMap).
    fuses = ChipFuses(Sim()->Chip());
    if (!fuses.empty() && modelFuseMaps) {
      fuses = ModelFuseMap(r.line.name);
      const std::string text = JedecText(fuses);
      const std::string jed = dir_.filePath("MAP.JED").toStdString();
      if (!WriteFileSafely(jed, std::vector<uint8_t>(text.begin(), text.end())).Ok()) return nullptr;
      MainForm->FileName = jed;
      return LoadByTag(".JED") ? form : nullptr;
    }
    if (!fuses.empty()) {
      const auto map = kPldMaps.find(fuses.size());
      MainForm->FileName = std::string(KIVDEX_PLD_FIXTURES) + "/" + (map == kPldMaps.end() ? "" : map->second);
      if (map == kPldMaps.end() || !LoadByTag(".JED")) return nullptr;
      fuses = Decode(ReadFixture(map->second)).fuses;
      return form;
    }
    if (!fillAreas) return LoadImage(r, *form, {});
    // An option that lets the operations take the data area, off as the
    // form opens: on, the area is the form's to write, read and verify.
    for (const std::string &name : form->ControlNames()) {
      const Control c = form->GetControl(name);
      if (c.kind == ControlKind::CheckBox && c.visible && c.enabled && !form->Checked(name) &&
          (c.caption == "允许写数据" || c.caption == "Enable data"))
        form->SetChecked(name, true);
    }
    // Found before the image is loaded: finding them may read the chip,
    // and then the line is selected again, as the user's selection left it.
    const std::string key = r.formClass + " " + r.line.name;
    if (!Declared().size() && !discovered_.count(key) && ErrorFlag == 0) {
      discovered_[key] = FoundByARead(*form);
      return Load(r);
    }
    std::vector<std::pair<uint32_t, uint32_t>> behind = Declared();
    if (behind.empty() && discovered_.count(key)) behind = discovered_.at(key);
    return LoadImage(r, *form, behind);
  }
  // The image loaded into the set-up form, and the areas `behind` the code
  // filled.
  DeviceForm *LoadImage(const Row &r, DeviceForm &selected, const std::vector<std::pair<uint32_t, uint32_t>> &behind) {
    DeviceForm *form = &selected;
    // Where the chip starts (imageAtChipStart): a row whose set-up puts its
    // range's chip start box past 0 (the SST49LF003A's array from 20000h)
    // has the image there, in the buffer and in the chip's contents.  (The
    // box as a form built anew shows it: a sweep that typed into it leaves
    // it so for the form's next selection.)
    imageAt = 0;
    image = Sim()->Chip()->Contents();
    if (const RangeBoxes range = form->DeclaredRange();
        imageAtChipStart && !range.chipStart.empty() && form->HasControl(range.chipStart))
      imageAt = uint32_t(std::strtoul(form->Text(range.chipStart).c_str(), nullptr, 16));
    if (imageAt >= image.size()) imageAt = 0;
    image.erase(image.begin(), image.begin() + imageAt);
    image.resize(std::min<size_t>(image.size(), 0x100));
    std::mt19937 rng(uint32_t(std::hash<std::string>{}(r.line.name)));
    for (uint8_t &b : image) b &= uint8_t(rng());
    // A chip that erases to 00h (the P89LPC9xx flash) would take an image
    // of its own blank bytes: its bytes are random instead.
    if (std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; }))
      for (uint8_t &b : image) b = uint8_t(rng());
    std::vector<uint8_t> file = image;
    if (r.formClass == "THoltekOTP1") {  // a ".OTP" image: the program words in its ROM record
      file = RandomOtpImage(image.size(), rng, std::vector<uint8_t>(64, 0));
      image.assign(file.begin() + kOtpReadRomOffset, file.begin() + kOtpReadRomOffset + long(image.size()));
    }
    const std::string bin = dir_.filePath("IMAGE.BIN").toStdString();
    if (!WriteFileSafely(bin, file).Ok()) return nullptr;
    MainForm->FileName = bin;
    MainForm->FileStart = int(imageAt);
    FileFormat->SetFill(PreFill::Ones);
    const bool loaded = LoadByTag(".BIN");
    MainForm->FileStart = 0;
    if (!loaded) return nullptr;
    // The length box of a memory: its last offset, or a count of bytes
    // where the form shows the chip's size in it (an end box: the image's
    // last address).
    if ((r.line.category == "EPR" || r.line.category == "EEP") && form->HasControl("Edit3") && r.size > 0x100) {
      const bool count = std::strtoul(form->Text("Edit3").c_str(), nullptr, 16) == r.size;
      form->SetText("Edit3", count ? "100" : Format("%x", imageAt + 0xFF));
      form->Changed("Edit3");
    }
    if (MainForm->EndAddress() > imageAt + 0xFF) MainForm->SetEndAddress(imageAt + 0xFF);
    // The areas the form keeps behind the code in the buffer (a data
    // EEPROM, a boot area) filled too, every byte other than erased, as a
    // user types or loads them: an area the auto then leaves as it was is
    // one the form does not write.
    for (const auto &[begin, end] : behind) {
      std::vector<uint8_t> bytes(end - begin);
      for (uint8_t &b : bytes) b = uint8_t(rng() % 0xFF);  // never FFh
      std::copy(bytes.begin(), bytes.end(), DataBuffer + begin);
      NoteBufferFilled(begin, end);
      areas.emplace_back(begin, std::move(bytes));
    }
    // Their load moves the end address to their last byte, as the user's
    // does (a form writes an area behind the code as far as it reaches);
    // kept at the image's end on a chip whose code makes the whole write
    // dear (the area is then named unwritten by the verify's sweep).
    uint32_t last = 0;
    for (const auto &[begin, bytes] : areas) last = std::max(last, uint32_t(begin + bytes.size() - 1));
    if (last > MainForm->EndAddress() && Sim()->Chip()->Contents().size() <= kWholeWriteBytes)
      MainForm->SetEndAddress(last);
    return form;
  }
  // The line selected and its form set up, nothing loaded: a fresh blank
  // chip in the socket.
  DeviceForm *SetUp(const Row &r) {
    Sim()->RemoveChip();
    // The selection dialog's category too: the EPROM signature probe reads
    // it.
    if (const int category = CategoryIndexOfCode(r.line.category); category >= 0) Selection.SetCategory(category);
    SelectedDeviceName = r.line.name;
    DeviceTitle = r.line.maker + ": " + r.line.name;
    DeviceParams = r.line.params;
    OpenDeviceForm();
    return ExistingDeviceForm(r.formClass);
  }
  static int GoodChips() { return MainForm->Edit1->text().toInt(); }
  // The selections made, and the CPU they took (the set-up and the image's
  // load): what a table spends before its clicks.
  int selections = 0;
  double selectCpu = 0;

  // What the chip is to hold: its first bytes, or a PLD's fuses; and the
  // bytes of the areas behind the code, each at its buffer address.
  std::vector<uint8_t> image;
  uint32_t imageAt = 0;  // the image's first address, in the buffer and the chip
  std::string fuses;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> areas;
  // The sweeps' images also fill the areas the form keeps behind the code
  // (Select).
  bool fillAreas = false;
  // A PLD gets a fuse map made from its part's model, not a fixture's.
  bool modelFuseMaps = false;
  // The image lies where the form's chip start box puts the chip's start.
  bool imageAtChipStart = false;
  // The code size up to which the end address follows the areas behind it.
  static constexpr size_t kWholeWriteBytes = 0x4000;

 private:
  // The buffer ranges [begin, end) of the areas the form keeps behind the
  // code that it declares (DeviceForm::DeclareAreas, its EEPROM map).
  static std::vector<std::pair<uint32_t, uint32_t>> Declared() {
    std::vector<std::pair<uint32_t, uint32_t>> found;
    for (const auto &[begin, end] : FormBufferAreas())
      if (begin > 0 && end > begin) found.emplace_back(begin, end);
    const EepromHexMap ee = FormEepromMap();
    if (ee.Active() && ee.bufferBase > 0 &&
        std::none_of(found.begin(), found.end(), [&](const auto &a) { return a.first == ee.bufferBase; }))
      found.emplace_back(ee.bufferBase, ee.bufferBase + ee.size);
    return found;
  }
  // Where a form that declares none keeps them: where its read puts the
  // chip's data EEPROM and boot areas, each filled on the fresh chip with
  // bytes of its own, read and looked for in the buffer.
  std::vector<std::pair<uint32_t, uint32_t>> FoundByARead(DeviceForm &form) {
    std::vector<std::pair<uint32_t, uint32_t>> found;
    auto *mcu = dynamic_cast<sim::McuChip *>(Sim()->Chip());
    const std::string read = ReadButtonOf(form);
    if (!mcu || read.empty()) return found;
    const std::vector<sim::ChipArea> list = mcu->AreaList();
    std::vector<std::vector<uint8_t>> marked;
    for (size_t i = 0; i < list.size(); ++i) {
      const sim::ChipArea &a = list[i];
      if ((a.kind != sim::AreaKind::DataEeprom && a.kind != sim::AreaKind::Boot) || a.readOnly || a.noRead ||
          a.wordBits != 8 || a.words < 4)
        continue;
      std::vector<uint8_t> bytes(a.words);
      for (uint32_t w = 0; w < a.words; ++w) {
        bytes[w] = uint8_t((w * 37u + 0x11u * (i + 1)) % 0xFF);
        if (bytes[w] == a.erased) bytes[w] ^= 0x01;
        mcu->SetHeldWord(i, w, bytes[w]);
      }
      marked.push_back(std::move(bytes));
    }
    if (marked.empty()) return found;
    std::fill(DataBuffer, DataBuffer + DataBufferSize(), uint8_t(0xFF));
    if (Run(form, read)) {
      const uint8_t *end = DataBuffer + DataBufferSize();
      for (const std::vector<uint8_t> &bytes : marked)
        if (const uint8_t *at = std::search(static_cast<const uint8_t *>(DataBuffer), end, bytes.begin(), bytes.end()); at != end)
          found.emplace_back(uint32_t(at - DataBuffer), uint32_t(at - DataBuffer + bytes.size()));
    }
    return found;
  }
  static inline std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> discovered_;
  QTemporaryDir dir_;
};

// The IC tester and the SVF player: no program step, no supply check (the
// JTAG cable's board powers itself).
inline const std::set<std::string> kLogicTools = {"TICTestx", "TXc95x"};

}  // namespace kiv::test
