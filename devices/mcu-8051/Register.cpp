// Registers the 8051 forms with the dispatcher, by form class name, with what
// a device-list line of each must give (its variant a row of the table).
#include <set>

#include "devices/common/FormRegistration.h"
#include "devices/mcu-8051/At89c51.h"
#include "devices/mcu-8051/At89c5xwd.h"
#include "devices/mcu-8051/At89s5x.h"
#include "devices/mcu-8051/At89x8252.h"
#include "devices/mcu-8051/At89s8253.h"
#include "devices/mcu-8051/At89c51rd2.h"
#include "devices/mcu-8051/Phi89c51.h"
#include "devices/mcu-8051/Phi89c51rx2.h"
#include "devices/mcu-8051/P2051.h"
#include "devices/mcu-8051/P97c2051.h"
#include "devices/mcu-8051/Phi87lp.h"
#include "devices/mcu-8051/W79e82x.h"
#include "devices/mcu-8051/Phi89new.h"
#include "devices/mcu-8051/Phi89c51rx2xx.h"
#include "devices/mcu-8051/Phi89v51rx2.h"
#include "devices/mcu-8051/Phi87c58.h"
#include "devices/mcu-8051/Winbond51.h"
#include "devices/mcu-8051/Sst89.h"
#include "devices/mcu-8051/Phi87c591.h"
#include "devices/mcu-8051/V87c58.h"
#include "devices/mcu-8051/IS89c52a.h"
#include "devices/mcu-8051/Syncmos.h"
#include "devices/mcu-8051/Stc89.h"
#include "devices/mcu-8051/Icp89lpc.h"
#include "devices/mcu-8051/Spi51phi.h"
#include "devices/mcu-8051/Ds89c4x0.h"
#include "devices/mcu-8051/Pks010.h"

namespace kiv {

namespace {

// Table rows of a form that no part programs on it: not offered, and a line
// that names one (a user's own list) is refused at selection with `why`;
// the rows stay in the table.
void RefuseRows(const char *formClass, std::function<std::string(int)> why) {
  FormLineCheck c = *FormRegistry::Instance().LineCheck(formClass);
  c.validRow = [valid = c.validRow, why](int v) { return (!valid || valid(v)) && why(v).empty(); };
  c.rowRefusal = why;
  FormRegistry::Instance().RegisterLineCheck(formClass, c);
}

// RefuseRows for the rows `rows` of a form whose table F::DeviceTable()
// labels them.
template <class F>
void RefuseRowsWithoutPart(const char *formClass, std::set<int> rows) {
  RefuseRows(formClass, [rows](int v) {
    return rows.count(v) ? RowWithoutPartText(F::DeviceTable()[size_t(v)].Label) : std::string();
  });
}

// A further check of a form's lines after its own (the row's key windows).
void AddLineCheck(const char *formClass, std::function<std::string(int, const std::string &)> more) {
  FormLineCheck c = *FormRegistry::Instance().LineCheck(formClass);
  c.check = [own = c.check, more](int v, const std::string &params) {
    if (own)
      if (std::string why = own(v, params); !why.empty()) return why;
    return more(v, params);
  };
  FormRegistry::Instance().RegisterLineCheck(formClass, c);
}

}  // namespace

void RegisterMcu8051Forms() {
  RegisterTableForm<TAt89c5x>("TAt89c5x", &At89c5x);
  RegisterTableForm<TAt89s5x1>("TAt89s5x1", &At89s5x1);
  RegisterTableForm<TPhi89c5x>("TPhi89c5x", &Phi89c5x);
  RegisterTableForm<TAt89x8252x>("TAt89x8252x", &At89x8252x);
  RegisterTableForm<TAt89s8253x>("TAt89s8253x", &At89s8253x);
  {
    // Its lines' "vcc=" goes to the chip: within the part's programming supply.
    FormLineCheck s8253 = *FormRegistry::Instance().LineCheck("TAt89s8253x");
    s8253.check = [](int, const std::string &params) { return TAt89s8253x::LineFault(params); };
    FormRegistry::Instance().RegisterLineCheck("TAt89s8253x", s8253);
  }
  RegisterTableForm<TPhi89c51rx2>("TPhi89c51rx2", &Phi89c51rx2);
  RegisterTableForm<TPhi89new>("TPhi89new", &Phi89new);
  RegisterTableForm<TPhi89c51rx2xx1>("TPhi89c51rx2xx1", &Phi89c51rx2xx1);
  {
    // Its lines' "vcc=" goes to the chip: none above the parts' 5.5 V.
    FormLineCheck rx2xx = *FormRegistry::Instance().LineCheck("TPhi89c51rx2xx1");
    rx2xx.check = [](int, const std::string &params) { return TPhi89c51rx2xx1::LineFault(params); };
    FormRegistry::Instance().RegisterLineCheck("TPhi89c51rx2xx1", rx2xx);
  }
  RegisterTableForm<TPhi89v51rx3>("TPhi89v51rx3", &Phi89v51rx3);
  RegisterTableForm<TPhi875x>("TPhi875x", &Phi875x);
  {
    FormLineCheck otp = *FormRegistry::Instance().LineCheck("TPhi875x");
    otp.check = [](int v, const std::string &params) { return TPhi875x::LineFault(v, params); };
    FormRegistry::Instance().RegisterLineCheck("TPhi875x", otp);
  }
  RegisterTableForm<TPhi87c591x>("TPhi87c591x", &Phi87c591x);
  {
    FormLineCheck p591 = *FormRegistry::Instance().LineCheck("TPhi87c591x");
    p591.check = [](int, const std::string &params) { return VccLineFault(params, 4500, 5500); };
    FormRegistry::Instance().RegisterLineCheck("TPhi87c591x", p591);
  }
  RegisterTableForm<TV87c58x>("TV87c58x", &V87c58x);
  RegisterTableForm<TIS89c52ax>("TIS89c52ax", &IS89c52ax);
  RegisterTableForm<TAt89c51rd2x>("TAt89c51rd2x", &At89c51rd2x);
  RegisterTableForm<TT89c51rc2x>("TT89c51rc2x", &T89c51rc2x);
  RegisterTableForm<TT89c51rd2x>("TT89c51rd2x", &T89c51rd2x);
  RegisterTableForm<TP2051x>("TP2051x", &P2051x);
  RegisterTableForm<TPW785x>("TPW785x", &PW785x);
  // Row 0 of the LDROM form is a device.
  RegisterDeviceForm<TW78e516x>("TW78e516x", &W78e516x);
  FormLineCheck w516;
  w516.validRow = [](int v) { return v >= 0 && v < int(TW78e516x::DeviceTable().size()); };
  FormRegistry::Instance().RegisterLineCheck("TW78e516x", w516);
  // The SST forms: only the rows they can program appear in device lines
  // (row 0 of TSST89e554x is a device).
  RegisterDeviceForm<TSST89e564x>("TSST89e564x", &SST89e564x);
  FormLineCheck e564;
  e564.validRow = [](int v) {
    return v >= 1 && v < int(TSST89e564x::DeviceTable().size()) &&
           TSst89Form::RowRefusal(TSST89e564x::Kind564(), v).empty();
  };
  FormRegistry::Instance().RegisterLineCheck("TSST89e564x", e564);
  RegisterTableForm<TSST89c5x1>("TSST89c5x1", &SST89c5x1);
  RegisterDeviceForm<TSST89e554x>("TSST89e554x", &SST89e554x);
  FormLineCheck e554;
  e554.validRow = [](int v) {
    return v >= 0 && v < int(TSST89e554x::DeviceTable().size()) &&
           TSst89Form::RowRefusal(TSST89e554x::Kind554(), v).empty();
  };
  FormRegistry::Instance().RegisterLineCheck("TSST89e554x", e554);
  RegisterTableForm<TSm2952>("TSm2952", &Sm2952);
  RegisterTableForm<TMsu2958x>("TMsu2958x", &Msu2958x);
  RegisterTableForm<TMsu2964x>("TMsu2964x", &Msu2964x);
  RegisterTableForm<TSm8951x>("TSm8951x", &Sm8951x);
  RegisterTableForm<TSm89516x>("TSm89516x", &Sm89516x);
  RegisterTableForm<TSm59064x>("TSm59064x", &Sm59064x);
  RegisterTableForm<TStc516x2ad>("TStc516x2ad", &Stc516x2ad);
  RegisterTableForm<TStc89x>("TStc89x", &Stc89x);
  RegisterTableForm<TSm59264x>("TSm59264x", &Sm59264x);
  RegisterTableForm<TP97c205x>("TP97c205x", &P97c205x);
  RegisterTableForm<TDs89c4xx>("TDs89c4xx", &Ds89c4xx);
  {
    // One list serves the 4140, 4150 and 4160: the first two are not offered
    // the DS89 lines their set-up refuses.
    FormLineCheck ds89 = *FormRegistry::Instance().LineCheck("TDs89c4xx");
    ds89.serves = [](const std::string &, int model) { return TDs89c4xx::ServesModel(model); };
    FormRegistry::Instance().RegisterLineCheck("TDs89c4xx", ds89);
  }
  RegisterTableForm<TDs87c520x>("TDs87c520x", &Ds87c520x);
  RegisterTableForm<TPhi87lpx>("TPhi87lpx", &Phi87lpx);
  RegisterDeviceForm<TW79e82x1>("TW79e82x1", &W79e82x1);
  FormLineCheck w79;
  w79.validRow = [](int v) { return v >= 1 && v < int(TW79e82x1::DeviceTable().size()); };
  w79.requiredParams = {"len=", "vcc="};
  w79.check = [](int v, const std::string &params) { return TW79e82x1::LineFault(v, params); };
  FormRegistry::Instance().RegisterLineCheck("TW79e82x1", w79);
  // One row built from the line: any variant, "fla=" within 1..64 KB.
  RegisterDeviceForm<TAt89c5xwd>("TAt89c5xwd", &At89c5xwd);
  FormLineCheck wd;
  wd.validRow = [](int) { return true; };
  wd.rowCount = 1;  // the table's one row, whatever variant the line names
  wd.requiredParams = {"fla="};
  wd.check = [](int, const std::string &params) { return TAt89c5xwd::LineFault(params); };
  FormRegistry::Instance().RegisterLineCheck("TAt89c5xwd", wd);
  // The ICP forms: DIP28 or DIP20 rows, "len=", "vcc=" and a positive "sec=".
  RegisterDeviceForm<TP89lpc932>("TP89lpc932", &P89lpc932);
  FormLineCheck icp;
  icp.validRow = [](int v) { return v >= 1 && v < int(P89lpcDeviceTable().size()); };
  icp.requiredParams = {"len=", "vcc=", "sec="};
  icp.check = [](int v, const std::string &params) { return IcpLineFault(P89lpcDeviceTable(), v, params, true); };
  FormRegistry::Instance().RegisterLineCheck("TP89lpc932", icp);
  RegisterDeviceForm<TP89lpc9xxSPI>("TP89lpc9xxSPI", &P89lpc9xxSPI);
  FormRegistry::Instance().RegisterLineCheck("TP89lpc9xxSPI", icp);
  // The boot-loader form: DIP40 only (a PLCC44/QFP44 title is refused), "len=".
  RegisterDeviceForm<TSPI51phi1>("TSPI51phi1", &SPI51phi1);
  FormLineCheck boot;
  boot.validRow = [](int v) { return v >= 1 && v < int(TSPI51phi1::DeviceTable().size()); };
  boot.requiredParams = {"len="};
  boot.check = [](int, const std::string &params) { return TSPI51phi1::LineFault(params); };
  FormRegistry::Instance().RegisterLineCheck("TSPI51phi1", boot);
  // The PKS010 form: only the rows it can program appear in device lines.
  RegisterDeviceForm<TPks010a>("TPks010a", &Pks010a);
  FormLineCheck pks;
  pks.validRow = [](int v) {
    return v >= 1 && v < int(TPks010a::DeviceTable().size()) && TPks010a::RowRefusal(v).empty();
  };
  FormRegistry::Instance().RegisterLineCheck("TPks010a", pks);

  // Rows whose size no part of the form's kind has: the Atmel AT89C51RB2/RC2
  // and RD2 are 16, 32 and 64 KB (no 8 KB part); the Temic T89C51RB2/RC2
  // 16 and 32 KB; the T89C51RD2 64 KB (its smaller siblings program through
  // the T89C51RC2 form); the P89V51RB2/RC2/RD2 16 to 64 KB.
  RefuseRowsWithoutPart<TAt89c51rd2x>("TAt89c51rd2x", {1});
  RefuseRowsWithoutPart<TT89c51rc2x>("TT89c51rc2x", {1});
  RefuseRowsWithoutPart<TT89c51rd2x>("TT89c51rd2x", {1, 2, 3});
  RefuseRowsWithoutPart<TPhi89v51rx3>("TPhi89v51rx3", {1});
  // The AT89S53 programs in parallel as the AT89S8252 does (the AT89X8252
  // form), not by this form's AT89S51/S52 steps.
  RefuseRowsWithoutPart<TAt89s5x1>("TAt89s5x1", {3});
  // The rows the Syncmos tables name "SMxxx" and "noname": no part.
  RefuseRowsWithoutPart<TSm89516x>("TSm89516x", {1, 3});
  RefuseRowsWithoutPart<TSm59064x>("TSm59064x", {1, 2, 3, 4, 5});
  RefuseRowsWithoutPart<TSm59264x>("TSm59264x", {1, 2, 3, 4, 5});
  // The P87LPC760 (14 leads) and P87LPC761 (16 leads): the simulated
  // programmer has the 20-lead parts of the lp76x design only.
  RefuseRows("TPhi87lpx", [](int v) {
    return v == 1 || v == 2 ? RowWithoutPartText(TPhi87lpx::DeviceTable()[size_t(v)].Name) : std::string();
  });
  // The W79E82x parts are 20-lead (Winbond "W79E825/824/823"): the DIP28
  // row has none, the DIP14 and DIP8 rows no pins.
  RefuseRows("TW79e82x1", [](int v) {
    if (v == 1) return RowWithoutPartText(TW79e82x1::DeviceTable()[1].Label);
    return v >= 3 && v < int(TW79e82x1::DeviceTable().size()) ? TW79e82x1::LineFault(v, "") : std::string();
  });
  // The SST89C54, SST89C58 and SST89E554RC rows of the SST89E564 form: on
  // the simulated part the form's auto over the SST89C54 row ended with a
  // verify error at 1000H; these parts keep the lines of their own forms
  // (SST89C5X, SST89E554).  The 3.3 V rows keep their reason.
  RefuseRows("TSST89e564x", [](int v) {
    if (v >= 1 && v <= 3) return RowWithoutPartText(TSST89e564x::DeviceTable()[size_t(v)].Label);
    return TSst89Form::RowRefusal(TSST89e564x::Kind564(), v);
  });
  // The P89LPC9xx tables' DIP14 and DIP8 rows have no pins.
  for (const char *icpForm : {"TP89lpc932", "TP89lpc9xxSPI"})
    RefuseRows(icpForm, [](int v) { return v >= 3 ? IcpLineFault(P89lpcDeviceTable(), v, "", true) : std::string(); });

  // The keys each row's parts bound, before anything is powered.
  AddLineCheck("TStc89x", [](int, const std::string &params) { return TStc89x::LineFault(params); });
  AddLineCheck("TW78e516x", [](int v, const std::string &params) { return TW78e516x::LineFault(v, params); });
}

namespace {
const bool registered = [] {
  RegisterMcu8051Forms();
  return true;
}();
}  // namespace

}  // namespace kiv
