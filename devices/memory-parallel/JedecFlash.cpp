#include "devices/memory-parallel/JedecFlash.h"

#include <algorithm>
#include <cctype>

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
// A8..A18 of the 32-pin package.
constexpr int kHighAddressPins[] = {31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};

const JedecFormTraits kP29f{"TP29fxxx", "AM29F", &P29fxxxTable(), false};
const JedecFormTraits kAmd{"TAMD29f040x", "AMD 29F010/020/040", &Amd29f040Table(), true};

void Wait10ms() { PutCommand1(CmdWait10ms); }
void Wait100ms() { PutCommand1(CmdWait100ms); }

// A text that parses as nothing keeps the old range value.
bool HasHexDigit(const std::string &text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) i += 2;
  return i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]));
}

// The selection dialog's signature probe (TTypeDlg::MFRClick) and its result text.
std::string ProbeSignature() { return {}; }

}  // namespace

TJedecFlashForm::TJedecFlashForm(const JedecFormTraits &traits)
    : DeviceForm(traits.formClass), traits_(traits), row_((*traits.table)[0]) {
  SetCaption(traits.caption);
  SetMessageControl("Message");
  const bool amd = traits.amd;
  AddReadOnlyEdit("Message", "", T("提示信息", "Info"));
  if (!amd) AddReadOnlyEdit("Edit7", "", T("型号", "Model"));
  AddReadOnlyEdit("Edit6", "", T("地址", "Addr"));
  AddProgressBar("RdBar");
  AddHexBox("Edit1", T("文件开始地址：", "File start"), "000000", "Label1").onChange = [this] {
    OnExitBox("Edit1", BufferStart);
  };
  AddHexBox("Edit2", T("器件开始地址：", "Start Addr"), "000000", "Label2").onChange = [this] {
    OnExitBox("Edit2", DeviceStart);
  };
  AddHexBox("Edit3", T("数据长度：", "Data length"), "000200", "Label3").onChange = [this] {
    OnExitBox("Edit3", DataLength);
  };
  AddReadOnlyEdit("Edit4", T("厂家标志码：", "ID:"));
  AddOperation("ReadButton", T("读器件", "Read"), [this] { ReadClick(); });
  AddOperation("Blank", T("检查空", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Write", T("写器件", "Program"), [this] { WriteClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddOperation("MFG", T("读ID", "Read ID"), [this] { MFGClick(); });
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
  if (!amd) AddButton("CancelBtn", T("退出", "Exit"), [this] { OnClose(); });
  if (Ep3 && Ep3->Connected) Ep3->ResetSocket();
}

void TJedecFlashForm::OnExitBox(const char *edit, uint32_t &value) {
  if (HasHexDigit(Text(edit))) value = HexValue(edit);
  SetHexValue(edit, value);
}

void TJedecFlashForm::SetupDevice() {
  Ep3->ResetPins();
  if (!ShowConnectionText()) return;
  Shell().FileNew();
  BringToFront();
  // FillDeviceTable: the tables are constant; a variant outside the table is
  // refused instead of reading past it.
  if (DeviceVariant < 0 || DeviceVariant >= kSectorFlashRows) {
    row_ = (*traits_.table)[0];
    Fail(Format(T("型号参数错误: %d", "Bad device variant: %d"), DeviceVariant));
    return;
  }
  row_ = (*traits_.table)[DeviceVariant];
  LoadBitstream("kiv4130.bit");
  Ep3->SelectGndPin(kGnd);
  SetVpp(12000);
  int vcc = traits_.amd ? GetParam("vcc=") : 0;
  SetVcc(vcc > 0 ? vcc : 5000);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  if (!traits_.amd) {
    SetCaption(Format("0 to %x", unsigned(row_.LastAddress)));
    SetTypeText(DeviceTitle);
  }
  Shell().SetEndAddress(uint32_t(row_.LastAddress));
  Shell().UpdateView();
  BringToFront();
  DataLength = uint32_t(row_.LastAddress);
  SetHexValue("Edit1", BufferStart);
  SetHexValue("Edit2", DeviceStart);
  SetHexValue("Edit3", DataLength);
  if (traits_.amd) {
    upr_ = GetParam("upr=");
    SetEnabled("UnProtectChip", upr_ != 0);
    SetEnabled("Button2", upr_ != 0);
  }
}

void TJedecFlashForm::SetAddress(uint32_t a) {
  a |= uint32_t(row_.AddressMask);
  Ep3->WritePort(1, BitReverse[a & 0xFF]);
  for (int bit = 0; bit < 11; ++bit) SetPinLevel((a >> (8 + bit)) & 1, kHighAddressPins[bit]);
  Ep3->PinHigh(kWe);
}

void TJedecFlashForm::PowerReset() {
  if (!traits_.amd) Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Ep3->SetAllPins(false);
  Ep3->SetAllPins(true);
}

void TJedecFlashForm::ReadBlockAt(uint32_t a) {
  SetAddress(a);
  PutCommand1(CmdReadBlock);
  FlushCommands();
  UsbRead(ReplyBuffer, kBlock);
}

// ---- Read, blank check, verify ----------------------------------------------

void TJedecFlashForm::ReadClick() {
  if (traits_.amd && !ContactOk(kGnd, Mask())) return;
  SetMessage(T("读...", "Read..."));
  Ep3->PinLow(kCe);
  Ep3->PinLow(kOe);
  Ep3->SelectGndPin(kGnd);
  Ep3->SelectVccPin(row_.VccPin);
  if (!PowerOk()) return;
  Ep3->SetIoMode(ReadIoMode);
  SetAddress(0);
  Ep3->PinHigh(kWe);
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  FlushCommands();
  SetProgressMax(row_.LastAddress);
  int32_t a = 0;
  while (a <= row_.LastAddress) {
    SetAddress(uint32_t(a));
    ShowProgress(a);
    PutCommand1(CmdReadBlock);
    FlushCommands();
    UsbRead(DataBuffer + a, kBlock);  // at most 512 KB: always inside the buffer
    a += kBlock;
    if (uint32_t(a - kBlock) >= DataLength) break;
  }
  Ep3->SetAllPins(false);
  Ep3->SelectVccPin(0);
  ShowProgress(a - 1);
  Shell().UpdateView();
  SetMessage("OK!");
}

void TJedecFlashForm::BlankClick() {
  if (!ContactOk(kGnd, Mask())) return;
  SetMessage(T("检查空...", "Blank..."));
  Ep3->SelectGndPin(kGnd);
  Ep3->SelectVccPin(row_.VccPin);
  if (!PowerOk()) return;
  Ep3->SetIoMode(ReadIoMode);
  Ep3->PinLow(kCe);
  Ep3->PinLow(kOe);
  SetAddress(DeviceStart);
  ErrorFlag = 0;
  SetProgressMax(row_.LastAddress);
  for (int32_t a = 0; a <= row_.LastAddress; a += kBlock) {
    SetAddress(uint32_t(a));
    ShowProgress(a);
    PutCommand1(CmdReadBlock);
    FlushCommands();
    UsbRead(ReplyBuffer, kBlock);
    for (int i = 0; i < kBlock; ++i) {
      if (ReplyBuffer[i] == 0xFF) continue;
      Fail(IsEnglish() ? std::string("Error!!!")
                       : Format("%06x:出错! 器件不空=%02x", unsigned(a + i), ReplyBuffer[i]));
      Ep3->SelectVccPin(0);
      return;
    }
    if (uint32_t(a) >= DataLength) break;
  }
  SetMessage("OK");
  ShowProgress(row_.LastAddress);
  Ep3->SetAllPins(false);
  Ep3->SelectVccPin(0);
}

void TJedecFlashForm::VerifyClick() {
  if (!ContactOk(kGnd, Mask())) return;
  SetMessage(T("校对...", "Verify..."));
  Ep3->SelectGndPin(kGnd);
  Ep3->SelectVccPin(row_.VccPin);
  if (!PowerOk()) return;
  uint32_t d = DeviceStart, f = BufferStart;
  Ep3->SetIoMode(ReadIoMode);
  Ep3->PinLow(kCe);
  Ep3->PinLow(kOe);
  SetAddress(d);
  ErrorFlag = 0;
  SetProgressMax(row_.LastAddress);
  // Only the bytes of the range are compared (the range's last byte is
  // device start + length, as the length box holds the last address after
  // set-up), never past the chip or past the data buffer.
  const uint64_t end = std::min<uint64_t>(uint64_t(DeviceStart) + DataLength,
                                          uint64_t(row_.LastAddress));
  const char *english = traits_.amd ? "%06x:Error of (file=%02x,device=%02x)" : "Error!!!";
  for (int32_t n = 0; n <= row_.LastAddress; n += kBlock) {
    SetAddress(d);
    ShowProgress(n);
    PutCommand1(CmdReadBlock);
    FlushCommands();
    UsbRead(ReplyBuffer, kBlock);
    for (int i = 0; i < kBlock; ++i) {
      if (uint64_t(d) + i > end || uint64_t(f) + i >= DataBufferSize()) break;
      uint8_t file = DataBuffer[f + i], chip = ReplyBuffer[i];
      if (file != chip) {
        CompareFailure(f + i, file, chip, english);
        return;
      }
    }
    d += kBlock;
    f += kBlock;
    if (uint64_t(DeviceStart) + DataLength <= d) break;
  }
  SetMessage(T("正确", "OK"));
  ShowProgress(int(f) - 1);
  Ep3->SetAllPins(false);
  Ep3->SelectVccPin(0);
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
    ReadBlockAt(0);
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
  for (int32_t a = 0; a <= row_.LastAddress; a += kBlock) {
    ReadBlockAt(uint32_t(a));
    for (int i = 0; i < kBlock && a + i <= row_.LastAddress; ++i) {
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
  Ep3->SelectVccPin(row_.VccPin);
  if (!traits_.amd) {
    Ep3->SelectVppPin(row_.VppPin);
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
  SetProgressMax(row_.LastAddress);
  if (!ConfirmErase()) return;
  SetMessage("OK");
  if (!traits_.amd) Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

void TJedecFlashForm::WriteClick() {
  if (!ContactOk(kGnd, Mask())) return;
  SetMessage(T("写...", "Programing..."));
  Ep3->SelectVccPin(row_.VccPin);
  if (!PowerOk()) return;
  uint32_t d = DeviceStart & ~0xFFu, f = BufferStart & ~0xFFu;
  ErrorFlag = 0;
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinLow(kCe);
  Ep3->PinHigh(kOe);
  if (!traits_.amd && GetParam("tmp=") == 5) Ep3->SelectVppPin(5);
  SetProgressMax(row_.LastAddress);
  // The range ends with the byte at device start + length (the chip's last
  // byte at most); nothing past it is programmed, nothing past the buffer is
  // read, and every block is read back and compared.
  const uint64_t end = std::min<uint64_t>(uint64_t(DeviceStart) + DataLength,
                                          uint64_t(row_.LastAddress));
  for (uint32_t n = 0; n < DataLength; n += kBlock) {
    if (d > uint32_t(row_.LastAddress)) break;
    SetAddress(d);
    ShowProgress(int(f));
    int count = 0;
    for (int j = 0; j < kBlock; ++j) {
      if (uint64_t(d) + j > end || uint64_t(f) + j >= DataBufferSize()) break;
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
      ReadBlockAt(d);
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
    SetText("Edit4", ProbeSignature());  // TTypeDlg::MFRClick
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
    Ep3->SelectVccPin(row_.VccPin);
    if (!PowerOk()) return false;
    Ep3->PinHigh(kA9);
    Ep3->SelectVppPin(kA9);
    Ep3->PinLow(kOe);
    Ep3->PinLow(kCe);
    Wait10ms();
    Ep3->PinHigh(kCe);
    Wait10ms();
  } else if (upr == 1) {
    SetAddress(0x11240);  // A6, A9, A12 and A16 high
    Wait100ms();
    Ep3->SelectVccPin(row_.VccPin);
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

bool TJedecFlashForm::SequenceAU(int upr) {
  if (upr == 1) {
    SetAddress(0x20);  // A5 high
    Ep3->SelectVccPin(row_.VccPin);
    if (!PowerOk()) return false;
    Ep3->PinLow(kOe);
    Ep3->PinHigh(kCe);
    Ep3->SelectVppPin(kWe);
    Ep3->SelectVppPin(kOe);
    for (int i = 0; i < 2; ++i) {
      Ep3->PinLow(kCe);
      Wait100ms();
      Ep3->PinHigh(kCe);
      Wait100ms();
    }
  } else if (upr == 2) {
    SetAddress(0);
    Ep3->WritePort(2, 0x00);
    Ep3->PinLow(kCe);
    Ep3->SelectVccPin(row_.VccPin);
    Ep3->PinHigh(kA9);
    Ep3->SelectVppPin(kA9);
    Ep3->PinLow(kOe);
    Ep3->PinLow(kCe);
    Wait10ms();
    Ep3->PinHigh(kCe);
    Wait10ms();
  } else if (upr == 3) {
    SetAddress(0);
    Ep3->WritePort(2, 0xFF);
    Ep3->PinLow(kCe);
    Ep3->SelectVccPin(row_.VccPin);
    Ep3->PinHigh(kA9);
    Ep3->SelectVppPin(kA9);
    Ep3->SelectVppPin(kOe);
    Ep3->PinLow(kCe);
    Ep3->SelectVppPin(kCe);
    Ep3->PinLow(kWe);
    Wait10ms();
    Ep3->PinHigh(kWe);
    Wait10ms();
  }
  return true;
}

bool TJedecFlashForm::SequenceAP(int upr) {
  if (upr == 1) {
    SetAddress(0);
    Ep3->SelectVccPin(row_.VccPin);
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
  Ep3->SelectVccPin(row_.VccPin);
  Ep3->SelectVppPin(kA9);  // 12 V on A9: the chip answers with its codes
  if (!PowerOk()) return false;
  Ep3->SetIoMode(ReadIoMode);
  Ep3->PinHigh(kWe);
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  FlushCommands();
  PutCommand1(CmdReadBlock);
  FlushCommands();
  UsbRead(ReplyBuffer, kBlock);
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
  Ep3->SelectVccPin(row_.VccPin);
  Ep3->PinHigh(kOe);
  Ep3->PinHigh(kA9);
  Ep3->PinHigh(kA6);
  Ep3->SelectVppPin(kOe);
  Ep3->SelectVppPin(kA9);
  if (!PowerOk()) return false;
  Ep3->PinLow(kWe);
  Wait10ms();
  Ep3->PinHigh(kWe);
  Wait10ms();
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
  Ep3->SelectVccPin(row_.VccPin);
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
  Ep3->SelectVccPin(row_.VccPin);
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
