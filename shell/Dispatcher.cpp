#include "shell/Dispatcher.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Seltype.h"
#include "shell/SettingsFile.h"

namespace kiv {

// Keys are compared in this order.  "DSRAM" and "TESTRAM" open one form, as
// do "P29EEX" and "SST29EE".
const DispatchEntry kDispatchTable[kDispatchEntryCount] = {
    {"ICTEST", "TICTestx", "ICTestx", 10, false},
    {"AT49F", "TAt49fx", "At49fx", 3, false},
    {"P89C51", "TAt89c5x", "At89c5x", 5, false},
    {"P89C5WD", "TAt89c5xwd", "At89c5xwd", 5, false},
    {"P2051", "TP2051x", "P2051x", 5, false},
    {"W7851", "TPW785x", "PW785x", 5, false},
    {"P97C2051", "TP97c205x", "P97c205x", 5, false},
    {"PW27", "TPW27x", "PW27x", 3, false},
    {"PI28F001", "TPi28f001x", "Pi28f001x", 3, false},
    {"P27", "TP27x", "P27x", 3, false},
    {"PI28F", "TPi28fxxx", "Pi28fxxx", 3, false},
    {"P29F", "TP29fxxx", "P29fxxx", 3, false},
    {"MX29F", "TMx29fxxx1", "Mx29fxxx1", 3, false},
    {"P24C310", "TP24c0x310", "P24c0x310", 4, false},
    {"P24", "TP24c0x", "P24c0x", 4, false},
    {"AT29CX", "TP29cx", "P29cx", 3, false},
    {"AT29C256", "TP29c256", "P29c256", 3, false},
    {"AT28CX", "TP28cx", "P28cx", 3, false},
    {"P2816", "TP2816x", "P2816x", 3, false},
    {"P22V10", "TP22V10x", "P22V10x", 9, false},
    {"GAL3M", "TGALx", "GALx", 9, false},
    {"PHI89C51", "TPhi89c5x", "Phi89c5x", 5, false},
    {"P16C84", "TP16c8x", "P16c8x", 6, false},
    {"P16C54", "TP16c54x", "P16c54x", 6, false},
    {"P16C57", "TP16c57x", "P16c57x", 6, false},
    {"P16C61", "TP16c6x", "P16c6x", 6, false},
    {"P93", "TP93cxx", "P93cxx", 4, false},
    {"P93C310", "TP93cxx310", "P93cxx310", 4, false},
    {"P93X16", "TP93x16", "P93x16", 4, false},
    {"P93C310X16", "TP93x16x310x", "P93x16x310x", 4, false},
    {"MDT2000", "TMdt20xx", "Mdt20xx", 6, false},
    {"MDT2051", "TMdt2051x", "Mdt2051x", 6, false},
    {"PHI87LP", "TPhi87lpx", "Phi87lpx", 5, false},
    {"SST89C5X", "TSST89c5x1", "SST89c5x1", 5, false},
    {"P12C508", "TP12c508x", "P12c508x", 6, false},
    {"EMC78P156E", "TEm78p156", "Em78p156", 8, false},
    {"EMC78P447", "TEm78p447", "Em78p447", 8, false},
    {"EMC78P451", "TEm78p451x", "Em78p451x", 8, false},
    {"PHI8758", "TPhi875x", "Phi875x", 5, false},
    {"DSRAM", "TDsRAM", "DsRAM", 3, false},
    {"TESTRAM", "TDsRAM", "DsRAM", 3, false},
    {"MSU2958", "TMsu2958x", "Msu2958x", 5, false},
    {"PSM2952", "TSm2952", "Sm2952", 5, false},
    {"MSU2964", "TMsu2964x", "Msu2964x", 5, false},
    {"W78E516", "TW78e516x", "W78e516x", 5, false},
    {"AMI22CV10", "TAmi22cv10x", "Ami22cv10x", 9, false},
    {"PALCEGAL", "TPalceGALx", "PalceGALx", 9, false},
    {"X28C", "TX28cx1", "X28cx1", 3, false},
    {"AT89X8252", "TAt89x8252x", "At89x8252x", 5, false},
    {"P16F87X", "TP16f87x", "P16f87x", 6, false},
    {"P29EEX", "TSst29eex", "Sst29eex", 3, false},
    {"SST29EE", "TSst29eex", "Sst29eex", 3, false},
    {"SST27SF", "TP27sfx", "P27sfx", 3, false},
    {"PHI89RX2", "TPhi89c51rx2", "Phi89c51rx2", 5, false},
    {"PHI89NEW", "TPhi89new", "Phi89new", 5, false},
    {"PHI87591", "TPhi87c591x", "Phi87c591x", 5, false},
    {"V87C58", "TV87c58x", "V87c58x", 5, false},
    {"P16F7X", "TP16f7x1", "P16f7x1", 6, false},
    {"SST29XF", "Tsst29xf1", "sst29xf1", 3, false},
    {"V29C51004", "Tv29c51004x", "v29c51004x", 3, false},
    {"SM8951", "TSm8951x", "Sm8951x", 5, false},
    {"SM89516", "TSm89516x", "Sm89516x", 5, false},
    {"SM59064", "TSm59064x", "Sm59064x", 5, false},
    {"SM59264", "TSm59264x", "Sm59264x", 5, false},
    {"W29C", "TW29cx", "W29cx", 3, false},
    {"CR80PX00", "TCr80px00x", "Cr80px00x", 8, false},
    {"P16F628", "TP16f628x", "P16f628x", 6, false},
    {"AT28C256", "TAt28c256x", "At28c256x", 3, false},
    {"I82802", "TI82802ax", "I82802ax", 3, false},
    {"AT90S", "TAT90sx", "AT90sx", 7, false},
    {"AT90S8515", "TAt90s8515x", "At90s8515x", 7, false},
    {"AT90S8515S", "TAt90s8515x_kiv310", "At90s8515x_kiv310", 7, false},
    {"AT90S8535", "TAt90s8535x", "At90s8535x", 7, false},
    {"AT90S2333", "TAt90s2333x", "At90s2333x", 7, false},
    {"ATTINY28", "TAtiny28x", "Atiny28x", 7, false},
    {"ATTINY1", "TAtiny1x", "Atiny1x", 7, false},
    {"ATTINY2", "TAtiny2x", "Atiny2x", 7, false},
    {"ATTINY26PARA", "TAtiny26par", "Atiny26par", 7, true},
    {"ATMEGAX", "TAtmegax", "Atmegax", 7, false},
    {"ATMEGA48", "TAtmega48x", "Atmega48x", 7, false},
    {"ATMEGA163", "TAtmega163x", "Atmega163x", 7, false},
    {"ATMEGA162", "TAtmega162x", "Atmega162x", 7, false},
    {"ATMEGA161", "TAtmega161x", "Atmega161x", 7, false},
    {"AT90S2323", "TAt90s2323x", "At90s2323x", 7, false},
    {"AT90S2323HI", "TAt90s2323Hix", "At90s2323Hix", 7, false},
    {"IS89C52", "TIS89c52ax", "IS89c52ax", 5, false},
    {"SST49LF008", "TSst49lf008x", "Sst49lf008x", 3, false},
    {"PIC16FEE", "TP16fEEx", "P16fEEx", 6, false},
    {"PIC16F", "TP16fx", "P16fx", 6, false},
    {"PIC1687XA", "TP16f87xa1", "P16f87xa1", 6, false},
    {"AT89S5X", "TAt89s5x1", "At89s5x1", 5, false},
    {"T89C51RD2", "TT89c51rd2x", "T89c51rd2x", 5, false},
    {"AT89C51RD2", "TAt89c51rd2x", "At89c51rd2x", 5, false},
    {"T89C51RC2", "TT89c51rc2x", "T89c51rc2x", 5, false},
    {"P16C505", "TP16c505x", "P16c505x", 6, false},
    {"PIC12F", "TP12fxxx", "P12fxxx", 6, false},
    {"PIC16F630", "TP16f630x", "P16f630x", 6, false},
    {"SST89E554", "TSST89e554x", "SST89e554x", 5, false},
    {"SST89E564", "TSST89e564x", "SST89e564x", 5, false},
    {"P89C51RX2XX", "TPhi89c51rx2xx1", "Phi89c51rx2xx1", 5, false},
    {"F640", "TF640x", "F640x", 3, false},
    {"MX29X161X", "TMx29x161x1", "Mx29x161x1", 3, false},
    {"I27CX", "Ti27cx", "i27cx", 3, false},
    {"P29F640", "TP29f640x", "P29f640x", 3, false},
    {"HN29AND", "THn29w25611x", "Hn29w25611x", 3, false},
    {"AT25SPI", "TAt25spi1", "At25spi1", 4, false},
    {"ACTRANS25", "TActrans25x", "Actrans25x", 4, false},
    {"SST25", "TSst25xxx", "Sst25xxx", 4, false},
    {"P89LPC932", "TP89lpc932", "P89lpc932", 5, false},
    {"P89LPCSPI", "TP89lpc9xxSPI", "P89lpc9xxSPI", 5, true},
    {"P16F628A", "TP16f628a1", "P16f628a1", 6, false},
    {"P18FXX2", "TP18fxx2", "P18fxx2", 6, false},
    {"P18CXXX", "TP18cxxx", "P18cxxx", 6, false},
    {"P17C4X", "TP17c4x", "P17c4x", 6, false},
    {"EMC78P153", "TEm78p153x", "Em78p153x", 8, false},
    {"EMC78P458", "TEm78p458x", "Em78p458x", 8, false},
    {"P16CXXX", "TP16cxxx1", "P16cxxx1", 6, false},
    {"AMD29f040", "TAMD29f040x", "AMD29f040x", 3, false},
    {"X5045", "TX5045x", "X5045x", 4, false},
    {"HTOTP", "THoltekOTP1", "HoltekOTP1", 8, false},
    {"DS89C4X0", "TDs89c4xx", "Ds89c4xx", 5, false},
    {"DS87C520", "TDs87c520x", "Ds87c520x", 5, false},
    {"XC95X", "TXc95x", "Xc95x", 9, true},
    {"SST28VF040", "TSst28vf040", "Sst28vf040", 3, false},
    {"PIC16F5X", "TP16f5x", "P16f5x", 6, false},
    {"SPI_P51", "TSPI51phi1", "SPI51phi1", 5, true},
    {"EMTC29SF002", "TEmtc29sf00x", "Emtc29sf00x", 3, false},
    {"ATTINY13", "TAtiny13x", "Atiny13x", 7, true},
    {"P12F508", "TP12f508x", "P12f508x", 6, false},
    {"PIC12F6XX", "TP12f16f6xx1", "P12f16f6xx1", 6, false},
    {"PIC16F5XX", "TP16f50x1", "P16f50x1", 6, false},
    {"ATTINY2313", "TAtiny2313x", "Atiny2313x", 7, false},
    {"ST93S", "TSt93sxx", "St93sxx", 4, false},
    {"AK64SCI", "TAk6420x", "Ak6420x", 4, false},
    {"BR90", "TBr9016x", "Br9016x", 4, false},
    {"AT89S8253", "TAt89s8253x", "At89s8253x", 5, false},
    {"PKS010", "TPks010a", "Pks010a", 5, true},
    {"W79E82X", "TW79e82x1", "W79e82x1", 5, false},
    {"STC89", "TStc89x", "Stc89x", 5, false},
    {"P89V51RX2XX", "TPhi89v51rx3", "Phi89v51rx3", 5, true},
    {"STC516X2", "TStc516x2ad", "Stc516x2ad", 5, false},
};

const DispatchEntry *FindDispatchEntry(std::string_view key) {
  for (const DispatchEntry &e : kDispatchTable) {
    if (key == e.key) return (e.chineseOnly && IsEnglish()) ? nullptr : &e;
  }
  return nullptr;
}

bool EditionLacksKey(std::string_view params) {
  if (!IsEnglish()) return false;
  const std::string_view key = params.substr(0, params.find(' '));
  for (const DispatchEntry &e : kDispatchTable)
    if (key == e.key) return e.chineseOnly;
  return false;
}

namespace {

// The line check of the line's form in the running edition, or nullptr.
const FormLineCheck *LineCheckOf(const DeviceParamsParts &p) {
  if (!p.hasBlank) return nullptr;
  const DispatchEntry *e = FindDispatchEntry(p.key);
  return e ? FormRegistry::Instance().LineCheck(e->formClass) : nullptr;
}

bool RowOk(const FormLineCheck &c, int variant) {
  return c.validRow ? c.validRow(variant) : (c.rowCount < 0 || (variant >= 0 && variant < c.rowCount));
}

}  // namespace

bool EditionLacksRow(std::string_view params) {
  const DeviceParamsParts p = ParseDeviceParams(params);
  const FormLineCheck *c = LineCheckOf(p);
  return c && !RowOk(*c, p.variant);
}

bool EditionSkipsLine(std::string_view params) {
  return IsEnglish() && (EditionLacksKey(params) || EditionLacksRow(params));
}

bool SelectionSkipsLine(std::string_view params, int model) {
  if (EditionSkipsLine(params)) return true;
  const FormLineCheck *c = LineCheckOf(ParseDeviceParams(params));
  return c && c->serves && !c->serves(std::string(params), model);
}

// A supply below 1.8 V runs no part, and above 6.5 V (the highest a row
// programs at, the 27C1024's) it is past the ratings of the 5 V parts.  The
// forms put a wait's milliseconds as that many wait commands into the
// transfer of a batch of words (up to 128 words, doubled at the slow
// speed), so a wait of some thousands filled its 64 KB and ended the
// program; 100 fits every batch (the rows wait 80 at most; a form with
// another use names its own).
const std::vector<LineBound> &FrameLineBounds() {
  static const std::vector<LineBound> bounds = {{"vcc=", 1800, 6500}, {"dly=", 0, 100}, {"eet=", 0, 100}};
  return bounds;
}

std::string LineBoundsProblem(std::string_view params, const std::vector<LineBound> &bounds) {
  // A negative value: the forms put it into a byte or a count.
  for (size_t eq = params.find('='); eq != std::string_view::npos; eq = params.find('=', eq + 1)) {
    if (eq + 2 < params.size() && params[eq + 1] == '-' && std::isdigit(static_cast<unsigned char>(params[eq + 2]))) {
      size_t key = eq;
      while (key > 0 && std::isalnum(static_cast<unsigned char>(params[key - 1]))) --key;
      size_t end = eq + 2;
      while (end < params.size() && std::isdigit(static_cast<unsigned char>(params[end]))) ++end;
      return std::string(params.substr(key, end - key)) + T(": 不能为负", ": negative");
    }
  }
  for (const LineBound &b : bounds) {
    const int v = GetParamIn(params, b.key);
    if (v == 0 || (v >= b.min && v <= b.max)) continue;
    return b.key + std::to_string(v) + T(": 超出 ", ": outside ") + std::to_string(b.min) + ".." +
           std::to_string(b.max);
  }
  return {};
}

std::string CheckDeviceLine(std::string_view params) {
  const DeviceParamsParts p = ParseDeviceParams(params);
  const FormLineCheck *c = LineCheckOf(p);
  if (!c) return p.hasBlank && FindDispatchEntry(p.key) ? LineBoundsProblem(params, FrameLineBounds()) : std::string();
  // The reasons are shown after "器件列表行有错: ", in the edition's words.
  if (!RowOk(*c, p.variant)) {
    if (c->rowRefusal)
      if (std::string why = c->rowRefusal(p.variant); !why.empty()) return why;
    return T("器件行的型号 ", "Device variant ") + std::to_string(p.variant) +
           T(" 不在本窗口的器件表中", " is not in this form's table");
  }
  for (const std::string &k : c->requiredParams) {
    if (GetParamIn(params, k) == 0) return T("器件行缺少 ", "The device line lacks ") + k;
  }
  // The form's own bounds, then the frame's for the keys it does not name.
  std::vector<LineBound> bounds = c->bounds;
  for (const LineBound &b : FrameLineBounds()) {
    bool named = false;
    for (const LineBound &own : c->bounds) named = named || own.key == b.key;
    if (!named) bounds.push_back(b);
  }
  if (std::string why = LineBoundsProblem(params, bounds); !why.empty()) return why;
  if (c->deviceBytes && c->addressReach) {
    const uint64_t bytes = c->deviceBytes(p.variant, std::string(params)), reach = c->addressReach(p.variant);
    if (reach > 0 && bytes > reach) {
      char text[160];
      std::snprintf(text, sizeof text,
                    T("器件容量 %llXH 字节超出本窗口插座地址线所及的 %llXH 字节",
                      "The device's %llXh bytes lie past the %llXh bytes the form's socket address lines reach"),
                    static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(reach));
      return text;
    }
  }
  if (c->check) return c->check(p.variant, std::string(params));
  return {};
}

EepromHexMap LineEepromFile(std::string_view params) {
  const DeviceParamsParts p = ParseDeviceParams(params);
  const DispatchEntry *e = p.hasBlank ? FindDispatchEntry(p.key) : nullptr;
  if (!e || !CheckDeviceLine(params).empty()) return {};
  const FormLineCheck *c = FormRegistry::Instance().LineCheck(e->formClass);
  return c && c->eepromFile ? c->eepromFile(p.variant, std::string(params)) : EepromHexMap{};
}

std::function<void(const std::string &)> OnDeviceDispatch;

void OpenDeviceForm() {
  AdapterLabel.clear();
  Host().SetAdapterLabel(AdapterLabel);
  const std::string params = DeviceParams.substr(0, 499);
  const DeviceParamsParts p = ParseDeviceParams(params);
  if (!p.hasBlank) return;
  const DispatchEntry *e = FindDispatchEntry(p.key);
  FormRegistry &registry = FormRegistry::Instance();
  // A line whose variant is no row of the form's table (or that lacks a
  // parameter the row needs) would set the form up from outside its table.
  // It is refused before it sets anything, and no form is left to run: the
  // line's form, open from an earlier device, would have run that device
  // with the refused line's variant (an erase pulse count read from row 0,
  // "擦除结束" after no erase).
  const std::string why = e && registry.Has(e->formClass) ? CheckDeviceLine(params) : std::string();
  if (!why.empty()) {
    registry.DeselectAllExcept("");
    ShowMessageBox(std::string(T("器件列表行有错: ", "Bad device line: ")) + why);
  } else {
    DeviceVariant = p.variant;
    AlgorithmKey = p.key;
    std::memcpy(ExpectedId, p.id, sizeof ExpectedId);
    // Only the selected device's form stays on screen and usable: a form left
    // open beside it would run its own device's voltages and pins on the chip
    // now in the socket.  Every form lets its socket go before the chip
    // changes (the form of the new line too: a form that keeps its chip
    // powered holds VCC until then); the new line's form is selected again
    // when it is shown.
    registry.DeselectAllExcept(e ? e->formClass : "");
    if (DeviceFormHandle *same = e ? registry.Existing(e->formClass) : nullptr) same->Deselect();
    if (OnDeviceDispatch) OnDeviceDispatch(SelectedDeviceName);
    if (e && registry.Has(e->formClass)) {
      if (DeviceFormHandle *form = registry.Get(e->formClass)) {
        form->Show();
        form->SetupDevice();
      }
    }
  }

  AdapterLabel = AdapterLabelFor(params, DeviceTitle);
  Host().SetAdapterLabel(AdapterLabel);
}

void ProgClick() {
  DeviceSelection &s = Selection;
  if (s.MainDeviceIndex != s.DeviceSelected) {
    ShowMessageBox(T("必需双击鼠标才能改变型号", "Please double click!"));
    s.MainDeviceIndex = s.DeviceSelected;
    Host().MirrorsChanged();
  }
  OpenDeviceForm();
}

void BeforClick() {
  // The settings file holds what the previous run ended with; once a device
  // was confirmed in this run, reading it again would bring back that old
  // device and buffer end instead of continuing with this one.
  if (!Selection.ConfirmedThisRun) LoadSettings(SettingsRead::Again);
  ProgClick();
}

}  // namespace kiv
