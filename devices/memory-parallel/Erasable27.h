// The electrically erasable EPROM forms: TPW27x (form "PW27x", key "PW27",
// Winbond W27E) and TP27sfx (form "P27sfx", key "SST27SF", SST 27SF/37VF).
#pragma once

#include <string>
#include <vector>

#include "devices/memory-parallel/ClassicParallel.h"

namespace kiv {

// What the two forms share: the device table, the window, the set-up's
// first steps and the closing.
class ErasableEpromForm : public ClassicParallelForm {
 public:
  void OnClose() override;
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }

 protected:
  using TableFn = std::vector<ParallelRow> (*)();
  ErasableEpromForm(std::string formClass, const AddressLayout &layout, RangeStyle ranges,
                    TableFn table, const std::string &caption, const std::string &autoDoneText);
  // SetupBegin, the table taken again, the design loaded with the VCC, the
  // window brought to the front; false when SetupBegin refuses.
  bool BeginErasableSetup(int vccMillivolts);

 private:
  TableFn tableFn_;
  std::vector<ParallelRow> table_;
};

class TPW27x : public ErasableEpromForm {
 public:
  TPW27x();
  static std::vector<ParallelRow> DeviceTable();
  void SetupDevice() override;

 protected:
  void WriteClick() override;
  void EraseClick() override;
};

class TP27sfx : public ErasableEpromForm {
 public:
  TP27sfx();
  static std::vector<ParallelRow> DeviceTable();  // rows 0..9 (the English edition ends at 5)
  // The device line check: "" or why the line's "vcc=" cannot serve the
  // row's part.
  static std::string LineFault(int variant, const std::string &params);
  void SetupDevice() override;

 protected:
  void ReadClick() override;
  void BlankClick() override;
  BlankSpec BlankCheck() const override;
  void VerifyClick() override;
  void WriteClick() override;
  void EraseClick() override;
};

extern TPW27x *PW27x;
extern TP27sfx *P27sfx;

}  // namespace kiv
