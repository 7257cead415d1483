// A small device form for the framework's tests (not shipped), and the chip
// it serves: a one-byte latch in a 20-pin package.
//
// The chip sits bottom-aligned in the socket (pins 11..30): GND on 20, VCC on
// 30, /WE on 11, /OE on 21, outputs D0..D7 on 12..19 while powered with /OE
// low, inputs on 22..29 taken on the rising edge of /WE (bits only clear, as
// in an EPROM cell).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "devices/common/DeviceForm.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"
#include "sim/ChipModel.h"

class ByteLatch : public sim::ChipModel {
 public:
  explicit ByteLatch(uint8_t value = 0xFF) : value_(value) {}
  std::string Name() const override { return "ByteLatch"; }
  sim::PinMask OccupiedPins() const override {
    sim::PinMask m = 0;
    for (int p = 11; p <= 30; ++p) m |= sim::Bit(p);
    return m;
  }
  void Update(const sim::SocketState &s) override {
    powered_ = s.Voltage(30) >= 2500 && s.Voltage(20) == 0;
    const bool we = Level(s, 11);
    oe_ = !Level(s, 21);
    if (powered_ && we && !lastWe_) {
      uint8_t in = 0;
      for (int b = 0; b < 8; ++b) in |= Level(s, 22 + b) ? (1 << b) : 0;
      value_ &= in;
      ++writes_;
    }
    lastWe_ = we;
  }
  sim::PinMask OutputEnable() const override {
    if (!powered_ || !oe_) return 0;
    sim::PinMask m = 0;
    for (int p = 12; p <= 19; ++p) m |= sim::Bit(p);
    return m;
  }
  sim::PinMask OutputLevels() const override {
    sim::PinMask m = 0;
    for (int b = 0; b < 8; ++b) m |= (value_ & (1 << b)) ? sim::Bit(12 + b) : 0;
    return m;
  }
  uint8_t Value() const { return value_; }
  int Writes() const { return writes_; }

 private:
  static bool Level(const sim::SocketState &s, int pin) {
    const int mv = s.Voltage(pin);
    return mv < 0 ? s.pullUps : mv >= 1000;
  }
  uint8_t value_;
  bool powered_ = false;
  bool oe_ = false;
  bool lastWe_ = true;
  int writes_ = 0;
};

// The form: a type box, message line, address box, progress bar, the buffer
// address of the byte (Edit1), the four operations and the auto sequence.
class TByteForm : public kiv::DeviceForm {
 public:
  static constexpr uint64_t kMask = 0x3FFFFC00ull;  // pins 11..30

  TByteForm() : DeviceForm("TByteForm") {
    SetCaption("Byte");
    SetMessageControl("Message");
    SetConnectionErrorText(kiv::T("没有连接!", "No programmer!"));
    AddReadOnlyEdit("Edit7", kiv::T("型号", "Model"));
    AddReadOnlyEdit("Message", kiv::T("提示信息", "Info"));
    AddReadOnlyEdit("Edit6", kiv::T("地址", "Addr"));
    AddProgressBar("RdBar");
    AddHexBox("Edit1", kiv::T("文件开始地址：", "File start"), "000000", "Label1");
    AddOperation("ReadButton", kiv::T("读器件", "Read"), [this] { ReadClick(); });
    AddOperation("Blank", kiv::T("检查空", "Blank"), [this] { BlankClick(); });
    AddOperation("Write", kiv::T("烧 写", "Program"), [this] { WriteClick(); });
    AddOperation("Verify", kiv::T("较 对", "Verify"), [this] { VerifyClick(); });
    AddExitButton(kiv::T("退出", "Exit"));
    AddGroupBox("GroupBox1", kiv::T("组合操作", "Run Item"));
    AddCheckBox("CheckBox2", kiv::T("检查空", "Blank"), true, "GroupBox1");
    AddCheckBox("CheckBox3", kiv::T("烧写", "Program"), true, "GroupBox1");
    AddCheckBox("CheckBox4", kiv::T("校对", "Verify"), true, "GroupBox1");
    kiv::AutoSequence a;
    a.steps = {{"CheckBox2", "Blank"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
    a.mask = [] { return kMask; };
    SetAutoSequence(a, "GroupBox1");
  }

  void SetupDevice() override {
    kiv::Ep3->ResetPins();
    if (!ShowConnectionText()) return;
    kiv::Shell().FileNew();
    kiv::Ep3->SelectGndPin(20);
    kiv::Ep3->SetVcc(5000);
    SetTypeText(kiv::DeviceTitle);
    SetProgressMax(1);
    kiv::Shell().SetEndAddress(0);
    kiv::Shell().UpdateView();
  }

  std::function<void()> duringRead;  // tests: runs inside the read
  std::function<void()> duringVerify;  // tests: runs inside the verify, before its read

 private:
  void PowerOn() {
    kiv::Ep3->SelectGndPin(20);
    kiv::Ep3->PinHigh(11);
    kiv::Ep3->PinHigh(21);
    kiv::Ep3->SelectVccPin(30);
    kiv::FlushCommands();
  }
  int ReadChip() {
    kiv::Ep3->PinLow(21);
    for (int p = 12; p <= 19; ++p) kiv::PutCommand2(kiv::CmdReadPin, static_cast<uint8_t>(p));
    kiv::ReadReply64(kiv::ReplyBuffer);
    int v = 0;
    for (int b = 0; b < 8; ++b) v |= kiv::ReplyBuffer[b] ? (1 << b) : 0;
    kiv::Ep3->PinHigh(21);
    return v;
  }
  bool Start() {
    if (!ContactOk(20, kMask)) return false;
    PowerOn();
    return PowerOk();
  }
  void ReadClick() {
    if (!Start()) return;
    SetMessage(kiv::T("正在读!", "Reading"));
    if (duringRead) duringRead();
    const uint32_t at = HexValue("Edit1");
    kiv::DataBuffer[at] = static_cast<uint8_t>(ReadChip());
    ShowProgress(1);
    kiv::Ep3->SelectVccPin(0);
    kiv::Shell().UpdateView();
    SetMessage("OK!");
  }
  void BlankClick() {
    if (!Start()) return;
    const int v = ReadChip();
    kiv::Ep3->SelectVccPin(0);
    if (v != 0xFF) {
      Fail(kiv::Format("%06x:出错! 器件不空=%02x", 0, v));
      return;
    }
    SetMessage(kiv::T("空器件", "OK!"));
  }
  void WriteClick() {
    if (!Start()) return;
    SetMessage(kiv::T("正在写!", "Programming"));
    const uint8_t b = kiv::DataBuffer[HexValue("Edit1")];
    for (int i = 0; i < 8; ++i) (b & (1 << i)) ? kiv::Ep3->PinHigh(22 + i) : kiv::Ep3->PinLow(22 + i);
    kiv::Ep3->PinLow(11);
    kiv::PutCommand1(kiv::CmdWait1ms);
    kiv::Ep3->PinHigh(11);
    kiv::FlushCommands();
    if (!PowerOk()) return;
    ShowProgress(1);
    kiv::Ep3->SelectVccPin(0);
    SetMessage("OK");
  }
  void VerifyClick() {
    if (!Start()) return;
    const uint32_t at = HexValue("Edit1");
    if (duringVerify) duringVerify();
    const int v = ReadChip();
    if (v != kiv::DataBuffer[at]) {
      CompareFailure(at, kiv::DataBuffer[at], static_cast<unsigned>(v), "%06x:Error! (file=%02x,chip=%02x)");
      return;
    }
    ShowProgress(1);
    kiv::Ep3->SelectVccPin(0);
    SetMessage(kiv::T("数据正确", "OK"));
  }
};
