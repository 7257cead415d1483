// TDsRAM (form "DsRAM", keys "DSRAM" and "TESTRAM"): battery-backed and plain
// static RAMs in the JEDEC byte-wide pinouts, with a random-data RAM test.
#pragma once

#include <vector>

#include "devices/memory-parallel/ClassicParallel.h"

namespace kiv {

class TDsRAM : public ClassicParallelForm {
 public:
  TDsRAM();
  static std::vector<ParallelRow> DeviceTable();
  void SetupDevice() override;
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }

  // Button3Click: random bytes into the buffer, written and verified over the
  // whole chip (whatever the range boxes say: a test of part of the chip
  // would call the whole chip good).
  void Button3Click();

 protected:
  void ReadClick() override;
  void WriteClick() override;
  void VerifyClick() override;
  void EndOperationPower() override;

 private:
  bool WriteSpan(const Span &span);
  bool VerifySpan(const Span &span);
  // The range of the boxes: device start up to device start + length, the
  // buffer at the device's own addresses (as a read puts them).  Only that
  // range is written and compared: whole blocks from address 0 overwrote
  // the bytes before the start and after the end with whatever the buffer
  // held there.
  Span RamSpan() const;
  // The chip kept powered since the operation that checked its contacts:
  // the read and the verify make no contact test (it would power the RAM
  // down and lose its data).
  bool ContactsHeld() const;
  bool RangeReady() override { return SpanFits(RamSpan()); }
  void Strobe(uint8_t wePin);
  std::vector<ParallelRow> table_;
};

extern TDsRAM *DsRAM;

}  // namespace kiv
