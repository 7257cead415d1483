#include "devices/mcu-other/Cr80.h"

#include <algorithm>
#include <cstring>

#include "devices/common/FormRegistration.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"

namespace kiv {

TCr80px00x *Cr80px00x = nullptr;

namespace {
// Replies of 32 words (two samples each), this many per IN transfer.
constexpr int kCr80RepliesPerTransfer = 16;
}  // namespace

const std::vector<Cr80DeviceRow> &TCr80px00x::DeviceTable() {
  static const std::vector<Cr80DeviceRow> t{
      {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
      // The CR80P100 is the CR81P100's DIP18 on the same rows 12..29: it
      // takes that row's contact mask (it carried none, so an empty socket
      // passed every step and the auto counted it).
      {"1: CR80P100 (1k)", 14, 25, 16, 5, 6, 8, 3, 4, 0, CmdReadPort1, 12000, 0x7FF, 7, 5, 0,
       SocketPinMask({{12, 29}}), {4140, 4150, 4580}},
      {"2: CR80P200 (2k)", 7, 8, 10, 2, 11, 3, 5, 6, 1, CmdReadPort2, 12000, 0xFFF, 10, 5, 0,
       SocketPinMask({{7, 8}, {10, 10}, {12, 34}}), {}},
      {IsEnglish() ? "3: JS991 (1k)" : "3: CR81P100 (1k)", 14, 25, 16, 5, 6, 8, 3, 4, 0, CmdReadPort1, 12000, 0x7FF,
       7, 2, 2, SocketPinMask({{12, 29}}), {4140, 4150, 4580}},
  };
  return t;
}

TCr80px00x::TCr80px00x() : DeviceForm("TCr80px00x") {
  SetCaption("CR80200/100");
  SetConnectionErrorText(T("连接错误!", "Link error!"));
  SetAddressFormat("%04x");
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddReadOnlyEdit("Edit7", T("型号", "Model"));
  AddProgressBar("RdBar");
  AddOperation("Write", T("写程序", "Program"), [this] { WriteClick(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddOperation("ReadToFile", T("读程序", "Read"), [this] { ReadToFileClick(); });
  AddOperation("RdConfig", T("器件信息", "Chip info"), [this] { RdConfigClick(); });
  AddOperation("WtConfig", T("写配置位", "Config"), [this] { WtConfigClick(); });
  AddOperation("Security", T("加密", "Security"), [this] { SecurityClick(); });
  AddOperation("WrOTProw", T("写OTPROW", "OTPROW"), [this] { WrOTProwClick(); });
  // The program write and its verify work on the buffer the hex window shows.
  DeclareDataOperations({"Write", "Verify"});
  AddGroupBox("GroupBox1", T("配置", "Config"));
  auto radio = [this](Control &c) { c.onChange = [this] { TakeConfig(); }; };
  radio(AddRadioGroup("RadioGroup1", "WTD", {T("禁止", "NO"), T("睡眠时禁止", "No in sleep"), T("全部允许", "All")}, 2,
                      "GroupBox1"));
  radio(AddRadioGroup("RadioGroup2", T("震荡方式配置", "Osc Mode"),
                      {T("阻容振荡 RC", " RC"), T("低频晶震 LF", " LF"), T("普通晶震 XT", " XT"), T("高频晶震 HF", " HF")},
                      3, "GroupBox1"));
  radio(AddRadioGroup("RadioGroup3", T("震荡启动时间", "Osc Delan"), {"172uS", "22mS", "44mS", "88mS"}, 3,
                      "GroupBox1"));
  AddGroupBox("GroupBox3", "OTPROW");
  AddLabel("Label1", "ID: ", "GroupBox3");
  AddReadOnlyEdit("Edit1", "", "4130", "GroupBox3");
  AddLabel("Label2", "Sum:", "GroupBox3");
  AddReadOnlyEdit("Edit2", "", "", "GroupBox3");
  AddCheckBox("ProtectBox1", T("写保护", "Protect"), false, "GroupBox3");
  AddComboBox("VeriyVolt", "",
              {T("校对电压4.5V", "Verify4.5V"), T("校对电压3.3V", "Verify3.3V"), T("校对电压2.5V", "Verify2.5V")},
              T("校对电压3.3V", "Verify3.3V"));
  AddComboBox("Speed", "", {"烧写1次", "烧写2次", "烧写3次"}, "烧写1次");
  AddGroupBox("GroupBox2", T("组合操作", "Run item"));
  AddCheckBox("CheckBoxBlank", T("检查空片", "Blank"), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", T("写程序", "Program"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), true, "GroupBox2");
  AddCheckBox("CheckBoxConfig", T("写配置位", "Config"), true, "GroupBox2");
  AddCheckBox("CheckBoxSec", T("加密", "Security"), true, "GroupBox2");
  AddCheckBox("CheckBoxID", T("写OTPROW", "OTPROW"), true, "GroupBox2");
  // Every step has its error test, the security and OTP-row writes too: a
  // failed security write no longer goes on to the OTP row, whose power-up
  // cleared the failure, so that the pass ended "正常结束" with the chip
  // counted.
  AutoSequence a;
  a.button = "Button2";
  a.caption = T("自 动", "Run");
  a.steps = {{"CheckBoxBlank", "Blank"},   {"CheckBoxWrite", "Write"}, {"CheckBoxVer", "Verify"},
             {"CheckBoxConfig", "WtConfig"}, {"CheckBoxSec", "Security"}, {"CheckBoxID", "WrOTProw"}};
  a.repeatForMassProduction = !IsEnglish();
  a.beforePass = [this] { areasWritten_.clear(); };  // the frame forgets the noted words with them
  a.refPin = [this] { return Row().GndPin; };
  a.mask = [this] { return Mask(); };
  a.doneText = T("正常结束", "Achieved!");
  SetAutoSequence(a, "GroupBox2");
}

void TCr80px00x::FillDeviceTable() {
  table_ = DeviceTable();
  row_ = DeviceVariant > 0 && DeviceVariant < static_cast<int>(table_.size()) ? DeviceVariant : 0;
}

uint64_t TCr80px00x::Mask() const {
  const auto &no = Row().NoContactModels;
  return std::find(no.begin(), no.end(), Ep3 ? Ep3->Model : 0) != no.end() ? 0 : Row().ContactMask;
}

void TCr80px00x::SetupDevice() {
  areasWritten_.clear();
  Ep3->ResetPins();
  FillDeviceTable();
  LoadBitstream("cr80px00.bit");
  ShowConnectionText();
  Shell().FileNew();
  BringToFront();
  Shell().SetEndAddress(static_cast<uint32_t>(std::max(Row().LastAddress, 0)));
  Shell().UpdateView();
  SetProgressMax(std::max(Row().LastAddress, 0));
  SetTypeText(SelectedDeviceName);
  Ep3->SelectGndPin(Row().GndPin);
  SetVcc(3300);
  SetVpp(12000);
  SetText("Edit2", Format("%04x", Shell().Checksum() & 0xFFFF));
}

void TCr80px00x::TakeConfig() {
  static constexpr int kWatchdog[3] = {0, 1, 3};
  const int wdt = std::clamp(ItemIndex("RadioGroup1"), 0, 2);
  OptionByte = kWatchdog[wdt] | std::clamp(ItemIndex("RadioGroup2"), 0, 3) << 2 |
               std::clamp(ItemIndex("RadioGroup3"), 0, 3) << 4;
  SetMessage(Format(T("Option = %04x", "option=%04x"), OptionByte));
}

std::vector<unsigned> TCr80px00x::OtpRow() const {
  const uint32_t sum = Shell().Checksum();
  std::vector<unsigned> w{0x41, 0x30, sum & 0xFF, (sum >> 8) & 0xFF};
  if (Checked("ProtectBox1")) w.insert(w.end(), {0, 0});
  return w;
}

void TCr80px00x::SetLine1(bool high) { high ? ControlLineHigh(1) : ControlLineLow(1); }

void TCr80px00x::ClockPulses(int n) {
  for (int k = 0; k < n; ++k) {
    ControlLineHigh(Row().ClockLine & 0xFF);
    ControlLineLow(Row().ClockLine & 0xFF);
  }
}

bool TCr80px00x::PowerUp() {
  ErrorFlag = 0;
  // Row 0 ("Exit", a variant outside the table) names no pins and no
  // memory: an operation on it would switch nothing on, read nothing and
  // still end "OK", so it is refused here.
  if (Row().VccPin == 0) {
    Fail(T("器件型号错误!", "No such device type!"));
    return false;
  }
  if (!ContactOk(Row().GndPin, Mask())) return false;
  SetLine1(false);
  SetLine1(false);
  ControlLineHigh(Row().LineE);
  ControlLineHigh(Row().LineD);
  ControlLineHigh(Row().LineC);
  ControlLineLow(Row().ClockLine & 0xFF);
  ControlLineLow(Row().LineA);
  ControlLineLow(Row().LineB);
  Ep3->SelectVccPin(Row().VccPin);
  ClockPulses(3);
  FlushCommands();
  return true;
}

void TCr80px00x::PinsOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  FlushCommands();
}

void TCr80px00x::EnterProgramMode(int area) {
  ControlLineHigh(Row().LineB);
  Ep3->WritePort(Row().DataPort, area);
  PutCommand1(CmdWait100ms);
  Ep3->SelectVppPin(Row().VppPin);
  PutCommand1(CmdWait100ms);
  ClockPulses(Row().EntryPulses);
  FlushCommands();
}

// The entry, then the supply check at VPP; on an over-current the pins are
// let go and the operation ends (false).
bool TCr80px00x::EnterChecked(int area) {
  EnterProgramMode(area);
  if (PowerOk()) return true;
  PinsOff();
  return false;
}

void TCr80px00x::BurnPulses() {
  const std::string s = Text("Speed");
  const int n = s == "烧写3次" ? 3 : s == "烧写2次" ? 2 : 1;
  for (int k = 0; k < n; ++k) {
    ControlLineHigh(Row().LineD);
    ControlLineLow(Row().LineE);
    PutCommand1(CmdWaitShort);
    ControlLineHigh(Row().LineE);
    ControlLineLow(Row().LineD);
  }
}

void TCr80px00x::ProgramWord(unsigned w) {
  ControlLineLow(Row().LineC);
  Ep3->WritePort(Row().DataPort, static_cast<int>(w & 0xFF));
  BurnPulses();
  ControlLineHigh(Row().LineC);
  Ep3->WritePort(Row().DataPort, static_cast<int>((w >> 7) & 0xFF));
  BurnPulses();
  ClockPulses(4);
}

void TCr80px00x::ReadNextWord() {
  ControlLineLow(Row().LineC);
  PutCommand1(Row().ReadOp);
  ControlLineHigh(Row().LineC);
  PutCommand1(Row().ReadOp);
  ControlLineLow(Row().LineC);
  ClockPulses(4);
}

void TCr80px00x::ReadWords(uint8_t *samples, int words, bool showProgress) {
  for (int w = 0; w < words;) {
    const int first = w;
    int replies = 0;
    for (; replies < kCr80RepliesPerTransfer && w < words; ++replies) {
      if (showProgress) ShowProgress(2 * w);
      const int n = std::min(32, words - w);
      for (int k = 0; k < n; ++k) ReadNextWord();
      QueueReply64();
      w += n;
    }
    ReadReplies(ReplyBuffer);
    for (int r = 0; r < replies; ++r) {
      const int at = first + 32 * r;
      std::memcpy(samples + 2 * at, ReplyBuffer + 64 * r, static_cast<size_t>(2 * std::min(32, words - at)));
    }
  }
}

void TCr80px00x::EndWrite() {
  FlushCommands();
  ControlLineLow(Row().LineD);
  PinsOff();
}

void TCr80px00x::WriteClick() {
  if (!HexWindowExists()) {
    // A failure, so that the auto run stops here: else it went on to verify
    // a blank chip against an FFh buffer, passed, and counted a chip nothing
    // was written to.
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(T("写...", "Programing..."));
  for (int i = 1; i <= Row().LastAddress; i += 2) DataBuffer[i] &= 0x3F;
  Shell().UpdateView();
  if (!PowerUp()) return;
  if (!EnterChecked(0)) return;
  for (int k = 0; k < Row().SkipWords; ++k) ProgramWord(0xFFFF);
  for (int i = 0; i <= Row().LastAddress; i += 2) {
    if ((i & 0xFF) == 0) {
      ShowProgress(i);
      FlushCommands();
    }
    ProgramWord(static_cast<unsigned>(DataBuffer[i + 1] << 8 | DataBuffer[i]));
  }
  ControlLineLow(Row().LineD);
  PutCommand1(CmdWait10ms);
  FlushCommands();
  PinsOff();
  // The program memory is read back as the verify reads it: a chip whose
  // OTP row forbids writes (word 4), a secured chip or one that held other
  // code keeps what it had, and as first written the write said "OK" over
  // it (the write-only auto counted it).
  if (!CodeMatches(3300)) return;
  ShowProgress(Row().LastAddress);
  SetMessage("OK");
}

void TCr80px00x::BlankClick() {
  SetMessage(T("检查空...", "Blank..."));
  if (!PowerUp()) return;
  if (!EnterChecked(0)) return;
  SetLine1(true);
  ControlLineLow(Row().LineD);
  ErrorFlag = 0;
  const int skip = Row().SkipWords;
  std::vector<uint8_t> s(static_cast<size_t>(Words() + skip) * 2);
  ReadWords(s.data(), Words() + skip, true);
  PinsOff();
  for (int k = 0; k < Words(); ++k) {
    const uint8_t *p = s.data() + 2 * (k + skip);
    if ((p[1] << 7 | p[0]) != 0x3FFF) {
      ShowProgress(2 * k / 64 * 64);
      Fail(T("器件不空", "Blank error!"));
      return;
    }
  }
  // The option words, the OTP row and the security word as well: the code
  // alone passed a used one-time chip (its options or ID programmed) and
  // the auto spent it.
  if (!WordAreasBlank()) return;
  SetMessage("OK");
  ShowProgress(Row().LastAddress);
}

void TCr80px00x::VerifyClick() {
  SetMessage(T("校对...", "Verify..."));
  const std::string v = Text("VeriyVolt");
  // "校对电压4.5V", like any other text but 2.5 V, verifies at 3.3 V.
  if (!CodeMatches(v.find("2.5V") != std::string::npos ? 2500 : 3300)) return;
  ShowProgress(Row().LastAddress);
  // The words the last option, security or OTP-row write put on this chip,
  // read again: the code alone passed a chip whose option words had been
  // programmed since.
  if (!WrittenWordsHeld([this](std::vector<WrittenWord> &w) { return ReadWrittenAreas(w); }, T("校对出错!", "Error!")))
    return;
  SetMessage("OK");
}

bool TCr80px00x::CodeMatches(int vcc) {
  if (!PowerUp()) return false;
  SetVcc(vcc);
  // The supply check at VPP, as every other step makes it: a verify on a
  // failed supply said "OK".
  if (!EnterChecked(0)) {
    SetVcc(3300);
    return false;
  }
  SetLine1(true);
  ControlLineLow(Row().LineD);
  ErrorFlag = 0;
  const int skip = Row().SkipWords;
  std::vector<uint8_t> s(static_cast<size_t>(Words() + skip) * 2);
  ReadWords(s.data(), Words() + skip, true);
  PinsOff();
  SetVcc(3300);
  for (int k = 0; k < Words(); ++k) {
    const uint8_t *p = s.data() + 2 * (k + skip);
    const unsigned want = static_cast<unsigned>(DataBuffer[2 * k + 1] << 8 | DataBuffer[2 * k]) & 0x3FFF;
    if (static_cast<unsigned>(p[1] << 7 | p[0]) != want) {
      ShowProgress(2 * k / 64 * 64);
      Fail(T("校对出错!", "Error!"));
      return false;
    }
  }
  return true;
}

void TCr80px00x::ReadToFileClick() {
  SetMessage(T("读...", "Read..."));
  if (!PowerUp()) return;
  if (!EnterChecked(0)) return;
  SetLine1(true);
  ControlLineLow(Row().LineD);
  const int skip = Row().SkipWords;
  std::vector<uint8_t> s(static_cast<size_t>(Words() + skip) * 2);
  ReadWords(s.data(), Words() + skip, true);
  PinsOff();
  for (int k = 0; k < Words(); ++k) {
    const uint8_t *p = s.data() + 2 * (k + skip);
    DataBuffer[2 * k] = static_cast<uint8_t>(p[0] | (p[1] & 1) << 7);
    DataBuffer[2 * k + 1] = static_cast<uint8_t>(p[1] >> 1);
  }
  if (Words() > 0) NoteRead(uint32_t(2 * Words() - 1));
  ShowProgress(Row().LastAddress);
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

// Every area's power-up and supply check ends the read when it fails (the
// OTP row's too): else the 12 V entry went on to a chip whose contact
// check had failed, and the areas read on a failed supply were shown as
// the chip's information.
bool TCr80px00x::ReadArea(int area, int words, uint8_t *samples) {
  if (!PowerUp()) return false;
  if (!EnterChecked(area)) return false;
  SetLine1(true);
  ControlLineLow(Row().LineD);
  FlushCommands();
  ReadWords(samples, words, false);
  PinsOff();
  return true;
}

bool TCr80px00x::ReadAreaWords(int area, std::vector<WrittenWord> &words) {
  std::vector<uint8_t> samples(2 * words.size());
  if (!ReadArea(area, static_cast<int>(words.size()), samples.data())) return false;
  for (size_t k = 0; k < words.size(); ++k)
    words[k].read = static_cast<uint32_t>(samples[2 * k + 1] << 7 | (samples[2 * k] & 0x7F)) & 0x3FFFu;
  return true;
}

// The words just written to an area read back, all fourteen bits of each:
// the option, security and OTP-row writes ended "OK" without reading
// anything, over a one-time chip whose bits were already programmed (a bit
// cannot go back to 1), and the auto counted it.  The words are kept for
// the verify with their area.
bool TCr80px00x::AreaWordsTaken(int area, const std::vector<unsigned> &written) {
  // The whole area read back: the words the write leaves are to read blank
  // as the one-time chip left the factory (with a bit of one programmed,
  // the write and the auto ended "OK" on a chip whose area holds another
  // word than the form's).
  std::vector<WrittenWord> words;
  for (unsigned w : written) words.push_back({w & 0x3FFFu, 0, 0x3FFFu});
  while (static_cast<int>(words.size()) < AreaWords(area)) words.push_back({0x3FFFu, 0, 0x3FFFu});
  std::vector<WrittenWord> taken = words;
  if (!WrittenWordsTaken(std::move(words), [&](std::vector<WrittenWord> &w) { return ReadAreaWords(area, w); },
                         T("校对出错!", "Error!")))
    return false;
  // Every area written on this chip stays noted for the verify, not the
  // last one alone: the verify after an auto compared the OTP row and let
  // a changed option word pass.
  auto it = std::find_if(areasWritten_.begin(), areasWritten_.end(), [&](const auto &a) { return a.first == area; });
  if (it == areasWritten_.end()) areasWritten_.emplace_back(area, std::move(taken));
  else it->second = std::move(taken);
  std::vector<WrittenWord> all;
  for (const auto &[a, w] : areasWritten_) all.insert(all.end(), w.begin(), w.end());
  NoteWordsWritten(std::move(all));
  return true;
}

bool TCr80px00x::ReadWrittenAreas(std::vector<WrittenWord> &words) {
  size_t at = 0;
  for (const auto &[area, written] : areasWritten_) {
    std::vector<WrittenWord> part(written.size());
    if (at + part.size() > words.size() || !ReadAreaWords(area, part)) return false;
    for (size_t k = 0; k < part.size(); ++k) words[at + k].read = part[k].read;
    at += part.size();
  }
  return true;
}

// The CR81P100 row writes no option words (they lie past the skipped
// words) but has the OTP row whose word 4 forbids program writes: its blank
// check reads that row and the security word (as first written the security
// word alone, and a write-protected chip passed as blank).
bool TCr80px00x::WordAreasBlank() {
  std::vector<int> areas = {1, 5};
  if (!Row().SkipWords) areas = {1, 2, 5};
  for (const int area : areas) {
    std::vector<WrittenWord> words(static_cast<size_t>(AreaWords(area)));
    if (!ReadAreaWords(area, words)) return false;
    for (const WrittenWord &w : words)
      if (w.read != 0x3FFFu) {
        Fail(T("器件不空", "Blank error!"));
        return false;
      }
  }
  return true;
}

void TCr80px00x::WtConfigClick() {
  if (Row().SkipWords) return;
  if (!PowerUp()) return;
  TakeConfig();
  SetMessage("Option...");
  if (!EnterChecked(2)) return;
  ProgramWord(static_cast<unsigned>(~OptionByte));
  ProgramWord(static_cast<unsigned>(OptionByte));
  EndWrite();
  if (!AreaWordsTaken(2, {static_cast<unsigned>(~OptionByte), static_cast<unsigned>(OptionByte)})) return;
  SetMessage("OK");
  ErrorFlag = 0;
}

void TCr80px00x::SecurityClick() {
  if (!PowerUp()) return;
  SetMessage("Option...");
  if (!EnterChecked(5)) return;
  ProgramWord(0);
  EndWrite();
  if (!AreaWordsTaken(5, {0})) return;
  SetMessage("OK");
}

void TCr80px00x::WrOTProwClick() {
  if (Row().SkipWords) return;
  if (!PowerUp()) return;
  SetMessage("Option...");
  if (!EnterChecked(1)) return;
  const std::vector<unsigned> row = OtpRow();
  for (unsigned w : row) ProgramWord(w);
  EndWrite();
  if (!AreaWordsTaken(1, row)) return;
  SetMessage("OK");
}

void TCr80px00x::RdConfigClick() {
  SetMessage("读配置...");
  uint8_t option[16] = {}, security[2] = {}, row[16] = {};
  const int skip = Row().SkipWords;
  if (!ReadArea(2, skip ? 7 : 2, option)) return;
  const int config = option[2 + 2 * skip];
  if (!ReadArea(5, 1, security)) return;
  if (skip) {
    SetMessage(Format("Config=%02x,Secu=%02x", config, security[0]));
    return;
  }
  if (!ReadArea(1, 8, row)) return;
  auto r = [&](int i) { return static_cast<unsigned>(row[i]); };
  const unsigned sum =
      (((r(7) << 7 | (r(6) & 0x7F)) << 8) | ((r(5) & 1) ? 0x80 : 0) | (r(4) & 0x7F)) & 0xFFFF;
  SetMessage(Format("Config=%02x, ID=%02x%02x, Sum=%04x,Protect=%02x,Secu=%02x", config,
                    (r(1) << 7 | (r(0) & 0x7F)) & 0xFF, (r(3) << 7 | (r(2) & 0x7F)) & 0xFF, sum, r(8),
                    security[0]));
}

namespace {
const bool kCr80Registered = [] {
  RegisterTableForm<TCr80px00x>("TCr80px00x", &Cr80px00x);
  return true;
}();
}  // namespace

}  // namespace kiv
