// The firmware-hub forms on the "i82802.bit" design: TI82802ax (form
// "I82802ax", caption "intel 82802", key I82802) for the Intel 82802AA/AB/AC
// and the Atmel AT49LL020/040/080, and TSst49lf008x (form "Sst49lf008x",
// caption "SST49 FWH/LPC ", key SST49LF008) for the SST49LF002A to 008A.
// The chips run at 3.3 V in their parallel programming mode: the design's
// control lines 1 to 7 (FPGA register 18) stand for their strobes, the
// 24-bit address goes out on ports 3, 4 and 5 and command bytes on port 0,
// and data come back in 1 KB blocks (CmdReadBlock2) that advance the
// design's address.  Every operation first compares the chip's
// identification with the device line's.
//
// FirmwareHubForm is the skeleton both share (power-up, signature check,
// line conventions, block reads, range boxes, auto frame); each form gives
// its table and its identification, erase and program.
//
// Transfers: reads, blank checks and verifies queue up to
// kBlocksPerTransfer block reads in one OUT transfer and take their data
// with one IN transfer (the design's address advances by itself).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/memory-parallel/ClassicParallel.h"

namespace kiv {

// TFirmwareHubRow of TI82802ax and the row of TSst49lf008x in one: fields a
// form does not use stay 0.
struct FirmwareHubRow : ParallelRow {
  int32_t BlockSize = 0;
  int32_t SectorCount = 0;
  int32_t AltEraseStart = 0;           // sectors from here take 21h (signed compare)
  std::vector<int32_t> SectorTable;    // sector starts (the AT49LL rows)
  int32_t StartAddress = 0;            // first device address in use (the SST49LF003A: 20000h)
};

class FirmwareHubForm : public ClassicParallelForm {
 public:
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }
  const FirmwareHubRow &HubRow() const;

  // The design's protocol.
  static void SetAddress24(uint32_t a);
  static void ReadMode();
  // Contact test, VCC cycled, the lines to their idle levels with a low
  // pulse on line 6 (RST#), address 0, read mode; false when a check fails.
  bool PowerUp();
  // The line's signature against the chip's (none given: true); a mismatch
  // asks whether to go on, and No sets ErrorFlag.
  bool CheckSignature();

 protected:
  struct HubStyle {
    const char *formClass;
    const char *caption;
    bool line3First;    // write mode: line 3 high before line 1 low (TSst49lf008x)
    bool ioModeZero;    // PowerUp ends with SetIoMode(0) (TSst49lf008x)
    int vppMillivolts;  // 12000 or 0
  };
  FirmwareHubForm(const HubStyle &style, std::vector<FirmwareHubRow> table);

  void SetupDevice() override;
  void OnClose() override { CloseEpromForm(); }
  void MFGClick() override;

  void WriteMode() const;
  // The identification's commands after PowerUp (the reply is read by MFGClick).
  virtual void IdentifyCommands() = 0;
  // The range boxes after set-up.
  virtual void ShowRangeBoxes() = 0;
  virtual std::vector<FirmwareHubRow> FillDeviceTable() const = 0;

  // 1 KB blocks at the design's address, which the caller has set: from
  // `from` in steps of 1 KB while the address is at most `last`, stopping
  // after the block whose address reaches `stopAt` (0xFFFFFFFF: never) and
  // before a block that would run past the data buffer.  Each block's bytes
  // go to `block` (the address, the 1,024 bytes); false from it ends the loop.
  bool ForBlocks(uint32_t from, uint32_t last, uint32_t stopAt,
                 const std::function<bool(uint32_t, const uint8_t *)> &block);
  // The blank-check body from the design's address: the first byte that is
  // not FFh fails with its address less `offset`.  The blocks' addresses
  // count from `from` up to `last` (inclusive; 0xFFFFFFFF: the row's last
  // address), no byte past it checked; they stop after the block holding
  // the data length (DataLength) unless `wholeChip`.
  // The chip's bytes from..last (bus addresses) read back FFh, in read
  // mode, 1 KB blocks many to a transfer: what an erase cleared.
  bool ReadsErased(uint32_t from, uint32_t last);
  bool BlankBody(uint32_t from, uint32_t offset, const char *englishFormat, const std::string &okText,
                 uint32_t last = 0xFFFFFFFF, bool wholeChip = false);

  std::vector<FirmwareHubRow> table_;

 private:
  HubStyle style_;
};

class TI82802ax : public FirmwareHubForm {
 public:
  TI82802ax();
  static std::vector<FirmwareHubRow> DeviceTable();
  // Command byte latched at the design's address (register-18 values 19h/09h).
  static void WriteCommand(uint8_t v);

 protected:
  std::vector<FirmwareHubRow> FillDeviceTable() const override { return DeviceTable(); }
  void IdentifyCommands() override;
  void ShowRangeBoxes() override;
  void ReadClick() override;
  void BlankClick() override;
  void VerifyClick() override;
  void WriteClick() override;
  void EraseClick() override;
  bool RangeReady() override;

 private:
  // The write's range: from the starts rounded down to 256 up to device
  // start + length (inclusive); the verify's: the range boxes as typed.
  RangeAsk WriteAsk() const;
  RangeAsk VerifyAsk() const;
  // 20h D0h at a, 500 ms, then the first 1 KB read back: true when all FFh;
  // false too after an over-current at 12 V (SupplyFailed()), nothing sent.
  bool EraseBlock(uint32_t a, uint32_t bytes);
};

class TSst49lf008x : public FirmwareHubForm {
 public:
  TSst49lf008x();
  static std::vector<FirmwareHubRow> DeviceTable();
  // Command bytes at the first (5555h) and second (2AAAh) unlock address.
  static void WriteUnlock1(uint8_t v);
  static void WriteUnlock2(uint8_t v);

 protected:
  std::vector<FirmwareHubRow> FillDeviceTable() const override { return DeviceTable(); }
  void IdentifyCommands() override;
  void ShowRangeBoxes() override;
  void ReadClick() override;
  void BlankClick() override;
  void VerifyClick() override;
  void WriteClick() override;
  void EraseClick() override;
  bool RangeReady() override;

 private:
  // The range of the write and the verify: from the device start box (at
  // least the row's first address) up to the end box (inclusive), from the
  // buffer start box on.
  RangeAsk WriteAsk() const;
  // Reads that range back in 1 KB blocks and compares it with the buffer
  // (English failure format given); `writeBlock` (buffer index, bytes), when
  // given, programs each block first.
  bool CompareRange(const char *englishFormat,
                    const std::function<void(uint64_t, uint32_t)> &writeBlock = nullptr);
};

extern TI82802ax *I82802ax;
extern TSst49lf008x *Sst49lf008x;

// Registers both forms with the dispatcher (a line's variant must name a
// row of the table that is not empty).
void RegisterFirmwareHubForms();

}  // namespace kiv
