// The socket between operations: every lead released at an operation's
// end, the levels and leads put back with the next step's first command,
// and the chip a form keeps powered (held, taken back, released).
#include "devices/common/DeviceForm.h"

#include "link/Com.h"

namespace kiv {

void DeviceForm::ReleaseHeldPower() {
  if (!powerHeld_.exchange(false)) return;
  if (Ep3 && Ep3->Connected) ReleaseLeads();
}

void DeviceForm::SetSelected(bool on) {
  selected_ = on;
  if (!on && !busy_) ReleaseHeldPower();
}

void DeviceForm::SetVcc(int mv) {
  if (inSetup_) levelsSetInSetup_ = true;
  vccLevel_ = mv;
  Ep3->SetVcc(mv);
}

void DeviceForm::SetVpp(int mv) {
  if (inSetup_) levelsSetInSetup_ = true;
  vppLevel_ = mv;
  Ep3->SetVpp(mv);
}

void DeviceForm::EndOperationPower() {
  if (!Ep3 || !Ep3->Connected) return;
  if (keepsChipPowered_ && ErrorFlag == 0) {
    // The chip keeps VCC (and its data) until the next set-up, selection,
    // close or mass-production wait; the levels stay as they are, nothing
    // to restore (the socket as held is noted: TakeBackHeldSocket).
    if (holdIdle_) holdIdle_();
    heldLeads_ = LeadsNow();
    powerHeld_ = true;
    return;
  }
  // An operation that sent nothing (refused before it drove the socket)
  // found it dead and leaves it so, without a command.
  if (suppliesOff_) return;
  ReleaseLeads();
}

// Every lead lets go, on every path (a good end, a failure, an
// over-current): a level the operation left on a data line, or a logic high
// on the lead that is VCC of the next chip seated, would otherwise meet the
// hand that takes the chip out and power the next one before its operation.
// What the link had set is noted first, to come back with the levels
// (RestoreLevels); after an over-current the set-up's own record comes back
// instead, so the next step finds its ground and pins whatever the failed
// one left.
void DeviceForm::ReleaseLeads() {
  powerHeld_ = false;
  if (!suppliesOff_) {
    vccLevel_ = LastVcc;
    vppLevel_ = LastVpp;
    leadsBack_ = LeadsNow();
    if (SupplyFailed()) {
      DesignState held = std::move(leadsBack_.design);
      leadsBack_ = setupLeads_;
      leadsBack_.design.name = held.name;
      leadsBack_.design.load = held.load;
    }
  }
  Ep3->ReleaseLeads();
  suppliesOff_ = true;
}

// The socket as the release found it, the supplies switched to no pin: the
// link's drivers, the loaded design's state and the ground and clock pins
// first, on an unpowered chip, then the supply levels.
void DeviceForm::RestoreLevelsWhenDriven() {
  if (suppliesOff_) BeforeNextCommand([this] { RestoreLevels(); });
}

void DeviceForm::RestoreLevels() {
  BeforeNextCommand(nullptr);
  if (!suppliesOff_) return;
  suppliesOff_ = false;
  PutLeadsBack(leadsBack_);
  if (vccLevel_ > 0) Ep3->SetVcc(vccLevel_);
  if (vppLevel_ > 0) Ep3->SetVpp(vppLevel_);
}

// A chip kept powered whose socket another user has had since (the menu's
// self test loads a design of its own and switches the supplies): the hold
// is over.  The form's design comes back, and the operation starts from the
// set-up's leads on it, as after an over-current: as first written it ran on
// what the other user left, without the set-up's ground pin, and a read
// "OK!" gave bytes the chip did not hold.
void DeviceForm::TakeBackHeldSocket() {
  if (!powerHeld_) return;
  DesignState want;
  {
    std::lock_guard lock(mutex_);
    want = design_;
  }
  const SocketLeads now = LeadsNow();
  if (SocketSupplyOn() && DesignStillHeld(heldLeads_.design) && now.design.commands == heldLeads_.design.commands &&
      now.gndPin == heldLeads_.gndPin && now.clockPin == heldLeads_.clockPin && now.hvPin == heldLeads_.hvPin)
    return;
  powerHeld_ = false;
  if (!DesignStillHeld(want) && !PutDesignBack(want)) return;  // the step's own check fails it
  leadsBack_ = setupLeads_;
  leadsBack_.design.name = want.name;
  leadsBack_.design.load = HeldDesign().load;
  {
    std::lock_guard lock(mutex_);
    design_.load = leadsBack_.design.load;
  }
  suppliesOff_ = true;
}

}  // namespace kiv
