// The wide-bus forms against what a chip tells: a chip of another type, a
// chip that does not answer its ID command, a range that starts on an odd
// byte of a 16-bit part, a cell that does not erase, a write the part
// reports failed.
#include <algorithm>
#include <functional>
#include <memory>

#include "devices/memory-parallel/F640.h"
#include "devices/memory-parallel/Hn29w25611.h"
#include "devices/memory-parallel/Mx29x161x.h"
#include "devices/memory-parallel/P29f640.h"
#include "sim/chips/AmdFlash.h"
#include "sim/chips/IntelFlash.h"
#include "sim/chips/MxPageFlash.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

class WideBusStepsTest : public WideBusTest {
 public:
  using WideBusTest::Insert;
};

// A part of another type under a line that names its maker and device
// codes is questioned before the write: the MXIC form compared the two
// bytes of the maker code (C2h, C2h in byte mode), the package-coded form
// the maker word.  "No" stops with nothing programmed; the line's own part
// runs with no question.
TEST_F(WideBusStepsTest, APartOfAnotherTypeIsQuestionedBeforeTheWrite) {
  using Make = std::function<std::unique_ptr<sim::ChipModel>()>;
  const auto mx = [](const char *part) -> Make {
    return [part] {
      return std::make_unique<sim::MxPageFlash>(*sim::FindMxPageFlashPart(part), Adapter("mx1611sop44"));
    };
  };
  const auto amd = [](const char *part) -> Make {
    return [part] {
      return std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart(part), Adapter("tsop29cmd2aa"),
                                             sim::Am29Tsop48Pinout());
    };
  };
  constexpr const char *kMxA = "MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=5000";
  constexpr const char *kLv400bb = "HN29AND 1 #01 00 BA 22 pkg=4802 we0=66 era=2901 dly=80";
  struct Case {
    bool mxic;
    const char *line;
    Make chip;
    bool questioned;
  };
  const Case cases[] = {
      {true, kMxA, mx("MX29F1610A"), false},
      {true, kMxA, mx("MX29F1610B"), true},
      {true, "MX29X161X 1 #C2 C2 FB 00 mem=5 dly=30 gnd=30 vcc=5000", mx("MX29F1610A"), true},
      {false, kLv400bb, amd("Am29LV400BB"), false},
      {false, kLv400bb, amd("Am29LV400BT"), true},
      {false, kLv400bb, amd("Am29LV160DB"), true},
  };
  for (const Case &c : cases) {
    std::unique_ptr<kiv::WideBusForm> form;
    if (c.mxic)
      form = std::make_unique<kiv::TMx29x161x1>();
    else
      form = std::make_unique<kiv::THn29w25611x>();
    std::unique_ptr<sim::ChipModel> made = c.chip();
    SCOPED_TRACE(made->Name() + " under " + c.line);
    ASSERT_TRUE(sim->InsertChip(std::move(made)));
    Select(*form, c.line);
    Type(*form, "Edit3", "ff");
    std::fill(DataBuffer, DataBuffer + 0x100, 0x00);
    messages.Clear();
    messages.Queue(kiv::Answer::No);
    ErrorFlag = 0;
    ASSERT_TRUE(form->Click("Write"));
    const std::vector<uint8_t> got = sim->Chip()->Contents();
    if (c.questioned) {
      ASSERT_EQ(messages.Questions().size(), 1u);
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 0x100, [](uint8_t b) { return b == 0xFF; }));
    } else {
      EXPECT_TRUE(messages.Questions().empty());
      EXPECT_EQ(form->Message(), "OK!");
      EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 0x100, [](uint8_t b) { return b == 0x00; }));
    }
    ExpectNoHazard();
    sim->RemoveChip();
  }
  messages.Clear();
}

// The ID button says what the codes read were compared with: nothing where
// the line names no signature, the maker alone where it names no device code.
TEST_F(WideBusStepsTest, TheIdButtonSaysWhenTheLineNamesNoDeviceCode) {
  kiv::TMx29x161x1 form;
  Insert(std::make_unique<sim::MxPageFlash>(*sim::FindMxPageFlashPart("MX29F1610B"), Adapter("mx1611sop44")));
  struct Case {
    const char *line, *message;
  };
  for (const Case &c : {Case{"MX29X161X 1 #C2 C2 FB 00 mem=5 dly=30 gnd=30 vcc=5000", "c2,c2,fb"},
                        Case{"MX29X161X 1 #C2 C2 00 00 mem=5 dly=30 gnd=30 vcc=5000", "c2,c2,fb (器件参数没有器件码, 未核对)"},
                        Case{"MX29X161X 1 mem=5 dly=30 gnd=30 vcc=5000", "c2,c2,fb (器件参数没有标志码, 未核对)"}}) {
    SCOPED_TRACE(c.line);
    Select(form, c.line);
    ASSERT_TRUE(form.Click("MFG"));
    EXPECT_EQ(form.Message(), c.message);
    EXPECT_EQ(ErrorFlag, 0);
  }
  // A line naming the maker alone has it compared, and no more.
  Select(form, "MX29X161X 1 #C2 C2 00 00 mem=5 dly=30 gnd=30 vcc=5000");
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_TRUE(messages.Questions().empty());
}

// The DIP32 row's parts decode their commands where the form's identify
// cycles do not go: they go on reading their array, and the ID button
// showed an erased chip's bytes as the codes ("ff,ff,ff").  It says that
// nothing answered, and fails.
TEST_F(WideBusStepsTest, AnIdCommandNothingAnswersSaysSo) {
  kiv::TMx29x161x1 form;
  Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("Am29F002NBT"), Adapter("em29f002dip32"),
                                         sim::Am29F002Dip32Pinout()));
  Select(form, "MX29X161X 2 mem=2 dly=10 gnd=20 vcc=5000");
  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(form.Message(), "器件没有回应读ID命令! (读到 ff,ff,ff)");
  EXPECT_EQ(ErrorFlag, 1);
}

// A range from an odd device start on a 16-bit part: the write puts each
// byte at its own address, and the read, the verify and the blank check
// take each from there (they started one byte earlier: a good chip failed
// its verify, the read put every byte one place off, the blank check named
// the wrong address).
TEST_F(WideBusStepsTest, AnOddStartOnA16BitPartKeepsEveryStepOnItsBytes) {
  kiv::THn29w25611x form;
  sim::AmdFlash &chip = Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("Am29LV400BB"),
                                                               Adapter("tsop29cmd2aa"), sim::Am29Tsop48Pinout()));
  chip.SetContents(std::vector<uint8_t>(0x80000, 0xFF));
  Select(form, "HN29AND 1 #01 00 BA 22 pkg=4802 we0=66 era=2901 dly=80");
  const std::vector<uint8_t> image = RandomImage(0x400, 21);
  std::copy(image.begin(), image.end(), DataBuffer + 0x1000);
  Type(form, "Edit1", "1001");
  Type(form, "Edit2", "2345");
  Type(form, "Edit3", "100");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确");
  EXPECT_EQ(ErrorFlag, 0);

  std::fill(DataBuffer + 0x1000, DataBuffer + 0x1400, 0x00);
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(DataBuffer[0x1000], 0x00);  // the byte before the range's
  EXPECT_TRUE(std::equal(image.begin() + 1, image.begin() + 0x102, DataBuffer + 0x1001));

  // The blank check from the byte after a programmed one names the first
  // byte that is not blank by its offset from the start.
  std::vector<uint8_t> blank(0x80000, 0xFF);
  blank[0x2344] = 0x00;
  blank[0x2347] = 0x5A;
  chip.SetContents(blank);
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "000002:出错! 器件不空=5a");
}

// A part with one byte of its array that stays programmed: whatever an
// erase does, the byte reads `value` after it.
template <class Chip>
class UnerasedByte : public Chip {
 public:
  template <class... Args>
  UnerasedByte(uint32_t address, uint8_t value, Args &&...args)
      : Chip(std::forward<Args>(args)...), address_(address), value_(value),
        wide_(this->AreaList().at(0).wordBits == 16) {}

 protected:
  void Tick(const sim::SocketState &s) override {
    Chip::Tick(s);
    if (const std::vector<uint8_t> *array = this->ContentsArray()) {
      if ((*array)[address_] != value_) this->SetContentsByte(address_, value_);
      return;
    }
    if (!wide_) return this->SetHeldWord(0, address_, value_);
    // The array in 16-bit words: the byte within its word.
    const int shift = int(address_ & 1) * 8;
    const uint32_t word = this->HeldWord(0, address_ / 2);
    this->SetHeldWord(0, address_ / 2, (word & ~(0xFFu << shift)) | (uint32_t(value_) << shift));
  }

 private:
  uint32_t address_;
  uint8_t value_;
  bool wide_;
};

struct ChipCase {
  const char *name;
  std::function<std::unique_ptr<kiv::WideBusForm>()> form;
  const char *line;
  // The part, with a byte that does not erase at `address` (none: 0xFF).
  std::function<std::unique_ptr<sim::ChipModel>(uint32_t address, uint8_t value)> chip;
  uint32_t unerased;  // inside the line's size, past a block's first 64 bytes
};

template <class Form>
std::function<std::unique_ptr<kiv::WideBusForm>()> MakeForm() {
  return [] { return std::make_unique<Form>(); };
}

const std::vector<ChipCase> &EraseCases() {
  static const std::vector<ChipCase> cases = {
      {"HN29 Am29LV400BB", MakeForm<kiv::THn29w25611x>(), "HN29AND 1 #01 00 BA 22 pkg=4802 we0=66 era=2901 dly=80",
       [](uint32_t a, uint8_t v) {
         return std::make_unique<UnerasedByte<sim::AmdFlash>>(a, v, *sim::FindAmdFlashPart("Am29LV400BB"),
                                                              sim::FindWideBusDesign("tsop29cmd2aa")->adapter,
                                                              sim::Am29Tsop48Pinout());
       },
       0x51234},
      {"MXIC MX29F1610A", MakeForm<kiv::TMx29x161x1>(), "MX29X161X 1 #C2 C2 FA 00 mem=4 dly=30 gnd=30 vcc=5000",
       [](uint32_t a, uint8_t v) {
         return std::make_unique<UnerasedByte<sim::MxPageFlash>>(a, v, *sim::FindMxPageFlashPart("MX29F1610A"),
                                                                 sim::FindWideBusDesign("mx1611sop44")->adapter);
       },
       0xFF123},
      {"MXIC DIP32 Am29F002NBT", MakeForm<kiv::TMx29x161x1>(), "MX29X161X 2 mem=2 dly=10 gnd=20 vcc=5000",
       [](uint32_t a, uint8_t v) {
         return std::make_unique<UnerasedByte<sim::AmdFlash>>(a, v, *sim::FindAmdFlashPart("Am29F002NBT"),
                                                              sim::FindWideBusDesign("em29f002dip32")->adapter,
                                                              sim::Am29F002Dip32Pinout());
       },
       0x2F0F0},
      {"F640 28F800C3B", MakeForm<kiv::TF640x>(), "F640 1 #89 00 C1 88 mem=1 dly=5 oth=2 vcc=3300",
       [](uint32_t a, uint8_t v) {
         return std::make_unique<UnerasedByte<sim::IntelFlash>>(a, v, *sim::FindIntelFlashPart("28F800C3B"),
                                                                sim::FindWideBusDesign("intel48tsop16")->adapter,
                                                                sim::C3Tsop48Pinout());
       },
       0x1A0F0},
      {"P29F640 MBM29F800BA", MakeForm<kiv::TP29f640x>(), "P29F640 4 #04 00 58 22 mem=3 dly=250 cm3=3 prt=1 msk=15 vcc=5000",
       [](uint32_t a, uint8_t v) {
         return std::make_unique<UnerasedByte<sim::AmdFlash>>(a, v, *sim::FindAmdFlashPart("MBM29F800BA"),
                                                              sim::FindWideBusDesign("sop44p29")->adapter,
                                                              sim::Am29Sop44Pinout());
       },
       0x7E0F0},
  };
  return cases;
}

// An erase reads the whole chip back: a byte that stays programmed fails it,
// as the button and as the auto's only step (no chip counted).  The MXIC
// row trusted its status register, the 28F640 form each block's, and the
// JEDEC rows read 64 bytes in every 8 KB.
TEST_F(WideBusStepsTest, AnEraseThatLeavesAByteProgrammedFails) {
  for (const ChipCase &c : EraseCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kiv::WideBusForm> form = c.form();
    ASSERT_TRUE(sim->InsertChip(c.chip(c.unerased, 0x00)));
    sim->Chip()->SetContents(std::vector<uint8_t>(0x100, 0x00));
    Select(*form, c.line);
    ASSERT_TRUE(form->Click("Erase"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form->Message(), "擦除失败!");
    ExpectNoHazard();
    for (const char *box : {"CheckBox2", "CheckBox3", "CheckBox4"}) form->SetChecked(box, false);
    form->SetChecked("CheckBox1", true);
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), "擦除失败!");
    EXPECT_EQ(shell.goodChips, 0);
    EXPECT_EQ(ErrorFlag, 1);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// A write the part reports failed, in its status register, fails: a page
// of a protected MX29F1610 sector (SR.4) and a word of a locked 28F800C3B
// block (SR.1 and SR.4), alone and as the auto's only step.  Both said
// "OK!" and the write-only auto counted the chip.
TEST_F(WideBusStepsTest, AWriteThePartReportsFailedFails) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<kiv::WideBusForm>()> form;
    const char *line;
    std::function<sim::ChipModel &(WideBusStepsTest &)> chip;
    const char *message;
  };
  const Case cases[] = {
      {"MXIC protected sector", MakeForm<kiv::TMx29x161x1>(), "MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=5000",
       [](WideBusStepsTest &t) -> sim::ChipModel & {
         auto &chip = t.Insert(std::make_unique<sim::MxPageFlash>(*sim::FindMxPageFlashPart("MX29F1610A"),
                                                                  Adapter("mx1611sop44")));
         chip.SetSectorProtected(0, true);
         return chip;
       },
       "写失败! 状态寄存器=90"},
      // Without "oth=" 2 the C3's blocks stay locked as they power up.
      {"F640 locked block", MakeForm<kiv::TF640x>(), "F640 1 #89 00 C1 88 mem=1 dly=5 vcc=3300",
       [](WideBusStepsTest &t) -> sim::ChipModel & {
         return t.Insert(std::make_unique<sim::IntelFlash>(*sim::FindIntelFlashPart("28F800C3B"),
                                                           Adapter("intel48tsop16"), sim::C3Tsop48Pinout()));
       },
       "写失败! 状态寄存器=92"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kiv::WideBusForm> form = c.form();
    sim::ChipModel &chip = c.chip(*this);
    Select(*form, c.line);
    Type(*form, "Edit2", "0");
    Type(*form, "Edit3", "ff");
    std::fill(DataBuffer, DataBuffer + 0x100, 0x00);
    ASSERT_TRUE(form->Click("Write"));
    EXPECT_EQ(form->Message(), c.message);
    EXPECT_EQ(ErrorFlag, 1);
    for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox4"}) form->SetChecked(box, false);
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), c.message);
    EXPECT_EQ(shell.goodChips, 0);
    EXPECT_EQ(chip.Contents()[0], 0xFF);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

}  // namespace

namespace {

// A JEDEC part asked a '1' of a cell that holds '0' halts past its timing
// limit (DQ5, DQ6 still toggling) and takes no word after it: the
// package-coded form's write reads that status and fails, alone and as the
// auto's only step.  It said "OK!" over a chip that held the range only up
// to that word, and the write-only auto counted it.
TEST_F(WideBusStepsTest, AWordThePartCannotProgramFailsTheWrite) {
  kiv::THn29w25611x form;
  sim::AmdFlash &chip = Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("Am29LV400BB"),
                                                               Adapter("tsop29cmd2aa"), sim::Am29Tsop48Pinout()));
  Select(form, "HN29AND 1 #01 00 BA 22 pkg=4802 we0=66 era=2901 dly=80");
  Type(form, "Edit2", "0");
  Type(form, "Edit3", "ff");
  std::fill(DataBuffer, DataBuffer + 0x100, 0x5A);
  for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox4"}) form.SetChecked(box, false);
  for (const char *button : {"Write", "Button1"}) {
    SCOPED_TRACE(button);
    std::vector<uint8_t> held(0x80000, 0xFF);
    held[0x40] = 0x00;
    chip.SetContents(held);
    ASSERT_TRUE(form.Click(button));
    EXPECT_EQ(form.Message().rfind("写失败! 器件状态=", 0), 0u) << form.Message();
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(shell.goodChips, 0);
    EXPECT_EQ(chip.Contents()[0x3F], 0x5A);
    EXPECT_EQ(chip.Contents()[0x42], 0xFF);  // no word after it taken
    ExpectNoHazard();
  }
  // A chip that takes every word still ends "OK!".
  chip.SetContents(std::vector<uint8_t>(0x80000, 0xFF));
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(ErrorFlag, 0);
}

}  // namespace
