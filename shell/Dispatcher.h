// The device-form dispatcher (TTypeDlg::OpenDeviceForm): turns the parameter
// string of the confirmed device line into an open device form.  Qt-free; the
// forms come from FormRegistry by their class name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/DeviceParams.h"
#include "shell/ToolchainEeprom.h"

namespace kiv {

struct LineBound;

// One row of the key table: the algorithm key, the form class it opens and the
// global that holds the form, the subsystem that builds it, and whether only
// the Chinese edition has it.
struct DispatchEntry {
  const char *key;
  const char *formClass;
  const char *global;
  int subsystem;
  bool chineseOnly;
};
constexpr int kDispatchEntryCount = 141;
extern const DispatchEntry kDispatchTable[kDispatchEntryCount];

// The row of key in the running edition (exact, case-sensitive), or nullptr.
const DispatchEntry *FindDispatchEntry(std::string_view key);
// True when the parameter string's key belongs to the other edition only (the
// Chinese-only keys in the English edition): the selection skips such lines,
// so that one device list serves both editions.
bool EditionLacksKey(std::string_view params);
// True when the line's form has no row for its variant in the running
// edition (the English tables of some forms are shorter).
bool EditionLacksRow(std::string_view params);
// What the selection skips in the running edition: in the English edition
// the lines of keys it lacks and the lines of rows its tables lack, so that
// one list serves both editions and the English edition offers nothing it
// refuses.  The Chinese edition skips nothing (a bad line stays an error).
bool EditionSkipsLine(std::string_view params);
// What the selection skips on the programmer model: what the edition skips,
// and the lines whose form does not serve them there (FormLineCheck::serves),
// so that a list shared by several models offers each only what works on it.
bool SelectionSkipsLine(std::string_view params, int model);

// Why a device line cannot serve its form ("" when it can): the key has a
// registered form whose line check refuses the variant, misses a parameter
// or finds one outside its bounds (a negative value, or past
// FormLineCheck::bounds and FrameLineBounds).
std::string CheckDeviceLine(std::string_view params);

// The bounds every form's lines are held to, unless its line check names
// the key: a supply ("vcc=") within what the programmer gives any part, and
// waits ("dly=", "eet=") whose programmer commands fit a transfer.
const std::vector<LineBound> &FrameLineBounds();
// "" when no numeric parameter of `params` is negative and each that the
// bounds name is within them; else the parameter as the line gives it and
// the bounds.
std::string LineBoundsProblem(std::string_view params, const std::vector<LineBound> &bounds);

// The data EEPROM a device line's device keeps, as its toolchains lay it out
// in HEX files, from the line alone (FormLineCheck::eepromFile); none for a
// line its form cannot serve.
EepromHexMap LineEepromFile(std::string_view params);

void OpenDeviceForm();  // TTypeDlg::OpenDeviceForm

// Called by OpenDeviceForm with the selected device's name before its form is
// set up (the program's start-up hooks the simulated socket here); empty by
// default.
extern std::function<void(const std::string &deviceName)> OnDeviceDispatch;

// TMainForm::ProgClick: reopens the last confirmed device (after the message
// "必需双击鼠标才能改变型号" when the dialog shows another one unconfirmed).
void ProgClick();
// TMainForm::BeforClick without its window work (focus, tile): reads the
// settings file again while no device was confirmed in this run, then ProgClick.
void BeforClick();

}  // namespace kiv
