// The per-model settings file ("kiv4590.cfg" and the others) in the user's
// configuration folder: where the user left off (category, maker, device, its
// parameters and adapter, the last buffer file and the buffer end).
//
// Layout: fourteen text lines ending in CR LF, zero bytes up to offset 1000,
// a reserved block of 33 characters, then the buffer end as a decimal line.
// Qt-free; the layout (SettingsLayout.cpp) is free of globals too, so the
// fuzz build takes it alone.
//
// The file is written safely (a failed write keeps the old file and is told
// to the user); without a home folder the settings live in memory for the
// run and the user is told so once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// "kiv4590.cfg" and the others by programmer model; empty for a model that is
// none of the seven (no programmer recognised): nothing is written or read.
// The simulated programmer keeps a file of its own ("kiv4590-sim.cfg"): a
// try-out on it does not replace what the real programmer's next session
// restores.
std::string SettingsFileName(int model, bool simulated = false);

constexpr size_t kSettingsBlockOffset = 1000;
constexpr size_t kSettingsBlockLength = 33;

// Everything the file holds, in its line order.
struct SettingsRecord {
  std::string caption;        // 1  main window caption
  std::string searchText;     // 2  the selection dialog's Edit2
  int categoryIndex = 2;      // 3
  std::string algorithmKey;   // 4
  std::string deviceTitle;    // 5
  std::string fileName;       // 6
  int deviceVariant = 0;      // 7
  std::string maker;          // 8
  std::string categoryCode;   // 9
  int makerIndex = 0;         // 10
  int deviceIndex = 0;        // 11
  std::string selectedDeviceName;  // 12
  std::string adapterLabel;   // 13
  std::string deviceParams;   // 14
  long endAddress = 65536;    // after the reserved block
};

// The file's bytes.  A line that would reach the reserved block is written
// empty, so the block and the lines that follow keep their places.
std::string FormatSettings(const SettingsRecord &r);

// What a file gives back: only the values the program restores, each present
// only when its line could be read.
struct LoadedSettings {
  std::optional<int> categoryIndex;  // 0..6
  std::optional<std::string> deviceTitle;
  std::optional<std::string> fileName;
  std::optional<std::string> maker;
  std::optional<std::string> categoryCode;  // one of the seven codes
  std::optional<std::string> selectedDeviceName;
  std::optional<std::string> adapterLabel;
  std::optional<std::string> deviceParams;  // with its line end, as read
  std::optional<long> endAddress;
};
LoadedSettings ParseSettings(std::string_view bytes);

// TMainForm::SaveSettings and TMainForm::LoadSettings for the connected
// model, on the selection state and the shell services.  Read again within a
// run ("Do again") the file restores the device, not the buffer file's name:
// the buffer is not reloaded, and its name stays the one of what it holds.
enum class SettingsRead { AtStartUp, Again };
void SaveSettings();
void LoadSettings(SettingsRead read = SettingsRead::AtStartUp);

}  // namespace kiv
