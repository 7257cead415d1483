// 5 V byte-wide EEPROMs with page write and software data protection, as
// the makers' datasheets describe them:
//   Microchip (Atmel) "AT28C256 256-Kbit (32K x 8) Paged Parallel EEPROM"
//   (64-byte page, A6..A14 select it), Atmel "AT28C64B 64K (8K x 8) Parallel
//   EEPROM with Page Write and Software Data Protection" (0270L, 64-byte
//   page), Microchip "AT28C010 1-Megabit (128K x 8) Paged Parallel EEPROM"
//   (128-byte page) and Atmel "AT28C040 4-Megabit (512K x 8) Paged Parallel
//   EEPROM" (256-byte page); tBLC 150 us and tWC 10 ms maximum in all four.
// The byte-write parts: Atmel "AT28C16 16K (2K x 8) Parallel EEPROMs"
// (0540B, 24-pin) and "AT28C64/X 64K (8K x 8) Parallel EEPROMs" (0001H,
// the AT28C64 and the AT28C64X): a write cycle starts at the end of each
// byte's write pulse (tBLC 0) and lasts at most 1 ms (tWC; the AT28C64E's
// 200 us is an ordering option, not modelled); its end shows by DATA
// polling of I/O7; chip clear with CE low, OE at 12 V and a 10 ms WE pulse.
// The AT28C64's pin 1 is the open-drain READY/BUSY output, pulled low for
// the whole write cycle; the AT28C64X leaves pin 1 unconnected.  Atmel
// "AT28C17 16K (2K x 8)
// Parallel EEPROMs" (0541B, 28-pin): the same byte write (200 us or 1 ms),
// and lead 1 is the open-drain READY/BUSY output, pulled low for the whole
// write cycle (the model names no chip clear for it: its data sheet gives
// none).
//
// The chip sits bottom-aligned in the 40-pin socket (24-pin package on
// socket pins 9..32, 28-pin on 7..34, 32-pin on 5..36).  It reacts only to its pins:
//  - read with CE and OE low and WE high; during the write cycle a read is a
//    DATA poll (I/O7 the complement of the last byte loaded, I/O6 toggling);
//  - a write cycle is CE and WE low with OE high: the address latched when
//    the later of the two falls, the data when the first rises;
//  - bytes loaded within tBLC (150 us) of each other form one page load; all
//    must lie in the page of the first (else the byte is refused).  When
//    tBLC passes after the last byte the page is written (only the loaded
//    bytes change) during tWC (10 ms, the datasheet's maximum); write cycles
//    in that time are refused;
//  - software data protection: a load that starts AA@5555 55@2AAA A0@5555
//    writes its remaining bytes and leaves protection on; one that starts
//    AA@5555 55@2AAA 80@5555 AA@5555 55@2AAA 20@5555 writes its remaining
//    bytes and turns it off; any other load while protected writes nothing
//    (refused) but runs the write timers all the same: for tWC reads are
//    DATA polls (AT28C64B and AT28HC64B, "Software Data Protection": "any
//    attempt to write to the device without the 3-byte command sequence
//    will start the internal write timers").  The command addresses are decoded on the chip's own address
//    lines (A0..A12 on the 8K part, else A0..A14).  Shipped unprotected;
//  - no write in the first 5 ms after VCC reaches 3.8 V, none below it;
//  - chip clear (AT28C256, AT28C64B): CE low, OE at 12 V +- 0.5 V and a WE
//    low pulse of at least 10 ms set every byte to FFh.
//
// The page-write flash parts (one table, the same pins) rewrite a whole
// sector: bytes of the page that were not loaded are erased to FFh (Winbond
// W29C020 "256K x 8 CMOS flash memory": "any byte that is not loaded will be
// erased to FF hex"; Atmel AT29C256 0046P, AT29C010A 0394B, AT29C020 0291H
// and AT29C040A call them indeterminate, and the model erases them too).
// They take the 6-byte software chip erase AA@5555 55@2AAA 80@5555 AA@5555
// 55@2AAA 10@5555 (Atmel application note 0544B "Software Chip Erase": tEC
// 20 ms; W29C020: 50 ms), which works with the protection on and leaves it
// as it was:
//   AT29C256 (64-byte page, also the 12 V chip erase: CE low, OE at 12 V, a
//   10 ms WE pulse, as on the AT28C256), Atmel "AT29C257 256K (32K x 8)
//   5-volt Only CMOS Flash Memory" (the same 64-byte page in a 32-lead PLCC
//   on the pinout of the AT29C512 and AT29C010A; no 12 V erase), AT29C512
//   (128), AT29C010A (128), AT29C020 (256), AT29C040A (256): tBLC 150 us,
//   tWC 10 ms;
//   SST S71061 "SST29EE010 1 Mbit Page-Write EEPROM", the SST29EE020 and
//   S71060 "SST29EE512 512 Kbit (64K x8) Page-Write EEPROM" (32-pin PDIP
//   and PLCC): 128-byte page, TBLC 100 us, page write 10 ms maximum, chip
//   erase 20 ms;
//   Winbond W29C011/W29C020 (128-byte page), W29C040 (256) and "W29EE512
//   64K x 8 CMOS flash memory" (128-byte page, 32-pin PLCC; maker DAh,
//   device C8h): TBLC 200 us, page write 10 ms, chip erase 50 ms.
// The software product identification of the parts whose rows give
// their codes (Atmel "AT29C040A 4-megabit (512K x 8) 5-volt Only 256-byte
// Sector Flash Memory": maker 1Fh, device A4h; AT29C020 0291H: 1Fh, DAh;
// AT29C512: 1Fh, 5Dh; AT29C010A 0394B: 1Fh, D5h; the W29EE512 and the
// Winbond "W29C020 256K x 8 CMOS flash memory" (DAh, 45h) and "W29C040 512K x
// 8 CMOS flash memory" (DAh, 46h), which also take
// this 3-byte entry besides their 6-byte one; the SST29EE parts' "Software
// ID Entry": maker BFh, device 5Dh (SST29EE512), 07h (SST29EE010), 10h
// (SST29EE020); the stored copies of S71060, S71061 and S71062 show their
// first two pages only ("Product Identification can be accessed via
// Software Operation", 128-byte pages), not the product identification
// table, so these three device codes are not checked against it): a
// load of exactly AA@5555 55@2AAA 90@5555 writes nothing and, once its load
// window has closed, the part reads its maker code at every even address
// and its device code at every odd one (A1 upward are the datasheet's VIL);
// AA@5555 55@2AAA F0@5555 or a power-down ends it.  Both work with the
// software data protection on and leave it as it was.
// The Xicor/Intersil X28C EEPROMs ("X28C256 32K x 8 E2PROM", 64-byte page;
// FN8105 "X28C010", 256-byte page; FN8106 "X28C512, X28C513 5V, Byte
// Alterable EEPROM", 64K x 8 in the JEDEC 32-pin DIP, 128-byte page) write
// only the bytes loaded; each byte load must begin within 100 us of the one
// before; tWC 10 ms (the X28C512 takes the X28C010's figures: its stored
// text gives the page and the software data protection, not the times).
// The AT29C256 also has the hardware product identification (Atmel "256K
// (32K x 8) 5-volt Only Flash Memory AT29C256" 0046P, operating modes: CE
// and OE low, WE high, A9 at VH = 12.0 V +- 0.5 V; maker 1Fh, device DCh, the
// codes its software product identification reads too), and so do the
// AT29C512, AT29C010A, AT29C020 and AT29C040A (the same operating-modes
// table, VH = 12.0 V +- 0.5 V) and the W29EE512, W29C020 and W29C040 ("in the hardware
// access mode, access to the product ID is activated by forcing CE and OE
// low, WE high, and raising A9 to 12 volts"): with A9 (socket pin 30 of a
// 32-pin part) in that band the part reads its maker code at every even
// address and its device code at every odd one, the array and its
// protection untouched.  The SST29EE010 gives its product identification by
// software only (S71061: "Product Identification can be accessed via
// Software Operation"): its A9 takes no high voltage and reads no codes.
// The stored text of the Winbond W29C011A gives its features and pinout, not
// its product identification: the W29C011 model has neither, its A9 takes
// no high voltage.
// Refusals are listed for tests (Refusals()); hazards (high voltage on a pin
// that takes none, high voltage without VCC, VCC above its range) go to the
// programmer's hazard log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/ChipModel.h"
#include "sim/PinBits.h"
#include "sim/chips/Dip32Pins.h"
#include "sim/chips/IdCodes.h"

namespace sim {

// What a page write does to the bytes of its page that were not loaded.
enum class UnloadedBytes : uint8_t { Kept, Erased };

struct Eeprom28Spec {
  const char *name;
  uint32_t size;
  uint32_t page;        // bytes of one page load (1: byte write only)
  int pins;             // 24, 28 or 32
  bool chipClear;       // 12 V on OE + 10 ms WE pulse clears the chip
  uint64_t tWcNs;       // write cycle time (maximum)
  uint64_t tBlcNs;      // byte load cycle time (maximum); 0: byte write only
  bool sdp;             // the JEDEC software data protection
  UnloadedBytes unloaded = UnloadedBytes::Kept;
  uint64_t softwareEraseNs = 0;  // the 6-byte chip erase code and its time (0: none)
  // The software product identification codes (maker 0: the part has none).
  uint8_t maker = 0, device = 0;
  // Lead 1 is the open-drain READY/BUSY output (low during a write cycle).
  bool readyBusy = false;
  // A9 at 12 V reads the identification codes (the hardware product
  // identification).
  bool a9Identification = false;
};

const std::vector<Eeprom28Spec> &Eeprom28Parts();
const Eeprom28Spec *FindEeprom28Part(const std::string &name);

class Eeprom28 : public ChipModel {
 public:
  explicit Eeprom28(const Eeprom28Spec &spec);

  // The supply the parts work at (5 V +-10 %).
  static constexpr int kVccMinMv = 4500, kVccMaxMv = 5500;

  std::string Name() const override { return spec_.name; }
  PinMask OccupiedPins() const override { return pins_; }
  void Update(const SocketState &s) override;
  // The time alone closes a page load window (its write starts) and ends a
  // write cycle; nothing else.
  uint64_t QuietUntilNs() const override;
  // The address lines but those that are also CE, OE, WE or a supply pin:
  // their levels choose only the byte read (and, on a new address, a read
  // cycle that toggles DQ6); the data lines count only when a write cycle
  // ends.
  PinMask ReaddressPins() const override { return readdressPins_; }
  void Readdress(const SocketState &s) override;
  PinMask OutputEnable() const override;
  PinMask OutputLevels() const override;
  PinMask HighVoltagePins() const override;
  LeadRatings Ratings() const override;
  int GroundPin() const override { return 20; }
  std::vector<uint8_t> Contents() const override { return mem_; }
  const std::vector<uint8_t> *ContentsArray() const override { return &mem_; }
  void SetContents(const std::vector<uint8_t> &data) override;
  // The array, on the parts that answer them the identification codes
  // (read-only) and, on the parts that have it, the software data
  // protection (1 on): only the enable and disable sequences change it (the
  // software chip erase leaves it as it was, the chip clear's datasheets
  // name no change of it), and the datasheets give no read of it (AT28C256
  // 0006M-PEEPR-12/09, AT29C256 0046P: only a write that does not take
  // shows it).
  std::vector<ChipArea> AreaList() const override {
    std::vector<ChipArea> areas = ChipModel::AreaList();
    if (spec_.maker) areas.push_back(IdCodes::Area("identifier"));
    if (spec_.sdp) {
      ChipArea sdp{"software data protection", AreaKind::Lock, 1, 1, 0, 1, false};
      sdp.noRead = true;
      areas.push_back(sdp);
    }
    return areas;
  }
  uint32_t HeldWord(size_t area, uint32_t word) const override {
    if (IsSdpArea(area)) return word == 0 && protected_;
    return area == 1 ? codes_[word] : ChipModel::HeldWord(area, word);
  }
  void SetHeldWord(size_t area, uint32_t word, uint32_t value) override {
    if (IsSdpArea(area)) {
      if (word == 0) protected_ = value & 1;
      return;
    }
    area == 1 ? codes_.Set(word, value) : ChipModel::SetHeldWord(area, word, value);
  }
  std::vector<std::string> ChipHazards() const override { return hazards_; }

  bool Protected() const { return protected_; }
  void SetProtected(bool on) { protected_ = on; }
  bool Busy() const { return busy_; }
  // What the chip did not do that a form asked of it.
  const std::vector<std::string> &Refusals() const { return refusals_; }
  int PageWrites() const { return pageWrites_; }
  int ChipClears() const { return clears_; }
  int SoftwareErases() const { return softwareErases_; }
  bool Identifying() const { return identifying_; }

 private:
  struct Load {
    uint32_t addr;
    uint8_t data;
  };
  // The protection follows the array and the codes in AreaList.
  bool IsSdpArea(size_t area) const { return spec_.sdp && area == (spec_.maker ? 2u : 1u); }
  void Refuse(const std::string &text);
  void LoadByte(uint32_t addr, uint8_t data, uint64_t now);
  void StartWrite(uint64_t now);
  void Advance(uint64_t now);

  Eeprom28Spec spec_;
  IdCodes codes_;
  PinMask pins_ = 0;
  std::vector<int> addressPins_;
  PinBits addressBus_;
  PinMask readdressPins_ = 0;
  bool clearMode_ = false;  // the last Update saw VH on OE (chip clear)
  void ReadAt(uint32_t addr, bool newCycle);
  int ce_ = 26, oe_ = 28, we_, vcc_;
  std::vector<uint8_t> mem_;
  std::vector<std::string> hazards_, refusals_;

  bool powered_ = false;
  uint64_t poweredAt_ = 0;
  bool protected_ = false;
  bool writing_ = false;
  uint32_t latched_ = 0;
  std::vector<Load> loads_;
  uint64_t lastLoad_ = 0;
  bool busy_ = false;
  uint64_t busyEnd_ = 0;
  uint8_t lastData_ = 0xFF;
  bool outputOn_ = false;
  uint32_t addr_ = 0;
  uint8_t out_ = 0xFF;
  bool toggle_ = false;
  bool identifying_ = false;  // the product identification mode
  bool a9High_ = false;       // A9 at VH: the hardware product identification
  bool clearPulse_ = false;
  uint64_t clearStart_ = 0;
  int pageWrites_ = 0, clears_ = 0, softwareErases_ = 0;
  dip32::SupplyWatch supplies_;
};

}  // namespace sim
