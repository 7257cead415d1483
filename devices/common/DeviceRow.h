// The small data types a family's device row uses to name its behaviour.
//
// A device table is one row per variant.  A row says what the chip is with
// data, never with flags the handlers test across the code:
//
//   * Package: the chip's case and how its pins land on the ZIF socket
//     (DIP chips pushed to the lever end; PLCC/QFP/TSOP/SOP through an
//     adapter with its own code).  Handlers name pins with constants made
//     from the package (`constexpr SocketPin kAle = kDip40.Socket(30);`),
//     never with literal socket numbers scattered through the code.
//   * StepList: a high-voltage entry, protect, unprotect or ID sequence as a
//     list of steps (pin high/low, supply pin choice, supply level, wait,
//     pulse, address, power check, and a family hook for anything else),
//     run by RunSteps.  Two rows that differ in their sequence differ in
//     their list, not in an `if`.
//   * MemoryMap: the chip's areas (code, data EEPROM, configuration and ID
//     words, fuses, lock bits, calibration): where each lives in DataBuffer,
//     its size in words, its word width, its blank value and its page size.
//     Loops walk an area; the hex save covers every area the form declares
//     in the buffer (DeviceForm::DeclareAreas); areas a form keeps itself
//     (configuration words in its side file) say so with inBuffer = false.
//
// How a family writes its rows (the whole pattern):
//
//   // pins of the family, named once
//   constexpr Package kPkg = packages::kDip40;
//   constexpr SocketPin kRst = kPkg.Socket(9), kAle = kPkg.Socket(30),
//                       kEa = kPkg.Socket(31), kVcc = kPkg.Socket(40);
//
//   // sequences as data
//   const StepList kEnterHv = {step::SetVcc(5000), step::Vcc(kVcc), step::CheckPower(),
//                              step::Low(kAle), step::SetVpp(12000), step::Vpp(kEa),
//                              step::Wait(WaitKind::Ms10)};
//
//   // areas as data
//   const MemoryMap kMap89c52 = {
//       area::Code(0, 0x2000),                         // 8 KB at buffer 0, blank 0xFF
//       area::Lock(3)};                                // 3 lock bits held by the form
//   const MemoryMap kMap16f84 = {
//       area::Code(0, 0x400, 14, 0x3FFF),              // 1 K words of 14 bits, 2 bytes each
//       area::DataEeprom(0x4200, 64),                  // the PIC data EEPROM
//       area::Config(0x2007, 1, 14, 0x3FFF)};          // held by the form (side file)
//
//   struct T89Row { const char *Name; const Package *Pkg; const MemoryMap *Map;
//                   const StepList *Enter; int VppMv; };
//
//   // in a handler
//   if (!RunSteps(*Row().Enter, {.setAddress = [&](uint32_t a) { SetAddress(a); },
//                                .powerOk = [&] { return PowerOk(); }})) return;
//   const MemoryArea &code = *Row().Map->Find(AreaKind::Code);
//   for (uint32_t w = 0; w < code.size; ...) code.Store(DataBuffer, w, word);
//
// Qt-free; the step runner speaks to the link (Ep3, PutCommand1) only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

// ---- Packages and pins ------------------------------------------------------

// A socket pin, 1..48; 0 means no pin.
using SocketPin = uint8_t;

enum class PackageKind : uint8_t { Dip, Plcc, Qfp, Tsop, Sop, Other };

struct Package {
  std::string_view name;  // "DIP40", "PLCC44", ...
  PackageKind kind = PackageKind::Dip;
  uint8_t pins = 0;       // pins of the chip
  // 0: the chip sits in the ZIF socket itself (DIP, pushed to the lever end).
  // Otherwise the code of the adapter it sits in; the adapter carries the
  // chip's pins to the socket pins of the DIP package `viaDip` pins long
  // (a PLCC44 8051 adapter gives the DIP40 pin-out), and `adapterMap`, when
  // not empty, lists the socket pin of every chip pin (index chip pin - 1,
  // 0 for a pin the adapter leaves open).
  uint8_t adapter = 0;
  uint8_t viaDip = 0;
  std::span<const uint8_t> adapterMap = {};

  // The socket pin that carries chip pin `chipPin` (1..pins) in a socket of
  // socketPins pins (40, or 48 on the 48-pin models); 0 when the pin does
  // not reach the socket or the chip does not fit.
  constexpr SocketPin Socket(int chipPin, int socketPins = 40) const {
    if (chipPin < 1 || chipPin > pins) return 0;
    if (!adapterMap.empty()) {
      return size_t(chipPin) <= adapterMap.size() ? adapterMap[size_t(chipPin - 1)] : 0;
    }
    const int dipPins = viaDip ? viaDip : pins;
    if (viaDip && chipPin > dipPins) return 0;
    if (dipPins > socketPins || dipPins % 2) return 0;
    // Both rows of a DIP chip are shifted by the same amount toward the lever.
    return SocketPin(chipPin + socketPins / 2 - dipPins / 2);
  }
  // The first socket pin the package occupies (the placement picture's row).
  constexpr int FirstRow(int socketPins = 40) const {
    const int dipPins = viaDip ? viaDip : pins;
    return socketPins / 2 - dipPins / 2 + 1;
  }
  constexpr bool operator==(const Package &o) const {
    return name == o.name && adapter == o.adapter;
  }
};

// The mask of the socket pins `from`..`to` of every range (bit p-1 for pin p).
inline uint64_t SocketPinMask(std::initializer_list<std::pair<int, int>> ranges) {
  uint64_t m = 0;
  for (auto [from, to] : ranges)
    for (int p = from; p <= to; ++p) m |= uint64_t{1} << (p - 1);
  return m;
}

namespace packages {
inline constexpr Package kDip8{"DIP8", PackageKind::Dip, 8};
inline constexpr Package kDip14{"DIP14", PackageKind::Dip, 14};
inline constexpr Package kDip16{"DIP16", PackageKind::Dip, 16};
inline constexpr Package kDip18{"DIP18", PackageKind::Dip, 18};
inline constexpr Package kDip20{"DIP20", PackageKind::Dip, 20};
inline constexpr Package kDip24{"DIP24", PackageKind::Dip, 24};
inline constexpr Package kDip28{"DIP28", PackageKind::Dip, 28};
inline constexpr Package kDip32{"DIP32", PackageKind::Dip, 32};
inline constexpr Package kDip40{"DIP40", PackageKind::Dip, 40};
inline constexpr Package kDip48{"DIP48", PackageKind::Dip, 48};
// The 8051 PLCC44/QFP44 adapters bring the chip to the DIP40 pin-out; the
// adapter codes are those the contact check and the placement picture know.
inline constexpr Package kPlcc44{"PLCC44", PackageKind::Plcc, 44, 100, 40};
inline constexpr Package kQfp44{"QFP44", PackageKind::Qfp, 44, 101, 40};
// SOP8 serial memories sit in the DIP8 adapter.
inline constexpr Package kSop8{"SOP8", PackageKind::Sop, 8, 0, 8};
}  // namespace packages

// ---- High-voltage and pin sequences -----------------------------------------

// The programmer's queued waits.
enum class WaitKind : uint8_t { Tiny, Short, Ms1, Ms10, Ms100, Pulse };

enum class StepOp : uint8_t {
  PinHigh,     // pin
  PinLow,      // pin
  Release,     // pin driver released
  SelectVpp,   // pin (0 = none)
  SelectVcc,   // pin (0 = none)
  SelectGnd,   // pin
  SelectHv,    // pin: the 12 V pin of the high-voltage designs
  SetVpp,      // value = mV
  SetVcc,      // value = mV
  Wait,        // wait, count times
  PulseLow,    // pin low, wait, high, wait; count times
  PulseHigh,   // pin high, wait, low, wait; count times
  Address,     // value: the family's address set-up (StepContext::setAddress)
  CheckPower,  // StepContext::powerOk; a false stops the list
  Hook,        // value: StepContext::hook(value); a false stops the list
};

struct Step {
  StepOp op = StepOp::Wait;
  SocketPin pin = 0;
  int32_t value = 0;
  WaitKind wait = WaitKind::Ms10;
  uint16_t count = 1;
  constexpr bool operator==(const Step &) const = default;
};

using StepList = std::vector<Step>;

namespace step {
constexpr Step High(SocketPin p) { return {StepOp::PinHigh, p}; }
constexpr Step Low(SocketPin p) { return {StepOp::PinLow, p}; }
constexpr Step Release(SocketPin p) { return {StepOp::Release, p}; }
constexpr Step Vpp(SocketPin p) { return {StepOp::SelectVpp, p}; }
constexpr Step Vcc(SocketPin p) { return {StepOp::SelectVcc, p}; }
constexpr Step Gnd(SocketPin p) { return {StepOp::SelectGnd, p}; }
constexpr Step Hv(SocketPin p) { return {StepOp::SelectHv, p}; }
constexpr Step SetVpp(int mv) { return {StepOp::SetVpp, 0, mv}; }
constexpr Step SetVcc(int mv) { return {StepOp::SetVcc, 0, mv}; }
constexpr Step Wait(WaitKind w, uint16_t n = 1) { return {StepOp::Wait, 0, 0, w, n}; }
constexpr Step PulseLow(SocketPin p, WaitKind w, uint16_t n = 1) {
  return {StepOp::PulseLow, p, 0, w, n};
}
constexpr Step PulseHigh(SocketPin p, WaitKind w, uint16_t n = 1) {
  return {StepOp::PulseHigh, p, 0, w, n};
}
constexpr Step Address(uint32_t a) { return {StepOp::Address, 0, int32_t(a)}; }
constexpr Step CheckPower() { return {StepOp::CheckPower}; }
constexpr Step Hook(int id) { return {StepOp::Hook, 0, id}; }
}  // namespace step

// What a list needs of its form; every member is optional (an Address step
// without setAddress, or a Hook without hook, does nothing; a CheckPower
// without powerOk passes).
struct StepContext {
  std::function<void(uint32_t)> setAddress;
  std::function<bool()> powerOk;
  std::function<bool(int)> hook;
};

// Queues one wait command (CmdWaitTiny ... CmdWaitPulse).
void QueueWait(WaitKind wait);
// Runs the steps in order through Ep3; false when a CheckPower or a Hook
// step failed (the rest is not run).
bool RunSteps(std::span<const Step> steps, const StepContext &ctx = {});
inline bool RunSteps(std::initializer_list<Step> steps, const StepContext &ctx = {}) {
  return RunSteps(std::span<const Step>(steps.begin(), steps.size()), ctx);
}

// ---- Memory areas -----------------------------------------------------------

enum class AreaKind : uint8_t { Code, DataEeprom, Config, UserId, Fuse, Lock, Calibration, Other };

// How a word of more than 8 bits lies in DataBuffer.
enum class WordOrder : uint8_t { LowFirst, HighFirst };

struct MemoryArea {
  AreaKind kind = AreaKind::Code;
  // Code: the byte offset of the area in DataBuffer.  Areas the form keeps
  // itself (inBuffer false): the chip's own address of the area (0x2007 for
  // a PIC configuration word), for the loops' use only.
  uint32_t offset = 0;
  uint32_t size = 0;        // in words
  uint8_t wordBits = 8;     // 8, 12, 14, 16 ...
  uint32_t blank = 0xFF;    // the value of an erased word
  uint32_t pageSize = 0;    // words per page write; 0 = word by word
  bool inBuffer = true;     // false: held by the form (controls, side file)
  WordOrder order = WordOrder::LowFirst;

  constexpr uint32_t BytesPerWord() const { return (wordBits + 7u) / 8u; }
  constexpr uint32_t Bytes() const { return size * BytesPerWord(); }
  // The buffer byte range [offset, End()) of an area in the buffer.
  constexpr uint32_t End() const { return offset + Bytes(); }
  constexpr uint32_t WordMask() const {
    return wordBits >= 32 ? 0xFFFFFFFFu : ((1u << wordBits) - 1u);
  }
  // Word w of the area in buf (no range check beyond w < size: returns blank).
  uint32_t Load(const uint8_t *buf, uint32_t w) const;
  // Stores value (masked to the word width) as word w; ignored when w >= size.
  void Store(uint8_t *buf, uint32_t w, uint32_t value) const;
  // Whether word w of buf holds the blank value.
  bool IsBlankWord(const uint8_t *buf, uint32_t w) const { return Load(buf, w) == blank; }
  // Fills the whole area in buf with the blank value.
  void FillBlank(uint8_t *buf) const;
};

namespace area {
constexpr MemoryArea Code(uint32_t offset, uint32_t words, uint8_t bits = 8, uint32_t blank = 0xFF,
                          uint32_t page = 0) {
  return {AreaKind::Code, offset, words, bits, blank, page};
}
constexpr MemoryArea DataEeprom(uint32_t offset, uint32_t bytes, uint32_t page = 0) {
  return {AreaKind::DataEeprom, offset, bytes, 8, 0xFF, page};
}
// Configuration, ID, fuse and lock words the form keeps itself.
constexpr MemoryArea Config(uint32_t chipAddress, uint32_t words, uint8_t bits = 8,
                            uint32_t blank = 0xFF) {
  return {AreaKind::Config, chipAddress, words, bits, blank, 0, false};
}
constexpr MemoryArea UserId(uint32_t chipAddress, uint32_t words, uint8_t bits = 8,
                            uint32_t blank = 0xFF) {
  return {AreaKind::UserId, chipAddress, words, bits, blank, 0, false};
}
constexpr MemoryArea Fuse(uint32_t words, uint8_t bits = 8, uint32_t blank = 0xFF) {
  return {AreaKind::Fuse, 0, words, bits, blank, 0, false};
}
constexpr MemoryArea Lock(uint32_t bits, uint32_t blank = 0xFF) {
  return {AreaKind::Lock, 0, 1, uint8_t(bits), blank, 0, false};
}
}  // namespace area

class MemoryMap {
 public:
  MemoryMap() = default;
  MemoryMap(std::initializer_list<MemoryArea> areas) : areas_(areas) {}

  const std::vector<MemoryArea> &Areas() const { return areas_; }
  // The first area of a kind, or nullptr.
  const MemoryArea *Find(AreaKind kind) const;
  // The buffer byte ranges [begin, end) of the areas that live in the
  // buffer, in ascending order, overlapping ranges merged (the hex save).
  // Touching areas stay apart: the save takes each one that holds bytes.
  std::vector<std::pair<uint32_t, uint32_t>> BufferRanges() const;
  void Add(const MemoryArea &a) { areas_.push_back(a); }

 private:
  std::vector<MemoryArea> areas_;
};

}  // namespace kiv
