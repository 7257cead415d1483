// The PIC, MDT, EM78, Holtek and CR80 forms against the whole chip: every
// class the simulated socket seats, on its smallest seated line (the model
// 4590, the Chinese edition), with the one view over the chip model's areas
// (sim/ChipAreas.h):
//   (a) the blank check fails on a blank chip with one bit changed at the
//       first, middle and last word of every area the chip's erase clears
//       (on a one-time chip every area its programming can change);
//   (b) after the auto on a blank chip, the verify fails with one bit
//       changed in each area the form writes;
//   (the code area in (a) and (b): the form sweeps' one changed byte at the
//   first, middle and last address judges it)
//   (c) each configuration, ID, lock or security write, alone and in the
//       auto (its erase and blank check unticked), fails on a chip whose
//       word has one of the asked bits already programmed the other way,
//       or one that does not take (stuck);
//   (d) an erase fails on a chip with a bit of an area it clears stuck
//       programmed.
// Each judges the first and last area of a kind where a model shows several
// (the PIC18 configuration bytes).
// A finding a form still makes is listed in kNotMended with its reason; a
// listed one that no longer occurs fails the case too (take it out).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/SimHand.h"
#include "app/SimSocket.h"
#include "devices/mcu-other/OtpImage.h"
#include "shell/AutoPro.h"
#include "shell/DeviceParams.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"
#include "shell/ToolchainEeprom.h"
#include "shell/Setting.h"
#include "sim/McuChip.h"
#include "tests/app/SeatedProgram.h"
#include "tests/devices/common/UntickedSteps.h"
#include "tests/shell/StampSettings.h"

namespace kiv::test::whole_chip_test {
namespace {

const std::vector<std::string> kClasses = {
    "TP16f87xa1", "TP16c8x",  "TP16f628a1", "TP12f16f6xx1", "TP12fxxx",   "TP16f630x",  "TP16f7x1",
    "TP16fx",     "TP16fEEx", "TP16f628x",  "TP16f87x",     "TP16c6x",    "TP16cxxx1",  "TP12f508x",
    "TP16f50x1",  "TP16c505x", "TP12c508x", "TP16f5x",      "TP16c54x",   "TP16c57x",   "TMdt20xx",
    "TMdt2051x",  "TP18fxx2", "TP18cxxx",   "TP17c4x",      "TEm78p156",  "TEm78p447",  "TEm78p153x",
    "TEm78p458x", "TEm78p451x", "THoltekOTP1", "TCr80px00x"};

// Findings not mended yet: "class (check) button area", with the reason.
const std::map<std::string, std::string> kNotMended = {};

// Bits of a word that are the chip's own, which a write puts back as it
// read them from the chip in the socket (the PIC12F629/675 and PIC16F630/676
// band-gap calibration bits 13-12): no word of another chip is asked there.
struct OwnBits {
  const char *formClass;
  sim::AreaKind kind;
  uint32_t mask;
};
const OwnBits kOwnBits[] = {{"TP12fxxx", sim::AreaKind::Config, 0x3000},
                            {"TP16f630x", sim::AreaKind::Config, 0x3000}};

uint32_t OwnBitsOf(const std::string &formClass, sim::AreaKind kind) {
  uint32_t mask = 0;
  for (const OwnBits &o : kOwnBits)
    if (formClass == o.formClass && kind == o.kind) mask |= o.mask;
  return mask;
}

constexpr int kStretches = 2;

int LowestBit(uint32_t mask) {
  for (int b = 0; b < 32; ++b)
    if (mask >> b & 1u) return b;
  return -1;
}

std::string Hex(uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

std::set<uint32_t> FirstMiddleLast(uint32_t words) { return {0, words / 2, words - 1}; }

// A cell that does not take: one bit of one word of an area held at a
// level whatever the programmer does (after every change of the socket),
// the chip otherwise the model it wraps.
class StuckBitChip : public sim::ChipModel {
 public:
  StuckBitChip(std::unique_ptr<sim::ChipModel> chip, size_t area, uint32_t word, int bit, bool level)
      : chip_(std::move(chip)), area_(area), word_(word), bit_(uint32_t{1} << bit), level_(level) {
    Hold();
  }
  std::string Name() const override { return chip_->Name(); }
  sim::PinMask OccupiedPins() const override { return chip_->OccupiedPins(); }
  void Update(const sim::SocketState &s) override {
    chip_->Update(s);
    Hold();
  }
  sim::PinMask OutputEnable() const override { return chip_->OutputEnable(); }
  sim::PinMask OutputLevels() const override { return chip_->OutputLevels(); }
  sim::PinMask HighVoltagePins() const override { return chip_->HighVoltagePins(); }
  sim::LeadRatings Ratings() const override { return chip_->Ratings(); }
  int GroundPin() const override { return chip_->GroundPin(); }
  bool SelfPowered() const override { return chip_->SelfPowered(); }
  bool TakesVppBeforeVcc() const override { return chip_->TakesVppBeforeVcc(); }
  bool KeptPowered(const sim::SocketState &s) const override { return chip_->KeptPowered(s); }
  sim::PinMask IdleHighPins() const override { return chip_->IdleHighPins(); }
  std::vector<uint8_t> Contents() const override { return chip_->Contents(); }
  void SetContents(const std::vector<uint8_t> &bytes) override {
    chip_->SetContents(bytes);
    Hold();
  }
  std::vector<sim::ChipArea> AreaList() const override { return chip_->AreaList(); }
  uint32_t HeldWord(size_t area, uint32_t word) const override { return chip_->HeldWord(area, word); }
  void SetHeldWord(size_t area, uint32_t word, uint32_t value) override {
    chip_->SetHeldWord(area, word, value);
    Hold();
  }
  std::vector<std::string> ChipHazards() const override { return chip_->ChipHazards(); }

 private:
  void Hold() {
    const uint32_t held = chip_->HeldWord(area_, word_);
    const uint32_t want = level_ ? held | bit_ : held & ~bit_;
    if (want != held) chip_->SetHeldWord(area_, word_, want);
  }
  std::unique_ptr<sim::ChipModel> chip_;
  size_t area_;
  uint32_t word_, bit_;
  bool level_;
};

struct Outcome {
  int errorFlag = 0;
  int counted = 0;
  std::string message;
  bool Success() const { return errorFlag == 0; }
};

class Checker {
 public:
  Checker(SeatedProgram &p, const Row &r) : p_(p), r_(r) {}
  std::vector<std::string> faults;
  std::set<std::string> found;

  Outcome Click(DeviceForm &form, const std::string &button) {
    Outcome o;
    const int before = SeatedProgram::GoodChips();
    EXPECT_TRUE(SeatedProgram::Run(form, button)) << r_.formClass << " " << button;
    o.errorFlag = ErrorFlag;
    o.counted = SeatedProgram::GoodChips() - before;
    o.message = form.Message();
    if (form.LastStepNotApplicable()) o.errorFlag = -1;
    return o;
  }
  void Fault(const std::string &check, const std::string &button, const std::string &area, const std::string &what) {
    const std::string key = r_.formClass + " " + check + " " + button + " " + area;
    if (!found.insert(key).second) return;
    if (!kNotMended.count(key)) faults.push_back(key + " (" + r_.line.name + "): " + what);
  }
  // A fresh blank chip of the line's part in the socket.
  sim::ChipModel *Fresh() {
    p_.Sim()->RemoveChip();
    p_.Sim()->InsertChip(MakeSimulatedChip(r_.line.name));
    return p_.Sim()->Chip();
  }
  // The same with one bit of a word stuck at a level.
  sim::ChipModel *Stuck(size_t area, uint32_t word, int bit, bool level) {
    p_.Sim()->RemoveChip();
    p_.Sim()->InsertChip(std::make_unique<StuckBitChip>(MakeSimulatedChip(r_.line.name), area, word, bit, level));
    return p_.Sim()->Chip();
  }

 private:
  SeatedProgram &p_;
  const Row &r_;
};

std::string ButtonOf(DeviceForm &form, StepKind kind) {
  for (const std::string &b : form.OperationButtons())
    if (b != form.GetAutoSequence().button && form.StepKindOf(b) == kind && form.GetControl(b).visible) return b;
  return "";
}

std::vector<std::string> ButtonsOf(DeviceForm &form, std::initializer_list<StepKind> kinds) {
  std::vector<std::string> out;
  for (const std::string &b : form.OperationButtons())
    if (b != form.GetAutoSequence().button && form.GetControl(b).visible &&
        std::count(kinds.begin(), kinds.end(), form.StepKindOf(b)))
      out.push_back(b);
  return out;
}

// One bit of word w of area i changed (its lowest existing one): the
// button fails; the bit back after it.
void FlippedFails(Checker &c, DeviceForm &form, sim::ChipModel &chip, const std::vector<sim::ChipArea> &areas, size_t i,
                  uint32_t w, const char *check, const std::string &button) {
  const int bit = LowestBit(areas[i].existing);
  chip.FlipBit(i, w, bit);
  const Outcome o = c.Click(form, button);
  chip.FlipBit(i, w, bit);
  if (o.Success())
    c.Fault(check, button, areas[i].name,
            "word " + std::to_string(w) + " bit " + std::to_string(bit) + " changed, \"" + o.message + "\"");
}

// Every word the chip holds, area by area.
std::vector<std::vector<uint32_t>> Held(const sim::ChipModel &chip, const std::vector<sim::ChipArea> &areas) {
  std::vector<std::vector<uint32_t>> held(areas.size());
  for (size_t i = 0; i < areas.size(); ++i)
    for (uint32_t w = 0; w < areas[i].words; ++w) held[i].push_back(chip.HeldWord(i, w));
  return held;
}

// The first or the last area of its kind (a model that shows each
// configuration byte as an area of its own: two of them are judged).
bool EndOfKind(const std::vector<sim::ChipArea> &areas, size_t i) {
  const auto same = [&](size_t j) { return j < areas.size() && areas[j].kind == areas[i].kind; };
  return i == 0 || !same(i - 1) || !same(i + 1);
}

bool Judged(const sim::ChipArea &a) {
  return !a.readOnly && a.kind != sim::AreaKind::Calibration && a.kind != sim::AreaKind::Signature;
}

void CheckClass(SeatedProgram &p, const Row &r, Checker &c) {
  ErrorFlag = 0;
  DeviceForm *form = p.Select(r);
  ASSERT_TRUE(form) << r.formClass;
  ASSERT_EQ(ErrorFlag, 0) << r.formClass << ": " << form->Message();
  const std::string blank = ButtonOf(*form, StepKind::BlankCheck), verify = ButtonOf(*form, StepKind::Verify);
  const bool oneTime = ButtonOf(*form, StepKind::Erase).empty();
  const std::string autoButton = form->GetAutoSequence().button;

  // (a) One bit off its erased value.
  if (!blank.empty()) {
    sim::ChipModel *chip = c.Fresh();
    const std::vector<sim::ChipArea> areas = chip->AreaList();
    for (size_t i = 0; i < areas.size(); ++i) {
      const sim::ChipArea &a = areas[i];
      // (The code area: the form sweeps' one changed byte judges it.)
      if (!Judged(a) || a.kind == sim::AreaKind::Code || !(a.chipErase || oneTime) || !EndOfKind(areas, i)) continue;
      for (const uint32_t w : FirstMiddleLast(a.words)) {
        // A word a blank chip holds programmed is the factory's (the
        // calibration RETLW in a program area's last word): no erased
        // value to judge by.
        if (chip->HeldWord(i, w) != a.erased) continue;
        FlippedFails(c, *form, *chip, areas, i, w, "(a)", blank);
      }
    }
  }

  // (b) The auto on a blank chip, then one bit changed in each area it
  // wrote.  The buffer's data EEPROM holds data other than its erased value
  // (the small image leaves it FFh, which the auto writes blank and a
  // verify that skips the EEPROM passes).
  if (const EepromHexMap ee = FormEepromMap(); ee.Active())
    for (uint32_t k = 0; k < ee.size; ++k) DataBuffer[ee.bufferBase + k] = uint8_t(0xA5 ^ k);
  sim::ChipModel *chip = c.Fresh();
  const std::vector<sim::ChipArea> areas = chip->AreaList();
  const std::vector<std::vector<uint32_t>> before = Held(*chip, areas);
  Outcome o;
  {
    Unticked locks(*form, {StepKind::LockWrite});
    o = c.Click(*form, autoButton);
  }
  ASSERT_TRUE(o.Success()) << r.formClass << " " << r.line.name << ": the auto on a blank chip, \"" << o.message << "\"";
  const std::vector<std::vector<uint32_t>> after = Held(*chip, areas);
  if (!verify.empty()) {
    for (size_t i = 0; i < areas.size(); ++i) {
      const sim::ChipArea &a = areas[i];
      // (The code area: the form sweeps' one changed byte judges it.)
      if (!Judged(a) || a.kind == sim::AreaKind::Lock || a.kind == sim::AreaKind::Code || !EndOfKind(areas, i))
        continue;
      // An area wherever the auto changed it (a data EEPROM or an ID left
      // blank is written blank: judged where the form has a step for it),
      // the configuration always.
      std::set<uint32_t> words;
      if (before[i] != after[i] || a.kind == sim::AreaKind::Config || a.kind == sim::AreaKind::Fuses)
        words = FirstMiddleLast(a.words);
      for (const uint32_t w : words) {
        FlippedFails(c, *form, *chip, areas, i, w, "(b)", verify);
      }
    }
    // The data EEPROM through the auto too, its verify the only step (last:
    // a pass forgets the words the form's writes noted for the verify).
    Unticked others(*form, {StepKind::Erase, StepKind::BlankCheck, StepKind::Write, StepKind::ConfigWrite,
                            StepKind::LockWrite, StepKind::Other});
    for (size_t i = 0; i < areas.size(); ++i)
      if (areas[i].kind == sim::AreaKind::DataEeprom && before[i] != after[i])
        FlippedFails(c, *form, *chip, areas, i, areas[i].words - 1, "(b)", autoButton);
  }

  // (c) The configuration, ID and lock words the auto asked (with the
  // lock steps ticked, as the form has them): each write alone and the
  // auto (its erase and blank check unticked) on a chip where one asked
  // bit is already the other way (an erased bit asked, programmed), and on
  // one where an asked programmed bit does not take (stuck erased): a
  // success leaves the chip holding the asked word.
  chip = c.Fresh();
  if (!c.Click(*form, autoButton).Success()) return;  // judged above without the lock steps
  const std::vector<std::vector<uint32_t>> asked = Held(*chip, areas);
  const std::vector<std::string> wordButtons = ButtonsOf(*form, {StepKind::ConfigWrite, StepKind::LockWrite});
  // The words each of them writes: those it changes on a blank chip (the
  // auto judges the blank words it asks).
  std::map<std::string, std::set<std::pair<size_t, uint32_t>>> writes;
  for (const std::string &b : wordButtons) {
    chip = c.Fresh();
    c.Click(*form, b);
    for (size_t i = 0; i < areas.size(); ++i)
      for (uint32_t w = 0; w < areas[i].words; ++w)
        if (chip->HeldWord(i, w) != before[i][w]) writes[b].insert({i, w});
  }
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (!Judged(a) || a.kind == sim::AreaKind::Code || a.kind == sim::AreaKind::DataEeprom || !EndOfKind(areas, i))
      continue;
    // An area the auto left as it was and that is no configuration: not
    // written (an ID or a lock no step of the auto asks for).
    if (asked[i] == before[i] && a.kind != sim::AreaKind::Config && a.kind != sim::AreaKind::Fuses) continue;
    // The first and last word with an erased bit asked, and with a
    // programmed bit asked.
    const uint32_t judgedBits = a.existing & ~OwnBitsOf(r.formClass, a.kind);
    for (const bool programmedAsked : {false, true}) {
      std::vector<uint32_t> judged;
      for (uint32_t w = 0; w < a.words; ++w)
        if ((programmedAsked ? asked[i][w] ^ a.erased : ~(asked[i][w] ^ a.erased)) & judgedBits) judged.push_back(w);
      std::set<uint32_t> picked;
      if (!judged.empty()) picked = {judged.front(), judged.back()};
      for (const uint32_t w : picked) {
        const uint32_t bits = (programmedAsked ? asked[i][w] ^ a.erased : ~(asked[i][w] ^ a.erased)) & judgedBits;
        const int bit = LowestBit(bits);
        const bool erasedLevel = (a.erased >> bit) & 1u;
        const std::string how = std::string(programmedAsked ? "stuck erased" : "already programmed") + ", word " +
                                std::to_string(w) + " bit " + std::to_string(bit);
        auto seat = [&] {
          if (programmedAsked) return c.Stuck(i, w, bit, erasedLevel);
          sim::ChipModel *fresh = c.Fresh();
          fresh->FlipBit(i, w, bit);
          return fresh;
        };
        for (const std::string &b : wordButtons) {
          if (!writes[b].count({i, w})) continue;
          chip = seat();
          const Outcome v = c.Click(*form, b);
          if (v.Success() && chip->HeldWord(i, w) != asked[i][w])
            c.Fault("(c)", b, a.name,
                    how + ": the chip holds " + Hex(chip->HeldWord(i, w)) + " for " + Hex(asked[i][w]) + ", \"" +
                        v.message + "\"");
        }
        chip = seat();
        Outcome v;
        {
          Unticked steps(*form, {StepKind::Erase, StepKind::BlankCheck});
          v = c.Click(*form, autoButton);
        }
        if ((v.Success() || v.counted) && chip->HeldWord(i, w) != asked[i][w])
          c.Fault("(c)", autoButton, a.name,
                  how + ": the chip holds " + Hex(chip->HeldWord(i, w)) + " for " + Hex(asked[i][w]) + ", \"" +
                      v.message + "\"");
      }
    }
  }

  // (d) The erase on a chip with one bit of the first word of each area
  // the erase clears stuck programmed: it fails.
  const std::string erase = ButtonOf(*form, StepKind::Erase);
  if (erase.empty()) return;
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (!Judged(a) || !a.chipErase || !EndOfKind(areas, i)) continue;
    const int bit = LowestBit(a.existing);
    // Only an area the erase as the form stands clears on a sound chip.
    chip = c.Fresh();
    chip->FlipBit(i, 0, bit);
    if (!c.Click(*form, erase).Success() || chip->HeldWord(i, 0) != before[i][0]) continue;
    chip = c.Stuck(i, 0, bit, !((a.erased >> bit) & 1u));
    const Outcome v = c.Click(*form, erase);
    if (v.Success()) c.Fault("(d)", erase, a.name, "word 0 bit " + std::to_string(bit) + " stuck programmed, \"" + v.message + "\"");
  }
}

class WholeChip : public ::testing::TestWithParam<int> {};

TEST_P(WholeChip, EveryAreaJudged) {
  SeatedProgram p(4590);
  std::map<std::string, std::vector<DeviceLine>> classes;
  for (auto &[formClass, lines] : LinesByFormClass(4590))
    if (std::count(kClasses.begin(), kClasses.end(), formClass)) classes[formClass] = lines;
  const std::vector<Row> rows = SmallestLines(classes, GetParam(), kStretches);
  std::vector<std::string> faults;
  std::set<std::string> found, ran;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.formClass + " " + r.line.name);
    Checker c(p, r);
    CheckClass(p, r, c);
    ran.insert(r.formClass);
    faults.insert(faults.end(), c.faults.begin(), c.faults.end());
    found.insert(c.found.begin(), c.found.end());
  }
  for (const auto &[key, why] : kNotMended)
    if (ran.count(key.substr(0, key.find(' '))) && !found.count(key))
      faults.push_back(key + ": listed as not mended but no longer found: take it out");
  for (const std::string &f : faults) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Stretches, WholeChip, ::testing::Range(0, kStretches));

// Each bounded class's smallest shipped line: a "vcc=" or "vpp=" outside
// its parts' programming supply is refused at the line check, before
// anything is powered, the reason naming the key and value; within it,
// taken.
TEST(PicLineBounds, SupplyOutsideTheProgrammingRangeIsRefused) {
  struct Bound {
    const char *formClass;
    const char *key;
    int minMv, maxMv;
  };
  const Bound bounds[] = {
      {"TP12f508x", "vcc=", 4500, 5500},   {"TP12f16f6xx1", "vcc=", 4500, 5500}, {"TP12fxxx", "vcc=", 4500, 5500},
      {"TP16f630x", "vcc=", 4500, 5500},   {"TP16f87xa1", "vcc=", 4500, 5500},   {"TP16fEEx", "vcc=", 4500, 5500},
      {"TP16f7x1", "vcc=", 4500, 5500},    {"TP18fxx2", "vcc=", 4500, 5500},     {"TP16f5x", "vcc=", 4500, 5500},
      {"TP16f50x1", "vcc=", 4500, 5500},   {"TP16fx", "vcc=", 4500, 5500},       {"TP16c505x", "vcc=", 4750, 5250},
      {"TP12c508x", "vcc=", 4750, 5250},   {"TP17c4x", "vcc=", 4750, 5250},      {"TP18cxxx", "vcc=", 4750, 5250},
      {"TP16c54x", "vcc=", 4750, 5250},    {"TP16c57x", "vcc=", 4750, 5250},     {"TP16c54x", "vpp=", 12750, 13250},
      {"TP16c57x", "vpp=", 12750, 13250}};
  const auto lines = LinesByFormClass(4590);
  for (const Bound &b : bounds) {
    SCOPED_TRACE(std::string(b.formClass) + " " + b.key);
    const auto it = lines.find(b.formClass);
    ASSERT_NE(it, lines.end());
    std::string params, word;
    std::istringstream words(it->second.front().params);
    while (words >> word)
      if (word.rfind(b.key, 0) != 0) params += (params.empty() ? "" : " ") + word;
    const auto with = [&](int mv) { return params + " " + b.key + std::to_string(mv); };
    const int given = GetParamIn(it->second.front().params, b.key);
    if (given == 0) {
      ASSERT_EQ(CheckDeviceLine(params), "") << params;
    }
    for (const int mv : {b.minMv, b.maxMv}) EXPECT_EQ(CheckDeviceLine(with(mv)), "") << with(mv);
    for (const int mv : {3300, b.minMv - 1, b.maxMv + 1, 9000, 20000}) {
      const std::string why = CheckDeviceLine(with(mv));
      EXPECT_NE(why.find(b.key + std::to_string(mv)), std::string::npos) << with(mv) << ": " << why;
    }
  }
}

// The PIC forms whose lines describe the part: each key the form reads is
// that of one part of the line's row (the part its device ID names, where
// the line gives one), each wait within the part's programming
// sheet and no longer than the shipped lines' own; a row holding no
// part is refused.  Each case is a shipped line with keys changed: taken
// (empty reason) or refused naming the key and value.
TEST(PicLineBounds, EveryKeyIsThatOfAPartOfTheRow) {
  struct Case {
    const char *line;
    const char *changes;  // "key=value ..." set on the line
    const char *refusal;  // the text the reason holds; "" = taken
  };
  const char *const k873a = "PIC1687XA 7 #0e 40 00 00 fla=4096 ee=128 dly=1 cfg=1 pkg=28";
  const char *const k627a = "P16F628A 9 #10 40 00 00 fla=1024 ee=128 dly=5 pkg=18";
  const char *const k629 = "PIC12F 9 #0f 80 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8";
  const char *const k870 = "PIC16FEE 1 #0d 00 00 00 fla=2048 ee=64 dly=4 cfg=0 pkg=28";
  const char *const k72 = "PIC16F 3 #00 a0 00 00 fla=2048 cfg=2 pkg=28";
  const char *const k242 = "P18FXX2 1 #80 04 00 00 fla=16384 ee=256 dly=1 eet=5 pkg=28";
  const char *const k18c242 = "P18CXXX 1 fla=16384 dly=1 pm=1 pkg=28";
  const char *const k505 = "PIC16F5XX 2 fla=1024 dly=2 cfg=0 pkg=14";
  const char *const k54 = "PIC16F5X 1 fla=512 dly=2 vcc=5000 pkg=18";
  const char *const k17c42 = "P17C4X 1 fla=2048 pm=2 pkg=40";
  const char *const k16c64 = "P16CXXX 1 fla=2048 cfg=1 pkg=40";
  const Case cases[] = {
      // Sizes and packages: another part's under this part's ID.
      {k873a, "", ""},
      {k873a, "fla=8192", "fla=8192"},
      {k873a, "ee=256", "ee=256"},
      {k873a, "cfg=2", "cfg=2"},
      {k873a, "pkg=40", "pkg=40"},
      {k873a, "fla=8192 ee=256", "fla=8192"},
      {"PIC1687XA 7 #0e 00 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=28", "", ""},
      {k242, "fla=32768", "fla=32768"},
      {k242, "pkg=44", "pkg=44"},
      {k242, "ee=512", "ee=512"},
      {"P18FXX2 1 #a0 04 00 00 fla=16384 ee=256 dly=1 eet=5 pkg=44", "", ""},
      {k72, "cf2=1", "cf2=1"},
      {k72, "ee=64", "ee=64"},
      {k629, "cfg=5", "cfg=5"},
      {k629, "pkg=14", "pkg=14"},
      {k870, "cfg=1", "cfg=1"},
      // Without an ID the keys together name one of the row's parts.
      {k505, "cfg=2", "cfg=2"},
      {k505, "pkg=8", "pkg=8"},
      {k505, "cfg=2 pkg=8", ""},  // the PIC12F509
      {k54, "fla=2048", "fla=2048"},
      {k54, "pkg=29", "pkg=29"},
      {k16c64, "cfg=2", "cfg=2"},
      {k16c64, "pkg=28", "pkg=28"},
      {k18c242, "pm=2", "pm=2"},
      {k18c242, "pkg=40", "pkg=40"},
      {k18c242, "pkg=18", "pkg=18"},
      {k18c242, "fla=32768", ""},  // the PIC18C252
      {k17c42, "pkg=44", "pkg=44"},
      {k17c42, "fla=1024", "fla=1024"},
      // Waits: the part's least, the shipped lines' longest.
      {k873a, "dly=0", "dly=0"},
      {k873a, "dly=2", "dly=2"},
      {k627a, "dly=4", ""},
      {k627a, "dly=3", "dly=3"},
      {k627a, "dly=6", "dly=6"},
      {k629, "dly=2", "dly=2"},
      {k870, "dly=8", "dly=8"},
      {k242, "dly=2", "dly=2"},
      {k242, "eet=4", "eet=4"},
      {k242, "eet=10", "eet=10"},
      {k18c242, "dly=26000", "dly=26000"},
      {k505, "dly=1", "dly=1"},
      {k54, "dly=4", "dly=4"},
      // An ID no part of the row has; rows holding no part (the frame's
      // refusal names the variant).
      {"PIC16FEE 1 #0e 40 00 00 fla=2048 ee=64 dly=4 cfg=0 pkg=28", "", "#0e 40"},
      {"P18FXX2 2 #80 04 00 00 fla=16384 ee=256 dly=1 eet=5 pkg=28", "", " 2 "},
      {"PIC1687XA 3 #0e 40 00 00 fla=4096 ee=128 dly=1 cfg=1 pkg=28", "", " 3 "},
      {"P16C84 1", "", " 1 "},
      {"P16C84 7", "", " 7 "},
      {"P16F7X 6", "", " 6 "},
      {"P16F7X 1", "", " 1 "},
      {"PIC16F5X 3 fla=512 dly=2 vcc=5000 pkg=18", "", " 3 "},
  };
  for (const Case &c : cases) {
    std::vector<std::string> words;
    std::istringstream in(c.line);
    for (std::string w; in >> w;) words.push_back(w);
    std::istringstream changes(c.changes);
    for (std::string ch; changes >> ch;) {
      const std::string key = ch.substr(0, ch.find('=') + 1);
      bool set = false;
      for (std::string &w : words)
        if (w.rfind(key, 0) == 0) {
          w = ch;
          set = true;
        }
      if (!set) words.push_back(ch);
    }
    std::string params;
    for (const std::string &w : words) params += (params.empty() ? "" : " ") + w;
    const std::string why = CheckDeviceLine(params);
    if (*c.refusal == 0)
      EXPECT_EQ(why, "") << params;
    else
      EXPECT_NE(why.find(c.refusal), std::string::npos) << params << ": " << why;
  }
}

// Mass production on the Holtek OTP form: the write and the verify cover
// the loaded image's program words, not the buffer up to a stamp.  A serial
// number inside them is written to each chip; one past the image's last
// program byte (the default 0FFFh behind a small image) refuses the run
// before the first chip, the chip as it was.
TEST(HoltekStamp, WrittenInsideTheImageRefusedPastIt) {
  SeatedProgram p(4590);
  const auto lines = LinesByFormClass(4590);
  const auto it = lines.find("THoltekOTP1");
  ASSERT_NE(it, lines.end());
  const auto smallest = SmallestSeatedLine(it->second);
  ASSERT_TRUE(smallest);
  const Row r{"THoltekOTP1", smallest->first, smallest->second};
  DeviceForm *form = p.Select(r);
  ASSERT_NE(form, nullptr);
  ASSERT_FALSE(p.image.empty());
  const auto stamp = [](uint32_t at) { CloseSettingsWithSerial(at); };
  form->SetChecked("CheckBoxSec", false);  // a secured chip reads back nothing

  // Inside: the first program byte of the image's ROM record.
  stamp(uint32_t(kOtpReadRomOffset));
  ASSERT_EQ(DataBuffer[kOtpReadRomOffset], 1);
  // The user stops at the first wait after two good chips; the chips the
  // hand took out (the blank one seated first among them) and the one in
  // the socket then hold serial numbers 1, 2, ... in program order.
  p.KeepTheWaitOpen(true);
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (AutoPro1->isVisible() && SeatedProgram::GoodChips() >= 2) AutoPro1->Button1->click();
  });
  watcher.start(5);
  ASSERT_TRUE(SeatedProgram::Run(*form, form->GetAutoSequence().button));
  watcher.stop();
  std::vector<std::vector<uint8_t>> made;
  std::vector<std::vector<uint8_t>> seen = SimulatedHandTray();
  seen.push_back(p.Sim()->Chip()->Contents());
  for (const std::vector<uint8_t> &chip : seen)
    if (std::any_of(chip.begin(), chip.end(), [](uint8_t b) { return b != 0; })) made.push_back(chip);  // blank: 0
  const int good = SeatedProgram::GoodChips();
  ASSERT_GE(good, 2) << form->Message();
  ASSERT_EQ(made.size(), size_t(good));
  for (size_t n = 1; n <= made.size(); ++n) {
    SCOPED_TRACE("chip " + std::to_string(n));
    EXPECT_EQ(made[n - 1][0], n) << "the serial number in program word 0";
    EXPECT_TRUE(std::equal(p.image.begin() + 1, p.image.end(), made[n - 1].begin() + 1));
  }

  // Past the image: refused before the first chip.
  p.KeepTheWaitOpen(false);
  stamp(0x0FFF);
  p.Sim()->RemoveChip();
  p.Sim()->InsertChip(MakeSimulatedChip(r.line.name));
  const std::vector<uint8_t> blank = p.Sim()->Chip()->Contents();
  ErrorFlag = 0;
  bool waited = false;
  QTimer waits;
  QObject::connect(&waits, &QTimer::timeout, [&] { waited = waited || AutoPro1->isVisible(); });
  waits.start(5);
  ASSERT_TRUE(SeatedProgram::Run(*form, form->GetAutoSequence().button));
  waits.stop();
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_FALSE(waited) << "the run waited for a chip";
  EXPECT_NE(form->Message().find("FFF"), std::string::npos) << form->Message();
  EXPECT_EQ(SeatedProgram::GoodChips(), good);
  EXPECT_EQ(p.Sim()->Chip()->Contents(), blank);
  Setting1->CheckBox1->setChecked(false);
  Setting1->CheckBox3->setChecked(false);
  Setting1->Button1->click();
}

}  // namespace
}  // namespace kiv::test::whole_chip_test
