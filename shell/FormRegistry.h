// The link between the dispatcher's key table and the device forms.
//
// Every device family registers a factory for each form class it builds
// (by the form class name of the key table, e.g. "TP27x"; see
// devices/common/FormRegistration.h), and the line check of each form
// (RegisterLineCheck: its table rows and the parameters its lines need).  A
// family that registers at namespace scope adds its library to the global
// CMake property KIVDEX_FORM_LIBRARIES:
//   set_property(GLOBAL APPEND PROPERTY KIVDEX_FORM_LIBRARIES kiv_memory_parallel)
// The programs and the test of the shipped device lists link those libraries
// whole, so the registrations run at start-up.  The dispatcher
// creates a form on the first dispatch of one of its keys, keeps it until
// exit, and on every dispatch shows it and calls SetupDevice.  Form classes
// without a registered factory open nothing, as an unknown key does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/ToolchainEeprom.h"

namespace kiv {

class DeviceFormHandle {
 public:
  virtual ~DeviceFormHandle() = default;
  virtual void Show() = 0;         // brings the form to the front
  virtual void SetupDevice() = 0;  // prepares the form for DeviceVariant & co.
  // Another device was selected: the form hides and runs nothing until it
  // is shown (selected) again.
  virtual void Deselect() {}
};

using DeviceFormFactory = std::function<std::unique_ptr<DeviceFormHandle>()>;

// A numeric parameter of a device line that a form reads, and the values
// its rows' parts (or what a transfer holds) can take.  0 stands for the
// parameter not given: requiredParams decides whether a line may leave it
// out.
struct LineBound {
  std::string key;  // "vcc=", "dly=", ...
  int min, max;
};

// What a device line of a form must hold, so that the dispatcher and the test
// of the shipped device lists can refuse a line before SetupDevice reads its
// device table: the rows of the table (the valid values of DeviceVariant),
// and the parameters ("vcc=", "len=", ...) that the row needs.
struct FormLineCheck {
  int rowCount = -1;  // rows 0 .. rowCount-1; -1: not told
  // Optional, instead of rowCount: is variant a row of the table?
  std::function<bool(int variant)> validRow;
  // Optional: why a row of the table is not offered (a row validRow refuses
  // although the table holds it: no part of the row programs on this form),
  // the reason given for a line that names it ("" for the table's message).
  std::function<std::string(int variant)> rowRefusal;
  // Parameters every line of the form must give (a non-zero GetParam value).
  std::vector<std::string> requiredParams;
  // The bounds of its numeric parameters, checked before `check`; a key it
  // does not name keeps the bound every form has (FrameLineBounds).
  std::vector<LineBound> bounds;
  // Optional: the bytes of the line's device and the bytes the form's socket
  // address lines reach on its row (0: not told).  The frame refuses a
  // device past that reach: its upper part would be read, blank-checked and
  // written over its lower part.
  std::function<uint64_t(int variant, const std::string &params)> deviceBytes;
  std::function<uint64_t(int variant)> addressReach;
  // Optional further check of a whole line: "" when fine, else the reason.
  std::function<std::string(int variant, const std::string &params)> check;
  // Optional: whether the running edition's form serves the line on the
  // programmer model (a package the edition's form has no rule for, a model
  // the form refuses): the selection does not offer a line it does not.
  std::function<bool(const std::string &params, int model)> serves;
  // Optional: the line's device keeps data EEPROM, laid out in HEX files as
  // this says (ToolchainEeprom.h), known from the line alone, before the
  // form is set up (the start-up's reload of the last file).
  std::function<EepromHexMap(int variant, const std::string &params)> eepromFile;
  // Optional: another form's device (or a refused line) was selected: what
  // the form's device left in the shell's state goes (the programmable-logic
  // forms' fuse count, against which a JEDEC load is checked).
  std::function<void()> deselected;
};

class FormRegistry {
 public:
  static FormRegistry &Instance();
  void Register(const std::string &formClass, DeviceFormFactory factory);
  bool Has(const std::string &formClass) const;
  // The form's only instance, created on first use; nullptr when none is registered.
  DeviceFormHandle *Get(const std::string &formClass);
  // Existing instance or nullptr (does not create).
  DeviceFormHandle *Existing(const std::string &formClass) const;
  // Deselects every existing form but the one of formClass, and runs the
  // `deselected` of every other form class's line check.
  void DeselectAllExcept(const std::string &formClass);
  // Drops every instance (tests).
  void Reset();

  // The line check of a form class (see FormLineCheck); nullptr when none.
  void RegisterLineCheck(const std::string &formClass, FormLineCheck check);
  const FormLineCheck *LineCheck(const std::string &formClass) const;
  // Adds the EEPROM layout of a form class's lines to its line check.
  void SetLineEepromFile(const std::string &formClass,
                         std::function<EepromHexMap(int variant, const std::string &params)> f);

  // The form classes written for the model 310's fixed ports (they load no
  // design there), each named by its form as it is made.  Every other form
  // drives its chips through a design loaded into the FPGA, which the 310
  // lacks: its set-up is refused there.
  void RegisterFixedPortForm(const std::string &formClass);
  bool DrivesFixedPorts(const std::string &formClass) const;

 private:
  std::map<std::string, DeviceFormFactory> factories_;
  std::map<std::string, std::unique_ptr<DeviceFormHandle>> forms_;
  std::map<std::string, FormLineCheck> checks_;
  std::set<std::string> fixedPortForms_;
};

}  // namespace kiv
