// TP2051x: the AT89C1051/2051/4051 programmed through their address counter.
#include "devices/mcu-8051/P2051.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TP2051x *P2051x = nullptr;

namespace {
BlockTexts8051 P2051Texts() {
  BlockTexts8051 t;
  t.ok = "OK";
  t.blankOk = "OK!";
  t.notBlank = T("器件不空!", "Blank error!");
  t.verifyEnglishFormat = "Error!!!";
  return t;
}
}  // namespace

std::vector<T51Row> TP2051x::DeviceTable() {
  T51Row exit;
  exit.Label = "Exit";
  auto row = [](const char *label, int32_t last) {
    T51Row r = MakeRow(label, last);
    r.Codes = {12, 0, 0, 0};
    return r;
  };
  return {exit, row("1: 89C1051 (1k)", 0x03FF), row("2: 89C2051 (2k)", 0x07FF), row("3: 89C4051 (4k)", 0x0FFF)};
}

TP2051x::TP2051x() : Mcu8051Form("TP2051x") {
  SetCaption("P205x");
  if (IsEnglish()) SetConnectionErrorText("Comunication failured!");  // this window's own English text
  table_ = DeviceTable();
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写器件", "Program"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("较 对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("ID", T("厂家代码", "MFG"), [this] { IDClick(); });
  AddOperation("Secrity", T("加 密", "Security"), [this] { SecrityClick(); });
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", T("地址", "Addr"));
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckBox1", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("查空", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox3", T("写器件", "Program"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("比较", "Vrtify"), true, "GroupBox1");
  AddCheckBox("CheckBox5", T("加密", "Security"), true, "GroupBox1");
  AutoSequence a = MakeAuto8051(FrameAutoSteps(), true);
  a.caption = T("自 动", "Run");  // this window's caption, one space (the 40-pin forms' has two)
  // The 20-pin socket's own reference pin and mask, not the 40-pin forms'.
  a.refPin = [] { return int(pins2051::kGnd); };
  a.mask = [] { return uint64_t{kContactMask}; };
  SetAutoSequence(a, "GroupBox1");
  AddRadioGroup("RadioGroup1", T("加密方式", "Sec Mode"),
                IsEnglish() ? std::vector<std::string>{"1:No Write", "2:Security"}
                            : std::vector<std::string>{"1:禁止再写", "2:加密"},
                1);
  if (!IsEnglish()) AddRadioGroup("RadioGroup2", "写延迟", {"快", "正常", "慢"}, 1);
}

void TP2051x::SetupDevice() {
  table_ = DeviceTable();  // FillDeviceTable
  // The socket's GND pin alone (the English edition selects it instead):
  // the 40-pin forms' supply pins and masks stay as their set-up left them.
  if (!SetupFrame(Bitstreams8051{}, false, IsEnglish() ? SocketGlobals::Untouched : SocketGlobals::GndOnly)) return;
  if (IsEnglish()) Ep3->SelectGndPin(pins2051::kGnd);
  SetVcc(5000);
  // RST/VPP: the datasheet's 11.5 to 12.5 V in both editions (13 V was
  // above the programming voltage the part is rated for).
  SetVpp(12000);
}

void TP2051x::RunAutoSequence() {
  if (LineRefused()) return;
  ErrorFlag = 0;
  if (!CheckContacts()) return;
  Mcu8051Form::RunAutoSequence();
}

bool TP2051x::CheckContacts() { return ContactOk(pins2051::kGnd, kContactMask); }

bool TP2051x::PowerUp() {
  if (!CheckContacts()) return false;
  if (!IsEnglish()) Ep3->SelectGndPin(pins2051::kGnd);
  Ep3->SetIoMode(0x0F);
  Ep3->SelectClockPin(0);
  Ep3->SetIoMode(9);
  Ep3->SetPinAttr(14, true);
  Ep3->SetPinAttr(15, false);
  Pins({{pins2051::kRstVpp, L}, {pins2051::kXtal1, L}, {pins2051::kProg, H}});
  FlushCommands();
  Ep3->SelectVccPin(pins2051::kVcc);
  PutCommand1(CmdWait10ms);
  Pins({{pins2051::kRstVpp, H}, {pins2051::kProg, H}});
  FlushCommands();
  return true;
}

void TP2051x::ReadMode() { Pins({{17, L}, {18, L}, {19, H}, {21, H}}); }

void TP2051x::Clock() { Pins({{pins2051::kXtal1, H}, {pins2051::kXtal1, L}}); }

bool TP2051x::ScanChip(BlockCheck check, bool pinsFirst) {
  if (!PowerUp()) return false;
  if (!PowerOk()) return false;
  if (pinsFirst) {
    ReadMode();
    Ep3->SetIoMode(9);
  } else {
    Ep3->SetIoMode(9);
    ReadMode();
  }
  if (check != BlockCheck::Read) FlushCommands();
  if (check == BlockCheck::Blank) ErrorFlag = 0;
  // The chip is read whole; a read stores nothing past the buffer's end
  // address and verify compares up to it.  A byte that is not blank moves
  // the address box to it, in both editions (the frame's rule: the Chinese
  // sequence left the box at the start of the block being read).
  const int64_t last = Row().LastAddress;
  const BlockRead read = CounterBlocks64(0, last, [this] {
    PutCommand1(CmdDataIn2);
    Clock();
  });
  if (!ReadBlocks(check, read, P2051Texts())) return false;
  EndBlocks(check, int(last), P2051Texts());
  if (check == BlockCheck::Verify) SetMessage(T("正确!", "OK!"));
  return true;
}

void TP2051x::ReadRom() {
  if (!CheckContacts()) return;
  SetMessage(Frame8051Texts::Reading());
  ScanChip(BlockCheck::Read, false);
}

void TP2051x::BlankClick() {
  if (!CheckContacts()) return;
  SetMessage(Frame8051Texts::Blanking());
  ScanChip(BlockCheck::Blank, true);
}

void TP2051x::VerifyClick() {
  if (!CheckContacts()) return;
  SetMessage(T("校对...", "Verify..."));
  ScanChip(BlockCheck::Verify, false);
}

void TP2051x::WriteClick() {
  if (!CheckContacts()) return;
  if (!IsEnglish() && !HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  // The line's signature is compared before anything is written, as the
  // 40-pin forms and the 97C2051 form do: with none, a line of another
  // size wrote a 4 KB image over a 2 KB chip's wrapping counter (the upper
  // half's bytes programmed over the lower) and said "OK".
  SignaturePolicy policy;
  if (!CheckSignature([this] { return Probe(); }, policy)) return;
  SetMessage(T("正在写...", "Programing..."));
  if (!PowerUp()) return;
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(13, true);
  Pins({{pins2051::kProg, H}, {17, L}, {18, H}, {19, H}, {21, H}});
  FlushCommands();
  Ep3->SelectVppPin(pins2051::kRstVpp);
  if (!PowerOk()) return;
  ErrorFlag = 0;
  const int item = IsEnglish() ? 0 : ItemIndex("RadioGroup2");
  const int waits = 2 * (std::max(item, 0) + 1);
  const int64_t last = std::min<int64_t>(Row().LastAddress, EndAddress());
  for (int64_t a = 0; a <= last; ++a) {
    PutCommand2(CmdDataOut2, DataBuffer[a]);
    KeepTogether(5);
    Ep3->PinLow(pins2051::kProg);
    PutCommand1(CmdWaitShort);
    Ep3->PinHigh(pins2051::kProg);
    for (int k = 0; k < waits; ++k) PutCommand1(CmdWait1ms);
    Clock();
    if ((a & 0xFF) == 0xFF) {
      ShowRowProgress(int(a));
      FlushCommands();
    }
  }
  // VPP leaves RST/VPP before the pin is pulled low: the driver would
  // pull against the 12 V switch.
  Ep3->SelectVppPin(0);
  Ep3->PinLow(pins2051::kRstVpp);
  FlushCommands();
  SuppliesOff();
  ShowRowProgress(int(std::max<int64_t>(last, 0)));
  SetMessage("OK");
}

void TP2051x::EraseClick() {
  if (!CheckContacts()) return;
  SetMessage(T("擦除...", "Erase..."));
  if (!PowerUp()) return;
  Pins({{pins2051::kProg, H}, {17, H}, {18, L}, {19, L}, {21, L}});
  FlushCommands();
  Ep3->SelectVppPin(pins2051::kRstVpp);
  if (!PowerOk()) return;
  KeepTogether(7);
  Ep3->PinLow(pins2051::kProg);
  for (int k = 0; k < 3; ++k) PutCommand1(CmdWait10ms);
  Ep3->PinHigh(pins2051::kProg);
  FlushCommands();
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
  ErrorFlag = 0;
}

bool TP2051x::WriteLockBit(int bit) {
  if (IsEnglish()) Ep3->SetIoMode(0x0F);
  if (!PowerUp()) return false;
  Pins({{pins2051::kProg, H}, {17, H}, {18, H}});
  if (bit == 1)
    Pins({{19, H}, {21, H}});
  else
    Pins({{19, L}, {21, L}});
  Ep3->SelectVppPin(pins2051::kRstVpp);
  // The supply is checked with 12 V on RST, as the erase and the write do,
  // so that an over-current at the programming voltage stops the pulse.
  if (!PowerOk()) return false;
  KeepTogether(5);
  Ep3->PinLow(pins2051::kProg);
  PutCommand1(CmdWaitShort);
  Ep3->PinHigh(pins2051::kProg);
  PutCommand1(CmdWait100ms);
  FlushCommands();
  SuppliesOff();
  return true;
}

void TP2051x::SecrityClick() {
  if (!CheckContacts()) return;
  if (!IsEnglish()) SetMessage("加密...");
  // A lock bit whose power-up or supply check failed ends the lock: going
  // on to the next bit ended "OK" for a lock not written.
  if (!WriteLockBit(1)) return;
  if (ItemIndex("RadioGroup1") == 1 && !WriteLockBit(2)) return;
  SetMessage("OK");
}

bool TP2051x::Probe() {
  if (!PowerUp()) return false;
  Ep3->SetIoMode(9);
  Pins({{17, L}, {18, L}, {19, L}, {21, L}});
  PutCommand1(CmdDataIn2);
  Clock();
  PutCommand1(CmdDataIn2);
  ReadReply64(ReplyBuffer);
  ReadId[0] = ReplyBuffer[0];
  ReadId[1] = ReplyBuffer[1];
  ReadId[2] = 0xFF;
  SuppliesOff();
  FlushCommands();
  SetMessage(Format("%02x,%02x", ReadId[0], ReadId[1]));
  return true;
}

}  // namespace kiv
