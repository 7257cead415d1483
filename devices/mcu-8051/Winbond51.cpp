// The Winbond 8051 forms: the skeleton and its two protocols.
#include "devices/mcu-8051/Winbond51.h"

#include <algorithm>
#include <cctype>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

TPW785x *PW785x = nullptr;
TW78e516x *W78e516x = nullptr;

std::optional<uint32_t> ParseSeedText(const std::string &text) {
  const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) return std::nullopt;
  const std::string t = text.substr(b, e - b + 1);
  if (t.size() > 8) return std::nullopt;
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return uint32_t(std::stoul(t, nullptr, 16));
}

// ---- The skeleton ---------------------------------------------------------

bool Winbond51Form::Contact() { return ContactOk(SocketGndPin, SocketContactMask()); }

void Winbond51Form::ReadRom() {
  if (!Begin(true) || !EnterReadMode(BlockCheck::Read)) return;
  WalkAreas(BlockCheck::Read, Areas(false), LastAddress(), Texts(BlockCheck::Read), Scanner());
}

void Winbond51Form::BlankClick() {
  if (!Begin(true)) return;
  if (!IDClick()) return;
  if (ReadId[0] == 0xFF && ReadId[1] == 0xFF && AskQuestion(BlankQuestion(), Buttons::YesNo) != Answer::Yes) {
    ErrorFlag = 1;
    return;
  }
  if (!EnterReadMode(BlockCheck::Blank)) return;
  const auto areas = Areas(true);
  const int64_t end = areas.empty() ? 0 : std::min<int64_t>(areas.back().lastByte, LastAddress());
  if (WalkAreas(BlockCheck::Blank, areas, int(end), Texts(BlockCheck::Blank), Scanner()) && !ErrorFlag) RestBlank();
}

void Winbond51Form::VerifyClick() {
  if (!Begin(true)) return;
  if (NeedsWindow() && !HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse("必须打开文件才能执行操作！");
    return;
  }
  if (!EnterReadMode(BlockCheck::Verify)) return;
  WalkAreas(BlockCheck::Verify, Areas(false), LastAddress(), Texts(BlockCheck::Verify), Scanner());
}

void Winbond51Form::WriteClick() {
  if (!Begin(true)) return;
  if (!CheckSignature([this] { return ReadIdBytes(); }, Policy())) return;
  if (NeedsWindow() && !HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  if (!EnterWriteMode()) return;
  WriteAreas(Areas(false), [this](uint8_t b) { ProgramByte(b); }, LastAddress());
}

// ---- W78E5x / W77E5x ------------------------------------------------------

namespace {
T51Row RowW(const char *label, uint8_t kind, int32_t last) {
  T51Row r = MakeRow(label, last);
  r.Codes = {12, 0, 1, kind};
  return r;
}
}  // namespace

std::vector<T51Row> TPW785x::DeviceTable() {
  return {RowW("Exit", 0, 0),
          RowW("1: W78E51  (4K)", kPlain, 0x0FFF),
          RowW("2: W78E52  (8K)", kPlain, 0x1FFF),
          RowW("3: W78E54  (16K)", kPlain, 0x3FFF),
          RowW("4: W78E58  (32K)", kPlain, 0x7FFF),
          // 64 KB: the last byte, FFFFH, is the security byte.
          RowW("5: W78E516  (64K)", kPlain, 0xFFFE),
          RowW("6: W78E51B  (4K)", kB, 0x0FFF),
          RowW("7: W78E52B  (8K)", kB, 0x1FFF),
          RowW("8: W78E54B  (16K)", kB, 0x3FFF),
          RowW("9: W78E58B  (32K)", kB, 0x7FFF),
          // The W78E516B holds 64 KB as the W78E516 does.
          RowW("10: W78E516B  (64K)", kB, 0xFFFE),
          RowW("11: W77E54  (16K)", kW77, 0x3FFF),
          RowW("12: W77E58  (32K)", kW77, 0x7FFF)};
}

TPW785x::TPW785x() : Winbond51Form("TPW785x") {
  SetCaption("PW785x");
  SetConnectionErrorText("连接错误!");
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 27, 28});
  AddOperation("ID", T("厂家代码", "MFG"), [this] { IDClick(); });
  if (!IsEnglish()) AddExitButton("退 出");
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写器件", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", T("地址", "Address"));
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckBox1", "先擦除", true, "GroupBox1");
  AddCheckBox("CheckBox2", "检查空片", true, "GroupBox1");
  AddCheckBox("CheckBox3", "写程序", true, "GroupBox1");
  AddCheckBox("CheckBox4", "校对", true, "GroupBox1");
  AddCheckBox("CheckBox5", "写配置", false, "GroupBox1");
  AutoSequence a = MakeAuto8051({{"CheckBox1", "Erase"},
                                 {"CheckBox2", "Blank"},
                                 {"CheckBox3", "Write"},
                                 {"CheckBox4", "Verify"},
                                 {"CheckBox5", "Secrity"}});
  a.doneText = T("正常结束", "OK");
  SetAutoSequence(a, "GroupBox1");
  AddGroupBox("GroupBox2", T("配置", "Config"));
  AddCheckBox("CheckBox6", T("加锁(Lock)", "Lock"), false, "GroupBox2");
  AddCheckBox("CheckBox7", T("禁止使用MOVC指令(防解密)", "No MOVC"), false, "GroupBox2");
  AddCheckBox("CheckBox8", T("随机加密(Encryption)", "Encryption"), false, "GroupBox2");
  AddCheckBox("CheckBox9", T("全震荡增益/半震荡增益", "Full osc"), true, "GroupBox2");
  AddOperation("Secrity", T("写配置(加密)", "Security"), [this] { SecrityClick(); }, "GroupBox2");
  AddLabel("Label3", "随机数种子（Seed)：", "GroupBox2");
  AddEdit("Edit1", "Seed_0", "5a", "Label1", "GroupBox2");
  AddEdit("Edit2", "Seed_1", "a5", "Label2", "GroupBox2");
}

void TPW785x::SetupDevice() {
  table_ = DeviceTable();
  if (!SetupFrame(Bitstreams8051{})) return;
  const bool b = Kind() == kB || Kind() == kW77, w77 = Kind() == kW77;
  SetEnabled("CheckBox8", b);
  SetEnabled("CheckBox9", b);
  for (const char *name : {"Edit1", "Edit2", "Label1", "Label2", "Label3"}) SetEnabled(name, w77);
  SetVcc(5000);
  SetVpp(12500);
}

bool TPW785x::PrepareChip() {
  Ep3->SelectGndPin(20);
  Ep3->SelectVccPin(SocketVccPin);
  return Ep3->ConnectClock(19, 18) != 0;
}

// Every pin low, then high (RST among them), VCC on, no clock, PSEN high,
// ALE low, EA high, the mode pins P3.0..P3.3, CE and OE low.
void TPW785x::EnterProgramMode() {
  Ep3->SelectGndPin(20);
  Ep3->SetAllPins(false);
  PutCommand1(CmdWait100ms);
  Ep3->SetAllPins(true);
  Ep3->SetPinAttr(40, true);
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, false);
  Ep3->SetIoMode(7);
  Pins({{19, L}});
  Ep3->SetVpp(12500);
  Pins({{29, H}, {30, L}, {31, H}, {10, L}, {11, L}, {12, L}, {13, L}, {16, L}, {17, L}});
  Ep3->SetIoMode(7);
  PutCommand1(CmdWait100ms);
  FlushCommands();
}

void TPW785x::LatchDataByte() {
  Pins({{13, H}, {17, L}, {13, L}});
  PutCommand1(CmdDataIn);
  Pins({{17, H}});
}

namespace {
// The PROG pulse of the W78E5x / W77E5x: pin 16 low for three CmdWaitShort.
void ProgPulse16() {
  Mcu8051Form::Pins({{16, L}});
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWaitShort);
  Mcu8051Form::Pins({{16, H}});
}
}  // namespace

void TPW785x::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  ProgPulse16();
}

bool TPW785x::Begin(bool prepare) {
  if (!Contact()) return false;
  return !prepare || PrepareChip();
}

bool TPW785x::EnterReadMode(BlockCheck check) {
  if (check == BlockCheck::Verify) SetMessage(T("校对...", "Verify..."));
  EnterProgramMode();
  if (!PowerOk()) return false;
  if (check == BlockCheck::Read) SetMessage(T("读...", "Read..."));
  if (check == BlockCheck::Blank) SetMessage("检查空...");  // both editions
  if (check != BlockCheck::Read) Ep3->SetIoMode(7);
  FlushCommands();
  return true;
}

// The blank check reads the security byte at FFFFH too (and on the W77
// rows the seeds at FFFDH and FFFEH), which the erase clears: a locked chip
// whose code reads FFH passed as blank.
std::vector<Mcu8051Form::Area8051> TPW785x::Areas(bool blank) {
  const int last = Row().LastAddress;
  std::vector<Area8051> areas{{0, last, last, nullptr}};
  if (blank) areas.push_back({kSecurityAt + 1 - SecurityBytes(), kSecurityAt + 1, kSecurityAt, nullptr});
  return areas;
}

int TPW785x::SecurityBytes() const { return Kind() == kW77 ? 3 : 1; }

// The security byte and the seeds as the chip reads them back (read mode,
// FFFDH..FFFFH): the last `count` bytes up to FFFFH into `out`.
bool TPW785x::ReadSecurityBytes(int count, uint8_t *out) {
  if (!Contact()) return false;
  EnterProgramMode();
  if (!PowerOk()) return false;
  Ep3->SetIoMode(7);
  SetAddress(uint32_t(kSecurityAt + 1 - count));
  for (int i = 0; i < count; ++i) {
    LatchDataByte();
    NextAddress();
  }
  ReadReply64(ReplyBuffer);
  SuppliesOff();
  for (int i = 0; i < count; ++i) out[i] = ReplyBuffer[i];
  return true;
}

Mcu8051Form::AreaScan TPW785x::Scanner() {
  return [this](BlockCheck check, const Area8051 &area, int64_t end) {
    return ReadBlocks(check, Port0Blocks64(area.from, area.limit, area.lastByte, end, [this] { LatchDataByte(); }),
                      Texts(check));
  };
}

bool TPW785x::EnterWriteMode() {
  SetMessage(T("正在写...", "Programming..."));
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Pins({{17, H}, {16, H}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return false;
  PutCommand1(CmdWait100ms);
  SetAddress(0);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  return true;
}

bool TPW785x::ReadIdBytes() {
  if (!Contact()) return false;
  EnterProgramMode();
  if (!PowerOk()) return false;
  Pins({{10, H}, {11, L}, {12, L}, {13, L}, {16, L}, {17, L}});
  SetAddress(0);
  for (int i = 0; i < 2; ++i) {
    LatchDataByte();
    NextAddress();
  }
  ReadReply64(ReplyBuffer);
  ReadId[0] = ReplyBuffer[0];
  ReadId[1] = ReplyBuffer[1];
  SetMessage(Format("%02x,%02x", ReadId[0], ReadId[1]));
  SuppliesOff();
  return true;
}

BlockTexts8051 TPW785x::Texts(BlockCheck) const {
  BlockTexts8051 t;
  t.blankOk = "OK";
  t.notBlank = T("不空!", "Not a blank chip!");
  t.verifyEnglishFormat = "%04x:Error! (file=%02x,chip=%02x)";
  return t;
}

std::string TPW785x::BlankQuestion() const { return "可能已经加了密，检查结果会不准确。\n继续吗?"; }

SignaturePolicy TPW785x::Policy() const {
  SignaturePolicy p;
  p.bytes = 2;
  p.matchFirst = true;
  p.ffBothBytes = false;
  p.lockedQuestion = T("已经加了密，或者是空插座，\n继续吗?", "???\n continue?");
  p.typeQuestion = T("型号不对，继续吗?", "Bad type,continue?");
  return p;
}

// Erase at the datasheet's VEP, 14.5 V: the entry sets the programming
// level, so the erase level follows it, before the VPP pin is routed.
void TPW785x::EraseClick() {
  if (!Begin(true)) return;
  SetMessage(T("擦除...", "Erase..."));
  EnterProgramMode();
  Ep3->SetVpp(14500);
  Ep3->SetIoMode(0x0F);
  Pins({{16, H}, {10, H}, {17, H}});
  SetAddress(0);
  PutCommand2(CmdDataOut, 0xFF);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Pins({{16, L}});
  PutCommand1(CmdWait100ms);
  Pins({{16, H}});
  PutCommand1(CmdWait100ms);
  FlushCommands();
  SuppliesOff();
  Ep3->SetVpp(12500);
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
  ErrorFlag = 0;
}

uint8_t TPW785x::SecurityByteOfBoxes() const {
  uint8_t b = 0xFF;
  if (Checked("CheckBox6")) b &= uint8_t(~0x01);
  if (Checked("CheckBox7")) b &= uint8_t(~0x02);
  if (Checked("CheckBox8") && GetControl("CheckBox8").enabled) b &= uint8_t(~0x04);
  if (!Checked("CheckBox9") && GetControl("CheckBox9").enabled) b &= uint8_t(~0x80);
  return b;
}

// The address is set after the byte's own entry: the entry drives every pin
// low and then high, so an address set before it became FFFFH and the seeds
// landed on the security byte.
bool TPW785x::WriteSecurityByte(uint32_t a, uint8_t b) {
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  Pins({{17, H}, {16, H}});
  SetAddress(a);
  PutCommand2(CmdDataOut, b);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return false;
  // Four PROG pulses on the byte already on the data port.
  for (int i = 0; i < 4; ++i) ProgPulse16();
  Pins({{13, H}, {17, L}, {13, L}, {17, H}});
  FlushCommands();
  SuppliesOff();
  return true;
}

// The security byte at FFFFH and, on the W77 rows, the seeds at FFFEH and
// FFFDH.  The step routes 12.5 V, so it begins with the contact check
// (without it 12.5 V went to an empty or badly seated socket).  The seed
// boxes are checked before anything is programmed (a box that is no hex
// number wrote an undefined seed), and read only on the rows that write
// seeds: elsewhere the result line shows 00 for both, not seeds the chip
// never received.
void TPW785x::SecrityClick() {
  if (!Contact()) return;
  PrepareChip();
  Ep3->SelectGndPin(0);
  SetMessage(T("写配置(加密)...", "Write config..."));
  const uint8_t security = SecurityByteOfBoxes();
  const bool seeds = GetControl("Edit1").enabled;
  uint32_t seed0 = 0, seed1 = 0;
  if (seeds) {
    const auto s0 = ParseSeedText(Text("Edit1")), s1 = ParseSeedText(Text("Edit2"));
    if (!s0 || !s1) {
      Fail(Format(T("%s 不是十六进制数!", "%s is not a hexadecimal number!"), !s0 ? "Seed_0" : "Seed_1"));
      return;
    }
    seed0 = *s0;
    seed1 = *s1;
  }
  if (!WriteSecurityByte(0xFFFF, security)) return;
  if (seeds && (!WriteSecurityByte(0xFFFE, uint8_t(seed0)) || !WriteSecurityByte(0xFFFD, uint8_t(seed1)))) return;
  Ep3->SelectVppPin(0);
  // Read back, every bit of the security byte and of the seeds written: a
  // byte the chip did not take (bits an earlier write had programmed, a
  // cell that did not program) ended "OK", the auto counting the chip.
  uint8_t read[3] = {};
  if (!ReadSecurityBytes(seeds ? 3 : 1, read)) return;
  const uint8_t asked[3] = {uint8_t(seed1), uint8_t(seed0), security};  // FFFDH, FFFEH, FFFFH
  const int first = seeds ? 0 : 2;
  for (int i = first; i < 3; ++i) {
    if (read[i - first] != asked[i]) {
      Fail(Format(T("写配置出错! (%04X: 写%02x, 读%02x)", "Security write error! (%04X: wrote %02x, read %02x)"),
                  unsigned(0xFFFD + i), unsigned(asked[i]), unsigned(read[i - first])));
      return;
    }
  }
  SetMessage(Format("%02x,%02x,%02x", unsigned(security), unsigned(seed0), unsigned(seed1)));
}

// ---- W78E516 family with LDROM --------------------------------------------

const std::vector<W516Row> &TW78e516x::Rows() {
  static const std::vector<W516Row> rows = {
      // The caption rows are the shipped lines' (the datasheets at hand
      // give the parts' security bits, not the caption table's rows).
      {"0: W78E51C (4K)", 0x0FFF, 0x0FFF, 5000, 0},
      {"1: W78E52C (8K)", 0x1FFF, 0x1FFF, 5000, 0},
      {"2: W78E54C (16K+4K)", 0x3FFF, 0x3FFF, 5000, 0},
      {"3: W78E58B  (32K+4K)", 0x7FFF, 0x8FFF, 5000, 1},
      {"4: W78LE58  (32K+4K)", 0x7FFF, 0x8FFF, 3300, 1},
      {"5: W78E516B (64K+4K)", 0xFFFF, 0x10FFF, 5000, 1},
      {"6: W78LE516 (64K+4K)", 0xFFFF, 0x10FFF, 3300, 1},
      {"7: W77LE516 (64K+4K)", 0xFFFF, 0x10FFF, 3300, 3},
      {"8: W77E532 (128K+4K)", 0x1FFFF, 0x20FFF, 5000, 3},
  };
  return rows;
}

std::string TW78e516x::LineFault(int variant, const std::string &params) {
  if (variant < 0 || variant >= int(Rows().size())) return "";
  // Another row's captions named the row's configuration bits wrongly: the
  // box ticked for "lock" set another bit of the part.
  const int r = Rows()[size_t(variant)].captions;
  if (GetParamIn(params, "cfg=") != r)
    return Format(T("器件行的 cfg=%d 不是此行器件的配置表 (cfg=%d)!",
                    "The device line's cfg=%d is not the configuration table of this row's parts (cfg=%d)!"),
                  GetParamIn(params, "cfg="), r);
  return "";
}

std::vector<T51Row> TW78e516x::DeviceTable() {
  std::vector<T51Row> t;
  for (const W516Row &r : Rows()) {
    T51Row row = MakeRow(r.label, r.aprom);
    row.Codes = {12, 0, 1, 1};
    t.push_back(row);
  }
  return t;
}

const std::array<std::array<std::string, 8>, 10> &TW78e516x::ConfigCaptions() {
  static const auto chinese = [] {
    const std::string lock = "加锁(Lock)", movc = "禁止使用MOVC指令(防解密)", enc = "加密(Encryption)",
                      gain = "震荡增益（0=弱）", r1 = "H/W Reboot=P2.6,P2.7", r2 = "H/W Reboot=P4.3";
    std::array<std::array<std::string, 8>, 10> t{};
    t[0] = {lock, movc, enc, "-", "-", "-", "-", gain};
    t[1] = {lock, movc, enc, "-", r1, r2, "-", gain};
    t[2] = {lock, movc, enc, "-", r1, r2, "NVM", "-"};
    t[3] = {lock, movc, enc, "12/6 clock", r1, r2, "-", "<25MHZ"};
    t[4] = {lock, movc, enc, "H/W Reboot=P4.0", "-", "-", "-", "-"};
    t[5] = {lock, movc, "-", "-", r1, r2, "-", "<25MHZ"};
    return t;
  }();
  static const auto english = [] {
    const std::string lock = "Lock", movc = "No MOVC", enc = "Encryption", gain = "Oscillator 1/2 gain",
                      r1 = "H/W Reboot=P2.6,P2.7", r2 = "H/W Reboot=P4.3";
    std::array<std::array<std::string, 8>, 10> t{};
    t[0] = {lock, movc, enc, "-", "-", "-", "-", gain};
    t[1] = {lock, movc, enc, "-", r1, r2, "-", gain};
    t[2] = {lock, movc, enc, "-", r1, r2, "NVM", "-"};
    t[3] = {lock, movc, enc, "12/6 clock", r1, r2, "-", "<25MHZ"};
    return t;
  }();
  return IsEnglish() ? english : chinese;
}

TW78e516x::TW78e516x() : Winbond51Form("TW78e516x") {
  SetCaption(T("", "for 516b,58b,le58"));
  SetFirstRow(0);
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 27, 28, 17});
  AddOperation("ID", T("厂家代码", "MFG"), [this] { IDClick(); });
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写器件", "Program"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", "检查空片", [this] { BlankClick(); });
  AddOperation("Erase", "擦 除", [this] { EraseClick(); });
  AddOperation("Verify", "校对", [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("Secrity", T("写配置", "Config"), [this] { SecrityClick(); });
  AddLabel("Label1", "");
  AddLabel("Label2", "");
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", T("地址", "Address"));
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", "组合操作");
  AddCheckBox("CheckBox1", "先擦除", true, "GroupBox1");
  AddCheckBox("CheckBox2", "检查空片", true, "GroupBox1");
  AddCheckBox("CheckBox3", "写程序", true, "GroupBox1");
  AddCheckBox("CheckBox4", "校对", true, "GroupBox1");
  AddCheckBox("CheckBox5", "写配置", false, "GroupBox1");
  AutoSequence a = MakeAuto8051({{"CheckBox1", "Erase"},
                                 {"CheckBox2", "Blank"},
                                 {"CheckBox3", "Write"},
                                 {"CheckBox4", "Verify"},
                                 {"CheckBox5", "Secrity"}});
  // The Chinese edition runs the sequence once; the English one repeats it
  // for mass production.
  a.repeatForMassProduction = IsEnglish();
  a.doneText = "正常结束";
  SetAutoSequence(a, "GroupBox1");
  AddGroupBox("GroupBox2", T("配置(打勾编程为0)", "Config(Chedcked = 0)"));
  for (int i = 1; i <= 8; ++i) AddCheckBox(Format("CheckBox0%d", i), "", false, "GroupBox2");
}

const W516Row &TW78e516x::Row516() const { return Rows()[size_t(VariantValid() ? DeviceVariant : 0)]; }
int TW78e516x::LastAddress() const { return Row516().withLdrom; }
int TW78e516x::ApromLast() const { return Row516().aprom; }

void TW78e516x::SetupDevice() {
  table_ = DeviceTable();
  refusal_.clear();
  if (!SetupFrame(Bitstreams8051{})) {
    refusal_ = Message();
    return;
  }
  // "cfg=" names a row of the caption table; any other value is refused
  // (row 0's captions over another part's bits named them wrongly).
  const int r = GetParam("cfg=");
  if (r < 0 || r >= int(ConfigCaptions().size())) {
    refusal_ = Format(T("cfg=%d 不在配置表中!", "cfg=%d is not a row of the configuration table!"), r);
    Fail(refusal_);
    return;
  }
  for (int i = 0; i < 8; ++i) SetCaptionOf(Format("CheckBox0%d", i + 1), ConfigCaptions()[size_t(r)][size_t(i)]);
  Shell().SetEndAddress(uint32_t(LastAddress()));
  SetProgressEnd(LastAddress());
  SetCaptionOf("Label1", Format(T("APROM 的地址:00000-%05x", "APROM Addr:00000-%05x"), unsigned(ApromLast())));
  SetCaptionOf("Label2", Format(T("LDROM 的地址:%05x-%05x", "LDROM Addr:%05x-%05x"), unsigned(ApromLast() + 1),
                                unsigned(LastAddress())));
  Shell().UpdateView();
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(5000);
}

// A line the set-up refused keeps every operation refused, with its reason.
bool TW78e516x::Ready() {
  if (refusal_.empty()) return true;
  Fail(refusal_);
  return false;
}

// VCC on, no clock, PSEN, ALE and EA low, a reset pulse.
void TW78e516x::EnterProgramMode() {
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SetIoMode(7);
  Pins({{29, L}, {30, L}, {31, L}, {28, H}, {27, H}, {16, H}, {17, H}, {9, H}});
  PutCommand1(CmdWait1ms);
  Pins({{9, L}});
  PutCommand1(CmdWait1ms);
  Pins({{14, H}});
  FlushCommands();
  Ep3->SetIoMode(7);
}

void TW78e516x::SetModePins(bool p13, bool p12, bool p11, bool p10) { Pins({{13, p13}, {12, p12}, {11, p11}, {10, p10}}); }

// The contact check in both editions: the English edition's plain power-up
// in its place read an empty socket as a blank chip.
bool TW78e516x::Begin(bool) { return Ready() && Contact(); }

// Reads at the row's supply: 3.3 V only for the LE parts (the 5 V parts read
// at 3.3 V ran below their supply range, and what they returned was not
// their data).
bool TW78e516x::EnterReadMode(BlockCheck check) {
  SetVcc(Row516().readVcc);
  EnterProgramMode();
  if (!PowerOk()) return false;
  SetMessage(check == BlockCheck::Read ? T("读...", "Read code...") : check == BlockCheck::Blank ? "检查空..." : "校对...");
  SetModePins(L, L, L, L);
  Pins({{16, L}, {14, L}, {15, L}});
  FlushCommands();
  return true;
}

// The APROM, then the LDROM with P3.6 high; "bla=" non-zero keeps the blank
// check to the APROM.
std::vector<Mcu8051Form::Area8051> TW78e516x::Areas(bool blank) {
  const int aprom = ApromLast(), last = (blank && GetParam("bla=") != 0) ? aprom : LastAddress();
  std::vector<Area8051> areas{{0, int64_t(aprom) + 1, aprom, nullptr}};
  if (last > aprom) areas.push_back({int64_t(aprom) + 1, last, last, [] { Pins({{16, H}}); }});
  return areas;
}

bool TW78e516x::EnterWriteMode() {
  SetMessage("正在写...");
  SetVcc(5000);
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetModePins(L, L, L, H);
  Pins({{16, L}, {14, H}, {15, H}});
  SetAddress(0);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  return PowerOk();
}

void TW78e516x::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{14, L}});
  PutCommand1(CmdWaitPulse);
  Pins({{14, H}});
}

bool TW78e516x::ReadIdBytes() {
  if (!Contact()) return false;
  SetMessage("ID...");
  SetVcc(Row516().readVcc);
  EnterProgramMode();
  Ep3->SetIoMode(7);
  SetModePins(H, L, H, H);
  Pins({{15, L}, {14, L}});
  FlushCommands();
  ReadReply256(ReplyBuffer);
  ReadId[0] = ReplyBuffer[0];
  Pins({{14, H}});
  SetModePins(H, H, L, L);
  Pins({{14, L}});
  FlushCommands();
  ReadReply256(ReplyBuffer);
  ReadId[1] = ReplyBuffer[0];
  Pins({{14, H}});
  SetMessage(Format("%02x,%02x", ReadId[0], ReadId[1]));
  Ep3->SelectVccPin(0);
  FlushCommands();
  return true;
}

BlockTexts8051 TW78e516x::Texts(BlockCheck) const {
  BlockTexts8051 t;
  t.notBlank = "不空!";
  t.verifyEnglishFormat = "%04x:出错! (文件=%02x,器件=%02x)";
  return t;
}

std::string TW78e516x::BlankQuestion() const {
  return T("可能已经加了密，检查结果会不准确。\n继续吗?", "Read ID bad\nContinue?");
}

SignaturePolicy TW78e516x::Policy() const {
  SignaturePolicy p;
  p.bytes = 2;
  p.matchFirst = true;
  p.ffBothBytes = false;
  p.lockedQuestion = "已经加了密，或者是空插座，\n继续吗?";
  p.typeQuestion = "型号不对，继续吗?";
  return p;
}

void TW78e516x::EraseClick() {
  if (!Begin(true)) return;
  SetMessage("擦除...");
  SetVcc(5000);
  EnterProgramMode();
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x0F);
  SetModePins(L, H, H, L);
  Pins({{15, H}, {14, L}, {16, H}});
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  FlushCommands();
  Ep3->SelectVccPin(0);
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
  ErrorFlag = 0;
}

uint8_t TW78e516x::ConfigOfBoxes() const {
  uint8_t c = 0;
  for (int i = 0; i < 8; ++i)
    if (Checked(Format("CheckBox0%d", i + 1))) c |= uint8_t(1u << i);
  return c;
}

// The configuration byte at FFFFH with the LDROM selected, written
// inverted: a ticked box programs its bit to 0.
void TW78e516x::SecrityClick() {
  // The contact and over-current checks of the form's other chip
  // operations: without them the configuration byte of an empty socket, or
  // of a chip whose supply had failed, was reported "OK".
  if (!Begin(true)) return;
  SetMessage("写Config");
  const uint8_t c = ConfigOfBoxes();
  SetVcc(5000);
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetModePins(L, L, L, H);
  Pins({{16, H}, {14, H}, {15, H}});
  SetAddress(0xFFFF);
  FlushCommands();
  if (!PowerOk()) return;
  ProgramByte(uint8_t(~c));
  FlushCommands();
  Ep3->SelectVccPin(0);
  // Read back, all eight bits (at FFFFH with the LDROM selected): a bit an
  // earlier write had programmed, or a byte the chip did not take, ended
  // "OK" and the auto counted the chip.
  uint8_t read = 0;
  if (!ReadConfigByte(read)) return;
  if (read != uint8_t(~c)) {
    Fail(Format(T("写配置出错! (写%02x, 读%02x)", "Config error! (wrote %02x, read %02x)"), unsigned(uint8_t(~c)),
                unsigned(read)));
    return;
  }
  SetMessage("OK");
}

bool TW78e516x::ReadConfigByte(uint8_t &read) {
  if (!EnterReadMode(BlockCheck::Read)) return false;
  Pins({{16, H}});
  SetAddress(0xFFFF);
  ReadReply256(ReplyBuffer);
  read = ReplyBuffer[0];
  SuppliesOff();
  return true;
}

// The blank check reads the configuration byte too (its lock bit among
// them), which the erase clears: a chip whose code read FFH passed "Blank
// OK" with its configuration programmed.
bool TW78e516x::RestBlank() {
  const std::string done = Message();  // the walk's end text, shown again after the read
  uint8_t read = 0;
  if (!ReadConfigByte(read)) return false;
  if (read == 0xFF) {
    SetMessage(done);
    return true;
  }
  Fail(Format(T("配置字节不空! (%02x)", "Config byte not blank! (%02x)"), unsigned(read)));
  return false;
}

}  // namespace kiv
