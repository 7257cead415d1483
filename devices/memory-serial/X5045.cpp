#include "devices/memory-serial/X5045.h"

#include <algorithm>

#include "devices/common/FormRegistration.h"
#include "devices/memory-serial/Spi25.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"

namespace kiv {

TX5045x *X5045x = nullptr;

// ---- Transport and frames ---------------------------------------------------

void LineWire::Set(int line, bool high) {
  if (high) ControlLineHigh(line);
  else ControlLineLow(line);
}

void LineWire::Sample() { PutCommand1(CmdReadPort1); }

void X5045Protocol::ShiftBits(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    LineWire::Set(kSi, (value >> i) & 1);
    LineWire::High(kSck);
    LineWire::Low(kSck);
  }
}

void X5045Protocol::ClockInByte() {
  for (int i = 0; i < 8; ++i) {
    LineWire::High(kSck);
    LineWire::Sample();
    LineWire::Low(kSck);
  }
}

uint8_t X5045Protocol::ByteOf(const uint8_t *samples) {
  uint8_t v = 0;
  for (int i = 0; i < 8; ++i) v = static_cast<uint8_t>((v << 1) | (samples[i] & 1));
  return v;
}

namespace {
// The 512-byte 25-series addressing: A8 in opcode bit 3, one address byte.
const Spi25Addressing kAddressing{512, false};

void SendFrameHead(uint8_t op, uint32_t address) {
  for (uint8_t b : kAddressing.Command(op, address)) X5045Protocol::ShiftBits(b, 8);
}
}  // namespace

void X5045Protocol::QueueRead(uint32_t address) {
  LineWire::Low(kCs);
  SendFrameHead(0x03, address);
  ClockInByte();
  LineWire::High(kCs);
}

void X5045Protocol::QueueWriteEnable() {
  LineWire::Low(kCs);
  SendOpcode(0x06);
  LineWire::High(kCs);
}

void X5045Protocol::QueueWrite(uint32_t address, uint8_t data) {
  QueueWriteEnable();
  LineWire::Low(kCs);
  SendFrameHead(0x02, address);
  ShiftBits(data, 8);
  LineWire::High(kCs);
  PutCommand1(CmdWait10ms);
}

uint8_t X5045Protocol::ReadStatus() {
  LineWire::Low(kCs);
  SendOpcode(0x05);
  ClockInByte();
  LineWire::High(kCs);
  ReadReply64(ReplyBuffer);
  return ByteOf(ReplyBuffer);
}

void X5045Protocol::WriteStatus(uint8_t status) {
  QueueWriteEnable();
  LineWire::Low(kCs);
  SendOpcode(0x01);
  ShiftBits(status, 8);
  LineWire::High(kCs);
  PutCommand1(CmdWait10ms);
  FlushCommands();
}

// ---- The form ---------------------------------------------------------------

// The masks sense every lead of the part: CS, SO, WP, VSS, SI, SCK, RESET
// and VCC.  They left out VSS and the RESET output (socket pins 20 and 23,
// 20 and 26 on the 14-pin position): a part with either out of contact
// passed the contact check.
const std::vector<TX5045Row> &TX5045x::Table() {
  static const std::vector<TX5045Row> t{
      {"Exit", "", 0, 0, 0, 0},
      {"1: X5045/43(8pin)", "x5045dip08.bit", 511, 24, 20, PinMaskOf({17, 18, 19, 20, 21, 22, 23, 24})},
      {"1: X5045/43(14pin)", "x5045dip14.bit", 511, 27, 20, PinMaskOf({14, 15, 19, 20, 21, 22, 26, 27})},
  };
  return t;
}

TX5045x::TX5045x() : SerialForm("TX5045x") {
  SetCaption("X5045");
  SetConnectionErrorText("连接错误!");
  AddOperation("Read1", "读数据", [this] { ReadRom(); });
  AddOperation("Write", "写数据", [this] { WriteClick(); });
  AddOperation("Verify", "校对", [this] { VerifyClick(); });
  AddOperation("Erase", "擦 除", [this] { EraseClick(); });
  AddOperation("Blank", "检查空", [this] { BlankClick(); });
  AddOperation("ReadStatus", "读Status", [this] { ReadStatusClick(); });
  AddOperation("WriteStatus", "写status", [this] { WriteStatusClick(); });
  AddGroupBox("GroupBox1", "组合操作");
  AddCheckBox("CheckBox3", "写数据(覆盖)", true, "GroupBox1");
  AddCheckBox("CheckBox1", "写status", true, "GroupBox1");
  AddCheckBox("CheckBox4", "校对", true, "GroupBox1");
  AutoSequence a;
  a.steps = {{"CheckBox3", "Write"}, {"CheckBox1", "WriteStatus"}, {"CheckBox4", "Verify"}};
  a.repeatForMassProduction = true;
  a.refPin = [] { return 20; };
  a.mask = [this] { return Row().contactMask; };
  a.doneText = T("正常结束", "Achieved");
  SetSerialAutoSequence(a, "GroupBox1", "CheckBox3");
  AddGroupBox("GroupBox2", "Status");
  AddRadioGroup("RadioGroup1", "保护", {"不保护", "180h-1ffh", "100h-1ffh", "000h-1fffh"}, 0, "GroupBox2");
  AddRadioGroup("RadioGroup2", "看门狗时间", {"1.4秒", "600ms", "200ms", "禁止"}, 3, "GroupBox2");
  AddDisplay();
}

void TX5045x::FillDeviceTable() {
  table_ = Table();
  row_ = DeviceVariant > 0 && DeviceVariant < static_cast<int>(table_.size()) ? DeviceVariant : 0;
  const std::string name = Row().name;
  SetTypeText(name.size() > 3 ? name.substr(3) : name);
}

void TX5045x::SetupDevice() {
  Ep3->ResetPins();
  FillDeviceTable();
  if (row_ != 0) LoadBitstream(Row().bitstream);
  if (!IsEnglish()) ShowConnectionText();
  SetProgressMax(Row().lastAddress);
  OpenBuffer(static_cast<uint32_t>(Row().lastAddress));
  BringToFront();
  SetTypeText(SelectedDeviceName);
  SetVcc(5000);
  SetVpp(0);
  Ep3->SelectVppPin(0);
}

void TX5045x::PowerOn() {
  LineWire::High(X5045Protocol::kCs);
  LineWire::Low(X5045Protocol::kSi);
  LineWire::Low(X5045Protocol::kSck);
  Ep3->SelectGndPin(Row().gndPin);
  Ep3->SelectVccPin(Row().vccPin);
  FlushCommands();
}

bool TX5045x::Start() {
  // A variant outside the table keeps the placeholder row: nothing may
  // reach a chip through it.
  if (!KnownRow(row_)) return false;
  if (!ContactOk(20, Row().contactMask)) return false;
  PowerOn();
  return PowerOk();
}

uint8_t TX5045x::StatusFromGroups() const {
  const int protection = std::clamp(ItemIndex("RadioGroup1"), 0, 3);
  const int watchdog = std::clamp(ItemIndex("RadioGroup2"), 0, 3);
  return static_cast<uint8_t>(protection * 4 + watchdog * 16);
}

int TX5045x::ReadThrough(const std::function<bool(int, uint8_t)> &each) {
  // Each byte is a frame of its own with eight samples: 32 bytes fill one
  // 256-byte reply, and a few replies travel in one transfer pair.
  constexpr int kBytesPerReply = 32;
  constexpr int kRepliesPerTransfer = 4;
  const int size = Size();
  for (int a = 0; a < size;) {
    ShowProgress(a);
    int n = 0;
    for (int r = 0; r < kRepliesPerTransfer && a + n < size; ++r) {
      for (int k = 0; k < kBytesPerReply && a + n < size; ++k, ++n)
        X5045Protocol::QueueRead(static_cast<uint32_t>(a + n));
      QueueReply256();
    }
    ReadReplies(ReplyBuffer);
    for (int i = 0; i < n; ++i) {
      const uint8_t *samples = ReplyBuffer + (i / kBytesPerReply) * 256 + (i % kBytesPerReply) * 8;
      if (!each(a + i, X5045Protocol::ByteOf(samples))) return a + i;
    }
    a += n;
  }
  return size;
}

void TX5045x::WriteAll(const std::function<uint8_t(int)> &data) {
  // Byte by byte, each with its write enable and 10 ms write time; many
  // bytes a transfer.
  constexpr int kBytesPerTransfer = 64;
  const int size = Size();
  for (int a = 0; a < size; ++a) {
    if (a % kBytesPerTransfer == 0) ShowProgress(a);
    X5045Protocol::QueueWrite(static_cast<uint32_t>(a), data(a));
    if ((a + 1) % kBytesPerTransfer == 0 || a + 1 == size) FlushCommands();
  }
  ShowProgress(Row().lastAddress);
}

void TX5045x::ReadRom() {
  if (!Start()) return;
  SetMessage(T("读数据...", "Reading..."));
  ReadThrough([this](int a, uint8_t b) {
    DataBuffer[a] = b;
    NoteRead(uint32_t(a));
    return true;
  });
  ShowProgress(Row().lastAddress);
  VccOff();
  SetMessage(T("已读进器件缓冲区", "OK"));
  Shell().UpdateView();
  BringToFront();
}

void TX5045x::VerifyClick() {
  if (!NeedBufferToVerify() || !Start()) return;
  SetMessage(T("校对...", "Verify..."));
  const int end = ReadThrough([](int a, uint8_t b) { return DataBuffer[a] == b; });
  if (end < Size()) {
    SetMessage(T("校对出错！", "Error!"));
    ShowProgress(end);
    ErrorFlag = 1;
    VccOff();
    return;
  }
  // The status as well where the auto writes it ("写status" ticked): the
  // run's verify compared the array only.
  if (Checked("CheckBox1") && !StatusHolds(T("Status校对出错! Status=%02x", "Status verify error! Status=%02x")))
    return;
  SetMessage(T("校对正确!", "OK!"));
  ErrorFlag = 0;
  VccOff();
}

void TX5045x::WriteClick() {
  if (!NeedBufferToWrite() || !Start()) return;
  SetMessage(T("写(覆盖)...", "Programming..."));
  WriteAll([](int a) { return DataBuffer[a]; });
  // Read back: bytes of a block that BP1, BP0 lock are refused without a
  // word, and the write ended "完成" with them as they were.
  const int end = ReadThrough([](int a, uint8_t b) { return DataBuffer[a] == b; });
  if (end < Size()) {
    const uint8_t status = X5045Protocol::ReadStatus();
    VccOff();
    WriteDiffers(end, BlockProtectReason(status, 0x0C));
    return;
  }
  SetMessage(T("完成", "OK"));
  VccOff();
}

void TX5045x::EraseClick() {
  if (!Start()) return;
  SetMessage(T("擦除...", "Erase..."));
  WriteAll([](int) { return uint8_t{0xFF}; });
  // Read back: the erase is FFh written byte by byte, which a block lock
  // (BP1, BP0) refuses without a word; it ended "完成" with the locked bytes
  // as they were.
  const int end = ReadThrough([](int, uint8_t b) { return b == 0xFF; });
  VccOff();
  if (end < Size()) {
    ShowProgress(end);
    Fail(Format(T("%04x:擦除失败!", "%04x: erase failed!"), unsigned(end)));
    return;
  }
  SetMessage(T("完成", "OK"));
}

void TX5045x::BlankClick() {
  if (!Start()) return;
  SetMessage(T("检查空...", "Blank..."));
  const int end = ReadThrough([](int, uint8_t b) { return b == 0xFF; });
  VccOff();
  if (end < Size()) {
    ShowProgress(end);
    NotBlank(T("器件不空!", "Not blank!"));
    return;
  }
  SetMessage(T("OK,空", "OK"));
}

void TX5045x::ReadStatusClick() {
  // The supply checked as every other operation does: after an over-current
  // the status shown would be no chip's.
  if (!Start()) return;
  const uint8_t s = X5045Protocol::ReadStatus();
  // The supply goes off after the status read too: no chip is left powered
  // for the user to pull.
  VccOff();
  SetMessage(Format("Status: %02x", s));
  SetItemIndex("RadioGroup1", (s >> 2) & 3);
  SetItemIndex("RadioGroup2", (s >> 4) & 3);
}

void TX5045x::WriteStatusClick() {
  if (!Start()) return;
  SetMessage(T("写Status...", "Programe Status..."));
  X5045Protocol::WriteStatus(StatusFromGroups());
  if (!StatusHolds(T("写Status失败! Status=%02x", "Status write failed! Status=%02x"))) return;
  SetMessage("OK");
  VccOff();
}

// The status read back whole (bits 2-7: the block lock, the watchdog and two
// bits that read 0; WIP and WEL aside) against the groups.  Added after the
// status write, which read nothing and ended "OK" (the auto counting the
// chip) when the status did not take (WP# low, a cell that does not take),
// and to the verify where the auto writes the status.  False with the
// failure shown and the supply off.
bool TX5045x::StatusHolds(const char *failFormat) {
  const uint8_t s = X5045Protocol::ReadStatus();
  if ((s & 0xFC) == StatusFromGroups()) return true;
  VccOff();
  Fail(Format(failFormat, s));
  return false;
}

namespace {
const bool kX5045Registered = [] {
  RegisterDeviceForm<TX5045x>("TX5045x", &X5045x);
  FormLineCheck c;
  c.rowCount = static_cast<int>(TX5045x::Table().size());
  c.validRow = [](int v) { return v >= 1 && v < static_cast<int>(TX5045x::Table().size()); };
  FormRegistry::Instance().RegisterLineCheck("TX5045x", std::move(c));
  return true;
}();
}  // namespace

}  // namespace kiv
