// The serial-memory forms as the dispatcher knows them, and what their
// device lines must give.
#include "devices/common/FormRegistration.h"
#include "devices/memory-serial/I2c24.h"
#include "devices/memory-serial/Microwire.h"
#include "devices/memory-serial/Spi25.h"
#include "shell/DeviceParams.h"
#include "shell/FormRegistry.h"

namespace kiv {

TP93cxx *P93cxx = nullptr;
TP93x16 *P93x16 = nullptr;
TSt93sxx *St93sxx = nullptr;
TP93cxx310 *P93cxx310 = nullptr;
TP93x16x310x *P93x16x310x = nullptr;
TP24c0x *P24c0x = nullptr;
TP24c0x310 *P24c0x310 = nullptr;
TAt25spi1 *At25spi1 = nullptr;
TActrans25x *Actrans25x = nullptr;
TSst25xxx *Sst25xxx = nullptr;

namespace {

void Check(const char *cls, int rows, std::vector<std::string> params = {},
           std::function<std::string(int, const std::string &)> check = nullptr, std::vector<LineBound> bounds = {}) {
  FormLineCheck c;
  c.bounds = std::move(bounds);
  c.rowCount = rows;
  c.validRow = [rows](int v) { return v >= 1 && v < rows; };  // not the placeholder row 0
  c.requiredParams = std::move(params);
  c.check = std::move(check);
  FormRegistry::Instance().RegisterLineCheck(cls, std::move(c));
}

// An SPI member's lines: its rows, and a size and page size it can address.
void CheckSpi(const char *cls, const SpiFormSpec &(*spec)(), std::vector<std::string> params, int vccMinMv,
              int vccMaxMv) {
  const int rows = static_cast<int>(spec().rows().size());
  FormLineCheck c;
  c.bounds = {{"vcc=", vccMinMv, vccMaxMv}, {"dly=", 0, kMaxLineWriteMs}};
  c.rowCount = rows;
  // The DIP14 rows of the ACTRANS and SST forms name no part: refused.
  c.validRow = [rows, spec](int v) { return v >= 1 && v < rows && RowNamesParts(spec().rows()[size_t(v)].lines); };
  c.requiredParams = std::move(params);
  c.check = [spec](int variant, const std::string &line) {
    const std::string problem = RowLineProblem(spec().rows()[size_t(variant)].lines, line);
    if (!problem.empty()) return problem;
    return SpiLineProblem(spec(), GetParamIn(line, "len="), GetParamIn(line, "pag="), GetParamIn(line, "dly="),
                          GetParamIn(line, "vcc="),
                          spec().program == SpiProgram::Pages);
  };
  FormRegistry::Instance().RegisterLineCheck(cls, std::move(c));
}

const bool kSerialFormsRegistered = [] {
  RegisterDeviceForm<TP93cxx>("TP93cxx", &P93cxx);
  RegisterDeviceForm<TP93x16>("TP93x16", &P93x16);
  RegisterDeviceForm<TSt93sxx>("TSt93sxx", &St93sxx);
  RegisterDeviceForm<TP93cxx310>("TP93cxx310", &P93cxx310);
  RegisterDeviceForm<TP93x16x310x>("TP93x16x310x", &P93x16x310x);
  RegisterDeviceForm<TP24c0x>("TP24c0x", &P24c0x);
  RegisterDeviceForm<TP24c0x310>("TP24c0x310", &P24c0x310);
  RegisterDeviceForm<TAt25spi1>("TAt25spi1", &At25spi1);
  RegisterDeviceForm<TActrans25x>("TActrans25x", &Actrans25x);
  RegisterDeviceForm<TSst25xxx>("TSst25xxx", &Sst25xxx);
  // Rows counted with the placeholder row 0.
  Check("TP93cxx", 10);
  Check("TP93x16", 6);
  // The ST93S rows' supply: what every grade of their parts takes.  ST's
  // M93S46/56/66 sheet gives the plain parts 4.5-5.5 V (the -W and -R grades
  // 2.5 and 1.8 V up); a 3 V line ran a 5 V part outside its band.
  Check("TSt93sxx", 4, {},
        [](int, const std::string &line) { return MicrowireForm::LineProblem(true, GetParamIn(line, "wrt=")); },
        {{"vcc=", 4500, 5500}});
  Check("TP93cxx310", 10);
  Check("TP93x16x310x", 6);
  Check("TP24c0x", 13);
  Check("TP24c0x310", 13);
  // The supply the rows' parts program at: the AT25 EEPROMs 1.8-5.5 V
  // (9 V put 9 V on a part rated 6.25 V), the 3 V flash (AT25F, W25X,
  // SST25VF: 2.7-3.6 V, rated 4 V at most).
  CheckSpi("TAt25spi1", At25spiSpec, {"len=", "pag=", "vcc=", "dly="}, 1800, 5500);
  CheckSpi("TActrans25x", Actrans25Spec, {"len=", "pag=", "vcc=", "dly=", "era="}, 2700, 3600);
  CheckSpi("TSst25xxx", Sst25Spec, {"len=", "vcc="}, 2700, 3600);
  return true;
}();

}  // namespace
}  // namespace kiv
