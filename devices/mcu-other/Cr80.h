// The CR80 OTP form (TCr80px00x, key CR80PX00): CR80P100, CR80P200 and
// CR81P100.  14-bit words travel as two 7-bit halves on the row's data port,
// steered by the row's control lines A-E and clock line, and are burnt with
// one to three program pulses.  Besides program memory it writes the option
// words (watchdog, oscillator, start-up time), the security word and the OTP
// row (ID "4130", the buffer checksum, optional write protection).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "devices/common/DeviceForm.h"

namespace kiv {

struct Cr80DeviceRow {
  const char *Name;
  uint8_t VppPin, VccPin, GndPin;
  uint8_t LineA, LineB, LineC, LineD, LineE;  // control lines of the chip's signals
  uint8_t DataPort;  // the port of the halves and the area code
  uint8_t ReadOp;    // CmdReadPort1 or CmdReadPort2
  int32_t VppMv;
  int32_t LastAddress;
  int32_t ClockLine;
  int EntryPulses;   // clock pulses after VPP at program-mode entry
  int SkipWords;     // words before program memory (read and discarded, written 0xFFFF)
  uint64_t ContactMask;
  std::vector<int> NoContactModels;  // models whose socket cannot check this row's contacts
};

class TCr80px00x : public DeviceForm {
 public:
  TCr80px00x();
  static const std::vector<Cr80DeviceRow> &DeviceTable();
  const Cr80DeviceRow &Row() const { return table_[row_]; }
  void SetupDevice() override;

  void WriteClick();
  void BlankClick();
  void VerifyClick();
  // The program memory read at `vcc` (back at 3.3 V after it) against the
  // buffer: false, with the verify's failure text and the progress at the
  // first differing block, where it differs (or the supply failed).
  bool CodeMatches(int vcc);
  void ReadToFileClick();
  void RdConfigClick();
  void WtConfigClick();
  void SecurityClick();
  void WrOTProwClick();
  void TakeConfig();
  int OptionByte = 0x3F;
  // The OTP row's words: "4130", the checksum, the write protection.
  std::vector<unsigned> OtpRow() const;

 private:
  void FillDeviceTable();
  bool PowerUp();
  void PinsOff();
  void EnterProgramMode(int area);
  bool EnterChecked(int area);  // false: over-current, pins off
  void ClockPulses(int n);
  void BurnPulses();
  void ProgramWord(unsigned w);
  void ReadNextWord();
  void SetLine1(bool high);
  void EndWrite();
  uint64_t Mask() const;
  // Reads words of the area just entered (line 1 high first) into two
  // samples each.
  void ReadWords(uint8_t *samples, int words, bool showProgress);
  int Words() const { return (Row().LastAddress + 1) / 2; }
  // `words` words of an area into two samples each (its own power-up, entry
  // and pins off); false when a power-up or the supply check failed.
  bool ReadArea(int area, int words, uint8_t *samples);
  // An area's first words into words[k].read (14 bits each).
  bool ReadAreaWords(int area, std::vector<WrittenWord> &words);
  // The read-back of a write of `written` to an area (Fail on a word the
  // chip did not take).
  bool AreaWordsTaken(int area, const std::vector<unsigned> &written);
  // The words of an area: the options and the OTP row 8, the security word 1.
  static int AreaWords(int area) { return area == 5 ? 1 : 8; }
  // The areas the writes put on this chip, with their words (the frame
  // keeps them all, in this order, for the verify).
  std::vector<std::pair<int, std::vector<WrittenWord>>> areasWritten_;
  bool ReadWrittenAreas(std::vector<WrittenWord> &words);
  // The option, OTP-row and security areas read blank (false, the failure
  // on the message line, where one is not).
  bool WordAreasBlank();

  std::vector<Cr80DeviceRow> table_;
  int row_ = 0;
};

extern TCr80px00x *Cr80px00x;

}  // namespace kiv
