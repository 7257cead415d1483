#include "devices/mcu-avr/At90s2323.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "shell/Globals.h"

namespace kiv {

TAt90s2323x *At90s2323x = nullptr;

namespace {

AvrDeviceRow SpiRow(const char *name, const char *fuseLabel) {
  AvrDeviceRow r;
  r.Name = name;
  r.VccPin = 24;
  r.GndPin = 20;
  r.FlashLast = 0x7FF;
  r.EepromLast = 0x7F;
  r.WaitCount = 6;
  // The chip's eight leads at the bottom of the socket (pins 17-20 and
  // 21-24).  As first written the rows gave no mask and the form made no
  // contact check: on an empty socket the reset test ended with ErrorFlag 0,
  // and the mass-production wait could not see a chip leave or arrive.  The
  // form now checks the contact before every handshake, as the ATtiny26
  // serial form and this chip's 12 V form do.
  r.ContactMask = kSerialDip8Mask;
  r.FuseLabel = fuseLabel;
  return r;
}

AvrSpiFormSpec Spec2323() {
  AvrSpiFormSpec s;
  s.table = TAt90s2323x::DeviceTable;
  s.handshake = AvrSpiHandshake::PulseOnce;
  s.contactCheck = true;
  s.flashWrite = AvrSpiFlashWrite::Words;
  s.eepromWaits = 1;
  s.lockFrame = AvrSpiLockFrame::Byte2;
  return s;
}

}  // namespace

std::vector<AvrDeviceRow> TAt90s2323x::DeviceTable() {
  AvrDeviceRow exit;
  exit.Name = "Exit";
  return {exit, SpiRow("1: AT90S2323", "FSTRT"), SpiRow("2: AT90S2343", "RCEN")};
}

TAt90s2323x::TAt90s2323x() : AvrSpiForm("TAt90s2323x", Spec2323()) {
  SetCaption("AT90S2323");
  AddCommonControls();
  AddChipOperation("ReadFuse", "读Fuse ", [this] { ReadFuseClick(); });
  AddChipOperation("WtFuse", "写Fuse", [this] { WtFuseClick(); });
  AddChipOperation("Button3", "Rst", [this] { ResetTest(); });
  AddExitButton("退 出");  // both editions show this form's Chinese captions
  AddLabel("Note", "文件缓冲区nnnnh=数据(EEPROM)0000h");
  AddGroupBox("GroupBox1", "Fuse(打勾编程为0)");
  AddCheckBox("CheckBox1", "SPIEN (只可以读)", true, "GroupBox1");
  AddCheckBox("CheckBox2", "RCEN", false, "GroupBox1");
  SetConnectionErrorText("通讯失败!");
}

bool TAt90s2323x::ApplyPackage() {
  LoadSerialDesign("at90s2323.bit");
  ShowConnectionText();
  return true;
}

void TAt90s2323x::AfterSetup() {
  SetText("Note", Format("文件缓冲区%xh=数据(EEPROM)0000h", eepromBase_));
  SetCaptionOf("CheckBox2", row_.FuseLabel);
}

void TAt90s2323x::ReadFuseClick() {
  if (!PowerUp()) return;
  AvrSpi::Read(0x58, 0x00, 0x00);
  Ep3->SelectVccPin(0);
  ReadReply64(ReplyBuffer);
  const uint8_t v = ReplyBuffer[0];
  SetMessage(Format("Fuse=%02x", v));
  SetChecked("Lb1", !(v & 0x80));
  SetChecked("Lb2", !(v & 0x40));
  SetChecked("CheckBox1", !(v & 0x20));
  SetChecked("CheckBox2", !(v & 0x01));
}

// SPIEN cannot be written in serial mode: only the second box counts.  The
// bit is read back (0x58, bit 0) after a write wait, before VCC goes: as
// first written VCC went off right behind the instruction, with no wait, and
// the write ended "OK" whatever the chip held.
void TAt90s2323x::WtFuseClick() {
  if (!PowerUpChecked()) return;
  SetMessage("Fuse...");
  const bool programmed = Checked("CheckBox2");
  AvrSpi::Send(0xAC, programmed ? 0xBE : 0xBF, 0x00, 0x00);
  Spi().WaitWrite();
  if (!BytesReadBack({{uint8_t(programmed ? 0x00 : 0x01), 0x01, [] { AvrSpi::Read(0x58, 0x00, 0x00); }}},
                     [] { PinsOff(); }))
    return;
  SetMessage("OK!");
}

}  // namespace kiv
