// The AT89C51RD2, T89C51RC2 and T89C51RD2 forms: one skeleton with a
// description per form.  8 to 64 KB of code written in 128-byte pages after
// the unlock pair 55H, AAH, at logic level on EA/VPP (4.5 V preset); the
// hardware security byte HSB from its boxes; the configuration bytes BSB,
// BSV, SSB.
//
//   TAt89c51rd2x  "ATMEL_RD2"       key "AT89C51RD2"
//   TT89c51rc2x   "T89C51RB2/RC2"   key "T89C51RC2"
//   TT89c51rd2x   "WM-T89C51RD2"    key "T89C51RD2"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

// One HSB box: its control, caption, the HSB bit it clears when ticked, its
// tick at start.
struct HsbBox {
  const char *name;
  std::string caption;
  int bit;
  bool ticked;
};

// What one of the three forms is.
struct Rd2FormKind {
  std::string formClass, caption;
  int rows;                        // table rows after the placeholder
  bool pin15High;                  // A15 not driven: pin 15 held high
  bool entryVppAndP31;             // EnterProgramMode selects the VPP pin and drives 11 H
  bool entryCode;                  // EnterProgramMode sends the entry code 69H
  int pagePulses;                  // 10 ms programming pulses per page
  bool eraseLoadsFfPage;           // erase loads a page of FFH before its pulse
  bool eraseSecondPulse;           // erase ends with the 7FH pulse
  bool hsbStrobed;                 // HSB: strobed byte, pulse in the HSB-program set
  bool configSixBytes;             // configuration: six bytes and two pulses (else the read block)
  bool ssbEdit;
  bool oscParam;                   // "osc=" enables the OSC box
  bool startTexts;                 // start texts of SecrityClick and RdSecClick
  bool cancelAndRdIdSub;           // CancelBtn and the hidden RdIDSub button
  bool prepareBeforeAuto;          // PrepareChip and the buffer check before the auto loop
  std::vector<HsbBox> boxes;
};

class TRd2Form : public Mcu8051Form {
 public:
  explicit TRd2Form(Rd2FormKind kind);
  static std::vector<T51Row> DeviceTable(int rows);
  const std::vector<T51Row> &Table() const override { return table_; }
  const Rd2FormKind &Kind() const { return kind_; }

  void SetupDevice() override;

  void EnterProgramMode();
  bool PrepareChip();
  // Levels of pins 27, 28, 13, 16, 17, queued as 27, 28, 16, 17, 13.
  static void SetModePins(bool p27, bool p28, bool p13, bool p16, bool p17);
  static void ProgramByte(uint8_t b);
  static void WriteUnlockCode();
  // HsbValue from the boxes (a ticked box's bit is 0).
  uint8_t ComputeHsb() const;
  uint8_t HsbValue = 0xFF;

 private:
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void EraseClick();
  void IDClick();
  void ReadXAFClick();
  // The configuration set's bytes (BSB, SBV at 0, 1, the HSB at 4, the SSB
  // at 5) into ReplyBuffer; false after a supply fault.
  bool ReadConfigBytes();
  void RdSecClick();
  // The HSB into `hsb` (false after a failed contact check).
  bool ReadHsb(uint8_t &hsb);
  void CheckBox1Click();
  void SecrityClick();
  void WrConfigClick();
  void RdIDSubClick();
  bool Prologue();
  // The read set-up of read (0), blank check (1) and verify (2); false on
  // over-current.
  bool ReadSetup(int which);
  Rd2FormKind kind_;
  std::vector<T51Row> table_;
};

class TAt89c51rd2x : public TRd2Form {
 public:
  TAt89c51rd2x();
  static std::vector<T51Row> DeviceTable() { return TRd2Form::DeviceTable(4); }
};
class TT89c51rc2x : public TRd2Form {
 public:
  TT89c51rc2x();
  static std::vector<T51Row> DeviceTable() { return TRd2Form::DeviceTable(3); }
};
class TT89c51rd2x : public TRd2Form {
 public:
  TT89c51rd2x();
  static std::vector<T51Row> DeviceTable() { return TRd2Form::DeviceTable(4); }
};

extern TAt89c51rd2x *At89c51rd2x;
extern TT89c51rc2x *T89c51rc2x;
extern TT89c51rd2x *T89c51rd2x;

}  // namespace kiv
