// SPI (25-series) EEPROM and flash forms on the serial engine of
// "at25spi.bit": TAt25spi1 (25xxx EEPROMs), TActrans25x (SPI flash with a
// chip-erase opcode per row) and TSst25xxx (SST25 byte-program flash).  One
// form class; what differs is a table of switches and texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/memory-serial/SerialForm.h"

namespace kiv {

// TSerialSocketRow (the fields these forms use).
struct TSerialSocketRow {
  const char *name;
  int vccPin;
  int gndPin;
  int length;  // set from "len=" by SetupDevice
  uint8_t eraseOpcode;
  uint8_t idOpcode;
  uint64_t contactMask;
};

// The instruction and address bytes of a 25-series part.
struct Spi25Addressing {
  int length;
  bool threeBytes;  // flash: always A >> 16, A >> 8, A
  // op and the address bytes; empty for a length of 257 to 511 bytes.
  std::vector<uint8_t> Command(uint8_t op, uint32_t a) const;
};

enum class SpiKind { At25, Actrans, Sst25 };

class SpiForm : public SerialForm {
 public:
  SpiForm(const char *formClass, SpiKind kind);
  void SetupDevice() override;
  const TSerialSocketRow &Row() const { return table_[row_]; }
  int Length() const { return length_; }

 protected:
  void RunAutoSequence() override;

 private:
  void ReadRom();
  void VerifyClick();
  void WriteClick();
  void EraseClick();
  void BlankClick();
  void ReadStatusClick();   // Button3
  void WriteStatusClick();  // Button2
  void UnprotectClick();    // Button4
  void ReadIdClick();       // Button5
  uint8_t ReadStatus();     // RDSR (05) in a frame of its own
  bool PowerUp();
  // The device line gives what the operation needs; else a clear refusal.
  bool LineOk(bool needPage);
  std::string LineProblem(bool needPage) const;
  // Reads the chip from address 0 (after the queued commands), 64 bytes a
  // reply and kRepliesPerTransfer replies a transfer pair, handing each block
  // and its address to `each`; CS goes high at the end.  False, with CS
  // still low, as soon as `each` returns false.
  static constexpr int kRepliesPerTransfer = 128;
  bool ReadThrough(const std::function<bool(int, const uint8_t *)> &each);
  // ReadThrough comparing each byte with expected(address): at the first
  // difference differs(start of its block) runs and the result is false.
  bool CompareChip(const std::function<uint8_t(int)> &expected, const std::function<void(int)> &differs);
  bool Usable();

  SpiKind kind_;
  std::vector<TSerialSocketRow> table_;
  int row_ = 0;
  int length_ = 0, dly_ = 0, pag_ = 0, era_ = 0, vcc_ = 0;
};

struct TAt25spi1 : SpiForm { TAt25spi1() : SpiForm("TAt25spi1", SpiKind::At25) {} };
struct TActrans25x : SpiForm { TActrans25x() : SpiForm("TActrans25x", SpiKind::Actrans) {} };
struct TSst25xxx : SpiForm { TSst25xxx() : SpiForm("TSst25xxx", SpiKind::Sst25) {} };

}  // namespace kiv
