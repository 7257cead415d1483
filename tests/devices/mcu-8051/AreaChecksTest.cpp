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
//  (d) an erase whose programming voltage never reaches the chip fails;
//  (e) each configuration, fuse, ID, lock and security write fails on a chip
//      with a cell that does not take one of the bits it programs;
//  (f) each erase fails on a chip with a cell that does not erase, in every
//      area the erase clears, alone and as the auto's only step.
// A step a check cannot judge is named in kNotJudged with the reason; an
// area the chip model marks noRead (the part gives no read of it) is named
// in kNoRead and judged by none.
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
#include "sim/McuChip.h"
#include "tests/app/SeatedProgram.h"
#include "tests/devices/common/UntickedSteps.h"

namespace kiv {
namespace {

using test::Row;
using test::SeatedProgram;
using test::Unticked;

// "class check area" (check "(a)"...(d)): what the chip cannot show the
// form, with the reason.  An entry that no longer fails its check fails the
// case: the form was mended and the entry must go.
namespace reason {
constexpr const char *kEffectOnly =
    "no read of the lock bits: the lock is checked by its effect (the code reads FFH), which a blank chip cannot show, "
    "so the write refuses a blank chip";
}  // namespace reason

const std::map<std::string, std::string> kNotJudged = {
    {"TP97c205x (c) Secrity", reason::kEffectOnly},
    {"TSm2952 (c) Secrity", reason::kEffectOnly},
};

// "class area": the areas the chip model marks noRead (its datasheet gives
// the programmer no read of them; sim/ChipAreas.h), which no check judges.
// The model marks exactly these of the seated rows: an area marked and not
// named here, or named and not marked, fails the case.
const std::set<std::string> kNoRead = {
    "TAt89c5x lock bits",       "TAt89s8253x lock bits",         "TAt89x8252x lock bits",
    "TDs87c520x lock bits",     "TDs89c4xx lock bits",           "TIS89c52ax lock bits",
    "TMsu2958x lock bits",      "TMsu2964x lock bits",           "TP2051x lock bits",
    "TP97c205x lock bits",      "TPhi875x lock bits",            "TPhi89new lock bits",
    "TPks010a lock bits",       "TSST89c5x1 configuration bits", "TSST89c5x1 security bits",
    "TSST89e554x configuration bits", "TSST89e554x security bits", "TSST89e564x configuration bits",
    "TSST89e564x security bits", "TSm2952 lock bits",            "TSm59064x lock bits",
    "TSm59264x lock bits",      "TSm89516x lock bits",           "TSm8951x lock bits",
    "TStc89x option bytes",     "TV87c58x lock bits",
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
  // An area the model marks noRead: not judged, and named in kNoRead.
  bool NoRead(const sim::ChipArea &a) {
    if (!a.noRead) return false;
    const std::string key = r_.formClass + " " + a.name;
    if (kNoRead.count(key))
      noRead.insert(key);
    else
      findings.push_back(key + ": marked noRead, not named in kNoRead (" + r_.line.name + ")");
    return true;
  }
  std::vector<std::string> findings;
  std::set<std::string> met, noRead;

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

// (a) One bit changed on a blank chip: the blank check fails.
void BlankCheckSeesEveryArea(Checks &c, const std::string &blank, bool oneTime) {
  const std::vector<sim::ChipArea> areas = c.Fresh().AreaList();
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (a.readOnly || a.words == 0 || !(a.chipErase || oneTime) || c.NoRead(a)) continue;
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
    if (a.readOnly || a.words == 0 || c.NoRead(a)) continue;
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
    if (a.kind == sim::AreaKind::Code || a.readOnly || c.NoRead(a)) continue;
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
  // The areas without a read are left out.
  const auto readable = [&](std::vector<std::vector<uint32_t>> held) {
    for (size_t i = 0; i < areas.size() && i < held.size(); ++i)
      if (areas[i].noRead) held[i].clear();
    return held;
  };
  if (readable(asked) == readable(before)) return;
  sim::SimProgrammer &sim = *c.Sim();
  sim::ChipModel &chip = c.Fresh();
  sim.InjectedFaults().hardware.deadVpp = ~sim::PinMask{0};
  const Outcome f = c.Click(button);
  sim.InjectedFaults().hardware.deadVpp = 0;
  if (f.Success() && readable(Held(chip)) != readable(asked))
    c.Finding("(c)", button, "the programming voltage dead, the words not taken: " + Describe(button, f));
}

// (e) Each configuration and lock write on a chip whose first changed bit
// (as the write changes a blank chip) stays at its blank level, a cell that
// does not take: the write fails.
void WritesSeeACellNotTaken(Checks &c, const std::string &button) {
  sim::ChipModel &blank = c.Fresh();
  const std::vector<sim::ChipArea> areas = blank.AreaList();
  const auto before = Held(blank);
  if (!c.Click(button).Success()) return;  // (c) names it
  const auto asked = Held(blank);
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (a.kind == sim::AreaKind::Code || a.readOnly || a.noRead) continue;
    for (uint32_t w = 0; w < a.words; ++w) {
      const uint32_t changed = (before[i][w] ^ asked[i][w]) & a.existing;
      if (!changed) continue;
      auto *chip = dynamic_cast<sim::McuChip *>(&c.Fresh());
      if (!chip) return;
      chip->StickBits(i, w, changed & (~changed + 1));
      const Outcome o = c.Click(button);
      if (o.Success() || o.counted)
        c.Finding("(e)", a.name, "word " + std::to_string(w) + " not taken: " + Describe(button, o), w);
      return;
    }
  }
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

// (f) An erase on a chip with a cell that does not erase (one bit held
// programmed at the last word of each area the erase clears: the read-back
// is the blank check, which (a) judges at every place) fails: the button
// alone, and the auto with the erase its only step, which counts no chip.
void EraseSeesACellNotErased(Checks &c, DeviceForm &form, const std::string &erase, bool hasAuto) {
  const std::vector<sim::ChipArea> areas = c.Fresh().AreaList();
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (a.readOnly || a.words == 0 || !a.chipErase || c.NoRead(a)) continue;
    const std::vector<uint32_t> at = {a.words - 1};
    for (size_t k = 0; k < at.size(); ++k) {
      for (const bool useAuto : {false, true}) {
        if (useAuto && !hasAuto) continue;
        auto *chip = dynamic_cast<sim::McuChip *>(&c.Fresh());
        if (!chip) return;
        const int bit = LowBit(a);
        chip->FlipBit(i, at[k], bit);
        chip->StickBits(i, at[k], 1u << bit);
        Outcome o;
        if (useAuto) {
          std::vector<std::pair<std::string, bool>> boxes;
          for (const auto &s : form.GetAutoSequence().steps)
            if (!s.checkBox.empty()) {
              boxes.emplace_back(s.checkBox, form.Checked(s.checkBox));
              form.SetChecked(s.checkBox, form.StepKindOf(s.operation) == StepKind::Erase);
            }
          o = c.Click(form.GetAutoSequence().button);
          for (const auto &[box, on] : boxes) form.SetChecked(box, on);
        } else {
          o = c.Click(erase);
        }
        // A cell the model cannot hold stuck erased all the same: the success is true.
        const bool erased = ((chip->HeldWord(i, at[k]) ^ a.erased) & a.existing & sim::WordMaskOf(a.wordBits)) == 0;
        if ((o.Success() || o.counted) && !erased)
          c.Finding("(f)", a.name,
                    std::string(useAuto ? "the auto's erase" : "alone") + ", word " + std::to_string(at[k]) +
                        " not erased: " + Describe(useAuto ? form.GetAutoSequence().button : erase, o),
                    at[k]);
      }
    }
  }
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
  std::set<std::string> met, noRead;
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
      for (const std::string &b : c.Buttons(k)) {
        WritesReadBackWholeWords(c, *form, b, autoWords);
        WritesSeeACellNotTaken(c, b);
      }
    if (c.HasAuto() && !erase.empty()) EraseChecksWhatItErased(c, p, *form, erase.front());
    if (!erase.empty()) EraseSeesACellNotErased(c, *form, erase.front(), c.HasAuto());
    findings.insert(findings.end(), c.findings.begin(), c.findings.end());
    met.insert(c.met.begin(), c.met.end());
    noRead.insert(c.noRead.begin(), c.noRead.end());
  }
  std::string all;
  for (const std::string &f : findings) all += "\n  " + f;
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings:" << all;
  const auto here = [&](const std::string &key) {
    const std::string formClass = key.substr(0, key.find(' '));
    return std::any_of(rows.begin(), rows.end(), [&](const Row &r) { return r.formClass == formClass; });
  };
  for (const auto &[key, reason] : kNotJudged) {
    if (here(key)) {
      EXPECT_TRUE(met.count(key)) << key << " no longer fails: take it out of kNotJudged";
    }
  }
  for (const std::string &key : kNoRead) {
    if (here(key)) {
      EXPECT_TRUE(noRead.count(key)) << key << ": the model no longer marks it noRead";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, AreaChecks, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "English" : "Chinese"); });

}  // namespace
}  // namespace kiv
