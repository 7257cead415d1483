// The rules the frame keeps on every form, proved where the user meets them:
// the program started against the simulated programmer (a 4590, contact
// check on, operations on their worker thread), each form class reached by
// selecting a device line through the dispatcher, which seats the chip.
//   * An auto with every step unticked does nothing to the chip: it fails
//     with the reason on the message line and counts no chip, on a seated
//     chip and on an empty socket, in both editions, for every form class
//     of the key table (one program session).
//   * The mass-production stamps are judged on every auto, repeating or
//     not, mass production on or off: a stamp past a small chip, between a
//     PIC's code and its data EEPROM, or with bits a 14-bit program word
//     does not have, refuses the run before any chip is powered; a stamp
//     the write covers reaches the first chip, also when a file was loaded
//     after the settings closed.
//   * A line naming a supply the form's set-up does not apply is refused
//     before anything is powered, whatever the form's message line shows;
//     on a form that applies its levels in each operation, against those,
//     before any level is sent.
//   * A line of a form that needs a design is refused on the model 310, and
//     so is each logic tool (IC tester, SVF player, analyser), before any
//     of their operations sends the programmer anything.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/SimSocket.h"
#include "devices/common/DeviceFormHandle.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/DeviceList.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Setting.h"
#include "sim/SimProgrammer.h"
#include "tests/app/SeatedProgram.h"
#include "tests/app/ShippedListLines.h"

using namespace kiv;

namespace {

constexpr int kModel = 4590;

// The form classes of the key table that the running edition registers.
std::set<std::string> RegisteredFormClasses() {
  std::set<std::string> classes;
  for (const DispatchEntry &e : kDispatchTable)
    if (FindDispatchEntry(e.key) && FormRegistry::Instance().Has(e.formClass)) classes.insert(e.formClass);
  return classes;
}

// The form classes of the key table that the running edition registers,
// less those in `done`, each with the line the sweep selects on `model`:
// the smallest line of the model's list whose chip the simulator seats,
// else the list's first line of the class (its socket stays empty).
// Classes the model's list does not offer are left for another model.
std::vector<test::Row> FormClassesOn(int model, const std::set<std::string> &done) {
  std::map<std::string, std::vector<DeviceLine>> offered;
  for (const auto &[formClass, lines] : test::LinesByFormClass(model))
    for (const DeviceLine &l : lines)
      if (!SelectionSkipsLine(l.params, model)) offered[formClass].push_back(l);
  std::vector<test::Row> rows;
  for (const std::string &formClass : RegisteredFormClasses()) {
    const auto it = offered.find(formClass);
    if (done.count(formClass) || it == offered.end()) continue;
    if (const auto seated = test::SmallestSeatedLine(it->second))
      rows.push_back(test::Row{formClass, seated->first, seated->second});
    else
      rows.push_back(test::Row{formClass, it->second.front(), 0});
  }
  return rows;
}

struct EmptyAuto {
  bool ran = false;
  int errorFlag = 0;
  int counted = 0;
  bool chipChanged = false;
  bool supplied = false;  // a supply was switched to the socket
  std::string message;
};

EmptyAuto RunEmptyAuto(test::SeatedProgram &p, DeviceForm &form) {
  EmptyAuto r;
  sim::ChipModel *chip = p.Sim()->Chip();
  const std::vector<uint8_t> before = chip ? chip->Contents() : std::vector<uint8_t>{};
  const int good = test::SeatedProgram::GoodChips(), switches = SocketSupplySwitchCount();
  r.ran = test::SeatedProgram::Run(form, form.GetAutoSequence().button);
  r.errorFlag = ErrorFlag;
  r.counted = test::SeatedProgram::GoodChips() - good;
  r.message = form.Message();
  r.chipChanged = chip && chip->Contents() != before;
  r.supplied = SocketSupplySwitchCount() != switches;
  return r;
}

// What the empty autos of one program session found.
struct EmptyAutoFigures {
  int classes = 0, countedSeated = 0, countedEmpty = 0;
  std::vector<std::string> findings;
};

// Every row's form in both editions of one session: every box of the
// auto's steps unticked, the auto clicked on the seated chip and on the
// empty socket.
void EmptyAutos(test::SeatedProgram &p, const std::vector<test::Row> (&rows)[2], EmptyAutoFigures &f) {
  for (const bool english : {false, true}) {
    // The other edition's forms are made afresh, with its captions and steps.
    FormRegistry::Instance().Reset();
    SetEdition(english ? Edition::English : Edition::Chinese);
    for (const test::Row &r : rows[english]) {
      SCOPED_TRACE(std::string(english ? "English " : "Chinese ") + r.formClass + " " + r.line.name);
      // The line as the selection dialog confirms it (a fresh blank chip in
      // the socket); the buffer as the set-up leaves it.
      p.Sim()->RemoveChip();
      SelectedDeviceName = r.line.name;
      DeviceTitle = r.line.maker + ": " + r.line.name;
      DeviceParams = r.line.params;
      OpenDeviceForm();
      DeviceForm *form = ExistingDeviceForm(r.formClass);
      ASSERT_NE(form, nullptr);
      // A form without an auto (the logic tools' first button searches).
      if (form->GetAutoSequence().caption.empty()) continue;
      ++f.classes;
      for (const AutoSequence::Step &s : form->GetAutoSequence().steps)
        if (!s.checkBox.empty()) form->SetChecked(s.checkBox, false);
      for (const bool seated : {true, false}) {
        if (!seated) p.Sim()->RemoveChip();
        if (seated && !p.Sim()->Chip()) continue;  // no model of the line's part
        const EmptyAuto o = RunEmptyAuto(p, *form);
        const std::string where = r.formClass + (english ? " English" : " Chinese") + (seated ? " seated" : " empty");
        if (o.counted) ++(seated ? f.countedSeated : f.countedEmpty);
        if (!o.ran) continue;  // the click was refused: nothing ran
        if (o.counted || o.errorFlag == 0 || o.chipChanged || o.supplied || o.message.empty() ||
            o.message == form->GetAutoSequence().doneText)
          f.findings.push_back(where + ": ErrorFlag " + std::to_string(o.errorFlag) + ", " +
                               std::to_string(o.counted) + " counted, \"" + o.message + "\"" +
                               (o.chipChanged ? ", the chip changed" : "") +
                               (o.supplied ? ", a supply switched to the socket" : ""));
      }
      EXPECT_EQ(p.Sim()->HazardTexts(), std::vector<std::string>{});
      p.Sim()->ClearLogs();
      // Each class once: its form goes (every operation redoes the busy
      // look of every form alive).
      FormRegistry::Instance().Reset();
    }
  }
  SetEdition(Edition::Chinese);
}

// Every form class of the key table, both editions: on the model 4590 the
// classes its list offers and the PALCE16V8 form (no shipped line: the line
// the PLD file tests select), on the model 310 the model 310's own forms.
// Neither click counts a chip; each ends with ErrorFlag 1 and the reason on
// the message line; the chip keeps what it held, and no supply reaches the
// socket.
TEST(EmptyAutoTable, AnAutoWithNothingTickedCountsNoChip) {
  EmptyAutoFigures f;
  std::set<std::string> done[2];
  for (const int model : {4590, 310}) {
    std::vector<test::Row> rows[2];
    for (const bool english : {false, true}) {
      SetEdition(english ? Edition::English : Edition::Chinese);
      rows[english] = FormClassesOn(model, done[english]);
      for (const test::Row &r : rows[english]) done[english].insert(r.formClass);
      if (model == 4590 && !done[english].count("TPalceGALx")) {
        DeviceLine l;
        l.category = "PLD";
        l.name = "PALCE16V8H";
        l.params = "PALCEGAL 1";
        rows[english].push_back(test::Row{"TPalceGALx", l, 0});
        done[english].insert("TPalceGALx");
      }
    }
    SetEdition(Edition::Chinese);
    test::SeatedProgram p(model);
    ASSERT_NE(p.Sim(), nullptr);
    EmptyAutos(p, rows, f);
  }
  for (const bool english : {false, true}) {
    SetEdition(english ? Edition::English : Edition::Chinese);
    std::vector<std::string> left;
    for (const std::string &c : RegisteredFormClasses())
      if (!done[english].count(c)) left.push_back(c);
    EXPECT_EQ(left, std::vector<std::string>{}) << "form classes the sweep did not reach";
  }
  SetEdition(Edition::Chinese);
  std::cout << f.classes << " form classes with an auto (both editions); a chip counted with nothing ticked: "
            << f.countedSeated << " on a seated chip, " << f.countedEmpty << " on an empty socket" << std::endl;
  std::string all;
  for (const std::string &x : f.findings) all += "  " + x + "\n";
  EXPECT_TRUE(f.findings.empty()) << f.findings.size() << " findings:\n" << all;
}

// The row of a named line of the model's list (its smallest seat).
test::Row NamedRow(const std::string &name) {
  for (const auto &[formClass, lines] : test::LinesByFormClass(kModel))
    for (const DeviceLine &l : lines)
      if (l.name == name) {
        const auto seated = test::SmallestSeatedLine({l});
        return test::Row{formClass, l, seated ? seated->second : 0};
      }
  ADD_FAILURE() << "no line " << name;
  return {};
}

// The production settings closed with OK: a serial number of `bytes` bytes
// at `at` whose first stamp is `first` (one a chip after it), the date off,
// mass production as asked.  The stamp goes into the buffer as they close.
void SerialStamp(uint32_t at, int bytes, uint32_t first, bool massProduction) {
  Setting1->Edit1->setText(QString::number(at, 16));
  Setting1->Edit5->setText(QString::number(bytes));
  Setting1->Edit2->setText(QString::number(first - 1, 16));
  Setting1->Edit6->setText("1");
  Setting1->SetRadioItemIndex(0);
  Setting1->CheckBox1->setChecked(true);
  Setting1->CheckBox2->setChecked(false);
  Setting1->CheckBox3->setChecked(massProduction);
  Setting1->Button1->click();
}

void StampsOff() {
  Setting1->CheckBox1->setChecked(false);
  Setting1->CheckBox2->setChecked(false);
  Setting1->CheckBox3->setChecked(false);
  Setting1->Button1->click();
}

// Each case: a line, a serial stamp, and whether the run is refused.  A
// refused run shows the stamp's reason, counts nothing, switches no supply
// to the socket and leaves the chip as it was; a run that is not refused
// counts its chip, which holds the stamp (the settings closed before the
// selection loaded the file, so the file put its own bytes where the stamp
// belongs).  The mass-production runs are stopped at their first wait.
TEST(StampTable, RefusedBeforeAnyChipOrHeldByTheFirst) {
  test::SeatedProgram p(kModel);
  ASSERT_NE(p.Sim(), nullptr);
  struct Case {
    const char *what, *line;
    uint32_t at;
    int bytes;
    uint32_t first;
    bool massProduction, refused;
  };
  const Case cases[] = {
      {"an I2C chip runs once: a serial past its 256 bytes", "AT24C02", 0xFFF, 2, 1, true, true},
      {"an I2C chip: a serial within it", "AT24C02", 0x10, 1, 7, false, false},
      {"the HN29 form runs once: a serial past the device", "AM29LV400BB(SOP44)", 0x7FFFF, 2, 1, false, true},
      {"a repeating form, mass production off: a serial past the device", "AT89C51", 0xFFF, 2, 1, false, true},
      {"a repeating form, mass production off: a serial within it", "AT89C51", 0x20, 2, 0x1234, false, false},
      {"a PIC16F877A's configuration space at 4100h", "PIC16F877A", 0x4100, 2, 1, false, true},
      {"the same in mass production", "PIC16F877A", 0x4100, 2, 1, true, true},
      {"a 14-bit program word's high byte above 3Fh", "PIC16F877A", 0x0, 2, 0x4000, false, true},
      {"a 14-bit program word that holds the serial", "PIC16F877A", 0x0, 2, 0x3ABC, false, false},
  };
  int refused = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + c.line + ")");
    SerialStamp(c.at, c.bytes, c.first, c.massProduction);
    DeviceForm *form = p.Select(NamedRow(c.line));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(p.Sim()->Chip(), nullptr);
    const std::vector<uint8_t> before = p.Sim()->Chip()->Contents();
    const int good = test::SeatedProgram::GoodChips(), switches = SocketSupplySwitchCount();
    p.KeepTheWaitOpen(true);
    test::WaitWatch stop([](bool) { return true; });
    ASSERT_TRUE(test::SeatedProgram::Run(*form, form->GetAutoSequence().button));
    stop.Stop();
    p.KeepTheWaitOpen(false);
    const std::vector<uint8_t> after = p.Sim()->Chip()->Contents();
    if (c.refused) {
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_NE(form->Message().find(IsEnglish() ? "serial" : "序列号"), std::string::npos) << form->Message();
      EXPECT_EQ(test::SeatedProgram::GoodChips(), good);
      EXPECT_EQ(SocketSupplySwitchCount(), switches) << "a supply reached the socket";
      EXPECT_EQ(after, before);
      refused += ErrorFlag == 1 && test::SeatedProgram::GoodChips() == good && after == before &&
                 form->Message().find(IsEnglish() ? "serial" : "序列号") != std::string::npos;
    } else {
      EXPECT_EQ(ErrorFlag, 0) << form->Message();
      EXPECT_EQ(test::SeatedProgram::GoodChips(), good + 1);
      for (int b = 0; b < c.bytes; ++b)
        EXPECT_EQ(int(after.at(c.at + uint32_t(b))), int((c.first >> (8 * b)) & 0xFF)) << "stamp byte " << b;
    }
    EXPECT_EQ(p.Sim()->HazardTexts(), std::vector<std::string>{});
    p.Sim()->ClearLogs();
    StampsOff();
  }
  std::cout << refused << " stamp cases refused before the first chip" << std::endl;
}

// Every visible chip button and the auto of a form whose selection was
// refused: each refuses again with the selection's text on the message
// line and ErrorFlag 1.  Returns how many were clicked.
int ClickEveryChipButton(DeviceForm &form, const std::string &said) {
  int clicked = 0;
  for (const std::string &b : form.OperationButtons()) {
    if (!form.KindOf(b).drivesChip && b != form.GetAutoSequence().button) continue;
    if (!form.GetControl(b).visible) continue;
    ++clicked;
    EXPECT_TRUE(test::SeatedProgram::Run(form, b)) << b;
    EXPECT_EQ(ErrorFlag, 1) << b;
    EXPECT_EQ(form.Message(), said) << b;
  }
  return clicked;
}

// A line naming a supply the set-up does not apply is refused at the
// selection: every button then refuses, nothing switched to the socket, the
// chip as it was.  The SST89C5x form blanks its message line and applies
// its own 5 V; the Chinese ATmega161 form shows its own text and applies
// 12 V on VPP.  A value equal to what the set-up applies stays accepted.
TEST(UnappliedSupplyTable, RefusedWhateverTheMessageLineShows) {
  test::SeatedProgram p(kModel);
  ASSERT_NE(p.Sim(), nullptr);
  const struct {
    const char *line, *added;
    bool refused;
  } cases[] = {{"SST89C54", "vcc=3300", true},  {"SST89C54", "vpp=12000", true}, {"SST89C54", "vcc=5000", false},
               {"ATMEGA161", "vpp=9000", true}, {"ATMEGA161", "vpp=12000", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.line) + " " + c.added);
    test::Row r = NamedRow(c.line);
    r.line.params += std::string(" ") + c.added;
    const int switches = SocketSupplySwitchCount();
    DeviceForm *form = p.Select(r);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(p.Sim()->Chip(), nullptr);
    const std::string said = form->Message();
    EXPECT_EQ(said.find(c.added) != std::string::npos, c.refused) << said;
    if (c.refused) {
      const std::vector<uint8_t> before = p.Sim()->Chip()->Contents();
      ClickEveryChipButton(*form, said);
      EXPECT_EQ(SocketSupplySwitchCount(), switches) << "a supply reached the socket";
      EXPECT_EQ(p.Sim()->Chip()->Contents(), before);
    }
    EXPECT_EQ(p.Sim()->HazardTexts(), std::vector<std::string>{});
    p.Sim()->ClearLogs();
  }
}

// The first level above 0 V of either supply ("SysSetVcc 50", "SysSetVpp 45")
// the programmer was sent since the simulator's logs were cleared; empty:
// none.
std::string FirstLevelSent(sim::SimProgrammer &sim) {
  for (const std::string &t : sim.CommandTexts())
    for (const char *command : {"SysSetVcc ", "SysSetVpp "})
      if (t.rfind(command, 0) == 0 && t.substr(std::string(command).size()) != "0") return t;
  return {};
}

// The Philips 89C5x form sets no level in its set-up: every operation applies
// 5 V and 4.5 V on EA/VPP itself.  A line's "vcc="/"vpp=" is judged against
// those at the selection, whatever level the form selected before left in
// the programmer (a 3.3 V line): another value is refused before any level
// of either supply is sent, every chip button and the auto refuse, nothing
// is switched to the socket, the chip keeps what it held and nothing is
// counted; the form's own values are taken and the read runs at them.
TEST(UnappliedSupplyTable, JudgedAgainstTheLevelsEveryOperationApplies) {
  test::SeatedProgram p(kModel);
  ASSERT_NE(p.Sim(), nullptr);
  const struct {
    const char *added;
    bool refused;
  } cases[] = {{"vcc=3300", true}, {"vpp=12000", true}, {"vcc=5000", false}, {"vpp=4500", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.added);
    ASSERT_NE(p.Select(NamedRow("SST37VF512")), nullptr);  // leaves the programmer at 3.3 V
    test::Row r = NamedRow("P89C51BP");
    r.line.params += std::string(" ") + c.added;
    p.Sim()->ClearLogs();
    p.Sim()->SetLogging(true);
    const int switches = SocketSupplySwitchCount();
    DeviceForm *form = p.Select(r);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(p.Sim()->Chip(), nullptr);
    const std::string said = form->Message();
    EXPECT_EQ(said.find(c.added) != std::string::npos, c.refused) << said;
    if (!c.refused) {
      ASSERT_TRUE(test::SeatedProgram::Run(*form, test::ReadButtonOf(*form)));
      EXPECT_EQ(ErrorFlag, 0) << form->Message();
      EXPECT_NE(FirstLevelSent(*p.Sim()), "") << "the read applied no level";
    } else {
      const std::vector<uint8_t> before = p.Sim()->Chip()->Contents();
      const int good = test::SeatedProgram::GoodChips();
      EXPECT_GE(ClickEveryChipButton(*form, said), 7)
          << "the read, write, blank check, erase, verify, ID, lock and the auto";
      EXPECT_EQ(FirstLevelSent(*p.Sim()), "") << "a level reached the programmer";
      EXPECT_EQ(SocketSupplySwitchCount(), switches) << "a supply reached the socket";
      EXPECT_EQ(test::SeatedProgram::GoodChips(), good);
      EXPECT_EQ(p.Sim()->Chip()->Contents(), before);
    }
    p.Sim()->SetLogging(false);
    EXPECT_EQ(p.Sim()->HazardTexts(), std::vector<std::string>{});
    p.Sim()->ClearLogs();
  }
}

// The model 310 has no FPGA, and the 8051 forms drive their chips through
// the designs it lacks: a hand-made line of one (the 310's list offers none)
// is refused at the selection in either edition, and every chip button and
// the auto after it, before anything reaches the programmer (every operation
// of the Philips 89C5x form ended the program with a failed USB read).
TEST(ProgrammerModelTable, The310RefusesAnFpgaFormAtTheSelection) {
  const struct {
    const char *name, *params, *formClass;
  } lines[] = {{"P89C51BP", "PHI89NEW 1", "TPhi89new"}, {"AT89C51", "P89C51 1 #1e 51 ff ff", "TAt89c5x"}};
  test::SeatedProgram p(310);
  ASSERT_NE(p.Sim(), nullptr);
  for (const bool english : {false, true}) {
    FormRegistry::Instance().Reset();
    SetEdition(english ? Edition::English : Edition::Chinese);
    const std::string refusal = english ? "The model 310 programmer cannot program this device (no FPGA)"
                                        : "型号310编程器不能编程此器件 (无FPGA)";
    for (const auto &l : lines) {
      SCOPED_TRACE(std::string(english ? "English " : "Chinese ") + l.params);
      DeviceLine line;
      line.category = "MPU";
      line.name = l.name;
      line.params = l.params;
      const auto seated = test::SmallestSeatedLine({line});
      ASSERT_TRUE(seated);
      p.Sim()->ClearLogs();
      p.Sim()->SetLogging(true);
      DeviceForm *form = p.Select(test::Row{l.formClass, line, seated->second});
      ASSERT_NE(form, nullptr);
      ASSERT_NE(p.Sim()->Chip(), nullptr);
      EXPECT_EQ(form->Message(), refusal);
      EXPECT_EQ(ErrorFlag, 1);
      const std::vector<uint8_t> before = p.Sim()->Chip()->Contents();
      const int good = test::SeatedProgram::GoodChips(), switches = SocketSupplySwitchCount();
      ClickEveryChipButton(*form, refusal);
      p.Sim()->SetLogging(false);
      EXPECT_EQ(FirstLevelSent(*p.Sim()), "") << "a level reached the programmer";
      EXPECT_EQ(SocketSupplySwitchCount(), switches) << "a supply reached the socket";
      EXPECT_EQ(test::SeatedProgram::GoodChips(), good);
      EXPECT_EQ(p.Sim()->Chip()->Contents(), before);
      EXPECT_EQ(p.Sim()->ProtocolErrors(), std::vector<std::string>{});
      EXPECT_EQ(p.Sim()->HazardTexts(), std::vector<std::string>{});
    }
  }
  FormRegistry::Instance().Reset();
  SetEdition(Edition::Chinese);
}

// The logic tools on the model 310, which has no FPGA for their designs
// ("ictest", "jtag1", "dislogic1"), in both editions (the English one has
// the IC tester alone): each opened as the user opens it (the IC tester and
// the SVF player by a hand-made line, the analyser by the "Logic" command),
// with an SVF file loaded for the player, is refused at its opening, and
// every operation the user can click after it refuses with the same words,
// ErrorFlag 1, before anything at all reaches the programmer (no command:
// no level, no pin, no design, no JTAG shift) and with nothing counted.
TEST(ProgrammerModelTable, EveryLogicToolOnThe310IsRefusedBeforeItSendsAnything) {
  test::SeatedProgram p(310);
  ASSERT_NE(p.Sim(), nullptr);
  QTemporaryDir dir;
  const std::string svfPath = dir.filePath("erase.svf").toStdString();
  {
    const std::string text = test::kXc9572xlSvf;
    ASSERT_TRUE(WriteFileSafely(svfPath, std::vector<uint8_t>(text.begin(), text.end())).Ok());
  }
  const struct {
    const char *formClass, *category, *name, *params;  // no params: the "Logic" command
    bool chineseOnly;
  } tools[] = {{"TICTestx", "TES", "74XX", "ICTEST 0", false},
               {"TICTestx", "TES", "40XX", "ICTEST 1", false},
               {"TXc95x", "PLD", "XC9572XL", "XC95X 0 #93 40 60 59", true},
               {"TDisLogic1", "", "", nullptr, true}};
  for (const bool english : {false, true}) {
    FormRegistry::Instance().Reset();
    SetEdition(english ? Edition::English : Edition::Chinese);
    for (const auto &t : tools) {
      SCOPED_TRACE(std::string(english ? "English " : "Chinese ") + t.formClass + " " + (t.params ? t.params : ""));
      if (english && t.chineseOnly) {
        // Not in this edition: no line opens them.
        if (t.params) {
          EXPECT_EQ(FindDispatchEntry(std::string(t.params).substr(0, std::string(t.params).find(' '))), nullptr);
        }
        continue;
      }
      const int good = test::SeatedProgram::GoodChips();
      DeviceForm *form = nullptr;
      if (t.params) {
        DeviceLine line;
        line.category = t.category;
        line.name = t.name;
        line.params = t.params;
        const auto seated = test::SmallestSeatedLine({line});
        form = p.Select(test::Row{t.formClass, line, seated ? seated->second : 0});
      } else {
        MainForm->L1Click();
        form = ExistingDeviceForm(t.formClass);
      }
      ASSERT_NE(form, nullptr);
      const std::string refusal = NoFpgaRefusalText();
      EXPECT_EQ(form->Message(), refusal);
      EXPECT_EQ(ErrorFlag, 1);
      if (std::string(t.formClass) == "TXc95x") {
        MainForm->FileName = svfPath;
        ASSERT_TRUE(LoadSvfFile());
      }
      sim::ChipModel *chip = p.Sim()->Chip();
      const std::vector<uint8_t> before = chip ? chip->Contents() : std::vector<uint8_t>{};
      p.Sim()->ClearLogs();
      p.Sim()->SetLogging(true);
      int clicked = 0;
      for (const std::string &b : form->OperationButtons()) {
        if (!form->GetControl(b).visible || !form->GetControl(b).enabled) continue;
        ++clicked;
        ErrorFlag = 0;
        EXPECT_TRUE(test::SeatedProgram::Run(*form, b)) << b;
        EXPECT_EQ(ErrorFlag, 1) << b;
        EXPECT_EQ(form->Message(), refusal) << b;
      }
      EXPECT_GE(clicked, 1);
      p.Sim()->SetLogging(false);
      EXPECT_EQ(p.Sim()->CommandTexts(), std::vector<std::string>{}) << "the programmer was sent commands";
      EXPECT_EQ(test::SeatedProgram::GoodChips(), good);
      if (chip) {
        EXPECT_EQ(chip->Contents(), before);
      }
      EXPECT_EQ(p.Sim()->ProtocolErrors(), std::vector<std::string>{});
      EXPECT_EQ(p.Sim()->HazardTexts(), std::vector<std::string>{});
    }
  }
  FormRegistry::Instance().Reset();
  SetEdition(Edition::Chinese);
}

// Every form class the model 4590's list offers and the 310's does not (the
// form sweeps run the 310's own), its smallest seated line of the 4590's
// list selected on a 310 as a hand-made list holds it, in both editions:
// either the selection is refused before anything reaches the programmer
// (no level sent, no supply switched to the socket, the chip as it was) and
// every chip button and the auto refuse after it with nothing counted, or
// the form works there: the auto on the blank chip succeeds, counts one
// chip and the chip holds the image.  No protocol error and no hazard
// either way.
TEST(ProgrammerModelTable, EveryFormOffThe310ListWorksThereOrIsRefused) {
  std::set<std::string> on310;
  for (const auto &[formClass, lines] : test::LinesByFormClass(310)) on310.insert(formClass);
  test::SeatedProgram p(310);
  ASSERT_NE(p.Sim(), nullptr);
  std::set<std::string> refused, worked;
  for (const bool english : {false, true}) {
    FormRegistry::Instance().Reset();
    SetEdition(english ? Edition::English : Edition::Chinese);
    for (const test::Row &r : FormClassesOn(kModel, on310)) {
      SCOPED_TRACE(std::string(english ? "English " : "Chinese ") + r.formClass + " " + r.line.name + " " +
                   r.line.params);
      // Each class's form alone in the program: every form made follows
      // each operation's busy state, and a hundred of them made a click dear.
      FormRegistry::Instance().Reset();
      p.Sim()->ClearLogs();
      p.Sim()->SetLogging(true);
      const int good = test::SeatedProgram::GoodChips(), switches = SocketSupplySwitchCount();
      ErrorFlag = 0;
      DeviceForm *form = p.Select(r);
      ASSERT_NE(form, nullptr);
      // None: the 310's 40-pin socket does not take the part (a 48-pin
      // adapter's).
      sim::ChipModel *chip = p.Sim()->Chip();
      if (ErrorFlag != 0) {
        refused.insert(r.formClass);
        const std::string said = form->Message();
        const std::vector<uint8_t> before = chip ? chip->Contents() : std::vector<uint8_t>{};
        // Every chip step the user can click, and the auto (the SVF
        // player's is no chip step: it refuses in its own words), with the
        // image loaded (none without a chip: the data window's refusal
        // comes first).
        for (const std::string &b : chip ? form->OperationButtons() : std::vector<std::string>{}) {
          const bool chipStep = form->KindOf(b).drivesChip;
          if (!chipStep && b != form->GetAutoSequence().button) continue;
          if (!form->GetControl(b).visible || !form->GetControl(b).enabled) continue;
          EXPECT_TRUE(test::SeatedProgram::Run(*form, b)) << b;
          EXPECT_EQ(ErrorFlag, 1) << b;
          if (chipStep) {
            EXPECT_EQ(form->Message(), said) << b;
          }
        }
        EXPECT_EQ(FirstLevelSent(*p.Sim()), "") << "a level reached the programmer";
        EXPECT_EQ(SocketSupplySwitchCount(), switches) << "a supply reached the socket";
        EXPECT_EQ(test::SeatedProgram::GoodChips(), good);
        if (chip) {
          EXPECT_EQ(chip->Contents(), before);
        }
      } else {
        worked.insert(r.formClass);
        ASSERT_NE(chip, nullptr) << "the selection went through, and the socket seats no part of the line";
        ASSERT_TRUE(test::SeatedProgram::Run(*form, form->GetAutoSequence().button));
        EXPECT_EQ(ErrorFlag, 0) << form->Message();
        EXPECT_EQ(test::SeatedProgram::GoodChips(), good + 1);
        const std::vector<uint8_t> held = chip->Contents();
        EXPECT_TRUE(held.size() >= p.image.size() && std::equal(p.image.begin(), p.image.end(), held.begin()))
            << "the chip does not hold the image";
      }
      p.Sim()->SetLogging(false);
      EXPECT_EQ(p.Sim()->ProtocolErrors(), std::vector<std::string>{});
      EXPECT_EQ(p.Sim()->HazardTexts(), std::vector<std::string>{});
    }
  }
  for (const std::string &formClass : refused) std::cout << "refused on the 310: " << formClass << std::endl;
  for (const std::string &formClass : worked) std::cout << "works on the 310: " << formClass << std::endl;
  FormRegistry::Instance().Reset();
  SetEdition(Edition::Chinese);
}

}  // namespace
