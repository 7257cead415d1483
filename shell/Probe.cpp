#include "shell/Probe.h"

#include <cstdio>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Seltype.h"

namespace kiv {

bool MFRClick(const ProbeSeat &seat) {
  DeviceSelection &s = Selection;
  s.ProbeText.clear();
  if (!Ep3) return false;
  if (!Ep3->Connected) {
    Ep3->ResetPins();
    if (!Ep3->Connected) return false;
  }
  if (s.CategoryIndex != 0 && s.CategoryIndex != 1) return false;

  Ep3->SelectGndPin(20);
  Ep3->SetVpp(12500);
  PutCommand1(CmdWait10ms);
  // The part's VCC lead goes low first: a part still powered through it (a
  // write or an erase of the form leaves it driven high) saw CE and OE go low
  // one by one below and drove its outputs against the data lines the same
  // sweep had just driven low.
  Ep3->PinLow(uint8_t(seat.vccPin));
  Ep3->SetAllPins(false);
  // The data lines are released (read mode) before the part gets its supply:
  // with CE and OE low it drives them at once.
  Ep3->SetIoMode(12);
  // The model 310 has no output port 2 (no FPGA: its fixed ports know no
  // such command, and a programmer that met it would answer nothing more).
  if (Ep3->Model != 310) Ep3->WritePort(2, 0xFF);
  // The model 310 has no read mode: its data lines (socket pins 17-19 and
  // 21-25, read by input port 3) are pin drivers, let go only when high
  // (open collector, pulled up).  Left low by the line above, they pulled
  // against every code bit the part drove high.
  if (Ep3->Model == 310)
    for (uint8_t pin : {17, 18, 19, 21, 22, 23, 24, 25}) Ep3->PinHigh(pin);
  Ep3->PinHigh(5);
  Ep3->PinHigh(7);
  // The part's own VCC pin: 12 V on A9 of a part the probe does not power
  // reads nothing and stresses the part.
  Ep3->PinHigh(uint8_t(seat.vccPin));
  Ep3->PinHigh(uint8_t(seat.pgmPin));
  Ep3->SelectVccPin(seat.vccPin);
  Ep3->SelectVppPin(30);  // A9 of the part: its signature mode

  Ep3->PinLow(16);  // A0 = 0: maker code
  PutCommand1(CmdReadPort3);
  Ep3->PinHigh(16);  // A0 = 1: device code
  PutCommand1(CmdReadPort3);
  Ep3->PinLow(16);
  Ep3->PinHigh(15);  // A1 = 1
  PutCommand1(CmdReadPort3);
  // Into the link's reply buffer, where a form may show the three codes.
  uint8_t *reply = ReplyBuffer;
  ReadReply64(reply);
  s.MakerCode = reply[0];
  s.DeviceCode = reply[1];

  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  // The pins it raised go low again, the part's VCC lead first (powered
  // through it, the part would drive its data lines against the drivers
  // going low): left driven high it kept the part powered through a pin
  // driver, and put the driver's level on the next part seated (a 3.3 V
  // part after a 5 V one).
  Ep3->PinLow(uint8_t(seat.vccPin));
  Ep3->SetAllPins(false);
  char text[16];
  std::snprintf(text, sizeof text, "%02x,%02x", s.MakerCode, s.DeviceCode);
  s.ProbeText = text;
  return true;
}

void IDClick() {
  if (Selection.CategoryIndex > 1) {
    ShowMessageBox(T("只有EPROM和EEPROM(27xxx,28xxx,29xxx)可以探测！！！",
                     "Only EPROM/EEPROM(27xxx,28xxx,29xxx) can be detect!"));
    return;
  }
  // Without a programmer the probe reads nothing: say so rather than show the
  // codes of an earlier probe as if just read.
  if (!MFRClick()) {
    ShowMessageBox(T("连接出错!", "Error!!!"));
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, T("厂家代码 = %02x,    型号代码 = %02x", "MFG = %02x,    Type = %02x"),
                Selection.MakerCode, Selection.DeviceCode);
  ShowMessageBox(text);
}

}  // namespace kiv
