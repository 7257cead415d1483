// The auto sequence: its steps, its passes and their count of good chips,
// the mass-production wait for the next chip, and the stamps each chip
// takes.  Definitions: DeviceFormAuto.cpp.
//
// Rules:
//   * The auto sequence (SetAutoSequence) runs the ticked steps' handlers
//     inline, one operation in all, each with its own checks as a step
//     (RunStep); a family with a special auto overrides RunAutoSequence and
//     uses RunStep.  In mass production every lead is let go before each
//     WaitForNextChip.  English-edition differences are per form: set
//     repeatForMassProduction and refuseWithoutHexWindow from IsEnglish().
//   * A click of the auto whose sequence runs no chip-driving step fails at
//     once (NoAutoStepText); a pass counts a good chip only through EndPass,
//     when it did not fail and ran a chip-driving step.
//   * The stamps are judged before the first chip of every auto (StampsFit:
//     within the device, the written areas, the range boxes, off the kept
//     bytes, each byte in its cell) and put back before each pass.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

// "正常结束" / "All right": the usual end text of an auto sequence.
std::string AutoDoneText();
// "没有选择任何操作!" / "No item of the run is ticked!": an auto pass that
// runs no step driving the chip fails with it.
std::string NoAutoStepText();

// Buffer bytes within the device that no chip takes from the buffer as
// they stand there (first .. last): a calibration the form reads from the
// chip and keeps, a cell the write leaves alone, a gap between the device's
// areas.  What they are, in both editions (a mass-production stamp refused
// on them names it).
struct KeptBytes {
  uint32_t first = 0, last = 0;
  const char *chinese = "";
  const char *english = "";
};

struct AutoSequence {
  std::string button = "Button1";  // "自 动" / "Run"
  std::string caption;             // default: T("自 动", "Run")
  // Ticked check box -> the operation (by its button name) run as a step, in
  // this order; a step with an empty check box name always runs.
  struct Step {
    std::string checkBox;
    std::string operation;
    // False: a set ErrorFlag after this step does not end the pass; the next
    // ticked step runs (and its own result counts).
    bool errorTest = true;
    // Whether the selected device has what the step works on (empty: it
    // has): a step of a device without it is passed over, ticked or not.
    std::function<bool()> applies = nullptr;
  };
  std::vector<Step> steps;
  // Mass production: when Setting1.CheckBox3 is ticked, wait for the next
  // chip (Ep3->WaitNextChip with refPin/mask) and repeat while ErrorFlag
  // stays 0.  False: one pass only (serial forms, and some forms in the
  // English edition: set it with IsEnglish()).
  bool repeatForMassProduction = true;
  // When that wait comes: before every pass, the first too (the chip is
  // seated through the wait), or after every good pass (the chip in the
  // socket is programmed at once, the wait takes it out and seats the next).
  enum class MassWait { BeforeEachChip, AfterEachChip } massWait = MassWait::BeforeEachChip;
  std::function<int()> refPin = [] { return 20; };
  std::function<uint64_t()> mask = [] { return uint64_t{0}; };
  // Refuse the whole sequence with kNeedFileText in a message box when the
  // program step's check box is ticked and no hex window exists.
  bool refuseWithoutHexWindow = false;
  std::string programCheckBox = "CheckBox3";
  // Message line after a good pass (default AutoDoneText()).
  std::string doneText;
  // Run before the steps of every pass, after ErrorFlag := 0 (optional).
  std::function<void()> beforePass;
};

}  // namespace kiv
