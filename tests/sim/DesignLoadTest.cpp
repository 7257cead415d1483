// A form whose design did not load runs nothing on the chip: after "No
// FPGA!" (newer models) or "Load bit status error!" (older models) at its
// set-up, every operation fails with that text, the chip and the buffer as
// they were; a set-up whose load succeeds runs again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// A bitstream that cannot be sent whole -- cut short, or a UTF-16 text under
// the design's name (its byte-order mark holds an FFh) -- is refused at the
// set-up with its name, on the 4590 too, which asks no end-of-load status:
// every operation fails, the chip as it was.  The file put right, the next
// set-up loads it (nothing of the refused file was remembered).
TEST(DesignLoad, ABitstreamThatCannotBeSentWholeIsRefused) {
  namespace fs = std::filesystem;
  const fs::path app = fs::temp_directory_path() / ("kivdex-cutbit-" + std::to_string(::getpid()));
  fs::remove_all(app);
  fs::create_directories(app);
  fs::copy(fs::path(KIVDEX_TEST_APPDIR) / "simulator", app / "simulator", fs::copy_options::recursive);
  const fs::path bit = app / "simulator" / "at25spi.bit";
  const std::string good = [&] {
    std::ifstream in(bit, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("at25spi\r\n")) utf16 += std::string{c, '\0'};
  const struct {
    const char *name;
    std::string file;
    const char *reason;
  } cases[] = {{"cut short", good.substr(0, good.size() / 2), "文件不完整"}, {"UTF-16 text", utf16, "不是 bit 文件"}};
  SerialRig::endCheck = ExpectNoHazards;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(bit, std::ios::binary | std::ios::trunc) << c.file;
    ScriptedMessages messages;
    SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::At25010()), app.c_str());
    const std::vector<uint8_t> chip(128, 0xFF);
    const char *line = "AT25SPI 1 len=128 pag=8 dly=5 vcc=5000";
    DeviceForm &f = rig.Open<TAt25spi1>(line);
    EXPECT_NE(messages.LastMessage().find(bit.string() + ": " + c.reason), std::string::npos) << messages.LastMessage();
    rig.RandomImage(128);
    ASSERT_TRUE(f.Click("Write"));
    EXPECT_EQ(ErrorFlag, 1) << f.Message();
    EXPECT_EQ(rig.Chip().Contents(), chip) << "nothing written";
    EXPECT_EQ(rig.shell.goodChips, 0);
    std::ofstream(bit, std::ios::binary | std::ios::trunc) << good;
    f.SetupDevice();
    const std::vector<uint8_t> image = rig.RandomImage(128);
    ASSERT_TRUE(f.Click("Write"));
    EXPECT_EQ(ErrorFlag, 0) << f.Message();
    EXPECT_EQ(rig.Chip().Contents(), image);
  }
  SerialRig::endCheck = nullptr;
  fs::remove_all(app);
}

// A step that talks to a design other than its form's fails on its first
// read (the FPGA answers nothing after a command it does not know), ending
// the program as any lost reply does, the buffer as it was: it never reads
// zeros "OK".
TEST(DesignLoad, AStepOnAnotherDesignFailsOnItsRead) {
  ScriptedMessages messages;
  SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::At25010()), KIVDEX_TEST_APPDIR);
  DeviceForm &f = rig.Open<TAt25spi1>("AT25SPI 1 len=128 pag=8 dly=5 vcc=5000");
  rig.sim->LoadDesign("testpin");  // behind the link's back
  const std::vector<uint8_t> buffer = rig.RandomImage(128);
  EXPECT_THROW(f.Click("Read1"), ProcessExit);
  EXPECT_EQ(messages.LastMessage(), "Read USB bad!");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), DataBuffer)) << "the buffer was written";
  EXPECT_TRUE(rig.sim->DesignLost());
}

}  // namespace design_load
}  // namespace kiv::test
