// A PIC form on the simulated programmer with a 14-bit PIC in its socket,
// the buffer file (and so the side files) in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "shell/Dispatcher.h"
#include "shell/HexFile.h"
#include "sim/chips/PicMidrange.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "tests/link/ScriptedLinkUi.h"

namespace kiv::test {

class PicShell : public RecordingShell {
 public:
  std::string BufferFileName() const override { return file; }
  uint32_t viewStart = 0;
  void SetViewStart(uint32_t s) override { viewStart = s; }
  uint32_t ViewStart() const override { return viewStart; }
  std::string file;
};

// Every operation of the form with an over-current injected, on a buffer the
// blank chip matches (a verify that read on would pass): each fails with the
// over-current on the message line.
inline void ExpectEveryOperationFailsOnAFailedSupply(SerialRig &rig, DeviceForm &f, const std::string &name) {
  std::fill(DataBuffer, DataBuffer + 0x10000, 0xFF);
  rig.sim->InjectedFaults().overCurrent = true;
  for (const std::string &b : f.OperationButtons()) {
    ErrorFlag = 0;
    ASSERT_TRUE(f.Click(b));
    EXPECT_EQ(ErrorFlag, 1) << name << " " << b << ": " << f.Message();
    EXPECT_EQ(f.Message(), DeviceForm::OverCurrentLine()) << name << " " << b;
  }
  rig.sim->InjectedFaults().overCurrent = false;
}

class PicRig : public SerialRig {
 public:
  explicit PicRig(sim::PicMidrangeSpec spec, int model = 4590)
      : PicRig(std::make_unique<sim::PicMidrange>(std::move(spec)), model) {}
  // Any chip model in the socket.
  PicRig(std::unique_ptr<sim::ChipModel> chip, int model)
      : SerialRig(model, std::move(chip), KIVDEX_TEST_APPDIR) {
    dir = std::filesystem::temp_directory_path() /
          ("kivdex-pic-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    pic.file = (dir / "image.hex").string();
    SetShellServices(&pic);
  }
  ~PicRig() {
    form.reset();
    SetShellServices(nullptr);
    std::filesystem::remove_all(dir);
  }

  // Selects a device line (with its expected signature bytes) and sets its
  // form up.
  template <class F>
  F &Open(const std::string &params) {
    const DeviceParamsParts p = ParseDeviceParams(params);
    std::copy(std::begin(p.id), std::end(p.id), ExpectedId);
    return SerialRig::Open<F>(params);
  }

  sim::PicMidrange &Pic() { return static_cast<sim::PicMidrange &>(Chip()); }

  // Blank buffer (0xFF) with a HEX fixture of the source tree on it.
  // (limit: the buffer bytes the image may reach; the PIC18 images place
  // configuration, IDs and EEPROM at 0x300000, 0x200000 and 0xF00000.)
  void LoadHex(const std::string &name, uint32_t limit = 0x100000) {
    std::fill(DataBuffer, DataBuffer + 0x10000, 0xFF);
    std::ifstream in(std::string(KIVDEX_PIC_FIXTURES) + "/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HexImage image;
    ASSERT_TRUE(ReadHex(bytes, 0, limit, image).Ok()) << name;
    CommitHex(image, DataBuffer, limit);
  }
  static int Word(uint32_t w) { return (DataBuffer[2 * w] | DataBuffer[2 * w + 1] << 8) & 0x3FFF; }

  PicShell pic;
  ScriptedLinkUi ui;
  std::filesystem::path dir;

 private:
  static int &Counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace kiv::test
