// The 29F640-class form's page-write row end to end: form -> link ->
// simulated 48-pin programmer -> "at29c040dip32" design -> the AT29C
// page-write flash model in the socket.
#include <algorithm>
#include <cstring>

#include "devices/memory-parallel/P29f640.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "sim/chips/Eeprom28.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"

namespace at29c040_test {

constexpr const char *kLine = "P29F640 7 #1F A4 00 00 mem=3 dly=1 vcc=5000";

class At29c040Test : public WideBusTest {
 protected:
  void TearDown() override {
    if (chip) {
      EXPECT_TRUE(chip->Refusals().empty()) << ::testing::PrintToString(chip->Refusals());
    }
    WideBusTest::TearDown();
  }
  sim::Eeprom28 &InsertAt29(const std::vector<uint8_t> &contents) {
    chip = &Insert(std::make_unique<sim::Eeprom28>(*sim::FindEeprom28Part("AT29C040A")));
    chip->SetContents(contents);
    return *chip;
  }
  sim::Eeprom28 *chip = nullptr;
  kiv::TP29f640x form;
};

// A protected chip full of old data: auto (erase, blank check, program,
// verify) over a range leaves the image there and FFh elsewhere, the read
// brings it back, the signature reads 1F A4 and a flipped byte is caught at
// its buffer address.
TEST_F(At29c040Test, AutoProgramsReadsBackAndVerifyCatchesAFlippedByte) {
  sim::Eeprom28 &flash = InsertAt29(RandomImage(0x80000, 1));
  flash.SetProtected(true);
  Select(form, kLine);
  EXPECT_EQ(form.Text("Edit3"), "7ffff");
  const std::vector<uint8_t> image = RandomImage(0x3000, 2);
  std::copy(image.begin(), image.end(), kiv::DataBuffer);
  Type(form, "Edit3", "2fff");

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(flash.SoftwareErases(), 1);
  EXPECT_EQ(flash.PageWrites(), 0x30);
  EXPECT_TRUE(flash.Protected());  // each sector went out with AA/55/A0
  std::vector<uint8_t> want(0x80000, 0xFF);
  std::copy(image.begin(), image.end(), want.begin());
  EXPECT_EQ(flash.Contents(), want);

  std::fill(kiv::DataBuffer, kiv::DataBuffer + 0x3000, 0);
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), kiv::DataBuffer));

  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(form.Message(), "MFG ID=1f,a4");

  want[0x2ABC] ^= 0x04;
  flash.SetContents(want);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x2ABC, image[0x2ABC], want[0x2ABC]));
}

// A range that starts and ends inside sectors: the sectors go out whole,
// their bytes outside the range as the chip held them, each range byte from
// its buffer offset; nothing else on the chip changes.
TEST_F(At29c040Test, ARangeInsideSectorsKeepsTheBytesAroundIt) {
  const std::vector<uint8_t> old = RandomImage(0x80000, 3);
  sim::Eeprom28 &flash = InsertAt29(old);
  Select(form, kLine);
  const std::vector<uint8_t> image = RandomImage(0x400, 4);
  std::copy(image.begin(), image.end(), kiv::DataBuffer + 0x800);
  struct Range {
    const char *start, *end;
    uint32_t from, to;  // inclusive
    int pages;
  };
  for (const Range &r : {Range{"12345", "12654", 0x12345, 0x12654, 4},  // across sectors
                         Range{"20010", "200ef", 0x20010, 0x200EF, 1}}) {  // inside one
    SCOPED_TRACE(r.start);
    const std::vector<uint8_t> before = flash.Contents();
    const int pagesBefore = flash.PageWrites();
    Type(form, "Edit1", "800");
    Type(form, "Edit2", r.start);
    Type(form, "Edit3", r.end);
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(form.Message(), "OK!");
    EXPECT_EQ(flash.PageWrites() - pagesBefore, r.pages);
    const std::vector<uint8_t> got = flash.Contents();
    for (uint32_t a = 0; a < got.size(); ++a) {
      const bool in = a >= r.from && a <= r.to;
      ASSERT_EQ(got[a], in ? image[a - r.from] : before[a]) << std::hex << a;
    }
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(form.Message(), "正确");
  }
}

// A sector whose bytes come slower than the byte-load window: the chip
// writes the first half alone (the rest of the sector erased) and refuses
// the bytes after the gap.
TEST_F(At29c040Test, ASectorLoadedSlowerThanTheLoadWindowIsLeftWrong) {
  sim::Eeprom28 &flash = InsertAt29(std::vector<uint8_t>(0x80000, 0x00));
  Select(form, kLine);
  form.RunByHand([&] {
    ASSERT_TRUE(form.PowerOn());
    kiv::WideBusForm::SetLineLow(1);
    kiv::WideBusForm::SetLineHigh(3);
    kiv::WideBusForm::SetLineLow(2);
    for (const auto &[a, v] : {std::pair<uint32_t, int>{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}}) {
      kiv::WideBusForm::SetAddress24(a);
      kiv::WideBusForm::WriteCommand(v);
    }
    kiv::WideBusForm::SetAddress24(0x100);
    for (int k = 0; k < 0x80; ++k) kiv::PutCommand2(kiv::CmdWriteByte2, uint8_t(k));
    kiv::PutCommand1(kiv::CmdWaitPulse);  // 2 x 100 us between two bytes: over the 150 us window
    kiv::PutCommand1(kiv::CmdWaitPulse);
    for (int k = 0x80; k < 0x100; ++k) kiv::PutCommand2(kiv::CmdWriteByte2, uint8_t(k));
    kiv::PutCommand1(kiv::CmdWait10ms);
    kiv::PutCommand1(kiv::CmdWait10ms);
    kiv::WideBusForm::SetLineHigh(2);
    kiv::WideBusForm::SetLineLow(3);
    kiv::Ep3->SelectVccPin(0);
    kiv::FlushCommands();
  });
  const std::vector<uint8_t> c = flash.Contents();
  for (int k = 0; k < 0x80; ++k) EXPECT_EQ(c[size_t(0x100 + k)], k);
  for (int k = 0x80; k < 0x100; ++k) EXPECT_EQ(c[size_t(0x100 + k)], 0xFF);
  EXPECT_EQ(flash.Refusals(), std::vector<std::string>{"write cycle during the write time"});
  chip = nullptr;  // the refusal was the point
}

}  // namespace at29c040_test
