// What the whole-program tests give the forms that take more than a buffer
// of bytes: the XC9572XL's SVF file and the Holtek ".OTP" image.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "devices/mcu-other/OtpImage.h"

namespace kiv::test {

// The SVF file of a CPLD visit: the XC9572XL's IDCODE checked, a bulk erase
// given its Run-Test/Idle time, a blank check that captures the erased state.
inline const char *const kXc9572xlSvf =
    "STATE RESET IDLE;\n"
    "SIR 8 TDI (fe);\n"
    "SDR 32 TDI (00000000) TDO (59604093) MASK (0fffffff);\n"
    "SIR 8 TDI (e8);\n"
    "SDR 6 TDI (05);\n"
    "RUNTEST 1E-3 SEC;\n"
    "SIR 8 TDI (ed);\n"
    "SDR 18 TDI (3ffff);\n"
    "RUNTEST 2E-1 SEC;\n"
    "SIR 8 TDI (f0);\n"
    "RUNTEST 1E-3 SEC;\n";

// A Holtek ".OTP" image of romBytes random program bytes (14-bit words, low
// byte first: the blank OTP reads 0 and programming only sets bits) and the
// given option bytes, as a load of the file puts it in the buffer.
inline std::vector<uint8_t> RandomOtpImage(size_t romBytes, std::mt19937 &rng, const std::vector<uint8_t> &options) {
  std::vector<uint8_t> rom(romBytes);
  for (size_t i = 0; i < romBytes; ++i) rom[i] = static_cast<uint8_t>(rng()) & (i % 2 ? 0x3F : 0xFF);
  return WriteOtpImage(rom, options);
}

}  // namespace kiv::test
