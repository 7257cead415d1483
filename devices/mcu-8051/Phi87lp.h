// TPhi87lpx (window "P87LP76x", key "PHI87LP"): the Philips P87LPC76x OTP
// 8051s (14-, 16- and 20-pin).  The form drives no bus of its own: it loads
// the design "lp76x" and sends it command codes (CmdSendCode) and read
// requests (CmdReadByte); the design runs the chip's programming cycles.
// Besides the code it reads and writes the 16-bit configuration word at
// FD00/FD01 (kept in a side file next to the buffer file: ".cfg", ".EMC" in
// the English edition), the 32-byte user code at FCE0-FCFF and reads the
// signature at FC30/FC31.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

struct Lp76xRow {
  const char *Name;
  uint8_t VppPin, VccPin, GndPin;
  int32_t LastAddress;
  uint32_t MaskLow, MaskHigh;
  uint8_t PinCount;  // chooses the socket placement picture
};

class TPhi87lpx : public Mcu8051Form {
 public:
  TPhi87lpx();
  static const std::vector<Lp76xRow> &DeviceTable();
  const std::vector<T51Row> &Table() const override { return frameTable_; }
  const Lp76xRow &LpRow() const;

  void SetupDevice() override;

  // The command-register primitives (they queue only).
  static void SendLpCommand(uint8_t v);
  static void SetAddress(int a);
  static void NextAddress();
  static void ReadLpByte();
  static void ProgramByte(uint8_t b);
  void EnterProgramMode();

  int ConfigWord = 0xFFFF;
  void ShowConfigWord();
  void BuildConfigWord();
  bool CheckSignature();

  // The side file's two bytes as the form reads them: the first byte (end
  // of file: all ones) in bits 15-8, the second (end of file: FFH) in 7-0;
  // bytes after the second are not read.
  static int ConfigWordOfSideFile(std::string_view content);
  static std::string SideFileOfConfigWord(int word);
  static const char *SideFileExtension();

 private:
  bool Contacts();
  void BlankClick();
  void VerifyClick();
  void ReadToFileClick();
  void WriteClick();
  void IDClick();
  void RdConfigClick();
  void WtConfigClick();
  void Button1Click();
  void Button3Click();
  void RadioGroup1Click();
  // The block read of blank check, verify and read into the buffer.
  bool BlockRead(BlockCheck check);
  // In program mode: the 32 user-code bytes into user[0..31] and the
  // configuration word (UCFG2 in bits 15-8, UCFG1 in 7-0).
  void ReadUserCodeAndConfig(uint8_t *user, int &config);
  std::vector<T51Row> frameTable_;
  bool configEnabled_ = true;  // RdConfig enabled: the boxes rebuild the word
};

extern TPhi87lpx *Phi87lpx;

}  // namespace kiv
