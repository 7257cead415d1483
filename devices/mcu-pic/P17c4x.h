// The PIC17C4x form (key "P17C4X"): the EPROM parts in their parallel
// programming mode on the programmer's PIC17 design: a 16-bit word or
// address on output ports 0 (bits 15-8) and 1 (bits 7-0), control line 2
// the programming pulse, 3 latch and step, 4 high while the programmer
// presents a word or address, 5 high in programming mode, and the word read
// back on input ports 2 (low byte) then 1 (high byte).  Program word k sits
// at buffer bytes 2k (low) and 2k+1 (high); the configuration locations
// 0xFE00-0xFE0F are programmed one at a time from the ticked boxes.
#pragma once

#include <array>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

// The PIC17 transport (queued, nothing flushed).
void PulseControlLine(int line, int n);
void LoadPic17Address(int address);
// Steps to the word, reads it (two reply bytes, low first), steps on.
void ReadPic17Word();

class TP17c4x : public PicForm {
 public:
  TP17c4x();

  std::array<uint8_t, 64> ConfigBytes{};

  void WriteClick();
  void BlankClick();
  void VerifyClick();
  void ReadToFileClick();
  void RdConfigClick() override;
  void WtConfigClick();

  // The contact masks by pm= (entries 0-8; others take entry 0).
  static std::pair<uint32_t, uint32_t> MaskOf(int pm);

 protected:
  int ProgramBytesMax() const override { return static_cast<int>(kPicEepromBase); }
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  std::string RowProblem() const override;
  void ProgramWord(int) override {}
  void EraseChip() override {}
  void ShowConfig() override {}
  void TakeConfig() override {}
  uint8_t CodeWordBits() const override { return 16; }
  // The configuration words 0xFE00.. at file addresses 0x1FC00..
  EepromHexMap EepromFile() const override {
    EepromHexMap m;
    m.configBegin = 0x1FC00;
    m.configEnd = 0x20000;
    return m;
  }

 private:
  void Enter();
  void Leave();
  // Reads program memory from 0, 32 words per reply; visit false stops.
  bool Scan(const std::function<bool(int, const uint8_t *)> &visit);
  void CheckProgram(bool verify, const PicText &running, const PicText &failure);
  // The sixteen configuration locations, two reply bytes each (own entry
  // and exit); false when the supply check at the entry failed.
  bool ReadConfigLocations(uint8_t *reply);
  // The configuration word into words[0].read.
  bool ReadConfigWord(std::vector<WrittenWord> &words);
  int pkg_ = 0;
};

extern TP17c4x *P17c4x;

}  // namespace kiv
