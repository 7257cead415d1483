// The wide-bus writes on an AMD-command part with the sector they write
// protected (as the part's own sector protect leaves it): the part ignores
// each program command there and returns to reading with no DQ5 failure, so
// only the write's read-back shows that nothing took.
#include <algorithm>
#include <functional>
#include <memory>

#include "devices/memory-parallel/Hn29w25611.h"
#include "devices/memory-parallel/P29f640.h"
#include "sim/chips/AmdFlash.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"

namespace protected_write_test {

class ProtectedWriteTest : public WideBusTest {};

// The write alone and as the auto's only ticked step fails with the
// verify's text for the first byte the chip does not hold, ErrorFlag set and
// no chip counted; with the sector unprotected the same write holds the
// image and the auto counts the chip.
TEST_F(ProtectedWriteTest, AWriteOnAProtectedSectorFails) {
  struct Case {
    std::function<std::unique_ptr<kiv::DeviceForm>()> make;
    const char *part, *design;
    const sim::AmdPinout &(*pinout)();
    const char *line;
  };
  const Case cases[] = {
      {[] { return std::make_unique<kiv::TP29f640x>(); }, "MBM29F800TA", "mbm29f008tsop48", sim::Am29Tsop48Pinout,
       "P29F640 11 #04 D6 00 00 mem=4 dly=190 vcc=5000"},
      {[] { return std::make_unique<kiv::THn29w25611x>(); }, "Am29LV400BB", "tsop29cmd2aa", sim::Am29Tsop48Pinout,
       "HN29AND 1 #01 00 ba 22 pkg=4802 we0=66 era=2901 dly=80"},
  };
  constexpr uint32_t kSpan = 0x1000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    shell.goodChips = 0;
    const std::unique_ptr<kiv::DeviceForm> form = c.make();
    sim::AmdFlash &chip =
        Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart(c.part), Adapter(c.design), c.pinout()));
    const size_t size = chip.Contents().size();
    chip.SetSectorProtected(chip.SectorOf(0), true);
    Select(*form, c.line);
    Type(*form, "Edit3", "fff");  // the first 4 KB (an end address, or a length less one)
    const std::vector<uint8_t> image = RandomImage(kSpan, 21);
    std::copy(image.begin(), image.end(), kiv::DataBuffer);

    ASSERT_TRUE(form->Click("Write"));
    const std::string failed = form->Message();
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(size, 0xFF));
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(failed, form->Message());

    for (const auto &step : form->GetAutoSequence().steps)
      if (!step.checkBox.empty()) form->SetChecked(step.checkBox, step.operation == "Write");
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(shell.goodChips, 0);

    chip.SetSectorProtected(chip.SectorOf(0), false);
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, 0);
    EXPECT_EQ(shell.goodChips, 1);
    const std::vector<uint8_t> held = chip.Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), held.begin()));
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

}  // namespace protected_write_test
