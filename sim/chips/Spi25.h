// 25-series SPI memories, modelled from the makers' datasheets: the 25xxx
// EEPROMs (AT25010 ... AT25256 class), SPI flash (AT25F and 25X class with
// JEDEC id) and the SST25VF byte-program flash.
//
// Leads: 1 CS#, 2 SO, 3 WP#, 4 GND, 5 SI, 6 SCK, 7 HOLD#, 8 VCC.  SPI mode 0:
// SI is sampled on rising SCK, SO changes on falling SCK; an instruction is
// the bytes between CS# falling and rising, and a write instruction takes
// effect on CS# rising after a whole number of bytes.
//
// Common to all: WREN (06) sets the write enable latch (WEL), WRDI (04) and
// the end of every write cycle clear it; RDSR (05) reads the status (bit 0
// busy, bit 1 WEL) at any time, also while busy, when every other instruction
// is ignored.  READ (03) runs on through the memory.
//  * EEPROM: status BP0 (bit 2), BP1 (bit 3) protect the upper quarter, half or
//    all of the array, WPEN (bit 7) with WP# low locks the status register.
//    Address of 1 byte (parts up to 256 bytes; the 512-byte part carries A8
//    in opcode bit 3), 2 bytes above.  WRITE (02) loads up to a page, rolling
//    over inside the page; each write cycle (also WRSR) takes tWC.
//  * Flash: 3 address bytes; page program (02) clears bits only (1 -> 0),
//    rolling over inside the 256-byte page; sector erase (20), chip erase (the
//    opcodes of the part: C7 and 60, or 62), refused while any BP bit is set;
//    status BP0-BP2 (bits 2-4) protect an upper part, SRWD (bit 7) with WP#
//    low locks the status; JEDEC id (9F) and the manufacturer/device id (90
//    with a 3-byte address, the two bytes repeating).
//  * SST25VF: as flash, but BP0/BP1 are set at power-up (all protected), the
//    status is written after EWSR (50) or WREN, and byte program (02) takes
//    only the first data byte (tBP 20 us).
//
// Per part, from its maker's datasheet:
//  * Winbond W25X10/20/40/80 (W25X40): 4 KB sector erase 20h, JEDEC id
//    EF 30 13, status BP0-BP2 and TB (bit 5): BP 001, 010, 011 protect the
//    upper (TB 0) or lower (TB 1) 64 KB, 128 KB, 256 KB; 1xx all;
//  * Atmel AT25F512/AT25F512A: two sectors of 32 KB, sector erase 52h, chip
//    erase 62h, 128-byte pages, and its own product identification RDID 15h
//    (manufacturer 1Fh, device 65h right after the opcode); no 90h or 9Fh;
//  * Atmel AT25010 ... AT25256 (25xxx EEPROMs): 8-, 32- and 64-byte pages;
//  * SST25VF512/010/040: byte program, EWSR, BP0/BP1 set at power-up.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/chips/SerialChip.h"

namespace sim {

struct Spi25Spec {
  enum class Kind { Eeprom, Flash, Sst25 };
  std::string name;
  Kind kind = Kind::Eeprom;
  int size = 8192;
  int pageSize = 32;
  int addressBytes = 2;
  bool a8InOpcode = false;
  uint64_t writeNs = 5'000'000;        // EEPROM tWC / flash tPP / SST tBP
  uint64_t sectorEraseNs = 60'000'000;
  uint64_t chipEraseNs = 1'000'000'000;
  std::vector<uint8_t> chipEraseOpcodes = {0xC7, 0x60};
  std::array<uint8_t, 3> jedecId{};
  std::array<uint8_t, 2> id90{};  // manufacturer, device (opcode 90, or idOpcode)
  uint8_t statusAtPowerUp = 0;
  // What WP# low does: lock the status register while WPEN / SRWD is set,
  // or (X5043/X5045) refuse every nonvolatile write, status and array.
  enum class WpLow { LocksStatus, BlocksWrites };
  WpLow wpLow = WpLow::LocksStatus;
  // The status bits WRSR writes; 0: the kind's own (EEPROM 8Ch, flash 9Ch).
  uint8_t statusWritable = 0;
  uint8_t sectorEraseOpcode = 0x20;
  uint32_t sectorSize = 4096;
  // Identification: 0x90 (and 0xAB) with a 3-byte address, or a part's own
  // opcode that answers id90 at once.
  uint8_t idOpcode = 0x90;
  // Flash block protection: the bytes BP2..BP0 protect, from the top, or from
  // the bottom with TB (status bit 5) set where topBottom; all zero: 1/64 of
  // the part doubling with each step, 7 all.
  std::array<uint32_t, 8> protectedBytes{};
  bool topBottom = false;

  static Spi25Spec At25010() { return {"AT25010", Kind::Eeprom, 128, 8, 1}; }
  static Spi25Spec At25020() { return {"AT25020", Kind::Eeprom, 256, 8, 1}; }
  static Spi25Spec At25040() { return {"AT25040", Kind::Eeprom, 512, 8, 1, true}; }
  static Spi25Spec At25080() { return {"AT25080", Kind::Eeprom, 1024, 32, 2}; }
  static Spi25Spec At25640() { return {"AT25640", Kind::Eeprom, 8192, 32, 2}; }
  static Spi25Spec At25256() { return {"AT25256", Kind::Eeprom, 32768, 64, 2}; }
  static Spi25Spec W25X40() {
    Spi25Spec s{"W25X40", Kind::Flash, 512 * 1024, 256, 3, false, 2'000'000, 60'000'000,
                1'500'000'000, {0xC7, 0x60}};
    s.jedecId = {0xEF, 0x30, 0x13};
    s.id90 = {0xEF, 0x12};
    s.protectedBytes = {0, 0x10000, 0x20000, 0x40000, 0x80000, 0x80000, 0x80000, 0x80000};
    s.topBottom = true;
    return s;
  }
  static Spi25Spec W25X05() {
    Spi25Spec s = W25X40();
    s.name = "W25X05";
    s.size = 64 * 1024;
    s.jedecId = {0xEF, 0x30, 0x10};
    s.id90 = {0xEF, 0x05};
    s.chipEraseNs = 250'000'000;
    s.protectedBytes = {};
    s.topBottom = false;
    return s;
  }
  // The family sheet's other members ("W25X10, W25X20, W25X40, W25X80: 1M-bit,
  // 2M-bit, 4M-bit and 8M-bit serial flash memory with 4KB sectors and dual
  // output SPI"): the W25X40's instructions, supply and timing, their own
  // size and identification (JEDEC EF 30 11/12/14, device 10h/11h/13h).  The
  // simulated socket seats the W25X40 and W25X05 only: these members'
  // block-protection tables are not in the stored text, and the W25X40's
  // stands in for them.
  static Spi25Spec W25xMember(const char *name, int size, uint8_t jedecLow, uint8_t deviceId) {
    Spi25Spec s = W25X40();
    s.name = name;
    s.size = size;
    s.jedecId = {0xEF, 0x30, jedecLow};
    s.id90 = {0xEF, deviceId};
    return s;
  }
  static Spi25Spec W25X10() { return W25xMember("W25X10", 128 * 1024, 0x11, 0x10); }
  static Spi25Spec W25X20() { return W25xMember("W25X20", 256 * 1024, 0x12, 0x11); }
  static Spi25Spec W25X80() { return W25xMember("W25X80", 1024 * 1024, 0x14, 0x13); }
  static Spi25Spec At25F512() {
    Spi25Spec s{"AT25F512", Kind::Flash, 64 * 1024, 128, 3, false, 2'500'000, 1'100'000'000,
                2'000'000'000, {0x62}};
    s.id90 = {0x1F, 0x65};
    s.idOpcode = 0x15;
    s.sectorEraseOpcode = 0x52;
    s.sectorSize = 0x8000;
    return s;
  }
  // The SST25VF parts differ in name, size and device id only.
  static Spi25Spec Sst25vf(const char *name, int size, uint8_t deviceId) {
    Spi25Spec s{name, Kind::Sst25, size, 1, 3, false, 20'000, 25'000'000, 100'000'000, {0x60, 0xC7}};
    s.id90 = {0xBF, deviceId};
    s.statusAtPowerUp = 0x0C;
    return s;
  }
  static Spi25Spec Sst25vf010() { return Sst25vf("SST25VF010", 128 * 1024, 0x49); }
  static Spi25Spec Sst25vf512() { return Sst25vf("SST25VF512", 64 * 1024, 0x48); }
  static Spi25Spec Sst25vf040() { return Sst25vf("SST25VF040", 512 * 1024, 0x44); }
  // Atmel AT25080/160/320/640 (32-byte pages) and AT25128/256 (64-byte
  // pages) datasheets; SST25VF020 (SST DS25078): the SST25VF family's byte
  // program, 4 KB sectors and erase times; its device id 43h is not shown
  // in the stored copy (its lines carry no signature).
  static Spi25Spec At25160() { return {"AT25160", Kind::Eeprom, 2048, 32, 2}; }
  static Spi25Spec At25320() { return {"AT25320", Kind::Eeprom, 4096, 32, 2}; }
  static Spi25Spec At25128() { return {"AT25128", Kind::Eeprom, 16384, 64, 2}; }
  static Spi25Spec Sst25vf020() { return Sst25vf("SST25VF020", 256 * 1024, 0x43); }
};

class Spi25 : public SerialChip {
 public:
  explicit Spi25(Spi25Spec spec, Dip8Position pos = Dip8Position::Bottom());

  std::string Name() const override { return spec_.name; }
  void Update(const SocketState &s) override;
  PinMask OutputEnable() const override { return soDriven_ ? LeadBit(2) : 0; }
  PinMask OutputLevels() const override { return soDriven_ && soHigh_ ? LeadBit(2) : 0; }
  // Only the write cycle's end changes it without an edge.
  uint64_t QuietUntilNs() const override { return Busy() ? busyUntil_ : kQuietForever; }

  uint8_t Status() const { return status_; }
  std::vector<ChipArea> AreaList() const override;
  uint32_t HeldWord(size_t area, uint32_t word) const override;
  void SetHeldWord(size_t area, uint32_t word, uint32_t value) override;
  // Test view: write instructions refused (no WEL, busy or protected).
  int refused = 0;

 private:
  void PowerOnReset(const SocketState &s) override;
  void Rising(const SocketState &s);
  void Falling();
  void ByteIn(uint8_t b);
  void Deselect(const SocketState &s);
  void FinishCycle();
  uint8_t NextOut();
  int AddressBytes() const;
  bool Protected(uint32_t a) const;
  bool AnyProtected() const;
  uint32_t ProtectedFrom() const;  // where the protected part begins when it sits at the top
  bool Busy() const { return status_ & 1; }
  // The status bits WRSR writes (non-volatile but on the SST25VF).
  uint8_t StatusBits() const;
  // The byte that holds a word of an area past the array (nullptr: none).
  uint8_t *HeldByte(size_t area, uint32_t word);

  Spi25Spec spec_;
  bool cs_ = false, sck_ = false;  // cs_: selected (CS# low)
  std::vector<uint8_t> in_;        // bytes of this instruction
  uint8_t shift_ = 0;
  int bits_ = 0;
  bool soDriven_ = false, soHigh_ = true;
  uint8_t out_ = 0;
  int outBits_ = 0;   // bits of out_ still to shift
  bool outActive_ = false;
  uint32_t readAddr_ = 0;
  int idIndex_ = 0;
  uint8_t status_ = 0;
  uint8_t nvStatus_ = 0;  // the non-volatile status bits
  bool ewsr_ = false;
  bool ignore_ = false;   // instruction ignored (chip busy)
  uint64_t busyUntil_ = 0;
  // The write cycle in progress.
  enum class Cycle { None, Program, Status, SectorErase, ChipErase };
  Cycle cycle_ = Cycle::None;
  std::vector<int> pageData_;
  uint32_t cycleAddr_ = 0;
  uint8_t newStatus_ = 0;
};

}  // namespace sim
