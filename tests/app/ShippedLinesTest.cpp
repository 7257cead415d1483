// Every shipped line of every device list, in each edition that offers it,
// on the simulated programmer as a user meets it: the line selected through
// the dispatcher (the program seats the chip itself, the test inserts
// nothing), then the form's signature read (or, without one, its read with a
// random chip behind it): no contact dialog, no hazard in the whole log, the
// model's signature or contents; then the auto run, on a fresh chip with a
// random image where the line's row programs it, of every line whose chip
// holds at most kAutoBytes (KIVDEX_SHIPPED_AUTOS=all: of every line), and of
// the smallest line of each form class: exact.  Each row of a form (its
// class and the line's parameters but the ID) gets one row visit, in one
// edition: its auto with the range cut to the first 256 bytes where the form
// has range boxes (where the whole chip's auto has not run), then every
// other button of the form pressed once: no hazard in the whole log.  The
// lines the simulator cannot seat are in unseated-lines.txt with their
// reason.  One program
// start per list and edition (CTest runs each in a process of its own); a
// line on several lists is visited once per edition, by the list's run that
// has the fewest visits so far, so that the runs share the work.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/SimSocket.h"
#include "app/Startup.h"
#include "devices/common/DeviceFormHandle.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceList.h"
#include "shell/DeviceParams.h"
#include "shell/Dispatcher.h"
#include "shell/FileCommands.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Seltype.h"
#include "shell/Operation.h"
#include "sim/ChipModel.h"
#include "sim/chips/FirmwareHub.h"
#include "sim/chips/Parallel8051.h"
#include "sim/SimProgrammer.h"
#include "tests/app/ToolFixtures.h"
#include "tests/app/ProgramFixture.h"
#include "tests/app/ShippedListLines.h"
#include "tests/devices/logic/PldTestFiles.h"
#include "tests/link/ScriptedLinkUi.h"

using namespace kiv;

namespace {

// An unattended user: contact checks on, every bad-contact dialog counted
// and cancelled, pictures closed.
struct CountingUi : ScriptedLinkUi {
  std::string LastBadPins() const {
    std::string text;
    if (!shownBadPins.empty())
      for (int p : shownBadPins.back()) text += " " + std::to_string(p);
    return text;
  }
};

struct ListRun {
  const char *list;
  int model;
  Edition edition;
};

std::string Hex(const uint8_t *b, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Format("%02x ", b[i]);
  return s;
}

// The visits that fail and why, by "EDITION NAME,KEY VARIANT" (an auto run:
// "EDITION auto NAME,KEY VARIANT", "EDITION cut auto ...", a row's buttons
// "EDITION buttons ...").  A listed visit that passes
// fails the test: the list only shrinks, a row leaving it when its fault is
// mended.
struct KnownFaultRow {
  const char *visit;
  const char *reason;
};
const std::vector<KnownFaultRow> kKnownFaults = {};

const char *KnownFault(const std::string &visit) {
  for (const KnownFaultRow &row : kKnownFaults)
    if (visit == row.visit) return row.reason;
  return nullptr;
}

// Each visit's random numbers, from its name: the same image whatever the
// visits before it.
std::mt19937 RngOf(const std::string &visit) {
  uint32_t h = 2166136261u;
  for (char c : visit) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return std::mt19937(h);
}

std::string EditionName(Edition e) { return e == Edition::English ? "English" : "Chinese"; }

// The line chosen in the selection dialog and confirmed: its form open, the
// chip seated by the program.
void Select(const DeviceLine &line) {
  SelectedDeviceName = line.name;
  DeviceTitle = line.maker + ": " + line.name;
  DeviceParams = line.params;
  Selection.CategoryIndex = CategoryIndexOfCode(line.category);
  OpenDeviceForm();
}

// The IC tester: the logic chip of the line's series (the 74XX line seats a
// 74HC00, the 40XX line a CD4011) tested as its type in the library.
std::string IcTesterVisit(DeviceForm &form, const DeviceLine &line) {
  const char *type = ParseDeviceParams(line.params).variant == 0 ? "74xx00" : "4011";
  const auto items = form.Items("ListBox1");
  const auto it = std::find(items.begin(), items.end(), type);
  if (it == items.end()) return std::string("no ") + type + " in the library: " + form.Message();
  form.SetItemIndex("ListBox1", static_cast<int>(it - items.begin()));
  form.Changed("ListBox1");
  ErrorFlag = 0;
  form.Click("Test1");
  WaitForOperation();
  if (ErrorFlag || form.Message() != T("好!", "OK!")) return "test: " + form.Message();
  return "";
}

// The XC9572XL after its ID: an SVF file that checks the IDCODE, erases the
// chip and blank-checks it, played as the user plays one.
std::string SvfVisit(DeviceForm &form, const std::string &svfPath) {
  MainForm->FileName = svfPath;
  if (!LoadSvfFile()) return "the SVF file does not load";
  ErrorFlag = 0;
  form.Click("Button1");
  WaitForOperation();
  const auto log = form.Lines("RichEdit1");
  if (ErrorFlag || log.empty() || log.back() != "OK")
    return "play: " + form.Message() + " " + (log.empty() ? std::string() : log.back());
  return "";
}

// Where a form's read puts the chip's bytes in the buffer: the Holtek form
// wraps them in an ".OTP" image.
size_t ReadOffset(const std::string &formClass) { return formClass == "THoltekOTP1" ? kOtpReadRomOffset : 0; }

// What is wrong with one line ("" when nothing).
std::string VisitLine(const DeviceLine &line, CountingUi &ui, ScriptedMessages &messages, std::mt19937 &rng,
                      std::string *what, const std::string &svfPath) {
  sim::SimProgrammer *sim = sim::Instance();
  Select(line);
  const DeviceParamsParts parts = ParseDeviceParams(line.params);
  const DispatchEntry *entry = FindDispatchEntry(parts.key);
  DeviceForm *form = entry ? ExistingDeviceForm(entry->formClass) : nullptr;
  if (!form) return "no form";
  sim::ChipModel *chip = sim->Chip();
  if (!chip) return "seats nothing";
  const std::string formClass = entry->formClass;
  if (formClass == "TICTestx") {
    *what = formClass + " Test1";
    return IcTesterVisit(*form, line);
  }
  std::string idButton, readButton;
  for (const std::string &name : form->ControlNames()) {
    const Control c = form->GetControl(name);
    if (c.kind == ControlKind::Button && c.visible && idButton.empty() && test::IdCaption(c.caption)) idButton = name;
  }
  readButton = test::ReadButtonOf(*form);
  const bool hasId = std::any_of(parts.id, parts.id + 4, [](uint8_t b) { return b != 0; });
  const size_t dialogs = ui.shownBadPins.size();
  ErrorFlag = 0;
  if (hasId && !idButton.empty()) {
    *what = entry->formClass + std::string(" ") + idButton;
    std::memset(ReadId, 0, sizeof ReadId);
    form->Click(idButton);
    WaitForOperation();
    if (ui.shownBadPins.size() != dialogs) return "contact dialog:" + ui.LastBadPins();
    if (ErrorFlag) return "ID: " + form->Message() + " " + messages.LastMessage();
    // The maker and device bytes (the AVR parts' third byte too), in ReadId
    // or in what the form shows.
    const int n = parts.id[2] != 0 && parts.id[2] != 0xFF ? 3 : 2;
    // A PIC18's first device ID byte carries the revision in bits 4-0.
    if (parts.key.rfind("P18", 0) == 0) ReadId[0] &= 0xE0;
    const auto passed = [&] { return formClass == "TXc95x" ? SvfVisit(*form, svfPath) : std::string(); };
    if (std::memcmp(ReadId, parts.id, size_t(n)) == 0) return passed();
    std::string shown = form->Message() + " " + messages.LastMessage();
    for (const std::string &name : form->ControlNames()) shown += " " + form->Text(name);
    for (char &c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i) {
      at = shown.find(Format("%02x", parts.id[i]), at);
      if (at != std::string::npos) at += 2;
    }
    if (at != std::string::npos) return passed();
    return "ID " + Hex(ReadId, n) + "for " + Hex(parts.id, n) + "(" + form->Message() + ")";
  }
  if (readButton.empty()) return "no ID or read button";
  *what = entry->formClass + std::string(" ") + readButton;
  std::vector<uint8_t> image = chip->Contents();
  const bool blankZero = std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; });
  if (blankZero && formClass == "THoltekOTP1") {
    // The OTP's blank reads 0: its random contents are 14-bit words.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(rng()) & (i % 2 ? 0x3F : 0xFF);
  } else {
    for (uint8_t &b : image) b &= static_cast<uint8_t>(rng());
  }
  if (!image.empty()) chip->SetContents(image);
  image = chip->Contents();
  const size_t n = std::min<size_t>(image.size(), 0x1000), at = ReadOffset(formClass);
  std::memset(DataBuffer, 0x5A, at + std::max<size_t>(n, 16));
  form->Click(readButton);
  WaitForOperation();
  if (ui.shownBadPins.size() != dialogs) return "contact dialog:" + ui.LastBadPins();
  if (ErrorFlag) return "read: " + form->Message() + " " + messages.LastMessage();
  // A PLD's fuse map reads as '0'/'1' characters, not the chip's bytes.
  if (std::all_of(DataBuffer, DataBuffer + 16, [](uint8_t b) { return b == '0' || b == '1'; })) return "";
  for (size_t i = 0; i < n; ++i)
    if (DataBuffer[at + i] != image[i]) return Format("read %02x at %zx for %02x", DataBuffer[at + i], i, image[i]);
  return "";
}

// The auto steps that lock the chip or read what the test cannot foresee
// stay out: lock and protection bits, a line's own serial number, and the
// chip's RC calibration byte stored into the image.
bool LeftOut(const std::string &caption) {
  for (const char *word :
       {"加密", "保密", "锁", "Protect", "Secur", "Lock", "LOCK", "Config", "序列号", "Serial", "RC校准", "ReadRC", "Read RC"})
    if (caption.find(word) != std::string::npos) return true;
  return false;
}

// The parts of a chip's contents that its form's auto does not take from
// the buffer at their own address, by form class, counted back from the
// chip's end: its last `bytes` (at most the whole chip) are the buffer's
// from `at` (the SST89's block 1, at the top of the 64 KB map, which hides
// the chip's own addresses there from the form), or, with `at` kKept, the
// form leaves them as the chip had them although the buffer holds other
// bytes there (the PKS-01's lock cell, the SM59264's ISP area).  (The
// addresses where a model has no cells, the STC89's between its AP and ISP
// areas and the SST49LF003A's below 20000h, are the model's.)
constexpr int64_t kKept = -1;
struct AutoAreaRow {
  const char *formClass;
  uint32_t bytes;
  int64_t at;
};
const AutoAreaRow kAutoAreas[] = {
    {"TPks010a", 1, kKept},
    {"TSm59264x", 0x400, kKept},
    {"TSST89c5x1", 0x1000, 0xF000},
    {"TSST89e554x", 0x2000, 0xE000},
};

// The addresses of a model that hold no cell (a write there is refused or
// lost, a read gives FFh): [from, to).
std::pair<uint32_t, uint32_t> CelllessGap(const sim::ChipModel &chip) {
  for (const sim::Mcu8051Type &t : sim::Mcu8051Types())
    if (chip.Name() == t.name) return {t.gapFrom, t.gapTo};
  if (const sim::SstHubSpec *hub = sim::FindSstHubPart(chip.Name())) return {0, hub->firstByte};
  return {0, 0};
}

// The form classes whose program step leaves the chip's factory oscillator
// calibration in its last program word, whatever the image holds there: the
// bytes at the end of the chip's contents that the auto keeps as the fresh
// chip had them.
const std::map<std::string, size_t> kKeptCalibrationBytes = {
    {"TP12c508x", 2}, {"TP12f508x", 2}, {"TP16f50x1", 2}, {"TP16c505x", 2}, {"TP12fxxx", 2}, {"TP16f630x", 2}};

// The auto run of a line on a fresh chip with a random image the chip can
// take (random bits cleared from its blank contents), or on a PLD with a
// JEDEC fuse map loaded as the user loads it: exact.
// The range boxes of a memory asking for the first 256 bytes of a chip of
// `size` bytes, as the sweeps cut a run (the length box its last offset, or
// a count where the form shows the chip's size in it), and the end address
// where the form takes that.
void CutRange(DeviceForm &form, const DeviceLine &line, size_t size) {
  // (A form whose range starts above the chip's address 0, the SST49LF003A's
  // at 20000h, keeps its range.)
  const bool fromZero = !form.HasControl("Edit2") || std::strtoul(form.Text("Edit2").c_str(), nullptr, 16) == 0;
  if ((line.category == "EPR" || line.category == "EEP") && form.HasControl("Edit3") && fromZero) {
    const bool count = std::strtoul(form.Text("Edit3").c_str(), nullptr, 16) == size;
    form.SetText("Edit3", count ? "100" : "ff");
    form.Changed("Edit3");
  }
  if (MainForm->EndAddress() > 0xFF) MainForm->SetEndAddress(0xFF);
}

// With `cut`, the range boxes of a memory ask for the first 256 bytes (the
// end address too where the form takes that): the chip holds the image
// there, and past them the rest of the image where the form has no range
// boxes and writes the whole chip, else the fresh chip's bytes.
std::string AutoVisit(const DeviceLine &line, CountingUi &ui, ScriptedMessages &messages, std::mt19937 &rng,
                      bool cut = false, std::string *autoName = nullptr) {
  sim::SimProgrammer *sim = sim::Instance();
  sim->RemoveChip();  // a fresh chip
  MainForm->SetEndAddress(0xFFFFFF);  // what the selection sets up, and nothing else, bounds the image
  Select(line);
  const uint32_t shownEnd = MainForm->EndAddress();
  const DispatchEntry *entry = FindDispatchEntry(ParseDeviceParams(line.params).key);
  DeviceForm *form = entry ? ExistingDeviceForm(entry->formClass) : nullptr;
  sim::ChipModel *chip = sim->Chip();
  if (!form || !chip) return "no form or chip";
  std::string autoButton;
  for (const std::string &name : form->ControlNames()) {
    const Control c = form->GetControl(name);
    if (c.kind == ControlKind::CheckBox && !c.group.empty() && LeftOut(c.caption)) form->SetChecked(name, false);
    // The frames spell the Chinese caption with one space or two.
    std::string caption = c.caption;
    caption.erase(std::remove(caption.begin(), caption.end(), ' '), caption.end());
    if (c.kind == ControlKind::Button && autoButton.empty())
      for (const char *word : {"自动", "Auto", "Run", "run"})
        if (caption.find(word) != std::string::npos) autoButton = name;
  }
  if (autoButton.empty() && form->HasControl("Button1")) autoButton = "Button1";
  if (autoButton.empty()) return "no auto button";
  if (autoName) *autoName = autoButton;
  const std::vector<uint8_t> blank = chip->Contents();
  std::vector<uint8_t> image = blank;
  const int loadedEnd = MainForm->LoadedEnd;
  const std::string fileName = MainForm->FileName;
  std::string pldFuses = ChipFuses(chip);
  if (!pldFuses.empty()) {
    const auto map = kPldMaps.find(pldFuses.size());
    if (map == kPldMaps.end()) return Format("no fuse map of %zu fuses", pldFuses.size());
    MainForm->FileName = std::string(KIVDEX_PLD_FIXTURES) + "/" + map->second;
    if (!LoadByTag(".JED")) return std::string("the fuse map does not load: ") + messages.LastMessage();
    pldFuses = Decode(ReadFixture(map->second)).fuses;
  } else if (entry->formClass == std::string("THoltekOTP1")) {
    // A loaded ".OTP" file with the blank chip's options.
    const std::vector<uint8_t> file = test::RandomOtpImage(blank.size(), rng, std::vector<uint8_t>(64, 0));
    std::copy(file.begin(), file.end(), DataBuffer);
    MainForm->LoadedEnd = static_cast<int>(file.size()) - 1;
    image.assign(file.begin() + kOtpReadRomOffset, file.begin() + kOtpReadRomOffset + static_cast<long>(blank.size()));
  } else {
    // The random bytes where the line's row programs the chip: within the
    // buffer window the selection set up where it is smaller than the chip
    // (a part programmed as a smaller one, "MSU2964(8K)").
    const size_t rowEnd = std::min<size_t>(image.size(), size_t(shownEnd) + 1);
    for (size_t i = 0; i < rowEnd; ++i) image[i] &= static_cast<uint8_t>(rng());
    std::copy(image.begin(), image.end(), DataBuffer);
    for (const AutoAreaRow &r : kAutoAreas) {
      if (entry->formClass != std::string(r.formClass)) continue;
      const size_t bytes = std::min<size_t>(r.bytes, image.size()), from = image.size() - bytes;
      if (r.at == kKept) {
        std::copy(blank.begin() + long(from), blank.end(), image.begin() + long(from));
        continue;
      }
      const size_t at = size_t(r.at);
      std::copy(image.begin() + long(from), image.end(), DataBuffer + at);
      // A chip whose first block reaches past the moved block's place keeps
      // what lies there (the SST89E564RD in the SST89E554's map).
      for (size_t i = at; i < from; ++i) image[i] = blank[i];
    }
    const auto [gapFrom, gapTo] = CelllessGap(*chip);
    for (uint32_t i = gapFrom; i < gapTo && i < image.size(); ++i) image[i] = blank[i];
  }
  // The MDT forms program only an MDT binary image: the image opened as a
  // ".BIN" file, as the user opens one.
  QTemporaryDir binDir;
  if (std::string(entry->formClass).rfind("TMdt", 0) == 0) {
    MainForm->FileName = binDir.filePath("IMAGE.BIN").toStdString();
    std::ofstream(MainForm->FileName, std::ios::binary)
        .write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!LoadBinFile(0, 0)) return "the image does not load";
  }
  size_t cutAt = image.size();
  if (cut && image.size() > 0x100) {
    CutRange(*form, line, image.size());
    cutAt = 0x100;
  }
  const size_t dialogs = ui.shownBadPins.size();
  ErrorFlag = 0;
  form->Click(autoButton);
  WaitForOperation();
  MainForm->LoadedEnd = loadedEnd;
  MainForm->FileName = fileName;
  if (ui.shownBadPins.size() != dialogs) return "contact dialog:" + ui.LastBadPins();
  if (ErrorFlag) return "auto: " + form->Message() + " " + messages.LastMessage();
  if (!pldFuses.empty()) {
    const std::string got = ChipFuses(chip);
    const auto at = std::mismatch(got.begin(), got.end(), pldFuses.begin(), pldFuses.end());
    if (at.first != got.end() || at.second != pldFuses.end())
      return Format("the chip's fuse %zd is not the map's", at.first - got.begin());
    return "";
  }
  const auto kept = kKeptCalibrationBytes.find(entry->formClass);
  if (kept != kKeptCalibrationBytes.end())
    std::copy(blank.end() - static_cast<long>(kept->second), blank.end(), image.end() - static_cast<long>(kept->second));
  const std::vector<uint8_t> got = chip->Contents();
  if (got.size() != image.size()) return Format("the chip holds %zx bytes for %zx", got.size(), image.size());
  for (size_t i = 0; i < cutAt; ++i)
    if (got[i] != image[i]) return Format("the chip holds %02x at %zx for %02x", got[i], i, image[i]);
  size_t notImage = cutAt, notBlank = cutAt;
  while (notImage < got.size() && got[notImage] == image[notImage]) ++notImage;
  while (notBlank < got.size() && got[notBlank] == blank[notBlank]) ++notBlank;
  if (notImage == got.size() || notBlank == got.size()) return "";
  return Format("past the range the chip holds neither the image (%02x at %zx for %02x) nor the fresh chip "
                "(%02x at %zx for %02x)",
                got[notImage], notImage, image[notImage], got[notBlank], notBlank, blank[notBlank]);
}

// Every button of the form but its auto and its exit pressed once, in the
// form's order, on the chip the auto left, the range cut to the chip's first
// 256 bytes: what each answers is its own (a blank check of the written chip
// fails), the hazard log is the caller's.
std::string ButtonsVisit(const DeviceLine &line, const std::string &autoButton, std::string *what) {
  const DispatchEntry *entry = FindDispatchEntry(ParseDeviceParams(line.params).key);
  DeviceForm *form = entry ? ExistingDeviceForm(entry->formClass) : nullptr;
  if (!form) return "no form";
  if (const sim::ChipModel *chip = sim::Instance()->Chip(); chip && chip->Contents().size() > 0x100)
    CutRange(*form, line, chip->Contents().size());
  for (const std::string &name : form->ControlNames()) {
    const Control c = form->GetControl(name);
    if (c.kind != ControlKind::Button || !c.visible || !c.enabled || name == autoButton || name == "CancelBtn") continue;
    bool exit = false;
    for (const char *word : {"退出", "Exit", "关闭", "Close"}) exit |= c.caption.find(word) != std::string::npos;
    if (exit) continue;
    *what += " " + name;
    form->Click(name);
    WaitForOperation();
  }
  return "";
}

// The form classes whose lines have no auto run: the IC tester (a test, not
// a program) and the SVF player, whose run button plays a file, not the
// buffer (its line's visit plays one).
bool HasAutoRun(const std::string &formClass) { return formClass != "TICTestx" && formClass != "TXc95x"; }

// The runs of an edition in order.
std::vector<ListRun> RunsOf(Edition edition) {
  std::vector<ListRun> v;
  if (edition == Edition::English) v.push_back({"device4160.lst", 4160, edition});
  for (const auto &[list, model] : {std::pair{"device4590.lst", 4590}, std::pair{"device4580.lst", 4580},
                                    std::pair{"device4150.lst", 4150}, std::pair{"device4170.lst", 4170},
                                    std::pair{"device310.lst", 310}})
    v.push_back({list, model, edition});
  return v;
}

std::string FormClassOf(const DeviceLine &line) {
  const DispatchEntry *e = FindDispatchEntry(ParseDeviceParams(line.params).key);
  return e ? e->formClass : "";
}

// "NAME,KEY VARIANT" of a line.
std::string EntryOf(const DeviceLine &l) {
  const size_t blank = l.params.find(' ');
  const size_t end = blank == std::string::npos ? std::string::npos : l.params.find(' ', blank + 1);
  return l.name + "," + l.params.substr(0, end);
}

std::string RunName(const ListRun &r) {
  std::string n = r.list;
  n = n.substr(6, n.size() - 10);  // "device4590.lst" -> "4590"
  return EditionName(r.edition) + n;
}

// What one run visits: its share of the lines, and the form classes whose
// auto run it has (on the smallest line of the class its list holds).
struct Share {
  std::vector<DeviceLine> lines;
  std::set<std::string> autoClasses;
  std::set<std::string> rowLines;  // "NAME,PARAMS" of the lines that carry their row's visit
};

// A form's row: the class and the line's parameters without the ID bytes.
std::string RowOf(const DeviceLine &l) {
  std::string params = l.params.substr(0, l.params.find('#'));
  while (!params.empty() && params.back() == ' ') params.pop_back();
  return FormClassOf(l) + " " + params;
}

// The rows whose visit the edition has: a row on the lists of one edition
// only is that edition's; a row on both goes to one of them by its place in
// the sorted rows (every second one), so that each row is visited once.
std::set<std::string> RowsOfEdition(Edition edition) {
  std::map<std::string, int> editions;  // bit 0 Chinese, bit 1 English
  const Edition running = edition;
  for (Edition e : {Edition::Chinese, Edition::English}) {
    SetEdition(e);
    for (const ListRun &r : RunsOf(e))
      for (const DeviceLine &l : test::ShippedListLines(r.list, r.model))
        if (HasAutoRun(FormClassOf(l))) editions[RowOf(l)] |= e == Edition::English ? 2 : 1;
  }
  SetEdition(running);
  std::set<std::string> rows;
  int both = 0;
  for (const auto &[row, mask] : editions) {
    const bool english = mask == 3 ? (both++ % 2 == 1) : mask == 2;
    if (english == (edition == Edition::English)) rows.insert(row);
  }
  return rows;
}

// The shares of the runs of the running edition, by list.  Each line (the
// same text on several lists is one line) and each form class goes to the
// run, of those whose list holds it, with the fewest so far.  The English
// edition has no auto run of a form class that the Chinese lists hold (the
// Chinese runs have it).
std::map<std::string, Share> SharesOf(Edition edition) {
  std::map<std::string, std::vector<DeviceLine>> listed;
  for (const ListRun &r : RunsOf(edition)) listed[r.list] = test::ShippedListLines(r.list, r.model);
  std::set<std::string> chineseClasses;
  if (edition == Edition::English) {
    SetEdition(Edition::Chinese);
    for (const ListRun &r : RunsOf(Edition::Chinese))
      for (const DeviceLine &l : test::ShippedListLines(r.list, r.model)) chineseClasses.insert(FormClassOf(l));
    SetEdition(edition);
  }
  std::map<std::string, std::set<std::string>> listsOfLine, listsOfClass;
  for (const auto &[list, lines] : listed)
    for (const DeviceLine &l : lines) {
      listsOfLine[l.name + "," + l.params].insert(list);
      // (The SVF player's run button plays a file, not the buffer: its line's
      // visit plays one.)
      if (const std::string c = FormClassOf(l); !c.empty() && !chineseClasses.count(c) && c != "TXc95x")
        listsOfClass[c].insert(list);
    }
  std::map<std::string, Share> shares;
  auto leastLoaded = [&](const std::set<std::string> &lists, auto size) {
    std::string best;
    for (const ListRun &r : RunsOf(edition))
      if (lists.count(r.list) && (best.empty() || size(shares[r.list]) < size(shares[best]))) best = r.list;
    return best;
  };
  std::set<std::string> placed;
  for (const ListRun &r : RunsOf(edition))
    for (const DeviceLine &l : listed[r.list])
      if (placed.insert(l.name + "," + l.params).second)
        shares[leastLoaded(listsOfLine[l.name + "," + l.params], [](const Share &s) { return s.lines.size(); })]
            .lines.push_back(l);
  for (const auto &[formClass, lists] : listsOfClass)
    shares[leastLoaded(lists, [](const Share &s) { return s.autoClasses.size(); })].autoClasses.insert(formClass);
  // Each row's visit on the first of its lines placed.
  std::set<std::string> rows = RowsOfEdition(edition);
  for (const ListRun &r : RunsOf(edition))
    for (const DeviceLine &l : shares[r.list].lines)
      if (rows.erase(RowOf(l))) shares[r.list].rowLines.insert(l.name + "," + l.params);
  return shares;
}

// The smallest line of a form class on a list that seats a chip with
// contents, and its chip's size (the simulated socket asked what it seats,
// as the selection asks it).
std::optional<std::pair<DeviceLine, size_t>> SmallestLineOf(const std::string &formClass,
                                                            const std::vector<DeviceLine> &lines) {
  std::optional<std::pair<DeviceLine, size_t>> least;
  for (const DeviceLine &l : lines) {
    if (FormClassOf(l) != formClass) continue;
    DeviceParams = l.params;
    SelectedDeviceName = l.name;
    const std::unique_ptr<sim::ChipModel> chip = MakeSimulatedChip(l.name);
    const size_t size = chip ? chip->Contents().size() : 0;
    if (size > 0 && (!least || size < least->second)) least = {l, size};
  }
  return least;
}

// The autos of the whole test command's run stop at chips of this many
// bytes, but for each form class's smallest line: a line's auto writes,
// verifies and reads its whole chip, about 10 s of processor time for a
// 512 KB flash under the sanitizers, and every line's auto in both
// editions would take many times the whole test command's.  KIVDEX_SHIPPED_AUTOS=all runs the
// auto of every line.
constexpr size_t kAutoBytes = 8 * 1024;

class ShippedLines : public ::testing::TestWithParam<ListRun> {};

TEST_P(ShippedLines, EachLineSeatsAndAnswers) {
  static bool started = false;
  if (started) GTEST_SKIP() << "one programmer per process: run the other case with --gtest_filter";
  started = true;
  const ListRun run = GetParam();
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
  qputenv("KIVDEX_SIMULATE", QByteArray::number(run.model));
  SetEdition(run.edition);
  SetAppDir(KIVDEX_TEST_APPDIR);
  // KIVDEX_SHIPPED_LINE=TEXT visits only the lines of the run's list whose
  // name holds TEXT (or one of the TEXTs of "TEXT|TEXT"): a line, or a line
  // after another, reproduced in seconds.
  const std::string only = qgetenv("KIVDEX_SHIPPED_LINE").toStdString();
  const std::map<std::string, Share> shares = SharesOf(run.edition);
  std::vector<DeviceLine> lines;
  std::set<std::string> autoClasses, rowLines;
  if (only.empty()) {
    if (shares.count(run.list))
      lines = shares.at(run.list).lines, autoClasses = shares.at(run.list).autoClasses,
      rowLines = shares.at(run.list).rowLines;
  } else {
    for (const DeviceLine &l : test::ShippedListLines(run.list, run.model))
      for (const QString &text : QString::fromStdString(only).split('|'))
        if (l.name.find(text.toStdString()) != std::string::npos) {
          lines.push_back(l);
          rowLines.insert(l.name + "," + l.params);  // the line alone: its row's visit too
          for (const auto &[list, share] : shares)
            if (share.autoClasses.count(FormClassOf(l))) autoClasses.insert(FormClassOf(l));
          break;
        }
  }
  const bool allAutos = qgetenv("KIVDEX_SHIPPED_AUTOS") == "all";
  const std::string svfPath = dir.filePath("erase.svf").toStdString();
  std::ofstream(svfPath) << test::kXc9572xlSvf;
  ScriptedMessages messages;
  RunStartup();
  test::TickWaitsQuickly();
  SetThreadedOperations(false);
  sim::SimProgrammer *sim = sim::Instance();
  ASSERT_NE(sim, nullptr);
  sim->SetLogging(false);
  CountingUi ui;
  // One visit: its fault ("" when none), checked against the known faults.
  // The hazards a listed visit leaves are its own (the rest of the log must
  // stay empty).
  size_t listedHazards = 0;
  auto check = [&](const std::string &visit, const std::string &what, std::string fault,
                   std::chrono::steady_clock::time_point t0, size_t hazardsBefore) {
    const auto hazards = sim->HazardTexts();
    if (fault.empty() && hazards.size() > hazardsBefore)
      fault = std::to_string(hazards.size() - hazardsBefore) + " hazards, first: " + hazards[hazardsBefore];
    const std::string named = EditionName(run.edition) + " " + visit;
    if (const char *reason = KnownFault(named)) {
      EXPECT_NE(fault, "") << named << " passes: take it off kKnownFaults (" << reason << ")";
      listedHazards += sim->Hazards().size() - hazardsBefore;
      std::cout << "known fault: " << named << ": " << fault << " (" << hazards.size() - hazardsBefore << " hazards)"
                << std::endl;
    } else {
      EXPECT_EQ(fault, "") << RunName(run) << " " << visit << " [" << what << "]";
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // (KIVDEX_SHIPPED_TIMES=1: every visit's time.)
    if (s > 1.0 || std::getenv("KIVDEX_SHIPPED_TIMES")) std::cout << visit << " [" << what << "] " << s << " s" << std::endl;
  };
  int autoRuns = 0, largeChips = 0, rowVisits = 0;
  for (const DeviceLine &line : lines) {
    auto t0 = std::chrono::steady_clock::now();
    size_t before = sim->Hazards().size();
    std::string what;
    std::mt19937 rng = RngOf(EntryOf(line));
    std::string fault = VisitLine(line, ui, messages, rng, &what, svfPath);
    if (fault == "seats nothing") fault.clear();  // the seating test holds each such line's reason
    check(EntryOf(line), what, fault, t0, before);
    const std::string formClass = FormClassOf(line);
    const sim::ChipModel *chip = sim->Chip();
    if (!HasAutoRun(formClass) || !chip || (chip->Contents().empty() && ChipFuses(chip).empty())) continue;
    const bool rowVisit = rowLines.count(line.name + "," + line.params) != 0;
    const bool wholeAuto = allAutos || chip->Contents().size() <= kAutoBytes;
    if (!wholeAuto) ++largeChips;
    if (!wholeAuto && !rowVisit) continue;
    ++autoRuns;
    t0 = std::chrono::steady_clock::now();
    before = sim->Hazards().size();
    rng = RngOf("auto " + EntryOf(line));
    std::string autoButton;
    check((wholeAuto ? "auto " : "cut auto ") + EntryOf(line), formClass,
          AutoVisit(line, ui, messages, rng, !wholeAuto, &autoButton), t0, before);
    if (!rowVisit || autoButton.empty()) continue;
    t0 = std::chrono::steady_clock::now();
    before = sim->Hazards().size();
    std::string pressed = formClass;
    check("buttons " + EntryOf(line), pressed, ButtonsVisit(line, autoButton, &pressed), t0, before);
    ++rowVisits;
  }
  // Each form class's smallest line runs its auto whatever its size (where
  // it is over the size, no line of the class has run one).
  for (const std::string &formClass : autoClasses) {
    const auto t0 = std::chrono::steady_clock::now();
    const size_t before = sim->Hazards().size();
    const auto least = SmallestLineOf(formClass, test::ShippedListLines(run.list, run.model));
    if (!least || allAutos || least->second <= kAutoBytes) continue;
    ++autoRuns;
    std::mt19937 rng = RngOf("auto " + EntryOf(least->first));
    check("auto " + EntryOf(least->first), formClass, AutoVisit(least->first, ui, messages, rng), t0, before);
  }
  std::cout << lines.size() << " lines, " << autoRuns << " auto runs, " << largeChips
            << " lines of a chip over the auto runs' size, " << rowVisits << " rows' buttons" << std::endl;
  // (The log of the chip in the socket now is the last visit's.)
  EXPECT_EQ(sim->Hazards().size(), listedHazards) << "the whole run's hazard log, less the listed visits' own";
  sim->RemoveChip();
  DestroyForms();
  SetEdition(Edition::Chinese);
}

std::vector<ListRun> AllRuns() {
  std::vector<ListRun> v = RunsOf(Edition::Chinese);
  for (const ListRun &r : RunsOf(Edition::English)) v.push_back(r);
  return v;
}

INSTANTIATE_TEST_SUITE_P(EveryList, ShippedLines, ::testing::ValuesIn(AllRuns()),
                         [](const ::testing::TestParamInfo<ListRun> &i) { return RunName(i.param); });

}  // namespace
