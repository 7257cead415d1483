// One program session, many chips: the program started against one simulated
// programmer, and every family's representative visited after every other
// family's, as a user who programs an EPROM, then an SPI flash, a PIC, a GAL
// and an AVR in one run would.  Each visit selects the device line through
// the dispatcher (a fresh blank chip in the socket), loads an image into the
// buffer, runs the form's auto sequence and reads the chip back: the round
// trip exact and the whole hazard log empty, whatever the family before left
// behind on the socket.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/SimSocket.h"
#include "app/Startup.h"
#include "devices/common/DeviceFormHandle.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/DeviceList.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "sim/SimProgrammer.h"

using namespace kiv;

namespace {

// How a family's buffer holds its image.
enum class Layout {
  Bytes,    // chip bytes from buffer address 0 (words low byte first)
  FuseMap,  // a PLD's fuse map, one '0'/'1' character a fuse
};

// A family's representative: its smallest chip with a model, by the name of
// its line in each programmer's list (nullptr: that programmer's list has no
// line of the family), the form's buttons, and the auto steps left out (the
// ones that lock the chip against the read-back).
struct Family {
  const char *family;
  const char *on4590;
  const char *on4150;
  size_t size;  // buffer bytes the round trip covers
  Layout layout = Layout::Bytes;
  const char *autoButton = "Button1";
  const char *readButton = "Read1";
  std::vector<const char *> untick = {};
  const char *rangeEnd = nullptr;  // the range boxes' end (Edit3) for the large parts: size - 1
  bool readOnly = false;           // the visit only reads the blank chip
};

// Not in the walk yet, each for a reason of its own (the family fails alone,
// in a fresh program, too):
//   PIC baseline (PIC12F508), PIC18 (PIC18F242), PIC17 (PIC17C42A): their
//     lines seat no chip model;
//   firmware hub (82802AB): the auto sequence's verify finds FFh at 0 and the
//     socket sees 12 V on pin 5;
//   AVR HVSP (ATtiny12, ATtiny13): the contact check refuses the seated chip
//     ("没有正确安放器件！");
//   Holtek (HT48R05A-1): the forms take an .OTP image only, not plain bytes;
//   page EEPROM (AT28C64B) and JEDEC flash (M29F010B): an operation of these
//     forms ends with every pin driven low, and the next one switches VCC on
//     with CE and OE still low: the chip drives its data leads against the
//     low ones (a hazard whenever the byte it outputs has a bit set there).
//   SVF/CPLD (XC9572XL, 4590 only) and the IC tester (74XX): no buffer round
//     trip (an SVF file played, a vector library run).
const std::vector<Family> kFamilies = {
    {"EPROM", "2716(12.5V)", "2716(12.5V)", 0x800, Layout::Bytes, "Button1", "ReadButton"},
    {"wide-bus flash", "28F800C3T", nullptr, 0x1000, Layout::Bytes, "Button1", "ReadButton", {}, "fff"},  // 48-pin socket
    {"I2C", "AT24C02", "AT24C02", 0x100},
    {"Microwire", "AT93C46(x8)", "AT93C46(x8)", 0x80},
    {"SPI", "AT25010", "AT25010", 0x80},
    {"X5045", "X5045", "X5045", 0x200},
    {"8051 parallel", "AT89C51", "AT89C51", 0x1000},
    {"8051 ICP", "P89LPC932", "P89LPC932", 0x2000},
    {"PIC mid-range", "PIC16F84A", "PIC16F84A", 0x800, Layout::Bytes, "Button1", "ReadToFile"},
    {"AVR parallel", "AT90S4414", "AT90S4414", 0x1000, Layout::Bytes, "Button1", "Read1", {"CheckBoxConfig"}},
    {"AVR SPI", "AT90S2323", "AT90S2323", 0x800, Layout::Bytes, "Button1", "Read1", {"CheckBoxConfig"}},
    {"EM78", "EM78P156E", "EM78P156E", 0x800, Layout::Bytes, "Button2", "ReadToFile"},
    {"CR80", "CR80P100", "CR80P100", 0x800, Layout::Bytes, "Button2", "ReadToFile", {"CheckBoxSec", "CheckBoxID"}},
    {"GAL16V8", "GAL16V8", "GAL16V8", 2048, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}},
    {"22V10", "GAL22V10", "GAL22V10", 5808, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}},
    {"22CV10", "22CV10", "22CV10", 5808, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}},
};

// The cases a user met first, each pair in this order, before the walk.
const std::vector<Family> kReportedPairs = {
    {"M27C512", "M27C512", "M27C512", 0x10000, Layout::Bytes, "Button1", "ReadButton"},
    {"W25X40", "W25X40", "W25X40", 0x1000},
    {"PIC16F84A", "PIC16F84A", "PIC16F84A", 0x800, Layout::Bytes, "Button1", "ReadToFile"},
    {"93C66", "AT93C66(x8)", "AT93C66(x8)", 0x200},
    {"GAL20V8 read", "GAL20V8", "GAL20V8", 2560, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}, nullptr, true},
    {"GAL22V10", "GAL22V10", "GAL22V10", 5808, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}},
    {"GAL16V8", "GAL16V8", "GAL16V8", 2048, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}},
    {"GAL22V10", "GAL22V10", "GAL22V10", 5808, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}},
    {"AT89S52", "AT89S52", "AT89S52", 0x2000},
    // (the calibration step stores the chip's RC byte at the end of the flash image)
    {"ATmega8", "ATMEGA8", "ATMEGA8", 0x2000, Layout::Bytes, "Button1", "Read1", {"CheckBoxConfig", "CheckBoxCalibrate"}},
};

std::optional<DeviceLine> FindLine(int model, const std::string &name) {
  std::ifstream in(std::string(KIVDEX_TEST_APPDIR) + "/" + DeviceListFileName(model));
  std::string s;
  while (std::getline(in, s)) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
    auto l = ParseDeviceLine(s);
    if (l && l->name == name) return l;
  }
  return std::nullopt;
}

// Every ordered pair of 0..n-1 (no pair of a family with itself) once: an
// Eulerian circuit of the complete directed graph, from 0 back to 0.
std::vector<int> EveryPairWalk(int n) {
  std::vector<int> next(static_cast<size_t>(n), 0);  // the next unused edge of each vertex
  std::vector<int> stack{0}, walk;
  while (!stack.empty()) {
    const int v = stack.back();
    int &e = next[static_cast<size_t>(v)];
    if (e == v) ++e;
    if (e < n) {
      stack.push_back(e++);
    } else {
      walk.push_back(v);
      stack.pop_back();
    }
  }
  return {walk.rbegin(), walk.rend()};
}

class Session {
 public:
  explicit Session(int model) : model_(model) {
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("KIVDEX_SIMULATE", QByteArray::number(model));
    SetAppDir(KIVDEX_TEST_APPDIR);
    RunStartup();
    SetThreadedOperations(true);  // as the program runs its operations
    // The placement pictures some forms show at set-up are closed as a user would.
    QObject::connect(&closer_, &QTimer::timeout, [] {
      if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) d->reject();
    });
    closer_.start(5);
    sim_ = sim::Instance();
  }
  ~Session() {
    closer_.stop();
    SetThreadedOperations(false);
    OnDeviceDispatch = nullptr;
    FormRegistry::Instance().Reset();
    delete MainForm;
    SetAppDir("");
  }
  sim::SimProgrammer *Sim() { return sim_; }
  ScriptedMessages &Messages() { return messages_; }

  // Selects a device line as the selection dialog confirms it; the form, or
  // nullptr when the line or the form is missing.
  DeviceForm *Select(const std::string &name) {
    auto line = FindLine(model_, name);
    if (!line) return nullptr;
    SelectedDeviceName = line->name;
    DeviceTitle = line->maker + ": " + line->name;
    DeviceParams = line->params;
    OpenDeviceForm();
    const DispatchEntry *entry = FindDispatchEntry(ParseDeviceParams(line->params).key);
    return entry ? ExistingDeviceForm(entry->formClass) : nullptr;
  }

  // A click that runs an operation on the operation thread, the GUI going on
  // meanwhile; true when the operation ended with ErrorFlag clear.
  bool Run(DeviceForm &form, const std::string &button) {
    if (!form.Click(button)) return false;
    while (OperationRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    WaitForOperation();
    QCoreApplication::processEvents();
    return ErrorFlag == 0;
  }

 private:
  int model_;
  ScriptedMessages messages_;
  QTemporaryDir dir_;
  QTimer closer_;
  sim::SimProgrammer *sim_ = nullptr;
};

// A PLD's whole map in the buffer: the AND array the image covers, then the
// architecture, signature and product-term bits, which keep the blank chip's.
constexpr size_t kFuseMapBytes = 6000;

void FillImage(const Family &f, std::mt19937 &rng, const std::vector<uint8_t> &blank) {
  if (f.layout == Layout::FuseMap) std::copy(blank.begin(), blank.end(), DataBuffer);
  for (size_t i = 0; i < f.size; ++i) {
    if (f.layout == Layout::FuseMap)
      DataBuffer[i] = (rng() & 1) ? '1' : '0';
    else
      DataBuffer[i] = static_cast<uint8_t>(rng()) & blank[i];
  }
}

std::string Visit(Session &s, const Family &f, const char *line, std::mt19937 &rng,
                  std::map<std::string, std::vector<uint8_t>> &blanks) {
  const size_t hazardsBefore = s.Sim()->Hazards().size();
  DeviceForm *form = s.Select(line);
  if (!form) return "no form";
  if (!s.Sim()->Chip()) return "no chip";
  for (const char *box : f.untick) form->SetChecked(box, false);
  if (f.rangeEnd) {
    form->SetText("Edit3", f.rangeEnd);
    form->Changed("Edit3");
  }
  // The blank chip read by the form gives the bits a word holds.
  auto &blank = blanks[f.family];
  if (blank.empty()) {
    if (!s.Run(*form, f.readButton)) return "blank read: " + form->Message() + " " + s.Messages().LastMessage();
    blank.assign(DataBuffer, DataBuffer + (f.layout == Layout::FuseMap ? kFuseMapBytes : f.size));
  }
  if (f.readOnly) return "";
  FillImage(f, rng, blank);
  const std::vector<uint8_t> image(DataBuffer, DataBuffer + f.size);
  if (!s.Run(*form, f.autoButton)) return "auto: " + form->Message() + " " + s.Messages().LastMessage();
  std::memset(DataBuffer, f.layout == Layout::FuseMap ? '0' : 0, f.size);
  if (!s.Run(*form, f.readButton)) return "read: " + form->Message();
  if (!std::equal(image.begin(), image.end(), DataBuffer)) {
    size_t at = 0;
    while (image[at] == DataBuffer[at]) ++at;
    return "read back differs at " + std::to_string(at);
  }
  const auto hazards = s.Sim()->HazardTexts();
  if (hazards.size() > hazardsBefore)
    return std::to_string(hazards.size() - hazardsBefore) + " hazards, first: " + hazards[hazardsBefore];
  return "";
}

void RunTable(int model) {
  Session s(model);
  ASSERT_NE(s.Sim(), nullptr);
  std::vector<const Family *> families;
  for (const Family &f : kFamilies)
    if (model == 4590 ? f.on4590 : f.on4150) families.push_back(&f);
  s.Sim()->SetLogging(false);  // a long run: no transfer or command log (the hazard log stays)
  std::mt19937 rng(static_cast<unsigned>(model));
  std::map<std::string, std::vector<uint8_t>> blanks;
  const std::vector<int> walk = EveryPairWalk(static_cast<int>(families.size()));
  std::map<std::string, double> seconds;
  const char *before = "(start)";
  std::vector<const Family *> visits;
  for (const Family &f : kReportedPairs) visits.push_back(&f);
  for (int k : walk) visits.push_back(families[static_cast<size_t>(k)]);
  bool failedOnce = false;
  for (const Family *visit : visits) {
    const Family &f = *visit;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string fault = Visit(s, f, model == 4590 ? f.on4590 : f.on4150, rng, blanks);
    seconds[f.family] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(fault, "") << f.family << " after " << before;
    before = f.family;
    // One failed operation before a switch: a verify that finds a byte the
    // buffer no longer holds.
    if (!failedOnce && &f == families.front()) {
      failedOnce = true;
      DeviceForm *form = s.Select(model == 4590 ? f.on4590 : f.on4150);
      ASSERT_NE(form, nullptr);
      DataBuffer[0x10] ^= 0x01;
      EXPECT_FALSE(s.Run(*form, "Verify"));
      EXPECT_NE(form->Message().find("出错"), std::string::npos) << form->Message();
      before = "a failed verify";
    }
  }
  EXPECT_EQ(s.Sim()->HazardTexts().size(), 0u) << "the whole run's hazard log";
  for (const auto &[name, t] : seconds) std::cout << name << " " << t << " s" << std::endl;
}

// One programmer per process, as CTest runs them: a second start-up in the
// same process stays in the start-up self test.
TEST(SessionTable, EveryFamilyAfterEveryOtherOn4590) { RunTable(4590); }
TEST(SessionTable, EveryFamilyAfterEveryOtherOn4150) { RunTable(4150); }

}  // namespace

