// The X5043/X5045 form (TX5045x): a 512-byte 25-series EEPROM with block
// protection and a watchdog in its status register, clocked bit by bit
// through three control lines of its package bitstream.
//
//   LineWire       the transport: control lines of the design set one at a
//                  time (RegControlLine), the chip's output read through
//                  input port 1 (CmdReadPort1, bit 0 of each sample).
//   X5045Protocol  the instruction frames on it (Spi25Addressing with a
//                  length of 512: A8 in opcode bit 3).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "devices/memory-serial/SerialForm.h"

namespace kiv {

// Control lines of a design driven one by one, the chip's output sampled
// through input port 1.
struct LineWire {
  static void Set(int line, bool high);
  static void High(int line) { Set(line, true); }
  static void Low(int line) { Set(line, false); }
  static void Sample();  // CmdReadPort1: one sample joins the reply
};

// The X5045 frames: line 1 SCK (high, then low, per bit), line 2 SI (set
// before the clock), line 3 CS# (low while a frame runs).
struct X5045Protocol {
  static constexpr int kSck = 1, kSi = 2, kCs = 3;
  // The low n bits of value, most significant first.
  static void ShiftBits(uint32_t value, int n);
  static void SendOpcode(uint8_t op) { ShiftBits(op, 8); }
  // Eight clocks, SO sampled while SCK is high.
  static void ClockInByte();
  // A byte from its eight samples (bit 0 of each, first sample the MSB).
  static uint8_t ByteOf(const uint8_t *samples);
  // Queues the read frame of one byte (eight samples).
  static void QueueRead(uint32_t address);
  // Queues write enable and the write frame of one byte, then the write time.
  static void QueueWrite(uint32_t address, uint8_t data);
  static void QueueWriteEnable();
  // RDSR, read back at once.
  static uint8_t ReadStatus();
  // WREN, WRSR with the byte, the write time, flushed.
  static void WriteStatus(uint8_t status);
};

// A device row of the form.
struct TX5045Row {
  const char *name;       // list text; the device name follows its first three characters
  const char *bitstream;  // file for LoadBitstream
  int32_t lastAddress;    // device size - 1
  uint8_t vccPin;
  uint8_t gndPin;
  uint64_t contactMask;   // bit j - 1 = socket pin j
};

class TX5045x : public SerialForm {
 public:
  TX5045x();
  void SetupDevice() override;
  void FillDeviceTable();
  const TX5045Row &Row() const { return table_[row_]; }
  static const std::vector<TX5045Row> &Table();
  // The status byte the two groups give: protection x 4 + watchdog x 16.
  uint8_t StatusFromGroups() const;

  void ReadRom();
  void WriteClick();
  void VerifyClick();
  void EraseClick();
  void BlankClick();
  void ReadStatusClick();
  void WriteStatusClick();
  bool StatusHolds(const char *failFormat);

 private:
  void PowerOn();
  // Contact check, PowerOn and the power check; false when
  // the handler must stop.  The placeholder row is refused with a message.
  bool Start();
  // Reads the chip from address 0 in batches, handing each byte to `each`
  // until it returns false; returns the address where it stopped (the size
  // when it read through).
  int ReadThrough(const std::function<bool(int, uint8_t)> &each);
  // Writes `data(address)` to every byte, many bytes a transfer.
  void WriteAll(const std::function<uint8_t(int)> &data);
  int Size() const { return Row().lastAddress + 1; }

  std::vector<TX5045Row> table_;
  int row_ = 0;
};

extern TX5045x *X5045x;

}  // namespace kiv
