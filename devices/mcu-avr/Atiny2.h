// TAtiny2x (window "ATiny26", key ATTINY2): the ATtiny26 by serial
// downloading (AvrSpiForm.h): flash in 32-byte pages, fuse low and high
// bytes, the lock bits, four RC calibration bytes into the buffer.  The
// device line's pkg= picks the design: 20 "ATdip20spi" (a DIP20 with lead 1
// on socket pin 9), 40 "ATmeg161spi" (the 40-pin adapter on the ATmega161's
// SPI pins); any other value is refused.  The English edition always seats
// the DIP20 and has no reset-pin guard.
#pragma once

#include <vector>

#include "devices/mcu-avr/AvrSpiForm.h"

namespace kiv {

class TAtiny2x : public AvrSpiForm {
 public:
  TAtiny2x();
  static std::vector<AvrDeviceRow> DeviceTable();

 protected:
  bool ApplyPackage() override;
  void AfterSetup() override;
  // EESAVE is bit 2 of the fuse high byte (read by 0x58 0x08).
  void QueueEesaveRead() const override { AvrSpi::Read(0x58, 0x08, 0x00); }
  uint8_t EesaveMask() const override { return 0x04; }

 private:
  void ReadFuseClick();
  void WtFuseClick();
  void RdCalibrateClick();
  void Button3Click();
  uint8_t FuseBits(int firstBox) const;
  void SetFuseBoxes(int firstBox, uint8_t v);
};

extern TAtiny2x *Atiny2x;

}  // namespace kiv
