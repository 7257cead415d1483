// The serial programming port the Microchip PIC families share: a clock and
// a data lead, 6-bit commands taken LSB first on falling clock edges, a
// 16-bit load frame (start bit, data, stop bits) on the next 16 falling
// edges, and a read that drives the data bits from the 2nd rising edge to
// the 15th, bit 0 first, then releases the line.  A family model derives
// from this, decodes the commands and takes the loaded data; the supplies
// (VDD/VSS, VPP on MCLR within VIHH) are built the same way for every part.
#pragma once

#include <cstdint>

#include "sim/McuChip.h"

namespace sim {

// VDD 2.0-5.5 V on one VDD/VSS pair, VPP on MCLR within vihhMin..vihhMax.
// Absolute maximum ratings of the mid-range parts and the PIC17: Microchip
// "PIC16F87XA" (DS39582C), 17.0 Electrical Characteristics: VDD -0.3 to
// 7.5 V, MCLR 0 to 14 V, other pins to VDD + 0.3 V (RA4 to 8.5 V); the
// "PIC16F84A" (DS35007C) and "PIC16F818/819" (DS39598F) sheets give the
// same.  The PIC16F62XA, PIC12F6xx, PIC16F630/676/684, PIC16C6x/7x and
// PIC17C4X sheets' ratings are not at hand: those parts take these figures.
// A part whose sheet differs sets its own (PicMidrangeSpec::ratings, the
// PIC16F7X); the baseline parts and the PIC18 give theirs.
inline constexpr RatingsRow kPicMidrangeRatings{7500, 7800, 14000};
// The baseline flash parts (PIC12F508/509/16F505, PIC16F54/57, PIC12F510):
// VDD to 6.5 V, MCLR to 13.5 V, other pins to VDD + 0.3 V, the family's
// typical ratings (their sheets' ratings are not at hand).
inline constexpr RatingsRow kPicBaselineRatings{6500, 6800, 13500};
McuSupplies PicSupplies(int vddLead, int vssLead, int mclrLead, int vihhMinMv, int vihhMaxMv,
                        RatingsRow ratings = kPicMidrangeRatings);

class PicIcspChip : public McuChip {
 public:
  PicIcspChip(std::string name, Placement placement, McuSupplies supplies, std::vector<MemoryArea> areas,
              std::vector<EntryStep> entry, int clockLead, int dataLead);

 protected:
  // A whole command came in (the raw 6 bits).
  virtual void Command(int command, const SocketState &s) = 0;
  // A load frame came in: its data bits (the frame shifted past the start
  // bit, 14 bits kept).
  virtual void Loaded(int data, const SocketState &s) = 0;

  // Clears the shift register at program-mode entry.
  void ResetPort();
  // The next frame is a load.
  void BeginLoad() { phase_ = Phase::Load; }
  // The next frame is a read of word; released: the data line stays alone.
  void BeginRead(uint16_t word, bool released);
  // Leaves a read or load: the line released, back to commands.
  void StopPort();
  // Takes the clock edges of s (only while active).
  void Clock(const SocketState &s, bool active);
  // The clock or data lead high (program mode refuses entry then).
  bool PortLeadsHigh(const SocketState &s) const { return LeadHigh(s, clockLead_) || LeadHigh(s, dataLead_); }

 private:
  enum class Phase { Command, Load, Read };
  void Falling(const SocketState &s);
  void Rising();

  int clockLead_, dataLead_;
  bool clk_ = false;
  Phase phase_ = Phase::Command;
  int bits_ = 0;
  uint32_t shift_ = 0;
  uint16_t outWord_ = 0;
  int rising_ = 0;
};

}  // namespace sim
