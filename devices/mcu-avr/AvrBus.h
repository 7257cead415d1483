// The AVR high-voltage parallel skeleton that every AVR parallel form shares:
// the device row, the part profile (what differs between the AVR generations)
// and the bus driver, whose primitives only queue command bytes (they leave
// at FlushCommands, at a reply read and at every system command).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "shell/ToolchainEeprom.h"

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
  int32_t EepromPage = 0;  // page-write forms: EEPROM page bytes
  int32_t FlashPage = 0;   // flash page bytes: the flash is written in pages (0: word by word)
  uint8_t Flag = 0;
  uint64_t ContactMask = 0;  // bit j-1 = socket pin j
  // The pin-level forms: the socket pins of RESET, RDY/BSY, OE, WR, BS,
  // XA0, XA1, XTAL1 and XTAL2, in this order.
  uint8_t PinMap[9] = {};
  // The serial forms: CmdWait1ms per write wait, and the caption of the
  // second fuse box (AT90S2323 "FSTRT", AT90S2343 "RCEN").
  int32_t WaitCount = 0;
  std::string FuseLabel;
  // The serial forms: the RC calibration bytes the part has (0: none, the
  // ATtiny11 and the AT90S2323/2343).
  int32_t CalibrationBytes = 0;
  // The high-voltage serial forms: the row of the unit's fuse captions,
  // CmdWaitShort while a frame's strobe is high, the bitstream, and
  // CmdWait1ms held between the WR-low and WR-high frames of a fuse write
  // (parts that program their fuses by the width of that pulse).
  int32_t FuseNameRow = 0;
  int32_t FrameWait = 0;
  std::string Bitstream;
  int32_t FuseWrWait1ms = 0;
};

// A row's data EEPROM in HEX files: avr-objcopy's byte k at 0x810000 + k,
// the forms' behind the flash (none for a row without EEPROM, or a form that
// keeps none); its fuses, lock bits and signature sections from 0x820000 to
// 0x85FFFF.
inline EepromHexMap AvrEepromFile(const AvrDeviceRow &r, bool formKeepsEeprom = true) {
  EepromHexMap m;
  if (r.EepromLast >= 0 && formKeepsEeprom)
    m = {EepromFileLayout::Avr, static_cast<uint32_t>(r.EepromLast + 1), static_cast<uint32_t>(r.FlashLast + 1)};
  m.configBegin = 0x820000;
  m.configEnd = 0x860000;
  return m;
}

// A fuse byte written and where its read-back lands in the reply; `used`
// are the bits the part has.
struct AvrFuseCheck {
  int reply;
  uint8_t written, used;
};

// A fuse box whose caption names no fuse ("-", "no used", "-(未用)") is not
// compared: the part reads such a bit as it likes.
bool AvrUsedFuseName(const std::string &caption);

// Reads the reply of the fuse reads queued after a write: a part whose lock
// bits hold its fuses takes the write and changes nothing, so a plain "OK"
// would report a failure as success.  Empty when every used bit reads as
// written, else the text of the first byte that does not.
std::string AvrFusesReadBack(const std::vector<AvrFuseCheck> &checks);

// The fuse boxes CheckBox<firstBox> .. whose captions name a fuse, as bits.
template <class Form>
uint8_t AvrUsedBoxBits(const Form &form, int firstBox, int count) {
  uint8_t used = 0;
  for (int k = 0; k < count; ++k)
    if (AvrUsedFuseName(form.GetControl("CheckBox" + std::to_string(firstBox + k)).caption))
      used |= uint8_t(1u << k);
  return used;
}

// A pass of the auto with no step to run does nothing to the chip: the
// frame fails it for every form (DeviceForm::AutoRunsAChipStep, EndPass),
// where these forms once checked it themselves (AvrAnyStepRuns).

// Where PinMap keeps each signal.
enum AvrPin : uint8_t { kPinReset, kPinRdy, kPinOe, kPinWr, kPinBs, kPinXa0, kPinXa1, kPinXtal1, kPinXtal2 };

// How the bus driver reaches the chip's signals.
enum class AvrWiring : uint8_t {
  // The AVR designs' control lines (RegControlLine), port 0 out, input
  // port 1 in, line 1 the bus direction.
  Lines,
  // Design kiv4130: the row's PinMap by PinHigh/PinLow, CmdDataOut2 and
  // CmdDataIn2, I/O mode 0x0F while the programmer drives the data bus and
  // 0x09 while the chip does, SysWaitReady on RDY/BSY.
  Pins,
  // Model 310 (no design): as Pins with port 0 out, input port 1 in and the
  // I/O modes 0 and 1.
  Pins310,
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
  kLinePagel = 9,  // page-write designs: latches a word into the page buffer
  kLineBs2 = 10,   // page-write designs: second byte select
};

// Where a form's stream puts CmdEngineStep besides the data and command
// loads.
enum class AvrEngineSteps : uint8_t {
  AtLoads,             // data and command loads, samples
  AtLoadsAndBusTurns,  // also before every bus-direction change
};

// What command 04H reads: the fuses and the lock bits together with BS1
// high, or the fuse bits alone with BS1 low.
enum class AvrFuseRead : uint8_t { WithLockOnBs1High, FusesOnBs1Low };

// The steps of the programming-mode entry after the contact check, in the
// order a form runs them.
enum class AvrEntryStep : uint8_t {
  Gnd,           // TEp3::SelectGndPin(GndPin)
  Vcc,           // TEp3::SelectVccPin(VccPin)
  SetVcc5000,    // TEp3::SetVcc(5000)
  PlacementTest, // XTAL1 low/high with input port 2 sampled: a chip follows it
  EntryLines,    // bus to the programmer, OE/WR high, XTAL1, XA0/1, line 8, BS1 low
  WaitShort,     // CmdWaitShort
  Vpp,           // TEp3::SelectVppPin(VppPin): 12 V on RESET
  EngineStep,    // CmdEngineStep
  PageLines,     // PAGEL and BS2 low (the page parts' programming-enable pins)
  XtalPulses,    // ten XTAL1 pulses (the page parts count them before the 12 V)
  EntryHigh,     // line 8 high
  Wait100ms,     // CmdWait100ms
  Wait1ms,       // CmdWait1ms
  Wait10ms,      // CmdWait10ms
  // VCC on, then 30 us later the 12 V, in one transfer (the parts whose
  // datasheet wants the 12 V within 20-60 us of VCC).
  VccThenVppSoon,
  Flush,         // FlushCommands
  // The pin-level forms (AvrWiring::Pins, Pins310):
  AllPinsHigh,   // TEp3::SetAllPins(high), XTAL2 open drain
  Xtal2Released,  // XTAL2 open drain and high: let go, whatever the last form drove on it
  BusToProgrammer,  // the I/O mode in which the programmer drives the data bus
  PinEntryLines,    // OE high, WR high, RDY/BSY high and open drain, XTAL1 XA0 XA1 low
  ResetBsLow,       // RESET low, BS low
  ResetHigh,        // RESET's driver high (under the 12 V)
  SetVcc5500,       // TEp3::SetVcc(5500)
  SetVpp12000,      // TEp3::SetVpp(12000)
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
  // The form's wait after the erase pulse: CmdWait100ms, or this many
  // CmdWait10ms when not 0.
  int eraseWait10ms = 0;
  AvrEngineSteps engineSteps = AvrEngineSteps::AtLoads;
  AvrFuseRead fuseRead = AvrFuseRead::WithLockOnBs1High;
  // Page writes: CmdWait1ms after each page, fast and slow.
  int pageWaits = 5;
  int pageWaitsSlow = 10;
  // When not 0: the wait after a fuse, lock or word write is this many
  // CmdWait10ms, whatever the speed.
  int waitWrite10ms = 0;
  // The lines of PAGEL and BS2 (designs that share them with BS1 and XA1
  // name those lines here).
  uint8_t pagelLine = kLinePagel;
  uint8_t bs2Line = kLineBs2;
  AvrWiring wiring = AvrWiring::Lines;
  // A command load also drives BS1 low (after XA0 low and XA1 high).
  bool commandBs1Low = false;
};

// Placement test and programming-mode entry results.
enum class AvrPowerUp { Ok, NoContact, Misplaced };

// What a fuse byte's write does around its command, data, select lines and
// WR pulse, as each form's sequence has it.
struct AvrFuseFrame {
  bool turnBus = true;   // the bus to the programmer first
  bool oeHigh = true;    // OE high before the command
  bool bs1First = false;  // BS1 set before BS2 (else BS2 first)
  bool bs1LowAfter = false;  // BS1 low after the write's wait
  bool pause = false;        // then 100 ms
  bool bs2LowAfter = false;  // then BS2 low
};


class AvrBusDriver {
 public:
  AvrBusDriver(const AvrDeviceRow &row, const AvrPartProfile &profile) : row_(row), profile_(profile) {}
  void SetSlow(bool slow) { slow_ = slow; }
  // The page waits' own speed reading (slow unless the fast text is chosen).
  void SetPagesSlow(bool slow) { pagesSlow_ = slow; }

  // A signal (an AvrLine) high or low: its control line, or its PinMap pin
  // (line 1, the bus direction, is the I/O mode there; lines with no pin
  // are left out).
  void LineHigh(uint8_t n) const;
  void LineLow(int n) const;
  void SetBusRead(bool chipDrives) const { chipDrives ? LineHigh(kLineBusRead) : LineLow(kLineBusRead); }
  void PutDataByte(uint8_t v) const;
  void LoadAddress(uint8_t v) const;
  void LoadData(uint8_t v) const;
  void LoadCommand(uint8_t v) const;
  void ReadDataPort() const;
  bool PinLevel() const { return profile_.wiring != AvrWiring::Lines; }
  // The programmer waits until RDY/BSY is high (pin-level wiring).
  void WaitReady() const;
  // The bus direction with the CmdEngineStep the profile puts before it.
  void TurnBus(bool chipDrives) const;

  // Contact check, supplies, placement test, programming-mode entry.
  AvrPowerUp PowerUp() const;
  // PowerUp after the contact check: the entry steps (by default those of
  // the AT90S8515: supplies, placement test, entry).
  AvrPowerUp EnterProgramming() const;
  AvrPowerUp EnterProgramming(const std::vector<AvrEntryStep> &steps) const;
  static const std::vector<AvrEntryStep> &DefaultEntry();
  // Two bytes (low, high) of the word at byteAddress / 2 join the pending
  // reply.  Nothing is flushed here: whole blocks go out with their reply
  // requests (the bytes are those of a flush per word).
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
  // Calibration byte i joins the pending reply (BS1 high selects it).
  void ReadCalibrationByte(int i) const;
  // The page parts: one flash page of `bytes` bytes from data at byte
  // address a (the high address byte once, then per word the low address
  // byte, both data bytes and a PAGEL pulse), written by one WR pulse; the
  // command 10H is loaded by the caller.  Likewise an EEPROM page (11H).
  void WriteFlashPage(int a, int bytes, const uint8_t *data) const;
  void WriteEepromPage(int a, int bytes, const uint8_t *data) const;
  // Fuse low with BS2 BS1 = 00, fuse high with 01.
  void WriteFuseLowHigh(uint8_t low, uint8_t high) const;
  // The fuse byte (BS1 low) and the lock byte (BS1 high) join the pending
  // reply.
  void ReadFuseLockPair() const;
  // Fuse byte i (0 low, 1 high, 2 extended: BS2 BS1 = 00, 01, 10) written,
  // framed as `frame` says.
  void WriteFuseByte(int i, uint8_t v, AvrFuseFrame frame = {}) const;
  // After one load of the read command, the bytes join the pending reply in
  // the order given: 0 fuse low (BS2 BS1 = 00), 1 fuse high (11), 2 extended
  // fuse (10), 3 lock (01).
  void ReadFuseBytes(std::initializer_list<int> order) const;
  // VPP pin 0, then VCC pin 0 (GND stays selected).
  static void PinsOff();

 private:
  void Step() const;  // CmdEngineStep, where the design has a sequencer
  uint8_t PinOf(int line) const;
  const AvrDeviceRow &row_;
  const AvrPartProfile &profile_;
  bool slow_ = false;
  bool pagesSlow_ = true;
};

// Batched reads: the requests of up to kBatchBlocks blocks (2 KB of replies)
// go in one command queue of at most kBatchQueue bytes, read at once.
inline constexpr int kBatchBlocks = 32;
inline constexpr uint32_t kBatchQueue = 48000;

}  // namespace kiv
