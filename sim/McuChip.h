// The base of the microcontroller chip models (8051, PIC, AVR, EM78, Holtek,
// CR80 ... in sim/chips/): the memory areas of the part and the rules of its
// datasheet that every family shares, so a family model only decodes its own
// programming protocol.
//
// What the base holds and enforces:
//   * memory areas (code, data EEPROM, configuration and ID words, fuses, lock
//     bits, signature, calibration): size in words, word width, erased value,
//     page size, and how a write changes a cell - ClearBits (EPROM, OTP and
//     flash without erase: bits only go from 1 to 0), Overwrite (EEPROM with
//     its own erase cycle) or ReadOnly (signature, factory calibration);
//   * protection: an area can name lock bits (a mask on a word of the lock or
//     configuration area) that, once programmed to 0, make reads answer the
//     datasheet's value or refuse programming; a chip erase clears them;
//   * supplies: the VCC and GND leads through the chip's Placement (several of
//     each where the package has them), the operating VCC range, and the
//     programming voltage window on the VPP lead; VPP above the window or VCC
//     above the range is recorded in Hazards();
//   * the entry sequence: a list of steps (VCC on, VPP on, a lead high or
//     low) that must happen in this order, each at least a given time after
//     the one before, before InProgramMode() is true.  A step out of order
//     (VCC before VPP on a VPP-first part) refuses programming until every
//     step's condition has gone away again (a power cycle);
//   * the part's own chip models may be powered from their own board
//     (SelfPowered(): a JTAG target on a cable), which then needs no VCC lead.
//
// How a family uses it: derive, give the constructor the Placement, supplies,
// areas and entry steps from the datasheet, decode the programming protocol
// in OnUpdate() (edges of the leads, or transfers through a ByteChannel), and
// call ReadWord / ProgramWord / EraseArea / ChipErase, which apply the rules
// above.  Drive outputs with DriveLead / ReleaseLeads.  Name the datasheet in
// the model's header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/ChipModel.h"
#include "sim/Package.h"
#include "sim/SupplyPins.h"

namespace sim {

// AreaKind: sim/ChipAreas.h.

// How programming changes a cell.
enum class WriteRule {
  ClearBits,  // new = old AND value: bits only go from 1 to 0 (EPROM, OTP, flash)
  Overwrite,  // new = value (EEPROM cells with their own erase cycle)
  ReadOnly,   // programming changes nothing (signature, factory calibration)
  SetBits,    // new = old OR value: blank 0, bits only go from 0 to 1 (Holtek OTP)
};

// Lock bits that protect an area: the bits of `mask` in word `word` of the
// area of kind `area`; programmed (0) bits protect: any one of them, or only
// all of them together (a lock mode that needs two bits).  mask 0: never
// protected.
struct LockRef {
  enum class Needs : uint8_t { AnyProgrammed, AllProgrammed };
  AreaKind area = AreaKind::Lock;
  uint32_t word = 0;
  uint32_t mask = 0;
  Needs needs = Needs::AnyProgrammed;
};

struct MemoryArea {
  MemoryArea(AreaKind kind, std::string name, uint32_t words, int wordBits = 8, uint32_t blank = 0xFF,
             WriteRule rule = WriteRule::ClearBits, bool chipErase = true, uint32_t pageWords = 0)
      : kind(kind), name(std::move(name)), words(words), wordBits(wordBits), blank(blank), rule(rule),
        chipErase(chipErase), pageWords(pageWords) {}
  // Reads answer `value` while the lock holds.
  MemoryArea &ReadLocked(LockRef lock, uint32_t value) {
    readLock = lock;
    lockedValue = value;
    return *this;
  }
  // Programming is refused while the lock holds.
  MemoryArea &WriteLocked(LockRef lock) {
    writeLock = lock;
    return *this;
  }
  // Only these bits of each word exist in the cell (the others read as
  // the erased value gives them).
  MemoryArea &Existing(uint32_t bits) {
    existingBits = bits;
    return *this;
  }

  AreaKind kind;
  std::string name;
  uint32_t words;           // size in words
  int wordBits;             // 8, 12, 14, 16 ...
  uint32_t blank;           // value of an erased cell (masked to the word width)
  WriteRule rule;
  bool chipErase;           // a chip erase blanks it
  uint32_t pageWords;       // page of the datasheet's page writes (0: word writes)
  LockRef readLock;         // protected reads answer lockedValue
  uint32_t lockedValue = 0;
  LockRef writeLock;        // protected cells refuse programming
  uint32_t existingBits = ~0u;  // the bits of a word that exist (masked to the width)
};

// A step of the programming-mode entry.
struct EntryStep {
  enum What { VccOn, VppOn, LeadHigh, LeadLow };
  EntryStep(What what, int lead = 0, uint64_t minDelayNs = 0) : what(what), lead(lead), minDelayNs(minDelayNs) {}
  What what;
  int lead;             // for LeadHigh / LeadLow
  uint64_t minDelayNs;  // at least this long after the step before
};

struct McuSupplies {
  SupplyLeads leads;            // VCC and GND leads
  int vccMinMv = 4500, vccMaxMv = 5500;
  int vppLead = 0;              // 0: no programming voltage (low-voltage parts)
  int vppMinMv = 0, vppMaxMv = 0;
  // A second window below the first that also counts as programming
  // voltage (0: none); above vppMaxMv is the hazard either way.
  int vppLowMinMv = 0, vppLowMaxMv = 0;
  std::vector<int> otherHighVoltageLeads;  // leads rated for a high voltage besides VPP
  // The datasheet's absolute maximum ratings (ChipModel::Ratings); the
  // high-voltage figure covers VPP and otherHighVoltageLeads.
  RatingsRow ratings{0, 0, 0};
};

class McuChip : public ChipModel {
 public:
  McuChip(std::string name, Placement placement, McuSupplies supplies, std::vector<MemoryArea> areas,
          std::vector<EntryStep> entry);

  std::string Name() const override { return name_; }
  PinMask OccupiedPins() const override { return occupied_; }
  void Update(const SocketState &s) final;
  PinMask OutputEnable() const override { return outEnable_; }
  PinMask OutputLevels() const override { return outLevels_; }
  PinMask HighVoltagePins() const override;
  LeadRatings Ratings() const override { return Rated(supplies_.ratings, placement_.Pins(supplies_.leads.vcc)); }
  int GroundPin() const override;
  // The code area, byte by byte (words wider than 8 bits low byte first, as
  // the forms keep them in the data buffer).
  std::vector<uint8_t> Contents() const override { return AreaBytes(AreaKind::Code); }
  void SetContents(const std::vector<uint8_t> &bytes) override { SetAreaBytes(AreaKind::Code, bytes); }
  // The areas as the view shows them (ChipModel::AreaList), in the order the
  // model gave them.
  std::vector<ChipArea> AreaList() const override;
  uint32_t HeldWord(size_t area, uint32_t word) const override;
  void SetHeldWord(size_t area, uint32_t word, uint32_t value) override;

  // Powered from its own board: VCC need not come from the socket.
  void SetSelfPowered(bool on) { selfPowered_ = on; }
  bool SelfPowered() const override { return selfPowered_; }

  const Placement &Placed() const { return placement_; }
  // The first lead on a socket pin (Placed().LeadsOn(pin).front()), 0 for
  // none: worked out once, as the placement never changes.
  int LeadOn(int socketPin) const {
    return socketPin >= 1 && size_t(socketPin) < leadOn_.size() ? leadOn_[size_t(socketPin)] : 0;
  }
  const McuSupplies &Supplies() const { return supplies_; }
  bool Powered() const { return powered_; }
  bool InProgramMode() const {
    return powered_ && (serialMode_ || (progress_ == entry_.size() && !entryRefused_));
  }
  bool EntryRefused() const { return entryRefused_; }
  bool VppInWindow() const { return vppInWindow_; }

  // Areas (nullptr / empty when the part has none of that kind).
  const MemoryArea *Area(AreaKind kind) const;
  std::vector<uint32_t> &Cells(AreaKind kind);  // test access, unchecked rules
  std::vector<uint8_t> AreaBytes(AreaKind kind) const;
  void SetAreaBytes(AreaKind kind, const std::vector<uint8_t> &bytes);
  bool IsProtected(const LockRef &lock) const;

  // The datasheet's rules, for the family's protocol decoder.
  // Reads a word as the part answers it (a protected area answers its
  // lockedValue; an address outside the area reads as blank).
  uint32_t ReadWord(AreaKind kind, uint32_t address) const;
  // Programs a word: needs program mode and, where the part has one, VPP in
  // its window; refused by a ReadOnly area, a write lock or an address
  // outside the area.  Returns false (and counts a refusal) when nothing was
  // written.
  bool ProgramWord(AreaKind kind, uint32_t address, uint32_t value);
  // Blanks one area (needs program mode).
  bool EraseArea(AreaKind kind);
  // Blanks every area with chipErase set (lock bits included).
  bool ChipErase();

  // Test hooks.  Whether a programming command was given for a word
  // (ProgramWord, taken or refused) since the last ForgetAskedWords: what a
  // form asked the chip to hold; AnyAsked: for any word of the area.
  bool WasAsked(AreaKind kind, uint32_t word) const;
  bool AnyAsked(AreaKind kind) const;
  void ForgetAskedWords();
  // A cell that does not take: the bits of `mask` of word `word` of the
  // view's area `view` (AreaList) keep the levels they hold now through
  // every write and erase.
  void StickBits(size_t view, uint32_t word, uint32_t mask);

  const std::vector<std::string> &Hazards() const { return hazards_; }
  std::vector<std::string> ChipHazards() const override { return hazards_; }
  int ProgrammedWords() const { return programmed_; }
  int RefusedWrites() const { return refused_; }
  int Erases() const { return erases_; }

 protected:
  // The family's protocol: called after every socket change, with the
  // supplies and the entry sequence already tracked.
  virtual void OnUpdate(const SocketState &s) {}
  // The supply went away: forget volatile state (address counters, latches).
  virtual void OnPowerLoss() {}

  // The area of McuChip's own view (McuChip::AreaList) and the word there
  // that holds word `word` of area `view` of this model's view, for a model
  // whose AreaList shows its areas otherwise (an out-of-range area where the
  // word is held nowhere).
  virtual std::pair<size_t, uint32_t> BaseWord(size_t view, uint32_t word) const { return {view, word}; }

  // Levels the chip sees on its leads.
  int LeadMv(const SocketState &s, int lead) const { return s.Voltage(placement_.Socket(lead)); }
  // Read through the levels worked out once an Update (HighLeads) while
  // the model is in Update with that socket; another socket the long way.
  bool LeadHigh(const SocketState &s, int lead) const {
    if (&s == highsOf_ && lead >= 1 && size_t(lead) < leadBit_.size()) return (highs_ & leadBit_[size_t(lead)]) != 0;
    return LeadHighSlow(s, lead);
  }
  // LeadHigh of every lead at once: test with LeadBit(lead).
  PinMask HighLeads(const SocketState &s) const { return &s == highsOf_ ? highs_ : HighsOf(s); }
  // The bit of a lead in HighLeads (kPullUpBit for a lead that reaches no
  // socket pin: it reads as the pull-ups leave it).
  PinMask LeadBit(int lead) const {
    return lead >= 1 && size_t(lead) < leadBit_.size() ? leadBit_[size_t(lead)] : kPullUpBit;
  }
  static constexpr PinMask kPullUpBit = PinMask{1} << 63;
  // The socket pin bit of a lead (0: none).
  PinMask SocketBit(int lead) const { return LeadBit(lead) & ~kPullUpBit; }
  void DriveLead(int lead, bool high);
  void ReleaseLead(int lead);
  void ReleaseLeads() { outEnable_ = outLevels_ = 0; }
  // Several socket pins at once (a bus the model worked out once): `pins`
  // driven at the levels of `highs`, or released.
  void DrivePins(PinMask pins, PinMask highs) {
    outEnable_ |= pins;
    outLevels_ = (outLevels_ & ~pins) | (highs & pins);
  }
  void ReleasePins(PinMask pins) {
    outEnable_ &= ~pins;
    outLevels_ &= ~pins;
  }
  void Hazard(const std::string &text);
  // A low-voltage programming mode the family's protocol enters by itself
  // (the AVR's serial downloading): program mode without the entry steps
  // and the programming voltage, until cleared or the supply goes away.
  void SetLowVoltageMode(bool on) { serialMode_ = on; }

 private:
  MemoryArea *FindArea(AreaKind kind);
  // The index in areas_ of the view's area `view` (areas_.size(): none).
  size_t ViewedArea(size_t view) const;
  uint32_t WordMask(const MemoryArea &a) const;
  bool LeadHighSlow(const SocketState &s, int lead) const;
  static PinMask HighsOf(const SocketState &s);
  bool StepHolds(const EntryStep &step, const SocketState &s) const;
  // (Out of line: Update, which runs at every change, calls them only when
  // something they answer to moved, and keeps no stack frame of theirs.)
  [[gnu::noinline]] void TrackSupplies(const SocketState &s);
  [[gnu::noinline]] void TrackEntry(const SocketState &s);
  [[gnu::noinline]] void HoldStuckBits();

  std::string name_;
  Placement placement_;
  PinMask occupied_ = 0;  // placement_.Occupied(), asked after every socket change
  std::vector<int> leadOn_;  // LeadOn by socket pin
  McuSupplies supplies_;
  std::vector<MemoryArea> areas_;
  std::vector<std::vector<uint32_t>> cells_;
  std::vector<EntryStep> entry_;
  std::vector<bool> held_;     // last seen state of each entry step's condition
  size_t progress_ = 0;        // steps done in order
  uint64_t lastStepNs_ = 0;
  bool entryRefused_ = false;
  bool powered_ = false;
  bool vppInWindow_ = false;
  bool selfPowered_ = false;
  bool serialMode_ = false;
  bool vccHazard_ = false, vppHazard_ = false;
  PinMask outEnable_ = 0, outLevels_ = 0;
  // The leads' levels for the socket of the Update under way (highsOf_):
  // the socket pins at 2 V or more, the floating ones with the pull-ups on,
  // and kPullUpBit for the pull-ups themselves; leadBit_[lead] is the
  // lead's socket pin bit (kPullUpBit for none).
  SupplyPins supplyPins_;
  const SocketState *highsOf_ = nullptr;
  PinMask highs_ = 0;
  std::vector<PinMask> leadBit_;
  // What the last Update tracked the supplies and the entry with: the
  // trackers run again only when the supplies, self-power or the drivers
  // of the entry steps' leads (entryPins_) moved.
  bool trackedSelfPowered_ = false;
  PinMask entryPins_ = 0, entryDriven_ = 0, entryHigh_ = 0;
  PinMask highVoltagePins_ = 0;
  std::vector<std::string> hazards_;
  int programmed_ = 0, refused_ = 0, erases_ = 0;
  std::vector<std::vector<bool>> asked_;  // by area and word, as cells_
  std::vector<bool> anyAsked_;
  struct Stuck {
    size_t area;
    uint32_t word, mask, level;
  };
  std::vector<Stuck> stuck_;
};

}  // namespace sim
