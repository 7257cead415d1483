// The one-time-programmable PIC16C5x in their parallel program/verify mode
// ("pic16c54dip18" / "pic16c57dip28": the word in RegEngine10/11, control
// lines 1 direction, 2 the T0CKI programming pulse, 3 the OSC1 address step,
// 4 the VPP gate, the chip's word on input ports 1 and 2), on the PIC form
// skeleton's table, configuration members and side file.
//
//   TP16c54x (key "P16C54")  PIC16C54/56/58 (DIP18, pin 1 in socket pin 12)
//   TP16c57x (key "P16C57")  PIC16C55/57 (DIP28, pin 1 in socket pin 7),
//                            a write-speed choice
//
// The counter starts on the configuration word; one step reaches word 0,
// N steps from word 0 the first user ID.  The parts program at VDD 4.75-5.25
// V and VPP 12.75-13.25 V with pulses of 100 us: the device lines give vcc=
// and vpp=, and every pulse of the write is CmdWaitPulse.
#pragma once

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class Pic16c5xParallelForm : public PicForm {
 public:
  Pic16c5xParallelForm(std::string formClass, PicProfile profile);

  // Primitive steps (queued).
  void SetModeLine(bool read);
  void SampleWord();
  void PulseWord(int w);
  void PulseWordLong(int w);

 protected:
  int ProgramBytesMax() const override { return static_cast<int>(kPicEepromBase); }
  void SetupRow(PicDeviceRow &row) override;
  void ProgramWord(int w) override { PulseWord(w); }
  void EraseChip() override {}
  void ShowConfig() override;
  void TakeConfig() override;
  void QueueWordRead() override { SampleWord(); }
  uint8_t CodeWordBits() const override { return 12; }
  EepromHexMap EepromFile() const override { return PicBaselineHexFile(Row().LastAddress); }
  // vcc= and vpp= within the parts' programming window (DS30190: VDD
  // 4.75-5.25 V, VIHH 12.75-13.25 V; MCLR is rated to 14 V).
  std::string RowProblem() const override;

  // What differs between the two forms.
  virtual const char *Bitstream() const = 0;
  virtual uint64_t PowerUpMask() const = 0;
  virtual int PulseCount() const = 0;  // CmdWaitPulse per PulseWord
  virtual bool SelectsGndAtSetup() const { return false; }
  virtual bool WriteSecondWait() const { return true; }
  virtual bool ReadWait() const { return false; }

  bool PowerUp5x();
  // Entry for reading (modeLine: the SetModeLine(true) step) and for
  // programming (waits: the write's 10 ms waits).
  bool EnterRead(bool modeLine = true);
  bool EnterProgram(bool waits);
  void Exit();
  void AddParallelControls(bool repeats);

  void ReadToFile5x();
  void Blank5x();
  void Verify5x();
  void Write5x();
  void RdConfig5x();
  void WtConfig5x();
  // The configuration word and the four ID nibbles into words[0..4].read
  // (its own read entry and exit); false when the entry failed.
  bool ReadConfigWords5x(std::vector<WrittenWord> &words);
  // Why the ID box cannot be written ("" when it holds one to four hex
  // digits, blanks around them aside): its text, named.
  std::string IdBoxProblem() const;
  // The auto refuses an ID box it would write before anything is powered.
  void RunAutoSequence() override;
  // The failure of a configuration read-back that found word `index`
  // (0 the configuration word, 1-4 the IDs) other than written.
  std::string ConfigWordsFailure(int index) const;

 private:
  void PulseCycle(int w, bool longPulse);
  void StepPulses(int n);
};

class TP16c54x : public Pic16c5xParallelForm {
 public:
  TP16c54x();

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  const char *Bitstream() const override { return "pic16c54dip18.bit"; }
  uint64_t PowerUpMask() const override { return 0x1FFFF800; }
  int PulseCount() const override { return 2; }
};

class TP16c57x : public Pic16c5xParallelForm {
 public:
  TP16c57x();

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  const char *Bitstream() const override { return "pic16c57dip28.bit"; }
  // Socket pins 7-34 but the PIC16C55/57's two unconnected leads (socket
  // 9 and 11): OSC1 and MCLR/VPP on 33 and 34 too (0xFFFFFAC0 left them out,
  // and a chip with either out of contact was programmed through nothing).
  uint64_t PowerUpMask() const override { return 0x3FFFFFAC0ull; }
  int PulseCount() const override;
  bool SelectsGndAtSetup() const override { return true; }
  bool WriteSecondWait() const override { return false; }
  bool ReadWait() const override { return true; }
};

extern TP16c54x *P16c54x;
extern TP16c57x *P16c57x;

}  // namespace kiv
