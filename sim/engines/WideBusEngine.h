// The wide-bus designs: one bitstream per package adapter of the 16-bit
// flash and EPROM forms ("intel48tsop16", ...).  docs/programmer.md, "The
// wide-bus designs", describes them; this is the one engine they share,
// driven by a table per package (WideBusDesign): the adapter's wiring, the
// chip lead of each bus role, the bus width and how the design's own write
// opcodes program a word.
//
//   RegControlLine  n | 0x80 line n high, n line n low, k*16 + 7 mode k
//   line 1          high: OE# low (reads); low: OE# high
//   line 2          CE# (low: the chip selected)
//   line 3          high: the data leads carry the loaded word; low: released
//   line 4          low then high: the pending cycle (a loaded word, a mode's
//                   command) is written at the current address with a WE# pulse
//                   (WE# idles high whenever the design drives its lines)
//   line 5, line 6  the package's leads (RP#, WP# ...) at the line's level
//   RegAddress0..2  the bus address (words on a 16-bit bus), on the address leads
//   CmdLoadWord l h the word to write next
//   CmdReadBlocks n n * 64 bytes from the current address up, low byte of
//                   each word first; the address advances per bus unit
//   CmdWriteWord l h, CmdWriteByte b (Intel designs): 40h and the word at the
//                   current address, SR.7 polled with OE#, the address +1
//
// The JEDEC designs ("mx1611sop44", ...) add:
//   mode k          loads the command cycle of mode k (the design's table: a
//                   value at the first or second unlock address), written by
//                   the next line-4 strobe; mode 0 sets the bus address to 0
//   CmdWriteByte2 b a plain write cycle of b at the current address, +1
//   CmdWritePort2 b loads b; the next line-4 strobe writes it at the current
//                   address, +1 (port 0 is the design's idle latch: no cycle)
//   CmdBufferLoad h l + 32 bytes   into the design's page buffer at hl
//   CmdBufferPageWrite n           n plain write cycles of the buffer from
//                   1B40h, each at the current address, +1
//   loading         releases every pin of the adapter (a design loaded
//                   before may have left pins driven, a supply lead among them)
//
// "at29c040dip32" (a JEDEC design, unlock 5555h/2AAAh): the 32-lead DIP of
// the AT29C page-write flash in the socket itself; CmdWriteByte2 is its
// plain write, the form sends AAh/55h/A0h and a whole sector per transfer.
//
// The JEDEC program designs of the 29F/29LV parts ("tsop48p29", ...):
//   mode k          as in the JEDEC designs, at the unlock addresses line 6
//                   selects (high: 555h/2AAh, low: 5555h/2AAAh bus units)
//   CmdWriteWord2 l h (16-bit) / CmdWriteByte2 b (8-bit)
//                   AAh, 55h, A0h at the unlock addresses and the data at
//                   the current address, then DQ6 toggle polling (OE# low
//                   until two reads agree, 10 ms at most), the address +1
//   loading         releases every pin of the adapter (a design loaded
//                   before may have left address pins driven)
//
// The EPROM designs ("at27c4096dip40", ...): line 2 is CE#, the program
// pulse (with line 1 low and line 3 high: OE# high, the loaded word on the
// data leads); line 4 strobes nothing; CmdProgramWord ends a word (the
// address +1); CmdReadBlock2 reads 1,024 bytes; port 0 is the idle latch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/Engine.h"
#include "sim/Package.h"
#include "sim/PinBits.h"
#include "sim/chips/WideBus.h"

namespace sim {

// A command cycle a mode loads: `value` at unlock address 1 or 2.
struct WideBusModeCycle {
  int unlock = 0;  // 0: the mode issues no cycle
  uint8_t value = 0;
};

struct WideBusDesign {
  std::string design;
  Placement adapter;
  const WidePinout *pins;
  int width;        // 16 or 8
  int line5Lead;    // lead driven by line 5 (0: none)
  int line6Lead;    // lead driven by line 6 (0: none)
  // How the design's write opcodes program: Intel 40h + word with status
  // polling, or plain write cycles (the JEDEC designs).
  // JEDEC program cycles and toggle polling (the 29F/29LV designs).
  enum class Program { Intel, Plain, Eprom, Jedec } program = Program::Intel;
  uint32_t unlock1 = 0, unlock2 = 0;       // bus addresses of the command cycles
  std::array<WideBusModeCycle, 8> modes{};  // mode k -> its command cycle
  // The unlock addresses while line 6 is high (0: line 6 selects nothing).
  uint32_t unlock1Line6 = 0, unlock2Line6 = 0;
  // A lead the design holds high whenever it drives its lines (RESET#): 0 none.
  int heldHighLead = 0;
};

// The package designs, by design name.
const std::vector<WideBusDesign> &WideBusDesigns();
const WideBusDesign *FindWideBusDesign(const std::string &design);

// An adapter that seats a part of another package on a design: each bus
// lead of the part (address and data bits, CE#, OE#, WE#, RP#, WP#, VPP)
// on the socket pin of the same role in the design's own part, its supply
// and ground leads on the design's, and each tie on the design's supply or
// ground pin.  A role the design's part lacks stays unconnected.
Placement RewiredAdapter(const std::string &name, const WideBusDesign &d, const WidePinout &part, int leads,
                         const std::vector<LeadTie> &ties);

// The 56-lead TSOP adapter of the Intel J3 parts on "intel48tsop16": word
// mode, CE0 selecting, and VPEN (a logic-level enable) on VCC, so the 12 V
// the design's VPP pin carries never reaches the part.
const Placement &J3Tsop56Adapter();

class WideBusEngine : public Engine {
 public:
  explicit WideBusEngine(const WideBusDesign &d);
  std::string Design() const override { return d_.design; }
  bool Execute(const uint8_t *cmd, int len, SimProgrammer &p) override;
  void Reset(SimProgrammer &p) override;

  static constexpr uint64_t kCycleNs = 100;      // one bus cycle
  static constexpr uint64_t kPollNs = 1000;      // between two status polls
  static constexpr uint64_t kPollLimitNs = 10'000'000;

 private:
  int Pin(int lead) const { return lead ? d_.adapter.Socket(lead) : 0; }
  void DriveAddress(SimProgrammer &p);
  void DriveLines(SimProgrammer &p);
  void DriveData(uint16_t word, SimProgrammer &p);
  void ReleaseData(SimProgrammer &p);
  uint16_t SampleData(SimProgrammer &p) const;
  void WriteCycle(uint16_t word, SimProgrammer &p);
  void AddressedWriteCycle(uint16_t word, SimProgrammer &p, bool nextFollows);
  void ProgramIntel(uint16_t word, SimProgrammer &p);
  void ReadBlocks(int bytes, SimProgrammer &p);
  void PlainWrite(uint8_t byte, SimProgrammer &p);
  void ProgramJedec(uint16_t word, SimProgrammer &p);
  uint32_t UnlockAddress(int which) const;

  WideBusDesign d_;
  PinBits addressBus_, dataBus_;
  PinMask addressMask_ = 0, dataMask_ = 0;
  int cePin_ = 0, oePin_ = 0, wePin_ = 0;  // Pin() of the strobes, looked up once
  uint32_t address_ = 0;
  bool line_[8] = {true, true, true, false, true, true, true, true};
  uint16_t word_ = 0xFFFF;
  // What the next line-4 strobe writes: the loaded word at the current
  // address, a mode's command cycle, or a port byte (then the address +1).
  enum class Pending { None, Word, Mode, PortByte } pending_ = Pending::None;
  WideBusModeCycle mode_;
  std::vector<uint8_t> pageBuffer_ = std::vector<uint8_t>(0x2000, 0xFF);
};

}  // namespace sim
