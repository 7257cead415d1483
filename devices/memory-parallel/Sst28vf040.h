// TSst28vf040 (form "SST28vf040a", key SST28VF040): 5 V sector-erase flash
// (SST28SF040A) on the Intel command-set frame: no VPP, the software data
// protection lifted by seven read cycles before every erase and write, a
// chip (30h 30h) or 256-byte sector (20h D0h) erase, a byte program of 40h
// and the byte; read, blank check and verify as TPi28fxxx.  The auto run
// repeats for mass production.
#pragma once

#include <vector>

#include "devices/memory-parallel/Pi28f.h"

namespace kiv {

class TSst28vf040 : public ClassicParallelForm {
 public:
  TSst28vf040();
  static std::vector<BlockFlashRow> DeviceTable();

  void SetupDevice() override;
  void OnClose() override { CloseEpromForm(); }
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }

 protected:
  void ReadClick() override;
  void BlankClick() override;
  BlankSpec BlankCheck() const override;
  void VerifyClick() override;
  void WriteClick() override;
  bool RangeReady() override { return SpanFits(WriteSpan()); }
  Span WriteSpan() const;
  void EraseClick() override;

 private:
  void WriteCommand(uint8_t data);
  void ReadCycle(uint32_t address);
  void UnprotectChip();
  bool PowerOn();

  std::vector<BlockFlashRow> table_;
};

extern TSst28vf040 *Sst28vf040;

}  // namespace kiv
