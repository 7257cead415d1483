// The Intel command-set 12 V flash forms, in the 32-pin layout (VPP on socket
// pin 5, WE 35):
//   TPi28fxxx  (form "Pi28fx", key PI28F): bulk-erase flash with the
//     single-cycle command set (program setup 40h, erase 20h 20h, erase
//     verify A0h), 28F256 to 28F040.  The table also holds the 28F004/28F008
//     boot-block rows and the 28F008SA, whose write state machines take other
//     streams: they have no device lines.
//   TPi28f001x (form "Pi28f001", key PI28F001): the 28F001BX and 28F002BC
//     boot-block flash with a write state machine, erased block by block
//     (20h D0h, status polled), the boot block with 12 V on OE as well.
#pragma once

#include <optional>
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
  // The line check: a row of the table with a size that the form's address
  // pins (A0..A18 of the 32-pin socket) reach.
  static bool LineRowOk(int variant);

  void SetupDevice() override;
  void OnClose() override { CloseEpromForm(); }
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }

  // The erase passes the last erase ran (for the 100 ms pulse count).
  int ErasePasses() const { return passes_; }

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
  // Every byte of the chip programmed to 00h before the erase pulses.
  bool ProgramAllZero();
  std::vector<BlockFlashRow> table_;
  int passes_ = 0;
};

// TPi28f001x: block erase with status polling; the boot block with VPP on the
// row's boot pin (OE) too; the write reads nothing back.
class TPi28f001x : public ClassicParallelForm {
 public:
  TPi28f001x();
  static std::vector<BlockFlashRow> DeviceTable();

  void SetupDevice() override;
  void OnClose() override { Ep3PowerOff(); }
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }
  const BlockFlashRow &BlockRow() const;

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
  // One command write: the address, the byte, WE pulsed with CE low and OE high.
  void WriteCycle(uint32_t address, uint8_t data);
  // Block erase at `address`; the status the chip ends with, or none when
  // the supply check at the programming voltage failed (nothing sent).
  std::optional<uint8_t> EraseBlock(uint32_t address);
  // Polls the status register until it is ready (at most 21 polls).
  uint8_t ReadStatus();
  void SelectBootVpp(uint32_t address);
  void PowerReset();
  bool InBoot(uint32_t address) const;
  static void Ep3PowerOff();

  std::vector<BlockFlashRow> table_;
  bool bootVpp_ = false;
  bool bootPinOn_ = false;  // the write has VPP on the boot pin (OE) too
};

extern TPi28fxxx *Pi28fxxx;
extern TPi28f001x *Pi28f001x;

}  // namespace kiv
