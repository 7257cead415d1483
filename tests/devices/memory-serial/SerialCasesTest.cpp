// What the serial forms must get right beyond a plain round trip: write
// times against the chip's write cycle, pages that wrap, block protection,
// device lines that lack a parameter, the engine set-up order, and the bit
// and byte orders of the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "devices/memory-serial/I2c24.h"
#include "devices/memory-serial/Microwire.h"
#include "devices/memory-serial/Spi25.h"
#include "devices/memory-serial/X5045.h"
#include "link/Commands.h"
#include "platform/Edition.h"
#include "sim/chips/I2cEeprom24.h"
#include "sim/chips/Microwire93.h"
#include "sim/chips/Spi25.h"
#include "sim/chips/X5045.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "tests/sim/ShortcutsShown.h"

namespace kiv::test {
namespace {

using Bytes = std::vector<uint8_t>;

bool Holds(sim::ChipModel &chip, const Bytes &image) {
  Bytes c = chip.Contents();
  return c.size() >= image.size() && std::equal(image.begin(), image.end(), c.begin());
}

// Microwire: a write time per cell shorter than the chip's write cycle loses
// the cells written while it is busy; verify finds it.
TEST(SerialTiming, MicrowireWriteFasterThanTheWriteCycleFailsVerify) {
  for (int item : {0, 2}) {  // 1 ms and 5 ms per cell; the 93C46 needs 4 ms
    SCOPED_TRACE(item);
    SerialRig rig(4590, std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C46()), KIVDEX_TEST_APPDIR);
    auto &f = rig.Open<TP93cxx>("P93 1");
    f.SetItemIndex("Speed", item);
    Bytes image = rig.RandomImage(128);
    f.Click("Write");
    f.Click("Verify");
    EXPECT_EQ(ErrorFlag, item == 0 ? 1 : 0) << f.Message();
    EXPECT_EQ(Holds(rig.Chip(), image), item != 0);
  }
}

// A 16-bit-only Microwire part (Microchip 'B', no ORG lead) answers in 16-bit
// words whatever lead 6 carries: the form's 8-bit row, which holds ORG low,
// cannot program it and verify says so; its 16-bit row can.
TEST(SerialForms, X16OnlyMicrowirePartIgnoresOrg) {
  for (const char *line : {"P93 1", "P93 4"}) {
    SCOPED_TRACE(line);
    SerialRig rig(4590, std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C46B()), KIVDEX_TEST_APPDIR);
    auto &f = rig.Open<TP93cxx>(line);
    Bytes image = rig.RandomImage(128);
    f.Click("Write");
    f.Click("Verify");
    const bool x16Row = std::string(line) == "P93 4";
    EXPECT_EQ(ErrorFlag, x16Row ? 0 : 1) << f.Message();
    EXPECT_EQ(Holds(rig.Chip(), image), x16Row);
  }
}

// I2C: a 24C16 with 8-byte pages (older parts) written in 16-byte frames
// rolls over inside each page; half-page frames fit.
TEST(SerialPages, I2cFrameLongerThanThePageWraps) {
  sim::I2cEeprom24Spec spec = sim::I2cEeprom24Spec::C16();
  spec.pageSize = 8;
  for (int mode : {0, 1}) {  // "快速" = whole 16-byte row page, "中速" = 8
    SCOPED_TRACE(mode);
    SerialRig rig(4590, std::make_unique<sim::I2cEeprom24>(spec), KIVDEX_TEST_APPDIR);
    auto &f = rig.Open<TP24c0x>("P24 5");
    f.SetItemIndex("RadioGroup1", mode);
    Bytes image = rig.RandomImage(2048);
    f.Click("Button1");
    Bytes chip = rig.Chip().Contents();
    if (mode == 0) {
      EXPECT_EQ(ErrorFlag, 1);
      // Bytes 8..15 of the frame landed on 0..7 of the same page.
      EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + 8, image.begin() + 8));
    } else {
      EXPECT_EQ(ErrorFlag, 0) << f.Message();
      EXPECT_EQ(chip, image);
    }
  }
}

// SPI: "pag=" larger than the chip's page wraps inside the page.
TEST(SerialPages, SpiPageLargerThanTheChipsWraps) {
  SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::At25640()), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TAt25spi1>("AT25SPI 1 len=8192 pag=64 dly=5 vcc=5000");
  Bytes image = rig.RandomImage(8192);
  f.Click("Write");
  Bytes chip = rig.Chip().Contents();
  EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + 32, image.begin() + 32));
  f.Click("Verify");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Text("Edit6"), "0000");  // the failing 64-byte block
}

// SPI EEPROM: BP0+BP1 protect the whole array; writes are refused until
// the status is cleared.
TEST(SerialProtection, SpiEepromStatusProtectsThenUnprotects) {
  SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::At25640()), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TAt25spi1>("AT25SPI 1 len=8192 pag=32 dly=5 vcc=5000");
  f.SetChecked("CheckBox2", true);
  f.SetChecked("CheckBox3", true);
  f.Click("Button2");
  f.Click("Button3");
  EXPECT_EQ(f.Message(), "Status=0c");
  Bytes image = rig.RandomImage(8192);
  f.Click("Write");
  EXPECT_EQ(rig.Chip().Contents(), Bytes(8192, 0xFF));
  f.Click("Verify");
  EXPECT_EQ(ErrorFlag, 1);
  f.Click("Button4");
  f.Click("Write");
  // With "写Status" ticked the verify compares the status with the boxes:
  // the unprotected chip no longer holds BP0+BP1.
  f.Click("Verify");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "Status校对出错! Status=00");
  f.SetChecked("CheckBox2", false);
  f.SetChecked("CheckBox3", false);
  f.Click("Verify");
  EXPECT_EQ(ErrorFlag, 0) << f.Message();
  EXPECT_TRUE(Holds(rig.Chip(), image));
}

// SPI flash: a protected chip refuses the chip erase; the erase says so
// instead of "OK", and the auto sequence unprotects before it erases.
TEST(SerialProtection, FlashEraseOfAProtectedChipFailsAndAutoUnprotectsFirst) {
  SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::W25X05()), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TActrans25x>("ACTRANS25 1 len=65536 pag=256 dly=3 era=300 vcc=3300");
  Bytes image = rig.RandomImage(65536);
  f.Click("Write");  // blank chip: takes the image
  f.SetChecked("CheckBox2", true);
  f.Click("Button2");
  EXPECT_EQ(f.Message(), "OK,Status=04");
  f.Click("Erase");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_NE(f.Message(), "OK");
  EXPECT_TRUE(Holds(rig.Chip(), image));
  Bytes second = rig.RandomImage(65536, 7);
  // Without the unprotect the run ends at the refused erase: nothing is
  // written over the old contents.
  f.SetChecked("CheckBox5", false);
  f.Click("Button1");
  EXPECT_EQ(f.Message().rfind("擦除失败!", 0), 0u) << f.Message();
  EXPECT_EQ(rig.shell.goodChips, 0);
  EXPECT_TRUE(Holds(rig.Chip(), image));
  f.SetChecked("CheckBox5", true);
  f.Click("Button1");
  EXPECT_EQ(f.Message(), "正常结束");
  EXPECT_TRUE(Holds(rig.Chip(), second));
}

// The chip's own protection over every byte (the status's block-protect
// bits, a 93S protect register from address 0 with protection on): the
// write, alone and as the auto's only ticked step, reads back, fails with
// the address and what the chip tells of it, counts no chip and leaves the
// chip as it was.
TEST(SerialProtection, WriteOnAProtectedChipFailsWithTheReason) {
  const auto protectStatus = [](uint32_t bits) {
    return [bits](sim::ChipModel &chip) {
      const std::vector<sim::ChipArea> areas = chip.AreaList();
      for (size_t a = 0; a < areas.size(); ++a)
        if (areas[a].name == "status") chip.SetHeldWord(a, 0, chip.HeldWord(a, 0) | bits);
    };
  };
  struct Case {
    const char *name;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
    std::function<DeviceForm &(SerialRig &)> open;
    std::function<void(sim::ChipModel &)> protect;
    size_t size;
    const char *message;
  };
  const std::vector<Case> cases{
      {"AT25640", [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::At25640()); },
       [](SerialRig &r) -> DeviceForm & { return r.Open<TAt25spi1>("AT25SPI 1 len=8192 pag=32 dly=5 vcc=5000"); },
       protectStatus(0x0C), 8192, "0000: write failed! Blocks protected, Status=0e"},
      {"W25X05", [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::W25X05()); },
       [](SerialRig &r) -> DeviceForm & {
         return r.Open<TActrans25x>("ACTRANS25 1 len=65536 pag=256 dly=3 era=300 vcc=3300");
       },
       protectStatus(0x1C), 65536, "0000: write failed! Blocks protected, Status=1e"},
      {"X5045", [] { return std::make_unique<sim::X5045>(); },
       [](SerialRig &r) -> DeviceForm & { return r.Open<TX5045x>("X5045 1"); }, protectStatus(0x0C), 512,
       "0000: write failed! Blocks protected, Status=0e"},
      {"ST93S46", [] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::S46()); },
       [](SerialRig &r) -> DeviceForm & { return r.Open<TSt93sxx>("ST93S 1"); },
       [](sim::ChipModel &chip) { static_cast<sim::Microwire93 &>(chip).protectRegister = 0x00FE; }, 128,
       "0000: write failed! Protect register=00fe"},
  };
  SetEdition(Edition::English);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SerialRig::endCheck = ExpectNoHazards;
    SerialRig rig(4590, c.chip(), KIVDEX_TEST_APPDIR);
    DeviceForm &f = c.open(rig);
    c.protect(rig.Chip());
    const Bytes before = rig.Chip().Contents();
    rig.RandomImage(c.size);
    for (const auto &st : f.GetAutoSequence().steps)
      if (!st.checkBox.empty()) f.SetChecked(st.checkBox, st.operation == "Write");
    for (const char *button : {"Write", "Button1"}) {
      SCOPED_TRACE(button);
      f.Click(button);
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(f.Message(), c.message);
      EXPECT_EQ(rig.Chip().Contents(), before);
    }
    EXPECT_EQ(rig.shell.goodChips, 0);
  }
  SetEdition(Edition::Chinese);
}

// A batched read (many 64-byte replies per transfer pair) of a chip whose
// blocks are protected returns what the chip holds; an erase that outlasts
// "era=" on a busy chip ends with the erase's failure text, and the read
// after it still returns exactly what the chip holds.
TEST(SerialProtection, BatchedReadOfAProtectedOrBusyFlash) {
  SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::W25X40()), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TActrans25x>("ACTRANS25 1 len=524288 pag=256 dly=3 era=300 vcc=3300");
  const Bytes image = rig.RandomImage(524288);
  f.Click("Write");
  f.SetChecked("CheckBox2", true);
  f.SetChecked("CheckBox3", true);
  f.Click("Button2");  // BP0 + BP1: the upper 256 KB
  EXPECT_EQ(f.Message(), "OK,Status=0c");
  std::fill(DataBuffer, DataBuffer + 524288, uint8_t{0});
  f.Click("Read1");
  EXPECT_EQ(f.Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  f.Click("Erase");  // refused: blocks are protected
  EXPECT_EQ(f.Message(), "擦除失败! Status=0e");  // BP0, BP1 and WEL: nothing ran
  f.Click("Button4");  // unprotect
  f.Click("Erase");    // 400 ms of waits against the W25X40's 1.5 s chip erase
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message().rfind("擦除失败! Status=", 0), 0u) << f.Message();
  f.Click("Read1");
  EXPECT_EQ(f.Message(), "OK");
  const auto held = rig.Chip().Contents();
  EXPECT_TRUE(std::equal(held.begin(), held.end(), DataBuffer));
}

// The ID read sends 90h on every row, also the Actrans DIP14 row, whose
// ID opcode field is 0; that row has no erase opcode either, and its erase
// is refused.
TEST(SerialProtection, FlashIdAndStatus) {
  {
    SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::Sst25vf512()), KIVDEX_TEST_APPDIR);
    auto &f = rig.Open<TSst25xxx>("SST25 2 len=65536 vcc=3300");
    f.Click("Button5");
    EXPECT_EQ(f.Message(), "ID=bf,48,bf,48");
    EXPECT_FALSE(f.Click("Button3"));  // created disabled
  }
  SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::W25X05()), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TActrans25x>("ACTRANS25 3 len=65536 pag=256 dly=3 era=300 vcc=3300");
  f.Click("Button5");
  EXPECT_EQ(f.Message(), "ID=ef,05,ef,05");
  rig.RandomImage(65536);
  f.Click("Write");
  f.Click("Erase");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "本型号没有擦除指令, 不能擦除!");
  EXPECT_TRUE(Holds(rig.Chip(), rig.RandomImage(65536)));
}

// Programming with no hex window open is a failure: the auto sequence stops
// there and counts no chip.
TEST(SerialProtection, SpiWriteWithoutAHexWindowStopsTheAutoSequence) {
  struct Case {
    const char *line;
    std::function<DeviceForm &(SerialRig &, const std::string &)> open;
  } cases[] = {
      {"SST25 1 len=65536 vcc=3300", [](SerialRig &r, const std::string &l) -> DeviceForm & { return r.Open<TSst25xxx>(l); }},
      {"AT25SPI 1 len=8192 pag=32 dly=5 vcc=5000",
       [](SerialRig &r, const std::string &l) -> DeviceForm & { return r.Open<TAt25spi1>(l); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::Sst25vf512()), KIVDEX_TEST_APPDIR);
    DeviceForm &f = c.open(rig, c.line);
    rig.shell.exists = false;
    f.Click("Button1");
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(rig.shell.goodChips, 0);
  }
}

// Device lines without what the form needs are refused with a clear text,
// before anything reaches the chip; no operation hangs or says "OK".
TEST(SerialDeviceLines, MissingParametersAreRefused) {
  struct Case {
    const char *line;
    const char *button;
    const char *names;
  } cases[] = {
      {"AT25SPI 1 len=8192 dly=5 vcc=5000", "Write", "pag="},
      {"ACTRANS25 1 len=65536 pag=0 dly=3 vcc=3300", "Write", "pag="},
      {"AT25SPI 1 len=8192 pag=32 dly=5", "Read1", "vcc="},
      {"SST25 1 len=65536", "Button1", "vcc="},
      {"AT25SPI 1 pag=32 dly=5 vcc=5000", "Verify", "len="},
      {"AT25SPI 1 len=300 pag=8 dly=5 vcc=5000", "Write", "len="},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::At25640()), KIVDEX_TEST_APPDIR);
    std::string key = std::string(c.line).substr(0, std::string(c.line).find(' '));
    DeviceForm &f = key == "AT25SPI"     ? static_cast<DeviceForm &>(rig.Open<TAt25spi1>(c.line))
                    : key == "ACTRANS25" ? static_cast<DeviceForm &>(rig.Open<TActrans25x>(c.line))
                                         : static_cast<DeviceForm &>(rig.Open<TSst25xxx>(c.line));
    EXPECT_NE(f.Message().find(c.names), std::string::npos) << f.Message();
    rig.RandomImage(8192);
    rig.sim->ClearLogs();
    f.Click(c.button);
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_NE(f.Message().find(c.names), std::string::npos) << f.Message();
    EXPECT_EQ(rig.shell.goodChips, 0);
    for (const auto &cmd : rig.sim->Commands()) EXPECT_NE(cmd.bytes[0], CmdSerialOut);
  }
}

// The engine's set-up travels after the bitstream that holds the engine.
TEST(SerialSetup, EngineSetupFollowsTheBitstream) {
  for (int model : {4150, 4590}) {
    SCOPED_TRACE(model);
    SerialRig rig(model, nullptr, KIVDEX_TEST_APPDIR);
    rig.sim->ClearLogs();
    rig.Open<TAt25spi1>("AT25SPI 1 len=128 pag=8 dly=5 vcc=5000");
    rig.Open<TP24c0x>("P24 2");  // also reloads at25spi -> i2c24c
    rig.form->Click("Read1");
    int lastData = -1, setups = 0;
    const auto &cmds = rig.sim->Commands();
    for (size_t i = 0; i < cmds.size(); ++i) {
      const auto &b = cmds[i].bytes;
      if (b[0] == CmdSystem && b[1] == SysFpgaData) lastData = static_cast<int>(i);
      if (b[0] == CmdSerialSetupA) {
        ++setups;
        EXPECT_GT(static_cast<int>(i), lastData);
      }
    }
    EXPECT_EQ(setups, 2);
    EXPECT_TRUE(rig.sim->ProtocolErrors().empty()) << rig.sim->ProtocolErrors().front();
  }
}

// The address phase and instruction bytes where their order is the point.
TEST(SerialFrames, AddressBytes) {
  EXPECT_EQ((I2c24Addressing{2047, false}.WritePhase(0x5A3)), (Bytes{0xAA, 0xA3}));
  EXPECT_EQ((I2c24Addressing{2047, false}.ReadAddress(0x5A3)), 0xAB);
  EXPECT_EQ((I2c24Addressing{8191, false}.WritePhase(0x1234)), (Bytes{0xA0, 0x12, 0x34}));
  EXPECT_EQ((I2c24Addressing{131071, false}.WritePhase(0x1ABCD)), (Bytes{0xA2, 0xAB, 0xCD}));
  EXPECT_EQ((I2c24Addressing{131071, false}.ReadAddress(0x1ABCD)), 0xA3);
  EXPECT_EQ((I2c24Addressing{127, true}.WritePhase(0x45)), (Bytes{0x8A}));
  EXPECT_EQ((Spi25Addressing{128, false}.Command(0x03, 0)), (Bytes{0x03, 0x00}));
  EXPECT_EQ((Spi25Addressing{512, false}.Command(0x02, 0x1A0)), (Bytes{0x0A, 0xA0}));
  EXPECT_EQ((Spi25Addressing{32768, false}.Command(0x02, 0x1234)), (Bytes{0x02, 0x12, 0x34}));
  EXPECT_EQ((Spi25Addressing{300, false}.Command(0x02, 0)), Bytes{});
  EXPECT_EQ((Spi25Addressing{65536, true}.Command(0x02, 0x1200)), (Bytes{0x02, 0x00, 0x12, 0x00}));
}

// The flash chip erase waits "era=" / 100 + 1 times 100 ms (integer
// division), after the 100 ms of the power-up.
TEST(SerialFrames, FlashEraseWaitsFromEra) {
  SerialRig rig(4590, std::make_unique<sim::Spi25>(sim::Spi25Spec::W25X05()), KIVDEX_TEST_APPDIR);
  for (auto [era, waits] : {std::pair{0, 1}, {150, 2}, {300, 4}}) {
    SCOPED_TRACE(era);
    auto &f = rig.Open<TActrans25x>("ACTRANS25 1 len=65536 pag=256 dly=3 era=" + std::to_string(era) + " vcc=3300");
    rig.sim->ClearLogs();
    f.Click("Erase");
    const auto &cmds = rig.sim->Commands();
    EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const auto &c) { return c.bytes[0] == CmdWait100ms; }),
              1 + waits);
    EXPECT_EQ(f.Message(), era < 250 ? "擦除失败! Status=03" : "OK");  // the chip erase takes 250 ms
  }
}

// The bits a Microwire erase clocks into DI (CS 17, CLK 18, DI 19): a row
// with 6 address bits sends EWEN, ERAL and EWDS as 9-bit frames.
TEST(SerialFrames, MicrowireControlFramesOfSixAddressBits) {
  SerialRig rig(4590, std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C46()), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TP93cxx>("P93 4");
  rig.sim->ClearLogs();
  f.Click("Erase");
  std::vector<std::string> frames;
  bool cs = false, di = false;
  for (const auto &c : rig.sim->Commands()) {
    if (c.bytes[0] != CmdPinHigh && c.bytes[0] != CmdPinLow) continue;
    bool high = c.bytes[0] == CmdPinHigh;
    if (c.bytes[1] == 17 && high != cs) {
      cs = high;
      if (cs) frames.emplace_back();
    } else if (c.bytes[1] == 19) {
      di = high;
    } else if (c.bytes[1] == 18 && high && cs) {
      frames.back() += di ? '1' : '0';
    }
  }
  // (All pins going high at power-up clock in a zero, which the chip ignores
  // before a start bit.)
  std::erase_if(frames, [](const std::string &fr) { return fr.find('1') == std::string::npos; });
  EXPECT_EQ(frames, (std::vector<std::string>{"100110000", "100100000", "100000000"}));
  EXPECT_EQ(rig.Chip().Contents(), Bytes(128, 0xFF));
}

TEST(SerialForms, ProtectRegisterOf93S) {
  SerialRig rig(4590, std::make_unique<sim::Microwire93>(sim::Microwire93Spec::S46()), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TSt93sxx>("ST93S 1");
  f.Click("Button5");
  EXPECT_EQ(f.Message(), "Register=00ff");
  EXPECT_FALSE(f.Click("Button2"));  // created disabled, nothing enables it
}

// A variant outside the table selects the placeholder row: no operation
// touches the chip, and the auto sequence counts no good chip.
TEST(SerialForms, VariantOutsideTheTableDoesNothing) {
  const std::pair<FormOpener, const char *> lines[] = {{Form<TAt25spi1>(), "AT25SPI 9 len=128 pag=8 dly=5 vcc=5000"},
                                                       {Form<TP24c0x>(), "P24 40"},
                                                       {Form<TP93cxx>(), "P93 12"}};
  for (const auto &[open, line] : lines) {
    SCOPED_TRACE(line);
    SerialRig rig(4590, std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C02()), KIVDEX_TEST_APPDIR);
    DeviceForm &f = open(rig, line);
    rig.sim->ClearLogs();
    f.Click("Button1");
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(rig.shell.goodChips, 0);
    EXPECT_EQ(f.Message(), "器件型号错误!");
    for (const auto &cmd : rig.sim->Commands()) EXPECT_NE(cmd.bytes[0], CmdSerialOut);
  }
}

// English edition: TP93cxx has no voltage choice and refuses its auto
// sequence without a hex window.
TEST(SerialForms, EnglishEditionOfP93) {
  SetEdition(Edition::English);
  {
    SerialRig rig(4590, std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C46()), KIVDEX_TEST_APPDIR);
    auto &f = rig.Open<TP93cxx>("P93 1");
    EXPECT_FALSE(f.HasControl("RadioGroup1"));
    EXPECT_EQ(f.GetControl("Read1").caption, "Read");
    rig.shell.exists = false;
    ScriptedMessages messages;
    f.Click("Button1");
    EXPECT_EQ(messages.LastMessage(), "必须打开文件才能执行写操作！");
    EXPECT_EQ(rig.shell.goodChips, 0);
  }
  SetEdition(Edition::Chinese);
}

// The simulator's shortcuts for the serial chips (no update while a quiet
// chip waits, the socket's edges taken the short way) change no figure: the
// auto run and a read with them and without them give the same commands at
// the same times, the same USB and engine figures, the same chip, the same
// messages and an empty hazard log.  The SPI rows wait through write cycles
// and a chip erase on the chip's status.
TEST(SerialShortcuts, FormsShowTheSameWithAndWithoutShortcuts) {
  struct Case {
    const char *line;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
    std::function<DeviceForm &(SerialRig &, const std::string &)> open;
    size_t size;
  } cases[] = {
      {"P24 5", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C16()); },
       [](SerialRig &r, const std::string &l) -> DeviceForm & { return r.Open<TP24c0x>(l); }, 2048},
      {"P24 5 pic=1", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C16()); },
       [](SerialRig &r, const std::string &l) -> DeviceForm & { return r.Open<TP24c0x>(l); }, 2048},
      {"AT25SPI 1 len=1024 pag=32 dly=5 vcc=5000", [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::At25080()); },
       [](SerialRig &r, const std::string &l) -> DeviceForm & { return r.Open<TAt25spi1>(l); }, 1024},
      {"ACTRANS25 1 len=4096 pag=256 dly=3 era=300 vcc=3300",
       [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::W25X05()); },
       [](SerialRig &r, const std::string &l) -> DeviceForm & { return r.Open<TActrans25x>(l); }, 4096},
  };
  struct Shown {
    SimShown sim;
    Bytes contents, read;
    std::vector<std::string> messages;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    auto run = [&](bool shortcuts) {
      SerialRig rig(4590, c.chip(), KIVDEX_TEST_APPDIR);
      rig.sim->SetShortcuts(shortcuts);
      DeviceForm &f = c.open(rig, c.line);
      rig.RandomImage(c.size, 3);
      const uint64_t start = rig.sim->NowNs();
      Shown r;
      f.Click("Button1");
      r.messages.push_back(f.Message() + " / " + std::to_string(ErrorFlag));
      std::fill(DataBuffer, DataBuffer + c.size, uint8_t{0});
      f.Click("Read1");
      r.messages.push_back(f.Message() + " / " + std::to_string(ErrorFlag));
      r.read.assign(DataBuffer, DataBuffer + c.size);
      r.contents = rig.Chip().Contents();
      r.sim = ShowSim(*rig.sim, start);
      return r;
    };
    const Shown fast = run(true), full = run(false);
    EXPECT_EQ(fast.messages, full.messages);
    for (const std::string &m : fast.messages) EXPECT_EQ(m.substr(m.size() - 4), " / 0") << m;
    EXPECT_TRUE(std::equal(fast.read.begin(), fast.read.end(), fast.contents.begin()));
    EXPECT_TRUE(fast.contents == full.contents);
    ExpectSameSim(fast.sim, full.sim);
  }
}

}  // namespace
}  // namespace kiv::test
