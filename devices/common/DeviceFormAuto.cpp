// The auto sequence: its button, its passes and their good-chip count,
// the mass-production wait for the next chip, and the stamps each chip
// takes (refused before the chip when no chip would hold them).
#include "devices/common/DeviceForm.h"

#include "link/Com.h"
#include "platform/Edition.h"
#include "shell/Globals.h"
#include "shell/Stamp.h"

namespace kiv {

std::string AutoDoneText() { return T("正常结束", "All right"); }

std::string NoAutoStepText() { return T("没有选择任何操作!", "No item of the run is ticked!"); }

void DeviceForm::SetAutoSequence(AutoSequence seq, const std::string &group) {
  if (seq.caption.empty()) seq.caption = T("自 动", "Run");
  if (seq.doneText.empty()) seq.doneText = AutoDoneText();
  auto_ = std::move(seq);
  // A set-up that refused refuses the whole run before any of it: the auto
  // is no chip step itself, and a form's check before each pass (a
  // signature read) or the mass-production wait tested and powered the
  // socket before the first step refused.
  // An auto with no chip step to run did nothing to the chip: it fails
  // before the form's own checks or waits touch the socket (as first
  // written it ended in the done text and counted a good chip, on an empty
  // socket too).
  // The stamps are checked before the first chip as well, on every auto
  // (repeating or not, mass production on or off), and the first chip
  // takes them as the settings put them: a file loaded since the settings
  // closed put its own bytes where they belong.
  AddOperation(auto_.button, auto_.caption, [this] {
    if (RefusedAtSetup()) return;
    if (!auto_.steps.empty() && !AutoRunsAChipStep()) return Fail(NoAutoStepText());
    if (!StampsFit()) return;
    ReapplyStamps();
    RunAutoSequence();
  }, group);
  // The auto's steps are operations of their own, each checked as one.
  DeclareOperation(auto_.button, OperationKind{false});
}

bool DeviceForm::AutoRunsAChipStep() const {
  for (const AutoSequence::Step &s : auto_.steps)
    if ((s.checkBox.empty() || Checked(s.checkBox)) && (!s.applies || s.applies()) && KindOf(s.operation).drivesChip)
      return true;
  return false;
}

bool DeviceForm::EndPass(const std::string &doneText) {
  if (PassFailed()) return false;
  // Nothing was done to the chip: no good chip to count.
  if (chipStepsRun_ == passMark_) {
    Fail(NoAutoStepText());
    return false;
  }
  SetMessage(doneText);
  Shell().CountGoodChip();
  return true;
}

bool DeviceForm::WaitForNextChip(int refPin, uint64_t mask) {
  // No lead live while the hand swaps the chip (the waiting put-back
  // dropped: the wait's own commands must not power the socket).
  BeforeNextCommand(nullptr);
  if (Ep3 && Ep3->Connected) {
    ReleaseLeads();
    // The contact test's voltage reaches the chip through the VCC switch on
    // most reference pins (through the VPP switch on pins 1, 10, 14, 15, 20
    // and 31 only): the level the operation ran at stays set, switched to no
    // pin.  With the supplies off the polls sensed nothing and the wait never
    // saw the next chip.
    if (const int test = vccLevel_ > 0 ? vccLevel_ : setupVcc_; test > 0) Ep3->SetVcc(test);
  }
  // The wait's contact polls are no step of the run: a stop there leaves
  // the last pass's result (the polls of the emptied socket set ErrorFlag
  // under its "正常结束").
  const int flag = ErrorFlag;
  const bool next = Ep3->WaitNextChip(refPin, 0, 0, mask) != 0;
  RestoreLevels();
  ErrorFlag = flag;
  return next;
}

// A stamp that no chip holds as the settings put it (past the device,
// between its areas, outside the range boxes, on bytes the form keeps, or
// with bits its cell does not have) was left out of every chip, or changed
// in it, while every chip was counted good: the run is refused before the
// chip is powered.
bool DeviceForm::StampsFit() {
  std::vector<StampArea> areas;
  for (const MemoryArea &a : WrittenAreas())
    areas.push_back(StampArea{a.offset, a.End(), a.wordBits, a.order == WordOrder::HighFirst});
  std::string why = StampRefusal(DeviceAreasLast());
  if (why.empty()) why = StampOutsideAreas(areas);
  if (why.empty())
    if (const auto boxed = BoxedWriteRange()) why = StampOutsideWrite(boxed->first, boxed->second);
  for (const KeptBytes &k : StampKeptBytes())
    if (why.empty()) why = StampOnKeptBytes(k.first, k.last, k.chinese, k.english);
  if (why.empty()) why = StampBeyondCells(areas);
  if (why.empty()) return true;
  Refuse(why);
  return false;
}

void DeviceForm::RunAutoSequence() {
  const AutoSequence &a = auto_;
  if (a.refuseWithoutHexWindow && Checked(a.programCheckBox) && !HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  const bool repeat = a.repeatForMassProduction;
  const bool waitFirst = a.massWait == AutoSequence::MassWait::BeforeEachChip;
  // The finished chip comes out: nothing stays powered while the user swaps
  // it, and the form's levels come back for the next one.
  auto nextChip = [&](bool first) {
    // The first wait too (a form may have powered the socket before its
    // passes), and a chip kept powered between operations comes out
    // unpowered as well.
    const bool next = WaitForNextChip(a.refPin(), a.mask());
    // A stop before the first chip did nothing: a failure, and the line
    // says so (it kept the set-up's "OK ").
    if (!next && first) Fail(T("量产已终止", "Mass production stopped"));
    return next;
  };
  for (bool first = true;; first = false) {
    // Each good chip stamped the next serial: the next chip's stamps are
    // judged before it is seated or powered (the first chip's were, before
    // the run).
    if (!first && !StampsFit()) return;
    if (waitFirst && repeat && CurrentLinkUi().MassProduction() && !nextChip(first)) return;
    ErrorFlag = 0;
    BeginPass();
    wordsWritten_.clear();  // a new pass: the words a write put were another chip's
    // Each chip's stamp in the buffer before its pass: a file loaded after the
    // settings closed had put its own bytes there, and the run's first chip
    // was written without it.
    ReapplyStamps();
    if (a.beforePass) a.beforePass();
    bool tested = true;  // the step run last ends the pass on ErrorFlag
    for (const auto &s : a.steps) {
      if ((ErrorFlag && tested) || SupplyFailed()) break;
      if ((!s.checkBox.empty() && !Checked(s.checkBox)) || (s.applies && !s.applies())) {
        tested = true;
        continue;
      }
      RunStep(s.operation);
      tested = s.errorTest;
    }
    if (!EndPass(a.doneText)) return;
    if (!(repeat && CurrentLinkUi().MassProduction())) return;
    if (!waitFirst && !nextChip(false)) return;
  }
}

}  // namespace kiv
