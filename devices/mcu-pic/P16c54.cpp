#include "devices/mcu-pic/P16c54.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "devices/common/SideFile.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {

PicProfile ParallelProfile() {
  PicProfile p;
  p.blockWords = 32;
  p.connectionError = {"连接错误!", "No find KIV programmer!"};
  p.blanking = {"检查空...", "Blank..."};
  p.configNotBlank = {"配置字不空!", "Config error!"};
  p.codeNotBlank = {"程序区不空!", "Blank error!"};
  p.writing = {"写...", "Programing..."};
  p.reading = {"读...", "Read..."};
  p.verifying = {"校对...", "Verify..."};
  p.verifyError = {"校对错!", "Error!"};
  p.autoDone = {"正常结束", "Achieved!"};
  return p;
}

PicDeviceRow ParallelRow(const char *name, int vpp, int vcc, int gnd, int last) {
  PicDeviceRow r;
  r.Name = name;
  r.VppPin = vpp;
  r.VccPin = vcc;
  r.GndPin = gnd;
  r.LastAddress = last;
  r.EepromLast = -1;
  return r;
}

}  // namespace

Pic16c5xParallelForm::Pic16c5xParallelForm(std::string formClass, PicProfile profile)
    : PicForm(std::move(formClass), std::move(profile)) {}

// ---- Primitive steps ----------------------------------------------------------

void Pic16c5xParallelForm::SetModeLine(bool read) {
  if (read)
    ControlLineHigh(1);
  else
    ControlLineLow(1);
}

void Pic16c5xParallelForm::SampleWord() {
  ControlLineHigh(3);
  PutCommand1(CmdReadPort1);
  PutCommand1(CmdReadPort2);
  ControlLineLow(3);
}

// The word into the registers, the programming pulse on line 2, a second
// line-2 cycle in the reading direction, then the address step.
void Pic16c5xParallelForm::PulseCycle(int w, bool longPulse) {
  WriteFpgaRegister(RegEngine10, static_cast<uint8_t>(w & 0x0F));
  WriteFpgaRegister(RegEngine11, static_cast<uint8_t>((w >> 4) & 0xFF));
  ControlLineLow(2);
  if (longPulse) {
    PutCommand1(CmdWait10ms);
  } else {
    // 100 us waits: the parts program a word only with a pulse of at least
    // 100 us, and 10 us waits (20 us in all) left every word unprogrammed
    // behind an "OK".
    for (int i = 0; i < PulseCount(); ++i) PutCommand1(CmdWaitPulse);
  }
  ControlLineHigh(2);
  SetModeLine(true);
  ControlLineLow(2);
  ControlLineHigh(2);
  SetModeLine(false);
  ControlLineHigh(3);
  ControlLineLow(3);
}

void Pic16c5xParallelForm::PulseWord(int w) { PulseCycle(w, false); }
void Pic16c5xParallelForm::PulseWordLong(int w) { PulseCycle(w, true); }

void Pic16c5xParallelForm::StepPulses(int n) {
  for (int i = 0; i < n; ++i) {
    ControlLineHigh(3);
    ControlLineLow(3);
  }
}

// ---- Entries ----------------------------------------------------------------

bool Pic16c5xParallelForm::PowerUp5x() {
  ErrorFlag = 0;
  if (!ContactOk(Row().GndPin, PowerUpMask())) return false;
  Ep3->SelectGndPin(Row().GndPin);
  Ep3->SelectVccPin(Row().VccPin);
  SetModeLine(true);
  ControlLineLow(3);
  ControlLineHigh(2);
  return true;
}

bool Pic16c5xParallelForm::EnterRead(bool modeLine) {
  if (!PowerUp5x()) return false;
  if (modeLine) SetModeLine(true);
  ControlLineLow(4);
  Ep3->SelectVppPin(Row().VppPin);
  ControlLineHigh(4);
  if (ReadWait()) PutCommand1(CmdWait10ms);
  return PowerOk();
}

// As the read entry, the program entry checks the supply once VPP is on:
// an over-current (false) ends the write before its first pulse.
bool Pic16c5xParallelForm::EnterProgram(bool waits) {
  if (waits) PutCommand1(CmdWait10ms);
  SetModeLine(false);
  ControlLineLow(4);
  Ep3->SelectVppPin(Row().VppPin);
  ControlLineHigh(4);
  if (waits && WriteSecondWait()) PutCommand1(CmdWait10ms);
  return PowerOk();
}

void Pic16c5xParallelForm::Exit() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

// ---- Set-up and controls --------------------------------------------------------

// A line's vpp= was taken whatever it held (20000 put 20 V on MCLR, past
// its 14 V rating; 26000 wrapped to 0.4 V on the wire), vcc= from 2.5 V.
std::string Pic16c5xParallelForm::RowProblem() const {
  std::string p = PicForm::RowProblem();
  if (p.empty()) p = LineLevelProblem("vcc=", 4750, 5250);
  if (p.empty()) p = LineLevelProblem("vpp=", 12750, 13250);
  return p;
}

void Pic16c5xParallelForm::SetupRow(PicDeviceRow &row) {
  LoadBitstream(Bitstream());
  ShowConnectionText();
  Shell().SetEndAddress(static_cast<uint32_t>(row.LastAddress > 0 ? row.LastAddress : 0));
  Shell().UpdateView();
  BringToFront();
  SetTypeText(SelectedDeviceName);
  if (SelectsGndAtSetup()) Ep3->SelectGndPin(row.GndPin);
  // A level out of the window is refused (RowProblem) and never set.
  const int vcc = GetParam("vcc=");
  Ep3->SetVcc(vcc >= 4750 && vcc <= 5250 ? vcc : 4400);
  const int vpp = GetParam("vpp=");
  Ep3->SetVpp(vpp >= 12750 && vpp <= 13250 ? vpp : 12500);
  SetText("Edit1", Format("%04x", Shell().Checksum() & 0xFFFF));
  ParseUserId();
}

void Pic16c5xParallelForm::AddParallelControls(bool repeats) {
  AddOperation("Write", T("写程序", "Program"), [this] { Write5x(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { Blank5x(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { Verify5x(); });
  AddOperation("ReadToFile", T("读程序", "Read"), [this] { ReadToFile5x(); });
  AddOperation("RdConfig", T("读配置位", "Read CFG"), [this] { RdConfig5x(); });
  AddOperation("WtConfig", T("写配置位", "Config"), [this] { WtConfig5x(); });
  DeclareBufferOperations();
  AddExitButton(T("退 出", "Exit"));
  AddEdit("Edit1", T("用户码ID: ", "ID: "), "ffff", "Auto").onChange = [this] { ParseUserId(); };
  auto take = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  AddGroupBox("GroupBox1", T("内部配置位", "Config"));
  AddCheckBox("CheckBox1", T("加密位（Sec）", "Sec"), false, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox2", T("看门狗（WTD）", "WTD"), true, "GroupBox1").onChange = take;
  AddRadioGroup("RadioGroup1", T("震荡方式配置", "Osc mode"),
                {T("低频晶震  LP", " LP"), T("普通晶震  XT", " XT"), T("高频晶震  HS", " HS"),
                 T("阻容振荡  RC", " RC")},
                1)
      .onChange = take;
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
  // The package's own pins (the DIP18's for both forms sensed no lead of a
  // PIC16C55/57 on pins 30-34).
  a.mask = [this] { return PowerUpMask(); };
  a.doneText = Text(Profile().autoDone);
  a.repeatForMassProduction = repeats;
  SetAutoSequence(a, "GroupBox2");
  AddDisplay();
  // ".CON": Sec, WTD, WTD once more (skipped when read), the oscillator
  // digit, four user-ID characters (not read back).
  AddSideFile({".CON", SideFileMode::Text,
               [this](std::string_view file) {
                 const std::string_view content = TextStreamContent(file);
                 if (!IsFlagText(content, 3, true)) return;  // another form's ".CON"
                 SetChecked("CheckBox1", SideFlag(content, 0));
                 SetChecked("CheckBox2", SideFlag(content, 1));
                 const std::optional<int> item = SideDigit(content, 3);
                 SetItemIndex("RadioGroup1", !item || *item < 0 ? -1 : std::min(*item, 3));
               },
               [this] {
                 std::string s;
                 s.push_back(Checked("CheckBox1") ? '1' : '0');
                 s.push_back(Checked("CheckBox2") ? '1' : '0');
                 s.push_back(Checked("CheckBox2") ? '1' : '0');
                 s.push_back(static_cast<char>('0' + ItemIndex("RadioGroup1")));
                 const std::string id = DeviceForm::Text("Edit1");
                 for (size_t i = 0; i < 4; ++i) s.push_back(i < id.size() ? id[i] : '\0');
                 return s;
               }});
}

void Pic16c5xParallelForm::ShowConfig() {
  SetEnabled("RdConfig", false);
  SetItemIndex("RadioGroup1", ConfigWord & 3);
  SetChecked("CheckBox1", (ConfigWord & 0x18) != 0x18);
  SetChecked("CheckBox2", (ConfigWord >> 2) & 1);
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetEnabled("RdConfig", true);
}

void Pic16c5xParallelForm::TakeConfig() {
  const int osc = ItemIndex("RadioGroup1");
  ConfigWord = osc < 0 ? 0 : osc & 3;
  if (!Checked("CheckBox1")) ConfigWord |= 0xFF8;
  if (Checked("CheckBox2")) ConfigWord |= 0x04;
  SetMessage(Format("Config = %04x", ConfigWord));
  ParseUserId();
}

// ---- Operations -------------------------------------------------------------

void Pic16c5xParallelForm::ReadToFile5x() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  SetMessage(Text(Profile().reading));
  if (!EnterRead()) return;
  uint8_t reply[64];
  SampleWord();  // the configuration word, discarded
  ReadReply64(reply);
  const int last = Row().LastAddress;
  ScanProgram(last, [&](int a, const uint8_t *block) {
    std::memcpy(DataBuffer + a, block, static_cast<size_t>(std::min(64, last + 1 - a)));
    NoteRead(uint32_t(std::min(a + 63, last)));
    return true;
  });
  ShowRowProgress(last);
  Exit();
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

void Pic16c5xParallelForm::Blank5x() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  SetMessage(Text(Profile().blanking));
  if (!EnterRead()) return;
  ErrorFlag = 0;
  uint8_t reply[64];
  SampleWord();
  ReadReply64(reply);
  if (reply[0] != 0xFF || reply[1] != 0x0F) {
    Fail(Text(Profile().configNotBlank));
    Exit();
    return;
  }
  const bool blank = ScanProgram(Row().LastAddress, [&](int a, const uint8_t *block) {
    for (int j = 0; j < 32; ++j) {
      if (block[2 * j] != 0xFF || (block[2 * j + 1] & 0x0F) != 0x0F) {
        Fail(Text(Profile().codeNotBlank));
        ShowRowProgress(a);  // the block's start
        return false;
      }
    }
    return true;
  });
  Exit();
  if (!blank) return;
  // The four ID words too, all twelve bits: a used one-time chip with an ID
  // programmed passed, and the auto spent it.
  std::vector<WrittenWord> ids(5);
  if (!ReadConfigWords5x(ids)) return;
  for (size_t i = 1; i <= 4; ++i) {
    if (ids[i].read != 0xFFFu) {
      Fail(T("用户码ID 不空!", "ID not blank!"));
      return;
    }
  }
  SetMessage("OK");
  ShowRowProgress(Row().LastAddress);
}

// Both sides are compared in their low 12 bits.
void Pic16c5xParallelForm::Verify5x() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  SetMessage(Text(Profile().verifying));
  if (!EnterRead()) return;
  ErrorFlag = 0;
  uint8_t reply[64];
  SampleWord();
  ReadReply64(reply);
  const int last = Row().LastAddress;
  const bool same = ScanProgram(last, [&](int a, const uint8_t *block) {
    for (int j = 0; j < 32 && a + 2 * j < last; ++j) {
      if (block[2 * j] != DataBuffer[a + 2 * j] ||
          (block[2 * j + 1] & 0x0F) != (DataBuffer[a + 2 * j + 1] & 0x0F)) {
        Fail(Text(Profile().verifyError));
        ShowRowProgress(a);
        return false;
      }
    }
    return true;
  });
  Exit();
  // The configuration and ID words the configuration write put on this
  // chip, read again: the code alone passed a chip whose configuration
  // another write (or another chip) holds.  The failure names the word (it
  // said "校对错!" at address 0000, as if the code's first word differed).
  if (!same) return;
  int differs = -1;
  if (WrittenWordsHeld(
          [&](std::vector<WrittenWord> &w) {
            if (!ReadConfigWords5x(w)) return false;
            differs = FirstWordNotTaken(w);
            return true;
          },
          Text(Profile().verifyError))) {
    ShowRowProgress(last);
    SetMessage("OK");
    ErrorFlag = 0;
  } else if (differs >= 0) {
    SetMessage(ConfigWordsFailure(differs));
  }
}

std::string Pic16c5xParallelForm::ConfigWordsFailure(int index) const {
  return index == 0 ? T("配置字校对错!", "Config word error!")
                    : Format(T("用户码ID第%d位校对错!", "ID digit %d error!"), index);
}

std::string Pic16c5xParallelForm::IdBoxProblem() const {
  const std::string text = DeviceForm::Text("Edit1");
  const size_t begin = text.find_first_not_of(' ');
  const size_t end = text.find_last_not_of(' ');
  const std::string digits = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  const bool hex = !digits.empty() && digits.size() <= 4 &&
                   digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (hex) return "";
  return Format(T("用户码ID \"%s\" 不是1至4位十六进制数", "User ID \"%s\" is not a hex number of 1 to 4 digits"),
                text.c_str());
}

void Pic16c5xParallelForm::RunAutoSequence() {
  if (Checked("CheckBoxConfig")) {
    if (const std::string why = IdBoxProblem(); !why.empty()) return Refuse(why);
  }
  PicForm::RunAutoSequence();
}

void Pic16c5xParallelForm::Write5x() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  if (!HexWindowThere()) return;
  SetMessage(Text(Profile().writing));
  const int last = Row().LastAddress;
  for (int i = 1; i <= last; i += 2) DataBuffer[i] &= 0x0F;
  Shell().UpdateView();
  if (!PowerUp5x()) return;
  if (!EnterProgram(true)) return;
  PulseWordLong(0xFFFF);  // over the configuration word, unprogrammed, to word 0
  for (int i = 0; i <= last; i += 2) {
    if ((i & 0xFF) == 0) {
      ShowRowProgress(i);
      FlushCommands();
    }
    PulseWord((DataBuffer[i + 1] << 8 | DataBuffer[i]) & 0xFFF);
  }
  FlushCommands();
  ShowRowProgress(last);
  SetMessage("OK");
  Exit();
}

void Pic16c5xParallelForm::RdConfig5x() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  SetEnabled("RdConfig", false);
  ShowRowProgress(0);
  SetMessage(T("读config...", "Read config..."));
  std::vector<WrittenWord> w(5);
  if (!ReadConfigWords5x(w)) {
    SetEnabled("RdConfig", true);
    return;
  }
  ConfigWord = static_cast<int>(w[0].read);
  UserId = static_cast<int>((w[1].read & 0xF) << 12 | (w[2].read & 0xF) << 8 | (w[3].read & 0xF) << 4 | (w[4].read & 0xF));
  ShowConfig();
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetMessage(Format("Config=%04x,ID=%04x", ConfigWord, UserId & 0xFFFF));
  SetEnabled("RdConfig", true);
}

// The configuration word, then N line-3 steps to the four ID words, each
// sampled with the chip driving it (the words' `read`, the IDs' low
// nibbles); the entry is the read entry without the mode-line step, and the
// pins are let go after.
bool Pic16c5xParallelForm::ReadConfigWords5x(std::vector<WrittenWord> &words) {
  if (!EnterRead(false)) return false;
  uint8_t reply[64];
  SampleWord();
  ReadReply64(reply);
  words[0].read = static_cast<uint32_t>(reply[1] << 8 | reply[0]);
  StepPulses((Row().LastAddress + 1) / 2);
  for (int i = 0; i < 4; ++i) SampleWord();
  ReadReply64(reply);
  for (size_t i = 1; i < words.size() && i <= 4; ++i)
    words[i].read = static_cast<uint32_t>(reply[2 * (i - 1)] | reply[2 * (i - 1) + 1] << 8) & 0xFFFu;
  Exit();
  return true;
}

void Pic16c5xParallelForm::WtConfig5x() {
  if (!rowProblem_.empty()) return Refuse(rowProblem_);
  // The ID words are one-time: a box that is no ID ("xyz1", "12345") is
  // refused, where the old ID (or its first four digits) was programmed
  // with "OK".
  if (const std::string why = IdBoxProblem(); !why.empty()) return Refuse(why);
  TakeConfig();
  ShowRowProgress(0);
  SetMessage(T("写config...", "Write config..."));
  if (!PowerUp5x()) return;
  if (!EnterProgram(false)) return;
  PulseWordLong(ConfigWord);  // the configuration word, then word 0
  StepPulses((Row().LastAddress + 1) / 2);
  for (int shift = 12; shift >= 0; shift -= 4) PulseWordLong((UserId >> shift) & 0xF);
  FlushCommands();
  Exit();
  // The words read back: the write ended "OK" over a one-time chip whose
  // configuration bits were already programmed (a bit cannot go back to 1),
  // and the auto counted it.  All twelve bits of the configuration word and
  // of each ID word (the nibble, the bits above it programmed 0) are
  // compared.
  std::vector<WrittenWord> words = {{uint32_t(ConfigWord) & 0xFFFu, 0, 0xFFFu}};
  for (int shift = 12; shift >= 0; shift -= 4) words.push_back({uint32_t(UserId >> shift) & 0xFu, 0, 0xFFFu});
  int differs = -1;
  if (!WrittenWordsTaken(
          std::move(words),
          [&](std::vector<WrittenWord> &w) {
            if (!ReadConfigWords5x(w)) return false;
            differs = FirstWordNotTaken(w);
            return true;
          },
          Text(Profile().verifyError))) {
    if (differs >= 0) SetMessage(ConfigWordsFailure(differs));
    return;
  }
  SetMessage("OK");
}

// ---- TP16c54x / TP16c57x --------------------------------------------------------

TP16c54x::TP16c54x() : Pic16c5xParallelForm("TP16c54x", ParallelProfile()) {
  SetCaption("54/56/58");
  AddParallelControls(!IsEnglish());  // the English edition runs it once
}

std::vector<PicDeviceRow> TP16c54x::FillDeviceTable() {
  return {ParallelRow("Exit", 15, 25, 16, 0), ParallelRow("1: PIC16C54 (512)", 15, 25, 16, 0x3FF),
          ParallelRow("2: PIC16C56 (1K)", 15, 25, 16, 0x7FF), ParallelRow("3: PIC16C58 (2K)", 15, 25, 16, 0xFFF)};
}

TP16c57x::TP16c57x() : Pic16c5xParallelForm("TP16c57x", ParallelProfile()) {
  AddParallelControls(true);
  if (!IsEnglish()) AddRadioGroup("RadioGroup2", "写速度", {"正常", "较慢", "慢"}, 0);
}

std::vector<PicDeviceRow> TP16c57x::FillDeviceTable() {
  return {ParallelRow("Exit", 0, 0, 0, 0), ParallelRow("4: PIC16C55 (512)", 34, 8, 10, 0x3FF),
          ParallelRow("5: PIC16C57 (2k)", 34, 8, 10, 0xFFF)};
}

// One, two or four pulses by the speed choice (none, or the English
// edition: one).
int TP16c57x::PulseCount() const {
  if (!HasControl("RadioGroup2")) return 1;
  const int item = ItemIndex("RadioGroup2");
  return item == 1 ? 2 : item == 2 ? 4 : 1;
}

}  // namespace kiv
