// Byte-wide EPROMs in the JEDEC 24-, 28- and 32-pin pinouts: the UV-erasable
// and OTP 27-series (2716 to 27C080) and the electrically erasable Winbond
// W27E and SST 27SF/37VF parts.  One table row per type, taken from the
// makers' datasheets; one model class that reacts to the socket only.
//
// What the model does, as the datasheets describe the parts:
//   * read: VCC within the supply range, CE and OE low (and PGM high where the
//     part requires it) -> the byte at the address on the data pins;
//   * signature: A9 at VH (11.5 V to 13 V) in read mode -> maker code at
//     A0 = 0, device code at A0 = 1;
//   * program: VCC in range, VPP on the part's VPP pin within its programming
//     window, OE high (or at VPP on the OE/VPP parts), CE low where PGM is a
//     separate pin, and a program pulse (PGM low, or high on the 2716) of at
//     least the part's pulse width: the latched byte is ANDed into the cell
//     (bits only go from 1 to 0).  A pulse that is too short, ended by VPP or
//     VCC going away, or given without VCC programs nothing;
//   * electrical erase (W27E, SST27SF, SST37VF): VPP pin and A9 both inside
//     the erase window while the erase pulse pin is held low for at least the
//     erase time -> every cell 0xFF;
//   * UV erase is a test hook (UvErase()).
// The memory starts erased (0xFF).  Supply or VPP levels outside what the
// part tolerates are recorded in Hazards().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/ChipModel.h"

namespace sim {

struct EpromType {
  const char *name;
  uint32_t size;
  int pins;                 // 24, 28 or 32
  // Chip pins (1..pins) of the signals; 0 = none.
  int vppPin;               // the programming-voltage pin (may be OE)
  int pgmPin;               // the program pulse pin (may be CE)
  bool pgmActiveHigh;       // 2716: the pulse on CE/PGM is high
  bool readNeedsPgmHigh;    // 2764/27128: PGM must be high to read
  int vccMinMv, vccMaxMv;   // supply range in which the part works
  int vppMinMv, vppMaxMv;   // programming window on the VPP pin
  uint64_t minPulseNs;      // shortest program pulse that programs a byte
  uint8_t maker, device;    // signature (A9 at VH)
  // Electrical erase; eraseMinMv 0 = UV erasable only.
  int eraseMinMv, eraseMaxMv;  // on the VPP pin and on A9
  int erasePin;                // chip pin held low for the erase
  uint64_t minEraseNs;
};

// The table; FindEpromType("27C256") or nullptr.
const std::vector<EpromType> &EpromTypes();
const EpromType *FindEpromType(const std::string &name);

class Eprom27 : public ChipModel {
 public:
  explicit Eprom27(const EpromType &type);
  explicit Eprom27(const std::string &typeName);  // throws on an unknown name

  std::string Name() const override { return type_.name; }
  PinMask OccupiedPins() const override;
  void Update(const SocketState &s) override;
  PinMask OutputEnable() const override { return outEnable_; }
  PinMask OutputLevels() const override { return outLevels_; }
  // Pins rated for a high voltage: VPP and A9 (signature and erase).
  PinMask HighVoltagePins() const;
  int GroundPin() const override { return Socket(type_.pins / 2); }
  std::vector<uint8_t> Contents() const override { return mem_; }
  void SetContents(const std::vector<uint8_t> &data) override;

  const EpromType &Type() const { return type_; }
  void UvErase();
  // Test hook: a cell that no longer programs (stays at its current value).
  void SetStuckCell(uint32_t address) { stuck_.push_back(address); }
  const std::vector<std::string> &Hazards() const { return hazards_; }
  std::vector<std::string> ChipHazards() const override { return hazards_; }
  int ProgramPulses() const { return pulses_; }     // pulses that programmed a byte
  int RefusedPulses() const { return refused_; }    // pulses that did not
  int Erases() const { return erases_; }

  // Socket pin of chip pin n (bottom-aligned in the 40-pin socket).
  int Socket(int chipPin) const { return chipPin + (40 - type_.pins) / 2; }

 private:
  int Level(const SocketState &s, int chipPin) const;  // 1 high, 0 low
  int Mv(const SocketState &s, int chipPin) const;
  uint32_t Address(const SocketState &s) const;
  uint8_t DataIn(const SocketState &s) const;
  bool Powered(const SocketState &s) const;
  void Hazard(const std::string &text);

  EpromType type_;
  std::vector<int> addrPins_;   // chip pins of A0..An-1
  std::vector<int> dataPins_;   // chip pins of D0..D7
  int vccPin_ = 0, gndPin_ = 0, cePin_ = 0, oePin_ = 0, a9Pin_ = 0;
  std::vector<uint8_t> mem_;
  std::vector<uint32_t> stuck_;
  std::vector<std::string> hazards_;
  PinMask outEnable_ = 0, outLevels_ = 0;
  // Program pulse in progress.
  bool pulse_ = false;
  uint64_t pulseStart_ = 0;
  uint32_t pulseAddr_ = 0;
  uint8_t pulseData_ = 0xFF;
  // Erase pulse in progress.
  bool erase_ = false;
  uint64_t eraseStart_ = 0;
  int pulses_ = 0, refused_ = 0, erases_ = 0;
  bool vppHazardSeen_ = false, vccHazardSeen_ = false;
};

}  // namespace sim
