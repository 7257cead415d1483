// TIS89c52ax (window "IS89c52ax", key "IS89C52"): the IS89C51 and IS89C52
// and their 3.3 V versions.  Every mode is entered by a command byte
// latched from the data port (40H program, C0H read, 90H signature, 20H
// erase and 60H, 70H, 80H lock bits, confirmed by D0H, A0H erase verify).
// VCC from the row, EA/VPP at 5 V.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TIS89c52ax : public Mcu8051Form {
 public:
  TIS89c52ax();
  // Codes: unused; AttrOnPin holds the row's VCC in millivolts / 100.
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }
  void SetupDevice() override;

  int RowVcc() const { return Row().AttrOnPin * 100; }
  void ProgramByte(uint8_t b);
  bool Slow() const;

 protected:
  // The English edition's auto starts with the contact check.
  void RunAutoSequence() override;

 private:
  bool CheckContacts();
  void EnterProgramMode();
  void ReadRom();
  void EraseClick();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void SecrityClick();
  void SignateClick();
  void ReadMode();
  void WriteLockBit(uint8_t command);
  std::vector<T51Row> table_;
};

extern TIS89c52ax *IS89c52ax;

}  // namespace kiv
