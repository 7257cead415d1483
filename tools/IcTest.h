// The logic IC tester TICTestx ("Test  IC (74,40,45)"): tests a 74-, 40- or
// 45-series chip against its series' vector library and searches the
// library for every type that behaves like the chip.  Opened by the
// dispatcher for the key ICTEST; the variant chooses the series.
#pragma once

#include <string>

#include "devices/common/DeviceForm.h"
#include "platform/Sound.h"
#include "tools/IcTestLibrary.h"

namespace kiv {

class TICTestx : public DeviceForm {
 public:
  TICTestx();
  void SetupDevice() override;

  // Handlers.
  void Gr1OnClick();
  void LBox1OnClick();
  void Test1Click();
  void Button1Click();

  bool LoadVectorLibrary(const std::string &fileName);
  // Runs every step of an entry; true when each compared step matched.
  bool RunTest(int entry);
  bool SelectVccPin(int pin);

  const ictest::IcTestLibrary &Library() const { return lib_; }
  int SelectedEntry = 0;
  int StepCounter = 0;

 private:
  std::string TypeName(int entry) const;
  void SetTestVoltage();
  void Beep() { SystemBeep(); }

  ictest::IcTestLibrary lib_;
  int series_ = 0;
};

extern TICTestx *ICTestx;

}  // namespace kiv
