#include "devices/mcu-avr/Atiny1.h"

#include <utility>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TAtiny1x *Atiny1x = nullptr;

const std::vector<std::array<const char *, 8>> &Tiny1xFuseBitNames() {
  static const std::vector<std::array<const char *, 8>> names = {
      {"CKSEL0", "CKSEL1", "CKSEL2", "RSTDSBL", "FSTRT", "-", "-", "-"},
      {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "RSTDSBL", "SPIEN", "BODEN", "BODLEVEL"},
      {"CKSEL0", "CKSEL1", "-", "-", "RSTDSBL", "SPIEN", "BODEN", "BODLEVEL"},
  };
  return names;
}

namespace {

// 1 KB flash, 64 bytes of EEPROM (none on the ATtiny11), 4 ms a write wait,
// the chip over socket pins 11-14 and 27-30 with the 12 V on pin 11.
AvrDeviceRow Tiny1xRow(const char *name, int fuseNameRow, int frameWait, const char *bitstream) {
  AvrDeviceRow r;
  r.Name = name;
  r.VppPin = 11;
  r.VccPin = 30;
  r.GndPin = 14;
  r.FlashLast = 0x3FF;
  r.EepromLast = 0x3F;
  r.WaitCount = 4;
  r.CalibrationBytes = 1;
  r.ContactMask = 0x3C003C00;
  r.FuseNameRow = fuseNameRow;
  r.FrameWait = frameWait;
  r.Bitstream = bitstream;
  return r;
}

}  // namespace

AvrSpiFormSpec TAtiny1x::HvspSpec(std::function<std::vector<AvrDeviceRow>()> table) {
  AvrSpiFormSpec s;
  s.table = std::move(table);
  s.flashWrite = AvrSpiFlashWrite::Words;
  s.englishTexts = true;
  s.massProduction = true;
  s.idButton = "ID";
  s.lockCaption = "Lock(打勾编程为0)";
  s.lockRead = {1, 2};  // the lock read's SDO byte: "xxxx x21x"
  // The calibration step passes over a part without the byte (the
  // ATtiny11), whose refusal would end every pass.
  s.firstSteps = {{"CheckBoxCalibrate", "读RC校准", "RdCalibrate",
                   [](const AvrDeviceRow &r) { return r.CalibrationBytes > 0; }}};
  s.vppMv = 12000;
  return s;
}

std::vector<AvrDeviceRow> TAtiny1x::DeviceTable() {
  AvrDeviceRow exit;
  exit.Name = "Exit";
  // The ATtiny11 has no data EEPROM and no calibration byte; it programs
  // its fuses by the width of the WR pulse (tWLWH_PFB 1.7 ms): the fuse
  // write holds WR low 2 ms.
  AvrDeviceRow t11 = Tiny1xRow("1: ATiny11", 0, 0, "Atiny12.bit");
  t11.EepromLast = -1;
  t11.CalibrationBytes = 0;
  t11.FuseWrWait1ms = 2;
  return {exit, t11, Tiny1xRow("2: ATiny12", 1, 0, "Atiny12.bit"), Tiny1xRow("3: ATiny15", 2, 2, "Atiny15.bit")};
}

TAtiny1x::TAtiny1x() : TAtiny1x("TAtiny1x", "ATiny11,12,15", HvspSpec(DeviceTable), {}) {}

TAtiny1x::TAtiny1x(const char *formClass, const char *caption, AvrSpiFormSpec spec, AvrHvspFuseFrames fuse)
    : AvrSpiForm(formClass, std::move(spec)), fuse_(fuse) {
  SetCaption(caption);
  AddCommonControls();
  AddChipOperation("ReadFuse", Tx("读Fuse ", "Read Fuse "), [this] { ReadFuseClick(); });
  AddChipOperation("WtFuse", Tx("写Fuse", "Write Fuse"), [this] { WtFuseClick(); });
  if (!spec_.firstSteps.empty()) AddCalibrationControls();
  AddLabel("Note", Tx("EEPROM地址：0000h", "EEPROM ID：0000h"));
  AddGroupBox("GroupBox1", Tx("Fuse(打勾编程为0)", "Fuse(Cheoked=0)"));
  for (size_t k = 0; k < fuse_.boxes.size(); ++k)
    AddCheckBox(Format("CheckBox%zu", k + 1), fuse_.boxes[k].caption, fuse_.boxes[k].ticked, "GroupBox1");
  SetConnectionErrorText(Tx("通讯失败!", "Comunication failured!"));
}

void TAtiny1x::AddCalibrationControls() {
  AddChipOperation("RdCalibrate", Tx("读RC校准", "RC adjust"), [this] { RdCalibrateClick(); });
  AddEdit("Edit1", Tx("RC校准起始地址:", "Adjsust start addr"), "Edit1", "Label2");
}

AvrHvsp TAtiny1x::Hvsp() const {
  AvrHvsp h(row_);
  h.SetSlow(!spec_.slowItem.empty() && Text("Speed") == spec_.slowItem);
  return h;
}

const std::array<const char *, 8> &TAtiny1x::FuseCaptions() const {
  return Tiny1xFuseBitNames()[size_t(row_.FuseNameRow)];
}

bool TAtiny1x::ApplyPackage() {
  Ep3->ResetPins();
  LoadBitstream(row_.Bitstream.c_str());
  ShowSocketPlacement(11, 8, 0, 0);
  ShowConnectionText();
  return true;
}

void TAtiny1x::AfterSetup() {
  SetText("Note", Format("EEPROM地址：%04x", eepromBase_));
  if (HasControl("Edit1")) SetText("Edit1", Format("%04x", row_.FlashLast));
  const auto &names = FuseCaptions();
  for (size_t k = 0; k < fuse_.boxes.size(); ++k) SetCaptionOf(Format("CheckBox%zu", k + 1), names[k]);
}

// Contact check, the strobe and enable lines low, VCC, then the 12 V.
bool TAtiny1x::Enter() {
  if (!ContactOk(row_.GndPin, row_.ContactMask)) return false;
  TakeLines();
  Hvsp().Enter();
  return true;
}

uint8_t TAtiny1x::FuseByte() const {
  uint8_t v = 0xFF;
  for (size_t k = 0; k < fuse_.boxes.size(); ++k)
    if (Checked(Format("CheckBox%zu", k + 1))) v &= uint8_t(~(1u << fuse_.boxes[k].bit));
  return v;
}

void TAtiny1x::ReadFuseClick() {
  if (!PowerUp()) return;
  QueueFuseRead();
  PinsOff();
  ReadReply64(ReplyBuffer);
  const uint8_t v = ReplyBuffer[0];
  SetMessage(Format("Fuse=%02x", v));
  for (size_t k = 0; k < fuse_.boxes.size(); ++k)
    SetChecked(Format("CheckBox%zu", k + 1), !(v & (1u << fuse_.boxes[k].bit)));
}

// The fuse byte read back after the write: a part whose lock bits hold its
// fuses (the ATtiny13) takes the write and changes nothing.
void TAtiny1x::WtFuseClick() {
  if (!PowerUpChecked()) return;
  SetMessage("Fuse...");
  const uint8_t v = FuseByte();
  QueueFuseWrite(v);
  uint8_t used = 0;
  for (size_t k = 0; k < fuse_.boxes.size(); ++k)
    if (AvrUsedFuseName(GetControl(Format("CheckBox%zu", k + 1)).caption)) used |= uint8_t(1u << fuse_.boxes[k].bit);
  if (!BytesReadBack({{v, used, [this] { QueueFuseRead(); }}}, [] { PinsOff(); })) return;
  SetMessage("OK!");
}

// The calibration byte to the buffer at the address of Edit1; an address
// that is 0, not hexadecimal or past the flash is refused once the byte is
// shown.  A part without the byte (the ATtiny11) is refused before
// anything is sent: the answer would land over the program's last byte.
void TAtiny1x::RdCalibrateClick() {
  if (!HasCalibration()) return;
  if (!PowerUp()) return;
  if (!IsEnglish()) SetMessage("读RC震荡校准...");
  QueueCalibrationRead();
  PinsOff();
  ReadReply64(ReplyBuffer);
  SetMessage(Format("Calibration: %02x", ReplyBuffer[0]));
  StoreCalibration(1);
}

void TAtiny1x::QueueCalibrationRead() const {
  Hvsp().ReadCalibrationFrames();
  FlushCommands();
  AvrHvsp::ReadShiftRegister();
}

AvrSpiFormSpec TAtiny1xSpi::Spec() {
  AvrSpiFormSpec s;
  s.table = TAtiny1xSpi::DeviceTable;
  s.handshake = AvrSpiHandshake::PulseOnce;
  // The contact is checked before the handshake, as on the AT90S2323 serial
  // form, over the chip's eight leads: as first written the rows gave no
  // mask, so no operation sensed the socket and the mass-production wait
  // could not see a chip leave or arrive.
  s.contactCheck = true;
  s.flashWrite = AvrSpiFlashWrite::Words;
  // Two write waits a byte: the parts' tWD_EEPROM is twice their tWD_FLASH.
  s.eepromWaits = 2;
  s.lockFrame = AvrSpiLockFrame::Byte2;
  s.lockRead = {1, 2};  // 0x58: "xxxx x21x"
  s.englishTexts = true;
  s.massProduction = true;
  s.idButton = "ID";
  s.lockCaption = "Lock(打勾编程为0)";
  // Every pass reads its own chip's calibration byte into the buffer before
  // the write, as the high-voltage form does: without the step a byte read
  // from one chip (the button) was written onto every chip after it.
  s.firstSteps = {{"CheckBoxCalibrate", "ReadRC", "RdCalibrate",
                   [](const AvrDeviceRow &r) { return r.CalibrationBytes > 0; }}};
  return s;
}

// The ATtiny11/12/15 rows seated as the AT90S2323 form seats its parts
// (and sensed over the same eight pins), no 12 V.  The ATtiny11 has no serial downloading (no design); the ATtiny15
// needs 4.1 ms after a flash byte (tWD_FLASH), so its write wait is 5 ms.
std::vector<AvrDeviceRow> TAtiny1xSpi::DeviceTable() {
  auto rows = TAtiny1x::DeviceTable();
  for (size_t i = 1; i < rows.size(); ++i) {
    AvrDeviceRow &r = rows[i];
    r.VppPin = 0;
    r.VccPin = 24;
    r.GndPin = 20;
    r.ContactMask = kSerialDip8Mask;
    r.FrameWait = 0;
    r.FuseWrWait1ms = 0;
    r.Bitstream = i == 1 ? "" : "at90s2323.bit";
  }
  rows[3].WaitCount = 5;
  return rows;
}

TAtiny1xSpi::TAtiny1xSpi() : TAtiny1x("TAtiny1x", "ATiny11,12,13", Spec(), {}) {
  AddExitButton(Tx("退 出", "Exit"));
}

// The design of the row; a row without one (the ATtiny11) is refused
// before anything is sent.
bool TAtiny1xSpi::ApplyPackage() {
  if (row_.Bitstream.empty()) {
    Fail(Format("%s: no serial programming!", SelectedDeviceName.c_str()));
    return false;
  }
  LoadSerialDesign(row_.Bitstream.c_str());
  ShowConnectionText();
  return true;
}

void TAtiny1xSpi::QueueFuseRead() const { AvrSpi::Read(0x50, 0x00, 0x00); }

void TAtiny1xSpi::QueueFuseWrite(uint8_t v) const {
  AvrSpi::Send(0xAC, 0xA0, 0x00, v);
  const AvrSpi spi = Spi();
  spi.WaitWrite();
  spi.WaitWrite();
}

void TAtiny1xSpi::QueueCalibrationRead() const { AvrSpi::ReadCalibrationByte(0); }

}  // namespace kiv
