#include "devices/mcu-other/Em78.h"

#include <bit>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "devices/common/FormRegistration.h"
#include "devices/common/WrittenWords.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"

namespace kiv {

TEm78p156 *Em78p156 = nullptr;
TEm78p447 *Em78p447 = nullptr;
TEm78p153x *Em78p153x = nullptr;
TEm78p458x *Em78p458x = nullptr;
TEm78p451x *Em78p451x = nullptr;

namespace {


using S = Em78EntryStep;
const char *const kCdsQuestion = "文件后缀不是“*.CDS”\n烧写以后可能不能运行!\n继续烧写吗？\n";
// Replies of 32 words, this many per IN transfer.
constexpr int kEm78RepliesPerTransfer = 64;

}  // namespace

// ---------------------------------------------------------------------------
// The skeleton.

Em78Form::Em78Form(Spec spec) : DeviceForm(spec.formClass), spec_(std::move(spec)) {
  SetCaption(spec_.caption);
  SetConnectionErrorText(T("连接错误!", *spec_.en.connection ? spec_.en.connection : "连接错误!"));
  SetAddressFormat("%04x");
}

void Em78Form::AddOperationButtons() {
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Write", T("写程序", "Program"), [this] { WriteClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddOperation("ReadToFile", T("读程序", "Read"), [this] { ReadToFileClick(); });
  AddOperation("RdConfig", T("读配置位", "Read config"), [this] { RdConfigClick(); });
  AddOperation("WtConfig", T("写配置位", "Config"), [this] { WtConfigClick(); });
  // The program write and its verify work on the buffer the hex window shows.
  DeclareDataOperations({"Write", "Verify"});
}

void Em78Form::AddVerifyVoltage() {
  AddComboBox("VeriyVolt", "",
              {T("校对电压4.5V", "Verify4.5V"), T("校对电压3.3V", "Verify3.3V"), T("校对电压2.5V", "Verify2.5V")},
              T("校对电压3.3V", "Verify3.3V"));
}

void Em78Form::AddAutoGroup(bool verifyTicked, bool massProduction) {
  AddGroupBox("GroupBox2", T("组合操作", "Run item"));
  AddCheckBox("CheckBoxBlank", T("检查空片", "Blank"), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", T("写程序", "Program"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), verifyTicked, "GroupBox2");
  AddCheckBox("CheckBoxConfig", T("写配置位", "Config"), true, "GroupBox2");
  AutoSequence a;
  a.button = "Button2";
  a.caption = T("自 动", "Run");
  a.steps = {{"CheckBoxBlank", "Blank"}, {"CheckBoxWrite", "Write"}, {"CheckBoxVer", "Verify"},
             {"CheckBoxConfig", "WtConfig"}};
  a.repeatForMassProduction = massProduction;
  a.refPin = [this] { return Row().GndPin; };
  a.mask = [this] { return Row().ContactMask; };
  a.doneText = T("正常结束", spec_.en.autoDone);
  SetAutoSequence(a, "GroupBox2");
}

void Em78Form::FillDeviceTable() {
  table_ = spec_.table;
  row_ = DeviceVariant > 0 && DeviceVariant < static_cast<int>(table_.size()) ? DeviceVariant : 0;
  // The type box shows the name without its "N:" prefix.
  const std::string name = Row().Name;
  const size_t colon = name.find(':');
  SetTypeText(colon != std::string::npos && colon < 3 ? name.substr(colon + 1) : name);
}

void Em78Form::SetupDevice() {
  Ep3->ResetPins();
  FillDeviceTable();
  LoadBitstream(spec_.bitstream);
  if (*spec_.placementPicture) {
    // The chip's leads are the pins of its contact mask: a DIP down from the
    // first of them.
    const Em78DeviceRow &r = Row();
    const int leads = std::popcount(r.ContactMask);
    const int pin1 = std::countr_zero(r.ContactMask) + 1;
    ShowPlacementPicture(spec_.placementPicture,
                         DipPlacement(Ep3->Model, leads, pin1).Row(r.VccPin, r.GndPin, r.VppPin, r.ContactMask));
  }
  if (!IsEnglish() || *spec_.en.connection) ShowConnectionText();
  Shell().FileNew();
  BringToFront();
  Shell().SetEndAddress(static_cast<uint32_t>(std::max(Row().LastAddress, 0)));
  Shell().UpdateView();
  SetProgressMax(std::max(Row().LastAddress, 0));
  TakeConfig();
  if (spec_.suppliesAtSetup) {
    SetVcc(5000);
    SetVpp(12000);
    Ep3->SelectGndPin(Row().GndPin);
  }
}

bool Em78Form::Begin() {
  // A row that names no pins (row 0, the EM78P451AQ) is refused: on it an
  // operation switched no supply on, made no contact check, and a write
  // ended "OK" with nothing programmed.
  if (Row().VccPin == 0 || Row().LastAddress <= 0) {
    Fail(T("这个型号没有引脚定义, 不能操作!", "This type has no pins: refused!"));
    return false;
  }
  return !spec_.checksContact || ContactOk(Row().GndPin, Row().ContactMask);
}

void Em78Form::PinsOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  FlushCommands();
}

int Em78Form::VerifyVcc() const {
  if (!HasControl("VeriyVolt")) return spec_.verifyVccWithoutChoice;
  const std::string t = Text("VeriyVolt");
  // "校对电压4.5V", like any other text, verifies at 5 V.
  if (t.find("3.3V") != std::string::npos) return 3300;
  if (t.find("2.5V") != std::string::npos) return 2500;
  return 5000;
}

void Em78Form::RunEntry(const Em78Entry &entry, bool configArea) {
  for (const S &s : entry) {
    switch (s.op) {
      case S::High: LineHigh(s.line); break;
      case S::Low: LineLow(s.line); break;
      case S::AreaHigh: configArea ? LineHigh(s.line) : LineLow(s.line); break;
      case S::AreaCode: Ep3->WritePort(0, configArea ? 2 : 0); break;
      case S::VccPin: Ep3->SelectVccPin(Row().VccPin); break;
      case S::VppPin: Ep3->SelectVppPin(Row().VppPin); break;
      case S::Wait10ms: PutCommand1(CmdWait10ms); break;
      case S::Step: IncrementAddress(); break;
      case S::StepWhenVccPin8:
        if (Row().VccPin == 8) IncrementAddress();
        break;
      case S::Flush: FlushCommands(); break;
      case S::Supplies:
        SetVcc(5000);
        SetVpp(12000);
        Ep3->SelectGndPin(Row().GndPin);
        break;
    }
  }
}

void Em78Form::ReadWords(uint8_t *dest, int words, bool showProgress) {
  uint8_t reply[64];
  for (int w = 0; w < words;) {
    const int first = w;
    int replies = 0;
    for (; replies < kEm78RepliesPerTransfer && w < words; ++replies) {
      if (showProgress) ShowProgress(2 * w);
      const int n = std::min(32, words - w);
      for (int k = 0; k < n; ++k) ReadNextWord();
      QueueReply64();
      w += n;
    }
    ReadReplies(ReplyBuffer);
    for (int r = 0; r < replies; ++r) {
      const int at = first + 32 * r;
      const int n = std::min(32, words - at);
      Unpack(ReplyBuffer + 64 * r, reply);
      std::memcpy(dest + 2 * at, reply, static_cast<size_t>(2 * n));
    }
  }
}

// The entry, then the supply check at VPP, as the writes make it: the blank
// check, verify and reads made none, and a chip read on a failed supply was
// reported blank, good ("OK") or read.  On a failure the pins are let go.
bool Em78Form::EnterChecked(bool configArea) {
  EnterProgramMode(configArea);
  if (PowerOk()) return true;
  PinsOff();
  return false;
}

// The one-time chip's configuration area: the configuration words and the
// ID word after them.
constexpr int kConfigAreaWords = 3;

void Em78Form::BlankClick() {
  if (!Begin()) return;
  SetMessage(T("检查空...", "Blank..."));
  PowerOn();
  if (!EnterChecked(true)) return;
  ReadMode();
  // Every configuration word the form writes (the grid forms write two: the
  // check of the first alone passed a chip whose second was programmed).
  // The whole configuration area of the one-time chip (the configuration
  // words and the ID word after them): a chip with its third word
  // programmed passed, the forms writing one or two.
  const int configWords = std::max(static_cast<int>(ConfigWords().size()), kConfigAreaWords);
  std::vector<uint8_t> config(static_cast<size_t>(configWords) * 2);
  ReadWords(config.data(), configWords, false);
  PinsOff();
  for (size_t i = 0; i < config.size(); i += 2) {
    if (config[i] != 0xFF || config[i + 1] != 0x1F) {
      Fail(T("配置不空！", spec_.en.configNotBlank));
      return;
    }
  }
  PowerOn();
  if (!EnterChecked(false)) return;
  ReadMode();
  std::vector<uint8_t> chip(static_cast<size_t>(Words()) * 2);
  ReadWords(chip.data(), Words(), true);
  PinsOff();
  for (size_t i = 0; i < chip.size(); i += 2) {
    if (chip[i] != 0xFF || chip[i + 1] != 0x1F) {
      ShowProgress(static_cast<int>(i / 64 * 64));
      Fail(T("程序不空!", spec_.en.codeNotBlank));
      return;
    }
  }
  ErrorFlag = 0;
  SetMessage("OK");
  ShowProgress(Row().LastAddress);
}

bool Em78Form::ConfirmCdsFile() {
  std::string ext = std::filesystem::path(Shell().BufferFileName()).extension().string();
  for (char &c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext == ".CDS") return true;
  return AskQuestion(T(kCdsQuestion, spec_.en.cdsQuestion), Buttons::YesNo) == Answer::Yes;
}

void Em78Form::WriteClick() {
  if (!Begin()) return;
  // The user stopped the write, or there is no buffer window (every form
  // asks for one, the grid and EM78P451 forms too: else they programmed
  // whatever the buffer last held, unseen): a failure, so that an auto run
  // ends here.  Else it went on to the configuration write and counted a
  // chip nothing was written to.
  // The message line names the refusal by the question's first line: with
  // ErrorFlag alone it kept the blank check's "OK" over a failed run.
  if (!ConfirmCdsFile()) {
    Refuse(T(kCdsQuestion, spec_.en.cdsQuestion), false);
    return;
  }
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(T("写程序...", spec_.en.writing));
  PowerOn();
  if (!spec_.powerOn.empty() && !PowerOk()) {
    PinsOff();
    return;
  }
  // Checked again once VPP is on (the grid forms' only check, their entry
  // switching both supplies): the words were programmed at 12 V on a failed
  // supply, then "OK".
  if (!EnterChecked(false)) return;
  WriteMode();
  int i = 0;
  for (; i <= Row().LastAddress; i += 2) {
    ProgramWord(static_cast<unsigned>(DataBuffer[i + 1] << 8 | DataBuffer[i]) & 0x1FFF);
    if ((i & 0xFF) == 0) {
      ShowProgress(i);
      FlushCommands();
    }
  }
  PinsOff();
  // The code is read back as the verify reads it: a one-time chip that held
  // other code keeps every bit its words programmed, and as first written
  // the write said "OK" over a chip that did not hold the buffer (the
  // write-only auto counted it).
  if (!CodeMatches(0)) return;
  ErrorFlag = 0;
  ShowProgress(i - 1);
  SetMessage("OK");
}

bool Em78Form::CodeMatches(int vcc) {
  PrepareRead(vcc);
  if (!EnterChecked(false)) {
    if (vcc) SetVcc(5000);
    return false;
  }
  ReadMode();
  std::vector<uint8_t> chip(static_cast<size_t>(Words()) * 2);
  ReadWords(chip.data(), Words(), true);
  PinsOff();
  if (vcc) SetVcc(5000);
  // Bits 12..8 of the buffer's odd bytes only (the EM78P451 form too, which
  // compared whole bytes: the write sends 13 bits, so a buffer with more in
  // its odd bytes, an FFh fill, failed the verify of a good chip).
  for (size_t i = 0; i < chip.size(); i += 2) {
    if (chip[i] != DataBuffer[i] || chip[i + 1] != (DataBuffer[i + 1] & 0x1F)) {
      ShowProgress(static_cast<int>(i / 64 * 64));
      Fail(T("校对出错!", spec_.en.verifyError));
      return false;
    }
  }
  return true;
}

void Em78Form::VerifyClick() {
  if (!Begin()) return;
  SetMessage(T("校对...", "Verify..."));
  if (!CodeMatches(VerifyVcc())) return;
  ErrorFlag = 0;
  // The configuration words the write put on this chip are compared as
  // well as the code.
  if (!WrittenWordsHeld([&](std::vector<WrittenWord> &words) { return ReadConfigWords(words); },
                        T("校对出错!", spec_.en.verifyError)))
    return;
  SetMessage("OK");
  ShowProgress(Row().LastAddress);
}

void Em78Form::ReadToFileClick() {
  if (!Begin()) return;
  SetMessage(T("读...", spec_.en.reading));
  PrepareRead(0);
  if (!EnterChecked(false)) return;
  ReadMode();
  ReadWords(DataBuffer, Words(), true);
  if (Words() > 0) NoteRead(uint32_t(2 * Words() - 1));
  PinsOff();
  ShowProgress(Row().LastAddress);
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

// The controls follow the chip's word, and the word shown, and kept for the
// ".EMC" file, is the chip's as read: the controls' rebuilt word lost every
// bit no control holds (bits 5..0, or the oscillator bits 12 and 7 of an
// EM78P156 at 1 and 0), so the message and the side file told of a word
// the chip does not hold.
void Em78Form::ShowReadConfig(const uint8_t *words) {
  const uint32_t chip = static_cast<uint32_t>(words[1] << 8 | words[0]) & 0x1FFF;
  ConfigWord = chip;
  ShowConfig();
  ConfigWord = chip;
  SetMessage(Format("Config =%04x", ConfigWord));
}

void Em78Form::RdConfigClick() {
  if (!Begin()) return;
  if (!IsEnglish() || *spec_.en.readConfig) SetMessage(T("读配置位...", spec_.en.readConfig));
  PowerOn();
  if (!EnterChecked(true)) return;
  ReadMode();
  uint8_t words[8] = {};
  ReadWords(words, ConfigReadWords(), false);
  PinsOff();
  ShowReadConfig(words);
}

void Em78Form::WtConfigClick() {
  if (!Begin()) return;
  TakeConfig();
  const bool texts = *spec_.configWriteText != 0;
  if (texts) {
    ShowProgress(0);
    SetMessage(T(spec_.configWriteText, spec_.en.configWrite));
  }
  PowerOn();
  // A supply check once VPP is on: the configuration write ended "终止" and
  // the auto run counted the chip on a failed supply.
  if (!EnterChecked(true)) return;
  WriteMode();
  const std::vector<unsigned> words = ConfigWords();
  for (unsigned w : words) ProgramWord(w);
  PinsOff();
  ShowConfig();
  // The words read back: a one-time chip's bit already programmed stays
  // programmed, and the write that ended "终止" over it left another word
  // than the one asked.
  // The words of the area the form does not write are read back as well,
  // blank as the chip left the factory: with a bit of one programmed (a used
  // chip, the blank check unticked) the write and the auto ended in success
  // on a chip whose configuration area holds another word than the form's.
  std::vector<WrittenWord> written;
  for (unsigned w : words) written.push_back({w, 0, 0x1FFF});
  while (written.size() < size_t(kConfigAreaWords)) written.push_back({0x1FFF, 0, 0x1FFF});
  if (!WrittenWordsTaken(std::move(written), [this](std::vector<WrittenWord> &w) { return ReadConfigWords(w); },
                         T("校对出错!", spec_.en.verifyError)))
    return;
  if (texts) SetMessage(T("终止", spec_.en.configDone));
}

bool Em78Form::ReadConfigWords(std::vector<WrittenWord> &words) {
  PowerOn();
  if (!EnterChecked(true)) return false;
  ReadMode();
  std::vector<uint8_t> chip(words.size() * 2);
  ReadWords(chip.data(), static_cast<int>(words.size()), false);
  PinsOff();
  for (size_t k = 0; k < words.size(); ++k) words[k].read = static_cast<uint32_t>(chip[2 * k + 1] << 8 | chip[2 * k]);
  return true;
}

// ---------------------------------------------------------------------------
// The serial path.

void Em78SerialForm::LineHigh(int line) { AuxLineHigh(line); }
void Em78SerialForm::LineLow(int line) { AuxLineLow(line); }

void Em78SerialForm::IncrementAddress() {
  for (int k = 0; k < 2; ++k) {
    AuxLineHigh(6);
    AuxLineLow(6);
  }
}

void Em78SerialForm::WriteMode() { AuxLineHigh(5); }
void Em78SerialForm::ReadMode() { AuxLineLow(5); }

void Em78SerialForm::ProgramWord(unsigned w) {
  Ep3->ShiftOut(static_cast<int>((w >> 5) & 0xFF), 5);
  Ep3->ShiftOut(static_cast<int>(w & 0xFF), 8);
  AuxLineLow(3);
  PutCommand1(CmdWaitShort);
  AuxLineHigh(3);
  IncrementAddress();
}

void Em78SerialForm::ReadNextWord() {
  AuxLineLow(5);
  Ep3->ShiftIn(5);
  Ep3->ShiftIn(8);
  AuxLineHigh(5);
  IncrementAddress();
}

// Each word comes as bits 12..8, then bits 7..0.
void Em78SerialForm::Unpack(const uint8_t *reply, uint8_t *dest) const {
  for (int k = 0; k < 32; ++k) {
    dest[2 * k] = reply[2 * k + 1];
    dest[2 * k + 1] = reply[2 * k] & 0x1F;
  }
}

void Em78SerialForm::PrepareRead(int verifyVcc) {
  PowerOn();
  if (verifyVcc) {
    SetVcc(verifyVcc);
    PutCommand1(CmdWait100ms);
  }
  EnterProgramMode(true);
  ReadMode();
  uint8_t config[2];
  ReadWords(config, 1, false);
  PinsOff();
  PowerOn();
  if (verifyVcc) SetVcc(verifyVcc);
}

// ---------------------------------------------------------------------------
// Option controls -> one configuration word.

uint32_t Em78OptionConfig::Take() const {
  uint32_t w = 0x1FFF;
  for (const Em78OptionBit &b : bits_) {
    const bool radio = form_.GetControl(b.control).kind == ControlKind::RadioGroup;
    const bool clears = radio ? ((b.items >> std::max(form_.ItemIndex(b.control), 0)) & 1) != 0
                              : form_.Checked(b.control);
    if (clears) w &= ~(1u << b.bit);
  }
  return w;
}

void Em78OptionConfig::Show(uint32_t word) {
  form_.SetEnabled("RdConfig", false);
  std::vector<std::string> done;
  for (const Em78OptionBit &b : bits_) {
    const Control c = form_.GetControl(b.control);
    if (c.kind != ControlKind::RadioGroup) {
      form_.SetChecked(b.control, !((word >> b.bit) & 1));
      continue;
    }
    if (std::find(done.begin(), done.end(), b.control) != done.end()) continue;
    done.push_back(b.control);
    // The items that the control's bits allow, its first bit first.
    std::vector<int> items;
    for (int i = 0; i < static_cast<int>(c.items.size()); ++i) items.push_back(i);
    for (const Em78OptionBit &o : bits_) {
      if (std::string(o.control) != b.control) continue;
      std::vector<int> keep;
      for (int i : items)
        if ((((o.items >> i) & 1) == 0) == (((word >> o.bit) & 1) != 0)) keep.push_back(i);
      if (!keep.empty()) items = keep;
    }
    form_.SetItemIndex(b.control, items.front());
  }
  form_.SetEnabled("RdConfig", true);
}

void Em78OptionConfig::AddSideFile() {
  form_.AddSideFile({".EMC", SideFileMode::Binary,
                     [this](std::string_view s) {
                       if (auto w = ParseWord16(s)) {
                         form_.ConfigWord = *w;
                         form_.ShowConfig();
                       }
                     },
                     [this] { return Word16Text(static_cast<uint16_t>(form_.ConfigWord)); }});
}

// ---------------------------------------------------------------------------
// TEm78p156 and TEm78p447.

namespace {

const Em78Entry kP156PowerOn = {{S::Supplies}, {S::VccPin}, {S::High, 3}, {S::Low, 5},
                                {S::Low, 6},   {S::Low, 2}, {S::Low, 1}};
const Em78Entry kP156Entry = {{S::High, 5}, {S::Low, 4},    {S::High, 4},     {S::Low, 2},
                              {S::Low, 1},  {S::AreaHigh, 6}, {S::VppPin},    {S::Wait10ms},
                              {S::Wait10ms}, {S::Step},     {S::StepWhenVccPin8}, {S::Flush}};

const std::vector<Em78OptionBit> kP156Bits = {{12, "RadioGroup1", 0b011}, {11, "CheckWtd", 1},
                                              {10, "RadioGroup2", 0b01},  {9, "CheckSec", 1},
                                              {8, "RadioGroup3", 0b01},   {7, "RadioGroup1", 0b001},
                                              {6, "CheckHLP", 1}};
const std::vector<Em78OptionBit> kP447Bits = {{12, "RadioGroup1", 0b01}, {11, "CheckWtd", 1},
                                              {10, "RadioGroup2", 0b01}, {9, "CheckSec", 1},
                                              {8, "RadioGroup3", 0b01},  {7, "CheckHLP", 1},
                                              {6, "CheckTYP", 1}};

constexpr uint8_t kDip18Signals[7] = {26, 29, 28, 27, 24, 27, 26};
constexpr uint8_t kDip28Signals[7] = {32, 31, 30, 29, 28, 33, 32};

Em78DeviceRow Row18(const char *name, int32_t last) {
  Em78DeviceRow r{name, 15, 25, 16, {}, last, SocketPinMask({{12, 29}})};
  std::copy(std::begin(kDip18Signals), std::end(kDip18Signals), r.SignalPins);
  return r;
}
// The DIP28 parts sit on socket rows 7..20 (VCC on pin 8, GND on 10, VPP on
// 34): their contact mask is those 28 pins.  The rows carried none, so an
// empty socket passed the blank check and verify and the auto counted it.
Em78DeviceRow Row28(const char *name, int32_t last) {
  Em78DeviceRow r{name, 34, 8, 10, {}, last, SocketPinMask({{7, 34}})};
  std::copy(std::begin(kDip28Signals), std::end(kDip28Signals), r.SignalPins);
  return r;
}

}  // namespace

const std::vector<Em78DeviceRow> &TEm78p156::DeviceTable() {
  static const std::vector<Em78DeviceRow> t{
      {"Exit", 0, 0, 0, {}, 0, 0},
      Row18("1:EM78P156 (1Kx13)", 0x7FF),
      Row18("2:EM78P256 (2Kx13)", 0xFFF),
      Row18("3:EM78P456 (4Kx13)", 0x1FFF),
      Row28("4:EM78P247SA (2Kx13)", 0xFFF),
      Row28("5:EM78P247SB (2Kx13)", 0xFFF),
      Row28("6:EM78P447SA (4Kx13)", 0x1FFF),
      Row28("7:EM78P447SB (4Kx13)", 0x1FFF),
  };
  return t;
}

const std::vector<Em78DeviceRow> &TEm78p447::DeviceTable() {
  static const std::vector<Em78DeviceRow> t{
      {"Exit", 0, 0, 0, {}, 0, 0},
      Row28("EM78P247SA (2Kx13)", 0xFFF),
      Row28("EM78P247SB (2Kx13)", 0xFFF),
      Row28("EM78P447SA (4Kx13)", 0x1FFF),
      Row28("EM78P447SB (4Kx13)", 0x1FFF),
  };
  return t;
}

// Every operation of the EM78P156 and EM78P447 forms checks the socket
// contact with the row's mask, as the other EM78 forms do: without it an
// empty socket was blank, verified and counted good.  The supply levels and
// the GND pin are set at set-up as those forms set them, so that the check
// senses through the VCC level of this form, not whatever level the form
// used before left (0 V senses no chip at all).
TEm78p156::TEm78p156()
    : TEm78p156({"TEm78p156", "EMC78P156E", "em78p156.bit", DeviceTable(), "", true, true, kP156PowerOn,
                 kP156Entry, "写配置位", {.connection = "No find KIV programmer!"}},
                kP156Bits) {}

TEm78p156::TEm78p156(Spec spec, std::vector<Em78OptionBit> bits)
    : Em78SerialForm(std::move(spec)), options_(*this, std::move(bits)) {
  const bool p447 = FormClass() == "TEm78p447";
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddReadOnlyEdit("Edit7", T("型号", "Model"));
  AddProgressBar("RdBar");
  AddOperationButtons();
  AddExitButton(T("退 出", "Exit"));
  AddVerifyVoltage();
  AddGroupBox("GroupBox1", p447 ? T("内部控制位", "Others") : T("内部配置位", "Config"));
  if (p447)
    Option(AddRadioGroup("RadioGroup1", T("震荡方式控制(MS)", "OSC Mode"), {T("RC振荡", "RC"), T("晶体震荡", "Crystal")}, 1,
                  "GroupBox1"));
  else
    Option(AddRadioGroup("RadioGroup1", T("震荡方式配置", "Osc Mode"),
                  {T("内部RC振荡", "Internal RC"), T("外部RC振荡", "External RC"), T("晶体震荡", "Crystal")}, 2,
                  "GroupBox1"));
  Option(AddRadioGroup("RadioGroup2", T("指令周期（CLKS）", "CLKS"), {"2 Clocks", "4 Clocks"}, 1, "GroupBox1"));
  Option(AddRadioGroup("RadioGroup3", T("震荡频率(HLF)", "HLF"), {T("低频", "LF"), T("高频", "HF")}, 1, "GroupBox1"));
  Option(AddCheckBox("CheckSec", T("加密位PTB", "Sec"), false, "GroupBox1"));
  Option(AddCheckBox("CheckWtd", T("看门狗ENWDTB", "WTD"), false, "GroupBox1"));
  Option(AddCheckBox("CheckHLP", T("低功耗HLP", p447 ? "Low pow " : "Low Pow"), false, "GroupBox1"));
  if (p447) Option(AddCheckBox("CheckTYP", "TYP(SA/SB)", false, "GroupBox1"));
  AddAutoGroup(false, false);
  options_.AddSideFile();
}

void TEm78p156::TakeConfig() {
  ConfigWord = options_.Take();
  SetMessage(Format("Config = %04x", ConfigWord));
}

void TEm78p156::ShowConfig() {
  options_.Show(ConfigWord);
  TakeConfig();
}

TEm78p447::TEm78p447()
    : TEm78p156({"TEm78p447", "EM78P447", "em78p447.bit", DeviceTable(), "", true, true, kP156PowerOn, kP156Entry,
                 "写配置位", {.connection = "No find KIV programmer!", .configWrite = "Config..."}},
                kP447Bits) {}

// ---------------------------------------------------------------------------
// The grid forms TEm78p153x and TEm78p458x.

Em78GridForm::Em78GridForm(Spec spec, Em78GridConfig grid) : Em78SerialForm(std::move(spec)), grid_(std::move(grid)) {
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddProgressBar("RdBar");
  AddOperationButtons();
  const bool p458 = FormClass() == "TEm78p458x";
  Control &g = AddGrid("StringGrid1", p458 ? T("配置：(点击改变)", "Config") : T("配置：", "Config"), 2,
                       static_cast<int>(grid_.names.size()), 0, 0, "Label2");
  g.onCellClick = [this](int c, int r) {
    ToggleBitCell("StringGrid1", c, r);
    TakeConfig();
  };
  for (int r = 0; r < static_cast<int>(grid_.names.size()); ++r) {
    SetCell("StringGrid1", 0, r, grid_.names[static_cast<size_t>(r)]);
    SetCell("StringGrid1", 1, r, "1");
  }
  AddLabel("Label3", "ID");
  AddEdit("Edit1", "", "");
  // The EM78P458 form runs its auto as the EM78P153's: the steps, "正常结束"
  // and a counted chip for each chip.  Its first sequence counted one chip
  // for a whole mass-production run, and ended "正常结束" with that chip
  // counted when the configuration write had failed.
  AddAutoGroup(false, true);
}

void Em78GridForm::TakeConfig() {
  ConfigWord = 0;
  for (int r = 0; r < static_cast<int>(grid_.names.size()); ++r)
    if (Cell("StringGrid1", 1, r) == "1") ConfigWord |= 1u << r;
  if (grid_.names.size() > 16)
    SetMessage(Format("R1 = %04x,  R2 = %04x", ConfigWord & 0xFFFF, ConfigWord >> 16));
  else
    SetMessage(Format("Config = %04x", ConfigWord));
}

void Em78GridForm::ShowConfig() {
  if (grid_.names.size() <= 16) SetMessage(Format("Config = %04x", ConfigWord));
}

std::vector<unsigned> Em78GridForm::ConfigWords() const {
  std::vector<unsigned> w;
  for (const auto &d : grid_.words) w.push_back(((ConfigWord >> d.shift) | d.ones) & 0x1FFF);
  return w;
}

void Em78GridForm::ShowReadConfig(const uint8_t *words) {
  auto word = [&](int k) { return words[2 * k + 1] << 8 | words[2 * k]; };
  if (grid_.readWords == 3)
    SetMessage(Format("R1=%04x   R2=%04x   ID=%04x", word(0), word(1), word(2)));
  else
    SetMessage(Format("R1=%04x   R2=%04x ", word(0), word(1)));
}

namespace {
// Entries of the two grid forms; the supplies are set at set-up.
const Em78Entry kP153Entry = {{S::High, 4}, {S::High, 3}, {S::High, 5},     {S::Low, 6},  {S::Low, 2},
                              {S::Low, 1},  {S::VccPin},  {S::Low, 2},      {S::Low, 1},  {S::Low, 6},
                              {S::AreaHigh, 2}, {S::VppPin}, {S::Wait10ms}, {S::Low, 1},  {S::Low, 6},
                              {S::Step},    {S::Flush}};
const Em78Entry kP458Entry = {{S::Low, 4},  {S::High, 3}, {S::High, 5},     {S::Low, 6},    {S::Low, 2},
                              {S::Low, 1},  {S::VccPin},  {S::Low, 2},      {S::Low, 6},    {S::AreaHigh, 1},
                              {S::VppPin},  {S::Wait10ms}, {S::Step},       {S::Low, 1},    {S::Low, 5},
                              {S::Flush}};

Em78GridConfig P153Grid() {
  return {{"RCM0", "RCM1", "C0", "C1", "C2", "RCOUT", "TYPE", "SUT0", "SUT1", "CS(加密)", "OCS2", "OCS1", "CLK",
           "/ENWDT", "RESET", "-"},
          {{0, 0x1FFC}, {2, 0}},
          3,
          ".EMC"};
}
Em78GridConfig P458Grid() {
  Em78GridConfig g{{"ID0", "ID1", "ID2", "ID3", "ID4", "ID5", "HLP", "RCT", "HLF", "PTB(加密)", "CLKS", "ENWDTB", "MS"},
                   {{0, 0}, {16, 0}},
                   2,
                   ".c48"};
  while (g.names.size() < 21) g.names.push_back("-");
  for (const char *n : {"VOF10", "VOF11", "VOF12", "SIGN1", "VOF20", "VOF21", "VOF22", "SIGN2", "-", "-", "-"})
    g.names.push_back(n);
  return g;
}
}  // namespace

const std::vector<Em78DeviceRow> &TEm78p153x::DeviceTable() {
  static const std::vector<Em78DeviceRow> t{
      {"Exit", 0, 0, 0, {}, 0, 0},
      {"1:EM78P153 (512x13)", 14, 11, 30, {13, 12, 29, 27, 28, 0, 0}, 0x3FF, SocketPinMask({{8, 14}, {27, 33}})},
  };
  return t;
}

// The mask senses socket pin 16 too: the design's line 1, whose level as
// VPP comes selects the configuration area, is a lead programming uses (the
// mask left it out: a chip with it out of contact took the program's words
// into its configuration words).
const std::vector<Em78DeviceRow> &TEm78p458x::DeviceTable() {
  static const std::vector<Em78DeviceRow> t{
      {"Exit", 0, 0, 0, {}, 0, 0},
      {"1:EM78P458 (1Kx13)", 22, 26, 15, {}, 0x1FFF, SocketPinMask({{15, 16}, {18, 23}, {26, 26}})},
      {"1:EM78P459 (1Kx13)", 22, 26, 15, {}, 0x1FFF, SocketPinMask({{15, 16}, {18, 23}, {26, 26}})},
  };
  return t;
}

TEm78p153x::TEm78p153x()
    : Em78GridForm({"TEm78p153x", "EMC78P153", "em78p153.bit", DeviceTable(), "em78p153.bmp", true, true, {},
                    kP153Entry, "写配置位",
                    {.connection = "",
                     .configNotBlank = "Error!",
                     .codeNotBlank = "Code error",
                     .verifyError = "Verify error!",
                     .writing = "Programming...",
                     .reading = "Reading...",
                     .readConfig = "",
                     .cdsQuestion = kCdsQuestion}},
                   P153Grid()) {
  // The ".EMC" of this form, written when it closes, is read back into the
  // grid when the form is created: it was opened and never read, so the
  // grid came up all "1" whatever the user had set, under "Config = 0000",
  // and the file's word was lost at the next close.  Only a file this form
  // wrote: the EM78P156, EM78P447 and EM78P451 forms keep a 13-bit option
  // word of the same name, which the grid took as 16 bits (rows 13-15 0,
  // /ENWDT and RESET programmed); a file from before the kind tag may be
  // theirs and is not read.
  AddSideFile({".EMC", SideFileMode::Binary,
               [this](std::string_view s) {
                 if (auto w = ParseWord16(s)) {
                   for (int r = 0; r < 16; ++r) SetCell("StringGrid1", 1, r, (*w >> r) & 1 ? "1" : "0");
                   TakeConfig();
                 }
               },
               [this] { return Word16Text(static_cast<uint16_t>(ConfigWord)); }, 0, true, 0});
}

TEm78p458x::TEm78p458x()
    : Em78GridForm({"TEm78p458x", "EMC78P458", "em78p458.bit", DeviceTable(), "", true, true, {}, kP458Entry, "",
                    {.connection = "",
                     .configNotBlank = "Error of config!",
                     .codeNotBlank = "Error of code!",
                     .verifyError = "Verify error!",
                     .writing = "Programming...",
                     .reading = "Reading...",
                     .configWrite = "",
                     .autoDone = "Achieved",
                     .cdsQuestion = kCdsQuestion}},
                   P458Grid()) {
  AddSideFile({".c48", SideFileMode::Text,
               [this](std::string_view s) {
                 if (auto bits = ParseNamedBlock(s, "Em78p458x", 32, 1))
                   for (int r = 0; r < 32; ++r) SetCell("StringGrid1", 1, r, std::to_string((*bits)[r]));
               },
               [this] {
                 std::vector<uint8_t> bits(32);
                 for (int r = 0; r < 32; ++r) bits[r] = Cell("StringGrid1", 1, r) == "1" ? 1 : 0;
                 return NamedBlockText("Em78p458x", bits);
               },
               0, false});  // the block names its form
}

// ---------------------------------------------------------------------------
// TEm78p451x: halves on port 0.

namespace {
const Em78Entry kP451PowerOn = {{S::VccPin}};
const Em78Entry kP451Entry = {{S::High, 3},   {S::High, 2},   {S::High, 4}, {S::Flush}, {S::Low, 1},
                              {S::AreaCode},  {S::Wait10ms},  {S::VppPin},  {S::Wait10ms}, {S::Wait10ms},
                              {S::Low, 3},    {S::Step},      {S::Flush}};
const std::vector<Em78OptionBit> kP451Bits = {{12, "RadioGroup1", 0b01}, {11, "CheckWtd", 1},
                                              {10, "RadioGroup2", 0b01},  {9, "CheckSec", 1},
                                              {8, "RadioGroup3", 0b01},   {7, "CheckBox0", 1},
                                              {6, "CheckBox1", 1},        {5, "CheckBox2", 1},
                                              {4, "CheckBox3", 1}};
}  // namespace

const std::vector<Em78DeviceRow> &TEm78p451x::DeviceTable() {
  static const std::vector<Em78DeviceRow> t{
      {"Exit", 0, 0, 0, {}, 0, 0},
      {"EM78P451P (4Kx13)", 2, 38, 1, {}, 0x1FFF,
       SocketPinMask({{1, 2}, {13, 14}, {28, 34}, {36, 36}, {38, 38}, {40, 40}})},
      {"EM78P451AQ (4Kx13)", 0, 0, 0, {}, 0x1FFF, 0},
  };
  return t;
}

TEm78p451x::TEm78p451x()
    : Em78Form({"TEm78p451x", "EM78P451", "em78p451.bit", DeviceTable(), "", true, true, kP451PowerOn, kP451Entry,
                "写配置字",
                {.configNotBlank = "Config not blank!",
                 .codeNotBlank = "Code not blank!",
                 .writing = "写程序...",
                 .reading = "Reading...",
                 .readConfig = "",
                 .configWrite = "写配置字",
                 .configDone = "OK",
                 .autoDone = "OK"},
                5000}),  // the English edition has no verify-voltage choice: 5 V
      options_(*this, kP451Bits) {
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddReadOnlyEdit("Edit7", T("型号", "Model"));
  AddProgressBar("RdBar");
  AddOperationButtons();
  if (!IsEnglish()) AddVerifyVoltage();
  AddGroupBox("GroupBox1", T("内部位", "Config"));
  Option(AddRadioGroup("RadioGroup1", T("震荡方式控制(MS)", "(MS)"), {T("RC振荡", "RC"), T("晶体震荡", "XT")}, 1, "GroupBox1"));
  Option(AddRadioGroup("RadioGroup2", T("指令周期（CLKS）", "(CLKS）"), {"2 Clocks", "4 Clocks"}, 1, "GroupBox1"));
  Option(AddRadioGroup("RadioGroup3", T("震荡频率(HLF)", "(HLF)"), {T("低频", "Lower"), T("高频", "Hight")}, 1, "GroupBox1"));
  Option(AddCheckBox("CheckSec", T("加密位PTB", "PTB"), false, "GroupBox1"));
  Option(AddCheckBox("CheckWtd", T("看门狗ENWDTB", "ENWDTB"), false, "GroupBox1"));
  Option(AddCheckBox("CheckBox0", T("内部震荡RCT", "RCT"), false, "GroupBox1"));
  Option(AddCheckBox("CheckBox1", T("低功耗HLP", "HLP"), false, "GroupBox1"));
  Option(AddCheckBox("CheckBox2", T("输入延迟DEL1", "DEL1"), false, "GroupBox1"));
  Option(AddCheckBox("CheckBox3", T("输入延迟DEL0", "DEL0"), false, "GroupBox1"));
  AddAutoGroup(true, true);
  options_.AddSideFile();
}

void TEm78p451x::TakeConfig() {
  ConfigWord = options_.Take();
  SetMessage(Format("Config = %04x", ConfigWord));
}

void TEm78p451x::ShowConfig() {
  options_.Show(ConfigWord);
  TakeConfig();
}

void TEm78p451x::LineHigh(int line) { ControlLineHigh(line); }
void TEm78p451x::LineLow(int line) { ControlLineLow(line); }

void TEm78p451x::IncrementAddress() {
  for (int k = 0; k < 2; ++k) {
    ControlLineHigh(1);
    ControlLineLow(1);
  }
}

void TEm78p451x::WriteMode() {
  ControlLineHigh(3);
  ControlLineHigh(2);
}
void TEm78p451x::ReadMode() { ControlLineLow(3); }

void TEm78p451x::ProgramWord(unsigned w) {
  Ep3->WritePort(0, static_cast<int>((w >> 7) & 0xFF));
  ControlLineLow(2);
  Ep3->WritePort(0, static_cast<int>(w & 0x7F));
  ControlLineLow(4);
  PutCommand1(CmdWaitShort);
  ControlLineHigh(4);
  ControlLineHigh(2);
  IncrementAddress();
}

void TEm78p451x::ReadNextWord() {
  ControlLineLow(2);
  PutCommand1(CmdReadPort1);
  ControlLineHigh(2);
  PutCommand1(CmdReadPort1);
  IncrementAddress();
}

void TEm78p451x::FetchWords(const uint8_t *reply, uint8_t *dest) {
  for (int k = 0; k < 32; ++k) {
    const uint8_t b0 = reply[2 * k], b1 = reply[2 * k + 1];
    dest[2 * k] = static_cast<uint8_t>((b0 & 0x7F) | (b1 & 1) << 7);
    dest[2 * k + 1] = static_cast<uint8_t>((b1 >> 1) & 0x1F);
  }
}

// ---------------------------------------------------------------------------

namespace {
const bool kEm78Registered = [] {
  RegisterTableForm<TEm78p156>("TEm78p156", &Em78p156);
  RegisterTableForm<TEm78p447>("TEm78p447", &Em78p447);
  RegisterTableForm<TEm78p153x>("TEm78p153x", &Em78p153x);
  RegisterTableForm<TEm78p458x>("TEm78p458x", &Em78p458x);
  RegisterDeviceForm<TEm78p451x>("TEm78p451x", &Em78p451x);
  FormLineCheck c;
  // The EM78P451AQ row carries no pins: no line can serve it.
  c.validRow = [](int v) { return v == 1; };
  FormRegistry::Instance().RegisterLineCheck("TEm78p451x", std::move(c));
  // The EM78P247/447 rows (4-7) of the EM78P156 form would take that
  // form's option word, whose bits 6 and 7 are not the EM78P447's (the
  // EM78P447 form writes its own): no shipped line selected them, and they
  // are refused at selection.
  FormLineCheck p156;
  p156.validRow = [](int v) { return v >= 1 && v <= 3; };
  FormRegistry::Instance().RegisterLineCheck("TEm78p156", std::move(p156));
  return true;
}();
}  // namespace

}  // namespace kiv
