// Supplies, pin drivers and the small port helpers: each turns into the
// programmer's commands.  Voltages are millivolts; the wire carries 0.1 V.
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "link/ReleaseSocket.h"

namespace kiv {
namespace {
inline int Tenths(int mv) { return mv / 100; }
inline uint64_t PinBit(int pin) { return pin >= 1 && pin <= 48 ? uint64_t{1} << pin : 0; }
// The package adapters' supply codes stand for the socket pins their boards
// join to the supply: VCC 101 on pins 10 and 31; ground 100 on 27 and 46,
// 101 on 29 and 30.
uint64_t VccPinBits(int code) { return code == 101 ? PinBit(10) | PinBit(31) : PinBit(code); }
uint64_t GndPinBits(int code) {
  return code == 100 ? PinBit(27) | PinBit(46) : code == 101 ? PinBit(29) | PinBit(30) : PinBit(code);
}
template <typename F>
void ForEachPin(uint64_t bits, F f) {
  for (int p = 1; p <= 48; ++p)
    if (bits & PinBit(p)) f(static_cast<uint8_t>(p));
}
}  // namespace

// VPP always passes through 0 V; the last wait stays queued and runs before
// whatever the caller queues next.
void TEp3::SetVpp(int mv) {
  CheckSupplyLevel(SocketSupply::Vpp, mv);
  MakeWaitingCall();
  SendSysCommand(SysSetVpp, 0);
  PutCommand1(CmdWait10ms);
  LastVpp = mv;
  NoteSupplyLevelSet();
  SendSysCommand(SysSetVpp, Tenths(mv));
  PutCommand1(CmdWait10ms);
}

void TEp3::SetVcc(int mv) {
  CheckSupplyLevel(SocketSupply::Vcc, mv);
  MakeWaitingCall();
  LastVcc = mv;
  NoteSupplyLevelSet();
  SendSysCommand(SysSetVcc, Tenths(mv));
  PutCommand1(CmdWait10ms);
  FlushCommands();
}

int TEp3::SelectVppPin(int pin) {
  MakeWaitingCall();
  const uint64_t bit = PinBit(pin);
  if (pin != 0 && Yields() && (lowPins_ & bit & ~GndPinBits(gndSel_))) {
    // A driver low here would fight the switch (and at 12 V sink the VPP
    // generator): it lets go with the pull-ups off, so the pin stays low
    // until the switch takes it.
    PullUpsAround([&] {
      SendSysCommand(SysReleasePin, DesignPinOf(pin));
      SendSysCommand(SysSelectVppPin, pin);
    });
    lowPins_ &= ~bit;
    yielded_ |= bit;
  } else if (pin == 0 && yielded_ && Yields()) {
    // The pins the switch took go back to their drivers' low without
    // passing through the pull-ups' high.
    PullUpsAround([&] {
      SendSysCommand(SysSelectVppPin, 0);
      vppSel_ = 0;
      const uint64_t back = yielded_;
      yielded_ = 0;
      ForEachPin(back, [&](uint8_t p) { PinLow(static_cast<uint8_t>(DesignPinOf(p))); });
    });
  } else {
    SendSysCommand(SysSelectVppPin, pin);
  }
  vppSel_ = pin == 0 ? 0 : vppSel_ | bit;  // (a second pin adds to the first)
  NoteSocketSupply(SocketSupply::Vpp, pin);
  return 1;
}

void TEp3::PullUpsAround(const std::function<void()> &step) {
  const bool on = pullUps_;
  if (on) SetPullUps(false);
  step();
  if (on) SetPullUps(true);
}

// The switch and the pin's driver never meet, and no driver holds the VCC
// lead while the switch does not: the pin's driver lets go before the switch
// closes on it (a driver still low there, all pins low or the ground of the
// chip before, would meet the supply for the 10 ms the switch settles; one
// driven high first would power the chip through its VCC lead before its
// supply), and takes the pin high once VCC has settled, as the switch holds
// it.  Switched off a pin (to no pin or another), the switch opens and the
// drivers of the pins it fed let go: a driver left high would keep the chip
// powered through its VCC lead with the supply off.
int TEp3::SelectVccPin(int pin) {
  MakeWaitingCall();
  const uint64_t fed = VccPinBits(vccSel_);
  const uint64_t switched = fed | vppSel_ | PinBit(hvSel_) | GndPinBits(gndSel_);
  ForEachPin(VccPinBits(pin) & ~switched, [&](uint8_t p) { ReleasePin(p); });
  SendSysCommand(SysSelectVccPin, pin);
  vccSel_ = pin;
  NoteSocketSupply(SocketSupply::Vcc, pin);
  PutCommand1(CmdWait10ms);
  ForEachPin(fed & ~VccPinBits(pin) & ~(vppSel_ | PinBit(hvSel_) | GndPinBits(gndSel_)), [&](uint8_t p) {
    ReleasePin(p);
    supplyPins_ &= ~PinBit(p);
  });
  ForEachPin(VccPinBits(pin), [&](uint8_t p) {
    PinHigh(p);
    NoteSupplyPin(p);
  });
  return 1;
}

// Pin 24 of the 4580 is grounded by the second control-line bank alone.
void TEp3::SelectGndPin(int pin) {
  MakeWaitingCall();
  gndSel_ = pin;
  // Driven low before the ground switch closes on it: the pin may still be
  // driven high (the contact test's reference pin, the chip's VCC before).
  if (Model == 4580 && pin == 24) {
    PinLow(24);
    WriteFpgaRegister(RegAuxLine, 0x06);
    return;
  }
  if (pin == 0) WriteFpgaRegister(RegAuxLine, 0x86);
  ForEachPin(GndPinBits(pin), [&](uint8_t p) { PinLow(p); });
  SendSysCommand(SysSelectGndPin, pin);
  ForEachPin(GndPinBits(pin), [&](uint8_t p) { NoteSupplyPin(p); });
}

void TEp3::SelectClockPin(int pin) {
  MakeWaitingCall();
  clockSel_ = pin;
  SendSysCommand(SysSelectClockPin, pin);
}

// VPP is set to 12 V before every switching, also when switching off (the
// level checked before the switch is noted).
int TEp3::SelectHvPin(int pin) {
  CheckSupplyLevel(SocketSupply::Vpp, 12000);
  MakeWaitingCall();
  NoteSocketSupply(SocketSupply::Hv, pin);
  SetVpp(12000);
  PinHigh(static_cast<uint8_t>(pin));
  NoteSupplyPin(pin);
  SendSysCommand(SysSelectHvPin, pin);
  hvSel_ = pin;
  PutCommand1(CmdWait10ms);
  FlushCommands();
  return 1;
}

void TEp3::ReleasePin(int pin) {
  SendSysCommand(SysReleasePin, pin);
  vppSel_ &= ~PinBit(pin);
  lowPins_ &= ~PinBit(SocketPinOf(pin));
  yielded_ &= ~PinBit(SocketPinOf(pin));
  if (pin != 0 && vccSel_ == pin) vccSel_ = 0;
}

void TEp3::PinHigh(uint8_t pin) {
  if (!pin) return;
  PutCommand2(CmdPinHigh, pin);
  lowPins_ &= ~PinBit(SocketPinOf(pin));
  yielded_ &= ~PinBit(SocketPinOf(pin));
}

// While the VPP switch holds the pin the low waits for it to open.
void TEp3::PinLow(uint8_t pin) {
  if (!pin) return;
  const uint64_t bit = PinBit(SocketPinOf(pin));
  if (Yields() && (vppSel_ & bit)) {
    yielded_ |= bit;
    return;
  }
  PutCommand2(CmdPinLow, pin);
  lowPins_ |= bit;
}

void TEp3::DriversReset() {
  lowPins_ = yielded_ = 0;
  plcc44Routing_ = false;
}

// The 8051 PLCC44 designs take the forms' DIP40 pin numbers and drive the
// adapter's socket pins (DIP40 pin n is PLCC lead n + 1 .. n + 4, lead k on
// socket pin k - 2, leads 1 and 2 on 47 and 48); pins above 40 and the
// supply selections are socket pins.
void TEp3::NoteDesignLoaded(const std::string &name) {
  plcc44Routing_ = name == "kiv4130at51plcc44.bit" || name == "p51plcc44.bit";
}

int TEp3::SocketPinOf(int pin) const {
  if (!plcc44Routing_ || pin < 1 || pin > 40) return pin;
  if (pin == 1) return 48;
  if (pin <= 10) return pin - 1;
  if (pin <= 20) return pin;
  if (pin <= 30) return pin + 1;
  return pin + 2;
}

int TEp3::DesignPinOf(int socketPin) const {
  if (!plcc44Routing_ || socketPin > 40) return socketPin;
  for (int pin = 1; pin <= 40; ++pin)
    if (SocketPinOf(pin) == socketPin) return pin;
  return socketPin;
}

// Every pin but those a supply switch holds: high spares the ground pin,
// low the VCC, VPP and 12 V pins (a driver there would fight the switch).
void TEp3::SetAllPins(bool high) {
  MakeWaitingCall();  // a pending put-back selects its ground first
  const uint64_t spared = high ? GndPinBits(gndSel_) : VccPinBits(vccSel_) | vppSel_ | PinBit(hvSel_);
  for (uint8_t pin = 1; pin <= 40; ++pin) {
    if (spared & PinBit(SocketPinOf(pin))) continue;
    high ? PinHigh(pin) : PinLow(pin);
  }
  FlushCommands();
}

int TEp3::ReadPin(int pin) {
  PutCommand2(CmdReadPin, static_cast<uint8_t>(pin));
  return ReadReply64(ReplyBuffer);
}

void TEp3::PowerOff() {
  SetVpp(0);
  SelectVppPin(0);
  SetVcc(0);
  SelectVccPin(0);
  NoteSocketSupply(SocketSupply::Hv, 0);
}

void TEp3::ReleaseLeads() {
  PowerOff();
  LetPinsGo();
}

void TEp3::ReleasePins() {
  SelectVppPin(0);
  SelectVccPin(0);
  LetPinsGo();
}

// The 12 V switch opens at the level it has (SelectHvPin would raise VPP to
// 12 V first); the selections are sent as such, no pin driven with them.
void TEp3::LetPinsGo() {
  if (hvSel_) SendSysCommand(SysSelectHvPin, 0);
  if (gndSel_) {
    if (Model == 4580 && gndSel_ == 24)
      WriteFpgaRegister(RegAuxLine, 0x86);
    else
      SendSysCommand(SysSelectGndPin, 0);
  }
  if (clockSel_) SendSysCommand(SysSelectClockPin, 0);
  hvSel_ = gndSel_ = clockSel_ = 0;
  for (int pin = 1; pin <= SocketPins(); ++pin) ReleasePin(pin);
  FlushCommands();
}

void TEp3::PutSelectionsBack(int gnd, int clock, int hv) {
  if (gnd && Model == 4580 && gnd == 24) {
    WriteFpgaRegister(RegAuxLine, 0x06);
  } else if (gnd) {
    SendSysCommand(SysSelectGndPin, gnd);
  }
  if (clock) SendSysCommand(SysSelectClockPin, clock);
  if (hv) SendSysCommand(SysSelectHvPin, hv);
  // (A selection the design's own state put back stays known.)
  if (gnd) gndSel_ = gnd;
  if (clock) clockSel_ = clock;
  if (hv) hvSel_ = hv;
  FlushCommands();
}

void TEp3::NoteSupplyPin(int pin) {
  if (pin >= 1 && pin <= 48) supplyPins_ |= uint64_t{1} << pin;
}

// Every form's set-up starts here: the pins the last form's supplies held
// (its VCC, GND and HV pins, switched and driven) are released, whatever
// package the new chip has.  Left as they were, the next form's chip would
// meet a supply or a ground on a lead it drives itself (an output shorted to
// VCC or GND) or stay powered through a lead that is none of its supplies.
void TEp3::ResetPins() {
  SetIoMode(0x0F);
  SelectClockPin(0);
  // The supplies' pins go before the ground: a chip still powered (the RAM
  // test keeps its chip's VCC between operations) never has VCC without it.
  const uint64_t ground = GndPinBits(gndSel_);
  ForEachPin(supplyPins_ & ~ground, [&](uint8_t p) { ReleasePin(p); });
  SelectGndPin(0);
  ForEachPin(supplyPins_ & ground, [&](uint8_t p) { ReleasePin(p); });
  supplyPins_ = 0;
}

void ReleaseSocket() {
  if (!Ep3) return;
  Ep3->ResetPins();
  for (int pin = 1; pin <= Ep3->SocketPins(); ++pin) {
    Ep3->SetPinAttr(pin, false);
    Ep3->ReleasePin(pin);
  }
}

void TEp3::ResetSocket() {
  for (int i = 0; i < 256; ++i) {
    uint8_t r = 0;
    for (int b = 0; b < 8; ++b) {
      if (i & (1 << b)) r |= static_cast<uint8_t>(1 << (7 - b));
    }
    BitReverse[i] = r;
  }
  SelectVccPin(0);
  SelectClockPin(0);
  SelectGndPin(0);
  SetVpp(0);
  SetIoMode(0x0F);
  NoteSocketSupply(SocketSupply::Vpp, 0);
  NoteSocketSupply(SocketSupply::Hv, 0);
}

void TEp3::SetIoMode(int v) { PutCommand4(CmdSystem, SysSetIoMode, static_cast<uint8_t>(v), 0x00); }

void TEp3::SetPinAttr(int pin, bool on) { SendSysCommand(on ? SysPinAttrOn : SysPinAttrOff, pin); }

void TEp3::SetPullUps(bool on) {
  pullUps_ = on;
  if (SensesThroughRegister(Model)) {
    WriteFpgaRegister(RegPinSenseMode, on ? 0 : 4);
    FlushCommands();
  } else {
    SendSysCommand(SysSetPullUps, on ? 1 : 0);
  }
}

void TEp3::SetTestEnable(bool on) {
  WriteFpgaRegister(RegTestEnable, on ? 0xFF : 0x00);
  FlushCommands();
}

void TEp3::WritePort(int n, int v) {
  PutCommand2(static_cast<uint8_t>(CmdWritePort + n), static_cast<uint8_t>(v));
}

int TEp3::ReadPort(int n) {
  PutCommand1(static_cast<uint8_t>(n));
  return ReadReply64(ReplyBuffer);
}

void TEp3::ShiftOut(int v, int bits) {
  PutCommand3(CmdShiftOut, static_cast<uint8_t>(v), static_cast<uint8_t>(bits));
}

void TEp3::ShiftIn(int bits) { PutCommand2(CmdShiftIn, static_cast<uint8_t>(bits)); }

void TEp3::StrobeBytes(int a, int b) {
  WritePort(2, a);
  PutCommand1(CmdWriteStrobe);
  WritePort(2, b);
  PutCommand1(CmdWriteStrobe);
}

void SetPinLevel(bool high, int pin) {
  if (!Ep3) return;
  high ? Ep3->PinHigh(static_cast<uint8_t>(pin)) : Ep3->PinLow(static_cast<uint8_t>(pin));
}

void RaiseAndSelectVpp(int pin) {
  if (!Ep3) return;
  Ep3->PinHigh(static_cast<uint8_t>(pin));
  Ep3->SelectVppPin(pin);
}

void ControlLineHigh(int line) { WriteFpgaRegister(RegControlLine, line | 0x80); }
void ControlLineLow(int line) { WriteFpgaRegister(RegControlLine, line); }
void AuxLineHigh(int line) { WriteFpgaRegister(RegAuxLine, line | 0x80); }
void AuxLineLow(int line) { WriteFpgaRegister(RegAuxLine, line); }

}  // namespace kiv
