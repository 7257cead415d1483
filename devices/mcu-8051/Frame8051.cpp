#include "devices/mcu-8051/Frame8051.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "link/ReleaseSocket.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceParams.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"

namespace kiv {

int SocketGndPin = 0;
int SocketVccPin = 0;
int SocketVppPin = 0;
uint32_t ContactMaskLow = 0;
uint32_t ContactMaskHigh = 0;

uint64_t SocketContactMask() { return ContactMask(ContactMaskLow, ContactMaskHigh); }

Package8051 PackageOfTitle(const std::string &title) {
  const bool plcc = title.find("*P44") != std::string::npos || title.find("*Q44") != std::string::npos;
  return plcc ? Package8051::Plcc44 : Package8051::Dip40;
}

void WriteSocketGlobals(Package8051 package) {
  if (package == Package8051::Plcc44) {
    // The 44-pin adapter: chip pin k on socket pin k - 2, so VCC (44) on 42,
    // EA/VPP (35) on 33, and the unconnected pins 12, 23 and 34 on 10, 21
    // and 32 are left out of the mask.
    SocketGndPin = 20;
    SocketVccPin = 42;
    SocketVppPin = 33;
    ContactMaskLow = 0x7FEFFDFF;
    // The adapter's leads past socket pin 40 are checked too: 43 (P0.0) and
    // 44 (VCC) on 41 and 42, 2 (P1.0) on 48 (lead 1, NC, on 47 is left
    // out).  With pins 33 to 40 alone a chip whose VCC lead had no contact
    // passed the check, and the write put 12 V on its EA/VPP unpowered.
    ContactMaskHigh = 0x83FF;
  } else {
    SocketGndPin = 20;
    SocketVccPin = 40;
    SocketVppPin = 31;
    ContactMaskLow = 0xFFFFFFFF;
    ContactMaskHigh = 0xFF;
  }
}

T51Row MakeRow(const char *label, int32_t lastAddress, bool otp) {
  T51Row r;
  r.Label = label;
  r.LastAddress = lastAddress;
  r.Otp = otp;
  return r;
}

std::string LineWindowsFault(const std::string &params, const std::vector<LineWindow> &windows) {
  for (const LineWindow &w : windows) {
    if (params.find(w.key) == std::string::npos) continue;
    const int v = GetParamIn(params, w.key);
    if (v >= w.min && v <= w.max) continue;
    if (std::string(w.key) == "vcc=")
      return Format(T("器件行的 vcc=%d 超出器件的编程电压 %d~%d mV!",
                      "The device line's vcc=%d is outside the part's %d to %d mV programming supply!"),
                    v, w.min, w.max);
    return Format(T("器件行的 %s%d 超出器件的 %d~%d%s!", "The device line's %s%d is outside the part's %d to %d%s!"), w.key,
                  v, w.min, w.max, w.unit);
  }
  return "";
}

std::string RowWithoutPartText(const std::string &label) {
  return Format(T("%s: 本窗口没有可编程此行的器件!", "%s: this form programs no part of this row!"), label.c_str());
}

std::string VccLineFault(const std::string &params, int minMv, int maxMv) {
  // A line without "vcc=" (0) takes the form's own 5 V.
  if (GetParamIn(params, "vcc=") <= 0) return "";
  return LineWindowsFault(params, {{"vcc=", minMv, maxMv, " mV"}});
}

std::optional<uint8_t> ParseHexByteText(const std::string &text) {
  const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) return std::nullopt;
  const std::string t = text.substr(b, e - b + 1);
  if (t.size() > 2) return std::nullopt;
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return uint8_t(std::stoul(t, nullptr, 16));
}

Mcu8051Form::Mcu8051Form(std::string formClass) : DeviceForm(std::move(formClass)) {
  SetAddressFormat("%04x");
  SetConnectionErrorText(Frame8051Texts::NotConnected());
}

bool Mcu8051Form::VariantValid() const {
  return DeviceVariant >= firstRow_ && DeviceVariant < int(Table().size());
}

std::string Mcu8051Form::LineRefusal() const {
  if (std::string fault = LineValueFault(); !fault.empty()) return fault;
  if (!VariantValid()) return NoSuchVariantText(DeviceVariant);
  // What the selection refuses of the line (a row no part programs, a key
  // outside its row's window), should the line come another way.
  if (std::string fault = CheckDeviceLine(DeviceParams); !fault.empty()) return fault;
  return setupRefusal_;
}

bool Mcu8051Form::LineRefused() {
  const std::string why = LineRefusal();
  if (why.empty()) return false;
  Fail(why);
  return true;
}

Control &Mcu8051Form::AddOperation(const std::string &button, const std::string &caption,
                                   std::function<void()> handler, const std::string &group) {
  handlers_[button] = handler;
  return DeviceForm::AddOperation(
      button, caption,
      [this, button, h = std::move(handler)] {
        if (LineRefused()) return;
        h();
        if (ErrorFlag != 0 || StepKindOf(button) != StepKind::Write) return;
        // What the write claims is read back over its whole span: a chip
        // locked against programming took nothing and the write said "OK".
        if (writeReadBack_) {
          WriteTaken(writeReadBack_);
          return;
        }
        for (const auto &[name, verify] : handlers_)
          if (StepKindOf(name) == StepKind::Verify) {
            WriteTaken(verify);
            return;
          }
      },
      group);
}

void Mcu8051Form::RunAutoSequence() {
  if (LineRefused()) return;
  DeviceForm::RunAutoSequence();
}

const T51Row &Mcu8051Form::Row() const {
  const auto &t = Table();
  return VariantValid() ? t[size_t(DeviceVariant)] : t.front();
}

void Mcu8051Form::SetAddress(uint32_t a) {
  lowAddress_ = uint8_t(a & 0xFF);
  Ep3->WritePort(0, lowAddress_);
  for (size_t k = 0; k < addressPins_.size(); ++k) {
    const bool high = (a >> (8 + k)) & 1;
    if (high)
      Ep3->PinHigh(addressPins_[k]);
    else
      Ep3->PinLow(addressPins_[k]);
  }
  for (uint8_t pin : heldHigh_) Ep3->PinHigh(pin);
}

void Mcu8051Form::NextAddress() {
  ++lowAddress_;
  Ep3->WritePort(0, lowAddress_);
}

void Mcu8051Form::ShowRowProgress(int value, int max) {
  const int top = max >= 0 ? max : std::max(Row().LastAddress, 0);
  SetProgressMax(top);
  ShowProgress(std::min(value, top));  // a blank check reads past a row that uses less of its part
}

void Mcu8051Form::Pins(std::initializer_list<std::pair<int, bool>> levels) {
  for (const auto &[pin, high] : levels) {
    if (high)
      Ep3->PinHigh(uint8_t(pin));
    else
      Ep3->PinLow(uint8_t(pin));
  }
}

void Mcu8051Form::SuppliesOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

std::optional<uint8_t> Mcu8051Form::HexBoxByte(const char *edit, const char *label) {
  const auto v = ParseHexByteText(Text(edit));
  if (!v) Fail(Format(T("%s 不是一个字节的十六进制数!", "%s is not a hexadecimal byte!"), label));
  return v;
}

int64_t Mcu8051Form::EndAddress() { return int64_t(Shell().EndAddress()); }

int64_t Mcu8051Form::CheckEnd(BlockCheck check) {
  return check == BlockCheck::Blank ? std::numeric_limits<int64_t>::max() : EndAddress();
}

void Mcu8051Form::ClockXtalByPins(int n) {
  for (int i = 0; i < n; ++i) {
    Ep3->PinHigh(19);
    Ep3->PinLow(19);
  }
}

void Mcu8051Form::FlashAddress(uint32_t a, uint8_t port0) {
  Ep3->WritePort(0, port0);
  for (int k = 0; k < 8; ++k) SetPinLevel((a >> (8 + k)) & 1, 21 + k);
  lowAddress_ = uint8_t(a & 0xFF);
  PutCommand2(CmdDataOut, lowAddress_);
}

void Mcu8051Form::FlashNext() {
  ++lowAddress_;
  PutCommand2(CmdDataOut, lowAddress_);
}

void Mcu8051Form::FlashCommand(uint8_t b, uint8_t strobe) {
  Ep3->WritePort(0, b);
  Pins({{30, false}, {strobe, false}, {strobe, true}, {30, true}});
}

void Mcu8051Form::FlashCycle(uint32_t a, uint8_t b, uint8_t strobe) {
  FlashAddress(a);
  FlashCommand(b, strobe);
}

bool Mcu8051Form::SetupFrame(const Bitstreams8051 &bits, bool plcc44Allowed, SocketGlobals globals) {
  // Every pin let go, its open-drain attribute off: the design stays loaded
  // from the last form on it, whose address and mode pins would otherwise
  // stay driven (a 40-pin form's P2 lines land on a 20-pin chip's P1 outputs)
  // and whose XTAL pins stay open drain.
  ReleaseSocket();
  setupRefusal_.clear();
  // A refused set-up is a refusal (box, message line, ErrorFlag 1), as the
  // operations it leaves refused are: on the message line alone the
  // selection of a line the form cannot serve went by without a word.
  if (!VariantValid()) {
    setupRefusal_ = NoSuchVariantText(DeviceVariant);
    Refuse(setupRefusal_);
    return false;
  }
  // A row no part programs on the form, a key outside its row's window:
  // nothing loaded or powered.
  if (std::string why = CheckDeviceLine(DeviceParams); !why.empty()) {
    setupRefusal_ = why;
    Refuse(setupRefusal_);
    return false;
  }
  package_ = PackageOfTitle(DeviceTitle);
  if (package_ == Package8051::Plcc44) {
    // The adapter's VCC lands on socket pin 42: only the 48-pin models have
    // it.  Elsewhere the line is refused: set up, it put VCC on a pin the
    // socket lacks and VPP on EA of a chip without supply.
    const bool socket48 = Ep3->Model == 4580 || Ep3->Model == 4590;
    if (!plcc44Allowed || !socket48) {
      setupRefusal_ = T("此编程器不支持PLCC44适配器!", "This programmer has no socket for the PLCC44 adapter!");
      Refuse(setupRefusal_);
      return false;
    }
  }
  LoadBitstream(package_ == Package8051::Plcc44 ? bits.plcc44 : bits.dip40);
  if (globals == SocketGlobals::Package)
    WriteSocketGlobals(package_);
  else if (globals == SocketGlobals::GndOnly)
    SocketGndPin = pins2051::kGnd;
  SetTypeText(DeviceTitle);
  ShowConnectionText();
  Shell().FileNew();
  BringToFront();
  Shell().SetEndAddress(uint32_t(Row().LastAddress));
  Shell().UpdateView();
  SetProgressMax(std::max(Row().LastAddress, 0));
  return true;
}

bool Mcu8051Form::ReadBlocks(BlockCheck check, const BlockRead &read, const BlockTexts8051 &texts) {
  const bool counter = read.step == BlockStep::Counter;
  // A blank check fetches every block up to the limit, past the end address.
  const int64_t end = check == BlockCheck::Blank ? CheckEnd(check) : read.end;
  const auto more = [&](int64_t a) { return counter ? a <= read.lastByte : a < read.limit && a <= end; };
  const int size = read.byte ? 64 : 256;
  const int64_t progressCap = progressMax_ >= 0 ? progressMax_ : std::max(Row().LastAddress, 0);
  for (int64_t first = read.from; more(first); first += int64_t(size) * read.perBatch) {
    int blocks = 0;
    for (int64_t a = first; more(a) && blocks < read.perBatch; a += size, ++blocks) {
      if (!counter) read.address(a);
      if (read.byte) {
        for (int i = 0; i < size; ++i) read.byte(a + i);
        if (read.close) read.close();
        QueueReply64();
      } else {
        QueueReply256();
      }
      if (read.perPiece > 0 && blocks % read.perPiece == read.perPiece - 1) FlushCommands();
    }
    ShowRowProgress(int(std::min(first, progressCap)), progressMax_);
    ReadReplies(ReplyBuffer);
    if (!CheckFetched(check, first, ReplyBuffer, int64_t(blocks) * size, read.lastByte, read.end, texts))
      return false;
  }
  return true;
}

bool Mcu8051Form::ScanBlocks(BlockCheck check, int64_t from, int64_t limit, int64_t lastByte, int64_t end,
                             const BlockTexts8051 &texts) {
  const BlockRead read{.from = from,
                       .limit = limit,
                       .lastByte = lastByte,
                       .end = end,
                       .perBatch = kBlocksPerBatch,
                       .address = [this](int64_t a) { SetAddress(uint32_t(a)); }};
  return ReadBlocks(check, read, texts);
}

Mcu8051Form::BlockRead Mcu8051Form::Port0Blocks64(int64_t from, int64_t limit, int64_t lastByte, int64_t end,
                                                  std::function<void()> sample) {
  return {.from = from,
          .limit = limit,
          .lastByte = lastByte,
          .end = end,
          .perBatch = kBlocks64PerBatch,
          .address = [this](int64_t a) { SetAddress(uint32_t(a)); },
          .byte = [this, sample = std::move(sample)](int64_t) {
            sample();
            NextAddress();
          }};
}

Mcu8051Form::BlockRead Mcu8051Form::CounterBlocks64(int64_t from, int64_t lastByte, std::function<void()> queueByte) {
  return {.from = from,
          .limit = lastByte + 1,
          .lastByte = lastByte,
          .end = EndAddress(),
          .step = BlockStep::Counter,
          .byte = [queueByte = std::move(queueByte)](int64_t) { queueByte(); }};
}

// A read stores, and a verify compares, nothing past EndAddress although
// the blocks are fetched whole: the whole last block overwrote the user's
// buffer bytes past the range, or failed the verify on them.
bool Mcu8051Form::CheckFetched(BlockCheck check, int64_t first, const uint8_t *bytes, int64_t count,
                               int64_t lastByte, int64_t end, const BlockTexts8051 &texts) {
  for (int64_t i = 0; i < count; ++i) {
    const int64_t at = first + i;
    const uint8_t chip = bytes[i];
    if (check == BlockCheck::Read) {
      if (at > end || at > lastByte) break;
      DataBuffer[at] = chip;
      NoteRead(uint32_t(at));
    } else if (check == BlockCheck::Blank) {
      if (at > lastByte) break;
      if (chip != 0xFF) {
        Fail(texts.notBlank);
        ShowRowProgress(int(at), progressMax_);
        SuppliesOff();
        return false;
      }
    } else {
      if (at > end || at > lastByte) break;
      if (DataBuffer[at] != chip) {
        SetMessage(Format(IsEnglish() ? texts.verifyEnglishFormat : texts.verifyChineseFormat, unsigned(at),
                          unsigned(DataBuffer[at]), unsigned(chip)));
        ErrorFlag = 1;
        ShowRowProgress(int(at), progressMax_);
        SuppliesOff();
        return false;
      }
    }
  }
  return true;
}

void Mcu8051Form::LatchCommand(uint8_t command) {
  Ep3->PinHigh(28);
  PutCommand2(CmdDataOut, command);
  Ep3->PinLow(27);
  Ep3->PinHigh(27);
}

void Mcu8051Form::LatchReadCommand(uint8_t command) {
  KeepTogether(16);
  LatchCommand(command);
  Ep3->PinLow(28);
  Ep3->SetIoMode(0x07);
}

void Mcu8051Form::LatchDataByte(uint8_t strobePin) {
  Ep3->PinLow(strobePin);
  PutCommand1(CmdDataIn);
  Ep3->PinHigh(strobePin);
}

void Mcu8051Form::LatchedAddress(uint32_t a, const std::vector<uint8_t> &highPins, uint8_t latchPin) {
  for (size_t k = 0; k < highPins.size(); ++k) SetPinLevel((a >> (8 + k)) & 1, highPins[k]);
  PutCommand2(CmdDataOut, uint8_t(a & 0xFF));
  Ep3->PinHigh(latchPin);
  Ep3->PinLow(latchPin);
}

void Mcu8051Form::LatchedReadByte(uint8_t low, uint8_t latchPin, uint8_t enablePin) {
  Ep3->SetIoMode(0x0F);
  PutCommand2(CmdDataOut, low);
  Ep3->PinHigh(latchPin);
  Ep3->PinLow(latchPin);
  Ep3->SetIoMode(7);
  Ep3->PinLow(enablePin);
  PutCommand1(CmdDataIn);
  Ep3->PinHigh(enablePin);
}

bool Mcu8051Form::ScanStrobed64(BlockCheck check, const BlockTexts8051 &texts, uint8_t strobePin) {
  const int64_t last = Row().LastAddress;
  BlockRead read = Port0Blocks64(0, last, last, EndAddress(), [strobePin] { LatchDataByte(strobePin); });
  read.perBatch = kReplies64PerBatch;
  read.perPiece = kBlocksPerPiece;
  if (!ReadBlocks(check, read, texts)) return false;
  EndBlocks(check, int(std::max<int64_t>(last, 0)), texts);
  return true;
}

bool EraseTaken(DeviceForm &form, const std::function<void()> &blank, const std::function<void()> &off) {
  blank();
  if (ErrorFlag == 0) return true;
  const std::string found = form.Message();
  off();
  FlushCommands();
  form.Fail(T("擦除失败! ", "Erase error! ") + found);
  return false;
}

bool Mcu8051Form::EraseTaken(const std::function<void()> &blank) {
  return kiv::EraseTaken(*this, blank, [] { SuppliesOff(); });
}

bool WriteTaken(DeviceForm &form, const std::function<void()> &verify, const std::function<void()> &off) {
  const std::string done = form.Message();
  verify();
  if (ErrorFlag == 0) {
    form.SetMessage(done);
    return true;
  }
  const std::string found = form.Message();
  off();
  FlushCommands();
  form.Fail(T("写入失败! ", "Write error! ") + found);
  return false;
}

bool Mcu8051Form::WriteTaken(const std::function<void()> &verify) {
  return kiv::WriteTaken(*this, verify, [] { SuppliesOff(); });
}

void Mcu8051Form::EndBlocks(BlockCheck check, int progressEnd, const BlockTexts8051 &texts) {
  ShowRowProgress(progressEnd, progressMax_);
  SuppliesOff();
  if (check == BlockCheck::Read) {
    SetMessage(texts.ok);
    Shell().UpdateView();
    BringToFront();
  } else {
    SetMessage(check == BlockCheck::Blank ? texts.blankOk : texts.ok);
    ErrorFlag = 0;
  }
}

bool Mcu8051Form::BlockLoop(BlockCheck check, const BlockTexts8051 &texts) {
  const int64_t last = check == BlockCheck::Blank ? BlankLast() : Row().LastAddress;
  if (!ScanBlocks(check, 0, last, last, EndAddress(), texts)) return false;
  EndBlocks(check, int(std::max<int64_t>(Row().LastAddress, 0)), texts);
  return true;
}

bool Mcu8051Form::WalkAreas(BlockCheck check, const std::vector<Area8051> &areas, int progressEnd,
                            const BlockTexts8051 &texts, const AreaScan &scan) {
  const int64_t end = CheckEnd(check);
  for (const Area8051 &area : areas) {
    if (area.from > end || area.from >= area.limit) continue;
    if (area.enter) area.enter();
    const bool ok = scan ? scan(check, area, end) : ScanBlocks(check, area.from, area.limit, area.lastByte, end, texts);
    if (!ok) return false;
  }
  EndBlocks(check, progressEnd, texts);
  return true;
}

void Mcu8051Form::WriteAreas(const std::vector<Area8051> &areas, const std::function<void(uint8_t)> &programByte,
                             int progressEnd, const std::string &okText) {
  const int64_t end = EndAddress();
  for (const Area8051 &area : areas) {
    if (area.from > end) break;
    if (area.enter) area.enter();
    for (int64_t i = area.from; i <= area.lastByte && i <= end; ++i) {
      if (i == area.from || (i & 0xFF) == 0) {
        FlushCommands();
        ShowRowProgress(int(i), progressMax_);
        SetAddress(uint32_t(i));
      }
      programByte(DataBuffer[i]);
      if ((i & 0xFF) != 0xFF) NextAddress();
    }
  }
  FlushCommands();
  ShowRowProgress(progressEnd, progressMax_);
  SuppliesOff();
  SetMessage(okText);
}

void Mcu8051Form::ByteLoop(const std::function<void(uint8_t)> &programByte, const std::string &okText,
                           const std::function<void()> &beforeOff) {
  const int64_t last = Row().LastAddress;
  const int64_t end = EndAddress();
  for (int64_t i = 0; i <= last; ++i) {
    if ((i & 0xFF) == 0) {
      FlushCommands();
      ShowRowProgress(int(i));
      SetAddress(uint32_t(i));
    }
    // The write stops after the byte at EndAddress, in every form: those
    // whose sequences wrote whole 256-byte blocks programmed up to 255 bytes
    // the user had left out of the range.
    if (i > end) break;
    programByte(DataBuffer[i]);
    // The step past a page's last byte would wrap the low byte to the start
    // of the page just written, whose programmed bytes the chip then drives
    // against the data port: the next page's SetAddress takes its place.
    if ((i & 0xFF) != 0xFF) NextAddress();
  }
  FlushCommands();
  ShowRowProgress(int(std::max<int64_t>(last, 0)));
  if (beforeOff) {
    beforeOff();
    FlushCommands();
  }
  SuppliesOff();
  SetMessage(okText);
}

bool Mcu8051Form::CheckSignature(const std::function<bool()> &probe, const SignaturePolicy &policy) {
  // A probe whose power-up failed read nothing: the bytes of an earlier
  // probe are not compared (the contact check has set ErrorFlag, which
  // stays set), and the write does not go on to a chip that failed it.
  if (!probe()) return false;
  ErrorFlag = 0;
  if (policy.bytes == 3) {
    SetMessage(Format("R=(%02x,%02x,%02x)  S=(%02x,%02x,%02x)", ReadId[0], ReadId[1], ReadId[2], ExpectedId[0],
                      ExpectedId[1], ExpectedId[2]));
  } else {
    SetMessage(Format("R=(%02x,%02x)  S=(%02x,%02x)", ReadId[0], ReadId[1], ExpectedId[0], ExpectedId[1]));
  }
  if (ExpectedId[0] == 0) return true;
  bool match = true;
  for (int k = 0; k < policy.bytes; ++k) match = match && ReadId[k] == ExpectedId[k];
  if (!match && policy.alsoMatches) match = policy.alsoMatches();
  const bool locked = ReadId[0] == 0xFF && (!policy.ffBothBytes || ReadId[1] == 0xFF);
  const auto ask = [](const std::string &question) {
    if (AskQuestion(question, Buttons::YesNo) == Answer::Yes) return true;
    ErrorFlag = 1;  // a refused chip stops the auto sequence
    return false;
  };
  if (policy.matchFirst && match) return true;
  if (locked) return ask(policy.lockedQuestion);
  if (match) return true;
  return ask(policy.typeQuestion);
}

void Mcu8051Form::AddFrameControls(const FrameHandlers &h) {
  AddOperation("ID", T("厂家代码", "MFG"), h.id);
  AddOperation("Read1", T("读器件", "Read"), h.read);
  AddOperation("Write", T("写器件", "Programe"), h.write);
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), h.blank);
  AddOperation("Erase", T("擦 除", "Erase"), h.erase);
  AddOperation("Verify", T("校对", "Verify"), h.verify);
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("Secrity", T("加 密", "Security"), h.secrity);
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", "地址");
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckBox1", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox3", T("写器件", "Programe"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckBox5", T("加密", "Security"), false, "GroupBox1");
}

std::vector<AutoSequence::Step> Mcu8051Form::FrameAutoSteps() {
  return {{"CheckBox1", "Erase"},
          {"CheckBox2", "Blank"},
          {"CheckBox3", "Write"},
          {"CheckBox4", "Verify"},
          {"CheckBox5", "Secrity"}};
}

void Mcu8051Form::SetFrameAuto(bool refuseWithoutHexWindow, const std::string &doneText) {
  AutoSequence a = MakeAuto8051(FrameAutoSteps(), refuseWithoutHexWindow);
  if (!doneText.empty()) a.doneText = doneText;
  SetAutoSequence(std::move(a), "GroupBox1");
}

void Mcu8051Form::ProbeSignature256Apart() {
  ReadReply256(ReplyBuffer);
  FlushCommands();
  for (int i = 0; i < 3; ++i) {
    SetAddress(uint32_t(i) * 256);
    ReadReply256(ReplyBuffer + i);
  }
  for (int i = 0; i < 3; ++i) ReadId[i] = ReplyBuffer[i];
}

void Mcu8051Form::ProgPulse(uint8_t waitOpcode) {
  KeepTogether(5);
  Ep3->PinLow(30);
  PutCommand1(waitOpcode);
  Ep3->PinHigh(30);
}

void Mcu8051Form::SetAuto8051(std::vector<AutoSequence::Step> steps, const std::string &group,
                              bool refuseWithoutHexWindow, const std::string &programCheckBox) {
  SetAutoSequence(MakeAuto8051(std::move(steps), refuseWithoutHexWindow, programCheckBox), group);
}

AutoSequence Mcu8051Form::MakeAuto8051(std::vector<AutoSequence::Step> steps, bool refuseWithoutHexWindow,
                                       const std::string &programCheckBox) {
  AutoSequence a;
  a.refuseWithoutHexWindow = refuseWithoutHexWindow;
  a.programCheckBox = programCheckBox;
  a.caption = T("自  动", "Run");
  a.steps = std::move(steps);
  a.refPin = [] { return SocketGndPin; };
  a.mask = [] { return SocketContactMask(); };
  a.doneText = Frame8051Texts::Done();
  return a;
}

}  // namespace kiv
