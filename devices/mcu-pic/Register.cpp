// The PIC forms as the dispatcher knows them, and what their device lines
// must give.
#include "devices/common/FormRegistration.h"
#include "devices/mcu-pic/Mdt2000.h"
#include "devices/mcu-pic/P12f508.h"
#include "devices/mcu-pic/P12f6xx.h"
#include "devices/mcu-pic/P16c54.h"
#include "devices/mcu-pic/P16c6x.h"
#include "devices/mcu-pic/P16c8x.h"
#include "devices/mcu-pic/P16f7x.h"
#include "devices/mcu-pic/P16f87x.h"
#include "devices/mcu-pic/P16fEEx.h"
#include "devices/mcu-pic/P16f628a.h"
#include "devices/mcu-pic/P16f87xa.h"
#include "devices/mcu-pic/P17c4x.h"
#include "devices/mcu-pic/P18fxx2.h"
#include "devices/mcu-pic/PicParts.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"

namespace kiv {

TP16f87xa1 *P16f87xa1 = nullptr;
TP16c8x *P16c8x = nullptr;
TP16f628a1 *P16f628a1 = nullptr;
TP12f16f6xx1 *P12f16f6xx1 = nullptr;
TP12fxxx *P12fxxx = nullptr;
TP16f630x *P16f630x = nullptr;
TP16f7x1 *P16f7x1 = nullptr;
TP16fx *P16fx = nullptr;
TP16fEEx *P16fEEx = nullptr;
TP16f628x *P16f628x = nullptr;
TP16f87x *P16f87x = nullptr;
TP16c6x *P16c6x = nullptr;
TP16cxxx1 *P16cxxx1 = nullptr;
TP12f508x *P12f508x = nullptr;
TP16f50x1 *P16f50x1 = nullptr;
TP16c505x *P16c505x = nullptr;
TP12c508x *P12c508x = nullptr;
TP16f5x *P16f5x = nullptr;
TP16c54x *P16c54x = nullptr;
TP16c57x *P16c57x = nullptr;
TMdt20xx *Mdt20xx = nullptr;
TMdt2051x *Mdt2051x = nullptr;
TP18fxx2 *P18fxx2 = nullptr;
TP18cxxx *P18cxxx = nullptr;
TP17c4x *P17c4x = nullptr;

namespace {

void Check(const char *cls, std::function<bool(int)> validRow, std::vector<std::string> params = {}) {
  FormLineCheck c;
  c.validRow = std::move(validRow);
  c.requiredParams = std::move(params);
  FormRegistry::Instance().RegisterLineCheck(cls, std::move(c));
}

// A line's "vcc=" held to the programming supply of the class's parts, as
// their programming sheets give it: the flash parts' bulk erase
// wants 4.5-5.5 V (DS41191, DS39589; the PIC16F5XX form's bound of the
// same DS41227 parts), the EPROM parts program at 5 V +-5 % (DS40139, the
// PIC16C505 and PIC17C4x EPROM programming sheets, DS39028).  The frame took anything
// from 1.8 to 6.5 V: an erase at 3.3 V ended "OK" with nothing erased.
// Refused at selection, before anything is powered, naming the value.
void BoundLevel(const char *cls, const char *key, int minMv, int maxMv) {
  FormRegistry &r = FormRegistry::Instance();
  FormLineCheck c = r.LineCheck(cls) ? *r.LineCheck(cls) : FormLineCheck{};
  c.bounds.push_back({key, minMv, maxMv});
  r.RegisterLineCheck(cls, std::move(c));
}
void BoundVcc(const char *cls, int minMv, int maxMv) { BoundLevel(cls, "vcc=", minMv, maxMv); }

const bool kPicFormsRegistered = [] {
  RegisterDeviceForm<TP16f87xa1>("TP16f87xa1", &P16f87xa1);
  RegisterDeviceForm<TP16c8x>("TP16c8x", &P16c8x);
  RegisterDeviceForm<TP16f628a1>("TP16f628a1", &P16f628a1);
  // Rows 1-19: the line's fla= and pkg= give the sizes and pins (rows 6 and
  // 9-19 have nothing else).
  Check("TP16f87xa1", [](int v) { return v >= 1 && v < 20; }, {"fla=", "pkg="});
  // Rows 1 "PIC16C83", 3 "PIC16C/F86" and 7 "PIC16F86A" name no part of
  // the PIC16C84/PIC16F8X data sheets (DS30445, DS30430: PIC16F83/84,
  // PIC16CR83/84, PIC16C84, PIC16F84A): refused, nothing to program.
  Check("TP16c8x", [](int v) { return v == 2 || v == 4 || v == 5 || v == 6; });
  Check("TP16f628a1", [](int v) { return v >= 1 && v < 20; }, {"fla=", "pkg="});
  RegisterDeviceForm<TP12f16f6xx1>("TP12f16f6xx1", &P12f16f6xx1);
  RegisterDeviceForm<TP12fxxx>("TP12fxxx", &P12fxxx);
  RegisterDeviceForm<TP16f630x>("TP16f630x", &P16f630x);
  for (const char *cls : {"TP12f16f6xx1", "TP12fxxx", "TP16f630x"})
    Check(cls, [](int v) { return v >= 1 && v < 20; }, {"fla=", "pkg="});
  RegisterDeviceForm<TP16f7x1>("TP16f7x1", &P16f7x1);
  RegisterDeviceForm<TP16fx>("TP16fx", &P16fx);
  // Rows 1 "PIC16F70", 2 "PIC16F71" and 6 "PIC16F75 ???" name no part of
  // the PIC16F7X family (DS30325, DS39597: PIC16F72/73/74/76/77): refused.
  Check("TP16f7x1", [](int v) { return v >= 3 && v <= 8 && v != 6; });
  Check("TP16fx", [](int v) { return v >= 1 && v < 20; }, {"fla=", "pkg="});
  RegisterDeviceForm<TP16fEEx>("TP16fEEx", &P16fEEx);
  Check("TP16fEEx", [](int v) { return v >= 1 && v < 20; }, {"fla="});
  RegisterDeviceForm<TP16f628x>("TP16f628x", &P16f628x);
  RegisterDeviceForm<TP16f87x>("TP16f87x", &P16f87x);
  Check("TP16f628x", [](int v) { return v >= 1 && v <= 2; });
  Check("TP16f87x", [](int v) { return v >= 1 && v <= 8 && v != 6; });
  RegisterDeviceForm<TP16c6x>("TP16c6x", &P16c6x);
  RegisterDeviceForm<TP16cxxx1>("TP16cxxx1", &P16cxxx1);
  Check("TP16c6x", [](int v) { return v >= 1 && v <= 16; });
  Check("TP16cxxx1", [](int v) { return v >= 1 && v <= 16; }, {"fla=", "pkg="});
  RegisterDeviceForm<TP12f508x>("TP12f508x", &P12f508x);
  RegisterDeviceForm<TP16f50x1>("TP16f50x1", &P16f50x1);
  Check("TP12f508x", [](int v) { return v >= 1 && v <= 3; });
  Check("TP16f50x1", [](int v) { return v >= 1 && v <= 3; }, {"fla=", "pkg="});
  RegisterDeviceForm<TP16c505x>("TP16c505x", &P16c505x);
  Check("TP16c505x", [](int v) { return v == 1; });
  RegisterDeviceForm<TP12c508x>("TP12c508x", &P12c508x);
  Check("TP12c508x", [](int v) { return v >= 1 && v <= 2; });
  RegisterDeviceForm<TP16f5x>("TP16f5x", &P16f5x);
  Check("TP16f5x", [](int v) { return v >= 1 && v < 20; }, {"fla=", "pkg="});
  // The 16C5x program at 5.0 V and 13.0 V: the lines give both.
  RegisterDeviceForm<TP16c54x>("TP16c54x", &P16c54x);
  Check("TP16c54x", [](int v) { return v >= 1 && v <= 3; }, {"vcc=", "vpp="});
  RegisterDeviceForm<TP16c57x>("TP16c57x", &P16c57x);
  Check("TP16c57x", [](int v) { return v >= 1 && v <= 2; }, {"vcc=", "vpp="});
  RegisterDeviceForm<TMdt20xx>("TMdt20xx", &Mdt20xx);
  Check("TMdt20xx", [](int v) { return v >= 1 && v <= 4; });
  RegisterDeviceForm<TMdt2051x>("TMdt2051x", &Mdt2051x);
  Check("TMdt2051x", [](int v) { return v == 1; });
  // The PIC18 forms: every size, wait and package from the line.
  RegisterDeviceForm<TP18fxx2>("TP18fxx2", &P18fxx2);
  RegisterDeviceForm<TP18cxxx>("TP18cxxx", &P18cxxx);
  Check("TP18fxx2", [](int v) { return v >= 1 && v < 20; }, {"fla=", "dly=", "pkg="});
  Check("TP18cxxx", [](int v) { return v >= 1 && v < 20; }, {"fla=", "dly=", "pkg="});
  RegisterDeviceForm<TP17c4x>("TP17c4x", &P17c4x);
  Check("TP17c4x", [](int v) { return v >= 1 && v < 20; }, {"fla=", "pkg="});

  // The PIC16F54/57 (TP16f5x), PIC16F505 (TP16f50x1) and PIC16F87/88
  // (TP16fx) flash parts erase at 4.5-5.5 V as well; the first two forms
  // refused the rest at set-up only, TP16fx not at all.
  for (const char *cls : {"TP12f508x", "TP12f16f6xx1", "TP12fxxx", "TP16f630x", "TP16f87xa1", "TP16fEEx", "TP16f7x1",
                          "TP18fxx2", "TP16f5x", "TP16f50x1", "TP16fx"})
    BoundVcc(cls, 4500, 5500);
  for (const char *cls : {"TP16c505x", "TP12c508x", "TP17c4x", "TP18cxxx"}) BoundVcc(cls, 4750, 5250);
  // The 16C5x EPROM parts (DS30190): VDD 4.75-5.25 V and VPP 12.75-13.25 V
  // while programming, refused at selection as at set-up.
  for (const char *cls : {"TP16c54x", "TP16c57x"}) {
    BoundVcc(cls, 4750, 5250);
    BoundLevel(cls, "vpp=", 12750, 13250);
  }

  // The forms whose lines describe the part: a row is one that holds parts,
  // and every key the form reads is that of one of the row's parts, its
  // device ID naming it where the line gives one (a size, package or wait
  // of another part was taken and worked the chip as that part).
  for (const PicClassParts &parts : PicPartTables()) {
    FormRegistry &r = FormRegistry::Instance();
    FormLineCheck c = r.LineCheck(parts.formClass) ? *r.LineCheck(parts.formClass) : FormLineCheck{};
    const PicClassParts *p = &parts;
    c.validRow = [p](int v) { return PicRowHasParts(*p, v); };
    c.check = [p](int v, const std::string &params) { return PicPartLineFault(*p, v, params); };
    r.RegisterLineCheck(parts.formClass, std::move(c));
  }

  // The data EEPROM of a line's device in HEX files: from the line's ee=, or
  // from the form's table.
  FormRegistry &registry = FormRegistry::Instance();
  for (const char *cls : {"TP16f87xa1", "TP16f628a1", "TP12f16f6xx1", "TP12fxxx", "TP16f630x", "TP16fEEx", "TP16fx"})
    registry.SetLineEepromFile(cls, [](int, const std::string &line) {
      return PicMidrangeEepromFile(GetParamIn(line, "ee=") - 1);
    });
  const auto fromTable = [](std::vector<PicDeviceRow> (*rows)()) {
    return [rows](int v, const std::string &) { return PicMidrangeEepromFile(rows()[size_t(v)].EepromLast); };
  };
  registry.SetLineEepromFile("TP16c8x", fromTable(&TP16c8x::Rows));
  registry.SetLineEepromFile("TP16f628x", fromTable([] { return Pic87xForm::Rows(true); }));
  registry.SetLineEepromFile("TP16f87x", fromTable([] { return Pic87xForm::Rows(false); }));
  registry.SetLineEepromFile("TP18fxx2", [](int, const std::string &line) {
    return Pic18EepromFile(GetParamIn(line, "fla=") - 1, GetParamIn(line, "ee=") - 1);
  });
  return true;
}();

}  // namespace
}  // namespace kiv
