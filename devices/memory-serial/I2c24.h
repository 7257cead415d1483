// I2C (24Cxx) EEPROM forms: TP24c0x on the serial engine of "i2c24c.bit",
// TP24c0x310 with every SDA and SCL edge a pin command.  Both share the
// device table and the address phase of the 24C parts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/memory-serial/SerialForm.h"

namespace kiv {

// TI2cRow.
struct TI2cRow {
  const char *name;
  int addressBits;  // stored, not used
  int width;
  int lastAddress;
  uint8_t sdaPin, sclPin, vccPin, gndPin, wpPin, a0Pin, a1Pin, a2Pin;
  int pageSize;  // TP24c0x only
  // Which of A0..A2 (bits 0..2) the row's parts connect: the others are
  // their datasheets' NC (TP24c0x's contact check).
  uint8_t wiredAddressLeads = 0x07;
};

// The address phase of a 24C part (the bytes after the start condition).
struct I2c24Addressing {
  int lastAddress;
  bool legacy;  // X24C01: one byte, address x 2 + R/W, and nothing else
  // Device address with R/W 0 and the memory address bytes.
  std::vector<uint8_t> WritePhase(uint32_t a) const;
  // The device address of a read (R/W 1).
  uint8_t ReadAddress(uint32_t a) const;
};

// The rows of both forms (row 0 "Exit"); model310 gives row 1 its address pins.
std::vector<TI2cRow> I2cTable(bool model310);

// What both 24C forms share: the device table, the selected row and the
// "Run mode" group of write and verify.
class I2c24Form : public SerialForm {
 public:
  I2c24Form(const char *className, bool model310);
  const TI2cRow &Row() const { return table_[row_]; }

 protected:
  // The first steps of SetupDevice: pins reset, connection text, a new
  // buffer, and the row of DeviceVariant (0 when out of range) in the type
  // box and the progress range.
  void BeginSetup();
  // The buffer of the row's size, the form in front, the selected name shown.
  void OpenRowBuffer();
  // False (ErrorFlag := 1) on the "Exit" row.
  bool Usable();
  // GroupBox1 with CheckBox3 "Write" and CheckBox4 "Verify" run in order.
  void AddRunMode();

 private:
  std::vector<TI2cRow> table_;
  int row_ = 0;
};

class TP24c0x : public I2c24Form {
 public:
  TP24c0x();
  void SetupDevice() override;

 private:
  void ReadRom();
  void VerifyClick();
  void WriteClick();
  bool PowerOn();
  uint64_t ContactPins() const;
  I2c24Addressing Addressing() const;
  void SendAddress(uint32_t a, bool read);  // SendReadAddress / SendWriteAddress
  void ReadBlockCommands(uint32_t b, bool single);
  // Reads the chip in blocks of 64 bytes (single-byte or sequential reads
  // by RadioGroup2), handing each block and its address to `each`; the stop
  // condition ends it.  False as soon as `each` returns false.  Verify sends
  // the start address in both read modes, Read only for sequential reads.
  // Up to kBlocksPerTransfer blocks (and no more than half the command queue)
  // go out per transfer pair: the engine's time for them stays far below the
  // transfer time-out.
  static constexpr uint32_t kBlocksPerTransfer = 32;
  bool ReadBlocks(bool addressAlways, const std::function<bool(uint32_t, const uint8_t *)> &each);
};

class TP24c0x310 : public I2c24Form {
 public:
  TP24c0x310();
  void SetupDevice() override;

 private:
  void ReadRom();
  void VerifyClick();
  void WriteClick();
  bool ReadGroups(bool compare);
  void PowerOn();
  void I2cStart();
  void I2cStop();
  void I2cAck();
  void ShiftBits(uint32_t value, int count);
  void SendByteAck(uint8_t b);
  // The byte out and an acknowledge clock whose SDA level joins the reply.
  void SendByteSampled(uint8_t b);
  void ReadByte(uint32_t a);
  // Why a byte write failed, or "" when the chip took the byte and finished
  // its write cycle.
  std::string WriteByte(uint32_t a, uint8_t d);
  I2c24Addressing Addressing() const;
  // The longest write cycle (tWR) of the sheets of the rows' parts: 10 ms
  // (the AT24C parts below 4.5 V, the X24C01).
  static constexpr int kLongestWriteMs = 10;
};

}  // namespace kiv
