// What the 87C5x-style OTP forms share (the 87C5x/97C5x, 87C591 and
// V87C54/58 forms): the power-up with a reset pulse, the entry into
// programming mode from a pin list, the PROG pulse trains of N pulses a
// byte, the two-byte signature check, and the controls the strobed forms
// have in common.  Each form gives its table, pin lists, pulse count and
// wait, and writes its handlers from these blocks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

using PinLevels = std::vector<std::pair<int, bool>>;

class Otp87Form : public Mcu8051Form {
 public:
  using Mcu8051Form::Mcu8051Form;
  const std::vector<T51Row> &Table() const override { return table_; }

  // GND and VCC on, RST pulsed high then low (queued).
  void PowerUpChip();
  // Supply attributes on XTAL1/XTAL2, VCC off and on (GND selected before,
  // after or not at all, as the form says), the clock on XTAL1, then the
  // form's entry pins; flushed.
  void EnterProgramMode();
  // The byte on P0, then the form's number of PROG pulses of its wait.
  void ProgramByte(uint8_t b);
  static void PulseTrain(int n, uint8_t waitOpcode);
  static void ApplyPins(const PinLevels &levels);
  // The two-byte check of ReadId against ExpectedId after `probe`.
  bool CheckSignature2(const std::function<bool()> &probe);

 protected:
  // The captions of the controls both forms have; the ones only one form
  // has it adds itself.
  struct Captions {
    std::string id, verify, program;
  };
  void AddCommonControls(const Captions &c, const std::function<void()> &id, const std::function<void()> &read,
                         const std::function<void()> &write, const std::function<void()> &blank,
                         const std::function<void()> &verify, const std::function<void()> &secrity);
  // Setup after the frame's steps: the end address, the supplies.
  bool SetupOtp();

  std::vector<T51Row> table_;
  PinLevels enterPins_;         // the levels EnterProgramMode leaves
  enum class Ground { None, BeforeVccOff, AfterVccOff };
  Ground ground_ = Ground::AfterVccOff;
  int pulsesPerByte_ = 5;
  uint8_t pulseWait_ = 0x19;    // CmdWaitShort
};

// A row: label, last address, the flag that enables the security bit 3 box.
T51Row OtpRow(const char *label, int32_t last, std::array<uint8_t, 3> signature, bool bit3);

}  // namespace kiv
