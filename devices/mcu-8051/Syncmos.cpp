// The Syncmos and Megawin 8051 forms: the skeleton and the forms' sequences.
#include "devices/mcu-8051/Syncmos.h"

#include <algorithm>
#include <utility>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TSm2952 *Sm2952 = nullptr;
TMsu2964x *Msu2964x = nullptr;
TMsu2958x *Msu2958x = nullptr;
TSm8951x *Sm8951x = nullptr;
TSm89516x *Sm89516x = nullptr;
TSm59064x *Sm59064x = nullptr;
TSm59264x *Sm59264x = nullptr;

namespace {

T51Row Row51(const char *label, int32_t last, std::array<uint8_t, 4> codes = {12, 19, 1, 1}) {
  T51Row r = MakeRow(label, last);
  r.Codes = codes;
  return r;
}

T51Row ExitRow() {
  T51Row r;
  r.Label = "Exit";
  return r;
}

std::string EraseText() { return T("擦除...", "Erase..."); }
std::string EraseDoneText() { return T("擦除结束", "OK"); }
std::string LockText() { return T("加密...", "Security..."); }
std::string LockDoneText() { return T("加密结束", "OK"); }
}  // namespace

// ---- The skeleton ----------------------------------------------------------

SyncmosForm::SyncmosForm(const char *formClass, std::vector<T51Row> table, Setup setup)
    : Mcu8051Form(formClass), table_(std::move(table)), setup_(std::move(setup)) {
  SetCaption(setup_.caption);
  SetConnectionErrorText(T("连接错误!", "No find KIV programmer!"));
  SetAddressPins({21, 22, 23, 24, 25, 26, 27, 28});
}

void SyncmosForm::ModePins(const std::vector<uint8_t> &pins, int m) {
  for (size_t k = 0; k < pins.size(); ++k) {
    if ((m >> k) & 1)
      Ep3->PinHigh(pins[k]);
    else
      Ep3->PinLow(pins[k]);
  }
}

std::string SyncmosForm::LabelTail() const {
  const std::string &label = Row().Label;
  return label.size() > 2 ? label.substr(2) : std::string();
}

void SyncmosForm::SetupDevice() {
  if (!SetupFrame(Bitstreams8051{})) return;
  switch (setup_.typeBox) {
    case TypeBox::RowLabel: SetTypeText(LabelTail()); break;
    case TypeBox::Title: SetTypeText(IsEnglish() ? LabelTail() : DeviceTitle); break;
    case TypeBox::DeviceName: SetTypeText(SelectedDeviceName); break;
  }
  Ep3->SelectGndPin(SocketGndPin);
  SetVcc(setup_.vcc);
  SetVpp(setup_.vpp);
}

bool SyncmosForm::ContactsOk() { return ContactOk(SocketGndPin, SocketContactMask()); }

bool SyncmosForm::PowerUp() {
  if (!ContactsOk()) return false;
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SelectVccPin(SocketVccPin);
  return true;
}

BlockTexts8051 SyncmosForm::Texts() {
  BlockTexts8051 t;
  t.notBlank = T("不空!", "Blank error!");
  t.verifyEnglishFormat = "Error!!!";
  return t;
}

void SyncmosForm::Scan(BlockCheck check) {
  if (!PowerUp()) return;
  EnterProgramMode();
  SetMessage(check == BlockCheck::Read    ? Frame8051Texts::Reading()
             : check == BlockCheck::Blank ? Frame8051Texts::Blanking()
                                          : Frame8051Texts::Verifying());
  if (!ReadMode(check)) return;
  FlushCommands();
  const int64_t last = Row().LastAddress;
  // A blank check reads the whole part, past a row that uses less of it.
  const int64_t beyond = check == BlockCheck::Blank ? BlankLast() - last : 0;
  const int64_t limit = check == BlockCheck::Read ? last : CheckLimit() + beyond;
  if (!ScanBlocks(check, 0, limit, last + beyond, EndAddress(), Texts())) return;
  AfterRead(check);
  EndBlocks(check, int(last), Texts());
}

void SyncmosForm::WriteClick() {
  if (!PowerUp()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(setup_.writingText);
  EnterProgramMode();
  if (!WriteMode()) return;
  // The closing lines go out while the chip is still powered: sent after
  // the supplies went off, they drove the unpowered chip's pins high.
  ByteLoop([this](uint8_t b) { ProgramByte(b); }, "OK", [this] { AfterWrite(); });
}

void SyncmosForm::AddControls(const std::vector<std::string> &runItems, bool lockTicked) {
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", setup_.programCaption, [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", setup_.verifyCaption, [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("Secrity", T("加密", "Security"), [this] { SecrityClick(); });
  AddExitButton(T("退 出", "Exit"));
  AddReadOnlyEdit("Msg", "", "");
  AddReadOnlyEdit("Edit6", "", "");
  AddReadOnlyEdit("Edit7", "", "");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  for (size_t k = 0; k < runItems.size(); ++k)
    AddCheckBox("CheckBox" + std::to_string(k + 1), runItems[k], k < 4 || lockTicked, "GroupBox1");
  SetFrameAuto();
}

void SyncmosForm::RunAutoSequence() {
  if (LineRefused()) return;
  if (beforeAuto && !beforeAuto()) return;
  // The power-up before the loop must not leave VCC on the socket while the
  // mass-production wait asks the user to take the chip out or seat the
  // next one: the socket goes unpowered before that first wait too (each
  // step powers its chip up itself).
  const AutoSequence &a = GetAutoSequence();
  if (beforeAuto && a.repeatForMassProduction && a.massWait == AutoSequence::MassWait::BeforeEachChip &&
      CurrentLinkUi().MassProduction())
    EndOperationPower();
  Mcu8051Form::RunAutoSequence();
}

// ---- TSm2952 ---------------------------------------------------------------

std::vector<T51Row> TSm2952::DeviceTable() {
  return {ExitRow(), Row51("1: SM2951  4K", 0x0FFF), Row51("2: SM2952  8K", 0x1FFF),
          Row51("3: SM2953  8K", 0x1FFF), Row51("4: SM2954  16K", 0x3FFF)};
}

TSm2952::TSm2952()
    : SyncmosForm("TSm2952", DeviceTable(), Setup{"Sm2952", TypeBox::RowLabel, 5000, IsEnglish() ? 12000 : 12500}) {
  AddControls(IsEnglish() ? std::vector<std::string>{"Erase", "Blank", "Program", "Verify", "Security"}
                          : std::vector<std::string>{"先擦除", "检查空片", "写程序", "校对", "加密"});
  AddRadioGroup("RadioGroup1", T("擦除时间", "Erase"),
                IsEnglish() ? std::vector<std::string>{"0.2 Sec", "0.4 Sec", "0.8 Sec"}
                            : std::vector<std::string>{"0.2 秒", "0.4 秒", "0.8 秒"},
                1);
  // The English edition powers the chip up before its single pass and
  // refuses a program step without the hex window.
  if (IsEnglish()) {
    AutoSequence a = GetAutoSequence();
    a.repeatForMassProduction = false;
    a.refuseWithoutHexWindow = true;
    SetAutoSequence(a, "GroupBox1");
    beforeAuto = [this] { return PowerUp(); };
  }
}

int TSm2952::ErasePulses() const {
  const int item = ItemIndex("RadioGroup1");
  return item == 0 ? 1 : item == 2 ? 4 : 2;
}

void TSm2952::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SetPinAttr(40, true);
  Ep3->SelectVccPin(0);
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectClockPin(19);
  Ep3->SetIoMode(7);
  Pins({{30, H}, {30, L}, {29, L}, {15, H}, {10, H}, {11, H}, {12, H}, {13, H}, {14, H}, {16, L}, {17, L}, {31, H}});
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, L}, {9, H}});
  FlushCommands();
}

bool TSm2952::ReadMode(BlockCheck check) {
  if (check == BlockCheck::Blank && !PowerOk()) return false;
  Pins({{15, H}, {30, H}, {30, L}, {29, L}});
  return check == BlockCheck::Blank || PowerOk();
}

bool TSm2952::WriteMode() {
  Pins({{15, H}, {29, H}, {30, H}, {13, H}, {14, H}});
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  Ep3->PinHigh(31);
  Ep3->SelectVppPin(SocketVppPin);
  return PowerOk();
}

void TSm2952::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{15, L}, {13, L}, {30, L}});
  PutCommand1(CmdWaitShort);
  Pins({{13, H}, {30, H}, {15, H}});
}

void TSm2952::PulseErase() {
  Pins({{15, L}, {10, L}, {30, L}, {10, H}});
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdWait100ms);
  Pins({{30, H}, {15, H}});
  PutCommand1(CmdWait100ms);
  FlushCommands();
}

void TSm2952::EraseClick() {
  if (!PowerUp()) return;
  SetMessage(EraseText());
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetAddress(0xFFFF);
  PutCommand2(CmdDataOut, 0xFF);
  Pins({{13, H}, {15, H}, {31, H}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  for (int i = ErasePulses(); i > 0; --i) PulseErase();
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage(EraseDoneText());
}

// The address of the first programmed byte of the code (-1: every byte
// reads FFH), read 256 bytes at a time in read mode; false after an
// over-current.
bool TSm2952::FirstProgrammedByte(int64_t &at) {
  at = -1;
  EnterProgramMode();
  if (!ReadMode(BlockCheck::Read)) return false;
  for (int64_t a = 0; a <= Row().LastAddress && at < 0; a += 256) {
    SetAddress(uint32_t(a));
    ReadReply256(ReplyBuffer);
    for (int i = 0; i < 256 && a + i <= Row().LastAddress; ++i)
      if (ReplyBuffer[i] != 0xFF) {
        at = a + i;
        break;
      }
  }
  SuppliesOff();
  FlushCommands();
  return true;
}

void TSm2952::SecrityClick() {
  // The lock routes 12 V: the socket is checked first.
  if (!ContactsOk()) return;
  // No document gives a read of the lock: its effect is checked instead
  // (the code then reads FFH), at a byte the chip holds programmed.  A chip
  // that reads FFH throughout shows no effect: the lock is refused, as the
  // 97C2051 form refuses it (it ended "加密结束" unchecked).
  int64_t programmed = -1;
  if (!FirstProgrammedByte(programmed)) return;
  if (programmed < 0) {
    Refuse(T("器件全空，加密无法校验!", "Blank device: the security cannot be checked!"));
    return;
  }
  SetMessage(LockText());
  EnterProgramMode();
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  PutCommand2(CmdDataOut, 0x00);
  Pins({{14, H}, {30, H}, {15, H}, {10, H}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  // The lock's levels held for a CmdWaitShort (10 us), the byte write's
  // width (no datasheet gives the lock's own): the sequence held them for
  // the three pin commands that follow, no measured time at all.
  Pins({{29, H}, {15, L}, {14, L}, {30, L}});
  PutCommand1(CmdWaitShort);
  Pins({{14, H}, {15, H}, {30, H}, {29, L}});
  SuppliesOff();
  FlushCommands();
  // The lock took when that byte reads FFH now: else "加密结束" stood over
  // a chip anyone can read.
  int64_t still = -1;
  if (!FirstProgrammedByte(still)) return;
  if (still >= 0) {
    Fail(T("加密失败!", "Lock error!"));
    return;
  }
  SetMessage(LockDoneText());
}

// ---- TMsu2958x -------------------------------------------------------------

std::vector<T51Row> TMsu2958x::DeviceTable() {
  const std::array<uint8_t, 4> c{12, 19, 1, 1};
  return {ExitRow(),
          Row51("1: MSU2951", 0x0FFF, c),
          Row51("2: MSU2952", 0x1FFF, c),
          Row51("3: MSU2953", 0x1FFF, c),
          Row51("4: MSU2954", 0x3FFF, c),
          Row51("5: MSU2955", 0x3FFF, c),
          Row51("6: MSU2956", 0x5FFF, c),
          Row51("7: MSU2957", 0x5FFF, c),
          Row51("8: MSU2958", 0x7FFF, {12, 19, 0, 1})};
}

TMsu2958x::TMsu2958x()
    : SyncmosForm("TMsu2958x", DeviceTable(),
                  Setup{"Msu2958", TypeBox::RowLabel, 5000, 4500, T("正在写...", "Programing..."),
                        T("写器件", "Pronram")}) {
  AddControls(IsEnglish() ? std::vector<std::string>{"Erase", "Blank", "Program", "Verify", "Security"}
                          : std::vector<std::string>{"先擦除", "检查空片", "写程序", "校对", "加密"});
  AddRadioGroup("RadioGroup1", T("擦除时间", "Time"),
                IsEnglish() ? std::vector<std::string>{"0.5 Sec", "1  Sec", "2  Sec"}
                            : std::vector<std::string>{"0.5 秒", "1  秒", "2  秒"},
                1);
  AutoSequence a = GetAutoSequence();
  a.refuseWithoutHexWindow = !IsEnglish();
  SetAutoSequence(a, "GroupBox1");
  beforeAuto = [this] { return PowerUp(); };
}

bool TMsu2958x::PowerUp() {
  if (!ContactsOk()) return false;
  Ep3->SelectGndPin(20);
  Ep3->SelectVccPin(SocketVccPin);
  return true;
}

void TMsu2958x::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SetPinAttr(SocketVccPin, true);
  Ep3->SelectVccPin(0);
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, false);
  Ep3->PinLow(19);
  Ep3->SetIoMode(7);
  Ep3->PinLow(19);
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{17, H}, {30, H}, {29, L}, {10, L}, {11, L}, {12, L}, {13, L}, {14, L}, {15, L}, {31, H}, {9, L}, {9, H}});
  // No oscillator: XTAL1 clocked by pin after reset.
  ClockXtalByPins(48);
  FlushCommands();
}

bool TMsu2958x::ReadMode(BlockCheck check) {
  Pins({{29, L}, {30, H}, {30, L}});
  if (check == BlockCheck::Read) Ep3->PinHigh(17);
  Ep3->SelectVppPin(SocketVppPin);  // 4.5 V on EA/VPP while reading
  return PowerOk();
}

bool TMsu2958x::WriteMode() {
  Pins({{14, H}, {15, H}});
  Ep3->SetIoMode(0x0F);
  Ep3->PinHigh(29);
  Ep3->SelectVppPin(SocketVppPin);
  return PowerOk();
}

void TMsu2958x::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{30, L}, {17, L}, {17, H}, {30, H}});
  PutCommand1(CmdWaitShort);
}

void TMsu2958x::PulseErase() {
  EnterProgramMode();
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  PutCommand2(CmdDataOut, 0x00);
  Pins({{29, H}, {30, L}, {17, L}, {17, H}});
  PutCommand1(CmdWait1ms);
  Pins({{30, H}, {29, L}});
  FlushCommands();
}

void TMsu2958x::EraseClick() {
  if (!PowerUp()) return;
  SetMessage(EraseText());
  PulseErase();
  EnterProgramMode();
  if (!PowerOk()) return;
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  PutCommand2(CmdDataOut, 0xFF);
  Pins({{29, H}, {30, L}, {17, L}, {17, H}});
  const int item = ItemIndex("RadioGroup1");
  const int waits = item == 0 ? 5 : item == 2 ? 20 : 10;
  for (int i = 0; i < waits; ++i) PutCommand1(CmdWait100ms);
  FlushCommands();
  Pins({{30, H}, {29, L}});
  FlushCommands();
  ShowRowProgress(Row().LastAddress);
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
}

void TMsu2958x::SecrityClick() {
  // The lock routes VPP: the socket is checked first.
  if (!ContactsOk()) return;
  SetMessage(LockText());
  EnterProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x0F);
  PutCommand2(CmdDataOut, 0xFF);
  SetAddress(0);
  Pins({{10, L}, {11, L}, {12, L}, {13, L}, {16, L}, {14, L}, {15, H}, {29, H}, {30, L}, {17, L}, {17, H}});
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWaitShort);
  Pins({{30, H}, {29, H}});
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  SuppliesOff();
  SetMessage(LockDoneText());
}

// ---- TMsu2964x -------------------------------------------------------------

std::vector<T51Row> TMsu2964x::DeviceTable() {
  const std::array<uint8_t, 4> c{0, 19, 0, 1};
  // The smaller uses of the 64 KB part: its chip erase clears all 64 KB.
  const auto as = [&c](const char *label, int32_t last) {
    T51Row r = Row51(label, last, c);
    r.ChipLast = 0xFFFF;
    return r;
  };
  return {ExitRow(),
          Row51("1:MSU2964    64K", 0xFFFF, c),
          as("2:MSU2964as32K 32K", 0x7FFF),
          as("3:MSU2964as16K 16K", 0x3FFF),
          as("4:MSU2964as8K  8K", 0x1FFF),
          as("5:MSU2964as4K  4K", 0x0FFF)};
}

TMsu2964x::TMsu2964x()
    : SyncmosForm("TMsu2964x", DeviceTable(), Setup{"Msu2964", TypeBox::RowLabel, 5000, 5000, T("正在写...", "Programing...")}) {
  AddControls(IsEnglish() ? std::vector<std::string>{"Rease", "Blank", "Program", "Verify", "Securify"}
                          : std::vector<std::string>{"先擦除", "检查空片", "写程序", "校对", "加密"},
              false);
  AddRadioGroup("RadioGroup1", T("擦除时间", "Time"),
                IsEnglish() ? std::vector<std::string>{"1  Sec", "2  Sec", "3  Sec"}
                            : std::vector<std::string>{"1  秒", "2  秒", "3  秒"},
                1);
  if (IsEnglish()) beforeAuto = [this] { return PowerUp(); };
}

void TMsu2964x::SetupDevice() {
  if (!SetupFrame(Bitstreams8051{})) return;
  SetVpp(5000);
  SetVcc(5000);
  SetTypeText(LabelTail());
  Ep3->SelectGndPin(SocketGndPin);
}

bool TMsu2964x::PowerUp() {
  if (!ContactsOk()) return false;
  Ep3->SelectVccPin(SocketVccPin);
  PutCommand1(CmdWait10ms);
  return true;
}

void TMsu2964x::SetBusMode(int v) { Ep3->SetIoMode(v); }

void TMsu2964x::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SetPinAttr(40, true);
  Ep3->SelectVccPin(0);
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectClockPin(19);
  SetBusMode(1);
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SetAllPins(false);
  Pins({{17, H}, {30, H}, {29, L}, {10, L}, {11, L}, {12, L}, {13, L}, {14, H}, {15, H}, {16, H}, {17, H}, {31, H},
        {9, L}, {9, H}});
  FlushCommands();
}

bool TMsu2964x::ReadMode(BlockCheck check) {
  Pins({{29, L}, {30, H}, {30, L}});
  if (check == BlockCheck::Read) Ep3->PinHigh(17);
  Ep3->SelectVppPin(SocketVppPin);
  return PowerOk();
}

// Blocks of 64 bytes read through port 1, many replies to an IN transfer; a
// fault is shown at the start of its block.  A read stores, and a check
// looks at, nothing past EndAddress: the whole last block overwrote the
// user's buffer bytes past it, or failed the verify on them.
void TMsu2964x::Scan64(BlockCheck check) {
  if (!PowerUp()) return;
  EnterProgramMode();
  SetMessage(check == BlockCheck::Read    ? Frame8051Texts::Reading()
             : check == BlockCheck::Blank ? Frame8051Texts::Blanking()
                                          : Frame8051Texts::Verifying());
  if (!ReadMode(check)) return;
  // A blank check reads the whole part, past a row that uses less of it.
  const int64_t last = check == BlockCheck::Blank ? BlankLast() : Row().LastAddress, end = CheckEnd(check);
  for (int64_t first = 0; first < last && first <= end; first += 64 * kRepliesPerBatch) {
    int blocks = 0;
    for (int64_t a = first; a < last && a <= end && blocks < kRepliesPerBatch; a += 64, ++blocks) {
      Address(uint32_t(a));
      for (int i = 0; i < 64; ++i) {
        PutCommand1(CmdReadPort1);
        FlashNext();
      }
      PutCommand2(CmdNop, CmdNop);
      QueueReply64();
    }
    ShowRowProgress(int(first));
    ReadReplies(ReplyBuffer);
    for (int b = 0; b < blocks; ++b) {
      const int64_t a = first + 64 * b;
      for (int i = 0; i < 64; ++i) {
        const int64_t at = a + i;
        const uint8_t chip = ReplyBuffer[64 * b + i];
        if (at > last || at > end) break;
        bool bad = false;
        if (check == BlockCheck::Read) {
          DataBuffer[at] = chip;
          NoteRead(uint32_t(at));
        }
        if (check == BlockCheck::Blank) bad = chip != 0xFF;
        if (check == BlockCheck::Verify) bad = chip != DataBuffer[at];
        if (bad) {
          Fail(check == BlockCheck::Blank ? T("器件不空", "Blank error!") : T("校对出错！", "Error！"));
          ShowRowProgress(int(a));
          SuppliesOff();
          return;
        }
      }
    }
  }
  ShowRowProgress(int(last));
  SuppliesOff();
  FlushCommands();
  if (check == BlockCheck::Read) {
    SetMessage("OK");
    Shell().UpdateView();
    BringToFront();
    return;
  }
  SetMessage(check == BlockCheck::Blank ? "OK!" : T("校对正确!", "OK!"));
  ErrorFlag = 0;
}

// The write stops after the byte at EndAddress, as the other forms' writes:
// run over the whole device it programmed the buffer's bytes the user had
// left out of the range (the verify and the read stop at EndAddress and
// never showed them).
void TMsu2964x::WriteClick() {
  if (!PowerUp()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(setup_.writingText);
  EnterProgramMode();
  if (!PowerOk()) return;
  SetBusMode(0);
  Ep3->PinLow(29);
  const int64_t last = Row().LastAddress, end = EndAddress();
  for (int64_t a = 0; a < last && a <= end; a += 256) {
    ShowRowProgress(int(a));
    for (int64_t i = 0; i < 256 && a + i <= last && a + i <= end; ++i) {
      Ep3->PinHigh(29);
      Cycle(0x5555, 0xAA);
      Cycle(0x2AAA, 0x55);
      Cycle(0x5555, 0xA0);
      Cycle(uint32_t(a + i), DataBuffer[a + i]);
      Ep3->PinLow(29);
    }
    FlushCommands();
  }
  ShowRowProgress(int(last));
  SuppliesOff();
  SetMessage("OK");
}

void TMsu2964x::Unprotect() {
  SetMessage("Unprotect...");
  EnterProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
  for (int p = 1; p <= 8; ++p) Ep3->SetPinAttr(p, false);
  Ep3->WritePort(0, 0);
  Address(0);
  Pins({{10, H}, {11, L}, {12, L}, {13, H}, {14, H}, {15, H}, {16, H}, {30, H}, {29, H}, {30, L}, {17, L}});
  PutCommand1(CmdWait1ms);
  Pins({{17, H}, {30, H}, {29, L}});
  PutCommand1(CmdWait1ms);
  PutCommand1(CmdWait1ms);
  SuppliesOff();
  SetMessage("OK");
}

void TMsu2964x::EraseClick() {
  // The unprotect step routes VPP: the socket is checked before it (VPP went
  // to an empty or badly seated socket otherwise).
  if (!ContactsOk()) return;
  Unprotect();
  if (!PowerUp()) return;
  SetMessage(EraseText());
  EnterProgramMode();
  SetBusMode(0);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Ep3->PinHigh(29);
  for (const auto &[a, b] : {std::pair<uint32_t, uint8_t>{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80},
                             {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}})
    Cycle(a, b);
  const int item = ItemIndex("RadioGroup1");
  const int waits = item == 0 ? 10 : item == 2 ? 30 : 20;
  for (int i = 0; i < waits; ++i) PutCommand1(CmdWait100ms);
  Ep3->PinLow(29);
  FlushCommands();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage(EraseDoneText());
}

void TMsu2964x::SecrityClick() {
  if (!ContactsOk()) return;  // the lock routes VPP
  SetMessage(LockText());
  EnterProgramMode();
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(19, false);
  Ep3->PinHigh(19);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  SetBusMode(0);
  Ep3->WritePort(0, 0);
  Address(0);
  Pins({{10, L}, {11, H}, {12, L}, {13, H}, {14, H}, {15, H}, {16, H}, {30, H}, {29, H}, {30, L}, {17, L}});
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWaitShort);
  Pins({{17, H}, {30, H}, {29, L}});
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  FlushCommands();
  SuppliesOff();
  FlushCommands();
  SetMessage(LockDoneText());
}

// ---- SM8951 and SM89516 ----------------------------------------------------

Sm89Form::Sm89Form(const char *formClass, std::vector<T51Row> table, const char *caption)
    : SyncmosForm(formClass, std::move(table), Setup{caption, TypeBox::Title, 5000, 12000}) {}

void Sm89Form::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SetPinAttr(40, true);
  Ep3->SelectVccPin(0);
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(18, true);
  Ep3->SelectClockPin(19);
  Ep3->SetIoMode(7);
  EntryLines();
  PutCommand1(CmdWait10ms);
  FlushCommands();
}

void Sm89Form::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Ep3->PinLow(30);
  const int item = ItemIndex("RadioGroup1");
  PutCommand1(item == 1 ? CmdWaitPulse : item == 2 ? CmdWaitShort : CmdNop);
  Ep3->PinHigh(30);
}

bool Sm89Form::ReadMode(BlockCheck check) {
  if (check == BlockCheck::Blank && !PowerOk()) return false;
  ReadLines();
  return check == BlockCheck::Blank || PowerOk();
}

bool Sm89Form::WriteMode() {
  WriteLines();
  Ep3->SelectVppPin(SocketVppPin);
  return PowerOk();
}

static std::vector<std::string> Sm89RunItems() {
  return IsEnglish() ? std::vector<std::string>{"Erase", "Blank", "Program", "Verify", "Security"}
                     : std::vector<std::string>{"先擦除", "检查空片", "写程序", "校对", "加密"};
}

static void AddWriteDelay(SyncmosForm &f) {
  f.AddRadioGroup("RadioGroup1", T("写延迟", "Defer"), {"30uS", "50uS", "100uS"}, 0);
}

// TSm8951x

std::vector<T51Row> TSm8951x::DeviceTable() {
  return {ExitRow(), Row51("1: SM8951A 4K", 0x0FFF), Row51("2: SM8952A 8K", 0x1FFF),
          Row51("3: SM8954C 16K", 0x3FFF), Row51("4: SM8958C  32", 0x7FFF), Row51("5: SM89516  64K", 0xFFFF)};
}

const std::vector<int> &TSm8951x::ErasePulseTable() {
  static const std::vector<int> pulses = {0, 8, 8, 16, 32, 64};
  return pulses;
}

TSm8951x::TSm8951x() : Sm89Form("TSm8951x", DeviceTable(), "Sm8951x") {
  setup_.verifyCaption = T("校对", "Veritf");
  AddControls(Sm89RunItems());
  AddWriteDelay(*this);
  if (IsEnglish()) beforeAuto = [this] { return PowerUp(); };
}

void TSm8951x::EntryLines() {
  Pins({{30, H}, {29, H}, {15, H}, {10, H}, {11, H}, {12, H}, {13, H}, {14, H}, {16, L}, {17, L}, {31, H}});
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, L}, {9, H}});
}

void TSm8951x::ReadLines() {
  Pins({{15, H}, {30, H}, {30, L}, {29, L}});
  SetModes(0);
}

void TSm8951x::WriteLines() {
  Pins({{15, L}, {29, H}, {30, H}, {13, H}, {14, H}});
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  SetModes(2);
  Ep3->PinHigh(31);
}

void TSm8951x::EraseClick() {
  if (!PowerUp()) return;
  SetMessage(EraseText());
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetAddress(0xFFFF);
  PutCommand2(CmdDataOut, 0xFF);
  Pins({{13, H}, {14, H}, {15, H}, {29, H}, {30, L}, {31, H}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Pins({{13, L}, {15, L}});
  // The row's count of 6 ms pulses on pin 10, each in a transfer of its own.
  for (int i = ErasePulseTable()[size_t(DeviceVariant)]; i > 0; --i) {
    SetModes(1);
    for (int k = 0; k < 6; ++k) PutCommand1(CmdWait1ms);
    SetModes(0);
    FlushCommands();
  }
  Pins({{13, H}, {15, H}});
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage(EraseDoneText());
}

void TSm8951x::SecrityClick() {
  if (!ContactsOk()) return;  // the lock routes 12 V
  SetMessage(LockText());
  EnterProgramMode();
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  PutCommand2(CmdDataOut, 0xFF);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Pins({{29, H}, {13, H}, {14, H}, {30, L}, {15, L}});
  SetModes(3);
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWaitShort);
  SetModes(0);
  Pins({{30, H}, {15, H}});
  SuppliesOff();
  SetMessage(LockDoneText());
}

// TSm89516x

std::vector<T51Row> TSm89516x::DeviceTable() {
  return {ExitRow(),
          Row51("1: SMxxx  4K", 0x0FFF),
          Row51("2: SM8908  8K", 0x1FFF),
          Row51("3: SMxxx  8K", 0x1FFF),
          Row51("4: SM8954A  16K", 0x3FFF),
          Row51("5: SM8958A  32K", 0x7FFF),
          Row51("6: SM89516A 64K", 0xFFFF)};
}

TSm89516x::TSm89516x() : Sm89Form("TSm89516x", DeviceTable(), T("Sm89516(4140)", "Sm89516x")) {
  AddControls(Sm89RunItems());
  AddWriteDelay(*this);
  if (IsEnglish()) beforeAuto = [this] { return PowerUp(); };
}

void TSm89516x::EntryLines() {
  SetModes(0xFF);
  Ep3->PinHigh(31);
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, L}, {9, H}, {29, H}, {30, L}});
}

void TSm89516x::ReadLines() {
  SetModes(0xFF);
  Ep3->PinLow(29);
}

void TSm89516x::AfterRead(BlockCheck check) {
  if (check == BlockCheck::Read) Ep3->PinHigh(29);
}

void TSm89516x::WriteLines() {
  SetModes(0x17);
  Pins({{29, H}, {30, H}});
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  Ep3->PinHigh(31);
}

void TSm89516x::EraseClick() {
  if (!PowerUp()) return;
  SetMessage(EraseText());
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetModes(0x1E);
  Pins({{29, H}, {31, H}, {29, H}, {30, H}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Ep3->PinLow(30);
  for (int i = 1; i <= 10; ++i) {
    PutCommand1(CmdWait100ms);
    FlushCommands();
    SetMessage("Erase: " + std::to_string(i));
  }
  Ep3->PinHigh(30);
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
}

void TSm89516x::SecrityClick() {
  if (!ContactsOk()) return;  // the lock routes 12 V
  SetMessage(LockText());
  EnterProgramMode();
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  SetModes(0x0F);
  Pins({{29, H}, {30, H}});
  Ep3->SelectVppPin(SocketVppPin);
  // The lock pulses only once the supply check passes at 12 V.
  if (!PowerOk()) return;
  Ep3->PinLow(30);
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWaitShort);
  Ep3->PinHigh(30);
  SuppliesOff();
  SetMessage("OK");
}

// ---- SM59064 and SM59264 ---------------------------------------------------

Sm59Form::Sm59Form(const char *formClass, std::vector<T51Row> table, Setup setup, std::vector<uint8_t> modePins,
                   int eraseSteps)
    : SyncmosForm(formClass, std::move(table), std::move(setup)),
      modePins_(std::move(modePins)),
      eraseSteps_(eraseSteps) {}

void Sm59Form::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  if (resetsVpp_) {
    SetVpp(0);
    SetVcc(5000);
  }
  Ep3->SetPinAttr(40, true);
  Ep3->SelectVccPin(0);
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(18, true);
  Ep3->SelectClockPin(19);
  Ep3->SetIoMode(7);
  EntryLines();
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, L}, {9, H}});
  PutCommand1(CmdWait10ms);
  FlushCommands();
}

bool Sm59Form::ReadMode(BlockCheck check) {
  if (check == BlockCheck::Blank && !PowerOk()) return false;
  Pins({{30, L}, {29, L}});
  Ep3->SelectVppPin(0);
  Ep3->PinLow(31);
  SetModes(0);
  return check == BlockCheck::Blank || PowerOk();
}

bool Sm59Form::WriteMode() {
  if (resetsVpp_) SetVpp(0);
  Pins({{31, L}, {29, H}});
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  SetModes(0);
  return PowerOk();
}

void Sm59Form::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{30, L}, {17, L}, {17, H}});
  PutCommand1(CmdWaitPulse);
  Ep3->PinHigh(30);
}

void Sm59Form::EraseClick() {
  if (!PowerUp()) return;
  SetMessage(EraseText());
  EnterProgramMode();
  if (resetsVpp_) SetVpp(0);
  Ep3->SetIoMode(0x0F);
  SetAddress(0xFFFF);
  PutCommand2(CmdDataOut, 0xFF);
  Pins({{17, H}, {29, H}, {30, L}, {31, L}});
  SetModes(3);
  if (!PowerOk()) return;
  Pins({{17, L}, {17, H}});
  for (int i = 1; i <= eraseSteps_; ++i) {
    PutCommand1(CmdWait100ms);
    FlushCommands();
    SetMessage("Erase: " + std::to_string(i));
  }
  Pins({{31, H}, {30, H}});
  Ep3->SelectVccPin(0);
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage(EraseDoneText());
}

// TSm59064x

std::vector<T51Row> TSm59064x::DeviceTable() {
  return {ExitRow(),
          Row51("1: noname  4K", 0x0FFF),
          Row51("2: noname  8K", 0x1FFF),
          Row51("3: noname  8K", 0x1FFF),
          Row51("4: noname  16K", 0x3FFF),
          Row51("5: noname 32K", 0x7FFF),
          Row51("6: SM59064 64K", 0xFFFF)};
}

TSm59064x::TSm59064x()
    : Sm59Form("TSm59064x", DeviceTable(), Setup{"Sm59064x", TypeBox::DeviceName, 5000, 0}, {14, 15}, 10) {
  AddControls(IsEnglish()
                  ? std::vector<std::string>{"Erase", "Blank", "Program", "Verify", "Security", "No ISP", "Set ISP"}
                  : std::vector<std::string>{"擦除", "检查空片", "写程序", "校对", "加密", "取消ISP", "配置ISP"});
  if (IsEnglish()) SetCaptionOf("Edit6", "aDDR");
  AddRadioGroup("RadioGroup1", T("选择ISP空间", "Choice ISP"),
                {"0:No ISP", "1:fe00-ffff", "2:fc00-ffff", "3:fa00-ffff", "4:f800-ffff", "5:f600-ffff",
                 "6:f400-ffff", "7:f200-ffff", "8:f000-ffff"},
                2);
  AddOperation("Button2", T("取消ISP", "No ISP"), [this] { CancelIsp(); });
  DeclareStepKind("Button2", StepKind::ConfigWrite);  // it writes the ISP setting
  AddOperation("Button3", T("配置ISP", "Set ISP"), [this] { ConfigureIsp(); });
  AddOperation("Button4", T("读ISP配置", "Read ISP"), [this] { ReadIsp(); });
  // Each pass cancels and configures the ISP setting after its erase and
  // blank check, not before them: configured first, the setting kept the
  // chosen area from the erase and the blank check (which follows the
  // chip's setting) left it out, so a chip with no ISP area and its top
  // programmed passed, and the write then programmed that area unerased and
  // the verify did not compare it.  Now the erase and the blank check run
  // under the setting the chip came with: the check reads all the erase
  // clears, and an ISP area the chip already keeps (its boot program)
  // still outlives the erase.  A failed cancel still runs the configure
  // step, as before; the steps after them run while ErrorFlag stays 0.
  std::vector<AutoSequence::Step> steps = FrameAutoSteps();
  AutoSequence::Step cancel{"CheckBox6", "Button2"};
  cancel.errorTest = false;
  steps.insert(steps.begin() + 2, {cancel, {"CheckBox7", "Button3"}});
  AutoSequence a = GetAutoSequence();
  a.steps = std::move(steps);
  SetAutoSequence(a, "GroupBox1");
  if (IsEnglish()) beforeAuto = [this] { return ContactsOk(); };
  // The write programs the code alone: its read-back compares the code, not
  // the ISP setting the verify also compares (the auto's own step writes it).
  SetWriteReadBack([this] { Scan(BlockCheck::Verify); });
}

int TSm59064x::IspItem() const { return std::clamp(ItemIndex("RadioGroup1"), 0, 8); }

void TSm59064x::EntryLines() {
  Pins({{31, H}, {30, H}, {29, H}, {17, H}, {10, L}, {11, L}, {12, L}, {13, L}});
}

// Blank check and verify leave the ISP area out: it survives the erase.
// The blank check takes the area the chip's own setting keeps (keptIsp_),
// the verify the choice it wrote.
int64_t TSm59064x::CheckLimit() { return Row().LastAddress - (keptIsp_ >= 0 ? keptIsp_ : 512 * IspItem()); }

// An ISP area larger than the part is refused: the checks' loops ran over
// nothing and ended "Blank OK" / "OK".
bool TSm59064x::IspFits(int64_t bytes) {
  if (bytes <= Row().LastAddress) return true;
  Fail(T("ISP空间超出了器件的范围!", "The ISP area does not fit this device!"));
  return false;
}

// The blank check reads the chip's ISP setting first (at 100H) and leaves
// out only the area that setting keeps from the erase: it left out the
// area of the choice, and a chip with no ISP area, whose erase clears the
// whole device, passed with the top of its code programmed.
void TSm59064x::BlankClick() {
  uint8_t v = 0;
  if (!ReadIspSetting(v)) return;
  const int64_t kept = v < 0x10 ? 512 * std::min<int>(v, 8) : 0;
  if (!IspFits(kept)) return;
  keptIsp_ = kept;
  Scan(BlockCheck::Blank);
  keptIsp_ = -1;
}

// The ISP setting the auto's first steps write is compared too (it was
// never read back: a chip that held another setting, or none, passed).
void TSm59064x::VerifyClick() {
  if (!IspFits(512 * IspItem())) return;
  Scan(BlockCheck::Verify);
  if (ErrorFlag || !Checked("CheckBox7")) return;
  const std::string done = Message();
  if (IspSettingIs(uint8_t(IspItem()), T("ISP配置校对错!", "ISP setting verify error!"))) SetMessage(done);
}

void TSm59064x::SecrityClick() {
  // The lock checks the socket as the form's other chip operations do.
  if (!ContactsOk()) return;
  SetMessage(LockText());
  EnterProgramMode();
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  PutCommand2(CmdDataOut, 0xFF);
  if (!PowerOk()) return;
  SetModes(1);
  Pins({{31, L}, {29, H}, {30, L}, {17, L}, {17, H}});
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWaitShort);
  Pins({{30, H}, {31, H}});
  Ep3->SelectVccPin(0);
  SetMessage(LockDoneText());
}

void TSm59064x::CancelIsp() {
  if (!ContactsOk()) return;
  SetMessage(T("擦除ISP...", "Erase ISP..."));
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetAddress(0x100);
  PutCommand2(CmdDataOut, 0xFF);
  Pins({{17, H}, {29, H}, {30, L}, {31, L}});
  SetModes(0);
  Ep3->PinHigh(13);
  if (!PowerOk()) return;
  Pins({{17, L}, {17, H}});
  PutCommand1(CmdWait10ms);
  Pins({{31, H}, {30, H}});
  Ep3->SelectVccPin(0);
  // Read back: the setting cleared (FFH), or the step fails.
  if (!IspSettingIs(0xFF, T("擦除ISP失败!", "ISP erase error!"))) return;
  SetMessage(T("擦除ISP结束", "OK"));
}

void TSm59064x::ConfigureIsp() {
  if (!ContactsOk()) return;
  SetMessage("Config ISP...");
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetAddress(0x100);
  PutCommand2(CmdDataOut, 0xFF);
  Pins({{17, H}, {29, H}, {30, L}, {31, L}});
  SetModes(0);
  SetAddress(uint32_t(0x100 + 2 * IspItem()));
  Pins({{13, H}, {11, H}, {10, H}});
  if (!PowerOk()) return;
  Pins({{17, L}, {17, H}});
  PutCommand1(CmdWaitShort);
  PutCommand1(CmdWaitShort);
  Pins({{31, H}, {30, H}});
  Ep3->SelectVccPin(0);
  // Read back: the setting as chosen (it ended "OK" unread).
  if (!IspSettingIs(uint8_t(IspItem()), T("配置ISP失败!", "ISP setting error!"))) return;
  SetMessage("OK");
}

bool TSm59064x::IspSettingIs(uint8_t want, const std::string &text) {
  uint8_t v = 0;
  if (!ReadIspSetting(v)) return false;
  if (v == want) return true;
  Fail(Format("%s (%02x / %02x)", text.c_str(), unsigned(v), unsigned(want)));
  return false;
}

void TSm59064x::ReadIsp() {
  SetMessage(T("读ISP", "Read ISP"));
  uint8_t v = 0;
  if (!ReadIspSetting(v)) return;
  if (v < 0x10) {
    SetMessage(Format("ISP=%d,(%d bytes)", int(v), int(v) * 512));
    SetItemIndex("RadioGroup1", std::min<int>(v, 8));
  } else {
    SetMessage("Blank of configration.");
    SetItemIndex("RadioGroup1", 0);
  }
}

bool TSm59064x::ReadIspSetting(uint8_t &v) {
  if (!ContactsOk()) return false;
  EnterProgramMode();
  Pins({{30, L}, {29, L}});
  Ep3->SelectVppPin(0);
  Ep3->PinLow(31);
  SetModes(1);
  // The setting is read where it is written: at 100H (the address the entry
  // left gave a byte that is not the setting).
  SetAddress(0x100);
  if (!PowerOk()) return false;
  FlushCommands();
  ReadReply256(ReplyBuffer);
  Pins({{31, H}, {30, H}});
  Ep3->SelectVccPin(0);
  FlushCommands();
  v = ReplyBuffer[0];
  return true;
}

// TSm59264x

std::vector<T51Row> TSm59264x::DeviceTable() {
  std::vector<T51Row> t = TSm59064x::DeviceTable();
  t[6] = Row51("6: SM59264 64K", 0xFBFF);
  return t;
}

TSm59264x::TSm59264x()
    : Sm59Form("TSm59264x", DeviceTable(), Setup{"Sm59264x", TypeBox::RowLabel, 5000, 0}, {10, 11}, 12) {
  AddControls(IsEnglish() ? std::vector<std::string>{"Erase", "Blank", "Program", "Verify", "Security"}
                          : std::vector<std::string>{"先擦除", "检查空片", "写程序", "校对", "加密"});
  AddLabel("Label3", T("注意:", "Note:"));
  AddLabel("Label1", T("fc00-ffff是ISP空间，", "fc00-ffff is ISP"));
  AddLabel("Label2", T("不能编程。", ""));
  if (IsEnglish()) beforeAuto = [this] { return ContactsOk(); };
  resetsVpp_ = true;
}

void TSm59264x::EntryLines() {
  Pins({{31, H}, {30, L}});
  SetModes(0);
}

void TSm59264x::SecrityClick() {
  // The lock checks the socket as the form's other chip operations do.
  if (!ContactsOk()) return;
  SetMessage(LockText());
  EnterProgramMode();
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  PutCommand2(CmdDataOut, 0xFF);
  if (!PowerOk()) return;
  SetModes(3);
  Pins({{9, H}, {29, H}, {31, H}, {17, H}});
  PutCommand1(CmdWait1ms);
  SetModes(1);
  Pins({{31, L}, {17, L}, {17, H}});
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWaitShort);
  Ep3->PinHigh(31);
  SetModes(3);
  PutCommand1(CmdWait10ms);
  Ep3->SelectVccPin(0);
  SetMessage("OK");
}

}  // namespace kiv
