// The STC 8051 forms: TStc516x2ad (the multiplexed bus) and TStc89x (AP and
// ISP areas).
#include "devices/mcu-8051/Stc89.h"

#include <algorithm>
#include <utility>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TStc516x2ad *Stc516x2ad = nullptr;
TStc89x *Stc89x = nullptr;

namespace {

T51Row StcRow(const char *label, int32_t last, std::array<uint8_t, 4> codes = {}) {
  T51Row r = MakeRow(label, last);
  r.Codes = codes;
  return r;
}
}  // namespace

// ==== TStc516x2ad ===========================================================

std::vector<T51Row> TStc516x2ad::DeviceTable() {
  return {StcRow("Exit", 0),
          StcRow("1:STC89LE51AD/X2   4K", 0x0FFF),
          StcRow("2:STC89LE52AD/X2   8K", 0x1FFF),
          StcRow("3:STC89LE54AD/X2   16K", 0x3FFF),
          StcRow("4:STC89LE58AD/X2   32K", 0x7FFF),
          StcRow("5:STC89LE516AD/X2   64K", 0xFFFF),
          StcRow("6:STC89LE516X2   64K", 0xFFFF)};
}

std::vector<std::string> TStc516x2ad::IspSpaceItems() {
  std::vector<std::string> items = {T("没有 (0.0KB)", "No (0.0KB)")};
  // Each item says its bases: the addresses in hex with "h", the size in
  // decimal KB, worked out from the space (the first texts gave the
  // addresses with no base, and named the last item's 8 KB space "9.0K").
  for (int n = 1; n <= 15; ++n) {
    const int bytes = 0x200 * (n + 1);
    const int from = 0x10000 - bytes;
    items.push_back(Format("0%04Xh to 0FFFFh(%d.%dKB)", unsigned(from), bytes / 1024, bytes % 1024 * 10 / 1024));
  }
  items.push_back(" ");
  return items;
}

TStc516x2ad::TStc516x2ad() : Mcu8051Form("TStc516x2ad"), table_(DeviceTable()) {
  SetConnectionErrorText("连接错误!");
  AddOperation("Read1", T("读程序", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写程序", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("Secrity", T("写配置", "Option"), [this] { SecrityClick(); });
  AddOperation("Button2", T("读配置", "Read Opt"), [this] { Button2Click(); });
  AddOperation("Button3", T("厂家ID", "ID"), [this] { IDClick(); });
  AddReadOnlyEdit("Msg", "", "");
  AddReadOnlyEdit("Edit6", "", "");
  AddReadOnlyEdit("Edit7", "", "");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckBox1", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空片", "Blank"), false, "GroupBox1");
  AddCheckBox("CheckBox3", T("写程序", "Programe"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckBox5", T("写配置", "Option"), true, "GroupBox1");
  AddGroupBox("GroupBox2", T("Option（内部配置）", "Option"));
  AddCheckBox("CheckBox6", T("Loke(加密)", "Loke"), true, "GroupBox2");
  AddCheckBox("CheckBox7", T("ENCRYTP (随机数混合)", "ENCRYTP "), true, "GroupBox2");
  AddCheckBox("CheckBox8", T("MOVCL(禁止MOVC指令)", "MOVCL"), false, "GroupBox2");
  AddCheckBox("CheckBox9", T("HWEN_ISP(复位启动ISP)", "HWEN_ISP"), false, "GroupBox2");
  AddCheckBox("CheckBox10", T("EN6T (6个时钟)", "EN6T "), false, "GroupBox2");
  const auto items = IspSpaceItems();
  AddComboBox("ComboBox1", "ISP空间：", items, items.front(), "Label1", "GroupBox2").editable = false;
  AutoSequence a = MakeAuto8051({{"CheckBox1", "Erase"},
                                 {"CheckBox2", "Blank"},
                                 {"CheckBox3", "Write"},
                                 {"CheckBox4", "Verify"},
                                 {"CheckBox5", "Secrity"}});
  a.doneText = T("正常结束", "OK");
  SetAutoSequence(a, "GroupBox1");
}

void TStc516x2ad::SetupDevice() {
  if (!SetupFrame(Bitstreams8051{})) return;
  SetVpp(5000);
  SetVcc(5000);
  Ep3->SelectGndPin(SocketGndPin);
}

void TStc516x2ad::SetModePins(uint16_t mode) {
  static constexpr uint8_t kPins[10] = {28, 27, 26, 25, 24, 23, 22, 21, 3, 7};
  for (int k = 0; k < 10; ++k) SetPinLevel((mode >> (9 - k)) & 1, kPins[k]);
}

void TStc516x2ad::SetStcAddress(uint32_t a) { LatchedAddress(a, {10, 11, 12, 13, 14, 15, 16, 17}); }

void TStc516x2ad::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Ep3->PinHigh(27);
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWaitTiny);
  Ep3->PinLow(27);
}

bool TStc516x2ad::PowerUp() {
  if (!ContactOk(SocketGndPin, SocketContactMask())) return false;
  Ep3->SelectVccPin(SocketVccPin);
  PutCommand1(CmdWait10ms);
  return true;
}

void TStc516x2ad::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SetPinAttr(40, true);
  Ep3->SelectVccPin(0);
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, false);
  Ep3->WritePort(0, 0xFF);
  Pins({{19, L}, {31, L}, {29, L}, {30, H}, {9, H}, {28, H}, {27, H}, {26, H}, {24, L}, {23, L}, {22, L}, {21, H},
        {3, H}});
  Ep3->SelectVccPin(SocketVccPin);
  FlushCommands();
}

void TStc516x2ad::Scan(BlockCheck check) {
  if (!PowerUp()) return;
  EnterProgramMode();
  SetMessage(check == BlockCheck::Read    ? Frame8051Texts::Reading()
             : check == BlockCheck::Blank ? Frame8051Texts::Blanking()
                                          : Frame8051Texts::Verifying());
  if (check == BlockCheck::Read) {
    SetModePins(kReadCode);
    if (!PowerOk()) return;
  } else {
    if (!PowerOk()) return;
    SetModePins(kReadCode);
  }
  const int64_t last = Row().LastAddress;
  // 64-byte blocks while a < the last address and a <= EndAddress, their
  // replies batched; a read stores nothing past EndAddress.
  const BlockRead read{.from = 0,
                       .limit = last,
                       .lastByte = last,
                       .end = EndAddress(),
                       .perBatch = kReplies64PerBatch,
                       .perPiece = kBlocksPerPiece,
                       .address =
                           [this](int64_t a) {
                             Ep3->SetIoMode(0x0F);
                             Ep3->PinHigh(25);
                             SetStcAddress(uint32_t(a));
                           },
                       .byte = [](int64_t at) { LatchedReadByte(uint8_t(at & 0xFF)); },
                       .close = [] { PutCommand2(CmdNop, CmdNop); }};
  BlockTexts8051 texts;
  texts.notBlank = T("器件不空", "Error!");
  texts.verifyChineseFormat = "校对出错！";
  texts.verifyEnglishFormat = "Verify error！";
  if (!ReadBlocks(check, read, texts)) return;
  ShowRowProgress(int(last));
  SuppliesOff();
  if (check == BlockCheck::Read) {
    FlushCommands();
    SetMessage("OK");
    Shell().UpdateView();
    BringToFront();
    return;
  }
  SetMessage(check == BlockCheck::Blank ? "OK!" : T("校对正确!", "OK!"));
  ErrorFlag = 0;
}

bool TStc516x2ad::ReadPair(uint16_t mode0, uint16_t mode1, uint8_t out[2]) {
  if (!PowerUp()) return false;
  EnterProgramMode();
  // The supply checked before the two bytes are read: after an over-current
  // the options read FFh, "OK", and the boxes showed a chip without options.
  if (!PowerOk()) return false;
  for (uint32_t k = 0; k < 2; ++k) {
    SetModePins(k == 0 ? mode0 : mode1);
    Ep3->SetIoMode(0x0F);
    Ep3->PinHigh(25);
    SetStcAddress(k);
    Ep3->SetIoMode(7);
    Ep3->PinLow(25);
    PutCommand1(CmdDataIn);
    Ep3->PinHigh(25);
  }
  PutCommand2(CmdNop, CmdNop);
  ReadReply64(ReplyBuffer);
  Ep3->SelectVccPin(0);
  out[0] = ReplyBuffer[0];
  out[1] = ReplyBuffer[1];
  return true;
}

bool TStc516x2ad::IDClick() {
  uint8_t id[2];
  if (!ReadPair(kReadId0, kReadId1, id)) return false;
  ReadId[0] = id[0];
  ReadId[1] = id[1];
  ReadId[2] = 0;
  SetMessage(Format(T("厂家ID: %02x,%02x", "ID: %02x,%02x"), ReadId[0], ReadId[1]));
  return true;
}

void TStc516x2ad::WriteClick() {
  if (!IDClick()) return;
  if (ExpectedId[0] != 0 && (ReadId[0] != ExpectedId[0] || ReadId[1] != ExpectedId[1])) {
    Fail(T("错误厂家ID!", "Bad ID!"));
    return;
  }
  if (!PowerUp()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(Frame8051Texts::Writing());
  EnterProgramMode();
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x0F);
  SetModePins(kWriteCode);
  // 256-byte blocks, every byte up to the row's last address and EndAddress.
  const int64_t last = Row().LastAddress;
  const int64_t end = EndAddress();
  for (int64_t a = 0; a < last && a <= end; a += 256) {
    ShowRowProgress(int(a));
    SetStcAddress(uint32_t(a));
    for (int64_t i = 0; i < 256 && a + i <= end && a + i <= last; ++i) {
      PutCommand2(CmdDataOut, uint8_t(i));
      Pins({{8, H}, {8, L}});
      ProgramByte(DataBuffer[a + i]);
    }
    FlushCommands();
  }
  ShowRowProgress(int(last));
  SuppliesOff();
  SetMessage("OK");
  ErrorFlag = 0;
}

void TStc516x2ad::EraseClick() {
  if (!PowerUp()) return;
  SetMessage(Frame8051Texts::Erasing());
  EnterProgramMode();
  if (!PowerOk()) return;
  Ep3->SetIoMode(0xFF);
  SetModePins(kErase);
  FlushCommands();
  Ep3->PinLow(21);
  for (int i = 0; i < 30; ++i) PutCommand1(CmdWait10ms);
  Ep3->PinLow(23);
  PutCommand1(CmdWaitShort);
  Ep3->PinHigh(21);
  SuppliesOff();
  FlushCommands();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
}

uint8_t TStc516x2ad::OptionByte0() const {
  int set = 0;
  for (int k = 0; k < 4; ++k)
    if (Checked("CheckBox" + std::to_string(6 + k))) set |= 1 << k;
  set |= (std::max(ItemIndex("ComboBox1"), 0) & 0x0F) << 4;
  return uint8_t(~set);
}

uint8_t TStc516x2ad::OptionByte1() const { return uint8_t(~(Checked("CheckBox10") ? 4 : 0)); }

// The blank check reads the option bytes too, which the erase clears with
// the code: a chip with an option set (locked, ISP space) passed as blank.
void TStc516x2ad::BlankClick() {
  Scan(BlockCheck::Blank);
  if (ErrorFlag) return;
  const std::string done = Message();
  uint8_t raw[2];
  if (!ReadPair(kReadOptions, kReadOptions, raw)) return;
  if (raw[0] != 0xFF || raw[1] != 0xFF) {
    Fail(Format(T("配置不空! (%02x,%02x)", "Option not blank! (%02x,%02x)"), unsigned(raw[0]), unsigned(raw[1])));
    return;
  }
  SetMessage(done);
}

void TStc516x2ad::SecrityClick() {
  // The option write checks the socket as the form's other chip operations
  // do: without it an empty socket was "written" and reported "OK".
  if (!ContactOk(SocketGndPin, SocketContactMask())) return;
  SetMessage("加密...");  // both editions
  const uint8_t b0 = OptionByte0(), b1 = OptionByte1();
  EnterProgramMode();
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x0F);
  SetModePins(kWriteOptions);
  SetStcAddress(0);
  ProgramByte(b0);
  SetStcAddress(1);
  ProgramByte(b1);
  SuppliesOff();
  FlushCommands();
  // Read back, the whole of both bytes: the write ended "OK" unread, and a
  // cell that did not take, or a bit already set that the boxes leave
  // clear, was counted as written.
  const auto read = [this](std::vector<WrittenWord> &w) {
    uint8_t raw[2];
    if (!ReadPair(kReadOptions, kReadOptions, raw)) return false;
    w[0].read = raw[0];
    w[1].read = raw[1];
    return true;
  };
  if (!WrittenWordsTaken({{b0, 0, 0xFF}, {b1, 0, 0xFF}}, read, T("配置校对错!", "Option verify error!"))) return;
  SetMessage("OK");
}

void TStc516x2ad::Button2Click() {
  uint8_t raw[2];
  if (!ReadPair(kReadOptions, kReadOptions, raw)) return;
  const uint8_t b = uint8_t(~raw[0]);
  for (int k = 0; k < 4; ++k) SetChecked("CheckBox" + std::to_string(6 + k), (b >> k) & 1);
  SetItemIndex("ComboBox1", b >> 4);
  SetMessage("OK");
  SetChecked("CheckBox10", (~raw[1] >> 2) & 1);
}

// ==== TStc89x ===============================================================

std::vector<T51Row> TStc89x::DeviceTable() {
  return {StcRow("0: ", 0, {0, 0, 0, 1}),
          StcRow("1: STC89C51RC (4K+4K)", 0x3BFF, {12, 0, 1, 1}),
          StcRow("2: STC89C52RC (8K+4K)", 0x3BFF, {12, 0, 1, 1}),
          StcRow("3: STC89C53RC (12K+4K)", 0x3BFF, {12, 0, 1, 1}),
          StcRow("4: STC89C54RC+ (16K+4K)", 0xFBFF, {12, 0, 1, 1}),
          StcRow("5: STC89C58RC+ (32K+4K)", 0xFBFF, {12, 0, 1, 1}),
          StcRow("6: STC89C516RC+ (60K+4K)", 0xFBFF, {12, 0, 1, 1})};
}

const std::vector<TStc89x::Areas> &TStc89x::AreaTable() {
  static const std::vector<Areas> areas = {{0, 0},           {0x1000, 0x2C00}, {0x2000, 0x2C00}, {0x2C00, 0x2C00},
                                           {0x4000, 0xEC00}, {0x8000, 0xEC00}, {0xEC00, 0xEC00}};
  return areas;
}

const std::array<std::array<std::string, 8>, 10> &TStc89x::OptionCaptions() {
  static const std::array<std::array<std::string, 8>, 10> captions = [] {
    std::array<std::array<std::string, 8>, 10> c{};
    c[0] = {T("Lock 加锁", "Lock "),
            T("SB 读加密", "SB "),
            T("MOVCL 禁止使用MOVC指令", "MOVCL "),
            T("EN6T 双倍速度", "EN6T "),
            T("HWBS 上电复位执行ISP", "HWBS "),
            T("OSC 1/2 gain(弱震荡) ", "OSC 1/2 gain"),
            T("禁止访问内部XRAM", "No Internal XRAM"),
            T("停电关狗/复位关狗", "Power down stop wtd")};
    return c;
  }();
  return captions;
}

TStc89x::TStc89x() : Mcu8051Form("TStc89x"), table_(DeviceTable()) {
  SetAddressPins({21, 22, 23, 24, 25, 26, 27, 28});
  AddOperation("ID", T("读配置", "Read Opt"), [this] { IDClick(); });
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写器件", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddReadOnlyEdit("Msg", "", "");
  AddReadOnlyEdit("Edit6", "", "");
  AddReadOnlyEdit("Edit7", "", "");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckBox1", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox3", T("写程序", "Programe"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckBox5", T("写配置", "Option"), true, "GroupBox1");
  AddGroupBox("GroupBox2", T("Option 配置(打勾有效)", "Option"));
  static const char *const kDesign[8] = {"Lock", "SB", "MOVCL", "EN6T", "HWBS", "OSC", "RAM", "WTD"};
  for (int k = 0; k < 8; ++k)
    AddCheckBox(Format("CheckBox0%d", k + 1), kDesign[k], k < 3 || k == 6, "GroupBox2");
  AddOperation("Secrity", T("写配置", "Option"), [this] { SecrityClick(); }, "GroupBox2");
  AddGroupBox("GroupBox3", "ISP Space ");
  AddLabel("Label1", "", "GroupBox3");
  AddLabel("Label2", "", "GroupBox3");
  AddComboBox("ComboBox1", "", {"0K", "1K", "2K", "4K"}, T("0K", "1K"), "", "GroupBox3");
  // Without the hex window the sequence is refused before it starts.
  AutoSequence a = MakeAuto8051({{"CheckBox1", "Erase"},
                                 {"CheckBox2", "Blank"},
                                 {"CheckBox3", "Write"},
                                 {"CheckBox4", "Verify"},
                                 {"CheckBox5", "Secrity"}},
                                true);
  a.doneText = T("正常结束", "OK");
  SetAutoSequence(a, "GroupBox1");
}

std::string TStc89x::LineFault(const std::string &params) {
  // Any other value showed row 0's captions unsaid.
  return LineWindowsFault(params, {{"cfg=", 0, int(OptionCaptions().size()) - 1}});
}

void TStc89x::SetupDevice() {
  if (!SetupFrame(Bitstreams8051{})) return;
  SetMessage("");  // this form shows no connection text
  const int n = GetParam("cfg=");
  const auto &row = OptionCaptions()[size_t(n >= 0 && n <= 9 ? n : 0)];
  for (int k = 0; k < 8; ++k) SetCaptionOf(Format("CheckBox0%d", k + 1), row[size_t(k)]);
  const Areas &areas = AreaTable()[size_t(DeviceVariant)];
  SetCaptionOf("Label1", Format(" AP的地址:0000-%04x", unsigned(areas.apSize - 1)));
  SetCaptionOf("Label2", Format("ISP的地址:%04x-%04x", unsigned(areas.ispStart), unsigned(Row().LastAddress)));
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(5000);
  SetVcc(3300);
}

bool TStc89x::ContactsOk() { return ContactOk(SocketGndPin, SocketContactMask()); }

void TStc89x::SetPort3(uint8_t setting, bool upward) {
  for (int k = 0; k < 8; ++k) {
    const int bit = upward ? k : 7 - k;
    SetPinLevel((setting >> bit) & 1, 10 + bit);
  }
}

void TStc89x::EnterProgramMode() {
  SetVcc(3300);
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(18, false);
  Ep3->SetPinAttr(19, false);
  Ep3->SetIoMode(7);
  Pins({{19, L}, {29, L}, {30, H}, {31, L}});
  SetPort3(kEntry, true);
  Ep3->PinHigh(9);
  FlushCommands();
  Ep3->SetIoMode(7);
}

void TStc89x::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{11, L}, {12, H}});
  PutCommand1(CmdWaitPulse);
  Pins({{12, L}, {11, H}});
}

// The AP area, then the ISP area; the 12 KB part's areas meet.
std::vector<Mcu8051Form::Area8051> TStc89x::Walk() const {
  const Areas &areas = AreaTable()[size_t(VariantValid() ? DeviceVariant : 0)];
  const int64_t ispEnd = Row().LastAddress;
  return {Area8051{0, areas.apSize, areas.apSize - 1, nullptr},
          Area8051{areas.ispStart, ispEnd, ispEnd, nullptr}};
}

void TStc89x::Scan(BlockCheck check) {
  if (!ContactsOk()) return;
  if (check == BlockCheck::Verify) SetMessage(Frame8051Texts::Verifying());
  EnterProgramMode();
  if (!PowerOk()) return;
  if (check == BlockCheck::Read) SetMessage(T("读...", "Read code..."));
  if (check == BlockCheck::Blank) SetMessage(Frame8051Texts::Blanking());
  Ep3->PinLow(10);
  FlushCommands();
  BlockTexts8051 texts;
  texts.notBlank = T("不空!", "Error!");
  texts.verifyEnglishFormat = "%04x:Error! (Buffer=%02x,Chip=%02x)";
  // Every area is bounded by EndAddress: an area that starts past it is
  // neither read nor compared (the blank check reads every area).
  const int64_t end = CheckEnd(check);
  for (const Area8051 &area : Walk()) {
    if (area.from > end) break;
    if (!ScanBlocks(check, area.from, area.limit, area.lastByte, end, texts)) return;
  }
  SetPinLevel(check != BlockCheck::Blank, 10);
  EndBlocks(check, Row().LastAddress, texts);
}

bool TStc89x::IDClick() {
  if (!ContactsOk()) return false;
  SetMessage("ID...");
  EnterProgramMode();
  Ep3->SetIoMode(7);
  SetPort3(kReadId);
  SetAddress(0);
  FlushCommands();
  ReadReply256(ReplyBuffer);
  ReadId[0] = ReplyBuffer[0];
  ReadId[1] = ReplyBuffer[1];
  Ep3->PinHigh(10);
  FlushCommands();
  Ep3->SelectVccPin(0);
  SetMessage(Format("%02x,%02x", ReadId[0], ReadId[1]));
  return true;
}

// Without a buffer window the write is refused, as in the other 8051 forms:
// it programmed whatever the buffer last held, data the user could not see.
void TStc89x::WriteClick() {
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  if (!ContactsOk()) return;
  SignaturePolicy policy;
  policy.matchFirst = true;  // a matching ID passes before the locked-chip test
  policy.ffBothBytes = false;
  policy.lockedQuestion = T("已经加了密，或者是空插座，\n继续吗?", "Bad ID，\nContinue?");
  policy.typeQuestion = T("型号不对，继续吗?", "Bad type，Continue?");
  if (!CheckSignature([this] { return IDClick(); }, policy)) return;
  SetMessage(Frame8051Texts::Writing());
  EnterProgramMode();
  SetVcc(5000);
  Ep3->SetIoMode(0x0F);
  SetPort3(kWriteCode);
  SetAddress(0);
  FlushCommands();
  if (!PowerOk()) return;
  WriteAreas(Walk(), [](uint8_t b) { ProgramByte(b); }, Row().LastAddress);
  ReleaseDataPort();
}

// The write, erase and option write drive P0 (socket pins 32 to 39) with
// their last byte; once VCC is off it lets go (I/O mode 7, the reads'
// mode).  Left driven, its highs fed the unpowered chip through its port
// pins, and a chip put in next found its VCC lead powered (a 32-pin memory
// has VCC on pin 36) and its outputs on against the pins this form drives.
void TStc89x::ReleaseDataPort() { Ep3->SetIoMode(7); }

void TStc89x::EraseClick() {
  if (!ContactsOk()) return;
  SetMessage(Frame8051Texts::Erasing());
  EnterProgramMode();
  SetVcc(5000);
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x0F);
  SetPort3(kEraseSetting);
  SetAddress(0xFFFF);
  PutCommand2(CmdDataOut, 0xFF);
  FlushCommands();
  Pins({{13, H}, {11, L}});
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdWait100ms);
  Pins({{13, L}, {11, H}});
  FlushCommands();
  Ep3->SelectVccPin(0);
  ReleaseDataPort();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
  ErrorFlag = 0;
}

uint8_t TStc89x::OptionByte0() const {
  const std::string space = Text("ComboBox1");
  const int field = space == "1K" ? 1 : space == "2K" ? 2 : space == "4K" ? 3 : 0;
  int b = field << 4;
  for (int k = 0; k < 3; ++k)
    if (Checked(Format("CheckBox0%d", k + 1))) b |= 1 << k;
  return uint8_t(b);
}

uint8_t TStc89x::OptionByte1() const {
  static constexpr int kBits[5] = {0, 1, 4, 6, 7};  // CheckBox04 .. CheckBox08
  int b = 0;
  for (int k = 0; k < 5; ++k)
    if (Checked(Format("CheckBox0%d", k + 4))) b |= 1 << kBits[k];
  return uint8_t(b);
}

void TStc89x::SecrityClick() {
  // The contact check and, at the writing voltage, the over-current check,
  // as the form's write and erase have them: without them an empty socket,
  // or a chip whose supply had failed, was reported "OK".
  if (!ContactsOk()) return;
  SetMessage(T("写Config", "Option..."));
  const uint8_t b0 = OptionByte0(), b1 = OptionByte1();
  EnterProgramMode();
  SetVcc(5000);
  Ep3->SetIoMode(0x0F);
  SetPort3(kWriteOptions);
  SetAddress(0);
  FlushCommands();
  if (!PowerOk()) return;
  ProgramByte(uint8_t(~b0));
  NextAddress();
  ProgramByte(uint8_t(~b1));
  Ep3->SelectVccPin(0);
  ReleaseDataPort();
  FlushCommands();
  SetMessage("OK");
}

}  // namespace kiv
