// One program session, many chips: the program started against one simulated
// programmer, and every family's representative visited after every other
// family's, as a user who programs an EPROM, then an SPI flash, a PIC, a GAL
// and an AVR in one run would.  Each visit selects the device line through
// the dispatcher (a fresh blank chip in the socket), loads an image into the
// buffer, runs the form's auto sequence and reads the chip back: the round
// trip exact and the whole hazard and protocol logs empty, whatever the
// family before left behind on the socket or in the programmer.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/SimSocket.h"
#include "devices/common/DeviceFormHandle.h"
#include "devices/mcu-other/OtpImage.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceList.h"
#include "shell/Dispatcher.h"
#include "shell/FileCommands.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Seltype.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/JtagTap.h"
#include "tests/app/ProgramFixture.h"
#include "tests/app/ToolFixtures.h"

using namespace kiv;

namespace {

// How a family's visit runs: a buffer round trip in the layout the form
// takes, or the logic tools' own visit.
enum class Layout {
  Bytes,     // chip bytes from buffer address 0 (words low byte first)
  FuseMap,   // a PLD's fuse map, one '0'/'1' character a fuse
  OtpImage,  // a Holtek ".OTP" image of `size` program bytes (14-bit words)
  SvfPlay,   // an SVF file that identifies, erases and blank-checks the CPLD
  IcTest,    // the IC tester's test of a good chip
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
  // The buffer from size up to blankTo holds the blank chip's bytes: the
  // PIC12F508's oscillator calibration word at the end of its program
  // memory, the rest of the firmware hub that its verify compares whatever
  // the range.
  size_t blankTo = 0;
  // The end address the buffer window is given after the set-up (0: the
  // form's own): the 8051 forms' loops stop there, a small range keeps the
  // visit cheap.
  uint32_t endAddress = 0;
  // The family's verify button, when a failed operation before a switch may
  // follow its visit: a verify that finds a byte the buffer no longer holds,
  // or, where the verify checks the contacts first, a contact check the user
  // cancels.
  const char *failWith = nullptr;
  bool checksContact = false;
};

// A family whose visit a failed operation may follow (see Family::failWith).
Family Failing(Family f, bool checksContact = false) {
  f.failWith = "Verify";
  f.checksContact = checksContact;
  return f;
}

// The smallest part of a family with a model seats (the PIC18F242's 16 KB,
// the PIC17C42A's 4 KB: each visit's round trip covers the whole program
// memory, so a larger part of the family would repeat the same steps over
// more words).  The PIC18's auto run leaves out the blank check and the
// verify (a fresh chip, and the read-back compares every byte): its visits
// are still the walk's longest.
const std::vector<Family> kFamilies = {
    Failing({"EPROM", "2716(12.5V)", "2716(12.5V)", 0x800, Layout::Bytes, "Button1", "ReadButton"}, true),
    Failing({"page EEPROM", "AT28C64B", "AT28C64B", 0x2000, Layout::Bytes, "Button1", "ReadButton"}),
    {"JEDEC flash", "M29F010B", "M29F010B", 0x1000, Layout::Bytes, "Button1", "ReadButton", {}, "fff"},
    {"wide-bus flash", "28F800C3T", nullptr, 0x1000, Layout::Bytes, "Button1", "ReadButton", {}, "fff"},  // 48-pin socket
    {"firmware hub", "SST49LF002A", "SST49LF002A", 0x1000, Layout::Bytes, "Button1", "ReadButton", {}, "fff", false, 0x40000},
    Failing({"I2C", "AT24C02", "AT24C02", 0x100}),
    Failing({"Microwire", "AT93C46(x8)", "AT93C46(x8)", 0x80}),
    {"SPI", "AT25010", "AT25010", 0x80},
    Failing({"X5045", "X5045", "X5045", 0x200}),
    Failing({"8051 parallel", "AT89C51", "AT89C51", 0x1000}, true),
    {"8051 ICP", "P89LPC932", "P89LPC932", 0x2000},
    Failing({"PIC mid-range", "PIC16F84A", "PIC16F84A", 0x800, Layout::Bytes, "Button1", "ReadToFile"}),
    {"PIC baseline", "PIC12F508", "PIC12F508", 0x3FE, Layout::Bytes, "Button1", "ReadToFile", {}, nullptr, false, 0x400},
    {"PIC18", "PIC18F242", "PIC18F242", 0x4000, Layout::Bytes, "Button1", "ReadToFile", {"CheckBoxBlank", "CheckBoxVer"}},
    {"PIC17", "PIC17C42A", "PIC17C42A", 0x1000, Layout::Bytes, "Button1", "ReadToFile"},
    Failing({"AVR parallel", "AT90S4414", "AT90S4414", 0x1000, Layout::Bytes, "Button1", "Read1", {"CheckBoxConfig"}}, true),
    Failing({"AVR SPI", "AT90S2323", "AT90S2323", 0x800, Layout::Bytes, "Button1", "Read1", {"CheckBoxConfig"}}),
    {"AVR SPI pages", "ATtiny26", "ATtiny26", 0x800, Layout::Bytes, "Button1", "Read1", {"CheckBoxConfig"}},
    {"AVR HVSP", "ATtiny13", "ATtiny13", 0x400, Layout::Bytes, "Button1", "Read1", {"CheckBoxConfig", "CheckBoxCalibrate"}},
    {"EM78", "EM78P156E", "EM78P156E", 0x800, Layout::Bytes, "Button2", "ReadToFile"},
    {"Holtek", "HT48R05A-1(18DIP)", "HT48R05A-1(18DIP)", 0x400, Layout::OtpImage, "Button2", "ReadToFile", {"CheckBoxSec"}},
    {"CR80", "CR80P100", "CR80P100", 0x800, Layout::Bytes, "Button2", "ReadToFile", {"CheckBoxSec", "CheckBoxID"}},
    {"GAL16V8", "GAL16V8", "GAL16V8", 2048, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}},
    {"22V10", "GAL22V10", "GAL22V10", 5808, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}},
    {"22CV10", "22CV10", "22CV10", 5808, Layout::FuseMap, "Button1", "Read1", {"CheckBox5"}},
    {"SVF/CPLD", "XC9572XL", "XC9572XL", 0, Layout::SvfPlay, "Button1"},
    {"IC tester", "74XX", "74XX", 0, Layout::IcTest, "Test1"},
};

// The cases a user met first, each pair in this order, before the walk.
const std::vector<Family> kReportedPairs = {
    {"M27C512", "M27C512", "M27C512", 0x10000, Layout::Bytes, "Button1", "ReadButton"},
    // (The form has no range boxes: it writes and reads the whole 512 KB,
    // and the round trip covers them all.)
    {"W25X40", "W25X40", "W25X40", 0x80000},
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

// The 20-pin 8051s: their forms share the 40-pin forms' design, and the chip
// sits in socket pins 11 to 30, where a 40-pin form drives P2 and the mode
// pins.  Both forms follow every 40-pin 8051 form (the lock bits left out):
// the 2 KB parts after the first, the 1 KB parts of the same forms after the
// others (each program byte costs the 97C1051 25 pulses).
const std::vector<Family> kDip20 = {
    {"AT89C2051", "AT89C2051", "AT89C2051", 0x800, Layout::Bytes, "Button1", "Read1", {"CheckBox5"}},
    {"GMS97C2051", "GMS97C2051", "GMS97C2051", 0x800, Layout::Bytes, "Button1", "Read1", {"CheckBox4"}},
};
const std::vector<Family> kDip20Small = {
    {"AT89C1051", "AT89C1051", "AT89C1051", 0x400, Layout::Bytes, "Button1", "Read1", {"CheckBox5"}},
    {"GMS97C1051", "GMS97C1051", "GMS97C1051", 0x400, Layout::Bytes, "Button1", "Read1", {"CheckBox4"}},
};

// A 40-pin 8051 form's line: a read of the blank chip's first 256 bytes.
Family Dip40(const char *line) {
  return {line, line, line, 0x100, Layout::Bytes, "Button1", "Read1", {}, nullptr, true, 0, 0xFF};
}
Family Dip40On4590(const char *line) {
  Family f = Dip40(line);
  f.on4150 = nullptr;
  return f;
}

// The first round trip of the 20-pin stretch: the 40-pin pair a user met
// first, whole, then one line of every other 40-pin 8051 form, each followed
// by the 20-pin forms.
const std::vector<Family> kDip40Round = {
    {"AT89C51", "AT89C51", "AT89C51", 0x1000},
};
const std::vector<Family> kDip40 = {
    Dip40("AT89S51"),     Dip40("AT89C55WD"),   Dip40("AT89LS8252"),  Dip40("AT89S8253"),   Dip40("AT89C51RD2"),
    Dip40("T89C51RC2"),   Dip40("T89C51RD2"),   Dip40("P89C51RB2"),  Dip40("P89C51RA2xx"), Dip40("P89C51BP"),
    Dip40("P89C51RA2XX"), Dip40("P89V51RB2"),   Dip40("87C51"),       Dip40("W78E51"),      Dip40("W78E516B"),
    Dip40("SST89E564RD"), Dip40("SST89E554RC"),  Dip40("SST89C54"),    Dip40("V87C54"),      Dip40("PKS-01"),
    Dip40("IS89C51"),     Dip40("SM2951"),      Dip40("MSU2951"),     Dip40("MSU2964"),     Dip40("SM8951A"),
    // The forms with a set-up of their own: Dallas, 87C591, in-circuit and
    // boot loader (the DS89C4x0 on the 4160 and up, the PLCC44 87C591 on the
    // 48-pin models only).
    Dip40On4590("DS89C430"), Dip40("DS87C520"), Dip40On4590("87C591 *P44"), Dip40("P89LPC932"),
    Dip40("P89C51RB2-ISP"),
};

// A programmer's list, read once per process: the first line of each name.
std::optional<DeviceLine> FindLine(int model, const std::string &name) {
  static std::map<int, std::map<std::string, DeviceLine>> lists;
  auto [list, unread] = lists.try_emplace(model);
  if (unread) {
    std::ifstream in(std::string(KIVDEX_TEST_APPDIR) + "/" + DeviceListFileName(model));
    std::string s;
    while (std::getline(in, s)) {
      if (!s.empty() && s.back() == '\r') s.pop_back();
      if (auto l = ParseDeviceLine(s)) list->second.try_emplace(l->name, *l);
    }
  }
  const auto it = list->second.find(name);
  if (it == list->second.end()) return std::nullopt;
  return it->second;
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

// The program with its operations on the worker thread, its device lines
// selected by name in one programmer's list.
class Session : public test::ThreadedProgram {
 public:
  explicit Session(int model) : ThreadedProgram(model), model_(model) {}

  // Selects a device line as the selection dialog confirms it; the form, or
  // nullptr when the line or the form is missing.
  DeviceForm *Select(const std::string &name) {
    auto line = FindLine(model_, name);
    if (!line) return nullptr;
    SelectedDeviceName = line->name;
    DeviceTitle = line->maker + ": " + line->name;
    DeviceParams = line->params;
    OpenDeviceForm();
    return FormOf(*line);
  }

  // The form of a device line as the last selection left it (nullptr when
  // there is none yet).
  DeviceForm *FormOf(const std::string &name) {
    auto line = FindLine(model_, name);
    return line ? FormOf(*line) : nullptr;
  }
  static DeviceForm *FormOf(const DeviceLine &line) {
    const DispatchEntry *entry = FindDispatchEntry(ParseDeviceParams(line.params).key);
    return entry ? ExistingDeviceForm(entry->formClass) : nullptr;
  }

  // A click's operation run to its end; true when it ended with ErrorFlag
  // clear.
  bool Run(DeviceForm &form, const std::string &button) {
    return ThreadedProgram::Run(form, button) && ErrorFlag == 0;
  }

 private:
  int model_;
};

// A PLD's whole map in the buffer: the AND array the image covers, then the
// architecture, signature and product-term bits, which keep the blank chip's.
constexpr size_t kFuseMapBytes = 6000;

void FillImage(const Family &f, std::mt19937 &rng, const std::vector<uint8_t> &blank) {
  std::copy(blank.begin() + static_cast<long>(f.size), blank.end(), DataBuffer + f.size);
  for (size_t i = 0; i < f.size; ++i) {
    if (f.layout == Layout::FuseMap)
      DataBuffer[i] = (rng() & 1) ? '1' : '0';
    else
      DataBuffer[i] = static_cast<uint8_t>(rng()) & blank[i];
  }
}

// The logic tools' visits: the chip model, or the form's answer, checked.
std::string ToolVisit(Session &s, const Family &f, DeviceForm &form, const std::string &svfPath) {
  if (f.layout == Layout::SvfPlay) {
    MainForm->FileName = svfPath;
    if (!LoadSvfFile()) return "the SVF file does not load";
    if (!s.Run(form, f.autoButton)) return "play: " + form.Message();
    const auto log = form.Lines("RichEdit1");
    if (log.empty() || log.back() != "OK") return "play log: " + (log.empty() ? std::string() : log.back());
    auto *chain = dynamic_cast<sim::JtagChain *>(s.Sim()->Chip());
    auto *tap = chain ? dynamic_cast<sim::Xc9572xlTap *>(&chain->Device(0)) : nullptr;
    if (!tap) return "no XC9572XL on the cable";
    if (tap->completedErases != 1 || tap->cutErases != 0 || !tap->Blank()) return "the erase did not complete";
    return "";
  }
  // The IC tester: the 74HC00 the 74XX line seats, tested as a 74xx00.
  const auto items = form.Items("ListBox1");
  const auto it = std::find(items.begin(), items.end(), "74xx00");
  if (it == items.end()) return "no 74xx00 in the library: " + form.Message();
  form.SetItemIndex("ListBox1", static_cast<int>(it - items.begin()));
  form.Changed("ListBox1");
  if (!s.Run(form, f.autoButton) || form.Message() != "好!") return "test: " + form.Message();
  return "";
}

// A Holtek image: random 14-bit program words (the blank OTP reads 0, and
// programming only sets bits), the options the blank chip read.
void FillOtpImage(const Family &f, std::mt19937 &rng, const std::vector<uint8_t> &blank) {
  const int optionAt = OtpReadOptionOffset(static_cast<int>(f.size));
  const std::vector<uint8_t> options(blank.begin() + optionAt, blank.begin() + optionAt + 64);
  const std::vector<uint8_t> image = test::RandomOtpImage(f.size, rng, options);
  std::copy(image.begin(), image.end(), DataBuffer);
  MainForm->LoadedEnd = static_cast<int>(image.size()) - 1;  // as a load of the .OTP file says
}

std::string Visit(Session &s, const Family &f, const char *line, std::mt19937 &rng,
                  std::map<std::string, std::vector<uint8_t>> &blanks, const std::string &svfPath) {
  const size_t hazardsBefore = s.Sim()->Hazards().size();
  DeviceForm *form = s.Select(line);
  if (!form) return "no form";
  if (!s.Sim()->Chip()) return "no chip";
  if (f.endAddress) MainForm->SetEndAddress(f.endAddress);
  for (const char *box : f.untick) form->SetChecked(box, false);
  const auto hazardCheck = [&]() -> std::string {
    const auto hazards = s.Sim()->HazardTexts();
    if (hazards.size() > hazardsBefore)
      return std::to_string(hazards.size() - hazardsBefore) + " hazards, first: " + hazards[hazardsBefore];
    return "";
  };
  if (f.layout == Layout::SvfPlay || f.layout == Layout::IcTest) {
    const std::string fault = ToolVisit(s, f, *form, svfPath);
    return fault.empty() ? hazardCheck() : fault;
  }
  // The image's place in the buffer and the blank chip's bytes there.
  const size_t at = f.layout == Layout::OtpImage ? kOtpReadRomOffset : 0;
  const size_t wholeRead = f.layout == Layout::FuseMap    ? kFuseMapBytes
                           : f.layout == Layout::OtpImage ? OtpReadOptionOffset(static_cast<int>(f.size)) + 64
                                                          : f.size;
  // The blank chip read by the form gives the bits a word holds.
  auto &blank = blanks[f.family];
  if (blank.empty() || f.readOnly) {
    if (!s.Run(*form, f.readButton)) return "blank read: " + form->Message() + " " + s.Messages().LastMessage();
    blank.assign(DataBuffer, DataBuffer + std::max(wholeRead, f.blankTo));
  }
  if (f.rangeEnd) {
    form->SetText("Edit3", f.rangeEnd);
    form->Changed("Edit3");
  }
  if (f.readOnly) return hazardCheck();
  const int loadedEnd = MainForm->LoadedEnd;
  if (f.layout == Layout::OtpImage)
    FillOtpImage(f, rng, blank);
  else
    FillImage(f, rng, blank);
  const std::vector<uint8_t> image(DataBuffer + at, DataBuffer + at + f.size);
  const bool programmed = s.Run(*form, f.autoButton);
  MainForm->LoadedEnd = loadedEnd;
  if (!programmed) return "auto: " + form->Message() + " " + s.Messages().LastMessage();
  std::memset(DataBuffer, f.layout == Layout::FuseMap ? '0' : 0, at + f.size);
  if (!s.Run(*form, f.readButton)) return "read: " + form->Message();
  if (!std::equal(image.begin(), image.end(), DataBuffer + at)) {
    size_t i = 0;
    while (image[i] == DataBuffer[at + i]) ++i;
    return "read back differs at " + std::to_string(i);
  }
  return hazardCheck();
}

// The walk is cut into kStretches stretches, each a program session of its
// own (CTest runs every case in a process of its own, side by side): one
// stretch ends on the visit the next one starts with, so every ordered pair
// still follows in one session, and each session still visits many
// families in a row.  One more stretch, in both editions, visits the 20-pin
// 8051s after every 40-pin 8051 form.
constexpr int kStretches = 4;
constexpr int kDip20Stretch = kStretches;

// The visits of a stretch, in order.
std::vector<const Family *> StretchVisits(int model, int stretch) {
  std::vector<const Family *> visits;
  if (stretch == kDip20Stretch) {
    for (const auto &[list, dip20] : {std::pair{&kDip40Round, &kDip20}, std::pair{&kDip40, &kDip20Small}})
      for (const Family &f : *list) {
        if (!(model == 4590 ? f.on4590 : f.on4150)) continue;
        visits.push_back(&f);
        for (const Family &g : *dip20) visits.push_back(&g);
      }
    return visits;
  }
  std::vector<const Family *> families;
  for (const Family &f : kFamilies)
    if (model == 4590 ? f.on4590 : f.on4150) families.push_back(&f);
  const std::vector<int> walk = EveryPairWalk(static_cast<int>(families.size()));
  const size_t pairs = walk.size() - 1;
  const size_t from = pairs * static_cast<size_t>(stretch) / kStretches;
  const size_t to = pairs * static_cast<size_t>(stretch + 1) / kStretches;
  if (stretch == 0)
    for (const Family &f : kReportedPairs) visits.push_back(&f);
  for (size_t i = from; i <= to; ++i) visits.push_back(families[static_cast<size_t>(walk[i])]);
  return visits;
}

// A failed operation before the switch to the next family, on the chip the
// visit left and the buffer it read back: a verify that finds a byte the
// buffer no longer holds, or a contact check whose bad-pin picture the user
// cancels.  What failed, or the fault.
std::string FailedOperation(Session &s, const Family &f, const char *line, bool contact) {
  DeviceForm *form = s.FormOf(line);
  if (!form) return "no form";
  if (!contact) {
    DataBuffer[0x10] ^= 0x01;
    if (s.Run(*form, f.failWith)) return "the verify passed";
    if (form->Message().find(T("出错", "Error")) == std::string::npos) return "verify: " + form->Message();
    return "a failed verify";
  }
  // The chip's first lead in the socket loses its contact.
  const sim::PinMask leads = s.Sim()->Chip()->OccupiedPins();
  const int failures = ContactFailureCount();
  s.Sim()->SetBadContact(leads & (~leads + 1));
  const bool passed = s.Run(*form, f.failWith);
  s.Sim()->SetBadContact(0);
  if (passed) return "the verify passed a bad contact";
  if (ContactFailureCount() != failures + 1) return "no contact failure: " + form->Message();
  if (LastContactFailureText().find(T("接触不良", "no connected")) == std::string::npos)
    return "contact: " + LastContactFailureText();
  return "a cancelled contact check";
}

void RunTable(int model, int stretch, bool english) {
  SetEdition(english ? Edition::English : Edition::Chinese);
  Session s(model);
  ASSERT_NE(s.Sim(), nullptr);
  std::mt19937 rng(static_cast<unsigned>(model));
  QTemporaryDir files;
  const std::string svfPath = files.filePath("erase.svf").toStdString();
  std::ofstream(svfPath) << test::kXc9572xlSvf;
  std::map<std::string, std::vector<uint8_t>> blanks;
  std::map<std::string, double> seconds;
  std::string before = "(start)";
  int failures = 0;  // failed operations so far: a verify, then a contact check
  for (const Family *visit : StretchVisits(model, stretch)) {
    const Family &f = *visit;
    const char *line = model == 4590 ? f.on4590 : f.on4150;
    // The English edition leaves out the Chinese-only forms' lines.
    if (const auto l = FindLine(model, line); english && l && EditionSkipsLine(l->params)) continue;
    const auto t0 = std::chrono::steady_clock::now();
    const size_t protocolBefore = s.Sim()->ProtocolErrors().size();
    const std::string fault = Visit(s, f, line, rng, blanks, svfPath);
    for (size_t i = protocolBefore; i < s.Sim()->ProtocolErrors().size(); ++i)
      std::cout << f.family << " after " << before << ": " << s.Sim()->ProtocolErrors()[i] << std::endl;
    seconds[f.family] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(fault, "") << f.family << " after " << before;
    before = f.family;
    // Both kinds of failed operation before a switch, in every stretch.
    if (fault.empty() && f.failWith && (failures == 0 || (failures == 1 && f.checksContact))) {
      before = FailedOperation(s, f, line, failures == 1);
      EXPECT_EQ(before.find("a "), 0u) << f.family << ": " << before;
      std::cout << f.family << ": " << before << std::endl;
      ++failures;
    }
  }
  if (stretch != kDip20Stretch) {
    EXPECT_EQ(failures, 2) << "failed operations before a switch";
  }
  EXPECT_EQ(s.Sim()->HazardTexts().size(), 0u) << "the whole run's hazard log";
  // No command reached a design that does not know it: each form sends its
  // design's commands once that design is loaded.
  EXPECT_EQ(s.Sim()->ProtocolErrors(), std::vector<std::string>{}) << "the whole run's protocol log";
  for (const auto &[name, t] : seconds) std::cout << name << " " << t << " s" << std::endl;
  SetEdition(Edition::Chinese);
}

// The programmer's own test between a form's set-up and its read -- the
// menu's self test (its design "testpin") on the 4590, the USB load test
// (the classic design, every pin left low, the pull-ups off) on the 4150 --
// and the read still runs on the form's own design, as it left it: the same
// bytes as the read before the test, no failure, no command to a design that
// does not know it.  One form of each kind of design: the serial memories'
// engines, the classic parallel bus, the PIC's serial entry, the 8051
// parallel design whose set-up sets its I/O mode and clock.
class DesignAfterProgrammerTest : public ::testing::TestWithParam<int> {};

TEST_P(DesignAfterProgrammerTest, TheFormsReadRunsOnItsOwnDesign) {
  const int model = GetParam();
  Session s(model);
  ASSERT_NE(s.Sim(), nullptr);
  const struct {
    const char *line;
    const char *read;
    size_t bytes;
    uint32_t end;  // the buffer's end address (0: the form's)
  } forms[] = {
      {"AT24C02", "Read1", 0x100, 0},
      {"AT93C46(x8)", "Read1", 0x80, 0},
      {"2716(12.5V)", "ReadButton", 0x800, 0},
      {"PIC16F84A", "ReadToFile", 0x800, 0},
      {"AT89C51", "Read1", 0x100, 0xFF},
  };
  for (const auto &f : forms) {
    SCOPED_TRACE(f.line);
    DeviceForm *form = s.Select(f.line);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(s.Sim()->Chip(), nullptr);
    if (f.end) MainForm->SetEndAddress(f.end);
    ASSERT_TRUE(s.Run(*form, f.read)) << form->Message();
    const std::vector<uint8_t> before(DataBuffer, DataBuffer + f.bytes);
    s.RunProgrammerTest();
    std::memset(DataBuffer, 0x5A, f.bytes);
    const size_t protocolBefore = s.Sim()->ProtocolErrors().size();
    EXPECT_TRUE(s.Run(*form, f.read)) << form->Message() << " " << s.Messages().LastMessage();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), DataBuffer)) << "the read's bytes";
    const std::vector<std::string> errors(s.Sim()->ProtocolErrors().begin() + static_cast<long>(protocolBefore),
                                          s.Sim()->ProtocolErrors().end());
    EXPECT_EQ(errors, std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Models, DesignAfterProgrammerTest, ::testing::Values(4590, 4150));

// A device whose bitstream is cut short, selected in a running session on
// the older models as on the newer: the selection says why, the program and
// the user's buffer go on, the form's steps fail with the load's failure,
// and the file put right loads at the next selection.
class CutBitstreamTest : public ::testing::TestWithParam<int> {};

TEST_P(CutBitstreamTest, IsRefusedAndTheProgramGoesOn) {
  Session s(GetParam());
  ASSERT_NE(s.Sim(), nullptr);
  QTemporaryDir folder;
  const std::string standIns = std::string(KIVDEX_TEST_APPDIR) + "/" + kStandInBitstreamFolder;
  std::ifstream in(standIns + "at25spi.bit", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(whole.size(), 100u);
  const std::string cutFolder = folder.filePath(kStandInBitstreamFolder).toStdString();
  std::filesystem::create_directories(cutFolder);
  std::ofstream(cutFolder + "at25spi.bit", std::ios::binary) << whole.substr(0, whole.size() / 2);
  for (size_t i = 0; i < 0x80; ++i) DataBuffer[i] = static_cast<uint8_t>(i * 7 + 1);
  const std::vector<uint8_t> buffer(DataBuffer, DataBuffer + 0x80);

  SetAppDir(folder.path().toStdString());
  s.Messages().Clear();
  DeviceForm *form = nullptr;
  EXPECT_NO_THROW(form = s.Select("AT25010")) << "the program went on";
  SetAppDir(KIVDEX_TEST_APPDIR);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(s.Messages().LastMessage().rfind("缺文件(bit)!\nat25spi.bit:", 0), 0u) << s.Messages().LastMessage();
  EXPECT_NE(s.Messages().LastMessage().find("文件不完整"), std::string::npos) << "the reason told";
  EXPECT_FALSE(s.Run(*form, "Read1"));
  EXPECT_EQ(form->Message(), "缺文件(bit)! at25spi.bit");
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), DataBuffer)) << "the user's buffer";

  form = s.Select("AT25010");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(s.Run(*form, "Read1")) << form->Message();
}

INSTANTIATE_TEST_SUITE_P(Models, CutBitstreamTest, ::testing::Values(4150, 4590));

// The EPROM forms' "读ID" on the lines a user picks, each chip seated by the
// program, 28-pin parts after 32-pin ones and back in one session: the
// line's codes (the probe powers the row's VCC pin, socket 34 for a 28-pin
// part, and holds the 2764A's PGM high), no high voltage on an unpowered
// chip in the whole hazard log.  The English edition's AT29C256 form has the
// same probe behind its "ID" (12 V on A9, socket pin 30 of the 28-pin part),
// and so do the boot-block flash form and the Winbond form in both editions
// and the Atmel and SST page-write forms in the English one.
class EpromSignatureSession : public ::testing::TestWithParam<Edition> {};

TEST_P(EpromSignatureSession, EachPackageAfterTheOther) {
  const bool english = GetParam() == Edition::English;
  SetEdition(GetParam());
  Session s(4590);
  ASSERT_NE(s.Sim(), nullptr);
  struct Line {
    const char *name, *codes;
    bool englishOnly;
  };
  const Line lines[] = {{"M27C801", "20,42", false},  {"M27C256B", "20,8d", false},  {"M27C1001", "20,05", false},
                        {"AT29C256(ERASE)", "1f,dc", true}, {"2764A", "89,08", false},  {"AT27C080", "1e,8a", false},
                        {"M27C512", "20,3d", false},  {"SST27SF512", "bf,a4", false}, {"AM27C040", "01,9b", false},
                        {"28F001BX-T", "89,94", false}, {"28F001BX-B", "89,95", false},
                        {"28F002BC-T", "89,7c", false}, {"28F002BC-B", "89,7d", false},
                        {"W29C020", "da,45", false},    {"W29EE512", "da,c8", false},
                        // By the software product identification: the part
                        // takes no 12 V on A9.
                        {"SST29EE010", "bf,07", true},
                        {"AT29C512", "1f,5d", true},    {"AT29C010A", "1f,d5", true},
                        {"AT29C020", "1f,da", true},    {"AT29C040A", "1f,a4", true}};
  DeviceForm *form = nullptr;
  for (const Line &l : lines) {
    if (l.englishOnly && !english) continue;
    SCOPED_TRACE(l.name);
    // The line's category, as the selection dialog leaves it (the probe
    // serves the EPROM and EEPROM lists).
    const auto line = FindLine(4590, l.name);
    ASSERT_TRUE(line);
    Selection.CategoryIndex = CategoryIndexOfCode(line->category);
    form = s.Select(l.name);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(s.Sim()->Chip(), nullptr);
    ASSERT_TRUE(s.Run(*form, "MFG")) << form->Message();
    EXPECT_EQ(form->Text("Edit4"), l.codes);
  }
  // The chip taken out: the probe's contact check finds the socket empty
  // before 12 V reaches A9, and the read fails instead of ending as if it
  // had found codes.
  s.Sim()->RemoveChip();
  EXPECT_FALSE(s.Run(*form, "MFG"));
  EXPECT_EQ(form->Message(), english ? "No chip placed!" : "没有正确安放器件！");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(s.Sim()->HazardTexts(), std::vector<std::string>{});
  SetEdition(Edition::Chinese);
}

INSTANTIATE_TEST_SUITE_P(BothEditions, EpromSignatureSession, ::testing::Values(Edition::Chinese, Edition::English),
                         [](const ::testing::TestParamInfo<Edition> &i) {
                           return std::string(i.param == Edition::English ? "English" : "Chinese");
                         });

// A form after another in one session, as the sweeps met it: the socket, the
// programmer and the design as the form before left them reach neither the
// next form's result nor its chip (the AT89C1051's auto leaves the 8051
// ports of the design both forms load; the AT29C256's blank check then
// read the wrong addresses and passed a written chip).  A step on a fresh
// chip may find it written: A5h at address 0; each step its own
// expectation, the hazard log empty.
class FormAfterForm : public ::testing::TestWithParam<Edition> {};

TEST_P(FormAfterForm, TheFormBeforeLeavesNothingBehind) {
  SetEdition(GetParam());
  Session s(4590);
  ASSERT_NE(s.Sim(), nullptr);
  struct Step {
    const char *line, *button;
    bool select;   // the line selected first (a fresh chip), else the form as it is
    bool written;  // the fresh chip holds A5h at address 0
    bool good;     // ends with ErrorFlag clear
  };
  const std::vector<Step> steps = {
      {"AT89C1051", "Button1", true, false, true},
      {"AT29C256", "Blank", true, true, false},
      // The blank check after the read, on the same form.
      {"AT29C256", "ReadButton", false, false, true},
      {"AT29C256", "Blank", false, false, false},
      // The maker-code probe after the form's own erase, which left the
      // chip's VCC lead driven high: the probe's sweep of the pins low
      // took CE and OE low on a powered chip over data lines held low.
      {"AM28F256", "Erase", true, false, true},
      {"AM28F256", "MFG", false, false, true},
      // The SM59264's ports left driven high over the lead that is the
      // next 32-pin chip's VCC powered the SST28SF040A through a driver as
      // it was seated, with its outputs on against the data lines.
      {"SM59264", "Button1", true, false, true},
      {"SST28SF040A", "ReadButton", true, false, true},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(std::string(step.line) + " " + step.button);
    // The selection dialog's category, which the maker-code probe reads.
    if (step.select) Selection.SetCategory(CategoryIndexOfCode(FindLine(4590, step.line)->category));
    DeviceForm *form = step.select ? s.Select(step.line) : s.FormOf(step.line);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(s.Sim()->Chip(), nullptr);
    if (step.written) {
      std::vector<uint8_t> chip = s.Sim()->Chip()->Contents();
      chip[0] = 0xA5;
      s.Sim()->Chip()->SetContents(chip);
    }
    EXPECT_EQ(s.Run(*form, step.button), step.good) << form->Message();
    if (!step.good) {
      EXPECT_EQ(ErrorFlag, 1);
    }
    EXPECT_EQ(s.Sim()->HazardTexts(), std::vector<std::string>{});
  }
  SetEdition(Edition::Chinese);
}

INSTANTIATE_TEST_SUITE_P(BothEditions, FormAfterForm, ::testing::Values(Edition::Chinese, Edition::English),
                         [](const ::testing::TestParamInfo<Edition> &i) {
                           return std::string(i.param == Edition::English ? "English" : "Chinese");
                         });

struct StretchCase {
  int model;
  int stretch;
  bool english;
};

class SessionTable : public ::testing::TestWithParam<StretchCase> {};

TEST_P(SessionTable, EveryFamilyAfterEveryOther) {
  RunTable(GetParam().model, GetParam().stretch, GetParam().english);
}

std::vector<StretchCase> AllStretches() {
  std::vector<StretchCase> v;
  for (int model : {4590, 4150}) {
    for (int k = 0; k < kStretches; ++k) v.push_back({model, k, false});
    v.push_back({model, kDip20Stretch, false});
    v.push_back({model, kDip20Stretch, true});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Walk, SessionTable, ::testing::ValuesIn(AllStretches()),
                         [](const ::testing::TestParamInfo<StretchCase> &i) {
                           const std::string on = "On" + std::to_string(i.param.model);
                           if (i.param.stretch == kDip20Stretch)
                             return on + (i.param.english ? "English" : "Chinese") + "Dip20After40";
                           return on + "Stretch" + std::to_string(i.param.stretch + 1) + "of" +
                                  std::to_string(kStretches);
                         });

}  // namespace

