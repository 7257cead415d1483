// The electrically erasable EPROM forms: TPW27x (form "PW27x", key "PW27",
// Winbond W27E) and TP27sfx (form "P27sfx", key "SST27SF", SST 27SF/37VF).
#pragma once

#include <vector>

#include "devices/memory-parallel/ClassicParallel.h"

namespace kiv {

class TPW27x : public ClassicParallelForm {
 public:
  TPW27x();
  static std::vector<ParallelRow> DeviceTable();
  void SetupDevice() override;
  void OnClose() override;
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }

 protected:
  void WriteClick() override;
  void EraseClick() override;

 private:
  std::vector<ParallelRow> table_;
};

class TP27sfx : public ClassicParallelForm {
 public:
  TP27sfx();
  static std::vector<ParallelRow> DeviceTable();  // rows 0..9 (the English edition ends at 5)
  void SetupDevice() override;
  void OnClose() override;
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }

 protected:
  void ReadClick() override;
  void BlankClick() override;
  void VerifyClick() override;
  void WriteClick() override;
  void EraseClick() override;

 private:
  std::vector<ParallelRow> table_;
};

extern TPW27x *PW27x;
extern TP27sfx *P27sfx;

}  // namespace kiv
