#include "devices/mcu-pic/PicForm.h"

#include <algorithm>
#include <cstdio>

#include "devices/common/WrittenWords.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

// ProgramEraseTakesConfig stays off here: the PIC16F87x (DS39025) set-up
// erase of program memory leaves the configuration word and the IDs, as the
// PIC16F84A's (DS41046) Bulk Erase Program Memory and the PIC16F627A/628A/
// 648A's (DS41196) do with the address in program memory; a form whose
// erase clears it (the PIC16F87xA chip erase) sets it on its rows.
std::vector<PicDeviceRow> Pic87xTable(const char *row7, const char *row8) {
  std::vector<PicDeviceRow> t(20);
  t[0].Name = "Exit";
  auto row = [&](int i, const char *name, int last, int vpp, int vcc, int gnd, int ee, uint32_t lo, uint32_t hi) {
    PicDeviceRow &r = t[i];
    r.Name = name;
    r.LastAddress = last;
    r.VppPin = vpp;
    r.VccPin = vcc;
    r.GndPin = gnd;
    r.EepromLast = ee;
    r.ContactMaskLow = lo;
    r.ContactMaskHigh = hi;
  };
  row(1, "1: PIC16F870 2k", 0xFFF, 7, 26, 25, 63, kDip28MaskLow, kDip28MaskHigh);
  row(2, "2: PIC16F871 2k", 0xFFF, 1, 32, 31, 63, 0xFFFFFFFF, 0xFF);
  row(3, "3: PIC16F872 2k", 0xFFF, 7, 26, 25, 63, kDip28MaskLow, kDip28MaskHigh);
  row(4, "4: PIC16F873 4k", 0x1FFF, 7, 26, 25, 127, kDip28MaskLow, kDip28MaskHigh);
  row(5, "5: PIC16F874 4k", 0x1FFF, 1, 32, 31, 127, 0xFFFFFFFF, 0xFF);
  t[6].Name = "6: PIC16F875 ???";
  row(7, row7, 0x3FFF, 7, 26, 25, 255, kDip28MaskLow, kDip28MaskHigh);
  row(8, row8, 0x3FFF, 1, 32, 31, 255, 0xFFFFFFFF, 0xFF);
  return t;
}

// ---- The skeleton --------------------------------------------------------

PicForm::PicForm(std::string formClass, PicProfile profile)
    : DeviceForm(std::move(formClass)), profile_(std::move(profile)) {
  SetAddressFormat("%04x");
  SetConnectionErrorText(Text(profile_.connectionError));
}

std::string PicForm::Text(const PicText &t) const { return T(t.first, t.second); }

PicDeviceRow &PicForm::Row() {
  static PicDeviceRow none;
  if (variant_ <= 0 || variant_ >= static_cast<int>(table_.size())) {
    none = PicDeviceRow{};
    return none;
  }
  return table_[variant_];
}

const PicDeviceRow &PicForm::Row() const { return const_cast<PicForm *>(this)->Row(); }

const PicDeviceRow *PicForm::SelectedRow() const {
  if (variant_ <= 0 || variant_ >= static_cast<int>(table_.size())) return nullptr;
  return &table_[variant_];
}

std::string PicForm::RowProblem() const {
  if (variant_ <= 0 || variant_ >= static_cast<int>(table_.size()))
    return Format(T("器件行的型号 %d 不在本窗口的器件表中", "Device variant %d is not in this form's table"),
                  variant_);
  const PicDeviceRow &r = table_[variant_];
  if (!r.HasPins()) return T("器件行没有给出管脚", "The device line gives no pins for this device");
  if (r.LastAddress < 1) return T("器件行缺少程序区大小 (fla=)", "The device line gives no program size (fla=)");
  if (r.LastAddress >= std::min(ProgramBytesMax(), static_cast<int>(kPicEepromBase)))
    return T("程序区大小 (fla=) 超出范围", "Program size (fla=) out of range");
  if (r.EepromLast > 0x0FFF) return T("数据区大小 (ee=) 超出范围", "EEPROM size (ee=) out of range");
  return "";
}

std::string PicForm::PackageProblem() const {
  std::string p = PicForm::RowProblem();
  if (p.empty() && !packageLoaded_) p = T("器件行缺少封装 (pkg=)", "The device line gives no package (pkg=)");
  return p;
}

void PicForm::AddOperations(bool withData) {
  AddOperation("Erase", T("擦  除", "Erase"), [this] { EraseClick(); });
  AddOperation("Write", T("写程序", "Program"), [this] { WriteClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddOperation("ReadToFile", T("读程序", "Read"), [this] { ReadToFileClick(); });
  if (withData) {
    AddOperation("WrData", T("写数据", "Write Data"), [this] { WrDataClick(); });
    AddOperation("RdData", T("读数据", "Read Data"), [this] { RdDataClick(); });
  }
  AddOperation("RdConfig", T("读配置位", "Read CFG"), [this] { RdConfigClick(); });
  AddOperation("WtConfig", T("写配置位", "Config"), [this] { WtConfigClick(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddExitButton(T("退 出", "Exit"));
  DeclareBufferOperations();
}

// A write or verify without the hex window worked on a buffer the user
// cannot see (the PIC18F write, which has no window test of its own, wrote
// it and the auto counted the chip).
void PicForm::DeclareBufferOperations() { DeclareDataOperations({"Write", "Verify", "WrData"}); }

void PicForm::AddIdBoxes() {
  AddReadOnlyEdit("Edit2", T("厂家识别码(只读)", "MFG"));
  Control &id = AddEdit("Edit1", T("用户识别码(读/写) ", "User ID"), "ffff", "Label1");
  id.onChange = [this] { ParseUserId(); };
}

void PicForm::AddAutoGroup() {
  AddGroupBox("GroupBox2", T("组合操作", "Run Item"));
  AddCheckBox("CheckBoxErase", T("擦除", "Erase"), true, "GroupBox2");
  AddCheckBox("CheckBoxBlank", T("检查空片", "Blank"), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", T("写程序", "Program"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), true, "GroupBox2");
  AddCheckBox("CheckBoxrWrData", T("写数据", "Write Data"), true, "GroupBox2");
  AddCheckBox("CheckBoxConfig", T("写配置位", "Config"), true, "GroupBox2");
  AutoSequence a;
  // A failed erase ends the pass as every other step does: run on, a later
  // step could pass and the chip be counted after an erase that refused.
  // The verify compares the data EEPROM too: it runs after the data step
  // (before it, every chip with EEPROM data in the buffer would fail).
  a.steps = {{"CheckBoxErase", "Erase"},      {"CheckBoxBlank", "Blank"}, {"CheckBoxWrite", "Write"},
             {"CheckBoxrWrData", "WrData"}, {"CheckBoxVer", "Verify"},  {"CheckBoxConfig", "WtConfig"}};
  a.refPin = [this] { return Row().GndPin; };
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = Text(profile_.autoDone);
  SetAutoSequence(a, "GroupBox2");
}

void PicForm::AddDisplay() {
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddReadOnlyEdit("Msg", T("提示信息", "Info"));
  AddReadOnlyEdit("Edit7", T("型号", "Model"));
  AddProgressBar("RdBar");
}

void PicForm::SetupDevice() {
  Ep3->ResetPins();
  Shell().FileNew();
  BringToFront();
  table_ = FillDeviceTable();
  variant_ = DeviceVariant;
  PicDeviceRow scratch;
  SetupRow(SelectedRow() ? Row() : scratch);
  rowProblem_ = RowProblem();
  SetProgressMax(Row().LastAddress);
  if (!rowProblem_.empty()) SetMessage(rowProblem_);
  if (rowProblem_.empty()) {
    const EepromHexMap ee = EepromFile();
    DeclareEepromFile(ee);
    // The data EEPROM behind the code is an area of the buffer: a hex save
    // takes it once a read, a load, a typed byte or a fill put bytes there
    // (with the end address at the code, a byte typed at 4210h was lost).
    if (ee.Active())
      DeclareAreas({area::Code(0, static_cast<uint32_t>(Row().LastAddress + 1)),
                    area::DataEeprom(ee.bufferBase, ee.size)});
  }
  // The code's end; the data EEPROM at 4200h (the EEPROM file map) follows it.
  SetDeviceAreasLast(uint32_t(std::max(Row().LastAddress, 0)));
  // What the write takes of the buffer: the program words (of their own
  // width) and the data EEPROM; the configuration space between them comes
  // from the form's boxes.
  if (rowProblem_.empty()) {
    const EepromHexMap ee = EepromFile();
    const uint8_t bits = CodeWordBits();
    const auto words = static_cast<uint32_t>(std::max(Row().LastAddress + 1, 0) / 2);
    MemoryMap written{area::Code(0, words, bits, (1u << bits) - 1u)};
    if (ee.Active()) written.Add(area::DataEeprom(ee.bufferBase, ee.size));
    DeclareWrittenAreas(written);
  }
}

EepromHexMap PicMidrangeEepromFile(int eepromLast) {
  EepromHexMap m;
  if (eepromLast > 0) m = {EepromFileLayout::PicMidrangeWords, static_cast<uint32_t>(eepromLast + 1), kPicEepromBase};
  m.configBegin = 0x4000;
  m.configEnd = 0x4200;
  return m;
}

EepromHexMap PicBaselineHexFile(int lastAddress) {
  EepromHexMap m;
  m.configBegin = static_cast<uint64_t>(std::max(lastAddress, 0)) + 1;
  m.configEnd = 0x2000;
  return m;
}

EepromHexMap PicForm::EepromFile() const { return PicMidrangeEepromFile(Row().EepromLast); }

std::string PicForm::LineLevelProblem(const char *key, int low, int high) const {
  const int mv = GetParam(key);
  if (mv == 0 || (mv >= low && mv <= high)) return "";
  return Format(T("器件行的 %s%d 超出器件的编程范围 (%d-%d mV)", "The device line's %s%d is outside the part's programming range (%d-%d mV)"),
                key, mv, low, high);
}

bool PicForm::HexWindowThere() {
  if (HexWindowExists()) return true;
  Refuse(kNeedFileText);
  return false;
}

void PicForm::AddConfigBoxes(const char *const captions[16]) {
  for (int k = 0; k < 16; ++k) {
    Control &c = AddCheckBox(Format("CheckBox%d", k + 1), captions[k], false, "GroupBox1");
    c.enabled = k < 14;
    c.onChange = [this] {
      if (GetControl("RdConfig").enabled) TakeConfig();
    };
  }
  AddLabel("Label3", "Config = ffff", "GroupBox1");
}

void PicForm::ShowConfigBoxes() {
  SetEnabled("RdConfig", false);
  for (int k = 0; k < 16; ++k) SetChecked(Format("CheckBox%d", k + 1), !((ConfigWord >> k) & 1));
  SetCaptionOf("Label3", Format("Config = %04x ", ConfigWord & 0xFFFF));
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetEnabled("RdConfig", true);
}

void PicForm::TakeConfigBoxes() {
  ConfigWord = 0;
  for (int k = 0; k < 16; ++k)
    if (!Checked(Format("CheckBox%d", k + 1))) ConfigWord |= 1 << k;
  const std::string text = Format("Config = %04x ", ConfigWord);
  SetCaptionOf("Label3", text);
  SetMessage(text);
  ParseUserId();
}

void PicForm::AddConfigWordSideFile(const char *extension) {
  const bool shared = std::string_view(extension) == ".CON";
  AddSideFile({extension, SideFileMode::Text,
               [this, shared](std::string_view content) {
                 // An untagged flag text of the older forms' ".CON" (its
                 // first bytes read as the word protected the chip) is
                 // theirs, not this form's word.
                 if (shared && content.size() > 2 && IsFlagText(TextStreamContent(content), 3, true)) return;
                 ConfigWord = StreamWord16(content);
                 ShowConfig();
               },
               [this] { return Word16Text(static_cast<uint16_t>(ConfigWord)); }});
}

void PicForm::AddFlagSideFile() {
  static const char *const kBoxes[] = {"CheckBox1", "CheckBox2", "CheckBox3"};
  AddSideFile({".CON", SideFileMode::Text,
               [this](std::string_view file) {
                 const std::string_view content = TextStreamContent(file);
                 // Another form's ".CON" (a configuration word) is not read
                 // as the flags.
                 if (!IsFlagText(content, 3, true)) return;
                 for (size_t i = 0; i < 3; ++i) SetChecked(kBoxes[i], SideFlag(content, i));
                 const int last = static_cast<int>(GetControl("RadioGroup1").items.size()) - 1;
                 const std::optional<int> item = SideDigit(content, 3);
                 SetItemIndex("RadioGroup1", !item || *item < 0 ? -1 : std::min(*item, last));
               },
               [this] {
                 std::string s;
                 for (const char *box : kBoxes) s.push_back(Checked(box) ? '1' : '0');
                 s.push_back(static_cast<char>('0' + ItemIndex("RadioGroup1")));
                 const std::string id = DeviceForm::Text("Edit1");
                 for (size_t i = 0; i < 4; ++i) s.push_back(i < id.size() ? id[i] : '\0');
                 return s;
               }});
}

int PicForm::ApplySizeKeys(PicDeviceRow &row) {
  const int ee = GetParam("ee=");
  row.EepromLast = ee - 1;
  for (const char *c : {"WrData", "RdData", "RadioGroup2"}) SetEnabled(c, ee != 0);
  SetEnabled("CheckBoxrWrData", ee != 0);
  SetChecked("CheckBoxrWrData", ee != 0);
  row.LastAddress = GetParam("fla=") * 2 - 1;
  row.Delay = GetParam("dly=");
  const int cfg = GetParam("cfg=");
  return cfg > 9 || cfg < 0 ? 0 : cfg;
}

void PicForm::PlacePackage(PicDeviceRow &row, int vpp, int vcc, int gnd, uint32_t maskLow, uint32_t maskHigh,
                           const char *bitstream) {
  LoadBitstream(bitstream);
  row.VppPin = vpp;
  row.VccPin = vcc;
  row.GndPin = gnd;
  row.ContactMaskLow = maskLow;
  row.ContactMaskHigh = maskHigh;
  packageLoaded_ = true;
}

void PicForm::ShowPackagePicture(const char *name, int code, int pin1, int vpp, int vcc, int gnd, uint32_t maskLow,
                                 uint32_t maskHigh) {
  PlacementView v = code == 44   ? AdapterPlacement(Ep3->Model, "PLCC44", 44)
                    : code == 45 ? AdapterPlacement(Ep3->Model, "QFP44", 44)
                                 : DipPlacement(Ep3->Model, code, pin1);
  CurrentLinkUi().ShowPlacementPicture(name, v.Row(vcc, gnd, vpp, maskLow, maskHigh));
}

bool PicForm::PlacePackageCode(PicDeviceRow &row, int pkg, const std::vector<PicPackage> &rule) {
  for (const PicPackage &p : rule) {
    if (p.code != pkg) continue;
    auto place = [](const int (&at)[3]) {
      if (at[1]) CurrentLinkUi().ShowSocketPlacement(at[0], at[1], 0, at[2]);
    };
    auto picture = [&] {
      if (p.picture) ShowPackagePicture(p.picture, p.code, p.picturePin1, p.vpp, p.vcc, p.gnd, p.maskLow, p.maskHigh);
    };
    if (!p.pictureAfterLoad) picture();
    place(p.placeBefore);
    PlacePackage(row, p.vpp, p.vcc, p.gnd, p.maskLow, p.maskHigh, p.bitstream);
    if (p.pictureAfterLoad) picture();
    place(p.placeAfter);
    if (HasControl("Package")) SetCaptionOf("Package", Text(p.label));
    return true;
  }
  return false;
}

void PicForm::FinishSetup(int vccMv, int gndPin) {
  SetText("Edit1", Format("%04x", Shell().Checksum() & 0xFFFF));
  ParseUserId();
  Ep3->SelectVppPin(0);
  SetMessage(Ep3->Connected ? "" : Text(profile_.connectionError));
  Shell().UpdateView();
  BringToFront();
  SetTypeText(SelectedDeviceName);
  if (gndPin) Ep3->SelectGndPin(gndPin);
  Ep3->SetVcc(vccMv);
  Ep3->SetVpp(profile_.vppMv);
}

bool PicForm::Slow() const { return ItemIndex("Speed") == 1; }

void PicForm::ParseUserId() {
  unsigned v = 0;
  if (std::sscanf(this->DeviceForm::Text("Edit1").c_str(), "%4x", &v) == 1) UserId = static_cast<int>(v);
}

void PicForm::ShowRowProgress(int a) {
  SetProgressMax(Row().LastAddress);
  ShowProgress(a);
}

bool PicForm::CheckReply(int p, const uint8_t *reply, int count, bool verify, const PicText &failure) {
  for (int k = 0; k < 64 && p + k < count; ++k) {
    if (reply[k] != (verify ? DataBuffer[p + k] : 0xFF)) {
      Fail(Text(failure));
      ShowRowProgress(p + k);
      return false;
    }
  }
  return true;
}

void PicForm::EnterProgramMode() {
  ErrorFlag = 0;
  if (profile_.entry == PicProfile::Entry::VppFirst) {
    FlushCommands();
    PutCommand1(CmdEngineStep);
    if (!profile_.gndAtSetup) Ep3->SelectGndPin(Row().GndPin);
    Ep3->SelectVppPin(Row().VppPin);
    SetPicSerialMode();
    FlushCommands();
    Ep3->SelectVccPin(Row().VccPin);
    FlushCommands();
    return;
  }
  if (!profile_.gndAtSetup) Ep3->SelectGndPin(Row().GndPin);
  Ep3->SelectVccPin(Row().VccPin);
  if (profile_.entry == PicProfile::Entry::GndVccWait) PutCommand1(CmdWait10ms);
  PutCommand1(CmdEngineStep);
  FlushCommands();
}

bool PicForm::PowerUp(bool checkPower, bool reselectVpp) {
  EnterProgramMode();
  if (profile_.entry != PicProfile::Entry::VppFirst || reselectVpp) {
    Ep3->SelectVppPin(Row().VppPin);
    if (profile_.serialMode) SetPicSerialMode();
  }
  return !checkPower || PowerOk();
}

void PicForm::PowerDown(bool vcc) {
  Ep3->SelectVppPin(0);
  if (vcc) Ep3->SelectVccPin(0);
}

bool PicForm::Contact() { return ContactOk(Row().GndPin, Row().ContactMask()); }

bool PicForm::Prologue(const std::string &button) {
  if (!rowProblem_.empty()) {
    Refuse(rowProblem_);
    return false;
  }
  PicProfile::Prologue p = profile_.otherPrologue;
  for (const auto &[name, pro] : profile_.prologues)
    if (name == button) p = pro;
  // The contacts before anything reaches the chip: the signature check and
  // every write raise VPP.
  if (!Contact()) return false;
  if (p.signature && !CheckSignature()) return false;
  return true;
}

void PicForm::QueueConfigRead(int words, int loadWord) {
  SendIcspLoadCommand(Code(LoadConfiguration), static_cast<int16_t>(loadWord));
  for (int i = 0; i < words; ++i) ReadNextWord(profile_.coding);
}

void PicForm::TakeConfigWords(uint16_t *w, int words) {
  uint8_t reply[64];
  ReadReply64(reply);
  for (int i = 0; i < words; ++i) w[i] = static_cast<uint16_t>(reply[2 * i] | (reply[2 * i + 1] << 8));
}

std::string PicForm::ConfigMessage() const { return Format("Config = %04x", ConfigWord & 0xFFFF); }

bool PicForm::ReadConfigSpace(uint16_t *w, bool checkPower, int words, int loadWord) {
  if (!PowerUp(checkPower)) return false;
  QueueConfigRead(words, loadWord);
  TakeConfigWords(w, words);
  return true;
}

bool PicForm::CheckSignature() {
  if (profile_.signatureShortcut && (ExpectedId[0] == 0 || ExpectedId[0] == 1)) return true;
  if (!PowerUp(true, true)) return false;
  QueueConfigRead();
  PowerDown();
  uint16_t w[8];
  TakeConfigWords(w, 8);
  ReadId[0] = (w[6] >> 8) & 0x3F;
  ReadId[1] = w[6] & 0xE0;
  if (ExpectedId[0] == 0 || ExpectedId[0] == 1) return true;
  if (ReadId[0] == ExpectedId[0] && ReadId[1] == ExpectedId[1]) return true;
  if (AskQuestion(Text(profile_.typeError), Buttons::YesNo) == Answer::Yes) return true;
  ErrorFlag = 1;
  return false;
}

bool PicForm::ScanProgram(int end, const std::function<bool(int a, const uint8_t *reply)> &visit) {
  // Up to kScanBlocks replies come back in one IN transfer; a visit that
  // stops the scan leaves the rest of its group unread.
  constexpr int kScanBlocks = 16;
  const int n = profile_.blockWords;
  for (int a = 0; a < end;) {
    ShowRowProgress(a);
    int blocks = 0;
    for (int b = a; b < end && blocks < kScanBlocks; b += 2 * n, ++blocks) {
      for (int k = 0; k < n; ++k) QueueWordRead();
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int i = 0; i < blocks; ++i, a += 2 * n)
      if (!visit(a, ReplyBuffer + 64 * i)) return false;
  }
  return true;
}

int PicForm::VerifyVccMv(int item) const {
  if (item == 1) return 3300;
  if (item == 2) return 2500;
  return NormalVccMv();
}

int PicForm::ConfigWordsRead() const {
  return ExtraConfigBlankMask() ? std::max(profile_.configSpaceWords, 9) : 8;
}

bool PicForm::ConfigWordsBlank(const uint16_t *w) const {
  const int extra = ExtraConfigBlankMask();
  return (w[7] & BlankConfigMask()) == BlankConfigMask() && (w[8] & extra) == extra;
}

int PicForm::CheckedEnd() const { return Row().LastAddress - (KeepsLastWord() ? 2 : 0); }

void PicForm::BlankClick() {
  if (!Prologue("Blank")) return;
  SetMessage(Text(profile_.blanking));
  // The second configuration word (2008h) too where the part has one: the
  // check read the first word alone and passed a chip whose second word was
  // programmed.
  uint16_t w[16];
  if (!ReadConfigSpace(w, true, ConfigWordsRead())) return;
  PowerDown();
  if (!ConfigWordsBlank(w)) {
    Fail(Text(profile_.configNotBlank));
    return;
  }
  // A one-time part's user IDs: programmed, the chip is used (the check
  // read the configuration word alone and passed it).
  if (profile_.blankIds)
    for (int k = 0; k < 4; ++k)
      if ((w[k] & 0x3FFF) != 0x3FFF) {
        Fail(Text(profile_.idNotBlank));
        return;
      }
  // The data EEPROM, which the chip erase clears with the program: the
  // check looked at the program alone and passed a chip with data in it.
  if (!DataEepromBlank(profile_.dataNotBlank)) return;
  if (!PowerUp(profile_.blankSecondPowerCheck)) return;
  ErrorFlag = 0;
  FlushCommands();
  const int end = CheckedEnd();
  const bool blank = ScanProgram(end, [&](int a, const uint8_t *reply) {
    for (int k = 0; k < profile_.blockWords && a + 2 * k < end; ++k) {
      if (reply[2 * k] != 0xFF || (reply[2 * k + 1] & 0x3F) != 0x3F) {
        Fail(Text(profile_.codeNotBlank));
        ShowRowProgress(a);
        return false;
      }
    }
    return true;
  });
  if (blank) SetMessage(Text(profile_.blankOk));
  PowerDown();
}

void PicForm::WriteClick() {
  if (!Prologue("Write")) return;
  if (!HexWindowThere()) return;
  const int last = Row().LastAddress;
  for (int i = 1; i <= last; i += 2) DataBuffer[i] &= 0x3F;
  Shell().UpdateView();
  SetMessage(Text(profile_.writing));
  if (profile_.writeVppOffFirst) Ep3->SelectVppPin(0);
  if (!PowerUp(profile_.writePowerCheck)) return;
  const int end = CheckedEnd();
  const int flushMask = 2 * profile_.writeFlushWords - 1;
  for (int i = 0; i < end; i += 2) {
    ProgramWord(DataBuffer[i + 1] << 8 | DataBuffer[i]);
    if ((i & flushMask) == 0) {
      ShowRowProgress(i);
      FlushCommands();
    }
  }
  ShowRowProgress(last);
  PowerDown(profile_.writeReleasesVcc);
  // The words read back in an entry of their own: a chip that took nothing
  // (code protection set, which leaves the program memory unwritable and
  // reading 0) ended "终止" / "OK" and the write-only auto counted it.
  ErrorFlag = 0;
  if (!PowerUp()) return;
  const bool taken = ProgramMatches(profile_.verifyError);
  PowerDown(profile_.writeReleasesVcc);
  if (taken) SetMessage(Text(profile_.writeEnd));
}

bool PicForm::ProgramMatches(const PicText &failure) {
  FlushCommands();
  const int end = CheckedEnd();
  return ScanProgram(end, [&](int a, const uint8_t *reply) {
    for (int k = 0; k < profile_.blockWords && a + 2 * k < end; ++k) {
      if (reply[2 * k] != DataBuffer[a + 2 * k] ||
          (reply[2 * k + 1] & 0x3F) != (DataBuffer[a + 2 * k + 1] & 0x3F)) {
        Fail(Text(failure));
        ShowRowProgress(a + 2 * k);
        return false;
      }
    }
    return true;
  });
}

void PicForm::VerifyClick() {
  if (!Prologue("Verify")) return;
  if (!Text(profile_.verifying).empty()) SetMessage(Text(profile_.verifying));  // "": no start message
  const int normal = NormalVccMv();
  int vcc = normal;
  if (profile_.verifyVoltage) {
    EnterProgramMode();
    if (HasControl("VeriyVolt")) vcc = VerifyVccMv(ItemIndex("VeriyVolt"));
    Ep3->SetVcc(vcc);
    Ep3->SelectVppPin(Row().VppPin);
    SetPicSerialMode();
  } else {
    ErrorFlag = 0;
    PowerUp(false);
  }
  // VCC back to the normal level on every way out, a failed supply check
  // too: the next operation ran at the verify's 3.3 V or 2.5 V.
  auto restore = [&] {
    if (profile_.verifyVoltage && vcc != normal) Ep3->SetVcc(normal);
  };
  if (profile_.verifyPowerCheck && !PowerOk()) {
    restore();
    return;
  }
  ErrorFlag = 0;
  const bool same = ProgramMatches(profile_.verifyError);
  PowerDown();
  restore();
  // The data EEPROM the data write put on the chip is compared too: the
  // program memory alone passed a chip whose data another write (or
  // another chip) holds.
  if (same && DataEepromAs(true, profile_.verifyError) && ConfigWordsHeld()) {
    SetMessage("OK");
    ShowRowProgress(Row().LastAddress);
  }
}

void PicForm::ReadToFileClick() {
  if (!Prologue("ReadToFile")) return;
  SetMessage(Text(profile_.reading));
  if (!PowerUp()) return;
  FlushCommands();
  const int last = Row().LastAddress;
  ScanProgram(last + 1, [&](int a, const uint8_t *reply) {
    // Only the program area is stored: a last short block ends at LastAddress.
    for (int k = 0; k < 2 * profile_.blockWords && a + k <= last; ++k) DataBuffer[a + k] = reply[k];
    NoteRead(uint32_t(std::min(a + 2 * profile_.blockWords - 1, last)));
    return true;
  });
  for (int i = 1; i <= last; i += 2) DataBuffer[i] &= 0x3F;
  ShowRowProgress(last);
  PowerDown();
  SetMessage("OK");
  if (profile_.readShowsStart && Shell().ViewStart() >= 0x4000) Shell().SetViewStart(0);
  Shell().UpdateView();
  BringToFront();
}

bool PicForm::EraseByMode(int item) {
  auto bulk = [this](int bulkCommand) {
    if (HasBulkCommands()) {
      SendIcspCommand(Code(bulkCommand));
      SendIcspCommand(Code(BeginEraseProgramming));
      PutCommand1(CmdWait10ms);
    } else {
      // The set-up sequence goes out plain, 0x08 too (the form's coding
      // sets bits 7-6 and 5-4, which the 6-bit command does not read).
      for (int c : {BulkEraseSetup1, BulkEraseSetup2, BeginEraseProgramming}) SendIcspCommand(c);
      PutCommand1(CmdWait10ms);
      for (int c : {BulkEraseSetup1, BulkEraseSetup2}) SendIcspCommand(c);
    }
    FlushCommands();
  };
  // Every erase checks the supply at the programming voltage before its
  // pulses (the program-memory erase too): an over-current ends the erase.
  auto program = [&] {
    if (!PowerUp()) return false;
    SendIcspLoadCommand(Code(LoadDataProgram), -1);
    bulk(BulkEraseProgram);
    PowerDown();
    return true;
  };
  auto data = [&] {
    if (!PowerUp()) return false;
    SendIcspLoadCommand(Code(LoadDataData), -1);
    bulk(BulkEraseData);
    // VCC goes off too: a form that releases no pin after the erase left
    // the chip powered once the handler had ended.
    PowerDown();
    return true;
  };
  auto fromConfig = [&] {
    if (!PowerUp()) return false;
    SendIcspLoadCommand(Code(LoadConfiguration), -1);
    // With the address in the configuration space the bulk commands take
    // the configuration word (and so the code protection) with the
    // program; the set-up sequence wants the address on the word itself.
    if (!HasBulkCommands())
      for (int i = 0; i < 7; ++i) SendIcspCommand(Code(IncrementAddress));
    bulk(BulkEraseProgram);
    PowerDown();
    return true;
  };
  switch (item) {
    case 0: return program();
    case 1: return data();
    case 2: return program() && data();
    case 3: return fromConfig() && data();
    default: return true;
  }
}

void PicForm::EraseClick() {
  if (!Prologue("Erase")) return;
  EraseChip();
  // The erase reads back what it cleared: it ended "OK" on a chip whose
  // cells did not erase (worn, or protected against the mode chosen).
  if (ErrorFlag == 0 && !PassFailed()) ErasedAreasBlank();
}

void PicForm::RdConfigClick() {
  if (!Prologue("RdConfig")) return;
  SetEnabled("RdConfig", false);
  uint16_t w[16];
  if (!ReadConfigSpace(w, true, profile_.configSpaceWords, profile_.configReadLoad)) {
    SetEnabled("RdConfig", true);
    return;
  }
  UserId = (w[0] & 0xF) << 12 | (w[1] & 0xF) << 8 | (w[2] & 0xF) << 4 | (w[3] & 0xF);
  ConfigWord = w[7] & profile_.configReadMask;
  ConfigRead(w);
  SetText("Edit2", Format("%04x", w[6] & profile_.idBoxMask));
  PowerDown();
  ShowConfig();
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetMessage(ConfigMessage());
  SetEnabled("RdConfig", true);
}

void PicForm::WriteConfigArea() {
  ProgramWord((UserId >> 12) & 0xFF);
  ProgramWord((UserId >> 8) & 0xFF);
  ProgramWord((UserId >> 4) & 0xFF);
  ProgramWord(UserId & 0xFF);
  for (int i = 0; i < 3; ++i) ProgramWord(0x3FFF);
  ProgramWord(ConfigWord);
}

void PicForm::WtConfigClick() {
  const std::string start = Text(profile_.configWriting);
  if (!profile_.configTextAfterPrologue && !start.empty()) SetMessage(start);
  if (!Prologue("WtConfig")) return;
  if (profile_.configTextAfterPrologue && !start.empty()) SetMessage(start);
  TakeConfig();
  if (!PowerUp()) return;
  SendIcspLoadCommand(Code(LoadConfiguration), 0x3FFF);
  WriteConfigArea();
  PowerDown();
  if (!ConfigWordsTaken()) return;
  if (!Text(profile_.configWriteEnd).empty()) SetMessage(Text(profile_.configWriteEnd));
}

bool PicForm::ConfigWordsTaken() {
  // The configuration space read back after the write: a bit the word wants
  // erased that reads programmed (a chip not erased first) fails the write,
  // which ended on the word's own text with the chip holding another.  The
  // bits compared are the ones a blank chip reads 1: the others read 0
  // whatever is written (unimplemented, calibration).  Every one of them,
  // those asked 0 too: a bit that did not take (code protection asked,
  // reading unprotected) passed when only the bits asked 1 were compared.
  // The four user-ID words as written, all 14 bits: they were never read
  // back, and an ID over another chip's ended in success.
  const int words = std::max(profile_.configSpaceWords, 8);
  const uint32_t extra = words > 8 ? ExtraConfigWord() : ~0u;
  // The second word's bits are those the form writes, asked 0 or 1: a bit
  // written 0 that read 1 passed the write and the verify when only the
  // bits asked 1 were compared.
  std::vector<WrittenWord> written = {
      {uint32_t(ConfigWord), 0, uint32_t(ConfigTakenMask())},
      {extra, 0, words > 8 && extra != ~0u ? uint32_t(ExtraConfigBlankMask()) & 0x3FFFu : 0u}};
  for (int k = 0; k < 4; ++k) written.push_back({IdWord(k), 0, 0x3FFFu});
  return WrittenWordsTaken(std::move(written), ConfigReadBack(true), Text(profile_.verifyError));
}

std::function<bool(std::vector<WrittenWord> &)> PicForm::ConfigReadBack(bool checkPower) {
  // The configuration word (2007h) and the second one (2008h) where the
  // part has it, read into the written words.
  return [this, checkPower](std::vector<WrittenWord> &written) {
    uint16_t w[16];
    const int words = std::max(profile_.configSpaceWords, 8);
    if (!ReadConfigSpace(w, checkPower, words, profile_.configReadLoad)) return false;
    PowerDown();
    written[0].read = w[7];
    written[1].read = words > 8 ? w[8] : 0u;
    for (size_t k = 2; k < written.size() && k < 6; ++k) written[k].read = w[k - 2];  // the user IDs
    return true;
  };
}

bool PicForm::ConfigWordsHeld() {
  // The words the configuration write put on this chip, read again at the
  // verify: the code alone passed a chip whose configuration another write
  // (or another chip) holds.
  return WrittenWordsHeld(ConfigReadBack(false), Text(profile_.verifyError));
}

void PicForm::ReadDataBytes(std::vector<uint8_t> &bytes) {
  bytes.clear();
  uint8_t reply[64];
  for (int n = 0; profile_.dataReadInclusive ? n <= 2 * Row().EepromLast : n < 2 * Row().EepromLast; n += 64) {
    for (int k = 0; k < 32; ++k) {
      SendIcspReadCommand(Code(ReadDataData));
      SendIcspCommand(Code(IncrementAddress));
    }
    ReadReply64(reply);
    for (int k = 0; k < 32; ++k) bytes.push_back(reply[2 * k]);
  }
  FlushCommands();
}

bool PicForm::DataEepromAs(bool verify, const PicText &failure) {
  const int eeLast = Row().EepromLast;
  if (eeLast <= 0 || !HasControl("RdData")) return true;
  if (!PowerUp()) return false;
  FlushCommands();
  std::vector<uint8_t> bytes;
  ReadDataBytes(bytes);
  PowerDown();
  for (int i = 0; i <= eeLast && i < static_cast<int>(bytes.size()); ++i)
    if (bytes[size_t(i)] != (verify ? DataBuffer[kPicEepromBase + i] : 0xFF)) {
      Fail(Text(failure));
      return false;
    }
  return true;
}

PicForm::ErasedAreaSet PicForm::ErasedAreas() const {
  if (!HasControl("RadioGroup2")) return {true, false, true, true};
  // The program erase takes the configuration word where the row's parts
  // clear it with the program memory (ProgramEraseTakesConfig): read back
  // as well, a word that did not erase fails the erase.  The erase from the
  // configuration word takes the user IDs too: they were never read back,
  // and an ID that did not erase passed as "OK".
  const bool config = Row().ProgramEraseTakesConfig;
  switch (ItemIndex("RadioGroup2")) {
    case 0: return {true, false, config};
    case 1: return {false, true, false};
    case 2: return {true, true, config};
    case 3: return {true, true, true, true};
    default: return {};
  }
}

bool PicForm::ErasedAreasBlank() {
  const ErasedAreaSet e = ErasedAreas();
  const std::string done = Message();
  if (e.config || e.ids) {
    // The second configuration word where the part has one: the erase
    // clears it with the first, and only the first was read back.
    uint16_t w[16];
    if (!ReadConfigSpace(w, true, ConfigWordsRead(), profile_.configReadLoad)) return false;
    PowerDown();
    bool blank = !e.config || ConfigWordsBlank(w);
    // The four user-ID words, all fourteen bits.
    for (int k = 0; e.ids && k < 4; ++k) blank = blank && (w[k] & 0x3FFF) == 0x3FFF;
    if (!blank) {
      Fail(Text(profile_.eraseFailed));
      return false;
    }
  }
  if (e.data && !DataEepromBlank(profile_.eraseFailed)) return false;
  if (e.program) {
    if (!PowerUp()) return false;
    FlushCommands();
    const int end = CheckedEnd();
    const bool blank = ScanProgram(end, [&](int a, const uint8_t *reply) {
      for (int k = 0; k < profile_.blockWords && a + 2 * k < end; ++k)
        if (reply[2 * k] != 0xFF || (reply[2 * k + 1] & 0x3F) != 0x3F) {
          Fail(Text(profile_.eraseFailed));
          ShowRowProgress(a + 2 * k);
          return false;
        }
      return true;
    });
    PowerDown();
    if (!blank) return false;
  }
  SetMessage(done);
  return true;
}

void PicForm::RdDataClick() {
  if (!Prologue("RdData")) return;
  SetMessage(Text(profile_.readingData));
  if (!PowerUp()) return;
  FlushCommands();
  std::vector<uint8_t> bytes;
  ReadDataBytes(bytes);
  std::copy(bytes.begin(), bytes.end(), DataBuffer + kPicEepromBase);
  if (!bytes.empty()) NoteRead(uint32_t(kPicEepromBase + bytes.size() - 1));
  PowerDown();
  SetMessage(Text(profile_.dataReadDone));
  Shell().SetViewStart(kPicEepromBase);
  Shell().UpdateView();
  BringToFront();
}

void PicForm::WrDataClick() {
  if (!Prologue("WrData")) return;
  if (!HexWindowThere()) return;
  SetMessage(Text(profile_.writingData));
  Ep3->SelectVppPin(0);
  if (!PowerUp()) return;
  ErrorFlag = 0;
  const int eeLast = Row().EepromLast;
  for (int i = 0; i <= eeLast; ++i) {
    SendIcspLoadCommand(Code(LoadDataData), DataBuffer[kPicEepromBase + i]);
    SendIcspCommand(Code(profile_.dataProgramCommand));
    PutCommand1(CmdWait10ms);
    SendIcspCommand(Code(IncrementAddress));
    if (profile_.dataWriteEnds) SendIcspCommand(EndProgramming);
  }
  FlushCommands();
  PowerDown();
  PowerUp(false, true);
  std::vector<uint8_t> back;
  uint8_t reply[64];
  while (static_cast<int>(back.size()) <= 2 * eeLast + 1) {
    for (int k = 0; k < 32; ++k) {
      SendIcspReadCommand(Code(ReadDataData));
      SendIcspCommand(Code(IncrementAddress));
    }
    ReadReply64(reply);
    back.insert(back.end(), reply, reply + 64);
  }
  FlushCommands();
  bool good = true;
  for (int i = 0; i <= eeLast; ++i) {
    if (back[2 * i] != DataBuffer[kPicEepromBase + i]) {
      Fail(Text(profile_.dataError));
      good = false;
      break;
    }
  }
  // The buffer addresses are hex: marked 'h' as the data read's text marks
  // its 4200h (bare, "4200~423f" read as decimal figures).
  if (good) {
    SetMessage(IsEnglish() ? std::string(profile_.dataWriteOk)
                           : Format("已经将文件缓冲区%xh~%xh写到器件，经校对正确。", kPicEepromBase,
                                    kPicEepromBase + eeLast));
  }
  PowerDown();
}

}  // namespace kiv
