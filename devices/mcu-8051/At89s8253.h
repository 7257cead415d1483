// TAt89s8253x (key "AT89S8253"): the Atmel AT89S8253 in parallel mode with
// 12 V on EA/VPP: 12 KB of code flash at 0000H..2FFFH and 2 KB of data
// EEPROM, kept in the buffer behind the code at 3000H..37FFH; five mode pins
// (P3.3..P3.7), A8..A15 on P2.0..P2.7, page writes (64 bytes of code, 32 of
// data), user fuses and three lock bits.
#pragma once

#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TAt89s8253x : public Mcu8051Form {
 public:
  // The line's "vcc=" outside the part's 4.5 to 5.5 V programming supply
  // ("" when it passes): at 3.3 V every step said "OK" with nothing done.
  static std::string LineFault(const std::string &params);
  std::string LineValueFault() const override;
  TAt89s8253x();
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  // Clock, VCC, RST and the read-code mode at address 0 (flushed).
  void EnterProgramMode();
  // The levels of P3.3, P3.4, P3.5, P3.6, P3.7 (pins 13..17).
  static void SetModePins(bool p13, bool p14, bool p15, bool p16, bool p17);
  // The byte on P0 and a bare PROG strobe (the page's wait follows it).
  void ProgramByte(uint8_t b);
  bool Probe();

  // The buffer address of the data EEPROM's first byte, and its size.
  int32_t DataStart() const { return Row().LastAddress + 1; }
  static constexpr int32_t kDataSize = 0x800;
  // The lock byte and the fuse byte from their boxes (a ticked box is 0).
  uint8_t LockByte() const;
  uint8_t FuseByte() const;

 private:
  void ReadRom();
  void EraseClick();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void SecrityClick();
  void ConfigClick();
  void Button2Click();
  // The user fuses (bits 0..3, 0 programmed); false when the contacts or the
  // supply failed.
  bool ReadFuse(uint8_t &fuse);
  // The fuse word's reading for a fuse write and the verify.
  bool ReadFuseWord(std::vector<WrittenWord> &words);
  static std::string FuseErrorText();
  // In programming mode: the signature reads FFH (lock bit 2 programmed).
  bool SignatureHidden();
  void IDClick() { Probe(); }
  bool Contact();
  // EnterProgramMode, 12 V on EA/VPP.
  void EnterWithVpp();
  // Pages of `page` bytes from `from` while below `limit`, stopping after
  // EndAddress.
  void WritePages(int32_t from, int32_t limit, int page);
  std::vector<T51Row> table_;
};

extern TAt89s8253x *At89s8253x;

}  // namespace kiv
