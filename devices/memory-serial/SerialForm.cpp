#include "devices/memory-serial/SerialForm.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceParams.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"

namespace kiv {

uint64_t PinMaskOf(std::initializer_list<int> pins) {
  uint64_t m = 0;
  for (int p : pins) m |= uint64_t{1} << (p - 1);
  return m;
}

std::string LineValueProblem(const char *key, int value, int max) {
  if (value >= 0 && value <= max) return "";
  return std::string(T("器件参数 ", "The device line's ")) + key + T(" 错误, 不能操作!", " is out of range: refused!");
}

std::string RowLineProblem(const RowLineWindows &w, const std::string &params) {
  if (!w.parts.empty()) {
    const int len = GetParamIn(params, "len=");
    const auto part = std::find_if(w.parts.begin(), w.parts.end(), [len](const LinePart &p) { return p.len == len; });
    if (part == w.parts.end())
      return Format(T("器件参数 len=%d 不是本型号器件的容量, 不能操作!", "The device line's len=%d is no size of the row's parts: refused!"), len);
    const int pag = GetParamIn(params, "pag=");
    if (part->pag > 0 && pag != part->pag)
      return Format(T("器件参数 pag=%d 不是 %d 字节器件的页 (%d), 不能操作!",
                      "The device line's pag=%d is not the page of the %d-byte part (%d): refused!"),
                    pag, len, part->pag);
    const int era = GetParamIn(params, "era=");
    if (part->era > 0 && era > part->era)
      return Format(T("器件参数 era=%d 超过 %d 字节器件的擦除时间 (%d), 不能操作!",
                      "The device line's era=%d is longer than the %d-byte part's erase (%d): refused!"),
                    era, len, part->era);
  }
  return LineBoundsProblem(params, w.bounds);
}

void SerialForm::AddDisplay() {
  SetAddressFormat("%04x");
  AddProgressBar("RdBar");
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddReadOnlyEdit("Msg", T("提示信息", "Info"));
  AddReadOnlyEdit("Edit7", T("型号", "Model"));
}

void SerialForm::AddSpeedGroup(const std::string &caption, int defaultItem) {
  AddRadioGroup("Speed", caption,
                {"1  ms/byte", "2  ms/byte", "5  ms/byte ", "10 ms/byte", "20 ms/byte", "50 ms/byte "},
                defaultItem);
}

int SerialForm::SpeedMs() const {
  static const int kMs[] = {1, 2, 5, 10, 20, 50};
  int i = ItemIndex("Speed");
  return kMs[i >= 0 && i < 6 ? i : 0];
}

void SerialForm::AddVoltageGroup(const std::string &name, const std::string &caption) {
  Control &c = AddRadioGroup(name, caption, {"5V", "3.3V", "2.5V"}, 0);
  c.onChange = [this, name] {
    if (Ep3 && Ep3->Connected) SetVcc(VoltageMv(name));
  };
}

int SerialForm::VoltageMv(const std::string &name) const {
  switch (ItemIndex(name)) {
    case 1: return 3300;
    case 2: return 2500;
    default: return 5000;
  }
}

void SerialForm::OpenBuffer(uint32_t end, bool redraw) {
  Shell().FileNew();
  Shell().SetEndAddress(end);
  if (redraw) Shell().UpdateView();
}

bool SerialForm::NeedBuffer(const char *text) {
  if (HexWindowExists()) return true;
  ShowMessageBox(text);
  return Refuse(text);
}

void SerialForm::SetSerialAutoSequence(AutoSequence a, const std::string &groupBox,
                                       const std::string &programBox) {
  a.refuseWithoutHexWindow = false;
  a.beforePass = [this, programBox] {
    if (Checked(programBox)) NeedBufferToWrite();
  };
  SetAutoSequence(std::move(a), groupBox);
}

void SerialForm::VccOff() { Ep3->SelectVccPin(0); }

bool SerialForm::Refuse(const std::string &text) {
  Fail(text);
  return false;
}

void SerialForm::WriteDiffers(int address, const std::string &why) {
  ShowProgress(address);
  Fail(Format(T("%04x:写入出错!%s", "%04x: write failed!%s"), unsigned(address), why.c_str()));
}

std::string BlockProtectReason(uint8_t status, uint8_t bpMask) {
  if (!(status & bpMask)) return "";
  return Format(T(" 块保护 Status=%02x", " Blocks protected, Status=%02x"), status);
}

bool SerialForm::KnownRow(int row) { return row != 0 || Refuse(T("器件型号错误!", "No such device type!")); }

void PinWire::Set(int pin, bool high) {
  if (high) Ep3->PinHigh(static_cast<uint8_t>(pin));
  else Ep3->PinLow(static_cast<uint8_t>(pin));
}

void PinWire::Sample(uint8_t portOpcode) { PutCommand1(portOpcode); }

void I2cEngine::Start() { PutCommand1(CmdI2cStart); }
void I2cEngine::Ack() { PutCommand1(CmdI2cAck); }
void I2cEngine::Stop() {
  ControlLineLow(1);
  ControlLineHigh(2);
  ControlLineHigh(1);
}
void I2cEngine::Send(uint8_t b) { PutCommand2(CmdSerialOut, b); }
void I2cEngine::Receive() { PutCommand1(CmdSerialIn); }
void I2cEngine::Setup() {
  PutCommand2(CmdSerialSetupA, 8);
  PutCommand2(CmdSerialSetupB, 8);
}

void SpiEngine::LineLow(int n) { WriteFpgaRegister(RegControlLine, n); }
void SpiEngine::LineHigh(int n) { WriteFpgaRegister(RegControlLine, n + 0x80); }
void SpiEngine::Send(uint8_t b) { PutCommand2(CmdSerialOut, b); }
void SpiEngine::Receive() { PutCommand1(CmdSerialIn); }
void SpiEngine::Frame(std::initializer_list<uint8_t> bytes) {
  Select();
  for (uint8_t b : bytes) Send(b);
  Deselect();
}

}  // namespace kiv
