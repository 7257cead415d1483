// The 29F640 form's byte-wide rows end to end, each with its shipped device
// line: the 8-Mbit x8/x16 parts in byte mode on "mbm29f008tsop48" (row 11)
// and "mbm29f080sop44" (row 5), the byte-wide MBM29F080A on
// "MBM29f080tsop40" (row 8) and on "mbm29f008tsop40" (row 10).
#include <algorithm>

#include "devices/memory-parallel/P29f640.h"
#include "sim/chips/AmdFlash.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"

namespace p29f640_rows_test {

struct Row {
  const char *part;
  const char *design;
  const sim::AmdPinout &(*pinout)();
  const char *line;  // as shipped, but sized to 128 KB ("mem=1")
  const char *signature;
};

const Row kRows[] = {
    {"MBM29F800TA", "mbm29f008tsop48", sim::Am29Tsop48Pinout,
     "P29F640 11 #04 D6 00 00 mem=1 dly=190 vcc=5000", "MFG ID=04,d6"},
    {"MBM29F800BA", "mbm29f080sop44", sim::Am29Sop44Pinout,
     "P29F640 5 #04 58 00 00 mem=1 dly=190 prt=2 msk=7 vcc=5000", "MFG ID=04,58"},
    {"MBM29F800TA", "mbm29f080sop44", sim::Am29Sop44Pinout,
     "P29F640 5 #04 D6 00 00 mem=1 dly=190 prt=2 msk=7 vcc=5000", "MFG ID=04,d6"},
    {"MBM29F080A", "MBM29f080tsop40", sim::Am29F016Tsop40Pinout,
     "P29F640 8 #04 D5 00 00 mem=1 dly=160 prt=2 msk=7 vcc=5000", "MFG ID=04,d5"},
    // Row 10: the TSOP40 adapter on the supply code 101.
    {"MBM29F080A", "mbm29f008tsop40", sim::Am29F016Tsop40Pinout,
     "P29F640 10 #04 D5 00 00 mem=1 dly=160 prt=2 msk=7 vcc=5000", "MFG ID=04,d5"},
};

class P29RowsTest : public WideBusTest {
 protected:
  sim::AmdFlash &InsertRow(const Row &r) {
    return Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart(r.part), Adapter(r.design), r.pinout()));
  }
  kiv::TP29f640x form;
};

// Random image -> auto (erase, blank check, program, verify) -> read back
// equal; a flipped buffer byte is named by the verify; the signature reads
// as the line gives it.
TEST_F(P29RowsTest, EachByteWideRowProgramsReadsAndVerifies) {
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.line);
    sim::AmdFlash &chip = InsertRow(r);
    chip.SetContents(RandomImage(0x100000, 4));
    Select(form, r.line);
    Type(form, "Edit3", "7fff");  // 32 KB: four blocks, two or more sectors
    const std::vector<uint8_t> image = RandomImage(0x8000, 12);
    std::copy(image.begin(), image.end(), kiv::DataBuffer);

    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Message(), "正常结束");
    EXPECT_EQ(kiv::ErrorFlag, 0);
    // The chip holds the image byte for byte, not just as the design reads it back.
    const std::vector<uint8_t> held = chip.Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), held.begin()));

    std::fill(kiv::DataBuffer, kiv::DataBuffer + 0x8000, 0);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(form.Message(), "OK!");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), kiv::DataBuffer));

    kiv::DataBuffer[0x5BCD] ^= 0x01;
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(form.Message(),
              kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x5BCD, kiv::DataBuffer[0x5BCD], image[0x5BCD]));
    EXPECT_EQ(kiv::ErrorFlag, 1);

    ASSERT_TRUE(form.Click("MFG"));
    EXPECT_EQ(form.Message(), r.signature);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// The row's "prt=" method protects what the range covers: an erase without
// the temporary unprotect then fails, the unprotect lets it through.  (Row
// 11 has no VID pin and so no method.)
TEST_F(P29RowsTest, EachByteWideRowProtectsByItsMethod) {
  for (const Row &r : kRows) {
    if (r.line == kRows[0].line) continue;
    SCOPED_TRACE(r.line);
    sim::AmdFlash &chip = InsertRow(r);
    Select(form, r.line);
    form.SetChecked("CheckBox5", false);
    // One 64 KB sector alone: the protect cycles reach the sector they name.
    Type(form, "Edit2", "20000");
    Type(form, "Edit3", "30000");
    ASSERT_TRUE(form.Click("Protect"));
    EXPECT_EQ(chip.ProtectedCount(), 1);
    EXPECT_TRUE(chip.SectorProtected(chip.SectorOf(0x20000)));
    Type(form, "Edit2", "0");
    Type(form, "Edit3", "fffff");  // the whole part
    ASSERT_TRUE(form.Click("Protect"));
    EXPECT_EQ(form.Message(), "OK");
    EXPECT_EQ(chip.ProtectedCount(), chip.SectorCount());
    chip.SetContents(std::vector<uint8_t>(0x100000, 0x00));
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(form.Message(), "擦除失败!");
    EXPECT_EQ(kiv::ErrorFlag, 1);

    ASSERT_TRUE(form.Click("UnProtect"));
    EXPECT_EQ(form.Message(), "OK");
    EXPECT_EQ(chip.ProtectedCount(), 0);
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(form.Message(), "OK");
    const std::vector<uint8_t> got = chip.Contents();
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t b) { return b == 0xFF; }));
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

}  // namespace p29f640_rows_test

namespace p29f640_rows_test {

// The TSOP48 byte-mode design with the contact test on and the shipped
// line: its mask sees every lead the adapter joins, and a bent A9 lead
// stops the operation with its pin shown, the part untouched.
TEST_F(P29RowsTest, TheByteModeTsop48SensesItsLeads) {
  ui.checkPinContact = true;
  sim::AmdFlash &chip = InsertRow(kRows[0]);
  Select(form, "P29F640 11 #04 D6 00 00 mem=4 dly=190 vcc=5000");
  chip.SetContents(std::vector<uint8_t>(0x100000, 0x00));
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_TRUE(ui.shownBadPins.empty());
  std::vector<uint8_t> got = chip.Contents();
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t b) { return b == 0xFF; }));

  chip.SetContents(std::vector<uint8_t>(0x100000, 0x00));
  sim->SetBadContact(sim::Bit(12));  // A9
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_EQ(ui.shownBadPins.size(), 1u);
  EXPECT_EQ(ui.shownBadPins[0], std::vector<int>{12});
  got = chip.Contents();
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t b) { return b == 0x00; }));
}

// Each row at its shipped size senses every lead its part has and no NC
// lead: a seated part reads with no pin named, a lead without contact is
// named and fails the read, an empty socket fails.  The two SOP44 designs
// had no mask (an empty socket read "OK!"); the TSOP rows' masks left out
// data, address, RESET# and VSS leads, and sensed NC ones.  The x16 SO row
// at 512 KB too: its mask sensed lead 2, NC on the 4-Mbit parts.
TEST_F(P29RowsTest, EachRowSensesTheLeadsItsPartHasAtItsShippedSize) {
  struct Case {
    const char *part;
    const char *design;
    const sim::AmdPinout &(*pinout)();
    const char *line;
    int lead;  // a socket pin the check must name
  };
  const Case cases[] = {
      {"MBM29F800TA", "mbm29f080sop44", sim::Am29Sop44Pinout,
       "P29F640 5 #04 D6 00 00 mem=4 dly=190 prt=2 msk=7 vcc=5000", 27},
      {"Am29LV160DT", "Am29lv160sop44", sim::Am29Sop44Pinout16M,
       "P29F640 6 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=1 msk=7 vcc=3300", 39},
      {"Am29LV160DT", "Am29lv160sop44", sim::Am29Sop44Pinout16M,
       "P29F640 6 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=1 msk=7 vcc=3300", 47},  // RESET# (lead 1)
      {"MBM29F800TA", "sop44p29", sim::Am29Sop44Pinout,
       "P29F640 4 #04 00 D6 22 mem=4 dly=190 cm3=3 prt=2 msk=7 vcc=5000", 3},  // A17
      {"Am29LV160DT", "tsop48p29", sim::Am29Tsop48Pinout,
       "P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=3 msk=1 vcc=3300", 31},  // DQ1
      {"S29GL064N", "tsop48p29", sim::Am29Tsop48Pinout, "P29F640 2 #01 00 7E 22 mem=7 dly=640 cm3=3 vcc=3300",
       46},  // VSS
      {"Am29F016D", "mbm29f008tsop40", sim::Am29F016Tsop40Pinout,
       "P29F640 3 #01 AD 00 00 mem=5 dly=320 cm3=3 prt=2 msk=7 vcc=5000", 19},  // A5
      {"MBM29F080A", "MBM29f080tsop40", sim::Am29F016Tsop40Pinout,
       "P29F640 8 #04 D5 00 00 mem=4 dly=160 prt=2 msk=7 vcc=5000", 29},  // A4
      {"Am29F016D", "MBM29f080tsop40", sim::Am29F016Tsop40Pinout,
       "P29F640 8 #01 AD 00 00 mem=5 dly=320 cm3=3 prt=2 msk=7 vcc=5000", 1},  // A19
      {"MBM29F080A", "mbm29f008tsop40", sim::Am29F016Tsop40Pinout,
       "P29F640 10 #04 D5 00 00 mem=4 dly=160 prt=2 msk=7 vcc=5000", 40},  // RESET#
      {"MBM29F800BA", "mbm29f008tsop48", sim::Am29Tsop48Pinout, "P29F640 11 #04 58 00 00 mem=4 dly=190 vcc=5000",
       25},  // A0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ui.checkPinContact = true;
    ui.shownBadPins.clear();
    Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart(c.part), Adapter(c.design), c.pinout()));
    Select(form, c.line);
    Type(form, "Edit3", "ffff");
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(form.Message(), "OK!");
    EXPECT_TRUE(ui.shownBadPins.empty());
    sim->SetBadContact(sim::Bit(c.lead));
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    ASSERT_EQ(ui.shownBadPins.size(), 1u);
    EXPECT_EQ(ui.shownBadPins[0], std::vector<int>{c.lead});
    sim->SetBadContact(0);
    sim->RemoveChip();
    for (const char *op : {"ReadButton", "Verify", "Button1"}) {
      ASSERT_TRUE(form.Click(op));
      EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    }
    ExpectNoHazard();
  }
}

}  // namespace p29f640_rows_test
