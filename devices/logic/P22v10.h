// The 22V10 form TP22V10x ("P22V10x", key P22V10): 22V10 and 22V10B devices
// through the serial engine of "atf22v10b": rows go out and come in six bits
// a frame, the row address as one byte with its bits reversed, control lines
// 1-6 select the modes and strobe the programming.
#pragma once

#include <span>
#include <string>

#include "devices/logic/PldForm.h"

namespace kiv {

class TP22V10x : public Pld22v10Frame {
 public:
  TP22V10x();
  static std::span<const PldDeviceRow> DeviceTable();

 protected:
  void SetupDesign() override;
  void PowerUp() override;
  void WriteRow(int row, std::string_view bits) override;
  std::vector<std::string> ReadRows(const std::vector<int> &rows, int count) override;
  const ArchitectureMap &Architecture() const override { return PairSwapArchitecture(); }
  int ArchitectureBits() const override { return 24; }
  void WriteArchitecture() override;
  std::string ReadArchitecture() override;
  bool EraseChip() override;
  // The blank check and the verify take the macrocell row and the signature
  // row as the read reads them, not the array alone.
  bool ChecksWholeChip() const override { return true; }
  const PldTexts &Texts() const override;
  std::string AutoNeedFileText() const override;

 private:
  void SendGroups(std::string_view bits);
  void ProgramStrobe();
};

extern TP22V10x *P22V10x;

}  // namespace kiv
