// TMx29x161x1 (form "Mx29x161x1", key MX29X161X, caption "MXIC"): 8-bit
// JEDEC-command page-program flash on the wide-bus designs: the MXIC 16-Mbit
// parts in a 44-lead SOP and the 29F002 class in a DIP32.  128-byte pages
// (AA/55/A0 before each), chip erase by the engine's mode cycles (confirmed
// by the status register), a chip unprotect and a second chip erase by
// explicit command writes; the stored-style range boxes.
#pragma once

#include <string>
#include <vector>

#include "devices/memory-parallel/WideBus.h"

namespace kiv {

class TMx29x161x1 : public WideBusForm {
 public:
  TMx29x161x1();
  static const std::vector<WideBusRow> &DeviceTable();
  const std::vector<WideBusRow> &Table() const override { return DeviceTable(); }

  void SetupDevice() override;
  // A device line the form cannot run: "" when fine, else the reason (the
  // wide-bus line check, and a "gnd=" that is not the row's ground pin).
  static std::string LineFault(int variant, const std::string &params);

  int EraseWaits = 0;  // "dly=": 100 ms waits after a chip erase
  int GndValue = 0;    // "gnd="

  static constexpr int kPage = 128;
  // The longest an erase is polled for after its waits (x 100 ms).
  static constexpr int kErasePolls = 1200;

 protected:
  void MFGClick() override;
  bool BeforeVerify() override;
  void EraseClick();
  void WriteClick();
  void UnprotectClick();    // Button2
  void CommandEraseClick(); // Button3

 private:
  static void WriteUnlock1(int v);
  static void WriteUnlock2(int v);
  static void WriteByte(int v);
  static void EnterSiliconId();
  // After an erase: the status register polled until ready, its failure
  // bits checked and the part back in read mode (the MXIC rows), or DQ6
  // settled and the chip read back erased (the JEDEC row); false with
  // "擦除失败!".
  bool EraseConfirmed();
  // The status register read until it reports ready (up to `polls` 100 ms
  // waits), then cleared and the part back in read mode; its last value.
  uint8_t SettledStatus(int polls);
  static void ClearStatus();
  // After the unprotect: the silicon ID read back at the two sectors that
  // take protection (the first and the last); true when neither is
  // protected.
  bool SectorsUnprotected();
  void WritePage(uint32_t device, const uint8_t *bytes);
};

extern TMx29x161x1 *Mx29x161x1;

}  // namespace kiv
