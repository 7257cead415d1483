#include "devices/mcu-avr/Atiny13.h"

namespace kiv {

TAtiny13x *Atiny13x = nullptr;

namespace {

constexpr int kFlashPageBytes = 32;  // 16 words
constexpr int kEepromPageBytes = 4;

AvrHvspFuseFrames Tiny13Fuse() {
  AvrHvspFuseFrames f;
  f.readLow = 0x7A;
  f.readHigh = 0x7E;
  f.writeLow = 0x74;
  f.writeHigh = 0x7C;
  f.writeWaits = 3;
  return f;
}

}  // namespace

// The fuse frames address the ATtiny13's high fuse byte: the boxes carry its
// bits' names (the ATtiny11's would name other bits than they set).
const std::array<const char *, 8> &Tiny13FuseBitNames() {
  static const std::array<const char *, 8> names = {"RSTDISBL", "BODLEVEL0", "BODLEVEL1", "DWEN",
                                                    "SELFPRGEN", "-", "-", "-"};
  return names;
}

// Row 1 has the ATtiny12 row's pins, sizes and waits on the "Atiny12"
// design.
std::vector<AvrDeviceRow> TAtiny13x::DeviceTable() {
  const auto tiny1 = TAtiny1x::DeviceTable();
  AvrDeviceRow t13 = tiny1[2];
  t13.Name = "1: ATiny13";
  t13.FuseNameRow = 0;
  return {tiny1[0], t13};
}

// Bit 5 of the high fuse byte does not exist: its box starts unticked.  The
// lock byte's bits are one lower than the ATtiny11/12's (QueueLock): LB1 on
// bit 0, LB2 on bit 1 of the lock read.
TAtiny13x::TAtiny13x() : TAtiny1x("TAtiny13x", "ATiny13", HvspSpec(DeviceTable), Tiny13Fuse()) {
  SetChecked("CheckBox6", false);
  spec_.lockRead = {0, 1};
}

void TAtiny13x::AfterSetup() {
  TAtiny1x::AfterSetup();
  const auto &names = Tiny13FuseBitNames();
  for (int k = 0; k < 8; ++k) SetCaptionOf(Format("CheckBox%d", k + 1), names[size_t(k)]);
}

bool TAtiny13x::Enter() {
  if (!ContactOk(row_.GndPin, row_.ContactMask)) return false;
  TakeLines();
  Hvsp().EnterInWindow();
  return true;
}

// The ATtiny13 writes its flash and EEPROM only through the page buffers:
// the ATtiny11/12's byte writes program nothing.
void TAtiny13x::QueueFlashWrite(int byteAddress, int word) const {
  const AvrHvsp h = Hvsp();
  if (byteAddress % kFlashPageBytes == 0) h.SendHvspFrame(0x10, 0x4C);
  h.LoadFlashPageWord(byteAddress, word);
  if (byteAddress % kFlashPageBytes == kFlashPageBytes - 2 || byteAddress + 1 >= row_.FlashLast)
    h.WriteFlashPage(byteAddress);
}

void TAtiny13x::QueueEepromWrite(int address, uint8_t v) const {
  const AvrHvsp h = Hvsp();
  if (address % kEepromPageBytes == 0) h.SendHvspFrame(0x11, 0x4C);
  h.LoadEepromPageByte(address, v);
  if (address % kEepromPageBytes == kEepromPageBytes - 1 || address >= row_.EepromLast) h.WriteEepromPage();
}

// Lb1 and Lb2 give the ATtiny11/12 layout (bits 1 and 2): one bit lower.
void TAtiny13x::QueueLock(uint8_t lock) const { Hvsp().WriteLock(uint8_t(0xFC | lock >> 1)); }

}  // namespace kiv
