// The device-form framework: the skeleton every device family builds on.
//
// A device form is one family's window (TP93cxx, TP27x, TP16c54x, ...).  The
// family writes its device table, its pin sequences and one handler per
// operation; this base gives it everything the forms share:
//
//   * the controls, by their designer names ("Msg", "Edit7", "RdBar",
//     "Edit1", "CheckBox3", "ReadButton", ...), kept here as plain state
//     (text, ticked, item, enabled) so the logic runs and is tested without
//     Qt; one generic Qt widget (DeviceFormWidget.h) builds the window from
//     the same description and shows every change;
//   * creation once and SetupDevice on every dispatch (DeviceFormHandle.h has
//     the adapter for the dispatcher's FormRegistry, FormRegistration.h the
//     registration helper RegisterDeviceForm<T>("TP93cxx", &P93cxx));
//   * the message line, type box, address box and progress bar;
//   * the connection text ("OK " or the form's own not-connected text) and the
//     refusal of every operation while no programmer is connected (the form
//     shows its connection text instead of the program ending);
//   * operations run through the program's one runner (shell/Operation.h):
//     one at a time over the whole program, on its worker thread in the
//     program (buttons, range and option boxes disabled meanwhile) and
//     synchronously in tests and headless use; every operation ends, good or bad, with the supplies switched off
//     (Ep3->PowerOff) and the supply levels of the form restored (not
//     switched to any pin) before the next one, except a good operation of a
//     form that keeps its chip powered (KeepChipPoweredBetweenOperations);
//   * the exit button (AddExitButton "CancelBtn") that closes the form;
//   * the contact and over-current checks around each step (ContactOk,
//     PowerOk), the ErrorFlag rules and the standard compare-failure text;
//   * hex range boxes; the auto sequence with its mass-production repetition
//     through WaitNextChip and CountGoodChip, or a single run that refuses
//     without a hex window.
//
// ----------------------------------------------------------------------------
// How a family writes a form (the whole pattern):
//
//   class TP93cxx : public kiv::DeviceForm {
//    public:
//     TP93cxx() : DeviceForm("TP93cxx") {
//       SetCaption("P93c x 8 ");
//       SetMessageControl("Msg");                 // "Message" in the parallel forms
//       SetConnectionErrorText(kiv::T("连接错误!", "No find KIV programmer!"));
//       AddReadOnlyEdit("Edit7", kiv::T("型号", "Model"));
//       AddReadOnlyEdit("Msg", kiv::T("提示信息", "Info"));
//       AddReadOnlyEdit("Edit6", kiv::T("地址", "Addr"));
//       AddProgressBar("RdBar");
//       AddOperation("Read1", kiv::T("读器件", "Read"), [this] { ReadRom(); });
//       AddOperation("Write", kiv::T("写器件", "Program"), [this] { WriteClick(); });
//       AddRadioGroup("Speed", kiv::T("选择写速度", "Speed"), {"1  ms/byte", ...}, 2);
//       AddGroupBox("GroupBox1", kiv::T("组合操作", "Run Item"));
//       AddCheckBox("CheckBox3", kiv::T("写", "Program"), true, "GroupBox1");
//       AutoSequence a;                           // Button1 "自 动"
//       a.steps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"},
//                  {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
//       a.repeatForMassProduction = false;        // serial forms run once
//       SetAutoSequence(a, "GroupBox1");
//     }
//     void SetupDevice() override { ... Ep3 calls, ShowConnectionText(),
//                                   SetTypeText(SelectedDeviceName) ... }
//    private:
//     void ReadRom() {
//       PowerOn();
//       if (!PowerOk()) return;                   // over-current: stop
//       SetMessage(kiv::T("读数据...", "Read..."));
//       for (...) { ShowProgress(a); ... }
//       ...
//     }
//   };
//   // A configuration grid, a combo box, a list and a log:
//   //   AddGrid("StringGrid1", T("配置：", "Config"), 2, 16, 1, 0, "Label2")
//   //       .onCellClick = [this](int c, int r) { ToggleBitCell("StringGrid1", c, r); TakeConfig(); };
//   //   AddComboBox("Speed", "", {"快速写", "慢速写"}, "快速写");   // Text("Speed")
//   //   AddListBox("ListBox1", T("选择型号：", "Model："));          // SetItems, ItemIndex
//   //   AddLog("RichEdit1");                                          // AppendLine, ClearLines
//   // in the family's registration unit (FormRegistration.h):
//   kiv::RegisterDeviceForm<TP93cxx>("TP93cxx", &P93cxx);
//
// Where each rule lives (a header by concern, its definitions in the
// DeviceForm*.cpp of the same name):
//   FormControls.h    DeviceFormControls.cpp    the controls, message line, address box,
//                                                progress bar, user changes
//   FormOperations.h  DeviceFormOperations.cpp  the operation table: kinds, data windows,
//                                                step kinds and what a success claims
//                     DeviceFormRun.cpp         running: Click, RunFramed, RunChecked,
//                                                RunStep, RunByHand
//   FormChecks.h      DeviceFormChecks.cpp      the checks after a step (supply,
//                                                contacts), Fail, Refuse, compare
//                                                failures, written words, ranges
//   FormSocket.h      DeviceFormSocket.cpp      the socket between operations: leads
//                                                released and put back, the held chip
//   FormAuto.h        DeviceFormAuto.cpp        the auto sequence, its passes and good
//                                                chips, the mass-production wait, stamps
//   FormSetup.h       DeviceFormSetup.cpp       the set-up, its refusal, the line's
//                                                supplies, the design it leaves
//                     DeviceFormAreas.cpp       the device's areas in the buffer, the
//                                                end address after a read
//   FormSideFiles.h   DeviceFormSideFiles.cpp   the side files
//                     DeviceForm.cpp            creation, close and exit
// Each header opens with the rules of its concern that the handlers follow.
//
//   * Tests drive a form through its handle or directly: form.RunSetupDevice(),
//     form.Click("Read1"), form.SetChecked("CheckBox3", false), form.Message(),
//     form.Text("Edit6"), form.Progress(); unless threaded operations are on
//     (SetThreadedOperations) they run synchronously on the caller's thread.
// ----------------------------------------------------------------------------
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/Design.h"
#include "link/Ep3.h"

#include "devices/common/DeviceRow.h"
#include "devices/common/FormAuto.h"
#include "devices/common/FormChecks.h"
#include "devices/common/FormControls.h"
#include "devices/common/FormOperations.h"
#include "devices/common/FormSetup.h"
#include "devices/common/FormSideFiles.h"
#include "devices/common/FormSocket.h"
#include "devices/common/SideFile.h"
#include "devices/common/WrittenWords.h"
#include "shell/ToolchainEeprom.h"

namespace kiv {

// ---- The form ---------------------------------------------------------------

class DeviceForm {
 public:
  explicit DeviceForm(std::string formClass);
  virtual ~DeviceForm();
  DeviceForm(const DeviceForm &) = delete;
  DeviceForm &operator=(const DeviceForm &) = delete;
  // Closing the window (OnClose): the framework powers the socket off; a
  // family adds its own steps by overriding OnClose and calling the base.
  virtual void OnClose();

  const std::string &FormClass() const { return formClass_; }
  std::string Caption() const;
  void SetCaption(const std::string &caption);
  // The exit button "CancelBtn" ("退 出" / "Exit"): a click is ExitForm().
  Control &AddExitButton(const std::string &caption, const std::string &group = "");
  // Closes the form as its window's close box does: OnClose, then the window
  // hides.  The form itself stays (every form lives until the program ends)
  // and the next selection of one of its devices shows it again.  Refused
  // while an operation runs.
  void ExitForm();

  // ==== The controls (FormControls.h, DeviceFormControls.cpp) =================

  // -- Building the form (in the constructor, in display order) --
  Control &AddControl(Control c);
  Control &AddCheckBox(const std::string &name, const std::string &caption, bool checked,
                       const std::string &group = "");
  Control &AddRadioGroup(const std::string &name, const std::string &caption,
                         std::vector<std::string> items, int itemIndex,
                         const std::string &group = "");
  Control &AddEdit(const std::string &name, const std::string &label, const std::string &text,
                   const std::string &labelName = "", const std::string &group = "");
  Control &AddReadOnlyEdit(const std::string &name, const std::string &label,
                           const std::string &text = "", const std::string &group = "");
  // A hex range box (Label1 + Edit1 "文件开始地址：" "000000", ...).
  Control &AddHexBox(const std::string &name, const std::string &label, const std::string &text,
                     const std::string &labelName = "", const std::string &group = "");
  Control &AddProgressBar(const std::string &name = "RdBar", const std::string &group = "");
  Control &AddLabel(const std::string &name, const std::string &text, const std::string &group = "");
  Control &AddGroupBox(const std::string &name, const std::string &caption,
                       const std::string &group = "");
  // A grid of cols x rows cells (fixed columns and rows hold captions), with
  // its label over it ("配置：", designer name labelName).
  Control &AddGrid(const std::string &name, const std::string &label, int cols, int rows,
                   int fixedCols, int fixedRows, const std::string &labelName = "",
                   const std::string &group = "");
  // A combo box showing `text`; its item index is the item equal to the text
  // (-1 when none).  Typed text is allowed unless the returned control's
  // `editable` is cleared (csDropDownList).
  Control &AddComboBox(const std::string &name, const std::string &label,
                       std::vector<std::string> items, const std::string &text,
                       const std::string &labelName = "", const std::string &group = "");
  Control &AddListBox(const std::string &name, const std::string &label,
                      std::vector<std::string> items = {}, const std::string &labelName = "",
                      const std::string &group = "");
  // A read-only multi-line text of lines (RichEdit1, Memo1).
  Control &AddLog(const std::string &name, const std::string &group = "");
  // A picture box of width x height pixels (0 = the picture's own size).
  Control &AddImage(const std::string &name, int width = 0, int height = 0,
                    const std::string &group = "");
  // Designer names of the message line (default "Msg"), the type box (default
  // "Edit7"), the address box (default "Edit6") and the progress bar (default
  // "RdBar").  Controls of these names must be added for the text to show.
  void SetMessageControl(const std::string &name) { msgName_ = name; }
  const std::string &MessageControl() const { return msgName_; }
  void SetTypeControl(const std::string &name) { typeName_ = name; }
  void SetAddressControl(const std::string &name) { addrName_ = name; }
  void SetProgressControl(const std::string &name) { barName_ = name; }
  // Format of the address box: "%06x" (parallel forms) or "%04x" (serial, 8051).
  void SetAddressFormat(const std::string &fmt) { addrFormat_ = fmt; }
  // The text that replaces "OK " while TEp3::Connected is 0 ("通讯失败!",
  // "连接错误!", ...); also shown when an operation is refused for it.
  void SetConnectionErrorText(const std::string &text) { connectionErrorText_ = text; }
  const std::string &ConnectionErrorText() const { return connectionErrorText_; }
  // -- Control state (any thread) --
  bool HasControl(const std::string &name) const;
  Control GetControl(const std::string &name) const;  // a copy; empty Control when unknown
  std::vector<std::string> ControlNames() const;      // in the order added
  std::string Text(const std::string &name) const;
  void SetText(const std::string &name, const std::string &text);
  bool Checked(const std::string &name) const;
  void SetChecked(const std::string &name, bool checked);
  int ItemIndex(const std::string &name) const;
  void SetItemIndex(const std::string &name, int index);
  void SetEnabled(const std::string &name, bool enabled);
  // The kind and the enabled state of control `name` (Label and true when
  // unknown), without a copy of the control: the busy look of every window
  // is redone at every operation's start and end.
  std::pair<ControlKind, bool> KindAndEnabled(const std::string &name) const;
  void SetVisible(const std::string &name, bool visible);
  void SetCaptionOf(const std::string &name, const std::string &caption);
  // Lists (radio groups, combo boxes, list boxes): the items.  SetItems keeps
  // the item index when it is still an item, else none; a combo box keeps its
  // text.  SetItemIndex of a combo box also sets its text to the item (index
  // -1 keeps the text); SetText of a combo box selects the item equal to it.
  std::vector<std::string> Items(const std::string &name) const;
  void SetItems(const std::string &name, std::vector<std::string> items);
  void AddItem(const std::string &name, const std::string &item);
  // Grids.  Out-of-range cells read "" and are not written.
  std::string Cell(const std::string &name, int col, int row) const;
  void SetCell(const std::string &name, int col, int row, const std::string &text);
  uint32_t CellColour(const std::string &name, int col, int row) const;
  void SetCellColour(const std::string &name, int col, int row, uint32_t argb);
  // New size (RowCount, ColCount); kept cells keep their text.
  void SetGridSize(const std::string &name, int cols, int rows);
  // The current cell (Col, Row); {-1, -1} before the first click.
  std::pair<int, int> CurrentCell(const std::string &name) const;
  // Moves the current cell (no click); ignored outside the grid.
  void SetCurrentCell(const std::string &name, int col, int row);
  // A user's click on a cell: a non-fixed cell inside the grid becomes the
  // current cell and the grid's onCellClick runs.  Refused (false) for fixed
  // or outside cells, a disabled grid and while an operation runs.
  bool ClickCell(const std::string &name, int col, int row);
  // The bit cells of the configuration and fuse grids: "1" when the cell
  // reads "0", else "0".
  void ToggleBitCell(const std::string &name, int col, int row);
  // Logs.  Text() of a log is its lines joined by "\n".
  void AppendLine(const std::string &name, const std::string &line);
  void ClearLines(const std::string &name);
  void SetLines(const std::string &name, std::vector<std::string> lines);
  std::vector<std::string> Lines(const std::string &name) const;
  // Images: a pixel buffer (0xAARRGGBB, width * height values) or a file.
  void SetPicture(const std::string &name, int width, int height, std::vector<uint32_t> argb);
  void SetPictureFile(const std::string &name, const std::string &path);
  // The placement picture of view (the chip on the socket, lead 1, the row's pins).
  void SetPlacementPicture(const std::string &name, const PlacementView &view);
  void ClearPicture(const std::string &name);
  // Range boxes: "%x" parse of the box, and "%x" written back.
  uint32_t HexValue(const std::string &name) const;
  void SetHexValue(const std::string &name, uint32_t value);
  // -- The message line, type box, address and progress --
  void SetMessage(const std::string &text);
  std::string Message() const;
  void SetTypeText(const std::string &text);
  // Writes "OK " or the connection error text into the message line by
  // TEp3::Connected; returns whether the programmer is connected.
  bool ShowConnectionText();
  // ShowAddress: the address format of value (0 when negative) into an edit
  // (default: the address box).
  void ShowAddress(int value);
  void ShowAddress(const std::string &edit, int value);
  // ShowProgress: the bar's range 0..max (SetProgressMax), position value,
  // and ShowAddress(value).
  void SetProgressMax(int max);
  int ProgressMax() const;
  void ShowProgress(int value);
  int Progress() const;
  // Show of the form again (read handlers "bring the form to the front").
  void BringToFront();
  // The user changed a control (the widget calls it after storing the new
  // state; tests call it after SetChecked/SetText...): runs its onChange.
  void Changed(const std::string &name);
  void SetView(DeviceFormView *view);  // not owned; nullptr = none
  DeviceFormView *View() const { return view_; }
 private:
  void Notify(const std::string &name);
  Control *Find(const std::string &name);
  const Control *Find(const std::string &name) const;
  // A control of the kind with its name, caption and group.
  static Control NewControl(ControlKind kind, const std::string &name, const std::string &caption,
                            const std::string &group);
  // One field of control `name`: read under the lock (`absent` when there is
  // no such control), or set under the lock and the view told.
  template <class V>
  V Field(const std::string &name, V Control::*field, V absent) const;
  template <class V>
  void SetField(const std::string &name, V Control::*field, V value);
  // Runs f on control `name` of kind `kind` under the lock, then tells the
  // view; nothing when there is no such control.
  template <class F>
  void Modify(const std::string &name, ControlKind kind, F f);
  std::string formClass_;
  std::string caption_;
  // The lock of the controls' state and of the frame's tables.
  mutable std::recursive_mutex mutex_;
  std::deque<Control> controls_;  // deque: references stay valid as controls are added
  std::string msgName_ = "Msg";
  std::string typeName_ = "Edit7";
  std::string addrName_ = "Edit6";
  std::string barName_ = "RdBar";
  std::string addrFormat_ = "%06x";
  std::string connectionErrorText_;
  DeviceFormView *view_ = nullptr;

  // ==== The operation table (FormOperations.h, DeviceFormOperations.cpp) ======

 public:
  // An operation button: a click runs handler as one operation (see Click).
  Control &AddOperation(const std::string &button, const std::string &caption,
                        std::function<void()> handler, const std::string &group = "");
  // A plain button whose handler runs on the GUI thread without the operation
  // frame (no connection test, no power-off).
  Control &AddButton(const std::string &button, const std::string &caption,
                     std::function<void()> handler, const std::string &group = "");
  // -- What the frame checks around each operation --
  // The kind of an operation added with AddOperation (by its button name).
  void DeclareOperation(const std::string &button, OperationKind kind);
  // Shorthands: the operations that write or compare the buffer (window
  // Hex), and those that leave the socket alone.
  // A form whose refusal has words of its own gives them as `refusal`.
  void DeclareDataOperations(std::initializer_list<std::string> buttons,
                             DataWindow window = DataWindow::Hex, const std::string &refusal = "");
  void DeclareNoChipOperations(std::initializer_list<std::string> buttons);
  // Those that leave the socket alone and work the programmer through the
  // set-up's design (OperationKind::drivesDesign).
  void DeclareDesignOperations(std::initializer_list<std::string> buttons);
  OperationKind KindOf(const std::string &button) const;
  // What an operation is: the kind a form declared (DeclareStepKind), else
  // the auto's Auto, else the kind its button's name and caption give,
  // else the kind the caption of the auto's check box that runs it gives;
  // Other when none does.
  void DeclareStepKind(const std::string &button, StepKind kind);
  StepKind StepKindOf(const std::string &button) const;
  // The buttons of the framed operations, in the order added (the auto's
  // too).
  std::vector<std::string> OperationButtons() const;
  // Whether a window exists: the hex window through ShellServices, the
  // others through the probe their family installs (SetWindowProbe).
  static bool DataWindowExists(DataWindow window);
  static void SetWindowProbe(DataWindow window, std::function<bool()> exists);
 private:
  using Operation = FormOperation;
  std::map<std::string, Operation> operations_;
  std::vector<std::string> operationOrder_;

  // ==== Running an operation (DeviceFormRun.cpp) ==============================

 public:
  // -- Running --
  // A user's click on a button (the widget calls it; tests call it).  For an
  // operation: refused while another runs (any form's, or the shell's); refused with the connection text
  // (ErrorFlag := 1) while no programmer is connected; otherwise ErrorFlag :=
  // 0, the recorded supply levels are restored when an earlier operation
  // switched them off, the handler runs (through the runner) and the socket
  // is powered off afterwards, also when the handler fails or throws.
  // Returns false when the click was refused or the name is no button.
  bool Click(const std::string &button);
  // Runs `steps` on this thread as an operation's body runs: the set-up put
  // back first, every lead let go after (a form's steps driven one by one).
  void RunByHand(const std::function<void()> &steps);
  // Runs on the clicking thread (the GUI thread) just before a framed
  // operation starts: a form takes there what its operation needs from the
  // program's windows, which only that thread may read.
  virtual void BeforeOperation(const std::string &button) {}
  // True while an operation runs.
  bool Busy() const { return busy_.load(); }
  // Runs one operation by its button name inside a running operation (the
  // auto sequence's steps); false when there is none.  After an over-current
  // in the operation it runs nothing and sets ErrorFlag.
  bool RunStep(const std::string &operation);
  // Called after an operation ended (on the thread that ran it).
  std::function<void()> onOperationEnd;
  // Called as each chip step starts (`end` false) and as its own work ends,
  // before the frame's checks after it (`end` true), on the thread that runs
  // it: `depth` 1 for a button's own step (the auto's too), 2 for a step the
  // auto runs.  For tests that time a fault to a step; empty (the default):
  // none.
  static void SetStepHook(std::function<void(int depth, bool end)> hook);
 private:
  void RunFramed(const std::function<void()> &handler);
  // Runs one operation's handler inside the frame's checks: the window
  // before it; after it, a chip-driving step that neither failed,
  // nor powered the chip, nor said it does not apply, fails, and every other
  // gets the frame's checks (CheckAfterStep).
  void RunChecked(const Operation &op);
  // A step's handler run with the line's supplies judged at the levels it
  // sets (JudgeLineSupply), while any wait to be.
  void RunJudgingLineSupplies(const std::function<void()> &handler);
  std::atomic<bool> busy_{false};

  // ==== The checks of a step (FormChecks.h, DeviceFormChecks.cpp) =============

 public:
  // -- Steps of an operation (call from handlers) --
  // TEp3::CheckContact(refPin, 0, 0, mask) != 0 (1 good or unchecked, 2 ignored).
  bool ContactOk(int refPin, uint64_t mask);
  // TEp3::CheckPower() != 0; on a fault the message line shows the
  // over-current text's first line.
  bool PowerOk();
  // The over-current text's first line, for the message line.
  static std::string OverCurrentLine();
  // True when the pass has failed: ErrorFlag set, or an over-current in the
  // operation (which no later step's passing contact check takes back).
  static bool PassFailed();
  // Message line := text, ErrorFlag := 1.
  void Fail(const std::string &text);
  // The configuration, fuse or lock words a write put on the chip and read
  // back as asked (their wanted bits and masks).  The form's verify compares
  // them with WrittenWordsHeld as well as the code: a chip whose words
  // differ from what the form wrote is not the chip it claims.  Forgotten at
  // a set-up and when an auto pass starts on the next chip.
  void NoteWordsWritten(std::vector<WrittenWord> words) { wordsWritten_ = std::move(words); }
  // True when no words were noted, or when readBack (which fills `read` of
  // each noted word, in the noted order, and returns false when it could not
  // read) succeeds and every word reads as written; otherwise Fail(text).
  bool WrittenWordsHeld(const std::function<bool(std::vector<WrittenWord> &)> &readBack, const std::string &text);
  // The read-back of a configuration, fuse or lock write: readBack fills
  // `read` of each of `words` (false: it could not read, its own failure
  // stands).  Every word as asked: the words are noted for the verify
  // (NoteWordsWritten) and the result is true; a word the chip did not take
  // fails the write with Fail(text).
  bool WrittenWordsTaken(std::vector<WrittenWord> words,
                         const std::function<bool(std::vector<WrittenWord> &)> &readBack, const std::string &text);
  // A refusal: the step does not run its work (no window, a line or a set-up
  // the form cannot serve, a question answered No).  The text in a message
  // box (when `box`) and on the message line, ErrorFlag := 1: the run ends
  // as a failure, nothing counted.
  void Refuse(const std::string &text, bool box = true);
  // The step has nothing to do for the selected device (an OTP row's erase):
  // not done, and not a failure either.
  void StepNotApplicable();
  // Whether the last step run said so.
  bool LastStepNotApplicable() const { return notApplicable_; }
  // The range an operation covers, checked once for every form with range
  // boxes: `bytes` bytes (0 or less: the end lies below the start, or the
  // length is 0) from chip offset `chipStart` of a chip of `chipBytes`
  // bytes, from buffer index `bufferStart`.  False (refused, the message
  // naming the range, ErrorFlag 1) when it covers no chip byte or runs past
  // the buffer; else *fit (optional) := the bytes within the chip (a range
  // whose end runs past the chip's end stays bounded by it).
  bool ChipRangeOk(uint64_t bufferStart, uint64_t chipStart, int64_t bytes, uint64_t chipBytes,
                   uint64_t *fit = nullptr);
  // The part of the data buffer an operation's range covers: `bytes` bytes
  // from `start`.  False, with the message naming the range and ErrorFlag,
  // when it runs past the buffer's end: a verify would compare the bytes
  // beyond with nothing, a write would program them from nothing.
  bool BufferRangeFits(uint64_t start, uint64_t bytes);
  // The standard compare failure: message line CompareErrorText(...), VCC pin
  // released (Ep3->SelectVccPin(0)), ErrorFlag := 1.
  void CompareFailure(uint32_t address, unsigned fileByte, unsigned chipByte,
                      const char *englishFormat = nullptr);
  // The socket's contact check the frame makes after every chip-driving
  // step: by default the auto sequence's reference pin and mask
  // (the mass-production wait's); a mask of 0 senses nothing.
  void SetContactCheck(std::function<int()> refPin, std::function<uint64_t()> mask);
  int ContactCheckPin() const;
  uint64_t ContactCheckMask() const;
  // The range boxes (call in the constructor or SetupDevice); none by default.
  void DeclareRange(const RangeBoxes &boxes) { range_ = boxes; }
  const RangeBoxes &DeclaredRange() const { return range_; }
  // The buffer bytes the declared range boxes give the write and the verify
  // (first, last); none without both the chip start and the third box.
  std::optional<std::pair<uint32_t, uint32_t>> BoxedWriteRange() const;
 private:
  // The end of a chip step that has not failed: the supply status, then
  // the contacts (the frame's pin and mask), read again; either failing
  // fails the step (`poweredBefore`: a chip the form keeps powered was so
  // before the step or since its own check).  The contacts by the step's own last check through
  // ContactOk where it made one, else by the frame's pin and mask;
  // `ignored`: pins the user let pass at the step's own check, left out.
  void CheckAfterStep(bool poweredBefore, uint64_t ignored);
  RangeBoxes range_;
  std::function<int()> contactRefPin_;
  std::function<uint64_t()> contactMask_;
  std::atomic<bool> notApplicable_{false};
  // The last contact check the running step made through ContactOk.
  StepContact stepContact_;
  std::vector<WrittenWord> wordsWritten_;

  // ==== The socket between operations (FormSocket.h, DeviceFormSocket.cpp) ====

 public:
  // The dispatcher selects the form with its device and deselects it when
  // another device is selected; a deselected form runs nothing.
  // Deselecting a form that keeps its chip powered switches the supplies off
  // (the next form's set-up follows).
  void SetSelected(bool on);
  bool Selected() const { return selected_; }
  // A form whose chip stays powered between operations (the static RAMs:
  // their data live only while VCC is on; call it in the constructor).  A
  // good operation then ends with the supplies as it left them; a failed one
  // still ends unpowered.  The supplies go off at the form's next set-up,
  // when another device is selected, when the form closes and when the
  // program ends.  `idle` puts the chip's leads at the levels that hold it
  // idle (its selects high, every other lead low), after each good
  // operation: under VCC no other lead stays high where a hand may reach.
  void KeepChipPoweredBetweenOperations(std::function<void()> idle = {}) {
    keepsChipPowered_ = true;
    holdIdle_ = std::move(idle);
  }
  // True while the chip is left powered after an operation.
  bool ChipPowerHeld() const { return powerHeld_; }
  // Ep3->SetVcc / Ep3->SetVpp that also note the level for the restore after
  // the next power-off (needed only where the link cannot tell the level).
  void SetVcc(int mv);
  void SetVpp(int mv);
  // The levels that the next operation restores (0 = none).
  int RecordedVcc() const { return vccLevel_; }
  int RecordedVpp() const { return vppLevel_; }
 protected:
  // Releases the socket at the end of an operation (ReleaseLeads), except
  // the power a good operation of a form that keeps its chip powered holds.
  virtual void EndOperationPower();
  // Notes the levels and what the link set on the socket (LeadsNow), then
  // lets every lead go (TEp3::ReleaseLeads): also before a mass-production
  // wait, whatever the form keeps.
  void ReleaseLeads();
  // After a release: puts back what the release took, the supplies switched
  // to no pin (the set-up's record after an over-current), then sets the
  // noted levels again.
  void RestoreLevels();
  // RestoreLevels with the next command the link queues (BeforeNextCommand):
  // nothing is put back for a step that sends none.
  void RestoreLevelsWhenDriven();
 private:
  // Switches off the supplies an operation left on (ChipPowerHeld).
  void ReleaseHeldPower();
  // Before an operation: a held chip whose socket another user has had
  // since is held no longer, and the set-up's design and leads come back.
  void TakeBackHeldSocket();
  // What a release took (put back by RestoreLevels) and what the last
  // set-up left (put back after an over-current).
  SocketLeads leadsBack_;
  SocketLeads setupLeads_;
  int setupVcc_ = 0;  // the VCC level the set-up left (the wait's contact test)
  SocketLeads heldLeads_;  // the socket as an operation left a chip it keeps powered
  int vccLevel_ = 0;
  int vppLevel_ = 0;
  bool suppliesOff_ = false;
  bool keepsChipPowered_ = false;
  std::function<void()> holdIdle_;
  std::atomic<bool> powerHeld_{false};
  std::atomic<bool> selected_{true};

  // ==== The auto sequence (FormAuto.h, DeviceFormAuto.cpp) ====================

 public:
  // The auto button and its frame; steps name operations added before or after.
  void SetAutoSequence(AutoSequence seq, const std::string &group = "");
  const AutoSequence &GetAutoSequence() const { return auto_; }
  // Whether a pass of the auto would run a chip-driving step: one whose box
  // is ticked (or that has none) and that applies to the row.  A click of
  // the auto whose sequence runs none fails at once (NoAutoStepText),
  // before anything reaches the socket; a sequence of no steps (a form
  // that runs its own) is judged at EndPass.
  bool AutoRunsAChipStep() const;
  // Where only some rows repeat in mass production: set at the set-up from
  // the selected row, so that the sequence says what the row does.
  void SetAutoRepeats(bool repeats) { auto_.repeatForMassProduction = repeats; }
  // The end of an auto pass: when it has not failed, the message line takes
  // doneText and the good chip is counted (true); otherwise nothing (false).
  // A pass that ran no chip-driving step (none ticked, or each refused or
  // not applicable) did nothing to the chip: it fails with NoAutoStepText
  // and counts nothing.  The pass begins with the operation, or with
  // BeginPass.
  bool EndPass(const std::string &doneText);
  // A new auto pass begins (the chip steps it runs are counted from here).
  void BeginPass() { passMark_ = chipStepsRun_; }
  // The buffer bytes the auto run takes from no chip's buffer (KeptBytes):
  // a mass-production stamp on one of them is refused before the first
  // chip.  As the form's boxes stand when the run starts; none by default.
  virtual std::vector<KeptBytes> StampKeptBytes() const { return {}; }
 protected:
  // The auto sequence's body (Button1Click); a family with a special auto
  // may override it and still use RunStep.
  virtual void RunAutoSequence();
  // The mass-production wait for the next chip on a dead socket (every lead
  // let go), the levels back after it; false when the user stopped.
  bool WaitForNextChip(int refPin, uint64_t mask);
 private:
  // The mass-production stamps as the next chip would take them: true when
  // each lies wholly within what the auto writes and verifies (the device,
  // the written areas, the range boxes, off the kept bytes) and each byte
  // fits its cell; otherwise the run is refused (box, line, ErrorFlag).
  bool StampsFit();
  // The chip-driving steps run so far (each one that was neither refused
  // before its handler nor not applicable), and their count when the
  // running pass began (EndPass: a pass that ran none counts no chip).
  int chipStepsRun_ = 0;
  int passMark_ = 0;
  AutoSequence auto_;

  // ==== The set-up and the line (FormSetup.h, DeviceFormSetup.cpp) ============

 public:
  // The family's set-up, run on every selection after the form is shown.
  virtual void SetupDevice() = 0;
  // What the dispatcher's handle calls: drops the supply levels pending from
  // the last operation, then SetupDevice().  Skipped while an operation runs.
  void RunSetupDevice();
 protected:
  // The decimal number after key in the selected line (kiv::GetParam),
  // noted as asked: a line that names a supply ("vcc=", "vpp=") that the
  // form's set-up never asked for is refused (RunSetupDevice).  The forms'
  // set-ups call it by its plain name, which finds this one first.
  int GetParam(const char *key) const;
 private:
  // A set-up that refused: its refusal again (box, line, ErrorFlag) and
  // true; false when the set-up did not refuse.
  bool RefusedAtSetup();
  // After a set-up that did not refuse: a supply the line names and the
  // set-up never asked for, at a level other than the one the set-up left
  // (or declared its operations apply), refuses the line.  A set-up that
  // set no supply level or pin, loaded no design and declared no levels
  // since `before` leaves the line's supplies to be judged where the
  // operations apply them (JudgeLineSupply).
  void RefuseUnaskedSupplies(const SetupMark &before);
 protected:
  // Called by a set-up whose operations apply their own supply levels
  // (none set in the set-up): the line's "vcc=" and "vpp=" are judged
  // against these at the selection, before any level is sent, in place of
  // whatever level an earlier form left.
  void DeclareOperationLevels(int vccMv, int vppMv);
 private:
  // The check the link makes before it sends a supply level (installed
  // around each step while a supply of the line waits to be judged): the
  // first level above 0 V an operation sets on a supply judges the line's
  // key of it, unasked and not 0, against that level; another value refuses
  // the line as a set-up refusal and ends the step by throwing
  // LineSupplyRefused, before the level is sent.
  void JudgeLineSupply(SocketSupply supply, int mv);
  // The line's supplies ("vcc=" bit 0, "vpp=" bit 1) still to be judged at
  // the level an operation applies.
  int suppliesToJudge_ = 0;
  // Before a chip step: the design the set-up left is the FPGA's, loaded
  // again with the state it had when another design came in since (the self
  // test, the load test); false, the step failed, when it cannot be loaded.
  bool DesignInPlace();
  // After a step: a load of the form's own design by the step itself (the
  // forms that load it at every power-up) is the form's.
  void NoteOwnDesignLoad();
  // The last set-up's refusal (empty when it set the device up), and whether
  // a set-up runs now.
  std::string setupRefusal_;
  // The line keys GetParam was asked for since the set-up began.
  mutable std::vector<std::string> keysAsked_;
  std::atomic<bool> inSetup_{false};  // read by Refuse on the operation thread
  bool levelsSetInSetup_ = false;     // SetVcc or SetVpp called by the running set-up
  // The levels the running set-up's operations apply (DeclareOperationLevels).
  bool levelsDeclared_ = false;
  int declaredVcc_ = 0, declaredVpp_ = 0;
  // The design the last set-up left in the FPGA, with its state.
  DesignState design_;

  // ==== The device's areas in the buffer (DeviceFormAreas.cpp) ================

 public:
  // Whether the data buffer has its hex window (ShellServices).
  bool HexWindowExists() const;
  // After a read of the whole device into DataBuffer (reads bounded by the
  // device, not by the buffer's used size): the used size becomes the
  // device's when the read filled bytes past it or the used size reaches
  // beyond the device, so a save after New and Read keeps the whole chip
  // (and no trailing bytes of an earlier, larger buffer); a read that
  // landed beyond the device's size (a buffer start above 0) keeps its last
  // byte in use.  Then UpdateView.
  void ShowDeviceRead(uint32_t lastFilled, uint32_t deviceLast);
  // A read's store loop: the chip's bytes reached the buffer up to
  // `lastFilled`.  When the operation ends (also when the read failed part
  // way), with L the highest byte noted: when L lies past the used size, or
  // the used size past the device's areas (after New), the used size ends
  // at L, so a save after New and Read keeps every byte read and no more
  // than the areas the read filled; otherwise it stays.  Then UpdateView.
  // The byte counts as filled (NoteBufferFilled): the area it lies in goes
  // into a hex save.
  void NoteRead(uint32_t lastFilled);
  // The last buffer byte of the device's areas in the form's layout (code,
  // then data EEPROM or configuration): the end address the set-up left, or
  // the last byte SetupDevice names here where that end is not the device's
  // (a form that leaves the end as it was, or opens a larger window); an
  // area it declared (DeclareAreas, DeclareEepromFile) that ends beyond it
  // extends it.
  void SetDeviceAreasLast(uint32_t last);
  // That last byte, as the last set-up left it.
  uint32_t DeviceAreasLast() const { return deviceAreasLast_; }
  // -- Buffer areas (DeviceRow.h) --
  // The device's memory map: the areas it keeps in DataBuffer beyond
  // EndAddress (data EEPROM) are saved with the hex file.  Call it in
  // SetupDevice; every new selection starts with none declared.  They are
  // also the areas the write and the verify take (WrittenAreas).
  void DeclareAreas(const MemoryMap &map);
  // The buffer areas the form's write and verify take, with their word
  // widths, where they are not those DeclareAreas names (a form that keeps
  // no area beyond the end address, or whose program words are narrower
  // than their two bytes).  Call it in SetupDevice; every new selection
  // starts with none.
  void DeclareWrittenAreas(const MemoryMap &map);
  // What a write and a verify take of the buffer: the areas DeclareWrittenAreas
  // named, else those DeclareAreas named, else the bytes 0 .. DeviceAreasLast.
  std::vector<MemoryArea> WrittenAreas() const;
  // The device's data EEPROM in HEX files: the family's toolchain layout, the
  // EEPROM's size and the buffer index of its byte 0 (ToolchainEeprom.h).
  // Call it in SetupDevice; every new selection starts with none.
  void DeclareEepromFile(const EepromHexMap &map);
 private:
  // EndAddress := newEnd (within the buffer) when lastFilled lies past it or
  // it lies past deviceLast; then UpdateView.
  void SetEndAfterRead(uint32_t lastFilled, uint32_t deviceLast, uint32_t newEnd);
  // NoteRead's highest byte in the running operation (-1: none), and the
  // device's last byte (SetDeviceAreasLast, or taken after SetupDevice).
  int64_t readLast_ = -1;
  uint32_t deviceAreasLast_ = 0;
  bool deviceAreasNamed_ = false;
  // The areas the last set-up declared (DeclareAreas) and those it named
  // for the write (DeclareWrittenAreas), in the buffer.
  std::vector<MemoryArea> declaredAreas_;
  std::vector<MemoryArea> writtenAreas_;

  // ==== Side files (FormSideFiles.h, DeviceFormSideFiles.cpp) =================

 public:
  using SideFileSpec = kiv::SideFileSpec;
  void AddSideFile(SideFileSpec spec);
  // Writes every side file now (OnClose calls it); false when one failed.
  bool SaveSideFiles();
 private:
  std::vector<SideFileSpec> sideFiles_;
};

// True while an operation runs (OperationRunning() of shell/Operation.h: one
// at a time over the whole program).  The dispatcher's SetupDevice is skipped
// meanwhile.
bool AnyOperationRunning();

}  // namespace kiv
