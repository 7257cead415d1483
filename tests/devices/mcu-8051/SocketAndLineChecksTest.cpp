// Checks that cut across the 8051 forms: the lock, option and configuration
// writes refuse an empty socket (and an over-current) like the forms' other
// chip operations, and a form whose line was refused runs nothing.
#include <functional>
#include <string>

#include "devices/mcu-8051/Stc89.h"
#include "devices/mcu-8051/Syncmos.h"
#include "devices/mcu-8051/Winbond51.h"
#include "devices/mcu-8051/At89c51.h"
#include "devices/mcu-8051/At89c5xwd.h"
#include "devices/mcu-8051/At89s8253.h"
#include "devices/mcu-8051/Phi87c58.h"
#include "devices/mcu-8051/Phi89c51rx2xx.h"
#include "devices/mcu-8051/Spi51phi.h"
#include "devices/mcu-8051/W79e82x.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "sim/chips/P87lpc76x.h"
#include "sim/chips/W79e82x.h"
#include "devices/mcu-8051/IS89c52a.h"
#include "devices/mcu-8051/P2051.h"
#include "devices/mcu-8051/Phi87c591.h"
#include "devices/mcu-8051/Phi87lp.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace kiv {
void RegisterMcu8051Forms();
}  // namespace kiv

namespace socket_and_line_checks_test {

using Factory = std::function<std::unique_ptr<kiv::Mcu8051Form>()>;

template <class F>
Factory Make() {
  return [] { return std::make_unique<F>(); };
}

class SocketAndLineChecks : public Mcu8051FormTest {};

// With the contact check on and no chip seated, the lock or option write of
// each form ends as a failure: ErrorFlag set, no done text, nothing left
// powered.  Both editions.
TEST_F(SocketAndLineChecks, LockAndOptionWritesRefuseAnEmptySocket) {
  struct Case {
    Factory make;
    int variant;
    const char *params;
  };
  const Case cases[] = {{Make<kiv::TStc89x>(), 2, ""},
                        {Make<kiv::TStc516x2ad>(), 6, ""},
                        {Make<kiv::TW78e516x>(), 5, "cfg=1"},
                        {Make<kiv::TSm59064x>(), 6, ""},
                        {Make<kiv::TSm59264x>(), 6, ""}};
  for (const bool english : {false, true}) {
    kiv::SetEdition(english ? kiv::Edition::English : kiv::Edition::Chinese);
    for (const Case &c : cases) {
      form = c.make();
      SCOPED_TRACE(form->FormClass() + (english ? " (English)" : ""));
      SelectLine(c.variant, "", nullptr, c.params);
      ui.checkPinContact = true;
      ASSERT_TRUE(form->Click("Secrity"));
      EXPECT_EQ(kiv::ErrorFlag, 1);
      for (const char *done : {"OK", "加密结束", "end"}) EXPECT_NE(form->Message(), done);
      ExpectClean();
    }
  }
  kiv::SetEdition(kiv::Edition::Chinese);
}

// The blank check reads the whole device, not up to the buffer's end
// address: after a 100-byte HEX load (end address 0063H) a chip with 00H at
// 0800H is not blank, and the auto without an erase counts nothing.  The
// frame's block loops (87C591 strobed, SM2951 256-byte blocks, the Winbond
// area walk) and the forms' own (MSU2964, STC89 areas).
TEST_F(SocketAndLineChecks, BlankCheckReadsPastTheBufferEnd) {
  struct Case {
    Factory make;
    int variant;
    const char *chip, *title;
    bool plcc;
    const char *eraseBox;  // the auto runs with it unticked (nullptr: no auto here)
  };
  const Case cases[] = {{Make<kiv::TPhi87c591x>(), 1, "87C591", "PHILIPS: P87C591 *P44", true, ""},
                        {Make<kiv::TSm2952>(), 1, "SM2951", "SYNCMOS: SM2951", false, "CheckBox1"},
                        {Make<kiv::TMsu2964x>(), 2, "MSU2964", "MXIC: MSU2964(32K)", false, nullptr},
                        {Make<kiv::TPW785x>(), 9, "W78E58B", "WINBOND: W78E58B", false, nullptr},
                        {Make<kiv::TStc89x>(), 2, "STC89C52RC", "STC: STC89C52RC", false, nullptr}};
  for (const Case &c : cases) {
    if (c.plcc) Use48PinProgrammer();
    form = c.make();
    SCOPED_TRACE(form->FormClass());
    auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
    chip.Cells(sim::AreaKind::Code)[0x800] = 0x00;
    SelectLine(c.variant, c.title);
    ToBuffer(RandomImage(100, 4));
    shell.endAddress = 99;
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    if (c.eraseBox) {
      if (*c.eraseBox) form->SetChecked(c.eraseBox, false);
      ASSERT_TRUE(form->Click("Button1"));
      EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
      EXPECT_EQ(shell.goodChips, 0);
    }
    ExpectClean();
    sim->RemoveChip();
  }
}

// A lock the chip did not take fails: the 87C591's security bits are read
// back, the SM2951's lock by its effect (the code reads FFH).  With the
// programming voltage's switch dead the pulses program nothing, and the
// step ended "OK" / "加密结束".  A blank SM2951 shows no effect: refused.
TEST_F(SocketAndLineChecks, LockNotTakenFails) {
  struct Case {
    Factory make;
    int variant;
    const char *chip, *title;
    bool plcc;
    int vppPin;
  };
  const Case cases[] = {{Make<kiv::TPhi87c591x>(), 1, "87C591", "PHILIPS: P87C591 *P44", true, 33},
                        {Make<kiv::TSm2952>(), 1, "SM2951", "SYNCMOS: SM2951", false, 31}};
  for (const Case &c : cases) {
    if (c.plcc) Use48PinProgrammer();
    form = c.make();
    SCOPED_TRACE(form->FormClass());
    auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
    SelectLine(c.variant, c.title);
    chip.SetContents(RandomImage(uint32_t(chip.Contents().size()), 6));
    sim->InjectedFaults().hardware.deadVpp = sim::Bit(c.vppPin);
    ASSERT_TRUE(form->Click("Secrity"));
    sim->InjectedFaults().hardware.deadVpp = 0;
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    EXPECT_EQ(chip.LockBits(), 0);
    ExpectClean();
    sim->RemoveChip();
  }
  form = Make<kiv::TSm2952>()();
  auto &blank = InsertChip("SM2951");
  SelectLine(1, "SYNCMOS: SM2951");
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "器件全空，加密无法校验!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(blank.LockBits(), 0);
  ExpectClean();
}

// Without the hex window the write and the verify are refused before the
// chip is touched, in both editions: the box, the text on the message line,
// ErrorFlag 1.  Among them the forms whose writes or verifies ran without
// the window (the W78E516 form, the English 89C2051 write, the Chinese
// P87LPC write, the AT89C51 verify).
TEST_F(SocketAndLineChecks, WriteAndVerifyWithoutHexWindowFail) {
  struct Case {
    Factory make;
    int variant;
    const char *chip;
  };
  const Case cases[] = {{Make<kiv::TAt89c5x>(), 1, "AT89C51"},
                        {Make<kiv::TW78e516x>(), 5, "W78E516B"},
                        {Make<kiv::TP2051x>(), 2, nullptr},
                        {Make<kiv::TPhi87lpx>(), 3, nullptr}};
  for (const bool english : {false, true}) {
    kiv::SetEdition(english ? kiv::Edition::English : kiv::Edition::Chinese);
    for (const Case &c : cases) {
      form = c.make();
      SCOPED_TRACE(form->FormClass() + (english ? " (English)" : ""));
      sim::Parallel8051 *chip = c.chip ? &InsertChip(c.chip) : nullptr;
      SelectLine(c.variant, "");
      ToBuffer(RandomImage(0x800, 3));
      shell.hexWindow = false;
      for (const char *button : {"Write", "Verify"}) {
        const size_t boxes = messages.Messages().size();
        ASSERT_TRUE(form->Click(button));
        EXPECT_EQ(kiv::ErrorFlag, 1) << button;
        EXPECT_EQ(form->Message(), kiv::kNeedFileText) << button;
        EXPECT_EQ(messages.Messages().size(), boxes + 1) << button;
      }
      if (chip) {
        EXPECT_EQ(chip->Contents(), std::vector<uint8_t>(chip->Contents().size(), 0xFF));
      }
      ExpectClean();
      shell.hexWindow = true;
      if (chip) sim->RemoveChip();
    }
  }
  kiv::SetEdition(kiv::Edition::Chinese);
}

// An over-current at the power-up fails the reads that checked no supply
// (the IS89C52 read, blank check and verify, the STC89LE516 option read):
// the chip, cut off by the programmer, read FFh and they ended "OK" or
// "Blank OK".
TEST_F(SocketAndLineChecks, OverCurrentFailsTheReads) {
  struct Case {
    Factory make;
    int variant;
    const char *chip;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {{Make<kiv::TIS89c52ax>(), 2, "IS89C52", {"Read1", "Blank", "Verify"}},
                        {Make<kiv::TStc516x2ad>(), 6, "STC89LE516", {"Button2"}}};
  for (const Case &c : cases) {
    form = c.make();
    SCOPED_TRACE(form->FormClass());
    InsertChip(c.chip);
    SelectLineFramed(c.variant, "");
    ToBuffer(std::vector<uint8_t>(0x10000, 0xFF));
    for (const std::string &button : c.buttons) {
      sim->InjectedFaults().overCurrent = true;
      messages.Queue(kiv::Answer::Ok);
      ASSERT_TRUE(form->Click(button));
      EXPECT_EQ(kiv::ErrorFlag, 1) << button;
      for (const char *done : {"OK", "Blank OK"}) EXPECT_NE(form->Message(), done) << button;
      sim->InjectedFaults().overCurrent = false;
    }
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
    sim->RemoveChip();
  }
}

// The STC89C5xRC option write at 5 V with the supply failed: no pulse, the
// chip's option bytes as they were, and a failure.
TEST_F(SocketAndLineChecks, Stc89OptionWriteStopsOnOverCurrent) {
  form = std::make_unique<kiv::TStc89x>();
  auto &chip = InsertChip("STC89C52RC");
  SelectLine(2, "STC: STC89C52RC");
  ASSERT_TRUE(form->Click("Erase"));
  const uint8_t before0 = chip.OptionByte(0), before1 = chip.OptionByte(1);
  sim->InjectedFaults().overCurrent = true;
  messages.Queue(kiv::Answer::Ok);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_NE(form->Message(), "OK");
  EXPECT_EQ(chip.OptionByte(0), before0);
  EXPECT_EQ(chip.OptionByte(1), before1);
  sim->InjectedFaults().overCurrent = false;
  sim->CheckSuppliesOff();
  EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
}

// A line the form refuses (its variant no row of the table: the placeholder
// row 0, or a row past the table) leaves a form that runs nothing, though
// the window stays on screen: every operation and the auto end as failures
// with the refusal's text, and the chip is untouched.  The SM8951 erase
// took its pulse count from the variant: row 0 gave none ("擦除结束" after
// no erase), rows past the table read past it.
TEST_F(SocketAndLineChecks, RefusedLineRunsNothing) {
  struct Case {
    Factory make;
    int goodVariant;
    const char *chip;
  };
  for (const Case &c : {Case{Make<kiv::TSm8951x>(), 2, "SM8952A"}, Case{Make<kiv::TAt89c5x>(), 3, "AT89C52"},
                        Case{Make<kiv::TStc89x>(), 2, "STC89C52RC"}}) {
    form = c.make();
    SCOPED_TRACE(form->FormClass());
    sim->RemoveChip();
    auto &chip = InsertChip(c.chip);
    const auto image = RandomImage(0x2000, 3);
    chip.SetContents(image);
    SelectLine(c.goodVariant, c.chip);
    for (const int variant : {0, int(form->Table().size()), 99}) {
      SCOPED_TRACE(variant);
      kiv::DeviceVariant = variant;  // what a refused line leaves selected
      for (const char *op : {"Erase", "Blank", "Write", "Verify", "Read1", "Secrity", "Button1"}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(form->Click(op));
        EXPECT_EQ(kiv::ErrorFlag, 1);
        EXPECT_EQ(form->Message(), kiv::NoSuchVariantText(variant));
      }
      EXPECT_EQ(shell.goodChips, 0);
      const auto contents = chip.Contents();
      EXPECT_TRUE(std::equal(image.begin(), image.end(), contents.begin()));
      // The set-up itself refuses the line too, and the form stays refused.
      form->SetupDevice();
      ASSERT_TRUE(form->Click("Erase"));
      EXPECT_EQ(kiv::ErrorFlag, 1);
      EXPECT_EQ(form->Message(), kiv::NoSuchVariantText(variant));
    }
    ExpectClean();
  }
}

// A line value the row's parts cannot take is refused by the line check,
// at set-up and by every operation, with the value named and nothing
// powered: a "vcc=" outside the part's programming supply (the AT89S8253 at
// 3.3 V did nothing and said "OK" to everything), a "fla=" past the
// AT89C5xWD form's A14 (65536 wrote 8000H onto 0000H).
TEST_F(SocketAndLineChecks, LineValuesOutsideThePartsAreRefused) {
  kiv::RegisterMcu8051Forms();
  struct Case {
    Factory make;
    const char *formClass;
    int variant;
    const char *chip, *title, *good, *bad, *named;
  };
  const Case cases[] = {
      {Make<kiv::TAt89s8253x>(), "TAt89s8253x", 1, "AT89S8253", "ATMEL: AT89S8253", "vcc=4500", "vcc=3300",
       "vcc=3300"},
      {Make<kiv::TAt89s8253x>(), "TAt89s8253x", 1, "AT89S8253", "ATMEL: AT89S8253", "vcc=5500", "vcc=6000",
       "vcc=6000"},
      {Make<kiv::TPhi875x>(), "TPhi875x", 2, "87C51", "PHILIPS: 87C51", "", "vcc=3300", "vcc=3300"},
      {Make<kiv::TPhi875x>(), "TPhi875x", 6, "87C58X2", "PHILIPS: 87C58X2", "clk=6", "clk=5", "clk=5"},
      {Make<kiv::TPhi89c51rx2xx1>(), "TPhi89c51rx2xx1", 1, "P89C51RA2XX", "PHILIPS: P89C51RA2XX", "vcc=4800",
       "vcc=4000", "vcc=4000"},
      {Make<kiv::TAt89c5xwd>(), "TAt89c5xwd", 0, "AT89C55WD", "ATMEL: AT89C55WD", "fla=20480", "fla=26000",
       "fla=26000"},
      // A form that gives 5 V whatever the line says refuses a 3.3 V line.
      {Make<kiv::TPhi87c591x>(), "TPhi87c591x", 1, "87C591", "PHILIPS: P87C591 *P44", "", "vcc=3300", "vcc=3300"},
  };
  for (const Case &c : cases) {
    form = c.make();
    SCOPED_TRACE(std::string(c.formClass) + " " + c.bad);
    const kiv::FormLineCheck *check = kiv::FormRegistry::Instance().LineCheck(c.formClass);
    ASSERT_TRUE(check && check->check);
    EXPECT_EQ(check->check(c.variant, c.good), "");
    const std::string why = check->check(c.variant, c.bad);
    EXPECT_NE(why.find(c.named), std::string::npos) << why;
    const bool plcc = std::string(c.title).find("*P44") != std::string::npos;
    if (plcc) Use48PinProgrammer();
    sim->RemoveChip();
    auto &chip = InsertChip(c.chip, plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
    SelectLine(c.variant, c.title, nullptr, c.bad);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), why);
    for (const char *op : {"Blank", "Read1", "Write", "Button1"}) {
      ASSERT_TRUE(form->Click(op));
      EXPECT_EQ(kiv::ErrorFlag, 1) << op;
      EXPECT_EQ(form->Message(), why) << op;
    }
    EXPECT_EQ(chip.Writes(), 0);
    EXPECT_EQ(shell.goodChips, 0);
    ExpectClean();
  }
  EXPECT_NE(kiv::TSPI51phi1::LineFault("len=16384 vcc=3300").find("vcc=3300"), std::string::npos);
  EXPECT_EQ(kiv::TSPI51phi1::LineFault("len=16384 vcc=5000"), "");
  // The W79E82x rows' windows (entry VDD, flash and data flash sizes).
  struct W79Case {
    const char *params, *named;
  };
  for (const W79Case &c : {W79Case{"len=4096 vcc=3000 ee=256", "vcc=3000"},
                           W79Case{"len=16384 vcc=5000 ee=256", "len=16384"},
                           W79Case{"len=4096 vcc=5000 ee=512", "ee=512"}}) {
    for (const int variant : {1, 2}) {
      const std::string why = kiv::TW79e82x1::LineFault(variant, c.params);
      EXPECT_NE(why.find(c.named), std::string::npos) << c.params << ": " << why;
    }
  }
  EXPECT_EQ(kiv::TW79e82x1::LineFault(2, "len=8192 vcc=4500 ee=256"), "");
}

// Every key a line gives is bounded by its row's parts at selection, and a
// table row no part programs on its form is refused there with its reason:
// the selection's check of whole lines (key, row and values), each refused
// one with the value or row it names.
TEST_F(SocketAndLineChecks, KeysAndRowsBoundedPerRow) {
  kiv::RegisterMcu8051Forms();
  struct Case {
    const char *line;
    const char *named;  // nullptr: taken
  };
  const std::string noPart = kiv::RowWithoutPartText(""), noPins = kiv::TW79e82x1::LineFault(3, "");
  const Case cases[] = {
      // The WD parts' 20 KB.
      {"P89C5WD 0 fla=20480", nullptr},
      {"P89C5WD 0 fla=26000", "fla=26000"},
      // The P89LPC93x (28 leads) reach 16 KB, the P89LPC92x (20 leads) 8 KB.
      {"P89LPC932 1 vcc=3300 len=16384 sec=64", nullptr},
      {"P89LPC932 1 vcc=3300 len=32768 sec=64", "len=32768"},
      {"P89LPCSPI 2 vcc=3300 len=8192 sec=64", nullptr},
      {"P89LPCSPI 2 vcc=3300 len=16384 sec=64", "len=16384"},
      // The 6-clock parts' rows only.
      {"PHI8758 4 clk=6", nullptr},
      {"PHI8758 6 clk=6", nullptr},
      {"PHI8758 2 clk=6", "clk=6"},
      {"PHI8758 5 clk=6", "clk=6"},
      {"PHI8758 7 clk=6", "clk=6"},
      {"PHI8758 1 clk=6", "clk=6"},
      {"PHI8758 7 clk=12", nullptr},
      // The P89C51RX2 sizes.
      {"SPI_P51 1 vcc=5000 len=32768", nullptr},
      {"SPI_P51 1 vcc=5000 len=26000", "len=26000"},
      // A caption row of the form's table; the row's own on the W78E516 form.
      {"STC89 1 cfg=9", nullptr},
      {"STC89 1 cfg=10", "cfg=10"},
      {"W78E516 5 cfg=1", nullptr},
      {"W78E516 5 cfg=0", "cfg=0"},
      {"W78E516 8 cfg=3", nullptr},
      {"W78E516 0 cfg=3", "cfg=3"},
      // Rows no part programs on the form.
      {"AT89C51RD2 1", noPart.c_str()},
      {"AT89C51RD2 2", nullptr},
      {"T89C51RC2 1", noPart.c_str()},
      {"T89C51RD2 3", noPart.c_str()},
      {"T89C51RD2 4", nullptr},
      {"AT89S5X 3", noPart.c_str()},
      {"P89V51RX2XX 1", noPart.c_str()},
      {"SM89516 3", noPart.c_str()},
      {"SM89516 2", nullptr},
      {"SM59064 5", noPart.c_str()},
      {"SM59264 1", noPart.c_str()},
      {"SM59264 6", nullptr},
      {"PHI87LP 2", noPart.c_str()},
      {"PHI87LP 3", nullptr},
      {"W79E82X 1 len=4096 vcc=5000", noPart.c_str()},
      {"W79E82X 2 len=4096 vcc=5000", nullptr},
      {"W79E82X 3 len=4096 vcc=5000", noPins.c_str()},
      {"P89LPC932 4 vcc=3300 len=8192 sec=64", "DIP8"},
      {"SST89E564 1", noPart.c_str()},
      {"SST89E564 4", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string why = kiv::CheckDeviceLine(c.line);
    if (!c.named) {
      EXPECT_EQ(why, "");
      continue;
    }
    EXPECT_NE(why, "");
    EXPECT_NE(why.find(c.named), std::string::npos) << why;
  }
  // A refused row that reaches its form another way (a restored session):
  // the set-up and every button refuse it with the selection's reason, and
  // nothing is powered.
  form = std::make_unique<kiv::TSm89516x>();
  sim->RemoveChip();
  auto &chip = InsertChip("SM8908");
  SelectLine(1, "SYNCMOS: SM8908", nullptr, "SM89516 1");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  const std::string why = kiv::CheckDeviceLine("SM89516 1");
  EXPECT_EQ(form->Message(), why);
  for (const char *op : {"Blank", "Read1", "Write", "Erase"}) {
    ASSERT_TRUE(form->Click(op));
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    EXPECT_EQ(form->Message(), why) << op;
  }
  EXPECT_EQ(chip.Writes(), 0);
  ExpectClean();
}

// The contact masks of the 20-pin rows sense every lead of the package:
// with a port lead (DIP20 lead 2 and 7, socket pins 7 and 12) out of
// contact the write fails at the contact check and writes nothing (the
// W79E82x rows sensed 6, 9, 10, 13 to 15 and 26 to 35, the P87LPC76x rows
// five pins).
TEST_F(SocketAndLineChecks, TwentyPinMasksSenseEveryLead) {
  struct Case {
    Factory make;
    std::function<sim::ChipModel &()> insert;
    int variant;
    const char *params;
  };
  const Case cases[] = {
      {Make<kiv::TW79e82x1>(), [this]() -> sim::ChipModel & { return Insert(std::make_unique<sim::W79e82x>("W79E824")); },
       2, "len=4096 vcc=5000 ee=256"},
      {Make<kiv::TPhi87lpx>(),
       [this]() -> sim::ChipModel & { return Insert(std::make_unique<sim::P87lpc76x>("P87LPC762")); }, 3, ""}};
  for (const Case &c : cases) {
    form = c.make();
    SCOPED_TRACE(form->FormClass());
    for (const int lead : {7, 12}) {
      sim->RemoveChip();
      sim::ChipModel &chip = c.insert();
      const auto before = chip.Contents();
      SelectLine(c.variant, "TEST: device", nullptr, c.params);
      ToBuffer(RandomImage(uint32_t(before.size()), 5));
      ui.checkPinContact = true;
      sim->SetBadContact(sim::Bit(lead));
      ASSERT_TRUE(form->Click("Write"));
      sim->SetBadContact(0);
      ui.checkPinContact = false;
      EXPECT_EQ(kiv::ErrorFlag, 1) << lead;
      EXPECT_EQ(chip.Contents(), before) << lead;
      ExpectClean();
    }
  }
}

}  // namespace socket_and_line_checks_test
