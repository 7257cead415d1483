// TAtiny13x (window "ATiny13", key ATTINY13, Chinese edition): the ATtiny13
// by high-voltage serial programming, a copy of TAtiny1x (Atiny1.h) with one
// row.  As the ATtiny13's datasheet asks: the entry with SDI, SII and SDO
// low and the 12 V 20-60 us after VCC, the flash and the data EEPROM
// written through the part's page buffers, and the fuse frames of the high
// fuse byte (RSTDISBL, BODLEVEL0, BODLEVEL1, DWEN, SELFPRGEN).
#pragma once

#include <array>
#include <vector>

#include "devices/mcu-avr/Atiny1.h"

namespace kiv {

// The fuse boxes' captions of the ATtiny13's high fuse byte.
const std::array<const char *, 8> &Tiny13FuseBitNames();

class TAtiny13x : public TAtiny1x {
 public:
  TAtiny13x();
  static std::vector<AvrDeviceRow> DeviceTable();

 protected:
  void AfterSetup() override;
  bool Enter() override;
  // Words and EEPROM bytes come in address order: each goes into the page
  // buffer, and the page is written after its last one.
  void QueueFlashWrite(int byteAddress, int word) const override;
  void QueueEepromWrite(int address, uint8_t v) const override;
  // The lock bits are bits 0 (LB1) and 1 (LB2) of the ATtiny13's lock byte.
  void QueueLock(uint8_t lock) const override;
  // EESAVE is bit 6 of the fuse low byte (read by 0x68/0x6C).
  void QueueEesaveRead() const override { Hvsp().ReadFuse(0x68, 0x6C); }
  uint8_t EesaveMask() const override { return 0x40; }
};

extern TAtiny13x *Atiny13x;

}  // namespace kiv
