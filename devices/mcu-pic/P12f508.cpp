#include "devices/mcu-pic/P12f508.h"

#include <algorithm>

#include "devices/common/WrittenWords.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {

constexpr uint32_t kDip8Mask = 0x00FF0000;  // socket pins 17-24

PicProfile BaselineProfile() {
  PicProfile p;
  p.coding = IcspCoding::Plain;
  p.entry = PicProfile::Entry::GndVcc;
  p.blockWords = 32;
  p.blankConfigMask = 0xFFF;
  p.otherPrologue = {false};  // no device ID on these parts
  p.blanking = {"检查空...", "Blank..."};
  p.configNotBlank = {"CONFIG 不空!", "CONFIG not blank!"};
  p.blankOk = {"OK", "OK"};
  p.writeEnd = {"写结束", "写结束"};
  p.verifying = {"校对...", "Verify..."};
  p.erasing = {"擦除器件...", "Erase..."};
  return p;
}

bool IsMovlw(int w) { return (w & 0xF00) == 0xC00; }

}  // namespace

// ---- The skeleton of the baseline forms --------------------------------------

std::vector<PicDeviceRow> PicBaselineForm::FillDeviceTable() {
  std::vector<PicDeviceRow> t(4);
  t[0].Name = "Exit";
  const char *names[] = {"1: PIC12F508 (.5k)", "2: PIC12F509 (1k)", "3: PIC12F510 (1k)"};
  const int last[] = {0x3FF, 0x7FF, 0x7FF};
  for (int i = 1; i <= 3; ++i) {
    PicDeviceRow &r = t[i];
    r.Name = names[i - 1];
    r.VppPin = 20;
    r.VccPin = 17;
    r.GndPin = 24;
    r.ClockPin = 22;
    r.DataPin = 23;
    r.LastAddress = last[i - 1];
    r.EepromLast = -1;
    r.ContactMaskLow = kDip8Mask;
  }
  return t;
}

void PicBaselineForm::ProgramWord(int w) {
  SendIcspLoadCommand(Code(LoadDataProgram), static_cast<int16_t>(w));
  SendIcspCommand(Code(BeginEraseProgramming));
  for (int i = 0; i < ProgramWaits(); ++i) PutCommand1(CmdWait1ms);
  SendIcspCommand(Code(EndProgrammingF7x));
  SendIcspCommand(Code(IncrementAddress));
}

void PicBaselineForm::Increment(int times) {
  for (int i = 0; i < times; ++i) SendIcspCommand(Code(IncrementAddress));
}

void PicBaselineForm::AddBaselineOperations(bool erase, const char *eraseBox) {
  AddOperation("Write", T("写程序", "Programe"), [this] { BaselineWrite(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BaselineBlank(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { BaselineVerify(); });
  AddOperation("ReadToFile", T("读程序", "Read code"), [this] { BaselineRead(); });
  if (erase) AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("RdConfig", T("读配置位", "Read CFG"), [this] { BaselineRdConfig(); });
  AddOperation("WtConfig", T("写配置位", "Config"), [this] { BaselineWtConfig(); });
  DeclareBufferOperations();
  AddGroupBox("GroupBox2", T("组合操作", "Run item"));
  if (erase) AddCheckBox(eraseBox, T("擦除", "Erase"), true, "GroupBox2");
  AddCheckBox("CheckBoxBlank", T("检查空片", "Blank"), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", T("写程序", "Programe"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), true, "GroupBox2");
  AddCheckBox("CheckBoxConfig", T("写配置位", "Config"), true, "GroupBox2");
  AutoSequence a;
  a.steps = {{"CheckBoxBlank", "Blank"},
             {"CheckBoxWrite", "Write"},
             {"CheckBoxVer", "Verify"},
             {"CheckBoxConfig", "WtConfig"}};
  if (erase) a.steps.insert(a.steps.begin(), {eraseBox, "Erase"});
  a.refPin = [this] { return Row().GndPin; };
  // The mass-production wait senses the pins of the row's package (the first
  // sequence of TP16f50x1 sensed the DIP8's pins 17-24 whatever the package:
  // no lead of a 14- or 20-pin chip is there, and the wait never found one).
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = Text(Profile().autoDone);
  // Each pass starts with the contact check, as the first sequence of
  // TP12f508x and TP16f50x1 did (a pass with no step ticked the frame fails
  // before it).
  a.beforePass = [this] {
    if (!rowProblem_.empty()) return Refuse(rowProblem_);
    Contact();
  };
  SetAutoSequence(a, "GroupBox2");
}

void PicBaselineForm::EnterBaseline(bool) {
  ErrorFlag = 0;
  FlushCommands();
  for (int k = 0; k < entrySteps_; ++k) PutCommand1(CmdEngineStep);
  Ep3->SelectGndPin(Row().GndPin);
  Ep3->SelectVccPin(Row().VccPin);
  Ep3->SelectVppPin(Row().VppPin);
  FlushCommands();
}

bool PicBaselineForm::PowerUpBaseline(bool read) {
  EnterBaseline(read);
  return PowerOk();
}

void PicBaselineForm::BaselineRead() {
  if (!Prologue("ReadToFile")) return;
  SetMessage(Text(Profile().reading));
  if (!PowerUpBaseline(true)) return;
  Increment(1);  // from the configuration word to word 0
  FlushCommands();
  const int last = Row().LastAddress;
  ScanProgram(last + 1, [&](int a, const uint8_t *reply) {
    for (int k = 0; k < 64 && a + k <= last; ++k) DataBuffer[a + k] = reply[k];
    NoteRead(uint32_t(std::min(a + 63, last)));
    return true;
  });
  for (int i = 1; i <= last; i += 2) DataBuffer[i] &= readHighMask_;
  ShowRowProgress(last);
  PowerDown();
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

void PicBaselineForm::BaselineBlank() {
  if (!Prologue("Blank")) return;
  SetMessage(Text(Profile().blanking));
  if (!BlankChip()) return;
  ShowRowProgress(Row().LastAddress);
  SetMessage(Text(Profile().blankOk));
}

bool PicBaselineForm::BlankChip() {
  if (!PowerUpBaseline()) return false;
  ErrorFlag = 0;
  uint16_t config;
  ReadNextWord(Profile().coding);
  TakeConfigWords(&config, 1);
  const int mask = BlankConfigMask();
  if ((config & mask) != mask) {
    Fail(Text(Profile().configNotBlank));
    PowerDown();
    return false;
  }
  FlushCommands();
  // Every word but the calibration (where the part has one).
  const int end = CheckedEnd();
  const bool blank = ScanProgram(end, [&](int a, const uint8_t *reply) {
    for (int k = 0; k < Profile().blockWords && a + 2 * k < end; ++k) {
      if (reply[2 * k] != 0xFF || (reply[2 * k + 1] & 0x0F) != 0x0F) {
        Fail(Text(Profile().codeNotBlank));
        ShowRowProgress(a + 2 * k);
        return false;
      }
    }
    return true;
  });
  PowerDown();
  if (!blank) return false;
  // The user-ID words too (12 bits each): a chip with an ID programmed is
  // not blank, and a used one-time chip passed and was spent by the auto.
  if (BlankChecksIds()) {
    uint16_t w[5];
    if (!ReadConfigIdWords(w)) return false;
    for (int i = 1; i <= 4; ++i) {
      if ((w[i] & 0xFFF) != 0xFFF) {
        Fail(T("用户码ID 不空!", "ID not blank!"));
        return false;
      }
    }
  }
  return true;
}

void PicBaselineForm::BaselineWrite() {
  if (!Prologue("Write")) return;
  if (!HexWindowThere()) return;
  SetMessage(Text(Profile().writing));
  const int last = Row().LastAddress;
  for (int i = 1; i <= last; i += 2) DataBuffer[i] &= 0x0F;
  Shell().UpdateView();
  Ep3->SelectVppPin(0);
  if (!PowerUpBaseline()) return;
  Increment(1);
  // Every word but a calibration word; the commands go out in groups of 16
  // words.
  int p = 0;
  for (; p < CheckedEnd(); p += 2) {
    ProgramWord(DataBuffer[p] | (DataBuffer[p + 1] & 0x0F) << 8);
    if ((p & 31) == 30) {
      ShowRowProgress(p);
      FlushCommands();
    }
  }
  FlushCommands();
  ShowRowProgress(p - 1);
  // Both supplies off (TP16f5x's write switched VPP off only, leaving the
  // chip powered after the write).
  PowerDown();
  if (!Text(Profile().writeEnd).empty()) SetMessage(Text(Profile().writeEnd));  // "": the start text stays
}

void PicBaselineForm::BaselineVerify() {
  if (!Prologue("Verify")) return;
  SetMessage(Text(Profile().verifying));
  const int last = Row().LastAddress;
  for (int i = 1; i <= last; i += 2) DataBuffer[i] &= 0x0F;
  Shell().UpdateView();  // the masked buffer is what is compared: show it
  if (!PowerUpBaseline()) return;
  Increment(1);
  FlushCommands();
  const int end = CheckedEnd();
  const bool same = ScanProgram(end, [&](int a, const uint8_t *reply) {
    for (int k = 0; k < Profile().blockWords && a + 2 * k < end; ++k) {
      if (reply[2 * k] != DataBuffer[a + 2 * k] || (reply[2 * k + 1] & 0x0F) != (DataBuffer[a + 2 * k + 1] & 0x0F)) {
        Fail(Text(Profile().verifyError));
        ShowRowProgress(a + 2 * k);
        return false;
      }
    }
    return true;
  });
  PowerDown();
  // The configuration word the write put on this chip is compared as well
  // as the code.
  if (same && WrittenWordsHeld(ReadBackConfigWord(), Text(Profile().verifyError))) {
    ShowRowProgress(last);
    SetMessage("OK");
  }
}

// Bulk erase that keeps the oscillator calibration: word N-1 (or, from a
// protected chip, whose program memory reads 0, the backup OSCCAL at N+4)
// is read first and written back.  Each entry at 12 V checks the supply: an
// over-current ends the erase as a failure.
void PicBaselineForm::EraseChip() {
  SetMessage(Text(Profile().erasing));
  const int n = Words();
  if (!PowerUpBaseline()) return;
  Increment(n);
  ReadNextWord();  // word N-1; the counter moves on to N
  Increment(4);
  ReadNextWord();  // N+4: the backup OSCCAL
  uint16_t w[2];
  TakeConfigWords(w, 2);
  PowerDown();
  int calibration = w[0] & 0xFFF;
  if (!IsMovlw(calibration)) calibration = w[1] & 0xFFF;
  if (!IsMovlw(calibration)) {
    Fail(T("读不出校准字，不擦除", "Calibration word unreadable: not erased"));
    return;
  }
  // The backup OSCCAL word goes back as it was read.
  const int backup = w[1] & 0xFFF;
  // The bulk erase with the counter on the first user ID: the parts then
  // erase the IDs and the backup OSCCAL word with the program memory and
  // the configuration word (DS41227); from the configuration word the IDs
  // stayed, and the blank check after the erase failed on them.
  if (!PowerUpBaseline()) return;
  Increment(n + 1);
  SendIcspCommand(BulkEraseProgram);
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  FlushCommands();
  PowerDown();
  if (!PowerUpBaseline()) return;
  Increment(n);
  ProgramWord(calibration);  // word N-1; the counter moves on to N
  Increment(4);
  ProgramWord(backup);  // N+4
  FlushCommands();
  PowerDown();
  // The erase reads the chip back as the blank check does: it ended "OK" on
  // a chip whose cells did not erase.
  if (!BlankChip()) return;
  SetMessage("OK");
}

// The read checks the supply once VPP is on (false: it failed), as every
// other entry does: on a failed supply it showed the words read as the
// chip's configuration and ID, and the next configuration write took them.
bool PicBaselineForm::ReadConfigAndId(int &backupOsccal) {
  EnterBaseline();
  if (!PowerOk()) return false;
  uint16_t config;
  ReadNextWord(Profile().coding);
  TakeConfigWords(&config, 1);
  ConfigWord = config & 0xFF;
  Increment(Words());
  uint16_t w[5];
  for (int i = 0; i < 5; ++i) ReadNextWord(Profile().coding);
  TakeConfigWords(w, 5);
  UserId = (w[0] & 0xF) << 12 | (w[1] & 0xF) << 8 | (w[2] & 0xF) << 4 | (w[3] & 0xF);
  backupOsccal = w[4] & 0xFFF;
  PowerDown();
  ShowConfig();
  return true;
}

// The words go out at 12 V once the supply check passes (false: it failed).
bool PicBaselineForm::WriteConfigAndId() {
  TakeConfig();
  if (!PowerUpBaseline()) return false;
  ProgramWord(ConfigWord);  // the configuration word, then word 0
  Increment(Words());
  ProgramWord((UserId >> 12) & 0xFF);
  ProgramWord((UserId >> 8) & 0xFF);
  ProgramWord((UserId >> 4) & 0xFF);
  ProgramWord(UserId & 0xFF);
  FlushCommands();
  PowerDown();
  // The configuration word and the user IDs read back: a bit the word
  // wants erased that reads programmed (a one-time chip, or one not erased
  // first) fails the write, which ended "OK" with the chip holding another
  // word, and so does a bit that did not take.  Every bit of the twelve is
  // compared (the bits written 1 alone passed code protection asked and not
  // set: "ffe5 OK"), and each ID word as loaded (IDs were never read back:
  // ID 5A5A asked over 1234 left 1210 with "正常结束").
  std::vector<WrittenWord> words = {{uint32_t(ConfigWord) & 0xFFFu, 0, uint32_t(BlankConfigMask())}};
  for (int shift = 12; shift >= 0; shift -= 4) words.push_back({uint32_t(UserId >> shift) & 0xFFu, 0, 0xFFFu});
  return WrittenWordsTaken(std::move(words), ReadBackConfigWord(), Text(Profile().verifyError));
}

std::function<bool(std::vector<WrittenWord> &)> PicBaselineForm::ReadBackConfigWord() {
  return [this](std::vector<WrittenWord> &words) {
    if (words.size() < 5) {
      uint16_t config;
      if (!ReadConfigWord(config)) return false;
      words[0].read = config;
      return true;
    }
    uint16_t w[5];
    if (!ReadConfigIdWords(w)) return false;
    for (size_t i = 0; i < 5; ++i) words[i].read = w[i] & 0xFFFu;
    return true;
  };
}

bool PicBaselineForm::ReadConfigIdWords(uint16_t (&w)[5]) {
  if (!PowerUpBaseline(true)) return false;
  ReadNextWord(Profile().coding);  // the configuration word; the counter on to word 0
  Increment(Words());
  for (int i = 0; i < 4; ++i) ReadNextWord(Profile().coding);
  TakeConfigWords(w, 5);
  PowerDown();
  return true;
}

bool PicBaselineForm::ReadConfigWord(uint16_t &config) {
  if (!PowerUpBaseline(true)) return false;
  ReadNextWord(Profile().coding);
  TakeConfigWords(&config, 1);
  PowerDown();
  return true;
}

std::string PicBaselineForm::RdConfigMessage(int) const { return Format("Config = %04x", ConfigWord & 0xFFFF); }

void PicBaselineForm::BaselineRdConfig() {
  if (!Prologue("RdConfig")) return;
  SetEnabled("RdConfig", false);
  SetMessage(T("读配置位...", "Read config..."));
  int backup = 0;
  if (!ReadConfigAndId(backup)) {
    SetEnabled("RdConfig", true);
    return;
  }
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetMessage(RdConfigMessage(backup));
  SetEnabled("RdConfig", true);
}

// The contact check first, as in every other handler: the write raised VPP
// on a chip whose supply lead was out of contact and found out after.
void PicBaselineForm::BaselineWtConfig() {
  if (!Prologue("WtConfig")) return;
  SetMessage(Text(Profile().configWriting));
  if (!WriteConfigAndId()) return;
  SetMessage(Format("%02x OK", ConfigWord & 0xFFFF));
}

// ---- TP12f508x ------------------------------------------------------------------

TP12f508x::TP12f508x()
    : PicBaselineForm("TP12f508x", [] {
        PicProfile p = BaselineProfile();
        p.connectionError = {"连接错误!", "连接错误!"};
        p.codeNotBlank = {"器件不空!", "Not blank!"};
        p.writing = {"写...", "Programming..."};
        p.reading = {"读...", "Read code..."};
        p.verifyError = {"校对出错!", "Verify error!"};
        p.configWriting = {"写配置位...", "Write config..."};
        p.autoDone = {"正常结束", "Achieved"};
        return p;
      }()) {
  SetCaption("P12f508");
  AddBaselineOperations();
  AddExitButton(T("退 出", "Exit"));
  auto take = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  AddEdit("Edit1", T("用户码ID: ", "User ID: "), "ffff", "Label1").onChange = [this] { ParseUserId(); };
  AddGroupBox("GroupBox1", T("内部配置位", "Config"));
  AddCheckBox("CheckBox1", T("加密位（Sec）", "Sec"), false, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox2", T("看门狗（WTD）", "WTD"), true, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox3", T("外部复位(MCLRE)", "MCLRE"), false, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox4", "8M/4M(IOSCSF)", true, "GroupBox1");
  AddRadioGroup("RadioGroup1", T("震荡方式配置位", "Osc mode"),
                {T("低频晶振   LP", "LP"), T("高频晶振  XT", "XT"), T("内部阻振 IntRC", "IntRC"),
                 T("外部阻振 ExtRC", "ExtRC")},
                1)
      .onChange = take;
  // Both speed items wait 2 ms a word (ProgramWaits): the parts' TPROG is
  // 2 ms at least (DS41227), and "1 MS" waited 1 ms, which wrote nothing
  // while Write said "写结束" (and lost the erase's write-back of the
  // factory calibration word).  The list stays for the form's layout.
  AddRadioGroup("RadioGroup2", T("写速度", "Speed"), {"1 MS", "2 MS"}, 1);
  AddDisplay();
  AddFlagSideFile();
}

void TP12f508x::SetupRow(PicDeviceRow &row) {
  LoadBitstream("pic16dip08.bit");
  ShowConnectionText();
  Shell().SetEndAddress(static_cast<uint32_t>(row.LastAddress > 0 ? row.LastAddress : 0));
  Shell().UpdateView();
  BringToFront();
  SetCaption(row.Name.empty() ? "P12f508" : row.Name);
  SetTypeText(row.Name);
  WriteFpgaRegister(RegAuxLine, 0x04);
  Ep3->SetVpp(12000);
  Ep3->SetVcc(5000);
  SetText("Edit1", Format("%04x", Shell().Checksum() & 0xFFFF));
  ParseUserId();
  SetEnabled("CheckBox4", DeviceVariant == 3);
}

namespace {
const PicBaselineForm::OscConfigBoxes kP12f508Config = {
    0xFFC0, {{"CheckBox1", 3, true}, {"CheckBox2", 2, false}, {"CheckBox3", 4, false}, {"CheckBox4", 5, false}}};
const PicBaselineForm::OscConfigBoxes kP12c508Config = {
    0xFFE0, {{"CheckBox1", 3, true}, {"CheckBox2", 2, false}, {"CheckBox3", 4, false}}};
}  // namespace

void PicBaselineForm::ShowOscConfig(const OscConfigBoxes &config) {
  SetEnabled("RdConfig", false);
  SetItemIndex("RadioGroup1", ConfigWord & 3);
  for (const ConfigBox &b : config.boxes) SetChecked(b.name, ((ConfigWord >> b.bit) & 1) != (b.tickedIsZero ? 1 : 0));
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetEnabled("RdConfig", true);
}

void PicBaselineForm::TakeOscConfig(const OscConfigBoxes &config) {
  const int osc = ItemIndex("RadioGroup1");
  ConfigWord = config.base | (osc < 0 ? 0 : osc & 3);
  for (const ConfigBox &b : config.boxes)
    if (Checked(b.name) != b.tickedIsZero) ConfigWord |= 1 << b.bit;
  SetMessage(Format("Config = %04x", ConfigWord));
  ParseUserId();
}

void TP12f508x::ShowConfig() { ShowOscConfig(kP12f508Config); }
void TP12f508x::TakeConfig() { TakeOscConfig(kP12f508Config); }

// The second figure is the backup OSCCAL word after the four IDs.
std::string TP12f508x::RdConfigMessage(int backupOsccal) const {
  return Format("Config=%04x,Osccal=%04x", ConfigWord & 0xFFFF, backupOsccal);
}

// ---- TP16f50x1 ------------------------------------------------------------------

const std::array<std::array<const char *, 16>, 5> &TP16f50x1::ConfigBitNames() {
  static const std::array<std::array<const char *, 16>, 5> kNames = {{
      {"FOSC0", "FOSC1", "FOSC2", "WDTEN", "CP", "MCLRE", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
      {"FOSC0", "FOSC1", "FOSC2", "WDTEN", "CP", "MCLRE", "IOSCFS", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
      {"FOSC0", "FOSC1", "WDTEN", "CP", "MCLRE", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
      {"FOSC0", "FOSC1", "WDTEN", "CP", "MCLRE", "IOSCFS", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
      {"-", "-", "WDTEN", "CP", "MCLRE", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
  }};
  return kNames;
}

TP16f50x1::TP16f50x1()
    : PicBaselineForm("TP16f50x1", [] {
        PicProfile p = BaselineProfile();
        p.connectionError = {"连接出错!", "Error!"};
        p.codeNotBlank = {"器件不空!", "Code not blank!"};
        p.writing = {"写...", "Programing..."};
        p.writeEnd = {"写结束", "OK"};
        p.reading = {"读...", "Read..."};
        p.verifyError = {"校对出错!", "Error!"};
        p.configWriting = {"写配置位...", "Config..."};
        p.autoDone = {"正常结束", "Achieved!"};
        return p;
      }()) {
  SetCaption("P12f508");
  AddBaselineOperations();
  AddGroupBox("GroupBox1", T("配置Config(打勾编程为0)", "Config(Checked=0)"));
  AddConfigBoxes(ConfigBitNames()[0].data());
  AddEdit("Edit1", T("用户码ID: ", "User ID: "), "ffff", "Label1").onChange = [this] { ParseUserId(); };
  AddDisplay();
  ConfigWord = 0xFFFF;
  ShowConfig();
}

std::string TP16f50x1::RowProblem() const {
  std::string p = PackageProblem();
  if (p.empty()) p = LineLevelProblem("vcc=", 4500, 5500);
  return p;
}

void TP16f50x1::SetupRow(PicDeviceRow &row) {
  row.LastAddress = GetParam("fla=") * 2 - 1;
  row.Delay = GetParam("dly=");
  const int cfg = GetParam("cfg=");
  static const std::array<const char *, 16> kEmpty = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
  const auto &names = cfg >= 0 && cfg < 5 ? ConfigBitNames()[static_cast<size_t>(cfg)]
                      : cfg >= 5 && cfg <= 9 ? kEmpty
                                             : ConfigBitNames()[0];
  for (int k = 0; k < 16; ++k) SetCaptionOf(Format("CheckBox%d", k + 1), names[static_cast<size_t>(k)]);
  packageLoaded_ = false;
  const int pkg = GetParam("pkg=");
  if (pkg == 0) ShowMessageBox("Bad Package! ");
  static const std::vector<PicPackage> kRule = [] {
    std::vector<PicPackage> r(6);
    r[0] = {40, "pic16dip40.bit", 1, 32, 31, 0xFFFFFFFF, 0xFF};
    r[1] = {28, "pic16dip28.bit", 7, 26, 25, kDip28MaskLow, kDip28MaskHigh};
    r[2] = {18, "pic16dip18.bit", 15, 25, 16, 0x1FFFF800, 0};
    // The 14- and 20-pin rows sense MCLR/VPP on socket pin 30 too (their
    // mask left it out: with it out of contact 12.7 V never reached MCLR and
    // the steps read and wrote nothing); the port leads the serial mode
    // leaves alone (RC0-RC5, RB2) stay out as before.
    r[3] = {14, "pic16dip14.bit", 30, 27, 14, 0x3C003C00, 0};
    r[3].placeAfter[0] = 8, r[3].placeAfter[1] = 14, r[3].placeAfter[2] = 1;
    r[4] = {20, "pic16dip14.bit", 30, 27, 14, 0x3C003C00, 0};
    r[4].placeAfter[0] = 5, r[4].placeAfter[1] = 20, r[4].placeAfter[2] = 1;
    // The DIP8 senses its pins 17-24 as TP12f508x does (with mask 0 every
    // operation took an empty socket for a chip: Blank "OK", Write "写结束").
    r[5] = {8, "pic16dip08.bit", 20, 17, 24, kDip8Mask, 0};
    return r;
  }();
  PlacePackageCode(row, pkg, kRule);
  SetText("Edit1", Format("%04x", Shell().Checksum() & 0xFFFF));
  ParseUserId();
  Ep3->SelectVppPin(0);
  SetMessage(Ep3->Connected ? "" : Text(Profile().connectionError));
  Shell().UpdateView();
  BringToFront();
  SetTypeText(SelectedDeviceName);
  const int vcc = GetParam("vcc=");
  Ep3->SetVcc(vcc >= 4500 && vcc <= 5500 ? vcc : 5000);  // out of range: refused (RowProblem)
  Ep3->SelectGndPin(row.GndPin);
  Ep3->SetVpp(12700);
}

// ---- TP16c505x ------------------------------------------------------------------

TP16c505x::TP16c505x()
    : PicBaselineForm("TP16c505x", [] {
        PicProfile p = BaselineProfile();
        p.vppMv = 13000;
        p.connectionError = {"连接错误!", "No find KIV programmer!"};
        p.configNotBlank = {"CONFIG 不空!", "Config error!"};
        p.codeNotBlank = {"器件不空!", "Blank error!"};
        p.writing = {"写...", "Programing..."};
        p.writeEnd = {"写结束", ""};  // the English write shows no end text
        p.reading = {"读...", "Read..."};
        p.verifyError = {"校对出错!", "Error!"};
        p.configWriting = {"写配置位...", "Config..."};
        p.autoDone = {"正常结束", "Achieved!"};
        return p;
      }()) {
  SetCaption("PIC16c505");
  AddBaselineOperations(false);
  SetCaptionOf("RdConfig", T("读配置", "Read CFG"));
  SetCaptionOf("WtConfig", T("写配置", "Config"));
  SetCaptionOf("CheckBoxConfig", T("写配置", "Config"));
  AddExitButton(T("退 出", "Exit"));
  auto take = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  AddGroupBox("GroupBox1", T("配置(打勾编程为0)", "Config(Checked=0)"));
  const char *captions[7] = {"FOSC0", "FOSC1", "FOSC2", "WTD", "CP 加密", "MCLRE", "CP (Bit6-11)"};
  for (int k = 0; k < 7; ++k)
    AddCheckBox(Format("CheckBox%d", k + 1), captions[k], false, "GroupBox1").onChange = take;
  AddEdit("Edit1", T("用户码ID: ", "User ID: "), "ffff", "Label1").onChange = [this] { ParseUserId(); };
  AddDisplay();
  // ".CON": '1'/'0' for the seven boxes, then four characters of the ID box
  // (not read back).
  AddSideFile({".CON", SideFileMode::Text,
               [this](std::string_view file) {
                 const std::string_view content = TextStreamContent(file);
                 if (!IsFlagText(content, 7, false)) return;  // another form's ".CON"
                 for (size_t i = 0; i < 7; ++i) SetChecked(Format("CheckBox%d", int(i) + 1), SideFlag(content, i));
               },
               [this] {
                 std::string s;
                 for (int k = 1; k <= 7; ++k) s.push_back(Checked(Format("CheckBox%d", k)) ? '1' : '0');
                 const std::string id = DeviceForm::Text("Edit1");
                 for (size_t i = 0; i < 4; ++i) s.push_back(i < id.size() ? id[i] : '\0');
                 return s;
               }});
}

std::vector<PicDeviceRow> TP16c505x::FillDeviceTable() {
  std::vector<PicDeviceRow> t(2);
  t[0].Name = "Exit";
  PicDeviceRow &r = t[1];
  r.Name = " PIC1C505 DIP14";
  r.VppPin = 30;
  r.VccPin = 27;
  r.GndPin = 14;
  r.ClockPin = 12;
  r.DataPin = 13;
  r.LastAddress = 2047;
  r.EepromLast = -1;
  r.ContactMaskLow = kDip14MaskLow;
  r.ContactMaskHigh = kDip14MaskHigh;
  return t;
}

void TP16c505x::SetupRow(PicDeviceRow &row) {
  LoadBitstream("pic16dip14.bit");
  CurrentLinkUi().ShowSocketPlacement(8, 14, 0, 1);
  ShowConnectionText();
  Shell().SetEndAddress(2047);
  Shell().UpdateView();
  BringToFront();
  if (!row.Name.empty()) SetCaption(row.Name);
  SetTypeText(row.Name);
  Ep3->SetVpp(Profile().vppMv);
  Ep3->SetVcc(5000);
  SetText("Edit1", Format("%04x", Shell().Checksum() & 0xFFFF));
  ParseUserId();
}

// The configuration write checks the socket contact first, then writes the
// word and the IDs.
void TP16c505x::BaselineWtConfig() {
  if (!Prologue("WtConfig")) return;
  SetMessage(Text(Profile().configWriting));
  if (!WriteConfigAndId()) return;
  SetMessage("OK");
}

// VDD, 10 ms, the engine step, then VPP, its pin also driven high (but in
// the read).
void TP16c505x::EnterBaseline(bool read) {
  ErrorFlag = 0;
  Ep3->SelectGndPin(Row().GndPin);
  Ep3->SelectVccPin(Row().VccPin);
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdEngineStep);
  FlushCommands();
  Ep3->SelectVppPin(Row().VppPin);
  if (!read) Ep3->PinHigh(static_cast<uint8_t>(Row().VppPin));
  FlushCommands();
}

// One programming pulse of the datasheet's 100 us.
void TP16c505x::ProgramWord(int w) {
  SendIcspLoadCommand(LoadDataProgram, static_cast<int16_t>(w));
  SendIcspCommand(BeginEraseProgramming);
  PutCommand1(CmdWaitPulse);
  SendIcspCommand(EndProgrammingF7x);
  SendIcspCommand(IncrementAddress);
}

void TP16c505x::ShowConfig() {
  SetEnabled("RdConfig", false);
  for (int k = 1; k <= 7; ++k) SetChecked(Format("CheckBox%d", k), !((ConfigWord >> (k - 1)) & 1));
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetEnabled("RdConfig", true);
}

void TP16c505x::TakeConfig() {
  ConfigWord = 0;
  for (int k = 1; k <= 6; ++k)
    if (!Checked(Format("CheckBox%d", k))) ConfigWord |= 1 << (k - 1);
  if (!Checked("CheckBox7")) ConfigWord |= 0xFFC0;
  SetMessage(Format("Config = %04x", ConfigWord));
  ParseUserId();
}

// ---- TP12c508x ------------------------------------------------------------------

TP12c508x::TP12c508x()
    : PicBaselineForm("TP12c508x", [] {
        PicProfile p = BaselineProfile();
        p.vppMv = 13000;
        p.connectionError = {"连接错误!", "No find KIV programmer!"};
        p.configNotBlank = {"CONFIG 不空!", "CONFIG error!"};
        p.codeNotBlank = {"器件不空!", "Blank error!"};
        p.writing = {"写...", "Programing..."};
        p.writeEnd = {"写结束", "OK"};
        p.reading = {"读...", "Read..."};
        p.verifyError = {"校对出错!", "Error!"};
        p.configWriting = {"写配置位...", "Config..."};
        p.autoDone = {"正常结束", "Achieved!"};
        return p;
      }()) {
  SetCaption("P12c508");
  entrySteps_ = 2;
  readHighMask_ = 0x3F;
  AddBaselineOperations(false);
  AutoSequence a = GetAutoSequence();
  a.repeatForMassProduction = !IsEnglish();  // the English edition runs one pass
  SetAutoSequence(a, "GroupBox2");
  AddExitButton(T("退 出", "Exit"));
  auto take = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  AddEdit("Edit1", T("用户码ID: ", "User ID: "), "ffff", "Label1").onChange = [this] { ParseUserId(); };
  AddLabel("Package", T("封装：", "Encapsulation"));
  AddGroupBox("GroupBox1", T("内部配置位", "Config"));
  AddCheckBox("CheckBox1", T("加密位（Sec）", "Sec"), false, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox2", T("看门狗（WTD）", "WTD"), true, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox3", T("外部复位(MCLRE)", "MCLRE"), false, "GroupBox1").onChange = take;
  AddRadioGroup("RadioGroup1", T("震荡方式配置位", "Osc Mode"),
                {T("低频晶振   LP", "LP"), T("高频晶振  XT", "XT"), T("内部阻振 IntRC", "IntRC"),
                 T("外部阻振 ExtRC", "ExtRC")},
                1)
      .onChange = take;
  AddRadioGroup("RadioGroup2", T("写速度", "Speed"), {T("快", "High"), T("标准", "Mid"), T("慢", "Slow")}, 1);
  AddDisplay();
  AddFlagSideFile();
}

std::vector<PicDeviceRow> TP12c508x::FillDeviceTable() {
  std::vector<PicDeviceRow> t = PicBaselineForm::FillDeviceTable();
  t.resize(3);
  t[1].Name = "1: PIC12C508 (.5k)";
  t[2].Name = "2: PIC12C509 (1k)";
  return t;
}

void TP12c508x::SetupRow(PicDeviceRow &row) {
  LoadBitstream("pic16dip08.bit");
  ShowConnectionText();
  Shell().SetEndAddress(static_cast<uint32_t>(row.LastAddress > 0 ? row.LastAddress : 0));
  Shell().UpdateView();
  BringToFront();
  SetCaption(row.Name.empty() ? "P12c508" : row.Name);
  SetTypeText(row.Name);
  WriteFpgaRegister(RegAuxLine, 0x04);
  Ep3->SetVpp(Profile().vppMv);
  Ep3->SetVcc(5000);
  Ep3->SelectGndPin(24);
  SetText("Edit1", Format("%04x", Shell().Checksum() & 0xFFFF));
  ParseUserId();
}

// The English edition ends with "OK".
void TP12c508x::BaselineWtConfig() {
  PicBaselineForm::BaselineWtConfig();
  if (IsEnglish() && !ErrorFlag) SetMessage("OK");
}

// Load, Begin Programming, one to three programming pulses of the
// datasheet's 100 us by the speed choice (none chosen: one), End
// Programming, Increment Address.
void TP12c508x::ProgramWord(int w) {
  SendIcspLoadCommand(LoadDataProgram, static_cast<int16_t>(w));
  SendIcspCommand(BeginEraseProgramming);
  const int pulses = std::max(1, ItemIndex("RadioGroup2") + 1);
  for (int i = 0; i < pulses; ++i) PutCommand1(CmdWaitPulse);
  SendIcspCommand(EndProgrammingF7x);
  SendIcspCommand(IncrementAddress);
}

void TP12c508x::ShowConfig() { ShowOscConfig(kP12c508Config); }
void TP12c508x::TakeConfig() { TakeOscConfig(kP12c508Config); }

// ---- TP16f5x ----------------------------------------------------------------------

TP16f5x::TP16f5x()
    : PicBaselineForm("TP16f5x", [] {
        PicProfile p = BaselineProfile();
        p.coding = IcspCoding::HighBitsSet;
        // GND, VCC (its own 10 ms), 10 ms more, the engine step: the ground
        // at every entry as well as at set-up (with it at set-up alone, an
        // over-current with the contact check off left the next steps with
        // the ground lead open).
        p.entry = PicProfile::Entry::GndVccWait;
        p.gndAtSetup = false;
        p.blockWords = 16;
        p.blankConfigMask = 0x00F;
        // Every handler but the configuration write checks the signature
        // (a line without "#" bytes passes without reading the chip).
        p.otherPrologue = {true};
        p.prologues = {{"WtConfig", {false}}};
        p.signatureShortcut = true;
        p.connectionError = {"连接出错!", "连接出错!"};
        p.typeError = {"型号不对，继续吗?", "型号不对，继续吗?"};
        p.blanking = {"正在检查...", "Blank..."};
        p.configNotBlank = {"Config不空!", "Config not blank!"};
        p.codeNotBlank = {"器件不空!", "Not a blank chip!"};
        p.blankOk = {"空器件!", "OK!"};
        p.writing = {"正在写...", "Programming..."};
        p.writeEnd = {"OK", "OK"};
        p.reading = {"读...", "Reading code..."};
        p.verifying = {"校对...", "Verify..."};
        p.verifyError = {"校对出错!", "Verify error!"};
        p.erasing = {"擦除器件...", "Erase..."};
        p.autoDone = {"正常结束", "Achieved!"};
        return p;
      }()) {
  SetCaption("P16f5x");
  AddBaselineOperations(true, "CheckBoxErase");
  SetCaptionOf("Erase", T("擦  除", "Erase"));
  SetCaptionOf("RdConfig", T("读配置", "Read CFG"));
  SetCaptionOf("WtConfig", T("写配置", "Config"));
  AddGroupBox("GroupBox1", T("内部配置位", "Config"));
  AddCheckBox("CheckBox1", T("允许加密", "Protect"), false, "GroupBox1");
  AddCheckBox("CheckBox2", T("允许看门狗（WTD）", "WDT"), true, "GroupBox1");
  AddRadioGroup("RadioGroup1", T("震荡方式配置", "Osc mode"),
                {T("低频晶震  LP", " LP"), T("普通晶震  XT", " XT"), T("高频晶震  HS", " HS"),
                 T("阻容振荡  RC", " RC")},
                1);
  AddEdit("Edit1", "User ID", "1234", "Label1");
  AddDisplay();
  ConfigWord = 0xFFFF;
  AddConfigWordSideFile(".CON");
}

std::vector<PicDeviceRow> TP16f5x::FillDeviceTable() {
  std::vector<PicDeviceRow> t(20);
  t[0].Name = "Exit";
  for (PicDeviceRow &r : t) r.EepromLast = -1;
  return t;
}

void TP16f5x::SetupRow(PicDeviceRow &row) {
  row.LastAddress = GetParam("fla=") * 2 - 1;
  row.Delay = GetParam("dly=");
  packageLoaded_ = false;
  const int pkg = GetParam("pkg=");
  if (pkg == 0) ShowMessageBox("Bad Package! ");
  static const std::vector<PicPackage> kRule = {
      {29, "pic16dip29.bit", 34, 8, 10, 0x00600280, 2},
      {18, "pic16dip18.bit", 15, 25, 16, 0x1FFFF800, 0},
  };
  PlacePackageCode(row, pkg, kRule);
  Ep3->SelectVppPin(0);
  SetMessage(Ep3->Connected ? "" : Text(Profile().connectionError));
  Shell().UpdateView();
  BringToFront();
  SetTypeText(SelectedDeviceName);
  Ep3->SelectGndPin(row.GndPin);
  const int vcc = GetParam("vcc=");
  Ep3->SetVcc(vcc < 2500 ? 5000 : vcc);
  Ep3->SetVpp(12700);
}

// VDD, 20 ms in all, the engine step; then VPP and, but for the erase and the
// configuration write, the serial mode (the design starts in it).
void TP16f5x::EnterAtVpp(bool serialMode) {
  EnterProgramMode();
  Ep3->SelectVppPin(Row().VppPin);
  if (serialMode) SetPicSerialMode();
  FlushCommands();
}

void TP16f5x::EnterBaseline(bool) { EnterAtVpp(true); }

// Load Data, Begin Programming, 2 ms, End Programming, 10 us, Increment.
void TP16f5x::ProgramWord(int w) {
  SendIcspLoadCommand(Code(LoadDataProgram), static_cast<int16_t>(w));
  SendIcspCommand(Code(BeginEraseProgramming));
  PutCommand1(CmdWait1ms);
  PutCommand1(CmdWait1ms);
  SendIcspCommand(Code(EndProgrammingF7x));
  PutCommand1(CmdWaitShort);
  SendIcspCommand(Code(IncrementAddress));
}

// Bulk Erase from the configuration word (program memory and configuration),
// then once more after the counter has gone round.
void TP16f5x::EraseChip() {
  SetMessage(Text(Profile().erasing));
  EnterAtVpp(false);
  if (!PowerOk()) return;
  SendIcspCommand(BulkEraseProgram);
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  Increment(1);
  for (int i = 0; i <= Row().LastAddress; ++i) {
    Increment(1);
    PutCommand1(CmdNop);
  }
  SendIcspCommand(BulkEraseProgram);
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  FlushCommands();
  PowerDown();
  // Read back as the blank check reads: the erase ended without a failure
  // on a chip whose cells did not erase.
  BlankChip();
}

void TP16f5x::TakeConfig() {
  const int osc = ItemIndex("RadioGroup1");
  ConfigWord = 0xFFFC | (osc < 0 ? 0 : osc & 3);
  if (Checked("CheckBox1")) ConfigWord &= ~0x08;
  if (!Checked("CheckBox2")) ConfigWord &= ~0x04;
}

void TP16f5x::BaselineRdConfig() {
  if (!Prologue("RdConfig")) return;
  uint16_t w;
  if (!ReadConfigWord(w)) return;
  SetMessage(Format("Config=%04x", w & 0x0F));
}

bool TP16f5x::ReadConfigWord(uint16_t &config) {
  if (!PowerUpBaseline()) return false;
  ReadNextWord(Profile().coding);
  PowerDown();
  TakeConfigWords(&config, 1);
  return true;
}

// The contact check before VPP (the write had none, and raised VPP on a
// chip whose supply lead was out of contact).
void TP16f5x::BaselineWtConfig() {
  if (!Prologue("WtConfig")) return;
  EnterAtVpp(false);
  if (!PowerOk()) return;
  TakeConfig();
  ProgramWord(ConfigWord);  // on the configuration word
  FlushCommands();
  PowerDown();
  // The word read back, all four of its bits compared (a bit already
  // programmed stays programmed without an erase, and the write ended "OK"
  // over another word; one the write did not program passed as well).
  if (!WrittenWordsTaken({{uint32_t(ConfigWord), 0, 0x0Fu}}, ReadBackConfigWord(),
                         Text(Profile().verifyError)))
    return;
  SetMessage(Format("%04x OK", ConfigWord & 0x0F));
}

}  // namespace kiv
