#include "devices/mcu-pic/PicForm.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

// ---- Side files ----------------------------------------------------------

std::string SideFileName(const std::string &extension) {
  std::string name = Shell().BufferFileName();
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  return name + extension;
}

std::optional<std::vector<uint8_t>> ReadSideFileBytes(const std::string &extension) {
  std::ifstream in(SideFileName(extension), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > 4096) bytes.resize(4096);  // a side file is a few bytes; nothing more is read
  return bytes;
}

bool WriteSideFileBytes(const std::string &extension, const std::vector<uint8_t> &bytes) {
  std::ofstream out(SideFileName(extension), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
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
  if (r.LastAddress >= static_cast<int>(kPicEepromBase))
    return T("程序区大小 (fla=) 超出范围", "Program size (fla=) out of range");
  if (r.EepromLast > 0x0FFF) return T("数据区大小 (ee=) 超出范围", "EEPROM size (ee=) out of range");
  return "";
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
  AddButton("CancelBtn", T("退 出", "Exit"), [this] { OnClose(); });
}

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
  a.steps = {{"CheckBoxErase", "Erase"}, {"CheckBoxBlank", "Blank"},     {"CheckBoxWrite", "Write"},
             {"CheckBoxVer", "Verify"},  {"CheckBoxrWrData", "WrData"}, {"CheckBoxConfig", "WtConfig"}};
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
}

void PicForm::OnClose() {
  DeviceForm::OnClose();
  WriteSideFile();
}

void PicForm::Refuse(const std::string &text) { Fail(text); }

bool PicForm::Slow() const { return ItemIndex("Speed") == 1; }

void PicForm::ParseUserId() {
  unsigned v = 0;
  if (std::sscanf(this->DeviceForm::Text("Edit1").c_str(), "%4x", &v) == 1) UserId = static_cast<int>(v);
}

void PicForm::ShowRowProgress(int a) {
  SetProgressMax(Row().LastAddress);
  ShowProgress(a);
}

void PicForm::EnterProgramMode() {
  ErrorFlag = 0;
  Ep3->SelectGndPin(Row().GndPin);
  Ep3->SelectVccPin(Row().VccPin);
  if (profile_.entry == PicProfile::Entry::GndVccWait) PutCommand1(CmdWait10ms);
  PutCommand1(CmdEngineStep);
  FlushCommands();
}

bool PicForm::PowerUp(bool checkPower) {
  EnterProgramMode();
  Ep3->SelectVppPin(Row().VppPin);
  SetPicSerialMode();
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
  PicProfile::Prologue p;
  for (const auto &[name, pro] : profile_.prologues)
    if (name == button) p = pro;
  if (p.contact && !Contact()) return false;
  if (p.signature && !CheckSignature()) return false;
  return true;
}

bool PicForm::ReadConfigSpace(uint16_t w[8], bool checkPower) {
  if (!PowerUp(checkPower)) return false;
  SendIcspLoadCommand(Code(LoadConfiguration), 0x00FF);
  for (int i = 0; i < 8; ++i) ReadNextWord(profile_.coding);
  uint8_t reply[64];
  ReadReply64(reply);
  for (int i = 0; i < 8; ++i) w[i] = static_cast<uint16_t>(reply[2 * i] | (reply[2 * i + 1] << 8));
  return true;
}

bool PicForm::CheckSignature() {
  if (!PowerUp()) return false;
  SendIcspLoadCommand(Code(LoadConfiguration), 0x00FF);
  for (int i = 0; i < 8; ++i) ReadNextWord(profile_.coding);
  PowerDown();
  uint8_t reply[64];
  ReadReply64(reply);
  ReadId[0] = reply[13] & 0x3F;
  ReadId[1] = reply[12] & 0xE0;
  if (ExpectedId[0] == 0 || ExpectedId[0] == 1) return true;
  if (ReadId[0] == ExpectedId[0] && ReadId[1] == ExpectedId[1]) return true;
  if (AskQuestion(Text(profile_.typeError), Buttons::YesNo) == Answer::Yes) return true;
  ErrorFlag = 1;
  return false;
}

void PicForm::BlankClick() {
  if (!Prologue("Blank")) return;
  SetMessage(Text(profile_.blanking));
  uint16_t w[8];
  if (!ReadConfigSpace(w)) return;
  PowerDown();
  if ((w[7] & 0x3FFF) != 0x3FFF) {
    Fail(Text(profile_.configNotBlank));
    return;
  }
  if (!PowerUp()) return;
  ErrorFlag = 0;
  FlushCommands();
  const int last = Row().LastAddress;
  uint8_t reply[64];
  for (int a = 0; a < last; a += 64) {
    ShowRowProgress(a);
    for (int k = 0; k < 32; ++k) ReadNextWord(profile_.coding);
    ReadReply64(reply);
    for (int k = 0; k < 32; ++k) {
      if (reply[2 * k] != 0xFF || (reply[2 * k + 1] & 0x3F) != 0x3F) {
        Fail(Text(profile_.codeNotBlank));
        ShowRowProgress(a);
        PowerDown();
        return;
      }
    }
  }
  SetMessage(Text(profile_.blankOk));
  PowerDown();
}

void PicForm::WriteClick() {
  if (!Prologue("Write")) return;
  if (!HexWindowExists()) {
    ShowMessageBox(kNeedFileText);
    return;
  }
  const int last = Row().LastAddress;
  for (int i = 1; i <= last; i += 2) DataBuffer[i] &= 0x3F;
  Shell().UpdateView();
  SetMessage(Text(profile_.writing));
  Ep3->SelectVppPin(0);
  if (!PowerUp()) return;
  for (int i = 0; i <= last; i += 2) {
    ProgramWord(DataBuffer[i + 1] << 8 | DataBuffer[i]);
    if ((i & 0x0F) == 0) {
      ShowRowProgress(i);
      FlushCommands();
    }
  }
  ShowRowProgress(last);
  PowerDown(profile_.writeReleasesVcc);
  SetMessage(Text(profile_.writeEnd));
}

void PicForm::VerifyClick() {
  if (!Prologue("Verify")) return;
  SetMessage(Text(profile_.verifying));
  EnterProgramMode();
  int vcc = NormalVccMv();
  if (profile_.verifyVoltage) {
    if (ItemIndex("VeriyVolt") == 1) vcc = 3300;
    if (ItemIndex("VeriyVolt") == 2) vcc = 2500;
    Ep3->SetVcc(vcc);
  }
  Ep3->SelectVppPin(Row().VppPin);
  SetPicSerialMode();
  auto restore = [&] {
    if (profile_.verifyVoltage && vcc != NormalVccMv()) Ep3->SetVcc(NormalVccMv());
  };
  if (profile_.verifyPowerCheck && !PowerOk()) {
    restore();
    return;
  }
  ErrorFlag = 0;
  FlushCommands();
  const int last = Row().LastAddress;
  uint8_t reply[64];
  for (int a = 0; a < last; a += 64) {
    ShowRowProgress(a);
    for (int k = 0; k < 32; ++k) ReadNextWord(profile_.coding);
    ReadReply64(reply);
    for (int k = 0; k < 32 && a + 2 * k < last; ++k) {
      if (reply[2 * k] != DataBuffer[a + 2 * k] ||
          (reply[2 * k + 1] & 0x3F) != (DataBuffer[a + 2 * k + 1] & 0x3F)) {
        Fail(Text(profile_.verifyError));
        ShowRowProgress(a + 2 * k);
        PowerDown();
        restore();
        return;
      }
    }
  }
  SetMessage("OK");
  ShowRowProgress(last);
  PowerDown();
  restore();
}

void PicForm::ReadToFileClick() {
  if (!Prologue("ReadToFile")) return;
  SetMessage(Text(profile_.reading));
  if (!PowerUp()) return;
  FlushCommands();
  const int last = Row().LastAddress;
  uint8_t reply[64];
  for (int a = 0; a <= last; a += 64) {
    ShowRowProgress(a);
    for (int k = 0; k < 32; ++k) ReadNextWord(profile_.coding);
    ReadReply64(reply);
    // Only the program area is stored: a last short block ends at LastAddress.
    for (int k = 0; k < 64 && a + k <= last; ++k) DataBuffer[a + k] = reply[k];
  }
  for (int i = 1; i <= last; i += 2) DataBuffer[i] &= 0x3F;
  ShowRowProgress(last);
  PowerDown();
  SetMessage("OK");
  Shell().SetViewStart(0);
  Shell().UpdateView();
  BringToFront();
}

void PicForm::EraseClick() {
  if (!Prologue("Erase")) return;
  EraseChip();
}

void PicForm::RdConfigClick() {
  if (!Prologue("RdConfig")) return;
  SetEnabled("RdConfig", false);
  uint16_t w[8];
  if (!ReadConfigSpace(w)) {
    SetEnabled("RdConfig", true);
    return;
  }
  UserId = (w[0] & 0xF) << 12 | (w[1] & 0xF) << 8 | (w[2] & 0xF) << 4 | (w[3] & 0xF);
  ConfigWord = w[7];
  SetText("Edit2", Format("%04x", w[6] & profile_.idBoxMask));
  PowerDown();
  ShowConfig();
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetMessage(Format("Config = %04x", ConfigWord & 0xFFFF));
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
  SetMessage(Text(profile_.configWriting));
  if (!Prologue("WtConfig")) return;
  TakeConfig();
  if (!PowerUp()) return;
  SendIcspLoadCommand(Code(LoadConfiguration), 0x3FFF);
  WriteConfigArea();
  PowerDown();
  if (*profile_.configWriteEnd.first) SetMessage(Text(profile_.configWriteEnd));
}

void PicForm::RdDataClick() {
  if (!Prologue("RdData")) return;
  SetMessage(Text(profile_.readingData));
  if (!PowerUp()) return;
  FlushCommands();
  const int eeLast = Row().EepromLast;
  uint32_t dest = kPicEepromBase;
  uint8_t reply[64];
  for (int n = 0; profile_.dataReadInclusive ? n <= 2 * eeLast : n < 2 * eeLast; n += 64) {
    for (int k = 0; k < 32; ++k) {
      SendIcspReadCommand(Code(ReadDataData));
      SendIcspCommand(Code(IncrementAddress));
    }
    ReadReply64(reply);
    for (int k = 0; k < 32; ++k) DataBuffer[dest++] = reply[2 * k];
  }
  FlushCommands();
  PowerDown();
  SetMessage(T("OK,Data 存放在文件缓冲区4200h开始", "OK,Data buffer at 4200h"));
  Shell().SetViewStart(kPicEepromBase);
  Shell().UpdateView();
  BringToFront();
}

void PicForm::WrDataClick() {
  if (!Prologue("WrData")) return;
  if (!HexWindowExists()) {
    ShowMessageBox(kNeedFileText);
    return;
  }
  SetMessage(Text(profile_.writingData));
  Ep3->SelectVppPin(0);
  if (!PowerUp()) return;
  ErrorFlag = 0;
  const int eeLast = Row().EepromLast;
  for (int i = 0; i <= eeLast; ++i) {
    SendIcspLoadCommand(Code(LoadDataData), DataBuffer[kPicEepromBase + i]);
    SendIcspCommand(BeginProgrammingOnly);
    PutCommand1(CmdWait10ms);
    SendIcspCommand(Code(IncrementAddress));
    if (profile_.dataWriteEnds) SendIcspCommand(EndProgramming);
  }
  FlushCommands();
  PowerDown();
  PowerUp(false);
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
  if (good) {
    SetMessage(IsEnglish() ? std::string("OK")
                           : Format("已经将文件缓冲区%x~%x写到器件，经校对正确。", kPicEepromBase,
                                    kPicEepromBase + eeLast));
  }
  PowerDown();
}

}  // namespace kiv
