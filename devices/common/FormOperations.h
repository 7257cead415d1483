// The operation table: what each button of a form is to the frame (whether
// it drives the chip, the window its data lives in, what kind of step it
// is) and what a success of each kind claims of the chip's areas.
// Definitions: DeviceFormOperations.cpp; running them: DeviceFormRun.cpp.
//
// Rules:
//   * Failure comes by construction: every operation is a chip-driving one
//     unless declared otherwise (DeclareNoChipOperations, or
//     DeclareDesignOperations for one that works the programmer through the
//     set-up's design without the socket).  A chip-driving
//     step that refused in a message box and returned before switching a
//     supply to the socket, without a failure, fails (its own line, else the
//     box's text); one that says it does not apply (StepNotApplicable) is
//     neither done nor failed.  Every chip-driving step that has not failed
//     ends with the frame's checks (FormChecks.h).
//   * An operation that writes or compares data declares the window the
//     data lives in (DeclareDataOperations): without that window the frame
//     refuses it before it runs.
//   * ErrorFlag is cleared by the framework before every operation started by
//     a button and before every pass of the auto sequence; the auto sequence
//     stops when a step leaves it non-zero and counts a good chip only when
//     it stays 0.  An operation refused for want of a programmer sets it.
//     An over-current (a failed TEp3::CheckPower) ends the whole operation:
//     RunStep runs no further step, the pass ends through EndPass as a
//     failure, and the message line keeps the over-current text.
//   * What each operation is (StepKindOf: blank check, write, verify,
//     erase, read, configuration or lock write, auto, other) comes from its
//     caption, or the auto's check box that runs it, unless the form
//     declares it (DeclareStepKind); SuccessClaims says what a success of
//     each kind claims of the chip's areas.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kiv {

// "必须打开文件才能执行写操作！" (the same Chinese text in both editions).
extern const char *const kNeedFileText;

// ---- What an operation works on ----------------------------------------------

// The window an operation's data lives in: a write or a compare of the
// buffer needs the hex window, a fuse-map write or compare the fuse-map
// window, the SVF player the SVF window.  Without it the frame refuses the
// operation as a failure before it runs (kNeedFileText): the user would
// program or compare data no window shows.
enum class DataWindow { None, Hex, FuseMap, Svf };

// What an operation is, by what its success says of the chip (SuccessClaims).
enum class StepKind {
  Other,        // shows, sets or tests something and claims nothing of the chip's areas
  BlankCheck,
  Write,        // the code (and data) areas from the buffer and the boxes
  Verify,
  Erase,
  Read,         // the chip's areas into the buffer (a signature or a word shown)
  ConfigWrite,  // configuration, fuse, ID or calibration words
  LockWrite,    // lock and security bits
  Auto,         // the auto sequence: what each ticked step claims
};
const char *StepKindName(StepKind kind);

// The areas of the chip a success speaks of.
enum class ClaimedAreas {
  None,
  // Every area the chip's erase clears (code, data EEPROM, lock and
  // security bits, IDs, a PLD's rows); on a one-time chip every area its
  // programming can change.  Over the whole device, not the buffer's end.
  Erasable,
  // The areas the operation wrote.
  Written,
  // Every area the form writes (data EEPROM, configuration, fuses, IDs, a
  // PLD's disable bits and signature): the verify, the button and the
  // auto's step.
  FormWrites,
  // The configuration, fuse, ID or calibration words asked (all their bits).
  AskedConfig,
  // The lock and security bits asked (or, where the chip hides them, the
  // effect its datasheet gives).
  AskedLock,
  // The areas it read.
  Read,
  // What each ticked step claims.
  TickedSteps,
};

// What a success says of those areas.
enum class ClaimedState {
  Nothing,
  Erased,        // each word its erased value
  HoldBuffer,    // each word as the buffer and the boxes give it
  MatchBuffer,   // compared, each word as the buffer and the boxes give it
  HoldAsked,     // each asked word read back whole, as asked
  BufferHolds,   // the buffer holds what the chip holds
  EachStep,
};

// What a success of each kind claims: one row a kind.  A sweep judges a
// success by it with the chip model's areas (sim/ChipAreas.h: an area the
// chip's erase clears has chipErase; AskedConfig is the configuration,
// fuse, ID and calibration areas, AskedLock the lock areas).
struct SuccessClaim {
  StepKind kind;
  ClaimedAreas areas;
  ClaimedState state;
  const char *says;  // in words, for a sweep's message
};
const std::vector<SuccessClaim> &SuccessClaims();
const SuccessClaim &ClaimOf(StepKind kind);
// The kind a button's name and caption give (either edition's words:
// "检查空片"/"Blank", "校对"/"Verify", "擦 除"/"Erase", "读..."/"Read",
// "加密"/"Lock"/"Security", "写配置"/"Config"/"Fuse"/"ID", "写..."/
// "Program"/"Write"); Other when they give none.
StepKind StepKindOfCaption(const std::string &button, const std::string &caption);

// An operation as the frame runs it (DeclareOperation).  By default an
// operation drives the chip and needs no window.
struct OperationKind {
  OperationKind(bool drives = true, DataWindow w = DataWindow::None, std::string refusalText = {})
      : drivesChip(drives), window(w), refusal(std::move(refusalText)) {}
  // The operation drives the chip in the socket: a refusal in a message box
  // before it powered the chip fails it, and the frame makes sure the
  // socket passed a contact check (the form's own, or the frame's after the
  // step).
  // False: a button that shows, asks or sets something and leaves the
  // socket alone.
  bool drivesChip = true;
  // Leaves the socket alone but works the programmer through the set-up's
  // design (the SVF player's JTAG cable): a refused set-up refuses it, and
  // the design is put back before it, as before a chip step.
  bool drivesDesign = false;
  DataWindow window = DataWindow::None;
  // The refusal without that window; empty: kNeedFileText.
  std::string refusal;
  // What the operation is (StepKindOf); Other: derived by the frame.
  StepKind step = StepKind::Other;
};


// One entry of a form's operation table: the button's handler, whether the
// frame runs it (a plain button's handler runs on the GUI thread without
// it), and its kind.
struct FormOperation {
  std::function<void()> handler;
  bool framed = true;
  OperationKind kind;
};

}  // namespace kiv
