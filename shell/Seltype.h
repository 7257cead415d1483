// The device selection (TTypeDlg) without its widgets: the state the dialog
// keeps, the maker and device lists it shows, confirmation, and what it shows
// on the main window.  The Qt dialog (shell/TypeDlg.h) draws this state and
// forwards its events here; tests drive it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/DeviceList.h"
#include "shell/DeviceParams.h"

namespace kiv {

// What the selection shows on or takes from the main window.  The Qt shell
// installs its implementation; the default does nothing.
class SelectionHost {
 public:
  virtual ~SelectionHost() = default;
  virtual void SetProgrammerText(const std::string &text) {}  // Label3
  virtual void SetTypeText(const std::string &text) {}        // Label2
  // Status panels 2 and 3: the maker and the device name.
  virtual void SetStatusPanels(const std::string &maker, const std::string &device) {}
  virtual void SetAdapterLabel(const std::string &text) {}    // Label4
  // The hidden mirrors of the dialog's lists (ComboBox1, ListBox1) changed.
  virtual void MirrorsChanged() {}
  virtual std::string Caption() const { return {}; }          // main window caption
  virtual std::string FileName() const { return {}; }         // TMainForm::FileName
  virtual void SetFileName(const std::string &name) {}
  // Reloads a buffer file by its extension (".JED", ".HEX", ".BIN").
  virtual void ReloadFile(const std::string &path) {}
};
void SetSelectionHost(SelectionHost *host);  // not owned; nullptr: the default
SelectionHost &Host();

// The connected programmer as the selection sees it: its model (TEp3::Model,
// 0 when none was recognised) and model text (ModelText).  The shell sets it
// once after connecting (the model never changes within a run); tests set it.
void SetProgrammerModel(int model, const std::string &text);
int ProgrammerModel();
std::string ProgrammerModelText();

// The text of the main window's adapter label (Label4).
extern std::string AdapterLabel;

class DeviceSelection {
 public:
  // Members of TTypeDlg.
  int CategoryIndex = 2;
  std::string CategoryCode = "MPU";
  std::string Maker = "ATMEL";
  int MakerIndex = 0;
  int DeviceIndex = 0;
  uint8_t MakerCode = 0;
  uint8_t DeviceCode = 0;
  std::string SearchText;  // Edit2
  std::string ProbeText;   // Edit1 of the signature probe

  // The dialog's lists and the main window's hidden mirrors.
  std::vector<std::string> Makers;          // ListBox1 and the main ComboBox1
  int MakerSelected = -1;                   // ListBox1 index
  std::string MakerMirrorText;              // ComboBox1 text
  std::vector<std::string> Devices;         // ListBox2 and the main ListBox1
  std::vector<std::string> DeviceParamList; // parameters of the listed devices
  int DeviceSelected = -1;                  // ListBox2 index
  int MainDeviceIndex = -1;                 // the main window's ListBox1 index
  int MakerCount = 0;

  // True once a device was confirmed (OK) in this run.
  bool ConfirmedThisRun = false;

  // Makes sure the model's device list is open and rewound; shows the missing
  // list message and returns false when it cannot be opened.
  bool OpenDeviceList();
  void CloseDeviceList() { list_.Close(); }  // FormClose
  void FillMakerList();
  void FillDeviceList();

  // Dialog events.
  void SetCategory(int index);      // Radio1OnClick
  void SelectMaker(int index);      // key or mouse released in ListBox1
  void SelectDevice(int index) { DeviceSelected = index; }  // a click in ListBox2
  void SetSearchText(const std::string &text);  // OnChange2
  // OK (or a double click in ListBox2): confirms the selected device and runs
  // the dispatcher.  Returns false when nothing was confirmed.
  bool OKBtnClick();

  // What the device list says while it lists nothing: that no device of the
  // category matches the search text, or that the category has none; ""
  // while it lists devices.
  std::string EmptyListText() const;
  // OK with no device chosen.
  static std::string NothingChosenText();

  // The constructor's defaults (category 2, "P89C51 1", "MPU", "ATMEL").
  void Reset();

 private:
  DeviceListFile list_;
};

extern DeviceSelection Selection;


}  // namespace kiv
