// The later JEDEC flash family members end to end: the MX29F, SST29XF and
// AT49F forms -> link -> simulated programmer -> kiv4130 design -> JEDEC
// flash chip model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "devices/memory-parallel/JedecFlash.h"
#include "platform/Edition.h"
#include "shell/FormRegistry.h"
#include "shell/Seltype.h"
#include "sim/chips/JedecFlash.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

class JedecMembers : public ParallelFormTest {
 protected:
  sim::JedecFlash &Put(const char *part, const std::vector<uint8_t> &contents) {
    auto &chip = Insert(std::make_unique<sim::JedecFlash>(*sim::FindJedecFlashPart(part)));
    chip.SetContents(contents);
    return chip;
  }
};

struct MemberCase {
  std::function<std::unique_ptr<kiv::TJedecFlashForm>()> make;
  int variant;
  const char *params;
  const char *part;
  int vccMv;  // the supply the form sets up
};

// Old contents -> auto (erase, blank check, program, verify) -> the chip
// holds the range; a read gives it back; a flipped cell is caught by verify.
TEST_F(JedecMembers, AutoErasesProgramsAndVerifiesThenReadsBack) {
  const MemberCase cases[] = {
      {[] { return std::make_unique<kiv::Tsst29xf1>(); }, 9, "", "SST39VF040", 3300},
      {[] { return std::make_unique<kiv::TMx29fxxx1>(); }, 3, "", "MX29F040", 5000},
      // The boot-sector MX29F001/002 rows (the boot sector at either end).
      {[] { return std::make_unique<kiv::TMx29fxxx1>(); }, 1, "", "MX29F001T", 5000},
      {[] { return std::make_unique<kiv::TMx29fxxx1>(); }, 2, "", "MX29F002B", 5000},
      {[] { return std::make_unique<kiv::Tsst29xf1>(); }, 5, "", "SST39SF040", 5000},
      {[] { return std::make_unique<kiv::Tsst29xf1>(); }, 3, "", "SST39SF010A", 5000},
      {[] { return std::make_unique<kiv::Tsst29xf1>(); }, 4, "", "SST39SF020A", 5000},
      // The 64 KB rows: the 5 V small-sector part (128-byte sectors) and the
      // 3 V multi-purpose part.
      {[] { return std::make_unique<kiv::Tsst29xf1>(); }, 2, "", "SST29SF512", 5000},
      {[] { return std::make_unique<kiv::Tsst29xf1>(); }, 6, "", "SST39VF512", 3300},
      {[] { return std::make_unique<kiv::TAt49fx>(); }, 3, "vcc=5000", "AT49F040", 5000},
      {[] { return std::make_unique<kiv::TAt49fx>(); }, 1, "", "AT49F010", 5000},
      // The form's second row on Winbond's W49F020 (#RESET on pin 1, 50 us a
      // byte, the form's own 50 us wait).
      {[] { return std::make_unique<kiv::TAt49fx>(); }, 2, "era=1", "W49F020", 5000},
      // The V29C51004 form on the Mosel Vitelic part, which writes a byte in
      // up to 35 us: the form's wait after each byte covers it (a 10 us
      // wait lost every byte after the first).
      {[] { return std::make_unique<kiv::Tv29c51004x>(); }, 5, "vcc=5000", "V29C51004T", 5000},
      {[] { return std::make_unique<kiv::Tv29c51004x>(); }, 5, "vcc=5000", "V29C51004B", 5000},
  };
  unsigned seed = 40;
  for (const MemberCase &c : cases) {
    SCOPED_TRACE(c.part);
    auto form = c.make();
    const uint32_t size = sim::FindJedecFlashPart(c.part)->size;
    ep3.SetVcc(c.vccMv);  // the idle socket's pin drivers at the chip's level
    sim::JedecFlash &chip = Put(c.part, RandomImage(size, seed++));
    Select(*form, c.variant, c.params);
    EXPECT_EQ(sim->Socket().vccMv, c.vccMv);
    form->SetChecked("CheckBox1", true);
    form->SetChecked("CheckBox2", true);
    Type(*form, "Edit3", "2fff");
    const std::vector<uint8_t> image = RandomImage(0x3000, seed++);
    ToBuffer(image);
    shell.goodChips = 0;
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), "正常结束");
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(shell.goodChips, 1);
    const std::vector<uint8_t> contents = chip.Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), contents.begin()));
    EXPECT_TRUE(std::all_of(contents.begin() + 0x3000, contents.end(), [](uint8_t b) { return b == 0xFF; }));

    std::memset(DataBuffer, 0, 0x3000);
    ASSERT_TRUE(form->Click("ReadButton"));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

    std::vector<uint8_t> flipped = contents;
    flipped[0x2abc] ^= 0x20;
    chip.SetContents(flipped);
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form->Message().rfind(kiv::Format("%06x:出错!", 0x2abc), 0), 0u) << form->Message();
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// MX29F: the auto run's unprotect box runs the 12 V unprotect (A9 and OE at
// 12 V, A6 high, a 10 ms WE pulse), which clears the chip's sector
// protection; with the erase and blank boxes as set up (unticked) the run
// only programs and verifies.
TEST_F(JedecMembers, MxUnprotectClearsTheChipsProtectionAndAutoProgramsOnly) {
  kiv::TMx29fxxx1 form;
  sim::JedecFlash &chip = Put("MX29F040", std::vector<uint8_t>(512 * 1024, 0xFF));
  for (int s = 0; s < chip.SectorCount(); ++s) chip.SetSectorProtected(s, true);
  Select(form, 3);
  EXPECT_FALSE(form.Checked("CheckBox1"));
  EXPECT_FALSE(form.Checked("CheckBox2"));
  form.SetChecked("CheckBox5", true);
  Type(form, "Edit3", "fff");
  const std::vector<uint8_t> image = RandomImage(0x1000, 3);
  ToBuffer(image);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  for (int s = 0; s < chip.SectorCount(); ++s) EXPECT_FALSE(chip.SectorProtected(s)) << s;
  EXPECT_EQ(chip.EraseCount(), 0);
  const std::vector<uint8_t> contents = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), contents.begin()));
}

// A protected sector refuses the program: the write's read-back of its
// first block stops the run with the compare failure, before Verify.
TEST_F(JedecMembers, ProtectedSectorStopsTheWriteAtItsReadBack) {
  kiv::TMx29fxxx1 form;
  sim::JedecFlash &chip = Put("MX29F040", std::vector<uint8_t>(512 * 1024, 0xFF));
  chip.SetSectorProtected(0, true);
  Select(form, 3);
  Type(form, "Edit3", "3ff");
  std::vector<uint8_t> image = RandomImage(0x400, 4);
  image[0] = 0x12;
  ToBuffer(image);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "000000:出错! (文件=12,器件=ff)");
  EXPECT_EQ(shell.goodChips, 0);
  // The English edition's write reports it in its own words, as its verify.
  kiv::SetEdition(kiv::Edition::English);
  kiv::TMx29fxxx1 english;
  Select(english, 3);
  Type(english, "Edit3", "3ff");
  ASSERT_TRUE(english.Click("Write"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(english.Message(), "Error!!!");
  kiv::SetEdition(kiv::Edition::Chinese);
}

// SST29XF: the speed choice sets the wait after each byte (3, 5 or 7 NOPs);
// each of them covers the SST39SF040's 20 us byte program.
TEST_F(JedecMembers, SstSpeedChoicesAllProgram) {
  kiv::Tsst29xf1 form;
  sim::JedecFlash &chip = Put("SST39SF040", std::vector<uint8_t>(512 * 1024, 0xFF));
  Select(form, 5);
  EXPECT_EQ(form.ItemIndex("RadioGroup1"), 1);
  const std::vector<uint8_t> image = RandomImage(0x1800, 8);
  ToBuffer(image);
  for (int speed = 0; speed < 3; ++speed) {
    SCOPED_TRACE(speed);
    chip.SetContents(std::vector<uint8_t>(512 * 1024, 0xFF));
    form.SetItemIndex("RadioGroup1", speed);
    Type(form, "Edit2", kiv::Format("%x", speed * 0x800));
    Type(form, "Edit1", kiv::Format("%x", speed * 0x800));
    Type(form, "Edit3", "7ff");
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(form.Message(), "OK!");
    ExpectOnlyRangeWritten(chip.Contents(), [&] {
      std::vector<uint8_t> v(512 * 1024, 0xFF);
      std::copy(image.begin(), image.end(), v.begin());
      return v;
    }(), speed * 0x800, speed * 0x800 + 0x800, 0xFF);
  }
}

// AT49F: "era=" gives the erase its seconds (10 when absent); "vcc=" below
// 1800 mV gives 5000 mV.
TEST_F(JedecMembers, At49fEraseTimeAndSupplyFromTheDeviceLine) {
  const struct {
    const char *params;
    int vccMv;
  } cases[] = {{"era=12 vcc=1500", 5000}, {"", 5000}, {"vcc=4800", 4800}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.params);
    kiv::TAt49fx form;
    sim::JedecFlash &chip = Put("AT49F040", RandomImage(512 * 1024, 2));
    Select(form, 3, c.params);
    EXPECT_EQ(sim->Socket().vccMv, c.vccMv);
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(form.Message(), "OK");
    EXPECT_EQ(chip.EraseCount(), 1);
    EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(512 * 1024, 0xFF));
    sim->RemoveChip();
  }
}

}  // namespace

namespace {

// Each member's own texts at the end of a read, a passing blank check and a
// passing verify.
TEST_F(JedecMembers, ReadBlankAndVerifyEndWithTheMembersTexts) {
  const struct {
    std::function<std::unique_ptr<kiv::TJedecFlashForm>()> make;
    int variant;
    const char *part;
    const char *read, *blank, *verify;
  } cases[] = {
      {[] { return std::make_unique<kiv::TMx29fxxx1>(); }, 1, "MX29F001T", "OK!", "OK!", "正确"},
      {[] { return std::make_unique<kiv::Tv29c51004x>(); }, 5, "V29C51004T", "已读完!", "空器件", "数据正确"},
      {[] { return std::make_unique<kiv::Tsst29xf1>(); }, 3, "SST39SF010A", "OK", "空器件", "数据正确"},
      {[] { return std::make_unique<kiv::TAt49fx>(); }, 1, "AT49F010", "已读完!", "空器件", "数据正确"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.part);
    auto form = c.make();
    Put(c.part, std::vector<uint8_t>(128 * 1024, 0xFF));
    Select(*form, c.variant, "vcc=5000");
    Type(*form, "Edit3", "3ff");
    ASSERT_TRUE(form->Click("ReadButton"));
    EXPECT_EQ(form->Message(), c.read);
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(form->Message(), c.blank);
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), c.verify);
    EXPECT_EQ(ErrorFlag, 0);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// V29C51004: the boot block unprotect (high voltage on A9, OE# and CE#, a
// WE# pulse) and protect (A9 and OE#, CE# and WE# low) as the maker's
// algorithm has them, on the part, with nothing outside its ratings; the
// auto run unprotects first and protects a good chip last.
TEST_F(JedecMembers, V29c51004UnprotectsAndProtectsItsBootBlock) {
  kiv::Tv29c51004x form;
  sim::JedecFlash &chip = Put("V29C51004T", std::vector<uint8_t>(512 * 1024, 0xFF));
  chip.SetBootProtected(true);
  Select(form, 5, "vcc=5000");
  ASSERT_TRUE(form.Click("UnProtectChip"));
  EXPECT_EQ(form.Message(), "End");
  EXPECT_FALSE(chip.BootProtected());
  ASSERT_TRUE(form.Click("Protect"));
  EXPECT_EQ(form.Message(), "End");
  EXPECT_TRUE(chip.BootProtected());
  ExpectNoHazard();

  // A protected boot block (the top 16 KB) refuses the write: the read-back
  // fails the run.  With the unprotect box ticked it is written, and the
  // protect box locks it again.
  Type(form, "Edit2", "7c000");
  Type(form, "Edit1", "0");
  Type(form, "Edit3", "fff");
  const std::vector<uint8_t> image = RandomImage(0x1000, 12);
  ToBuffer(image);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  form.SetChecked("CheckBox5", true);
  form.SetChecked("CheckBox6", true);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_TRUE(chip.BootProtected());
  const std::vector<uint8_t> contents = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), contents.begin() + 0x7c000));
  ExpectNoHazard();
}

// AT49F ID: the signature probe's three codes on the message line (maker,
// device, and the byte read with A1 high).
TEST_F(JedecMembers, At49fIdShowsTheProbeCodes) {
  kiv::TAt49fx form;
  Put("AT49F040", RandomImage(512 * 1024, 3));
  Select(form, 3);
  kiv::Selection.CategoryIndex = 1;
  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(form.Message(), "1f,13,00");
}

// The English V29C51004 ID: the probe's codes in the box and on the message
// line (the read's "已读完!" no longer stands); with no codes read (00,00,
// or an empty socket: the idle bus) it fails with ErrorFlag instead of
// showing them as the chip's.
TEST_F(JedecMembers, V29c51004EnglishIdShowsTheCodesOrFails) {
  kiv::SetEdition(kiv::Edition::English);
  kiv::Tv29c51004x form;
  Put("V29C51004T", RandomImage(512 * 1024, 4));
  Select(form, 5, "vcc=5000");
  kiv::Selection.CategoryIndex = 1;
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "已读完!");
  // Codes read are shown on the line too; none read (00 or FF) fail.
  ASSERT_TRUE(form.Click("MFG"));
  const std::string codes = form.Text("Edit4");
  const bool none = codes.rfind("00,", 0) == 0 || codes.rfind("ff,", 0) == 0;
  EXPECT_EQ(kiv::ErrorFlag, none ? 1 : 0) << codes;
  EXPECT_EQ(form.Message(), none ? "No maker code read!" : codes);
  sim->RemoveChip();
  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "No maker code read!");
}

// The SST29XF form's ID button, in the English edition only: the codes of
// the AM29F form's probe in the box and on the message line.
TEST_F(JedecMembers, Sst29xfHasTheAm29fIdButtonInEnglish) {
  kiv::Selection.CategoryIndex = 1;
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    kiv::Tsst29xf1 form;
    ASSERT_EQ(form.HasControl("MFG"), e == kiv::Edition::English);
    if (e == kiv::Edition::Chinese) continue;
    Put("SST39SF010A", RandomImage(128 * 1024, 6));
    Select(form, 3);
    ASSERT_TRUE(form.Click("MFG"));
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(form.Text("Edit4").rfind("bf,b5", 0), 0u) << form.Text("Edit4");
    EXPECT_EQ(form.Message(), form.Text("Edit4"));
    ExpectNoHazard();
  }
  kiv::SetEdition(kiv::Edition::Chinese);
  kiv::Selection.CategoryIndex = 2;
}

// An ID read refused for an empty socket (contact check on) empties the ID
// box: the previous chip's codes stayed there, as if this socket had given
// them.
TEST_F(JedecMembers, IdBoxEmptiedWhenTheReadIsRefused) {
  // The V29C51004 form has its ID button in the English edition.
  const struct {
    MemberCase c;
    kiv::Edition edition;
  } cases[] = {
      {{[] { return std::make_unique<kiv::TP29fxxx>(); }, 8, "", "Am29F002BT", 5000}, kiv::Edition::Chinese},
      {{[] { return std::make_unique<kiv::Tv29c51004x>(); }, 5, "vcc=5000", "V29C51004T", 5000},
       kiv::Edition::English},
  };
  kiv::Selection.CategoryIndex = 1;
  for (const auto &[c, edition] : cases) {
    SCOPED_TRACE(c.part);
    kiv::SetEdition(edition);
    auto form = c.make();
    Put(c.part, RandomImage(sim::FindJedecFlashPart(c.part)->size, 4));
    Select(*form, c.variant, c.params);
    ASSERT_TRUE(form->Click("MFG"));
    ASSERT_NE(form->Text("Edit4"), "");
    sim->RemoveChip();
    ui.checkPinContact = true;
    ASSERT_TRUE(form->Click("MFG"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form->Text("Edit4"), "");
    ui.checkPinContact = false;
  }
  kiv::SetEdition(kiv::Edition::Chinese);
  kiv::Selection.CategoryIndex = 2;
}

// Each JEDEC flash row senses every lead of the parts its lines put on it
// (the model's pins: A17 on chip pin 30, A18 or RESET# on chip pin 1, as
// the part has them), and no pin the part leaves unconnected.
TEST(JedecRows, ContactMasksCoverTheirPartsLeads) {
  const struct {
    const kiv::TSectorFlashTable &table;
    int row;
    const char *part;
  } cases[] = {
      {kiv::P29fxxxTable(), 3, "M29F010B"},     {kiv::P29fxxxTable(), 5, "M29F040B"},
      {kiv::P29fxxxTable(), 6, "Am29F001BT"},   {kiv::P29fxxxTable(), 7, "Am29F001BB"},
      {kiv::P29fxxxTable(), 8, "Am29F002BT"},   {kiv::P29fxxxTable(), 9, "Am29F002BB"},
      {kiv::Amd29f040Table(), 10, "Am29F004BT"}, {kiv::Amd29f040Table(), 11, "Am29F004BB"},
      {kiv::Mx29fTable(), 1, "MX29F001T"},      {kiv::Mx29fTable(), 2, "MX29F002T"},
      {kiv::Mx29fTable(), 2, "MX29F002B"},      {kiv::Mx29fTable(), 3, "MX29F040"},
      {kiv::V29c51004Table(), 5, "V29C51004T"}, {kiv::Sst29xfTable(), 5, "SST39SF040"},
      {kiv::Sst29xfTable(), 9, "SST39VF040"},   {kiv::At49fTable(), 1, "AT49F010"},
      {kiv::At49fTable(), 2, "W49F020"},        {kiv::At49fTable(), 3, "AT49F040"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.part);
    const sim::JedecFlashSpec *spec = sim::FindJedecFlashPart(c.part);
    ASSERT_NE(spec, nullptr);
    const uint64_t leads = sim::JedecFlash(*spec).OccupiedPins();
    const uint64_t mask = c.table[size_t(c.row)].ContactMask();
    EXPECT_EQ(leads & ~mask, 0u) << "leads not sensed: " << std::hex << (leads & ~mask);
    EXPECT_EQ(mask & ~leads, 0u) << "unconnected pins sensed: " << std::hex << (mask & ~leads);
  }
}

// The later members' line checks take the rows that name a part and that
// the contact check can test: the V29C51004 form's placeholder row 1
// ("No256", no mask) ran on an empty socket; the rows of its lines pass.
TEST(JedecMembersLineCheck, RowsWithoutAMaskAreRefused) {
  kiv::RegisterJedecFlashForms();
  const kiv::FormLineCheck *v29c = kiv::FormRegistry::Instance().LineCheck("Tv29c51004x");
  ASSERT_NE(v29c, nullptr);
  ASSERT_TRUE(v29c->validRow);
  EXPECT_FALSE(v29c->validRow(1));
  for (int v : {2, 3, 4, 5}) EXPECT_TRUE(v29c->validRow(v)) << v;
  EXPECT_FALSE(v29c->validRow(6));
}

}  // namespace
