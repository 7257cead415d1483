// The set-up on every selection: what it drops, its refusal (which every
// chip step repeats), the line's supplies it never applies, and the design
// it leaves in the FPGA (put back before each chip step).
#include "devices/common/DeviceForm.h"

#include <algorithm>

#include "platform/Edition.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"

namespace kiv {

std::string NoSuchVariantText(int variant) {
  return Format(T("器件型号不在本窗体的表中: %d", "No such device variant in this form: %d"), variant);
}

void DeviceForm::RunSetupDevice() {
  if (AnyOperationRunning()) return;
  ReleaseHeldPower();
  suppliesOff_ = false;
  wordsWritten_.clear();
  SetFormBufferAreas({});
  SetFormEepromMap({});
  declaredAreas_.clear();
  writtenAreas_.clear();
  deviceAreasNamed_ = false;
  // A set-up that refused (firmware too old, a line the form cannot serve)
  // leaves the form without a device: every chip step refuses with its
  // reason until a set-up succeeds.
  setupRefusal_.clear();
  suppliesToJudge_ = 0;
  // Every set-up loads its design afresh, also when the FPGA holds it
  // already: a design kept from the last line or form would start with the
  // ports, lines and registers that form left (an MDT2015's last data
  // driven onto an MDT2005's leads).
  ForgetHeldDesign();
  const uint64_t loadBefore = HeldDesign().load;
  {
    std::lock_guard lock(mutex_);
    keysAsked_.clear();
  }
  inSetup_ = true;
  levelsSetInSetup_ = false;
  levelsDeclared_ = false;
  const SetupMark mark{LastVcc, LastVpp, SocketSupplySwitchCount(), SupplyLevelSetCount(), loadBefore};
  // The model 310 has no FPGA: a form that drives its chips through a
  // loaded design (its data ports, block reads) sent commands the 310's
  // fixed ports do not know, and its first operation ended in "Read USB
  // bad!" with the chip unwritten.  A line of one (a hand-made list: the
  // 310's own offers none) is refused before the form's set-up sends or
  // powers anything, and every chip step after it (the SVF player's steps,
  // which drive its cable through a design, too).
  if (Ep3 && Ep3->Model == 310 && !FormRegistry::Instance().DrivesFixedPorts(FormClass())) {
    Refuse(NoFpgaRefusalText());
  } else {
    SetupDevice();
    RefuseUnaskedSupplies(mark);
  }
  inSetup_ = false;
  {
    // The design this set-up loaded, with what it set in it; none when it
    // loaded nothing (model 310, a line refused before its load).
    DesignState held = HeldDesign();
    if (held.load == loadBefore) held = DesignState{};
    std::lock_guard lock(mutex_);
    design_ = std::move(held);
  }
  // The user may seat the chip now: the socket is dead until the first
  // operation puts back what the set-up selected and drove (also the record
  // an over-current falls back to).
  suppliesOff_ = false;
  if (Ep3 && Ep3->Connected) {
    setupLeads_ = LeadsNow();
    setupVcc_ = LastVcc;
    ReleaseLeads();
  }
  uint32_t last = deviceAreasNamed_ ? deviceAreasLast_ : Shell().EndAddress();
  for (auto [begin, end] : FormBufferAreas())
    if (end > begin) last = std::max(last, end - 1);
  if (const EepromHexMap ee = FormEepromMap(); ee.Active()) last = std::max(last, ee.bufferBase + ee.size - 1);
  deviceAreasLast_ = last;
}

int DeviceForm::GetParam(const char *key) const {
  {
    std::lock_guard lock(mutex_);
    if (key && std::find(keysAsked_.begin(), keysAsked_.end(), key) == keysAsked_.end()) keysAsked_.emplace_back(key);
  }
  return kiv::GetParam(key);
}

// A line made for a supply the form never applies ("vcc=3300" on a form
// that programs at 5 V) would have the chip run at the form's level, not the
// one the user's line names: the line is refused with its value, as a
// set-up refusal, so every chip step refuses before it powers anything (the
// set-up's own levels reach the chip only with an operation).  A value equal
// to the level the set-up left is what the form applies anyway.  Whether
// the set-up served the line at all is told by what it did (a supply level
// or pin it set), never by its message line: a form may blank its line or
// show its own text on a line it serves.
void DeviceForm::RefuseUnaskedSupplies(const SetupMark &before) {
  struct Supply {
    const char *key;
    int level;
  };
  if (!Ep3 || !Ep3->Connected) return;
  {
    std::lock_guard lock(mutex_);
    if (!setupRefusal_.empty()) return;  // the set-up's own refusal stands
    // A set-up that set no supply level, switched no supply, loaded no
    // design and declared no levels applied nothing the line could be
    // judged by: either it turned the line away in its own words (they
    // stand, and its operations apply nothing either) or the form applies
    // its levels in each operation without naming them (a form that names
    // them, DeclareOperationLevels, is judged here against them, before any
    // level is sent).  Its operations judge the line where they first apply
    // each supply.  A
    // level set again at the value the last set-up left counts as set (a
    // second line of the same form), and so does a design loaded: a form
    // that sets its levels in each operation came past its line checks to
    // its design, and is judged by the levels its set-up left.
    if (!levelsDeclared_ && !levelsSetInSetup_ && LastVcc == before.vcc && LastVpp == before.vpp &&
        SupplyLevelSetCount() == before.levels && SocketSupplySwitchCount() == before.switches &&
        HeldDesign().load == before.load) {
      suppliesToJudge_ = 3;
      return;
    }
  }
  // The levels the operations declared they apply, else those the set-up
  // left (those an earlier form left said nothing of this form's).
  const Supply supplies[] = {{"vcc=", levelsDeclared_ ? declaredVcc_ : LastVcc},
                             {"vpp=", levelsDeclared_ ? declaredVpp_ : LastVpp}};
  for (const Supply &s : supplies) {
    {
      std::lock_guard lock(mutex_);
      if (!setupRefusal_.empty()) return;  // refused already (the first supply)
      if (std::find(keysAsked_.begin(), keysAsked_.end(), s.key) != keysAsked_.end()) continue;
    }
    const int value = kiv::GetParam(s.key);
    if (value == 0 || value == s.level) continue;
    Refuse(UnappliedSupplyText(s.key, value));
  }
}

void DeviceForm::DeclareOperationLevels(int vccMv, int vppMv) {
  levelsDeclared_ = true;
  declaredVcc_ = vccMv;
  declaredVpp_ = vppMv;
}

std::string NoFpgaRefusalText() {
  return T("型号310编程器不能编程此器件 (无FPGA)", "The model 310 programmer cannot program this device (no FPGA)");
}

std::string UnappliedSupplyText(const char *key, int value) {
  return Format(T("器件行 \"%s\" 的 %s%d: 本窗口不加这个电压, 不能操作!",
                  "The device line \"%s\" names %s%d, a supply this form does not apply: refused!"),
                DeviceParams.c_str(), key, value);
}

// Runs on the thread of the step that sets the level, before the link sends
// it.  Each supply is judged once, at its first level above 0 V (a form's
// later levels, a verify's margins, are its own); a key the form asked for
// since the set-up is the form's to serve.
void DeviceForm::JudgeLineSupply(SocketSupply supply, int mv) {
  if (mv <= 0 || supply == SocketSupply::Hv) return;
  const int bit = supply == SocketSupply::Vcc ? 1 : 2;
  const char *key = supply == SocketSupply::Vcc ? "vcc=" : "vpp=";
  {
    std::lock_guard lock(mutex_);
    if (!(suppliesToJudge_ & bit)) return;
    suppliesToJudge_ &= ~bit;
    if (std::find(keysAsked_.begin(), keysAsked_.end(), key) != keysAsked_.end()) return;
  }
  const int value = kiv::GetParam(key);
  if (value == 0 || value == mv) return;
  const std::string refusal = UnappliedSupplyText(key, value);
  {
    std::lock_guard lock(mutex_);
    setupRefusal_ = refusal;
    suppliesToJudge_ = 0;
  }
  Refuse(refusal);
  throw LineSupplyRefused{};
}

bool DeviceForm::RefusedAtSetup() {
  std::string refusal;
  {
    std::lock_guard lock(mutex_);
    refusal = setupRefusal_;
  }
  if (refusal.empty()) return false;
  Refuse(refusal);
  return true;
}

bool DeviceForm::DesignInPlace() {
  DesignState want;
  {
    std::lock_guard lock(mutex_);
    want = design_;
  }
  if (DesignStillHeld(want)) return true;
  if (!PutDesignBack(want)) {
    const std::string why = LastBitstreamLoadFailure();
    Fail(why.empty() ? std::string(T("器件的 bit 文件没有装入!", "The device's bitstream did not load!")) : why);
    return false;
  }
  const uint64_t load = HeldDesign().load;
  std::lock_guard lock(mutex_);
  design_.load = load;
  return true;
}

void DeviceForm::NoteOwnDesignLoad() {
  const DesignState held = HeldDesign();
  std::lock_guard lock(mutex_);
  if (!design_.name.empty() && held.name == design_.name) design_.load = held.load;
}

}  // namespace kiv
