// TF640x (form "F640x", key F640, caption "intel 28f640"): Intel-command
// block flash of the 28F640 class on the wide-bus designs: 48-lead TSOP
// (16-bit), 40-lead TSOP (8-bit), 44-lead SOP and the 28F001BX in a DIP32;
// the capacity comes from the device line ("mem=").  Block erase 20h/D0h
// (each confirmed by the status register), optional block unlock 60h/D0h
// ("oth=" 2), lock-down of every block 60h/2Fh (each confirmed by the status
// register and the block's lock configuration), and the protection register
// group ("oth=" 4).
#pragma once

#include <vector>

#include "devices/memory-parallel/WideBus.h"

namespace kiv {

class TF640x : public WideBusForm {
 public:
  TF640x();
  static const std::vector<WideBusRow> &DeviceTable();  // FillDeviceTable's rows
  const std::vector<WideBusRow> &Table() const override { return DeviceTable(); }

  void SetupDevice() override;
  // The line check: the row's sizes, waits and supply (WideBusLineFault),
  // then the "oth=" options its parts have.
  static std::string LineFault(int variant, const std::string &params);

  int EraseWaits = 0;  // "dly=": 100 ms waits after each block erase
  int OptionBits = 0;  // "oth=": 2 unlock before erase and program, 4 protection register

  // The longest an erase is polled for after its waits.
  static constexpr int kErasePolls = 60;  // x 100 ms

 protected:
  void MFGClick() override;
  void EraseClick();
  void WriteClick();
  void LockClick();                 // Button2
  void ReadProtectionClick();       // Button4
  void WriteProtectionClick();      // Button6

 private:
  void ProgramProtection(int address, int value) override;
  // The status register after an erase: polled until ready, then checked
  // (erase, VPP and lock errors); false with "擦除失败!" and ErrorFlag.
  bool EraseConfirmed(uint32_t unit);
  // The status register read until it reports ready (up to `polls` 100 ms
  // waits), then cleared at `unit` and the part back in read-array mode;
  // its last value.
  uint8_t SettledStatus(int polls, uint32_t unit);
  // After a block's lock command: the status register and the block's lock
  // configuration read back; false with "加锁失败!" and ErrorFlag when the
  // status shows an error or the block is not locked (the J3 has no
  // lock-down: its 60h/2Fh is a command sequence error).
  bool LockConfirmed(uint32_t unit);
  // After the protection register's words: read back, each word as
  // programmed (the lock word's cleared bits cleared); false when one is
  // not (the register was locked).
  bool ProtectionWritten(const std::vector<std::pair<int, int>> &sent);
};

extern TF640x *F640x;

}  // namespace kiv
