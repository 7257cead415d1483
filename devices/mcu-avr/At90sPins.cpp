// The AVR pin-level parallel forms: tables and data on the skeleton.
#include "devices/mcu-avr/At90sPins.h"

#include <algorithm>

#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"

namespace kiv {

TAT90sx *AT90sx = nullptr;
TAt90s8515x_kiv310 *At90s8515x_kiv310 = nullptr;

namespace {

constexpr uint64_t kDip20Mask = ContactMask(0x3FFFFC00, 0);  // pins 11-30

// RESET, RDY/BSY, OE, WR, BS, XA0, XA1, XTAL1 and XTAL2 on the socket.
constexpr uint8_t kDip20Pins[9] = {11, 13, 16, 17, 18, 19, 21, 15, 14};  // pin 1 on socket pin 11
constexpr uint8_t kDip40Pins[9] = {9, 11, 12, 13, 14, 15, 16, 19, 18};
constexpr uint8_t kDip40x35Pins[9] = {9, 15, 16, 17, 18, 19, 20, 28, 0};

AvrDeviceRow PinRow(const char *name, int vpp, int vcc, int gnd, int32_t flashLast, int32_t eepromLast,
                    const uint8_t (&pins)[9], uint64_t mask) {
  AvrDeviceRow r;
  r.Name = name;
  r.VppMv = 12000;
  r.VppPin = vpp;
  r.VccPin = vcc;
  r.GndPin = gnd;
  r.FlashLast = flashLast;
  r.EepromLast = eepromLast;
  std::copy(pins, pins + 9, r.PinMap);
  r.ContactMask = mask;
  return r;
}

using S = AvrEntryStep;

// What both forms share: the pins, the byte writes waiting for RDY/BSY, the
// erase and fuse pulses of the datasheet's widths, the four lock items.
AvrFormSpec PinSpec() {
  AvrFormSpec s;
  s.profile.wiring = AvrWiring::Pins;
  s.profile.eraseWait10ms = 2;
  s.package = AvrPackageRule::Fixed;
  s.readFuseCaption = "读F/S ";
  s.readFuseCaptionEnglish = "Read F/S ";
  s.fuseReadFormat1 = "Config=%02x";
  s.fuseGroupEnglish = "Fuse(Cheoked=0)";
  s.lockBytes = {0x00, 0x04, 0x02, 0x06};
  s.lockRead = AvrLockRead::Bits76;
  s.speedChoice = false;
  s.signatureShown = false;
  s.wholeChipChecks = true;
  return s;
}

// The supplies come after every pin is high and the bus is the
// programmer's; VCC goes on the row's VCC pin alone (socket pin 40 for a
// DIP40): 5 V first on socket pin 30 would reach the AT90S4414/8515's ALE,
// an output.
AvrFormSpec SpecAt90s() {
  AvrFormSpec s = PinSpec();
  s.caption = "AT90s ";
  s.table = &TAT90sx::DeviceTable;
  s.entry = {S::AllPinsHigh, S::BusToProgrammer, S::Gnd, S::Vcc,        S::PinEntryLines,
             S::Vcc,         S::Gnd,             S::ResetBsLow, S::Vpp, S::ResetHigh};
  s.bitstream = "kiv4130.bit";
  s.lockItems = {"禁止读写 ", "禁止写", "无效 ", "不加密"};
  s.lockItemsEnglish = {"No Read & Write", "No Write", "No Used ", "No Security"};
  s.lockGroupEnglish = "Secu Mode";
  s.readStart = {"正在读...", "Read..."};
  s.texts.eraseStart = {"擦除器件...", "Erase..."};
  s.texts.eraseDone = {"OK!", "OK!"};
  s.texts.blankStart = {"检查空...", "Blank..."};
  s.texts.blankOk = {"全空!", "OK!"};
  s.verifyOkEnglish = "OK!";
  s.texts.writeDone = {"终止", "终止"};
  s.texts.fuseStart = {"写Fuse...", "Write Fuse..."};
  s.texts.autoDone = {"正常结束", "All right"};
  s.connectionText = false;
  s.lockEntersAgain = false;
  return s;
}

AvrFormSpec Spec310() {
  AvrFormSpec s = PinSpec();
  s.caption = "AT90s8515";
  s.table = &TAt90s8515x_kiv310::DeviceTable;
  s.seatsRow = &TAt90s8515x_kiv310::SeatsRow;
  s.profile.wiring = AvrWiring::Pins310;
  // XTAL2, the chip's oscillator output, is let go first: a form before
  // this one (the 24C EEPROMs' on socket pin 18) may have left it driven.
  s.entry = {S::Xtal2Released, S::Gnd, S::SetVcc5500, S::SetVpp12000, S::BusToProgrammer, S::Vcc,
             S::PinEntryLines, S::ResetBsLow, S::WaitShort, S::Vpp, S::ResetHigh, S::Wait100ms, S::Flush};
  s.bitstream = "";
  s.fuseGroup = "Fuse";
  s.readFuseCaptionEnglish = "Read Fuse";
  s.writeCaption = "写器件";
  s.lockItems = {"加密+禁止读写 ", "加密+禁止写", "无效 ", "不加密"};
  s.lockItemsEnglish = {"Security ", "No Write"};
  s.lockGroupEnglish = "Security Mode";
  s.noteEnglish = "File%xh=EEPROM 0000h";
  s.readStart = {"读程序...", "Reading..."};
  s.texts.readDone = {"已读进器件缓冲区", "OK"};
  s.readFusesAfterRead = true;
  s.texts.eraseStart = {"擦除...", "Erase..."};
  s.texts.eraseDone = {"终止", "OK"};
  s.texts.blankFail = {"器件不空!", "Not a blank chip"};
  s.blankFailBarAtEnd = true;
  s.texts.blankOk = {"全空!", "OK!"};
  s.texts.verifyFail = {"校对出错！", "Error!"};
  s.texts.verifyOk = {"数据正确!", "OK"};
  s.writeStart = {"正在写...", "Programming..."};
  s.texts.writeDone = {"终止", "OK"};
  s.texts.eepromReadStart = {"读EEPROM...", "Reading EEPROM..."};
  s.texts.eepromWriteStart = {"写EEPROM...", "Programing EEPROM..."};
  s.texts.autoDone = {"正常结束", "OK"};
  s.autoOrder = AvrAutoOrder::Once;
  s.setupVccMv = 5500;
  s.afterShow = [](const AvrDeviceRow &) {
    if (ExpectedId[0] == 0x02) ShowMessageBox(TAt90s8515x_kiv310::WiringText());
  };
  return s;
}

}  // namespace

// The 20-pin parts sit with pin 1 on socket pin 11 (GND 20, VCC 30); the
// 40-pin parts fill the socket (VCC 40) and the contact check covers them
// whole: pins 11-30 alone would leave their RESET (pin 9, the 12 V) and VCC
// unchecked.
std::vector<AvrDeviceRow> TAT90sx::DeviceTable() {
  return {Exit(),
          PinRow("1: AT90S1200", 11, 30, 20, 0x3FF, 0x3F, kDip20Pins, kDip20Mask),
          PinRow("2: AT90S2312", 11, 30, 20, 0x7FF, 0x7F, kDip20Pins, kDip20Mask),
          PinRow("2: AT90S4414", 9, 40, 20, 0xFFF, 0x0FF, kDip40Pins, kDip40Mask),
          PinRow("2: AT90S8515", 9, 40, 20, 0x1FFF, 0x1FF, kDip40Pins, kDip40Mask)};
}

// Model 310 checks no contact.
std::vector<AvrDeviceRow> TAt90s8515x_kiv310::DeviceTable() {
  return {Exit(),
          PinRow("1: AT90S4414", 9, 40, 20, 0xFFF, 0x0FF, kDip40Pins, 0),
          PinRow("2: AT90S8515", 9, 40, 20, 0x1FFF, 0x1FF, kDip40Pins, 0),
          PinRow("3: AT90S4434", 9, 30, 11, 0xFFF, 0x0FF, kDip40x35Pins, 0),
          PinRow("4: AT90S8535", 9, 30, 11, 0x1FFF, 0x1FF, kDip40x35Pins, 0)};
}

std::string TAt90s8515x_kiv310::WiringText() {
  static const char *const kPairs[] = {
      "Pin1    to   Pin1   | Pin40   to   Pin10\n", "Pin2    to   Pin2   | Pin20   to   Pin11\n",
      "Pin3    to   Pin3   | Pin11   to   Pin15\n", "Pin4    to   Pin4   | Pin12   to   Pin16\n",
      "Pin5    to   Pin5   | Pin13   to   Pin17\n", "Pin6    to   Pin6   | Pin14   to   Pin18\n",
      "Pin7    to   Pin7   | Pin15   to   Pin19\n", "Pin8    to   Pin8   | Pin16   to   Pin20\n",
      "Pin9    to   Pin9   | Pin19   to   Pin13\n"};
  std::string text = T("---------必需作如下连接才能烧录:---------\n\n", "---------Convert table:---------\n\n");
  text += T("编程插座     器件   | 编程插座     器件\n", "Programmer   Chip   | Programmer   Chip\n");
  for (const char *p : kPairs) text += p;
  text += T("(靠锁紧扳手是Pin1)\n", "\n");
  return text;
}

TAT90sx::TAT90sx() : AvrParallelForm("TAT90sx", SpecAt90s()) {}

TAt90s8515x_kiv310::TAt90s8515x_kiv310() : AvrParallelForm("TAt90s8515x_kiv310", Spec310()) {
  FormRegistry::Instance().RegisterFixedPortForm(FormClass());
  SetConnectionErrorText("通讯失败!");
}

}  // namespace kiv
