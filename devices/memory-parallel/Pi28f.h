// TPi28fxxx (form "Pi28fx", key PI28F): 12 V bulk-erase flash memories with
// the Intel single-cycle command set (program setup 40h, erase 20h 20h,
// erase verify A0h), 28F256 to 28F040, in the 32-pin layout (VPP on socket
// pin 5, WE 35).  The table also holds the 28F004/28F008 boot-block rows and
// the 28F008SA, whose write state machines take other streams: they have no
// device lines.
#pragma once

#include <vector>

#include "devices/memory-parallel/ClassicParallel.h"

namespace kiv {

// The erase block list of a TBlockFlashRow: BlockCount blocks of BlockKb KB,
// from address 0 upwards.
struct FlashBlocks {
  int32_t BlockKb = 0;
  int32_t BlockCount = 0;
};

// One row of an Intel-command flash table (TBlockFlashRow).
struct BlockFlashRow : ParallelRow {
  uint8_t BootPin = 0;
  std::vector<FlashBlocks> Blocks;
  int32_t BootStart = -1, BootEnd = -1;
};

class TPi28fxxx : public ClassicParallelForm {
 public:
  TPi28fxxx();
  static std::vector<BlockFlashRow> DeviceTable();

  void SetupDevice() override;
  void OnClose() override { CloseEpromForm(); }
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }

  // The erase passes the last erase ran (for the 100 ms pulse count).
  int ErasePasses() const { return passes_; }

 protected:
  void ReadClick() override;
  void BlankClick() override;
  void VerifyClick() override;
  void WriteClick() override;
  void EraseClick() override;
  void MFGClick() override;

 private:
  // Every byte of the chip programmed to 00h before the erase pulses.
  bool ProgramAllZero();
  std::vector<BlockFlashRow> table_;
  int passes_ = 0;
};

extern TPi28fxxx *Pi28fxxx;

}  // namespace kiv
