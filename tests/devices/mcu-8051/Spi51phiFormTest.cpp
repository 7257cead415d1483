// TSPI51phi1 end to end: form -> link -> simulated programmer -> the UART
// design "rs232phi51" -> the P89C51RX2 boot-loader model; and the records
// and answers of the boot loader on their own.
#include <cstring>

#include "devices/mcu-8051/IspRecords.h"
#include "devices/mcu-8051/Spi51phi.h"
#include "sim/chips/P89c51rx2Boot.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

const uint8_t kId[4] = {0x15, 0xC2, 0xFF, 0xFF};

TEST(IspRecords, AppendHexChecksumGoldenBytes) {
  std::string id = "020000050000";
  EXPECT_EQ(kiv::AppendHexChecksum(id), 0xF9);
  EXPECT_EQ(id, "020000050000F9");
  std::string display = "05000004" + kiv::Format("%04X%04X", 0x0100, 0x0200) + "00";
  EXPECT_EQ(kiv::AppendHexChecksum(display), 0xF4);
  EXPECT_EQ(display, "050000040100020000F4");
  EXPECT_EQ(kiv::IspWriteRecord(0x07, {}), ":0100000307F5");
  EXPECT_EQ(kiv::IspReadRecord(0, 0), ":020000050000F9");
}

// Every broken answer is an error with its own text, never bytes.
TEST(IspRecords, BrokenAnswersAreRefused) {
  const std::string rec = kiv::IspReadRecord(0, 0);
  struct Case {
    std::string reply;
    kiv::IspAnswerKind kind;
    size_t display;
    const char *error;
  };
  const std::string disp = kiv::IspDisplayRecord(0x0010, 0x0011);
  const Case cases[] = {
      {rec + "15.", kiv::IspAnswerKind::Byte, 0, ""},
      {"", kiv::IspAnswerKind::Byte, 0, "ISP 没有回送!"},
      {":02000005", kiv::IspAnswerKind::Byte, 0, "ISP 回答太短!"},
      {":0200?0050000F915.", kiv::IspAnswerKind::Byte, 0, "ISP 回送出错!"},
      {rec + "X", kiv::IspAnswerKind::Byte, 0, "ISP 校验和错!"},
      {rec + "R", kiv::IspAnswerKind::Byte, 0, "ISP 拒绝了命令!"},
      {rec + "1", kiv::IspAnswerKind::Byte, 0, "ISP 回答太短!"},
      {rec + "1G.", kiv::IspAnswerKind::Byte, 0, "ISP 回答出错!"},
      {rec + "15", kiv::IspAnswerKind::Byte, 0, "ISP 回答太短!"},
      {rec + "15,", kiv::IspAnswerKind::Byte, 0, "ISP 回答出错!"},
      {disp + "0010=A55A\r\n.", kiv::IspAnswerKind::Display, 2, ""},
      {disp + "0011=A55A\r\n.", kiv::IspAnswerKind::Display, 2, "ISP 回答出错!"},
      {disp + "0010=A55A\r\n", kiv::IspAnswerKind::Display, 2, "ISP 回答太短!"},
      {disp + "0010=A5", kiv::IspAnswerKind::Display, 2, "ISP 回答太短!"},
      {disp + "0010=A55A..", kiv::IspAnswerKind::Display, 2, "ISP 回答出错!"},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> reply(c.reply.begin(), c.reply.end());
    reply.resize(64, 0);
    const std::string &record = c.kind == kiv::IspAnswerKind::Display ? disp : rec;
    const auto a = kiv::ParseIspAnswer(reply.data(), reply.size(), record, c.kind, c.display);
    EXPECT_EQ(a.error, c.error) << c.reply;
    if (a.error.empty()) {
      const std::vector<uint8_t> want =
          c.kind == kiv::IspAnswerKind::Byte ? std::vector<uint8_t>{0x15} : std::vector<uint8_t>{0xA5, 0x5A};
      EXPECT_EQ(a.bytes, want);
    } else {
      EXPECT_TRUE(a.bytes.empty());
    }
  }
}

// A chip whose UART garbles one character of its answers.
class GarblingBoot : public sim::P89c51rx2Boot {
 public:
  GarblingBoot(const char *type, int at) : P89c51rx2Boot(type), at_(at) {}
  bool Receive(uint8_t &b, uint64_t now) override {
    if (!P89c51rx2Boot::Receive(b, now)) return false;
    if (++count_ == at_) b ^= 0x01;
    return true;
  }

 private:
  int at_, count_ = 0;
};

class Spi51Test : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TSPI51phi1>();
  }
  kiv::TSPI51phi1 &Form() { return static_cast<kiv::TSPI51phi1 &>(*form); }
  sim::P89c51rx2Boot &InsertBoot(const char *type = "P89C51RB2") {
    return Insert(std::make_unique<sim::P89c51rx2Boot>(type));
  }
  void SelectBoot(const std::string &params = "vcc=5000 len=16384", const std::string &title = "PHILIPS: P89C51RB2") {
    SelectLine(1, title, kId, params);
  }
};

// A 64 KB line: image -> auto (erase, blank, program, verify) through
// records -> the chip holds all 64 KB; read back equal.  The signature check
// reads the identification into its own buffer.
TEST_F(Spi51Test, AutoRoundTripsTheWholeImageOfTheLine) {
  auto &chip = InsertBoot("P89C51RD2");
  chip.SetContents(RandomImage(0x10000, 2));
  SelectBoot("vcc=5000 len=65536", "PHILIPS: P89C51RD2");
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(Form().Bound(), 0x10000);
  EXPECT_EQ(shell.EndAddress(), 0xFFFFu);
  const auto image = RandomImage(0x10000, 11);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + 0x10000), image);  // the ID answer went elsewhere
  EXPECT_EQ(Form().IdAnswer(), (std::vector<uint8_t>{0x15, 0xC2}));
  EXPECT_EQ(chip.ChecksumErrors(), 0);

  std::memset(DataBuffer, 0, 0x10000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + 0x10000), image);
  ExpectClean();
}

// An end the user moved below the line's size bounds the write and the read.
TEST_F(Spi51Test, AMovedEndBoundsTheLoops) {
  auto &chip = InsertBoot();
  SelectBoot();
  EXPECT_EQ(shell.EndAddress(), 0x3FFFu);
  shell.SetEndAddress(0x2FFF);
  const auto image = RandomImage(0x4000, 5);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "OK");
  const auto got = chip.Contents();
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 0x3000), std::vector<uint8_t>(image.begin(), image.begin() + 0x3000));
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 0x3000, got.end()), std::vector<uint8_t>(0x1000, 0xFF));
  std::memset(DataBuffer, 0, 0x4000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer + 0x3000, DataBuffer + 0x4000), std::vector<uint8_t>(0x1000, 0));
  // The blank check reads the whole chip: a byte programmed past the end is
  // not blank.
  chip.SetContents(std::vector<uint8_t>(0x4000, 0xFF));
  chip.Cells(sim::AreaKind::Code)[0x3800] = 0x00;
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

// Identification, configuration, security and their read-back; a flipped
// byte is caught at its address; a programmed cell is not blank.
TEST_F(Spi51Test, ConfigurationSecurityVerifyAndBlank) {
  auto &chip = InsertBoot();
  SelectBoot();
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "型号的代码 = 15,c2");

  const auto image = RandomImage(0x2000, 4);
  chip.SetContents([&] {
    auto v = image;
    v.resize(0x4000, 0xFF);
    return v;
  }());
  ToBuffer(image);
  DataBuffer[0x1ABC] ^= 0x80;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("1abc:出错! (文件=%02x,器件=%02x)", DataBuffer[0x1ABC], image[0x1ABC]));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);

  form->SetText("Edit1", "5a");
  form->SetText("Edit2", "1F");
  form->SetChecked("CheckBox4", true);
  ASSERT_TRUE(form->Click("Config"));
  EXPECT_EQ(form->Message(), "OK");
  form->SetChecked("CheckBox2", true);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(chip.Status(), 0x5A);
  EXPECT_EQ(chip.BootVector(), 0x1F);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "Status=5a,Vect=1f,Config=01,Lock=02");
  ExpectClean();
}

// The security bits as the chip keeps them: bit 1 refuses every data
// record, bit 2 every display.  A refused step ends as the chip answers it
// ("R": a failure), the chip and the buffer as they were; the chip erase
// clears the bits and the auto run then programs and reads the chip.
TEST_F(Spi51Test, SecurityBitsRefuseWriteAndDisplayUntilTheChipErase) {
  const std::string refused = "ISP 拒绝了命令!";
  struct Case {
    bool bit2;  // bit 1 in both
    const char *lock;
  };
  auto &chip = InsertBoot();
  for (const Case c : {Case{false, "Lock=01"}, Case{true, "Lock=03"}}) {
    SCOPED_TRACE(c.lock);
    const auto old = RandomImage(0x4000, 6);
    chip.SetContents(old);
    SelectBoot();
    form->SetChecked("CheckBox1", true);
    form->SetChecked("CheckBox2", c.bit2);
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(form->Message(), "OK");
    ASSERT_TRUE(form->Click("Button2"));
    EXPECT_NE(form->Message().find(c.lock), std::string::npos) << form->Message();

    const auto image = RandomImage(0x4000, 7);
    ToBuffer(image);
    ASSERT_TRUE(form->Click("Write"));
    EXPECT_EQ(form->Message(), refused);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(chip.Contents(), old);

    // The buffer holds what the chip holds: a verify that cannot read the
    // chip is no pass.
    ToBuffer(old);
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), c.bit2 ? refused : "OK");
    EXPECT_EQ(kiv::ErrorFlag, c.bit2 ? 1 : 0);
    std::memset(DataBuffer, 0x5A, 0x4000);
    ASSERT_TRUE(form->Click("Read1"));
    if (c.bit2) {
      EXPECT_EQ(form->Message(), refused);
      EXPECT_EQ(kiv::ErrorFlag, 1);
      EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + 0x4000), std::vector<uint8_t>(0x4000, 0x5A));
      ASSERT_TRUE(form->Click("Blank"));
      EXPECT_EQ(form->Message(), refused);
      EXPECT_EQ(kiv::ErrorFlag, 1);
    } else {
      EXPECT_EQ(form->Message(), "OK");
      EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + 0x4000), old);
    }

    // Erase, blank check, write, verify: the erase takes the bits away.
    ToBuffer(image);
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
    EXPECT_EQ(chip.SecurityBits(), 0);
    EXPECT_EQ(chip.Contents(), image);
    std::memset(DataBuffer, 0, 0x4000);
    ASSERT_TRUE(form->Click("Read1"));
    EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + 0x4000), image);
    ExpectClean();
  }
}

// Both erases (the erase button and the test button that sends the chip
// erase record) read the whole part back: one byte at the part's end that
// does not erase fails each; an erase that takes shows its own end text.
TEST_F(Spi51Test, BothErasesReadTheWholePartBack) {
  for (const auto &[button, done] : {std::pair{"Erase", "END"}, std::pair{"Button8", "."}}) {
    SCOPED_TRACE(button);
    sim->RemoveChip();
    auto &chip = InsertBoot();
    SelectBoot();
    chip.SetContents(RandomImage(0x4000, 5));
    ASSERT_TRUE(form->Click(button));
    EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
    EXPECT_NE(form->Message().find(done), std::string::npos) << form->Message();
    EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x4000, 0xFF));
    chip.Cells(sim::AreaKind::Code)[0x3FFF] = 0x7F;
    chip.StickBits(0, 0x3FFF, 0x80);
    ASSERT_TRUE(form->Click(button));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    EXPECT_EQ(form->Message().rfind("擦除失败! ", 0), 0u) << form->Message();
  }
  ExpectClean();
}

// No boot loader answers the synchronisation: one message box, ErrorFlag,
// and the operation ends there (the buffer untouched).
TEST_F(Spi51Test, NoSynchronisationEndsTheOperation) {
  SelectBoot();
  DataBuffer[0] = 0x77;
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(messages.Messages(), std::vector<std::string>{"ISP 不能通讯!"});
  EXPECT_EQ(form->Message(), "ISP 不能通讯!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(DataBuffer[0], 0x77);
}

// The UART goes through the socket: a chip without contact on RXD, or one
// without VCC, never answers the synchronisation.
TEST_F(Spi51Test, NoContactOrNoSupplyNoLink) {
  InsertBoot();
  sim->SetBadContact(sim::Bit(10));
  SelectBoot();
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "ISP 不能通讯!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  sim->SetBadContact(sim::Bit(40));
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "ISP 不能通讯!");
  sim->SetBadContact(0);
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "型号的代码 = 15,c2");
}

// A garbled character of an answer stops the read with a message and
// ErrorFlag; the buffer keeps what it held.
TEST_F(Spi51Test, GarbledAnswerLeavesTheBufferAlone) {
  Insert(std::make_unique<GarblingBoot>("P89C51RB2", 700));
  SelectBoot();
  std::memset(DataBuffer, 0x33, 0x2000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message().substr(0, 4), "ISP ");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + 0x2000), std::vector<uint8_t>(0x2000, 0x33));
  ExpectClean();
}

// Lines the form cannot run: a PLCC44/QFP44 title (no design for it), no
// "len=" or one past the records' 16-bit addresses: refused at set-up and by
// every button, nothing loaded or powered.
TEST_F(Spi51Test, PlccTitlesAndLinesWithoutLengthAreRefused) {
  InsertBoot();
  for (const auto &[title, params] : std::vector<std::pair<std::string, std::string>>{
           {"PHILIPS: P89C51RD2*P44", "vcc=5000 len=65536"},
           {"PHILIPS: P89C51RD2*Q44", "vcc=5000 len=65536"},
           {"PHILIPS: P89C51RD2", "vcc=5000"},
           {"PHILIPS: P89C51RD2", "vcc=5000 len=65537"},
           {"PHILIPS: P89C51RD2", "vcc=7000 len=65536"}}) {
    SelectBoot(params, title);
    const std::string reason = form->Message();
    EXPECT_NE(reason, "OK ") << title;
    EXPECT_NE(sim->LoadedDesign(), "rs232phi51") << title;
    EXPECT_EQ(sim->Socket().vccPin, 0);
    // The test buttons as well: no design of this form is loaded, and their
    // UART commands went to the last form's.
    for (const char *op : {"Read1", "Button3", "Button5", "Button7", "Button8"}) {
      ASSERT_TRUE(form->Click(op));
      EXPECT_EQ(form->Message(), reason) << op;
      EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    }
  }
  ExpectClean();
}

}  // namespace
