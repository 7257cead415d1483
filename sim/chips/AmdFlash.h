// JEDEC-command (AMD-type) flash of the 29F/29LV classes behind the wide-bus
// designs, as the makers' datasheets describe it:
//  - AMD "Am29LV160D 16 Megabit (2 M x 8-Bit/1 M x 16-Bit) CMOS 3.0 Volt-only
//    Boot Sector Flash Memory" (publication 22358, rev. B amendment 7):
//    the x8/x16 part (BYTE#), its 48-lead TSOP and 44-lead SO;
//  - AMD "Am29LV400B 4 Megabit (512 K x 8-Bit/256 K x 16-Bit) CMOS 3.0
//    Volt-only Boot Sector Flash Memory" (publication 21523, rev. D): the
//    same family at 4 Mbit (device codes 22B9h top, 22BAh bottom);
//  - AMD "Am29F016D 16 Megabit (2 M x 8-Bit) CMOS 5.0 Volt-only, Uniform
//    Sector Flash Memory" (publication 21444, rev. E amendment 9, November
//    16, 2009): the byte-wide 5 V part in its 40-lead TSOP, "Group sector
//    protection" of its 32 sectors in groups of four (the sector group of
//    four adjacent 64 KB sectors, as the Am29F016's publication 18805
//    states it) and "Temporary Sector Group Unprotect";
//  - Spansion "S29GL-N MirrorBit Flash Family: S29GL064N, S29GL032N"
//    data sheet (publication S29GL-N_01, revision 09, November 16, 2007):
//    the S29GL064N of models 01/02 (uniform 64 KB sectors, device code
//    227Eh with 220Ch and 2201h at words 0Eh and 0Fh) in the 48-lead TSOP,
//    word mode; its single-word program (no write buffer) and sector erase
//    times are to be checked against the data sheet.  Its sector
//    protection is the family's Advanced Sector Protection: persistent
//    and dynamic protection bits and a password, set and cleared by the
//    commands of its sector protection commands table, with WP#/ACC
//    guarding the outermost sector; the family's data sheets call the
//    persistent method "a command sector protection method that replaces
//    the old 12 V controlled protection method" (S29GL-N_00, the 128- to
//    512-Mbit members) and give VID on A9 (autoselect) and VHH on WP#/ACC
//    only: no temporary sector unprotect by RESET#.
//  - Fujitsu "MBM29F800TA/BA 8M (1M x 8/512K x 16) BIT" data sheet
//    (DS05-20841): the 5 V x8/x16 part with the Am29LV160's JEDEC-standard
//    48-lead TSOP and 44-lead SOP pin-outs, boot sectors of 16, 8, 8 and
//    32 KB with fifteen of 64 KB, temporary sector unprotect by RESET#;
//    the wide-bus designs seat it in byte mode (BYTE# grounded);
//  - Fujitsu MBM29F080A: the byte-wide 8 Mbit part in the 40-lead TSOP of
//    the Am29F016D (A20 not connected).
//  - AMD "Am29F002B/Am29F002NB 2 Megabit (256 K x 8-Bit) CMOS 5.0 Volt-only
//    Boot Sector Flash Memory" (publication 21527, rev. D amendment 5): the
//    Am29F002NBT/NBB, 32-pin DIP of the JEDEC pin-out, no RESET# (the N
//    parts leave lead 1 unconnected), command cycles at 555h/2AAh
//    (A17-A11 don't care), top boot device B0h, bottom boot 34h, maker 01h;
//    one 16 KB, two 8 KB, one 32 KB and three 64 KB sectors.  Its typical
//    byte program (7 us) and sector erase (1 s) times are to be checked
//    against the data sheet.
//  The Fujitsu parts' typical byte program (8 us) and sector erase (1 s)
//  times are to be checked against their data sheets.
//  The maximum sector erase times, from the same documents' "Erase and
//  programming performance" tables: 15 s on the 3 V boot-sector parts
//  (Am29LV160D, Am29LV400B: the family's table, as in the Am29LV040B's,
//  0.7 s typical, 15 s maximum, the chip erase a typical time only), 8 s on
//  the AMD 5 V parts (Am29F016D, Am29F002B), 3.5 s on the S29GL064N and
//  15 s on the Fujitsu 5 V parts.  Those four are unconfirmed: the stored
//  copies of their data sheets (Am29F016D 21444 rev. E amendment 9,
//  Am29F002B 21527 rev. D amendment 5, S29GL-N_01 rev. 09, MBM29F800
//  DS05-20841-4E) show their feature pages, not the performance table.
//  Each part's chip erase at those maxima (AmdFlashChipEraseMaxNs) is past
//  100 s, and stays so for any sector maximum above 6.25 s (0.8 s on the
//  S29GL064N).
//
// The part reacts only to its leads (sim/chips/WideBus.h):
//  - command cycles decode the low address bits only (A10..A0 of the bus
//    unit: word 555h/2AAh, byte 555h/2AAh on the byte-wide part, AAAh/555h
//    on the x8/x16 part in byte mode): AA 55 then 90 autoselect (word 0
//    maker, word 1 device, word 2 of a sector 01h when it is protected), A0
//    program, 80 + AA 55 10 chip erase or 30 (at the sector) sector erase;
//    F0 at any address resets to reading the array;
//  - program only clears bits and runs the typical program time; during an
//    embedded operation a read returns the status (DQ7 the complement of
//    the data's DQ7 while programming, 0 while erasing; DQ6 toggles on each
//    read); a program or erase of a protected sector does nothing (the part
//    returns to reading the array after the datasheet's few microseconds);
//  - a program that asks a '1' of a cell that holds '0' never verifies:
//    the part halts past its timing limit with DQ5 = 1 (DQ6 still toggling,
//    DQ7 the complement of the data's) and ignores every write but the
//    reset (F0h), which returns it to reading the array (Am29LV400B, "DQ5:
//    Exceeded Timing Limits");
//  - sector protection by the methods the part's datasheet gives
//    (protectMethods), per sector or per sector group (sectorsPerGroup:
//    the Am29F016D protects its 32 sectors in eight groups of four, "a
//    hardware method of locking sector groups"; a group reads back, refuses
//    program and erase and is unprotected as one): both on the Am29LV160D
//    and Am29LV400B ("two methods.  The primary method requires VID on the
//    RESET# pin only");
//    the programming-equipment method only on the Am29F016D and Am29F002B
//    ("Sector group protection/unprotection must be implemented using
//    programming equipment") and on the Fujitsu 5 V parts ("The sector
//    protection feature is enabled using programming equipment at the
//    user's site ... force VID on address pin A9 and control pin OE"; no
//    extended sector protection by RESET#); neither on the S29GL064N,
//    whose Persistent Sector Protection is "a command sector protection
//    method that replaces the old 12 V controlled protection method" (the
//    S29GL-N data sheet), which the wide-bus forms do not send.  A part
//    without the RESET# method but with the temporary unprotect takes a
//    first 60h under VID on RESET# as the temporary unprotect's first
//    write (no command); one without the A9 method takes the WE# pulse as
//    a write cycle;
//  - sector protection, the primary method: with VID (11.5-12.5 V) on
//    RESET#, a first write of 60h enters the protect mode (any other first
//    write: the temporary sector unprotect); then 60h at a sector address
//    with A6 = 0, A1 = 1, A0 = 0 protects that sector (150 us), with
//    A6 = 1, A1 = 1, A0 = 0 unprotects every sector (15 ms); VID leaving
//    RESET# ends the mode;
//  - sector protection by programming equipment (the alternate method):
//    VID on A9 and OE#, CE# low and a WE# pulse with the sector address:
//    A6 = 0 protects the sector, A6 = 1 unprotects every sector (the pulse
//    widths of this method are in a separate AMD note, not the datasheet:
//    the model takes any pulse);
//  - temporary sector unprotect (kTemporaryUnprotect: the AMD and Fujitsu
//    parts with RESET#, the Am29F016D's "Temporary Sector Group Unprotect"
//    among them): while RESET# stays at VID, protected sectors program and
//    erase.  The S29GL064N has none: it takes VID on RESET# as a high
//    level, and its protected sectors stay protected (its absolute maximum
//    on RESET#, no copy at hand shows: VID there is not flagged);
//  - VCC outside the range, or losing it, resets the part and aborts an
//    embedded operation (the sectors being erased are left neither old nor
//    erased); RESET# low resets it.
// The 44-lead SO has two layouts.  The parts up to 8 Mbit (Am29LV400B,
// MBM29F800) have RY/BY# on lead 1, WE# on 43 and RESET# on 44.  The
// 16-Mbit parts have no RY/BY# there: RESET# on lead 1, A19 on 43, WE# on
// 44; the rest as the smaller parts.  That is the SO connection diagram of
// ST's "M29W160BT/M29W160BB 16 Mbit (2Mb x8 or 1Mb x16, Boot Block) Low
// Voltage Single Supply Flash Memory" (February 2000, figure 3, "RB not
// available on SO44 package"), the Am29LV160D's pin- and code-compatible
// part (device codes 22C4h/2249h).  The lead numbers of the 40-lead TSOP are
// this model's reading of the family's connection diagrams, to be checked
// against the datasheets named.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/WideBus.h"

namespace sim {

// The hardware sector protection methods: VID on RESET# with 60h cycles
// (AMD's "primary" in-system method, Fujitsu's "extended sector
// protection"), and VID on A9 and OE# with a WE# pulse (the method for
// programming equipment); and the temporary sector unprotect, VID on
// RESET# while protected sectors are programmed or erased.
enum AmdProtect : uint8_t { kProtectByReset = 1, kProtectByA9 = 2, kTemporaryUnprotect = 4 };

struct AmdFlashSpec {
  const char *name;
  uint8_t maker;
  uint16_t deviceWord;     // word-mode device code (byte mode and x8 parts: its low byte)
  uint32_t size;           // bytes
  std::vector<uint32_t> sectors;  // byte start addresses, ascending, first 0
  bool byteSelect;         // the part has BYTE# (x8/x16)
  int vccMinMv, vccMaxMv;
  uint64_t programNs;      // typical word (or byte) program time
  uint64_t sectorEraseNs;  // typical sector erase time (a chip erase: the sum)
  // The longest a sector erase takes (the datasheet's maximum: the worst
  // case of temperature, supply and cycles, 00h preprogramming excluded).
  uint64_t sectorEraseMaxNs;
  // The sector protection methods of the datasheet (AmdProtect bits).
  uint8_t protectMethods;
  uint16_t deviceWord2 = 0, deviceWord3 = 0;  // the extended device code at words 0Eh, 0Fh
  // The address bits a command cycle decodes, of the bus unit ("A19-A11
  // don't care": 11, so 5555h/2AAAh reach the part as 555h/2AAh do).
  int commandAddressBits = 11;
  // Sectors protected and unprotected together (a sector group of
  // consecutive sectors; 1: each sector alone).
  int sectorsPerGroup = 1;
};

// The longest a chip erase takes: the datasheets give the chip erase a
// typical time only, and describe it as every sector's erase (Fujitsu:
// "Chip Erase Time = Sector Erase Time x All sectors + Chip Program Time
// (Preprogramming)"), so every sector at its maximum (the preprogramming
// left out).
uint64_t AmdFlashChipEraseMaxNs(const AmdFlashSpec &spec);

const std::vector<AmdFlashSpec> &AmdFlashParts();
const AmdFlashSpec *FindAmdFlashPart(const std::string &name);

// Pin-outs (datasheet numbering).  The x8/x16 pin-outs list A0 upward in
// word units; BYTE# and DQ15/A-1 come with them.
struct AmdPinout {
  WidePinout pins;
  int byteLead = 0;   // BYTE# (0: a byte-wide part)
  int a9Lead = 0;
  // RY/BY#, the open-drain ready output the model leaves undriven (0: none
  // listed).  On the 44-lead SO of the parts up to 8 Mbit it is lead 1 (the
  // layout's A19 lead, which the wide-bus designs drive); the 16-Mbit SO has
  // none.
  int ryBy = 0;
  // WP#/ACC of the MirrorBit parts (those with an extended device code); an
  // NC lead on the boot-sector parts (0: none).
  int wpAcc = 0;
};
const AmdPinout &Am29Tsop48Pinout();   // 48-lead TSOP of the x8/x16 parts
const AmdPinout &Am29Sop44Pinout();    // 44-lead SO of the x8/x16 parts up to 8 Mbit
// ... and of the 16-Mbit parts (an AmdFlash of such a part seated with the
// one above takes this one).
const AmdPinout &Am29Sop44Pinout16M();
const AmdPinout &Am29F016Tsop40Pinout();
const AmdPinout &Am29F002Dip32Pinout();  // the N parts: no RESET#

class AmdFlash : public WideBusChip {
 public:
  AmdFlash(const AmdFlashSpec &spec, Placement at, const AmdPinout &pins);

  std::vector<uint8_t> Contents() const override { return mem_; }
  const std::vector<uint8_t> *ContentsArray() const override { return &mem_; }
  void SetContents(const std::vector<uint8_t> &bytes) override;
  PinMask HighVoltagePins() const override;
  // The array, the autoselect codes (the manufacturer code, a byte; the
  // device code, a word on the x8/x16 parts, with the extended words 0Eh
  // and 0Fh where the part has them: read-only) and the sector protection
  // (one bit a sector, 1 protected), which no erase clears (only the
  // unprotect algorithm does).
  std::vector<ChipArea> AreaList() const override;
  uint32_t HeldWord(size_t area, uint32_t word) const override;
  void SetHeldWord(size_t area, uint32_t word, uint32_t value) override;

  int SectorOf(uint32_t byteAddress) const;
  int SectorCount() const { return int(spec_.sectors.size()); }
  bool SectorProtected(int sector) const { return protected_.at(size_t(sector)); }
  // Sets the protection of the sector's whole group.
  void SetSectorProtected(int sector, bool on);
  int ProtectedCount() const;
  int Programs() const { return programs_; }
  int Refusals() const { return refusals_; }
  // An embedded operation's end is the only change of its own; a lead above
  // the absolute maximum is noted at every update.
  uint64_t QuietUntilNs() const override {
    return overMax_ ? 0 : op_ != Op::None && op_ != Op::TimedOut ? opEnd_ : kQuietForever;
  }
  // Its updates compare the time only with an operation's end (opEnd_).
  bool StateNow(StateWords &w) const override;

 protected:
  uint16_t ReadWord(uint32_t address) override;
  void WriteWord(uint32_t address, uint16_t data, const SocketState &s) override;
  void PowerChanged(bool on) override;
  void Tick(const SocketState &s) override;
  int DataWidth() const override { return WordMode() ? 16 : 8; }

 private:
  enum class Read { Array, Autoselect };
  enum class Op { None, Program, Erase, Protect, Unprotect, Refused, TimedOut };
  enum class Vid { Off, Entered, ProtectMode, TemporaryUnprotect };
  bool WordMode() const { return spec_.byteSelect && byteHigh_; }
  // The byte address of a bus address (byte mode: A-1 below the word address).
  uint32_t ByteAddress(uint32_t address) const;
  uint32_t CommandAddress(uint32_t address) const;  // the decoded low bits
  uint32_t Unlock1() const { return WordMode() || !spec_.byteSelect ? 0x555 : 0xAAA; }
  uint32_t Unlock2() const { return WordMode() || !spec_.byteSelect ? 0x2AA : 0x555; }
  bool Writable(int sector) const;
  void Start(Op op, uint64_t now, uint64_t ns);
  void Finish();
  void ResetState();
  void ProtectCommand(uint32_t address, uint64_t now);
  uint16_t *DeviceWord(uint32_t word);

  AmdFlashSpec spec_;  // its codes are the chip's own (the area view may change them)
  bool extendedId_;    // the device code has words 0Eh and 0Fh
  AmdPinout pinout_;
  std::vector<uint8_t> mem_;
  std::vector<bool> protected_;
  PinMask highVoltage_ = 0;
  PinMask byteBit_ = 0, dq15Bit_ = 0;  // BYTE# and DQ15/A-1 (LeadBit)
  bool byteHigh_ = true;
  bool aMinus1_ = false;
  Read read_ = Read::Array;
  int unlock_ = 0;      // 0, 1 (AA seen), 2 (AA 55 seen)
  bool eraseSetup_ = false;
  bool programNext_ = false;
  Vid vid_ = Vid::Off;
  Op op_ = Op::None;
  uint64_t opEnd_ = 0;
  uint32_t opAddress_ = 0;   // byte address of a program / a protect
  uint16_t opData_ = 0;
  std::vector<int> eraseSectors_;
  bool toggle_ = false;
  bool reading_ = false;
  uint64_t now_ = 0;
  bool overMax_ = false;  // a lead above the absolute maximum at the last update
  int programs_ = 0;
  int refusals_ = 0;
  uint32_t protectWrites_ = 0;  // protection changes of the programming-equipment method (StateNow)
};

}  // namespace sim
