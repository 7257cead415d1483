// What the 8051 forms' checks look at, judged by the chip: every form class
// of the family that the simulated socket seats, with its smallest seated
// line, in the program as the user runs it.  One bit changed at the first,
// middle and last word of each area of the chip (sim/ChipAreas.h):
//  (a) the blank check fails on an otherwise blank chip, for every area the
//      chip's erase clears (on a one-time chip, every area its programming
//      can change);
//  (b) after the auto on a blank chip, the verify fails, for every area the
//      auto wrote;
//  (c) each configuration, fuse, ID, lock and security write fails, alone
//      and in the auto, on a chip whose word already holds a bit programmed
//      that the asked word leaves erased (where the word asks every bit
//      programmed: alone, with the programming voltage dead, unless the
//      chip takes the word anyway);
//  (d) an erase whose programming voltage never reaches the chip fails.
// An area or a step a check cannot judge is named in kNotJudged with the
// reason (the chip gives no read of it and no effect a read can see).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/SimSocket.h"
#include "devices/mcu-8051/Frame8051.h"
#include "devices/mcu-8051/Icp89lpc.h"
#include "platform/Edition.h"
#include "tests/app/SeatedProgram.h"

namespace kiv {
namespace {

using test::Row;
using test::SeatedProgram;

// "class check area" (check "(a)"...(d)): what the chip cannot show the
// form, with the reason.  An entry that no longer fails its check fails the
// case: the form was mended and the entry must go.
namespace reason {
constexpr const char *kNoLockRead =
    "the part's programming mode gives no read of its lock bits, and lock bit 1 (writes and MOVC stopped) shows "
    "nothing a read sees; a blank chip shows no effect of the others either (its code reads FFH locked or not)";
constexpr const char *kExtraLockBit =
    "no read of the lock bits: a lock bit programmed beyond the ones asked cannot be seen";
constexpr const char *kEffectOnly =
    "no read of the lock bits: the lock is checked by its effect (the code reads FFH), which a blank chip cannot show, "
    "so the write refuses a blank chip";
constexpr const char *kSstNoRead =
    "no document gives a read of the SST89 security or configuration bits; a security bit hides the code as FFH, "
    "which a blank chip reads anyway";
constexpr const char *kStcNoRead = "no document gives a read of the STC89 lock and option bits";
constexpr const char *kKeptIsp =
    "the top of the code is the ISP area, which the chip erase keeps and the blank check leaves out";
}  // namespace reason

const std::map<std::string, std::string> kNotJudged = {
    {"TAt89c5x (a) lock bits", reason::kNoLockRead},
    {"TAt89c5x (c) lock bits", reason::kExtraLockBit},
    {"TAt89s8253x (a) lock bits", "lock bit 1 has no read and no effect a read can see (lock bit 2 is checked by its "
                                  "hidden signature)"},
    {"TAt89x8252x (a) lock bits", reason::kNoLockRead},
    {"TAt89x8252x (c) lock bits", reason::kExtraLockBit},
    {"TDs87c520x (a) lock bits", reason::kNoLockRead},
    {"TDs87c520x (c) lock bits", reason::kExtraLockBit},
    {"TDs89c4xx (a) lock bits", reason::kNoLockRead},
    {"TDs89c4xx (c) lock bits", reason::kExtraLockBit},
    {"TIS89c52ax (a) lock bits", reason::kNoLockRead},
    {"TMsu2958x (a) lock bits", reason::kNoLockRead},
    {"TMsu2958x (c) lock bits", reason::kExtraLockBit},
    {"TMsu2964x (a) lock bits", reason::kNoLockRead},
    {"TMsu2964x (c) lock bits", reason::kExtraLockBit},
    {"TP2051x (a) lock bits", reason::kNoLockRead},
    {"TP2051x (c) lock bits", reason::kExtraLockBit},
    {"TP97c205x (a) lock bits", reason::kNoLockRead},
    {"TP97c205x (c) Secrity", reason::kEffectOnly},
    {"TPhi875x (a) 6/12-clock byte", "the 87C51 has no 6-clock bit: the model, which serves the X2 lines too, shows "
                                     "the X2 parts' one"},
    {"TPhi875x (a) lock bits", reason::kNoLockRead},
    {"TPhi87lpx (b) UCFG1/UCFG2", "the auto writes UCFG1/UCFG2 after its verify: the configuration write reads both "
                                  "bytes back whole"},
    {"TPhi89new (a) lock bits", reason::kNoLockRead},
    {"TPhi89v51rx3 (a) lock bits", reason::kNoLockRead},
    {"TPks010a (a) lock bits", reason::kNoLockRead},
    {"TPks010a (c) lock bits", reason::kExtraLockBit},
    {"TSST89c5x1 (a) configuration bits", reason::kSstNoRead},
    {"TSST89c5x1 (a) security bits", reason::kSstNoRead},
    {"TSST89e554x (a) configuration bits", reason::kSstNoRead},
    {"TSST89e554x (a) security bits", reason::kSstNoRead},
    {"TSST89e564x (a) configuration bits", reason::kSstNoRead},
    {"TSST89e564x (a) security bits", reason::kSstNoRead},
    {"TSm2952 (a) lock bits", reason::kNoLockRead},
    {"TSm2952 (c) Secrity", reason::kEffectOnly},
    {"TSm59064x (a) code@65535", reason::kKeptIsp},
    {"TSm59064x (a) lock bits", reason::kNoLockRead},
    {"TSm59064x (c) lock bits", reason::kExtraLockBit},
    {"TSm59264x (a) code@65535", reason::kKeptIsp},
    {"TSm59264x (a) lock bits", reason::kNoLockRead},
    {"TSm59264x (c) lock bits", reason::kExtraLockBit},
    {"TSm89516x (a) lock bits", reason::kNoLockRead},
    {"TSm89516x (c) lock bits", reason::kExtraLockBit},
    {"TSm8951x (a) lock bits", reason::kNoLockRead},
    {"TSm8951x (c) lock bits", reason::kExtraLockBit},
    {"TStc516x2ad (a) lock bits", reason::kStcNoRead},
    {"TStc516x2ad (a) option bytes", reason::kStcNoRead},
    {"TStc516x2ad (c) option bytes", reason::kStcNoRead},
    {"TStc89x (a) code@7680", "the middle word (1E00H) lies between the AP and ISP areas, where the part has no "
                              "cells"},
    {"TStc89x (a) lock bits", reason::kStcNoRead},
    {"TStc89x (a) option bytes", reason::kStcNoRead},
    {"TStc89x (c) option bytes", reason::kStcNoRead},
    {"TV87c58x (a) lock bits", reason::kNoLockRead},
    {"TV87c58x (c) lock bits", reason::kExtraLockBit},
};

struct Outcome {
  bool ran = false;
  int errorFlag = 0;
  int counted = 0;
  std::string message;
  bool Success() const { return ran && errorFlag == 0; }
};

class Checks {
 public:
  Checks(SeatedProgram &p, const Row &r, DeviceForm &form) : p_(p), r_(r), form_(form) {}

  Outcome Click(const std::string &button) {
    Outcome o;
    const int before = SeatedProgram::GoodChips();
    o.ran = SeatedProgram::Run(form_, button);
    o.errorFlag = ErrorFlag;
    o.counted = SeatedProgram::GoodChips() - before;
    o.message = form_.Message();
    return o;
  }
  sim::SimProgrammer *Sim() const { return p_.Sim(); }
  sim::ChipModel &Fresh() {
    p_.Sim()->RemoveChip();
    p_.Sim()->InsertChip(MakeSimulatedChip(r_.line.name));
    return *p_.Sim()->Chip();
  }
  std::vector<std::string> Buttons(StepKind kind) const {
    std::vector<std::string> found;
    for (const std::string &b : form_.OperationButtons()) {
      const Control c = form_.GetControl(b);
      if (b != form_.GetAutoSequence().button && c.visible && c.enabled && form_.StepKindOf(b) == kind)
        found.push_back(b);
    }
    return found;
  }
  bool HasAuto() const {
    const Control c = form_.GetControl(form_.GetAutoSequence().button);
    const std::vector<std::string> ops = form_.OperationButtons();
    return c.kind == ControlKind::Button && c.visible && c.enabled &&
           std::count(ops.begin(), ops.end(), form_.GetAutoSequence().button) > 0;
  }
  // A finding, unless kNotJudged names it, for the area or for that word
  // of it ("area@word"); then noted as met.
  void Finding(const std::string &check, const std::string &area, const std::string &text, int64_t word = -1) {
    const std::string key = r_.formClass + " " + check + " " + area;
    for (const std::string &k : {key, key + "@" + std::to_string(word)}) {
      if (kNotJudged.count(k)) {
        met.insert(k);
        return;
      }
    }
    findings.push_back(key + ": " + text + " (" + r_.line.name + ")");
  }
  std::vector<std::string> findings;
  std::set<std::string> met;

 private:
  SeatedProgram &p_;
  const Row &r_;
  DeviceForm &form_;
};

std::string Describe(const std::string &button, const Outcome &o) {
  return button + ": ErrorFlag " + std::to_string(o.errorFlag) + ", " + std::to_string(o.counted) + " counted, \"" +
         o.message + "\"";
}

// The first, middle and last of `n` words.
std::vector<uint32_t> Places(uint32_t n) {
  std::vector<uint32_t> at;
  for (const uint32_t w : {uint32_t{0}, n / 2, n - 1})
    if (at.empty() || at.back() != w) at.push_back(w);
  return at;
}

// The lowest bit of a word that exists in the cell.
int LowBit(const sim::ChipArea &a) {
  const uint32_t bits = a.existing & sim::WordMaskOf(a.wordBits);
  for (int b = 0; b < a.wordBits; ++b)
    if ((bits >> b) & 1u) return b;
  return 0;
}

// The auto's ticked steps of a kind: unticked while the object lives.
class Unticked {
 public:
  Unticked(DeviceForm &form, const std::vector<StepKind> &kinds) : form_(form) {
    for (const auto &s : form.GetAutoSequence().steps)
      if (!s.checkBox.empty() && std::count(kinds.begin(), kinds.end(), form.StepKindOf(s.operation))) {
        ticked_.emplace_back(s.checkBox, form.Checked(s.checkBox));
        form.SetChecked(s.checkBox, false);
      }
  }
  ~Unticked() {
    for (const auto &[box, on] : ticked_) form_.SetChecked(box, on);
  }

 private:
  DeviceForm &form_;
  std::vector<std::pair<std::string, bool>> ticked_;
};

// (a) One bit changed on a blank chip: the blank check fails.
void BlankCheckSeesEveryArea(Checks &c, const std::string &blank, bool oneTime) {
  const std::vector<sim::ChipArea> areas = c.Fresh().AreaList();
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (a.readOnly || a.words == 0 || !(a.chipErase || oneTime)) continue;
    for (const uint32_t w : Places(a.words)) {
      c.Fresh().FlipBit(i, w, LowBit(a));
      const Outcome o = c.Click(blank);
      if (o.Success()) c.Finding("(a)", a.name, "word " + std::to_string(w) + " changed: " + Describe(blank, o), w);
    }
  }
}

// The words of each area as the chip holds them.
std::vector<std::vector<uint32_t>> Held(const sim::ChipModel &chip) {
  std::vector<std::vector<uint32_t>> held;
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  for (size_t i = 0; i < areas.size(); ++i) {
    held.emplace_back();
    for (uint32_t w = 0; w < areas[i].words; ++w) held.back().push_back(chip.HeldWord(i, w));
  }
  return held;
}

// (b) After the auto on a blank chip, one bit changed in each area it
// wrote: the verify fails.  The code where the buffer's run wrote it.
void VerifySeesEveryWrittenArea(Checks &c, DeviceForm &form, const std::string &verify, size_t imageBytes) {
  sim::ChipModel &chip = c.Fresh();
  Outcome o;
  {
    Unticked locks(form, {StepKind::LockWrite});
    o = c.Click(form.GetAutoSequence().button);
  }
  if (!o.Success()) {
    c.Finding("(b)", "auto", "fails on a blank chip: " + Describe(form.GetAutoSequence().button, o));
    return;
  }
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  const auto held = Held(chip);
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (a.readOnly || a.words == 0) continue;
    uint32_t words = a.words;
    if (a.kind == sim::AreaKind::Code && i == 0) {
      words = uint32_t(std::min<size_t>(imageBytes, a.words));
    } else if (std::all_of(held[i].begin(), held[i].end(), [&](uint32_t v) {
                 return ((v ^ a.erased) & a.existing & sim::WordMaskOf(a.wordBits)) == 0;
               })) {
      continue;  // the auto left it erased: not written
    }
    if (words == 0) continue;
    for (const uint32_t w : Places(words)) {
      chip.FlipBit(i, w, LowBit(a));
      const Outcome v = c.Click(verify);
      chip.FlipBit(i, w, LowBit(a));
      if (v.Success()) c.Finding("(b)", a.name, "word " + std::to_string(w) + " changed: " + Describe(verify, v), w);
    }
  }
}

// (c) Each configuration and lock write, on a chip whose asked word already
// has a bit programmed that the word asks erased: it fails, alone and as
// the auto's step (where the auto, on a blank chip, writes that word: the
// auto asks its own word).  `autoWords`: the words the auto leaves on a
// blank chip, its boxes as the form starts (empty: no auto).
void WritesReadBackWholeWords(Checks &c, DeviceForm &form, const std::string &button,
                              const std::vector<std::vector<uint32_t>> &autoWords) {
  sim::ChipModel &blank = c.Fresh();
  const std::vector<sim::ChipArea> areas = blank.AreaList();
  const auto before = Held(blank);
  const Outcome o = c.Click(button);
  if (!o.Success()) {
    c.Finding("(c)", button, "fails on a blank chip: " + Describe(button, o));
    return;
  }
  const auto asked = Held(blank);
  bool judged = false;
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (a.kind == sim::AreaKind::Code || a.readOnly) continue;
    const uint32_t bits = a.existing & sim::WordMaskOf(a.wordBits);
    for (uint32_t w = 0; w < a.words; ++w) {
      if (asked[i][w] == before[i][w]) continue;
      for (const bool inAuto : {false, true}) {
        if (inAuto && autoWords.empty()) continue;
        const uint32_t want = inAuto ? autoWords[i][w] : asked[i][w];
        if (inAuto && want == before[i][w]) continue;  // the auto does not write it
        // A bit the asked word leaves as it was erased, programmed.
        const uint32_t keep = ~(want ^ a.erased) & bits;
        if (!keep) continue;
        int bit = 0;
        while (!((keep >> bit) & 1u)) ++bit;
        judged = true;
        sim::ChipModel &chip = c.Fresh();
        chip.FlipBit(i, w, bit);
        Outcome f;
        if (inAuto) {
          Unticked erase(form, {StepKind::Erase, StepKind::BlankCheck});
          f = c.Click(form.GetAutoSequence().button);
        } else {
          f = c.Click(button);
        }
        // A chip that rewrites the whole word took it: its success is true.
        const bool holds = ((chip.HeldWord(i, w) ^ want) & bits) == 0;
        if ((f.Success() || f.counted) && !holds)
          c.Finding("(c)", a.name,
                    std::string(inAuto ? "the auto" : "alone") + ", word " + std::to_string(w) + " bit " +
                        std::to_string(bit) + " already programmed: " +
                        Describe(inAuto ? form.GetAutoSequence().button : button, f));
      }
      break;
    }
  }
  if (judged) return;
  // Every bit of the words it changed asked programmed (or nothing asked):
  // a cell that does not take instead, the programming voltage never
  // reaching the chip.  A part that programs without it takes the word.
  if (asked == before) return;
  sim::SimProgrammer &sim = *c.Sim();
  sim::ChipModel &chip = c.Fresh();
  sim.InjectedFaults().hardware.deadVpp = ~sim::PinMask{0};
  const Outcome f = c.Click(button);
  sim.InjectedFaults().hardware.deadVpp = 0;
  if (f.Success() && Held(chip) != asked)
    c.Finding("(c)", button, "the programming voltage dead, the words not taken: " + Describe(button, f));
}

// (d) An erase whose programming voltage never reaches the chip (every
// VPP switch dead) fails: the chip still holds the auto's code.
void EraseChecksWhatItErased(Checks &c, SeatedProgram &p, DeviceForm &form, const std::string &erase) {
  c.Fresh();
  {
    Unticked locks(form, {StepKind::LockWrite});
    if (!c.Click(form.GetAutoSequence().button).Success()) return;  // (b) names it
  }
  p.Sim()->InjectedFaults().hardware.deadVpp = ~sim::PinMask{0};
  const Outcome o = c.Click(erase);
  p.Sim()->InjectedFaults().hardware.deadVpp = 0;
  if (o.Success()) c.Finding("(d)", erase, "dead VPP: " + Describe(erase, o));
}

// The 8051 classes (the forms this program registers; others among them
// are left out by their frame when selected) dealt to the editions: a class
// one edition alone seats goes to it, those both seat alternately, in name
// order.
std::vector<Row> Rows(bool english) {
  std::map<std::string, Row> seated[2];
  for (const bool e : {false, true}) {
    SetEdition(e ? Edition::English : Edition::Chinese);
    for (const auto &[formClass, lines] : test::LinesByFormClass(4590)) {
      if (!FormRegistry::Instance().Has(formClass)) continue;
      if (const auto smallest = test::SmallestSeatedLine(lines))
        seated[e].emplace(formClass, Row{formClass, smallest->first, smallest->second});
    }
  }
  SetEdition(english ? Edition::English : Edition::Chinese);
  std::vector<Row> rows;
  size_t both = 0;
  for (const auto &[formClass, row] : seated[english]) {
    const bool other = seated[!english].count(formClass) > 0;
    if (!other || (both++ % 2 == 1) == english) rows.push_back(row);
  }
  return rows;
}

class AreaChecks : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { SetEdition(Edition::Chinese); }
};

TEST_P(AreaChecks, EveryAreaEveryWrite) {
  SetEdition(GetParam() ? Edition::English : Edition::Chinese);
  SeatedProgram p(4590);
  ASSERT_TRUE(p.Sim());
  std::vector<std::string> findings;
  std::set<std::string> met;
  const std::vector<Row> rows = Rows(GetParam());
  ASSERT_FALSE(rows.empty());
  for (const Row &r : rows) {
    SCOPED_TRACE(r.formClass + " " + r.line.name);
    DeviceForm *form = p.Select(r);
    ASSERT_TRUE(form) << r.formClass;
    if (!dynamic_cast<Mcu8051Form *>(form) && !dynamic_cast<TIcpForm *>(form)) continue;  // not of the family
    Checks c(p, r, *form);
    const std::vector<std::string> blank = c.Buttons(StepKind::BlankCheck), erase = c.Buttons(StepKind::Erase),
                                   verify = c.Buttons(StepKind::Verify);
    if (!blank.empty()) BlankCheckSeesEveryArea(c, blank.front(), erase.empty());
    if (c.HasAuto() && !verify.empty()) VerifySeesEveryWrittenArea(c, *form, verify.front(), p.image.size());
    std::vector<std::vector<uint32_t>> autoWords;
    if (c.HasAuto()) {
      sim::ChipModel &chip = c.Fresh();
      if (c.Click(form->GetAutoSequence().button).Success()) autoWords = Held(chip);
    }
    for (const StepKind k : {StepKind::ConfigWrite, StepKind::LockWrite})
      for (const std::string &b : c.Buttons(k)) WritesReadBackWholeWords(c, *form, b, autoWords);
    if (c.HasAuto() && !erase.empty()) EraseChecksWhatItErased(c, p, *form, erase.front());
    findings.insert(findings.end(), c.findings.begin(), c.findings.end());
    met.insert(c.met.begin(), c.met.end());
  }
  std::string all;
  for (const std::string &f : findings) all += "\n  " + f;
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings:" << all;
  for (const auto &[key, reason] : kNotJudged) {
    const std::string formClass = key.substr(0, key.find(' '));
    const bool here = std::any_of(rows.begin(), rows.end(), [&](const Row &r) { return r.formClass == formClass; });
    if (here) {
      EXPECT_TRUE(met.count(key)) << key << " no longer fails: take it out of kNotJudged";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, AreaChecks, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "English" : "Chinese"); });

}  // namespace
}  // namespace kiv
