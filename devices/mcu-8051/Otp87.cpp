#include "devices/mcu-8051/Otp87.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

T51Row OtpRow(const char *label, int32_t last, std::array<uint8_t, 3> signature, bool bit3) {
  T51Row r = MakeRow(label, last, true);
  // Codes: the signature's two device bytes and the bit-3 flag.
  r.Codes = {signature[0], signature[1], signature[2], uint8_t(bit3 ? 1 : 0)};
  return r;
}

void Otp87Form::PowerUpChip() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, true}, {9, false}});
}

void Otp87Form::EnterProgramMode() {
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  if (ground_ == Ground::BeforeVccOff) Ep3->SelectGndPin(SocketGndPin);
  Ep3->SelectVccPin(0);
  if (ground_ == Ground::AfterVccOff) Ep3->SelectGndPin(SocketGndPin);
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SelectClockPin(19);
  ApplyPins(enterPins_);
  FlushCommands();
}

void Otp87Form::ApplyPins(const PinLevels &levels) {
  for (const auto &[pin, high] : levels) {
    if (high)
      Ep3->PinHigh(uint8_t(pin));
    else
      Ep3->PinLow(uint8_t(pin));
  }
}

void Otp87Form::PulseTrain(int n, uint8_t waitOpcode) {
  for (int i = 0; i < n; ++i) {
    if (waitOpcode) {
      ProgPulse(waitOpcode);
    } else {
      Pins({{30, false}, {30, true}});
    }
  }
}

void Otp87Form::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  PulseTrain(pulsesPerByte_, pulseWait_);
}

bool Otp87Form::CheckSignature2(const std::function<bool()> &probe) {
  SignaturePolicy p;
  p.bytes = 2;
  p.matchFirst = true;
  p.ffBothBytes = false;
  p.lockedQuestion = T("可能已经加了密，继续吗?", "No device placed!\nContinue?");
  p.typeQuestion = T("型号不对，继续吗?", "Type error!\nContinue?");
  return CheckSignature(probe, p);
}

void Otp87Form::AddCommonControls(const Captions &c, const std::function<void()> &id,
                                  const std::function<void()> &read, const std::function<void()> &write,
                                  const std::function<void()> &blank, const std::function<void()> &verify,
                                  const std::function<void()> &secrity) {
  AddOperation("ID", c.id, id);
  AddExitButton(T("退 出", "Exit"));
  AddOperation("Read1", T("读器件", "Read"), read);
  AddOperation("Write", T("写器件", "Program"), write);
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), blank);
  AddOperation("Verify", c.verify, verify);
  AddOperation("Secrity", T("加  密", "Security"), secrity);
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", "地址");
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckBox1", T("检查空", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox2", c.program, true, "GroupBox1");
  AddCheckBox("CheckBox3", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("加密 ", "Security"), false, "GroupBox1");
}

bool Otp87Form::SetupOtp() {
  if (!SetupFrame(Bitstreams8051{})) return false;
  SetTypeText(SelectedDeviceName.empty() ? DeviceTitle : SelectedDeviceName);
  return true;
}

}  // namespace kiv
