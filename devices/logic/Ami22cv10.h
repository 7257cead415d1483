// The 22CV10 form TAmi22cv10x ("Ami22cv10x", key AMI22CV10): 22CV10, 22CV10A,
// 22CV10A+ and 22CV10Z devices on the "kiv4130" design, pin by pin.  A row
// goes out on socket pin 19 clocked by pin 18, its six address bits on port
// 2 bit 2 (the same pin), and is programmed by pin 21 low with pin 11 high;
// ports 1 and 2 set the mode lines.  The array comes back eight product-term
// lines at a time: a line group selected on pins 15-19, one column per pulse
// of pins 14 and 12, its eight lines on sockets 24-31 read through input
// ports 2 and 3 (docs/programmer.md, "Design kiv4130: the 22CV10 rows").
#pragma once

#include <span>
#include <string>
#include <vector>

#include "devices/logic/PldForm.h"

namespace kiv {

class TAmi22cv10x : public PldForm {
 public:
  TAmi22cv10x();
  static std::span<const PldDeviceRow> DeviceTable();
  void SetupDevice() override;

  // The eight lines of one column sample: (p3 << 2) | (p2 >> 6).
  static uint8_t LineSample(uint8_t p2, uint8_t p3) { return uint8_t((p3 << 2) | (p2 >> 6)); }

 protected:
  void SetupDesign() override;
  void PowerUp() override;
  // The supply status after the power-up of write, blank check, verify,
  // erase and security: the programming pulses go out at VPP.
  bool PowerCheck() override { return PowerOk(); }
  void WriteRow(int row, std::string_view bits) override;
  std::vector<std::string> ReadRows(const std::vector<int> &rows, int count) override;
  const ArchitectureMap &Architecture() const override { return InOrderArchitecture(); }
  int ArchitectureRowAddress() const override { return -1; }
  int ArchitectureBits() const override { return 20; }
  void WriteArchitecture() override;
  // The signature is row 44 with fuses N + 20 .. N + 83, then '1'; it is
  // written, never read.
  Signature UserSignature() const override { return {Row()->rowLength, 20, 64}; }
  bool EraseChip() override;
  const PldTexts &Texts() const override;
  std::string AutoNeedFileText() const override;
  bool SecurityReadBack() const override { return true; }
  char ReadFill() const override { return '0'; }
  bool ReadsArchitecture() const override { return false; }
  bool BlankChecksArchitecture() const override { return false; }
  bool VerifyChecksArchitecture() const override { return false; }
  int ProgressOf(int row) const override { return Row() ? Row()->rowCount * row : row; }

 private:
  void ShiftBits(std::string_view bits);
  void Strobe(int waitMs);
  void SetLineGroup(int g);
  uint8_t portA_ = 0, portB_ = 0;
};

extern TAmi22cv10x *Ami22cv10x;

}  // namespace kiv
