#include "devices/mcu-avr/At90s2323Hi.h"

#include "platform/Edition.h"

namespace kiv {

TAt90s2323Hix *At90s2323Hix = nullptr;

AvrSpiFormSpec TAt90s2323Hix::Spec() {
  AvrSpiFormSpec s = TAtiny1x::HvspSpec(TAt90s2323Hix::DeviceTable);
  s.firstSteps.clear();
  s.massProduction = false;
  s.lockRead = {7, 6};  // read with the fuse bits: bit 7 LB1, bit 6 LB2
  s.lockCaptionEnglish = "Lock(打Checked=0)";
  s.englishAs = {{"Read...", "Read code..."},
                 {"Blank error!", "Not blank!"},
                 {"Error！", "Error"},
                 {"Programing...", "Programe..."},
                 {"Achieved!", "OK"},
                 {"Fuse(Cheoked=0)", "Fuse(Checked=0)"},
                 {"EEPROM ID：0000h", "Data (EEPROM) at：0000h"},
                 {"Comunication failured!", "通讯失败!"}};
  return s;
}

namespace {

// The fuse and lock bits read together (bit 7 LB1, 6 LB2, 5 SPIEN, 0 FSTRT
// or RCEN); SPIEN and the clock bit written with the byte writes' frames.
AvrHvspFuseFrames Fuse() {
  AvrHvspFuseFrames f;
  f.readLow = 0x78;
  f.readHigh = 0x7C;
  f.boxes = {{5, T("SPIEN (只读)", "SPIEN (Read only)"), true}, {0, "RCEN", false}};
  return f;
}

}  // namespace

const std::vector<std::array<const char *, 8>> &At90s2323HiFuseBitNames() {
  static const std::vector<std::array<const char *, 8>> names = {
      {"SPIEN", "FSTRT", "-", "-", "-", "-", "-", "-"},
      {"SPIEN", "RCEN 内部RC", "-", "-", "-", "-", "-", "-"},
  };
  return names;
}

// The ATtiny12 row's pins on the "Atiny12" design, with 2 KB of flash and
// 128 bytes of EEPROM.
std::vector<AvrDeviceRow> TAt90s2323Hix::DeviceTable() {
  const auto tiny1 = TAtiny1x::DeviceTable();
  std::vector<AvrDeviceRow> rows = {tiny1[0]};
  const char *const names[] = {"1: AT90S2323", "2: AT90S2343"};
  for (int i = 0; i < 2; ++i) {
    AvrDeviceRow r = tiny1[2];
    r.Name = names[i];
    r.FlashLast = 0x7FF;
    r.EepromLast = 0x7F;
    r.FuseNameRow = i;
    r.CalibrationBytes = 0;
    if (IsEnglish()) r.WaitCount = 6;
    rows.push_back(r);
  }
  return rows;
}

TAt90s2323Hix::TAt90s2323Hix() : TAtiny1x("TAt90s2323Hix", "2323/2343 12v", Spec(), Fuse()) {
  SetVisible("ReadFuse", false);
  if (IsEnglish()) spec_.slowItem.clear();  // no slow writes
}

const std::array<const char *, 8> &TAt90s2323Hix::FuseCaptions() const {
  return At90s2323HiFuseBitNames()[size_t(row_.FuseNameRow)];
}

// Contact check, the lines low, both data ports 0, VCC, then the 12 V.
bool TAt90s2323Hix::Enter() {
  if (!ContactOk(row_.GndPin, row_.ContactMask)) return false;
  TakeLines();
  Hvsp().Enter(true);
  return true;
}

}  // namespace kiv
