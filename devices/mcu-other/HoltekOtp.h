// The Holtek OTP form (THoltekOTP1, key HTOTP): programs the ROM and OPTION
// records of a ".OTP" image loaded into the buffer, verifies, blank-checks,
// sets the security bit, reads a chip back into an image of the same format,
// shows the option words and checks the ID.  Words travel as nibbles on data
// port 0, latched by control line 1; line 3 high is the read / step mode and
// line 2 frames an access.  The device line gives the program size ("fla="
// words), the GND pin ("gnd=") and VCC ("vcc=").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "devices/mcu-other/OtpImage.h"

namespace kiv {

struct HoltekDeviceRow {
  const char *Name;
  const char *Bitstream;
  uint8_t VppPin;
  uint8_t VccPin;
  uint8_t GndPin;       // from "gnd=" at set-up
  int32_t VppMv;
  int32_t LastAddress;  // program bytes, from "fla=" x 2 at set-up
  uint64_t ContactMask;
  // The program words of the row's parts where they have one size (0: the
  // standard row's parts, of several sizes): a line's "fla=" must give it.
  int32_t Words = 0;
  // The largest program of the row's parts, in words: the 18-lead parts of
  // the standard row (grounded at socket pin 10) end with the HT48R10A-1's
  // 1K x 14 (HT48R05A-1 512 x 14), the HT48RA0 parts have 1K x 14.  A
  // larger "fla=" is no part of the row.
  int32_t MaxWords = 0;
};

class THoltekOTP1 : public DeviceForm {
 public:
  THoltekOTP1();
  void SetupDevice() override;
  // The frame's auto, refused in mass production when a stamp does not lie
  // within the loaded image's program words.
  void RunAutoSequence() override;
  // The image's head before its ROM record's program bytes: no chip takes
  // it (a stamp there changed the records the next chip was written from).
  std::vector<KeptBytes> StampKeptBytes() const override {
    const auto o = LoadedImage();
    if (!o || o->romDataOffset <= 0) return {};
    return {{0, uint32_t(o->romDataOffset - 1), "OTP文件头", "the OTP file's head"}};
  }
  void FillDeviceTable();
  const HoltekDeviceRow &Row() const { return table_[row_]; }
  static const std::vector<HoltekDeviceRow> &Table();
  // Why a device line cannot serve the form ("" when it can).
  static std::string LineProblem(int variant, int fla, int gnd, int vcc);

  void WriteClick();
  void BlankClick();
  void VerifyClick();
  void ReadToFileClick();
  void OptionMsgClick();
  void SecurityClick();
  void Button1Click();  // ID
  void FileInfoClick();

  // The image in the buffer, bounded by what was loaded (LoadedEnd), when
  // it fits the part: then its layout is the form's.
  bool CheckOtpImage();
  // Why an image's records do not fit the part ("" when they do).
  std::string FitProblem(const OtpLayout &o) const;
  const OtpLayout &Layout() const { return layout_; }

 private:
  bool Usable();
  bool PowerUp();
  void PinsOff();
  // The write and verify's refusal of a buffer without an .OTP image.
  void RefuseImage();
  std::optional<OtpLayout> LoadedImage() const;
  bool TakeImage();
  void SendAddress(int area, int address);
  void ProgramWord(unsigned w);
  // Reads `blocks` blocks of 16 words into dest (32 bytes each), several
  // blocks a transfer pair.
  void ReadBlocks(uint8_t *dest, int blocks);
  int Bytes() const { return Row().LastAddress; }

  std::vector<HoltekDeviceRow> table_;
  int row_ = 0;
  int vccMv_ = 5000;
  int lineVccMv_ = 0;  // "vcc=" as the line gives it
  // The image the last read built in the buffer, and the file load's end
  // then (the image is the buffer's while that stays).
  size_t readImageBytes_ = 0;
  int loadedEndAtRead_ = -1;
  OtpLayout layout_;
};

extern THoltekOTP1 *HoltekOTP1;

}  // namespace kiv
