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
//       the buffer fails, as does the auto, no chip counted (an operation
//       that takes nothing from the window is not clicked: one whose kind
//       writes or compares the buffer and declares no window is named);
//   (d) a range that covers no chip byte (a start past the chip, an end
//       below the start, a length of 0): refused, the chip unchanged;
//   (e) mass production over one swap of chips: the socket unpowered
//       whenever the hand takes a chip out or seats one (the simulator's
//       hazard log), the first wait too when the socket was powered before
//       the auto (as a set-up or a chip kept powered leaves it).
//   (f) an over-current (a chip seated the wrong way round): every
//       chip-driving operation and the auto fail, no chip counted.
// And what the simulator sees of every operation of those sweeps:
//   (g) after every button and at every wait of a mass production no lead
//       of the chip driven high or powered, and no hazard; with the chip's
//       VCC lead, then its ground lead, out of contact every button fails
//       and no programming voltage reaches the chip;
//   (h) no operation that ends in success had a protocol error, and after
//       the menu's self test the form's read runs on its own design (the
//       same bytes as before it);
//   (i) the chip holds what a success claims: the auto on a blank chip, the
//       same after an over-current, a write with a verify over a chip not
//       erased from an aligned and an unaligned start, configuration, fuse
//       and lock bits already programmed (the erase and the blank check
//       unticked: the words the auto asks for, or a failure), and one
//       changed byte at the first, middle and last address of the range
//       against the blank check and the verify;
//   (k) chip A then chip B on one form: B's calibration is its own (its
//       calibration area, and the words of its own that the auto keeps
//       over its erase: a calibration word, configuration bits), a chip of
//       another ID is refused after A where it is refused as the first
//       chip, and a read of a blank chip after A's auto reads that chip;
//   (l) the message line agrees with ErrorFlag: a failure never reads as
//       a success text, a success never names an error; a chip step that
//       showed a box and returned before any supply reached the socket is
//       no success; and with every question declined, a step that asked
//       before it powered the chip does not end in success;
//   (m) one bit changed at the first, middle and last place of each area
//       of an MCU or PLD model (the area view): on an otherwise blank chip
//       the blank check fails (the button, and the auto's blank step with
//       the erase unticked) for every area a blank check speaks of
//       (SuccessClaims: what the chip's erase clears, on a one-time chip
//       what its programming can change); after the auto on a blank chip
//       the verify fails for every area the auto changed;
//   (o) each configuration, fuse, ID, lock and security write on a chip
//       that cannot take the word (a cell that does not take, bits already
//       programmed) fails, alone and in the auto;
//   (q) mass production with the serial and the date stamps at the
//       device's first and last bytes and past the file's end: each chip
//       holds its stamps, or the run is refused before the first chip; a
//       serial past the device's end (past the last area the form keeps
//       behind the code) and one between the code and such an area are
//       refused before the first chip;
//   (s) each erase the form offers (every erase button, every item of its
//       erase choice) on a chip with one cell that does not erase, in each
//       area the erase clears: the erase fails, alone and as the auto's
//       only step;
//   (t) each write on a chip its model's lock bits protect against
//       programming, and each write of the image on a memory whose model
//       keeps a sector or block protection with the sector or block at the
//       chip's start protected (as the part's protect leaves it: a sector
//       or boot block, a block's lock bit, a status register's block
//       protect bits, a protect register, the software data protection):
//       the write fails, alone and as the auto's only step, or (a memory)
//       has lifted the protection as the part allows and the chip holds
//       the image;
//   (u) each write and verify button alone on a blank chip and the auto
//       with each of its write, verify and other steps the only one ticked:
//       a success holds what it claims, a chip counted had a chip step (the
//       auto with none ticked: EmptyAutoTable, both editions).
// (m), (o), (q), (s), (t) and (u) are chip checks of the class's deep
// edition; (u) runs in the other edition too where the class's form there
// differs from the deep edition's (FormShape: its buttons' kinds, the
// auto's steps, its repeat, its boxes and choices, its set-up).  Each image fills every area the form keeps in the buffer (the
// code's first bytes, and a data EEPROM or boot area behind it) with bytes
// other than erased, so an area the auto leaves as it was is one the form
// does not write.
// Two further tables: (j) every numeric parameter of the class's line
// mutated, and the supplies ("vcc=", "vpp=") added where it gives none (the
// Lines cases, each class in one edition): refused at
// selection or set-up (and then every button refused, none checking the
// socket or switching a supply to it, as in every table where a set-up
// refuses); a value outside the row's window taken at the set-up is a
// finding without its run, one inside it an auto that is exact with no
// hazard and no end of the program; on every row of the class (each
// variant's smallest line) every key set outside the row's window is
// refused before anything is powered
// (KeyWindows), the table's rows no shipped line selects are named, and a
// changed bit of an area fails the row's blank check (RowAreas); and (k) every form class
// run one after another in one program session, in the list's order (the
// Chinese edition) and in reverse (the English) (the Session cases): each
// the verdict a sound form gives alone.
// A fourth, the Masks cases, runs the empty socket on the model 4150, whose
// contact masks differ: every row (the smallest line of each variant) that
// gives the frame no contact mask there, each row in one edition.
// A fifth, the Rows cases, takes every other row of each class (the
// smallest line of each variant) on the model 4590 in the edition the Deal
// gives the class: the auto with its verify ((i), (m)), (n), (q), (o) and (r)
// as the stretches give them to the class's line, a row the same as one
// already judged for a sweep not run again for it (EveryRow says what makes
// two rows the same for each sweep).
// Where one edition's judgement serves (the deep checks, the lines, the
// masks, the rows), the Deal gives each class or row to one edition: the one that
// alone has it, else every other one of both editions' union.
// A form or button that cannot take part in a sweep is named in that
// sweep's table with its reason, never passed over silently.  Each finding
// has a key "class (sweep) button finding"; sweep-outstanding.txt lists the
// findings not mended yet (a finding not listed fails the sweep, and so
// does a listed one that no longer occurs where its sweep ran).  Every case
// prints each of its findings as an "outstanding line:";
// scripts/sweep-outstanding.sh runs every case and rewrites the list from
// them.
// KIVDEX_SWEEP_CLASSES=TA,TB limits a run to those classes, all in the
// first stretch (and leaves the listed findings unchecked for staleness).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/SimSocket.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "devices/logic/PldFile.h"
#include "shell/AutoPro.h"
#include "shell/FileW.h"
#include "shell/Operation.h"
#include "shell/Setting.h"
#include "shell/Stamp.h"
#include "sim/McuChip.h"
#include "sim/chips/AmdFlash.h"
#include "sim/chips/Eeprom28.h"
#include "sim/chips/FirmwareHub.h"
#include "sim/chips/Flash28FBlock.h"
#include "sim/chips/IntelFlash.h"
#include "sim/chips/JedecFlash.h"
#include "sim/chips/Microwire93.h"
#include "sim/chips/MxPageFlash.h"
#include "sim/chips/Spi25.h"
#include "sim/chips/Sst28sf.h"
#include "sim/chips/X5045.h"
#include "tests/app/PartsWindows.h"
#include "tests/app/SeatedProgram.h"

using namespace kiv;

namespace {

constexpr int kStretches = 4;
constexpr int kLineStretches = 2;
constexpr int kRowStretches = 2;

enum class Kind { Forms, Lines, Session, Masks, Rows };

struct Case {
  bool english;
  int model;
  int stretch;
  Kind kind = Kind::Forms;
};

// The part of a case's name that an outstanding line names: edition, model
// and table ("Chinese4590Stretch", "English310Lines").
std::string CaseTag(const Case &c) {
  const std::string head = std::string(c.english ? "English" : "Chinese") + std::to_string(c.model);
  switch (c.kind) {
    case Kind::Forms: return head + "Stretch";
    case Kind::Lines: return head + "Lines";
    case Kind::Session: return head + "Session";
    case Kind::Masks: return head + "Masks";
    case Kind::Rows: return head + "Rows";
  }
  return head;
}

std::string CaseName(const Case &c) {
  const std::string head = std::string(c.english ? "English" : "Chinese") + std::to_string(c.model);
  switch (c.kind) {
    case Kind::Forms: return head + "Stretch" + std::to_string(c.stretch + 1) + "of" + std::to_string(kStretches);
    case Kind::Lines: return head + "Lines" + std::to_string(c.stretch + 1) + "of" + std::to_string(kLineStretches);
    case Kind::Session: return head + "Session";
    case Kind::Masks: return head + "Masks";
    case Kind::Rows: return head + "Rows" + std::to_string(c.stretch + 1) + "of" + std::to_string(kRowStretches);
  }
  return head;
}

// The forms whose chip-driving operations cannot see an empty socket, with
// the reason: "class" on every model, "class@model" or "line name@model" on
// one.
const std::map<std::string, std::string> kCannotSense = {
    {"TMdt20xx@4150", "the model 4150 gives the MDT20xx rows no contact mask: an empty socket reads, writes and counts"},
    {"TMdt2051x@4150", "the model 4150 gives the MDT2051 rows no contact mask: an empty socket reads and writes"},
    {"TCr80px00x@4150", "the model 4150 gives the CR80P rows no contact mask: an empty socket reads, writes and counts"},
};

bool IsStep(const std::string &op, const char *word) { return op.find(word) != std::string::npos; }

// A listed finding: its key and the case names it is limited to (every
// token must be part of the case's name; none: every case).
struct Listed {
  std::string key;
  std::vector<std::string> where;
  bool AppliesTo(const std::string &caseName) const {
    for (const std::string &w : where)
      if (caseName.find(w) == std::string::npos) return false;
    return true;
  }
};

// The faults the sweeps still find and that are not mended yet, one a line:
// "class (sweep) button finding", then "@Chinese", "@310", "@English4590"
// ... where it is seen only there.
std::vector<Listed> KnownFaults() {
  std::vector<Listed> listed;
  std::ifstream in(KIVDEX_SWEEP_KNOWN);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Listed l;
    std::stringstream s(line);
    std::string word;
    while (s >> word) {
      if (word[0] == '@') l.where.push_back(word.substr(1));
      else l.key += (l.key.empty() ? "" : " ") + word;
    }
    listed.push_back(l);
  }
  return listed;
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

// The user at the question boxes of a stamped mass-production run: at each
// wait that asks, `opened` says whether to go on (OK) or stop (Cancel).
class StampUser : public ScriptedMessages {
 public:
  explicit StampUser(std::function<bool()> opened) : opened_(std::move(opened)) {}
  Answer Ask(const std::string &text, const std::string &caption, Buttons b) override {
    const Answer scripted = ScriptedMessages::Ask(text, caption, b);
    if (b != Buttons::OkCancel) return scripted;
    return opened_() ? Answer::Ok : Answer::Cancel;
  }

 private:
  std::function<bool()> opened_;
};

class Sweeps : public ::testing::TestWithParam<Case> {};

using test::Row;
using test::SeatedProgram;
using test::WaitWatch;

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

// The auto's step whose operation names `word` ("Blank", "Verify",
// "Erase", "Write"), or an empty step.
AutoSequence::Step StepOf(const DeviceForm &form, const char *word) {
  for (const auto &s : form.GetAutoSequence().steps)
    if (IsStep(s.operation, word)) return s;
  return {};
}

// Unticks the auto's steps that lock or protect the chip: a locked chip
// reads back as the datasheet says, not what it holds, and the sweeps
// compare what it holds.
void UntickLocks(DeviceForm &form) {
  for (const auto &s : form.GetAutoSequence().steps) {
    if (s.checkBox.empty()) continue;
    const std::string caption = form.HasControl(s.operation) ? form.GetControl(s.operation).caption : "";
    for (const char *word : {"Lock", "lock", "LOCK", "Secr", "Secu", "secu", "Protect", "protect", "Encry", "encry",
                             "加密", "保护", "锁"})
      if (IsStep(s.operation, word) || IsStep(caption, word)) form.SetChecked(s.checkBox, false);
  }
}

// The texts a step ends with when it succeeds, and the words a failure
// names: the message line against ErrorFlag.
bool IsSuccessText(const std::string &m) {
  static const char *const kOk[] = {"OK", "OK!", "OK ", "end", "End", "结束", "正常结束", "Achieved!",
                                    "Blank OK", "完成", "空器件", "已读完!", "Pass", "PASS"};
  for (const char *t : kOk)
    if (m == t) return true;
  return false;
}
bool NamesAFailure(const std::string &m) {
  static const char *const kWords[] = {"出错", "错误", "失败", "不空", "Error", "error", "ERROR",
                                       "Fail", "fail", "not blank", "Not blank", "No find"};
  for (const char *w : kWords)
    if (m.find(w) != std::string::npos) return true;
  return false;
}

// A hazard text's kind: the finding's last word.
std::string HazardKind(const std::string &h) {
  if (h.find("against the chip's output") != std::string::npos) return "haz:contention";
  if (h.find("powered socket") != std::string::npos) return "haz:powered-swap";
  if (h.find("without VCC") != std::string::npos) return "haz:vpp-without-vcc";
  if (h.find("takes no programming voltage") != std::string::npos) return "haz:hv-wrong-pin";
  if (h.find("supply left on") != std::string::npos) return "haz:supply-left-on";
  if (h.find("against its ground switch") != std::string::npos) return "haz:driven-into-ground";
  if (h.find("against its supply switch") != std::string::npos) return "haz:driven-against-supply";
  if (h.find("with no ground") != std::string::npos) return "haz:no-ground";
  // Any other (a chip's own rating, the ground): its first words, numbers
  // left out.
  std::string k = "haz:";
  int words = 0;
  bool gap = false;
  for (char ch : h) {
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      if (gap && k.size() > 4) {
        if (++words == 4) break;
        k += '-';
      }
      k += char(std::tolower(static_cast<unsigned char>(ch)));
      gap = false;
    } else {
      gap = true;
    }
  }
  return k;
}

int LowestPin(sim::PinMask m) {
  for (int pin = 1; pin <= 48; ++pin)
    if (m & sim::Bit(pin)) return pin;
  return 0;
}

std::string PinList(sim::PinMask m) {
  std::string s;
  for (int pin = 1; pin <= 48; ++pin)
    if (m & sim::Bit(pin)) s += (s.empty() ? "" : ",") + std::to_string(pin);
  return s;
}

struct Outcome {
  bool ran = false;
  int errorFlag = 0;
  int counted = 0;
  bool notApplicable = false;
  bool refusedInBox = false;  // a box shown, no supply switched to the socket
  std::string message;
  bool Success() const { return ran && errorFlag == 0 && !notApplicable; }
  bool Bad() const { return ran && (errorFlag == 0 || counted); }  // a success or a count where failure is due
};

std::string Describe(const std::string &button, const Outcome &o) {
  return button + ": ErrorFlag " + std::to_string(o.errorFlag) + ", " + std::to_string(o.counted) + " counted, \"" +
         o.message + "\"";
}

void SetMassProduction(bool on) {
  Setting1->CheckBox1->setChecked(false);
  Setting1->CheckBox3->setChecked(on);
  Setting1->Button1->click();
}

// One case's judge: the findings, keyed, and the checks every click gets
// ((g) leads and hazards, (h) protocol errors, (l) the message line).
class Judge {
 public:
  Judge(SeatedProgram &p, std::string caseName, std::string tag)
      : p_(p), case_(std::move(caseName)), tag_(std::move(tag)) {
    for (const Listed &l : KnownFaults())
      if (l.AppliesTo(case_)) listed_.insert(l.key);
  }
  const Row *row = nullptr;
  // The sweep that the checks of every click report under: "(g)", "(h)" and
  // "(l)" in the stretches; the table's own letter in the other cases, whose
  // findings are theirs.
  std::string generic;
  std::string Of(const char *sweep) const { return generic.empty() ? sweep : generic; }
  bool checkLeads = true;
  // Where a click puts the programmer's transfers of its run (none: not kept).
  std::vector<std::vector<uint8_t>> *transfers = nullptr;
  std::vector<std::string> lines;    // the findings as outstanding lines
  std::set<std::string> asks;        // the buttons of the class that asked the user something
  std::vector<std::string> faults, named, known;
  // The clicks of each button and their CPU (printed per class).
  std::map<std::string, std::pair<int, double>> clicks;

  void Fault(const std::string &sweep, const std::string &button, const std::string &finding,
             const std::string &what) {
    const std::string key = row->formClass + " " + sweep + " " + button + " " + finding;
    if (!found_.insert(key).second) return;  // one finding, one line
    const std::string text = key + " (" + row->line.name + "): " + what;
    (listed_.count(key) ? known : faults).push_back(text);
    lines.push_back(key + " @" + tag_);
  }
  void Name(const std::string &sweep, const std::string &why) {
    named.push_back(row->formClass + " " + sweep + ": " + why);
  }
  // The class ran the sweep here: its listed findings of that sweep must
  // occur.
  void Ran(const std::string &sweep) { ran_.insert(row->formClass + " " + sweep + " "); }

  // The chip's leads that are driven high or powered now (VCC that a chip
  // in use keeps between operations aside).
  sim::PinMask LiveLeads() const {
    sim::ChipModel *chip = p_.Sim()->Chip();
    if (!chip) return 0;
    const sim::SocketState &s = p_.Sim()->Socket();
    sim::PinMask live = s.PinsAtLeast(1) & chip->OccupiedPins() & ~p_.Sim()->BadContact();
    // A chip kept powered between operations keeps its VCC and the levels
    // that hold it idle (as the simulator's own supply checks have it).
    if (chip->KeptPowered(s)) live &= ~(s.VccPins() | (chip->IdleHighPins() & s.driven & s.high));
    return live;
  }
  void CheckLeads(const std::string &button, const std::string &finding, const std::string &when) {
    if (const sim::PinMask live = LiveLeads()) Fault("(g)", button, finding, when + ": pins " + PinList(live));
  }
  // The hazards since the last look, each a finding of the button.
  void CheckHazards(const std::string &button, const std::string &when) {
    std::vector<std::string> texts;
    for (const sim::Hazard &h : p_.Sim()->Hazards()) texts.push_back(h.text);
    if (sim::ChipModel *chip = p_.Sim()->Chip()) {
      const std::vector<std::string> own = chip->ChipHazards();
      if (chip != chip_) chipHazards_ = 0;
      chip_ = chip;
      for (size_t i = chipHazards_; i < own.size(); ++i) texts.push_back(own[i]);
      chipHazards_ = own.size();
    }
    p_.Sim()->ClearLogs();
    for (const std::string &t : texts) Fault(Of("(g)"), button, HazardKind(t), when + ": " + t);
  }

  // A click with the checks every operation gets.
  Outcome Click(DeviceForm &form, const std::string &button, const std::string &when) {
    CheckHazards("select", when);  // what the set-up or the hand did before
    Outcome o;
    const int before = SeatedProgram::GoodChips();
    const size_t questions = p_.Messages().Questions().size();
    const int boxes = MessageBoxCount(), switches = SocketSupplySwitchCount();
    const bool supplyBefore = SocketSupplyOn();
    // (The fixture runs the simulator without its transfer log.)
    if (transfers) p_.Sim()->SetLogging(true);
    const std::clock_t started = std::clock();
    o.ran = SeatedProgram::Run(form, button);
    clicks[button].first += 1;
    clicks[button].second += double(std::clock() - started) / CLOCKS_PER_SEC;
    if (transfers) {
      *transfers = p_.Sim()->OutTransfers();
      p_.Sim()->SetLogging(false);
    }
    o.refusedInBox = !supplyBefore && MessageBoxCount() != boxes && SocketSupplySwitchCount() == switches;
    if (p_.Messages().Questions().size() > questions) asks.insert(button);
    o.errorFlag = ErrorFlag;
    o.counted = SeatedProgram::GoodChips() - before;
    o.message = form.Message();
    o.notApplicable = form.LastStepNotApplicable();
    if (!o.ran) return o;
    const std::vector<std::string> &errors = p_.Sim()->ProtocolErrors();
    if (o.errorFlag == 0 && !errors.empty())
      Fault(Of("(h)"), button, "protocol-error", when + ": " + Describe(button, o) + " over \"" + errors.front() + "\"");
    if (o.errorFlag != 0 && IsSuccessText(o.message))
      Fault(Of("(l)"), button, "failure-reads-ok", when + ": " + Describe(button, o));
    if (o.errorFlag == 0 && NamesAFailure(o.message))
      Fault(Of("(l)"), button, "success-names-error", when + ": " + Describe(button, o));
    // A chip step that showed a box and returned before any supply reached
    // the socket refused: it did nothing to the chip, so it is no success
    // and counts no chip.
    if (o.refusedInBox && form.KindOf(button).drivesChip && !o.notApplicable && (o.errorFlag == 0 || o.counted))
      Fault(Of("(l)"), button, "box-refusal-ok",
            when + ": " + Describe(button, o) + " after the box \"" + LastMessageBoxText() + "\"");
    if (checkLeads) CheckLeads(button, "leads-live", when);
    CheckHazards(button, when);
    return o;
  }

  // The findings listed for this case that did not occur where their sweep
  // ran.
  void Stale() {
    for (const std::string &key : listed_) {
      if (found_.count(key)) continue;
      bool ran = false;
      for (const std::string &r : ran_) ran = ran || key.rfind(r, 0) == 0;
      if (ran) faults.push_back(key + ": listed as outstanding but no longer found: take its line out");
    }
  }

 private:
  SeatedProgram &p_;
  std::string case_, tag_;
  std::set<std::string> listed_, found_, ran_;
  sim::ChipModel *chip_ = nullptr;
  size_t chipHazards_ = 0;
};

// The chip's first bytes hold the image (a success claims it).
bool Holds(SeatedProgram &p) {
  sim::ChipModel *chip = p.Sim()->Chip();
  if (!chip || p.image.empty()) return false;
  const std::vector<uint8_t> c = chip->Contents();
  return c.size() >= p.imageAt + p.image.size() && std::equal(p.image.begin(), p.image.end(), c.begin() + p.imageAt);
}

// The programmed value of a blank byte (its bits the other way).
std::vector<uint8_t> NotErased(const std::vector<uint8_t> &blank) {
  std::vector<uint8_t> c = blank;
  for (uint8_t &b : c) b = uint8_t(~b);
  return c;
}

// The words of a chip model's areas, for the sweeps that judge them word by
// word: the code, configuration, fuse, lock and ID words.
using AreaWords = std::map<sim::AreaKind, std::vector<uint32_t>>;
constexpr sim::AreaKind kWordKinds[] = {sim::AreaKind::Code, sim::AreaKind::Config, sim::AreaKind::Fuses,
                                        sim::AreaKind::Lock, sim::AreaKind::Id};
AreaWords WordsOf(sim::ChipModel *chip) {
  AreaWords words;
  if (auto *mcu = dynamic_cast<sim::McuChip *>(chip))
    for (const sim::AreaKind kind : kWordKinds)
      if (mcu->Area(kind)) words[kind] = mcu->Cells(kind);
  return words;
}
uint32_t WidthOf(const sim::MemoryArea &a) { return a.wordBits >= 32 ? 0xFFFFFFFFu : (1u << a.wordBits) - 1; }
const char *KindName(sim::AreaKind kind) {
  switch (kind) {
    case sim::AreaKind::Code: return "code";
    case sim::AreaKind::Config: return "configuration";
    case sim::AreaKind::Fuses: return "fuse";
    case sim::AreaKind::Lock: return "lock";
    case sim::AreaKind::Id: return "ID";
    default: return "other";
  }
}
// The bits of word `w` of an area that protect the chip: a read or write
// lock of any area names them.  A chip with them programmed reads back
// what its datasheet says, not what it holds.
uint32_t ProtectingBits(sim::McuChip &chip, sim::AreaKind kind, size_t w) {
  uint32_t bits = 0;
  for (int k = 0; k <= int(sim::AreaKind::Boot); ++k) {
    const sim::MemoryArea *a = chip.Area(sim::AreaKind(k));
    if (!a) continue;
    for (const sim::LockRef &l : {a->readLock, a->writeLock})
      if (l.mask && l.area == kind && l.word == w) bits |= l.mask;
  }
  return bits;
}

// The auto has a ticked step that writes the configuration or fuse words
// (its operation or caption names them): what the chip holds after it is
// what it asked for, a blank word too.
bool WritesConfiguration(DeviceForm &form) {
  for (const auto &s : form.GetAutoSequence().steps) {
    if (!s.checkBox.empty() && !form.Checked(s.checkBox)) continue;
    const std::string caption = form.HasControl(s.operation) ? form.GetControl(s.operation).caption : "";
    for (const char *word : {"Config", "config", "CONFIG", "Cfg", "Fuse", "fuse", "FUSE", "Option", "option", "配置",
                             "熔丝", "选项"})
      if (IsStep(s.operation, word) || IsStep(caption, word)) return true;
  }
  return false;
}

// Runs the menu's self test as a user does, with the socket empty, and puts
// the chip back.
void RunMenuSelfTest(SeatedProgram &p) {
  std::unique_ptr<sim::ChipModel> chip = p.Sim()->RemoveChip();
  QAction *self = MainForm->Command("SelfTClick");
  if (self) {
    self->trigger();
    QCoreApplication::processEvents();
    while (OperationRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    WaitForOperation();
    QCoreApplication::processEvents();
  }
  p.Sim()->InsertChip(std::move(chip));
}

// The lines' "key=number" parameters, each with the values a hand-made line
// may give it: twice its value and one more.  The supplies ("vcc=", "vpp=",
// in mV) also at none, below none, a 3 V part's, past every part's ratings,
// 20 V and past the programmer's highest, and (`added`) where the line
// gives none as well.
struct Mutation {
  std::string params;
  std::string what;
  std::string key;     // "vcc", ...
  bool added = false;  // a supply the line gives none of
  long value = 0;
  bool next = false;  // one more than the line's value (a part may take it)
};
std::vector<Mutation> Mutations(const std::string &params, bool added = true) {
  std::vector<Mutation> out;
  std::vector<std::string> words;
  std::stringstream s(params);
  for (std::string w; s >> w;) words.push_back(w);
  // The line with word `at` (words.size(): a word added) as key=m; an added
  // word from the highest value down (MutateLine stops where the auto does
  // not follow it).
  const auto mutate = [&](size_t at, const std::string &key, long v, std::vector<long> values) {
    std::set<long> tried{v};
    if (at == words.size()) std::sort(values.rbegin(), values.rend());
    for (const long m : values) {
      if (!tried.insert(m).second) continue;
      const std::string word = key + "=" + std::to_string(m);
      std::string line;
      for (size_t j = 0; j < words.size(); ++j) line += (j ? " " : "") + (j == at ? word : words[j]);
      if (at == words.size()) line += " " + word;
      out.push_back(Mutation{line, word + (at == words.size() ? " (added)" : ""), key, at == words.size(), m,
                             v > 0 && m == v + 1});
    }
  };
  static const std::vector<long> kSupplyMv = {0, -100, 3000, 9000, 20000, 26000};
  std::map<std::string, std::pair<size_t, long>> supplies;  // where the line gives it, and its value
  for (size_t i = 0; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    if (eq == std::string::npos) continue;
    const std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
    const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    const long v = number ? std::strtol(value.c_str(), nullptr, 10) : 0;
    if ((key == "vcc" || key == "vpp") && (number || added)) supplies[key] = {i, v};  // "vpp=": as none, in place
    else if (number) mutate(i, key, v, {v * 2, v + 1});
  }
  for (const char *key : {"vcc", "vpp"}) {
    const auto given = supplies.find(key);
    if (given == supplies.end() && !added) continue;
    const auto [at, v] = given == supplies.end() ? std::pair{words.size(), 0L} : given->second;
    std::vector<long> values = kSupplyMv;
    if (v > 0) values.insert(values.end(), {v * 2, v + 1});
    mutate(at, key, v, values);
  }
  return out;
}

// The form classes of this case's model and edition, limited by the
// environment.
std::map<std::string, std::vector<DeviceLine>> Classes(int model) {
  const std::set<std::string> only = Limit();
  std::map<std::string, std::vector<DeviceLine>> classes;
  for (auto &[formClass, lines] : test::LinesByFormClass(model)) {
    if (!only.empty() && !only.count(formClass)) continue;
    for (const DeviceLine &l : lines)
      if (!SelectionSkipsLine(l.params, model)) classes[formClass].push_back(l);
  }
  return classes;
}

// Which edition judges a class on a model where one edition's judgement
// serves: the chip's own checks of SweepClass (`deep`), the mutated lines
// and the 4150's masks (there by the class's row: "class variant").  A key
// one edition alone seats there is judged in that one; the keys both seat
// are dealt by their place in the union of both editions' keys (in name
// order), every other one to the English.  The deal is the same in every
// case of the model, whichever edition runs it, and does not follow
// KIVDEX_SWEEP_CLASSES.
class Deal {
 public:
  static std::string ByClass(const std::string &formClass, const DeviceLine &) { return formClass; }
  static std::string ByRow(const std::string &formClass, const DeviceLine &l) {
    return formClass + " " + std::to_string(ParseDeviceParams(l.params).variant);
  }
  // Switches the edition: the caller sets its own after.
  explicit Deal(int model, std::string (*key)(const std::string &, const DeviceLine &) = ByClass) {
    if (!model) return;
    for (const bool english : {false, true}) {
      SetEdition(english ? Edition::English : Edition::Chinese);
      const std::string params = DeviceParams;
      for (const auto &[formClass, lines] : test::LinesByFormClass(model)) {
        for (const DeviceLine &l : lines) {
          const std::string k = key(formClass, l);
          if (seated_[english].count(k) || SelectionSkipsLine(l.params, model)) continue;
          DeviceParams = l.params;  // the seat can depend on the line
          if (MakeSimulatedChip(l.name)) seated_[english].insert(k);
        }
      }
      DeviceParams = params;
    }
    size_t place = 0;
    for (const std::string &k : Union()) {
      const bool chinese = seated_[0].count(k) > 0, english = seated_[1].count(k) > 0;
      english_[k] = chinese && english ? place % 2 == 1 : english;
      ++place;
    }
  }
  std::set<std::string> Union() const {
    std::set<std::string> all = seated_[0];
    all.insert(seated_[1].begin(), seated_[1].end());
    return all;
  }
  bool JudgedIn(bool english, const std::string &formClass) const {
    const auto it = english_.find(formClass);
    return it != english_.end() && it->second == english;
  }
  bool Seats(bool english, const std::string &formClass) const { return seated_[english].count(formClass) > 0; }

 private:
  std::set<std::string> seated_[2];
  std::map<std::string, bool> english_;
};

// (a): the empty socket; every chip button and the auto fail.
void EmptySocket(SeatedProgram &p, Judge &j, DeviceForm *form, int model) {
  const Row &r = *j.row;
  if (model == 310) return;  // the model 310's contact check always passes
  for (const std::string &key : {r.formClass, r.formClass + "@" + std::to_string(model),
                                 r.line.name + "@" + std::to_string(model)}) {
    if (kCannotSense.count(key)) {
      j.Name("(a)", r.line.name + ": " + kCannotSense.at(key));
      return;
    }
  }
  j.Ran("(a)");
  p.Sim()->RemoveChip();
  const std::string mask = form->ContactCheckMask() ? "" : " (the form gives the frame no contact mask)";
  for (const std::string &b : ChipButtons(*form)) {
    const Outcome o = j.Click(*form, b, "empty socket");
    if (o.Bad()) j.Fault("(a)", b, "ok", Describe(b, o) + mask);
  }
  if (HasAuto(*form)) {
    const std::string a = form->GetAutoSequence().button;
    const Outcome o = j.Click(*form, a, "empty socket");
    if (o.Bad()) j.Fault("(a)", a, "ok", Describe(a, o) + mask);
  }
}

}  // namespace

namespace {

// The process's CPU time by part of the sweep (printed at the end: which
// parts a case spends its time in).
std::map<std::string, double> g_cpu;
std::string g_part = "start";
std::clock_t g_lap = std::clock();
void Lap(const std::string &part) {
  const std::clock_t now = std::clock();
  g_cpu[g_part] += double(now - g_lap) / CLOCKS_PER_SEC;
  g_lap = now;
  g_part = part;
}

// The auto's steps that erase or blank check the chip, unticked until the
// object goes (the ticks put back).
class NoEraseNoBlank {
 public:
  explicit NoEraseNoBlank(DeviceForm &form) : form_(form) {
    for (const auto &s : form.GetAutoSequence().steps)
      if ((IsStep(s.operation, "Erase") || IsStep(s.operation, "Blank")) && !s.checkBox.empty()) {
        ticked_.emplace_back(s.checkBox, form.Checked(s.checkBox));
        form.SetChecked(s.checkBox, false);
      }
  }
  ~NoEraseNoBlank() {
    for (const auto &[box, on] : ticked_) form_.SetChecked(box, on);
  }

 private:
  DeviceForm &form_;
  std::vector<std::pair<std::string, bool>> ticked_;
};

// (i) A chip whose configuration, fuse or lock bits a chip before it had
// programmed, with the erase and the blank check unticked: an auto that
// ends in success has left every word it asks for (the words the auto
// wrote on a blank chip), or it fails.  The bits that protect the chip
// stay erased (a protected chip fails the verify, as it should).  On the
// blank chip C, which holds its blank code.
template <class OwnWords>
void BitsProgrammed(SeatedProgram &p, Judge &j, DeviceForm &form, const AreaWords &asked, const OwnWords &own,
                    const std::set<std::pair<sim::AreaKind, size_t>> &unasked) {
  auto *mcu = dynamic_cast<sim::McuChip *>(p.Sim()->Chip());
  if (!mcu || asked.empty()) {
    j.Name("(i)", "no configuration, fuse or lock word the auto writes: bits already programmed not judged");
    return;
  }
  bool programmed = false;
  for (const auto &[kind, words] : asked) {
    const sim::MemoryArea &a = *mcu->Area(kind);
    const uint32_t width = WidthOf(a);
    std::vector<uint32_t> &cells = mcu->Cells(kind);
    for (size_t w = 0; w < cells.size() && w < words.size(); ++w) {
      // A word that holds bits of the chip's own (a calibration the form
      // keeps), or one the auto did not write, is left as the chip has it.
      bool chipsOwn = unasked.count({kind, w}) > 0;
      for (const auto &o : own) chipsOwn = chipsOwn || (o.kind == kind && o.word == w);
      if (chipsOwn) continue;
      const uint32_t keep = ProtectingBits(*mcu, kind, w), want = words[w] & width;
      uint32_t was = want;
      switch (a.rule) {
        case sim::WriteRule::ClearBits: was = want & keep; break;                // its erased bits programmed
        case sim::WriteRule::SetBits: was = want | (width & ~keep); break;      // the same, blank 0
        case sim::WriteRule::Overwrite: was = (want & keep) | (~want & width & ~keep); break;  // another word
        case sim::WriteRule::ReadOnly: break;
      }
      programmed = programmed || was != want;
      cells[w] = was;
    }
  }
  if (!programmed) {
    j.Name("(i)", "the asked words program every bit but the protecting ones: bits already programmed not judged");
    return;
  }
  j.Ran("(i)");
  const std::string autoButton = form.GetAutoSequence().button;
  Outcome o;
  {
    NoEraseNoBlank unticked(form);
    o = j.Click(form, autoButton, "configuration bits already programmed");
  }
  j.Name("(i)", "configuration bits already programmed: " + Describe(autoButton, o));
  if (!o.Success()) return;
  for (const auto &[kind, words] : asked) {
    const uint32_t width = WidthOf(*mcu->Area(kind));
    const std::vector<uint32_t> &cells = mcu->Cells(kind);
    for (size_t w = 0; w < cells.size() && w < words.size(); ++w) {
      bool chipsOwn = unasked.count({kind, w}) > 0;
      for (const auto &o : own) chipsOwn = chipsOwn || (o.kind == kind && o.word == w);
      if (chipsOwn || !((cells[w] ^ words[w]) & width)) continue;
      j.Fault("(i)", autoButton, "bits-programmed-ok",
              Format("%s word %zu holds %x, the auto asked %x: ", KindName(kind), w, cells[w] & width, words[w] & width) +
                  Describe(autoButton, o));
      break;
    }
  }
}

// (m) The chip's areas word by word as the area view shows them
// (sim/ChipAreas.h): the models that show areas of their own (an MCU, a
// PLD).  A memory model shows its contents, which (i) judges byte by byte.
using AreaView = std::vector<std::vector<uint32_t>>;
AreaView ViewOf(const sim::ChipModel &chip) {
  AreaView view;
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  for (size_t i = 0; i < areas.size(); ++i) {
    view.emplace_back(areas[i].words);
    for (uint32_t w = 0; w < areas[i].words; ++w) view.back()[w] = chip.HeldWord(i, w);
  }
  return view;
}

// An area's name as one word of a finding's key ("user ID": "user-ID").
std::string KeyWord(const std::string &name) {
  std::string k = name;
  for (char &ch : k)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '-';
  return k;
}

// A word of an area and the bit of it to change.
struct Place {
  uint32_t word;
  int bit;
};

// The lowest (or highest) bit of an area's words that exists in the cell.
int ExistingBit(const sim::ChipArea &a, bool highest) {
  int bit = -1;
  for (int b = 0; b < a.wordBits && b < 32; ++b)
    if ((a.existing >> b) & 1u) {
      bit = b;
      if (!highest) break;
    }
  return bit;
}

// First, middle and last: `words` (in order), the lowest bit that exists
// at the first two, the highest at the last.
std::vector<Place> ThreePlaces(const sim::ChipArea &a, const std::vector<uint32_t> &words) {
  std::vector<Place> places;
  const int low = ExistingBit(a, false), high = ExistingBit(a, true);
  if (low < 0 || words.empty()) return places;
  for (const auto &[at, bit] : {std::pair{size_t(0), low}, std::pair{words.size() / 2, low},
                                std::pair{words.size() - 1, high}}) {
    if (std::none_of(places.begin(), places.end(), [&](const Place &p) { return p.word == words[at]; }))
      places.push_back({words[at], bit});
  }
  return places;
}

// The first, middle and last word of an area that the blank chip holds
// erased (each walking inward past the chip's own factory words).
std::vector<Place> ErasedPlaces(const sim::ChipArea &a, const std::vector<uint32_t> &fresh) {
  const auto erased = [&](uint32_t w) { return ((fresh[w] ^ a.erased) & a.existing) == 0; };
  std::vector<uint32_t> words;
  for (uint32_t w = 0; w < a.words; ++w)
    if (erased(w)) {
      words.push_back(w);
      break;
    }
  for (uint32_t w = a.words / 2; w < a.words; ++w)
    if (erased(w)) {
      words.push_back(w);
      break;
    }
  for (uint32_t w = a.words; w-- > 0;)
    if (erased(w)) {
      words.push_back(w);
      break;
    }
  if (words.size() == 3 && words[1] > words[2]) words.erase(words.begin() + 1);
  return ThreePlaces(a, words);
}

// The areas a blank check's success speaks of (SuccessClaims): every area
// the chip's erase clears; on a one-time chip (no area an erase clears)
// every area its programming can change.
// An area the part gives the programmer no read of (ChipArea::noRead, the
// model's datasheet says so): no read can judge a changed bit there; the
// README names the area and the family's tests judge the effect a form
// checks instead, where the part gives one.
constexpr const char *kNoRead = "the part gives no read of it (README names it): not judged by a read";

bool BlankCheckClaims(const std::vector<sim::ChipArea> &areas, const sim::ChipArea &a) {
  if (ClaimOf(StepKind::BlankCheck).areas != ClaimedAreas::Erasable || a.readOnly) return false;
  // A calibration is the chip's own: its blank state is the factory's
  // value, which no blank check knows.
  if (a.kind == sim::AreaKind::Calibration) return false;
  const bool oneTime =
      std::none_of(areas.begin(), areas.end(), [](const sim::ChipArea &x) { return x.chipErase && !x.readOnly; });
  return a.chipErase || oneTime;
}

bool Usable(const DeviceForm &form, const std::string &button) {
  if (!form.HasControl(button)) return false;
  const Control c = form.GetControl(button);
  return c.visible && c.enabled;
}

// The auto's step of an operation kind (StepKindOf), or an empty step.
AutoSequence::Step StepOfKind(const DeviceForm &form, StepKind kind) {
  for (const auto &s : form.GetAutoSequence().steps)
    if (form.StepKindOf(s.operation) == kind) return s;
  return {};
}

// The button of an operation kind: the auto's step of that kind where a
// user can click it, else a chip button of the kind ("": none).
std::string ButtonOfKind(const DeviceForm &form, StepKind kind) {
  const AutoSequence::Step s = StepOfKind(form, kind);
  if (!s.operation.empty() && Usable(form, s.operation)) return s.operation;
  for (const std::string &b : ChipButtons(form))
    if (form.StepKindOf(b) == kind) return b;
  return "";
}

// The auto's tick boxes set for a run, put back when the object goes.
class Ticks {
 public:
  explicit Ticks(DeviceForm &form) : form_(form) {}
  Ticks(const Ticks &) = delete;
  Ticks &operator=(const Ticks &) = delete;
  void Set(const std::string &box, bool on) {
    if (box.empty()) return;
    was_.emplace_back(box, form_.Checked(box));
    form_.SetChecked(box, on);
  }
  // Every step of a kind.
  void SetKind(StepKind kind, bool on) {
    for (const auto &s : form_.GetAutoSequence().steps)
      if (form_.StepKindOf(s.operation) == kind) Set(s.checkBox, on);
  }
  ~Ticks() {
    for (auto it = was_.rbegin(); it != was_.rend(); ++it) form_.SetChecked(it->first, it->second);
  }

 private:
  DeviceForm &form_;
  std::vector<std::pair<std::string, bool>> was_;
};

// (m) One bit changed at the first, middle and last place of each area a
// blank check speaks of, on an otherwise blank chip: the blank check fails
// (the button at each place; the auto's blank step, the erase unticked, at
// the last).  An area's first finding ends its places.  A fresh chip is in
// the socket after.
void AreaBitsBlank(SeatedProgram &p, Judge &j, DeviceForm &form, const Row &r) {
  if (!dynamic_cast<sim::McuChip *>(p.Sim()->Chip())) {
    j.Name("(m)", "its model shows no areas of its own (a memory's contents are judged byte by byte by (i))");
    return;
  }
  const std::string blank = ButtonOfKind(form, StepKind::BlankCheck);
  if (blank.empty()) {
    j.Name("(m)", "no blank check: a changed bit not judged against one");
    return;
  }
  j.Ran("(m)");
  const std::vector<sim::ChipArea> areas = p.Sim()->Chip()->AreaList();
  const AreaView fresh = ViewOf(*p.Sim()->Chip());
  const bool autoStep = HasAuto(form) && !StepOfKind(form, StepKind::BlankCheck).operation.empty();
  if (!autoStep) j.Name("(m)", "no blank check in its auto: the button judged alone");
  const std::string autoButton = form.GetAutoSequence().button;
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (!BlankCheckClaims(areas, a)) {
      j.Name("(m)", a.name + ": " +
                        (a.readOnly                                 ? "read-only (no programming changes it)"
                         : a.kind == sim::AreaKind::Calibration ? "a calibration: its blank state is the factory's value"
                                                                    : "the chip's erase leaves it: no blank check speaks of it"));
      continue;
    }
    if (a.noRead) {
      j.Name("(m)", a.name + ": " + kNoRead);
      continue;
    }
    const std::vector<Place> places = ErasedPlaces(a, fresh[i]);
    if (places.empty()) {
      j.Name("(m)", a.name + ": the blank chip holds its own factory words there, none erased: not judged");
      continue;
    }
    bool missed = false;
    for (const Place &at : places) {
      p.Sim()->Chip()->FlipBit(i, at.word, at.bit);
      const std::string what = Format("%s word %u bit %d changed on a blank chip", a.name.c_str(), at.word, at.bit);
      const Outcome o = j.Click(form, blank, what);
      p.Sim()->Chip()->SetHeldWord(i, at.word, fresh[i][at.word]);
      if (o.Bad()) {
        j.Fault("(m)", blank, "misses-" + KeyWord(a.name), what + ": " + Describe(blank, o));
        missed = true;
        break;
      }
    }
    if (missed || !autoStep) continue;
    const Place &at = places.back();
    p.Sim()->Chip()->FlipBit(i, at.word, at.bit);
    const std::string what = Format("%s word %u bit %d changed on a blank chip, the auto's erase unticked",
                                    a.name.c_str(), at.word, at.bit);
    Outcome o;
    {
      Ticks ticks(form);
      ticks.SetKind(StepKind::Erase, false);
      ticks.SetKind(StepKind::BlankCheck, true);
      o = j.Click(form, autoButton, what);
    }
    if (o.Bad()) j.Fault("(m)", autoButton, "blank-step-misses-" + KeyWord(a.name), what + ": " + Describe(autoButton, o));
    p.Sim()->RemoveChip();
    p.Sim()->InsertChip(MakeSimulatedChip(r.line.name));
  }
}

// (m) After the auto on a blank chip (`before` and `after` the view of
// that chip around it; the socket's chip is one the auto left so): one bit
// changed at the first, middle and last word the auto changed of each area
// fails the verify (a verify speaks of every area the form writes).  The
// code of an MCU is (i)'s, byte by byte (`codeJudged`).  `lastOnly`: the
// last word alone (a row other than the class's line, whose verify differs
// from the line's by the areas' sizes).
void AreaBitsVerify(SeatedProgram &p, Judge &j, DeviceForm &form, const AreaView &before, const AreaView &after,
                    bool codeJudged, bool lastOnly = false) {
  sim::ChipModel *chip = p.Sim()->Chip();
  if (!dynamic_cast<sim::McuChip *>(chip) || before.size() != after.size()) return;
  const std::string verify = ButtonOfKind(form, StepKind::Verify);
  if (verify.empty() || ClaimOf(StepKind::Verify).areas != ClaimedAreas::FormWrites) {
    j.Name("(m)", "no verify: a changed bit after the auto not judged against one");
    return;
  }
  j.Ran("(m)");
  const std::vector<sim::ChipArea> areas = chip->AreaList();
  std::string unchanged;
  for (size_t i = 0; i < areas.size() && i < after.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    std::vector<uint32_t> changed;
    for (uint32_t w = 0; w < a.words && w < before[i].size() && w < after[i].size(); ++w)
      if ((before[i][w] ^ after[i][w]) & a.existing) changed.push_back(w);
    if (changed.empty() || a.readOnly) {
      if (!a.readOnly) unchanged += (unchanged.empty() ? "" : ", ") + a.name;
      continue;
    }
    if (a.kind == sim::AreaKind::Code && codeJudged) continue;
    if (a.noRead) {
      j.Name("(m)", a.name + ": " + kNoRead);
      continue;
    }
    std::vector<Place> places = ThreePlaces(a, changed);
    if (lastOnly && places.size() > 1) places.erase(places.begin(), places.end() - 1);
    // A fuse, lock, configuration or ID word also at its highest bit: the
    // places above change each word at one bit, and a one-word area there
    // only at its lowest, which left a written bit no box shows (a fuse
    // byte's top bit, a configuration word's code protection) unjudged.
    if (!lastOnly && (a.kind == sim::AreaKind::Fuses || a.kind == sim::AreaKind::Lock ||
                      a.kind == sim::AreaKind::Config || a.kind == sim::AreaKind::Id)) {
      const int high = ExistingBit(a, true);
      for (size_t k = 0, n = places.size(); k < n; ++k)
        if (places[k].bit != high) places.push_back({places[k].word, high});
    }
    for (const Place &at : places) {
      const uint32_t held = chip->HeldWord(i, at.word);
      chip->FlipBit(i, at.word, at.bit);
      const std::string what = Format("%s word %u bit %d changed after the auto", a.name.c_str(), at.word, at.bit);
      const Outcome o = j.Click(form, verify, what);
      chip->SetHeldWord(i, at.word, held);
      if (o.Bad()) {
        j.Fault("(m)", verify, "misses-" + KeyWord(a.name), what + ": " + Describe(verify, o));
        break;
      }
    }
  }
  if (!unchanged.empty()) j.Name("(m)", unchanged + ": the auto left it as it was (the form does not write it): no verify speaks of it");
}

// What button `b` changes of the chip in the socket (`on` says what chip):
// the area view before and after it; false, named under `sweep` with
// `unjudged`, when it fails there.
bool Learn(SeatedProgram &p, Judge &j, DeviceForm &form, const std::string &b, const std::string &on,
           const std::string &sweep, const std::string &unjudged, AreaView &before, AreaView &after) {
  before = ViewOf(*p.Sim()->Chip());
  const Outcome learnt = j.Click(form, b, on);
  if (!learnt.Success() || !p.Sim()->Chip()) {
    j.Name(sweep, b + " fails on " + on + " (" + Describe(b, learnt) + "): " + unjudged);
    return false;
  }
  after = ViewOf(*p.Sim()->Chip());
  return true;
}

// (o) The configuration, fuse, ID, lock and security writes on a chip that
// cannot take the word.  Each button of that kind (StepKindOf) first runs
// on a blank chip: the words it changed (of the configuration, fuse, lock
// and ID areas) are what it asks.  Then on a blank chip again
//   - with one changed bit of the first such word stuck at its blank level
//     (a cell that does not take): the button fails, and then so does the
//     auto with the step ticked;
//   - with one bit the asked word leaves blank already programmed (on cells
//     whose bits go one way only): the button fails (the auto with bits
//     already programmed is (i)'s).
void WordsNotTaken(SeatedProgram &p, Judge &j, const Row &r) {
  DeviceForm *form = p.Select(r);
  if (!form || !dynamic_cast<sim::McuChip *>(p.Sim()->Chip())) return;
  std::vector<std::string> writes;
  for (const std::string &b : ChipButtons(*form))
    if (form->StepKindOf(b) == StepKind::ConfigWrite || form->StepKindOf(b) == StepKind::LockWrite) writes.push_back(b);
  if (writes.empty()) {
    j.Name("(o)", "no configuration, fuse, ID, lock or security write among its buttons");
    return;
  }
  const auto words = [](sim::AreaKind k) {
    return k == sim::AreaKind::Config || k == sim::AreaKind::Fuses || k == sim::AreaKind::Lock || k == sim::AreaKind::Id;
  };
  const std::string autoButton = form->GetAutoSequence().button;
  for (const std::string &b : writes) {
    // Selected twice, as fresh() below selects after this: a form that
    // takes a box from the buffer at its set-up (the PIC forms' ID, the
    // buffer's checksum) then asks the same word in the learning run as in
    // the runs it is judged by, not the previous class's.
    p.Select(r);
    form = p.Select(r);
    UntickLocks(*form);
    sim::ChipModel *chip = p.Sim()->Chip();
    const std::vector<sim::ChipArea> areas = chip->AreaList();
    AreaView before, after;
    if (!Learn(p, j, *form, b, "a blank chip", "(o)", b + ": a word not taken not judged", before, after)) continue;
    // The first changed word, its first changed bit; the first word with a
    // bit the write leaves blank on cells whose bits go one way.
    struct Bit {
      size_t area = SIZE_MAX;
      uint32_t word = 0, mask = 0;
    } stuck, preset;
    std::string unread;  // areas it changed that the part gives no read of
    for (size_t i = 0; i < areas.size() && i < after.size(); ++i) {
      const sim::ChipArea &a = areas[i];
      if (!words(a.kind) || a.readOnly) continue;
      for (uint32_t w = 0; w < a.words; ++w) {
        const uint32_t changed = (before[i][w] ^ after[i][w]) & a.existing;
        if (!changed) continue;
        if (a.noRead) {
          if (unread.find(a.name) == std::string::npos) unread += (unread.empty() ? "" : ", ") + a.name;
          continue;
        }
        if (stuck.area == SIZE_MAX) stuck = {i, w, changed & (~changed + 1)};
        const uint32_t blankBits = ~(after[i][w] ^ a.erased) & a.existing;
        const auto *mcu = dynamic_cast<sim::McuChip *>(p.Sim()->Chip());
        const sim::MemoryArea *ma = mcu ? mcu->Area(a.kind) : nullptr;
        if (preset.area == SIZE_MAX && blankBits && ma && ma->rule != sim::WriteRule::Overwrite)
          preset = {i, w, blankBits & (~blankBits + 1)};
      }
    }
    if (!unread.empty()) j.Name("(o)", b + ": " + unread + ": " + kNoRead);
    if (stuck.area == SIZE_MAX) {
      if (!unread.empty()) continue;
      j.Name("(o)", b + ": changes no configuration, fuse, lock or ID word of a blank chip: a word not taken not judged");
      continue;
    }
    j.Ran("(o)");
    bool isStep = false;
    std::string stepBox;  // its tick box in the auto
    for (const auto &s : form->GetAutoSequence().steps)
      if (s.operation == b) {
        isStep = true;
        stepBox = s.checkBox;
      }
    const auto fresh = [&] {
      form = p.Select(r);
      UntickLocks(*form);
      return dynamic_cast<sim::McuChip *>(p.Sim()->Chip());
    };
    const std::string where = Format("%s word %u bits %x", areas[stuck.area].name.c_str(), stuck.word, stuck.mask);
    // The word as the chip holds it, and whether it is other than asked (a
    // step that erases first takes bits already programmed back).
    const auto held = [&](const Bit &at) { return p.Sim()->Chip() ? p.Sim()->Chip()->HeldWord(at.area, at.word) : 0; };
    const auto differs = [&](const Bit &at) {
      return ((held(at) ^ after[at.area][at.word]) & areas[at.area].existing) != 0;
    };
    for (const bool viaAuto : {false, true}) {
      if (viaAuto && (!isStep || !HasAuto(*form))) {
        j.Name("(o)", b + ": not a step of an auto: judged alone");
        break;
      }
      sim::McuChip *mcu = fresh();
      if (!mcu) break;
      mcu->StickBits(stuck.area, stuck.word, stuck.mask);
      const std::string what = where + " do not take";
      Outcome o;
      if (viaAuto) {
        Ticks ticks(*form);
        ticks.Set(stepBox, true);
        o = j.Click(*form, autoButton, what);
      } else {
        o = j.Click(*form, b, what);
      }
      if (o.Bad() && differs(stuck)) {
        j.Fault("(o)", viaAuto ? autoButton : b, viaAuto ? "cell-not-taken-in-" + b + "-ok" : "cell-not-taken-ok",
                what + Format(" (holds %x, asked %x): ", held(stuck), after[stuck.area][stuck.word]) +
                    Describe(viaAuto ? autoButton : b, o));
        // The button's own finding: its step in the auto runs the same
        // read-back (judged once the button fails).
        if (!viaAuto) break;
      }
    }
    if (preset.area == SIZE_MAX) {
      j.Name("(o)", b + ": its words program every bit, or overwrite: bits already programmed not judged");
      continue;
    }
    if (sim::McuChip *mcu = fresh()) {
      mcu->FlipBit(preset.area, preset.word, std::countr_zero(preset.mask));
      const std::string what =
          Format("%s word %u bits %x already programmed", areas[preset.area].name.c_str(), preset.word, preset.mask);
      const Outcome o = j.Click(*form, b, what);
      if (o.Bad() && differs(preset))
        j.Fault("(o)", b, "bits-programmed-ok",
                what + Format(" (holds %x, asked %x): ", held(preset), after[preset.area][preset.word]) + Describe(b, o));
    }
  }
}

// The erase choice of a form: a radio group whose caption names the erase
// ("擦除方式", "Erase Mode"), or "" when it offers none.
std::string EraseChoice(const DeviceForm &form) {
  for (const std::string &name : form.ControlNames()) {
    const Control c = form.GetControl(name);
    if (c.kind == ControlKind::RadioGroup && c.visible && c.enabled && c.items.size() > 1 &&
        (c.caption == "擦除方式" || c.caption.rfind("Erase", 0) == 0))
      return name;
  }
  return "";
}

// (s) Each erase the form offers (every erase button, with every item of its
// erase choice) on a chip with one cell that does not erase.  On a chip
// whose code, data EEPROM, ID and boot words are all programmed the erase
// first shows what it clears (the words it took back to their erased
// value: its claim); then, one area at a time, one programmed cell of those
// that does not erase, at the first, middle or last of the cleared words
// (dealt in turn): the erase fails, and so does the auto with the erase its
// only ticked step (at the first area's cell).  The configuration, fuse and
// lock words stay blank (their bits change how the chip enters and reads).
void EraseNotTaken(SeatedProgram &p, Judge &j, const Row &r) {
  DeviceForm *form = p.Select(r);
  if (!form || !dynamic_cast<sim::McuChip *>(p.Sim()->Chip())) {
    j.Name("(s)", "its model shows no areas of its own: a cell that does not erase not judged");
    return;
  }
  std::vector<std::string> erases;
  for (const std::string &b : ChipButtons(*form))
    if (form->StepKindOf(b) == StepKind::Erase) erases.push_back(b);
  if (erases.empty()) {
    j.Name("(s)", "no erase among its buttons");
    return;
  }
  const std::string choice = EraseChoice(*form);
  const int items = choice.empty() ? 1 : int(form->GetControl(choice).items.size());
  const int chosen = choice.empty() ? -1 : form->ItemIndex(choice);
  const std::string autoButton = form->GetAutoSequence().button;
  const auto judged = [](sim::AreaKind k) {
    return k == sim::AreaKind::Code || k == sim::AreaKind::DataEeprom || k == sim::AreaKind::Id ||
           k == sim::AreaKind::Boot;
  };
  // A chip with every judged word programmed (its lowest existing bit the
  // other way).
  const auto programmed = [&]() -> sim::McuChip * {
    form = p.Select(r);
    auto *mcu = dynamic_cast<sim::McuChip *>(p.Sim()->Chip());
    if (!mcu) return nullptr;
    const std::vector<sim::ChipArea> areas = mcu->AreaList();
    for (size_t i = 0; i < areas.size(); ++i) {
      const sim::ChipArea &a = areas[i];
      const int bit = ExistingBit(a, false);
      if (!judged(a.kind) || a.readOnly || a.noRead || bit < 0) continue;
      for (uint32_t w = 0; w < a.words; ++w) mcu->SetHeldWord(i, w, (a.erased ^ (1u << bit)) & sim::WordMaskOf(a.wordBits));
    }
    return mcu;
  };
  size_t turn = std::hash<std::string>{}(r.formClass);
  for (const std::string &b : erases) {
    for (int item = 0; item < items; ++item) {
      const std::string mode = b + (choice.empty() ? "" : "-mode" + std::to_string(item + 1));
      const auto select = [&] {
        if (choice.empty()) return;
        form->SetItemIndex(choice, item);
        form->Changed(choice);
      };
      sim::McuChip *mcu = programmed();
      if (!mcu) return;
      select();
      const std::vector<sim::ChipArea> areas = mcu->AreaList();
      AreaView before, after;
      if (!Learn(p, j, *form, b, "a programmed chip", "(s)", mode + ": not judged", before, after)) continue;
      bool autoDone = false;
      std::string cleared;
      for (size_t i = 0; i < areas.size(); ++i) {
        const sim::ChipArea &a = areas[i];
        if (!judged(a.kind) || a.readOnly || a.noRead) continue;
        std::vector<uint32_t> words;
        for (uint32_t w = 0; w < a.words; ++w)
          if (((before[i][w] ^ after[i][w]) & a.existing) && ((after[i][w] ^ a.erased) & a.existing) == 0)
            words.push_back(w);
        if (words.empty()) continue;
        cleared += (cleared.empty() ? "" : ", ") + a.name;
        j.Ran("(s)");
        const std::vector<Place> places = ThreePlaces(a, words);
        const Place at = places[turn++ % places.size()];
        for (const bool viaAuto : {false, true}) {
          if (viaAuto && (autoDone || !HasAuto(*form) || StepOfKind(*form, StepKind::Erase).checkBox.empty())) break;
          mcu = programmed();
          if (!mcu) return;
          select();
          // The stuck bit held at its programmed level: the chip programs
          // only each word's lowest bit, and a bit stuck erased would erase.
          const uint32_t stuck = 1u << at.bit;
          mcu->SetHeldWord(i, at.word, (mcu->HeldWord(i, at.word) & ~stuck) | (~a.erased & stuck));
          mcu->StickBits(i, at.word, stuck);
          const std::string what = Format("%s word %u bit %d does not erase (%s)", a.name.c_str(), at.word, at.bit,
                                          mode.c_str());
          Outcome o;
          if (viaAuto) {
            autoDone = true;
            Ticks ticks(*form);
            for (const auto &s : form->GetAutoSequence().steps) ticks.Set(s.checkBox, form->StepKindOf(s.operation) == StepKind::Erase);
            o = j.Click(*form, autoButton, what + ", the erase the auto's only step");
          } else {
            o = j.Click(*form, b, what);
          }
          if (o.Bad())
            j.Fault("(s)", viaAuto ? autoButton : b,
                    (viaAuto ? "erase-only-" : "") + std::string("misses-") + KeyWord(a.name) +
                        (choice.empty() ? "" : "-mode" + std::to_string(item + 1)),
                    what + ": " + Describe(viaAuto ? autoButton : b, o));
        }
      }
      j.Name("(s)", mode + ": clears " + (cleared.empty() ? std::string("none of the code, data EEPROM, ID and boot words") : cleared));
    }
  }
  if (!choice.empty()) {
    form->SetItemIndex(choice, chosen);
    form->Changed(choice);
  }
}

// The steps of one click as they start and end (DeviceForm::SetStepHook):
// a button's own step, or the steps the auto runs, counted from 0; `onStep`
// runs as each starts and as its own work ends (before the frame's checks
// after it).
class StepCount {
 public:
  explicit StepCount(bool autoRun, std::function<void(int step, bool end)> onStep = nullptr)
      : onStep_(std::move(onStep)) {
    const int depth = autoRun ? 2 : 1;
    DeviceForm::SetStepHook([this, depth](int d, bool end) {
      if (d != depth) return;
      if (!end) ++step;
      inStep = !end;
      if (onStep_) onStep_(step, end);
    });
  }
  ~StepCount() { DeviceForm::SetStepHook(nullptr); }
  StepCount(const StepCount &) = delete;
  StepCount &operator=(const StepCount &) = delete;
  int step = -1;        // the step running now, or the last one
  bool inStep = false;  // in the step's own work (not the frame's checks after it)

 private:
  std::function<void(int, bool)> onStep_;
};

// Every area of the chip as it holds it: its contents, and the words of
// each area of its own view (an MCU's cells; a PLD's rows).
struct HeldAreas {
  std::vector<uint8_t> contents;
  std::vector<std::vector<uint32_t>> words;
  bool operator==(const HeldAreas &o) const { return contents == o.contents && words == o.words; }
};
HeldAreas HeldBy(sim::ChipModel &chip) {
  HeldAreas h{chip.Contents(), {}};
  if (auto *mcu = dynamic_cast<sim::McuChip *>(&chip)) {
    for (int k = 0; k <= int(sim::AreaKind::Boot); ++k)
      if (mcu->Area(sim::AreaKind(k))) h.words.push_back(mcu->Cells(sim::AreaKind(k)));
    return h;
  }
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  // The default view is Contents() itself; a model's own view reads word by
  // word (kept to small areas: the default HeldWord copies the contents).
  if (areas.size() == 1 && areas[0].name == "memory") return h;
  for (size_t a = 0; a < areas.size(); ++a) {
    if (uint64_t(areas[a].words) * (h.contents.size() + 1) > 50'000'000) continue;
    std::vector<uint32_t> w(areas[a].words);
    for (uint32_t i = 0; i < areas[a].words; ++i) w[i] = chip.HeldWord(a, i);
    h.words.push_back(std::move(w));
  }
  return h;
}

// The auto on a good blank chip for (r) and (n): its steps, what it
// leaves, how long its first step took.
struct GoodRun {
  bool ran = false;
  Outcome outcome;
  int steps = 0;
  std::clock_t firstStep = 0;
  HeldAreas held;
};

// The writes (t) judges: each chip button that writes, and the auto where
// its write step has a tick box.
std::vector<std::string> WriteButtons(DeviceForm &form) {
  std::vector<std::string> writes;
  for (const std::string &b : ChipButtons(form))
    if (form.StepKindOf(b) == StepKind::Write) writes.push_back(b);
  if (HasAuto(form) && !StepOfKind(form, StepKind::Write).checkBox.empty()) writes.push_back(form.GetAutoSequence().button);
  return writes;
}

// Clicks a write of (t): the button alone, or the auto with only its write
// steps ticked.
Outcome ClickWriteOnly(Judge &j, DeviceForm &form, const std::string &b, const std::string &what) {
  if (b != form.GetAutoSequence().button) return j.Click(form, b, what);
  Ticks ticks(form);
  for (const auto &s : form.GetAutoSequence().steps) ticks.Set(s.checkBox, form.StepKindOf(s.operation) == StepKind::Write);
  return j.Click(form, b, what + ", the write the auto's only step");
}

// (t) The protection a memory's model keeps, set as the part's own protect
// leaves it (a sector or block protected with high voltage or a lock
// command, the block protect bits of a status register, a protect
// register, the software data protection) over the chip's first bytes,
// where the sweeps' image and its write go.  Returns what it set, or ""
// with the reason none is set in `why`.
std::string ProtectFirstBytes(sim::ChipModel &chip, std::string &why) {
  const auto areaNamed = [&](const char *name) {
    const std::vector<sim::ChipArea> areas = chip.AreaList();
    for (size_t a = 0; a < areas.size(); ++a)
      if (areas[a].name == name) return int(a);
    return -1;
  };
  if (auto *f = dynamic_cast<sim::JedecFlash *>(&chip)) {
    if (areaNamed("sector protection") >= 0) {
      f->SetSectorProtected(f->SectorOf(0), true);
      return Format("sector %d (at 0) protected", f->SectorOf(0));
    }
    const sim::JedecFlashSpec *spec = sim::FindJedecFlashPart(f->Name());
    if (areaNamed("boot block protection") >= 0 && spec && spec->bootStart == 0) {
      f->SetBootProtected(true);
      return "the boot block (at 0) protected";
    }
    why = spec && spec->bootSize ? "its only protectable block, the boot block, lies past the write's bytes"
                                 : "its model keeps no protection (the part protects by software commands or not at all)";
    return "";
  }
  if (auto *f = dynamic_cast<sim::AmdFlash *>(&chip)) {
    f->SetSectorProtected(f->SectorOf(0), true);
    return Format("sector %d (at 0) protected", f->SectorOf(0));
  }
  if (auto *f = dynamic_cast<sim::MxPageFlash *>(&chip)) {
    f->SetSectorProtected(0, true);
    return "sector 0 protected";
  }
  if (auto *f = dynamic_cast<sim::IntelFlash *>(&chip)) {
    using Locking = sim::IntelFlashSpec::Locking;
    Locking locking = Locking::None;
    for (const auto &part : sim::IntelFlashParts())
      if (f->Name() == part.name) locking = part.locking;
    if (locking == Locking::NonVolatile) {
      f->SetBlockLocked(f->BlockOf(0), true);
      return Format("block %d's lock bit (at 0) set", f->BlockOf(0));
    }
    why = locking == Locking::PowerUpLocked ? "its blocks power up locked: every write meets them so"
          : locking == Locking::WpPin        ? "its WP# lead locks its blocks: the socket's level, no state of the chip"
                                             : "its model keeps no protection in this mode";
    return "";
  }
  if (auto *f = dynamic_cast<sim::Spi25 *>(&chip)) {
    const int status = areaNamed("status");
    if (status < 0) {
      why = "its block protect bits are set at every power-up: every write meets them so";
      return "";
    }
    // Every block: BP1..BP0 of an EEPROM (and the X5045's block lock),
    // BP2..BP0 of a flash (the X5045's bit 4 is its watchdog's).
    const uint32_t bits = dynamic_cast<sim::X5045 *>(&chip) ? 0x0C : 0x1C;
    f->SetHeldWord(size_t(status), 0, f->HeldWord(size_t(status), 0) | bits);
    return Format("the status's block protect bits (%02x) set: every block protected", f->HeldWord(size_t(status), 0));
  }
  if (auto *f = dynamic_cast<sim::Microwire93 *>(&chip)) {
    if (f->Name().rfind("93S", 0) != 0) {
      why = "its model keeps no protection (a 93C part)";
      return "";
    }
    f->protectRegister = 0x00FE;  // from address 0, protection on
    return "the protect register at 0 with protection on";
  }
  if (auto *f = dynamic_cast<sim::Eeprom28 *>(&chip)) {
    if (areaNamed("software data protection") < 0) {
      why = "its model keeps no protection (the part has no software data protection)";
      return "";
    }
    f->SetProtected(true);
    return "the software data protection on";
  }
  if (dynamic_cast<sim::Flash28FBlock *>(&chip))
    why = "its boot block is locked unless the socket puts VHH on RP# or OE#: the socket's level, no state of the chip";
  else if (dynamic_cast<sim::Sst28sf *>(&chip))
    why = "its software data protection is on at every power-up: every write meets it so";
  else if (dynamic_cast<sim::SstFirmwareHub *>(&chip))
    why = "its block locks answer only the in-system interface, not the programmer's parallel mode";
  else
    why = "its model keeps no sector or block protection";
  return "";
}

// (t) A memory with a sector or block protected where the write goes, on
// one row: each write of the image, alone and as the auto's only ticked
// step, fails, or has lifted the protection as the part lets it and the
// chip holds the image; no chip is counted that does not hold it.
void WriteProtectedRow(SeatedProgram &p, Judge &j, const Row &row) {
  ErrorFlag = 0;
  DeviceForm *form = p.Select(row);
  if (!form || ErrorFlag != 0 || !p.Sim()->Chip() || p.image.empty()) {
    j.Name("(t)", row.line.name + ": the set-up refused or no chip image: a protected sector not judged");
    return;
  }
  std::string why;
  if (ProtectFirstBytes(*p.Sim()->Chip(), why).empty()) {
    j.Name("(t)", row.line.name + ": a protected sector not judged: " + why);
    return;
  }
  // The writes of the image: where there is an auto, its write steps'
  // buttons (another write button, of a register, claims other words).
  std::vector<std::string> writes;
  std::set<std::string> ofSteps{form->GetAutoSequence().button};
  for (const auto &st : form->GetAutoSequence().steps) ofSteps.insert(st.operation);
  for (const std::string &b : WriteButtons(*form))
    if (!HasAuto(*form) || ofSteps.count(b)) writes.push_back(b);
  if (writes.empty()) {
    j.Name("(t)", row.line.name + ": no write button and no auto write step: a protected sector not judged");
    return;
  }
  j.Ran("(t)");
  for (const std::string &b : writes) {
    form = p.Select(row);
    if (!form || !p.Sim()->Chip()) return;
    const std::string what = row.line.name + " with " + ProtectFirstBytes(*p.Sim()->Chip(), why);
    const Outcome o = ClickWriteOnly(j, *form, b, what);
    const bool held = Holds(p);
    if ((o.Success() || o.counted) && !held)
      j.Fault("(t)", b, b == form->GetAutoSequence().button ? "write-only-protected-ok" : "protected-ok",
              what + ": " + Describe(b, o) + ", the chip without the image");
    else if (o.Success())
      j.Name("(t)", b + ": " + what + ": the write lifted the protection (as the part allows) and the chip holds the image");
    else
      j.Name("(t)", b + ": " + what + ": fails (\"" + o.message + "\")");
  }
}

// (t) The protected sector on every row of a memory's class (the smallest
// line of each variant its model's list offers), the class's own row first:
// the rows' parts differ in the protection their models keep.
void WriteProtected(SeatedProgram &p, Judge &j, const Row &r) {
  const int model = p.Sim()->Model();
  std::map<std::string, std::vector<DeviceLine>> classes = test::LinesByFormClass(model);
  std::map<int, std::vector<DeviceLine>> variants;
  for (const DeviceLine &l : classes[r.formClass])
    if (!SelectionSkipsLine(l.params, model)) variants[ParseDeviceParams(l.params).variant].push_back(l);
  std::vector<Row> rows{r};
  const int own = ParseDeviceParams(r.line.params).variant;
  for (const auto &[variant, ls] : variants)
    if (variant != own)
      if (const auto smallest = test::SmallestSeatedLine(ls)) rows.push_back(Row{r.formClass, smallest->first, smallest->second});
  for (const Row &row : rows) WriteProtectedRow(p, j, row);
  p.Select(r);
}

// (t) Each write on a chip locked against programming (the lock bits its
// model's code area names as refusing programming, programmed on a blank
// chip): the write fails, alone and as the auto's only ticked step.  (A
// memory: a protected sector, WriteProtected.)
void WriteLocked(SeatedProgram &p, Judge &j, const Row &r) {
  DeviceForm *form = p.Select(r);
  auto *mcu = form ? dynamic_cast<sim::McuChip *>(p.Sim()->Chip()) : nullptr;
  if (!mcu) {
    WriteProtected(p, j, r);
    return;
  }
  const sim::MemoryArea *code = mcu->Area(sim::AreaKind::Code);
  if (!code || !code->writeLock.mask || !mcu->Area(code->writeLock.area) ||
      code->writeLock.word >= mcu->Cells(code->writeLock.area).size()) {
    j.Name("(t)", "its model's code has no lock against programming");
    return;
  }
  const sim::LockRef lock = code->writeLock;
  const std::string autoButton = form->GetAutoSequence().button;
  j.Ran("(t)");
  for (const std::string &b : WriteButtons(*form)) {
    form = p.Select(r);
    mcu = dynamic_cast<sim::McuChip *>(p.Sim()->Chip());
    if (!mcu) return;
    mcu->Cells(lock.area)[lock.word] &= ~lock.mask;
    const std::string what = Format("a chip locked against programming (%s word %u bits %x programmed)",
                                    KindName(lock.area), lock.word, lock.mask);
    const Outcome o = ClickWriteOnly(j, *form, b, what);
    if (o.Bad()) j.Fault("(t)", b, b == autoButton ? "write-only-locked-ok" : "locked-ok", what + ": " + Describe(b, o));
  }
}

// (u) Each write and verify button of the auto's steps (every one where
// there is no auto) alone on a blank chip, and the auto with
// each of its write, verify and other steps the only one ticked (its erase,
// blank check, configuration and lock steps alone are (s)'s, (m)'s and
// (o)'s): a success holds what it claims (a write changed the chip, and the
// code it changed holds the image; a verify of a blank chip against the
// image fails), and a chip counted had a chip step run for it.
void SingleSteps(SeatedProgram &p, Judge &j, const Row &r) {
  DeviceForm *form = p.Select(r);
  if (!form || !p.Sim()->Chip() || p.image.empty()) {
    j.Name("(u)", "no chip image: single steps not judged");
    return;
  }
  j.Ran("(u)");
  const std::vector<uint8_t> blank = p.Sim()->Chip()->Contents();
  const HeldAreas fresh = HeldBy(*p.Sim()->Chip());
  const bool imageBlank = blank.size() >= p.image.size() && std::equal(p.image.begin(), p.image.end(), blank.begin());
  const auto judge = [&](const std::string &button, StepKind kind, const Outcome &o, int steps, const std::string &what) {
    if (!o.Success() || !p.Sim()->Chip()) return;
    if (kind == StepKind::Write && HeldBy(*p.Sim()->Chip()) == fresh)
      j.Fault("(u)", button, what + "write-ok-chip-unchanged", Describe(button, o) + ", the chip as blank as before");
    else if (kind == StepKind::Write && p.Sim()->Chip()->Contents() != blank && !Holds(p))
      j.Fault("(u)", button, what + "write-ok-not-held", Describe(button, o) + ", the code without the image");
    if (kind == StepKind::Verify && !imageBlank)
      j.Fault("(u)", button, what + "verify-ok-blank-chip", Describe(button, o) + " on a blank chip");
    if (o.counted && steps == 0) j.Fault("(u)", button, what + "counted-no-step", Describe(button, o));
  };
  const auto judged = [](StepKind k) { return k == StepKind::Write || k == StepKind::Verify || k == StepKind::Other || k == StepKind::Read; };
  // The buttons of the auto's write and verify steps (another write button,
  // of a protection or a register, claims other words).
  std::set<std::string> ofSteps;
  for (const auto &st : form->GetAutoSequence().steps) ofSteps.insert(st.operation);
  for (const std::string &b : ChipButtons(*form)) {
    const StepKind kind = form->StepKindOf(b);
    if ((kind != StepKind::Write && kind != StepKind::Verify) || (HasAuto(*form) && !ofSteps.count(b))) continue;
    form = p.Select(r);
    UntickLocks(*form);
    const Outcome o = j.Click(*form, b, "a blank chip, the button alone");
    judge(b, kind, o, 1, "");
  }
  if (!HasAuto(*form)) return;
  const std::string autoButton = form->GetAutoSequence().button;
  const std::vector<AutoSequence::Step> steps = form->GetAutoSequence().steps;
  for (size_t k = 0; k < steps.size(); ++k) {
    const StepKind kind = form->StepKindOf(steps[k].operation);
    if (steps[k].checkBox.empty() || !judged(kind) || !form->HasControl(steps[k].checkBox) ||
        !form->GetControl(steps[k].checkBox).visible)
      continue;
    form = p.Select(r);
    Ticks ticks(*form);
    for (size_t i = 0; i < steps.size(); ++i) ticks.Set(steps[i].checkBox, i == k);
    StepCount count(true);
    const Outcome o = j.Click(*form, autoButton, "a blank chip, only " + steps[k].checkBox + " ticked");
    judge(autoButton, kind, o, count.step + 1, steps[k].checkBox + "-only-");
  }
}

// (u) What of a form its edition can change that the single steps meet:
// its framed buttons (shown, usable, what their caption or tick box makes
// them, the window they take), the auto's steps (tick box, operation, shown
// and ticked, whether a failure ends the pass, whether the row has them),
// whether the auto repeats for mass production and when it waits, its
// other boxes and choices (shown, usable, ticked, how many items, which
// chosen, an edit's text), the range and contact mask it declares, and the
// design and socket its set-up leaves.  The captions' words aside (each
// edition its own language): what they name is the buttons' kinds.
std::vector<std::string> FormShape(SeatedProgram &p, DeviceForm &form) {
  std::vector<std::string> shape;
  const AutoSequence &a = form.GetAutoSequence();
  for (const std::string &b : form.OperationButtons()) {
    const Control c = form.GetControl(b);
    const OperationKind k = form.KindOf(b);
    shape.push_back(Format("button %s shown %d usable %d kind %s drives %d window %d", b.c_str(), c.visible, c.enabled,
                           StepKindName(form.StepKindOf(b)), k.drivesChip, int(k.window)));
  }
  for (const AutoSequence::Step &st : a.steps) {
    const bool box = !st.checkBox.empty() && form.HasControl(st.checkBox);
    shape.push_back(Format("step %s of %s shown %d ticked %d ends-pass %d applies %d", st.checkBox.c_str(),
                           st.operation.c_str(), box && form.GetControl(st.checkBox).visible,
                           box && form.Checked(st.checkBox), st.errorTest, !st.applies || st.applies()));
  }
  shape.push_back(Format("auto %s repeats %d waits %d refuses-without-window %d program-box %s", a.button.c_str(),
                         a.repeatForMassProduction, int(a.massWait), a.refuseWithoutHexWindow,
                         a.programCheckBox.c_str()));
  for (const std::string &name : form.ControlNames()) {
    const Control c = form.GetControl(name);
    if (c.kind != ControlKind::CheckBox && c.kind != ControlKind::RadioGroup && c.kind != ControlKind::Edit &&
        c.kind != ControlKind::ComboBox && c.kind != ControlKind::ListBox)
      continue;
    shape.push_back(Format("control %s kind %d shown %d usable %d ticked %d items %zu chosen %d text %s", name.c_str(),
                           int(c.kind), c.visible, c.enabled, c.checked, c.items.size(), c.itemIndex,
                           c.kind == ControlKind::Edit ? c.text.c_str() : ""));
  }
  const RangeBoxes &range = form.DeclaredRange();
  shape.push_back("range " + range.bufferStart + " " + range.chipStart + " " + range.lengthOrEnd + " " +
                  std::to_string(range.lengthIsEnd) + std::to_string(range.lengthIsLast));
  shape.push_back(Format("contact mask %llx", static_cast<unsigned long long>(form.ContactCheckMask())));
  const sim::SocketState &socket = p.Sim()->Socket();
  shape.push_back(Format("design %s vcc %d vpp %d driven %llx high %llx", p.Sim()->LoadedDesign().c_str(),
                         socket.vccMv, socket.vppMv, static_cast<unsigned long long>(socket.driven),
                         static_cast<unsigned long long>(socket.high)));
  return shape;
}

// (u) Whether the row's form differs between the editions in what
// FormShape compares (both set up, the running edition's last), and where
// first.
bool EditionsDiffer(SeatedProgram &p, const Row &r, bool english, std::string &where) {
  std::vector<std::string> shapes[2];
  for (const bool other : {true, false}) {
    FormRegistry::Instance().Reset();
    SetEdition(english != other ? Edition::English : Edition::Chinese);
    DeviceForm *form = p.SetUp(r);
    if (form) shapes[other] = FormShape(p, *form);
  }
  const auto [mine, theirs] = std::mismatch(shapes[0].begin(), shapes[0].end(), shapes[1].begin(), shapes[1].end());
  if (mine == shapes[0].end() && theirs == shapes[1].end()) return false;
  where = (mine == shapes[0].end() ? "-" : *mine) + " / " + (theirs == shapes[1].end() ? "-" : *theirs);
  return true;
}

// (q) Mass production with the serial and the date stamps placed where a
// user may put them: the serial at the device's first byte with the date
// just past the loaded file's end, two chips (the hand swapping them at the
// waits); then the serial at the device's last byte with the date ending
// just before it, one chip (a write to the device's end is the dear one).
// Every chip the run counts holds at the stamps' bytes what the buffer held
// when it was programmed, or the run is refused before the first chip
// (nothing counted, the chip in the socket unchanged) with its reason.
// `rowsEnds`: a row other than the class's line, the placements at the
// row's own ends alone (the first byte and the file's end are those of the
// class's line on every row: the same image).
void StampsHeld(SeatedProgram &p, Judge &j, const Row &r, bool rowsEnds = false) {
  DeviceForm *form = p.Select(r);
  if (!form || !p.Sim()->Chip()) return;
  const std::vector<uint8_t> blank = p.Sim()->Chip()->Contents();
  const size_t size = blank.size(), n = p.image.size();
  if (size < 2 * size_t(kDateStampLength) + 2) {
    j.Name("(q)", Format("a device of %zu bytes holds no two stamps apart: not judged", size));
    return;
  }
  struct Placement {
    const char *what, *key;
    size_t serialAt;
    int serialBytes;
    size_t dateAt;
  };
  if (!std::equal(p.image.begin(), p.image.end(), DataBuffer)) {
    j.Name("(q)", "the buffer is not laid out as the chip's contents (a file with a header): stamps not judged");
    return;
  }
  if (size < n + kDateStampLength) {
    j.Name("(q)", "the loaded file fills the device but a date's length: no stamp past its end");
    return;
  }
  // The device's end: its code's, or the last area's the form keeps behind
  // the code in the buffer; and the gap between the code and the first of
  // those areas where it begins past the code's end.
  size_t deviceEnd = size, gapAt = 0;
  if (!p.areas.empty()) {
    size_t first = SIZE_MAX, last = 0;
    for (const auto &[begin, bytes] : p.areas) {
      first = std::min<size_t>(first, begin);
      last = std::max<size_t>(last, begin + bytes.size());
    }
    if (first > size) gapAt = size;
    deviceEnd = std::max(size, last);
  }
  std::vector<Placement> placements = {
      {"the serial at the first byte, the date past the file's end", "first-past-file", 0, 2, n},
      {"the serial at the last byte, the date ending before it", "last", size - 1, 1, size - 1 - kDateStampLength},
      // No chip holds a stamp past its end: refused before the first chip.
      {"the serial past the device's end", "past-device", deviceEnd, 1, n}};
  // Nor between its blocks: refused before the first chip too.
  if (gapAt)
    placements.push_back({"the serial between the code and the area behind it", "between-blocks", gapAt, 1, n});
  if (rowsEnds) placements.erase(placements.begin());
  j.Ran("(q)");
  // The bits of each byte the chip's code words hold (a 12- or 14-bit word
  // keeps 4 or 6 bits of its high byte: a stamp byte is held as those).
  const std::vector<sim::ChipArea> areas = p.Sim()->Chip()->AreaList();
  const sim::ChipArea code = areas.empty() ? sim::ChipArea{} : areas.front();
  const size_t per = size_t(code.wordBits + 7) / 8;
  const auto kept = [&](size_t a) {
    return uint8_t((sim::WordMaskOf(code.wordBits) & code.existing) >> (8 * (a % per)));
  };
  const std::string autoButton = form->GetAutoSequence().button;
  int chipsToSee = rowsEnds ? 1 : 2;  // the first placement two chips, the others one
  for (const Placement &at : placements) {
    const bool refused = std::string(at.key) == "past-device" || std::string(at.key) == "between-blocks";
    form = p.Select(r);
    UntickLocks(*form);
    Setting1->Edit1->setText(QString::number(qulonglong(at.serialAt), 16));
    Setting1->Edit5->setText(QString::number(at.serialBytes));
    Setting1->Edit2->setText("1");
    Setting1->Edit6->setText("1");
    Setting1->Edit4->setText(QString::number(qulonglong(at.dateAt), 16));
    Setting1->CheckBox1->setChecked(true);
    Setting1->CheckBox2->setChecked(true);
    Setting1->CheckBox3->setChecked(true);
    Setting1->Button1->click();
    // At each wait as it opens: the chip in the socket and the buffer (the
    // next chip's stamps).  Two programmed chips seen: the user stops.
    std::vector<std::vector<uint8_t>> chips, buffers{std::vector<uint8_t>(DataBuffer, DataBuffer + size)};
    int programmed = 0;
    const auto opened = [&] {
      chips.push_back(p.Sim()->Chip() ? p.Sim()->Chip()->Contents() : std::vector<uint8_t>());
      buffers.emplace_back(DataBuffer, DataBuffer + size);
      if (!chips.back().empty() && chips.back() != blank) ++programmed;
      return programmed < chipsToSee && chips.size() < 4;
    };
    StampUser user(opened);
    WaitWatch watcher([&](bool justOpened) { return justOpened && !opened(); });
    const std::vector<uint8_t> before = p.Sim()->Chip()->Contents();
    p.KeepTheWaitOpen(true);
    const Outcome o = j.Click(*form, autoButton, std::string("stamped mass production, ") + at.what);
    p.KeepTheWaitOpen(false);
    watcher.Stop();
    Setting1->CheckBox1->setChecked(false);
    Setting1->CheckBox2->setChecked(false);
    SetMassProduction(false);
    const int seen = chipsToSee;
    chipsToSee = 1;
    if (refused) {
      if (o.counted || programmed)
        j.Fault("(q)", autoButton, std::string("stamp-") + at.key + "-taken",
                std::string(at.what) + Format(" (%zx): ", at.serialAt) + Describe(autoButton, o));
      else
        j.Name("(q)", std::string(at.what) + ": refused before the first chip: \"" + form->Message() + "\"");
      continue;
    }
    if (o.counted == 0 && !chips.empty() && programmed == 0 && o.errorFlag == 0) continue;  // stopped with none made
    if (o.counted == 0 && programmed == 0 && (p.Sim()->Chip() && p.Sim()->Chip()->Contents() == before)) {
      j.Name("(q)", std::string(at.what) + ": refused before the first chip: \"" + form->Message() + "\"");
      continue;
    }
    // The stamps the run gave out: the serial numbers from the first the
    // settings put in the buffer, one a chip counted (a step of 1), and the
    // dates the buffer held at the start and at each wait seen.  (A wait the
    // watcher misses on a loaded machine leaves its chip unseen; a chip is
    // judged against every stamp of the run, not the wait's.)  Each chip
    // seen holds a serial and a date of the run, and a serial of its own.
    const auto held = [&](const std::vector<uint8_t> &bytes, size_t from, size_t count) {
      std::vector<uint8_t> v;
      for (size_t a = from; a < from + count && a < bytes.size(); ++a) v.push_back(uint8_t(bytes[a] & kept(a)));
      return v;
    };
    uint64_t first = 0;
    for (int b = 0; b < at.serialBytes; ++b) first |= uint64_t(buffers.front()[at.serialAt + size_t(b)]) << (8 * b);
    std::set<std::vector<uint8_t>> serials, dates, mine;
    for (int k = 0; k <= o.counted; ++k) {
      std::vector<uint8_t> number(size);
      for (int b = 0; b < at.serialBytes; ++b) number[at.serialAt + size_t(b)] = uint8_t((first + uint64_t(k)) >> (8 * b));
      serials.insert(held(number, at.serialAt, size_t(at.serialBytes)));
    }
    for (const std::vector<uint8_t> &buffer : buffers) dates.insert(held(buffer, at.dateAt, size_t(kDateStampLength)));
    int judged = 0;
    bool faulted = false;
    for (size_t k = 0; k < chips.size() && judged < o.counted && !faulted; ++k) {
      if (chips[k].empty() || chips[k] == blank) continue;
      ++judged;
      const std::vector<uint8_t> serial = held(chips[k], at.serialAt, size_t(at.serialBytes)),
                                 date = held(chips[k], at.dateAt, size_t(kDateStampLength));
      const auto hex = [](const std::vector<uint8_t> &v) {
        std::string t;
        for (const uint8_t x : v) t += Format("%02x", x);
        return t;
      };
      std::string wrong;
      if (!serials.count(serial))
        wrong = Format("the serial at %zx holds %s, no number of the run (the first %llx)", at.serialAt,
                       hex(serial).c_str(), (unsigned long long)first);
      else if (!dates.count(date))
        wrong = Format("the date at %zx holds %s, not the buffer's %s", at.dateAt, hex(date).c_str(),
                       hex(*dates.begin()).c_str());
      else if (!mine.insert(serial).second)
        wrong = Format("the serial at %zx holds %s, a chip's before it", at.serialAt, hex(serial).c_str());
      if (!wrong.empty()) {
        j.Fault("(q)", autoButton, std::string("stamp-not-held-") + at.key,
                std::string(at.what) + ", chip " + std::to_string(judged) + ": " + wrong + ": " + Describe(autoButton, o));
        faulted = true;
      }
    }
    if (!faulted && judged < std::min(o.counted, seen))
      j.Name("(q)", std::string(at.what) + ": " + std::to_string(o.counted) + " counted, " + std::to_string(judged) +
                        " seen at the waits");
  }
}

// A chip of the line's part with another part's ID: its signature's last
// byte other.  None where the model has no signature or the line names no
// ID for the form to compare.
std::unique_ptr<sim::ChipModel> ChipOfAnotherId(const Row &r) {
  if (std::all_of(std::begin(ExpectedId), std::end(ExpectedId), [](uint8_t b) { return b == 0; })) return nullptr;
  std::unique_ptr<sim::ChipModel> chip = MakeSimulatedChip(r.line.name);
  auto *mcu = dynamic_cast<sim::McuChip *>(chip.get());
  if (!mcu || !mcu->Area(sim::AreaKind::Signature) || mcu->Cells(sim::AreaKind::Signature).empty()) return nullptr;
  mcu->Cells(sim::AreaKind::Signature).back() ^= 0x01;
  return chip;
}

// (k) The first chip after the set-up one of another ID: true when the
// auto refuses it (the form compares the ID).  A fresh chip of the line's
// part is put back.
bool RefusesAnotherId(SeatedProgram &p, Judge &j, DeviceForm &form, const Row &r) {
  std::unique_ptr<sim::ChipModel> other = ChipOfAnotherId(r);
  if (!other) return false;
  p.Sim()->RemoveChip();
  p.Sim()->InsertChip(std::move(other));
  const std::string autoButton = form.GetAutoSequence().button;
  const Outcome first = j.Click(form, autoButton, "a chip of another ID, the first after the set-up");
  j.Name("(k)", "a chip of another ID as the first after the set-up: " + Describe(autoButton, first));
  p.Sim()->RemoveChip();
  p.Sim()->InsertChip(MakeSimulatedChip(r.line.name));
  return !first.Success();
}

// (k) After chip A, a chip of another ID: a form that refused it as its
// first chip refuses it now too (the ID is read per chip, not carried).
void AnotherIdAfterA(SeatedProgram &p, Judge &j, DeviceForm &form, const Row &r) {
  j.Ran("(k)");
  p.Sim()->RemoveChip();
  p.Sim()->InsertChip(ChipOfAnotherId(r));
  const std::string autoButton = form.GetAutoSequence().button;
  const Outcome b = j.Click(form, autoButton, "a chip of another ID after chip A");
  if (b.Success() || b.counted) j.Fault("(k)", autoButton, "id-carried", "refused as the first chip, taken after chip A: " + Describe(autoButton, b));
}

// A set-up that refused (a line or a programmer the form cannot serve)
// leaves no form that drives the chip: every chip button and the auto fail,
// count nothing, and neither check the socket nor switch a supply to it.
void RefusedSetup(Judge &j, DeviceForm &form, const std::string &sweep, const std::string &what) {
  j.Ran(sweep);
  std::vector<std::string> buttons = ChipButtons(form);
  if (HasAuto(form)) buttons.push_back(form.GetAutoSequence().button);
  for (const std::string &b : buttons) {
    const int switches = SocketSupplySwitchCount(), checks = ContactCheckCount();
    const Outcome o = j.Click(form, b, what + " refused at set-up");
    if (o.Success() || o.counted) j.Fault(sweep, b, "refused-setup-runs", what + ": " + Describe(b, o));
    if (SocketSupplySwitchCount() != switches || ContactCheckCount() != checks)
      j.Fault(sweep, b, "refused-setup-drives", what + ": " + Describe(b, o) + ", the socket checked or powered");
  }
}

// The set-ups a sweep can make refuse as a user meets them, by class: the
// programmer's firmware one the form cannot run on (its model text), with
// the editions that refuse it.
struct ProvokedRefusal {
  const char *what;
  const char *modelText;
  bool chineseOnly;
};
const std::map<std::string, ProvokedRefusal> kProvokedRefusals = {
    {"TP29f640x", {"a programmer with firmware 1.01", "kiv4150 ver1.01 ", true}},
};

// (j) The class's set-up refused on a programmer it cannot serve: the
// refusal judged (RefusedSetup), then the programmer as it was.
void ProvokeRefusedSetup(SeatedProgram &p, Judge &j, const Row &r) {
  const auto it = kProvokedRefusals.find(r.formClass);
  if (it == kProvokedRefusals.end() || (it->second.chineseOnly && IsEnglish())) return;
  char model[sizeof ModelText];
  std::memcpy(model, ModelText, sizeof model);
  std::memset(ModelText, 0, sizeof ModelText);
  std::strncpy(ModelText, it->second.modelText, sizeof ModelText - 1);
  ErrorFlag = 0;
  DeviceForm *form = p.Select(r);
  if (form && ErrorFlag != 0) RefusedSetup(j, *form, "(j)", it->second.what);
  else j.Fault("(j)", "select", "provoked-setup-runs", std::string(it->second.what) + ": the set-up did not refuse");
  std::memcpy(ModelText, model, sizeof model);
}

// Every sweep of one class on the form of its smallest line.
//
// The sweeps that judge the chip itself (the self test, a lead out of
// contact, a chip of another ID, a chip not erased, one changed or
// programmed byte, bits already programmed, the auto after an over-current)
// run in the edition the Deal gives the class (`deep`), on each model:
// their algorithms are the edition's only where the form is, and the time
// bound of the whole test command leaves no room for both.  Chip B runs in
// both.
void SweepClass(SeatedProgram &p, Judge &j, const Case &c, bool deep) {
  const Row &r = *j.row;
  ProvokeRefusedSetup(p, j, r);
  ErrorFlag = 0;
  DeviceForm *form = p.Select(r);
  if (!form) {
    j.Fault("select", "-", "no-form", "no form or no image: " + p.Messages().LastMessage());
    return;
  }
  if (ErrorFlag != 0) {
    RefusedSetup(j, *form, "(j)", r.line.name);
    j.Name("(a)-(l)", "the set-up refused (\"" + form->Message() + "\"): only the refusal judged");
    return;
  }
  const bool pld = r.line.category == "PLD" || r.line.category == "TES";
  if (deep)
    for (const auto &[at, bytes] : p.areas)
      j.Name("(m)", Format("the image fills the buffer's %x..%zx behind the code (an area the form keeps there)", at,
                           at + bytes.size() - 1));
  const std::string autoButton = form->GetAutoSequence().button;
  const bool hasAuto = HasAuto(*form);
  const size_t n = p.image.size();
  const std::vector<uint8_t> blank = p.Sim()->Chip() ? p.Sim()->Chip()->Contents() : std::vector<uint8_t>();
  for (const char *all : {"(g)", "(h)", "(l)"}) j.Ran(all);
  if (!deep)
    j.Name("(g)(h)(i)(k)(m)(o)(q)", "the chip's own checks (the self test, a lead out of contact, a chip of another "
                                    "ID, a changed or programmed byte, bits already programmed, the auto after an "
                                    "over-current, a chip not erased, a changed bit of each area, words not taken, "
                                    "stamps) judged in the other edition");

  // Buttons that are no framed operation: no sweep drives them.
  for (const std::string &name : form->ControlNames()) {
    const Control ctl = form->GetControl(name);
    const std::vector<std::string> ops = form->OperationButtons();
    if (ctl.kind != ControlKind::Button || !ctl.visible || name == "CancelBtn" ||
        std::count(ops.begin(), ops.end(), name))
      continue;
    j.Name("(a)-(l)", name + " \"" + ctl.caption + "\": a plain button, not a framed operation (no chip step)");
  }
  for (const std::string &b : form->OperationButtons())
    if (b != autoButton && !form->KindOf(b).drivesChip && form->GetControl(b).visible)
      j.Name("(a)-(l)", b + " \"" + form->GetControl(b).caption + "\": declared not to drive the chip");

  Lap("read and self test");
  // The read of the blank chip, the same read after the menu's self test;
  // the supply leads the operations use, learnt on the way.
  sim::PinMask vccLeads = 0, gndLeads = 0;
  int vccLevel = 0;
  p.Sim()->InjectedFaults().statusHook = [&](sim::SimProgrammer &s, uint8_t *) {
    if (!s.Chip() || s.Socket().vccMv <= 0) return;
    vccLeads |= s.Socket().VccPins() & s.Chip()->OccupiedPins();
    gndLeads |= s.Socket().GroundPins() & s.Chip()->OccupiedPins();
    if (s.Socket().VccPins() & s.Chip()->OccupiedPins()) vccLevel = s.Socket().vccMv;
  };
  const std::string readButton = pld ? "" : test::ReadButtonOf(*form);
  std::vector<uint8_t> fresh;
  if (!readButton.empty() && n) {
    const Outcome o = j.Click(*form, readButton, "a blank chip");
    if (o.Success()) fresh.assign(DataBuffer, DataBuffer + n);
    else j.Fault("(h)", readButton, "blank-read-fails", Describe(readButton, o));
  }
  if (c.model == 310) {
    // The model 310 has no self test.
  } else if (!deep) {
    // Named above.
  } else if (fresh.empty()) {
    j.Name("(h)", "no read of the chip into the buffer: the self test's design not judged");
  } else {
    RunMenuSelfTest(p);
    j.CheckHazards("self-test", "the menu's self test");
    const Outcome o = j.Click(*form, readButton, "after the menu's self test");
    if (!o.Success() || !std::equal(fresh.begin(), fresh.end(), DataBuffer))
      j.Fault("(h)", readButton, "after-self-test", Describe(readButton, o) + (o.Success() ? ", other bytes" : ""));
  }
  p.Sim()->InjectedFaults().statusHook = nullptr;
  if (fresh.size() == n && !readButton.empty()) {
    form = p.Select(r);  // the image back in the buffer
  }

  Lap("(i)(k) blank auto, chips B and C");
  // (i) The auto on a blank chip holds the image; then (k) chip B.
  bool holds = false;
  // The chip's words before and after the auto: the configuration, fuse
  // and lock words it asked for (those it changed), and the chip's own
  // words it kept over its erase (a factory calibration).
  AreaWords freshWords, asked;
  std::set<std::pair<sim::AreaKind, size_t>> unasked;  // words of `asked` the auto left as they were
  struct Own {
    sim::AreaKind kind;
    size_t word;
    uint32_t bits;
  };
  std::vector<Own> own;
  AreaView viewA[2];  // (m): chip A before and after the auto
  bool refusesOtherId = false;
  if (hasAuto && !pld && n) {
    j.Ran("(i)");
    UntickLocks(*form);
    if (deep) refusesOtherId = RefusesAnotherId(p, j, *form, r);
    freshWords = WordsOf(p.Sim()->Chip());
    const int erasesBefore = [&] {
      auto *mcu = dynamic_cast<sim::McuChip *>(p.Sim()->Chip());
      return mcu ? mcu->Erases() : 0;
    }();
    p.Sim()->InjectedFaults().statusHook = [&](sim::SimProgrammer &s, uint8_t *) {
      if (!s.Chip() || s.Socket().vccMv <= 0) return;
      vccLeads |= s.Socket().VccPins() & s.Chip()->OccupiedPins();
      gndLeads |= s.Socket().GroundPins() & s.Chip()->OccupiedPins();
      if (s.Socket().VccPins() & s.Chip()->OccupiedPins()) vccLevel = s.Socket().vccMv;
    };
    if (auto *mcu = dynamic_cast<sim::McuChip *>(p.Sim()->Chip())) mcu->ForgetAskedWords();
    const bool viewed = deep && dynamic_cast<sim::McuChip *>(p.Sim()->Chip());
    if (viewed) viewA[0] = ViewOf(*p.Sim()->Chip());
    const Outcome o = j.Click(*form, autoButton, "a blank chip");
    p.Sim()->InjectedFaults().statusHook = nullptr;
    if (viewed && p.Sim()->Chip()) viewA[1] = ViewOf(*p.Sim()->Chip());
    holds = o.Success() && Holds(p);
    if (auto *mcu = dynamic_cast<sim::McuChip *>(p.Sim()->Chip()); mcu && holds) {
      const AreaWords after = WordsOf(mcu);
      for (const auto &[kind, words] : after) {
        const sim::MemoryArea &a = *mcu->Area(kind);
        const uint32_t width = WidthOf(a);
        const std::vector<uint32_t> &was = freshWords[kind];
        // The words the auto changed; where it changed none of an area
        // but has a step that writes it, all of them (a blank word asked).
        // A model whose programming commands name the words of the area
        // (McuChip::AskedWords) tells the words the auto asked for: those
        // it named or changed; the others it left unasked.
        const bool names = mcu->AnyAsked(kind);
        if (kind != sim::AreaKind::Code && kind != sim::AreaKind::Id &&
            (words != was || (kind != sim::AreaKind::Lock && WritesConfiguration(*form)))) {
          asked[kind] = words;
          for (size_t w = 0; w < words.size() && w < was.size() && (words != was || names); ++w)
            if (words[w] == was[w] && !mcu->WasAsked(kind, uint32_t(w))) unasked.insert({kind, w});
        }
        if (mcu->Erases() == erasesBefore || !a.chipErase) continue;
        // Past the image (code) or anywhere (the other words): bits the
        // fresh chip held other than blank, and the erasing auto left.
        const size_t from = kind == sim::AreaKind::Code ? (n * 8 + size_t(a.wordBits) - 1) / size_t(a.wordBits) : 0;
        for (size_t w = from; w < words.size() && w < was.size(); ++w)
          if (const uint32_t bits = (was[w] ^ a.blank) & width & ~(was[w] ^ words[w])) own.push_back({kind, w, bits});
      }
    }
    if (!o.Success() || o.counted != 1)
      j.Fault("(i)", autoButton, "blank-chip-fails", Describe(autoButton, o));
    else if (!holds)
      j.Name("(i)", "the auto's success leaves first bytes other than the buffer's (another layout): contents not judged");
  } else if (pld) {
    j.Name("(i)(k)", r.line.category == "TES"
                         ? "a tester: it writes no chip: the auto on a blank chip and chips B and C not judged"
                         : "a PLD: it holds a fuse map, not the buffer's bytes (the shipped lines' auto visit "
                           "compares the map): the auto on a blank chip and chips B and C not judged");
  } else {
    j.Name("(i)(k)", !hasAuto ? "no auto: the auto on a blank chip and chips B and C not judged"
                              : "no image: the auto on a blank chip and chips B and C not judged");
  }
  const AutoSequence::Step verify = StepOf(*form, "Verify"), blankStep = StepOf(*form, "Blank");
  const bool verifies = !verify.operation.empty() && form->GetControl(verify.operation).visible &&
                        form->GetControl(verify.operation).enabled;
  const bool blankChecks = !blankStep.operation.empty() && form->GetControl(blankStep.operation).visible &&
                           form->GetControl(blankStep.operation).enabled;
  if (holds) {
    j.Ran("(k)");
    // Chip B, its calibration other than A's.
    std::unique_ptr<sim::ChipModel> b = MakeSimulatedChip(r.line.name);
    std::vector<uint8_t> calibration;
    if (auto *mcu = dynamic_cast<sim::McuChip *>(b.get()); mcu && mcu->Area(sim::AreaKind::Calibration)) {
      calibration = mcu->AreaBytes(sim::AreaKind::Calibration);
      for (uint8_t &x : calibration) x ^= 0x15;
      mcu->SetAreaBytes(sim::AreaKind::Calibration, calibration);
      calibration = mcu->AreaBytes(sim::AreaKind::Calibration);
    }
    // Its own words (a calibration the erase takes and the form puts
    // back): a few low bits other than A's, else all of them.
    std::vector<uint32_t> ownB;
    if (auto *mcu = dynamic_cast<sim::McuChip *>(b.get())) {
      for (Own &w : own) {
        if (w.bits & 0x14) w.bits &= 0x14;
        ownB.push_back(mcu->Cells(w.kind)[w.word] ^= w.bits);
      }
    }
    p.Sim()->RemoveChip();
    p.Sim()->InsertChip(std::move(b));
    const Outcome o = j.Click(*form, autoButton, "chip B after chip A");
    if (!o.Success() || !Holds(p)) j.Fault("(k)", autoButton, "chip-b", Describe(autoButton, o));
    auto *mcu = dynamic_cast<sim::McuChip *>(p.Sim()->Chip());
    if (mcu && !calibration.empty() && mcu->AreaBytes(sim::AreaKind::Calibration) != calibration)
      j.Fault("(k)", autoButton, "calibration-carried", "chip B's calibration changed by the auto");
    if (!own.empty()) j.Name("(k)", std::to_string(own.size()) + " word(s) of chip B's own judged (a calibration kept over the erase)");
    for (size_t i = 0; mcu && o.Success() && i < own.size(); ++i) {
      const Own &w = own[i];
      const uint32_t held = mcu->Cells(w.kind)[w.word];
      if (!((held ^ ownB[i]) & w.bits)) continue;
      const char *what = w.kind == sim::AreaKind::Code ? "calibration-word-carried"
                         : w.kind == sim::AreaKind::Id ? "id-carried"
                                                        : "config-carried";
      j.Fault("(k)", autoButton, what,
              Format("chip B's own %s word %zu (bits %x): %x, not its %x%s", KindName(w.kind), w.word, w.bits, held,
                     ownB[i], ((held ^ ownB[i]) & w.bits) == w.bits ? " (chip A's)" : ""));
    }
    // (i) One changed byte at the first, middle and last address: the
    // verify fails.
    if (!verifies) j.Name("(i)", "no verify button: a changed byte not judged");
    for (const size_t at : {size_t(0), n / 2, n - 1}) {
      if (!verifies || !deep) break;
      std::vector<uint8_t> chip = p.Sim()->Chip()->Contents();
      chip[at] ^= 0x01;
      p.Sim()->Chip()->SetContents(chip);
      const Outcome v = j.Click(*form, verify.operation, "one byte changed at " + std::to_string(at));
      if (v.Bad()) j.Fault("(i)", verify.operation, "misses-changed-byte", Describe(verify.operation, v) + " at " + std::to_string(at));
      chip[at] ^= 0x01;
      p.Sim()->Chip()->SetContents(chip);
    }
    Lap("(m) verify");
    if (deep && o.Success()) AreaBitsVerify(p, j, *form, viewA[0], viewA[1], true);
    Lap("(i)(k) blank auto, chips B and C");
    // Chip C, blank: one programmed byte at the first, middle and last
    // address fails the blank check; then a read reads C, not what A or B held.
    p.Sim()->RemoveChip();
    p.Sim()->InsertChip(MakeSimulatedChip(r.line.name));
    if (!blankChecks) j.Name("(i)", "no blank check button: a programmed byte not judged");
    for (const size_t at : {size_t(0), n / 2, n - 1}) {
      if (!blankChecks || !deep) break;
      std::vector<uint8_t> chip = blank;
      chip[at] = uint8_t(~chip[at]);
      p.Sim()->Chip()->SetContents(chip);
      const Outcome v = j.Click(*form, blankStep.operation, "one byte programmed at " + std::to_string(at));
      if (v.Bad()) j.Fault("(i)", blankStep.operation, "misses-programmed-byte", Describe(blankStep.operation, v) + " at " + std::to_string(at));
    }
    p.Sim()->Chip()->SetContents(blank);
    if (!fresh.empty()) {
      const Outcome rd = j.Click(*form, readButton, "a blank chip C after chips A and B");
      if (!rd.Success() || !std::equal(fresh.begin(), fresh.end(), DataBuffer))
        j.Fault("(k)", readButton, "contents-carried", Describe(readButton, rd));
    }
    Lap("(m) blank");
    if (deep) AreaBitsBlank(p, j, *form, r);
    Lap("(i) bits programmed");
    if (deep) BitsProgrammed(p, j, *form, asked, own, unasked);
    Lap("(k) another ID");
    if (refusesOtherId) AnotherIdAfterA(p, j, *form, r);
  }

  if (deep && !holds) {
    // (m) Without the blank auto's image (a PLD, no auto, no image): a
    // fresh chip against the blank check; a PLD's auto writes its map.
    Lap("(m) blank");
    form = p.Select(r);
    ASSERT_NE(form, nullptr);
    AreaBitsBlank(p, j, *form, r);
    Lap("(m) verify");
    if (pld && hasAuto && !p.fuses.empty() && p.Sim()->Chip()) {
      UntickLocks(*form);
      const AreaView before = ViewOf(*p.Sim()->Chip());
      const Outcome o = j.Click(*form, autoButton, "a blank chip, its fuse map");
      if (o.Success()) AreaBitsVerify(p, j, *form, before, ViewOf(*p.Sim()->Chip()), false);
      else j.Name("(m)", "the auto on a blank chip failed: a changed bit after it not judged: " + Describe(autoButton, o));
    } else if (!pld) {
      j.Name("(m)", "no auto that holds the image: a changed bit after it not judged");
    } else {
      j.Name("(m)", "no auto writing a fuse map: a changed bit after it not judged");
    }
  }

  Lap("(o)");
  if (deep) WordsNotTaken(p, j, r);
  Lap("(s)");
  if (deep) EraseNotTaken(p, j, r);
  Lap("(t)");
  if (deep) WriteLocked(p, j, r);
  Lap("(u)");
  // (u) also in the edition that judges the class shallow where its form
  // differs from the deep edition's.
  if (deep) {
    SingleSteps(p, j, r);
  } else {
    Lap("(u) editions compared");
    std::string differs;
    const bool differ = EditionsDiffer(p, r, c.english, differs);
    Lap("(u)");
    if (differ) {
      j.Name("(u)", "the editions' forms differ (" + differs + "): single steps judged in both");
      SingleSteps(p, j, r);
    } else {
      j.Name("(u)", "the editions' forms are alike: single steps judged in the other edition");
    }
  }

  Lap("(a)");
  // (a) The empty socket.
  form = p.Select(r);
  ASSERT_NE(form, nullptr);
  EmptySocket(p, j, form, c.model);

  Lap("(f) and (i) after it");
  // (f) An over-current (a chip seated the wrong way round): every chip
  // button and the auto fail, nothing is counted.  (i) Then the auto again
  // holds the image.
  form = p.Select(r);
  ASSERT_NE(form, nullptr);
  j.Ran("(f)");
  p.Sim()->InjectedFaults().overCurrent = true;
  for (const std::string &b : ChipButtons(*form)) {
    const Outcome o = j.Click(*form, b, "an over-current");
    if (o.Bad() && !o.notApplicable) j.Fault("(f)", b, "ok", Describe(b, o));
  }
  if (hasAuto) {
    const Outcome o = j.Click(*form, autoButton, "an over-current");
    if (o.Bad()) j.Fault("(f)", autoButton, "ok", Describe(autoButton, o));
  }
  p.Sim()->InjectedFaults().overCurrent = false;
  if (holds && deep) {
    const Outcome o = j.Click(*form, autoButton, "after an over-current");
    if (!o.Success() || !Holds(p)) j.Fault("(i)", autoButton, "after-over-current", Describe(autoButton, o));
  }

  Lap("(i) not erased");
  // (i) A chip not erased, the erase and the blank check unticked, the
  // verify ticked: the auto fails or the chip holds the buffer, from the
  // chip's start and from an unaligned one.
  const RangeBoxes range = form->DeclaredRange();
  if (!holds)
    j.Name("(i)", "the auto on a blank chip held no image: a chip not erased not judged");
  else if (!verifies)
    j.Name("(i)", "no verify button: a chip not erased not judged");
  else if (verify.checkBox.empty())
    j.Name("(i)", "the auto's verify has no tick box (the erase and the blank check unticked alone would not show a "
                  "write over a chip not erased that the verify misses): a chip not erased not judged");
  if (holds && verifies && !verify.checkBox.empty() && deep) {
    for (const bool unaligned : {false, true}) {
      if (unaligned && range.chipStart.empty()) {
        j.Name("(i)", "no chip start box: the write from an unaligned start not judged");
        break;
      }
      form = p.Select(r);
      for (const auto &s : form->GetAutoSequence().steps)
        if ((IsStep(s.operation, "Erase") || IsStep(s.operation, "Blank")) && !s.checkBox.empty())
          form->SetChecked(s.checkBox, false);
      form->SetChecked(verify.checkBox, true);
      std::vector<uint8_t> chip = NotErased(blank);
      p.Sim()->Chip()->SetContents(chip);
      size_t from = 0, bytes = n, bufferFrom = 0;
      if (unaligned) {
        from = n >= 0x100 ? 0x47 : 0x07;
        bytes = n - from - 1;
        form->SetText(range.chipStart, Format("%llx", (unsigned long long)from));
        form->Changed(range.chipStart);
        if (!range.lengthOrEnd.empty()) {
          const size_t v = range.lengthIsEnd ? from + bytes - 1 : range.lengthIsLast ? bytes - 1 : bytes;
          form->SetText(range.lengthOrEnd, Format("%llx", (unsigned long long)v));
          form->Changed(range.lengthOrEnd);
        }
        if (!range.bufferStart.empty()) bufferFrom = std::strtoull(form->Text(range.bufferStart).c_str(), nullptr, 16);
        // A form that aligns its start box down to its page writes from the
        // start it shows: that is the range the chip must hold.
        const size_t shown = std::strtoull(form->Text(range.chipStart).c_str(), nullptr, 16);
        if (shown < from) from = shown;
      }
      const Outcome o = j.Click(*form, autoButton, unaligned ? "a chip not erased, an unaligned start" : "a chip not erased");
      if (!o.Success()) continue;
      chip = p.Sim()->Chip()->Contents();
      auto same = [&](size_t bufAt) {
        for (size_t i = 0; i < bytes; ++i)
          if (chip[from + i] != DataBuffer[bufAt + i]) return false;
        return true;
      };
      if (!same(from) && !same(bufferFrom))
        j.Fault("(i)", autoButton, unaligned ? "not-erased-unaligned" : "not-erased", Describe(autoButton, o));
    }
  }

  Lap("(b)");
  // (b) One programmed byte, blank check on, erase off.
  if (hasAuto && !pld) {
    form = p.Select(r);
    std::string blankBox;
    for (const auto &s : form->GetAutoSequence().steps) {
      if (IsStep(s.operation, "Blank") && !s.checkBox.empty()) blankBox = s.checkBox;
      if (IsStep(s.operation, "Erase") && !s.checkBox.empty()) form->SetChecked(s.checkBox, false);
    }
    if (blankBox.empty() || !form->GetControl(blankBox).visible) {
      j.Name("(b)", "no blank check in its auto");
    } else {
      j.Ran("(b)");
      form->SetChecked(blankBox, true);
      std::vector<uint8_t> chip = p.Sim()->Chip()->Contents();
      // The programmed byte lies in the range the auto will write: a chip
      // start kept from an earlier pass (a form keeps its boxes from one
      // selection to the next) moves it there.
      size_t at = range.chipStart.empty() ? 0 : std::strtoull(form->Text(range.chipStart).c_str(), nullptr, 16);
      if (at >= chip.size()) at = 0;
      chip[at] ^= 0x5A;
      p.Sim()->Chip()->SetContents(chip);
      const Outcome o = j.Click(*form, autoButton, "a chip not blank");
      if (o.Bad()) j.Fault("(b)", autoButton, "ok", Describe(autoButton, o));
    }
  } else {
    j.Name("(b)", hasAuto ? "a PLD: its blank check is judged in the PLD tests" : "no auto");
  }

  Lap("(c)");
  // (c) The data's window missing.
  if (!pld) {
    form = p.Select(r);
    ASSERT_NE(form, nullptr);
    j.Ran("(c)");
    delete FileWin;
    EXPECT_FALSE(Shell().HexWindowExists());
    for (const std::string &b : ChipButtons(*form)) {
      // A button that takes nothing from the window runs as it runs with
      // it (the other sweeps click it): not clicked here.  One whose kind
      // writes or compares the buffer and declares no window is named.
      if (form->KindOf(b).window == DataWindow::None) {
        const StepKind kind = form->StepKindOf(b);
        if (kind == StepKind::Write || kind == StepKind::Verify)
          j.Name("(c)", b + " writes or compares the buffer, not declared a data operation");
        continue;
      }
      const Outcome o = j.Click(*form, b, "no data window");
      if (!o.ran) {
        j.Name("(c)", b + ": the form refused the click (disabled by an earlier button, or no operation): \"" +
                          form->Message() + "\"");
        continue;
      }
      if (o.Bad()) j.Fault("(c)", b, "ok", Describe(b, o));
    }
    if (hasAuto) {
      const Outcome o = j.Click(*form, autoButton, "no data window");
      if (o.Bad()) j.Fault("(c)", autoButton, "ok", Describe(autoButton, o));
    }
    MainForm->FileNew();
  } else if (!p.fuses.empty()) {
    // A PLD: its fuse-map window deleted before every operation (a read
    // makes a new one).  Every declared operation fails, and so does the
    // auto's program step (it refuses in its own words, not the frame's).
    form = p.Select(r);
    ASSERT_NE(form, nullptr);
    j.Ran("(c)");
    std::string program;
    for (const auto &s : form->GetAutoSequence().steps)
      if (s.checkBox == form->GetAutoSequence().programCheckBox) program = s.operation;
    auto noMap = [] {
      delete PldFileW;
      return PldFileW == nullptr;
    };
    for (const std::string &b : ChipButtons(*form)) {
      ASSERT_TRUE(noMap());
      const Outcome o = j.Click(*form, b, "no fuse map");
      if ((form->KindOf(b).window != DataWindow::None || b == program) && o.Bad()) j.Fault("(c)", b, "ok", Describe(b, o));
    }
    if (hasAuto) {
      ASSERT_TRUE(noMap());
      const Outcome o = j.Click(*form, autoButton, "no fuse map");
      if (o.Bad()) j.Fault("(c)", autoButton, "ok", Describe(autoButton, o));
    }
  } else {
    j.Name("(c)", "no fuse map: see the SVF player's and the IC tester's tests");
  }

  Lap("(d)");
  // (d) Ranges that cover no chip byte: refused, the chip unchanged.
  if (!range.chipStart.empty() || !range.lengthOrEnd.empty()) {
    j.Ran("(d)");
    struct Bad {
      const char *what, *key;
      uint64_t start;
      int64_t bytes;
    };
    const uint64_t size = r.size ? r.size : 0x100;
    for (const Bad &bad : {Bad{"a start past the chip", "past-chip", size + 0x10, 0x10},
                           Bad{"an end below the start", "end-below-start", 0x20, -0x10},
                           Bad{"a length of 0", "length-0", 0, 0}}) {
      form = p.Select(r);
      if (!range.chipStart.empty()) form->SetText(range.chipStart, Format("%llx", (unsigned long long)bad.start));
      if (!range.chipStart.empty()) form->Changed(range.chipStart);
      if (!range.lengthOrEnd.empty()) {
        int64_t v = bad.bytes;
        if (range.lengthIsEnd) v = int64_t(bad.start) + bad.bytes - 1;
        else if (range.lengthIsLast) v = bad.bytes - 1;
        // An end box (or a last-offset box) cannot say a length of 0: end =
        // start - 1 is the end below the start, and 0 is one byte.
        if (v < 0 && (range.lengthIsEnd || range.lengthIsLast)) {
          j.Name("(d)", std::string(bad.what) + ": an end box cannot say it");
          continue;
        }
        if (v < 0) v = 0;  // no negative count: a length of 0
        form->SetText(range.lengthOrEnd, Format("%llx", (unsigned long long)v));
        form->Changed(range.lengthOrEnd);
      }
      // A written chip: a write or an erase that runs would change it.
      std::vector<uint8_t> before = p.Sim()->Chip()->Contents();
      for (size_t i = 0; i < std::min(before.size(), p.image.size()); ++i) before[i] = p.image[i];
      p.Sim()->Chip()->SetContents(before);
      before = p.Sim()->Chip()->Contents();
      for (const std::string &b : ChipButtons(*form)) {
        if (form->KindOf(b).window == DataWindow::None) continue;
        const Outcome o = j.Click(*form, b, bad.what);
        if (o.Bad()) j.Fault("(d)", b, bad.key, Describe(b, o));
      }
      if (hasAuto) {
        const Outcome o = j.Click(*form, autoButton, bad.what);
        if (o.Bad()) j.Fault("(d)", autoButton, bad.key, Describe(autoButton, o));
      }
      if (p.Sim()->Chip()->Contents() != before) j.Fault("(d)", "-", std::string(bad.key) + "-changed", "the chip changed");
    }
  } else {
    int hexBoxes = 0;
    for (const std::string &name : form->ControlNames())
      if (form->GetControl(name).hex && form->GetControl(name).visible) ++hexBoxes;
    if (hexBoxes >= 2) j.Fault("(d)", "-", "undeclared-range", std::to_string(hexBoxes) + " range boxes, no range declared");
    else j.Name("(d)", std::to_string(hexBoxes) + " hex box(es): no range to set outside the chip");
  }

  Lap("(e)");
  // (e) Mass production over two chips; (g) at every wait no lead live.
  if (hasAuto && form->GetAutoSequence().repeatForMassProduction) {
    form = p.Select(r);
    j.Ran("(e)");
    CountingUser user;
    SetMassProduction(true);
    int waits = 0;
    WaitWatch watcher([&](bool justOpened) {
      if (justOpened) {
        ++waits;
        j.CheckLeads(autoButton, "wait-leads-live", "the mass-production wait " + std::to_string(waits));
        // A supply switched to the chip, apart from its drivers.
        const sim::SocketState &k = p.Sim()->Socket();
        if (p.Sim()->Chip() && ((k.vccMv > 0 && (k.VccPins() & p.Sim()->Chip()->OccupiedPins())) ||
                                (k.vppMv > 0 && ((k.vppPins | sim::Bit(k.hvPin)) & p.Sim()->Chip()->OccupiedPins()))))
          j.Fault("(g)", autoButton, "wait-powered", "the mass-production wait " + std::to_string(waits) + ": VCC " +
                                                         std::to_string(k.vccMv) + " mV, VPP " + std::to_string(k.vppMv) + " mV");
      }
      return waits > 1;
    });
    // The socket powered before the first chip, as a set-up or a step
    // before the auto may leave it (a chip kept powered between
    // operations): the first wait finds it off too.
    if (form->GetAutoSequence().massWait == AutoSequence::MassWait::BeforeEachChip && vccLeads && gndLeads &&
        vccLevel > 0) {
      Ep3->SetVcc(vccLevel);
      Ep3->SelectGndPin(LowestPin(gndLeads));
      Ep3->SelectVccPin(LowestPin(vccLeads));
      FlushCommands();
    }
    const int good = SeatedProgram::GoodChips();
    p.KeepTheWaitOpen(true);
    const Outcome o = j.Click(*form, autoButton, "mass production");
    p.KeepTheWaitOpen(false);
    watcher.Stop();
    SetMassProduction(false);
    if (waits == 0 && o.counted > 0) j.Fault("(e)", autoButton, "no-wait", Describe(autoButton, o));
    // The hand seated a fresh chip of the line: a wait that never sees it
    // is a production run that cannot go on.
    if (watcher.Bounded())
      j.Fault("(e)", autoButton, "wait-never-ends",
              "the wait " + std::to_string(waits) + " saw no next chip in a minute: \"" + AutoPro1->Wait.Text + "\"");
    j.Name("(e)", std::to_string(SeatedProgram::GoodChips() - good) + " chips, " + std::to_string(waits) +
                      " waits, \"" + form->Message() + "\"");
  } else {
    j.Name("(e)", hasAuto ? "the auto runs once (no mass production)" : "no auto");
  }

  Lap("(q)");
  if (deep && holds && hasAuto && form->GetAutoSequence().repeatForMassProduction) {
    StampsHeld(p, j, r);
    form = p.Select(r);
    ASSERT_NE(form, nullptr);
  } else if (deep) {
    j.Name("(q)", !holds ? "the auto on a blank chip held no image: stamps not judged" : "no mass production");
  }

  Lap("(l) declined");
  // (l) The user declines every question (No, Cancel): a step that asked
  // before it powered the chip and did nothing does not end in success.
  if (!j.asks.empty()) {
    j.Ran("(l)");
    for (const std::string &b : j.asks) {
      if (b == autoButton && !hasAuto) continue;
      form = p.Select(r);
      const size_t before = p.Messages().Questions().size();
      size_t atPower = 0;
      p.Sim()->InjectedFaults().statusHook = [&](sim::SimProgrammer &, uint8_t *) {
        if (!atPower) atPower = p.Messages().Questions().size() + 1;
      };
      for (int i = 0; i < 8; ++i) p.Messages().Queue(Answer::No);
      const Outcome o = j.Click(*form, b, "every question declined");
      p.Sim()->InjectedFaults().statusHook = nullptr;
      p.Messages().Clear();
      const bool askedFirst = atPower == 0 || atPower - 1 > before;
      if (askedFirst && o.Success()) j.Fault("(l)", b, "declined-ok", Describe(b, o));
    }
  }
  j.asks.clear();

  Lap("(g) contact");
  // (g) The chip's VCC lead, then its ground lead, out of contact: every
  // button fails, no programming voltage reaches the chip.
  if (c.model == 310) {
    // The model 310 senses no contact.
  } else if (!deep) {
    // Named above.
  } else if (!form->ContactCheckMask()) {
    j.Name("(g)", "no contact mask: a lead out of contact not judged");
  } else if (!vccLeads || !gndLeads) {
    j.Name("(g)", "no supply lead seen at a power check: a lead out of contact not judged");
  } else {
    for (const auto &[lead, tag] : {std::pair{vccLeads, std::string("no-vcc")}, std::pair{gndLeads, std::string("no-gnd")}}) {
      form = p.Select(r);
      p.Sim()->SetBadContact(lead);
      bool programming = false;
      p.Sim()->InjectedFaults().statusHook = [&](sim::SimProgrammer &s, uint8_t *) {
        if (!s.Chip()) return;
        const sim::SocketState &k = s.Socket();
        if (k.vppMv > sim::kHighVoltageMv && ((k.vppPins | sim::Bit(k.hvPin)) & s.Chip()->OccupiedPins() & ~lead))
          programming = true;
      };
      std::vector<std::string> buttons = ChipButtons(*form);
      if (hasAuto) buttons.push_back(autoButton);
      for (const std::string &b : buttons) {
        programming = false;
        const Outcome o = j.Click(*form, b, tag + " lead out of contact");
        if (o.Bad() && !o.notApplicable) j.Fault("(g)", b, tag + "-ok", Describe(b, o) + ", pins " + PinList(lead));
        if (programming) j.Fault("(g)", b, tag + "-programming-voltage", Describe(b, o) + ", pins " + PinList(lead));
      }
      p.Sim()->InjectedFaults().statusHook = nullptr;
      p.Sim()->SetBadContact(0);
    }
  }
  void FaultsWithinAStep(SeatedProgram &, Judge &, const Case &, bool, sim::PinMask); FaultsWithinAStep(p, j, c, deep, vccLeads);
  j.CheckHazards("-", "the end of the class");
  Lap("other");
}

// (j) Every numeric parameter of the line mutated.
// A row's window for a key: the value its line gives (none: no value), the
// window its parts give (PartsWindows.h), and for a supply the band the row's
// model (its datasheet) gives.
bool InRowWindow(const std::string &formClass, const DeviceLine &line, const std::string &key, long v) {
  std::stringstream s(line.params);
  for (std::string w; s >> w;)
    if (w == key + "=" + std::to_string(v)) return true;
  if (const std::optional<bool> parts = kiv::test::PartsTake(formClass, line, key, v)) return *parts;
  if (key != "vcc" && key != "vpp") return false;
  const auto chip = MakeSimulatedChip(line.name);
  const auto *mcu = dynamic_cast<const sim::McuChip *>(chip.get());
  if (!mcu) return false;
  const sim::McuSupplies &b = mcu->Supplies();
  if (key == "vcc") return v >= b.vccMinMv && v <= b.vccMaxMv;
  return b.vppLead && v >= b.vppMinMv && v <= b.vppMaxMv;
}

void MutateLine(SeatedProgram &p, Judge &j) {
  const Row &r = *j.row;
  const std::vector<Mutation> mutations = Mutations(r.line.params);
  if (mutations.empty()) {
    j.Name("(j)", "no numeric parameter on its line");
    return;
  }
  j.Ran("(j)");
  // First every mutated line's set-up: a value outside the row's window is
  // refused there, before anything is powered (a value taken is a finding
  // of its key, and its run is not needed to judge it); a value inside it
  // runs below.
  std::vector<const Mutation *> inside;
  for (const Mutation &m : mutations) {
    Row mutated = r;
    mutated.line.params = m.params;
    const size_t boxes = p.Messages().Messages().size();
    ErrorFlag = 0;
    DeviceForm *form = p.SetUp(mutated);
    j.CheckHazards("select", m.what + " at its set-up");
    const std::vector<std::string> shown = p.Messages().Messages();
    const bool lineRefused = shown.size() > boxes && (shown.back().find("器件列表行有错") != std::string::npos ||
                                                      shown.back().find("Bad device line") != std::string::npos);
    if (lineRefused) continue;
    if (!form) {
      j.Fault("(j)", "select", "no-form", m.what + ": no form: " + p.Messages().LastMessage());
      continue;
    }
    // Refuse in a set-up leaves ErrorFlag set (a box alone may be a note).
    if (ErrorFlag != 0) {
      // The refused set-up refuses every chip-driving step.
      RefusedSetup(j, *form, "(j)", m.what);
      j.Name("(j)", m.what + ": the set-up refused (\"" + form->Message() + "\"), every button judged");
      continue;
    }
    // (A supply of none or below none is the form's own, and one more than
    // the line's value may be the part's: their runs judge them.)
    if (m.value > 0 && !m.next && !InRowWindow(r.formClass, r.line, m.key, m.value)) {
      j.Fault("(j)", "select", m.key + "-outside-row-taken", "taken with no refusal: " + m.what + " on " + r.line.name);
      continue;
    }
    inside.push_back(&m);
  }
  if (inside.empty()) return;
  DeviceForm *form = p.Select(r);
  std::vector<std::vector<uint8_t>> shipped;  // the programmer's transfers of the shipped line's auto
  j.transfers = &shipped;
  const bool holds = form && HasAuto(*form) && [&] {
    const Outcome o = j.Click(*form, form->GetAutoSequence().button, "the shipped line");
    return o.Success() && Holds(p);
  }();
  j.transfers = nullptr;
  std::set<std::string> unread;  // added supplies the auto does not follow
  if (form && HasAuto(*form) && !holds)
    j.Name("(j)", "the shipped line's auto leaves no image to compare: the mutated lines' autos judged by their "
                  "hazards and the program's end, not exactness");
  for (const Mutation *mp : inside) {
    const Mutation &m = *mp;
    if (m.added && unread.count(m.key)) continue;  // named where found
    Row mutated = r;
    mutated.line.params = m.params;
    const size_t exits = p.Messages().ExitCodes().size();
    ErrorFlag = 0;
    form = p.Select(mutated);
    j.CheckHazards("select", m.what + " at its set-up");
    if (!form || ErrorFlag != 0) {
      j.Fault("(j)", "select", "no-form", m.what + ": no form or no image: " + p.Messages().LastMessage());
      continue;
    }
    const std::string a = form->GetAutoSequence().button;
    if (!HasAuto(*form)) {
      // No auto to be exact: the read runs with no hazard and no end of the
      // program (the checks of every click).
      const std::string read = test::ReadButtonOf(*form);
      j.Name("(j)", m.what + ": no auto" + (read.empty() ? ", no read: the set-up judged alone"
                                                           : ": the read judged, not what a write leaves"));
      if (read.empty()) continue;
      const Outcome o = j.Click(*form, read, m.what);
      if (p.Messages().ExitCodes().size() > exits) j.Fault("(j)", read, "program-ends", m.what + ": " + Describe(read, o));
      continue;
    }
    std::vector<std::vector<uint8_t>> sent;
    j.transfers = &sent;
    const Outcome o = j.Click(*form, a, m.what);
    j.transfers = nullptr;
    if (p.Messages().ExitCodes().size() > exits) j.Fault("(j)", a, "program-ends", m.what + ": " + Describe(a, o));
    if (o.Success() && holds && !Holds(p)) j.Fault("(j)", a, "not-exact", m.what + ": " + Describe(a, o));
    // An added supply whose auto sends the programmer what the shipped
    // line's sent, at the highest value the window takes: the form does
    // not follow the key, and its lower values would run the same auto
    // again.
    if (m.added && !shipped.empty() && sent == shipped) {
      unread.insert(m.key);
      j.Name("(j)", m.what + ": the auto sent what the shipped line's sent (" + m.key +
                        "= not followed at its highest value taken): its lower values not tried");
    }
  }
}

// (m) on a row other than the class's smallest line (whose sweeps are the
// stretches'): one changed bit at one place of one area a blank check
// speaks of (the area and the place dealt in turn over the rows of the
// class: first, middle, last), or on a model without areas of its own the
// image's last byte programmed: the blank check fails (the finding names
// the row).  The auto and the verify on every row are the shipped lines'
// test's and the stretches' (a whole auto each row is too dear).
void RowAreas(SeatedProgram &p, Judge &j, const Row &row, size_t &turn) {
  ErrorFlag = 0;
  DeviceForm *form = p.Select(row);
  if (!form || ErrorFlag != 0 || !p.Sim()->Chip()) {
    j.Name("(m)", row.line.name + ": " + (!form ? "no form" : ErrorFlag ? "the set-up refused" : "no chip") + ": not judged");
    return;
  }
  // The image alone: the areas behind the code are the stretches' (a
  // whole code write each click over every row is too dear).
  if (MainForm->EndAddress() > 0xFF) MainForm->SetEndAddress(0xFF);
  sim::ChipModel *chip = p.Sim()->Chip();
  auto *mcu = dynamic_cast<sim::McuChip *>(chip);
  const std::string blank = ButtonOfKind(*form, StepKind::BlankCheck);
  const std::string in = " on " + row.line.name;
  const std::vector<sim::ChipArea> areas = chip->AreaList();
  const AreaView fresh = mcu ? ViewOf(*chip) : AreaView();
  const std::vector<uint8_t> blankBytes = chip->Contents();
  j.Ran("(m)");
  std::vector<size_t> claimed;
  for (size_t i = 0; mcu && i < areas.size(); ++i)
    if (BlankCheckClaims(areas, areas[i]) && !areas[i].noRead && !ErasedPlaces(areas[i], fresh[i]).empty())
      claimed.push_back(i);
  if (!blank.empty() && !claimed.empty()) {
    const size_t i = claimed[turn++ % claimed.size()];
    const sim::ChipArea &a = areas[i];
    const std::vector<Place> places = ErasedPlaces(a, fresh[i]);
    const Place at = places[turn++ % places.size()];
    chip->FlipBit(i, at.word, at.bit);
    const std::string what = Format("%s word %u bit %d changed on a blank chip", a.name.c_str(), at.word, at.bit) + in;
    const Outcome o = j.Click(*form, blank, what);
    chip->SetHeldWord(i, at.word, fresh[i][at.word]);
    if (o.Bad()) j.Fault("(m)", blank, "row-misses-" + KeyWord(a.name), what + ": " + Describe(blank, o));
  } else if (!blank.empty() && !mcu && !p.image.empty() && blankBytes.size() >= p.image.size()) {
    std::vector<uint8_t> c = blankBytes;
    size_t at = p.image.size() - 1;
    c[at] = uint8_t(~c[at]);
    chip->SetContents(c);
    // A part whose array starts above the image's last byte (the SST49LF003A
    // at 20000h) has no cell there: its own last byte instead.
    if (chip->Contents()[at] == blankBytes[at]) {
      c = blankBytes;
      at = blankBytes.size() - 1;
      c[at] = uint8_t(~c[at]);
      chip->SetContents(c);
    }
    const std::string what = Format("the byte %zx programmed on a blank chip", at) + in;
    const Outcome o = j.Click(*form, blank, what);
    chip->SetContents(blankBytes);
    if (o.Bad()) j.Fault("(m)", blank, "row-misses-programmed-byte", what + ": " + Describe(blank, o));
  }
}

// (j) Every row of the class (the smallest line of each of its variants):
// each key the class's lines give, and the supplies, set to the values the
// class's other lines give it, to twice its own, and for a supply to a 3 V
// part's, past every part's ratings, 20 V and past the programmer's highest.
// A row's window is its shipped value (none: the key not given), the window
// its parts give (PartsWindows.h), and for a supply the band its model's
// datasheet gives, until the code gives it one
// of its own: every other value is refused at selection
// or at the set-up, before anything is powered (no supply switched to the
// socket), with every button refused after it.  A value taken is a finding
// of its key (one a class, the rows and values named).  And the table's rows
// that no shipped line selects, on any model's list (the lead gives them a
// line or refuses them).
void KeyWindows(SeatedProgram &p, Judge &j, const std::vector<DeviceLine> &lines, int model, bool rowAreas) {
  const Row &r = *j.row;
  using Words = std::vector<std::pair<std::string, std::string>>;  // key and value, in line order
  const auto words = [](const std::string &params) {
    Words w;
    std::stringstream s(params);
    for (std::string x; s >> x;) {
      const size_t eq = x.find('=');
      w.emplace_back(eq == std::string::npos ? "" : x.substr(0, eq), eq == std::string::npos ? x : x.substr(eq + 1));
    }
    return w;
  };
  const auto number = [](const std::string &v) {
    return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
  };
  // The values the class's lines on every model's list give each numeric
  // key, and one past every row's window (26000: a supply past the
  // programmer's highest, a wait of 26 s, a size or a pin no part has).
  static const std::map<std::string, std::map<std::string, std::set<long>>> givenByClass = [&] {
    std::map<std::string, std::map<std::string, std::set<long>>> all;
    for (const int m : {310, 4150, 4160, 4170, 4580, 4590})
      for (const auto &[formClass, ls] : test::LinesByFormClass(m))
        for (const DeviceLine &l : ls)
          for (const auto &[k, v] : words(l.params))
            if (!k.empty() && number(v)) all[formClass][k].insert(std::strtol(v.c_str(), nullptr, 10));
    return all;
  }();
  std::map<std::string, std::set<long>> given;
  if (givenByClass.count(r.formClass)) given = givenByClass.at(r.formClass);
  for (const char *supply : {"vcc", "vpp"})
    for (const long mv : {3000L, 9000L, 20000L}) given[supply].insert(mv);
  for (auto &[key, values] : given) values.insert(26000);
  std::map<int, std::vector<DeviceLine>> variants;
  for (const DeviceLine &l : lines) variants[ParseDeviceParams(l.params).variant].push_back(l);
  j.Ran("(j)");
  std::map<std::string, std::string> taken;  // key: the rows and values taken
  int tried = 0;
  bool buttonsJudged = false;
  size_t turn = std::hash<std::string>{}(r.formClass);
  for (const auto &[variant, ls] : variants) {
    const auto smallest = test::SmallestSeatedLine(ls);
    if (!smallest) continue;
    const Row row{r.formClass, smallest->first, smallest->second};
    // The class's own line is the stretches'.
    if (rowAreas && row.line.params != r.line.params) {
      Lap("(m) every row");
      RowAreas(p, j, row, turn);
      Lap("(j) every row's keys");
    }
    const Words shipped = words(row.line.params);
    // A supply inside the band the row's model (its datasheet) gives is in
    // the window too.
    std::map<std::string, std::pair<long, long>> band;
    if (const auto chip = MakeSimulatedChip(row.line.name))
      if (const auto *mcu = dynamic_cast<const sim::McuChip *>(chip.get())) {
        band["vcc"] = {mcu->Supplies().vccMinMv, mcu->Supplies().vccMaxMv};
        if (mcu->Supplies().vppLead) band["vpp"] = {mcu->Supplies().vppMinMv, mcu->Supplies().vppMaxMv};
      }
    for (const auto &[key, values] : given) {
      long own = 0;
      size_t at = shipped.size();
      for (size_t i = 0; i < shipped.size(); ++i)
        if (shipped[i].first == key && number(shipped[i].second)) {
          own = std::strtol(shipped[i].second.c_str(), nullptr, 10);
          at = i;
        }
      std::set<long> candidates = values;
      if (own > 0) candidates.insert(own * 2);
      candidates.erase(own);
      for (const long v : candidates) {
        if (band.count(key) && v >= band[key].first && v <= band[key].second) continue;
        // A value the row's parts take (PartsWindows.h) is in the window.
        if (kiv::test::PartsTake(r.formClass, row.line, key, v).value_or(false)) continue;
        std::string params;
        for (size_t i = 0; i < shipped.size(); ++i)
          params += (i ? " " : "") + (shipped[i].first.empty() ? shipped[i].second
                                                               : shipped[i].first + "=" +
                                                                     (i == at ? std::to_string(v) : shipped[i].second));
        if (at == shipped.size()) params += " " + key + "=" + std::to_string(v);
        const std::string what = key + "=" + std::to_string(v) + " on " + row.line.name + " (variant " +
                                 std::to_string(variant) + (own ? ", shipped " + std::to_string(own) : ", not given") + ")";
        ++tried;
        if (SelectionSkipsLine(params, model) || !CheckDeviceLine(params).empty()) continue;  // refused at selection
        Row mutated = row;
        mutated.line.params = params;
        const int switches = SocketSupplySwitchCount();
        ErrorFlag = 0;
        DeviceForm *form = p.SetUp(mutated);
        j.CheckHazards("select", what + " at its set-up");
        if (!form) continue;
        if (ErrorFlag != 0) {
          if (SocketSupplySwitchCount() != switches)
            j.Fault("(j)", "select", key + "-refused-after-power", what + ": the set-up switched a supply to the socket");
          // Every button after a refused set-up: once a class (the frame's
          // refusal is one for every key).
          if (!buttonsJudged) RefusedSetup(j, *form, "(j)", what);
          buttonsJudged = true;
          continue;
        }
        // The row's first value taken names the key on the row.
        std::string &t = taken[key];
        if (t.size() < 600) t += (t.empty() ? "" : "; ") + what;
        break;
      }
    }
  }
  for (const auto &[key, rows] : taken)
    j.Fault("(j)", "select", key + "-outside-row-taken", "taken with no refusal: " + rows);
  // The table's rows no shipped line selects.
  const FormLineCheck *check = FormRegistry::Instance().LineCheck(r.formClass);
  static const std::map<std::string, std::set<int>> selectedRows = [] {
    std::map<std::string, std::set<int>> rows;
    for (const int m : {310, 4150, 4160, 4170, 4580, 4590})
      for (const auto &[formClass, ls] : test::LinesByFormClass(m))
        for (const DeviceLine &l : ls) rows[formClass].insert(ParseDeviceParams(l.params).variant);
    return rows;
  }();
  const std::set<int> selected =
      selectedRows.count(r.formClass) ? selectedRows.at(r.formClass) : std::set<int>();
  const int last = check && check->rowCount > 0 ? check->rowCount - 1 : 64;
  std::string unselected;
  for (int v = 1; check && v <= last; ++v) {
    // A row past the socket's address lines is refused by the frame's
    // address bound, whatever the form's table says.
    const bool reached = !check->deviceBytes || !check->addressReach || check->addressReach(v) == 0 ||
                         check->deviceBytes(v, "") <= check->addressReach(v);
    const bool row = (check->validRow ? check->validRow(v) : check->rowCount > 0) && reached;
    if (row && !selected.count(v)) unselected += (unselected.empty() ? "" : ",") + std::to_string(v);
  }
  if (!unselected.empty()) j.Fault("(j)", "select", "rows-without-a-line", "table rows " + unselected + " no shipped line selects");
  j.Name("(j)", std::to_string(variants.size()) + " variants, " + std::to_string(tried) + " values outside a row's window");
}

// (k) One pass of a class in a session of every class: the auto on a blank
// chip holds the image and counts it, and the blank check fails on the
// written chip (the lock steps unticked).
void SessionPass(SeatedProgram &p, Judge &j) {
  const Row &r = *j.row;
  DeviceForm *form = p.Select(r);
  if (!form || !HasAuto(*form) || p.image.empty() || test::kLogicTools.count(r.formClass)) {
    j.Name("(k)", !form ? "no form"
                        : test::kLogicTools.count(r.formClass)
                              ? "a logic tool (no chip image): passed through the session by its selection only"
                              : "no auto or no image: passed through the session by its selection only");
    return;
  }
  j.Ran("(k)");
  UntickLocks(*form);
  const std::string a = form->GetAutoSequence().button;
  const Outcome o = j.Click(*form, a, "one session");
  if (!o.Success() || o.counted != 1 || !Holds(p))
    j.Fault("(k)", a, "session-auto", Describe(a, o) + (Holds(p) ? "" : ", the chip without the image"));
  const AutoSequence::Step blankStep = StepOf(*form, "Blank");
  if (Holds(p) && !blankStep.operation.empty() && form->GetControl(blankStep.operation).visible) {
    const Outcome b = j.Click(*form, blankStep.operation, "one session, a written chip");
    if (b.Bad()) j.Fault("(k)", blankStep.operation, "written-chip-blank", Describe(blankStep.operation, b));
  }
}

// Faults within a step
//   (r) an over-current that starts within a step's own work after its
//       first supply check and stays, and a lead lost after the step's
//       first contact check (the chip's VCC lead, and one signal lead the
//       mask senses): each chip button alone, and each step of the auto on
//       a blank chip, each with one of the faults in turn; the step, and
//       the auto, fail and count nothing, with no hazard but those the lost
//       lead makes itself before a check can see it.  A step that makes no
//       check of the kind of its own (the frame's after it is its first) is
//       named, not judged.
//   (n) each lead of the chip out of contact for the whole auto, and from
//       the auto's second step on (the verify ticked, the locks not): the
//       auto fails and counts nothing, or the chip holds every area as the
//       same auto leaves a good chip.  The leads are dealt (LeadsOutOfContact).
// Both in the edition the Deal gives the class; the leads on the 4590 only
// (the model 310 senses no contact: a lead out there is seen by nothing).

// Whether the fault of one click started: within the faulted step's own
// work, after its first check of the kind.
struct Struck {
  bool started = false;
};

// A fresh blank chip of the row's part in the socket.
void FreshChip(SeatedProgram &p, const Row &r) {
  p.Sim()->RemoveChip();
  p.Sim()->InsertChip(MakeSimulatedChip(r.line.name));
}

// A lead lost while the socket is powered has the chip meet what the
// programmer drives as it is until the next check sees it: a programming
// voltage without VCC, a supply without ground, an output the chip turns on
// against a driver are the fault's own hazards, not the form's: the
// findings of them since the counts given are dropped.
void DropTheFaultsOwnHazards(Judge &j, size_t faultsBefore, size_t linesBefore) {
  const auto own = [](const std::string &t) {
    for (const char *k : {" haz:vpp-without-vcc ", " haz:no-ground ", " haz:contention "})
      if (t.find(k) != std::string::npos) return true;
    return false;
  };
  for (size_t i = j.faults.size(); i-- > faultsBefore;)
    if (own(j.faults[i])) j.faults.erase(j.faults.begin() + long(i));
  for (size_t i = j.lines.size(); i-- > linesBefore;)
    if (own(j.lines[i])) j.lines.erase(j.lines.begin() + long(i));
}

// (r) One click with an over-current (lead 0) or lead `lead` lost within
// step `at` of the click: the over-current from the first supply check of
// the step's own work (its first status read), the lead from the first
// status read after the step's own first contact check, else as the step's
// own work ends (the frame's checks after it are to see it).
Struck FaultAfterFirstCheck(SeatedProgram &p, Judge &j, DeviceForm &form, const std::string &button, bool autoRun,
                            int at, sim::PinMask lead, Outcome &o, const std::string &when) {
  Struck s;
  int contactChecks = -1;
  auto loseTheLead = [&](sim::SimProgrammer &sim) {
    s.started = true;
    sim.SetBadContact(lead);
  };
  StepCount steps(autoRun, [&](int step, bool end) {
    if (step != at || s.started || !lead) return;
    if (!end) contactChecks = ContactCheckCount();
    else if (ContactCheckCount() > contactChecks) loseTheLead(*p.Sim());
  });
  p.Sim()->InjectedFaults().statusHook = [&](sim::SimProgrammer &sim, uint8_t *) {
    if (s.started || steps.step != at || !steps.inStep) return;
    if (!lead) {
      s.started = true;
      sim.InjectedFaults().overCurrent = true;
    } else if (ContactCheckCount() > contactChecks) {
      loseTheLead(sim);
    }
  };
  o = j.Click(form, button, when);
  p.Sim()->InjectedFaults().statusHook = nullptr;
  p.Sim()->InjectedFaults().overCurrent = false;
  p.Sim()->SetBadContact(0);
  return s;
}

// The auto on a fresh blank chip, the ticks as the sweeps before left them;
// for (n) (`sweep`) the lock steps unticked and the verify ticked first (a
// write the user leaves unverified claims no read-back).
GoodRun RunGood(SeatedProgram &p, Judge &j, DeviceForm &form, const std::string &sweep) {
  GoodRun g;
  if (!HasAuto(form)) return g;
  if (sweep == "(n)") {
    UntickLocks(form);
    const std::string verifyBox = StepOf(form, "Verify").checkBox;
    if (!verifyBox.empty()) form.SetChecked(verifyBox, true);
  }
  FreshChip(p, *j.row);
  {
    StepCount count(true, [&](int step, bool end) {
      if (step == 0 && !end) g.firstStep = std::clock();
      if (step == 0 && end) g.firstStep = std::clock() - g.firstStep;
    });
    g.outcome = j.Click(form, form.GetAutoSequence().button, sweep + " a good chip");
    g.steps = count.step + 1;
  }
  g.ran = true;
  if (p.Sim()->Chip()) g.held = HeldBy(*p.Sim()->Chip());
  return g;
}

// (`buttons`, `autoSteps`: which of the two are run; the faults are dealt
// as over both.)
void FaultsAfterTheChecks(SeatedProgram &p, Judge &j, const Case &c, DeviceForm &form, sim::PinMask vccLeads,
                          const GoodRun *known = nullptr, bool buttons = true, bool autoSteps = true) {
  const Row &r = *j.row;
  const std::string autoButton = form.GetAutoSequence().button;
  // The faults: an over-current, a lead that is no supply lead and the
  // mask senses (the lowest), the chip's VCC lead.
  std::vector<std::pair<sim::PinMask, std::string>> faults{{0, "over-current"}};
  if (c.model == 310) {
    j.Name("(r)", "the model 310 senses no contact: a lead lost within a step not judged");
  } else if (!form.ContactCheckMask()) {
    j.Name("(r)", "no contact mask: a lead lost within a step not judged");
  } else {
    const sim::PinMask mask = form.ContactCheckMask() & p.Sim()->Chip()->OccupiedPins();
    const sim::PinMask gnd = sim::Bit(p.Sim()->Chip()->GroundPin());
    if (const sim::PinMask signal = mask & ~vccLeads & ~gnd) faults.push_back({sim::Bit(LowestPin(signal)), "lead-lost"});
    if (vccLeads) faults.push_back({sim::Bit(LowestPin(vccLeads)), "vcc-lost"});
    else j.Name("(r)", "no VCC lead seen at a supply check: the supply lead lost not judged");
  }
  j.Ran("(r)");
  // A step that failed is right; one that succeeded or counted with the
  // fault started is a finding.
  auto run = [&](const std::string &button, bool autoRun, int at, sim::PinMask lead, const std::string &what) {
    const std::string step = autoRun ? "-step" + std::to_string(at + 1) : "";
    const size_t faultsBefore = j.faults.size(), linesBefore = j.lines.size();
    FreshChip(p, r);
    Outcome o;
    const Struck s = FaultAfterFirstCheck(p, j, form, button, autoRun, at, lead, o,
                                          what + " after the first check" + (autoRun ? " of step " + std::to_string(at + 1) : ""));
    if (lead) DropTheFaultsOwnHazards(j, faultsBefore, linesBefore);
    if (!o.Bad() || o.notApplicable) return;
    if (!s.started)
      j.Name("(r)", button + step + " " + what + ": the step makes no check of the kind of its own: not judged");
    else
      j.Fault("(r)", button, what + step + "-ok", Describe(button, o));
  };
  // Each chip button alone, on a fresh blank chip (a verify, which fails
  // there at its compare, may not reach a second check), and each step of
  // the auto, get one of the faults in turn, continuing from the buttons to
  // the auto's steps: the auto runs the steps before the faulted one again
  // for each.
  size_t turn = 0;
  for (const std::string &b : ChipButtons(form)) {
    const auto &[lead, what] = faults[turn++ % faults.size()];
    if (buttons) run(b, false, 0, lead, what);
  }
  if (!HasAuto(form) || !autoSteps) return;
  // The auto's steps: as many as a good run on a blank chip takes.
  const int steps = known && known->ran ? known->steps : RunGood(p, j, form, "(r)").steps;
  for (int at = 0; at < steps; ++at) {
    const auto &[lead, what] = faults[turn++ % faults.size()];
    run(autoButton, true, at, lead, what);
  }
}

// (n) Each lead of the chip out of contact, for the whole auto and from its
// second step on, the leads dealt by the class's name: of those the mask
// does not sense (each runs the auto through) four for the whole auto and
// two from the second step (the seated rows' mask test names every one);
// of those it senses (whose loss the first check finds, and the frame's
// check after the second step whatever the form does) one in eight for the
// whole auto and one in sixteen from the second step.  On a row other than
// the class's line (`known`: its good run) half as many, dealt by the row's
// name: the rows of a class together meet more of its leads.
void LeadsOutOfContact(SeatedProgram &p, Judge &j, const Case &c, DeviceForm &form, const GoodRun *known = nullptr) {
  const Row &r = *j.row;
  if (!HasAuto(form)) {
    j.Name("(n)", "no auto");
    return;
  }
  if (c.model == 310) {
    j.Name("(n)", "the model 310 senses no contact: a lead out judged on the 4590");
    return;
  }
  if (r.line.category == "TES") {
    j.Name("(n)", "a tester: it writes no chip");
    return;
  }
  const std::string autoButton = form.GetAutoSequence().button;
  // What the auto leaves on a good chip, and how long its first step takes
  // (`known`: a good run with the same ticks, made already).
  const GoodRun g = known && known->ran ? *known : RunGood(p, j, form, "(n)");
  const Outcome &good = g.outcome;
  const int steps = g.steps;
  const std::clock_t firstStep = g.firstStep;
  if (!good.Success()) {
    j.Name("(n)", "the auto fails on a good chip: " + Describe(autoButton, good));
    return;
  }
  j.Ran("(n)");
  const HeldAreas &want = g.held;
  if (steps > 1)
    j.Name("(n)", Format("the auto's first step took %.3f s of CPU", double(firstStep) / CLOCKS_PER_SEC));
  else
    j.Name("(n)", "an auto of one step: a lead out from the second step on not judged");
  const sim::PinMask leads = p.Sim()->Chip()->OccupiedPins(), sensed = form.ContactCheckMask();
  const bool row = known != nullptr;
  const size_t deal = row ? std::hash<std::string>{}(r.formClass + r.line.name) % 32
                          : std::hash<std::string>{}(r.formClass) % 16;
  size_t masked = 0, unmasked = 0;
  const size_t unsensedLeads = size_t(__builtin_popcountll(leads & ~sensed));
  for (int pin = 1; pin <= 48; ++pin) {
    if (!(leads & sim::Bit(pin))) continue;
    const bool unsensed = !(sensed & sim::Bit(pin));
    const size_t place = unsensed ? unmasked++ : masked++;
    for (const bool fromSecond : {false, true}) {
      if (fromSecond && steps < 2) break;
      // The unsensed leads from the deal's place on, in turn (the first
      // four, or two, of them).
      const size_t from = unsensedLeads ? deal % unsensedLeads : 0;
      if (unsensed && (place + unsensedLeads - from) % unsensedLeads >= (fromSecond ? 2u : 4u) / (row ? 2 : 1)) continue;
      const size_t every = (fromSecond ? 16 : 8) * (row ? 2 : 1);
      if (!unsensed && place % every != deal % every) continue;
      FreshChip(p, r);
      if (!fromSecond) p.Sim()->SetBadContact(sim::Bit(pin));
      Outcome o;
      bool powered = false;  // the socket powered when the lead went (a chip kept powered between steps)
      const size_t faultsBefore = j.faults.size(), linesBefore = j.lines.size();
      {
        StepCount count(true, [&](int step, bool end) {
          if (!fromSecond || step != 1 || end) return;
          powered = p.Sim()->Socket().vccMv > 0 || p.Sim()->Socket().vppMv > 0;
          p.Sim()->SetBadContact(sim::Bit(pin));
        });
        o = j.Click(form, autoButton,
                    "lead " + std::to_string(pin) + " out of contact" + (fromSecond ? " from the second step" : ""));
      }
      p.Sim()->SetBadContact(0);
      if (powered) DropTheFaultsOwnHazards(j, faultsBefore, linesBefore);
      const std::string what = "lead-" + std::to_string(pin) + (fromSecond ? "-from-step2" : "") + "-out";
      if (!o.Success() && o.counted) j.Fault("(n)", autoButton, what + "-counted", Describe(autoButton, o));
      if (o.Success() && !(HeldBy(*p.Sim()->Chip()) == want))
        j.Fault("(n)", autoButton, what + "-ok", Describe(autoButton, o) + ", the chip holds other than a good chip's");
    }
  }
}

void FaultsWithinAStep(SeatedProgram &p, Judge &j, const Case &c, bool deep, sim::PinMask vccLeads) {
  if (!deep) {
    j.Name("(n)(r)", "faults within a step judged in the other edition");
    return;
  }
  DeviceForm *form = p.Select(*j.row);
  if (!form) return;
  const std::string generic = j.generic;
  j.generic = "(r)";
  Lap("(r) faults after the checks");
  const std::clock_t start = std::clock();
  FaultsAfterTheChecks(p, j, c, *form, vccLeads);
  const std::clock_t afterR = std::clock();
  j.generic = "(n)";
  Lap("(n) leads out of contact");
  LeadsOutOfContact(p, j, c, *form);
  j.generic = generic;
  j.Name("(n)(r)", Format("%.2f s and %.2f s of CPU", double(std::clock() - afterR) / CLOCKS_PER_SEC,
                          double(afterR - start) / CLOCKS_PER_SEC));
  p.Select(*j.row);
}

// Every row of a class (the Rows cases): each variant's smallest line that
// the socket seats, other than the class's smallest line (the stretches'),
// gets the auto with its verify, (n), (q), (o) and (r) as the stretches
// give them to the class's own line.  A row judged the same as a row
// already judged (the class's own line among them) is not run again for
// that sweep: two rows are the same for
//   the auto with its verify: never (each row's own size and areas);
//   (n): one model kind with the same leads (those it occupies, its ground,
//        VCC and high-voltage leads, those it readdresses on; the VCC leads
//        seen at the good run's supply checks where the model names none),
//        the same contact mask and the same auto (its steps and ticks): a
//        lead out meets the same leads through the same steps, whatever
//        the part's size;
//   (q): the same written areas (the code's size and word, the areas the
//        form keeps behind it) and the same auto: the stamps land at the
//        same places of the same steps;
//   (o): one model kind with the same configuration, fuse, lock and ID
//        areas (their words, bits, erased values and write rules) and the
//        same buttons that write them;
//   (r), each button alone: one model kind with the same leads and
//        contact mask and the same buttons: each fault strikes the same
//        check of the same button on the same leads (the hazards a button
//        makes on the row's leads among what it judges);
//   (r), the auto's steps: one model kind with the same step list (the
//        chip buttons, the auto's steps and ticks), both with a contact
//        mask or both without: the faults strike the same checks of the
//        same steps (the leads that (r)'s buttons and (n) judge row by row
//        choose which lead is lost, not which check must see it).
// A row's good run is the auto on a fresh blank chip, the locks unticked and
// the verify ticked, in a form built anew for the row; (n) and (r) take
// their step count from it.  On a row (n) deals half the class line's leads
// (by the row's name) and (q) places only the stamps at the row's own ends;
// (r) runs on every row, however long its auto takes.  The model 4590 only
// (the 310 senses no contact; the forms and their rows are the same), each
// class in the edition the Deal gives it.

std::string LeadsOf(sim::ChipModel &chip) {
  return Format("%s occupied %s ground %d hv %s readdress %s", typeid(chip).name(), PinList(chip.OccupiedPins()).c_str(),
                chip.GroundPin(), PinList(chip.HighVoltagePins()).c_str(), PinList(chip.ReaddressPins()).c_str());
}

std::string StepsOf(DeviceForm &form) {
  std::string s = "buttons";
  for (const std::string &b : ChipButtons(form)) s += " " + b;
  s += " auto";
  if (HasAuto(form))
    for (const auto &step : form.GetAutoSequence().steps)
      s += " " + step.operation + (step.checkBox.empty() || form.Checked(step.checkBox) ? "+" : "-");
  return s;
}

std::string WrittenAreasOf(SeatedProgram &p, sim::ChipModel &chip) {
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  std::string s = Format("size %zx", chip.ContentsSize());
  if (!areas.empty()) s += Format(" code %d/%x", areas.front().wordBits, areas.front().existing);
  for (const auto &[begin, bytes] : p.areas) s += Format(" behind %x+%zx", begin, bytes.size());
  return s;
}

std::string ConfigurationOf(DeviceForm &form, sim::ChipModel &chip) {
  std::string s = typeid(chip).name();
  for (const std::string &b : ChipButtons(form))
    if (form.StepKindOf(b) == StepKind::ConfigWrite || form.StepKindOf(b) == StepKind::LockWrite) s += " " + b;
  auto *mcu = dynamic_cast<sim::McuChip *>(&chip);
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  for (const sim::ChipArea &a : areas) {
    if (a.kind != sim::AreaKind::Config && a.kind != sim::AreaKind::Fuses && a.kind != sim::AreaKind::Lock &&
        a.kind != sim::AreaKind::Id)
      continue;
    const sim::MemoryArea *ma = mcu ? mcu->Area(a.kind) : nullptr;
    s += Format(" %s %u/%d/%x/%x/%d", a.name.c_str(), a.words, a.wordBits, a.existing, a.erased,
                ma ? int(ma->rule) : -1);
  }
  return s;
}

// The ticks of a row's good run: the locks unticked, the verify ticked.
void TicksOfAGoodRun(DeviceForm &form) {
  UntickLocks(form);
  const AutoSequence::Step verify = StepOf(form, "Verify");
  if (!verify.checkBox.empty()) form.SetChecked(verify.checkBox, true);
}

// Whether the chip holds what the row's run is to write: the image, or a
// PLD's fuse map fuse for fuse.
bool HoldsWhatIsLoaded(SeatedProgram &p) {
  if (p.fuses.empty()) return Holds(p);
  return p.Sim()->Chip() && ChipFuses(p.Sim()->Chip()) == p.fuses;
}

// The row's auto with its verify on a fresh blank chip: it ends in success,
// counts the chip and holds the image; one changed byte at the image's last
// address fails the verify, as does one changed bit at the last word the
// auto wrote of each other area ((m)): the first and middle places are the
// class line's (a row's verify differs from it by the sizes of its areas,
// whose ends are what a row may get wrong).  A PLD's holds its fuse map,
// which fills every area the auto writes, and one changed fuse at the last
// place the auto wrote of each area (its array among them) fails the
// verify.  The good run, with the VCC and ground leads seen at its supply
// checks.
GoodRun AutoWithItsVerify(SeatedProgram &p, Judge &j, DeviceForm &form, bool judge, sim::PinMask &vccLeads,
                          sim::PinMask &gndLeads) {
  GoodRun g;
  const Row &r = *j.row;
  const std::string autoButton = form.GetAutoSequence().button;
  TicksOfAGoodRun(form);
  const AutoSequence::Step verify = StepOf(form, "Verify");
  FreshChip(p, r);
  const bool mcu = dynamic_cast<sim::McuChip *>(p.Sim()->Chip()) != nullptr;
  const AreaView before = judge && mcu ? ViewOf(*p.Sim()->Chip()) : AreaView();
  p.Sim()->InjectedFaults().statusHook = [&](sim::SimProgrammer &s, uint8_t *) {
    if (!s.Chip() || s.Socket().vccMv <= 0) return;
    vccLeads |= s.Socket().VccPins() & s.Chip()->OccupiedPins();
    gndLeads |= s.Socket().GroundPins() & s.Chip()->OccupiedPins();
  };
  {
    StepCount count(true, [&](int step, bool end) {
      if (step == 0 && !end) g.firstStep = std::clock();
      if (step == 0 && end) g.firstStep = std::clock() - g.firstStep;
    });
    g.outcome = j.Click(form, autoButton, "the row's auto on a blank chip, its verify ticked");
    g.steps = count.step + 1;
  }
  p.Sim()->InjectedFaults().statusHook = nullptr;
  g.ran = true;
  if (!p.Sim()->Chip()) return g;
  g.held = HeldBy(*p.Sim()->Chip());
  if (!judge) return g;
  j.Ran("(i)");
  const bool pld = !p.fuses.empty();
  if (!g.outcome.Success() || g.outcome.counted != 1 || !HoldsWhatIsLoaded(p)) {
    j.Fault("(i)", autoButton, "row-blank-chip-fails",
            "on " + r.line.name + ": " + Describe(autoButton, g.outcome) +
                (HoldsWhatIsLoaded(p) ? "" : pld ? ", the chip without the fuse map" : ", the chip without the image"));
    return g;
  }
  if (verify.operation.empty() || !form.GetControl(verify.operation).visible || !form.GetControl(verify.operation).enabled) {
    j.Name("(i)", r.line.name + ": no verify button: a changed byte not judged");
    return g;
  }
  if (pld) {
    AreaBitsVerify(p, j, form, before, ViewOf(*p.Sim()->Chip()), false, true);
    return g;
  }
  const size_t at = p.imageAt + p.image.size() - 1;
  const uint8_t was = p.Sim()->Chip()->ContentsByte(at);
  p.Sim()->Chip()->SetContentsByte(at, uint8_t(was ^ 0x01));
  const std::string what = "one byte changed at " + std::to_string(at) + " on " + r.line.name;
  const Outcome v = j.Click(form, verify.operation, what);
  p.Sim()->Chip()->SetContentsByte(at, was);
  if (v.Bad()) j.Fault("(i)", verify.operation, "row-misses-changed-byte", what + ": " + Describe(verify.operation, v));
  if (mcu) AreaBitsVerify(p, j, form, before, ViewOf(*p.Sim()->Chip()), true, true);
  return g;
}

void EveryRow(SeatedProgram &p, Judge &j, const Case &c, const std::vector<DeviceLine> &lines) {
  const Row *const outer = j.row;
  const Row own = *outer;
  std::map<int, std::vector<DeviceLine>> variants;
  for (const DeviceLine &l : lines) variants[ParseDeviceParams(l.params).variant].push_back(l);
  std::vector<Row> rows{own};  // the class's own line first: its sameness, not its sweeps
  for (const auto &[variant, ls] : variants)
    if (const auto smallest = test::SmallestSeatedLine(ls); smallest && smallest->first.params != own.line.params)
      rows.push_back(Row{own.formClass, smallest->first, smallest->second});
  // The other rows smallest chip first: of the rows the same for a sweep,
  // the one it judges is the one its steps run through soonest.
  std::stable_sort(rows.begin() + 1, rows.end(), [](const Row &a, const Row &b) { return a.size < b.size; });
  if (rows.size() == 1) {
    j.Name("(n)(o)(q)(r)", "one row: its sweeps are the stretches'");
    return;
  }
  static const char *const kSweep[5] = {"(n)", "(q)", "(o)", "(r)", "(r)"};
  // Each row's sameness for each sweep, as its form and chip give it
  // before any run, with the good run's ticks; (n)'s without the supply
  // leads its good run sees (added once it has run).
  std::vector<std::array<std::string, 5>> keys(rows.size());
  std::vector<bool> usable(rows.size(), false);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row &row = rows[i];
    j.row = &row;
    // A tester writes no chip: its rows' leads out and faults within a
    // test are judged by the tester's own table (tests/tools).
    if (row.line.category == "TES") {
      j.Name("(n)(o)(q)(r)", "a tester: it writes no chip: a lead out and a fault within the test judged row by row "
                             "in IcTester.EverySeriesFailsALeadOutOrAFaultWithinTheTest");
      break;
    }
    ErrorFlag = 0;
    DeviceForm *form = p.Select(row);
    if (!form || ErrorFlag != 0 || !p.Sim()->Chip()) {
      j.Name("(n)(o)(q)(r)", row.line.name + ": " + (!form ? "no form" : ErrorFlag ? "the set-up refused" : "no chip") +
                                  ": not judged");
      continue;
    }
    if (!HasAuto(*form) || (p.image.empty() && p.fuses.empty())) {
      j.Name("(n)(o)(q)(r)", row.line.name + ": no auto or no image: " +
                                  (i ? "not judged" : "the class's rows judged by the stretches' class line"));
      if (i == 0) break;
      continue;
    }
    TicksOfAGoodRun(*form);
    sim::ChipModel &chip = *p.Sim()->Chip();
    const std::string steps = StepsOf(*form);
    const sim::PinMask mask = form->ContactCheckMask() & chip.OccupiedPins();
    const sim::PinMask vcc = chip.Ratings().vccPins;
    keys[i] = {LeadsOf(chip) + " mask " + PinList(mask) + " vcc " + (vcc ? PinList(vcc) : "?") + " " + steps,
               WrittenAreasOf(p, chip) + Format(" at %x ", p.imageAt) + steps +
                   (form->GetAutoSequence().repeatForMassProduction ? " repeats" : ""),
               ConfigurationOf(*form, chip), LeadsOf(chip) + " buttons mask " + PinList(mask) + " " + steps,
               Format("%s %s ", typeid(chip).name(), mask ? "mask" : "no mask") + steps};
    usable[i] = true;
  }
  // (n), (q), (o), (r) buttons, (r) auto steps: the sameness of the rows
  // judged.
  std::set<std::string> judged[5];
  std::map<std::string, std::string> sameAs[5];
  int counts[6] = {0, 0, 0, 0, 0, 0};  // rows run: the auto, (n), (q), (o), (r) buttons, (r) auto steps
  for (size_t i = 0; i < rows.size() && usable[0]; ++i) {
    if (!usable[i]) continue;
    const Row &row = rows[i];
    const bool isOwn = i == 0;
    j.row = &row;
    // The class's own line needs its good run only for (n)'s supply leads
    // where its model names none, and a row shares the rest of (n)'s
    // sameness with it.
    const bool ownLeads = isOwn && keys[0][0].find(" vcc ? ") != std::string::npos &&
                          std::any_of(keys.begin() + 1, keys.end(), [&](const auto &k) { return k[0] == keys[0][0]; });
    if (!isOwn || ownLeads) {
      // The form built anew, as a program started for the row builds it:
      // what the clicks on the row before left in its boxes (a configuration
      // read, a checksum) is not this row's.  Selected twice: a form that
      // takes a box from the buffer at its set-up (the PIC forms' ID) takes
      // it from this row's image, not the row's before.
      FormRegistry::Instance().Reset();
      p.Select(row);
      DeviceForm *form = p.Select(row);
      if (!form) continue;
      Lap("rows: the auto with its verify");
      sim::PinMask vccLeads = 0, gndLeads = 0;
      const GoodRun g = AutoWithItsVerify(p, j, *form, !isOwn, vccLeads, gndLeads);
      if (keys[i][0].find(" vcc ? ") != std::string::npos)
        keys[i][0] += Format(" vcc %s gnd %s", PinList(vccLeads).c_str(), PinList(gndLeads).c_str());
      if (!isOwn) ++counts[0];
      const bool good = g.outcome.Success() && g.outcome.counted == 1 && HoldsWhatIsLoaded(p);
      for (int s = 0; s < 5; ++s) {
        if (judged[s].count(keys[i][s])) {
          if (!isOwn)
            j.Name(kSweep[s], row.line.name + (s == 3 ? ": its buttons" : s == 4 ? ": its auto's steps" : "") +
                                  ": the same as " + sameAs[s][keys[i][s]]);
          continue;
        }
        if (!isOwn && !good) {
          j.Name(kSweep[s], row.line.name + ": its auto fails on a blank chip: not judged");
          continue;
        }
        // (q): a fuse map takes no stamps; the stamps' places are counted
        // from 0, not from a chip start past it.
        if (!isOwn && s == 1 && (!p.fuses.empty() || p.imageAt)) {
          j.Name(kSweep[s], row.line.name + (p.imageAt ? Format(": its image at %xh: stamps placed from 0 not judged", p.imageAt)
                                                       : ": a fuse map: no stamps"));
          continue;
        }
        // (o) judges the words of a model that shows them (an MCU's).
        if (!isOwn && s == 2 && !dynamic_cast<sim::McuChip *>(p.Sim()->Chip())) {
          j.Name(kSweep[s], row.line.name + ": its model shows no configuration, fuse, lock or ID words: not judged");
          continue;
        }
        judged[s].insert(keys[i][s]);
        sameAs[s][keys[i][s]] = row.line.name;
        if (isOwn) continue;
        ++counts[s + 1];
        const std::string generic = j.generic;
        switch (s) {
          case 0:
            Lap("rows: (n)");
            j.generic = "(n)";
            LeadsOutOfContact(p, j, c, *form, &g);
            break;
          case 1:
            Lap("rows: (q)");
            if (form->GetAutoSequence().repeatForMassProduction) StampsHeld(p, j, row, true);
            else j.Name("(q)", row.line.name + ": no mass production");
            form = p.Select(row);
            break;
          case 2:
            Lap("rows: (o)");
            WordsNotTaken(p, j, row);
            form = p.Select(row);
            break;
          case 3:
          case 4:
            Lap("rows: (r)");
            j.generic = "(r)";
            TicksOfAGoodRun(*form);
            FaultsAfterTheChecks(p, j, c, *form, vccLeads, &g, s == 3, s == 4);
            break;
        }
        j.generic = generic;
        if (!form) break;
      }
      continue;
    }
    for (int s = 1; s < 5; ++s)
      if (judged[s].insert(keys[i][s]).second) sameAs[s][keys[i][s]] = row.line.name;
  }
  j.row = outer;
  j.Name("(n)(o)(q)(r)", Format("%zu rows: the auto with its verify on %d, (n) on %d, (q) on %d, (o) on %d, (r) on "
                                "%d (buttons) and %d (the auto's steps)",
                                rows.size() - 1, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]));
}

TEST_P(Sweeps, NothingFailedEndsInSuccess) {
  const Case &c = GetParam();
  const Deal deal(c.kind == Kind::Session ? 0 : c.model, c.kind == Kind::Masks ? Deal::ByRow : Deal::ByClass);
  SetEdition(c.english ? Edition::English : Edition::Chinese);
  SeatedProgram p(c.model);
  p.fillAreas = true;
  // The rows' PLDs: maps made from each part's model, every area filled;
  // the rows' images where each row's chip starts.
  p.modelFuseMaps = p.imageAtChipStart = c.kind == Kind::Rows;
  ASSERT_NE(p.Sim(), nullptr);
  const std::map<std::string, std::vector<DeviceLine>> classes = Classes(c.model);
  Judge j(p, CaseName(c), CaseTag(c));
  // (The Rows cases judge their clicks as the stretches do.)
  if (c.kind != Kind::Forms && c.kind != Kind::Rows) {
    j.generic = c.kind == Kind::Lines ? "(j)" : c.kind == Kind::Session ? "(k)" : "(a)";
    j.checkLeads = false;  // judged in the stretches
  }
  std::vector<Row> rows;
  switch (c.kind) {
    case Kind::Forms: {
      // Limited to named classes: the first stretch holds them all.
      // Otherwise the classes judged deep here are dealt out to the
      // stretches in turn, then the others, continuing the turn: each
      // stretch takes its share of the time the deep checks take as well as
      // of the classes.
      std::vector<std::string> order;
      for (const bool deep : {true, false})
        for (const auto &[formClass, lines] : classes)
          if (deal.JudgedIn(c.english, formClass) == deep && deal.Seats(c.english, formClass)) order.push_back(formClass);
      std::map<std::string, std::vector<DeviceLine>> mine;
      for (size_t i = 0; i < order.size(); ++i)
        if (!Limit().empty() ? c.stretch == 0 : int(i % kStretches) == c.stretch) mine[order[i]] = classes.at(order[i]);
      rows = test::SmallestLines(mine, 0, 1);
      break;
    }
    case Kind::Lines: {
      // The smallest line of each class that has a numeric parameter, the
      // classes the Deal gives this edition.
      std::map<std::string, std::vector<DeviceLine>> numeric;
      for (const auto &[formClass, lines] : classes) {
        if (!deal.JudgedIn(c.english, formClass)) continue;
        for (const DeviceLine &l : lines)
          if (!Mutations(l.params, false).empty()) numeric[formClass].push_back(l);
        if (!numeric.count(formClass)) numeric[formClass] = lines;
      }
      // Limited to named classes: the first stretch holds them all.
      if (Limit().empty()) rows = test::SmallestLines(numeric, c.stretch, kLineStretches);
      else if (c.stretch == 0) rows = test::SmallestLines(numeric, 0, 1);
      break;
    }
    case Kind::Session: rows = test::SmallestLines(classes, 0, 1); break;
    case Kind::Rows: {
      // The classes the Deal gives this edition that have more than one
      // row, dealt out to the stretches in turn (limited to named classes:
      // the first stretch holds them all).
      std::map<std::string, std::vector<DeviceLine>> several;
      for (const auto &[formClass, lines] : classes) {
        std::set<int> variants;
        for (const DeviceLine &l : lines) variants.insert(ParseDeviceParams(l.params).variant);
        if (deal.JudgedIn(c.english, formClass) && variants.size() > 1) several[formClass] = lines;
      }
      if (Limit().empty()) rows = test::SmallestLines(several, c.stretch, kRowStretches);
      else if (c.stretch == 0) rows = test::SmallestLines(several, 0, 1);
      break;
    }
    case Kind::Masks:
      // Every row of a class the Deal gives this edition: the smallest line
      // of each variant.
      for (const auto &[formClass, lines] : classes) {
        std::map<int, std::vector<DeviceLine>> variants;
        for (const DeviceLine &l : lines)
          if (deal.JudgedIn(c.english, Deal::ByRow(formClass, l)))
            variants[ParseDeviceParams(l.params).variant].push_back(l);
        for (const auto &[variant, ls] : variants)
          if (const auto smallest = test::SmallestSeatedLine(ls)) rows.push_back(Row{formClass, smallest->first, smallest->second});
      }
      break;
  }
  std::cout << classes.size() << " form classes on the list, " << rows.size() << " rows in this case" << std::endl;
  // The session: the Chinese edition in the list's order, the English in
  // reverse.
  if (c.kind == Kind::Session && c.english) std::reverse(rows.begin(), rows.end());
  for (int pass = 0; pass < 1; ++pass) {
    for (const Row &r : rows) {
      SCOPED_TRACE(r.formClass + " " + r.line.name);
      j.row = &r;
      const auto started = std::chrono::steady_clock::now();
      Lap(g_part);
      const std::map<std::string, double> cpuBefore = g_cpu;
      switch (c.kind) {
        case Kind::Forms: SweepClass(p, j, c, deal.JudgedIn(c.english, r.formClass)); break;
        case Kind::Lines:
          Lap("(j) the class's line");
          MutateLine(p, j);
          Lap("(j) every row's keys");
          KeyWindows(p, j, classes.at(r.formClass), c.model, r.line.category != "PLD" && r.line.category != "TES");
          Lap("other");
          break;
        case Kind::Masks: {
          // A row with a contact mask fails on an empty socket by the
          // frame's own check (the stretches prove it on the 4590); a row
          // without one is swept.
          ErrorFlag = 0;
          DeviceForm *form = p.Select(r);
          if (!form) j.Fault("select", "-", "no-form", "no form or no image");
          else if (ErrorFlag != 0) RefusedSetup(j, *form, "(a)", r.line.name);
          else if (!form->ContactCheckMask()) EmptySocket(p, j, form, c.model);
          break;
        }
        case Kind::Session: SessionPass(p, j); break;
        case Kind::Rows:
          EveryRow(p, j, c, classes.at(r.formClass));
          Lap("other");
          break;
      }
      j.CheckHazards("-", "the end of the class");
      Lap(g_part);
      // The class's CPU by part: where a case's time goes, class by class.
      for (const auto &[part, seconds] : g_cpu)
        if (const double spent = seconds - (cpuBefore.count(part) ? cpuBefore.at(part) : 0.0); spent >= 0.2)
          std::cout << "class cpu: " << r.formClass << " " << part << " " << spent << " s" << std::endl;
      for (const auto &[button, spent] : j.clicks)
        std::cout << "class clicks: " << r.formClass << " " << button << " " << spent.first << " clicks, " << spent.second
                  << " s" << std::endl;
      j.clicks.clear();
      std::cout << "seconds: " << r.formClass << " "
                << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << std::endl;
    }
  }
  Lap("other");
  for (const auto &[part, seconds] : g_cpu) std::cout << "cpu: " << part << " " << seconds << " s" << std::endl;
  std::cout << "cpu: selections " << p.selections << ", " << p.selectCpu << " s" << std::endl;
  if (Limit().empty()) j.Stale();
  for (const std::string &n : j.named) std::cout << "named: " << n << std::endl;
  for (const std::string &k : j.known) std::cout << "outstanding: " << k << std::endl;
  for (const std::string &f : j.faults) std::cout << "finding: " << f << std::endl;
  for (const std::string &l : j.lines) std::cout << "outstanding line: " << l << std::endl;
  EXPECT_TRUE(j.faults.empty()) << j.faults.size() << " faults:\n" << [&] {
    std::string all;
    for (const std::string &f : j.faults) all += "  " + f + "\n";
    return all;
  }();
  SetEdition(Edition::Chinese);
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const bool english : {false, true}) {
    for (const int model : {4590, 310}) {
      for (int s = 0; s < kStretches; ++s) cases.push_back(Case{english, model, s, Kind::Forms});
      // The line mutations: each class's line in the edition the Deal gives it.
      for (int s = 0; s < kLineStretches; ++s) cases.push_back(Case{english, model, s, Kind::Lines});
    }
    cases.push_back(Case{english, 4590, 0, Kind::Session});
    // Every row of each class, on the model 4590, in the edition the Deal
    // gives the class.
    for (int s = 0; s < kRowStretches; ++s) cases.push_back(Case{english, 4590, s, Kind::Rows});
    cases.push_back(Case{english, 4150, 0, Kind::Masks});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, Sweeps, ::testing::ValuesIn(AllCases()),
                         [](const auto &info) { return CaseName(info.param); });

// The outstanding list names findings a sweep can make: each line's class
// is a registered form class, its "@" tokens name cases of the table, and
// the class is swept (a line of it on the model's list whose chip the
// simulator seats) in one of those cases' editions on each model the
// tokens name, or on one of their models where they name none.
// (Whether a listed finding still occurs is the cases' own check, where
// their sweep ran.)
TEST(SweepsOutstandingList, NamesClassesOnTheModelsOfItsCases) {
  std::map<int, Deal> seated;
  for (const int model : {4590, 310, 4150}) seated.emplace(model, Deal(model));
  SetEdition(Edition::Chinese);
  for (const Listed &l : KnownFaults()) {
    const std::string formClass = l.key.substr(0, l.key.find(' '));
    std::stringstream words(l.key);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    EXPECT_TRUE(w.size() >= 4 && w[1].front() == '(' && w[1].back() == ')')
        << l.key << ": not \"class (sweep) button finding\"";
    EXPECT_TRUE(FormRegistry::Instance().Has(formClass)) << l.key << ": no form class " << formClass;
    std::map<int, std::set<bool>> editions;  // the models of the cases the line applies to, with their editions
    for (const Case &c : AllCases())
      if (l.AppliesTo(CaseName(c))) editions[c.model].insert(c.english);
    EXPECT_FALSE(editions.empty()) << l.key << ": its \"@\" tokens name no case";
    const auto swept = [&](int model) {
      for (const bool e : editions[model])
        if (seated.at(model).Seats(e, formClass)) return true;
      return false;
    };
    bool named = false, anywhere = false;
    for (const auto &[model, english] : editions) {
      anywhere = anywhere || swept(model);
      for (const std::string &w : l.where) {
        if (w.find(std::to_string(model)) == std::string::npos) continue;
        named = true;
        EXPECT_TRUE(swept(model)) << l.key << ": " << formClass << " is not swept on the model " << model
                                  << " in the editions of the cases it names";
        break;
      }
    }
    EXPECT_TRUE(named || anywhere) << l.key << ": " << formClass << " is swept in none of the cases it names";
  }
}

}  // namespace
