#include "shell/SettingsFile.h"

#include <map>

#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/FileIo.h"
#include "platform/MessageService.h"
#include "platform/UsbPort.h"
#include "shell/DeviceList.h"
#include "shell/Globals.h"
#include "shell/Seltype.h"

namespace kiv {
namespace {

// Without a home folder the settings of this run live here, by file name.
std::map<std::string, std::string> &MemorySettings() {
  static std::map<std::string, std::string> kept;
  return kept;
}
bool g_toldNoHome = false;

// The file of the programmer in use, simulated or real.
std::string CurrentSettingsFileName() {
  const UsbPort *port = CurrentUsbPort();
  return SettingsFileName(ProgrammerModel(), port && port->Simulated());
}

}  // namespace

void SaveSettings() {
  const std::string name = CurrentSettingsFileName();
  if (name.empty()) return;
  SettingsRecord r;
  r.caption = Host().Caption();
  r.searchText = Selection.SearchText;
  r.categoryIndex = Selection.CategoryIndex;
  r.algorithmKey = AlgorithmKey;
  r.deviceTitle = DeviceTitle;
  r.fileName = Host().FileName();
  r.deviceVariant = DeviceVariant;
  r.maker = Selection.Maker;
  r.categoryCode = Selection.CategoryCode;
  r.makerIndex = Selection.MakerIndex;
  r.deviceIndex = Selection.DeviceIndex;
  r.selectedDeviceName = SelectedDeviceName;
  r.adapterLabel = AdapterLabel;
  r.deviceParams = DeviceParams;
  r.endAddress = Shell().HexWindowExists() ? static_cast<long>(Shell().EndAddress()) : 65536;
  const std::string bytes = FormatSettings(r);

  const std::string folder = ConfigDir();
  if (folder.empty()) {
    MemorySettings()[name] = bytes;
    return;
  }
  // The old file stays whole when the write fails, and the user hears why
  // (the text's silent failure lost the settings without a word).
  const std::string path = folder + name;
  if (const IoStatus st = WriteFileSafely(path, bytes); !st.Ok()) {
    ShowMessageBox(std::string(T("不能保存设置文件:\n", "Can not save the settings file:\n")) + path + "\n" +
                   IoReasonText(st));
  }
}

void LoadSettings(SettingsRead read) {
  const std::string name = CurrentSettingsFileName();
  const std::string folder = ConfigDir();
  if (folder.empty() && !g_toldNoHome) {
    g_toldNoHome = true;
    ShowMessageBox(NoHomeFolderText());
  }
  if (name.empty()) return;
  // The file is small; only its first few kilobytes can be ours.
  constexpr size_t kMaxRead = 4096;
  std::string bytes;
  if (folder.empty()) {
    const auto kept = MemorySettings().find(name);
    if (kept == MemorySettings().end()) return;
    bytes = kept->second.substr(0, kMaxRead);
  } else if (!ReadFileHead(folder + name, bytes, kMaxRead).Ok()) {
    return;
  }
  const LoadedSettings s = ParseSettings(bytes);

  if (s.categoryIndex) Selection.SetCategory(*s.categoryIndex);
  if (s.deviceTitle) DeviceTitle = *s.deviceTitle;
  // The start-up reloads the file named here; a read again within a run
  // reloads nothing, so the previous run's name would stand for the buffer
  // this run loaded (saved as this run's file, reloaded at the next start,
  // programmed by the next auto).
  if (s.fileName && read == SettingsRead::AtStartUp) Host().SetFileName(*s.fileName);
  if (s.maker) Selection.Maker = *s.maker;
  if (s.categoryCode) {
    Selection.CategoryCode = *s.categoryCode;
    Selection.CategoryIndex = CategoryIndexOfCode(*s.categoryCode);
  }
  if (s.selectedDeviceName) SelectedDeviceName = *s.selectedDeviceName;
  if (s.adapterLabel) {
    AdapterLabel = *s.adapterLabel;
    Host().SetAdapterLabel(AdapterLabel);
  }
  if (s.deviceParams) DeviceParams = *s.deviceParams;
  // An end address past the buffer would send the forms reading beyond it.
  if (s.endAddress && Shell().HexWindowExists() && *s.endAddress >= 0 &&
      *s.endAddress < static_cast<long>(DataBufferSize())) {
    Shell().SetEndAddress(static_cast<uint32_t>(*s.endAddress));
  }
}

}  // namespace kiv
