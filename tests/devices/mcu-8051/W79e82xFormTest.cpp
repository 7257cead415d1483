// TW79e82x1 end to end: form -> link -> simulated programmer -> "w79e82x"
// (entry key on lines 1 and 2, registers through port 1 and strobes) ->
// W79E824 model.
#include <cstring>

#include "devices/mcu-8051/Phi87lp.h"
#include "devices/mcu-8051/W79e82x.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "shell/Stamp.h"
#include "sim/chips/W79e82x.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace w79e82x_form_test {

using kiv::DataBuffer;

namespace {

constexpr const char *kLine = "len=4096 vcc=5000 ee=256";

class W79e82xTest : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TW79e82x1>();
  }
  kiv::TW79e82x1 &F() { return static_cast<kiv::TW79e82x1 &>(*form); }
  sim::W79e82x &InsertPart() { return Insert(std::make_unique<sim::W79e82x>("W79E824")); }
};

// Image and data EEPROM -> auto (erase, blank, program, verify, config) ->
// the chip holds both and the configuration the boxes ask for; the
// configuration reads back into the boxes.
TEST_F(W79e82xTest, AutoWritesFlashEepromAndConfig) {
  auto &chip = InsertPart();
  chip.SetContents(RandomImage(0x1000, 3));  // the erase must clear it
  SelectLine(2, "WINBOND: W79E824", nullptr, kLine);
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(shell.endAddress, 0xFFFFu);
  const auto image = RandomImage(0x1000, 1);
  const auto ee = RandomImage(0x100, 2);
  ToBuffer(image);
  ToBuffer(ee, 0xFC00);
  form->SetChecked("EnEE", true);
  form->SetChecked("CheckCon", true);
  for (const char *box : {"CheckBox2", "CheckBox6", "CheckBox10"}) form->SetChecked(box, true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.AreaBytes(sim::AreaKind::DataEeprom), ee);
  EXPECT_EQ(chip.Config(0), 0xDD);  // FOSC1 and PRHI programmed
  EXPECT_EQ(chip.Config(1), 0x7F);  // C7: the code is locked
  EXPECT_EQ(chip.ShortPulses(), 0);
  ExpectClean();

  for (const char *box : {"CheckBox2", "CheckBox6", "CheckBox10"}) form->SetChecked(box, false);
  form->SetChecked("CheckBox1", true);
  ASSERT_TRUE(form->Click("ReadConfig"));
  EXPECT_EQ(form->Message(), "Config1=dd,Config2=7f");
  EXPECT_TRUE(form->Checked("CheckBox2") && form->Checked("CheckBox6") && form->Checked("CheckBox10"));
  EXPECT_FALSE(form->Checked("CheckBox1"));
  // Locked: the code reads FFH now.
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 0x1000, [](uint8_t b) { return b == 0xFF; }));
  ExpectClean();
}

// The configuration write reads both bytes back whole: a bit an earlier
// write had programmed that the boxes leave clear fails it, and the auto
// counts nothing.
TEST_F(W79e82xTest, ConfigurationNotHeldAsAskedFails) {
  auto &chip = InsertPart();
  SelectLine(2, "WINBOND: W79E824", nullptr, kLine);
  chip.Cells(sim::AreaKind::Config)[0] = 0xEF;  // BOV programmed, not asked
  ASSERT_TRUE(form->Click("Config"));
  EXPECT_EQ(form->Message(), "写配置出错! (Config1: 写ff, 读ef)");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ToBuffer(RandomImage(0x1000, 1));
  form->SetChecked("CheckEra", false);  // (the erase clears the configuration)
  form->SetChecked("CheckCon", true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  ExpectClean();
}

// Read back; verify finds a flash byte at its address, an EEPROM byte in its
// own pass, and an EEPROM pass never hides a flash mismatch.
TEST_F(W79e82xTest, VerifyFindsFlashAndEepromBytes) {
  auto &chip = InsertPart();
  SelectLine(2, "WINBOND: W79E824", nullptr, "len=1000 vcc=5000 ee=100");
  const auto image = RandomImage(0x1000, 4);
  ToBuffer(image);
  ToBuffer(RandomImage(100, 5), 0xFC00);
  form->SetChecked("EnEE", true);
  ASSERT_TRUE(form->Click("Write"));
  std::memset(DataBuffer, 0, 0x1000);
  std::memset(DataBuffer + 0xFC00, 0, 0x100);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1000, DataBuffer));
  EXPECT_EQ(DataBuffer[1000], 0);  // the last block is read whole, stored to len= only
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer + 0xFC00, DataBuffer + 0xFC00 + 100),
            RandomImage(100, 5));
  EXPECT_EQ(DataBuffer[0xFC00 + 100], 0);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "OK");

  DataBuffer[0xFC00 + 17] ^= 1;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "校对数据部分出错!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  DataBuffer[0xFC00 + 17] ^= 1;
  DataBuffer[0x2E5] ^= 0x40;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(),
            kiv::Format("%04x:出错! (文件=%02x,器件=%02x)", 0x2E5, DataBuffer[0x2E5], image[0x2E5]));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  ExpectClean();
  EXPECT_EQ(chip.ShortPulses(), 0);
}

// After the auto wrote the data flash, a data byte changed on the chip
// fails the verify, at every place of the data flash, the button alone and
// the auto's verify step.
TEST_F(W79e82xTest, VerifyComparesTheDataTheAutoWrote) {
  auto &chip = InsertPart();
  SelectLine(2, "WINBOND: W79E824", nullptr, kLine);
  ToBuffer(RandomImage(0x1000, 7));
  ToBuffer(RandomImage(0x100, 8), 0xFC00);
  form->SetChecked("EnEE", true);
  ASSERT_TRUE(form->Click("Button1"));
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  for (const uint32_t at : {0u, 0x80u, 0xFFu}) {
    SCOPED_TRACE(at);
    chip.Cells(sim::AreaKind::DataEeprom)[at] ^= 0x01;
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), "校对数据部分出错!");
    EXPECT_EQ(kiv::ErrorFlag, 1);
    chip.Cells(sim::AreaKind::DataEeprom)[at] ^= 0x01;
  }
  ExpectClean();
}

// A serial stamp is taken only where the write puts bytes into the chip:
// the flash, and the data flash with its box ticked.  Placed in the buffer
// between them, or in the data flash the write leaves alone, the auto
// refuses before the chip is powered and counts nothing.
TEST_F(W79e82xTest, StampsOnlyWhereTheWriteTakesTheBuffer) {
  auto &chip = InsertPart();
  SelectLine(2, "WINBOND: W79E824", nullptr, kLine);
  struct Case {
    const char *at;
    bool data;  // the data flash box
    bool taken;
  };
  for (const Case &c : {Case{"1000", true, false}, Case{"fc10", false, false}, Case{"fc10", true, true},
                        Case{"0ffe", false, true}}) {
    SCOPED_TRACE(std::string(c.at) + (c.data ? " with the data flash" : ""));
    ToBuffer(RandomImage(0x1000, 7));
    ToBuffer(RandomImage(0x100, 8), 0xFC00);
    form->SetChecked("EnEE", c.data);
    kiv::StampFields f;
    f.serialOn = true;
    f.serialAddress = c.at;
    f.length = "1";
    kiv::StampBuffer(f, "");
    const std::vector<uint8_t> before = chip.Contents();
    const int good = shell.goodChips;
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, c.taken ? 0 : 1) << form->Message();
    EXPECT_EQ(shell.goodChips, good + (c.taken ? 1 : 0));
    if (!c.taken) {
      EXPECT_EQ(chip.Contents(), before);
    }
  }
  kiv::StampFields off;
  kiv::StampBuffer(off, "");
  ExpectClean();
}

// The write stops at the buffer's end address (a HEX file's end), as the
// reads and the verify do: the flash past it stays erased, never the
// buffer's bytes the user left out of the range.
TEST_F(W79e82xTest, WriteStopsAtTheEndAddress) {
  auto &chip = InsertPart();
  SelectLine(2, "WINBOND: W79E824", nullptr, kLine);
  const auto image = RandomImage(0x1000, 6);
  ToBuffer(image);
  shell.endAddress = 0x7FF;
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "OK");
  const auto got = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x800, got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + 0x800, got.end(), [](uint8_t b) { return b == 0xFF; }));
  ExpectClean();
}

// Device lines the form cannot run are refused at set-up with a message,
// and no operation switches a supply for them.
TEST_F(W79e82xTest, RefusedLines) {
  InsertPart();
  struct Case {
    int variant;
    const char *params;
  };
  for (const Case &c : {Case{3, kLine}, Case{4, kLine}, Case{2, "vcc=5000 ee=256"}, Case{2, "len=4096 ee=256"},
                        Case{2, "len=4096 vcc=5000 ee=4096"}, Case{2, "len=65536 vcc=5000"},
                        Case{2, "len=4096 vcc=7000"}}) {
    SelectLine(c.variant, "WINBOND: device", nullptr, c.params);
    EXPECT_EQ(kiv::ErrorFlag, 1) << c.params;
    EXPECT_FALSE(kiv::TW79e82x1::LineFault(c.variant, c.params).empty());
    ASSERT_TRUE(form->Click("Write"));
    EXPECT_NE(form->Message(), "OK") << c.params;
    EXPECT_EQ(sim->Chip()->Contents(), std::vector<uint8_t>(0x1000, 0xFF));
  }
  EXPECT_TRUE(kiv::TW79e82x1::LineFault(2, kLine).empty());
  // A size past the largest part says so, not that the line lacks one.
  EXPECT_EQ(kiv::TW79e82x1::LineFault(2, "len=65536 vcc=5000"), "器件行的 len=65536 超出器件的 1~8192 bytes!");
  // Outside the parts' programming entry, 4.5 to 5.5 V.
  EXPECT_EQ(kiv::TW79e82x1::LineFault(2, "len=4096 vcc=7000"), "器件行的 vcc=7000 超出器件的编程电压 4500~5500 mV!");
  ExpectClean();
}

// The forms with supply pins and masks of their own (W79E82x, P87LPC76x)
// leave the socket globals to the 8051 form that set them: a PLCC44 form
// open beside them keeps its pins.  The W79E82x runs on its row's pins.
TEST_F(W79e82xTest, SetUpLeavesTheSocketGlobals) {
  InsertPart();
  std::vector<std::unique_ptr<kiv::Mcu8051Form>> forms;
  forms.push_back(std::make_unique<kiv::TPhi87lpx>());
  forms.push_back(std::make_unique<kiv::TW79e82x1>());
  for (auto &f : forms) {
    kiv::WriteSocketGlobals(kiv::Package8051::Plcc44);
    form = std::move(f);
    SelectLine(2, "WINBOND: device", nullptr, kLine);
    EXPECT_EQ(kiv::SocketVccPin, 42) << form->FormClass();
    EXPECT_EQ(kiv::SocketVppPin, 33);
    EXPECT_EQ(kiv::ContactMaskLow, 0x7FEFFDFFu);
  }
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  ExpectClean();
}

// What the model refuses, driven through the form's own primitives: a wrong
// entry key, VPP below its window, VCC below its range.
TEST_F(W79e82xTest, ModelRefusals) {
  auto &chip = InsertPart();
  SelectLine(2, "WINBOND: W79E824", nullptr, kLine);
  struct Case {
    const char *what;
    uint8_t key3;
    int vppMv, vccMv;
  };
  for (const Case &c : {Case{"key", 0x04, 10500, 5000}, Case{"vpp", 0x03, 9000, 5000}, Case{"vcc", 0x03, 10500, 3000}}) {
    form->SetVcc(c.vccMv);
    form->SetVpp(c.vppMv);
    kiv::Ep3->SelectVccPin(30);
    kiv::Ep3->SelectVppPin(9);
    for (uint8_t b : {uint8_t(0x55), uint8_t(0xAA), c.key3}) F().ShiftEntryByte(b);
    F().SetAddress(0x10);
    F().SetCommandCode(1);
    F().ProgramByte(0x12);
    kiv::FlushCommands();
    EXPECT_FALSE(chip.Entered()) << c.what;
    EXPECT_EQ(chip.KeyRefused(), c.key3 != 0x03) << c.what;
    F().SetAddress(0x10);
    F().SetCommandCode(0);
    F().ReadStrobe();
    kiv::ReadReply64(kiv::ReplyBuffer);
    EXPECT_EQ(kiv::ReplyBuffer[0], 0xFF) << c.what;
    kiv::Ep3->SelectVppPin(0);
    kiv::Ep3->SelectVccPin(0);
    EXPECT_EQ(chip.ProgrammedWords(), 0) << c.what;
  }
  kiv::Ep3->ReleaseLeads();  // driven by hand: let go as an operation's end would
  ExpectClean();
}

// The entry shift: the key's bits on line 1, most significant first, each
// clocked by line 2 (high, low).
TEST_F(W79e82xTest, EntryShiftBytes) {
  kiv::ResetCommandQueue();
  F().ShiftEntryByte(0xA5);
  std::vector<uint8_t> q(kiv::CommandBuffer, kiv::CommandBuffer + kiv::CommandLength);
  std::vector<uint8_t> want;
  for (int bit : {1, 0, 1, 0, 0, 1, 0, 1}) {
    for (uint8_t v : {uint8_t(bit ? 0x81 : 0x01), uint8_t(0x82), uint8_t(0x02)}) {
      if (want.size() % 64 >= 62) want.resize((want.size() / 64 + 1) * 64, 0x00);  // CmdNop fillers
      for (uint8_t b : {uint8_t(0x0A), uint8_t(0x12), v}) want.push_back(b);
    }
  }
  EXPECT_EQ(q, want);
  kiv::ResetCommandQueue();
}

}  // namespace

}  // namespace w79e82x_form_test
