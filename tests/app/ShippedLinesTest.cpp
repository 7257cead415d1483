// Every shipped line of every device list, in each edition that offers it,
// on the simulated programmer as a user meets it: the line selected through
// the dispatcher (the program seats the chip itself, the test inserts
// nothing), then the form's signature read (or, without one, its read with a
// random chip behind it): no contact dialog, no hazard in the whole log, the
// model's signature or contents.  The lines the simulator cannot seat are
// in unseated-lines.txt with their reason.  One program start per list and
// edition (CTest runs each in a process of its own).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "devices/common/DeviceFormHandle.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceList.h"
#include "shell/DeviceParams.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Seltype.h"
#include "shell/Operation.h"
#include "sim/ChipModel.h"
#include "sim/SimProgrammer.h"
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

// The buttons that read the signature, and those that read the chip into the
// buffer, by the forms' designer names.
bool IdCaption(const std::string &c) {
  std::string u;
  for (char ch : c) u += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return u.find("ID") != std::string::npos && u.find("IDLE") == std::string::npos;
}
const char *const kReadButtons[] = {"Read1", "ReadButton", "ReadToFile", "ReadRom", "Read", "ReadCode"};

std::string Hex(const uint8_t *b, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Format("%02x ", b[i]);
  return s;
}

// What is wrong with one line ("" when nothing).
// The smallest line of each form class that seats a chip with contents:
// its auto run on a random image.
struct Smallest {
  DeviceLine line;
  size_t size = 0;
};

std::string VisitLine(const DeviceLine &line, CountingUi &ui, ScriptedMessages &messages, std::mt19937 &rng,
                      std::string *what, std::map<std::string, Smallest> &smallest) {
  sim::SimProgrammer *sim = sim::Instance();
  SelectedDeviceName = line.name;
  DeviceTitle = line.maker + ": " + line.name;
  DeviceParams = line.params;
  Selection.CategoryIndex = CategoryIndexOfCode(line.category);
  const DeviceParamsParts parts = ParseDeviceParams(line.params);
  OpenDeviceForm();
  const DispatchEntry *entry = FindDispatchEntry(parts.key);
  DeviceForm *form = entry ? ExistingDeviceForm(entry->formClass) : nullptr;
  if (!form) return "no form";
  sim::ChipModel *chip = sim->Chip();
  if (!chip) return "seats nothing";
  if (const size_t size = chip->Contents().size(); size > 0) {
    Smallest &least = smallest[entry->formClass];
    if (least.size == 0 || size < least.size) least = {line, size};
  }
  std::string idButton, readButton;
  for (const std::string &name : form->ControlNames()) {
    const Control c = form->GetControl(name);
    if (c.kind == ControlKind::Button && c.visible && idButton.empty() && IdCaption(c.caption)) idButton = name;
  }
  // (The English page-EEPROM forms' "ReadButton" is an "ID" button that does
  // nothing; their "Button2" reads.)
  for (const char *name : kReadButtons)
    if (readButton.empty() && form->HasControl(name) && form->GetControl(name).kind == ControlKind::Button &&
        !IdCaption(form->GetControl(name).caption))
      readButton = name;
  if (readButton.empty() && form->HasControl("Button2") && form->GetControl("Button2").caption == "Read")
    readButton = "Button2";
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
    if (std::memcmp(ReadId, parts.id, size_t(n)) == 0) return "";
    std::string shown = form->Message() + " " + messages.LastMessage();
    for (const std::string &name : form->ControlNames()) shown += " " + form->Text(name);
    for (char &c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i) {
      at = shown.find(Format("%02x", parts.id[i]), at);
      if (at != std::string::npos) at += 2;
    }
    if (at != std::string::npos) return "";
    return "ID " + Hex(ReadId, n) + "for " + Hex(parts.id, n) + "(" + form->Message() + ")";
  }
  if (readButton.empty()) return "no ID or read button";
  *what = entry->formClass + std::string(" ") + readButton;
  std::vector<uint8_t> image = chip->Contents();
  for (uint8_t &b : image) b &= static_cast<uint8_t>(rng());
  if (!image.empty()) chip->SetContents(image);
  image = chip->Contents();
  const size_t n = std::min<size_t>(image.size(), 0x1000);
  std::memset(DataBuffer, 0x5A, std::max<size_t>(n, 16));
  form->Click(readButton);
  WaitForOperation();
  if (ui.shownBadPins.size() != dialogs) return "contact dialog:" + ui.LastBadPins();
  if (ErrorFlag) return "read: " + form->Message() + " " + messages.LastMessage();
  // A PLD's fuse map reads as '0'/'1' characters, not the chip's bytes.
  if (std::all_of(DataBuffer, DataBuffer + 16, [](uint8_t b) { return b == '0' || b == '1'; })) return "";
  for (size_t i = 0; i < n; ++i)
    if (DataBuffer[i] != image[i]) return Format("read %02x at %zx for %02x", DataBuffer[i], i, image[i]);
  return "";
}

// The auto steps that lock the chip or read what the test cannot foresee
// stay out: lock and protection bits, and a line's own serial number.
bool LeftOut(const std::string &caption) {
  for (const char *word : {"加密", "保密", "锁", "Protect", "Secur", "Lock", "LOCK", "Config", "序列号", "Serial"})
    if (caption.find(word) != std::string::npos) return true;
  return false;
}

// The auto run of a line on a fresh chip with a random image the chip can
// take (random bits cleared from its blank contents): exact.
std::string AutoVisit(const DeviceLine &line, CountingUi &ui, ScriptedMessages &messages, std::mt19937 &rng) {
  sim::SimProgrammer *sim = sim::Instance();
  sim->RemoveChip();  // a fresh chip
  SelectedDeviceName = line.name;
  DeviceTitle = line.maker + ": " + line.name;
  DeviceParams = line.params;
  Selection.CategoryIndex = CategoryIndexOfCode(line.category);
  OpenDeviceForm();
  const DispatchEntry *entry = FindDispatchEntry(ParseDeviceParams(line.params).key);
  DeviceForm *form = entry ? ExistingDeviceForm(entry->formClass) : nullptr;
  sim::ChipModel *chip = sim->Chip();
  if (!form || !chip) return "no form or chip";
  std::string autoButton;
  for (const std::string &name : form->ControlNames()) {
    const Control c = form->GetControl(name);
    if (c.kind == ControlKind::CheckBox && !c.group.empty() && LeftOut(c.caption)) form->SetChecked(name, false);
    if (c.kind == ControlKind::Button && autoButton.empty())
      for (const char *caption : {"自 动", "自动", "Auto", "Run", "run"})
        if (c.caption.find(caption) != std::string::npos) autoButton = name;
  }
  if (autoButton.empty() && form->HasControl("Button1")) autoButton = "Button1";
  if (autoButton.empty()) return "no auto button";
  const std::vector<uint8_t> blank = chip->Contents();
  std::copy(blank.begin(), blank.end(), DataBuffer);
  for (size_t i = 0; i < blank.size(); ++i) DataBuffer[i] &= static_cast<uint8_t>(rng());
  const size_t dialogs = ui.shownBadPins.size();
  ErrorFlag = 0;
  form->Click(autoButton);
  WaitForOperation();
  if (ui.shownBadPins.size() != dialogs) return "contact dialog:" + ui.LastBadPins();
  if (ErrorFlag) return "auto: " + form->Message() + " " + messages.LastMessage();
  const std::vector<uint8_t> got = chip->Contents();
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != DataBuffer[i]) return Format("the chip holds %02x at %zx for %02x", got[i], i, DataBuffer[i]);
  return "";
}

// The runs of an edition in order; a line that an earlier run of the same
// edition has visited (the same text on another list) is not visited again.
std::vector<ListRun> RunsOf(Edition edition) {
  std::vector<ListRun> v;
  if (edition == Edition::Chinese) {
    for (const auto &[list, model] : {std::pair{"device4590.lst", 4590}, std::pair{"device4580.lst", 4580},
                                      std::pair{"device4150.lst", 4150}, std::pair{"device4170.lst", 4170},
                                      std::pair{"device310.lst", 310}})
      v.push_back({list, model, edition});
  } else {
    for (const auto &[list, model] : {std::pair{"device4160.lst", 4160}, std::pair{"device4590.lst", 4590},
                                      std::pair{"device4580.lst", 4580}, std::pair{"device4150.lst", 4150},
                                      std::pair{"device4170.lst", 4170}, std::pair{"device310.lst", 310}})
      v.push_back({list, model, edition});
  }
  return v;
}

// The lines a list offers in the running edition.
std::vector<DeviceLine> LinesOf(const char *list) {
  std::vector<DeviceLine> lines;
  std::ifstream in(std::filesystem::path(KIVDEX_TEST_APPDIR) / list, std::ios::binary);
  EXPECT_TRUE(in) << list;
  std::string raw;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const auto line = ParseDeviceLine(raw);
    if (line && !EditionSkipsLine(line->params)) lines.push_back(*line);
  }
  return lines;
}

std::string FormClassOf(const DeviceLine &line) {
  const std::string key = ParseDeviceParams(line.params).key;
  for (const DispatchEntry &e : kDispatchTable)
    if (key == e.key) return e.formClass;
  return "";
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
  return std::string(r.edition == Edition::English ? "English" : "Chinese") + n;
}

class ShippedLines : public ::testing::TestWithParam<ListRun> {};

TEST_P(ShippedLines, EachLineSeatsAndAnswers) {
  // The whole table takes about half an hour of one core with the sanitizer
  // build: it runs when asked for.
  if (qgetenv("KIVDEX_SHIPPED_LINES") != "1") GTEST_SKIP() << "set KIVDEX_SHIPPED_LINES=1 to run the table";
  static bool started = false;
  if (started) GTEST_SKIP() << "one programmer per process: run the other case with --gtest_filter";
  started = true;
  const ListRun run = GetParam();
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
  qputenv("KIVDEX_SIMULATE", QByteArray::number(run.model));
  SetEdition(run.edition);
  SetAppDir(KIVDEX_TEST_APPDIR);
  // What the earlier runs of this edition visited, and the form classes
  // whose auto run they (or, for the English edition, the Chinese runs) had.
  std::set<std::string> seen, autoDone;
  for (const ListRun &r : RunsOf(Edition::Chinese)) {
    if (run.edition == Edition::Chinese && std::string(r.list) == run.list) break;
    if (run.edition == Edition::Chinese) {
      for (const DeviceLine &l : LinesOf(r.list)) seen.insert(l.name + "," + l.params), autoDone.insert(FormClassOf(l));
    } else {
      SetEdition(Edition::Chinese);
      for (const DeviceLine &l : LinesOf(r.list)) autoDone.insert(FormClassOf(l));
      SetEdition(run.edition);
    }
  }
  if (run.edition == Edition::English)
    for (const ListRun &r : RunsOf(Edition::English)) {
      if (std::string(r.list) == run.list) break;
      for (const DeviceLine &l : LinesOf(r.list)) seen.insert(l.name + "," + l.params), autoDone.insert(FormClassOf(l));
    }
  ScriptedMessages messages;
  RunStartup();
  SetThreadedOperations(false);
  sim::SimProgrammer *sim = sim::Instance();
  ASSERT_NE(sim, nullptr);
  sim->SetLogging(false);
  CountingUi ui;
  std::mt19937 rng(static_cast<unsigned>(run.model));
  int lines = 0;
  std::map<std::string, Smallest> smallest;
  // KIVDEX_SHIPPED_LINE=TEXT visits only the lines whose name holds TEXT
  // (no auto runs): one line reproduced in seconds.
  const std::string only = qgetenv("KIVDEX_SHIPPED_LINE").toStdString();
  for (const DeviceLine &line : LinesOf(run.list)) {
    if (!seen.insert(line.name + "," + line.params).second) continue;
    if (!only.empty() && line.name.find(only) == std::string::npos) continue;
    ++lines;
    const auto t0 = std::chrono::steady_clock::now();
    const size_t before = sim->Hazards().size();
    std::string what;
    std::string fault = VisitLine(line, ui, messages, rng, &what, smallest);
    const auto hazards = sim->HazardTexts();
    if (fault.empty() && hazards.size() > before)
      fault = std::to_string(hazards.size() - before) + " hazards, first: " + hazards[before];
    if (fault == "seats nothing") fault.clear();  // the seating test holds each such line's reason
    EXPECT_EQ(fault, "") << RunName(run) << " " << EntryOf(line) << " [" << what << "]";
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s > 1.0) std::cout << EntryOf(line) << " [" << what << "] " << s << " s" << std::endl;
  }
  for (const auto &[formClass, least] : smallest) {
    if (autoDone.count(formClass) || !only.empty()) continue;
    const auto t0 = std::chrono::steady_clock::now();
    const size_t before = sim->Hazards().size();
    std::string fault = AutoVisit(least.line, ui, messages, rng);
    const auto hazards = sim->HazardTexts();
    if (fault.empty() && hazards.size() > before)
      fault = std::to_string(hazards.size() - before) + " hazards, first: " + hazards[before];
    EXPECT_EQ(fault, "") << RunName(run) << " auto " << EntryOf(least.line) << " [" << formClass << "]";
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s > 1.0) std::cout << "auto " << least.line.name << " " << s << " s" << std::endl;
  }
  std::cout << lines << " lines" << std::endl;
  EXPECT_EQ(sim->HazardTexts().size(), 0u) << "the whole run's hazard log";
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
