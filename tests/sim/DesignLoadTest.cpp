// A form whose design did not load runs nothing on the chip: after "No
// FPGA!" (newer models) or "Load bit status error!" (older models) at its
// set-up, every operation fails with that text, the chip and the buffer as
// they were; a set-up whose load succeeds runs again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "devices/memory-serial/Spi25.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/chips/Spi25.h"
#include "tests/devices/memory-serial/SerialRig.h"

namespace kiv::test {
namespace design_load {

struct Case {
  const char *text;
  int model;
  std::function<void(sim::Faults &, bool)> fault;
};

TEST(DesignLoad, NoOperationRunsWithoutTheFormsDesign) {
  const Case cases[] = {
      {"No FPGA!", 4590, [](sim::Faults &f, bool on) { f.noFpga = on; }},
      {"Load bit status error!", 4150, [](sim::Faults &f, bool on) { f.fpgaDoneFails = on; }},
  };
  SerialRig::endCheck = ExpectNoHazards;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ScriptedMessages messages;
    SerialRig rig(c.model, std::make_unique<sim::Spi25>(sim::Spi25Spec::At25010()), KIVDEX_TEST_APPDIR);
    std::vector<uint8_t> chip(128);
    for (size_t i = 0; i < chip.size(); ++i) chip[i] = static_cast<uint8_t>(i * 7 + 1);
    rig.Chip().SetContents(chip);
    c.fault(rig.sim->InjectedFaults(), true);
    const char *line = "AT25SPI 1 len=128 pag=8 dly=5 vcc=5000";
    DeviceForm &f = rig.Open<TAt25spi1>(line);
    c.fault(rig.sim->InjectedFaults(), false);
    EXPECT_EQ(messages.LastMessage(), c.text);
    const std::vector<uint8_t> buffer = rig.RandomImage(128);
    for (const char *button : {"Read1", "Verify", "Write", "Button1"}) {
      SCOPED_TRACE(button);
      ASSERT_TRUE(f.Click(button));
      EXPECT_EQ(ErrorFlag, 1) << f.Message();
      EXPECT_EQ(f.Message(), c.text);
      EXPECT_EQ(rig.Chip().Contents(), chip);
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), DataBuffer)) << "the buffer was written";
    }
    EXPECT_EQ(rig.shell.goodChips, 0);
    // Set up again, the design loads: the form reads the chip.
    f.SetupDevice();
    ASSERT_TRUE(f.Click("Read1"));
    EXPECT_EQ(ErrorFlag, 0) << f.Message();
    EXPECT_TRUE(std::equal(chip.begin(), chip.end(), DataBuffer));
  }
  SerialRig::endCheck = nullptr;
}

}  // namespace design_load
}  // namespace kiv::test
