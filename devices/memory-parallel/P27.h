// TP27x (form "P27x", key "P27"): UV EPROMs and OTP parts, 2716 to 27080.
#pragma once

#include <vector>

#include "devices/memory-parallel/ClassicParallel.h"

namespace kiv {

class TP27x : public ClassicParallelForm {
 public:
  TP27x();
  static std::vector<ParallelRow> DeviceTable();  // FillDeviceTable's rows

  void SetupDevice() override;
  void OnClose() override;
  int RowCount() const override { return int(table_.size()); }
  const ParallelRow &RowAt(int i) const override { return table_[size_t(i)]; }

  // The program pulse: RadioGroup1 item + 1 waits, CmdWaitShort for pulse
  // class below 10, else CmdWait1ms; then waits up to the row's datasheet
  // pulse where those give less.  Returns the pulse's programmer time.
  uint64_t PulseWait();
  // What the speed item's waits alone add up to.
  uint64_t PulseWaitGiven() const;

 protected:
  void ReadClick() override;
  void WriteClick() override;

 private:
  void WriteBytePath(const Span &span);
  void WriteBlockPath(const Span &span);
  std::vector<ParallelRow> table_;
};

extern TP27x *P27x;

}  // namespace kiv
