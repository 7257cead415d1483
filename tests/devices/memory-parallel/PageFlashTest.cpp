// The page-write flash forms end to end: form -> link -> simulated
// programmer -> kiv4130 design -> page-write flash model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "devices/memory-parallel/PageEeprom.h"
#include "platform/Edition.h"
#include "shell/Seltype.h"
#include "sim/chips/Eeprom28.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

class PageFlashForms : public ParallelFormTest {
 protected:
  void TearDown() override {
    if (chip) {
      EXPECT_TRUE(chip->Refusals().empty()) << ::testing::PrintToString(chip->Refusals());
    }
    ParallelFormTest::TearDown();
  }
  sim::Eeprom28 &Put(const char *part, uint8_t fill = 0xFF) {
    chip = &Insert(std::make_unique<sim::Eeprom28>(*sim::FindEeprom28Part(part)));
    chip->SetContents(std::vector<uint8_t>(chip->Contents().size(), fill));
    return *chip;
  }
  sim::Eeprom28 *chip = nullptr;
};

using MakeForm = std::function<std::unique_ptr<kiv::TPageEepromForm>()>;
template <class F>
MakeForm Make() {
  return [] { return std::make_unique<F>(); };
}

// A protected chip full of 00h: the default auto run (unprotect, erase,
// blank, program, verify) leaves the image; read back equal; a flipped cell
// is caught by verify with its buffer address.  One row per form and layout.
TEST_F(PageFlashForms, AutoProgramsReadsBackAndVerifyFindsAFlippedCell) {
  const struct {
    MakeForm make;
    int variant;
    const char *part;
    const char *readDone;
  } cases[] = {
      {Make<kiv::TP29cx>(), 1, "AT29C256", "OK!"},       // 28-pin
      {Make<kiv::TP29cx>(), 2, "AT29C257", "OK!"},       // 32 KB on the 32-pin layout
      {Make<kiv::TP29cx>(), 4, "AT29C010A", "OK!"},
      {Make<kiv::TSst29eex>(), 4, "SST29EE010", "已读完!"},
      {Make<kiv::TW29cx>(), 4, "W29C011", "已读完!"},
      {Make<kiv::TEmtc29sf00x>(), 4, "W29C011", "已读完!"},  // a 128 KB part with 128-byte pages
      // The EM29SF002 line on its assumed model: 256 KB, 128-byte pages.
      {Make<kiv::TEmtc29sf00x>(), 5, "W29C020", "已读完!"},
  };
  unsigned seed = 40;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.part);
    std::unique_ptr<kiv::TPageEepromForm> form = c.make();
    sim::Eeprom28 &flash = Put(c.part, 0x00);
    flash.SetProtected(true);
    Select(*form, c.variant);
    const uint32_t size = uint32_t(flash.Contents().size());
    const std::vector<uint8_t> image = RandomImage(size, seed++);
    ToBuffer(image);
    shell.hexWindow = true;
    shell.goodChips = 0;
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), "正常结束");
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(shell.goodChips, 1);
    EXPECT_EQ(flash.SoftwareErases(), 1);
    EXPECT_EQ(flash.Contents(), image);

    std::memset(DataBuffer, 0, size);
    ASSERT_TRUE(form->Click("ReadButton"));
    EXPECT_EQ(form->Message(), c.readDone);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

    std::vector<uint8_t> flipped = image;
    flipped[size - 5] ^= 0x10;
    flash.SetContents(flipped);
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form->Message(),
              kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", size - 5, image[size - 5], flipped[size - 5]));
    ExpectNoHazard();
    EXPECT_TRUE(flash.Refusals().empty()) << ::testing::PrintToString(flash.Refusals());
  }
}

// Device start 0x123 becomes 0x100 on a 128-byte page, a length of 0x200
// becomes 0x27f; the write covers five pages from 0x100, and the sector
// rewrite leaves the rest of the chip as it was.
// The 256 KB and 512 KB page-write flash rows sense every address line
// their part uses (A17 on socket pin 34, A18 on socket pin 5), its data
// lines and its supplies.
TEST(PageFlashRows, ContactMasksCoverTheirPartsLeads) {
  const struct {
    std::vector<kiv::ParallelRow> rows;
    int row;
    const char *part;
  } cases[] = {{kiv::TP29cx::DeviceTable(), 4, "AT29C010A"}, {kiv::TP29cx::DeviceTable(), 5, "AT29C020"},
               {kiv::TP29cx::DeviceTable(), 7, "AT29C040A"}, {kiv::TW29cx::DeviceTable(), 5, "W29C020"},
               {kiv::TW29cx::DeviceTable(), 6, "W29C040"},   {kiv::TSst29eex::DeviceTable(), 5, "SST29EE020"},
               // EM28SF001 and EM29SF002: the simulator seats the Winbond
               // parts of their size and pinout.
               {kiv::TEmtc29sf00x::DeviceTable(), 4, "W29C011"}, {kiv::TEmtc29sf00x::DeviceTable(), 5, "W29C020"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.part);
    const sim::Eeprom28Spec *spec = sim::FindEeprom28Part(c.part);
    ASSERT_NE(spec, nullptr);
    const sim::Eeprom28 chip(*spec);
    const uint64_t leads = chip.ReaddressPins() | sim::Bit(20) | sim::Bit(26) | sim::Bit(28) | sim::Bit(35) |
                           sim::Bit(36);
    const uint64_t mask = c.rows[size_t(c.row)].ContactMask();
    EXPECT_EQ(leads & ~mask, 0u) << "leads not sensed: " << std::hex << (leads & ~mask);
    EXPECT_EQ(c.rows[size_t(c.row)].Size(), spec->size);
  }
}

TEST_F(PageFlashForms, PageAlignedRangeWritesWholePagesFromTheAlignedStart) {
  kiv::TP29cx form;
  sim::Eeprom28 &flash = Put("AT29C010A", 0x5A);
  Select(form, 4);
  const std::vector<uint8_t> image = RandomImage(0x20000, 7);
  ToBuffer(image);
  Type(form, "Edit1", "123");
  Type(form, "Edit2", "123");
  Type(form, "Edit3", "200");
  EXPECT_EQ(form.Text("Edit2"), "100");
  EXPECT_EQ(form.Text("Edit3"), "27f");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(flash.PageWrites(), 5);
  ExpectOnlyRangeWritten(flash.Contents(), image, 0x100, 0x380, 0x5A);
}

// Protect; a plain page write is refused and the read-back shows it; unprotect
// and the chip is whole.  The JEDEC-prefixed write of TEmtc29sf00x writes
// through the protection and leaves it on.
TEST_F(PageFlashForms, SoftwareDataProtection) {
  kiv::TP29cx form;
  sim::Eeprom28 &flash = Put("AT29C010A");
  const std::vector<uint8_t> before = RandomImage(0x20000, 8);
  flash.SetContents(before);
  Select(form, 4);
  ASSERT_TRUE(form.Click("Protect"));
  EXPECT_EQ(form.Message(), "已加保护!");
  EXPECT_TRUE(flash.Protected());
  EXPECT_EQ(flash.Contents(), before);  // page 0 written back whole

  const std::vector<uint8_t> image = RandomImage(0x20000, 9);
  ToBuffer(image);
  Type(form, "Edit3", "ff");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0, image[0], before[0]));
  EXPECT_EQ(flash.Refusals(), std::vector<std::string>{"write while software data protection is on"});
  EXPECT_EQ(flash.Contents(), before);

  ASSERT_TRUE(form.Click("Unprotect"));
  EXPECT_EQ(form.Message(), "已解除保护!");
  EXPECT_FALSE(flash.Protected());
  EXPECT_EQ(flash.Contents(), before);
  chip = nullptr;  // the refusal was the point

  kiv::TEmtc29sf00x emtc;
  sim::Eeprom28 &w29 = Put("W29C011");
  w29.SetProtected(true);
  Select(emtc, 4);
  Type(emtc, "Edit3", "ff");
  ASSERT_TRUE(emtc.Click("Write"));
  EXPECT_EQ(emtc.Message(), "OK!");
  EXPECT_TRUE(w29.Protected());
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x100, w29.Contents().begin()));
}

// The blank check names the first byte that is not FFh; the erase clears it.
TEST_F(PageFlashForms, BlankCheckAndEraseMessages) {
  kiv::TSst29eex form;
  sim::Eeprom28 &flash = Put("SST29EE010");
  std::vector<uint8_t> c = flash.Contents();
  c[0x1234] = 0x7E;
  flash.SetContents(c);
  Select(form, 4);
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "001234:出错! 器件不空=7e");
  EXPECT_EQ(ErrorFlag, 1);
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "OK");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "空器件");
  EXPECT_EQ(ErrorFlag, 0);
}

// TP29c256: the 12 V chip erase leaves VPP off and no VPP pin selected;
// blank, then the default auto run (erase, blank, write, verify).
TEST_F(PageFlashForms, At29c256HighVoltageEraseAndAuto) {
  kiv::TP29c256 form;
  EXPECT_EQ(form.GetControl("Label4").caption, "这个型号要用800M以上的电脑");
  sim::Eeprom28 &flash = Put("AT29C256", 0x42);
  Select(form, 1);
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "ok");
  EXPECT_EQ(flash.ChipClears(), 1);
  EXPECT_EQ(flash.Contents(), std::vector<uint8_t>(0x8000, 0xFF));
  const std::vector<uint8_t> image = RandomImage(0x8000, 50);
  ToBuffer(image);
  flash.SetContents(std::vector<uint8_t>(0x8000, 0x00));
  shell.hexWindow = true;
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(flash.Contents(), image);
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "已读完!");
}

// TP29c256: the blank check reads on to the block whose start reaches the
// length (a length of 3FFh checks the blocks at 0 and 400h); the placeholder
// row tests the 28-pin footprint too, so an empty socket fails its read.
TEST_F(PageFlashForms, At29c256BlankExtentAndPlaceholderContact) {
  kiv::TP29c256 form;
  sim::Eeprom28 &flash = Put("AT29C256");
  std::vector<uint8_t> c = flash.Contents();
  c[0x400] = 0x00;
  flash.SetContents(c);
  Select(form, 1);
  Type(form, "Edit3", "3ff");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "000400:出错! 器件不空=00");
  EXPECT_EQ(ErrorFlag, 1);

  sim->RemoveChip();
  chip = nullptr;
  ui.checkPinContact = true;
  Select(form, 0);
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_NE(form.Message(), "已读完!");
}

// TX28cx1: read, write with a read-back of every page, verify and the byte
// sum on an X28C010; Erase stays disabled.  A page that does not read back
// ends the write with "写出错!" at the page's first bad byte.
TEST_F(PageFlashForms, X28cForm) {
  kiv::TX28cx1 form;
  sim::Eeprom28 &eeprom = Put("X28C010", 0x00);
  Select(form, 4);
  EXPECT_FALSE(form.GetControl("Erase").enabled);
  const std::vector<uint8_t> image = RandomImage(0x20000, 51);
  ToBuffer(image);
  Type(form, "Edit3", "fff");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "正确完成了写操作!");
  EXPECT_EQ(eeprom.PageWrites(), 16);
  ExpectOnlyRangeWritten(eeprom.Contents(), image, 0, 0x1000, 0x00);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "数据正确");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), kiv::Format("%06x: 器件不空!", 0));
  uint32_t sum = 0;
  for (uint32_t a = 0; a < 0x1000; ++a) sum += image[a];
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), kiv::Format("字节累加后的和 = %08x", sum));
  EXPECT_FALSE(form.GetControl("Erase").enabled);

  // The chip takes no write (data protection on): the first page's read-back
  // differs, the write stops there, the supplies off.
  eeprom.SetProtected(true);
  ToBuffer(RandomImage(0x20000, 52));
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "写出错!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectOnlyRangeWritten(eeprom.Contents(), image, 0, 0x1000, 0x00);
  EXPECT_EQ(eeprom.Refusals(), std::vector<std::string>{"write while software data protection is on"});
  chip = nullptr;  // its refusal is this case's point
}

// The English edition: the forms' own texts.
TEST_F(PageFlashForms, EnglishEditionTexts) {
  {
    kiv::TP29cx chinese;
    EXPECT_FALSE(chinese.HasControl("MFG"));
  }
  kiv::SetEdition(kiv::Edition::English);
  {
    kiv::TP29cx form;
    EXPECT_EQ(form.GetControl("MFG").caption, "Rred MFG");
    EXPECT_EQ(form.GetControl("CancelBtn").caption, "Exit");
    // The ID (12.5 V on A9) on the AT29C256 row, whose data sheet gives
    // that mode, and not offered on the AT29C257 row, whose part takes no
    // high voltage there.
    Put("AT29C256");
    Select(form, 1);
    EXPECT_TRUE(form.GetControl("MFG").visible);
    Put("AT29C257");
    Select(form, 2);
    EXPECT_FALSE(form.GetControl("MFG").visible);
  }
  {
    kiv::TEmtc29sf00x form;
    EXPECT_EQ(form.GetControl("Speed").items.back(), "Sllower");
    sim::Eeprom28 &flash = Put("W29C011", 0x00);
    Select(form, 4);
    ASSERT_TRUE(form.Click("Blank"));
    EXPECT_EQ(form.Message(), "Not a blank chip");
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(form.Message(), "OK!");
    std::memset(DataBuffer, 0x00, 0x20000);
    DataBuffer[0x10] = 0x01;
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(form.Message(), "000010:Error! (file=01,chip=00)");
    (void)flash;
  }
  {
    kiv::TW29cx form;
    EXPECT_EQ(form.GetControl("MFG").caption, "Read MFG");
    EXPECT_EQ(form.GetControl("CancelBtn").caption, "Exit");
    sim::Eeprom28 &w29 = Put("W29C020");
    Select(form, 5);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(form.Message(), "已读完!");
    // The write reads back as the Chinese edition's: a page the chip did not
    // take (its protection on) fails the write.
    w29.SetProtected(true);
    ToBuffer(RandomImage(0x40000, 53));
    Type(form, "Edit3", "3ff");
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(form.Message(), "Error!!!");
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(w29.Refusals(), std::vector<std::string>{"write while software data protection is on"});
    chip = nullptr;
  }
  {
    // The W29C form's "读厂家" (12 V on A9) on the W29C040, whose data sheet
    // gives that mode, and not offered on the W29C011 row, whose gives none.
    kiv::TW29cx form;
    Put("W29C040");
    Select(form, 6);
    EXPECT_TRUE(form.GetControl("MFG").visible);
    kiv::Selection.CategoryIndex = 1;  // an EEPROM line
    ASSERT_TRUE(form.Click("MFG"));
    kiv::Selection.CategoryIndex = 2;
    EXPECT_EQ(form.Text("Edit4"), "da,46");
    EXPECT_EQ(ErrorFlag, 0);
    Put("W29C011");
    Select(form, 4);
    EXPECT_FALSE(form.GetControl("MFG").visible);
  }
  {
    // The AT29C256 form's "ID": 12 V on A9 reads the chip's codes; with A9
    // back to a logic level the array reads again, unchanged.
    kiv::TP29c256 form;
    EXPECT_EQ(form.GetControl("MFG").caption, "ID");
    sim::Eeprom28 &flash = Put("AT29C256", 0x42);
    Select(form, 1);
    kiv::Selection.CategoryIndex = 1;  // an EEPROM line
    ASSERT_TRUE(form.Click("MFG"));
    kiv::Selection.CategoryIndex = 2;
    EXPECT_EQ(form.Text("Edit4"), "1f,dc");
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 0x8000, [](uint8_t b) { return b == 0x42; }));
    EXPECT_EQ(flash.Contents(), std::vector<uint8_t>(0x8000, 0x42));
  }
  {
    // The SST29EE form's "Read MFG": the software product identification.
    // The chip leaves it again (the array reads after it), protected or not;
    // a part that takes no such command (here a protected W29C011 of the
    // model, which refuses it as a write) reads its erased array, FF, and
    // the read fails instead of showing that as the chip's codes.
    kiv::TSst29eex form;
    EXPECT_EQ(form.GetControl("MFG").caption, "Read MFG");
    for (const bool prot : {false, true}) {
      SCOPED_TRACE(prot);
      sim::Eeprom28 &flash = Put("SST29EE512", 0x42);
      flash.SetProtected(prot);
      Select(form, 3);
      ASSERT_TRUE(form.Click("MFG"));
      EXPECT_EQ(ErrorFlag, 0);
      EXPECT_EQ(form.Text("Edit4"), "bf,5d");
      EXPECT_FALSE(flash.Identifying());
      EXPECT_EQ(flash.Protected(), prot);
      ASSERT_TRUE(form.Click("ReadButton"));
      EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 0x10000, [](uint8_t b) { return b == 0x42; }));
      EXPECT_EQ(flash.Contents(), std::vector<uint8_t>(0x10000, 0x42));
    }
    sim::Eeprom28 &other = Put("W29C011");
    other.SetProtected(true);
    Select(form, 4);
    ASSERT_TRUE(form.Click("MFG"));
    EXPECT_EQ(form.Message(), "No maker code read!");
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form.Text("Edit4"), "ff,ff");
    EXPECT_EQ(other.Contents(), std::vector<uint8_t>(0x20000, 0xFF));
    EXPECT_EQ(other.Refusals(), std::vector<std::string>{"write while software data protection is on"});
    chip = nullptr;  // its refusals are this case's point
  }
  kiv::SetEdition(kiv::Edition::Chinese);
}

}  // namespace
