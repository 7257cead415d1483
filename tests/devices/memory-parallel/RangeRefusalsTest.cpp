// The range boxes of the classic parallel-memory forms, in both editions: a
// range that covers no chip byte (a device start past the chip, a length of
// 0) or whose bytes run past the data buffer is refused by the write, the
// verify and the auto (before its first step): ErrorFlag 1, the message
// naming the range, no good chip.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "devices/memory-parallel/DsRam.h"
#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/FirmwareHub.h"
#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/P27.h"
#include "devices/memory-parallel/PageEeprom.h"
#include "devices/memory-parallel/Pi28f.h"
#include "devices/memory-parallel/Sst28vf040.h"
#include "platform/Edition.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "sim/chips/Eprom27.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace {

using kiv::ErrorFlag;

struct FormCase {
  const char *name;
  std::function<std::unique_ptr<kiv::ClassicParallelForm>()> make;
  int variant;
  // A length box of 0 asks for no byte: where the box counts bytes, and
  // where it holds the last offset (0 there asked for no byte in the
  // forms' own loops, and for one in a read-back that ended "OK").
  bool lengthCounts;
  bool bufferBox;     // the buffer start box places the range in the buffer
};

template <class Form>
std::function<std::unique_ptr<kiv::ClassicParallelForm>()> Make() {
  return [] { return std::make_unique<Form>(); };
}

// One line of every classic form class that takes its range from the boxes.
const std::vector<FormCase> &Forms() {
  static const std::vector<FormCase> forms = {
      {"TP27x 2764", Make<kiv::TP27x>(), 7, true, true},
      {"TPW27x", Make<kiv::TPW27x>(), 1, true, true},
      {"TP27sfx", Make<kiv::TP27sfx>(), 2, true, true},
      {"TDsRAM", Make<kiv::TDsRAM>(), 4, true, false},
      {"TP29fxxx", Make<kiv::TP29fxxx>(), 1, true, true},
      {"TAMD29f040x", Make<kiv::TAMD29f040x>(), 1, true, true},
      {"TMx29fxxx1", Make<kiv::TMx29fxxx1>(), 1, true, true},
      {"Tv29c51004x", Make<kiv::Tv29c51004x>(), 1, true, true},
      {"Tsst29xf1", Make<kiv::Tsst29xf1>(), 1, true, true},
      {"TAt49fx", Make<kiv::TAt49fx>(), 1, true, true},
      {"TPi28fxxx", Make<kiv::TPi28fxxx>(), 1, true, true},
      {"TPi28f001x", Make<kiv::TPi28f001x>(), 1, true, true},
      {"TSst28vf040", Make<kiv::TSst28vf040>(), 1, true, true},
      {"TP28cx", Make<kiv::TP28cx>(), 1, true, true},
      {"TAt28c256x", Make<kiv::TAt28c256x>(), 1, true, true},
      {"TP2816x", Make<kiv::TP2816x>(), 2, true, true},
      {"TP29cx", Make<kiv::TP29cx>(), 1, true, true},
      {"TP29c256", Make<kiv::TP29c256>(), 1, true, true},
      {"TX28cx1", Make<kiv::TX28cx1>(), 1, true, true},
      {"TSst29eex", Make<kiv::TSst29eex>(), 1, true, true},
      {"TW29cx", Make<kiv::TW29cx>(), 1, true, true},
      {"TEmtc29sf00x", Make<kiv::TEmtc29sf00x>(), 1, true, true},
      {"TI82802ax", Make<kiv::TI82802ax>(), 1, false, true},
  };
  return forms;
}

class RangeRefusals : public ParallelFormTest {
 protected:
  // Every ranged operation of the form and its auto: refused with a message
  // that starts with `prefix`, no good chip.
  void ExpectRefused(kiv::ClassicParallelForm &form, const std::string &prefix, bool verify = true) {
    std::vector<std::string> ops = {"Write"};
    if (verify && form.HasControl("Verify")) ops.push_back("Verify");
    ops.push_back("Button1");
    for (const std::string &op : ops) {
      SCOPED_TRACE(op);
      ErrorFlag = 0;
      ASSERT_TRUE(form.Click(op));
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(form.Text("Message").rfind(prefix, 0), 0u) << form.Text("Message");
      EXPECT_EQ(shell.goodChips, 0);
    }
  }
};

TEST_F(RangeRefusals, ARangeThatCoversNoChipByteOrRunsPastTheBufferIsRefusedBeforeAnythingRuns) {
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    const bool english = e == kiv::Edition::English;
    for (const FormCase &c : Forms()) {
      SCOPED_TRACE(std::string(c.name) + (english ? " English" : " Chinese"));
      std::unique_ptr<kiv::ClassicParallelForm> form = c.make();
      Select(*form, c.variant);
      const uint32_t size = form->Row().Size();

      // A device start at the chip's end.
      Type(*form, "Edit1", "0");
      Type(*form, "Edit2", kiv::Format("%x", size));
      Type(*form, "Edit3", "100");
      ExpectRefused(*form, kiv::Format(english ? "The chip range %06xh-" : "器件范围 %06xh-", size));

      // A length of 0.
      if (c.lengthCounts) {
        Type(*form, "Edit2", "0");
        Type(*form, "Edit3", "0");
        ExpectRefused(*form, english ? "The chip range from 000000h has length 0!" : "器件范围 000000h 起的长度为 0!");
      }

      // A buffer start 16 bytes short of the buffer's end, 4 KB asked.
      if (c.bufferBox) {
        Type(*form, "Edit1", kiv::Format("%x", kiv::DataBufferSize() - 0x10));
        Type(*form, "Edit2", "0");
        Type(*form, "Edit3", "1000");
        ExpectRefused(*form, english ? "The file range " : "文件范围 ");
      }
      ExpectNoHazard();
    }
  }
}

// The operations that take only the length box: the SST28SF sector erase
// (the sectors below the length) and the X28C blank check (the 256-byte
// pieces below it) refuse a length of 0, which covered nothing and ended
// "OK" and "空器件".
TEST_F(RangeRefusals, ALengthOf0IsRefusedByTheSectorEraseAndTheX28cBlankCheck) {
  kiv::TSst28vf040 sst;
  sst.SetItemIndex("RadioGroup1", 1);  // sector
  kiv::TX28cx1 x28;
  for (auto [form, button] : {std::pair<kiv::ClassicParallelForm *, const char *>{&sst, "Erase"}, {&x28, "Blank"}}) {
    SCOPED_TRACE(button);
    Select(*form, form == &sst ? 6 : 3);
    Type(*form, "Edit3", "0");
    ASSERT_TRUE(form->Click(button));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form->Message(), "器件范围 000000h 起的长度为 0!");
  }
}

// The auto refuses the range before its first step: the erase of a W27E512
// holding data never runs, and the 2764's blank chip is not counted good.
TEST_F(RangeRefusals, TheAutoRefusesTheRangeBeforeItsErase) {
  kiv::TPW27x form;
  auto &chip = Insert(std::make_unique<sim::Eprom27>("W27E512"));
  Select(form, 1);
  const auto image = RandomImage(0x10000, 12);
  chip.SetContents(image);
  Type(form, "Edit2", "10000");
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Text("Message"), "器件范围 010000h-01ffffh 超出器件 (65536 字节)!");
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(shell.goodChips, 0);
}

// A line of the 12 V flash form's row v passes the dispatcher's line check.
bool Pi28fLineOk(int v) {
  kiv::RegisterParallelMemoryForms();
  return kiv::CheckDeviceLine("PI28F " + std::to_string(v)).empty();
}

// Every row of every classic form that drives its address on single pins
// fits the address pins of the layout its set-up chooses and the data
// buffer, in both editions: a larger row would wrap its upper addresses onto
// the lower ones, or read and write past the buffer.
TEST_F(RangeRefusals, EveryRowFitsItsAddressPinsAndTheBuffer) {
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    for (const FormCase &c : Forms()) {
      if (std::string(c.name) == "TI82802ax") continue;  // a 24-bit address on the ports
      std::unique_ptr<kiv::ClassicParallelForm> form = c.make();
      for (int v = 1; v < form->RowCount(); ++v) {
        if (form->RowAt(v).LastAddress <= 0) continue;  // an empty row: no line takes it
        if (std::string(c.name) == "TPi28fxxx" && !Pi28fLineOk(v)) continue;
        SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(v));
        Select(*form, v);
        const uint64_t pins = 8 + form->Layout().pins.size();
        EXPECT_LE(uint64_t(form->Row().Size()), uint64_t(1) << pins);
        EXPECT_LE(form->Row().Size(), kiv::DataBufferSize());
      }
    }
  }
}

// The 12 V flash form's line check refuses its empty rows, the 1 MB rows
// its address pins do not reach, the 512 KB row whose A18 pin is the VPP
// pin (the frame's address bound, with the reason), and the 28F004
// boot-block rows, which no seat contact-tests (a hand-made line ran them
// on an empty socket); the rows of the shipped lines pass.
TEST(Pi28fLines, RowsTheFormCannotAddressAreRefused) {
  for (int v : {1, 3, 4, 5}) EXPECT_TRUE(Pi28fLineOk(v)) << v;
  for (int v : {0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) EXPECT_FALSE(Pi28fLineOk(v)) << v;
  EXPECT_EQ(kiv::CheckDeviceLine("PI28F 6"),
            "器件容量 80000H 字节超出本窗口插座地址线所及的 40000H 字节");
  EXPECT_TRUE(kiv::TPi28fxxx::LineRowOk(6));  // a row of the table: the address bound refuses it
}

// The forms whose set-up puts "vcc=" on the chip refuse a line above the
// 5 V parts' working supply (9000 drove 9 V onto a 28C256; 26000 wrapped to
// 0.4 V on the wire); the shipped values pass.
TEST(ParallelLines, AVccAboveTheFiveVoltPartsIsRefused) {
  kiv::RegisterParallelMemoryForms();
  for (const char *form : {"TP28cx", "TAt28c256x", "TP29cx", "TP29c256", "TX28cx1", "TSst29eex", "TEmtc29sf00x",
                           "TPi28fxxx", "TSst28vf040"}) {
    SCOPED_TRACE(form);
    const kiv::FormLineCheck *check = kiv::FormRegistry::Instance().LineCheck(form);
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->check);
    for (const char *good : {"", "vcc=3300", "vcc=5000", "vcc=5500"}) EXPECT_EQ(check->check(1, good), "") << good;
    for (const char *bad : {"vcc=5600", "vcc=9000", "vcc=26000"}) EXPECT_NE(check->check(1, bad), "") << bad;
  }
  // The SST27SF rows' set-up applies any "vcc=" the line gives: their 5 V
  // parts take none below 4.5 V either.
  const kiv::FormLineCheck *p27 = kiv::FormRegistry::Instance().LineCheck("TP27sfx");
  ASSERT_NE(p27, nullptr);
  for (const char *good : {"", "vcc=4500", "vcc=5000", "vcc=5500"}) EXPECT_EQ(p27->check(1, good), "") << good;
  for (const char *bad : {"vcc=3300", "vcc=5600", "vcc=9000", "vcc=26000"}) EXPECT_NE(p27->check(1, bad), "") << bad;
}

// The JEDEC members whose set-up applies "vcc=" have 5 V parts only: a value
// above 5.5 V or one applied below 4.5 V is refused (3300 left a V29C51004
// below its write inhibit, its outputs off: a chip full of data blank-checked
// "空器件"); below the value set-up applies (1800 mV) 5 V is given, and passes.
TEST(ParallelLines, AJedecVccOutsideTheFiveVoltPartsIsRefused) {
  kiv::RegisterParallelMemoryForms();
  for (const char *form : {"TAMD29f040x", "Tv29c51004x", "TAt49fx"}) {
    SCOPED_TRACE(form);
    const kiv::FormLineCheck *check = kiv::FormRegistry::Instance().LineCheck(form);
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->check);
    const bool from1800 = std::string(form) != "TAMD29f040x";
    for (const char *good : {"", "vcc=4500", "vcc=5000", "vcc=5500"}) EXPECT_EQ(check->check(3, good), "") << good;
    for (const char *bad : {"vcc=5600", "vcc=9000", "vcc=26000", "vcc=3300", "vcc=4400", "vcc=1800"})
      EXPECT_NE(check->check(3, bad), "") << bad;
    EXPECT_EQ(check->check(3, "vcc=1500") == "", from1800);
  }
}

// The SST27SF form's SST37VF rows are 2.7-3.6 V parts: set-up gave the
// chip 5 V where the line gave no "vcc=" (and any value up to 5.5 V), past
// the part's supply.  Their lines must give a value within it; the SST27SF
// rows keep the 5 V parts' check.
TEST(ParallelLines, AnSst37vfLineWithoutItsThreeVoltSupplyIsRefused) {
  for (const char *good : {"SST27SF 6 vcc=3300", "SST27SF 9 vcc=2700", "SST27SF 7 vcc=3600", "SST27SF 1",
                           "SST27SF 2 vcc=5000"})
    EXPECT_EQ(kiv::CheckDeviceLine(good), "") << good;
  for (const char *bad : {"SST27SF 6", "SST27SF 6 vcc=0", "SST27SF 8 vcc=5000", "SST27SF 9 vcc=3700",
                          "SST27SF 6 vcc=2000", "SST27SF 1 vcc=9000"})
    EXPECT_NE(kiv::CheckDeviceLine(bad), "") << bad;
}

}  // namespace

namespace {

// A supply the line's parts cannot program at, or one the form would not
// give, is refused before anything is powered, the refusal naming the value:
// the AT29C, AT28C16/64 and SST29EE parts are 5 V-only (an AT29C256 line at
// 3 V took no write), the 28F's VPP wants its 5 V VCC, and a form that gives
// its parts 5 V whatever the line says refuses a line made for 3.3 V.
TEST(ParallelLines, ASupplyThePartsDoNotTakeIsRefusedWithItsValue) {
  kiv::RegisterParallelMemoryForms();
  const struct {
    const char *line;
    const char *value;  // in the refusal; nullptr: the line passes
  } cases[] = {
      {"AT29CX 1 vcc=3000", "3000"},     {"AT29C256 1 vcc=3000", "3000"}, {"SST29EE 4 vcc=3300", "3300"},
      {"P2816 3 vcc=3000", "3000"},      {"PI28F 4 vcc=3000", "3000"},    {"P27 13 vcc=3300", "3300"},
      {"PW27 1 vcc=3300", "3300"},       {"DSRAM 1 vcc=3300", "3300"},    {"W29C 5 vcc=5000", "5000"},
      {"PI28F001 1 vcc=3300", "3300"},   {"AT29CX 1", nullptr},           {"AT29CX 1 vcc=5000", nullptr},
      {"AT29C256 1 vcc=4500", nullptr},  {"P27 13", nullptr},             {"DSRAM 1", nullptr},
      {"PI28F 4 vcc=5000", nullptr},
  };
  for (const auto &c : cases) {
    const std::string why = kiv::CheckDeviceLine(c.line);
    if (!c.value) {
      EXPECT_EQ(why, "") << c.line;
    } else {
      EXPECT_NE(why.find(c.value), std::string::npos) << c.line << ": " << why;
    }
  }
}

}  // namespace
