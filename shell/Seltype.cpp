#include "shell/Seltype.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/LineCheckChanges.h"
#include "shell/Globals.h"

namespace kiv {

// The selection globals of shell/Globals.h.
std::string DeviceParams = "P89C51 1";
std::string DeviceTitle;
std::string SelectedDeviceName;
std::string AlgorithmKey;
int DeviceVariant = 0;
uint8_t ExpectedId[4] = {0, 0, 0, 0};
uint8_t ReadId[4] = {0, 0, 0, 0};
std::string AdapterLabel;

DeviceSelection Selection;

namespace {
SelectionHost g_defaultHost;
SelectionHost *g_host = nullptr;
int g_model = 0;
std::string g_modelText;
}  // namespace

void SetProgrammerModel(int model, const std::string &text) {
  g_model = model;
  g_modelText = text;
}
int ProgrammerModel() { return g_model; }
std::string ProgrammerModelText() { return g_modelText; }

void SetSelectionHost(SelectionHost *host) { g_host = host; }
SelectionHost &Host() { return g_host ? *g_host : g_defaultHost; }

namespace {
// The edition's lines of the last list scanned, and what they were worked
// out for.
struct EditionKey {
  const DeviceListFile *list = nullptr;
  uint64_t parses = ~uint64_t{0}, checkChanges = 0;
  int model = 0;
  bool english = false;
  bool operator==(const EditionKey &) const = default;
};
EditionKey g_editionKey;
std::vector<DeviceLine> g_editionLines;
}  // namespace

// The lines of the running edition and programmer model: the English edition
// skips the devices of keys it lacks (the SVF player) and of rows its tables
// lack, which the lists of both editions carry; a list shared by several
// models leaves out what a form refuses on the connected one.
// Worked out again only when the list's text, the edition, the model or a
// form's line check changed: the dialog asks at every category, maker and
// search change, and the check parses every line.
static const std::vector<DeviceLine> &EditionLines(DeviceListFile &list) {
  const std::vector<DeviceLine> &lines = list.Scan();
  const EditionKey key{&list, list.Parses(), LineCheckChanges(), ProgrammerModel(), IsEnglish()};
  if (lines.empty()) {
    g_editionLines.clear();
    g_editionKey = EditionKey{};
    return g_editionLines;
  }
  if (key == g_editionKey) return g_editionLines;
  g_editionLines.clear();
  for (const DeviceLine &l : lines)
    if (!SelectionSkipsLine(l.params, key.model)) g_editionLines.push_back(l);
  g_editionKey = key;
  return g_editionLines;
}

int GetParam(const char *key) { return GetParamIn(DeviceParams, key ? key : ""); }

bool DeviceSelection::OpenDeviceList() {
  Host().SetProgrammerText(std::string(T("设备名称:", "Programmer:")) + ProgrammerModelText());
  if (!list_.IsOpen()) list_.Open(AppDir() + DeviceListFileName(ProgrammerModel()));
  if (list_.IsOpen()) return true;
  ShowMessageBox(T("缺.LST文件!", "No DEVICE.LST"));
  return false;
}

void DeviceSelection::FillMakerList() {
  if (!OpenDeviceList()) return;
  const std::vector<DeviceLine> &lines = EditionLines(list_);
  Makers = ListMakers(lines, CategoryCode, SearchText);
  MakerCount = static_cast<int>(Makers.size());
  MakerSelected = -1;
  if (Makers.empty()) {
    Devices.clear();
    DeviceParamList.clear();
    DeviceSelected = -1;
    MainDeviceIndex = -1;
    Host().MirrorsChanged();
    return;
  }
  MakerSelected = 0;
  MakerMirrorText = Maker;
  bool found = false;
  for (size_t i = 0; i < Makers.size(); ++i) {
    if (Makers[i] == Maker) {
      MakerSelected = static_cast<int>(i);
      found = true;
      break;
    }
  }
  if (!found) Maker = Makers[0];
  Devices.clear();
  DeviceSelected = -1;
  FillDeviceList();
  for (size_t i = 0; i < Devices.size(); ++i) {
    if (Devices[i] == SelectedDeviceName) {
      DeviceSelected = static_cast<int>(i);
      MainDeviceIndex = static_cast<int>(i);
      break;
    }
  }
  Host().MirrorsChanged();
}

void DeviceSelection::FillDeviceList() {
  if (!OpenDeviceList()) return;
  const std::vector<DeviceLine> &lines = EditionLines(list_);
  Devices.clear();
  DeviceParamList.clear();
  DeviceSelected = -1;
  for (DeviceEntry &e : ListDevices(lines, CategoryCode, Maker, SearchText)) {
    Devices.push_back(std::move(e.name));
    DeviceParamList.push_back(std::move(e.params));
  }
  if (!Devices.empty()) DeviceSelected = 0;
  MainDeviceIndex = DeviceIndex < static_cast<int>(Devices.size()) ? DeviceIndex : -1;
  Host().MirrorsChanged();
}

void DeviceSelection::SetCategory(int index) {
  if (index < 0 || index >= kCategoryCount) index = 0;
  CategoryIndex = index;
  CategoryCode = kCategories[index].code;
  FillMakerList();
}

void DeviceSelection::SelectMaker(int index) {
  if (index < 0 || index >= static_cast<int>(Makers.size())) return;
  MakerSelected = index;
  Maker = Makers[index];
  MakerMirrorText = Maker;
  FillDeviceList();
}

void DeviceSelection::SetSearchText(const std::string &text) {
  SearchText = text;
  FillMakerList();
  if (MakerSelected >= 0 && MakerSelected < static_cast<int>(Makers.size())) {
    Maker = Makers[MakerSelected];
    MakerMirrorText = Maker;
    FillDeviceList();
  }
}

bool DeviceSelection::OKBtnClick() {
  const int i = DeviceSelected;
  // Indexes up to 999 come from the dialog; only listed devices (at most 500)
  // have parameters.
  if (i < 0 || i >= static_cast<int>(Devices.size()) || i >= static_cast<int>(DeviceParamList.size()))
    return false;
  const std::string name = Devices[i];
  if (!name.empty() && name[0] == '-') return false;  // a separator
  DeviceTitle = Maker + ": " + name;
  Host().SetTypeText(std::string(T("型号：   ", "Type:   ")) + DeviceTitle);
  Host().SetStatusPanels(Maker, name);
  MakerIndex = MakerSelected;
  DeviceIndex = i;
  MainDeviceIndex = DeviceIndex;
  SelectedDeviceName = name;
  DeviceParams = DeviceParamList[i].substr(0, 499);
  ConfirmedThisRun = true;
  Host().MirrorsChanged();
  OpenDeviceForm();
  return true;
}

// The search text stays over a change of category or maker (it is the
// dialog's own box), so a category without a match listed nothing at all,
// and OK then did nothing: the list says why it is empty.
std::string DeviceSelection::EmptyListText() const {
  if (!Devices.empty()) return {};
  if (SearchText.empty()) return T("本类别中没有器件", "No device in this category");
  return std::string(T("本类别中没有与\"", "No device in this category matches \"")) + SearchText +
         T("\"相符的器件", "\"");
}

std::string DeviceSelection::NothingChosenText() { return T("请先选择器件型号!", "Select a device first!"); }

void DeviceSelection::Reset() {
  CategoryIndex = 2;
  CategoryCode = "MPU";
  Maker = "ATMEL";
  MakerIndex = DeviceIndex = 0;
  MakerCode = DeviceCode = 0;
  SearchText.clear();
  ProbeText.clear();
  Makers.clear();
  Devices.clear();
  DeviceParamList.clear();
  MakerSelected = DeviceSelected = MainDeviceIndex = -1;
  MakerMirrorText.clear();
  MakerCount = 0;
  ConfirmedThisRun = false;
  list_.Close();
  DeviceParams = "P89C51 1";
  DeviceTitle.clear();
  SelectedDeviceName.clear();
  AdapterLabel.clear();
}

}  // namespace kiv
