// The mode pins of the Atmel 8051 parts with five mode lines (AT89S51/S52,
// the WD parts): P2.6 (27), P2.7 (28), P3.3 (13), P3.6 (16), P3.7 (17),
// and their short-pulse byte write.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "devices/mcu-8051/Frame8051.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"

namespace kiv::atmel5 {

inline void BaseLevels() { Mcu8051Form::Pins({{9, H}, {29, L}, {30, H}, {31, H}}); }
inline void ReadCodeMode() { Mcu8051Form::Pins({{27, L}, {28, L}, {13, L}, {16, H}, {17, H}}); }
inline void ProgramCodeMode() { Mcu8051Form::Pins({{27, L}, {28, H}, {13, H}, {16, H}, {17, H}}); }
inline void SignatureMode() { Mcu8051Form::Pins({{27, L}, {28, L}, {13, L}, {16, L}, {17, L}}); }
inline void ReadLockMode() { Mcu8051Form::Pins({{27, H}, {28, H}, {13, L}, {16, H}, {17, L}}); }
inline void EraseMode() { Mcu8051Form::Pins({{27, H}, {28, L}, {13, H}, {16, L}, {17, L}}); }

// Before a read, blank or verify scan: P0 as input, the base levels, the
// read-code mode, then `extra` pin levels, address 0 (flushed).
inline void CodeScanSetup(Mcu8051Form &form, std::initializer_list<std::pair<int, bool>> extra = {}) {
  Ep3->SetIoMode(0x07);
  BaseLevels();
  ReadCodeMode();
  Mcu8051Form::Pins(extra);
  form.SetAddress(0);
  FlushCommands();
}

// The Read Lock Bits mode on a powered chip: the lock bits LB1..LB3 as
// P0.2..P0.4 give them (a programmed bit reads 1), VCC off after.
inline int ReadLockBits(Mcu8051Form &form) {
  Ep3->SetIoMode(0x07);
  form.SetAddress(0);
  ReadLockMode();
  ReadReply256(ReplyBuffer);
  Ep3->SelectVccPin(0);
  return ReplyBuffer[0] & 0x1C;
}

// The lock bits the lock modes of the "加密方式" group program: mode 0 LB1,
// mode 1 LB1 and LB2, mode 2 all three (as P0.2..P0.4 read them).
constexpr int LockBitsOfMode(int mode) { return ((1 << (mode + 1)) - 1) << 2; }

// The chip's byte-write cycle: five 10 us waits.
constexpr int kWriteCycleWaits = 5;

// One byte: data on P0, P2.7 high, a 1 us PROG pulse in one packet, the
// 50 us byte cycle plus `extraWaits` 10 us waits, P2.7 low.
inline void ProgramByte(uint8_t b, int extraWaits) {
  PutCommand2(CmdDataOut, b);
  Ep3->PinHigh(28);
  Mcu8051Form::ProgPulse(CmdWaitTiny);
  for (int i = 0; i < kWriteCycleWaits + extraWaits; ++i) PutCommand1(CmdWaitShort);
  Ep3->PinLow(28);
}

}  // namespace kiv::atmel5
