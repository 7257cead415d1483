#include "devices/mcu-avr/AvrSpiForm.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

AvrSpiForm::AvrSpiForm(const std::string &formClass, AvrSpiFormSpec spec)
    : DeviceForm(formClass), spec_(std::move(spec)) {
  SetAddressFormat("%04x");
}

std::string AvrSpiForm::Tx(const char *chinese, const char *english) const {
  if (!spec_.englishTexts) return chinese;
  for (const auto &[skeleton, own] : spec_.englishAs)
    if (skeleton == english) return T(chinese, own.c_str());
  return T(chinese, english);
}

void AvrSpiForm::AddChipOperation(const std::string &name, const std::string &caption,
                                  std::function<void()> handler) {
  AddOperation(name, caption, [this, handler = std::move(handler)] {
    handler();
    LetLinesGo();
  });
}

// As first written the steps switched the supplies off and left the lines
// as the session had them: the ATtiny26 designs' XTAL1 clock ran on from
// every operation and mass-production wait to the next, and an over-current
// in a high-voltage serial step left the entry's clock running on SCI (and
// SDI and SII driven) while the chip was changed.
void AvrSpiForm::LetLinesGo() {
  if (!linesTaken_) return;
  linesTaken_ = false;
  PinsOff();
  ReleaseLines();
  FlushCommands();
}

void AvrSpiForm::ReleaseLines() const { AvrSpi::LineHigh(kSpiLineSck); }

// The controls both forms have, in the order of the Chinese form.
void AvrSpiForm::AddCommonControls() {
  AddChipOperation("Read1", Tx("读程序", "Read"), [this] { ReadRom(); });
  AddChipOperation("Erase", Tx("擦 除", "Erase"), [this] { EraseClick(); });
  AddChipOperation("Blank", Tx("检查空片", "Blank"), [this] { BlankClick(); });
  AddChipOperation("Write", Tx("写程序", "Program"), [this] { WriteClick(); });
  AddChipOperation("Verify", Tx("校 对", "Verify"), [this] { VerifyClick(); });
  AddChipOperation("Secrity", Tx("加 密", "Security"), [this] { SecrityClick(); });
  AddChipOperation("RdData", Tx("读数据", "Read Data"), [this] { RdDataClick(); });
  AddChipOperation("WrData", Tx("写数据", "Write Data"), [this] { WrDataClick(); });
  AddChipOperation(spec_.idButton, Tx("读厂家ID", "ID"), [this] { Button2Click(); });
  // The writes and the verify work on the hex window's buffer: without the
  // window the frame refuses them before they run (the verify compared the
  // chip with a buffer no window showed and could say it was right).
  DeclareDataOperations({"Write", "Verify", "WrData"});
  AddReadOnlyEdit("Edit7", Tx("型号", "Model"), "");
  AddReadOnlyEdit("Edit6", Tx("地址", "Addr"), "");
  AddReadOnlyEdit("Msg", Tx("提示信息", "Info"), "");
  AddProgressBar("RdBar");
  const bool english = spec_.englishTexts && IsEnglish();
  if (english)
    AddComboBox("Speed", "", {"Quick", "Slow"}, "Quick");
  else
    AddComboBox("Speed", "", {"快速写", "慢速写", " "}, "快速写");
  if (english) spec_.slowItem = "Slow";
  AddGroupBox("GroupBox2", Tx("组合操作", "Run Item"));
  for (const auto &s : spec_.firstSteps) AddCheckBox(s.checkBox, s.caption, true, "GroupBox2");
  AddCheckBox("CheckBoxErase", Tx("擦除", "Erase"), true, "GroupBox2");
  AddCheckBox("CheckBoxBlank", Tx("检查空片", "Blank"), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", Tx("写程序", "Program"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", Tx("校对", "Verify "), true, "GroupBox2");
  AddCheckBox("CheckBoxrWrData", Tx("写数据", "Write Data"), true, "GroupBox2");
  AddCheckBox("CheckBoxFuse", Tx("写Fuse", "Write Fuse"), true, "GroupBox2");
  AddCheckBox("CheckBoxConfig", Tx("加密", "Security"), true, "GroupBox2");
  AutoSequence seq;
  seq.caption = Tx("自 动", "Run");
  for (const auto &s : spec_.firstSteps) {
    std::function<bool()> applies;
    if (s.applies) applies = [this, f = s.applies] { return f(row_); };
    seq.steps.push_back({s.checkBox, s.operation, true, applies});
  }
  // The erase is followed by no error test: the blank check after it
  // decides.  The calibration step's refusal ends the pass (the blank check
  // would clear it, and the chip be programmed without its calibration byte
  // and counted good).
  // The EEPROM step passes over a row without data EEPROM (the ATtiny11),
  // whose refusal would end every pass.
  // The verify compares the data EEPROM too: it runs after the EEPROM step
  // (before it, every chip with EEPROM data in the buffer would fail).
  // The erase reads back what it cleared: a failed erase ends the pass.
  seq.steps.insert(seq.steps.end(), {{"CheckBoxErase", "Erase", true},
                                     {"CheckBoxBlank", "Blank"},
                                     {"CheckBoxWrite", "Write"},
                                     {"CheckBoxrWrData", "WrData", true, [this] { return row_.EepromLast >= 0; }},
                                     {"CheckBoxVer", "Verify"},
                                     {"CheckBoxFuse", "WtFuse"},
                                     {"CheckBoxConfig", "Secrity"}});
  seq.repeatForMassProduction = spec_.massProduction;
  seq.doneText = Tx("正常结束", "Achieved!");
  seq.refPin = [this] { return row_.GndPin; };
  seq.mask = [this] { return row_.ContactMask; };
  SetAutoSequence(seq, "GroupBox2");
  AddGroupBox("GroupBox3", Tx(spec_.lockCaption.c_str(), spec_.lockCaptionEnglish.c_str()));
  AddCheckBox("Lb1", "LB1", true, "GroupBox3");
  AddCheckBox("Lb2", "LB2", true, "GroupBox3");
}

void AvrSpiForm::SetupDevice() {
  ready_ = false;
  const auto table = spec_.table();
  // Row 0 ("Exit", no chip, no page size) and variants past the table name
  // no chip: nothing is loaded or sent.
  if (DeviceVariant < 1 || DeviceVariant >= int(table.size())) {
    Fail(Format(Tx("型号错误: %d", "No such device: %d").c_str(), DeviceVariant));
    refusal_ = Message();
    return;
  }
  row_ = table[size_t(DeviceVariant)];
  if (!ApplyPackage()) {
    refusal_ = Message();
    return;
  }
  Shell().FileNew();
  eepromBase_ = row_.FlashLast + 1;
  // The buffer ends at the last EEPROM byte.
  Shell().SetEndAddress(uint32_t(eepromBase_ + std::max(row_.EepromLast, -1)));
  if (row_.EepromLast >= 0) {
    DeclareAreas({area::Code(0, uint32_t(eepromBase_)),
                  area::DataEeprom(uint32_t(eepromBase_), uint32_t(row_.EepromLast + 1))});
    DeclareEepromFile(AvrEepromFile(row_));
  } else {
    DeclareAreas({area::Code(0, uint32_t(eepromBase_))});
    DeclareEepromFile(AvrEepromFile(row_));
  }
  SetTypeText(SelectedDeviceName);
  AfterSetup();
  Shell().UpdateView();
  BringToFront();
  SetProgressMax(row_.FlashLast);
  Ep3->SelectGndPin(row_.GndPin);
  SetVcc(5000);
  SetVpp(spec_.vppMv);
  ready_ = true;
}

// Queued before the load, the engine's set-up would leave with the load's
// first system command for the design being replaced, which has no such
// command.
void AvrSpiForm::LoadSerialDesign(const char *file) {
  Ep3->ResetPins();
  LoadBitstream(file);
  PutCommand2(CmdSerialSetupA, 8);
  PutCommand2(CmdSerialSetupB, 8);
}

AvrSpi AvrSpiForm::Spi() const {
  AvrSpi spi(row_);
  spi.SetSlow(Text("Speed") == spec_.slowItem);
  return spi;
}

void AvrSpiForm::PinsOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

bool AvrSpiForm::PowerUp() {
  // A refused selection: every operation fails with the refusal's text (and
  // an auto run ends).
  if (!ready_) {
    Fail(refusal_);
    return false;
  }
  return Enter();
}

bool AvrSpiForm::Enter() {
  if (spec_.contactCheck && !ContactOk(row_.GndPin, row_.ContactMask)) return false;
  TakeLines();
  uint8_t echo = 0;
  if (!Spi().Handshake(spec_.handshake, &echo)) {
    // No echo: the supply goes off with the failure.
    Ep3->SelectVccPin(0);
    Refuse(Tx("没有器件或者是坏的器件!", "No device placed or bad device!"));
    return false;
  }
  SetMessage(Format("Reset OK of %d", echo));
  return true;
}

bool AvrSpiForm::PowerUpChecked() { return PowerUp() && PowerOk(); }

// As first written the test left ErrorFlag as it was on a refused
// selection and on a chip that gave no echo (an empty socket ended with
// ErrorFlag 0 and the message line of the step before): both are failures
// now, with their text on the message line, and the contact is checked
// first where the form checks it.
void AvrSpiForm::ResetTest(const std::function<void()> &afterVcc) {
  if (!ready_) {
    Fail(refusal_);
    return;
  }
  if (spec_.contactCheck && !ContactOk(row_.GndPin, row_.ContactMask)) return;
  TakeLines();
  uint8_t echo = 0;
  const int attempts = Spi().Handshake(AvrSpiHandshake::PulseOnce, &echo, afterVcc);
  // VCC off before the dialog: no supply on the chip while the user reads.
  Ep3->SelectVccPin(0);
  if (!attempts) {
    Refuse(Tx("没有器件或者是坏的器件!", "No device placed or bad device!"));
    return;
  }
  SetMessage(Format("Reset OK of %d", echo));
}

void AvrSpiForm::QueueChipErase() const {
  AvrSpi::ChipErase();
  PutCommand1(CmdWait100ms);
}

void AvrSpiForm::QueueLock(uint8_t lock) const {
  AvrSpi::WriteLock(lock, spec_.lockFrame);
  Spi().WaitWrite();
}

void AvrSpiForm::LockOff() const { Ep3->SelectVccPin(0); }

// The fuse and the lock write are kept side by side (AvrKeptWrites): as
// first written the lock write, the auto's last step, replaced the fuse
// bytes kept before it, and a verify after the auto passed a chip whose
// fuses differed from what the form had written.
bool AvrSpiForm::BytesReadBack(std::vector<WrittenByte> bytes, const std::function<void()> &off, bool lock) {
  for (const WrittenByte &b : bytes) b.read();
  off();
  std::vector<AvrFuseCheck> checks;
  for (size_t i = 0; i < bytes.size(); ++i) checks.push_back({int(i), bytes[i].written, bytes[i].used});
  const std::string failure = AvrFusesReadBack(checks);
  if (!failure.empty()) {
    Fail(failure);
    return false;
  }
  decltype(kept_)::Write w{lock, {}, {}};
  for (size_t i = 0; i < bytes.size(); ++i) {
    w.words.push_back({bytes[i].written, ReplyBuffer[i], bytes[i].used});
    w.read.push_back(std::move(bytes[i].read));
  }
  kept_.Keep(*this, std::move(w));
  return true;
}

// Every kept byte's read joins the reply, in the order the frame holds them.
bool AvrSpiForm::WrittenBytesHeld() {
  return WrittenWordsHeld(
      [this](std::vector<WrittenWord> &words) {
        size_t n = 0;
        for (const auto &w : kept_.Writes())
          for (const auto &read : w.read) {
            read();
            ++n;
          }
        ReadReply64(ReplyBuffer);
        for (size_t i = 0; i < words.size() && i < n; ++i) words[i].read = ReplyBuffer[i];
        return true;
      },
      Tx("校对出错！", "Error！"));
}

bool AvrSpiForm::HasEeprom() {
  if (row_.EepromLast >= 0) return true;
  Fail(Tx("该器件没有EEPROM!", "No EEPROM in this device!"));
  return false;
}

bool AvrSpiForm::HasCalibration() {
  if (row_.CalibrationBytes > 0) return true;
  Fail(Tx("该器件没有RC校准字节!", "No calibration byte in this device!"));
  return false;
}

// An address whose bytes run past the flash would put them over the data
// EEPROM's image (behind the flash) or where no write reaches.
void AvrSpiForm::StoreCalibration(int n) {
  const uint32_t address = CalibrationAddress();
  if (address == 0 || address + uint32_t(n - 1) > uint32_t(row_.FlashLast)) {
    Fail(Tx("校准地址不能等于0", "Error addr!"));
    return;
  }
  ErrorFlag = 0;
  std::memcpy(DataBuffer + address, ReplyBuffer, size_t(n));
  NoteRead(address + uint32_t(n - 1));
}

// Each pass of the auto puts its chip's calibration bytes over the buffer's
// at Edit1 before the write: a stamp there never reaches a chip.  (An
// address StoreCalibration refuses fails every pass at that step.)
std::vector<KeptBytes> AvrSpiForm::StampKeptBytes() const {
  const uint32_t address = CalibrationAddress(), n = uint32_t(std::max(row_.CalibrationBytes, 1));
  if (address == 0 || address + n - 1 > uint32_t(row_.FlashLast)) return {};
  for (const AvrAutoStep &s : spec_.firstSteps)
    if (s.operation == "RdCalibrate" && Checked(s.checkBox) && (!s.applies || s.applies(row_)))
      return {{address, address + n - 1, "RC校准字节", "the chip's RC calibration byte"}};
  return {};
}

uint32_t AvrSpiForm::CalibrationAddress() const {
  const std::string text = Text("Edit1");
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  uint32_t address = 0;
  for (int n = 0; n < 4 && i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++n, ++i)
    address = address * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(text[i]))
                                           ? text[i] - '0'
                                           : std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10);
  return address;
}

void AvrSpiForm::ShowRowProgress(int v) {
  SetProgressMax(row_.FlashLast);
  ShowAddress(v);
  ShowProgress(v);
}

uint8_t AvrSpiForm::LockByte() const {
  uint8_t v = 0xFF;
  if (Checked("Lb1")) v &= uint8_t(~0x02);
  if (Checked("Lb2")) v &= uint8_t(~0x04);
  return uint8_t(v | 0xF9);
}

bool AvrSpiForm::FlashBlocks(int block, const std::function<bool(int, const uint8_t *)> &each) {
  FlushCommands();
  for (int a = 0; a < row_.FlashLast;) {
    const int first = a;
    int n = 0;
    for (; a < row_.FlashLast && n < kBatchBlocks && CommandLength < kBatchQueue; a += block, ++n) {
      for (int w = a; w < a + block; w += 2) QueueFlashRead(w);
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int k = 0; k < n; ++k) {
      ShowRowProgress(first + k * block);
      if (!each(first + k * block, ReplyBuffer + 64 * k)) return false;
    }
  }
  return true;
}

bool AvrSpiForm::EepromBlocks(const std::function<bool(int, const uint8_t *, int)> &each) {
  FlushCommands();
  for (int a = 0; a <= row_.EepromLast; a += 64) {
    ShowRowProgress(a);
    const int n = std::min(64, row_.EepromLast + 1 - a);
    for (int i = a; i < a + n; ++i) QueueEepromRead(i);
    ReadReply64(ReplyBuffer);
    if (!each(a, ReplyBuffer, n)) return false;
  }
  return true;
}

bool AvrSpiForm::EepromMatches() {
  return EepromBlocks([this](int a, const uint8_t *r, int n) {
    if (std::equal(r, r + n, DataBuffer + eepromBase_ + a)) return true;
    SetMessage(Tx("校对出错！", "Error！"));
    ErrorFlag = 1;
    return false;
  });
}

// As first written the blank check read the flash alone: a chip with data
// in its EEPROM, or with a lock bit programmed, passed as blank, and the
// auto without the erase programmed it and counted it.
// A part with EESAVE (the ATtiny13, the ATtiny26) keeps its data EEPROM
// through the erase while the fuse is programmed: the fuse is read first and
// the EEPROM claimed blank only where the erase clears it (a chip whose
// EESAVE another write had programmed failed every blank check after its
// erase).
bool AvrSpiForm::RestBlank(const std::string &fail) {
  bool kept = false;
  if (EesaveMask() != 0) {
    QueueEesaveRead();
    ReadReply64(ReplyBuffer);
    kept = (ReplyBuffer[0] & EesaveMask()) == 0;
  }
  const bool eeprom = kept || EepromBlocks([](int, const uint8_t *r, int n) {
                        return std::all_of(r, r + n, [](uint8_t b) { return b == 0xFF; });
                      });
  bool unlocked = false;
  if (eeprom) {
    QueueLockRead();
    ReadReply64(ReplyBuffer);
    const uint8_t bits = uint8_t(1u << spec_.lockRead.lb1 | 1u << spec_.lockRead.lb2);
    unlocked = (ReplyBuffer[0] & bits) == bits;
  }
  if (eeprom && unlocked) return true;
  SetMessage(fail);
  ErrorFlag = 1;
  return false;
}

bool AvrSpiForm::ReadsErased(const std::string &fail) {
  return FlashBlocks(64, [this, &fail](int a, const uint8_t *r) {
    if (std::all_of(r, r + 64, [](uint8_t b) { return b == 0xFF; })) return true;
    SetMessage(fail);
    ErrorFlag = 1;
    ShowRowProgress(a);
    return false;
  }) && RestBlank(fail);
}

void AvrSpiForm::ReadRom() {
  SetMessage(Tx("读...", "Read..."));
  if (!PowerUpChecked()) return;
  FlashBlocks(64, [this](int a, const uint8_t *r) {
    std::memcpy(DataBuffer + a, r, 64);
    NoteRead(uint32_t(a + 63));
    return true;
  });
  ShowRowProgress(row_.FlashLast);
  PinsOff();
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

void AvrSpiForm::EraseClick() {
  // The high-voltage serial forms erase with 12 V on RESET: their erase
  // checks the supply as their writes do, and a fault stops it.
  const bool highVoltage = spec_.vppMv > 5500;
  if (!(highVoltage ? PowerUpChecked() : PowerUp())) return;
  SetMessage(Tx("擦除...", "Erase..."));
  QueueChipErase();
  PinsOff();
  LockBitsErased();  // the fuses stay
  // What the erase cleared is read back, in a session of its own (a serial
  // part leaves programming mode after its erase), as the blank check reads
  // it: as first written the erase said "OK" whatever the chip had taken.
  if (!PowerUpChecked()) return;
  const bool erased = ReadsErased(Tx("擦除失败!", "Erase error!"));
  PinsOff();
  if (!erased) return;
  SetMessage("OK");
}

void AvrSpiForm::BlankClick() {
  if (!PowerUpChecked()) return;
  SetMessage(Tx("检查...", "Blank..."));
  const bool blank = ReadsErased(Tx("器件不空!", "Blank error!"));
  PinsOff();
  if (!blank) return;
  ErrorFlag = 0;
  SetMessage("OK!");
  ShowRowProgress(row_.FlashLast);
}

void AvrSpiForm::VerifyClick() {
  SetMessage(Tx("校对...", "Verify..."));
  if (!PowerUpChecked()) return;
  const bool code = FlashMatches();
  // The fuse or lock bytes the form's last fuse or lock write put on this
  // chip, read again in the same session: the code alone passed a chip whose
  // fuses another write (or another chip) holds.
  const bool same = code && EepromMatches() && WrittenBytesHeld();
  PinsOff();
  if (!same) return;
  SetMessage(Tx("正确!", "OK!"));
  ErrorFlag = 0;
  ShowRowProgress(row_.FlashLast);
}

void AvrSpiForm::WriteClick() {
  // A refused write is a failure: an auto run ends here rather than verify
  // the buffer against a chip nothing was written to, and count it.
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(Tx("写...", "Programing..."));
  if (!PowerUpChecked()) return;
  const AvrSpi spi = Spi();
  if (spec_.flashWrite == AvrSpiFlashWrite::Pages) {
    const int page = row_.FlashPage;
    for (int p = 0; page > 0 && p <= row_.FlashLast; p += page) {
      for (int i = 0; i < page; i += 2) AvrSpi::LoadPageWord(i / 2, DataBuffer[p + i], DataBuffer[p + i + 1]);
      AvrSpi::WritePage(p / 2);
      spi.WaitWrite();
      ShowRowProgress(p);
      FlushCommands();
    }
  } else {
    for (int a = 0; a <= row_.FlashLast; a += 2) {
      QueueFlashWrite(a, DataBuffer[a] | DataBuffer[a + 1] << 8);
      if (a % 256 == 0) {
        ShowRowProgress(a);
        FlushCommands();
      }
    }
    FlushCommands();
  }
  ShowRowProgress(row_.FlashLast);
  // The flash read back in the same session: a chip whose lock bit 1 is
  // programmed takes no write, and the write ended "OK" and the write-only
  // auto counted it.
  const bool taken = FlashMatches();
  PinsOff();
  if (taken) SetMessage("OK");
}

bool AvrSpiForm::FlashMatches() {
  return FlashBlocks(32, [this](int a, const uint8_t *r) {
    if (std::equal(r, r + 32, DataBuffer + a)) return true;
    SetMessage(Tx("校对出错！", "Error！"));
    ErrorFlag = 1;
    ShowRowProgress(a);
    return false;
  });
}

void AvrSpiForm::RdDataClick() {
  if (!HasEeprom()) return;
  SetMessage(Tx("读EEPROM...", "Read EEPROM..."));
  if (!PowerUpChecked()) return;
  EepromBlocks([this](int a, const uint8_t *r, int n) {
    std::memcpy(DataBuffer + eepromBase_ + a, r, size_t(n));
    NoteRead(uint32_t(eepromBase_ + a + n - 1));
    return true;
  });
  ShowRowProgress(row_.EepromLast);
  ShowProgress(row_.FlashLast);
  PinsOff();
  SetMessage("OK");
  Shell().SetViewStart(uint32_t(eepromBase_));
  Shell().UpdateView();
  BringToFront();
}

void AvrSpiForm::WrDataClick() {
  if (!HasEeprom()) return;
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(Tx("写EEPROM...", "Write EEPROM..."));
  if (!PowerUpChecked()) return;
  for (int i = 0; i <= row_.EepromLast; ++i) {
    QueueEepromWrite(i, DataBuffer[eepromBase_ + i]);
    if (i % 16 == 0) {
      ShowRowProgress(i);
      FlushCommands();
    }
  }
  // The bytes read back in the write's session: as first written a byte the
  // part did not take ended "OK" and the auto counted the chip.
  if (!EepromMatches()) {
    PinsOff();
    return;
  }
  ShowRowProgress(row_.EepromLast);
  ShowProgress(row_.FlashLast);
  SetMessage("OK");
  PinsOff();
}

// The lock bits read back before the supply goes: as first written the
// write ended "OK" over a chip whose lock bit was already programmed (only
// an erase clears it) or that did not take the write, and the auto counted
// it.
void AvrSpiForm::SecrityClick() {
  if (!PowerUpChecked()) return;
  const uint8_t lock = LockByte();
  QueueLock(lock);
  const int lb1 = spec_.lockRead.lb1, lb2 = spec_.lockRead.lb2;
  const uint8_t written = uint8_t((lock & 0x02 ? 1u << lb1 : 0u) | (lock & 0x04 ? 1u << lb2 : 0u));
  if (!BytesReadBack({{written, uint8_t(1u << lb1 | 1u << lb2), [this] { QueueLockRead(); }}}, [this] { LockOff(); },
                     true))
    return;
  SetMessage("OK");
}

void AvrSpiForm::Button2Click() {
  if (!PowerUp()) return;
  for (int i = 0; i < 3; ++i) QueueSignatureRead(i);
  PinsOff();
  ReadReply64(ReplyBuffer);
  for (int i = 0; i < 3; ++i) ReadId[i] = ReplyBuffer[i];
  SetMessage(Format("ID: %02x,%02x,%02x", ReplyBuffer[0], ReplyBuffer[1], ReplyBuffer[2]));
}

}  // namespace kiv
