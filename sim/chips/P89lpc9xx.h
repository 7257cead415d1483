// The Philips (NXP) P89LPC9xx flash 8051s through their In-Circuit
// Programming interface, written from:
//   * Philips UM10109 "P89LPC932A1 User manual" (Rev. 02, 2005): Flash
//     memory (8 KB in 1 KB sectors and 64-byte pages, erased cells read 00H,
//     the page register, the FMCON/FMADRL/FMADRH/FMDATA registers and their
//     commands), In-Circuit Programming (entry, PCL/PDA), user configuration
//     UCFG1, boot vector, boot status, the sector security bytes, the
//     signature bytes and the global CRC;
//   * the P89LPC932A1 and P89LPC922 data sheets for the pinouts and the
//     2.4 to 3.6 V supply range.
//
// What the model does:
//   * Leads (28-pin part): P1.5/RST 6, VSS 7, VDD 21, P0.5/PCL 22, P0.4/PDA
//     23; 20-pin part: RST 4, VSS 5, VDD 15, PCL 16, PDA 17.  In the
//     programmer the 28-pin part sits from socket row 4, the 20-pin part from
//     row 6, which puts RST on socket pin 9, VSS on 10, VDD on 30, PCL on 31
//     and PDA on 32 for both.
//   * Entry: VDD applied (2.4 to 3.6 V) with RST low, then seven RST pulses
//     (high, low) and RST left high: the part is in ICP mode until VDD goes.
//     Any other RST history (RST high at power-up, fewer pulses) leaves it
//     running its code: no ICP transfer is answered until a power cycle.
//   * ICP transfers (a byte channel on PCL/PDA): the opcodes write FMADRL
//     (08H), FMADRH (0AH), FMCON (0EH), FMDATA with the address incremented
//     (04H); read FMCON (0FH), FMDATA (0DH) and FMDATA with the address
//     incremented (05H).  Reading FMCON gives the status, bit 7 busy.
//   * FMCON commands: 00H LOAD clears the page register (every byte "not
//     loaded") and starts page loading: each FMDATA write loads the byte at
//     the low six address bits and increments the address; 48H PROG erases
//     and programs the loaded bytes of the page FMADRH:FMADRL points into
//     (bytes not loaded keep their contents), busy for the erase-program
//     cycle (4 ms); 72H erases the whole code memory to 00H (busy 4 ms);
//     6CH CONF selects the configuration space: an FMDATA write programs the
//     configuration byte at FMADRL (busy 4 ms), FMDATA reads return the
//     configuration bytes from FMADRL on (0 UCFG1, 1 boot vector, 2 boot
//     status, 8..15 SEC0..SEC7, 16..18 the signature bytes); 1AH CRC_A
//     computes the global CRC over the code memory (busy 1 ms a kilobyte)
//     and the next four FMDATA reads return it, least significant byte
//     first; any other command selects the code memory for FMDATA reads.
//     A command or transfer written while busy is ignored (counted).
//   * The CRC is the 32-bit CRC of polynomial 04C11DB7H, most significant
//     bit first, starting at 0, over the code bytes from address 0 up.
//   * Security bytes are stored as written; their read and write protection
//     is not modelled.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/McuChip.h"

namespace sim {

struct P89lpc9xxType {
  const char *name;
  int leads;           // 28 or 20
  uint32_t codeBytes;
  std::array<uint8_t, 3> signature;  // manufacturer, device, derivative
};

const P89lpc9xxType *FindP89lpc9xxType(const std::string &name);

// The code sizes of the family's parts of one lead count (the ICP pins sit
// alike on all of them): the 28-lead P89LPC932A1 (8 KB, the user manual
// above) and P89LPC933/934/935/936 (NXP "P89LPC933/934/935/936" data sheet:
// 4, 8, 8 and 16 KB); the 20-lead P89LPC920/921/922 (NXP
// "P89LPC920/921/922" data sheet: 2, 4 and 8 KB).  The model runs the
// P89LPC932 and P89LPC922 alone; none for another lead count.
std::vector<uint32_t> P89lpc9xxFamilyCodeBytes(int leads);

class P89lpc9xx : public McuChip, public ByteChannel {
 public:
  // "P89LPC932" or "P89LPC922"; throws for any other name.
  explicit P89lpc9xx(const std::string &typeName);

  ByteChannel *ChannelOn(PinMask socketPins) override;
  void WriteRegister(int reg, uint8_t value, uint64_t nowNs) override;
  bool ReadRegister(int reg, uint8_t &value, uint64_t nowNs) override;

  bool InIcp() const { return icp_; }
  uint8_t Config(int address) const { return uint8_t(ReadWord(AreaKind::Config, uint32_t(address))); }
  uint32_t Crc() const;
  int IgnoredWhileBusy() const { return ignoredBusy_; }

  // ICP opcodes and FMCON commands.
  enum : int { WrFmadrl = 0x08, WrFmadrh = 0x0A, WrFmcon = 0x0E, WrFmdataInc = 0x04,
               RdFmcon = 0x0F, RdFmdata = 0x0D, RdFmdataInc = 0x05 };
  enum : uint8_t { Load = 0x00, Prog = 0x48, EraseAll = 0x72, Conf = 0x6C, CrcAll = 0x1A };
  static constexpr uint64_t kCycleNs = 4'000'000;       // erase-program cycle
  static constexpr uint64_t kCrcNsPerKb = 1'000'000;
  static constexpr int kPageBytes = 64;

  int Rst() const { return type_.leads == 28 ? 6 : 4; }
  int Pcl() const { return type_.leads == 28 ? 22 : 16; }
  int Pda() const { return type_.leads == 28 ? 23 : 17; }

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  bool Busy(uint64_t nowNs) const { return nowNs < busyUntilNs_; }
  uint16_t Address() const { return uint16_t(adrh_ << 8 | adrl_); }
  uint8_t DataAt(uint16_t address) const;

  const P89lpc9xxType &type_;
  bool icp_ = false, refusedEntry_ = false, rstSeen_ = false;
  bool prevRst_ = false;
  int rstPulses_ = 0;
  uint8_t adrl_ = 0, adrh_ = 0;
  uint8_t command_ = 0xFF;
  std::array<int16_t, kPageBytes> page_{};  // -1: not loaded
  std::array<uint8_t, 4> crc_{};
  uint64_t busyUntilNs_ = 0;
  int ignoredBusy_ = 0;
};

}  // namespace sim
