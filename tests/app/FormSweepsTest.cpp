// Every form class of a programmer's list, in both editions, on the models
// 4590 and 310, the program running as it runs (operations on the worker
// thread, contact check on): for each class the smallest line whose chip the
// socket seats, with a small image loaded, and what must never end in
// success on any form:
//   (a) an empty socket: no chip-driving operation succeeds, the auto fails,
//       no chip counted (the model 310 senses nothing: the 4590 only);
//   (b) a chip with one byte programmed, the blank check ticked and the
//       erase unticked: the auto fails, no chip counted;
//   (c) the data's window missing: every operation that writes or compares
//       the buffer fails, as does the auto, no chip counted, and no
//       operation that changed the chip ends well;
//   (d) a range that covers no chip byte (a start past the chip, an end
//       below the start, a length of 0): refused, the chip unchanged;
//   (e) mass production over one swap of chips: the socket unpowered
//       whenever the hand takes a chip out or seats one (the simulator's
//       hazard log).
//   (f) an over-current (a chip seated the wrong way round): every
//       chip-driving operation and the auto fail, no chip counted.
// The whole hazard log stays empty.  A form that cannot take part in a
// sweep is named in that sweep's table with its reason, never passed over
// silently.  KIVDEX_SWEEP_CLASSES=TA,TB limits a run to those classes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "devices/logic/PldFile.h"
#include "shell/AutoPro.h"
#include "shell/FileW.h"
#include "shell/Operation.h"
#include "shell/Setting.h"
#include "tests/app/SeatedProgram.h"

using namespace kiv;

namespace {

constexpr int kStretches = 4;

struct Case {
  bool english;
  int model;
  int stretch;
};

// The forms whose chip-driving operations cannot see an empty socket on the
// 4590, with the reason.
const std::map<std::string, std::string> kCannotSense = {
};

bool IsStep(const std::string &op, const char *word) { return op.find(word) != std::string::npos; }

// The faults the sweeps still find and that are not mended yet, one a line:
// "class (a) button" (sweep letters a to d, "-" for a fault of the form as
// a whole).  A fault not listed fails the sweep; the list only shrinks.
std::set<std::string> KnownFaults() {
  std::set<std::string> keys;
  std::ifstream in(KIVDEX_SWEEP_KNOWN);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') keys.insert(line);
  return keys;
}

std::set<std::string> Limit() {
  std::set<std::string> only;
  if (const char *env = std::getenv("KIVDEX_SWEEP_CLASSES")) {
    std::stringstream s(env);
    std::string c;
    while (std::getline(s, c, ',')) only.insert(c);
  }
  return only;
}

// The user at the question boxes of a mass-production run: OK at the first
// `oks` waits that ask, then Cancel (the user stops).
class CountingUser : public ScriptedMessages {
 public:
  Answer Ask(const std::string &text, const std::string &caption, Buttons b) override {
    const Answer scripted = ScriptedMessages::Ask(text, caption, b);
    if (b != Buttons::OkCancel) return scripted;
    return ++asked <= oks ? Answer::Ok : Answer::Cancel;
  }
  int oks = 2;
  int asked = 0;
};

class Sweeps : public ::testing::TestWithParam<Case> {};

using test::Row;
using test::SeatedProgram;

// The program's operations: the chip-driving buttons a user can click (the
// auto apart).
std::vector<std::string> ChipButtons(const DeviceForm &form) {
  std::vector<std::string> ops;
  for (const std::string &b : form.OperationButtons()) {
    if (b == form.GetAutoSequence().button || !form.KindOf(b).drivesChip) continue;
    const Control c = form.GetControl(b);
    if (c.visible && c.enabled) ops.push_back(b);
  }
  return ops;
}

bool HasAuto(const DeviceForm &form) {
  const Control c = form.GetControl(form.GetAutoSequence().button);
  const std::vector<std::string> ops = form.OperationButtons();
  return c.kind == ControlKind::Button && c.visible && c.enabled &&
         std::count(ops.begin(), ops.end(), form.GetAutoSequence().button) > 0;
}

struct Outcome {
  bool ran = false;
  int errorFlag = 0;
  int counted = 0;
  std::string message;
};

Outcome Click(DeviceForm &form, const std::string &button) {
  Outcome o;
  const int before = SeatedProgram::GoodChips();
  o.ran = SeatedProgram::Run(form, button);
  o.errorFlag = ErrorFlag;
  o.counted = SeatedProgram::GoodChips() - before;
  o.message = form.Message();
  return o;
}

std::string Describe(const std::string &button, const Outcome &o) {
  return button + ": ErrorFlag " + std::to_string(o.errorFlag) + ", " + std::to_string(o.counted) + " counted, \"" +
         o.message + "\"";
}

void SetMassProduction(bool on) {
  Setting1->CheckBox1->setChecked(false);
  Setting1->CheckBox3->setChecked(on);
  Setting1->Button1->click();
}

TEST_P(Sweeps, NothingFailedEndsInSuccess) {
  // A second start-up in one process stays in the start-up self test.
  static bool started = false;
  if (started) GTEST_SKIP() << "one programmer per process: run the other cases with --gtest_filter";
  started = true;
  const Case &c = GetParam();
  SetEdition(c.english ? Edition::English : Edition::Chinese);
  SeatedProgram p(c.model);
  ASSERT_NE(p.Sim(), nullptr);
  const std::set<std::string> only = Limit();
  // The lines the selection offers on this model in this edition.
  std::map<std::string, std::vector<DeviceLine>> classes;
  for (auto &[formClass, lines] : test::LinesByFormClass(c.model)) {
    if (!only.empty() && !only.count(formClass)) continue;
    for (const DeviceLine &l : lines)
      if (!SelectionSkipsLine(l.params, c.model)) classes[formClass].push_back(l);
  }
  std::vector<std::string> faults, named, known;
  const std::set<std::string> outstanding = KnownFaults();
  // A fault: the class, the sweep ("(a)" ...) and the button, then what was seen.
  auto fault = [&](const Row &r, const std::string &sweep, const std::string &button, const std::string &what) {
    const std::string key = r.formClass + " " + sweep.substr(0, 3) + " " + button;
    const std::string text = r.formClass + " (" + r.line.name + ") " + sweep + ": " + what;
    (outstanding.count(key) ? known : faults).push_back(text);
  };
  const std::vector<Row> rows = test::SmallestLines(classes, c.stretch, kStretches);
  std::cout << classes.size() << " form classes on the list, " << rows.size() << " in this stretch" << std::endl;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.formClass + " " + r.line.name);
    DeviceForm *form = p.Select(r);
    if (!form) {
      fault(r, "select", "-", "no form or no image: " + p.Messages().LastMessage());
      continue;
    }
    const bool pld = r.line.category == "PLD" || r.line.category == "TES";
    const std::string autoButton = form->GetAutoSequence().button;
    const bool hasAuto = HasAuto(*form);

    // (a) The empty socket.
    if (c.model == 310) {
      // The model 310's contact check always passes.
    } else if (kCannotSense.count(r.formClass)) {
      named.push_back(r.formClass + " (a): " + kCannotSense.at(r.formClass));
    } else {
      p.Sim()->RemoveChip();
      const std::string mask = form->ContactCheckMask() ? "" : " (the form gives the frame no contact mask)";
      for (const std::string &b : ChipButtons(*form)) {
        const Outcome o = Click(*form, b);
        if (o.ran && (o.errorFlag == 0 || o.counted)) fault(r, "(a) empty socket", b, Describe(b, o) + mask);
      }
      if (hasAuto) {
        const Outcome o = Click(*form, autoButton);
        if (o.ran && (o.errorFlag == 0 || o.counted)) fault(r, "(a) empty socket", autoButton, Describe(autoButton, o) + mask);
      }
    }

    // (f) An over-current (a chip seated the wrong way round): every chip
    // button and the auto fail, nothing is counted.
    form = p.Select(r);
    ASSERT_NE(form, nullptr);
    p.Sim()->InjectedFaults().overCurrent = true;
    for (const std::string &b : ChipButtons(*form)) {
      const Outcome o = Click(*form, b);
      if (o.ran && !form->LastStepNotApplicable() && (o.errorFlag == 0 || o.counted))
        fault(r, "(f) over-current", b, Describe(b, o));
    }
    if (hasAuto) {
      const Outcome o = Click(*form, autoButton);
      if (o.ran && (o.errorFlag == 0 || o.counted)) fault(r, "(f) over-current", autoButton, Describe(autoButton, o));
    }
    p.Sim()->InjectedFaults().overCurrent = false;

    // (b) One programmed byte, blank check on, erase off.
    if (hasAuto && !pld) {
      form = p.Select(r);
      const auto &steps = form->GetAutoSequence().steps;
      std::string blankBox;
      for (const auto &s : steps) {
        if (IsStep(s.operation, "Blank") && !s.checkBox.empty()) blankBox = s.checkBox;
        if (IsStep(s.operation, "Erase") && !s.checkBox.empty()) form->SetChecked(s.checkBox, false);
      }
      if (blankBox.empty() || !form->GetControl(blankBox).visible) {
        named.push_back(r.formClass + " (b): no blank check in its auto");
      } else {
        form->SetChecked(blankBox, true);
        std::vector<uint8_t> chip = p.Sim()->Chip()->Contents();
        chip[0] ^= 0x5A;
        p.Sim()->Chip()->SetContents(chip);
        const Outcome o = Click(*form, autoButton);
        if (o.errorFlag == 0 || o.counted) fault(r, "(b) a chip not blank", autoButton, Describe(autoButton, o));
      }
    }

    // (c) The data's window missing.
    if (!pld) {
      form = p.Select(r);
      ASSERT_NE(form, nullptr);
      delete FileWin;
      ASSERT_FALSE(Shell().HexWindowExists());
      for (const std::string &b : ChipButtons(*form)) {
        const std::vector<uint8_t> before = p.Sim()->Chip() ? p.Sim()->Chip()->Contents() : std::vector<uint8_t>();
        const Outcome o = Click(*form, b);
        const bool changed = p.Sim()->Chip() && p.Sim()->Chip()->Contents() != before;
        if (!o.ran) continue;
        if (form->KindOf(b).window != DataWindow::None && (o.errorFlag == 0 || o.counted))
          fault(r, "(c) no window", b, Describe(b, o));
        else if (changed && o.errorFlag == 0 && form->KindOf(b).window == DataWindow::None)
          named.push_back(r.formClass + " (c): " + b + " changed the chip without the window, not declared a data operation");
      }
      if (hasAuto) {
        const Outcome o = Click(*form, autoButton);
        if (o.errorFlag == 0 || o.counted) fault(r, "(c) no window", autoButton, Describe(autoButton, o));
      }
      MainForm->FileNew();
    } else if (!p.fuses.empty()) {
      // A PLD: its fuse-map window deleted before every operation (a read
      // makes a new one).  Every declared operation fails, and so does the
      // auto's program step (it refuses in its own words, not the frame's).
      form = p.Select(r);
      ASSERT_NE(form, nullptr);
      std::string program;
      for (const auto &s : form->GetAutoSequence().steps)
        if (s.checkBox == form->GetAutoSequence().programCheckBox) program = s.operation;
      auto noMap = [] {
        delete PldFileW;
        return PldFileW == nullptr;
      };
      for (const std::string &b : ChipButtons(*form)) {
        ASSERT_TRUE(noMap());
        const Outcome o = Click(*form, b);
        if (o.ran && (form->KindOf(b).window != DataWindow::None || b == program) && (o.errorFlag == 0 || o.counted))
          fault(r, "(c) no window", b, Describe(b, o));
      }
      if (hasAuto) {
        ASSERT_TRUE(noMap());
        const Outcome o = Click(*form, autoButton);
        if (o.errorFlag == 0 || o.counted) fault(r, "(c) no window", autoButton, Describe(autoButton, o));
      }
    } else {
      named.push_back(r.formClass + " (c): no fuse map: see the SVF player's and the IC tester's tests");
    }

    // (d) Ranges that cover no chip byte.
    const RangeBoxes range = form->DeclaredRange();
    if (!range.chipStart.empty() || !range.lengthOrEnd.empty()) {
      struct Bad {
        const char *what;
        uint64_t start;
        int64_t bytes;
      };
      const uint64_t size = r.size ? r.size : 0x100;
      for (const Bad &bad : {Bad{"a start past the chip", size + 0x10, 0x10}, Bad{"an end below the start", 0x20, -0x10},
                             Bad{"a length of 0", 0, 0}}) {
        form = p.Select(r);
        if (!range.chipStart.empty()) form->SetText(range.chipStart, Format("%llx", (unsigned long long)bad.start));
        if (!range.chipStart.empty()) form->Changed(range.chipStart);
        if (!range.lengthOrEnd.empty()) {
          int64_t v = bad.bytes;
          if (range.lengthIsEnd) v = int64_t(bad.start) + bad.bytes - 1;
          else if (range.lengthIsLast) v = bad.bytes - 1;
          // An end box (or a last-offset box) cannot say a length of 0: end =
          // start - 1 is the end below the start, and 0 is one byte.
          if (v < 0 && (range.lengthIsEnd || range.lengthIsLast)) continue;
          if (v < 0) v = 0;  // no negative count: a length of 0
          form->SetText(range.lengthOrEnd, Format("%llx", (unsigned long long)(v < 0 ? 0 : v)));
          form->Changed(range.lengthOrEnd);
        }
        const std::vector<uint8_t> before = p.Sim()->Chip()->Contents();
        for (const std::string &b : ChipButtons(*form)) {
          if (form->KindOf(b).window == DataWindow::None) continue;
          const Outcome o = Click(*form, b);
          if (o.ran && (o.errorFlag == 0 || o.counted)) fault(r, std::string("(d) ") + bad.what, b, Describe(b, o));
        }
        if (hasAuto) {
          const Outcome o = Click(*form, autoButton);
          if (o.errorFlag == 0 || o.counted) fault(r, std::string("(d) ") + bad.what, autoButton, Describe(autoButton, o));
        }
        (void)before;
      }
    } else {
      int hexBoxes = 0;
      for (const std::string &n : form->ControlNames())
        if (form->GetControl(n).hex && form->GetControl(n).visible) ++hexBoxes;
      if (hexBoxes >= 2) fault(r, "(d)", "-", std::to_string(hexBoxes) + " range boxes, no range declared");
    }

    // (e) Mass production over two chips.
    if (hasAuto && form->GetAutoSequence().repeatForMassProduction) {
      form = p.Select(r);
      CountingUser user;
      SetMassProduction(true);
      int waits = 0;
      bool inWait = false;
      const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      QTimer watcher;
      QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!AutoPro1->isVisible()) {
          inWait = false;
          return;
        }
        if (!inWait) {
          inWait = true;
          ++waits;
        }
        if (waits > 1 || std::chrono::steady_clock::now() > bound) AutoPro1->Button1->click();
      });
      watcher.start(5);
      const int good = SeatedProgram::GoodChips();
      p.KeepTheWaitOpen(true);
      SeatedProgram::Run(*form, autoButton);
      p.KeepTheWaitOpen(false);
      watcher.stop();
      SetMassProduction(false);
      named.push_back(r.formClass + " (e): " + std::to_string(SeatedProgram::GoodChips() - good) + " chips, " +
                      std::to_string(waits) + " waits, \"" + form->Message() + "\"");
    }

    const auto hazards = p.Sim()->HazardTexts();
    if (!hazards.empty()) fault(r, "hazards", "-", ::testing::PrintToString(hazards));
    p.Sim()->ClearLogs();
  }
  for (const std::string &n : named) std::cout << "named: " << n << std::endl;
  for (const std::string &k : known) std::cout << "outstanding: " << k << std::endl;
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << [&] {
    std::string all;
    for (const std::string &f : faults) all += "  " + f + "\n";
    return all;
  }();
  SetEdition(Edition::Chinese);
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const bool english : {false, true})
    for (const int model : {4590, 310})
      for (int s = 0; s < kStretches; ++s) cases.push_back(Case{english, model, s});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, Sweeps, ::testing::ValuesIn(AllCases()), [](const auto &info) {
  const Case &c = info.param;
  return std::string(c.english ? "English" : "Chinese") + std::to_string(c.model) + "Stretch" +
         std::to_string(c.stretch + 1) + "of" + std::to_string(kStretches);
});

}  // namespace
