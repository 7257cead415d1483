// The erases of the classic parallel forms read back what they cleared: a
// chip with one byte that does not erase fails the erase, as the button and
// as the auto's only step (no chip counted).  They ended "OK" (or "终止")
// with the chip unread, or with address 0 alone read.
#include <functional>
#include <memory>

#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/PageEeprom.h"
#include "devices/memory-parallel/Pi28f.h"
#include "devices/memory-parallel/Sst28vf040.h"
#include "sim/chips/Eeprom28.h"
#include "sim/chips/Eprom27.h"
#include "sim/chips/Flash28F.h"
#include "sim/chips/Flash28FBlock.h"
#include "sim/chips/Sst28sf.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace {

// A part with one byte of its array at `value` after every change of the
// socket, whatever an erase did: the byte compared first, set only when it
// changed (the models' own arrays), so the part runs at its own speed.
template <class Chip>
class StuckWord : public Chip {
 public:
  template <class... Args>
  StuckWord(const std::string &, uint32_t at, uint8_t value, Args &&...args)
      : Chip(std::forward<Args>(args)...), at_(at), value_(value) {
    Hold();
  }
  void Update(const sim::SocketState &s) override {
    Chip::Update(s);
    Hold();
  }
  void Readdress(const sim::SocketState &s) override {
    Chip::Readdress(s);
    Hold();
  }

 private:
  void Hold() {
    if (this->ContentsByte(at_) != value_) this->SetContentsByte(at_, value_);
  }
  uint32_t at_;
  uint8_t value_;
};

class ClassicErase : public ParallelFormTest {};

constexpr uint32_t kAt = 0xA0F0;

TEST_F(ClassicErase, AByteThatDoesNotEraseFailsTheErase) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<kiv::ClassicParallelForm>()> form;
    int variant;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;  // a byte of its array stays 00h
    const char *params = "";
  };
  const Case cases[] = {
      {"28F010", [] { return std::make_unique<kiv::TPi28fxxx>(); }, 4,
       [] { return std::make_unique<StuckWord<sim::Flash28F>>("array", kAt, 0, *sim::FindFlash28FPart("28F010")); },
},
      {"28F001BX-B", [] { return std::make_unique<kiv::TPi28f001x>(); }, 2,
       [] {
         return std::make_unique<StuckWord<sim::Flash28FBlock>>("memory", kAt, 0,
                                                                *sim::FindFlash28FBlockPart("28F001BX-B"));
       },
},
      {"SST28SF040A", [] { return std::make_unique<kiv::TSst28vf040>(); }, 6,
       [] { return std::make_unique<StuckWord<sim::Sst28sf>>("memory", kAt, 0); }},
      {"W27E512", [] { return std::make_unique<kiv::TPW27x>(); }, 1,
       [] { return std::make_unique<StuckWord<sim::Eprom27>>("memory", kAt, 0, "W27E512"); }},
      {"SST27SF512", [] { return std::make_unique<kiv::TP27sfx>(); }, 2,
       [] { return std::make_unique<StuckWord<sim::Eprom27>>("memory", kAt, 0, "SST27SF512"); }},
      {"AT28C64B", [] { return std::make_unique<kiv::TAt28c256x>(); }, 1,
       [] { return std::make_unique<StuckWord<sim::Eeprom28>>("memory", 0x1A0F, 0, *sim::FindEeprom28Part("AT28C64B")); },
},
      // The byte-write member's 12 V chip clear and the page-write flash's
      // JEDEC chip erase ended "OK" on their waits alone.
      {"AT28C16", [] { return std::make_unique<kiv::TP2816x>(); }, 3,
       [] { return std::make_unique<StuckWord<sim::Eeprom28>>("memory", 0x6F0, 0, *sim::FindEeprom28Part("AT28C16")); },
       "era=1"},
      {"SST29EE010", [] { return std::make_unique<kiv::TSst29eex>(); }, 4,
       [] { return std::make_unique<StuckWord<sim::Eeprom28>>("memory", kAt, 0, *sim::FindEeprom28Part("SST29EE010")); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kiv::ClassicParallelForm> form = c.form();
    ASSERT_TRUE(sim->InsertChip(c.chip()));
    Select(*form, c.variant, c.params);
    kiv::ErrorFlag = 0;
    ASSERT_TRUE(form->Click("Erase"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    EXPECT_NE(form->Message().find("器件不空=00"), std::string::npos) << form->Message();
    ExpectNoHazard();
    const kiv::AutoSequence &a = form->GetAutoSequence();
    for (const auto &step : a.steps)
      if (!step.checkBox.empty()) form->SetChecked(step.checkBox, step.operation == "Erase");
    ASSERT_TRUE(form->Click(a.button));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    EXPECT_EQ(shell.goodChips, 0);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

}  // namespace
