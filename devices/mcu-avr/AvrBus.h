// The AVR high-voltage parallel skeleton that every AVR parallel form shares:
// the device row, the part profile (what differs between the AVR generations)
// and the bus driver, whose primitives only queue command bytes (they leave
// at FlushCommands, at a reply read and at every system command).
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// One row of an AVR form's device table.
struct AvrDeviceRow {
  std::string Name;        // "2: AT90S8515"; row 0 "Exit"
  int32_t VppMv = 0;       // 12000
  int32_t VppPin = 0;      // the chip's RESET
  int32_t VccPin = 0;
  int32_t GndPin = 0;      // also the contact check's reference pin
  int32_t FlashLast = 0;   // flash bytes - 1
  int32_t EepromLast = 0;  // EEPROM bytes - 1
  uint8_t Flag = 0;
  uint64_t ContactMask = 0;  // bit j-1 = socket pin j
};

// The control lines of the AVR parallel designs.
enum AvrLine : uint8_t {
  kLineBusRead = 1,  // high: the chip drives the data bus
  kLineOe = 2,
  kLineWr = 3,
  kLineBs1 = 4,
  kLineXa0 = 5,
  kLineXa1 = 6,
  kLineXtal1 = 7,
  kLineEntry = 8,  // held low while the chip enters programming mode
};

// What differs between the AVR parallel parts and forms.
struct AvrPartProfile {
  int flashByteWaits = 2;       // CmdWait1ms after a flash byte (fast)
  int flashByteWaitsSlow = 4;   // ... with the slow speed chosen
  int eepromByteWaits = 3;      // CmdWait1ms after an EEPROM byte
  // WR held low for a chip erase and for the fuse write, in CmdWait1ms: the
  // AT90S parts erase and program their fuses by the width of the WR pulse.
  int eraseWrMs = 10;
  int fuseWrMs = 1;
};

// Placement test and programming-mode entry results.
enum class AvrPowerUp { Ok, NoContact, Misplaced };

class AvrBusDriver {
 public:
  AvrBusDriver(const AvrDeviceRow &row, const AvrPartProfile &profile) : row_(row), profile_(profile) {}
  void SetSlow(bool slow) { slow_ = slow; }

  static void LineHigh(uint8_t n);
  static void LineLow(int n);
  static void SetBusRead(bool chipDrives) { chipDrives ? LineHigh(kLineBusRead) : LineLow(kLineBusRead); }
  static void PutDataByte(uint8_t v);
  static void LoadAddress(uint8_t v);
  static void LoadData(uint8_t v);
  static void LoadCommand(uint8_t v);
  static void ReadDataPort();

  // Contact check, supplies, placement test, programming-mode entry.
  AvrPowerUp PowerUp() const;
  // PowerUp after the contact check: supplies, placement test, entry.
  AvrPowerUp EnterProgramming() const;
  // Two bytes (low, high) of the word at byteAddress / 2 join the pending
  // reply (one flush per word, after the address).
  void ReadFlashWord(int byteAddress) const;
  void ReadEepromByte(int address) const;
  void WriteFlashWord(int byteAddress, int word) const;
  void WriteEepromByte(int address, uint8_t v) const;
  void WaitWrite() const;
  void ChipErase() const;
  void WriteFuses(uint8_t fuses) const;
  void WriteLock(uint8_t lock) const;
  // Queues the fuse-and-lock read; the byte joins the pending reply.
  void ReadFuseLock() const;
  void ReadSignatureByte(int i) const;
  // VPP pin 0, then VCC pin 0 (GND stays selected).
  static void PinsOff();

 private:
  const AvrDeviceRow &row_;
  const AvrPartProfile &profile_;
  bool slow_ = false;
};

}  // namespace kiv
