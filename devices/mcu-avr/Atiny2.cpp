#include "devices/mcu-avr/Atiny2.h"

#include <cctype>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TAtiny2x *Atiny2x = nullptr;

namespace {

// The fuse boxes: CheckBox1..8 fuse low bits 0..7, CheckBox9..16 fuse high
// bits 0..7 (ticked = 0, programmed).
const char *const kFuseCaptions[16] = {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0",    "SUT1",
                                       "CKOPT",  "PLLCK",  "BODEN",  "BODLEVER", "EESAVE", "SPIEN",
                                       "RSTDIS", "NO USED", "NO USED", "NO USED"};

// The pins each seat puts the ATtiny26's leads on: the DIP20 with lead 1 on
// socket pin 9 (pins 9-18 and 23-32), and the adapter that meets the
// ATmega161's SPI pins (MOSI 6, MISO 7, SCK 8, RESET 9, XTAL2 18, XTAL1 19,
// GND 20, VCC 40).  As first written both gave no mask: no operation sensed
// the socket, and the mass-production wait could not see a chip leave or
// arrive.
constexpr uint64_t kDip20At9Mask = ContactMask(0xFFC3FF00, 0);
constexpr uint64_t kSpiAdapterMask = ContactMask(0x000E01E0, 0x80);

// Both packages give the same sizes, page and waits; the supplies and the
// sensed pins move.
void FitPackage(AvrDeviceRow &r, int vcc, int gnd, uint64_t mask) {
  r.VccPin = vcc;
  r.GndPin = gnd;
  r.FlashLast = 0x7FF;
  r.EepromLast = 0x7F;
  r.FlashPage = 32;
  r.ContactMask = mask;
  r.WaitCount = 6;
  r.CalibrationBytes = 4;
}

AvrSpiFormSpec SpecTiny2() {
  AvrSpiFormSpec s;
  s.table = TAtiny2x::DeviceTable;
  // The English form pulses RESET once and makes its attempts back to back.
  s.handshake = IsEnglish() ? AvrSpiHandshake::PulseOnce : AvrSpiHandshake::PulseEachAttempt;
  s.contactCheck = true;
  s.flashWrite = AvrSpiFlashWrite::Pages;
  s.eepromWaits = 2;
  // The ATtiny26 takes its lock bits from byte 4 of the instruction: a
  // 0x00 there would program both whatever the boxes say.
  s.lockFrame = AvrSpiLockFrame::Byte2And4;
  s.lockRead = {0, 1};  // 0x58 0x00: "xxxx xx21"
  s.englishTexts = true;
  s.massProduction = true;
  return s;
}

}  // namespace

std::vector<AvrDeviceRow> TAtiny2x::DeviceTable() {
  AvrDeviceRow exit;
  exit.Name = "Exit";
  AvrDeviceRow r;
  r.Name = "1: ATINY26 1kx16";
  FitPackage(r, 13, 14, kDip20At9Mask);
  return {exit, r};
}

TAtiny2x::TAtiny2x() : AvrSpiForm("TAtiny2x", SpecTiny2()) {
  SetCaption("ATiny26");
  AddCommonControls();
  AddChipOperation("ReadFuse", Tx("读Fuse ", "Read Fuse "), [this] { ReadFuseClick(); });
  AddChipOperation("WtFuse", Tx("写Fuse", "Write Fuse"), [this] { WtFuseClick(); });
  AddChipOperation("RdCalibrate", Tx("读RC校准", "RC adjust"), [this] { RdCalibrateClick(); });
  AddChipOperation("Button3", "Rst", [this] { Button3Click(); });
  SetVisible("Button3", false);  // a reset test the user cannot reach
  AddExitButton(Tx("退 出", "Exit"));
  AddEdit("Edit1", Tx("RC校准起始地址:", "RC Stard adjust:"), "Edit1", "Label2");
  AddLabel("Note", Tx("EEPROM地址：0000h", "EEPROM ID：0000h"));
  AddGroupBox("GroupBox1", Tx("配置Fuse(打勾编程为0)", "Config Fuse(Cheoked=0)"));
  for (int k = 0; k < 16; ++k) AddCheckBox(Format("CheckBox%d", k + 1), kFuseCaptions[k], k == 11, "GroupBox1");
  for (int k = 12; k <= 16; ++k) SetEnabled(Format("CheckBox%d", k), false);
  if (!IsEnglish()) AddCheckBox("ProRst", "保护复位脚", true);
  SetConnectionErrorText("Comunication failured!");
}

bool TAtiny2x::ApplyPackage() {
  if (IsEnglish()) {
    LoadBitstream("ATdip20spi.bit");
    ShowSocketPlacement(9, 20, 0, 0);
    ShowConnectionText();
    return true;
  }
  const int pkg = GetParam("pkg=");
  if (pkg != 20 && pkg != 40) {
    Fail(Format("封装参数错误: pkg=%d", pkg));
    return false;
  }
  if (pkg == 40) {
    LoadSerialDesign("ATmeg161spi.bit");
    FitPackage(row_, 40, 20, kSpiAdapterMask);
  } else {
    LoadSerialDesign("ATdip20spi.bit");
    ShowSocketPlacement(9, 20, 0, 0);
    FitPackage(row_, 13, 14, kDip20At9Mask);
  }
  return true;
}

void TAtiny2x::AfterSetup() {
  SetText("Note", Format("EEPROM地址：%04x", eepromBase_));
  SetText("Edit1", Format("%04x", row_.FlashLast - 3));
}

uint8_t TAtiny2x::FuseBits(int firstBox) const {
  uint8_t v = 0;
  for (int k = 0; k < 8; ++k)
    if (!Checked(Format("CheckBox%d", firstBox + k))) v |= uint8_t(1u << k);
  return v;
}

void TAtiny2x::SetFuseBoxes(int firstBox, uint8_t v) {
  for (int k = 0; k < 8; ++k) SetChecked(Format("CheckBox%d", firstBox + k), !(v & (1u << k)));
}

void TAtiny2x::ReadFuseClick() {
  if (!PowerUp()) return;
  AvrSpi::Read(0x50, 0x00, 0x00);
  ReadReply64(ReplyBuffer);
  const uint8_t low = ReplyBuffer[0];
  SetFuseBoxes(1, low);
  AvrSpi::Read(0x58, 0x08, 0x00);
  ReadReply64(ReplyBuffer);
  const uint8_t high = ReplyBuffer[0];
  SetMessage(Format("Fuse=%02x,%02x", high, low));
  SetFuseBoxes(9, high);
  Ep3->SelectVccPin(0);
}

void TAtiny2x::WtFuseClick() {
  // RSTDISBL would end serial downloading for good.  The refusal is a
  // failure: as first written the auto went on to the lock bits and counted
  // a chip whose fuses were never written.
  if (HasControl("ProRst") && Checked("CheckBox13") && Checked("ProRst")) {
    Refuse("串行编程方式，不能禁止外部复位！");
    return;
  }
  SetMessage("Fuse...");
  const AvrSpi spi = Spi();
  const uint8_t low = FuseBits(1), high = FuseBits(9);
  if (!PowerUpChecked()) return;
  AvrSpi::Send(0xAC, 0xA0, 0x00, low);
  spi.WaitWrite();
  spi.WaitWrite();
  AvrSpi::Send(0xAC, 0xA8, 0x00, high);
  spi.WaitWrite();
  spi.WaitWrite();
  // Both bytes read back: under lock bit 1 the part takes the writes and
  // changes nothing.  SPIEN (high bit 3) cannot be changed in serial
  // downloading: it is not compared.
  if (!BytesReadBack({{low, AvrUsedBoxBits(*this, 1, 8), [] { AvrSpi::Read(0x50, 0x00, 0x00); }},
                      {high, uint8_t(AvrUsedBoxBits(*this, 9, 8) & ~0x08), [] { AvrSpi::Read(0x58, 0x08, 0x00); }}},
                     [] { Ep3->SelectVccPin(0); }))
    return;
  SetMessage("OK!");
}

// The four calibration bytes to the buffer at the address of Edit1; an
// address that is 0, not hexadecimal or too near the end of the flash for
// all four is refused once the bytes are shown.
void TAtiny2x::RdCalibrateClick() {
  if (!PowerUp()) return;
  if (!IsEnglish()) SetMessage("读RC震荡校准...");
  for (int k = 0; k < row_.CalibrationBytes; ++k) AvrSpi::ReadCalibrationByte(k);
  PinsOff();
  ReadReply64(ReplyBuffer);
  SetMessage(Format("Calibration: %02x,%02x,%02x,%02x", ReplyBuffer[0], ReplyBuffer[1], ReplyBuffer[2],
                    ReplyBuffer[3]));
  StoreCalibration(row_.CalibrationBytes);
}

// The hidden reset test: a chip erase right after VCC, SCK low, 10 ms, then
// the handshake.
void TAtiny2x::Button3Click() {
  ResetTest([] {
    AvrSpi::ChipErase();
    AvrSpi::LineLow(kSpiLineSck);
    PutCommand1(CmdWait10ms);
  });
  LockBitsErased();
}

}  // namespace kiv
