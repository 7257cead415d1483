#include "devices/mcu-pic/P18fxx2.h"

#include <algorithm>

#include "devices/mcu-pic/Pic18Icsp.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {

constexpr uint32_t kConfigSpace = 0x300000;
constexpr uint32_t kIdSpace = 0x200000;
constexpr uint32_t kDeviceId = 0x3FFFFE;
constexpr uint32_t kEraseControl = 0x3C0004;
constexpr uint32_t kPanelControl = 0x3C0006;
// Replies fetched in one IN transfer by the scans.
constexpr int kPic18RepliesPerTransfer = 16;

PicProfile Pic18Profile() {
  PicProfile p;
  p.vppMv = 12000;
  p.connectionError = {"连接出错!", "连接出错!"};
  p.typeError = {"型号不对，继续吗?", "Typr Error!\nContinue?"};
  p.blanking = {"检查空...", "Blank..."};
  p.codeNotBlank = {"不空!", "Not blank!"};
  p.writing = {"写代码(code)...", "Programming..."};
  p.reading = {"读代码(Code)...", "Read..."};
  p.verifying = {"校对...", "Verify..."};
  p.verifyError = {"校对出错!", "Error!"};
  p.configWriting = {"写配置...", "Config..."};
  p.readingData = {"读数据(EEPROM)...", "Read data(EEPROM)..."};
  p.writingData = {"写数据(EEPROM)...", "Write data(EEPROM)..."};
  p.dataError = {"写数据出错！", "Error!"};
  p.autoDone = {"正常结束", "Achieved"};
  return p;
}

// The configuration bits the parts have (unimplemented bits read 0): the
// PIC18FXX2/FXX8 bytes 0x300000-0x30000D (DS39576: OSCSEN FOSC2:0, BORV1:0
// BOREN PWRTEN, WDTPS2:0 WDTEN, CCP2MX, DEBUG LVP STVREN, CP3:0, CPD CPB,
// WRT3:0, WRTD WRTB WRTC, EBTR3:0, EBTRB) and the PIC18CXX2 bytes (DS39028:
// CP1:CP0 in every pair of CONFIG1L, OSCSEN FOSC2:0, BORV1:0 BOREN PWRTEN,
// WDTPS2:0 WDTEN, CCP2MX, STVREN).
constexpr uint8_t kFxx2ConfigBits[16] = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85, 0x00,
                                         0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40, 0x00, 0x00};
constexpr uint8_t kCxx2ConfigBits[16] = {0xFF, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x01, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The ID byte as the ID box shows it.
char IdChar(uint8_t b) { return b < 0x21 || b > 0x7F ? '.' : static_cast<char>(b); }

}  // namespace

// ---- The shared part -------------------------------------------------------

std::vector<PicDeviceRow> Pic18Form::FillDeviceTable() {
  std::vector<PicDeviceRow> t(20);
  t[0].Name = "all";
  return t;
}

uint32_t Pic18EepromBase(int lastAddress) {
  const uint32_t end = static_cast<uint32_t>(std::max(lastAddress, 0)) + 1;
  return end <= kPicEepromBase ? kPicEepromBase : (end + 0xFF) & ~0xFFu;
}

EepromHexMap Pic18EepromFile(int lastAddress, int eepromLast) {
  EepromHexMap m;
  if (eepromLast >= 0) m = {EepromFileLayout::Pic18, static_cast<uint32_t>(eepromLast + 1), Pic18EepromBase(lastAddress)};
  // IDs at 0x200000, CONFIG from 0x300000, the device ID at 0x3FFFFE.
  m.configBegin = 0x200000;
  m.configEnd = 0x400000;
  return m;
}

EepromHexMap Pic18Form::EepromFile() const { return Pic18EepromFile(Row().LastAddress, Row().EepromLast); }

uint32_t Pic18Form::EepromBase() const { return Pic18EepromBase(Row().LastAddress); }

std::string Pic18Form::RowProblem() const {
  if (variant_ <= 0 || variant_ >= static_cast<int>(table_.size()))
    return Format(T("器件行的型号 %d 不在本窗口的器件表中", "Device variant %d is not in this form's table"),
                  variant_);
  const PicDeviceRow &r = table_[variant_];
  if (!packageLoaded_ || !r.HasPins())
    return T("器件行缺少封装 (pkg=)", "The device line gives no package (pkg=)");
  const int fla = r.LastAddress + 1;
  if (fla < 8 || fla % 8 != 0 || static_cast<uint32_t>(fla) > 0x200000)
    return Format(T("程序区大小 (fla=%d) 不对", "Program size (fla=%d) out of range"), fla);
  if (r.EepromLast >= 0 && EepromBase() + static_cast<uint32_t>(r.EepromLast) + 1 > DataBufferSize())
    return T("数据区大小 (ee=) 超出范围", "EEPROM size (ee=) out of range");
  if (r.Delay < 1) return T("器件行缺少写入时间 (dly=)", "The device line gives no programming time (dly=)");
  return "";
}

void Pic18Form::ApplyKeys(PicDeviceRow &row) {
  row.LastAddress = GetParam("fla=") - 1;
  row.Delay = GetParam("dly=");
  row.EepromWait = GetParam("eet=");
  row.EepromLast = -1;
}

void Pic18Form::Enter() {
  ErrorFlag = 0;
  Ep3->SelectVccPin(0);
  PutCommand1(CmdWait10ms);
  ControlLineLow(3);
  ControlLineHigh(3);
  SendPic18Command(CoreInstruction, 0, 0);
  ControlLineLow(3);
  ControlLineLow(1);
  ControlLineLow(4);
  // The ground lead at every entry, not only at set-up: after an
  // over-current with the contact check off (the check selects the ground
  // as it ends) nothing else put it back, and the steps ran VCC on a chip
  // with its ground lead open (Write "OK" with nothing written, Blank
  // passing a programmed chip).
  Ep3->SelectGndPin(Row().GndPin);
  Ep3->SelectVccPin(Row().VccPin);
  Ep3->SelectVppPin(Row().VppPin);
}

void Pic18Form::PinsOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

void Pic18Form::AddConfigGrid(const char *sideName) {
  Control &grid = AddGrid("StringGrid1", T("配置：(用鼠标点击设置0/1)", "Config:(click to set 0/1)"), 9, 17, 1, 1, "Label2");
  grid.whole = true;  // all sixteen bytes, bit by bit, beside the buttons
  grid.onCellClick = [this](int c, int r) {
    ToggleBitCell("StringGrid1", c, r);
    TakeConfig();
  };
  SetCell("StringGrid1", 0, 0, "Config");
  for (int c = 1; c <= 8; ++c) SetCell("StringGrid1", c, 0, std::to_string(8 - c));
  for (int r = 1; r <= 16; ++r) SetCell("StringGrid1", 0, r, Format("%06x", kConfigSpace + r - 1));
  ConfigBytes.fill(0xFF);
  ShowConfig();
  const std::string name = sideName;
  AddSideFile({".c48", SideFileMode::Text,
               [this, name](std::string_view s) {
                 if (auto bytes = ParseNamedBlock(s, name, 16)) {
                   std::copy(bytes->begin(), bytes->end(), ConfigBytes.begin());
                   ShowConfig();
                 }
               },
               [this, name] {
                 return NamedBlockText(name, std::vector<uint8_t>(ConfigBytes.begin(), ConfigBytes.begin() + 16));
               },
               0, false});  // the block names its form
}

void Pic18Form::ShowConfig() {
  for (int r = 1; r <= 16; ++r)
    for (int c = 1; c <= 8; ++c) SetCell("StringGrid1", c, r, (ConfigBytes[r - 1] >> (8 - c)) & 1 ? "1" : "0");
}

void Pic18Form::TakeConfig() {
  for (int r = 1; r <= 16; ++r) {
    int v = 0;
    for (int c = 1; c <= 8; ++c) v = v << 1 | (Cell("StringGrid1", c, r) == "0" ? 0 : 1);
    ConfigBytes[r - 1] = static_cast<uint8_t>(v);
  }
}

std::string Pic18Form::ConfigText() const {
  std::string s;
  for (int i = 0; i < 16; ++i) s += Format("%02x,", ConfigBytes[i]);
  return s;
}

bool Pic18Form::ScanTable(uint32_t start, int count, const std::function<bool(int, const uint8_t *)> &visit) {
  SetTablePointer(start);
  ControlLineLow(3);
  for (int p = 0; p < count;) {
    ShowRowProgress(p);
    int blocks = 0;
    for (int b = p; b < count && blocks < kPic18RepliesPerTransfer; b += 64, ++blocks) {
      for (int k = 0; k < 64; ++k) ReadPic18Byte(TableReadPostInc);
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int i = 0; i < blocks; ++i, p += 64)
      if (!visit(p, ReplyBuffer + 64 * i)) return false;
  }
  return true;
}

void Pic18Form::ReadToFileClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckChip()) return;
  SetMessage(Text(Profile().reading));
  Enter();
  // What a read on a failed supply gets is no chip's contents: it stayed
  // out of the buffer, which the next auto programmed into the chip.
  if (!PowerOk()) return;
  const int count = Row().LastAddress + 1;
  ScanTable(0, count, [&](int p, const uint8_t *reply) {
    std::copy(reply, reply + std::min(64, count - p), DataBuffer + p);
    NoteRead(uint32_t(std::min(p + 63, count - 1)));
    return true;
  });
  PinsOff();
  SetMessage("OK");
  if (Shell().ViewStart() > 0x3FFF) Shell().SetViewStart(0);
  Shell().UpdateView();
  BringToFront();
}

bool Pic18Form::ProgramAsExpected(bool verify, const PicText &failure, uint32_t from, int count) {
  Enter();
  if (!PowerOk()) return false;
  if (count < 0) count = Row().LastAddress + 1;
  const int start = static_cast<int>(from);
  const bool good = ScanTable(from, count, [&](int p, const uint8_t *reply) {
    return CheckReply(start + p, reply, start + count, verify, failure);
  });
  PinsOff();
  return good;
}

bool Pic18Form::WordAreasBlank(const PicText &failure) {
  uint8_t reply[64];
  if (!ReadConfigSpace(reply, true)) return false;
  for (int i = 0; i < 16; ++i) {
    const uint8_t bits = ConfigBitsOf(i);
    if ((reply[i] & bits) != bits) {
      Fail(Text(failure));
      return false;
    }
  }
  for (int i = 16; i < 24; ++i)
    if (reply[i] != 0xFF) {
      Fail(Text(failure));
      return false;
    }
  return DataAs(false, failure);
}

void Pic18Form::CheckProgram(bool verify, const PicText &running, const PicText &failure) {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckChip()) return;
  SetMessage(Text(running));
  const bool good = ProgramAsExpected(verify, failure);
  // The blank check reads the configuration bytes, the IDs and the data
  // EEPROM as well: the program memory alone passed a used chip (code
  // protection or an ID programmed) and the auto spent a one-time one.
  if (good && !verify && !WordAreasBlank(failure)) return;
  // The verify compares the data EEPROM with the buffer, and reads the
  // configuration (and IDs) the form's configuration write put on this chip
  // again: the code alone passed a chip whose data or configuration another
  // write (or another chip) holds.
  if (good && verify && !DataAs(true, failure)) return;
  if (good && verify && !WrittenWordsHeld([this](std::vector<WrittenWord> &w) { return ReadConfigWords(w); },
                                          Text(failure)))
    return;
  if (good) SetMessage("OK");
}

void Pic18Form::BlankClick() { CheckProgram(false, Profile().blanking, Profile().codeNotBlank); }

void Pic18Form::VerifyClick() { CheckProgram(true, Profile().verifying, Profile().verifyError); }

bool Pic18Form::ReadConfigSpace(uint8_t *reply, bool ids) {
  Enter();
  if (!PowerOk()) return false;
  SetTablePointer(kConfigSpace);
  ControlLineLow(3);
  for (int i = 0; i < 16; ++i) ReadPic18Byte(TableReadPostInc);
  if (ids) {
    SetTablePointer(kIdSpace);
    ControlLineLow(3);
    for (int i = 0; i < 8; ++i) ReadPic18Byte(TableReadPostInc);
  }
  ReadReply64(reply);
  PinsOff();
  return true;
}

bool Pic18Form::ReadConfigWords(std::vector<WrittenWord> &words) {
  uint8_t reply[64];
  if (!ReadConfigSpace(reply)) return false;
  for (size_t i = 0; i < words.size() && i < 24; ++i) words[i].read = reply[i];
  return true;
}

std::vector<WrittenWord> Pic18Form::ConfigWordsAsked(const uint8_t *ids) const {
  std::vector<WrittenWord> words;
  for (int i = 0; i < 16; ++i) words.push_back({ConfigBytes[static_cast<size_t>(i)], 0, ConfigBitsOf(i)});
  if (ids)
    for (int i = 0; i < 8; ++i) words.push_back({ids[i], 0, 0xFF});
  return words;
}

void Pic18Form::RdConfigClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckChip()) return;
  const bool ids = HasControl("Edit1");
  uint8_t reply[64];
  // On a failed supply the grid keeps its bytes (the next configuration
  // write took what the read got).
  if (!ReadConfigSpace(reply)) return;
  std::copy(reply, reply + (ids ? 24 : 16), ConfigBytes.begin());
  ShowConfig();
  SetMessage(ConfigText());
  if (ids) {
    std::string id;
    for (int i = 16; i < 24; ++i) id.push_back(IdChar(ConfigBytes[i]));
    SetText("Edit1", id);
    idShown_ = id;
  }
}

// ---- TP18fxx2 ----------------------------------------------------------------

TP18fxx2::TP18fxx2() : Pic18Form("TP18fxx2", Pic18Profile()) {
  SetCaption("P18fxx2");
  AddOperation("Write", T("写程序", "Program"), [this] { WriteClick(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddOperation("ReadToFile", T("读程序", "Read"), [this] { ReadToFileClick(); });
  AddOperation("Erase", T("擦  除", "Erase"), [this] { EraseClick(); });
  AddOperation("RdConfig", T("读配置", "Read CFG"), [this] { RdConfigClick(); });
  AddOperation("WtConfig", T("写配置", "Config"), [this] { WtConfigClick(); });
  AddOperation("RdData", T("读数据", "Read Data"), [this] { RdDataClick(); });
  AddOperation("WrData", T("写数据", "Write Data"), [this] { WrDataClick(); });
  AddOperation("ID", "Device ID", [this] { IDClick(); });
  DeclareBufferOperations();
  AddRadioGroup("RadioGroup2", T("擦除方式", "Erase"),
                {"Chip(整片)", "EEPROM", "BOOT ", "Panel1", "Panel2", "Panel3", "Panel4"}, 0)
      .onChange = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  AddEdit("Edit1", T("用户ID(ASC2码):", "User ID(ASCII):"), "12345678", "Label1");
  AddAutoGroup();
  AddDisplay();
  AddConfigGrid("P18fxx2");
}

// The block bounds of the PIC18FXX2/FXX8 (DS39576, "Erase" codes at
// 3C0004h): the boot block 0000h-01FFh (83h) and the 8 KB panels from 0000h
// (88h-8Bh), panel 1 holding the boot block.  Every row's parts share them;
// a 16 KB part has panels 1 and 2 only.
std::vector<PicDeviceRow> TP18fxx2::FillDeviceTable() {
  std::vector<PicDeviceRow> t = Pic18Form::FillDeviceTable();
  for (size_t i = 1; i < t.size(); ++i) {
    t[i].BootBytes = 0x200;
    t[i].BlockBytes = 0x2000;
  }
  return t;
}

std::pair<uint32_t, int> TP18fxx2::ErasedBlock(int item) const {
  const uint32_t size = static_cast<uint32_t>(Row().LastAddress + 1);
  uint32_t from = 0, to = 0;
  if (item == 2) to = Row().BootBytes;
  if (item >= 3 && item <= 6) {
    from = static_cast<uint32_t>(item - 3) * Row().BlockBytes;
    to = from + Row().BlockBytes;
  }
  to = std::min(to, size);
  return {from, to > from ? static_cast<int>(to - from) : 0};
}

void TP18fxx2::SetupRow(PicDeviceRow &row) {
  const int ee = GetParam("ee=");
  row.EepromLast = ee - 1;
  for (const char *c : {"WrData", "RdData", "RadioGroup2", "CheckBoxrWrData"}) SetEnabled(c, ee != 0);
  SetChecked("CheckBoxrWrData", ee != 0);
  const int eepromLast = row.EepromLast;
  ApplyKeys(row);
  row.EepromLast = eepromLast;
  static const std::vector<PicPackage> kRule = [] {
    std::vector<PicPackage> r(6);
    r[0] = {44, "pic18plcc44.bit", 22, 11, 10, 0x00248600, 0};
    r[0].picture = "p44b.bmp";
    r[1] = {45, "pic18qfp44.bit", 22, 11, 10, 0x00290600, 0};
    r[1].picture = "qfp44.bmp";
    r[2] = {40, "pic18dip40.bit", 1, 32, 31, 0xFFFFFFFF, kDip40MaskHigh};
    r[3] = {28, "pic18dip28.bit", 7, 26, 25, kDip28MaskLow, kDip28MaskHigh};
    // The PIC18F2331's DIP28 and the DIP18 sense their pins as the other
    // DIPs do (with masks of 0 an empty socket read, blank-checked and
    // wrote "OK" and the auto counted it).
    r[4] = {29, "pic18f2331dip28.bit", 7, 26, 25, kDip28MaskLow, kDip28MaskHigh};
    r[5] = {18, "pic18dip18.bit", 15, 25, 16, static_cast<uint32_t>(kDip18Mask), 0};
    return r;
  }();
  packageLoaded_ = false;
  const int pkg = GetParam("pkg=");
  if (pkg == 0) ShowMessageBox("Bad Package! ");
  PlacePackageCode(row, pkg, kRule);
  const int vcc = GetParam("vcc=");
  FinishSetup(vcc ? vcc : 5000);
  SetText("Edit1", Format("%08x", Shell().Checksum()));
  idShown_.clear();
  Ep3->SelectGndPin(row.GndPin);
}

std::string TP18fxx2::RowProblem() const {
  std::string p = Pic18Form::RowProblem();
  // Without eet= the data write gave each byte no write time.
  if (p.empty() && Row().EepromLast >= 0 && Row().EepromWait < 1)
    p = T("器件行缺少数据写入时间 (eet=)", "The device line gives no EEPROM write time (eet=)");
  return p;
}

bool TP18fxx2::ReadDeviceId() {
  Enter();
  if (!PowerOk()) return false;
  SetTablePointer(kDeviceId);
  ControlLineLow(3);
  ReadPic18Byte(TableReadPostInc);
  ReadPic18Byte(TableReadPostInc);
  uint8_t reply[64];
  ReadReply64(reply);
  PinsOff();
  ReadId[0] = reply[0];
  ReadId[1] = reply[1];
  SetMessage(Format("Device ID: %02x,%02x", ReadId[0], ReadId[1]));
  return true;
}

// The ID read and the write check the contacts before VPP, as the other
// handlers do (they raised VPP on a chip whose supply lead was out of
// contact, and found out after).
void TP18fxx2::IDClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!Contact()) return;
  ReadDeviceId();
}

bool TP18fxx2::CheckChip() {
  if (!Contact()) return false;
  if (!ReadDeviceId()) return false;
  if (ExpectedId[0] == 0 || ExpectedId[0] == 1) return true;
  if ((ReadId[0] & 0xE0) == ExpectedId[0] && ReadId[1] == ExpectedId[1]) return true;
  if (AskQuestion(Text(Profile().typeError), Buttons::YesNo) == Answer::Yes) return true;
  ErrorFlag = 1;
  return false;
}

void TP18fxx2::SinglePanel() {
  ControlLineHigh(3);
  CoreInstr(0x8EA6);  // BSF EECON1, EEPGD
  CoreInstr(0x8CA6);  // BSF EECON1, CFGS
  CoreInstr(0x86A6);
  SetTablePointer(kPanelControl);
  SendPic18Command(TableWrite, 0, 0);
  CoreInstr(0x8EA6);
  CoreInstr(0x9CA6);  // BCF EECON1, CFGS
}

void TP18fxx2::WriteClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!Contact()) return;
  SetMessage(Text(Profile().writing));
  Enter();
  if (!PowerOk()) return;
  SinglePanel();
  FlushCommands();
  const int last = Row().LastAddress;
  for (int off = 0; off <= last; off += 8) {
    SetTablePointer(static_cast<uint32_t>(off));
    const uint8_t *b = DataBuffer + off;
    SendPic18Command(TableWritePostInc2, b[1], b[0]);
    SendPic18Command(TableWritePostInc2, b[3], b[2]);
    SendPic18Command(TableWritePostInc2, b[5], b[4]);
    SendPic18Command(TableWriteStartProgramming, b[7], b[6]);
    ProgramPulse(Row().Delay);
    if (off % 256 == 0) {
      ShowRowProgress(off);
      FlushCommands();
    }
  }
  ShowRowProgress(last);
  PinsOff();
  // The program memory read back: a chip whose blocks are write-protected
  // (WRT) or code-protected took nothing, and the write ended "OK" and the
  // write-only auto counted it.
  if (!ProgramAsExpected(true, Profile().verifyError)) return;
  SetMessage("OK");
}

void TP18fxx2::EraseClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckChip()) return;
  static const int kCodes[] = {0x80, 0x81, 0x83, 0x88, 0x89, 0x8A, 0x8B};
  const int item = ItemIndex("RadioGroup2");
  if (item < 0 || item > 6) return Refuse(T("请选择擦除方式", "Choose an erase mode"));
  // A panel past the part's end (panels 3 and 4 of a 16 KB part): the part
  // has no such block, and its code would erase nothing and end "OK".
  const auto [from, count] = ErasedBlock(item);
  if (item >= 2 && count == 0)
    return Refuse(Format(T("本器件没有此擦除块 (程序区 %d 字节)", "The part has no such erase block (program memory %d bytes)"),
                         Row().LastAddress + 1));
  Enter();
  // The erase only once the supply holds at VPP.
  if (!PowerOk()) return;
  ControlLineHigh(3);
  SetTablePointer(kEraseControl);
  SendPic18Command(TableWrite, 0, kCodes[item]);
  SendPic18Command(CoreInstruction, 0, 0);
  SendPic18Command(CoreInstruction, 0, 0);
  PutCommand1(CmdWait100ms);
  PinsOff();
  FlushCommands();
  // The erase reads back what it cleared: the chip erase every area as the
  // blank check reads them, the data EEPROM erase that, a block erase the
  // bytes of its block by the row's bounds (only those: the other blocks
  // keep their code).  It ended "Erase OK" on a chip whose cells did not
  // erase.
  if (item == 0 && (!ProgramAsExpected(false, Profile().codeNotBlank) || !WordAreasBlank(Profile().codeNotBlank)))
    return;
  if (item == 1 && !DataAs(false, Profile().codeNotBlank)) return;
  if (item >= 2 && !ProgramAsExpected(false, Profile().codeNotBlank, from, count)) return;
  SetMessage("Erase OK");
}

bool TP18fxx2::WriteIdLocations() {
  Enter();
  if (!PowerOk()) return false;
  SinglePanel();
  SetTablePointer(kIdSpace);
  // The first eight characters of the ID box, a short text padded with NULs.
  // A "." the configuration read put there for a byte it cannot show
  // (outside 21h-7Fh), still in its place, keeps that byte: writing it as
  // 2Eh turned a chip's blank FFh IDs into "........".
  const std::string text = DeviceForm::Text("Edit1");
  uint8_t c[8] = {};
  for (size_t i = 0; i < 8 && i < text.size(); ++i) {
    const bool untouched = i < idShown_.size() && text[i] == '.' && idShown_[i] == '.';
    c[i] = untouched ? ConfigBytes[16 + i] : static_cast<uint8_t>(text[i]);
  }
  std::copy(c, c + 8, idsWritten_.begin());
  SendPic18Command(TableWritePostInc2, c[1], c[0]);
  SendPic18Command(TableWritePostInc2, c[3], c[2]);
  SendPic18Command(TableWritePostInc2, c[5], c[4]);
  SendPic18Command(TableWriteStartProgramming, c[7], c[6]);
  ProgramPulse(Row().Delay);
  PinsOff();
  FlushCommands();
  SetMessage("OK");
  return true;
}

void TP18fxx2::WtConfigClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckChip()) return;
  SetMessage(Text(Profile().configWriting));
  if (!WriteIdLocations()) return;
  Enter();
  if (!PowerOk()) return;
  ControlLineHigh(3);
  CoreInstr(0x8EA6);
  CoreInstr(0x8CA6);
  CoreInstr(0xEF00);  // GOTO 0x100000
  CoreInstr(0xF800);
  SetTablePointer(kConfigSpace);
  TakeConfig();
  for (int i = 0; i <= 12; i += 2) {
    SetTablePointer(kConfigSpace + static_cast<uint32_t>(i));
    SendPic18Command(TableWriteStartProgramming, 0xFF, ConfigBytes[i]);
    ProgramPulse(Row().Delay);
    CoreInstr(0x2AF6);  // INCF TBLPTRL
    SendPic18Command(TableWriteStartProgramming, ConfigBytes[i + 1], 0xFF);
    ProgramPulse(Row().Delay);
  }
  PinsOff();
  FlushCommands();
  // The configuration bytes and the IDs read back: the write ended "OK"
  // over IDs whose bits were already programmed (no erase before it), and
  // the auto counted the chip.
  if (!WrittenWordsTaken(ConfigWordsAsked(idsWritten_.data()),
                         [this](std::vector<WrittenWord> &w) { return ReadConfigWords(w); },
                         Text(Profile().verifyError)))
    return;
  SetMessage("OK");
}

// Bytes 0x30000E-F are not written (their mask 0); a 16 KB part has two
// code blocks (CP, WRT, EBTR 1:0), a PIC18FXX8 (DEVID2 08h) no CCP2MX.
uint8_t TP18fxx2::ConfigBitsOf(int i) const {
  uint8_t bits = kFxx2ConfigBits[i];
  if ((i == 8 || i == 10 || i == 12) && Row().LastAddress + 1 <= 0x4000) bits &= 0x03;
  if (i == 5 && ExpectedId[1] == 0x08) bits = 0;
  return bits;
}

void TP18fxx2::QueueEepromReads(int from, int n) {
  for (int x = from; x < from + n; ++x) {
    ControlLineHigh(3);
    CoreInstr(0x0E00 | (x & 0xFF));
    CoreInstr(0x6EA9);  // EEADR
    CoreInstr(0x0E00 | (x >> 8 & 0xFF));
    CoreInstr(0x6EAA);  // EEADRH
    CoreInstr(0x80A6);  // BSF EECON1, RD
    CoreInstr(0x50A8);  // MOVF EEDATA, W
    CoreInstr(0x6EF5);  // MOVWF TABLAT
    ControlLineLow(3);
    ReadPic18Byte(ShiftOutTablat);
  }
}

void TP18fxx2::ReadEeprom(std::vector<uint8_t> &bytes) {
  Enter();
  ControlLineHigh(3);
  CoreInstr(0x9EA6);  // BCF EECON1, EEPGD
  CoreInstr(0x9CA6);  // BCF EECON1, CFGS
  const int size = Row().EepromLast + 1;
  bytes.clear();
  for (int a = 0; a < size;) {
    int blocks = 0;
    for (int b = a; b < size && blocks < 4; b += 64, ++blocks) {
      QueueEepromReads(b, std::min(64, size - b));
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int i = 0; i < blocks; ++i, a += 64)
      bytes.insert(bytes.end(), ReplyBuffer + 64 * i, ReplyBuffer + 64 * i + std::min(64, size - a));
  }
  FlushCommands();
  PinsOff();
}

bool TP18fxx2::DataAs(bool verify, const PicText &failure) {
  if (Row().EepromLast < 0) return true;
  std::vector<uint8_t> bytes;
  ReadEeprom(bytes);
  const uint8_t *want = DataBuffer + EepromBase();
  for (size_t k = 0; k < bytes.size(); ++k)
    if (bytes[k] != (verify ? want[k] : 0xFF)) {
      Fail(Text(failure));
      return false;
    }
  return true;
}

void TP18fxx2::RdDataClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (Row().EepromLast < 0) return;
  if (!CheckChip()) return;
  SetMessage(Text(Profile().readingData));
  const uint32_t base = EepromBase();
  std::vector<uint8_t> bytes;
  ReadEeprom(bytes);
  std::copy(bytes.begin(), bytes.end(), DataBuffer + base);
  if (!bytes.empty()) NoteRead(uint32_t(base + bytes.size() - 1));
  SetMessage(Format(T("OK,Data 存放在文件缓冲区%04Xh开始", "OK,Data buffer at %04Xh"), base));
  ShowBufferArea(base);
  BringToFront();
}

void TP18fxx2::WrDataClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (Row().EepromLast < 0) return;
  if (!CheckChip()) return;
  SetMessage(Text(Profile().writingData));
  Enter();
  if (!PowerOk()) return;
  const int size = Row().EepromLast + 1;
  const uint32_t base = EepromBase();
  SetProgressMax(Row().EepromLast);
  ControlLineHigh(3);
  CoreInstr(0x9EA6);
  CoreInstr(0x9CA6);
  // Every byte up to EepromLast: a loop that stopped below it left the last
  // EEPROM byte unwritten.
  for (int x = 0; x < size; ++x) {
    ControlLineHigh(3);
    CoreInstr(0x0E00 | (x & 0xFF));
    CoreInstr(0x6EA9);
    CoreInstr(0x0E00 | (x >> 8 & 0xFF));
    CoreInstr(0x6EAA);
    CoreInstr(0x0E00 | DataBuffer[base + x]);
    CoreInstr(0x6EA8);  // EEDATA
    CoreInstr(0x84A6);  // BSF EECON1, WREN
    CoreInstr(0x0E55);
    CoreInstr(0x6EA7);  // EECON2
    CoreInstr(0x0EAA);
    CoreInstr(0x6EA7);
    CoreInstr(0x82A6);  // BSF EECON1, WR
    CoreInstr(0x50A6);  // MOVF EECON1, W
    CoreInstr(0x6EF5);
    ControlLineLow(3);
    for (int i = 0; i < Row().EepromWait; ++i) PutCommand1(CmdWait1ms);
    if (x % 16 == 15) {
      FlushCommands();
      ShowProgress(x);
    }
  }
  CoreInstr(0x94A6);  // BCF EECON1, WREN
  ControlLineLow(3);
  FlushCommands();
  // The bytes read back once and compared (in place of one unexamined read
  // of EECON1 after each byte): a byte the chip did not take was reported
  // "OK".
  for (int a = 0; a < size;) {
    int blocks = 0;
    for (int b = a; b < size && blocks < 4; b += 64, ++blocks) {
      QueueEepromReads(b, std::min(64, size - b));
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int i = 0; i < blocks; ++i, a += 64) {
      for (int k = 0; k < 64 && a + k < size; ++k) {
        if (ReplyBuffer[64 * i + k] != DataBuffer[base + a + k]) {
          PinsOff();
          Fail(Text(Profile().dataError));
          ShowAddress(static_cast<int>(base) + a + k);
          return;
        }
      }
    }
  }
  PinsOff();
  SetMessage("OK");
}

// ---- TP18cxxx ----------------------------------------------------------------

std::pair<uint32_t, uint32_t> TP18cxxx::MaskOf(int pm) {
  switch (pm) {
    case 1: return {kDip28MaskLow, kDip28MaskHigh};
    case 2: return {0xFFFFFFFF, kDip40MaskHigh};
    case 3: return {0xFFE77FF7, 0xBEF};
    default: return {0, 0};
  }
}

TP18cxxx::TP18cxxx()
    : Pic18Form("TP18cxxx", [] {
        PicProfile p = Pic18Profile();
        p.codeNotBlank = {"不空!", "Error!"};
        p.reading = {"读代码(Code)...", "Reading..."};
        return p;
      }()) {
  SetCaption("P18cxxx");
  AddOperation("Write", T("写程序", "Program"), [this] { WriteClick(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddOperation("ReadToFile", T("读程序", "Read"), [this] { ReadToFileClick(); });
  AddOperation("RdConfig", T("读配置", "Read CFG"), [this] { RdConfigClick(); });
  AddOperation("WtConfig", T("写配置", "Config"), [this] { WtConfigClick(); });
  DeclareBufferOperations();
  AddGroupBox("GroupBox2", T("组合操作", "Run Item"));
  AddCheckBox("CheckBoxBlank", T("检查空片", "Blank"), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", T("写程序", "Program"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), true, "GroupBox2");
  AddCheckBox("CheckBoxConfig", T("写配置", "Config"), true, "GroupBox2");
  AutoSequence a;
  a.steps = {{"CheckBoxBlank", "Blank"}, {"CheckBoxWrite", "Write"}, {"CheckBoxVer", "Verify"},
             {"CheckBoxConfig", "WtConfig"}};
  a.refPin = [this] { return Row().GndPin; };
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = Text(Profile().autoDone);
  SetAutoSequence(a, "GroupBox2");
  AddDisplay();
  AddConfigGrid("P18cxxx");
}

void TP18cxxx::SetupRow(PicDeviceRow &row) {
  ApplyKeys(row);
  const int pkg = GetParam("pkg=");
  if (pkg == 0) ShowMessageBox("Bad Package! ");
  const auto [lo, hi] = MaskOf(GetParam("pm="));
  // The masks of the package (the PLCC44 adapter's leads as its design puts
  // them, the DIPs' pins) serve a line whose pm= names none.
  static const std::vector<PicPackage> kRule = [] {
    std::vector<PicPackage> r(5);
    r[0] = {44, "pic18plcc44.bit", 22, 11, 10, 0x00248600, 0};
    r[0].picture = "p44b.bmp";
    r[1] = {40, "pic18dip40.bit", 1, 32, 31, 0xFFFFFFFF, kDip40MaskHigh};
    // 28: the DIP28 design.  Loading none left whatever design the last
    // form had loaded, with its own pins, to drive this chip.
    r[2] = {28, "pic18dip28.bit", 7, 26, 25, kDip28MaskLow, kDip28MaskHigh};
    r[3] = {29, "pic18f2331dip28.bit", 7, 26, 25, kDip28MaskLow, kDip28MaskHigh};
    r[4] = {18, "pic18dip18.bit", 15, 25, 16, static_cast<uint32_t>(kDip18Mask), 0};
    return r;
  }();
  packageLoaded_ = false;
  // The QFP44 has no pins here: its operations would run on none.
  unsupportedPackage_ = pkg == 45;
  if (unsupportedPackage_) ShowMessageBox("暂时不能支持");
  else PlacePackageCode(row, pkg, kRule);
  // A line without pm= (the PLCC44 line) had mask 0: no operation checked
  // the socket, and an empty one programmed "OK".
  if (lo || hi) {
    row.ContactMaskLow = lo;
    row.ContactMaskHigh = hi;
  }
  const int vcc = GetParam("vcc=");
  FinishSetup(vcc ? vcc : 5000, row.GndPin);
}

std::string TP18cxxx::RowProblem() const {
  if (unsupportedPackage_) return "暂时不能支持";
  return Pic18Form::RowProblem();
}

bool TP18cxxx::CheckChip() { return Contact(); }

void TP18cxxx::Enter() {
  Pic18Form::Enter();
  PutCommand1(CmdWait100ms);
}

void TP18cxxx::WriteClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckChip()) return;
  SetMessage(Text(Profile().writing));
  Enter();
  if (!PowerOk()) return;
  ControlLineHigh(3);
  FlushCommands();
  SetTablePointer(0);
  const int last = Row().LastAddress;
  for (int i = 0; i <= last; i += 2) {
    SendPic18Command(TableWritePostInc2, DataBuffer[i + 1], DataBuffer[i]);
    ProgramPulse(Row().Delay);
    SendPic18Command(TableWritePostInc2, 0xFF, 0xFF);
    if (i % 256 == 0) {
      ShowRowProgress(i);
      FlushCommands();
    }
  }
  ShowRowProgress(last);
  PinsOff();
  FlushCommands();
  SetMessage("OK");
}

void TP18cxxx::WtConfigClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckChip()) return;
  SetMessage(Text(Profile().configWriting));
  Enter();
  if (!PowerOk()) return;
  ControlLineHigh(3);
  SetTablePointer(kConfigSpace);
  TakeConfig();
  for (int i = 0; i <= 14; i += 2) {
    SendPic18Command(TableWritePostInc2, ConfigBytes[i + 1], ConfigBytes[i]);
    ProgramPulse(Row().Delay);
    SendPic18Command(TableWritePostInc2, 0xFF, 0xFF);
  }
  PinsOff();
  FlushCommands();
  // The configuration bytes read back: the write ended "OK" over a
  // one-time chip whose bits were already programmed (a bit cannot go back
  // to 1), and the auto counted it.
  if (!WrittenWordsTaken(ConfigWordsAsked(nullptr), [this](std::vector<WrittenWord> &w) { return ReadConfigWords(w); },
                         Text(Profile().verifyError)))
    return;
  SetMessage("OK");
}

uint8_t TP18cxxx::ConfigBitsOf(int i) const { return kCxx2ConfigBits[i]; }

}  // namespace kiv
