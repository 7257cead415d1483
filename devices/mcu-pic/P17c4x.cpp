#include "devices/mcu-pic/P17c4x.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {

constexpr int kConfigAddress = 0xFE00;
// Replies fetched in one IN transfer by the scan: 4 KB, the programmer's reply
// buffer.
constexpr int kPic17RepliesPerTransfer = 64;
// The configuration location each box programs (CheckBox6 programs none).
constexpr int kBoxLocation[8] = {0, 1, 2, 3, 4, -1, 6, 15};
// The configuration bits the parts have (the boxes' locations).
constexpr uint32_t kPic17ConfigBits = 0x805F;

PicProfile Pic17Profile() {
  PicProfile p;
  p.vppMv = 12700;
  p.connectionError = {"连接出错!", "连接出错!"};
  p.blanking = {"检查空...", "Blank..."};
  p.codeNotBlank = {"不空!", "Error!"};
  p.writing = {"写代码(code)...", "Programming..."};
  p.reading = {"读代码(Code)...", "Reading..."};
  p.verifying = {"校对...", "Verify..."};
  p.verifyError = {"校对出错!", "Error!"};
  p.configWriting = {"写配置...", "Config..."};
  p.autoDone = {"正常结束", "Achieved"};
  return p;
}

}  // namespace

void PulseControlLine(int line, int n) {
  for (int i = 0; i < n; ++i) {
    ControlLineHigh(line);
    ControlLineLow(line);
  }
}

void LoadPic17Address(int address) {
  ControlLineHigh(4);
  Ep3->WritePort(0, address >> 8 & 0xFF);
  Ep3->WritePort(1, address & 0xFF);
  ControlLineHigh(3);
  ControlLineLow(3);
}

void ReadPic17Word() {
  PulseControlLine(3, 1);
  PutCommand1(CmdReadPort2);
  PutCommand1(CmdReadPort1);
  PulseControlLine(3, 2);
}

std::pair<uint32_t, uint32_t> TP17c4x::MaskOf(int pm) {
  switch (pm) {
    case 1: return {0xFFFFFFC0, 0x0001};
    case 2: return {0xFFFFFFFF, 0x00FF};
    case 3: return {0xFFDFFFFF, 0xC3FF};
    default: return {0, 0};
  }
}

TP17c4x::TP17c4x() : PicForm("TP17c4x", Pic17Profile()) {
  SetCaption("P17c4x");
  AddOperation("Write", T("写程序", "Program"), [this] { WriteClick(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddOperation("ReadToFile", T("读程序", "Read"), [this] { ReadToFileClick(); });
  AddOperation("RdConfig", T("读配置", "Read CFG"), [this] { RdConfigClick(); });
  AddOperation("WtConfig", T("写配置", "Config"), [this] { WtConfigClick(); });
  DeclareBufferOperations();
  AddGroupBox("GroupBox1", T("配置(打勾为0)", "Config (ticked = 0)"));
  static const char *const kCaptions[8] = {"FOSC0", "FOSC1", "WDTBS0", "WDTBS1", "PM0", "-", "PM1", "PM2"};
  for (int k = 0; k < 8; ++k) AddCheckBox(Format("CheckBox%d", k + 1), kCaptions[k], false, "GroupBox1");
  AddGroupBox("GroupBox2", T("组合操作", "Run Item"));
  AddCheckBox("CheckBoxBlank", T("检查空片", "Blank"), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", T("写程序", "Program"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), true, "GroupBox2");
  AddCheckBox("CheckBoxConfig", T("写配置位", "Config"), true, "GroupBox2");
  AutoSequence a;
  a.steps = {{"CheckBoxBlank", "Blank"}, {"CheckBoxWrite", "Write"}, {"CheckBoxVer", "Verify"},
             {"CheckBoxConfig", "WtConfig"}};
  a.refPin = [this] { return Row().GndPin; };
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = Text(Profile().autoDone);
  SetAutoSequence(a, "GroupBox2");
  AddImage("Image1");
  AddDisplay();
  // No type box of its own: the main window's type label, which the
  // selection fills, names the device.
  SetVisible("Edit7", false);
  ConfigBytes.fill(0xFF);
  AddSideFile({".c48", SideFileMode::Text,
               [this](std::string_view s) {
                 if (auto b = ParseNamedBlock(s, "P17c4x", 8))
                   for (int k = 0; k < 8; ++k) SetChecked(Format("CheckBox%d", k + 1), (*b)[k] != 0);
               },
               [this] {
                 std::vector<uint8_t> b;
                 for (int k = 0; k < 8; ++k) b.push_back(Checked(Format("CheckBox%d", k + 1)) ? 1 : 0);
                 return NamedBlockText("P17c4x", b);
               },
               0, false});  // the block names its form
}

std::vector<PicDeviceRow> TP17c4x::FillDeviceTable() {
  std::vector<PicDeviceRow> t(20);
  t[0].Name = "PIC17c all";
  return t;
}

void TP17c4x::SetupRow(PicDeviceRow &row) {
  row.LastAddress = 2 * GetParam("fla=") - 1;
  row.Delay = GetParam("dly=");
  row.EepromWait = GetParam("eet=");
  row.EepromLast = -1;
  pkg_ = GetParam("pkg=");
  if (pkg_ == 0) ShowMessageBox("Bad Package! ");
  const auto [lo, hi] = MaskOf(GetParam("pm="));
  static const std::vector<PicPackage> kRule = [] {
    std::vector<PicPackage> r(3);
    r[0] = {40, "pic17dip40.bit", 12, 21, 30};
    r[0].picture = "at90s8535dip48.bmp";
    r[0].picturePin1 = 21;  // the DIP40 turned: lead 1 at the foot of the right column
    // The 44-lead adapters: the supply leads the form drives, the contact
    // mask of a line whose pm= names none.
    r[1] = {45, "pic17TQFP44.bit", 11, 21, 31, 0x40100400, 0};
    r[1].picture = "qfp44.bmp";
    r[2] = {44, "pic17PLCC44.bit", 33, 42, 31, 0x40000000, 0x201};
    r[2].picture = "p44.bmp";
    for (PicPackage &p : r) p.pictureAfterLoad = true;  // each placement shown once its design is in
    return r;
  }();
  packageLoaded_ = false;
  SetVisible("Image1", pkg_ == 40);
  // The PLCC44 adapter needs socket pins 41-48: not on a 40-pin socket,
  // where its VCC pin 42 is no pin at all and VPP went on an unpowered chip.
  if (!(pkg_ == 44 && Ep3->SocketPins() < 48)) PlacePackageCode(row, pkg_, kRule);
  // A line without pm= (the PLCC44 line) had mask 0: no operation checked
  // the socket.
  if (lo || hi) {
    row.ContactMaskLow = lo;
    row.ContactMaskHigh = hi;
  }
  // The form's own picture of the DIP40, turned in the socket.
  if (pkg_ == 40)
    SetPlacementPicture("Image1", DipPlacement(Ep3->Model, 40, 21).Row(row.VccPin, row.GndPin, row.VppPin, lo, hi));
  const int vcc = GetParam("vcc=");
  FinishSetup(vcc ? vcc : 5000, row.GndPin);
}

std::string TP17c4x::RowProblem() const {
  if (pkg_ == 44 && Ep3->SocketPins() < 48)
    return T("PLCC44 需要 48 脚插座的编程器", "The PLCC44 package needs a programmer with the 48-pin socket");
  std::string p = PackageProblem();
  // A larger fla= ran the scans and the write past the buffer.
  if (p.empty() && Row().LastAddress + 1 > 0x20000)
    p = T("程序区大小 (fla=) 超出范围", "Program size (fla=) out of range");
  return p;
}

void TP17c4x::Enter() {
  ErrorFlag = 0;
  Ep3->SelectVccPin(0);
  PutCommand1(CmdWait10ms);
  ControlLineHigh(4);
  ControlLineLow(2);
  ControlLineLow(3);
  Ep3->WritePort(0, 0xE1);
  Ep3->SelectVccPin(Row().VccPin);
  PutCommand1(CmdWait1ms);
  ControlLineHigh(5);
  Ep3->SelectVppPin(Row().VppPin);
  PutCommand1(CmdWait1ms);
}

void TP17c4x::Leave() {
  ControlLineLow(5);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

bool TP17c4x::Scan(const std::function<bool(int, const uint8_t *)> &visit) {
  LoadPic17Address(0);
  ControlLineLow(4);
  const int count = Row().LastAddress + 1;
  for (int p = 0; p < count;) {
    ShowRowProgress(p);
    int blocks = 0;
    for (int b = p; b < count && blocks < kPic17RepliesPerTransfer; b += 64, ++blocks) {
      for (int k = 0; k < 32; ++k) ReadPic17Word();
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int i = 0; i < blocks; ++i, p += 64)
      if (!visit(p, ReplyBuffer + 64 * i)) return false;
  }
  return true;
}

// The contact check, the hex window and the supply check at VPP, as the
// form's configuration write and the PIC18C write have them: without them
// an empty socket, or a chip on a failed supply under 13 V pulses, was
// programmed "OK".
void TP17c4x::WriteClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!Contact()) return;
  if (!HexWindowThere()) return;
  SetMessage(Text(Profile().writing));
  Enter();
  if (!PowerOk()) return;
  LoadPic17Address(0);
  PulseControlLine(3, 2);
  const int last = Row().LastAddress;
  for (int i = 0; i < last; i += 2) {
    ControlLineHigh(4);
    Ep3->WritePort(0, DataBuffer[i + 1]);
    Ep3->WritePort(1, DataBuffer[i]);
    ControlLineHigh(2);
    PutCommand1(CmdWait1ms);
    ControlLineLow(2);
    ControlLineLow(4);
    PulseControlLine(3, 3);
    if (i % 256 == 0) {
      FlushCommands();
      ShowRowProgress(i);
    }
  }
  ShowRowProgress(last);
  Leave();
  FlushCommands();
  SetMessage("OK");
}

void TP17c4x::ReadToFileClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!Contact()) return;
  SetMessage(Text(Profile().reading));
  Enter();
  // What a read on a failed supply gets is no chip's contents: it stayed
  // out of the buffer, which the next auto programmed into the chip.
  if (!PowerOk()) return;
  const int count = Row().LastAddress + 1;
  Scan([&](int p, const uint8_t *reply) {
    // Only the program area is stored: a last short block ends at
    // LastAddress instead of overwriting the buffer behind it.
    std::copy(reply, reply + std::min(64, count - p), DataBuffer + p);
    NoteRead(uint32_t(std::min(p + 63, count - 1)));
    return true;
  });
  ShowRowProgress(Row().LastAddress);
  Leave();
  Shell().UpdateView();
  BringToFront();
}

void TP17c4x::CheckProgram(bool verify, const PicText &running, const PicText &failure) {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!Contact()) return;
  SetMessage(Text(running));
  Enter();
  if (!PowerOk()) return;
  const int count = Row().LastAddress + 1;
  const bool good = Scan([&](int p, const uint8_t *reply) {
    return CheckReply(p, reply, count, verify, failure);
  });
  Leave();
  // The verify reads the configuration the form's configuration write put
  // on this chip again: the code alone passed a chip whose configuration
  // bits had been programmed since.
  if (good && verify && !WrittenWordsHeld([this](std::vector<WrittenWord> &w) { return ReadConfigWord(w); },
                                          Text(failure)))
    return;
  // The blank check reads the configuration word too: a one-time chip with
  // a configuration bit programmed (its code protection) is used, and the
  // program alone passed it.
  if (good && !verify) {
    std::vector<WrittenWord> config = {{kPic17ConfigBits, 0, kPic17ConfigBits}};
    if (!ReadConfigWord(config)) return;
    if (FirstWordNotTaken(config) >= 0) return Fail(Text(Profile().configNotBlank));
  }
  if (good) SetMessage("OK");
}

void TP17c4x::BlankClick() { CheckProgram(false, Profile().blanking, Profile().codeNotBlank); }

void TP17c4x::VerifyClick() { CheckProgram(true, Profile().verifying, Profile().verifyError); }

bool TP17c4x::ReadConfigLocations(uint8_t *reply) {
  Enter();
  if (!PowerOk()) return false;
  LoadPic17Address(kConfigAddress);
  ControlLineLow(4);
  for (int i = 0; i < 16; ++i) ReadPic17Word();
  ReadReply64(reply);
  Leave();
  return true;
}

bool TP17c4x::ReadConfigWord(std::vector<WrittenWord> &words) {
  uint8_t reply[64];
  if (!ReadConfigLocations(reply)) return false;
  // 0xFE00-0xFE07 give the low byte, 0xFE08-0xFE0F the high byte, each in
  // the word's low byte.
  words[0].read = static_cast<uint32_t>(reply[0] | reply[16] << 8);
  return true;
}

void TP17c4x::RdConfigClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!Contact()) return;
  uint8_t reply[64];
  if (!ReadConfigLocations(reply)) return;
  std::copy(reply, reply + 32, ConfigBytes.begin());
  SetMessage(Format("Config:%02x", (ConfigBytes[0] & 0x7F) | (ConfigBytes[16] & 0x80)));
}

void TP17c4x::WtConfigClick() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!Contact()) return;
  SetMessage(Text(Profile().configWriting));
  std::fill(ConfigBytes.begin(), ConfigBytes.begin() + 16, 0);
  for (int k = 0; k < 8; ++k)
    if (kBoxLocation[k] >= 0 && Checked(Format("CheckBox%d", k + 1))) ConfigBytes[kBoxLocation[k]] = 1;
  Enter();
  if (!PowerOk()) return;
  LoadPic17Address(kConfigAddress);
  PulseControlLine(3, 2);
  Ep3->WritePort(0, 0xFF);
  Ep3->WritePort(1, 0x00);
  for (int i = 0; i < 16; ++i) {
    ControlLineHigh(4);
    if (ConfigBytes[i] == 1) {
      ControlLineHigh(2);
      PutCommand1(CmdWait1ms);
      ControlLineLow(2);
    }
    PutCommand1(CmdWait1ms);
    ControlLineLow(4);
    PulseControlLine(3, 3);
  }
  Leave();
  FlushCommands();
  // The configuration read back: the write ended "OK" over a one-time chip
  // whose bits were already programmed (a bit the boxes leave unprogrammed
  // cannot go back to 1), and the auto counted it.  The word the boxes ask
  // for, on the bits the chip has (FOSC0, FOSC1, WDTPS0, WDTPS1, PM0, PM1,
  // PM2).
  uint32_t wanted = 0xFFFF;
  for (int k = 0; k < 8; ++k)
    if (kBoxLocation[k] >= 0 && ConfigBytes[static_cast<size_t>(kBoxLocation[k])] == 1) wanted &= ~(1u << kBoxLocation[k]);
  if (!WrittenWordsTaken({{wanted, 0, kPic17ConfigBits}},
                         [this](std::vector<WrittenWord> &w) { return ReadConfigWord(w); },
                         Text(Profile().verifyError)))
    return;
  SetMessage("OK");
}

}  // namespace kiv
