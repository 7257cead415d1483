// The STC 8051 forms in parallel mode, on the 8051 frame.
//
//   TStc516x2ad (key "STC516X2")  STC89LE51AD/X2 .. STC89LE516X2: the
//                                 multiplexed bus (the low address byte on
//                                 the data port, latched by pin 8; A8..A15
//                                 on pins 10..17), ten mode lines, 64-byte
//                                 reads, two option bytes with the ISP-space
//                                 list, the maker ID compared before a write
//   TStc89x     (key "STC89")     STC89C51RC .. STC89C516RC+: AP area and
//                                 4 KB ISP area with the gap between them
//                                 skipped, 3.3 V reads and 5 V writes, modes
//                                 on port 3, two option bytes from eight
//                                 boxes (captions by "cfg=") and the ISP space
//
// Neither part gets a clock or a programming voltage.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

// ---- TStc516x2ad ------------------------------------------------------------

class TStc516x2ad : public Mcu8051Form {
 public:
  TStc516x2ad();
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }
  void SetupDevice() override;

  // The ten mode lines (pins 28, 27, 26, 25, 24, 23, 22, 21, 3, 7), one bit
  // each, bit 9 the first pin.
  enum Mode : uint16_t {
    kReadCode = 0b1111000110,
    kReadOptions = 0b1111000111,
    kReadId0 = 0b0001000110,
    kReadId1 = 0b0001000111,
    kWriteCode = 0b1001100010,
    kWriteOptions = 0b1001100011,
    kErase = 0b1001011111,
  };
  static void SetModePins(uint16_t mode);
  // The multiplexed address: A8..A15 on pins 10..17, the low byte by
  // CmdDataOut latched by a pulse on pin 8.
  void SetStcAddress(uint32_t a);
  // The ISP-space list: item n (1..15) is the space from 10000H - 200H x
  // (n + 1) up; item 0 and the last, blank item none.
  static std::vector<std::string> IspSpaceItems();
  // Option byte 0 as written (inverted): the four boxes and the list's item.
  uint8_t OptionByte0() const;
  uint8_t OptionByte1() const;

  bool PowerUp();
  void EnterProgramMode();
  void ReadRom() { Scan(BlockCheck::Read); }
  void BlankClick();
  void VerifyClick() { Scan(BlockCheck::Verify); }
  void WriteClick();
  void EraseClick();
  void SecrityClick();
  void Button2Click();
  bool IDClick();

 private:
  void Scan(BlockCheck check);
  void ProgramByte(uint8_t b);
  // The two bytes of a two-mode read (ID or options) at addresses 0 and 1.
  bool ReadPair(uint16_t mode0, uint16_t mode1, uint8_t out[2]);
  std::vector<T51Row> table_;
};

// ---- TStc89x ----------------------------------------------------------------

class TStc89x : public Mcu8051Form {
 public:
  TStc89x();
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }
  void SetupDevice() override;

  // AP size and ISP start of each row (the row's last address is the ISP end).
  struct Areas {
    int32_t apSize = 0, ispStart = 0;
  };
  static const std::vector<Areas> &AreaTable();
  // The caption rows chosen by "cfg=" (10 rows of 8; only row 0 has texts).
  static const std::array<std::array<std::string, 8>, 10> &OptionCaptions();
  // A line's fault: a "cfg=" that names no row of OptionCaptions.
  static std::string LineFault(const std::string &params);
  // Port-3 settings, pins 10..17 (bit 0 pin 10).
  enum Setting : uint8_t {
    kEntry = 0b11100111,
    kReadCode = 0b11100110,
    kReadId = 0b01100110,
    kWriteCode = 0b10110011,
    kWriteOptions = 0b01010011,
    kEraseSetting = 0b10000011,
  };
  static void SetPort3(uint8_t setting, bool upward = false);
  // The two option bytes before inversion.
  uint8_t OptionByte0() const;
  uint8_t OptionByte1() const;

  void EnterProgramMode();
  void ReadRom() { Scan(BlockCheck::Read); }
  void BlankClick() { Scan(BlockCheck::Blank); }
  void VerifyClick() { Scan(BlockCheck::Verify); }
  void WriteClick();
  void EraseClick();
  void SecrityClick();
  bool IDClick();

 private:
  void Scan(BlockCheck check);
  static void ProgramByte(uint8_t b);
  static void ReleaseDataPort();
  bool ContactsOk();
  std::vector<Area8051> Walk() const;
  std::vector<T51Row> table_;
};

extern TStc516x2ad *Stc516x2ad;
extern TStc89x *Stc89x;

}  // namespace kiv
