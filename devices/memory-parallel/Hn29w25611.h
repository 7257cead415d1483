// THn29w25611x (form "Hn29w25611x", key HN29AND, caption "Hn29w25611x"):
// 16-bit chips whose package and command set come from the device line, not
// from the table: "pkg=" picks the package design (and with it the unlock
// addresses of the signature read), "we0=" is the design's opcode that
// programs one word, "era=" 2901 switches the chip erase on ("era=" other
// than 2901: no Erase button, no erase step).  A fixed 3.3 V with VCC on
// socket pin 34 and GND on 31, one row of 512 KB, 2 KB block reads, a
// signature-only check before every operation, the stored-style range boxes.
// An erase is confirmed (DQ6 settled, then the chip reads back erased).
#pragma once

#include <vector>

#include "devices/memory-parallel/WideBus.h"

namespace kiv {

class THn29w25611x : public WideBusForm {
 public:
  THn29w25611x();
  static const std::vector<WideBusRow> &DeviceTable();  // THn29Row
  const std::vector<WideBusRow> &Table() const override { return DeviceTable(); }

  void SetupDevice() override;

  // The package designs by "pkg=" (none: no bitstream is loaded), the
  // signature's unlock addresses (0: no command is sent) and the design's
  // opcode that programs one word at the current address and advances (0:
  // none).
  struct Package {
    int code;
    const char *bitstream;
    int unlock1, unlock2;
    int wordWrite;
    // The socket pins whose leads the package's adapter brings to every
    // part of its lines (pins 1..32, 33..48); 0: none known.
    uint32_t maskLow = 0, maskHigh = 0;
  };
  // The contact mask of the line's package (0 when it names none).
  uint64_t PackageMask() const;
  static const std::vector<Package> &Packages();
  static const Package *FindPackage(int code);
  // A device line the form cannot run: "" when fine, else the reason.
  static std::string LineFault(int variant, const std::string &params);

  static constexpr int kChipErase = 2901;
  // The longest an erase is polled for after its waits (x 100 ms).
  static constexpr int kErasePolls = 1200;
  static constexpr int kWritePolls = 1;  // x 100 ms: a word programs in microseconds

  int PackageCode = 0;  // "pkg="
  int WriteOpcode = 0;  // "we0=", its low byte
  int EraseWaits = 0;   // "dly=": 100 ms waits after the chip erase
  int EraseMode = 0;    // "era="
  int GndPin = 31;

 protected:
  void MFGClick() override;
  void RunAutoSequence() override;
  void EraseClick();
  void WriteClick();

 private:
  void ShowEraseTime(int n);
  void SupplyOff();
};

extern THn29w25611x *Hn29w25611x;

}  // namespace kiv
