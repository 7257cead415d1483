// A 24Cxx two-wire serial EEPROM (24C01A ... 24C512, 24C1024, and the
// X24C01 with its older addressing), modelled from the makers' datasheets.
//
// Leads: 1 A0, 2 A1, 3 A2, 4 GND, 5 SDA, 6 SCL, 7 WP, 8 VCC.  A0-A2 and WP
// are pulled down inside the chip when left open.  START (SDA falling with
// SCL high) and STOP (SDA rising with SCL high) are seen at any time.  The
// device address is 1010 A2 A1 A0 R/W; the parts up to 2 KB use 1, 2 or 3 of
// its A bits for the high memory address bits ("block" bits) and take one
// word-address byte, the larger parts take two, and the 24C1024 carries
// address bit 16 in device-address bit 1 (P0).  The X24C01 has no device
// address: the first byte after START is the word address and R/W.
// Each byte received is acknowledged by pulling SDA low during the ninth
// clock; a write's bytes go into the page buffer at the page's address with
// the low address bits rolling over inside the page; STOP after at least one
// data byte starts the self-timed write cycle (tWR), during which the chip
// acknowledges nothing.  Reads run on from the address counter (random,
// current-address and sequential reads) until the master does not
// acknowledge.
//
// Pages and write cycles per part: Atmel AT24C01A/02/04/08/16 (8-byte pages
// on the 1K and 2K parts, 16 bytes on the 4K to 16K; tWR 5 ms), AT24C32/64
// (32), AT24C128/256 (64), AT24C512 (128), AT24C1024 (256); Xicor X24C01
// (4-byte page, no device address).
//
// The AT24C128/256 (Atmel 0670) and the AT24C512 (Atmel 1116) have A0 and
// A1 only: lead 3 is not connected, and the device address is 1010 0 A1 A0
// R/W, its A2 place a fixed 0 (up to four parts on a bus).  In general a
// device-address bit that is neither compared with a lead nor a block bit
// must be 0.
#pragma once

#include <string>

#include "sim/chips/SerialChip.h"

namespace sim {

struct I2cEeprom24Spec {
  std::string name;
  int size = 256;
  int pageSize = 8;
  int addressBytes = 1;  // word-address bytes after the device address
  int blockBits = 0;     // device-address bits (from bit 1 up) used as memory address
  uint8_t blockShift = 1;  // device-address bit of the lowest block bit
  uint8_t pinMask = 0x07;  // which of A0, A1, A2 are compared (bits 0..2)
  // A0..A2 places (bits 0..2) that are neither compared nor block bits: a fixed 0.
  uint8_t FixedZeroBits() const {
    const uint8_t block = static_cast<uint8_t>(((1u << blockBits) - 1) << (blockShift - 1));
    return static_cast<uint8_t>(0x07 & ~pinMask & ~block);
  }
  bool legacy = false;     // X24C01: no device address, no WP lead (pins 1-3 and 7 not connected)
  uint64_t writeNs = 5'000'000;  // tWR

  static I2cEeprom24Spec C01A() { return {"24C01A", 128, 8}; }
  static I2cEeprom24Spec C02() { return {"24C02", 256, 8}; }
  static I2cEeprom24Spec C04() { return {"24C04", 512, 16, 1, 1, 1, 0x06}; }
  static I2cEeprom24Spec C08() { return {"24C08", 1024, 16, 1, 2, 1, 0x04}; }
  static I2cEeprom24Spec C16() { return {"24C16", 2048, 16, 1, 3, 1, 0x00}; }
  static I2cEeprom24Spec C32() { return {"24C32", 4096, 32, 2}; }
  static I2cEeprom24Spec C64() { return {"24C64", 8192, 32, 2}; }
  static I2cEeprom24Spec C128() { return {"24C128", 16384, 64, 2, 0, 1, 0x03}; }
  static I2cEeprom24Spec C256() { return {"24C256", 32768, 64, 2, 0, 1, 0x03}; }
  static I2cEeprom24Spec C512() { return {"24C512", 65536, 128, 2, 0, 1, 0x03}; }
  static I2cEeprom24Spec C1024() { return {"24C1024", 131072, 256, 2, 1, 1, 0x06}; }
  static I2cEeprom24Spec X24C01() { return {"X24C01", 128, 4, 0, 0, 1, 0x00, true}; }
};

class I2cEeprom24 : public SerialChip {
 public:
  explicit I2cEeprom24(I2cEeprom24Spec spec, Dip8Position pos = Dip8Position::Bottom());

  std::string Name() const override { return spec_.name; }
  void Update(const SocketState &s) override;
  PinMask OutputEnable() const override { return sdaLow_ ? LeadBit(5) : 0; }
  PinMask OutputLevels() const override { return 0; }  // open drain: pulls low only
  // Only the write cycle's end changes it without an edge.
  uint64_t QuietUntilNs() const override { return busy_ ? busyUntil_ : kQuietForever; }

  // Test view.
  int writeCycles = 0;
  int nacks = 0;  // bytes it did not acknowledge (busy, wrong address, WP)

 private:
  enum class State { Idle, DevAddr, WordAddr, WriteData, ReadData, Ignore };

  void PowerOnReset(const SocketState &s) override;
  void PowerLost() override;
  void Start();
  void Stop(const SocketState &s);
  void ByteReceived(const SocketState &s, uint8_t b);
  void FinishWrite();

  I2cEeprom24Spec spec_;
  bool sda_ = true, scl_ = true;
  State state_ = State::Idle;
  int bit_ = 0;          // bits of the current byte clocked so far (0..8)
  uint8_t shift_ = 0;
  bool ackPhase_ = false;  // the ninth clock of a byte
  bool ackThis_ = false;   // acknowledge the byte just received
  int wordBytes_ = 0;
  uint32_t counter_ = 0;   // address counter
  uint32_t blockHigh_ = 0;
  // Page buffer of the write in progress.
  std::vector<int> page_;  // -1 = not loaded
  uint32_t pageBase_ = 0;
  int loaded_ = 0;
  std::vector<int> commit_;  // the page being written by the cycle in progress
  uint32_t commitBase_ = 0;
  bool busy_ = false;
  uint64_t busyUntil_ = 0;
  // Read side.
  uint8_t outByte_ = 0;
  bool masterAcked_ = true;
  bool sdaLow_ = false;
};

}  // namespace sim
