#include "devices/mcu-avr/AvrBus.h"

#include <cctype>

#include "devices/common/DeviceForm.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

bool AvrUsedFuseName(const std::string &caption) {
  if (caption.empty() || caption[0] == '-') return false;
  std::string lower;
  for (char c : caption) lower += char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("no used") == std::string::npos;
}


std::string AvrFusesReadBack(const std::vector<AvrFuseCheck> &checks) {
  ReadReply64(ReplyBuffer);
  for (const AvrFuseCheck &c : checks) {
    const uint8_t read = ReplyBuffer[c.reply];
    if ((read ^ c.written) & c.used)
      return Format(T("Fuse校对出错! 写%02x 读%02x", "Fuse verify error! wrote %02x read %02x"), c.written & c.used,
                    read & c.used);
  }
  return "";
}

namespace {
void Waits(uint8_t op, int n) {
  for (int i = 0; i < n; ++i) PutCommand1(op);
}
}  // namespace

// The signals' PinMap entries by line number (0: no pin).
uint8_t AvrBusDriver::PinOf(int line) const {
  switch (line) {
    case kLineOe: return row_.PinMap[kPinOe];
    case kLineWr: return row_.PinMap[kPinWr];
    case kLineBs1: return row_.PinMap[kPinBs];
    case kLineXa0: return row_.PinMap[kPinXa0];
    case kLineXa1: return row_.PinMap[kPinXa1];
    case kLineXtal1: return row_.PinMap[kPinXtal1];
    default: return 0;
  }
}

void AvrBusDriver::Step() const {
  if (!PinLevel()) PutCommand1(CmdEngineStep);
}

void AvrBusDriver::LineHigh(uint8_t n) const {
  if (!PinLevel()) {
    PutCommand3(CmdWriteRegister, RegControlLine, uint8_t(n | 0x80));
  } else if (n == kLineBusRead) {
    Ep3->SetIoMode(profile_.wiring == AvrWiring::Pins ? 0x09 : 1);
  } else {
    Ep3->PinHigh(PinOf(n));
  }
}

void AvrBusDriver::LineLow(int n) const {
  if (!PinLevel()) {
    PutCommand3(CmdWriteRegister, RegControlLine, uint8_t(n));
  } else if (n == kLineBusRead) {
    Ep3->SetIoMode(profile_.wiring == AvrWiring::Pins ? 0x0F : 0);
  } else {
    Ep3->PinLow(PinOf(n));
  }
}

void AvrBusDriver::PutDataByte(uint8_t v) const {
  if (profile_.wiring == AvrWiring::Pins)
    PutCommand2(CmdDataOut2, v);
  else
    PutCommand2(CmdWritePort, v);
  LineHigh(kLineXtal1);
  LineLow(kLineXtal1);
}

void AvrBusDriver::LoadAddress(uint8_t v) const {
  LineLow(kLineXa0);
  LineLow(kLineXa1);
  PutDataByte(v);
}

void AvrBusDriver::LoadData(uint8_t v) const {
  Step();
  LineHigh(kLineXa0);
  LineLow(kLineXa1);
  PutDataByte(v);
}

void AvrBusDriver::LoadCommand(uint8_t v) const {
  Step();
  LineLow(kLineXa0);
  LineHigh(kLineXa1);
  if (profile_.commandBs1Low) LineLow(kLineBs1);
  PutDataByte(v);
}

void AvrBusDriver::ReadDataPort() const {
  PutCommand1(profile_.wiring == AvrWiring::Pins ? uint8_t(CmdDataIn2) : uint8_t(CmdReadPort1));
}

// The programmer's own wait for the ready pin.
void AvrBusDriver::WaitReady() const { PutCommand4(CmdSystem, SysWaitReady, row_.PinMap[kPinRdy], 0x14); }

AvrPowerUp AvrBusDriver::PowerUp() const {
  if (!Ep3->CheckContact(row_.GndPin, 0, 0, row_.ContactMask)) return AvrPowerUp::NoContact;
  return EnterProgramming();
}

const std::vector<AvrEntryStep> &AvrBusDriver::DefaultEntry() {
  using S = AvrEntryStep;
  static const std::vector<AvrEntryStep> steps = {S::Gnd,       S::Vcc, S::SetVcc5000, S::PlacementTest,
                                                  S::Gnd,       S::Vcc, S::EntryLines, S::WaitShort,
                                                  S::Vpp,       S::EngineStep, S::EntryHigh, S::Wait100ms,
                                                  S::Flush};
  return steps;
}

AvrPowerUp AvrBusDriver::EnterProgramming() const { return EnterProgramming(DefaultEntry()); }

AvrPowerUp AvrBusDriver::EnterProgramming(const std::vector<AvrEntryStep> &steps) const {
  for (AvrEntryStep s : steps) {
    switch (s) {
      case AvrEntryStep::Gnd: Ep3->SelectGndPin(row_.GndPin); break;
      case AvrEntryStep::Vcc: Ep3->SelectVccPin(row_.VccPin); break;
      case AvrEntryStep::SetVcc5000: Ep3->SetVcc(5000); break;
      case AvrEntryStep::PlacementTest: {
        // The level sampled on input port 2 follows XTAL1 only when a
        // powered chip sits in the socket.
        PutCommand1(CmdEngineStep);
        LineLow(kLineXtal1);
        PutCommand1(CmdReadPort2);
        PutCommand1(CmdEngineStep);
        LineHigh(kLineXtal1);
        PutCommand1(CmdReadPort2);
        uint8_t reply[64] = {};
        ReadReply64(reply);
        if ((reply[0] & 1) == (reply[1] & 1)) {
          Ep3->SelectVccPin(0);
          return AvrPowerUp::Misplaced;
        }
        break;
      }
      case AvrEntryStep::EntryLines:
        // OE stays high (the chip's outputs off) while the programmer drives
        // the bus: a chip in programming mode drives DATA whenever OE is low.
        TurnBus(false);
        PutCommand1(CmdEngineStep);
        LineLow(kLineBusRead);
        LineHigh(kLineOe);
        LineHigh(kLineWr);
        LineLow(kLineXtal1);
        LineLow(kLineXa0);
        LineLow(kLineXa1);
        LineLow(kLineEntry);
        LineLow(kLineBs1);
        break;
      case AvrEntryStep::WaitShort: PutCommand1(CmdWaitShort); break;
      case AvrEntryStep::Vpp: Ep3->SelectVppPin(row_.VppPin); break;
      case AvrEntryStep::EngineStep: PutCommand1(CmdEngineStep); break;
      case AvrEntryStep::PageLines:
        LineLow(profile_.bs2Line);
        LineLow(profile_.pagelLine);
        break;
      case AvrEntryStep::XtalPulses:
        for (int i = 0; i < 10; ++i) {
          LineHigh(kLineXtal1);
          LineLow(kLineXtal1);
        }
        break;
      case AvrEntryStep::EntryHigh: LineHigh(kLineEntry); break;
      case AvrEntryStep::Wait100ms: PutCommand1(CmdWait100ms); break;
      case AvrEntryStep::Wait1ms: PutCommand1(CmdWait1ms); break;
      case AvrEntryStep::Wait10ms: PutCommand1(CmdWait10ms); break;
      case AvrEntryStep::VccThenVppSoon:
        FlushCommands();
        PutCommand4(CmdSystem, SysSelectVccPin, uint8_t(row_.VccPin), 0x00);
        for (int i = 0; i < 3; ++i) PutCommand1(CmdWaitShort);
        PutCommand4(CmdSystem, SysSelectVppPin, uint8_t(row_.VppPin), 0x00);
        FlushCommands();
        break;
      case AvrEntryStep::Flush: FlushCommands(); break;
      case AvrEntryStep::AllPinsHigh:
        // XTAL2 is the chip's oscillator output: open drain, so that the
        // chip's low wins once it is powered.
        Ep3->SetAllPins(true);
        if (row_.PinMap[kPinXtal2]) Ep3->SetPinAttr(row_.PinMap[kPinXtal2], true);
        break;
      case AvrEntryStep::Xtal2Released:
        Ep3->PinHigh(row_.PinMap[kPinXtal2]);
        if (row_.PinMap[kPinXtal2]) Ep3->SetPinAttr(row_.PinMap[kPinXtal2], true);
        break;
      case AvrEntryStep::BusToProgrammer: SetBusRead(false); break;
      case AvrEntryStep::PinEntryLines:
        // OE stays high: a chip in programming mode drives DATA while OE is
        // low, against the programmer's data port.
        LineHigh(kLineOe);
        LineHigh(kLineWr);
        Ep3->PinHigh(row_.PinMap[kPinRdy]);
        Ep3->SetPinAttr(row_.PinMap[kPinRdy], true);
        LineLow(kLineXtal1);
        LineLow(kLineXa0);
        LineLow(kLineXa1);
        break;
      case AvrEntryStep::ResetBsLow:
        Ep3->PinLow(row_.PinMap[kPinReset]);
        LineLow(kLineBs1);
        break;
      case AvrEntryStep::ResetHigh: Ep3->PinHigh(row_.PinMap[kPinReset]); break;
      case AvrEntryStep::SetVcc5500: Ep3->SetVcc(5500); break;
      case AvrEntryStep::SetVpp12000: Ep3->SetVpp(12000); break;
    }
  }
  return AvrPowerUp::Ok;
}

void AvrBusDriver::TurnBus(bool chipDrives) const {
  if (profile_.engineSteps == AvrEngineSteps::AtLoadsAndBusTurns) Step();
  SetBusRead(chipDrives);
}

void AvrBusDriver::ReadFlashWord(int a) const {
  const int w = a / 2;
  Step();
  TurnBus(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x02);
  LoadAddress(uint8_t(w));
  LineHigh(kLineBs1);
  LoadAddress(uint8_t(w >> 8));
  TurnBus(true);
  LineLow(kLineBs1);
  LineLow(kLineOe);
  ReadDataPort();
  LineHigh(kLineBs1);
  ReadDataPort();
  LineHigh(kLineOe);
  TurnBus(false);
}

void AvrBusDriver::ReadEepromByte(int a) const {
  TurnBus(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x03);
  LoadAddress(uint8_t(a));
  if (row_.EepromLast > 255) {
    LineHigh(kLineBs1);
    LoadAddress(uint8_t(a >> 8));
  }
  TurnBus(true);
  LineLow(kLineBs1);
  LineLow(kLineOe);
  ReadDataPort();
  LineHigh(kLineOe);
  TurnBus(false);
}

// The pin-level forms wait for RDY/BSY; the others for the part's time.
void AvrBusDriver::WaitWrite() const {
  if (PinLevel())
    WaitReady();
  else if (profile_.waitWrite10ms)
    Waits(CmdWait10ms, profile_.waitWrite10ms);
  else
    Waits(CmdWait1ms, slow_ ? profile_.flashByteWaitsSlow : profile_.flashByteWaits);
}

void AvrBusDriver::WriteFlashWord(int a, int word) const {
  const int w = a / 2;
  TurnBus(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x10);
  LoadAddress(uint8_t(w));
  LineHigh(kLineBs1);
  LoadAddress(uint8_t(w >> 8));
  LineLow(kLineBs1);
  LoadData(uint8_t(word));
  LineLow(kLineWr);
  LineHigh(kLineWr);
  WaitWrite();
  LoadData(uint8_t(word >> 8));
  LineHigh(kLineBs1);
  LineLow(kLineWr);
  LineHigh(kLineWr);
  WaitWrite();
}

void AvrBusDriver::WriteEepromByte(int a, uint8_t v) const {
  TurnBus(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x11);
  LoadAddress(uint8_t(a));
  if (row_.EepromLast > 255) {
    LineHigh(kLineBs1);
    LoadAddress(uint8_t(a >> 8));
    LineLow(kLineBs1);
  }
  LoadData(v);
  LineLow(kLineWr);
  LineHigh(kLineWr);
  Waits(CmdWait1ms, profile_.eepromByteWaits);
}

// The AT90S parts erase while WR is held low (at least 5 ms), so WR stays low
// over the erase time instead of a short pulse followed by the wait.
void AvrBusDriver::ChipErase() const {
  TurnBus(false);
  LineHigh(kLineOe);
  LoadCommand(0x80);
  LineLow(kLineWr);
  Waits(CmdWait1ms, profile_.eraseWrMs);
  LineHigh(kLineWr);
  if (profile_.eraseWait10ms)
    Waits(CmdWait10ms, profile_.eraseWait10ms);
  else
    PutCommand1(CmdWait100ms);
}

// Likewise the fuse bits: WR low for at least 1 ms.  OE stays high after
// the write, here and in WriteFuseByte: the bus is still the programmer's,
// and OE low (as the ATmega161/162/163 writes had it) set the chip driving
// it too.
void AvrBusDriver::WriteFuses(uint8_t fuses) const {
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x40);
  LoadData(fuses);
  LineLow(kLineWr);
  if (profile_.fuseWrMs) {
    Waits(CmdWait1ms, profile_.fuseWrMs);
    PutCommand1(CmdWaitShort);
  }
  LineHigh(kLineWr);
  WaitWrite();
}

void AvrBusDriver::WriteLock(uint8_t lock) const {
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x20);
  LoadData(lock);
  LineLow(kLineWr);
  LineHigh(kLineWr);
  WaitWrite();
}

// The bus turns to the chip before OE goes low, so that the chip and the
// programmer never drive it together.
void AvrBusDriver::ReadFuseLock() const {
  TurnBus(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x04);
  if (profile_.fuseRead == AvrFuseRead::WithLockOnBs1High)
    LineHigh(kLineBs1);
  else
    LineLow(kLineBs1);
  TurnBus(true);
  LineLow(kLineOe);
  FlushCommands();
  ReadDataPort();
  LineHigh(kLineOe);
}

void AvrBusDriver::ReadSignatureByte(int i) const {
  LineHigh(kLineOe);
  LineLow(kLineBusRead);
  LoadCommand(0x08);
  LoadAddress(uint8_t(i));
  LineHigh(kLineBusRead);
  LineLow(kLineBs1);
  LineLow(kLineOe);
  FlushCommands();
  ReadDataPort();
}

void AvrBusDriver::ReadCalibrationByte(int i) const {
  LineHigh(kLineOe);
  LineLow(kLineBusRead);
  LoadCommand(0x08);
  LoadAddress(uint8_t(i));
  LineHigh(kLineBusRead);
  LineHigh(kLineBs1);
  LineLow(kLineOe);
  FlushCommands();
  ReadDataPort();
}

void AvrBusDriver::WriteFlashPage(int a, int bytes, const uint8_t *data) const {
  LineHigh(kLineBs1);
  LoadAddress(uint8_t(a >> 9));
  for (int i = 0; i < bytes; i += 2) {
    LineLow(kLineBs1);
    LoadAddress(uint8_t((a + i) >> 1));
    LoadData(data[i]);
    LineHigh(kLineBs1);
    LoadData(data[i + 1]);
    LineHigh(profile_.pagelLine);
    LineLow(profile_.pagelLine);
  }
  LineLow(kLineBs1);
  LineLow(kLineWr);
  LineHigh(kLineWr);
  Waits(CmdWait1ms, pagesSlow_ ? profile_.pageWaitsSlow : profile_.pageWaits);
}

void AvrBusDriver::WriteEepromPage(int a, int bytes, const uint8_t *data) const {
  LineHigh(kLineBs1);
  LoadAddress(uint8_t(a >> 8));
  LineLow(kLineBs1);
  for (int i = 0; i < bytes; ++i) {
    LoadAddress(uint8_t(a + i));
    LoadData(data[i]);
    LineHigh(profile_.pagelLine);
    LineLow(profile_.pagelLine);
  }
  LineLow(kLineWr);
  LineHigh(kLineWr);
  Waits(CmdWait1ms, pagesSlow_ ? profile_.pageWaitsSlow : profile_.pageWaits);
}

void AvrBusDriver::WriteFuseLowHigh(uint8_t low, uint8_t high) const {
  LineHigh(kLineOe);
  LoadCommand(0x40);
  LoadData(low);
  LineLow(kLineBs2);
  LineLow(kLineBs1);
  LineLow(kLineWr);
  LineHigh(kLineWr);
  WaitWrite();
  PutCommand1(CmdWait100ms);
  LineHigh(kLineOe);
  LoadCommand(0x40);
  LoadData(high);
  LineLow(kLineBs2);
  LineHigh(kLineBs1);
  LineLow(kLineWr);
  LineHigh(kLineWr);
  LineLow(kLineBs1);
  WaitWrite();
}

// The bus turns to the chip before OE goes low (see ReadFuseLock).
void AvrBusDriver::ReadFuseLockPair() const {
  TurnBus(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LineLow(kLineBs2);
  LoadCommand(0x04);
  LineLow(kLineBs1);
  TurnBus(true);
  LineLow(kLineOe);
  FlushCommands();
  ReadDataPort();
  LineHigh(kLineBs1);
  LineLow(kLineBs2);
  FlushCommands();
  ReadDataPort();
  LineHigh(kLineOe);
}

void AvrBusDriver::WriteFuseByte(int i, uint8_t v, AvrFuseFrame frame) const {
  if (frame.turnBus) TurnBus(false);
  if (frame.oeHigh) LineHigh(kLineOe);
  LoadCommand(0x40);
  LoadData(v);
  const auto bs1 = [&] { i == 1 ? LineHigh(kLineBs1) : LineLow(kLineBs1); };
  if (frame.bs1First) bs1();
  i == 2 ? LineHigh(profile_.bs2Line) : LineLow(profile_.bs2Line);
  if (!frame.bs1First) bs1();
  LineLow(kLineWr);
  LineHigh(kLineWr);
  WaitWrite();
  if (frame.bs1LowAfter) LineLow(kLineBs1);
  if (frame.pause) PutCommand1(CmdWait100ms);
  if (frame.bs2LowAfter) LineLow(profile_.bs2Line);
}

// The bus turns to the chip before OE goes low (see ReadFuseLock).  The
// select lines are set after the command load: a design that shares BS2
// with XA1 leaves it high there.
void AvrBusDriver::ReadFuseBytes(std::initializer_list<int> order) const {
  TurnBus(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LineLow(profile_.bs2Line);
  LoadCommand(0x04);
  bool first = true;
  for (const int i : order) {
    i == 1 || i == 3 ? LineHigh(kLineBs1) : LineLow(kLineBs1);
    i == 1 || i == 2 ? LineHigh(profile_.bs2Line) : LineLow(profile_.bs2Line);
    if (first) {
      TurnBus(true);
      LineLow(kLineOe);
      first = false;
    }
    FlushCommands();
    ReadDataPort();
  }
  LineHigh(kLineOe);
}

void AvrBusDriver::PinsOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

}  // namespace kiv
