#include "devices/mcu-pic/Mdt2000.h"

#include <algorithm>

#include "devices/common/WrittenWords.h"
#include "devices/mcu-pic/MdtConvert.h"
#include "devices/mcu-pic/MdtSideFile.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Design.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {

constexpr int kReadLine = 0x3F;

PicProfile MdtProfile() {
  PicProfile p;
  p.blockWords = 32;
  p.connectionError = {"连接错误!", "No find KIV programmer!"};
  p.blanking = {"检查空...", "Blank..."};
  p.configNotBlank = {"控制字（CONFIG） 不空!", "CONFIG error!"};
  p.codeNotBlank = {"器件不空", "Blank error!"};
  p.writing = {"写程序...", "Programing..."};
  p.reading = {"读程序...", "Read code..."};
  p.verifying = {"校对...", "Verify..."};
  p.verifyError = {"校对出错!", "Error!"};
  p.configWriting = {"写配置位", "Write Config"};
  p.autoDone = {"正常结束", "Achieved!"};
  return p;
}

// Oscillator codes (bits 3-0) and start-up delay codes (bits 7-4) by item.
constexpr int kOscCodes[4] = {0x9, 0x6, 0x5, 0xA};
constexpr int kDelayCodes[4] = {0xA, 0x9, 0x6, 0x5};

int ItemOf(const int (&codes)[4], int code) {
  for (int i = 0; i < 4; ++i)
    if (codes[i] == code) return i;
  return -1;
}

PicDeviceRow MdtRow(const char *name, int vpp, int vcc, int gnd, int last, uint32_t maskLow, uint32_t maskHigh) {
  PicDeviceRow r;
  r.Name = name;
  r.VppPin = vpp;
  r.VccPin = vcc;
  r.GndPin = gnd;
  r.LastAddress = last;
  r.EepromLast = -1;
  r.ContactMaskLow = maskLow;
  r.ContactMaskHigh = maskHigh;
  return r;
}

// The DIP18 rows test contact except on the models whose socket cannot.
uint32_t Dip18Mask() {
  const int m = Ep3 ? Ep3->Model : 0;
  return m == 4140 || m == 4150 || m == 4580 ? 0 : 0x1FFFF800;
}

const MdtLines kDip18Lines{28, 29, 12, 27, 26, 15};
const MdtLines kDip28Lines{12, 13, 14, 33, 32, 34};

}  // namespace

MdtForm::MdtForm(std::string formClass, PicProfile profile) : PicForm(std::move(formClass), std::move(profile)) {}

std::vector<PicDeviceRow> MdtForm::FillDeviceTable() {
  std::vector<PicDeviceRow> t;
  lines_.clear();
  for (const auto &[row, lines] : Rows()) {
    t.push_back(row);
    lines_.push_back(lines);
  }
  return t;
}

const MdtLines &MdtForm::Lines() const {
  static const MdtLines none;
  return variant_ > 0 && variant_ < static_cast<int>(lines_.size()) ? lines_[size_t(variant_)] : none;
}

void MdtForm::SetupRow(PicDeviceRow &row) {
  // The DIP28 rows repeat in mass production, the DIP18 rows run once
  // (RunAutoSequence): the sequence declared repetition for every row, and a
  // DIP18 chip was counted in mass production with no wait for the next.
  SetAutoRepeats(row.VccPin == 8);
  // The design from its reset at every line, whoever runs this set-up: a
  // design kept from the MDT2015 (DIP28) keeps its last data word on port 1
  // (socket pins 16-23), and the MDT2005's Blank drove it into the DIP18's
  // VSS lead on pin 16.
  ForgetHeldDesign();
  LoadBitstream("mdt2000.bit");
  ShowConnectionText();
  ConvertSourceFile(Marked(), static_cast<uint32_t>(row.LastAddress + 1));
  Shell().SetEndAddress(static_cast<uint32_t>(row.LastAddress > 0 ? row.LastAddress : 0));
  Shell().UpdateView();
  BringToFront();
  if (!row.Name.empty()) SetCaption(row.Name);
  SetTypeText(SelectedDeviceName);
  // The English edition sets the levels and the GND pin in every PowerUp,
  // which comes after the contact check.  That check senses the chip with
  // the VCC level last set, so the levels are set here in both editions: a
  // form that left VCC at 0 V made every first operation of the English
  // edition report "No chip placed!" over a seated chip.
  if (!IsEnglish()) Ep3->SelectGndPin(row.GndPin);
  Ep3->SetVpp(12000);
  Ep3->SetVcc(4400);
}

// ---- Steps --------------------------------------------------------------------

void MdtForm::SetReadMode(bool read) {
  if (read)
    ControlLineHigh(kReadLine);
  else
    ControlLineLow(kReadLine);
}

void MdtForm::Line(int pin, bool high) {
  if (high)
    ControlLineHigh(pin);
  else
    ControlLineLow(pin);
}

void MdtForm::PutData(int v) { Ep3->WritePort(WideRow() ? 1 : 0, static_cast<uint8_t>(v)); }

void MdtForm::SampleData() { PutCommand1(WideRow() ? CmdReadPort2 : CmdReadPort1); }

void MdtForm::ClockPulses(int n) {
  for (int i = 0; i < n; ++i) {
    Line(Lines().clock, true);
    Line(Lines().clock, false);
  }
}

bool MdtForm::CheckContacts() { return ContactOk(Row().GndPin, Row().ContactMask()); }

void MdtForm::PowerUp() {
  if (IsEnglish()) {
    Ep3->SetVpp(12000);
    Ep3->SetVcc(4400);
  }
  SetReadMode(false);
  if (IsEnglish()) Ep3->SelectGndPin(Row().GndPin);
  Line(Lines().strobe, true);
  Line(Lines().sense, true);
  Line(Lines().half, false);
  Ep3->SelectVccPin(Row().VccPin);
  Line(Lines().reset, false);
  Line(Lines().reset, true);
}

// PowerUp, the area on the data port (1 configuration, 0 program memory),
// VPP (and, on the MDT2005-2020, four clocks), then the direction.  The
// supply is checked once VPP is on, as every other 20-pin form does: an
// over-current (false) ends the operation before any clock or pulse.
bool MdtForm::Enter(int area, bool read) {
  ErrorFlag = 0;
  PowerUp();
  SetReadMode(false);
  PutData(area);
  Ep3->SelectVppPin(Row().VppPin);
  if (!PowerOk()) return false;
  if (ClocksAfterVpp()) ClockPulses(4);
  SetReadMode(read);
  return true;
}

void MdtForm::Exit() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

void MdtForm::ReadWord() {
  const MdtLines &l = Lines();
  Line(l.half, false);
  ClockPulses(4);
  Line(l.sense, false);
  SampleData();
  Line(l.sense, true);
  Line(l.half, true);
  Line(l.sense, false);
  SampleData();
  Line(l.sense, true);
}

void MdtForm::ProgramWord(int w) {
  const MdtLines &l = Lines();
  SetReadMode(false);
  Line(l.half, false);
  PutData(w & 0x7F);
  ClockPulses(4);
  Line(l.strobe, false);
  for (int i = 0; i < WriteMs(); ++i) PutCommand1(CmdWait1ms);
  Line(l.strobe, true);
  Line(l.half, true);
  PutData((w >> 7) & 0xFF);
  Line(l.strobe, false);
  for (int i = 0; i < WriteMs(); ++i) PutCommand1(CmdWait1ms);
  Line(l.strobe, true);
}

// ---- The MDT image mark --------------------------------------------------------

uint64_t MdtForm::BufferHash() const {
  uint64_t h = 1469598103934665603ull;
  const int last = std::max(0, Row().LastAddress);
  for (int i = 0; i <= last; ++i) h = (h ^ DataBuffer[i]) * 1099511628211ull;
  return h;
}

bool MdtForm::Marked() const {
  return marked_ && markName_ == Shell().BufferFileName() && markHash_ == BufferHash();
}

// A write that stops here fails, with a word on the message line: stopping
// silently let the auto run go on to verify a chip it had not written (or a
// buffer just converted) and end with "校对出错!".
bool MdtForm::WritableImage() {
  if (ConvertSourceFile(Marked(), static_cast<uint32_t>(Row().LastAddress + 1)) == 1) return true;
  Fail(T("没有烧写: 只烧写 .BIN 文件", "Nothing programmed: only a .BIN file is written"));
  return false;
}

// ---- Operations -------------------------------------------------------------

void MdtForm::Blank() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckContacts()) return;
  SetMessage(Text(Profile().blanking));
  uint8_t reply[64];
  if (!Enter(1, true)) return;
  ReadWord();
  ReadReply64(reply);
  Exit();
  // The whole word, both halves: bits 6-0 alone passed a chip whose high
  // half (the oscillator and protection bits) was programmed.
  if ((reply[1] << 7 | reply[0]) != 0x3FFF) {
    Fail(Text(Profile().configNotBlank));
    return;
  }
  if (!Enter(0, true)) return;
  ErrorFlag = 0;
  const bool blank = ScanProgram(Row().LastAddress, [&](int a, const uint8_t *block) {
    for (int j = 0; j < 32 && a + 2 * j < Row().LastAddress; ++j) {
      if ((block[2 * j + 1] << 7 | block[2 * j]) != 0x3FFF) {
        Fail(Text(Profile().codeNotBlank));
        ShowRowProgress(a);
        return false;
      }
    }
    return true;
  });
  if (blank) {
    SetMessage("OK");
    ShowRowProgress(Row().LastAddress);
  }
  Exit();
}

void MdtForm::Verify() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckContacts()) return;
  SetMessage(Text(Profile().verifying));
  if (!Enter(0, true)) return;
  ErrorFlag = 0;
  const int last = Row().LastAddress;
  const bool same = ScanProgram(last, [&](int a, const uint8_t *block) {
    for (int j = 0; j < 32 && a + 2 * j < last; ++j) {
      const int want = (DataBuffer[a + 2 * j + 1] << 8 | DataBuffer[a + 2 * j]) & 0x3FFF;
      if ((block[2 * j + 1] << 7 | block[2 * j]) != want) {
        Fail(Text(Profile().verifyError));
        ShowRowProgress(a + 2 * j);
        return false;
      }
    }
    return true;
  });
  Exit();
  Ep3->SetVcc(4400);
  // The configuration word the write put on this chip is compared as well
  // as the code.
  if (same && WrittenWordsHeld(
                  [&](std::vector<WrittenWord> &words) { return ReadConfigWord(words[0].read); },
                  Text(Profile().verifyError))) {
    ShowRowProgress(last);
    SetMessage("OK");
  }
}

void MdtForm::Write() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckContacts()) return;
  if (!WritableImage()) return;
  if (!HexWindowThere()) return;
  SetMessage(Text(Profile().writing));
  if (!Enter(0, false)) return;
  const int last = Row().LastAddress;
  for (int i = 0; i <= last; i += 2) {
    if ((i & 0x3F) == 0) {
      FlushCommands();
      ShowRowProgress(i);
    }
    ProgramWord(DataBuffer[i + 1] << 8 | DataBuffer[i]);
  }
  FlushCommands();
  ErrorFlag = 0;
  ShowRowProgress(last);
  SetMessage("OK");
  Exit();
}

// The replies are the raw halves; they are packed into the buffer's words.
void MdtForm::ReadToFile() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckContacts()) return;
  SetMessage(Text(Profile().reading));
  if (!Enter(0, true)) return;
  const int last = Row().LastAddress;
  ScanProgram(last, [&](int a, const uint8_t *block) {
    std::copy(block, block + std::min(64, last + 1 - a), DataBuffer + a);
    NoteRead(uint32_t(std::min(a + 63, last)));
    return true;
  });
  for (int i = 0; i < last; i += 2) {
    if (DataBuffer[i + 1] & 1) DataBuffer[i] |= 0x80;
    DataBuffer[i + 1] >>= 1;
  }
  ShowRowProgress(last);
  Exit();
  SetMessage("OK");
  // The buffer is now an MDT image: a write takes it until something
  // changes the buffer or its file.
  Shell().UpdateView();
  marked_ = true;
  markName_ = Shell().BufferFileName();
  markHash_ = BufferHash();
}

void MdtForm::RdConfig() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckContacts()) return;
  SetMessage(T("读配置位...", "Read config..."));
  uint8_t reply[64];
  if (!Enter(1, true)) return;
  ReadWord();
  ReadReply64(reply);
  ConfigWord = (reply[1] << 7 | reply[0]) & 0x3FFF;
  ShowConfig();
  Exit();
  SetMessage(Format("Config = %04x", ConfigWord));
}

void MdtForm::WtConfig() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!CheckContacts()) return;
  if (!WritableImage()) return;
  TakeConfig();
  ShowRowProgress(0);
  SetMessage(Text(Profile().configWriting));
  if (!Enter(1, false)) return;
  ProgramWord(ConfigWord);
  FlushCommands();
  ShowConfig();
  Exit();
  // The word read back: a bit already programmed stays programmed on this
  // one-time chip, and the write ended "OK" over another word than asked.
  if (!WrittenWordsTaken({{uint32_t(ConfigWord), 0, 0x3FFF}},
                         [this](std::vector<WrittenWord> &w) { return ReadConfigWord(w[0].read); },
                         Text(Profile().verifyError)))
    return;
  SetMessage("OK");
}

bool MdtForm::ReadConfigWord(uint32_t &config) {
  if (!Enter(1, true)) return false;
  ReadWord();
  uint8_t reply[64];
  ReadReply64(reply);
  Exit();
  config = uint32_t(reply[1] << 7 | reply[0]);
  return true;
}

// The DIP28 rows repeat in mass production; the DIP18 rows run once.
void MdtForm::RunAutoSequence() {
  if (WideRow()) {
    PicForm::RunAutoSequence();
    return;
  }
  ErrorFlag = 0;
  NoteWordsWritten({});  // the words a write put were another chip's
  for (const char *step : {"Blank", "Write", "Verify", "WtConfig"}) {
    const std::string box = std::string("CheckBox") + (std::string(step) == "Blank"    ? "Blank"
                                                        : std::string(step) == "Write"  ? "Write"
                                                        : std::string(step) == "Verify" ? "Ver"
                                                                                        : "Config");
    if (PassFailed()) return;
    if (Checked(box)) RunStep(step);
  }
  EndPass(GetAutoSequence().doneText);
}

// ---- Configuration --------------------------------------------------------------

void MdtForm::TakeFields(int &config) const {
  const int delay = ItemIndex("RadioGroup2");
  config |= (delay < 0 ? 0xF : kDelayCodes[delay & 3]) << 4;
}

void MdtForm::ShowFields(int config) { SetItemIndex("RadioGroup2", ItemOf(kDelayCodes, (config >> 4) & 0xF)); }

void MdtForm::TakeConfig() {
  const int osc = ItemIndex("RadioGroup1");
  int c = osc < 0 ? 0xF : kOscCodes[osc & 3];
  TakeFields(c);
  c |= (Checked("CheckBox2") ? 2 : 1) << 8;
  c |= (Checked("CheckBox3") ? 2 : 1) << 10;
  c |= (Checked("CheckBox1") ? 1 : 2) << 12;
  ConfigWord = c;
  SetMessage(Format("Config = %04x", ConfigWord));
  ParseUserId();
}

void MdtForm::ShowConfig() {
  SetEnabled("RdConfig", false);
  SetItemIndex("RadioGroup1", ItemOf(kOscCodes, ConfigWord & 0xF));
  ShowFields(ConfigWord);
  SetChecked("CheckBox2", ((ConfigWord >> 8) & 3) == 2);
  SetChecked("CheckBox3", ((ConfigWord >> 10) & 3) == 2);
  SetChecked("CheckBox1", ((ConfigWord >> 12) & 3) == 1);
  SetEnabled("CheckBox3", true);
  SetEnabled("RdConfig", true);
}

// ".MDT" (MdtSideFile.h).
void MdtForm::ReadSideText(std::string_view file) {
  const MdtSideFlags f = ParseMdtSide(file, HasStartupDelay());
  if (f.sec) SetChecked("CheckBox1", *f.sec);
  if (f.wdt) SetChecked("CheckBox2", *f.wdt);
  if (f.osc) SetItemIndex("RadioGroup1", *f.osc);
  if (f.delay) SetItemIndex("RadioGroup2", *f.delay);
}

std::string MdtForm::SideText() const {
  MdtSideFlags f;
  f.sec = Checked("CheckBox1");
  f.wdt = Checked("CheckBox2");
  f.osc = ItemIndex("RadioGroup1");
  if (HasStartupDelay()) f.delay = ItemIndex("RadioGroup2");
  return MdtSideText(f, HasStartupDelay(), DeviceForm::Text("Edit1"));
}

void MdtForm::AddMdtControls(const std::vector<std::string> &speeds) {
  AddOperation("Write", T("写程序", "Program"), [this] { Write(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { Blank(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { Verify(); });
  AddOperation("ReadToFile", T("读程序", "Read"), [this] { ReadToFile(); });
  AddOperation("RdConfig", T("读配置位", "Read CFG"), [this] { RdConfig(); });
  AddOperation("WtConfig", T("写配置位", "Config"), [this] { WtConfig(); });
  DeclareBufferOperations();
  AddExitButton(T("退 出", "Exit"));
  AddEdit("Edit1", T("用户码ID: ", "ID: "), "ffff", "Auto").onChange = [this] { ParseUserId(); };
  auto take = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  const bool wide = HasStartupDelay();
  AddGroupBox("GroupBox1", wide ? T("其他配置位", "Others") : T("内部配置位", "Config"));
  AddCheckBox("CheckBox1", T("加密位(Sec)", "Sec"), false, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox2", T("看门狗(WTD)", "WTD"), true, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox3", T("上电检测(PED)", "PED"), false, "GroupBox1").onChange = take;
  if (!wide) {
    AddCheckBox("CheckBox4", "PRD", false, "GroupBox1").onChange = take;
    AddCheckBox("CheckBox5", "PUT", false, "GroupBox1").onChange = take;
  }
  AddRadioGroup("RadioGroup1", T("震荡方式配置(OSC)", "OSC Mode"),
                {T("低频晶震  LP", "LP"), T("普通晶震  XT", "XT"), T("高频晶震  HS", "HS"), T("阻容震荡  RC", "RC")}, 1)
      .onChange = take;
  if (wide)
    AddRadioGroup("RadioGroup2", T("震荡延迟（OST）", "Osc delay"), {"150  uS", "20   mS", "40   mS", "80   mS"}, 0)
        .onChange = take;
  if (!speeds.empty()) AddComboBox("Speed", T("写速度", "Speed"), speeds, speeds.front());
  AddGroupBox("GroupBox2", T("组合操作", "Run Item"));
  AddCheckBox("CheckBoxBlank", T("检查空片", "Blank"), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", T("写程序", "Program"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), true, "GroupBox2");
  AddCheckBox("CheckBoxConfig", T("写配置位", "Config"), true, "GroupBox2");
  AutoSequence a;
  a.button = "Button2";
  a.steps = {{"CheckBoxBlank", "Blank"},
             {"CheckBoxWrite", "Write"},
             {"CheckBoxVer", "Verify"},
             {"CheckBoxConfig", "WtConfig"}};
  a.refPin = [this] { return Row().GndPin; };
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = Text(Profile().autoDone);
  SetAutoSequence(a, "GroupBox2");
  AddDisplay();
  // The two MDT forms keep ".MDT" in shapes of their own (the MDT2051's ID
  // starts where the other's start-up delay is): a file from before the
  // kind tag is read only when it has the size this form writes.
  AddSideFile({".MDT", SideFileMode::Text, [this](std::string_view content) { ReadSideText(content); },
               [this] { return SideText(); }, 0, true, wide ? 9 : 8});
}

// ---- TMdt20xx ------------------------------------------------------------------

TMdt20xx::TMdt20xx() : MdtForm("TMdt20xx", MdtProfile()) {
  SetCaption("MDT2005-2020");
  // RadioGroup3 "写速度" 1-4 ms (the English edition: 4, 6 or 8 ms).
  if (IsEnglish()) {
    AddMdtControls({"4mS", "6mS", "8mS"});
  } else {
    AddMdtControls({});
    AddRadioGroup("RadioGroup3", "写速度", {"1 ms", "2 ms", "3 ms", "4 ms"}, 0);
  }
}

std::vector<std::pair<PicDeviceRow, MdtLines>> TMdt20xx::Rows() const {
  const uint32_t m18 = Dip18Mask();
  return {{MdtRow("Exit", 15, 0, 16, 0, 0, 0), MdtLines{}},
          {MdtRow("1: MDT2005   (512x14)", 15, 25, 16, 0x3FF, m18, 0), kDip18Lines},
          {MdtRow("2: MDT2010   (1Kx14)", 15, 25, 16, 0x7FF, m18, 0), kDip18Lines},
          {MdtRow("3: MDT2015   (512x14)", 34, 8, 10, 0x3FF, 0xFFFFFAC0, 0x3), kDip28Lines},
          {MdtRow("4: MDT2020   (2Kx14)", 34, 8, 10, 0xFFF, 0xFFFFFAC0, 0x3), kDip28Lines}};
}

// The speed choice in ms (none chosen: the shortest; with no wait at all
// the strobes programmed nothing and the write, which reads nothing back,
// said "OK").
int TMdt20xx::WriteMs() const {
  if (HasControl("RadioGroup3")) return std::max(0, ItemIndex("RadioGroup3")) + 1;
  const std::string s = DeviceForm::Text("Speed");
  return s == "6mS" ? 6 : s == "8mS" ? 8 : 4;
}

// ---- TMdt2051x -----------------------------------------------------------------

TMdt2051x::TMdt2051x() : MdtForm("TMdt2051x", [] {
                           PicProfile p = MdtProfile();
                           p.writing = {"写程序...", "Programming..."};
                           p.configWriting = {"写配置位", "Config"};
                           return p;
                         }()) {
  SetCaption("MDT2051");
  AddMdtControls({"烧写速度4mS", "烧写速度6mS", "烧写速度8mS"});
}

std::vector<std::pair<PicDeviceRow, MdtLines>> TMdt2051x::Rows() const {
  return {{MdtRow("Exit", 15, 0, 16, 0, 0, 0), MdtLines{}},
          {MdtRow("1: MDT2051   (1Kx14)", 15, 25, 16, 0x7FF, Dip18Mask(), 0), kDip18Lines}};
}

int TMdt2051x::WriteMs() const {
  const std::string s = DeviceForm::Text("Speed");
  return s == "烧写速度6mS" ? 6 : s == "烧写速度8mS" ? 8 : 4;
}

// PRD bits 5-4 and PUT bits 7-6: ticked 1, unticked 2.
void TMdt2051x::TakeFields(int &config) const {
  config |= (Checked("CheckBox4") ? 1 : 2) << 4;
  config |= (Checked("CheckBox5") ? 1 : 2) << 6;
}

void TMdt2051x::ShowFields(int config) {
  SetChecked("CheckBox4", ((config >> 4) & 3) == 1);
  SetChecked("CheckBox5", ((config >> 6) & 3) == 1);
}

}  // namespace kiv
