// The 22V10 form TP22V10x ("P22V10x", key P22V10): 22V10 and 22V10B devices
// through the serial engine of "atf22v10b": rows go out and come in six bits
// a frame, the row address as one byte with its bits reversed, control lines
// 1-6 select the modes and strobe the programming.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "devices/logic/PldForm.h"

namespace kiv {

class TP22V10x : public PldForm {
 public:
  TP22V10x();
  static std::span<const PldDeviceRow> DeviceTable();

 protected:
  void SetupDesign() override;
  void PowerUp() override;
  void WriteRow(int row, std::string_view bits) override;
  std::vector<std::string> ReadRows(const std::vector<int> &rows, int count) override;
  const ArchitectureMap &Architecture() const override { return PairSwapArchitecture(); }
  int ArchitectureRowAddress() const override { return -1; }
  int ArchitectureBits() const override { return 24; }
  void WriteArchitecture() override;
  std::string ReadArchitecture() override;
  // The signature is row 44 with fuses N + 20 .. N + 83, then '1'.
  Signature UserSignature() const override { return {Row()->rowLength, 20, 64}; }
  bool EraseChip() override;
  // Every operation checks the supply once VPP is on, as the GAL forms do,
  // so that an over-current ends it (the erase and the security pulse too).
  bool PowerCheck() override { return PowerOk(); }
  const PldTexts &Texts() const override;
  std::string AutoNeedFileText() const override;
  bool SecurityReadBack() const override { return true; }
  bool BlankChecksArchitecture() const override { return false; }
  bool VerifyChecksArchitecture() const override { return false; }
  int ProgressOf(int row) const override { return Row() ? Row()->rowCount * row : row; }

 private:
  void SendGroups(std::string_view bits);
  void ProgramStrobe();
};

extern TP22V10x *P22V10x;

}  // namespace kiv
