// Registers the AVR parallel forms with the dispatcher, by form class name,
// with what a device-list line of each must give (its variant a row of the
// table).
#include <memory>
#include <string>
#include <utility>

#include "devices/common/FormRegistration.h"
#include "devices/mcu-avr/At90s2323.h"
#include "devices/mcu-avr/At90s2323Hi.h"
#include "devices/mcu-avr/At90s8515.h"
#include "devices/mcu-avr/At90sPins.h"
#include "devices/mcu-avr/Atmega.h"
#include "devices/mcu-avr/Atiny1.h"
#include "devices/mcu-avr/Atiny13.h"
#include "devices/mcu-avr/Atiny2.h"
#include "platform/Edition.h"
#include "shell/DeviceParams.h"

namespace kiv {
namespace {

// The data EEPROM of a line's device in HEX files, from the form's table.
void LineEepromFromTable(const char *formClass, std::vector<AvrDeviceRow> (*table)()) {
  FormRegistry::Instance().SetLineEepromFile(
      formClass, [table](int v, const std::string &) { return AvrEepromFile(table()[size_t(v)]); });
}

// A form whose table lists chips its pins do not seat: a line's variant
// must be a row the form seats (F::SeatsRow), as its set-up requires.
template <class F>
void RegisterSeatedForm(const char *formClass, F **global) {
  RegisterDeviceForm<F>(formClass, global);
  FormLineCheck check;
  check.validRow = &F::SeatsRow;
  FormRegistry::Instance().RegisterLineCheck(formClass, check);
}

// The AVR parts program at 4.5 to 5.5 V (their datasheets' programming
// characteristics) and every AVR form sets VCC itself (5 V, 5.5 V on the
// model 310): a line's "vcc=" outside that range, which the frame took
// anywhere from 1.8 to 6.5 V, is refused at selection, before anything is
// powered.
void BoundSupply(const char *formClass) {
  FormRegistry &r = FormRegistry::Instance();
  FormLineCheck check = r.LineCheck(formClass) ? *r.LineCheck(formClass) : FormLineCheck{};
  check.bounds.push_back({"vcc=", 4500, 5500});
  r.RegisterLineCheck(formClass, std::move(check));
}

}  // namespace

void RegisterMcuAvrForms() {
  RegisterSeatedForm<TAt90s8515x>("TAt90s8515x", &At90s8515x);
  RegisterSeatedForm<TAt90s8535x>("TAt90s8535x", &At90s8535x);
  RegisterTableForm<TAt90s2333x>("TAt90s2333x", &At90s2333x);
  RegisterTableForm<TAtiny28x>("TAtiny28x", &Atiny28x);
  RegisterTableForm<TAtiny26par>("TAtiny26par", &Atiny26par);
  RegisterTableForm<TAtmegax>("TAtmegax", &Atmegax);
  {
    // The line's "pkg=" must seat its row's chip; the PLCC44 adapters put
    // VCC on socket pin 42, which only the 48-pin models have.
    FormLineCheck check;
    check.validRow = &TAtmegax::SeatsRow;
    check.check = [](int v, const std::string &params) { return TAtmegax::PackageProblem(v, GetParamIn(params, "pkg=")); };
    check.serves = [](const std::string &params, int model) {
      const int pkg = GetParamIn(params, "pkg=");
      return (pkg != 44 && pkg != 50) || model == 4580 || model == 4590;
    };
    FormRegistry::Instance().RegisterLineCheck("TAtmegax", check);
  }
  RegisterSeatedForm<TAtmega161x>("TAtmega161x", &Atmega161x);
  RegisterSeatedForm<TAtmega162x>("TAtmega162x", &Atmega162x);
  RegisterSeatedForm<TAtmega163x>("TAtmega163x", &Atmega163x);
  RegisterTableForm<TAtmega48x>("TAtmega48x", &Atmega48x);
  {
    // The form has one design, the DIP28's, and refuses any other "pkg=".
    FormLineCheck check;
    check.validRow = [](int v) { return v >= 1 && v < int(TAtmega48x::DeviceTable().size()); };
    check.check = [](int, const std::string &params) -> std::string {
      return GetParamIn(params, "pkg=") == 28 ? "" : T("器件参数 pkg= 必须是 28!", "pkg= must be 28");
    };
    FormRegistry::Instance().RegisterLineCheck("TAtmega48x", check);
  }
  RegisterTableForm<TAtiny2313x>("TAtiny2313x", &Atiny2313x);
  RegisterTableForm<TAT90sx>("TAT90sx", &AT90sx);
  RegisterTableForm<TAt90s2323x>("TAt90s2323x", &At90s2323x);
  RegisterTableForm<TAtiny2x>("TAtiny2x", &Atiny2x);
  {
    // Key ATTINY1: the high-voltage serial form, or in the English edition
    // the serial downloading design, which has no row for the ATtiny11.
    FormRegistry::Instance().Register("TAtiny1x", []() -> std::unique_ptr<DeviceFormHandle> {
      std::unique_ptr<TAtiny1x> form;
      if (IsEnglish())
        form = std::make_unique<TAtiny1xSpi>();
      else
        form = std::make_unique<TAtiny1x>();
      Atiny1x = form.get();
      return HostDeviceForm(std::move(form));
    });
    FormLineCheck check;
    check.validRow = [](int v) {
      const auto rows = IsEnglish() ? TAtiny1xSpi::DeviceTable() : TAtiny1x::DeviceTable();
      return v >= 1 && v < int(rows.size()) && !rows[size_t(v)].Bitstream.empty();
    };
    FormRegistry::Instance().RegisterLineCheck("TAtiny1x", check);
  }
  RegisterTableForm<TAtiny13x>("TAtiny13x", &Atiny13x);
  RegisterTableForm<TAt90s2323Hix>("TAt90s2323Hix", &At90s2323Hix);
  {
    // An ATtiny26 line names its package: 20 (DIP20) or 40 (the adapter).
    FormLineCheck check;
    check.validRow = [](int v) { return v >= 1 && v < int(TAtiny2x::DeviceTable().size()); };
    check.check = [](int, const std::string &params) -> std::string {
      const int pkg = GetParamIn(params, "pkg=");
      return pkg == 20 || pkg == 40 ? "" : T("器件参数 pkg= 必须是 20 或 40!", "pkg= must be 20 or 40");
    };
    // The English form has no package rule: it always seats the DIP20 with
    // lead 1 on socket pin 9 and cannot reach a chip on the 40-pin adapter,
    // so that edition does not offer the adapter's line.
    check.serves = [](const std::string &params, int) { return !IsEnglish() || GetParamIn(params, "pkg=") != 40; };
    FormRegistry::Instance().RegisterLineCheck("TAtiny2x", check);
  }
  RegisterSeatedForm<TAt90s8515x_kiv310>("TAt90s8515x_kiv310", &At90s8515x_kiv310);
  // The forms that keep the data EEPROM behind the flash (the ATtiny28's
  // form has none).
  LineEepromFromTable("TAt90s8515x", &TAt90s8515x::DeviceTable);
  LineEepromFromTable("TAt90s8535x", &TAt90s8535x::DeviceTable);
  LineEepromFromTable("TAt90s2333x", &TAt90s2333x::DeviceTable);
  LineEepromFromTable("TAtmegax", &TAtmegax::DeviceTable);
  LineEepromFromTable("TAtmega161x", &TAtmega161x::DeviceTable);
  LineEepromFromTable("TAtmega162x", &TAtmega162x::DeviceTable);
  LineEepromFromTable("TAtmega163x", &TAtmega163x::DeviceTable);
  LineEepromFromTable("TAtmega48x", &TAtmega48x::DeviceTable);
  LineEepromFromTable("TAtiny2313x", &TAtiny2313x::DeviceTable);
  LineEepromFromTable("TAT90sx", &TAT90sx::DeviceTable);
  LineEepromFromTable("TAt90s2323x", &TAt90s2323x::DeviceTable);
  LineEepromFromTable("TAtiny2x", &TAtiny2x::DeviceTable);
  LineEepromFromTable("TAtiny1x", IsEnglish() ? &TAtiny1xSpi::DeviceTable : &TAtiny1x::DeviceTable);
  LineEepromFromTable("TAtiny13x", &TAtiny13x::DeviceTable);
  LineEepromFromTable("TAt90s2323Hix", &TAt90s2323Hix::DeviceTable);
  LineEepromFromTable("TAt90s8515x_kiv310", &TAt90s8515x_kiv310::DeviceTable);
  for (const char *formClass :
       {"TAt90s8515x", "TAt90s8535x", "TAt90s2333x", "TAtiny28x", "TAtiny26par", "TAtmegax", "TAtmega161x",
        "TAtmega162x", "TAtmega163x", "TAtmega48x", "TAtiny2313x", "TAT90sx", "TAt90s2323x", "TAtiny2x", "TAtiny1x",
        "TAtiny13x", "TAt90s2323Hix", "TAt90s8515x_kiv310"})
    BoundSupply(formClass);
}

namespace {
const bool registered = [] {
  RegisterMcuAvrForms();
  return true;
}();
}  // namespace

}  // namespace kiv
