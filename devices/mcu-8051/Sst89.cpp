// The SST89 forms: one skeleton, three tables.
#include "devices/mcu-8051/Sst89.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TSST89e564x *SST89e564x = nullptr;
TSST89e554x *SST89e554x = nullptr;
TSST89c5x1 *SST89c5x1 = nullptr;

namespace {
using Id = SstFormKind::Id;

std::vector<T51Row> TableOf(const SstFormKind &k) {
  std::vector<T51Row> t;
  for (const SstRow &r : k.rows) {
    T51Row row = MakeRow(r.label, r.lastAddress);
    row.Codes = {0, 19, 1, 1};
    t.push_back(row);
  }
  return t;
}

// The commands of the groups (mode pins 17, 16, 28, 27 and address).
const SstCommand kSc0{"CheckBox9", H, L, L, H, 0x5A00};
const SstCommand kSc1{"CheckBox10", H, L, L, H, 0xAA00};
const SstCommand kClock{"CheckBox11", H, L, L, L, 0x5500};
const SstCommand kSb1{"CheckBox6", H, H, H, H, -1};
const SstCommand kSb2{"CheckBox7", L, L, H, H, -1};
const SstCommand kSb3{"CheckBox8", L, H, L, H, -1};
const SstCommand kRb0{"CheckBox9", H, L, L, L, -1};
const SstCommand kRb1{"CheckBox10", H, L, L, H, -1};
// External-host mode runs at 5 V; a part of a lower supply has no place in it.
constexpr int kHostModeMv = 5000;
}  // namespace

// ---- The three tables -----------------------------------------------------

const SstFormKind &TSST89e564x::Kind564() {
  static const SstFormKind k{Id::E564,
                             "TSST89e564x",
                             SstFormKind::Map::TwoBlocks,
                             1,
                             {{"Exit", 0, 0, 0},
                              {"1: SST89C54", 0x3FFF, 0xF000, 5000},
                              {"2: SST89C58", 0x7FFF, 0xF000, 5000},
                              {"3: SST89E554RC", 0x7FFF, 0xE000, 5000},
                              {"4: SST89E564RD", 0xFFFF, 0x8000, 5000},
                              {"5: SST89V554RC", 0x7FFF, 0xE000, 3300},
                              {"6: SST89V564RD", 0xFFFF, 0x8000, 3300}},
                             {kSc0, kClock},
                             {kSb1, kSb2, kSb3},
                             {{"CheckBox1", "Erase"},
                              {"CheckBox2", "Blank"},
                              {"CheckBox3", "Write"},
                              {"CheckBox4", "Verify"},
                              {"CheckBox5", "Config"},
                              {"CheckBox15", "Secu"}},
                             false};
  return k;
}

const SstFormKind &TSST89e554x::Kind554() {
  static const SstFormKind k{Id::E554,
                             "TSST89e554x",
                             SstFormKind::Map::SkippedGap,
                             0,
                             {{"0: SST89E51RD", 0x0FFF, 0xF000, 5000},
                              {"1: SST89E52RD", 0x1FFF, 0xF000, 5000},
                              {"2: SST89E54RD", 0x3FFF, 0xF000, 5000},
                              {"3: SST89E554RC", 0x7FFF, 0xE000, 5000},
                              {"4: SST89E564RD", 0xFFFF, 0x8000, 5000},
                              {"5: SST89V554RC", 0x7FFF, 0xE000, 3300},
                              {"6: SST89V564RD", 0xFFFF, 0x8000, 3300}},
                             {kSc0, kSc1, kClock},
                             {kSb1, kSb2, kSb3},
                             {{"CheckBox1", "Erase"},
                              {"CheckBox2", "Blank"},
                              {"CheckBox5", "Config"},
                              {"CheckBox3", "Write"},
                              {"CheckBox4", "Verify"},
                              {"CheckBox12", "Secu"}},
                             false};
  return k;
}

const SstFormKind &TSST89c5x1::KindC5x() {
  static const SstFormKind k{Id::C5x,
                             "TSST89c5x1",
                             SstFormKind::Map::SkippedGap,
                             1,
                             {{"Exit", 0, 0, 0}, {"1: SST89C54", 0x3FFF, 0xF000, 5000},
                              {"2: SST89C58", 0x7FFF, 0xF000, 5000}},
                             {},
                             {kSb1, kSb2, kSb3, kRb0, kRb1},
                             {{"CheckBox1", "Erase"},
                              {"CheckBox2", "Blank"},
                              {"CheckBox3", "Write"},
                              {"CheckBox4", "Verify"},
                              {"CheckBox5", "Secrity"}},
                             true};
  return k;
}

std::vector<T51Row> TSST89e564x::DeviceTable() { return TableOf(Kind564()); }
std::vector<T51Row> TSST89e554x::DeviceTable() { return TableOf(Kind554()); }
std::vector<T51Row> TSST89c5x1::DeviceTable() { return TableOf(KindC5x()); }

// ---- The skeleton ---------------------------------------------------------

TSst89Form::TSst89Form(const SstFormKind &kind) : Mcu8051Form(kind.formClass), kind_(kind) {
  const Id id = kind.id;
  SetFirstRow(kind.firstRow);
  table_ = TableOf(kind);
  SetAddressPins({21, 22, 23, 24, 25, 26, 14, 15});
  if (id == Id::C5x) {
    SetCaption("SST89c54/58");
    AddExitButton(T("退 出", "Exit"));
  }
  AddOperation("ReadID", T("厂家代码", "MFG"), [this] { ReadIDClick(); });
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写器件", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddReadOnlyEdit("Edit6", "", T("地址", "Address"));
  AddReadOnlyEdit("Msg", "", "提示信息");
  if (id != Id::E564) AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  if (id == Id::E564) {
    AddLabel("Label1", "Block0:  0000 to 0ffff");
    AddLabel("Label2", "Block1: 10000 to 11fff");
  }
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckBox1", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox3", T("写器件", "Programe"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckBox5", T("写配置", "Config"), false, "GroupBox1");
  if (id == Id::E564) AddCheckBox("CheckBox15", T("加密", "Security"), false, "GroupBox1");
  if (id == Id::E554) AddCheckBox("CheckBox12", T("加密", "Security"), false, "GroupBox1");
  AutoSequence a = MakeAuto8051(kind.steps);
  a.repeatForMassProduction = kind.massProduction;
  a.doneText = T("正常结束", id == Id::C5x ? "Achieved" : "Achieved!");
  SetAutoSequence(a, "GroupBox1");
  if (id == Id::C5x) {
    AddOperation("Secrity", T("写配置", "Config"), [this] { RunCommands(kind_.security, T("加密...", "Config...")); });
    AddGroupBox("GroupBox2", T("配置(勾=1)", "Config(Checked=1)"));
    AddCheckBox("CheckBox6", T("SB1 加密位1", "SB1 "), false, "GroupBox2");
    AddCheckBox("CheckBox7", T("SB2 加密位2", "SB2 "), false, "GroupBox2");
    AddCheckBox("CheckBox8", T("SB3 加密位3", "SB3 "), false, "GroupBox2");
    AddCheckBox("CheckBox10", "RB1", false, "GroupBox2");
    AddCheckBox("CheckBox9", "RB0 ", false, "GroupBox2");
    return;
  }
  AddOperation("Config", T("写配置", "Config"),
               [this, id] { RunCommands(kind_.config, id == Id::E564 ? "Config..." : T("配置...", "Config...")); });
  AddGroupBox("GroupBox2", T("配置(勾=1)", "Config(v =1)"));
  AddCheckBox("CheckBox9", "SC0 ", false, "GroupBox2");
  if (id == Id::E554) AddCheckBox("CheckBox10", "SC1", false, "GroupBox2");
  AddCheckBox("CheckBox11", "Clock (6/12)", false, "GroupBox2");
  AddOperation("Secu", T("加密", "Security"),
               [this, id] { RunCommands(kind_.security, T("加密...", id == Id::E554 ? "" : "Security...")); });
  AddGroupBox("GroupBox3", T("加密方式", "Secu mode"));
  AddCheckBox("CheckBox6", T("SB1 加密位1", "SB1 "), false, "GroupBox3");
  AddCheckBox("CheckBox7", T("SB2 加密位2", "SB2 "), false, "GroupBox3");
  AddCheckBox("CheckBox8", T("SB3 加密位3", "SB3 "), false, "GroupBox3");
}

TSST89e564x::TSST89e564x() : TSst89Form(Kind564()) {}
TSST89e554x::TSST89e554x() : TSst89Form(Kind554()) {}
TSST89c5x1::TSST89c5x1() : TSst89Form(KindC5x()) {}

const SstRow &TSst89Form::RowSst() const {
  return kind_.rows[size_t(VariantValid() ? DeviceVariant : kind_.firstRow)];
}

// The SST89V parts run at 3.3 V and their datasheets give them in-application
// programming only, no external-host mode: 5 V on them would harm them.
std::string TSst89Form::RowRefusal(const SstFormKind &kind, int variant) {
  if (variant < kind.firstRow || variant >= int(kind.rows.size())) return "";
  const SstRow &r = kind.rows[size_t(variant)];
  if (r.volts == kHostModeMv) return "";
  std::string part = r.label;
  part = part.substr(part.find(": ") + 2);
  return Format(T("%s: 3.3V 器件, 只能在系统中编程, 本窗体的 5V 外部编程方式会损坏它!",
                  "%s: a 3.3 V part, programmed in-application only; this form's 5 V external-host mode would harm it!"),
                part.c_str());
}

bool TSst89Form::Refused() {
  if (refusal_.empty()) return false;
  Fail(refusal_);
  return true;
}

// The VPP pin carries the row's supply level in every form: EA must stay at
// logic high for external-host mode, which a pin routed at 0 V would end.
void TSst89Form::SetupDevice() {
  table_ = TableOf(kind_);
  refusal_ = RowRefusal(kind_, DeviceVariant);
  if (!refusal_.empty()) {
    // Nothing is loaded or powered for a row the form cannot program.
    Ep3->ResetPins();
    SetMessage(refusal_);
    return;
  }
  if (!SetupFrame(Bitstreams8051{})) return;
  if (kind_.id == Id::E564) SetTypeText("");
  if (kind_.id == Id::C5x) SetMessage("");
  Shell().SetEndAddress(uint32_t(BufferLast()));
  Shell().UpdateView();
  SetProgressEnd(TwoBlocks() ? 0x12000 : 0xFFFF);
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(RowSst().volts);
  SetVcc(RowSst().volts);
}

bool TSst89Form::CheckContacts() {
  if (Refused()) return false;
  if (!ContactOk(SocketGndPin, SocketContactMask())) return false;
  Ep3->SelectGndPin(20);
  return true;
}

bool TSst89Form::EnterProgramMode() {
  Ep3->SetIoMode(7);
  Ep3->SetAllPins(false);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(13, true);
  Ep3->SelectClockPin(19);
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, L}, {31, H}, {30, H}, {9, H}});
  // All pins low drove P0 too: let it go, or the chip's bytes read 00H.
  Ep3->SetIoMode(7);
  return true;
}

// PSEN falls while RST is high (the mode's entry), then the ID at 30H,
// 31H, which arms the chip's commands.
void TSst89Form::ReadSignature() {
  Pins({{29, H}, {9, L}, {9, H}, {31, H}, {30, H}, {29, L}});
  PutCommand1(CmdWaitShort);
  SetModePins(L, L, L, L);
  SetAddress(0x30);
  FlushCommands();
  ReadReply256(ReplyBuffer);
  const char *format = kind_.id == Id::C5x ? T("探测厂家和型号的代码 = %02x,%02x", "MFG: %02x,%02x")
                                           : "探测厂家和型号的代码 = %02x,%02x";
  SetMessage(Format(format, ReplyBuffer[0], ReplyBuffer[1]));
}

void TSst89Form::SetModePins(bool p17, bool p16, bool p28, bool p27) {
  Ep3->SetPinAttr(13, true);
  Pins({{17, p17}, {16, p16}, {28, p28}, {27, p27}});
}

void TSst89Form::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{30, L}, {30, H}});
  PutCommand1(CmdWaitShort);
}

void TSst89Form::SelectBlock(int n) {
  ReadSignature();
  SetModePins(H, L, L, H);
  SetAddress(n == 1 ? 0x5500 : 0xA500);
  ProgramByte(0xFF);
}

std::vector<Mcu8051Form::Area8051> TSst89Form::Areas(bool selectBlock0, const std::function<void()> &modePins) {
  if (TwoBlocks()) {
    return {{0, 0x10000, 0xFFFF,
             [this, selectBlock0, modePins] {
               if (!selectBlock0) return;
               SelectBlock(0);
               modePins();
             }},
            {0x10000, 0x11FFF, 0x11FFF, [this, modePins] {
               SelectBlock(1);
               modePins();
             }}};
  }
  const SstRow &r = RowSst();
  if (r.lastAddress + 1 < r.block1Start)
    return {{0, int64_t(r.lastAddress) + 1, r.lastAddress, nullptr}, {r.block1Start, 0xFFFF, 0xFFFF, nullptr}};
  return {{0, 0xFFFF, 0xFFFF, nullptr}};
}

// A part whose block 0 fills the 64 KB map (the SST89E564RD on a one-map
// form) keeps its 8 KB block 1 behind Select-Block1, outside the buffer:
// the blank check reads it there too (data in it passed "Blank OK").
std::vector<Mcu8051Form::Area8051> TSst89Form::BlankAreas(const std::function<void()> &modePins) {
  std::vector<Area8051> areas = Areas(false, modePins);
  if (TwoBlocks() || RowSst().lastAddress < 0xFFFF) return areas;
  areas.push_back({0, kHiddenBlock1, kHiddenBlock1 - 1, [this, modePins] {
                     Ep3->SetIoMode(7);
                     SelectBlock(1);
                     modePins();
                   }});
  return areas;
}

namespace {
BlockTexts8051 SstTexts(Id id) {
  BlockTexts8051 t;
  t.notBlank = id == Id::E564 ? T("不空!", "Error!") : "不空!";
  t.verifyEnglishFormat = id == Id::E564   ? "%04x:Error! (File=%02x,Chip=%02x)"
                          : id == Id::E554 ? "%04x:Error! (file=%02x,device=%02x)"
                                           : "%04x:Error at(File=%02x,Device=%02x)";
  return t;
}
}  // namespace

// The loops stop at EndAddress: over the whole map they programmed bytes the
// user had left out of the range, and compared bytes past it.
bool TSst89Form::Loop(BlockCheck check, bool selectBlock0) {
  const auto readPins = [this] { SetModePins(H, H, L, L); };
  const auto areas = check == BlockCheck::Blank ? BlankAreas(readPins) : Areas(selectBlock0, readPins);
  return WalkAreas(check, areas, BufferLast(), SstTexts(kind_.id));
}

void TSst89Form::ReadRom() {
  if (!CheckContacts()) return;
  SetMessage(T("读...", kind_.id == Id::C5x ? "Read..." : "Reading..."));
  EnterProgramMode();
  if (TwoBlocks()) {
    Ep3->SelectVppPin(SocketVppPin);
    if (!PowerOk()) return;
  }
  ReadSignature();
  // The block selection is part of the first area's entry.  The loop's end
  // switches VPP off with VCC in every form: EA at the row's level on an
  // unpowered chip otherwise.
  if (!TwoBlocks()) {
    SetModePins(H, H, L, L);
    SetAddress(0);
    if (!PowerOk()) return;
  }
  Loop(BlockCheck::Read, true);
}

void TSst89Form::EraseClick() {
  if (!CheckContacts()) return;
  EnterProgramMode();
  if (TwoBlocks()) Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ReadSignature();
  SetModePins(L, L, L, H);
  SetMessage(T("擦除...", "Erase..."));
  Pins({{30, L}, {30, H}});
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdWait100ms);
  FlushCommands();
  SuppliesOff();
  // Read back: every block reads FFH (an erase that did not take said
  // "OK!").  The security bits have no read; a chip they still lock takes
  // no write, which the write's end finds.
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK!");
}

void TSst89Form::BlankClick() {
  if (!CheckContacts()) return;
  SetMessage(T("检查空...", "Blank..."));
  EnterProgramMode();
  ReadSignature();
  SetModePins(H, H, L, L);
  SetAddress(0);
  if (TwoBlocks()) Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Loop(BlockCheck::Blank, false);
}

void TSst89Form::VerifyClick() {
  if (!CheckContacts()) return;
  SetMessage(T("校对...", "Verify..."));
  if (!TwoBlocks()) Ep3->SetIoMode(7);
  EnterProgramMode();
  ReadSignature();
  if (TwoBlocks()) SelectBlock(0);
  SetModePins(H, H, L, L);
  SetAddress(0);
  if (TwoBlocks()) Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Loop(BlockCheck::Verify, false);
}

void TSst89Form::WriteClick() {
  if (!CheckContacts()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(T("正在写...", kind_.id == Id::E554 ? "Programe..." : "Programming..."));
  EnterProgramMode();
  ReadSignature();
  if (TwoBlocks()) SelectBlock(0);
  SetModePins(H, H, H, L);
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(13, true);
  SetAddress(0);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  // Block 1: its select reads the ID first, so P0 is let go around it (the
  // programmer's driven P0 met the chip's ID bytes).
  const auto programPins = [this] {
    SetModePins(H, H, H, L);
    Ep3->SetIoMode(0x0F);
    Ep3->SetPinAttr(13, true);
  };
  auto areas = Areas(false, programPins);
  if (TwoBlocks()) {
    areas[1].enter = [this, programPins] {
      Ep3->SetIoMode(7);
      SelectBlock(1);
      programPins();
    };
  }
  // A secured chip takes no byte and the security bits have no read: the
  // frame reads the write back (the write said "OK").
  WriteAreas(areas, [this](uint8_t b) { ProgramByte(b); }, BufferLast());
}

void TSst89Form::ReadIDClick() {
  if (Refused()) return;
  // The contacts first, as every other step: a ground lead out of contact
  // would leave the powered chip no ground.
  if (!CheckContacts()) return;
  if (!IsEnglish()) SetMessage("探测厂家和型号的代码...");
  EnterProgramMode();
  ReadSignature();
  Ep3->SelectVccPin(0);
  FlushCommands();
}

bool TSst89Form::ScanBlock0(int64_t &at, uint8_t &value, bool only) {
  EnterProgramMode();
  ReadSignature();
  if (TwoBlocks()) SelectBlock(0);
  SetModePins(H, H, L, L);
  if (TwoBlocks()) Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return false;
  const int64_t last = TwoBlocks() ? 0xFFFF : RowSst().lastAddress;
  const int64_t from = only ? (at & ~int64_t{0xFF}) : 0;
  if (!only) at = -1;
  for (int64_t a = from; a <= last; a += 256) {
    SetAddress(uint32_t(a));
    ReadReply256(ReplyBuffer);
    if (only) {
      value = ReplyBuffer[at & 0xFF];
      break;
    }
    for (int i = 0; i < 256 && a + i <= last && at < 0; ++i)
      if (ReplyBuffer[i] != 0xFF) {
        at = a + i;
        value = ReplyBuffer[i];
      }
    if (at >= 0) break;
  }
  SuppliesOff();
  FlushCommands();
  return true;
}

void TSst89Form::RunCommands(const std::vector<SstCommand> &commands, const std::string &startText) {
  if (!CheckContacts()) return;
  // No document gives a read of the security bits: their effect is checked
  // instead (SST's SST89C54/58 datasheet: a security lock disables the byte
  // verify, so the code no longer reads as it was programmed), at the first
  // byte block 0 holds programmed.  A chip that reads FFH throughout shows
  // no effect: the lock is refused, as the SM2951 and 97C2051 forms refuse
  // it (it ended "OK" unchecked).
  const bool locks = &commands == &kind_.security &&
                     (Checked(kSb1.checkBox) || Checked(kSb2.checkBox) || Checked(kSb3.checkBox));
  int64_t at = -1;
  uint8_t value = 0xFF;
  if (locks) {
    if (!ScanBlock0(at, value, false)) return;
    if (at < 0) {
      Refuse(T("器件全空，加密无法校验!", "Blank device: the security cannot be checked!"));
      return;
    }
  }
  if (!startText.empty()) SetMessage(startText);
  EnterProgramMode();
  if (!PowerOk()) return;
  for (const SstCommand &c : commands) {
    if (!Checked(c.checkBox)) continue;
    ReadSignature();
    SetModePins(c.p17, c.p16, c.p28, c.p27);
    if (c.address >= 0) SetAddress(uint32_t(c.address));
    ProgramByte(0xFF);
  }
  FlushCommands();
  Ep3->SelectVccPin(0);
  FlushCommands();
  if (locks) {
    uint8_t now = value;
    if (!ScanBlock0(at, now, true)) return;
    if (now == value) {
      Fail(Format(T("加密失败! (%04X 仍读出 %02x)", "Security error! (%04X still reads %02x)"), unsigned(at), value));
      return;
    }
  }
  SetMessage("OK");
}

}  // namespace kiv
