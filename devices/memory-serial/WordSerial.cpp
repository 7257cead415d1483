#include "devices/memory-serial/WordSerial.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "devices/common/FormRegistration.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"

namespace kiv {

TAk6420x *Ak6420x = nullptr;
TBr9016x *Br9016x = nullptr;

// ---- Frames -----------------------------------------------------------------

uint8_t WordSerialFrames::ReverseBits(uint8_t b) {
  // A table of its own: the link's BitReverse is filled only by
  // TEp3::ResetSocket, which these forms never call.
  static const auto kTable = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint8_t r = 0;
      for (int k = 0; k < 8; ++k)
        if (i & (1 << k)) r |= static_cast<uint8_t>(0x80 >> k);
      t[static_cast<size_t>(i)] = r;
    }
    return t;
  }();
  return kTable[b];
}

bool WordSerialFrames::SizeOk(WordFrame f, int size) {
  if (size <= 0) return false;
  // AK: the byte offset's bits 8 and 9 ride in the op-code; above 1 KB they
  // would change the instruction.  A size of 255 is the AK part whose
  // address counts in half bytes (Head doubles it).  The forms write whole
  // words: an odd size would send a byte from beyond the device as the last
  // word's upper half, where no verify looks.
  if (f == WordFrame::Ak) return size <= 1024 && (size % 2 == 0 || size == 255);
  // BR90: 256 words have an address of 8 bits, 512 and 1,024 words one or
  // two bits more in the op-code.  A frame for the word past them (a size of
  // 513, 1,025 or 2,049 bytes) would wrap onto word 0.
  return size % 2 == 0 && (size <= 512 || size == 1024 || size == 2048);
}

std::vector<uint8_t> WordSerialFrames::Head(WordFrame f, uint8_t op, int b, int size) {
  if (f == WordFrame::Ak) {
    const int a = size == 255 ? b * 2 : b;
    return {static_cast<uint8_t>(op | (a >> 8)), static_cast<uint8_t>(a)};
  }
  if (!SizeOk(f, size)) return {};
  if (size <= 512) return {op, ReverseBits(static_cast<uint8_t>(b / 2))};
  if (size == 1024)
    return {static_cast<uint8_t>(op | ((b >> 1) & 1)), ReverseBits(static_cast<uint8_t>(b / 4))};
  if (size == 2048)
    return {static_cast<uint8_t>(op | ((b & 2) ? 2 : 0) | ((b >> 2) & 1)), ReverseBits(static_cast<uint8_t>(b / 8))};
  return {};
}

std::vector<uint8_t> WordSerialFrames::Data(WordFrame f, const uint8_t *buffer, int b) {
  if (f == WordFrame::Ak) return {buffer[b + 1], buffer[b]};
  return {ReverseBits(buffer[b]), ReverseBits(buffer[b + 1])};
}

void WordSerialFrames::FromChip(WordFrame f, uint8_t *bytes, int n) {
  if (f == WordFrame::Ak) {
    for (int i = 0; i + 1 < n; i += 2) std::swap(bytes[i], bytes[i + 1]);
  } else {
    for (int i = 0; i < n; ++i) bytes[i] = ReverseBits(bytes[i]);
  }
}

// ---- The form ---------------------------------------------------------------

// The parts' sizes: AKM AK6420A/6440A/6480A (and their AF versions) 256,
// 512 and 1,024 bytes, and 255 for the part whose address counts in half
// bytes; ROHM BR9010/9020/9040/9080/9016 128 to 2,048 bytes.
// Each word is written blind, "dly=" + 1 ms apart.  No public text gives
// either family's write time (the models take 10 ms): the shipped lines'
// dly= 10 is the longest a line may give, a longer wait refused rather
// than slept through on every word.  No document gives the
// lead numbers of a BR90 part in the AF row's placement (the AKM AF parts'):
// that row names no BR90 part, and a BR90 line selecting it is refused.
const std::vector<LineBound> kWordWrite{{"dly=", 0, 10}};
const RowLineWindows kAkParts{{{255}, {256}, {512}, {1024}}, kWordWrite};
const RowLineWindows kBr90Parts{{{128}, {256}, {512}, {1024}, {2048}}, kWordWrite};

const std::vector<TWordSerialRow> &WordSerialForm::Table() {
  static const std::vector<TWordSerialRow> t{
      {"Exit", 0, 0, 0, 0, "", 0},
      {"1: DIP8 STD", 24, 21, 0, PinMaskOf({17, 18, 19, 20, 21, 22, 23, 24}), "ak6420std.bit", 0,
       {kAkParts, kBr90Parts}},
      {"2: DIP8 AF", 27, 14, 0, PinMaskOf({12, 13, 14, 15, 26, 27, 28, 29}), "ak6420af.bit", 12,
       {kAkParts, {}}},
  };
  return t;
}

WordSerialForm::WordSerialForm(const WordSerialSpec &spec) : SerialForm(spec.formClass), spec_(spec) {
  SetCaption(spec.caption);
  SetConnectionErrorText("通讯失败!");
  AddOperation("Read1", "读", [this] { ReadRom(); });
  AddOperation("Write", "写", [this] { WriteClick(); });
  AddOperation("Verify", "校 对", [this] { VerifyClick(); });
  AddGroupBox("GroupBox1", "组合操作");
  AddCheckBox("CheckBoxWrite", "写", true, "GroupBox1");
  AddCheckBox("CheckBoxVer", "校对", true, "GroupBox1");
  AutoSequence a;
  a.steps = {{"CheckBoxWrite", "Write"}, {"CheckBoxVer", "Verify"}};
  a.repeatForMassProduction = false;  // one pass
  a.doneText = T("正常结束", "OK");
  SetSerialAutoSequence(a, "GroupBox1", "CheckBoxWrite");
  AddDisplay();
}

void WordSerialForm::FillDeviceTable() {
  table_ = Table();
  row_ = DeviceVariant > 0 && DeviceVariant < static_cast<int>(table_.size()) ? DeviceVariant : 0;
}

// A line without "vcc=" would run the chip at 0 V, one without a usable
// "len=" would do nothing and end "OK" (or run past the buffer): refused.
std::string WordSerialForm::LineProblem(WordFrame f, int len, int dly, int vcc) {
  if (vcc <= 0) return T("器件参数缺少 vcc=, 不能操作!", "The device line gives no vcc=: refused!");
  if (len <= 0) return T("器件参数缺少 len=, 不能操作!", "The device line gives no len=: refused!");
  if (!WordSerialFrames::SizeOk(f, len) || static_cast<uint32_t>(len) > DataBufferSize())
    return T("器件参数 len= 错误, 不能操作!", "The device line's len= is no device size: refused!");
  return LineValueProblem("dly=", dly, kMaxLineWriteMs);
}

void WordSerialForm::SetupDevice() {
  Ep3->ResetPins();
  FillDeviceTable();
  // The engine's set-up after the load, so that it reaches the new design;
  // without a row there is no design of this form to set up.
  if (row_ != 0) {
    LoadBitstream(Row().bitstream);
    I2cEngine::Setup();
  }
  if (Row().placementRow) ShowSocketPlacement(Row().placementRow, 8, 0, 1);
  if (!IsEnglish()) ShowConnectionText();
  else if (spec_.englishShowsOk) SetMessage("OK ");
  Shell().FileNew();
  table_[row_].size = GetParam("len=");
  dly_ = GetParam("dly=");
  vcc_ = GetParam("vcc=");
  const int size = Row().size;
  SetProgressMax(std::max(size, 0));
  Shell().SetEndAddress(static_cast<uint32_t>(std::max(size - 1, 0)));
  SetTypeText(SelectedDeviceName);
  Shell().UpdateView();
  BringToFront();
  Ep3->SelectGndPin(Row().gndPin);
  SetVcc(vcc_);
  SetVpp(0);
  const std::string problem = LineProblem(spec_.frame, size, dly_, vcc_);
  if (Ep3->Connected && row_ != 0 && !problem.empty()) SetMessage(problem);
}

bool WordSerialForm::Usable() {
  if (!KnownRow(row_)) return false;
  const std::string problem = LineProblem(spec_.frame, Row().size, dly_, vcc_);
  return problem.empty() || Refuse(problem);
}

bool WordSerialForm::PowerOn() {
  // The socket's contact first, with the row's mask, as the other serial
  // forms check theirs: without it an empty socket was written "OK" and
  // read back as data.
  if (!ContactOk(Row().gndPin, Row().contactMask)) return false;
  SpiEngine::LineLow(2);
  SpiEngine::Deselect();
  SpiEngine::LineLow(3);
  Ep3->SelectVccPin(0);
  PutCommand1(CmdWait10ms);
  Ep3->SelectVccPin(Row().vccPin);
  return true;
}

bool WordSerialForm::ReadThrough(const std::function<bool(int, const uint8_t *)> &each) {
  // One READ runs through the chip; 256 samples a reply, several replies a
  // transfer pair.
  constexpr int kRepliesPerTransfer = 8;
  const int size = Row().size;
  FlushCommands();
  SpiEngine::Select();
  for (uint8_t b : WordSerialFrames::Head(spec_.frame, 0xA8, 0, size)) SpiEngine::Send(b);
  for (int b = 0; b < size;) {
    ShowProgress(b);
    int n = 0;
    for (; n < kRepliesPerTransfer && b + n * 256 < size; ++n) {
      const int count = std::min(256, (size - (b + n * 256) + 1) & ~1);
      for (int i = 0; i < count; ++i) SpiEngine::Receive();
      QueueReply256();
    }
    ReadReplies(ReplyBuffer);
    for (int k = 0; k < n; ++k) {
      uint8_t *reply = ReplyBuffer + k * 256;
      WordSerialFrames::FromChip(spec_.frame, reply, 256);
      for (int i = 0; i < 256 && b + k * 256 + i < size; i += 64)
        if (!each(b + k * 256 + i, reply + i)) return false;
    }
    b += n * 256;
  }
  SpiEngine::Deselect();
  return true;
}

void WordSerialForm::ReadRom() {
  if (!Usable()) return;
  SetMessage(T("读...", "读..."));
  if (!PowerOn()) return;
  if (!PowerOk()) return;
  const int size = Row().size;
  ReadThrough([this, size](int b, const uint8_t *block) {
    std::memcpy(DataBuffer + b, block, static_cast<size_t>(std::min(64, size - b)));
    NoteRead(uint32_t(std::min(b + 63, size - 1)));
    return true;
  });
  ShowProgress(size);
  VccOff();
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

void WordSerialForm::VerifyClick() {
  if (!NeedBufferToVerify() || !Usable()) return;
  SetMessage(T("校对...", "Verify..."));
  if (!PowerOn()) return;
  if (!PowerOk()) return;
  const int size = Row().size;
  const bool same = ReadThrough([this, size](int b, const uint8_t *block) {
    for (int i = 0; i < 64 && b + i < size; ++i) {
      if (block[i] != DataBuffer[b + i]) {
        SetMessage(spec_.verifyError.Get());
        ErrorFlag = 1;
        ShowProgress(b);  // the start of the failing block
        return false;
      }
    }
    return true;
  });
  if (!same) {
    VccOff();
    return;
  }
  SetMessage(T("正确!", "OK!"));
  ErrorFlag = 0;
  ShowProgress(size);
  VccOff();
}

void WordSerialForm::WriteClick() {
  if (!NeedBufferToWrite() || !Usable()) return;
  SetMessage(T("写...", spec_.writeTextEn));
  if (!PowerOn()) return;
  if (!PowerOk()) return;
  SpiEngine::Frame({0xA3, 0x00});  // write enable
  const int size = Row().size;
  // Each word waits "dly=" + 1 ms on the programmer; as many words go in one
  // transfer as keep it well inside the link's 5 s time-out.
  const int wordsPerTransfer = std::clamp(2000 / (dly_ + 1), 1, 64);
  int queued = 0;
  for (int b = 0; b < size; b += 2) {
    if (queued == 0) ShowProgress(b);
    SpiEngine::Select();
    for (uint8_t x : WordSerialFrames::Head(spec_.frame, 0xA4, b, size)) SpiEngine::Send(x);
    for (uint8_t x : WordSerialFrames::Data(spec_.frame, DataBuffer, b)) SpiEngine::Send(x);
    for (int n = 0; n < dly_ + 1; ++n) PutCommand1(CmdWait1ms);
    SpiEngine::Deselect();
    if (++queued == wordsPerTransfer) {
      FlushCommands();
      queued = 0;
    }
  }
  FlushCommands();
  ShowProgress(size);
  SetMessage("OK");
  VccOff();
}

TAk6420x::TAk6420x()
    : WordSerialForm({"TAk6420x", "Ak6420x", WordFrame::Ak, {"校对出错！", "Verify Error!"}, "Programming...", false}) {}

TBr9016x::TBr9016x()
    : WordSerialForm({"TBr9016x", "Br9016x", WordFrame::Br90, {"校对出错！", "Error！"}, "Programe...", true}) {}

namespace {

FormLineCheck WordLineCheck(WordFrame f) {
  FormLineCheck c;
  c.rowCount = static_cast<int>(WordSerialForm::Table().size());
  c.validRow = [f](int v) {
    return v >= 1 && v < static_cast<int>(WordSerialForm::Table().size()) &&
           RowNamesParts(WordSerialForm::Table()[size_t(v)].lines[f == WordFrame::Ak ? 0 : 1]);
  };
  c.requiredParams = {"len=", "vcc="};
  // The supply the parts program at: AK6420A 1.8-5.5 V, BR9016 2.7-5.5 V.
  c.bounds = {{"vcc=", f == WordFrame::Ak ? 1800 : 2700, 5500}, {"dly=", 0, kMaxLineWriteMs}};
  c.check = [f](int variant, const std::string &params) {
    const std::string problem =
        RowLineProblem(WordSerialForm::Table()[size_t(variant)].lines[f == WordFrame::Ak ? 0 : 1], params);
    if (!problem.empty()) return problem;
    return WordSerialForm::LineProblem(f, GetParamIn(params, "len="), GetParamIn(params, "dly="),
                                       GetParamIn(params, "vcc="));
  };
  return c;
}

const bool kWordSerialRegistered = [] {
  RegisterDeviceForm<TAk6420x>("TAk6420x", &Ak6420x);
  RegisterDeviceForm<TBr9016x>("TBr9016x", &Br9016x);
  FormRegistry::Instance().RegisterLineCheck("TAk6420x", WordLineCheck(WordFrame::Ak));
  FormRegistry::Instance().RegisterLineCheck("TBr9016x", WordLineCheck(WordFrame::Br90));
  return true;
}();

}  // namespace
}  // namespace kiv
