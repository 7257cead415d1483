// The Dallas high-speed 8051 forms in parallel programming mode, one
// skeleton with two kinds:
//   * TDs89c4xx (window "DS89C4x0", key "DS89C4X0"): DS89C420..DS89C450,
//     flash programmed at 5 V (EA a logic high), one PROG pulse a byte,
//     an erase of code and of the option register, no read of the code;
//     refused on the 4140 and 4150 programmers;
//   * TDs87c520x (window "DS87c520", key "DS87C520"): the DS87C520 EPROM,
//     12.5 V on EA/VPP, five PROG pulses a byte and 25 a lock bit or the
//     option register.
// Both: a fresh power-up before every operation, the mode pins P2.6, P2.7,
// P3.6, P3.7 (and P3.3), A14/A15 on P3.4/P3.5, the signature at 30H, 31H,
// 60H and the watchdog option at FCH, four lock levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

// The mode-pin sets (levels of pins 27, 28, 16, 17 and, where the set
// drives it, 13).
enum class DallasModeSet { Idle, Read, Program, Option, EraseCode, EraseOption, Lock1, Lock2, Lock3 };

// What the two kinds differ in, as data.
struct DallasKind {
  const char *formClass;
  const char *caption;
  std::vector<T51Row> table;
  Bitstreams8051 bits;
  int vppMv;
  bool flash;            // erase and option erase; EA/VPP a logic high
  int pulsesPerByte;     // PROG pulses of a code byte
  int pulsesPerConfig;   // PROG pulses of a lock bit or the option (0: one ProgramByte)
  uint8_t entryWait;     // the wait after the clock is routed
};

class Dallas8051Form : public Mcu8051Form {
 public:
  explicit Dallas8051Form(DallasKind kind);
  const std::vector<T51Row> &Table() const override { return kind_.table; }
  void SetupDevice() override;

  // A fresh power-up of the chip into programming mode (idle set).
  void EnterProgramMode();
  static void SetModePins(DallasModeSet set);
  // The byte on P0 and its PROG pulse(s).
  void ProgramByte(uint8_t b);
  // A lock bit or option byte: the DS87's 25 pulses, the DS89's ProgramByte.
  void ProgramConfigByte(uint8_t b);
  void WriteLockBit(int level);
  // False after a refused set-up (the 4140/4150 refusal): the form stays
  // unprepared and every operation is refused.
  bool Prepared() const { return prepared_; }
  const DallasKind &Kind() const { return kind_; }

 private:
  bool Ready();
  bool Contact();
  bool Probe();  // IDClick's reading; false when the contact check failed
  // The option byte at FCH as the probe reads it, into `read` of the one
  // word (false when the probe failed).
  bool ReadOption(std::vector<WrittenWord> &words);
  bool SignatureOk();
  void IDClick();
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void EraseClick();
  void ConfigClick();
  void SecrityClick();
  enum class ReadEa { None, First, Last };
  static void ReadMode(ReadEa ea);
  static void CheckMode(ReadEa ea);
  void HoldProg(int tenths);
  DallasKind kind_;
  bool prepared_ = false;
  uint8_t option_ = 0xFF;  // the option byte of the last probe
};

class TDs89c4xx : public Dallas8051Form {
 public:
  TDs89c4xx();
  static DallasKind MakeKind();
  static std::vector<T51Row> DeviceTable() { return MakeKind().table; }
  // The models 4140 and 4150 cannot program the DS89 flash: set-up refuses
  // them, and their device selection does not offer the lines.
  static bool ServesModel(int model) { return model != 4140 && model != 4150; }
};

class TDs87c520x : public Dallas8051Form {
 public:
  TDs87c520x();
  static DallasKind MakeKind();
  static std::vector<T51Row> DeviceTable() { return MakeKind().table; }
};

extern TDs89c4xx *Ds89c4xx;
extern TDs87c520x *Ds87c520x;

}  // namespace kiv
