// TP29f640x (form "P29f640x", key P29F640, caption "29f640"): JEDEC-command
// flash of 8 and 16 bits on the wide-bus designs: the 29F640 and 29LV160
// classes (x16) in 48-lead TSOP and 44-lead SOP, the 29F016/29F080/29F008
// classes (x8) in 40- and 48-lead TSOP, 44-lead SOP and DIP34, the AT49F321
// and the AT29C040; the capacity comes from the device line ("mem=").
// Chip erase by the design's mode cycles (confirmed by DQ6 and a read-back),
// program by the design's JEDEC word/byte opcodes, a temporary unprotect
// (VID on the row's pin during erase and program), sector or chip
// protection by one of three methods ("prt="), the protection register,
// and an auto sequence that repeats for mass production.
#pragma once

#include <vector>

#include "devices/memory-parallel/WideBus.h"

namespace kiv {

class TP29f640x : public WideBusForm {
 public:
  TP29f640x();
  static const std::vector<WideBusRow> &DeviceTable();  // FillDeviceTable's rows (TP29f640Row)
  const std::vector<WideBusRow> &Table() const override { return DeviceTable(); }

  void SetupDevice() override;
  // The line check: the row's sizes and supply (WideBusLineFault), then the
  // keys each row's parts give a meaning: "cm3=" 0 or 3 (the unlock
  // addresses), "prt=" 0 to 3 (the protection methods), "msk=" the four
  // buttons' bits (the temporary unprotect only where the line's parts have
  // it: not on the S29GL064N).  The AT29C row's parts decode their
  // commands on A14-A0 and have no sector protection: 0 for all three.
  static std::string LineFault(int variant, const std::string &params);

  int EraseWaits = 0;     // "dly=": 100 ms waits of a chip erase (plus one)
  int CommandSet = 0;     // "cm3=": 3 = unlock 555h/2AAh (line 6 high)
  int ProtectMethod = 0;  // "prt=": 1 VID sector protect, 2 VID pulse, 3 command
  int PulseNops = 0;      // "ptw=": CmdNop after each word or byte
  int ShowMask = 0;       // "msk=": 1 temporary unprotect, 2 protect, 4 unprotect, 8 register

  // The longest an erase is polled for after its waits (x 100 ms).
  static constexpr int kErasePolls = 1200;

 protected:
  void MFGClick() override;
  void EraseClick();
  void WriteClick();
  void ProtectClick();
  void UnProtectClick();
  void ReadRegisterClick();   // Button4
  void WriteRegisterClick();  // Button6

 private:
  void WriteUnlock1(int commandSet, int v) const;
  void WriteUnlock2(int commandSet, int v) const;
  void ShowEraseTime(int n);
  void ProgramProtection(int address, int value) override;
  void ProtectRun(bool protect);
  bool SectorProtectHv(bool protect);  // false: over-current
  bool SectorProtectPulse(bool protect);  // false: over-current
  // False when the row's parts take no unprotect (refused).
  bool ChipProtectCommand(bool protect);
  // Each sector of the range reads back protected (or unprotected) in the
  // autoselect mode.
  bool ProtectionReadsBack(bool protect);
  // VID on the row's pin for the temporary unprotect when CheckBox5 is
  // ticked (hidden or not) and the line's parts have it; false when the
  // power check fails.
  bool TemporaryUnprotect();
  // DQ6 settled and every 8 KB of the chip reads back erased; else
  // "擦除失败!" with ErrorFlag.
  bool EraseConfirmed();
  void SupplyOff();
  // The page-write rows (PageBytes): each sector the range touches goes
  // out whole, in one transfer.
  void WritePages(const Span &span);
  // The end of a write: the chip deselected, the supplies off, "OK!".
  void FinishWrite(const Span &span);
};

extern TP29f640x *P29f640x;

}  // namespace kiv
