// The controls of a form as plain state (DeviceForm keeps them; the Qt
// window, DeviceFormWidget.h, shows them), and the text helpers the forms
// share.  Definitions: DeviceFormControls.cpp.
//
// Rules:
//   * Control state may be read from the operation thread (Text, Checked,
//     ItemIndex, HexValue) and written from it (SetText, SetMessage,
//     ShowProgress...): the state is locked and the widget repaints through
//     queued calls.
//   * Parsed-when-left range boxes: give the edit an onChange (it runs when the
//     box is left or Enter is pressed) that parses HexValue and writes the
//     value back with SetHexValue.  A hex box's text that is not a
//     hexadecimal number is refused and the box shows its last good text.
//   * Questions and messages go through platform/MessageService.h
//     (ShowMessageBox, AskQuestion): tests script them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/Ep3.h"

namespace kiv {

// "OK ": the connection text of a form while the programmer is connected.
extern const char *const kConnectedText;

// printf into a std::string.
std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// "%x"-style parse of a range box: leading blanks, optional "0x", hex digits up
// to the first other character; 0 when there is none.  Values are clamped to
// 32 bits.
uint32_t ParseHex(const std::string &text);

// ---- Controls ---------------------------------------------------------------

enum class ControlKind {
  Button,        // a push button; operations and the auto button are buttons
  CheckBox,
  RadioGroup,    // a titled group of items, one chosen (ItemIndex)
  Edit,          // editable text (range boxes are hex edits)
  ReadOnlyEdit,  // message line, type box, address box, result boxes
  ProgressBar,   // value 0..max
  Label,
  GroupBox,      // holds controls whose `group` names it
  Grid,          // a grid of text cells (StringGrid1, fuse and configuration grids)
  ComboBox,      // a drop-down list whose text may also be typed (csDropDown)
  ListBox,       // a list of items, one selected (ItemIndex)
  Log,           // a read-only multi-line text (RichEdit1, Memo1) of appended lines
  Image,         // a picture (Image1) from a pixel buffer or a picture file
};

// The cells of a grid: `cols` x `rows` texts, the first `fixedCols` columns
// and `fixedRows` rows fixed (captions: never selected, clicked or edited),
// each cell with an optional background colour, and the current cell (Col,
// Row) that the last click chose.
struct GridCells {
  int cols = 0;
  int rows = 0;
  int fixedCols = 0;
  int fixedRows = 0;
  bool editable = false;  // the user types into the non-fixed cells
  int col = -1;           // the current cell; -1 = none yet
  int row = -1;
  std::vector<std::string> text;  // row-major: text[row * cols + col]
  // 0xAARRGGBB background of each cell; alpha 0 = the grid's own colour.
  std::vector<uint32_t> colour;

  // New size; the cells that stay keep their text and colour.
  void Resize(int newCols, int newRows);
  bool Inside(int c, int r) const { return c >= 0 && r >= 0 && c < cols && r < rows; }
  bool Fixed(int c, int r) const { return c < fixedCols || r < fixedRows; }
  size_t Index(int c, int r) const { return static_cast<size_t>(r) * cols + c; }
};

// A picture: 0xAARRGGBB pixels row by row, or a picture file that the window
// loads (the placement bitmaps of the program folder).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // width * height, or empty
  std::string file;            // used when argb is empty; "" = no picture
  PlacementView placement;     // a placement picture drawn by the window (leads > 0)
};

struct Control {
  ControlKind kind = ControlKind::Label;
  std::string name;     // designer name, becomes the widget's objectName()
  std::string caption;  // button/check box/group caption; a label's text
  std::string label;    // edits: the caption shown beside the box ("" = none)
  std::string labelName;  // edits: designer name of that label ("Label1"), may be ""
  std::string group;    // name of the GroupBox this control sits in ("" = the form)
  std::vector<std::string> items;  // radio group, combo box and list box items
  // State (read and written through DeviceForm, under its lock).
  std::string text;     // edits
  bool checked = false;  // check boxes
  int itemIndex = -1;   // radio groups, combo boxes, list boxes (-1 = none)
  bool editable = false;  // combo boxes: text may be typed (then itemIndex follows it)
  GridCells grid;       // grids
  // Grids: shown whole (every row and column, no scroll bars) in a column to
  // the right of the form's other controls, the label above the grid.
  bool whole = false;
  std::vector<std::string> lines;  // logs
  uint64_t linesEpoch = 0;  // logs: changes whenever lines are replaced, not appended
  Picture picture;      // images
  int width = 0;        // images: the box size in pixels (0 = the picture's own)
  int height = 0;
  int value = 0;        // progress bars
  int maximum = 100;    // progress bars
  bool enabled = true;
  bool visible = true;
  // Hex boxes: a change that is not a hexadecimal number is refused (with a
  // message) and the box shows its last good text again.
  bool hex = false;
  std::string goodText;
  // Called on the GUI thread (or by tests) after the user changed the control:
  // a check box ticked, a radio item chosen, an edit left or Enter pressed
  // (OnExit / OnKeyDown 13 of the forms with parsed range boxes).
  std::function<void()> onChange;
  // Grids: a click on a non-fixed cell, after it became the current cell
  // (StringGrid1Click); on the GUI thread or from tests.  An edited cell of an
  // editable grid runs onChange instead (the current cell is the edited one).
  std::function<void(int col, int row)> onCellClick;
};

// What a form's window does with the state; the Qt widget implements it, tests
// may install a recording one.  Calls come from any thread; implementations
// marshal to the GUI thread.  They carry only names: the view reads the
// current state back through DeviceForm::GetControl.
class DeviceFormView {
 public:
  virtual ~DeviceFormView() = default;
  virtual void ControlChanged(const std::string &name) = 0;
  virtual void CaptionChanged() {}
  virtual void BusyChanged(bool busy) {}  // buttons disabled while true
  virtual void BringToFront() {}          // Show of the form
  virtual void HideWindow() {}            // the form's exit button closed it
};

}  // namespace kiv
