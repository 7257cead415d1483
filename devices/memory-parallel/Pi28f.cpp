// TPi28fxxx: 12 V bulk-erase flash memories with the Intel command set.
#include "devices/memory-parallel/Pi28f.h"

#include <algorithm>
#include <cstring>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TPi28fxxx *Pi28fxxx = nullptr;

namespace {

// Contact-tested socket pins: 5, 7..33, 35, 36 and 6..33, 35, 36.
constexpr uint32_t kPins5And7To32 = 0xFFFFFFD0, kPins6To32 = 0xFFFFFFE0, kPins33_35_36 = 0xD;

BlockFlashRow Flash(const char *name, uint32_t size, int32_t vppMv, uint32_t maskLow, uint32_t maskHigh,
                    std::vector<FlashBlocks> blocks = {}) {
  BlockFlashRow r;
  static_cast<ParallelRow &>(r) = MakeRow(name, size, 36, 5, 35, maskLow, maskHigh);
  r.VppMillivolts = vppMv;
  r.Blocks = std::move(blocks);
  return r;
}

BlockFlashRow Empty() {
  BlockFlashRow r;
  r.Name = "";
  r.Flags = 0;
  return r;
}

// The program pulse of a byte: the datasheets' 10 us (tWHWH1) before the
// next command write ends it.
constexpr uint64_t kProgramPulseNs = 10'000;

}  // namespace

std::vector<BlockFlashRow> TPi28fxxx::DeviceTable() {
  const uint32_t K = 1024;
  // clang-format off
  return {
      BlockFlashRow{},
      Flash("i28f256", 32 * K, 12000, 0, 0),
      Flash("i28f257", 32 * K, 12000, 0, 0),
      Flash("i28f512", 64 * K, 12000, kPins5And7To32, kPins33_35_36),
      Flash("i28f010", 128 * K, 12000, kPins6To32, kPins33_35_36),
      Flash("i28f020", 256 * K, 12000, kPins6To32, kPins33_35_36),
      Flash("i28f040", 512 * K, 12000, 0, 0),
      Empty(), Empty(), Empty(), Empty(),
      Flash("28f004 BX-T", 512 * K, 5000, 0, 0, {{128, 3}, {96, 1}, {8, 2}, {16, 1}}),
      Flash("28f004 Bx-B", 512 * K, 5000, 0, 0, {{16, 1}, {8, 2}, {96, 1}, {128, 3}}),
      Flash("28f008 Bx-T ", 1024 * K, 5000, 0, 0, {{128, 7}, {96, 1}, {8, 2}, {16, 1}}),
      Flash("28f008 Bx-B ", 1024 * K, 5000, 0, 0, {{16, 1}, {8, 2}, {96, 1}, {128, 7}}),
      Flash("28f008SA", 1024 * K, 12000, 0, 0, {{64, 16}}),
  };
  // clang-format on
}

TPi28fxxx::TPi28fxxx() : ClassicParallelForm("TPi28fxxx", layouts::FlashWe35, RangeStyle::ParsedWhenLeft) {
  SetCaption("Pi28fx");
  table_ = DeviceTable();
  ClassicCaptions c;
  c.write = T("写器件", "Program");
  c.verify = T("校 对", "Verify");
  c.id = T("读厂家", "Read MFG");
  c.checkErase = "擦除";
  c.checkWrite = "写";
  AddStandardDisplays();
  AddStandardButtons(c, true);
  AddAutoGroup(c, true, false, "Achieved!");
  SetText("Edit1", "000000");
  SetText("Edit2", "000000");
  SetText("Edit3", "000200");
  Ep3->ResetSocket();
}

void TPi28fxxx::SetupDevice() {
  if (!SetupBegin()) return;
  table_ = DeviceTable();  // FillDeviceTable
  LoadBitstream("kiv4130.bit");
  Ep3->SelectGndPin(20);
  SetVpp(12000);
  const int vcc = GetParam("vcc=");
  SetVcc(vcc >= 2500 ? vcc : 5000);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  ShowDeviceInfo(DeviceTitle);
  ResetRangeBoxes(false);
}

void TPi28fxxx::ReadClick() {
  ReadSpec s;
  s.text = T("正在读!", "Read!");
  s.wait10ms = false;
  s.inclusiveBound = true;
  ReadBlocks(s);
}

void TPi28fxxx::BlankClick() {
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = T("空器件", "OK!");
  s.strobeHighPin = 35;
  BlankBlocks(s);
}

void TPi28fxxx::VerifyClick() {
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = "数据正确";
  s.englishFormat = "Error!!!";
  s.strobeHighPin = 35;
  VerifyBlocks(s);
}

void TPi28fxxx::MFGClick() {
  if (!CheckContact()) return;
  ClassicParallelForm::MFGClick();
}

// Program: 40h and the byte at each address, the program pulse before the
// next command write ends it; every block that starts on a 1 KB boundary is
// read back with VPP off (the register then reads the array).
void TPi28fxxx::WriteClick() {
  if (!CheckContact()) return;
  SetMessage(T("写...", "Programing..."));
  const Span span = ClipSpan(DeviceStart & ~0xFFu, BufferStart & ~0xFFu, uint64_t(DeviceStart) + DataLength + 1);
  if (span.device >= span.end) {
    Fail(T("起始地址超出器件或缓冲区!", "Start address outside the chip or the buffer!"));
    return;
  }
  PowerChip();
  Ep3->PinHigh(28);  // OE high before the data lines are driven
  if (!PowerOk()) return;
  ProgramSpec p;
  p.pulseNs = kProgramPulseNs;
  p.endProgressFromBuffer = true;
  p.byteCycle = [](uint8_t b) {
    Ep3->PinLow(26);
    Ep3->StrobeBytes(0x40, b);
    QueueWait(kProgramPulseNs);
  };
  ProgramBlocks(p, span);
}

bool TPi28fxxx::ProgramAllZero() {
  const uint32_t size = Row().Size();
  for (uint32_t d = 0; d < size; d += 1024) {
    Ep3->PinHigh(28);
    Ep3->SetIoMode(WriteIoMode);
    SetAddress(d);
    ShowRowProgress(int(d));
    Ep3->PinLow(26);
    for (uint32_t i = 0; i < 1024 && d + i < size; ++i) {
      Ep3->StrobeBytes(0x40, 0x00);
      QueueWait(kProgramPulseNs);
      PutCommand1(CmdNextAddress);
    }
    FlushCommands();
    if (!PowerOk()) return false;
  }
  return true;
}

// Bulk erase: every byte programmed to 00h first, then 100 ms erase pulses
// (20h 20h), each followed by the erase verify (A0h) of address 0, until it
// reads FFh or 101 pulses have passed.
void TPi28fxxx::EraseClick() {
  const ParallelRow &row = Row();
  if (!CheckContact()) return;
  SetMessage(T("擦除...", "Erase..."));
  PowerChip();  // VCC on with the data lines released
  Ep3->PinHigh(28);
  Ep3->SelectVppPin(row.VppPin);
  if (!PowerOk()) return;
  if (!ProgramAllZero()) return;
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  bool erased = false;
  passes_ = 0;
  for (int r = 0; r <= 100 && !erased; ++r) {
    ++passes_;
    SetMessage(Format(" %d%%", r));
    Ep3->PinHigh(28);
    Ep3->SetIoMode(0x0F);
    Ep3->PinLow(26);
    Ep3->StrobeBytes(0x20, 0x20);
    PutCommand1(CmdWait100ms);
    Ep3->WritePort(2, 0xA0);
    Ep3->PinHigh(28);
    Ep3->PinLow(26);
    Ep3->PinLow(35);
    Ep3->PinHigh(35);
    Ep3->PinHigh(26);
    Ep3->PinLow(28);
    Ep3->SetIoMode(0x0C);
    Ep3->WritePort(2, 0xFF);  // the design lets the data lines go at a port write
    Ep3->PinLow(26);
    PutCommand1(CmdReadPort3);
    uint8_t reply[64] = {};
    ReadReply64(reply);
    erased = reply[0] == 0xFF;
  }
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  if (erased) {
    SetMessage("OK");
  } else {
    Fail("Bad!!!");
  }
}

}  // namespace kiv
