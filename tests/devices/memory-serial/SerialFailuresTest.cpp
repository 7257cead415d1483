// What must end a serial form's run as a failure, end to end on the
// simulated programmer, in both editions: a chip that is not blank, a
// device line the form cannot address; and the commands of every form go
// to the design it has loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "devices/memory-serial/I2c24.h"
#include "devices/memory-serial/Microwire.h"
#include "devices/memory-serial/Spi25.h"
#include "devices/memory-serial/WordSerial.h"
#include "devices/memory-serial/X5045.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "sim/chips/I2cEeprom24.h"
#include "sim/chips/Microwire93.h"
#include "sim/chips/Spi25.h"
#include "sim/chips/WordSerial.h"
#include "sim/chips/X5045.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "tests/link/ScriptedLinkUi.h"

namespace kiv::test {
namespace serial_failures {

using Bytes = std::vector<uint8_t>;
// Runs body in each edition, the Chinese one restored after.
void InBothEditions(const std::function<void()> &body) {
  for (Edition e : {Edition::Chinese, Edition::English}) {
    SCOPED_TRACE(e == Edition::English ? "English" : "Chinese");
    SetEdition(e);
    body();
  }
  SetEdition(Edition::Chinese);
}

// Runs body for each case in both editions; every rig's hazard log is
// checked empty, whole.
template <class Case>
void ForEachCase(const std::vector<Case> &cases, const std::function<void(const Case &)> &body) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    InBothEditions([&] {
      SerialRig::endCheck = ExpectNoHazards;
      body(c);
    });
  }
}

// The chip's contents with one byte programmed, put into the chip.
Bytes ProgramOneByte(SerialRig &rig) {
  Bytes chip = rig.Chip().Contents();
  chip[5] = 0x5A;
  rig.Chip().SetContents(chip);
  return chip;
}

// Clicks every enabled operation button the form has, then runs check.
void ClickEveryOperation(DeviceForm &f, const std::function<void()> &check) {
  for (const char *button : {"Read1", "Write", "Verify", "Erase", "Blank", "Button1", "Button2", "Button3", "Button4",
                             "Button5", "ReadStatus", "WriteStatus"}) {
    if (!f.HasControl(button) || !f.GetControl(button).enabled) continue;
    SCOPED_TRACE(button);
    ASSERT_TRUE(f.Click(button));
    check();
  }
}

const auto kM310 = sim::Dip8Position::Model310();
using MW = sim::Microwire93Spec;
using SP = sim::Spi25Spec;

// Every serial form class with a blank check: the blank check box of its
// auto run (none: the form's auto has no blank step) and the erase box
// unticked for the run.
struct BlankCase {
  const char *name;
  int model;
  FormOpener open;
  std::string line;
  ChipMaker chip;
  const char *blankBox;
  const char *eraseBox;
  const char *zh, *en;  // the not-blank text
};

std::vector<BlankCase> BlankCases() {
  return {
      {"TP93cxx", 4590, Form<TP93cxx>(), "P93 1", Make<sim::Microwire93>(MW::C46()), "CheckBox2", "CheckBox1",
       "器件不空!", "Blank error!"},
      {"TP93x16", 4590, Form<TP93x16>(), "P93X16 1", Make<sim::Microwire93>(MW::C46()), "CheckBox2", "CheckBox1",
       "器件不空!", "Not blank chip!"},
      {"TP93cxx310", 310, Form<TP93cxx310>(), "P93C310 1", Make<sim::Microwire93>(MW::C46(), kM310), "CheckBox2",
       "CheckBox1", "器件不空!", "No blank device!"},
      {"TP93x16x310x", 310, Form<TP93x16x310x>(), "P93C310X16 1", Make<sim::Microwire93>(MW::C46(), kM310), "CheckBox2",
       "CheckBox1", "器件不空!", "Not a blank chip!"},
      {"TSt93sxx", 4590, Form<TSt93sxx>(), "ST93S 1", Make<sim::Microwire93>(MW::S46()), nullptr, nullptr, "器件不空!",
       "Not a blank chip!"},
      {"TActrans25x", 4590, Form<TActrans25x>(), "ACTRANS25 1 len=65536 pag=256 dly=3 era=300 vcc=3300",
       Make<sim::Spi25>(SP::W25X05()), "CheckBox7", "CheckBox6", "器件不空!", "Not blank device!"},
      {"TSst25xxx", 4590, Form<TSst25xxx>(), "SST25 1 len=65536 vcc=3300", Make<sim::Spi25>(SP::Sst25vf512()),
       "CheckBox7", "CheckBox6", "器件不空!", "Not blank chip!"},
      {"TX5045x", 4590, Form<TX5045x>(), "X5045 1",
       [] { return std::make_unique<sim::X5045>(sim::X5045::Part::X5045); }, nullptr, nullptr, "器件不空!",
       "Not blank!"},
  };
}

// Every serial form class, with a line and a chip it serves.
struct DesignCase {
  const char *name;
  int model;
  FormOpener open;
  std::string line;
  ChipMaker chip;
};

std::vector<DesignCase> DesignCases() {
  return {
      {"TP93cxx", 4590, Form<TP93cxx>(), "P93 1", Make<sim::Microwire93>(MW::C46())},
      {"TP93x16", 4590, Form<TP93x16>(), "P93X16 1", Make<sim::Microwire93>(MW::C46())},
      {"TSt93sxx", 4590, Form<TSt93sxx>(), "ST93S 1", Make<sim::Microwire93>(MW::S46())},
      {"TP93cxx310", 310, Form<TP93cxx310>(), "P93C310 1", Make<sim::Microwire93>(MW::C46(), kM310)},
      {"TP93x16x310x", 310, Form<TP93x16x310x>(), "P93C310X16 1", Make<sim::Microwire93>(MW::C46(), kM310)},
      {"TP24c0x", 4590, Form<TP24c0x>(), "P24 2", Make<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C02())},
      {"TP24c0x310", 310, Form<TP24c0x310>(), "P24C310 2", Make<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C02())},
      {"TAt25spi1", 4590, Form<TAt25spi1>(), "AT25SPI 1 len=128 pag=8 dly=5 vcc=5000", Make<sim::Spi25>(SP::At25010())},
      {"TAt25spi1 DIP14", 4590, Form<TAt25spi1>(), "AT25SPI 2 len=8192 pag=32 dly=5 vcc=5000",
       Make<sim::Spi25>(SP::At25640())},
      {"TSst25xxx DIP14", 4590, Form<TSst25xxx>(), "SST25 2 len=65536 vcc=3300", Make<sim::Spi25>(SP::Sst25vf512())},
      {"TActrans25x", 4590, Form<TActrans25x>(), "ACTRANS25 1 len=65536 pag=256 dly=3 era=300 vcc=3300",
       Make<sim::Spi25>(SP::W25X05())},
      {"TSst25xxx", 4590, Form<TSst25xxx>(), "SST25 1 len=65536 vcc=3300", Make<sim::Spi25>(SP::Sst25vf512())},
      {"TX5045x", 4590, Form<TX5045x>(), "X5045 1",
       [] { return std::make_unique<sim::X5045>(sim::X5045::Part::X5045); }},
      {"TAk6420x", 4590, Form<TAk6420x>(), "AK64SCI 1 len=256 dly=10 vcc=5000",
       [] { return std::make_unique<sim::WordSerialEeprom>(sim::WordSerialSpec::Ak6420a()); }},
      {"TBr9016x", 4590, Form<TBr9016x>(), "BR90 1 len=512 dly=10 vcc=5000",
       [] { return std::make_unique<sim::WordSerialEeprom>(sim::WordSerialSpec::Br9040()); }},
      {"TBr9016x AF", 4590, Form<TBr9016x>(), "BR90 2 len=512 dly=10 vcc=5000",
       [] {
         return std::make_unique<sim::WordSerialEeprom>(
             sim::WordSerialSpec::Br9040(), sim::WordSerialEeprom::AfPosition(), sim::WordSerialLeads::Af());
       }},
  };
}

// A chip with one programmed byte fails the blank check: ErrorFlag 1 and
// the form's not-blank text; with the blank check ticked and the erase
// unticked the auto run stops there, writes nothing over the chip and
// counts no chip.
TEST(SerialBlank, ChipWithOneProgrammedByteFailsTheBlankCheckAndTheAuto) {
  ForEachCase<BlankCase>(BlankCases(), [](const BlankCase &c) {
    SerialRig rig(c.model, c.chip(), KIVDEX_TEST_APPDIR);
    const Bytes chip = ProgramOneByte(rig);
    DeviceForm &f = c.open(rig, c.line);
    rig.RandomImage(chip.size());
    const char *notBlank = IsEnglish() ? c.en : c.zh;

    ASSERT_TRUE(f.Click("Blank"));
    EXPECT_EQ(f.Message(), notBlank);
    EXPECT_EQ(ErrorFlag, 1);
    if (!c.blankBox) return;
    f.SetChecked(c.eraseBox, false);
    f.SetChecked(c.blankBox, true);
    ASSERT_TRUE(f.Click("Button1"));
    EXPECT_EQ(f.Message(), notBlank);
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(rig.shell.goodChips, 0);
    EXPECT_EQ(rig.Chip().Contents(), chip) << "written over";
    rig.sim->CheckSuppliesOff();
  });
}

// Hand-made device lines that the form cannot address, or whose sizes do
// not fit what the form writes, are refused at dispatch, and the form set up
// with one anyway refuses every operation: nothing reaches the chip, no
// chip is counted.
TEST(SerialDeviceLines, SizesTheFormCannotAddressAreRefused) {
  struct LineCase {
    const char *line;
    FormOpener open;
    ChipMaker chip;
  };
  const ChipMaker br9016 = [] { return std::make_unique<sim::WordSerialEeprom>(sim::WordSerialSpec::Br9016()); };
  const ChipMaker br9040 = [] { return std::make_unique<sim::WordSerialEeprom>(sim::WordSerialSpec::Br9040()); };
  const LineCase cases[] = {
      // The last word's frame has no room for its address: word 0 again.
      {"BR90 1 len=513 dly=10 vcc=5000", Form<TBr9016x>(), br9040},
      {"BR90 1 len=1025 dly=10 vcc=5000", Form<TBr9016x>(), br9016},
      {"BR90 1 len=2049 dly=10 vcc=5000", Form<TBr9016x>(), br9016},
      {"BR90 1 len=255 dly=10 vcc=5000", Form<TBr9016x>(), br9040},  // half a word
      {"AK64SCI 1 len=257 dly=10 vcc=5000", Form<TAk6420x>(),
       [] { return std::make_unique<sim::WordSerialEeprom>(sim::WordSerialSpec::Ak6480a()); }},
      // Two address bytes reach 64 KB.
      {"AT25SPI 1 len=131072 pag=64 dly=5 vcc=5000", Form<TAt25spi1>(), Make<sim::Spi25>(SP::At25256())},
      // Pages that do not tile the device run past its end.
      {"AT25SPI 1 len=128 pag=256 dly=5 vcc=5000", Form<TAt25spi1>(), Make<sim::Spi25>(SP::At25010())},
      {"AT25SPI 1 len=8192 pag=48 dly=5 vcc=5000", Form<TAt25spi1>(), Make<sim::Spi25>(SP::At25640())},
      {"ACTRANS25 1 len=65536 pag=384 dly=3 era=300 vcc=3300", Form<TActrans25x>(), Make<sim::Spi25>(SP::W25X05())},
      // Write times and pages past what one transfer holds: the program
      // would end for a full command buffer.
      {"ACTRANS25 1 len=65536 pag=65536 dly=3 era=300 vcc=3300", Form<TActrans25x>(), Make<sim::Spi25>(SP::W25X05())},
      {"AT25SPI 1 len=128 pag=8 dly=70000 vcc=5000", Form<TAt25spi1>(), Make<sim::Spi25>(SP::At25010())},
      {"BR90 1 len=512 dly=70000 vcc=5000", Form<TBr9016x>(), br9040},
      {"ST93S 1 wrt=70000", Form<TSt93sxx>(), Make<sim::Microwire93>(MW::S46())},
  };
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.line);
    InBothEditions([&] {
      EXPECT_FALSE(CheckDeviceLine(c.line).empty());
      SerialRig::endCheck = ExpectNoHazards;
      SerialRig rig(4590, c.chip(), KIVDEX_TEST_APPDIR);
      DeviceForm &f = c.open(rig, c.line);
      const Bytes before = rig.Chip().Contents();
      rig.RandomImage(before.size());
      for (const char *button : {"Write", "Button1"}) {
        ASSERT_TRUE(f.Click(button));
        EXPECT_EQ(ErrorFlag, 1) << button;
        EXPECT_EQ(rig.shell.goodChips, 0);
      }
      EXPECT_EQ(rig.Chip().Contents(), before);
    });
  }
  // The sizes each addressing reaches are taken.
  for (const char *line : {"BR90 1 len=512 dly=10 vcc=5000", "BR90 1 len=2048 dly=10 vcc=5000",
                           "AK64SCI 1 len=255 dly=10 vcc=5000", "AT25SPI 1 len=65536 pag=128 dly=5 vcc=5000",
                           "AT25SPI 1 len=512 pag=8 dly=5 vcc=5000", "SST25 1 len=524288 vcc=3300"}) {
    EXPECT_EQ(CheckDeviceLine(line), "") << line;
  }
}

// Each row takes the sizes of its parts, each with its page, and the waits
// its parts need; anything else is refused at selection, before anything is
// powered, in both editions.
TEST(SerialDeviceLines, EachRowTakesItsPartsSizesPagesAndWaits) {
  const struct {
    const char *line;
    bool ok;
  } cases[] = {
      {"AT25SPI 1 len=16384 pag=64 dly=5 vcc=5000", true},
      {"AT25SPI 1 len=16384 pag=32 dly=5 vcc=5000", false},  // the AT25128's page is 64 bytes
      {"AT25SPI 1 len=49152 pag=64 dly=5 vcc=5000", false},  // no such part
      {"AT25SPI 2 len=32768 pag=64 dly=5 vcc=5000", true},
      {"AT25SPI 2 len=128 pag=8 dly=5 vcc=5000", false},     // no AT25010 in 14 leads
      {"AT25SPI 1 len=128 pag=8 dly=2 vcc=5000", false},     // 4 ms against a 5 ms write cycle
      {"ACTRANS25 1 len=262144 pag=256 dly=3 era=3000 vcc=3300", true},
      {"ACTRANS25 1 len=65536 pag=128 dly=3 era=300 vcc=3300", false},  // the W25X page is 256 bytes
      {"ACTRANS25 2 len=65536 pag=128 dly=3 era=2000 vcc=3300", true},
      {"ACTRANS25 2 len=524288 pag=256 dly=3 era=4000 vcc=3300", false},  // no AT25F of 512 KB in the row
      {"SST25 1 len=262144 vcc=3300", true},
      {"SST25 1 len=32768 vcc=3300", false},
      {"AK64SCI 1 len=1024 dly=10 vcc=5000", true},
      {"AK64SCI 2 len=128 dly=10 vcc=5000", false},  // no AK64 part of 128 bytes
      {"BR90 1 len=128 dly=10 vcc=5000", true},
      {"BR90 1 len=64 dly=10 vcc=5000", false},
      // Each blind write's wait covers the parts' write time and stops
      // there: a longer one is refused, not slept through on every page or
      // word.
      {"AT25SPI 1 len=128 pag=8 dly=10 vcc=5000", false},
      {"ACTRANS25 1 len=131072 pag=256 dly=6 era=2000 vcc=3300", false},
      {"AK64SCI 1 len=256 dly=20 vcc=5000", false},
      {"BR90 1 len=2048 dly=26000 vcc=5000", false},
      {"ST93S 1 vcc=5000 wrt=10", true},
      {"ST93S 1 vcc=5000 wrt=20", false},
      {"ST93S 1 vcc=5000 wrt=5", true},  // the W and G parts write in 5 ms
      // The plain M93S46 is a 5 V part (4.5-5.5 V): a 3 V line is refused.
      {"ST93S 1 vcc=3000 wrt=10", false},
      {"ST93S 3 vcc=4500 wrt=10", true},
      // A chip-erase wait no longer than the part's.
      {"ACTRANS25 1 len=131072 pag=256 dly=3 era=3000 vcc=3300", false},
      {"ACTRANS25 2 len=131072 pag=256 dly=3 era=3000 vcc=3300", true},
      {"ACTRANS25 2 len=131072 pag=256 dly=3 era=26000 vcc=3300", false},
      // Rows that name no part: the DIP14 rows of the flash forms, the AF
      // row under the BR90 key.
      {"ACTRANS25 3 len=131072 pag=256 dly=3 era=2000 vcc=3300", false},
      {"SST25 2 len=65536 vcc=3300", false},
      {"BR90 2 len=128 dly=10 vcc=5000", false},
      {"AK64SCI 2 len=256 dly=10 vcc=5000", true},
  };
  InBothEditions([&] {
    for (const auto &c : cases) EXPECT_EQ(CheckDeviceLine(c.line).empty(), c.ok) << c.line << ": " << CheckDeviceLine(c.line);
  });
  EXPECT_EQ(CheckDeviceLine("AT25SPI 1 len=16384 pag=32 dly=5 vcc=5000"),
            "器件参数 pag=32 不是 16384 字节器件的页 (64), 不能操作!");
}

// Without a hex window (a fuse map or an SVF file loaded in its place) every
// write, every verify and the auto run of every serial form fail: the
// message box, its text on the message line, ErrorFlag 1, no chip counted;
// the auto run refuses before its first step, so the chip is as it was.
TEST(SerialWindow, WritesVerifiesAndTheAutoFailWithoutAHexWindow) {
  ForEachCase<DesignCase>(DesignCases(), [](const DesignCase &c) {
    SerialRig rig(c.model, c.chip(), KIVDEX_TEST_APPDIR);
    const Bytes before = ProgramOneByte(rig);  // an erase or unprotect before the refusal would show
    DeviceForm &f = c.open(rig, c.line);
    rig.RandomImage(before.size());
    rig.shell.exists = false;
    for (const char *button : {"Write", "Verify", "Button1"}) {
      SCOPED_TRACE(button);
      ScriptedMessages messages;
      ASSERT_TRUE(f.Click(button));
      EXPECT_EQ(ErrorFlag, 1) << f.Message();
      EXPECT_EQ(f.Message(),
                std::string(button) == "Verify" ? "必须打开文件才能执行操作！" : "必须打开文件才能执行写操作！");
      EXPECT_EQ(rig.shell.goodChips, 0);
      EXPECT_NE(messages.LastMessage().find("必须打开文件才能执行"), std::string::npos);
    }
    EXPECT_EQ(rig.Chip().Contents(), before);
  });
}

// Every serial form loads its own design before it sends a command: after
// a form that left another design in the programmer, set-up and a read
// leave the simulator's protocol log empty.
TEST(SerialSetup, EveryFormCommandsOnlyItsOwnDesign) {
  ForEachCase<DesignCase>(DesignCases(), [](const DesignCase &c) {
    SerialRig rig(c.model, c.chip(), KIVDEX_TEST_APPDIR);
    // Another family's form first: its design stays loaded.
    if (std::string(c.name) == "TX5045x")
      rig.Open<TAt25spi1>("AT25SPI 1 len=128 pag=8 dly=5 vcc=5000");
    else
      rig.Open<TX5045x>("X5045 1");
    rig.sim->ClearLogs();
    DeviceForm &f = c.open(rig, c.line);
    ASSERT_TRUE(f.Click("Read1"));
    EXPECT_EQ(ErrorFlag, 0) << f.Message();
    EXPECT_TRUE(rig.sim->ProtocolErrors().empty()) << ::testing::PrintToString(rig.sim->ProtocolErrors());
  });
}

// An empty socket with the settings' contact check on: no operation of a
// form that senses its socket reports success, and the auto run fails with
// no chip counted; a chip seated then passes.  (The model-310 forms cannot
// sense: that programmer has no contact test.)
TEST(SerialSocket, EmptySocketFailsEveryOperation) {
  ForEachCase<DesignCase>(DesignCases(), [](const DesignCase &c) {
    if (c.model == 310) return;
    ScriptedLinkUi ui;
    SerialRig rig(c.model, nullptr, KIVDEX_TEST_APPDIR);
    DeviceForm &f = c.open(rig, c.line);
    rig.RandomImage(256);
    ClickEveryOperation(f, [&] {
      EXPECT_EQ(ErrorFlag, 1) << f.Message();
      EXPECT_EQ(rig.shell.goodChips, 0);
    });
    // A chip seated passes the same checks.
    rig.sim->InsertChip(c.chip());
    ASSERT_TRUE(f.Click("Button1"));
    EXPECT_EQ(ErrorFlag, 0) << f.Message();
    EXPECT_EQ(rig.shell.goodChips, 1);
  });
}

// A lead the part uses out of contact fails the auto before anything is
// written, and no chip is counted: the 24C02's A2 and WP and the X5045's
// VSS and RESET leads were never sensed.
TEST(SerialContact, ALeadThePartUsesOutOfContactFailsTheAuto) {
  const std::vector<DesignCase> all = DesignCases();
  const struct {
    const char *form;
    int pin;
  } cases[] = {{"TP24c0x", 19}, {"TP24c0x", 23}, {"TX5045x", 20}, {"TX5045x", 23}};
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.form) + " socket pin " + std::to_string(k.pin));
    const auto c = std::find_if(all.begin(), all.end(), [&](const DesignCase &d) { return d.name == std::string(k.form); });
    ASSERT_NE(c, all.end());
    ScriptedLinkUi ui;
    SerialRig rig(c->model, c->chip(), KIVDEX_TEST_APPDIR);
    DeviceForm &f = c->open(rig, c->line);
    rig.RandomImage(256);
    const Bytes before = rig.sim->Chip()->Contents();
    rig.sim->SetBadContact(sim::Bit(k.pin));
    ASSERT_TRUE(f.Click("Button1"));
    EXPECT_EQ(ErrorFlag, 1) << f.Message();
    EXPECT_EQ(rig.shell.goodChips, 0);
    EXPECT_EQ(rig.sim->Chip()->Contents(), before);
  }
}

// The AT24C128, 256 and 512 have no lead 3 (A0 and A1 only): their rows
// sense socket pins 17 and 18 and not 19, so a good chip whose lead 3 is
// out of contact verifies; lead 2 out still fails before anything is read.
// (Every row's mask against its model's leads: SeatedMasks in tests/app.)
TEST(SerialContact, TheLargeI2cRowsSenseNoLead3) {
  using IC = sim::I2cEeprom24Spec;
  const struct {
    const char *line;
    IC spec;
    int pin;
    bool good;
  } cases[] = {{"P24 8", IC::C128(), 19, true}, {"P24 10", IC::C512(), 18, false}};
  SerialRig::endCheck = ExpectNoHazards;
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.line) + " socket pin " + std::to_string(k.pin));
    ScriptedLinkUi ui;
    SerialRig rig(4590, std::make_unique<sim::I2cEeprom24>(k.spec), KIVDEX_TEST_APPDIR);
    rig.sim->SetLogging(false);
    DeviceForm &f = rig.Open<TP24c0x>(k.line);
    rig.shell.exists = true;
    const Bytes image = rig.RandomImage(size_t(k.spec.size));
    rig.Chip().SetContents(image);
    rig.sim->SetBadContact(sim::Bit(k.pin));
    ASSERT_TRUE(f.Click("Verify"));
    EXPECT_EQ(ErrorFlag, k.good ? 0 : 1) << f.Message();
    if (k.good) {
      EXPECT_EQ(f.Message(), "校对正确!");
    }
  }
}

// An over-current at power-up ends every operation of every serial form as
// a failure, and the auto run counts no chip.
TEST(SerialSupply, OverCurrentFailsEveryOperation) {
  ForEachCase<DesignCase>(DesignCases(), [](const DesignCase &c) {
    SerialRig rig(c.model, c.chip(), KIVDEX_TEST_APPDIR);
    rig.framed = true;  // what the next operation puts back is the set-up's record
    DeviceForm &f = c.open(rig, c.line);
    rig.RandomImage(256);
    rig.sim->InjectedFaults().overCurrent = true;
    ClickEveryOperation(f, [&] {
      EXPECT_EQ(ErrorFlag, 1) << f.Message();
      EXPECT_EQ(rig.shell.goodChips, 0);
    });
  });
}

}  // namespace serial_failures
}  // namespace kiv::test
