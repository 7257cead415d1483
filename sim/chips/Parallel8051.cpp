#include "sim/chips/Parallel8051.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "sim/Units.h"

namespace sim {

const int Parallel8051::kP0Pins[8] = {39, 38, 37, 36, 35, 34, 33, 32};
const int Parallel8051::kP1Pins[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const Mcu8051Mode Parallel8051::kReadCodeKey{Mcu8051Op::ReadCode, {}};
const Mcu8051Mode Parallel8051::kReadSignatureKey{Mcu8051Op::ReadSignature, {}};

namespace {

// DIP40 pins of the mode lines.
constexpr uint8_t P26 = 27, P27 = 28, P33 = 13, P36 = 16, P37 = 17;
constexpr bool H = true, L = false;

// The Flash Programming Modes table of the AT89C51/LV51/C52/LV52/C55 and the
// OTP AT87F51/52 (ALE/PROG pulsed, RST high, PSEN low in every mode).
std::vector<Mcu8051Mode> AtmelC5xModes() {
  return {
      {Mcu8051Op::ReadCode, {{P26, L}, {P27, L}, {P36, H}, {P37, H}}},
      {Mcu8051Op::WriteCode, {{P26, L}, {P36, H}, {P37, H}}, P27},
      {Mcu8051Op::ReadSignature, {{P26, L}, {P27, L}, {P36, L}, {P37, L}}},
      {Mcu8051Op::ChipErase, {{P26, H}, {P27, L}, {P36, L}, {P37, L}}},
      {Mcu8051Op::Lock1, {{P26, H}, {P27, H}, {P36, H}, {P37, H}}},
      {Mcu8051Op::Lock2, {{P26, H}, {P27, H}, {P36, L}, {P37, L}}},
      {Mcu8051Op::Lock3, {{P26, H}, {P27, L}, {P36, H}, {P37, L}}},
  };
}

// The Flash Programming Modes table of the AT89S51/S52 in parallel mode (RST
// high, PSEN low; ALE/PROG pulsed 0.2 to 1 us for every programming mode).
std::vector<Mcu8051Mode> AtmelS5xModes() {
  return {
      {Mcu8051Op::ReadCode, {{P26, L}, {P27, L}, {P33, L}, {P36, H}, {P37, H}}},
      {Mcu8051Op::WriteCode, {{P26, L}, {P27, H}, {P33, H}, {P36, H}, {P37, H}}},
      {Mcu8051Op::ReadSignature, {{P26, L}, {P27, L}, {P33, L}, {P36, L}, {P37, L}}},
      {Mcu8051Op::ReadLock, {{P26, H}, {P27, H}, {P33, L}, {P36, H}, {P37, L}}},
      {Mcu8051Op::ChipErase, {{P26, H}, {P27, L}, {P33, H}, {P36, L}, {P37, L}}},
      {Mcu8051Op::Lock1, {{P26, H}, {P27, H}, {P33, H}, {P36, H}, {P37, H}}},
      {Mcu8051Op::Lock2, {{P26, H}, {P27, H}, {P33, H}, {P36, L}, {P37, L}}},
      {Mcu8051Op::Lock3, {{P26, H}, {P27, L}, {P33, H}, {P36, H}, {P37, L}}},
  };
}

// The Flash Programming Modes table of the AT89S8252/LS8252 and the
// AT89S53/LS53 (RST high, PSEN low; P3.3 is not decoded): read code L L H H,
// write code L H H H (P2.7 high over the whole PROG pulse), read signature
// L L L L, chip erase H L L L (PROG 10 ms), write lock bits H L H L with the
// bits on P0.7, P0.6, P0.5 (a 0 programs the bit).
std::vector<Mcu8051Mode> Atmel8252Modes() {
  return {
      {Mcu8051Op::ReadCode, {{P26, L}, {P27, L}, {P36, H}, {P37, H}}},
      {Mcu8051Op::WriteCode, {{P26, L}, {P27, H}, {P36, H}, {P37, H}}},
      {Mcu8051Op::ReadSignature, {{P26, L}, {P27, L}, {P36, L}, {P37, L}}},
      {Mcu8051Op::ChipErase, {{P26, H}, {P27, L}, {P36, L}, {P37, L}}},
      {Mcu8051Op::LockByte, {{P26, H}, {P27, L}, {P36, H}, {P37, L}}},
  };
}

// The AT89S8253 in parallel mode: five mode pins P3.3, P3.4, P3.5, P3.6,
// P3.7 (A8..A15 on P2.0..P2.7).
constexpr uint8_t P34 = 14, P35 = 15;
std::vector<Mcu8051Mode> Atmel8253Modes() {
  const auto m = [](bool p33, bool p34, bool p35, bool p36, bool p37) {
    return std::vector<PinLevel>{{P33, p33}, {P34, p34}, {P35, p35}, {P36, p36}, {P37, p37}};
  };
  return {
      {Mcu8051Op::ReadCode, m(L, L, H, H, H)},      {Mcu8051Op::ReadData, m(L, L, L, H, H)},
      {Mcu8051Op::WriteCode, m(L, H, H, H, H)},     {Mcu8051Op::WriteData, m(L, H, L, H, H)},
      {Mcu8051Op::ReadSignature, m(L, L, H, L, L)}, {Mcu8051Op::ChipErase, m(H, L, H, L, L)},
      {Mcu8051Op::LockLowBits, m(H, L, H, H, L)},   {Mcu8051Op::WriteFuses, m(L, H, H, L, H)},
      {Mcu8051Op::ReadFuses, m(H, H, H, L, H)},
  };
}

// The AT89C51RD2 / T89C51RC2 / T89C51RD2 mode sets on P2.6 (27), P2.7 (28),
// P3.3 (13), P3.6 (16), P3.7 (17).  Atmel gives the parallel programming
// algorithm of these parts in no document at hand: the sets are the ones of
// the programming sequences this program drives (said so in the header).
std::vector<Mcu8051Mode> Rd2Modes() {
  const auto m = [](bool p27, bool p28, bool p13, bool p16, bool p17) {
    return std::vector<PinLevel>{{P26, p27}, {P27, p28}, {P33, p13}, {P36, p16}, {P37, p17}};
  };
  return {
      {Mcu8051Op::ReadCode, m(L, L, H, H, H)},      {Mcu8051Op::ReadSignature, m(L, L, H, L, L)},
      {Mcu8051Op::ReadXaf, m(L, L, L, L, L)},       {Mcu8051Op::ReadHsb, m(L, L, H, L, H)},
      {Mcu8051Op::Unlock, m(H, L, L, H, L)},        {Mcu8051Op::EntryCode, m(H, H, H, L, L)},
      {Mcu8051Op::PageLoad, m(L, H, L, L, H)},      {Mcu8051Op::PageProgram, m(L, H, L, H, H)},
      {Mcu8051Op::ChipErase, m(H, L, L, L, L)},     {Mcu8051Op::HsbWrite, m(H, H, L, L, L)},
      {Mcu8051Op::HsbOrXafLoad, m(H, H, H, L, H)},  {Mcu8051Op::XafProgram, m(H, H, L, L, H)},
  };
}

// The Philips P89C51 flash parts (Uxx, RA+ to RD+, RA2 to RD2) in their 12 V
// parallel mode.  Philips publishes no parallel programming specification
// for them: the table is the one of the 12 V P89C51 programming sequences
// this program drives (see the header), decoded on P2.6 (27), P3.7 (17),
// P3.1 (11), P3.0 (10) with P2.7 (28) and P3.3 (13).
constexpr uint8_t P30 = 10, P31 = 11;
std::vector<Mcu8051Mode> PhilipsModes() {
  const auto m = [](bool p26, bool p37, bool p31, bool p30, bool p27) {
    return std::vector<PinLevel>{{P26, p26}, {P37, p37}, {P31, p31}, {P30, p30}, {P27, p27}, {P33, L}};
  };
  return {
      {Mcu8051Op::ReadCode, m(L, L, L, L, L)},
      {Mcu8051Op::ReadSignature, m(H, H, H, H, L)},
      {Mcu8051Op::ReadConfig, m(H, L, H, H, L)},
      {Mcu8051Op::WriteCode, m(L, L, H, H, H)},
      {Mcu8051Op::ChipErase, m(L, L, L, H, H)},
      {Mcu8051Op::LockAt, m(L, H, H, L, H)},
      {Mcu8051Op::EraseConfig, m(H, L, L, L, H)},
      {Mcu8051Op::WriteConfig, m(H, L, H, L, H)},
      {Mcu8051Op::Init, m(H, H, H, L, H)},
      {Mcu8051Op::WriteClock, m(H, H, L, H, H)},
  };
}

// The Philips parts without status byte and boot vector (P89C5xBP, and the
// X2 parts with their clock bit by a pulse in the mode H L H L H).
std::vector<Mcu8051Mode> PhilipsPlainModes(bool clockBit) {
  std::vector<Mcu8051Mode> modes;
  for (Mcu8051Mode &m : PhilipsModes()) {
    if (m.op == Mcu8051Op::WriteConfig && clockBit) m.op = Mcu8051Op::ClockBit;
    if (m.op == Mcu8051Op::WriteConfig || m.op == Mcu8051Op::EraseConfig || m.op == Mcu8051Op::Init ||
        m.op == Mcu8051Op::WriteClock || m.op == Mcu8051Op::ReadConfig)
      continue;
    modes.push_back(m);
  }
  return modes;
}

// The P89C51RX2XX sequences' table (see the header): P2.6, P3.7, P3.1, P3.0
// with P2.7 high and P3.3 low for a PROG pulse, both low to read.
std::vector<Mcu8051Mode> PhilipsXxModes() {
  const auto m = [](bool p26, bool p37, bool p31, bool p30, bool pulse) {
    return std::vector<PinLevel>{{P26, p26}, {P37, p37}, {P31, p31}, {P30, p30}, {P27, pulse}, {P33, L}};
  };
  return {
      {Mcu8051Op::ReadCode, m(L, L, L, L, L)},    {Mcu8051Op::ReadConfig, m(H, H, H, H, L)},
      {Mcu8051Op::WriteCode, m(L, L, L, H, H)},   {Mcu8051Op::ChipErase, m(L, H, H, H, H)},
      {Mcu8051Op::EraseConfig, m(H, L, L, H, H)}, {Mcu8051Op::ConfigAt, m(L, L, H, L, H)},
  };
}

// The P89V51 sequences' table (see the header): P2.6, P2.7, P3.6, P3.7.
std::vector<Mcu8051Mode> PhilipsV51Modes() {
  const auto m = [](bool p26, bool p27) {
    return std::vector<PinLevel>{{P26, p26}, {P27, p27}, {P36, H}, {P37, H}};
  };
  return {{Mcu8051Op::ReadCode, m(L, L)}, {Mcu8051Op::WriteCode, m(L, H)}};
}

// The Philips 87C5x EPROM parts (see the header): P2.6, P2.7, P3.6, P3.7;
// the X2 parts add the 6-clock bit's modes.
std::vector<Mcu8051Mode> Eprom87Modes(bool x2) {
  const auto m = [](bool p26, bool p27, bool p36, bool p37) {
    return std::vector<PinLevel>{{P26, p26}, {P27, p27}, {P36, p36}, {P37, p37}};
  };
  std::vector<Mcu8051Mode> modes = {
      {Mcu8051Op::ReadCode, m(L, L, H, H)}, {Mcu8051Op::ReadSignature, m(L, L, L, L)},
      {Mcu8051Op::WriteCode, m(L, H, H, H)}, {Mcu8051Op::Lock1, m(H, H, H, H)},
      {Mcu8051Op::Lock2, m(H, H, L, L)},     {Mcu8051Op::Lock3, m(H, L, H, L)},
  };
  if (x2) {
    modes.push_back({Mcu8051Op::ReadClock, m(L, L, H, L)});
    modes.push_back({Mcu8051Op::SixClock, m(L, L, L, H)});
  }
  return modes;
}

// The Winbond W78E5xB / W77E5x parts (see the header): P3.0 (A9CTRL, 10),
// P3.1 (A13CTRL, 11), P3.2 (A14CTRL, 12), P3.3 (OECTRL, 13), OE on P3.7
// (17); CE on P3.6 (16) strobes a write or erase with OE high, and reads
// with OE low.
std::vector<Mcu8051Mode> WinbondModes() {
  const auto m = [](bool a9, bool oe, std::vector<PinLevel> more) {
    std::vector<PinLevel> v{{P30, a9}, {P31, L}, {12, L}, {P33, L}, {P37, oe}};
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  return {
      {Mcu8051Op::ReadCode, m(L, L, {{P36, L}})},
      {Mcu8051Op::ReadSignature, m(H, L, {{P36, L}})},
      {Mcu8051Op::WriteCode, m(L, H, {})},
      {Mcu8051Op::ChipErase, m(H, H, {})},
  };
}

// The Winbond parts with a boot area (W78E516B kind): the mode on P3.3,
// P3.2, P3.1, P3.0 (13, 12, 11, 10), CE on P3.4 (14), OE on P3.5 (15),
// LDROM on P3.6 (16).
std::vector<Mcu8051Mode> WinbondLdromModes() {
  const auto m = [](bool p13, bool p12, bool p11, bool p10, std::vector<PinLevel> more) {
    std::vector<PinLevel> v{{P33, p13}, {12, p12}, {P31, p11}, {P30, p10}};
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  const std::vector<PinLevel> read{{P34, L}, {P35, L}}, pulse{{P35, H}};
  return {
      {Mcu8051Op::ReadCode, m(L, L, L, L, read)},    {Mcu8051Op::ReadMakerId, m(H, L, H, H, read)},
      {Mcu8051Op::ReadPartId, m(H, H, L, L, read)},  {Mcu8051Op::WriteCode, m(L, L, L, H, pulse)},
      {Mcu8051Op::ChipErase, m(L, H, H, L, pulse)},
  };
}

// The SST89 external-host commands on P3.7, P3.6, P2.7, P2.6 (17, 16, 28,
// 27); PROG (ALE, 30) pulses the programming ones.
std::vector<Mcu8051Mode> SstModes() {
  const auto m = [](bool p37, bool p36, bool p27, bool p26) {
    return std::vector<PinLevel>{{P37, p37}, {P36, p36}, {P27, p27}, {P26, p26}};
  };
  return {
      {Mcu8051Op::ReadSignature, m(L, L, L, L)}, {Mcu8051Op::ReadCode, m(H, H, L, L)},
      {Mcu8051Op::WriteCode, m(H, H, H, L)},     {Mcu8051Op::ChipErase, m(L, L, L, H)},
      {Mcu8051Op::SstCommand, m(H, L, L, H)},    {Mcu8051Op::SstClock, m(H, L, L, L)},
      {Mcu8051Op::Lock1, m(H, H, H, H)},         {Mcu8051Op::Lock2, m(L, L, H, H)},
      {Mcu8051Op::Lock3, m(L, H, L, H)},
  };
}

// The 87C591 (see the header): P2.6, P2.7, P3.6, P3.7 with RST low; the
// security bits also want P3.1 and P3.3 high, their read-back P3.1 high and
// P3.3 low (P2.7 free).
constexpr uint8_t P31b = 11;
std::vector<Mcu8051Mode> Otp591Modes() {
  const auto m = [](bool p26, bool p27, bool p36, bool p37) {
    return std::vector<PinLevel>{{P26, p26}, {P27, p27}, {P36, p36}, {P37, p37}};
  };
  const auto lock = [](bool p26, bool p27, bool p36, bool p37) {
    return std::vector<PinLevel>{{P26, p26}, {P27, p27}, {P36, p36}, {P37, p37}, {P31b, H}, {P33, H}};
  };
  return {
      {Mcu8051Op::ReadCode, m(L, L, H, H)},
      {Mcu8051Op::ReadSignature, m(L, L, L, L)},
      {Mcu8051Op::ReadSecurity, {{P26, L}, {P36, L}, {P37, H}, {P31b, H}, {P33, L}}},
      {Mcu8051Op::WriteCode, m(L, H, H, H)},
      {Mcu8051Op::Lock1, lock(H, H, H, H)},
      {Mcu8051Op::Lock2, lock(H, H, L, L)},
      {Mcu8051Op::Lock3, lock(H, L, H, L)},
  };
}

// The V87C54/V87C58 (see the header): P2.6, P2.7, P3.6, P3.7, P3.1, P3.3.
std::vector<Mcu8051Mode> V87Modes() {
  return {
      {Mcu8051Op::ReadCode, {{P26, L}, {P27, L}, {P36, H}, {P37, H}, {P33, L}}},
      {Mcu8051Op::ReadSignature, {{P26, L}, {P27, L}, {P36, L}, {P37, L}, {P33, L}}},
      {Mcu8051Op::WriteCode, {{P26, L}, {P27, H}, {P36, H}, {P37, H}, {P31b, H}, {P33, L}}},
      {Mcu8051Op::Lock1, {{P26, H}, {P27, H}, {P36, H}, {P37, H}, {P31b, H}, {P33, H}}},
  };
}

// The Dallas DS89C4x0 and DS87C520 (see the header): P2.6, P2.7, P3.6, P3.7
// and P3.3 where the table gives it; the erase modes only on the flash parts.
std::vector<Mcu8051Mode> DallasModes(bool flash) {
  const auto m = [](bool p26, bool p27, bool p36, bool p37, std::vector<PinLevel> more = {}) {
    std::vector<PinLevel> v{{P26, p26}, {P27, p27}, {P36, p36}, {P37, p37}};
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  const std::vector<PinLevel> p33h{{P33, H}};
  std::vector<Mcu8051Mode> modes = {
      {Mcu8051Op::ReadSignature, m(L, L, L, L)},      {Mcu8051Op::ReadCode, m(L, L, H, H, {{P33, L}})},
      {Mcu8051Op::WriteCode, m(L, H, H, H, p33h)},    {Mcu8051Op::WriteOption, m(L, H, L, L, p33h)},
      {Mcu8051Op::Lock1, m(H, H, H, H, p33h)},        {Mcu8051Op::Lock2, m(H, H, L, L, p33h)},
      {Mcu8051Op::Lock3, m(H, L, H, L, p33h)},
  };
  if (flash) {
    modes.push_back({Mcu8051Op::ChipErase, m(H, L, L, L)});
    modes.push_back({Mcu8051Op::EraseConfig, m(H, L, L, H)});
  }
  return modes;
}

// P2.0.. on DIP40 pins 21..; the AT89C55 adds A14 on P3.0 (pin 10).
const std::vector<uint8_t> kA8to11 = {21, 22, 23, 24};
const std::vector<uint8_t> kA8to12 = {21, 22, 23, 24, 25};
const std::vector<uint8_t> kA8to13 = {21, 22, 23, 24, 25, 26};
const std::vector<uint8_t> kA8to14C55 = {21, 22, 23, 24, 25, 26, 10};
// The WD parts take A14 on P3.4 (pin 14).
const std::vector<uint8_t> kA8to14Wd = {21, 22, 23, 24, 25, 26, 14};
// The Philips parts: A14 on P3.4 (14), A15 on P3.5 (15).
const std::vector<uint8_t> kA8to15Phi = {21, 22, 23, 24, 25, 26, 14, 15};

Mcu8051Type AtmelC5x(const char *name, uint32_t size, uint8_t device, std::vector<uint8_t> pins, bool otp) {
  // Programming characteristics: VCC 5.0 V +-10 %, VPP 12.0 V +-0.5 V,
  // PROG width 1 to 110 us, chip erase PROG 10 ms, byte write cycle 2.0 ms.
  // Address or ENABLE to data valid: 48 clock periods (4 us at 12 MHz).
  Mcu8051Type t{name, size, {0x1E, device, 0xFF}, std::move(pins), otp, 4500, 5500, 11500, 12500,
                1 * kUs, 10 * kMs, 2 * kMs, 4 * kUs, AtmelC5xModes()};
  t.datasheetMaxWriteNs = 110 * kUs;
  return t;
}

Mcu8051Type AtmelS5x(const char *name, uint32_t size, uint8_t device, std::vector<uint8_t> pins,
                     uint8_t third = 0x06) {
  // Parallel-mode characteristics: VCC 5.0 V +-10 %, VPP 12.0 V +-0.5 V,
  // PROG width 0.2 to 1 us (write, erase and lock bits), byte write cycle
  // 50 us, address to data valid 48 clock periods.
  Mcu8051Type t{name, size, {0x1E, device, third}, std::move(pins), false, 4500, 5500, 11500, 12500,
                200, 200, 50 * kUs, 4 * kUs, AtmelS5xModes()};
  t.signatureAt = {0x000, 0x100, 0x200};
  t.maxProgNs = 1 * kUs;
  return t;
}

Mcu8051Type Atmel8252(const char *name, uint32_t size, uint8_t device, std::vector<uint8_t> pins) {
  // Parallel-mode characteristics: VCC 5.0 V +-10 %, VPP 12.0 V +-0.5 V,
  // PROG width 1 to 110 us for a byte, chip erase PROG 10 ms, byte write
  // cycle 2.0 ms; data valid 48 clock periods after address and mode.
  return {name, size, {0x1E, device, 0xFF}, std::move(pins), false, 4500, 5500, 11500, 12500,
          1 * kUs, 10 * kMs, 2 * kMs, 4 * kUs, Atmel8252Modes()};
}

Mcu8051Type Atmel8253() {
  // 12 KB code in 64-byte pages, 2 KB data EEPROM in 32-byte pages, user
  // fuses, three lock bits; 12 V on EA/VPP, VCC 5 V +-10 %.  The PROG strobe
  // of a load is as short as the programmer's pin commands (the simulator
  // gives commands no time of their own, so no lower bound is checked); a
  // page's write cycle starts 150 us after its last load and lasts 4 ms, a
  // chip erase 4 ms after its strobe.
  Mcu8051Type t{"AT89S8253", 0x3000, {0x1E, 0x73, 0xFF}, {21, 22, 23, 24, 25, 26, 27, 28}, false, 4500, 5500,
                11500, 12500, 0, 0, 4 * kMs, 4 * kUs, Atmel8253Modes()};
  t.codePage = 64;
  t.dataPage = 32;
  t.pageLoadNs = 150 * kUs;
  t.eraseCycleNs = 4 * kMs;
  t.dataEepromSize = 0x800;
  t.hasFuses = true;
  return t;
}

Mcu8051Type Rd2Kind(const char *name, uint32_t size, std::vector<uint8_t> pins, std::array<uint8_t, 4> sig,
                     uint8_t entry) {
  // VCC 5 V +-10 %; EA/VPP at logic level (no programming voltage); 128-byte
  // pages; the long pulses (page program, erase, HSB, XAF) at least 10 ms.
  Mcu8051Type t{name, size, {sig[0], sig[1], sig[2]}, std::move(pins), false, 4500, 5500, 0, 0,
                0, 10 * kMs, 0, 4 * kUs, Rd2Modes()};
  t.rd2Kind = true;
  t.entryCode = entry;
  t.rd2Signature = sig;
  t.configBytes = 2;  // BSB, SBV (see Rd2XafCell)
  return t;
}

Mcu8051Type Philips(const char *name, uint32_t size, uint8_t device) {
  // VCC 5 V +-10 % (the datasheets' operating range); EA/VPP 11.5 to 12.5 V
  // (the 12 V sequences) or 4.5 to 5.5 V (the 4.5 V sequences): no maker's
  // table settles either (see the header); a code byte is written by a PROG
  // pulse of at least 2 us, the chip erase and the clearing of status byte
  // and boot vector by a long pulse of at least 500 ms (no published figure:
  // the P89C51 form's byte pulse of two CmdWaitTiny and its long pulse of
  // five CmdWait100ms, the PHI89C51 sequence for these parts); data valid 48 clock
  // periods after address and mode, as on every 80C51-family part in this
  // mode.
  Mcu8051Type t{name, size, {0x15, 0xC2, device}, kA8to15Phi, false, 4500, 5500, 11500, 12500,
                2 * kUs, 500 * kMs, 0, 4 * kUs, PhilipsModes()};
  t.lowVppMinMv = 4500;
  t.lowVppMaxMv = 5500;
  t.signatureAt = {0, 1, 2};
  t.configBytes = 2;
  t.clockByte = true;
  return t;
}

// P89C5xBP (clockBit false) and P89C5xX2: no status byte or boot vector,
// the signature at 005H, 006H, 004H.
Mcu8051Type PhilipsPlain(const char *name, uint32_t size, uint8_t device, bool clockBit) {
  Mcu8051Type t = Philips(name, size, device);
  t.signatureAt = {5, 6, 4};
  t.configBytes = 0;
  t.clockByte = clockBit;
  t.modes = PhilipsPlainModes(clockBit);
  // Driven only by a 4.5 V sequence: EA/VPP 4.5 to 5.5 V alone.
  t.vppMinMv = 4500;
  t.vppMaxMv = 5500;
  t.lowVppMinMv = t.lowVppMaxMv = 0;
  return t;
}

Mcu8051Type PhilipsXx(const char *name, uint32_t size, uint8_t device) {
  Mcu8051Type t = Philips(name, size, device);
  t.signatureAt = {0x5000, 0x6000, 0x4000};
  t.configAt = {0x0000, 0x1000, 0x2000, 0x3000, 0x4000, 0x5000};
  t.modes = PhilipsXxModes();
  // Driven only by a 4.5 V sequence: EA/VPP 4.5 to 5.5 V alone.
  t.vppMinMv = 4500;
  t.vppMaxMv = 5500;
  t.lowVppMinMv = t.lowVppMaxMv = 0;
  return t;
}

Mcu8051Type PhilipsV51(const char *name, uint32_t size) {
  Mcu8051Type t = Philips(name, size, 0xFF);
  t.configBytes = 0;
  t.clockByte = false;
  t.needsClock = false;
  t.modes = PhilipsV51Modes();
  // Driven only by a 4.5 V sequence: EA/VPP 4.5 to 5.5 V alone.
  t.vppMinMv = 4500;
  t.vppMaxMv = 5500;
  t.lowVppMinMv = t.lowVppMaxMv = 0;
  return t;
}

// 87C5x EPROM: OTP, 12.75 V +-0.25 V, PROG 90 to 110 us, 5 or 25 pulses.
// Only the X2 parts have the 6-clock bit: the 87C51 to 87C51RD+ documents
// give none, and a row of theirs that showed one held a cell the part lacks.
Mcu8051Type Eprom87(const char *name, uint32_t size, uint8_t part1, uint8_t part2, int pulses, bool x2 = false) {
  Mcu8051Type t{name, size, {0x15, part1, part2}, kA8to15Phi, true, 4500, 5500, 12500, 13000,
                90 * kUs, 0, 0, 4 * kUs, Eprom87Modes(x2)};
  t.signatureAt = {0x30, 0x31, 0x60};
  t.maxProgNs = 110 * kUs;
  t.pulsesPerByte = pulses;
  t.clockByte = x2;
  return t;
}

// Winbond W78E58B / W77E58 (12.5 V program, 14.5 V erase on EA/VPP).
Mcu8051Type Winbond(const char *name, uint32_t size, uint8_t part, std::vector<uint32_t> security) {
  Mcu8051Type t{name, size, {0xDA, part, 0xFF}, {21, 22, 23, 24, 25, 26, 27, 28}, false, 4500, 5500, 12000,
                13000, 30 * kUs, 100 * kMs, 0, 0, WinbondModes()};
  t.signatureAt = {0, 1, 2};
  t.needsClock = false;
  t.progPin = P36;
  t.readsWithProgLow = true;
  t.entryLevels = {{9, H}, {29, H}, {30, L}};
  t.eraseVppMinMv = 14000;
  t.eraseVppMaxMv = 15000;
  t.securityAt = std::move(security);
  return t;
}

// Winbond W78E516B / W77E532: APROM, a 4 KB LDROM, the configuration byte;
// 5 V to write, EA not decoded.
Mcu8051Type WinbondLdrom(const char *name, uint32_t size, uint8_t part, std::vector<uint8_t> pins) {
  Mcu8051Type t{name, size, {0xDA, part, 0xFF}, std::move(pins), false, 4500, 5500, 0, 0,
                100 * kUs, 20 * kMs, 0, 0, WinbondLdromModes()};
  t.needsClock = false;
  t.progPin = P34;
  t.readsWithProgLow = true;
  t.eraseWhileLow = true;
  t.entryLevels = {{9, L}, {29, L}, {30, L}};
  t.securityAt = {0xFFFF};
  t.ldromSize = 0x1000;
  t.ldromPin = P36;
  return t;
}

// SST89 FlashFlex51 in external-host mode: block 0 and block 1, EA at logic
// high (no programming voltage), the clock on XTAL1.
Mcu8051Type Sst89(const char *name, uint32_t block0, uint32_t block1) {
  Mcu8051Type t{name, block0 + block1, {0xBF, 0xFF, 0xFF}, kA8to15Phi, false, 4500, 5500, 0, 0,
                0, 0, 0, 0, SstModes()};
  t.entryLevels = {{9, H}, {29, L}, {31, H}};
  t.sstKind = true;
  t.block1Size = block1;
  return t;
}

// The 87C591 OTP (16 KB): 12.5 to 13.0 V on EA/VPP, five pulses a byte of
// 90 to 110 us, RST low (see the header).
Mcu8051Type Otp591() {
  Mcu8051Type t{"87C591", 0x4000, {0x15, 0xBB, 0xC1}, kA8to13, true, 4500, 5500, 12500, 13000,
                90 * kUs, 0, 0, 4 * kUs, Otp591Modes()};
  t.signatureAt = {0x30, 0x31, 0x60};
  t.maxProgNs = 110 * kUs;
  t.pulsesPerByte = 5;
  t.rstHigh = false;
  return t;
}

// V87C54 / V87C58 OTP: 12.5 to 13.0 V on EA/VPP, five pulses a byte or bit
// (see the header); no signature is published (FFH).
Mcu8051Type V87(const char *name, uint32_t size) {
  Mcu8051Type t{name, size, {0xFF, 0xFF, 0xFF}, kA8to15Phi, true, 4500, 5500, 12500, 13000,
                0, 0, 0, 4 * kUs, V87Modes()};
  t.signatureAt = {0x30, 0x31, 0x60};
  t.pulsesPerByte = 5;
  return t;
}

// DS89C4x0: flash programmed at 5 V (EA a logic high), A14/A15 on P3.4/P3.5.
Mcu8051Type Ds89(const char *name, uint32_t size, uint8_t part) {
  Mcu8051Type t{name, size, {0xDA, part, 0x01}, kA8to15Phi, false, 4500, 5500, 0, 0,
                1 * kUs, 10 * kMs, 0, 4 * kUs, DallasModes(true)};
  t.signatureAt = {0x30, 0x31, 0x60};
  t.entryLevels = {{9, H}, {29, L}, {31, H}};
  t.optionAt = 0xFC;
  return t;
}

// DS87C520: 16 KB EPROM at 12.5 to 13.0 V, 5 pulses a byte, 25 for lock
// bits and option.
Mcu8051Type Ds87c520() {
  Mcu8051Type t{"DS87C520", 0x4000, {0xFF, 0xFF, 0xFF}, kA8to15Phi, true, 4500, 5500, 12500, 13000,
                1 * kUs, 0, 0, 4 * kUs, DallasModes(false)};
  t.signatureAt = {0x30, 0x31, 0x60};
  t.maxProgNs = 110 * kUs;
  t.pulsesPerByte = 5;
  t.pulsesPerConfig = 25;
  t.optionAt = 0xFC;
  return t;
}

// IS89C51/52 (3.3 V: LV): command-byte modes at 5 V on EA/VPP (see the header).
Mcu8051Type Is89(const char *name, uint32_t size, uint8_t part, std::vector<uint8_t> pins, int vccMin, int vccMax) {
  Mcu8051Type t{name, size, {0xD5, part, 0xFF}, std::move(pins), false, vccMin, vccMax, 4500, 5500,
                20 * kUs, 100 * kMs, 0, 4 * kUs, {}};
  t.commandLatch = true;
  return t;
}

// ---- The SyncMOS and Macronix parts (level-held modes) ---------------------
//
// From the form's sequence: no public document.  No parallel programming
// specification of these parts is published (the
// makers' product datasheets at hand, SyncMOS "SM59R16A5/SM59R09A5/
// SM59R05A5 8-Bit Micro-controller 64KB/36KB/20KB with ISP Flash" for the
// ISP area, give sizes, the 4.5 to 5.5 V supply and that the ISP service
// program space is locked from the flash erase).  The mode tables below are
// therefore those of the parallel programming sequences this program
// drives for them, read as a chip would see the pins; see the header.

// Pin levels written "10H 29L ..." (DIP40 pins).
std::vector<PinLevel> Lv(const char *text) {
  std::vector<PinLevel> v;
  int pin = 0;
  for (const char *c = text; *c; ++c) {
    if (*c >= '0' && *c <= '9') {
      pin = pin * 10 + (*c - '0');
    } else if (*c == 'H' || *c == 'L') {
      v.push_back({uint8_t(pin), *c == 'H'});
      pin = 0;
    }
  }
  return v;
}

// P0 (DIP40 39..32) all low or all high: the data byte 00H or FFH as a mode line.
std::vector<PinLevel> WithP0(std::vector<PinLevel> v, bool high) {
  for (int pin = 32; pin <= 39; ++pin) v.push_back({uint8_t(pin), high});
  return v;
}

Mcu8051Mode Held(Mcu8051Op op, std::vector<PinLevel> levels, uint64_t minNs, uint8_t strobeLow = 0,
                 bool vpp = true) {
  Mcu8051Mode m{op, std::move(levels)};
  m.minNs = minNs;
  m.strobeLow = strobeLow;
  m.vpp = vpp;
  return m;
}

const std::vector<uint8_t> kA8to15 = {21, 22, 23, 24, 25, 26, 27, 28};

Mcu8051Type HeldKind(const char *name, uint32_t size, int vppMin, int vppMax, std::vector<Mcu8051Mode> modes) {
  Mcu8051Type t{name, size, {0xFF, 0xFF, 0xFF}, kA8to15, false, 4500, 5500, vppMin, vppMax,
                0, 0, 0, 4 * kUs, std::move(modes)};
  t.heldModes = true;
  return t;
}

// SM2951..SM2954: 12 V on EA/VPP; the write a 5 us low of P3.3 and P3.5
// with PROG low and PSEN high, the erase PROG low 200 ms with P3.5 low, the
// security P3.4 and P3.5 low for at least the write's 5 us (no width of its
// own is known: the write's is the least it is given); read with PSEN and
// PROG low.
Mcu8051Type Sm29(const char *name, uint32_t size) {
  return HeldKind(name, size, 11500, 13000,
                  {Held(Mcu8051Op::ReadCode, Lv("10H 11H 12H 13H 14H 15H 16L 17L 29L 30L"), 0),
                   Held(Mcu8051Op::WriteCode, Lv("10H 11H 12H 13L 14H 15L 16L 17L 29H 30L"), 5 * kUs),
                   Held(Mcu8051Op::ChipErase, Lv("10H 11H 12H 13H 14H 15L 16L 17L 29L 30L"), 200 * kMs),
                   Held(Mcu8051Op::Secure, Lv("10H 11H 12H 13H 14L 15L 16L 17L 29H 30L"), 5 * kUs)});
}

// MSU2951..MSU2958: 4.5 V on EA/VPP for read, write and security, none for
// the erase; no oscillator: XTAL1 pulsed by pin after reset; a byte is
// taken at a low pulse of P3.7 while PROG is low.  The erase wants FFH on
// P0 and PROG low at least 0.5 s; the same mode with 00H (the pre-erase
// step) is accepted and changes nothing kept.
Mcu8051Type Msu29(const char *name, uint32_t size) {
  Mcu8051Type t = HeldKind(
      name, size, 4000, 5000,
      {Held(Mcu8051Op::ReadCode, Lv("10L 11L 12L 13L 14L 15L 17H 29L 30L"), 0),
       Held(Mcu8051Op::WriteCode, Lv("10L 11L 12L 13L 14H 15H 29H 30L"), 0, 17),
       Held(Mcu8051Op::Secure, Lv("10L 11L 12L 13L 14L 15H 29H 30L"), 0, 17),
       Held(Mcu8051Op::Init, WithP0(Lv("10L 11L 12L 13L 14L 15L 29H 30L"), false), 0, 17, false),
       Held(Mcu8051Op::ChipErase, WithP0(Lv("10L 11L 12L 13L 14L 15L 29H 30L"), true), 500 * kMs, 17, false)});
  t.needsClock = false;
  t.xtalPulses = 32;
  return t;
}

// SM8951A..SM89516 (the erase-pulse kind): 12 V; modes on P3.0..P3.2 with
// P3.3, P3.5, PSEN and PROG; the write PROG low at least 5 us, the erase
// `pulses` pulses of P3.0 high (at least 5 ms each).
Mcu8051Type Sm89(const char *name, uint32_t size, int pulses) {
  Mcu8051Type t = HeldKind(name, size, 11500, 12500,
                           {Held(Mcu8051Op::ReadCode, Lv("10L 11L 12L 13H 15H 29L 30L"), 0),
                            Held(Mcu8051Op::WriteCode, Lv("10L 11H 12L 13H 15L 29H 30L"), 5 * kUs),
                            Held(Mcu8051Op::ChipErase, Lv("10H 11L 12L 13L 15L 29H 30L"), 5 * kMs),
                            Held(Mcu8051Op::Secure, Lv("10H 11H 12L 13H 15L 29H 30L"), 10 * kUs)});
  t.erasePulses = pulses;
  return t;
}

// SM8908, SM8954A, SM8958A, SM89516A (the one-erase kind): 12 V; modes on
// P3.0..P3.5 with PSEN and PROG; the erase PROG low at least 1 s.
Mcu8051Type Sm89a(const char *name, uint32_t size) {
  return HeldKind(name, size, 11500, 12500,
                  {Held(Mcu8051Op::ReadCode, Lv("10H 11H 12H 13H 14H 15H 29L 30L"), 0),
                   Held(Mcu8051Op::WriteCode, Lv("10H 11H 12H 13L 14H 15L 29H 30L"), 5 * kUs),
                   Held(Mcu8051Op::ChipErase, Lv("10L 11H 12H 13H 14H 15L 29H 30L"), 1000 * kMs),
                   Held(Mcu8051Op::Secure, Lv("10H 11H 12H 13H 14L 15L 29H 30L"), 10 * kUs)});
}

// SM59064: no programming voltage (EA low in every programming mode); modes
// on P3.4, P3.5 (and P3.0, P3.1, P3.3 for the ISP setting) with PSEN and
// PROG; a byte is taken at a low pulse of P3.7; the erase (at least 1 s)
// keeps the ISP area; the ISP setting is cleared at 100H, written as n at
// 100H + 2n and read at 100H.
Mcu8051Type Sm59064() {
  Mcu8051Type t = HeldKind(
      "SM59064", 0x10000, 0, 0,
      {Held(Mcu8051Op::ReadCode, Lv("10L 11L 13L 14L 15L 29L 30L 31L"), 0),
       Held(Mcu8051Op::ReadIsp, Lv("10L 11L 13L 14H 15L 29L 30L 31L"), 0),
       Held(Mcu8051Op::WriteCode, Lv("10L 11L 13L 14L 15L 29H 30L 31L"), 20 * kUs, 17),
       Held(Mcu8051Op::ChipErase, Lv("13L 14H 15H 29H 30L 31L"), 1000 * kMs, 17),
       Held(Mcu8051Op::Secure, Lv("13L 14H 15L 29H 30L 31L"), 0, 17),
       Held(Mcu8051Op::IspClear, Lv("10L 11L 13H 14L 15L 29H 30L 31L"), 5 * kMs, 17),
       Held(Mcu8051Op::IspConfig, Lv("10H 11H 13H 14L 15L 29H 30L 31L"), 10 * kUs, 17)});
  t.ispSetting = true;
  return t;
}

// SM59264: as the SM59064 with the modes on P3.0, P3.1 and a fixed ISP area
// FC00H..FFFFH that parallel mode neither erases nor writes.
Mcu8051Type Sm59264() {
  Mcu8051Type t = HeldKind("SM59264", 0x10000, 0, 0,
                           {Held(Mcu8051Op::ReadCode, Lv("10L 11L 29L 30L 31L"), 0),
                            Held(Mcu8051Op::WriteCode, Lv("10L 11L 29H 30L 31L"), 20 * kUs, 17),
                            Held(Mcu8051Op::ChipErase, Lv("10H 11H 29H 30L 31L"), 1000 * kMs, 17),
                            Held(Mcu8051Op::Secure, Lv("10H 11L 29H 30L 31L"), 0, 17)});
  t.fixedIspBytes = 0x400;
  return t;
}

// MSU2964: a flash memory behind the 8051 pins: A0..A7 on P0, A8..A15 on
// P2, data on P1; command cycles (AAH at 5555H, 55H at 2AAAH, then A0H and
// the byte, or 80H, AAH, 55H, 10H for the chip erase, which completes 1 s
// after its command) written by a low pulse of P3.7 with PSEN high and PROG
// low; the unprotect step (PROG and P3.7 low 0.5 ms at least) clears the
// security together with the code; the clock must run while RST rises.
Mcu8051Type Msu2964() {
  Mcu8051Type t = HeldKind("MSU2964", 0x10000, 0, 0,
                           {Held(Mcu8051Op::ReadCode, Lv("10L 11L 12L 13L 17H 29L 30L"), 0),
                            Held(Mcu8051Op::FlashCommand, Lv("10L 11L 12L 13L 29H 30L"), 0, 17),
                            Held(Mcu8051Op::Unprotect, Lv("10H 11L 12L 13H 17L 29H 30L"), 500 * kUs),
                            Held(Mcu8051Op::Secure, Lv("10L 11H 12L 13H 17L 29H 30L"), 10 * kUs)});
  t.needsClock = false;
  t.clockAtReset = true;
  t.flashBus = true;
  t.accessNs = 0;
  t.eraseBusyNs = 1000 * kMs;
  return t;
}

// ---- The STC parts (level-held modes; see the header) ----------------------

// STC89C5xRC: no clock, no programming voltage; PSEN low, ALE high, EA low;
// the mode on P3; writes, option writes and the erase at 5 V.  The AP area
// of `ap` bytes, then no cell up to the 4 KB ISP area at `ispStart`.
Mcu8051Type Stc89Rc(const char *name, uint32_t ap, uint32_t ispStart) {
  constexpr int k5V = 4500;
  Mcu8051Type t = HeldKind(
      name, ispStart + 0x1000, 0, 0,
      {Held(Mcu8051Op::ReadCode, Lv("10L 11H 12H 13L 14L 15H 16H 17H 29L 30H 31L"), 0),
       Held(Mcu8051Op::ReadSignature, Lv("10L 11H 12H 13L 14L 15H 16H 17L 29L 30H 31L"), 0),
       Held(Mcu8051Op::WriteCode, Lv("10H 11L 12H 13L 14H 15H 16L 17H 29L 30H 31L"), 100 * kUs),
       Held(Mcu8051Op::WriteConfig, Lv("10H 11L 12H 13L 14H 15L 16H 17L 29L 30H 31L"), 100 * kUs),
       Held(Mcu8051Op::ChipErase, Lv("10H 11L 12L 13H 14L 15L 16L 17H 29L 30H 31L"), 200 * kMs)});
  for (Mcu8051Mode &m : t.modes)
    if (m.op != Mcu8051Op::ReadCode && m.op != Mcu8051Op::ReadSignature) m.minVccMv = k5V;
  t.vccMinMv = 3300;
  t.needsClock = false;
  t.signatureAt = {0, 1, 2};
  t.optionBytes = 2;
  if (ap < ispStart) {
    t.gapFrom = ap;
    t.gapTo = ispStart;
  }
  return t;
}

// STC89LE516AD/X2: the multiplexed bus (A0..A7 latched from P0 by pin 8,
// A8..A15 on P3), ten mode lines, outputs enabled by pin 25 low, writes by
// pin 27 high.
Mcu8051Type Stc89Le516(const char *name, uint32_t size) {
  Mcu8051Type t = HeldKind(
      name, size, 0, 0,
      {Held(Mcu8051Op::ReadCode, Lv("28H 27H 26H 25L 24L 23L 22L 21H 3H 7L 29L 30H 31L"), 0),
       Held(Mcu8051Op::ReadConfig, Lv("28H 27H 26H 25L 24L 23L 22L 21H 3H 7H 29L 30H 31L"), 0),
       Held(Mcu8051Op::ReadMakerId, Lv("28L 27L 26L 25L 24L 23L 22L 21H 3H 7L 29L 30H 31L"), 0),
       Held(Mcu8051Op::ReadPartId, Lv("28L 27L 26L 25L 24L 23L 22L 21H 3H 7H 29L 30H 31L"), 0),
       Held(Mcu8051Op::WriteCode, Lv("28H 27H 26L 25H 24H 23L 22L 21L 3H 7L 29L 30H 31L"), 3 * kUs),
       Held(Mcu8051Op::WriteConfig, Lv("28H 27H 26L 25H 24H 23L 22L 21L 3H 7H 29L 30H 31L"), 3 * kUs),
       Held(Mcu8051Op::ChipErase, Lv("28H 27L 26L 25H 24L 23H 22H 21L 3H 7H 29L 30H 31L"), 300 * kMs)});
  t.highAddressPins = {10, 11, 12, 13, 14, 15, 16, 17};
  t.addressLatchPin = 8;
  t.needsClock = false;
  t.accessNs = 0;
  t.optionBytes = 2;
  return t;
}

// PKS-01 (see the header): no programming specification is published; the
// modes are those of this program's PKS010 form.  3.0 to 3.6 V,
// 11.5 to 12.5 V on EA/VPP for a write; mode pins P3.2, P3.3, P3.4 at L L H;
// read with ALE, P3.6 and P3.7 low and P3.5 high; a byte written while
// P3.5 is low, ALE and P3.6 high and P3.7 held high at least 10 us (the
// address and byte taken when P3.7 rises); 00H written at the top address
// (A0..A12 high) is the security: the code then reads FFH and takes no
// further write.  One-time programmable: no erase.
Mcu8051Type Pks01() {
  const std::string write = "12L 13L 14H 15L 16H 17H 30H";
  std::vector<PinLevel> top = Lv(("1H 2H 3H 4H 5H 6H 7H 8H 21H 22H 23H 24H 25H " + write).c_str());
  Mcu8051Type t = HeldKind("PKS-01", 0x2000, 11500, 12500,
                           {Held(Mcu8051Op::Secure, WithP0(std::move(top), false), 10 * kUs),
                            Held(Mcu8051Op::ReadCode, Lv("12L 13L 14H 15H 16L 17L 30L"), 0),
                            Held(Mcu8051Op::WriteCode, Lv(write.c_str()), 10 * kUs)});
  t.highAddressPins = kA8to12;
  t.vccMinMv = 3000;
  t.vccMaxMv = 3600;
  t.otp = true;
  return t;
}

const std::vector<Mcu8051Type> &Mcs51Types() {
  static const std::vector<Mcu8051Type> types = {
      AtmelC5x("AT89C51", 0x1000, 0x51, kA8to11, false),
      AtmelC5x("AT89LV51", 0x1000, 0x61, kA8to11, false),
      AtmelC5x("AT89C52", 0x2000, 0x52, kA8to12, false),
      AtmelC5x("AT89LV52", 0x2000, 0x62, kA8to12, false),
      AtmelC5x("AT89C55", 0x5000, 0x55, kA8to14C55, false),
      // The OTP parts program like the AT89C51/52 and have no erase.  Their
      // second signature byte is not confirmed against a datasheet here:
      // the device lines carry no signature for them.
      AtmelC5x("AT87F51", 0x1000, 0x51, kA8to11, true),
      AtmelC5x("AT87F52", 0x2000, 0x52, kA8to12, true),
      AtmelS5x("AT89S51", 0x1000, 0x51, kA8to11),
      AtmelS5x("AT89S52", 0x2000, 0x52, kA8to12),
      // The AT89C55WD programs like the S51/S52 (the same mode table, pulse
      // and cycle) with 12 V signature byte FFH at 200H.
      AtmelS5x("AT89C55WD", 0x5000, 0x55, kA8to14Wd, 0xFF),
      // The AT89LS8252 in parallel mode: its 8 KB of flash and 2 KB of
      // EEPROM as one 10 KB array at 0000H..27FFH.  The AT89LS53 and AT89S53:
      // 12 KB.
      Atmel8252("AT89LS8252", 0x2800, 0x72, kA8to13),
      Atmel8252("AT89LS53", 0x3000, 0x53, kA8to13), Atmel8252("AT89S53", 0x3000, 0x53, kA8to13),
      Atmel8253(),
      // The AT89C51RD2 needs the entry code 69H after power-up; the
      // T89C51RC2 (32 KB, A15 not decoded) and T89C51RD2 do not.  Signature
      // 58H, D7H at 30H, 31H and the part bytes at 60H, 61H (the part bytes
      // are not confirmed by a document at hand: the device lines carry
      // only the first two).
      Rd2Kind("AT89C51RD2", 0x10000, kA8to15Phi, {0x58, 0xD7, 0xEC, 0xFF}, 0x69),
      Rd2Kind("T89C51RD2", 0x10000, kA8to15Phi, {0x58, 0xD7, 0xFC, 0xFF}, 0),
      Rd2Kind("T89C51RC2", 0x8000, {21, 22, 23, 24, 25, 26, 14}, {0x58, 0xD7, 0xF7, 0xFF}, 0),
      // Philips: manufacturer 15H; the part bytes are not confirmed by a
      // document at hand (their device lines carry no signature).
      Philips("P89C51RA2", 0x2000, 0x8F),
      Philips("P89C51RB2", 0x4000, 0x8E),
      Philips("P89C51RC2", 0x8000, 0x8D),
      Philips("P89C51RD2", 0x10000, 0x8C),
      Philips("P89C58", 0x8000, 0x8B),
      PhilipsPlain("P89C51BP", 0x1000, 0xFF, false),
      PhilipsPlain("P89C52BP", 0x2000, 0xFF, false),
      PhilipsPlain("P89C54BP", 0x4000, 0xFF, false),
      PhilipsPlain("P89C58BP", 0x8000, 0xF8, false),
      PhilipsPlain("P89C51X2", 0x1000, 0xFF, true),
      PhilipsPlain("P89C52X2", 0x2000, 0xFF, true),
      PhilipsPlain("P89C54X2", 0x4000, 0xFF, true),
      PhilipsPlain("P89C58X2", 0x8000, 0xFF, true),
      PhilipsXx("P89C51RA2XX", 0x2000, 0x8F),
      PhilipsXx("P89C51RB2XX", 0x4000, 0x8E),
      PhilipsXx("P89C51RC2XX", 0x8000, 0x8D),
      PhilipsXx("P89C51RD2XX", 0x10000, 0x8C),
      PhilipsV51("P89V51RB2", 0x4000),
      PhilipsV51("P89V51RC2", 0x8000),
      PhilipsV51("P89V51RD2", 0x10000),
      Eprom87("87C51", 0x1000, 0x92, 0x92, 5),
      Eprom87("87C52", 0x2000, 0x97, 0xC0, 5),
      Eprom87("87C54", 0x4000, 0xBB, 0xC1, 5),
      Eprom87("87C58", 0x8000, 0xBD, 0xC2, 5),
      Eprom87("87C51FA", 0x2000, 0xB1, 0xC0, 5),
      Eprom87("87C51FB", 0x4000, 0xB2, 0xC1, 5),
      Eprom87("87C51FC", 0x8000, 0xB3, 0xC2, 5),
      Eprom87("87C51RA+", 0x2000, 0xCA, 0xC0, 5),
      Eprom87("87C51RB+", 0x4000, 0xCB, 0xC1, 5),
      Eprom87("87C51RC+", 0x8000, 0xCC, 0xC2, 5),
      Eprom87("87C51RD+", 0x10000, 0xCD, 0xC3, 5),
      Eprom87("97C52", 0x2000, 0x97, 0xC0, 25),
      // The P87C52X2 and P87C58X2 (the device lines "clk=6"): the plain
      // parts' table and the 6-clock bit; their part bytes are not confirmed
      // (the plain parts' are taken; the lines carry none).
      Eprom87("87C52X2", 0x2000, 0x97, 0xC0, 5, true),
      Eprom87("87C58X2", 0x8000, 0xBD, 0xC2, 5, true),
      // Winbond: maker DAH; the part bytes are not confirmed by a document
      // at hand (their device lines carry no signature).
      Winbond("W78E51B", 0x1000, 0xFF, {0xFFFF}),
      Winbond("W78E54B", 0x4000, 0xFF, {0xFFFF}),
      Winbond("W78E58B", 0x8000, 0xFF, {0xFFFF}),
      Winbond("W77E58", 0x8000, 0xFF, {0xFFFF, 0xFFFE, 0xFFFD}),
      WinbondLdrom("W78E516B", 0x10000, 0xFF, {21, 22, 23, 24, 25, 26, 27, 28}),
      WinbondLdrom("W77E532", 0x20000, 0xFF, {21, 22, 23, 24, 25, 26, 27, 28, 17}),
      // SST: maker BFH; the part bytes are not confirmed by a document at
      // hand (the SST forms show the bytes and compare nothing).
      Sst89("SST89C54", 0x4000, 0x1000), Sst89("SST89C58", 0x8000, 0x1000),
      Sst89("SST89E554RC", 0x8000, 0x2000),
      Sst89("SST89E564RD", 0x10000, 0x2000),
      Otp591(),
      V87("V87C54", 0x4000),
      V87("V87C58", 0x8000),
      Is89("IS89C51", 0x1000, 0x51, kA8to11, 4500, 5500),
      Is89("IS89C52", 0x2000, 0x52, kA8to12, 4500, 5500),
      Is89("IS89LV52", 0x2000, 0x52, kA8to12, 3000, 3600),
      Sm29("SM2951", 0x1000), Sm29("SM2952", 0x2000), Sm29("SM2953", 0x2000), Sm29("SM2954", 0x4000),
      Msu29("MSU2951", 0x1000), Msu29("MSU2952", 0x2000), Msu29("MSU2953", 0x2000), Msu29("MSU2954", 0x4000),
      Msu29("MSU2955", 0x4000), Msu29("MSU2956", 0x6000), Msu29("MSU2957", 0x6000), Msu29("MSU2958", 0x8000),
      Sm89("SM8951A", 0x1000, 8), Sm89("SM8952A", 0x2000, 8), Sm89("SM8954C", 0x4000, 16),
      Sm89("SM8958C", 0x8000, 32), Sm89("SM89516", 0x10000, 64),
      Sm89a("SM8908", 0x2000), Sm89a("SM8954A", 0x4000), Sm89a("SM8958A", 0x8000), Sm89a("SM89516A", 0x10000),
      Sm59064(), Sm59264(), Msu2964(),
      // Dallas: DAH, the part, 01H at 30H, 31H, 60H.
      Ds89("DS89C430", 0x4000, 0x43), Ds89("DS89C440", 0x8000, 0x44), Ds89("DS89C450", 0x10000, 0x45),
      Ds87c520(),
      Stc89Rc("STC89C51RC", 0x1000, 0x2C00), Stc89Rc("STC89C52RC", 0x2000, 0x2C00),
      Stc89Rc("STC89C53RC", 0x2C00, 0x2C00), Stc89Rc("STC89C54RC+", 0x4000, 0xEC00),
      Stc89Rc("STC89C58RC+", 0x8000, 0xEC00), Stc89Rc("STC89C516RC+", 0xEC00, 0xEC00),
      Stc89Le516("STC89LE52AD", 0x2000), Stc89Le516("STC89LE516", 0x10000),
      Pks01(),
  };
  return types;
}

}  // namespace

const std::vector<Mcu8051Type> &Mcu8051Types() { return Mcs51Types(); }

const Mcu8051Type *FindMcu8051Type(const std::string &name) {
  for (const auto &t : Mcs51Types())
    if (name == t.name) return &t;
  return nullptr;
}

static const Mcu8051Type &Mcs51TypeOrThrow(const std::string &name) {
  const Mcu8051Type *t = FindMcu8051Type(name);
  if (!t) throw std::invalid_argument("unknown 8051 type " + name);
  return *t;
}

namespace {

// DIP40 signal n on the PLCC44: leads 1, 12, 23 and 34 are NC.
int Mcs51PlccLead(int dipPin) { return dipPin + (dipPin - 1) / 10 + 1; }

Placement Mcs51PlacementOf(Parallel8051::Package package) {
  if (package == Parallel8051::Package::Dip40) return Placement::Dip(40);
  Placement p = Placement::Plcc44Adapter();
  p.Unconnected({1, 12, 23, 34});
  return p;
}

McuSupplies Mcs51SuppliesOf(const Mcu8051Type &t, Parallel8051::Package package) {
  const auto lead = [package](int dip) { return package == Parallel8051::Package::Dip40 ? dip : Mcs51PlccLead(dip); };
  McuSupplies s;
  s.leads.vcc = {lead(Parallel8051::kVccPin)};
  s.leads.gnd = {lead(Parallel8051::kGndPin)};
  s.vccMinMv = t.vccMinMv;
  s.vccMaxMv = t.vccMaxMv;
  s.vppLead = t.vppMaxMv ? lead(Parallel8051::kEaPin) : 0;  // none for logic-level EA
  s.vppMinMv = t.vppMinMv;
  s.vppMaxMv = t.vppMaxMv;
  s.vppLowMinMv = t.lowVppMinMv;
  s.vppLowMaxMv = t.lowVppMaxMv;
  // A part that erases at its own voltage takes both windows on EA/VPP.
  if (t.eraseVppMaxMv > 0) {
    s.vppMinMv = std::min(t.vppMinMv, t.eraseVppMinMv);
    s.vppMaxMv = std::max(t.vppMaxMv, t.eraseVppMaxMv);
  }
  // Absolute maximum ratings: Atmel "AT89C51RC" (1920D-MICRO-6/08): maximum operating voltage 6.6 V, any
  // pin -1 to 7 V; the other makers' sheets are not at hand and their rows take these figures.  EA/VPP
  // above its window is the model's own hazard.
  s.ratings = {6600, 7000, 0};
  return s;
}

bool HasMode(const Mcu8051Type &t, std::initializer_list<Mcu8051Op> ops) {
  return std::any_of(t.modes.begin(), t.modes.end(), [&](const Mcu8051Mode &m) {
    return std::find(ops.begin(), ops.end(), m.op) != ops.end();
  });
}

// Whether a mode of the part programs its lock or security bits: the STC89
// parts keep theirs in the option bytes, and the P89V51's sequences have no
// security mode, so no cell of their own is shown.
bool WritesLock(const Mcu8051Type &t) {
  return t.commandLatch || HasMode(t, {Mcu8051Op::Lock1, Mcu8051Op::Lock2, Mcu8051Op::Lock3, Mcu8051Op::LockAt,
                                       Mcu8051Op::LockByte, Mcu8051Op::LockLowBits, Mcu8051Op::ConfigAt,
                                       Mcu8051Op::Secure});
}

// Whether a read mode answers the lock bits themselves (AT89S51/52 read
// lock bits, the 87C591's security read-back, the Philips configuration
// read).  The others' datasheets give none (see Parallel8051::AreaList).
bool ReadsLock(const Mcu8051Type &t) {
  return t.rd2Kind || HasMode(t, {Mcu8051Op::ReadLock, Mcu8051Op::ReadSecurity, Mcu8051Op::ReadConfig});
}

// Code, signature and the three lock bits (one word; a programmed bit is
// 0).  LB1 stops writes to the code; LB2 stops verify of code and signature.
std::vector<MemoryArea> Mcs51AreasOf(const Mcu8051Type &t) {
  const LockRef lb1{AreaKind::Lock, 0, 0x01}, lb2{AreaKind::Lock, 0, 0x02};
  std::vector<MemoryArea> areas;
  if (t.rd2Kind) {
    // Code; the security bytes, both cleared by the chip erase: the HSB
    // (its bit 1 stops reading the code), written whole, and the SSB, which
    // a write only raises (see Rd2XafCell); the boot loader's BSB and SBV,
    // each written whole, which the chip erase keeps; the XAF's copies of
    // the maker's and part's identifiers, the maker's own (read-only).
    areas.emplace_back(AreaKind::Code, "code", t.codeSize, 8, 0xFF, WriteRule::ClearBits, true);
    areas.back().ReadLocked(lb2, 0xFF);
    areas.emplace_back(AreaKind::Signature, "signature", 3, 8, 0xFF, WriteRule::ReadOnly, false);
    areas.emplace_back(AreaKind::Lock, "HSB, SSB", 2, 8, 0xFF, WriteRule::Overwrite, true);
    areas.emplace_back(AreaKind::Config, "XAF BSB, SBV", t.configBytes, 8, 0xFF, WriteRule::Overwrite, false);
    areas.emplace_back(AreaKind::Calibration, "XAF identifier copies", 4, 8, 0xFF, WriteRule::ReadOnly, false);
    return areas;
  }
  if (t.sstKind) {
    // Blocks 0 and 1 as one code area; SB1..SB3 (any one programmed hides
    // the code and stops writes) and the configuration bits, all cleared by
    // the chip erase.
    const LockRef sb{AreaKind::Lock, 0, 0x07};
    areas.emplace_back(AreaKind::Code, "blocks 0 and 1", t.codeSize, 8, 0xFF, WriteRule::ClearBits, true);
    areas.back().ReadLocked(sb, 0xFF).WriteLocked(sb);
    areas.emplace_back(AreaKind::Signature, "signature", 3, 8, 0xFF, WriteRule::ReadOnly, false);
    areas.emplace_back(AreaKind::Lock, "security bits", 1, 8, 0xFF, WriteRule::ClearBits, true);
    areas.back().Existing(0x07);
    areas.emplace_back(AreaKind::Config, "configuration bits", 1, 8, 0xFF, WriteRule::ClearBits, true);
    return areas;
  }
  if (!t.securityAt.empty()) {
    // Winbond: code (and LDROM) hidden by the lock bit (bit 0 of the
    // security byte); the security byte and seeds cleared by the erase.
    const LockRef lock{AreaKind::Config, 0, 0x01};
    areas.emplace_back(AreaKind::Code, "code", t.codeSize, 8, 0xFF, WriteRule::ClearBits, true);
    areas.back().ReadLocked(lock, 0xFF);
    if (t.ldromSize) {
      areas.emplace_back(AreaKind::Boot, "LDROM", t.ldromSize, 8, 0xFF, WriteRule::ClearBits, true);
      areas.back().ReadLocked(lock, 0xFF);
    }
    areas.emplace_back(AreaKind::Signature, "signature", 3, 8, 0xFF, WriteRule::ReadOnly, false);
    areas.emplace_back(AreaKind::Config, "security", uint32_t(t.securityAt.size()), 8, 0xFF, WriteRule::ClearBits,
                       true);
    return areas;
  }
  areas.emplace_back(AreaKind::Code, "code", t.codeSize, 8, 0xFF, WriteRule::ClearBits, !t.otp);
  areas.back().ReadLocked(lb2, 0xFF).WriteLocked(lb1);
  areas.emplace_back(AreaKind::Signature, "signature", 3, 8, 0xFF, WriteRule::ReadOnly, false);
  areas.back().ReadLocked(lb2, 0xFF);
  areas.emplace_back(AreaKind::Lock, "lock bits", WritesLock(t) ? 1 : 0, 8, 0xFF, WriteRule::ClearBits, !t.otp);
  areas.back().Existing(0x07);  // LB1..LB3: the word's other bits read 1
  if (t.dataEepromSize) {
    areas.emplace_back(AreaKind::DataEeprom, "data EEPROM", t.dataEepromSize, 8, 0xFF, WriteRule::Overwrite, true);
    areas.back().ReadLocked(lb2, 0xFF).WriteLocked(lb1);
  }
  if (t.hasFuses) areas.emplace_back(AreaKind::Fuses, "user fuses", 1, 8, t.fuseDefault, WriteRule::Overwrite, false);
  if (t.clockByte) areas.emplace_back(AreaKind::Fuses, "6/12-clock byte", 1, 8, 0xFF, WriteRule::ClearBits, false);
  // Status byte and boot vector: cleared by their own pulse, not by the
  // chip erase.
  if (t.configBytes) areas.emplace_back(AreaKind::Config, "status and vector", t.configBytes, 8, 0xFF,
                                        WriteRule::ClearBits, false);
  // The Dallas option control register: erased by its own pulse.
  if (t.optionAt) areas.emplace_back(AreaKind::Config, "option register", 1, 8, 0xFF, WriteRule::ClearBits, false);
  // The SM59064's ISP setting: rewritten whole, kept by the chip erase.
  if (t.ispSetting) areas.emplace_back(AreaKind::Config, "ISP setting", 1, 8, 0xFF, WriteRule::Overwrite, false);
  // The STC option bytes: flash cells, erased with the code.
  if (t.optionBytes) areas.emplace_back(AreaKind::Fuses, "option bytes", t.optionBytes, 8, 0xFF, WriteRule::ClearBits,
                                        true);
  return areas;
}

}  // namespace

Parallel8051::Parallel8051(const std::string &typeName, Package package)
    : Parallel8051(Mcs51TypeOrThrow(typeName), package) {}

Parallel8051::Parallel8051(const Mcu8051Type &type, Package package)
    : McuChip(type.name, Mcs51PlacementOf(package), Mcs51SuppliesOf(type, package), Mcs51AreasOf(type),
              {EntryStep::VccOn}),
      type_(type),
      package_(package),
      baseViews_(McuChip::AreaList().size()) {
  auto &sig = Cells(AreaKind::Signature);
  for (int k = 0; k < 3; ++k) sig[size_t(k)] = type.signature[k];
  if (type_.rd2Kind) {
    auto &ids = Cells(AreaKind::Calibration);
    for (size_t k = 0; k < 4; ++k) ids[k] = type_.rd2Signature[k];
    Cells(AreaKind::Config)[1] = kRd2FreshSbv;
  }
  for (int pin = 0; pin <= 40; ++pin) dipBit_[size_t(pin)] = LeadBit(Lead(pin));
  const int *low = type_.flashBus ? kP0Pins : kP1Pins;
  const int *data = type_.flashBus ? kP1Pins : kP0Pins;
  for (size_t k = 0; k < 8; ++k) {
    lowAddressBits_[k] = dipBit_[size_t(low[k])];
    dataBits_[k] = dipBit_[size_t(data[k])];
  }
  for (uint8_t pin : type_.highAddressPins) highAddressBits_.push_back(DipBit(pin));
  for (const Mcu8051Mode &m : type_.modes) {
    LevelBits b = BitsOf(m.levels);
    b.read = m.op == Mcu8051Op::ReadCode || m.op == Mcu8051Op::ReadSignature || m.op == Mcu8051Op::ReadLock ||
             m.op == Mcu8051Op::ReadConfig || m.op == Mcu8051Op::ReadData || m.op == Mcu8051Op::ReadFuses ||
             m.op == Mcu8051Op::ReadHsb || m.op == Mcu8051Op::ReadXaf || m.op == Mcu8051Op::ReadClock ||
             m.op == Mcu8051Op::ReadMakerId || m.op == Mcu8051Op::ReadPartId || m.op == Mcu8051Op::ReadSecurity;
    modeBits_.push_back(b);
  }
}

PinMask Parallel8051::DipBit(int dipPin) const { return LeadBit(Lead(dipPin)); }

Parallel8051::LevelBits Parallel8051::BitsOf(const std::vector<PinLevel> &levels) const {
  LevelBits b;
  for (const PinLevel &pl : levels) {
    const PinMask bit = DipBit(pl.pin);
    if ((b.mask & bit) && ((b.want & bit) != 0) != pl.high) b.never = true;
    b.mask |= bit;
    if (pl.high) b.want |= bit;
  }
  return b;
}

int Parallel8051::Lead(int dipPin) const { return package_ == Package::Dip40 ? dipPin : Mcs51PlccLead(dipPin); }

uint8_t Parallel8051::LockBits() const { return uint8_t(~ReadWord(AreaKind::Lock, 0) & 0x07); }

void Parallel8051::SetLockBits(uint8_t bits) { Cells(AreaKind::Lock)[0] = uint8_t(0xFF & ~bits); }

// The view over the areas, as the parts show them to a programmer:
//   * Lock and security bits the part gives no read of are marked noRead:
//     the programming-mode tables of the AT89C51/52/55 (doc0265, doc0313,
//     AT89C55), the AT89S8252/S53 (0401G, 0787E) and the AT89S8253 (3286)
//     datasheets, of the 87C5x documents named above (80C51/87C51 family,
//     8XC54/8XC58/8XC51Fx/8XC51Rx+) and of the DS87C550 for the Dallas parts
//     have a mode to program each lock bit and none to read them; the
//     P89C51X2 sheet gives none for its parallel mode (the configuration
//     read of the Rx2 sequences is not in the BP/X2 ones); for the
//     IS89C51/52, V87C5x, SyncMOS and Macronix parts, the SST89 (344-2,
//     DS25089A: security and configuration bits) and the STC89C5xRC (option
//     bytes) no document gives a read.  Lock bit 1 (writes stopped) shows
//     nothing a read sees; where another bit has an effect a read sees (the
//     code or signature reading FFH), the forms check that effect.  The
//     README names these areas.
//   * The code of the STC89C5xRC parts with a gap between their AP and ISP
//     areas shows the AP area as the code and the ISP area apart (the gap
//     holds no cell); the SM59264's fixed ISP area FC00H..FFFFH, which
//     parallel mode neither erases nor writes, is shown apart from the code
//     as a read-only boot area.  Both come last, after the McuChip areas.
std::vector<ChipArea> Parallel8051::AreaList() const {
  std::vector<ChipArea> view = McuChip::AreaList();
  const bool optionRead = HasMode(type_, {Mcu8051Op::ReadConfig});
  for (ChipArea &a : view) {
    if (a.kind == AreaKind::Lock && !ReadsLock(type_)) a.noRead = true;
    if (type_.sstKind && a.kind == AreaKind::Config) a.noRead = true;
    if (type_.optionBytes && a.kind == AreaKind::Fuses && !optionRead) a.noRead = true;
  }
  uint32_t from = 0, words = 0;
  if (CodeApart(from, words) && !view.empty() && view.front().kind == AreaKind::Code) {
    view.front().words = type_.gapTo > type_.gapFrom ? type_.gapFrom : from;
    ChipArea isp = view.front();
    isp.name = "ISP area";
    isp.kind = AreaKind::Boot;
    isp.words = words;
    isp.offset = from;
    // The STC89's erase clears its ISP area with the code; the SM59264's
    // parallel mode never changes its own.
    isp.chipErase = type_.gapTo > type_.gapFrom;
    isp.readOnly = !isp.chipErase;
    view.push_back(isp);
  }
  return view;
}

// The code kept apart in the view (AreaList): its first address and size.
bool Parallel8051::CodeApart(uint32_t &from, uint32_t &words) const {
  if (type_.gapTo > type_.gapFrom) {
    from = type_.gapTo;
  } else if (type_.fixedIspBytes) {
    from = type_.codeSize - type_.fixedIspBytes;
  } else {
    return false;
  }
  words = type_.codeSize - from;
  return true;
}

std::pair<size_t, uint32_t> Parallel8051::BaseWord(size_t view, uint32_t word) const {
  uint32_t from = 0, words = 0;
  if (CodeApart(from, words) && view == baseViews_)
    return word < words ? std::pair<size_t, uint32_t>{0, from + word} : std::pair<size_t, uint32_t>{view + 1, 0};
  return {view, word};
}

uint32_t Parallel8051::HeldWord(size_t area, uint32_t word) const {
  uint32_t from = 0, words = 0;
  if (CodeApart(from, words) && area == baseViews_) return word < words ? McuChip::HeldWord(0, from + word) : 0;
  return McuChip::HeldWord(area, word);
}

void Parallel8051::SetHeldWord(size_t area, uint32_t word, uint32_t value) {
  uint32_t from = 0, words = 0;
  if (CodeApart(from, words) && area == baseViews_) {
    if (word < words) McuChip::SetHeldWord(0, from + word, value);
    return;
  }
  McuChip::SetHeldWord(area, word, value);
}

bool Parallel8051::InProgrammingMode(const SocketState &s) const {
  if (!InProgramMode() || (type_.needsClock && s.clockPin != Placed().Socket(Lead(kXtal1Pin)))) return false;
  if (type_.sstKind && !hostEntered_) return false;
  if (type_.entryLevels.empty()) return Level(s, kRstPin) == type_.rstHigh && !Level(s, kPsenPin);
  for (const PinLevel &pl : type_.entryLevels)
    if (Level(s, pl.pin) != pl.high) return false;
  return true;
}

uint8_t Parallel8051::SecurityByte(uint32_t k) { return uint8_t(Cells(AreaKind::Config)[k]); }

bool Parallel8051::OpVppOk(Mcu8051Op op, const SocketState &s) const {
  if (op != Mcu8051Op::ChipErase || type_.eraseVppMaxMv < 0) return VppOk();
  if (type_.eraseVppMaxMv == 0) return true;
  const int mv = s.SupplyMv(Placed().Socket(Lead(kEaPin)));
  return mv >= type_.eraseVppMinMv && mv <= type_.eraseVppMaxMv;
}

// The cell at address a in the read and write modes of the Winbond and SST
// kinds.
bool Parallel8051::Cell(const SocketState &s, uint32_t a, AreaKind &area, uint32_t &index) const {
  if (type_.sstKind) {
    const uint32_t b1 = type_.block1Size, b0 = type_.codeSize - b1;
    area = AreaKind::Code;
    if (block1Selected_ && a < b1) {
      index = b0 + a;
    } else if (a < b0) {
      index = a;
    } else if (b0 + b1 <= 0x10000 && a >= 0x10000 - b1 && a < 0x10000) {
      index = b0 + (a - (0x10000 - b1));
    } else {
      return false;
    }
    return true;
  }
  if (type_.ldromSize && Level(s, type_.ldromPin)) {
    if ((a & 0xFFFF) == 0xFFFF) {
      area = AreaKind::Config;
      index = 0;
    } else {
      area = AreaKind::Boot;
      index = a & (type_.ldromSize - 1);
    }
    return true;
  }
  if (!type_.ldromSize) {
    for (uint32_t k = 0; k < type_.securityAt.size(); ++k) {
      if (a == type_.securityAt[k]) {
        area = AreaKind::Config;
        index = k;
        return true;
      }
    }
  }
  area = AreaKind::Code;
  index = a;
  return a < type_.codeSize;
}

// A programming pulse of the Winbond and SST kinds; false when it changed
// nothing.
bool Parallel8051::KindPulse(Mcu8051Op op) {
  if (type_.sstKind && !armed_) return false;  // no command before a read-ID
  const uint32_t a = pulseAddr_;
  switch (op) {
    case Mcu8051Op::WriteCode: {
      AreaKind area;
      uint32_t index;
      if (!Cell(lastState_, a, area, index)) return false;
      if (!ProgramWord(area, index, pulseData_)) return false;
      ++writes_;
      return true;
    }
    case Mcu8051Op::ChipErase:
      if (type_.eraseWhileLow) return eraseDone_;
      if (!ChipErase()) return false;
      ++erases_;
      return true;
    case Mcu8051Op::Lock1: return ProgramWord(AreaKind::Lock, 0, 0xFE);
    case Mcu8051Op::Lock2: return ProgramWord(AreaKind::Lock, 0, 0xFD);
    case Mcu8051Op::Lock3: return ProgramWord(AreaKind::Lock, 0, 0xFB);
    case Mcu8051Op::SstCommand:
      if (a == 0x5500 || a == 0xA500) {
        block1Selected_ = a == 0x5500;
        return true;
      }
      if (a == 0x5A00) return ProgramWord(AreaKind::Config, 0, 0xFE);  // SC0
      if (a == 0xAA00) return ProgramWord(AreaKind::Config, 0, 0xFD);  // SC1
      if (a == 0x0030) return ProgramWord(AreaKind::Config, 0, 0xEF);  // RB1
      return false;
    case Mcu8051Op::SstClock:
      if (a == 0x5500) return ProgramWord(AreaKind::Config, 0, 0xFB);  // 6/12 clock
      if (a == 0x0030) return ProgramWord(AreaKind::Config, 0, 0xF7);  // RB0
      return false;
    default: return false;
  }
}

uint32_t Parallel8051::Address(const SocketState &s) const {
  const PinMask highs = HighLeads(s);
  uint32_t a = type_.addressLatchPin ? latchedLow_ : 0;
  for (size_t k = 0; k < 8 && !type_.addressLatchPin; ++k)
    if (highs & lowAddressBits_[k]) a |= 1u << k;
  for (size_t k = 0; k < highAddressBits_.size(); ++k)
    if (highs & highAddressBits_[k]) a |= 1u << (8 + k);
  return a;
}

uint8_t Parallel8051::Data(const SocketState &s) const {
  const PinMask highs = HighLeads(s);
  uint8_t d = 0;
  for (size_t k = 0; k < 8; ++k)
    if (highs & dataBits_[k]) d |= uint8_t(1u << k);
  return d;
}

// The mode whose levels the pins show now: a read mode (pulse false) or a
// mode that a PROG pulse carries out (pulse true; a write mode's strobe pin
// is not part of its levels).
const Mcu8051Mode *Parallel8051::ModeNow(const SocketState &s, bool pulse) const {
  const PinMask highs = HighLeads(s);
  for (size_t k = 0; k < modeBits_.size(); ++k) {
    if (modeBits_[k].read == pulse) continue;
    if (modeBits_[k].Match(highs)) return &type_.modes[k];
  }
  return nullptr;
}

// PROG rises: the operation selected at the falling edge takes effect when
// everything it needs held for the whole pulse.
void Parallel8051::EndPulse(const SocketState &s) {
  progLow_ = false;
  const uint64_t width = s.nowNs - progStart_;
  const Mcu8051Mode *m = pulseMode_;
  const bool held = pulseValid_ && m && ModeNow(s, true) == m && InProgrammingMode(s) && OpVppOk(m->op, s);
  // PROG low outside programming mode (the pins driven low before VCC and
  // RST come up) is no programming pulse: nothing to refuse.  Where the
  // strobe also reads (the Winbond CE), a low in no programming mode is a
  // read.
  if (!pulsePowered_ || (type_.readsWithProgLow && !m)) return;
  if (type_.commandLatch) {
    if (!CommandPulse(s, width)) ++refused_;
    return;
  }
  if (!held || width < type_.minProgNs || (type_.maxProgNs && width > type_.maxProgNs)) {
    ++refused_;
    return;
  }
  if (type_.datasheetMaxWriteNs && m->op == Mcu8051Op::WriteCode) {
    if (width > type_.datasheetMaxWriteNs) ++longWritePulses_;
    if (m->strobe && !strobeAtFall_) ++lateStrobes_;
  }
  bool done = false;
  if (type_.pulsesPerByte) {
    // Quick-pulse programming: the cell takes its value after N pulses in a
    // row at one address and byte.
    if (m == countedMode_ && pulseAddr_ == countedAddr_ && pulseData_ == countedData_) {
      ++pulseCount_;
    } else {
      countedMode_ = m;
      countedAddr_ = pulseAddr_;
      countedData_ = pulseData_;
      pulseCount_ = 1;
    }
    const bool code = m->op == Mcu8051Op::WriteCode;
    if (pulseCount_ < (code || !type_.pulsesPerConfig ? type_.pulsesPerByte : type_.pulsesPerConfig)) return;
    pulseCount_ = 0;
  }
  if (type_.rd2Kind) {
    if (!Rd2Op(m->op, width)) ++refused_;
    return;
  }
  if (WinbondOrSst()) {
    if (m->op == Mcu8051Op::ChipErase && !type_.eraseWhileLow && width < type_.minEraseNs) {
      ++refused_;
      return;
    }
    if (!KindPulse(m->op)) ++refused_;
    return;
  }
  switch (m->op) {
    case Mcu8051Op::WriteCode:
    case Mcu8051Op::WriteData:
      if (type_.codePage) {
        const bool code = m->op == Mcu8051Op::WriteCode;
        const uint32_t a = code ? pulseAddr_ : pulseAddr_ % std::max<uint32_t>(type_.dataEepromSize, 1);
        const AreaKind area = code ? AreaKind::Code : AreaKind::DataEeprom;
        done = LoadPageByte(area, a / (code ? type_.codePage : type_.dataPage), a, progStart_) &&
               ProgramWord(area, a, pulseData_);
        if (done) ++writes_;
        break;
      }
      if (m->op != Mcu8051Op::WriteCode) break;
      if ((m->strobe && !strobeSeen_) || (m->strobe ? strobeAt_ : progStart_) < busyUntil_) break;
      done = ProgramWord(AreaKind::Code, pulseAddr_, pulseData_);
      if (done) {
        busyUntil_ = s.nowNs + type_.writeCycleNs;
        ++writes_;
      }
      break;
    case Mcu8051Op::ChipErase:
      if (type_.otp || width < type_.minEraseNs || (type_.codePage && progStart_ < busyUntil_)) break;
      done = ChipErase();
      if (done) {
        ++erases_;
        busyUntil_ = s.nowNs + type_.eraseCycleNs;
      }
      break;
    case Mcu8051Op::LockLowBits:
      done = progStart_ >= busyUntil_ && ProgramWord(AreaKind::Lock, 0, pulseData_ | 0xF8u);
      if (done) busyUntil_ = s.nowNs + type_.writeCycleNs;
      break;
    case Mcu8051Op::WriteFuses:
      done = progStart_ >= busyUntil_ && ProgramWord(AreaKind::Fuses, 0, pulseData_);
      if (done) busyUntil_ = s.nowNs + type_.writeCycleNs;
      break;
    case Mcu8051Op::Lock1: done = ProgramWord(AreaKind::Lock, 0, 0xFE); break;
    case Mcu8051Op::Lock2: done = ProgramWord(AreaKind::Lock, 0, 0xFD); break;
    case Mcu8051Op::Lock3: done = ProgramWord(AreaKind::Lock, 0, 0xFB); break;
    case Mcu8051Op::LockByte: {
      const uint8_t bits = uint8_t(((pulseData_ & 0x80) ? 0 : 1) | ((pulseData_ & 0x40) ? 0 : 2) |
                                   ((pulseData_ & 0x20) ? 0 : 4));
      done = ProgramWord(AreaKind::Lock, 0, uint8_t(0xFF & ~bits));
      break;
    }
    case Mcu8051Op::LockAt:
      if (pulseAddr_ < 3) done = ProgramWord(AreaKind::Lock, 0, 0xFFu & ~(1u << pulseAddr_));
      break;
    case Mcu8051Op::WriteConfig:
      if (pulseAddr_ < type_.configBytes) done = ProgramWord(AreaKind::Config, pulseAddr_, pulseData_);
      break;
    case Mcu8051Op::WriteClock:
      if (type_.clockByte && pulseAddr_ == 1) done = ProgramWord(AreaKind::Fuses, 0, pulseData_);
      break;
    case Mcu8051Op::SixClock: done = ProgramWord(AreaKind::Fuses, 0, 0xEF); break;
    case Mcu8051Op::ClockBit:
      if (type_.clockByte && pulseAddr_ == 0) done = ProgramWord(AreaKind::Fuses, 0, 0x00);
      break;
    case Mcu8051Op::ConfigAt: {
      const auto &at = type_.configAt;
      for (size_t k = 0; k < at.size() && !done; ++k) {
        if (pulseAddr_ != at[k]) continue;
        if (k < 2) done = ProgramWord(AreaKind::Config, uint32_t(k), pulseData_);
        else if (k == 2) done = ProgramWord(AreaKind::Fuses, 0, 0x00);
        else done = ProgramWord(AreaKind::Lock, 0, 0xFFu & ~(1u << (k - 3)));
      }
      break;
    }
    case Mcu8051Op::EraseConfig:
      if (width >= type_.minEraseNs) done = EraseArea(AreaKind::Config);
      break;
    case Mcu8051Op::WriteOption:
      if (type_.optionAt && pulseAddr_ == type_.optionAt) done = ProgramWord(AreaKind::Config, 0, pulseData_);
      break;
    case Mcu8051Op::Init:
      // Its effect is not published: the pulse is accepted, nothing kept changes.
      done = width >= type_.minEraseNs;
      break;
    default: break;
  }
  if (!done) ++refused_;
}

// A byte load of a page-write part at `now`: a load more than pageLoadNs
// after the last one closes the open page (its write cycle runs from then),
// and a load within the cycle, or into another page while one is open, is
// refused.
bool Parallel8051::LoadPageByte(AreaKind area, uint32_t page, uint32_t address, uint64_t now) {
  (void)address;
  if (pageOpen_ && now > lastLoad_ + type_.pageLoadNs) {
    pageOpen_ = false;
    busyUntil_ = lastLoad_ + type_.pageLoadNs + type_.writeCycleNs;
  }
  if (now < busyUntil_) return false;
  if (pageOpen_ && (area != pageArea_ || page != pageIndex_)) return false;
  pageOpen_ = true;
  pageArea_ = area;
  pageIndex_ = page;
  lastLoad_ = now;
  return true;
}

// A PROG pulse of the command-latch kind: the latched command says what it
// does; false when it changed nothing.
bool Parallel8051::CommandPulse(const SocketState &s, uint64_t width) {
  if (!pulseValid_ || !InProgrammingMode(s) || !VppOk() || width < type_.minProgNs) return false;
  const bool confirmed = pulseData_ == 0xD0;
  switch (pulseCommand_) {
    case 0x40:
      if (!ProgramWord(AreaKind::Code, pulseAddr_, pulseData_)) return false;
      ++writes_;
      return true;
    case 0x20:
      if (!confirmed || width < type_.minEraseNs || !ChipErase()) return false;
      ++erases_;
      return true;
    case 0x60: return confirmed && ProgramWord(AreaKind::Lock, 0, 0xFE);
    case 0x70: return confirmed && ProgramWord(AreaKind::Lock, 0, 0xFD);
    case 0x80: return confirmed && ProgramWord(AreaKind::Lock, 0, 0xFB);
    default: return false;
  }
}

void Parallel8051::OnPowerLoss() {
  hostEntered_ = armed_ = block1Selected_ = false;
  command_ = 0;
  latchLow_ = false;
  // A command erase still running is cut short: the memory is left as it was.
  if (erasePendingUntil_) {
    erasePendingUntil_ = 0;
    ++refused_;
  }
  heldMode_ = nullptr;
  rstHigh_ = xtalHigh_ = clockAtRise_ = false;
  xtalCount_ = eraseCount_ = flashStage_ = 0;
  pulseCount_ = 0;
  countedMode_ = nullptr;
  unlockStage_ = 0;
  entered_ = false;
  latchedHsb_ = 0xFF;
  pageBuffer_.fill(0xFF);
}

// One PROG pulse of the RD2 kind; false when it changed nothing.
bool Parallel8051::Rd2Op(Mcu8051Op op, uint64_t width) {
  const bool longPulse = width >= type_.minEraseNs;
  const bool open = unlockStage_ == 2;
  switch (op) {
    case Mcu8051Op::EntryCode:
      // Its effect is not published: the strobe is accepted and changes
      // nothing the model keeps.
      return true;
    case Mcu8051Op::Unlock:
      if (pulseData_ == 0x55) {
        unlockStage_ = 1;
        return true;
      }
      if (pulseData_ == 0xAA && unlockStage_ == 1) {
        unlockStage_ = 2;
        return true;
      }
      unlockStage_ = 0;
      return false;
    case Mcu8051Op::PageLoad:
      pageBuffer_[pulseAddr_ & 0x7F] = pulseData_;
      return true;
    case Mcu8051Op::PageProgram: {
      if (!open || !longPulse) return false;
      const uint32_t page = pulseAddr_ & ~0x7Fu;
      bool ok = true;
      for (uint32_t i = 0; i < 128 && page + i < type_.codeSize; ++i)
        ok = ProgramWord(AreaKind::Code, page + i, pageBuffer_[i]) && ok;
      if (ok) ++writes_;
      return ok;
    }
    case Mcu8051Op::ChipErase:
      if (!open || !longPulse || !ChipErase()) return false;
      ++erases_;
      return true;
    case Mcu8051Op::HsbWrite:
      if (!longPulse) {
        latchedHsb_ = pulseData_;
        return true;
      }
      return open && ProgramWord(AreaKind::Lock, 0, pulseData_);
    case Mcu8051Op::HsbOrXafLoad:
      if (!longPulse) {
        pageBuffer_[pulseAddr_ & 0x7F] = pulseData_;
        return true;
      }
      return open && ProgramWord(AreaKind::Lock, 0, latchedHsb_);
    case Mcu8051Op::XafProgram: {
      if (!open || !longPulse) return false;
      // The XAF bytes the user writes, from the page buffer; the others the
      // row keeps (Rd2XafCell).  The SSB only takes a higher level: its
      // bits only clear.
      bool ok = true;
      for (uint32_t i = 0; i < 6; ++i) {
        const Rd2Cell c = Rd2XafCell(i);
        if (!c.area) continue;
        const uint8_t b = c.raiseOnly ? uint8_t(Cells(*c.area)[c.word] & pageBuffer_[i]) : pageBuffer_[i];
        ok = ProgramWord(*c.area, c.word, b) && ok;
      }
      return ok;
    }
    default: return false;
  }
}

uint8_t Parallel8051::Rd2Read(Mcu8051Op op, uint32_t a) {
  const uint32_t k = a & 0xFF;
  if (op == Mcu8051Op::ReadHsb) return uint8_t(ReadWord(AreaKind::Lock, 0));
  // The XAF read answers the row's identifier copies, the others the part's.
  static constexpr uint32_t kIdAt[4] = {0x30, 0x31, 0x60, 0x61};
  for (size_t i = 0; op == Mcu8051Op::ReadXaf && i < 4; ++i)
    if (k == kIdAt[i]) return uint8_t(ReadWord(AreaKind::Calibration, uint32_t(i)));
  if (k == 0x30) return type_.rd2Signature[0];
  if (k == 0x31) return type_.rd2Signature[1];
  if (k == 0x60) return type_.rd2Signature[2];
  if (k == 0x61) return type_.rd2Signature[3];
  if (const Rd2Cell c = Rd2XafCell(k); op == Mcu8051Op::ReadXaf && c.area) return uint8_t(ReadWord(*c.area, c.word));
  return 0xFF;
}

// The XAF row (128 bytes) as Atmel "T89C51RD2" (4243G-8051-05/03,
// "Configuration and Manufacturer Information", "Software Security Bits")
// and "AT89C51RD2/ED2" give it: the boot status byte BSB at 0 and the
// software boot vector SBV at 1 (Config words 0, 1; defaults FFH and FCH),
// the HSB at 4 and the software security byte SSB at 5 (Lock words 0, 1;
// default FFH, no security), and copies of the manufacturer ID, family
// code, product name and revision that the boot loader reports (the
// maker's: no command writes them).  The SSB's level only rises ("can only
// write a higher priority level"); "only a full chip erase in parallel mode
// ... or ISP command can reset the software security bits", so the chip
// erase clears it (with the code and the HSB) and keeps BSB and SBV.  The
// document names no other byte: they are reserved and hold no cell here
// (they read FFH); the XAF program leaves them and the identifier copies as
// the row holds them.  The cell of position k (no area: none).
Parallel8051::Rd2Cell Parallel8051::Rd2XafCell(uint32_t k) {
  switch (k) {
    case 0: return {AreaKind::Config, 0, false};
    case 1: return {AreaKind::Config, 1, false};
    case 4: return {AreaKind::Lock, 0, false};
    case 5: return {AreaKind::Lock, 1, true};
    default: return {};
  }
}

// ---- Level-held parts ---------------------------------------------------------

uint32_t Parallel8051::IspBytes() const {
  if (type_.fixedIspBytes) return type_.fixedIspBytes;
  if (!type_.ispSetting) return 0;
  const uint8_t v = IspSetting();
  return v < 0x10 ? 512u * std::min<uint32_t>(v, 8) : 0;
}

bool Parallel8051::HeldProgrammingMode(const SocketState &s) const {
  if (!InProgramMode() || !Level(s, kRstPin)) return false;
  if (type_.xtalPulses) return xtalCount_ >= type_.xtalPulses;
  if (type_.clockAtReset) return clockAtRise_;
  return !type_.needsClock || s.clockPin == Placed().Socket(Lead(kXtal1Pin));
}

const Mcu8051Mode *Parallel8051::HeldModeNow(const SocketState &s) const {
  const PinMask highs = HighLeads(s);
  for (size_t k = 0; k < modeBits_.size(); ++k)
    if (modeBits_[k].Match(highs)) return &type_.modes[k];
  return nullptr;
}

static bool IsReadOp(Mcu8051Op op) {
  return op == Mcu8051Op::ReadCode || op == Mcu8051Op::ReadIsp || op == Mcu8051Op::ReadSignature ||
         op == Mcu8051Op::ReadConfig || op == Mcu8051Op::ReadMakerId || op == Mcu8051Op::ReadPartId;
}

bool Parallel8051::InGap(uint32_t a) const { return a >= type_.gapFrom && a < type_.gapTo; }

void Parallel8051::UpdateHeld(const SocketState &s) {
  // Reset and the clock by pin: the count starts when RST rises.
  const bool rst = Level(s, kRstPin);
  if (rst && !rstHigh_) {
    xtalCount_ = 0;
    clockAtRise_ = s.clockPin == Placed().Socket(Lead(kXtal1Pin));
  }
  rstHigh_ = rst;
  const bool xtal = Level(s, kXtal1Pin);
  if (rst && xtal && !xtalHigh_ && s.clockPin != Placed().Socket(Lead(kXtal1Pin))) ++xtalCount_;
  xtalHigh_ = xtal;
  if (erasePendingUntil_ && s.nowNs >= erasePendingUntil_) {
    erasePendingUntil_ = 0;
    HeldErase(false);
  }
  // The multiplexed bus's address latch: transparent while its pin is high.
  if (type_.addressLatchPin && Level(s, type_.addressLatchPin)) latchedLow_ = Data(s);

  const Mcu8051Mode *m = HeldProgrammingMode(s) ? HeldModeNow(s) : nullptr;
  if (m != heldMode_) {
    if (heldMode_ && !IsReadOp(heldMode_->op)) EndHeld(s);
    heldMode_ = m;
    heldSince_ = s.nowNs;
    heldValid_ = true;
    strobeSeen_ = false;
    pulseAddr_ = Address(s);
    pulseData_ = Data(s);
  }
  if (m && !IsReadOp(m->op)) {
    if (m->vpp && !VppOk()) heldValid_ = false;
    if (m->minVccMv && LeadMv(s, Lead(kVccPin)) < m->minVccMv) heldValid_ = false;
    if (m->strobeLow && !strobeSeen_ && !Level(s, m->strobeLow)) {
      strobeSeen_ = true;
      pulseAddr_ = Address(s);
      pulseData_ = Data(s);
    }
  }

  // Outputs: a read mode drives the byte's 0 bits (open drain) once address
  // and mode have stood for the access time; nothing beyond the memory.
  ReleaseLeads();
  const uint32_t a = Address(s);
  if (!m || !IsReadOp(m->op)) {
    readMode_ = nullptr;
    return;
  }
  if (m != readMode_ || a != readAddr_) {
    readMode_ = m;
    readAddr_ = a;
    readSince_ = s.nowNs;
  }
  if (s.nowNs - readSince_ < type_.accessNs || erasePendingUntil_) return;
  uint8_t byte = 0xFF;
  if (m->op == Mcu8051Op::ReadIsp) {
    if (a == 0x100) byte = IspSetting();
  } else if (m->op == Mcu8051Op::ReadSignature) {
    for (int k = 0; k < 3; ++k)
      if (a == type_.signatureAt[size_t(k)]) byte = uint8_t(ReadWord(AreaKind::Signature, uint32_t(k)));
  } else if (m->op == Mcu8051Op::ReadMakerId || m->op == Mcu8051Op::ReadPartId) {
    byte = uint8_t(ReadWord(AreaKind::Signature, m->op == Mcu8051Op::ReadMakerId ? 0 : 1));
  } else if (m->op == Mcu8051Op::ReadConfig) {
    if (a < type_.optionBytes) byte = uint8_t(ReadWord(AreaKind::Fuses, a));
  } else if (a < type_.codeSize && !InGap(a)) {
    byte = uint8_t(ReadWord(AreaKind::Code, a));
  }
  const int *pins = type_.flashBus ? kP1Pins : kP0Pins;
  for (int k = 0; k < 8; ++k)
    if (!(byte & (1u << k))) DriveLead(Lead(pins[k]), false);
}

// The pins left a programming mode: it takes effect when it was held long
// enough, with its strobe, VPP and supplies throughout.  A mode whose strobe
// never came was only passed through while the pins changed; so was one
// that lasted no time at all when the mode needs time.
void Parallel8051::EndHeld(const SocketState &s) {
  const Mcu8051Mode &m = *heldMode_;
  const uint64_t width = s.nowNs - heldSince_;
  if (m.strobeLow && !strobeSeen_) return;
  if (width < m.minNs) {
    if (width > 0) ++refused_;
    if (m.op == Mcu8051Op::ChipErase) eraseCount_ = 0;
    return;
  }
  if (!heldValid_ || !RunHeld(m, s)) ++refused_;
}

bool Parallel8051::HeldErase(bool spareIsp) {
  const uint32_t keep = spareIsp ? IspBytes() : type_.fixedIspBytes;
  auto &code = Cells(AreaKind::Code);
  for (uint32_t a = 0; a + keep < type_.codeSize && a < code.size(); ++a) code[a] = 0xFF;
  for (uint32_t &lock : Cells(AreaKind::Lock)) lock = 0xFF;
  if (type_.optionBytes) {
    auto &options = Cells(AreaKind::Fuses);
    std::fill(options.begin(), options.end(), 0xFF);
  }
  ++erases_;
  return true;
}

bool Parallel8051::RunHeld(const Mcu8051Mode &m, const SocketState &s) {
  if (erasePendingUntil_) return false;  // busy erasing
  if (m.op != Mcu8051Op::ChipErase) eraseCount_ = 0;
  switch (m.op) {
    case Mcu8051Op::WriteCode:
      if (pulseAddr_ >= type_.codeSize - type_.fixedIspBytes || InGap(pulseAddr_)) return false;
      if (pulseData_ == 0xFF) return true;  // programs nothing
      if (!ProgramWord(AreaKind::Code, pulseAddr_, pulseData_)) return false;
      ++writes_;
      return true;
    case Mcu8051Op::ChipErase:
      if (IsProtected({AreaKind::Lock, 0, 0x01}) && type_.flashBus) return false;
      if (++eraseCount_ < type_.erasePulses) return true;
      eraseCount_ = 0;
      return HeldErase(true);
    case Mcu8051Op::Secure: return ProgramWord(AreaKind::Lock, 0, 0xFC);
    case Mcu8051Op::Init: return true;  // the pre-erase step: nothing kept changes
    case Mcu8051Op::WriteConfig:
      return pulseAddr_ < type_.optionBytes && ProgramWord(AreaKind::Fuses, pulseAddr_, pulseData_);
    case Mcu8051Op::IspClear:
      return pulseAddr_ == 0x100 && ProgramWord(AreaKind::Config, 0, 0xFF);
    case Mcu8051Op::IspConfig:
      if (pulseAddr_ < 0x100 || pulseAddr_ > 0x110 || (pulseAddr_ & 1)) return false;
      return ProgramWord(AreaKind::Config, 0, (pulseAddr_ - 0x100) / 2);
    case Mcu8051Op::Unprotect: return HeldErase(false);
    case Mcu8051Op::FlashCommand: return FlashCycle(pulseAddr_, pulseData_, s);
    default: return false;
  }
}

// One command cycle of the MSU2964: the JEDEC sequences for a byte write and
// the chip erase; a cycle out of sequence resets it.
bool Parallel8051::FlashCycle(uint32_t a, uint8_t d, const SocketState &s) {
  const uint32_t k = a & 0x7FFF;
  const int stage = flashStage_;
  flashStage_ = 0;
  switch (stage) {
    case 0:
    case 4:
      if (k == 0x5555 && d == 0xAA) flashStage_ = stage + 1;
      return flashStage_ != 0;
    case 1:
    case 5:
      if (k == 0x2AAA && d == 0x55) flashStage_ = stage + 1;
      return flashStage_ != 0;
    case 2:
      if (k == 0x5555 && d == 0xA0) flashStage_ = 3;
      if (k == 0x5555 && d == 0x80) flashStage_ = 4;
      return flashStage_ != 0;
    case 3:
      if (!ProgramWord(AreaKind::Code, a, d)) return false;
      ++writes_;
      return true;
    case 6:
      if (k != 0x5555 || d != 0x10 || IsProtected({AreaKind::Lock, 0, 0x01})) return false;
      erasePendingUntil_ = s.nowNs + type_.eraseBusyNs;
      return true;
    default: return false;
  }
}


void Parallel8051::OnUpdate(const SocketState &s) {
  lastState_ = s;
  if (type_.heldModes) {
    UpdateHeld(s);
    return;
  }
  if (type_.sstKind) {
    // External-host mode: PSEN falling while RST is high enters it; RST low
    // or EA low leaves it, and a read-ID arms the commands.
    const bool rst = Level(s, kRstPin), psen = Level(s, kPsenPin);
    if (!rst || !Level(s, kEaPin) || !InProgramMode()) hostEntered_ = armed_ = block1Selected_ = false;
    if (rst && psenWasHigh_ && !psen && InProgramMode()) hostEntered_ = true;
    psenWasHigh_ = psen;
  }
  // An erase that completes while its strobe is held low (the state since
  // the last update held until now).
  if (type_.eraseWhileLow && progLow_ && pulseMode_ && pulseMode_->op == Mcu8051Op::ChipErase && pulseValid_ &&
      !eraseDone_ && s.nowNs - progStart_ >= type_.minEraseNs) {
    eraseDone_ = ChipErase();
    if (eraseDone_) ++erases_;
  }
  const bool prog = Level(s, type_.progPin);
  const bool mode = InProgrammingMode(s);
  if (!prog && !progLow_) {
    progLow_ = true;
    progStart_ = s.nowNs;
    pulseAddr_ = Address(s);
    pulseData_ = Data(s);
    pulseMode_ = mode ? ModeNow(s, true) : nullptr;
    strobeSeen_ = false;
    strobeAtFall_ = pulseMode_ && pulseMode_->strobe && Level(s, pulseMode_->strobe);
    pulseValid_ = mode && (!pulseMode_ || OpVppOk(pulseMode_->op, s));
    pulsePowered_ = mode;
    eraseDone_ = false;
    pulseCommand_ = command_;
  }
  if (progLow_) {
    if (!mode || (pulseMode_ && !OpVppOk(pulseMode_->op, s)) || (pulseMode_ && ModeNow(s, true) != pulseMode_))
      pulseValid_ = false;
    if (pulseMode_ && pulseMode_->strobe && !strobeSeen_ && Level(s, pulseMode_->strobe)) {
      // The write takes the address and byte present when P2.7 goes high.
      strobeSeen_ = true;
      strobeAt_ = s.nowNs;
      pulseAddr_ = Address(s);
      pulseData_ = Data(s);
    }
    if (prog) EndPulse(s);
  }

  if (type_.commandLatch) {
    CommandLatchUpdate(s, mode, prog);
    return;
  }

  // Outputs: read code or signature with PROG high (open drain: the 0 bits),
  // valid once address and mode have stood for the access time.
  ReleaseLeads();
  const Mcu8051Mode *m = mode && (prog || type_.readsWithProgLow) ? ModeNow(s, false) : nullptr;
  if (type_.sstKind && m && m->op == Mcu8051Op::ReadSignature) armed_ = true;
  const uint32_t a = Address(s);
  if (m != readMode_ || a != readAddr_) {
    readMode_ = m;
    readAddr_ = a;
    readSince_ = s.nowNs;
  }
  if (!m || s.nowNs - readSince_ < type_.accessNs) return;
  uint8_t byte = 0xFF;
  if (type_.rd2Kind && m->op != Mcu8051Op::ReadCode) {
    byte = Rd2Read(m->op, a);
  } else if (m->op == Mcu8051Op::ReadMakerId || m->op == Mcu8051Op::ReadPartId) {
    byte = uint8_t(ReadWord(AreaKind::Signature, m->op == Mcu8051Op::ReadMakerId ? 0 : 1));
  } else if (WinbondOrSst() && m->op == Mcu8051Op::ReadCode) {
    AreaKind area;
    uint32_t index;
    if (type_.sstKind && !armed_) return;
    if (Cell(s, a, area, index)) byte = uint8_t(ReadWord(area, index));
  } else if (m->op == Mcu8051Op::ReadCode) {
    byte = uint8_t(ReadWord(AreaKind::Code, a));
  } else if (m->op == Mcu8051Op::ReadData) {
    byte = uint8_t(ReadWord(AreaKind::DataEeprom, a % type_.dataEepromSize));
  } else if (m->op == Mcu8051Op::ReadClock) {
    if (a == 0) byte = uint8_t(ReadWord(AreaKind::Fuses, 0));
  } else if (m->op == Mcu8051Op::ReadFuses) {
    byte = uint8_t(ReadWord(AreaKind::Fuses, 0));
  } else if (m->op == Mcu8051Op::ReadConfig && !type_.configAt.empty()) {
    const auto &at = type_.configAt;
    if (a == at[0]) byte = uint8_t(ReadWord(AreaKind::Config, 0));
    if (a == at[1]) byte = uint8_t(ReadWord(AreaKind::Config, 1));
    if (a == at[2]) byte = uint8_t(ReadWord(AreaKind::Fuses, 0));
    if (a == at[3]) byte = uint8_t(ReadWord(AreaKind::Lock, 0));
    for (uint32_t k = 0; k < 3; ++k)
      if (a == type_.signatureAt[k]) byte = uint8_t(ReadWord(AreaKind::Signature, k));
  } else if (m->op == Mcu8051Op::ReadConfig) {
    if (a == 0) byte = uint8_t(ReadWord(AreaKind::Lock, 0));
    if (a >= 1 && a <= type_.configBytes) byte = uint8_t(ReadWord(AreaKind::Config, a - 1));
    if (type_.clockByte && a == type_.configBytes + 1) byte = uint8_t(ReadWord(AreaKind::Fuses, 0));
  } else if (m->op == Mcu8051Op::ReadSecurity) {
    // Security bits 1 and 2 on P0.6 and P0.7 at 0, bit 3 on P0.0 at 1 (a
    // programmed bit reads 1).
    const uint8_t lock = LockBits();
    if (a == 0) byte = uint8_t(((lock & 1) ? 0x40 : 0) | ((lock & 2) ? 0x80 : 0));
    else if (a == 1) byte = (lock & 4) ? 0x01 : 0x00;
    else byte = 0x00;
  } else if (m->op == Mcu8051Op::ReadLock) {
    byte = uint8_t(0xE3 | (LockBits() << 2));  // a programmed bit reads 1
  } else {
    for (uint32_t k = 0; k < 3; ++k)
      if (a == type_.signatureAt[k]) byte = uint8_t(ReadWord(AreaKind::Signature, k));
    if (type_.optionAt && a == type_.optionAt) byte = uint8_t(ReadWord(AreaKind::Config, 0));
  }
  for (int k = 0; k < 8; ++k)
    if (!(byte & (1u << k))) DriveLead(Lead(kP0Pins[k]), false);
}

// The command-latch kind: P2.6 rising with P2.7 high latches P0 as the
// command; P2.7 low enables the outputs of the read commands.
void Parallel8051::CommandLatchUpdate(const SocketState &s, bool mode, bool prog) {
  const bool p26 = Level(s, P26), p27 = Level(s, P27);
  if (!mode) {
    latchLow_ = false;
  } else if (p27 && !p26) {
    latchLow_ = true;
  } else if (latchLow_ && p26) {
    latchLow_ = false;
    if (p27) command_ = Data(s);
  }
  ReleaseLeads();
  const bool read = mode && prog && !p27 && (command_ == 0xC0 || command_ == 0x90);
  const uint32_t a = Address(s);
  const Mcu8051Mode *key = read ? (command_ == 0xC0 ? &kReadCodeKey : &kReadSignatureKey) : nullptr;
  if (key != readMode_ || a != readAddr_) {
    readMode_ = key;
    readAddr_ = a;
    readSince_ = s.nowNs;
  }
  if (!read || s.nowNs - readSince_ < type_.accessNs) return;
  uint8_t byte = 0xFF;
  if (command_ == 0xC0) {
    byte = uint8_t(ReadWord(AreaKind::Code, a));
  } else {
    for (uint32_t k = 0; k < 3; ++k)
      if (a == type_.signatureAt[k]) byte = uint8_t(ReadWord(AreaKind::Signature, k));
  }
  for (int k = 0; k < 8; ++k)
    if (!(byte & (1u << k))) DriveLead(Lead(kP0Pins[k]), false);
}

}  // namespace sim
