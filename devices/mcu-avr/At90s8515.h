// TAt90s8515x (window "AT90s8515", key "AT90S8515"): the AT90S4414 and
// AT90S8515 in high-voltage parallel mode, byte writes.  The reference form
// of the AVR parallel skeleton.
#pragma once

#include <vector>

#include "devices/common/DeviceForm.h"
#include "devices/mcu-avr/AvrBus.h"

namespace kiv {

class TAt90s8515x : public DeviceForm {
 public:
  TAt90s8515x();
  // FillDeviceTable's rows (row 0 "Exit"); the English edition adds the
  // AT90S4434 and AT90S8535.
  static std::vector<AvrDeviceRow> DeviceTable();
  void SetupDevice() override;

  const AvrDeviceRow &Row() const { return row_; }
  int EepromBase() const { return eepromBase_; }
  // The fuse byte the check boxes ask for, and the lock byte of RadioGroup1.
  uint8_t FuseByte() const;
  uint8_t LockByte() const;

 private:
  // Contact check, placement test and programming-mode entry.
  bool PowerUp();
  // PowerUp and the over-current check.
  bool PowerUpChecked();
  AvrBusDriver Bus() const;
  void ShowRowProgress(int v);
  // Reads flash from 0 in blocks of `block` bytes; `each` gets every block.
  bool FlashBlocks(int block, const std::function<bool(int, const uint8_t *)> &each);

  void ReadRom();
  void EraseClick();
  void BlankClick();
  void WriteClick();
  void VerifyClick();
  void RdDataClick();
  void WrDataClick();
  void WtFuseClick();
  void ReadFuseClick();
  void SecrityClick();
  void Button2Click();

  std::vector<AvrDeviceRow> table_;
  AvrDeviceRow row_;
  AvrPartProfile profile_;
  int eepromBase_ = 0;
  bool ready_ = false;  // SetupDevice accepted the variant
};

extern TAt90s8515x *At90s8515x;

}  // namespace kiv
