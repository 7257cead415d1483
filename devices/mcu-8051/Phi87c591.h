// TPhi87c591x (window "P87c591", key "PHI87591"): the one-time-programmable
// 87C591 in parallel mode, held with RST low: read, blank check, program,
// verify, signature, three security bits and their read-back.  No erase.
// Reads go byte by byte through a strobe on P2.7, 64 bytes to a reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/mcu-8051/Otp87.h"

namespace kiv {

class TPhi87c591x : public Otp87Form {
 public:
  TPhi87c591x();
  static std::vector<T51Row> DeviceTable();
  void SetupDevice() override;
  // A title without the PLCC44/QFP44 mark: the part has no DIP40 package.
  std::string LineValueFault() const override;

  // Contact check, then the power-up; false on a contact fault.
  bool PowerUp();
  bool Probe();
  // The security bits as the programmer returns them: result bits 5..0 are
  // bits 0..5 of `second` in reverse order, bit 6 is bit 7 of `first` and
  // bit 7 its bit 6.
  static uint8_t DecodeSecurityByte(uint8_t first, uint8_t second);

 private:
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void ReadIDClick();
  // The security bits, decoded (DecodeSecurityByte); false when the contact
  // check failed.
  bool ReadSecurityBits(uint8_t &sec);
  void SecrityClick();
  // Read code with VPP off, through the strobe (blank check, verify, read).
  bool Scan(BlockCheck check);
  bool WriteLockBit(bool p27, bool p28, bool p16, bool p17);
};

extern TPhi87c591x *Phi87c591x;

}  // namespace kiv
