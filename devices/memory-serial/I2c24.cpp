#include "devices/memory-serial/I2c24.h"

#include <algorithm>
#include <cstring>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"

namespace kiv {

// ---- Table and address phase ----------------------------------------------------

std::vector<TI2cRow> I2cTable(bool model310) {
  auto r = [](const char *name, int bits, int last, int page) {
    return TI2cRow{name, bits, 8, last, 21, 22, 24, 20, 23, 17, 18, 19, page};
  };
  std::vector<TI2cRow> t = {
      {"Exit", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"1: 24c01A  128x8", 7, 8, 127, 21, 22, 24, 20, 23, 0, 0, 0, 4},
      r("2: 24c02   256x8", 8, 255, 8),
      r("3: 24c04   512x8", 9, 511, 16),
      r("4: 24c08   1024x8", 9, 1023, 16),
      r("5: 24c16   2048x8", 9, 2047, 16),
      r("6: 24c32   4kx8", 9, 4095, 32),
      r("7: 24c64   8kx8", 9, 8191, 32),
      r("8: 24c128   16kx8", 9, 16383, 64),
      r("9: 24c256   32kx8", 9, 32767, 64),
      r("10: 24c512   64kx8", 9, 65535, 128),
      // The whole 128 KB: address bit 16 travels in device-address bit 1
      // (the 24C1024's P0); a 64 KB row read, wrote and verified half the
      // chip and reported it done.
      r("11: 24c1024 128kx8", 9, 131071, 256),
      {"12: X24c01  128x8", 7, 8, 127, 21, 22, 24, 20, 0, 0, 0, 0, 0},
  };
  // Atmel AT24C04: A0 NC; AT24C08: A0, A1 NC; AT24C16: all three NC;
  // AT24C128/256 (0670) and AT24C512 (1116): pin 3 NC, A0 and A1 only;
  // AT24C1024: pin 1 NC; the X24C01 has no device address pins.
  t[3].wiredAddressLeads = 0x06;
  t[4].wiredAddressLeads = 0x04;
  t[5].wiredAddressLeads = 0;
  for (int row : {8, 9, 10}) t[static_cast<size_t>(row)].wiredAddressLeads = 0x03;
  t[11].wiredAddressLeads = 0x06;
  t[12].wiredAddressLeads = 0;
  if (model310) {
    t[1].a0Pin = 17;
    t[1].a1Pin = 18;
    t[1].a2Pin = 19;
  }
  return t;
}

std::vector<uint8_t> I2c24Addressing::WritePhase(uint32_t a) const {
  if (legacy) return {static_cast<uint8_t>((a & 0x7F) * 2)};
  if (lastAddress <= 0x7FF) return {static_cast<uint8_t>(0xA0 + ((a >> 7) & 0x0E)), static_cast<uint8_t>(a)};
  return {static_cast<uint8_t>(0xA0 | ((a >> 15) & 0x02)), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
}

uint8_t I2c24Addressing::ReadAddress(uint32_t a) const {
  if (legacy) return static_cast<uint8_t>((a & 0x7F) * 2 + 1);
  if (lastAddress <= 0x7FF) return static_cast<uint8_t>(0xA1 + ((a >> 7) & 0x0E));
  return static_cast<uint8_t>(0xA1 | ((a >> 15) & 0x02));
}

// ---- I2c24Form: what both forms share ------------------------------------------

I2c24Form::I2c24Form(const char *className, bool model310)
    : SerialForm(className), table_(I2cTable(model310)) {
  if (model310) FormRegistry::Instance().RegisterFixedPortForm(FormClass());
}

void I2c24Form::BeginSetup() {
  Ep3->ResetPins();
  ShowConnectionText();
  Shell().FileNew();
  BringToFront();
  row_ = DeviceVariant > 0 && DeviceVariant < static_cast<int>(table_.size()) ? DeviceVariant : 0;
  SetTypeText(Row().name);
  SetProgressMax(Row().lastAddress);
}

void I2c24Form::OpenRowBuffer() {
  OpenBuffer(static_cast<uint32_t>(Row().lastAddress));
  BringToFront();
  SetTypeText(SelectedDeviceName);
}

// A variant outside the table keeps row 0, which names no pins: every
// operation fails before anything is sent.
bool I2c24Form::Usable() { return KnownRow(row_); }

void I2c24Form::AddRunMode() {
  AddGroupBox("GroupBox1", T("组合操作", "Run mode"));
  AddCheckBox("CheckBox3", T("写", "Write"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AutoSequence a;
  a.repeatForMassProduction = false;
  a.steps = {{"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
  a.doneText = T("正常结束", "OK!");
  SetSerialAutoSequence(a, "GroupBox1", "CheckBox3");
}

// ---- TP24c0x: the serial engine -------------------------------------------------

TP24c0x::TP24c0x() : I2c24Form("TP24c0x", false) {
  SetCaption("24c01-24c512");
  SetConnectionErrorText("连接出错!");
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写器件", "Write"), [this] { WriteClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddExitButton(T("退 出", "Exit"));
  AddRadioGroup("Speed", T("页延迟", "Delay"), {"10 ms", "20 ms"}, 0);
  AddRadioGroup("RadioGroup1", T("写方式", "Write mode"),
                {T("快速", "Quick"), T("中速", "Normal"), T("慢速", "Slow")}, 1);
  AddRadioGroup("RadioGroup2", T("读方式", "Read mode"), {T("单字节", "Slow"), T("连续(快)", "Quick")}, 0);
  AddVoltageGroup("RadioGroup3", T("电压", "Voltage"));
  AddRunMode();
  AddDisplay();
}

void TP24c0x::SetupDevice() {
  BeginSetup();
  LoadBitstream("i2c24c.bit");
  I2cEngine::Setup();  // queued after the bitstream
  OpenRowBuffer();
  SetVcc(VoltageMv("RadioGroup3"));
  SetItemIndex("RadioGroup2", GetParam("pic=") == 1 ? 0 : 1);
}

// The 24C01A (row 1, no address pins in this table) has the device address
// of every 24C part and is addressed like them; the X24C01 (row 12: no WP, no
// address pins, no page size) has none: its first byte is the word address
// and R/W, and a further 0xA0 phase would be taken as data, so it gets the
// one byte alone.
I2c24Addressing TP24c0x::Addressing() const {
  return {Row().lastAddress, Row().wpPin == 0 && Row().a0Pin == 0 && Row().pageSize == 0};
}

// The leads of the 8-pin part (socket pins 17-24): GND, SDA, SCL and VCC,
// and the address inputs and WP the row's parts connect.  The checks sensed
// only the first four: a part with A0-A2 or WP out of contact passed.
uint64_t TP24c0x::ContactPins() const {
  const TI2cRow &r = Row();
  uint64_t m = PinMaskOf({20, 21, 22, 24});
  if (r.wpPin) m |= PinMaskOf({23});
  for (int i = 0; i < 3; ++i)
    if (r.wiredAddressLeads & (1u << i)) m |= uint64_t{1} << (16 + i);
  return m;
}

bool TP24c0x::PowerOn() {
  const TI2cRow &r = Row();
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Ep3->SelectGndPin(r.gndPin);
  Ep3->SelectVccPin(r.vccPin);
  Ep3->PinHigh(r.vccPin);
  return PowerOk();
}

void TP24c0x::SendAddress(uint32_t a, bool read) {
  // SendReadAddress / SendWriteAddress: start, then the address phase with an
  // acknowledge clock after each byte; no stop.
  I2cEngine::Start();
  for (uint8_t b : Addressing().WritePhase(a)) {
    I2cEngine::Send(read && Addressing().legacy ? static_cast<uint8_t>(b + 1) : b);
    I2cEngine::Ack();
  }
}

void TP24c0x::ReadBlockCommands(uint32_t b, bool single) {
  const I2c24Addressing ad = Addressing();
  for (uint32_t i = 0; i < 64; ++i) {
    if (ad.legacy) {
      // X24C01: every byte is one random read: start, address x 2 + 1.
      I2cEngine::Start();
      I2cEngine::Send(ad.ReadAddress(b + i));
      I2cEngine::Ack();
      I2cEngine::Receive();
      I2cEngine::Ack();
      continue;
    }
    if (single) SendAddress(b + i, true);
    I2cEngine::Start();
    I2cEngine::Send(ad.ReadAddress(b));
    I2cEngine::Ack();
    I2cEngine::Receive();
    if (!single) I2cEngine::Ack();
  }
}

bool TP24c0x::ReadBlocks(bool addressAlways, const std::function<bool(uint32_t, const uint8_t *)> &each) {
  const bool single = ItemIndex("RadioGroup2") == 0;
  if ((addressAlways || !single) && !Addressing().legacy) SendAddress(0, false);
  FlushCommands();
  const uint32_t last = static_cast<uint32_t>(Row().lastAddress);
  // Several blocks per transfer pair: each block's commands and its reply
  // request, as long as the queue holds a whole further block; one IN
  // transfer takes the replies.
  for (uint32_t b = 0; b < last;) {
    ShowProgress(static_cast<int>(b));
    uint32_t n = 0;
    while (n < kBlocksPerTransfer && b + n * 64 < last && CommandLength < kCommandBufferSize / 2) {
      ReadBlockCommands(b + n * 64, single);
      QueueReply64();
      ++n;
    }
    ReadReplies(ReplyBuffer);
    for (uint32_t k = 0; k < n; ++k)
      if (!each(b + k * 64, ReplyBuffer + k * 64)) return false;
    b += n * 64;
  }
  I2cEngine::Stop();
  return true;
}

void TP24c0x::ReadRom() {
  if (!Usable()) return;
  const TI2cRow &r = Row();
  if (!ContactOk(r.gndPin, ContactPins())) return;
  if (!PowerOn()) return;
  SetMessage(T("读...", "Reading..."));
  ReadBlocks(false, [this](uint32_t b, const uint8_t *block) {
    std::memcpy(DataBuffer + b, block, 64);
    NoteRead(b + 63);
    return true;
  });
  ShowProgress(r.lastAddress);
  VccOff();
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

void TP24c0x::VerifyClick() {
  if (!NeedBufferToVerify() || !Usable()) return;
  const TI2cRow &r = Row();
  if (!ContactOk(r.gndPin, ContactPins())) return;
  SetMessage(T("校对...", "Verify..."));
  if (!PowerOn()) return;
  const uint32_t last = static_cast<uint32_t>(r.lastAddress);
  const bool same = ReadBlocks(true, [&](uint32_t b, const uint8_t *block) {
    for (uint32_t i = 0; i < 64 && b + i <= last; ++i) {
      if (block[i] != DataBuffer[b + i]) {
        I2cEngine::Stop();
        SetMessage(T("校对错误！", "Verify error!"));
        ErrorFlag = 1;
        ShowProgress(static_cast<int>(b + i));
        VccOff();
        return false;
      }
    }
    return true;
  });
  if (!same) return;
  SetMessage(T("校对正确!", "OK!"));
  ErrorFlag = 0;
  ShowProgress(r.lastAddress);
  VccOff();
}

void TP24c0x::WriteClick() {
  if (!NeedBufferToWrite() || !Usable()) return;
  const TI2cRow &r = Row();
  if (!ContactOk(r.gndPin, ContactPins())) return;
  SetMessage(T("写...", "Writing..."));
  if (!PowerOn()) return;
  int n = r.pageSize;
  if (ItemIndex("RadioGroup1") == 1) n /= 2;
  if (ItemIndex("RadioGroup1") == 2) n /= 4;
  if (n < 2) n = 2;
  const int waits = (ItemIndex("Speed") == 0 ? 1 : 2) + 1;
  const uint32_t last = static_cast<uint32_t>(r.lastAddress);
  // Pages go out together until the next one would not fit the queue or
  // would take the transfer past kTransferBatchNs of programmer time (its
  // write-cycle waits and about 20 us of clocks a byte).
  const uint64_t pageNs = uint64_t(waits) * 10'000'000 + uint64_t(n + 4) * 20'000;
  uint64_t transferNs = 0;
  uint32_t pageBytes = 0;
  uint32_t a = 0;
  for (; a < last; a += static_cast<uint32_t>(n)) {
    if (transferNs > 0 && (transferNs + pageNs > kTransferBatchNs ||
                           CommandLength + pageBytes + 64 > static_cast<uint32_t>(kCommandBufferSize))) {
      FlushCommands();
      transferNs = 0;
    }
    const uint32_t before = CommandLength;
    ShowProgress(static_cast<int>(a));
    SendAddress(a, false);
    for (int k = 0; k < n; ++k) {
      I2cEngine::Send(DataBuffer[a + k]);
      I2cEngine::Ack();
    }
    I2cEngine::Stop();
    for (int w = 0; w < waits; ++w) PutCommand1(CmdWait10ms);
    pageBytes = std::max(pageBytes, CommandLength - before);
    transferNs += pageNs;
  }
  FlushCommands();
  VccOff();
  ErrorFlag = 0;
  ShowProgress(static_cast<int>(a) - 1);
  SetMessage("OK");
}

// ---- TP24c0x310: pin by pin -------------------------------------------------------

TP24c0x310::TP24c0x310() : I2c24Form("TP24c0x310", true) {
  SetCaption("24c01-24c512");
  SetConnectionErrorText(T("连接出错!", "Error!!!"));
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写器件", "Write"), [this] { WriteClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddSpeedGroup(T("选择写速度", "Speed"), 3);
  AddRunMode();
  AddDisplay();
}

void TP24c0x310::SetupDevice() {
  BeginSetup();
  LoadBitstream("kiv4130.bit");  // model 310 loads nothing
  OpenRowBuffer();
  SetVcc(5000);
}

I2c24Addressing TP24c0x310::Addressing() const {
  return {Row().lastAddress, Row().a0Pin == 0};
}

void TP24c0x310::PowerOn() {
  const TI2cRow &r = Row();
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Ep3->SetAllPins(false);
  Ep3->SetAllPins(true);
  Ep3->SelectGndPin(r.gndPin);
  Ep3->SelectVccPin(r.vccPin);
  Ep3->PinHigh(r.vccPin);
  Ep3->PinLow(r.a0Pin);
  Ep3->PinLow(r.a1Pin);
  Ep3->PinLow(r.a2Pin);
  Ep3->PinLow(r.wpPin);
  FlushCommands();
}

void TP24c0x310::I2cStart() {
  PinWire::Low(21);
  PinWire::High(21);
  PinWire::High(22);
  PinWire::Low(21);
  PinWire::Low(22);
}

void TP24c0x310::I2cStop() {
  PinWire::Low(21);
  PinWire::High(22);
  PinWire::High(21);
}

void TP24c0x310::I2cAck() {
  PinWire::High(21);
  PinWire::High(22);
  PinWire::Low(22);
}

void TP24c0x310::ShiftBits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    PinWire::Set(21, (value >> i) & 1);
    PinWire::High(22);
    PinWire::Low(22);
  }
}

void TP24c0x310::SendByteAck(uint8_t b) {
  ShiftBits(b, 8);
  I2cAck();
}

void TP24c0x310::ReadByte(uint32_t a) {
  const I2c24Addressing ad = Addressing();
  FlushCommands();
  if (!ad.legacy) {
    I2cStart();
    for (uint8_t b : ad.WritePhase(a)) SendByteAck(b);
  }
  I2cStart();
  SendByteAck(ad.ReadAddress(a));
  Ep3->SetPinAttr(21, true);
  for (int k = 0; k < 8; ++k) {
    PinWire::High(22);
    PinWire::Sample(CmdReadPort3);
    PinWire::Low(22);
  }
  I2cStop();
  Ep3->SetPinAttr(21, false);
}

void TP24c0x310::SendByteSampled(uint8_t b) {
  ShiftBits(b, 8);
  PinWire::High(21);  // let go (the 310's drivers pull high through a resistor)
  PinWire::High(22);
  PinWire::Sample(CmdReadPort3);
  PinWire::Low(22);
}

// One byte write, then the chip's acknowledge polled until its write cycle
// is over.  The Speed's wait alone could be shorter than the cycle (1 and
// 2 ms/byte against tWR 5 ms), and the chip acknowledges nothing while it
// writes: every byte sent then was lost, the write still ending "写结束".
// The acknowledges of the write's own bytes are read as well: a byte the
// chip did not acknowledge (no chip, WP high) was not taken.  After the
// Speed's wait a start and the write's device address (the X24C01: its word
// address byte) ask the chip, 1 ms apart, until it acknowledges or the
// longest write cycle of the sheets has passed.
std::string TP24c0x310::WriteByte(uint32_t a, uint8_t d) {
  const std::vector<uint8_t> phase = Addressing().WritePhase(a);
  I2cStart();
  for (uint8_t b : phase) SendByteSampled(b);
  SendByteSampled(d);
  I2cStop();
  for (int n = 0; n < SpeedMs(); ++n) PutCommand1(CmdWait1ms);
  auto acked = [](uint8_t sample) { return (sample & 0x08) == 0; };
  size_t sent = phase.size() + 1;  // the write's samples, ahead of the first poll's
  for (int waited = SpeedMs();; ++waited) {
    I2cStart();
    SendByteSampled(phase[0]);
    I2cStop();
    ReadReply64(ReplyBuffer);
    for (size_t k = 0; k < sent; ++k)
      if (!acked(ReplyBuffer[k])) return T("写出错! 器件无应答", "Write error: no acknowledge!");
    if (acked(ReplyBuffer[sent])) return "";
    if (waited >= kLongestWriteMs) return T("写出错! 器件忙", "Write error: chip busy!");
    PutCommand1(CmdWait1ms);
    sent = 0;
  }
}

// Reads the chip in groups of 8 bytes, 64 samples a reply (bit 3 of each is
// SDA); stores them, or compares them with the buffer.  False at a difference.
// Each group's transfers and its reply request go out as they are; a read
// leaves the replies in the programmer and takes them a reply buffer at a
// time, while a verify looks at each group before it sends the next.
bool TP24c0x310::ReadGroups(bool compare) {
  ReadReply64(ReplyBuffer);  // empties the pending reply
  const uint32_t last = static_cast<uint32_t>(Row().lastAddress);
  auto byteOf = [](const uint8_t *reply, uint32_t k) {
    uint8_t v = 0;
    for (int bit = 0; bit < 8; ++bit) v = static_cast<uint8_t>((v << 1) | ((reply[8 * k + bit] >> 3) & 1));
    return v;
  };
  uint32_t first = 0;  // the group of the first reply due
  auto store = [&](uint32_t end) {
    ReadReplies(ReplyBuffer);
    for (uint32_t g = first, r = 0; g < end; g += 8, ++r) {
      for (uint32_t k = 0; k < 8 && g + k <= last; ++k) DataBuffer[g + k] = byteOf(ReplyBuffer + 64 * r, k);
    }
    if (end > first) NoteRead(std::min(end - 1, last));
    first = end;
  };
  uint32_t b = 0;
  for (; b < last; b += 8) {
    if (b % 16 == 0) ShowProgress(static_cast<int>(b));
    for (uint32_t k = 0; k < 8; ++k) ReadByte(b + k);
    if (!compare) {
      SendReply64();
      if (RepliesDue() + 64 > kReplyBufferBytes) store(b + 8);
      continue;
    }
    ReadReply64(ReplyBuffer);
    for (uint32_t k = 0; k < 8 && b + k <= last; ++k) {
      if (byteOf(ReplyBuffer, k) != DataBuffer[b + k]) {
        SetMessage(T("校对错误！", "Error!"));
        ErrorFlag = 1;
        ShowProgress(static_cast<int>(b));
        VccOff();
        return false;
      }
    }
  }
  if (RepliesDue() > 0) store(b);
  return true;
}

void TP24c0x310::ReadRom() {
  if (!Usable()) return;
  PowerOn();
  if (!PowerOk()) return;
  SetMessage(T("读数据...", "Read..."));
  ReadGroups(false);
  ShowProgress(Row().lastAddress);
  SetMessage(T("已读进器件缓冲区", "OK!"));
  Shell().UpdateView();
  BringToFront();
}

void TP24c0x310::VerifyClick() {
  if (!NeedBufferToVerify()) return;
  if (!Usable()) return;
  SetMessage(T("校对...", "Verify..."));
  PowerOn();
  if (!PowerOk()) return;
  if (!ReadGroups(true)) return;
  SetMessage(T("校对正确!", "OK!"));
  ErrorFlag = 0;
  VccOff();
}

void TP24c0x310::WriteClick() {
  if (!NeedBufferToWrite()) return;
  if (!Usable()) return;
  SetMessage(T("写...", "Programing..."));
  PowerOn();
  if (!PowerOk()) return;
  const uint32_t last = static_cast<uint32_t>(Row().lastAddress);
  for (uint32_t a = 0; a <= last; ++a) {
    if (a % 16 == 0) ShowProgress(static_cast<int>(a));
    const std::string problem = WriteByte(a, DataBuffer[a]);
    if (!problem.empty()) {
      VccOff();
      Fail(problem);
      ShowProgress(static_cast<int>(a));
      return;
    }
  }
  VccOff();
  Ep3->PinLow(24);
  ErrorFlag = 0;
  SetMessage("写结束");
}

}  // namespace kiv
