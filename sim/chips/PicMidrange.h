// A 14-bit (mid-range) flash PIC microcontroller in its serial programming
// mode, written from Microchip's programming specifications:
//
//   PIC16F84A                       DS41046 (with the PIC16F84 / 16C84 of
//                                   DS30262: no device ID, set-up erase)
//   PIC16F873A/874A/876A/877A       DS39589
//
// What reaches the chip: VDD and VSS, MCLR/VPP, the clock PGC (RB6) and the
// data line PGD (RB7).  Program mode is entered when MCLR rises from below
// VIHH to VIHH (DS39589: 13 V +/- 0.5 V; DS41046: 12 V to 14 V) while VDD
// is already on and PGC and PGD are held low; MCLR taken below VIHH leaves
// it.  A chip that sees VPP before VDD, or PGC/PGD high at the rise, does not
// enter it (entryRefusals counts these).  The address counter starts at 0 at
// every entry.
//
// Commands are 6 bits, LSB first, taken on falling PGC edges; a load takes a
// 16-bit frame (start bit, 14 data bits, stop bit) on the next 16 falling
// edges; a read drives PGD from the 2nd rising edge to the 16th, data bit 0
// first.  Codes: 00 Load Configuration (PC := 0x2000), 02/03 Load Data for
// Program/Data Memory, 04/05 Read Data from Program/Data Memory, 06
// Increment Address, 08 Begin Erase/Programming (internally timed erase and
// write of the addressed word or byte), 18 Begin Programming Only (program
// without erase: cells go 1 -> 0 only), and per part:
//   DS39589: 18 is externally timed and ends with 17 End Programming after
//     TPROG (1 ms); program memory is written in rows of 8 latches (the low
//     3 address bits of each load pick the latch, the address at 18 picks the
//     row; latches reset to 0x3FFF); 1F Chip Erase (TERA 8 ms) clears program
//     memory, data EEPROM and the configuration word, and the ID words when
//     the address is in the configuration space; bulk erase needs VDD >= 4.5 V.
//   DS41046: 18 is internally timed (4 ms); 09/0B Bulk Erase Program/Data
//     Memory, carried out by the next 08 (8 ms): with the address in the
//     configuration space the program erase takes configuration and IDs too.
//   DS30262: bulk erase by 01, 07, 08 (8 ms), 01, 07 for the memory of the
//     last load, or for everything with the address at the configuration word.
// Internally timed cycles ignore every command until they end (ignoredCommands
// counts them); a cycle cut by leaving program mode or by power loss is lost
// (lostCycles); an externally timed cycle ended before TPROG writes nothing
// (shortCycles).  A load must come before every programming command.
//
// Code protection: DS39589 CP (bit 13) = 0 reads program memory as 0, CPD
// (bit 8) = 0 reads the data EEPROM as 0; DS41046 CP (bits 13-4) = 0 reads
// program memory as 0.  Data EEPROM bytes are erased before each write.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ChipModel.h"

namespace sim {

// Where the leads of a DIP package sit in the 40-pin socket: pin 1 at socket
// pin `first` (left row), the other row mirrored.
std::vector<int> DipPosition(int leads, int first);

struct PicMidrangeSpec {
  std::string name;
  std::string document;
  std::vector<int> sockets;  // socket pin of lead n (index 1..leads)
  int mclrLead = 0, vddLead = 0, vssLead = 0, pgcLead = 0, pgdLead = 0;
  int programWords = 1024;
  int eepromBytes = 64;
  int deviceId = -1;  // -1: no device ID (the word reads blank)
  enum class EraseStyle { SetupSequence, BulkCommands, ChipErase } erase = EraseStyle::BulkCommands;
  bool externalProgramOnly = false;  // 18 ... 17 (DS39589)
  int rowWords = 1;
  uint64_t eraseProgramNs = 8'000'000;
  uint64_t programOnlyNs = 4'000'000;
  uint64_t eraseNs = 8'000'000;
  int minVddMv = 2000, maxVddMv = 5500, minEraseMv = 4500;
  int vihhMinMv = 12000, vihhMaxMv = 14000;
  // Code protection from the configuration word.
  enum class Protection { F84A, F87xA } protection = Protection::F84A;

  static PicMidrangeSpec F84A();
  static PicMidrangeSpec F84();
  static PicMidrangeSpec F877A();
  static PicMidrangeSpec F876A();
};

class PicMidrange : public ChipModel {
 public:
  explicit PicMidrange(PicMidrangeSpec spec);

  std::string Name() const override { return spec_.name; }
  PinMask OccupiedPins() const override;
  void Update(const SocketState &s) override;
  PinMask OutputEnable() const override { return driving_ ? Lead(spec_.pgdLead) : 0; }
  PinMask OutputLevels() const override { return driving_ && outHigh_ ? Lead(spec_.pgdLead) : 0; }
  PinMask HighVoltagePins() const override { return Lead(spec_.mclrLead); }
  int GroundPin() const override { return spec_.sockets[spec_.vssLead]; }
  // Program memory as buffer bytes (word w at 2w, 2w+1).
  std::vector<uint8_t> Contents() const override;
  void SetContents(const std::vector<uint8_t> &bytes) override;

  // The memories, for tests.
  std::vector<uint16_t> program;
  std::vector<uint8_t> eeprom;
  std::array<uint16_t, 8> config{};  // 0x2000-0x2007: IDs, reserved, device ID, configuration word
  bool InProgramMode() const { return mode_ == Mode::Program; }

  int entryRefusals = 0;
  int ignoredCommands = 0;
  int lostCycles = 0;
  int shortCycles = 0;

 private:
  enum class Mode { Off, Run, Program };
  enum class Phase { Command, Load, Read };
  enum class Target { None, Program, Data };

  PinMask Lead(int lead) const { return Bit(spec_.sockets[lead]); }
  bool In(const SocketState &s, int lead) const;
  void EnterProgramMode();
  void LeaveProgramMode();
  void Falling(const SocketState &s);
  void Rising();
  void Decode(int command, const SocketState &s);
  void Load(int command, int data);
  uint16_t ReadWord(int command) const;
  bool Busy(const SocketState &s) const { return busyUntil_ > s.nowNs; }
  void StartCycle(const SocketState &s, uint64_t ns, int kind);
  void FinishCycle();
  void ProgramOnly(uint32_t pc);
  bool ProgramProtected() const;
  bool DataProtected() const;
  void BulkErase(bool programArea, bool dataArea, bool configArea, bool ids);

  PicMidrangeSpec spec_;
  int supply_ = 0;
  bool powered_ = false;
  bool mclrHigh_ = false;
  bool pgc_ = false;
  Mode mode_ = Mode::Off;
  Phase phase_ = Phase::Command;
  int bits_ = 0;
  uint32_t shift_ = 0;
  int command_ = 0;
  uint32_t pc_ = 0;
  uint16_t latch_ = 0x3FFF;
  std::vector<uint16_t> rowLatch_;
  Target loaded_ = Target::None;
  bool setup1_ = false, setupArmed_ = false;
  int bulkPending_ = 0;  // 0x09 or 0x0B waiting for 0x08
  // Cycle in progress.
  uint64_t busyUntil_ = 0;
  int cycleKind_ = 0;
  uint32_t cyclePc_ = 0;
  uint16_t cycleData_ = 0;
  Target cycleTarget_ = Target::None;
  bool externalActive_ = false;
  uint64_t externalStart_ = 0;
  // Read out.
  uint16_t outWord_ = 0;
  int rising_ = 0;
  bool driving_ = false, outHigh_ = false;
};

}  // namespace sim
