// TAt89s8253x end to end: the AT89S8253's code flash, data EEPROM (behind
// the code in the buffer), user fuses and lock bits through the simulator.
#include "devices/mcu-8051/At89s8253.h"
#include "platform/Edition.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

class At89s8253Test : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TAt89s8253x>();
  }
  kiv::TAt89s8253x &Form() { return static_cast<kiv::TAt89s8253x &>(*form); }
  std::vector<uint8_t> Eeprom(sim::Parallel8051 &chip) {
    std::vector<uint8_t> v;
    for (uint32_t c : chip.Cells(sim::AreaKind::DataEeprom)) v.push_back(uint8_t(c));
    return v;
  }
};

// Image of code and EEPROM -> auto (erase, blank, program, fuses, verify,
// lock) -> both areas hold it; fuses and lock bits as the boxes say; read
// back through the buffer, DIP40 and PLCC44.
TEST_F(At89s8253Test, AutoProgramsCodeEepromFusesAndLocks) {
  for (bool plcc : {false, true}) {
    SCOPED_TRACE(plcc);
    if (plcc) Use48PinProgrammer();
    sim->RemoveChip();
    auto &chip = InsertChip("AT89S8253", plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
    SelectLine(1, plcc ? "ATMEL: AT89S8253 *P44" : "ATMEL: AT89S8253", nullptr, "vcc=5000");
    ASSERT_EQ(form->Message(), "OK ");
    EXPECT_EQ(shell.endAddress, 0x37FFu);
    chip.SetContents(RandomImage(0x3000, 1));
    const auto image = RandomImage(0x3800, 2);
    ToBuffer(image);
    form->SetChecked("CheckCon", true);
    form->SetChecked("CheckSec", true);
    form->SetChecked("CheckBox3", false);  // LB1 and LB2
    form->SetChecked("CheckBox7", true);   // SerialPrgEn and External Clock En
    const int good = shell.goodChips;
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), "正常结束");
    EXPECT_EQ(kiv::ErrorFlag, 0);
    EXPECT_EQ(shell.goodChips, good + 1);
    EXPECT_EQ(chip.Refused(), 0);
    const auto got = chip.Contents();
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != image[i]) {
        ADD_FAILURE() << std::hex << "first difference at " << i << ": " << int(got[i]) << " " << int(image[i]);
        break;
      }
    EXPECT_EQ(Eeprom(chip), std::vector<uint8_t>(image.begin() + 0x3000, image.end()));
    EXPECT_EQ(chip.LockBits(), 3);
    EXPECT_EQ(chip.Cells(sim::AreaKind::Fuses)[0], 0xF6u);
    EXPECT_EQ(chip.Refused(), 0);
    // LB2 set: the chip no longer verifies; an erase clears it.
    ASSERT_TRUE(form->Click("Erase"));
    EXPECT_EQ(chip.LockBits(), 0);
    EXPECT_EQ(Eeprom(chip), std::vector<uint8_t>(0x800, 0xFF));
    ASSERT_TRUE(form->Click("Write"));
    std::memset(DataBuffer, 0, 0x3800);
    ASSERT_TRUE(form->Click("Read1"));
    EXPECT_EQ(form->Message(), "OK");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
    ASSERT_TRUE(form->Click("ID"));
    EXPECT_EQ(form->Message(), "厂家和型号的代码 = 1e,73");
    ExpectClean();
  }
}

// Fuse and lock bytes from the boxes, and the fuse read-back ticks them.
TEST_F(At89s8253Test, FuseAndLockBytes) {
  auto &chip = InsertChip("AT89S8253");
  SelectLine(1, "ATMEL: AT89S8253");
  struct Boxes {
    bool b[4];
    uint8_t fuse;
  };
  for (const Boxes &c : {Boxes{{true, true, true, true}, 0xF0}, Boxes{{false, false, false, false}, 0xFF},
                         Boxes{{false, true, false, true}, 0xF5}}) {
    for (int k = 0; k < 4; ++k) form->SetChecked("CheckBox" + std::to_string(4 + k), c.b[k]);
    EXPECT_EQ(Form().FuseByte(), c.fuse);
    ASSERT_TRUE(form->Click("Config"));
    EXPECT_EQ(form->Message(), "写配置 OK");
    EXPECT_EQ(chip.Cells(sim::AreaKind::Fuses)[0], c.fuse);
    for (int k = 0; k < 4; ++k) form->SetChecked("CheckBox" + std::to_string(4 + k), !c.b[k]);
    ASSERT_TRUE(form->Click("Button2"));
    EXPECT_EQ(form->Message(), kiv::Format("Fuse = %02x", c.fuse));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(form->Checked("CheckBox" + std::to_string(4 + k)), c.b[k]) << k;
  }
  for (const auto &[lb, byte] : {std::pair<int, uint8_t>{1, 0xFE}, {3, 0xFC}, {7, 0xF8}, {0, 0xFF}}) {
    for (int k = 0; k < 3; ++k) form->SetChecked("CheckBox" + std::to_string(1 + k), (lb >> k) & 1);
    EXPECT_EQ(Form().LockByte(), byte);
  }
  ExpectClean();
}

// With the end address inside the code, the data EEPROM is not written and
// the last code page stops at the end address; the verify still compares
// the whole data EEPROM.
TEST_F(At89s8253Test, EndAddressInsideTheCode) {
  auto &chip = InsertChip("AT89S8253");
  SelectLine(1, "ATMEL: AT89S8253");
  const auto image = RandomImage(0x3800, 3);
  ToBuffer(image);
  shell.endAddress = 0x1020;
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Writes(), 0x1021);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x1021, chip.Contents().begin()));
  EXPECT_EQ(chip.Contents()[0x1021], 0xFF);
  EXPECT_EQ(Eeprom(chip), std::vector<uint8_t>(0x800, 0xFF));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("3000:出错! (文件=%02x,器件=ff)", image[0x3000]));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  // With the buffer's data area as the chip holds it, the verify passes.
  std::memset(DataBuffer + 0x3000, 0xFF, 0x800);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  // A flipped EEPROM byte is found at its address.
  shell.endAddress = 0x37FF;
  ASSERT_TRUE(form->Click("Write"));
  chip.Cells(sim::AreaKind::DataEeprom)[0x123] ^= 0x40;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message().substr(0, 12), "3123:出错!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  // The blank check reads the data EEPROM too, which the erase clears.
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  chip.Cells(sim::AreaKind::DataEeprom)[0x7FF] = 0;
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(form->Text("Edit6"), "37ff");
  EXPECT_EQ(chip.Refused(), 0);
  ExpectClean();
}

// The fuse write reads its four bits back: a fuse the chip did not take
// (the programming voltage's switch dead) fails it and the auto with
// "写fuse".  Lock bit 2 shows by its
// effect (the signature reads FFH): a chip whose lock did not take fails
// the lock, and a locked chip whose code reads FFH is not blank.
TEST_F(At89s8253Test, FuseAndLockChecked) {
  auto &chip = InsertChip("AT89S8253");
  SelectLine(1, "ATMEL: AT89S8253");
  ToBuffer(RandomImage(0x3800, 8));
  form->SetChecked("CheckBox5", true);  // x2 clock asked
  for (const char *box : {"CheckEra", "CheckBla", "CheckWri", "CheckVer"}) form->SetChecked(box, false);
  form->SetChecked("CheckCon", true);
  sim->InjectedFaults().hardware.deadVpp = sim::Bit(31);
  ASSERT_TRUE(form->Click("Button1"));
  sim->InjectedFaults().hardware.deadVpp = 0;
  EXPECT_EQ(form->Message(), "写fuse出错!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);

  ASSERT_TRUE(form->Click("Config"));
  EXPECT_EQ(form->Message(), "写配置 OK");
  EXPECT_EQ(chip.Cells(sim::AreaKind::Fuses)[0] & 0x0F, 0x0Cu);  // SerialPrgEn and x2 programmed
  // The verify compares the fuses written too.
  shell.endAddress = 0x37FF;
  ToBuffer(std::vector<uint8_t>(0x3800, 0xFF));
  chip.Cells(sim::AreaKind::Fuses)[0] |= 0x02;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "写fuse出错!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  chip.Cells(sim::AreaKind::Fuses)[0] &= ~0x02u;
  sim->InjectedFaults().hardware.deadVpp = sim::Bit(31);  // the lock pulse takes nothing
  ASSERT_TRUE(form->Click("Secrity"));
  sim->InjectedFaults().hardware.deadVpp = 0;
  EXPECT_EQ(form->Message(), "加密失败!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "OK");
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

TEST_F(At89s8253Test, EnglishEdition) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TAt89s8253x>();
  auto &chip = InsertChip("AT89S8253");
  SelectLine(1, "ATMEL: AT89S8253");
  EXPECT_EQ(form->GetControl("ID").caption, "Sig");
  const auto image = RandomImage(0x3800, 4);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "OK");
  chip.Cells(sim::AreaKind::DataEeprom)[0x10] ^= 1;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(),
            kiv::Format("3010:Error! (file=%02x,chip=%02x)", image[0x3010], image[0x3010] ^ 1));
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

// The signature probe puts 12 V on EA/VPP: with the VCC lead (then the
// ground lead) out of contact it fails at the contact check, before VPP
// reaches the chip.
TEST_F(At89s8253Test, IdChecksTheContactsBeforeVpp) {
  InsertChip("AT89S8253");
  SelectLine(1, "ATMEL: AT89S8253");
  ExpectFailsBeforeVppWithoutSupplyLeads("ID");
  ExpectClean();
}

}  // namespace
