// Every erase mode of the PIC forms on a chip with one programmed cell that
// does not erase, in each area the mode clears (its first and middle word
// with the lowest bit, its last with the highest): the erase fails, and so
// does the auto with the erase its only ticked step, counting no chip.  The
// same chip without the stuck cell erases "OK" first (the mode does clear
// the area, and nothing else fails it).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/mcu-pic/P12f508.h"
#include "devices/mcu-pic/P12f6xx.h"
#include "devices/mcu-pic/P16c8x.h"
#include "devices/mcu-pic/P16f628a.h"
#include "devices/mcu-pic/P16f7x.h"
#include "devices/mcu-pic/P16f87x.h"
#include "devices/mcu-pic/P16f87xa.h"
#include "devices/mcu-pic/P16fEEx.h"
#include "devices/mcu-pic/P18fxx2.h"
#include "sim/chips/Pic18.h"
#include "sim/chips/PicBaseline.h"
#include "tests/devices/mcu-pic/PicRig.h"

namespace kiv::test::pic_erase_test {
namespace {

using K = sim::AreaKind;

template <class F>
std::function<DeviceForm &(PicRig &)> Line(const char *line) {
  return [line](PicRig &r) -> DeviceForm & { return r.Open<F>(line); };
}
template <class S, class C>
std::function<std::unique_ptr<sim::ChipModel>()> Chip(S (*spec)()) {
  return [spec] { return std::make_unique<C>(spec()); };
}
const auto Mid = Chip<sim::PicMidrangeSpec, sim::PicMidrange>;
const auto Base = Chip<sim::PicBaselineSpec, sim::PicBaseline>;
const auto P18 = Chip<sim::Pic18Spec, sim::Pic18>;

struct Case {
  const char *name;
  std::function<std::unique_ptr<sim::ChipModel>()> chip;
  std::function<DeviceForm &(PicRig &)> open;
  int item;  // the erase choice's item (-1: the form has none)
  std::vector<K> clears;
  // The program words the mode clears (a PIC18 block), end 0: the area.
  uint32_t codeFirst = 0, codeEnd = 0;
  // The last program word holds the factory calibration (kept, not judged).
  bool calibrated = false;
  // Only the last word of each area (a large part whose every read is long).
  bool lastOnly = false;
};

int Bit(const sim::ChipArea &a, bool highest) {
  int bit = -1;
  for (int b = 0; b < a.wordBits; ++b)
    if ((a.existing >> b) & 1u) {
      bit = b;
      if (!highest) break;
    }
  return bit;
}

bool Judged(K k) { return k == K::Code || k == K::DataEeprom || k == K::Id; }

// Every judged word with its lowest and highest bits programmed; the
// calibrated parts' last program word left as the factory wrote it.
void Program(sim::McuChip &chip, const Case &c) {
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  for (size_t i = 0; i < areas.size(); ++i) {
    const sim::ChipArea &a = areas[i];
    if (!Judged(a.kind) || a.readOnly) continue;
    const uint32_t value = a.erased & ~((1u << Bit(a, false)) | (1u << Bit(a, true)));
    const uint32_t words = a.kind == K::Code && c.calibrated ? a.words - 1 : a.words;
    for (uint32_t w = 0; w < words; ++w) chip.SetHeldWord(i, w, value);
  }
}

struct Outcome {
  int errorFlag;
  int counted;
  std::string message;
};

Outcome Erase(PicRig &rig, DeviceForm &form, int item, bool viaAuto) {
  if (item >= 0) {
    form.SetItemIndex("RadioGroup2", item);
    form.Changed("RadioGroup2");
  }
  ErrorFlag = 0;
  const int before = rig.pic.goodChips;
  if (viaAuto) {
    for (const auto &s : form.GetAutoSequence().steps)
      if (!s.checkBox.empty()) form.SetChecked(s.checkBox, s.operation == "Erase");
    EXPECT_TRUE(form.Click(form.GetAutoSequence().button));
  } else {
    EXPECT_TRUE(form.Click("Erase"));
  }
  return {ErrorFlag, rig.pic.goodChips - before, form.Message()};
}

TEST(PicErase, EveryModeFailsOnACellItClearsThatDoesNotErase) {
  const auto f84a = Line<TP16c8x>("P16C84 6 #05 60 00 00");
  const auto f83 = Line<TP16c8x>("P16C84 4");
  const auto f628a = Line<TP16f628a1>("P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18");
  const auto f876a = Line<TP16f87xa1>("PIC1687XA 7 #0e 00 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=28");
  const auto f452 = Line<TP18fxx2>("P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=2 pkg=40");
  const Case cases[] = {
      {"16F83 Code", Mid(sim::PicMidrangeSpec::F83), f83, 0, {K::Code}},
      {"16F83 Code+Data+Config", Mid(sim::PicMidrangeSpec::F83), f83, 3, {K::Id, K::Code, K::DataEeprom}},
      {"16F84A Code+Data+Config", Mid(sim::PicMidrangeSpec::F84A), f84a, 3, {K::Id, K::Code, K::DataEeprom}},
      {"87x form all", Mid(sim::PicMidrangeSpec::F870), Line<TP16f87x>("P16F87X 1 #0d 00 00 00"), 3,
       {K::Id, K::Code, K::DataEeprom}},
      {"FEE form Data", Mid(sim::PicMidrangeSpec::F870),
       Line<TP16fEEx>("PIC16FEE 1 #0d 00 00 00 fla=2048 ee=64 dly=4 cfg=0 pkg=28"), 1, {K::DataEeprom}},
      {"FEE form all", Mid(sim::PicMidrangeSpec::F870),
       Line<TP16fEEx>("PIC16FEE 1 #0d 00 00 00 fla=2048 ee=64 dly=4 cfg=0 pkg=28"), 3, {K::Id}},
      {"16F628 all", Mid(sim::PicMidrangeSpec::F628), Line<TP16f628x>("P16F628 2 #07 c0 00 00"), 3,
       {K::Id, K::Code, K::DataEeprom}},
      {"16F628A Program", Mid(sim::PicMidrangeSpec::F628A), f628a, 0, {K::Code}},
      {"16F628A All", Mid(sim::PicMidrangeSpec::F628A), f628a, 2, {K::Id, K::Code, K::DataEeprom}},
      {"16F876A chip erase", Mid(sim::PicMidrangeSpec::F876A), f876a, 0, {K::DataEeprom, K::Code}},
      {"16F876A chip erase from the configuration", Mid(sim::PicMidrangeSpec::F876A), f876a, 1, {K::Id}},
      {"12F683 Data", Mid(sim::PicMidrangeSpec::F683),
       Line<TP12f16f6xx1>("PIC12F6XX 9 #04 60 00 00 fla=2048 ee=256 dly=3 cfg=2 pkg=8"), 1, {K::DataEeprom}},
      {"12F629 Code+Data", Mid(sim::PicMidrangeSpec::F629),
       Line<TP12f16f6xx1>("PIC12F6XX 9 #0f 80 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8"), 2,
       {K::Id, K::Code, K::DataEeprom}, 0, 0, true},
      {"16F72 (7x form)", Mid(sim::PicMidrangeSpec::F72), Line<TP16f7x1>("P16F7X 3 #00 a0 00 00"), -1,
       {K::Id, K::Code}},
      {"16F72 (16F form)", Mid(sim::PicMidrangeSpec::F72),
       Line<TP16fx>("PIC16F 3 #00 a0 00 00 fla=2048 cfg=2 pkg=28"), -1, {K::Id, K::Code}},
      {"12F508", Base(sim::PicBaselineSpec::F508), Line<TP12f508x>("P12F508 1"), -1, {K::Code, K::Id}, 0, 0, true},
      {"12F508 (16F5XX form)", Base(sim::PicBaselineSpec::F508),
       Line<TP16f50x1>("PIC16F5XX 1 fla=512 dly=2 cfg=2 pkg=8"), -1, {K::Code, K::Id}, 0, 0, true},
      {"18F452 chip", P18(sim::Pic18Spec::F452), f452, 0, {K::Code}, 0, 0, false, true},
      {"18F452 data", P18(sim::Pic18Spec::F452), f452, 1, {K::DataEeprom}},
      {"18F452 boot block", P18(sim::Pic18Spec::F452), f452, 2, {K::Code}, 0, 0x200},
  };
  struct Place {
    K kind;
    uint32_t word;
    bool high;  // the highest bit (else the lowest)
    bool viaAuto;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The area's view and its words the mode clears.
    const auto view = [&](sim::McuChip &chip, K kind) {
      const std::vector<sim::ChipArea> areas = chip.AreaList();
      for (size_t i = 0; i < areas.size(); ++i)
        if (areas[i].kind == kind && !areas[i].readOnly) return i;
      ADD_FAILURE() << "no area";
      return size_t(0);
    };
    const auto span = [&](const sim::ChipArea &a) {
      std::pair<uint32_t, uint32_t> s{0, a.words};
      if (a.kind == K::Code && c.codeEnd) s = {c.codeFirst, c.codeEnd};
      if (a.kind == K::Code && c.calibrated) --s.second;
      return s;
    };
    // Without a stuck cell the mode erases "OK", and clears its areas.
    PicRig probe(c.chip(), 4590);
    probe.sim->SetLogging(false);
    DeviceForm &form = c.open(probe);
    auto &chip = dynamic_cast<sim::McuChip &>(probe.Chip());
    Program(chip, c);
    const Outcome good = Erase(probe, form, c.item, false);
    ASSERT_EQ(good.errorFlag, 0) << good.message;
    std::vector<Place> places;
    for (const K kind : c.clears) {
      const sim::ChipArea a = chip.AreaList()[view(chip, kind)];
      const auto [first, end] = span(a);
      for (uint32_t w = first; w < end; ++w)
        ASSERT_EQ(chip.HeldWord(view(chip, kind), w) & a.existing, a.erased & a.existing) << a.name << " " << w;
      // The area's last word with its highest bit, each area; its first and
      // middle with the lowest, the first area's (the first through the
      // auto).
      places.push_back({kind, end - 1, true, false});
      if (kind == c.clears.front() && !c.lastOnly) {
        places.push_back({kind, first, false, true});
        places.push_back({kind, first + (end - first) / 2, false, false});
      }
    }
    for (const Place &p : places) {
      PicRig rig(c.chip(), 4590);
      rig.sim->SetLogging(false);
      DeviceForm &f = c.open(rig);
      auto &stuck = dynamic_cast<sim::McuChip &>(rig.Chip());
      Program(stuck, c);
      const size_t i = view(stuck, p.kind);
      const sim::ChipArea a = stuck.AreaList()[i];
      const int bit = Bit(a, p.high);
      SCOPED_TRACE(::testing::Message() << a.name << " word " << p.word << " bit " << bit
                                        << (p.viaAuto ? " (the auto)" : ""));
      stuck.StickBits(i, p.word, 1u << bit);
      const Outcome r = Erase(rig, f, c.item, p.viaAuto);
      EXPECT_EQ(r.errorFlag, 1) << r.message;
      EXPECT_EQ(r.counted, 0);
      EXPECT_NE(r.message, good.message);
      EXPECT_TRUE(rig.sim->Hazards().empty()) << rig.sim->HazardTexts().front();
    }
  }
}

// The PIC16F777's erase from the configuration space clears both
// configuration words (DS30492): a bit of the second that the form writes
// (0, 1, 6) and that does not erase fails the erase.
TEST(PicErase, SecondConfigurationWordReadBack) {
  for (const bool stuck : {false, true}) {
    SCOPED_TRACE(stuck ? "bit 0 stuck" : "erases");
    PicRig rig(sim::PicMidrangeSpec::F777());
    rig.sim->SetLogging(false);
    DeviceForm &form = rig.Open<TP16fx>("PIC16F 8 #0d e0 00 00 fla=8192 cfg=7 cf2=1 pkg=40");
    auto &chip = rig.Pic();
    // The second word is an area of the view of its own, with the bits it
    // implements.
    const std::vector<sim::ChipArea> areas = chip.AreaList();
    size_t second = areas.size();
    for (size_t i = 0; i < areas.size(); ++i)
      if (areas[i].kind == K::Config) second = i;
    ASSERT_LT(second, areas.size());
    ASSERT_EQ(areas[second].existing, 0x43u);
    chip.SetHeldWord(second, 0, 0x3FFF & ~0x43u);
    if (stuck) chip.StickBits(second, 0, 0x01);
    const Outcome o = Erase(rig, form, -1, false);
    EXPECT_EQ(o.errorFlag, stuck ? 1 : 0) << o.message;
    EXPECT_TRUE(rig.sim->Hazards().empty()) << rig.sim->HazardTexts().front();
  }
}

}  // namespace
}  // namespace kiv::test::pic_erase_test
