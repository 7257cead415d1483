// The one-time-programmable MDT microcontrollers (PIC-compatible, 14-bit
// words) through the MDT design "mdt2000": control line n drives socket pin
// n, line 0x3F is the data direction, the RB port is output port 0 (DIP18)
// or 1 (DIP28) and input port 1 or 2.  Each word goes as two 7-bit halves
// (RA1 chooses the half, RA0 strobes a write, RA2 enables the chip's
// output), four OSC1 clocks step the chip's counter, MCLR carries VPP, and
// RB0 at the VPP rise chooses the configuration word (1) or the program
// memory (0).
//
//   TMdt20xx  (key "MDT2000")  MDT2005/2010 (DIP18), MDT2015/2020 (DIP28)
//   TMdt2051x (key "MDT2051")  MDT2051 (DIP18)
//
// Writes take only an MDT image (MdtConvert.h): a ".BIN" buffer file, or a
// buffer this form read from a chip and nobody has changed since.
#pragma once

#include <array>
#include <string_view>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

// The socket pins of a row's lines.
struct MdtLines {
  int strobe = 0, half = 0, sense = 0, clock = 0, osc2 = 0, reset = 0;
};

class MdtForm : public PicForm {
 public:
  MdtForm(std::string formClass, PicProfile profile);

  // The ".MDT" flag text into the controls (bytes 0, 1, 3 and, with the
  // start-up delay group, 4); short or odd text leaves what it lacks.
  void ReadSideText(std::string_view content);
  std::string SideText() const;

  // Whether the buffer is the image this form read (and nothing changed it).
  bool Marked() const;

 protected:
  int ProgramBytesMax() const override { return static_cast<int>(kPicEepromBase); }
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  void ProgramWord(int w) override;
  void EraseChip() override {}
  void ShowConfig() override;
  void TakeConfig() override;
  void QueueWordRead() override { ReadWord(); }
  void RunAutoSequence() override;
  // The forms take binary images only.
  EepromHexMap EepromFile() const override { return {}; }

  virtual std::vector<std::pair<PicDeviceRow, MdtLines>> Rows() const = 0;
  virtual bool ClocksAfterVpp() const { return true; }
  virtual int WriteMs() const = 0;
  virtual bool HasStartupDelay() const { return true; }
  virtual void TakeFields(int &config) const;
  virtual void ShowFields(int config);

  const MdtLines &Lines() const;
  bool WideRow() const { return Row().VccPin == 8; }  // the DIP28 rows
  bool CheckContacts();
  void SetReadMode(bool read);
  void Line(int pin, bool high);
  void PutData(int v);
  void SampleData();
  void ClockPulses(int n);
  void PowerUp();
  bool Enter(int area, bool read);  // false: over-current at VPP
  void Exit();
  void ReadWord();
  bool WritableImage();
  void AddMdtControls(const std::vector<std::string> &speeds);

  void Blank();
  void Verify();
  void Write();
  void ReadToFile();
  void RdConfig();
  void WtConfig();
  // The configuration word as the chip reads it (false: over-current).
  bool ReadConfigWord(uint32_t &config);

  std::vector<MdtLines> lines_;

 private:
  uint64_t BufferHash() const;
  std::string markName_;
  uint64_t markHash_ = 0;
  bool marked_ = false;
};

class TMdt20xx : public MdtForm {
 public:
  TMdt20xx();

 protected:
  std::vector<std::pair<PicDeviceRow, MdtLines>> Rows() const override;
  int WriteMs() const override;
};

class TMdt2051x : public MdtForm {
 public:
  TMdt2051x();

 protected:
  std::vector<std::pair<PicDeviceRow, MdtLines>> Rows() const override;
  bool ClocksAfterVpp() const override { return false; }
  int WriteMs() const override;
  bool HasStartupDelay() const override { return false; }
  void TakeFields(int &config) const override;
  void ShowFields(int config) override;
};

extern TMdt20xx *Mdt20xx;
extern TMdt2051x *Mdt2051x;

}  // namespace kiv
