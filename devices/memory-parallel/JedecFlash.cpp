#include "devices/memory-parallel/JedecFlash.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TP29fxxx *P29fxxx = nullptr;
TAMD29f040x *AMD29f040x = nullptr;

namespace {

constexpr int kCe = 26, kOe = 28, kA9 = 30, kWe = 35, kA6 = 10, kGnd = 20;
constexpr int kBlock = 1024;

const JedecFormTraits kP29f{"TP29fxxx", "AM29F", &P29fxxxTable(), false};
const JedecFormTraits kAmd{"TAMD29f040x", "AMD 29F010/020/040", &Amd29f040Table(), true};

void Wait10ms() { PutCommand1(CmdWait10ms); }
void Wait100ms() { PutCommand1(CmdWait100ms); }

// The pin low for one wait, then high for another.
void PulseLow(int pin, void (*wait)()) {
  Ep3->PinLow(pin);
  wait();
  Ep3->PinHigh(pin);
  wait();
}

}  // namespace

TJedecFlashForm::TJedecFlashForm(const JedecFormTraits &traits)
    : ClassicParallelForm(traits.formClass, layouts::FlashWe35, RangeStyle::ParsedWhenLeft),
      traits_(traits) {
  SetCaption(traits.caption);
  const bool amd = traits.amd;
  AddStandardDisplays(false);
  if (amd) SetVisible("Edit7", false);  // TAMD29f040x has no type box
  AddReadOnlyEdit("Edit4", T("厂家标志码：", "ID:"));
  ClassicCaptions c;
  c.write = T("写器件", "Program");
  c.verify = T("校对", "Verify");
  c.exit = amd ? "" : T("退出", "Exit");
  AddStandardButtons(c, true, true);
  AddOperation("UnProtectChip", T("解保护", "Unprotect"), [this] { UnProtectChipClick(); });
  if (amd) AddOperation("Button2", T("加保护", "Protect"), [this] { Button2Click(); });
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckBox1", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox3", T("写器件", "Program"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AutoSequence a;
  a.caption = T("自动", "Run");
  a.steps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"},
             {"CheckBox4", "Verify"}};
  a.mask = [this] { return Mask(); };
  // TP29fxxx runs once in the English edition and then wants a hex window;
  // TAMD29f040x wants one in the Chinese edition and repeats in both.
  a.repeatForMassProduction = amd || !IsEnglish();
  a.refuseWithoutHexWindow = amd ? !IsEnglish() : IsEnglish();
  SetAutoSequence(a, "GroupBox1");
  if (Ep3 && Ep3->Connected) Ep3->ResetSocket();
}

void TJedecFlashForm::SetupDevice() {
  // A variant outside the table is refused here instead of read past.
  if (!SetupBegin()) return;
  LoadBitstream("kiv4130.bit");
  Ep3->SelectGndPin(kGnd);
  SetVpp(12000);
  int vcc = traits_.amd ? GetParam("vcc=") : 0;
  SetVcc(vcc > 0 ? vcc : 5000);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  if (!traits_.amd) {
    ShowDeviceInfo(DeviceTitle);
  } else {
    Shell().SetEndAddress(uint32_t(Row().LastAddress));
    Shell().UpdateView();
  }
  BringToFront();
  ResetRangeBoxes(false);
  if (traits_.amd) {
    upr_ = GetParam("upr=");
    SetEnabled("UnProtectChip", upr_ != 0);
    SetEnabled("Button2", upr_ != 0);
  }
}

void TJedecFlashForm::PowerReset() {
  if (!traits_.amd) Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Ep3->SetAllPins(false);
  Ep3->SetAllPins(true);
}

// ---- Read, blank check, verify ----------------------------------------------

void TJedecFlashForm::ReadClick() {
  ReadSpec s;
  s.text = T("读...", "Read...");
  s.contactCheck = traits_.amd;
  s.wait10ms = false;
  s.inclusiveBound = true;
  s.stopAtLength = true;  // up to the block that holds the length
  ReadBlocks(s);
}

void TJedecFlashForm::BlankClick() {
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = "OK";
  s.stopAtLength = true;
  BlankBlocks(s);
}

void TJedecFlashForm::VerifyClick() {
  // Only the bytes of the range are compared (the range's last byte is
  // device start + length), never past the chip or past the data buffer.
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = T("正确", "OK");
  s.englishFormat = traits_.amd ? "%06x:Error of (file=%02x,device=%02x)" : "Error!!!";
  VerifyBlocks(s);
}

// ---- Erase and program ---------------------------------------------------------

bool TJedecFlashForm::ConfirmErase() {
  // The chip erases for as long as its datasheet says (a 512 KB part takes
  // several seconds): follow its toggle bit (DQ6) after the fixed wait, up to
  // the datasheet's longest chip erase, then read it back.
  Ep3->SetIoMode(ReadIoMode);
  Ep3->PinLow(kCe);
  Ep3->PinLow(kOe);
  bool done = false;
  for (int second = 0; second <= 120 && !done; ++second) {
    SetAddress(0);
    ReadQueuedBlock(ReplyBuffer);
    uint8_t toggled = (ReplyBuffer[0] ^ ReplyBuffer[1]) & 0x40;
    if (!toggled) {
      done = true;
      break;
    }
    if (ReplyBuffer[1] & 0x20) break;  // DQ5: the chip gave up
    for (int i = 0; i < 10; ++i) Wait100ms();
  }
  if (!done) {
    Fail(T("擦除失败!", "Erase failed!"));
    Ep3->SelectVccPin(0);
    return false;
  }
  for (int32_t a = 0; a <= Row().LastAddress; a += kBlock) {
    SetAddress(uint32_t(a));
    ReadQueuedBlock(ReplyBuffer);
    for (int i = 0; i < kBlock && a + i <= Row().LastAddress; ++i) {
      if (ReplyBuffer[i] == 0xFF) continue;
      Fail(IsEnglish() ? Format("%06x:Erase failed! (%02x)", unsigned(a + i), ReplyBuffer[i])
                       : Format("%06x:出错! 器件不空=%02x", unsigned(a + i), ReplyBuffer[i]));
      Ep3->SelectVccPin(0);
      return false;
    }
  }
  return true;
}

void TJedecFlashForm::EraseClick() {
  if (!ContactOk(kGnd, Mask())) return;
  if (traits_.amd) {
    UnProtectChipClick();
    if (ErrorFlag) return;
  }
  SetMessage(T("擦除...", "Erase..."));
  PowerReset();
  Ep3->SelectVccPin(Row().VccPin);
  if (!traits_.amd) {
    Ep3->SelectVppPin(Row().VppPin);
    if (GetParam("tmp=") == 5) Ep3->SelectVppPin(5);
  }
  if (!PowerOk()) return;
  if (traits_.amd) {
    Ep3->PinHigh(kWe);
    Ep3->SetIoMode(WriteIoMode);
    SetProgressMax(30);
    SetAddress(0);
  } else {
    Ep3->SetIoMode(0x0F);
    SetAddress(0);
    SetProgressMax(30);
  }
  Ep3->SetIoMode(0x0F);
  Ep3->PinHigh(kOe);
  Ep3->PinLow(kCe);
  PutCommand2(CmdUnlock5555, 0xAA);
  PutCommand2(CmdUnlock2AAA, 0x55);
  PutCommand2(CmdUnlock5555, 0x80);
  PutCommand2(CmdUnlock5555, 0xAA);
  PutCommand2(CmdUnlock2AAA, 0x55);
  PutCommand2(CmdUnlock5555, 0x10);
  for (int i = 0; i < 30; ++i) {
    ShowProgress(i);
    PutCommand1(CmdWait100ms);
    FlushCommands();
  }
  SetProgressMax(Row().LastAddress);
  if (!ConfirmErase()) return;
  SetMessage("OK");
  if (!traits_.amd) Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

void TJedecFlashForm::WriteClick() {
  if (!ContactOk(kGnd, Mask())) return;
  SetMessage(T("写...", "Programing..."));
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return;
  uint32_t d = DeviceStart & ~0xFFu, f = BufferStart & ~0xFFu;
  ErrorFlag = 0;
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinLow(kCe);
  Ep3->PinHigh(kOe);
  if (!traits_.amd && GetParam("tmp=") == 5) Ep3->SelectVppPin(5);
  SetProgressMax(Row().LastAddress);
  // The range ends with the byte at device start + length (the chip's last
  // byte at most); nothing past it is programmed, nothing past the buffer is
  // read, and every block is read back and compared.
  const uint64_t end = RangeSpan().end;
  for (uint32_t n = 0; n < DataLength; n += kBlock) {
    if (d > uint32_t(Row().LastAddress) || f >= DataBufferSize()) break;
    SetAddress(d);
    ShowProgress(int(f));
    int count = 0;
    for (int j = 0; j < kBlock; ++j) {
      if (uint64_t(d) + j >= end || uint64_t(f) + j >= DataBufferSize()) break;
      PutCommand2(CmdUnlock5555, 0xAA);
      PutCommand2(CmdUnlock2AAA, 0x55);
      PutCommand2(CmdUnlock5555, 0xA0);
      SetAddress(d + j);
      Ep3->WritePort(2, DataBuffer[f + j]);
      PutCommand1(CmdWriteStrobe);
      PutCommand1(CmdNop);
      PutCommand1(CmdNop);
      PutCommand1(CmdNop);
      ++count;
    }
    FlushCommands();
    if (count > 0) {
      PutCommand1(CmdWait1ms);
      Ep3->SetIoMode(ReadIoMode);
      Ep3->PinLow(kOe);
      SetAddress(d);
      ReadQueuedBlock(ReplyBuffer);
      for (int i = 0; i < count; ++i) {
        if (ReplyBuffer[i] != DataBuffer[f + i]) {
          CompareFailure(f + i, DataBuffer[f + i], ReplyBuffer[i]);
          return;
        }
      }
      Ep3->PinHigh(kOe);
      Ep3->SetIoMode(WriteIoMode);
    }
    d += kBlock;
    f += kBlock;
    if (uint64_t(DeviceStart) + DataLength <= d) break;
  }
  ShowProgress(int(f) - 1);
  SetMessage("OK!");
  if (!traits_.amd) {
    Ep3->SelectVppPin(0);
    Ep3->SelectVccPin(0);
    Ep3->SelectVppPin(0);
    Ep3->SelectVccPin(0);
  } else {
    Ep3->SelectVccPin(0);
    Ep3->SelectVccPin(0);
  }
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
}

// ---- Identification and protection ---------------------------------------------

void TJedecFlashForm::MFGClick() {
  if (!ContactOk(kGnd, Mask())) return;
  if (!traits_.amd) {
    SetText("Edit4", RunSignatureProbe());  // TTypeDlg::MFRClick
    return;
  }
  if (!SequenceAID()) return;
  SetMessage(Format("MFG:%02x, Device:%02x, Protect:%02x", ReplyBuffer[0], ReplyBuffer[1],
                    ReplyBuffer[2]));
}

void TJedecFlashForm::UnProtectChipClick() {
  if (!traits_.amd) {
    if (!ContactOk(kGnd, Mask())) return;
    SetMessage("Unprotect Chip...");
    if (!SequencePU(GetParam("upr="))) return;
    Ep3->SelectVppPin(0);
    Ep3->SelectVccPin(0);
    Ep3->SelectVppPin(0);
    SetMessage(T("终止", "End"));
    return;
  }
  if (!SequenceAU(upr_)) return;
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  SetMessage("OK");
}

void TJedecFlashForm::Button2Click() {
  if (!SequenceAP(upr_)) return;
  Wait10ms();
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

bool TJedecFlashForm::SequencePU(int upr) {
  if (upr == 0) {
    SetAddress(0);
    Ep3->WritePort(2, 0x00);
    Wait10ms();
    Ep3->PinLow(kCe);
    Ep3->SelectVccPin(Row().VccPin);
    if (!PowerOk()) return false;
    Ep3->PinHigh(kA9);
    Ep3->SelectVppPin(kA9);
    Ep3->PinLow(kOe);
    PulseLow(kCe, Wait10ms);
  } else if (upr == 1) {
    SetAddress(0x11240);  // A6, A9, A12 and A16 high
    Wait100ms();
    Ep3->SelectVccPin(Row().VccPin);
    if (!PowerOk()) return false;
    Ep3->PinHigh(kOe);
    Ep3->PinHigh(kCe);
    Ep3->SelectVppPin(kOe);
    Ep3->SelectVppPin(kWe);
    Ep3->PinLow(kCe);
    FlushCommands();
    Wait100ms();
    Ep3->PinHigh(kCe);
  }
  return true;
}

void TJedecFlashForm::HighVoltageOnA9(uint8_t data) {
  SetAddress(0);
  Ep3->WritePort(2, data);
  Ep3->PinLow(kCe);
  Ep3->SelectVccPin(Row().VccPin);
  Ep3->PinHigh(kA9);
  Ep3->SelectVppPin(kA9);
}

bool TJedecFlashForm::SequenceAU(int upr) {
  if (upr == 1) {
    SetAddress(0x20);  // A5 high
    Ep3->SelectVccPin(Row().VccPin);
    if (!PowerOk()) return false;
    Ep3->PinLow(kOe);
    Ep3->PinHigh(kCe);
    Ep3->SelectVppPin(kWe);
    Ep3->SelectVppPin(kOe);
    for (int i = 0; i < 2; ++i) {
      PulseLow(kCe, Wait100ms);
    }
  } else if (upr == 2) {
    HighVoltageOnA9(0x00);
    Ep3->PinLow(kOe);
    PulseLow(kCe, Wait10ms);
  } else if (upr == 3) {
    HighVoltageOnA9(0xFF);
    Ep3->SelectVppPin(kOe);
    Ep3->PinLow(kCe);
    Ep3->SelectVppPin(kCe);
    PulseLow(kWe, Wait10ms);
  }
  return true;
}

bool TJedecFlashForm::SequenceAP(int upr) {
  if (upr == 1) {
    SetAddress(0);
    Ep3->SelectVccPin(Row().VccPin);
    if (!PowerOk()) return false;
    Ep3->PinHigh(kWe);
    Ep3->PinLow(kCe);
    Ep3->SelectVppPin(kA9);
    Ep3->SelectVppPin(kOe);
    Ep3->PinLow(kWe);
    Ep3->PinHigh(kWe);
  }
  return true;
}

bool TJedecFlashForm::SequenceAID() {
  SetAddress(0);
  Ep3->SelectVccPin(Row().VccPin);
  Ep3->SelectVppPin(kA9);  // 12 V on A9: the chip answers with its codes
  if (!PowerOk()) return false;
  Ep3->SetIoMode(ReadIoMode);
  Ep3->PinHigh(kWe);
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  FlushCommands();
  PutCommand1(CmdReadBlock);
  FlushAndRead(ReplyBuffer, kBlock);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  return true;
}

bool TJedecFlashForm::SequenceMU() {
  Ep3->SelectVccPin(0);
  Ep3->SetAllPins(false);
  Wait100ms();
  SetMessage("Unprotect Chip...");
  SetAddress(0);
  Ep3->SetVpp(12000);
  Wait10ms();
  Ep3->PinLow(kCe);
  Ep3->SelectVccPin(Row().VccPin);
  Ep3->PinHigh(kOe);
  Ep3->PinHigh(kA9);
  Ep3->PinHigh(kA6);
  Ep3->SelectVppPin(kOe);
  Ep3->SelectVppPin(kA9);
  if (!PowerOk()) return false;
  PulseLow(kWe, Wait10ms);
  Ep3->SelectVppPin(0);
  Ep3->SetVpp(0);
  SetMessage("OK");
  return true;
}

void TJedecFlashForm::SequenceVP() {
  SetMessage("Protect Boot...");
  Ep3->SetVpp(12000);
  Wait100ms();
  Ep3->WritePort(2, 0xFF);
  Ep3->SelectVccPin(Row().VccPin);
  SetAddress(0x200);  // A9 high
  Ep3->PinLow(kCe);
  Ep3->PinLow(kWe);
  Ep3->SelectVppPin(kA9);
  Ep3->SelectVppPin(kOe);
  Ep3->PinHigh(kOe);
  Ep3->PinHigh(kWe);
  Ep3->PinHigh(kCe);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Ep3->SetVpp(0);
  SetMessage("End");
}

bool TJedecFlashForm::SequenceVU() {
  SetMessage("UnProtect Boot...");
  Ep3->SetVpp(12000);
  Wait100ms();
  Ep3->WritePort(2, 0x01);
  Ep3->SelectVccPin(Row().VccPin);
  SetAddress(0x200);
  Ep3->PinHigh(kCe);
  Ep3->SelectVppPin(kOe);
  Ep3->SelectVppPin(kA9);
  if (!PowerOk()) return false;
  Ep3->SelectVppPin(kCe);
  Ep3->PinHigh(kOe);
  Ep3->PinLow(kWe);
  Ep3->PinHigh(kWe);
  Ep3->PinHigh(kCe);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Ep3->SetVpp(0);
  SetMessage("End");
  return true;
}

// ---- The two forms -----------------------------------------------------------

TP29fxxx::TP29fxxx() : TJedecFlashForm(kP29f) {}
TAMD29f040x::TAMD29f040x() : TJedecFlashForm(kAmd) {}


}  // namespace kiv
