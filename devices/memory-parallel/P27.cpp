// TP27x: UV EPROMs and OTP parts from the 2716 to the 27080.
#include "devices/memory-parallel/P27.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TP27x *P27x = nullptr;

namespace {

ParallelRow Eprom(const char *name, uint32_t size, uint8_t vcc, uint8_t vpp, uint8_t strobe,
                  uint8_t pulseClass, int32_t vppMv, uint32_t maskLow, uint32_t maskHigh) {
  ParallelRow r = MakeRow(name, size, vcc, vpp, strobe, maskLow, maskHigh);
  r.PulseClass = pulseClass;
  r.VppMillivolts = vppMv;
  return r;
}

}  // namespace

std::vector<ParallelRow> TP27x::DeviceTable() {
  ParallelRow placeholder;
  placeholder.PulseClass = 4;
  // clang-format off
  return {
      placeholder,
      Eprom("2716    12.7v",  0x800,    32, 29, 26, 100, 12500, 0xFFFFFF00, 0),
      Eprom("2716    21v",    0x800,    32, 29, 26, 100, 21000, 0xFFFFFF00, 0),
      Eprom("2716    25v",    0x800,    32, 29, 26, 100, 25000, 0xFFFFFF00, 0),
      Eprom("2732    12.7v",  0x1000,   32, 28, 26, 100, 12500, 0xFFFFFF00, 0),
      Eprom("2732    21v",    0x1000,   32, 28, 26, 100, 21000, 0xFFFFFF00, 0),
      Eprom("2732    25v",    0x1000,   32, 28, 26, 100, 25000, 0xFFFFFF00, 0),
      Eprom("2764    12.7v",  0x2000,   34, 7,  33, 50,  12700, 0x7FFFFF80, 0x3),
      Eprom("2764    21v",    0x2000,   34, 7,  33, 50,  21000, 0x7FFFFF80, 0x3),
      Eprom("2764    25v",    0x2000,   34, 7,  33, 50,  25000, 0x7FFFFF80, 0x3),
      Eprom("27128   12.7v",  0x4000,   34, 7,  33, 50,  12700, 0xFFFFFF80, 0x3),
      Eprom("27128   21v",    0x4000,   34, 7,  33, 50,  21000, 0xFFFFFF80, 0x3),
      Eprom("27128   25v",    0x4000,   34, 7,  33, 50,  25000, 0xFFFFFF80, 0x3),
      Eprom("27c256   12.7v", 0x8000,   34, 7,  26, 20,  12700, 0xFFFFFF80, 0x3),
      Eprom("27c512   12.7v", 0x10000,  34, 28, 26, 10,  12700, 0xFFFFFF80, 0x3),
      Eprom("27c513   12.7v", 0x10000,  34, 28, 26, 10,  12700, 0xFFFFFF80, 0x3),
      Eprom("27010   12.7v",  0x20000,  36, 5,  35, 1,   12700, 0xFFFFFFE0, 0xD),
      Eprom("27020   12.7v",  0x40000,  36, 5,  35, 1,   12700, 0xFFFFFFE0, 0xF),
      Eprom("27040   12.7v",  0x80000,  36, 5,  26, 1,   12700, 0xFFFFFFE0, 0xF),
      Eprom("27080   12.7v",  0x100000, 36, 28, 26, 1,   12700, 0xFFFFFFE0, 0xF),
      Eprom("ST27256   12.7v", 0x8000,  34, 7,  26, 100, 12700, 0, 0),
      Eprom("ST27512   12.7v", 0x10000, 34, 28, 26, 100, 12700, 0xFFFFFF80, 0x3),
  };
  // clang-format on
}

TP27x::TP27x() : ClassicParallelForm("TP27x", layouts::Eprom27, RangeStyle::PerOperation) {
  SetCaption("P27");
  table_ = DeviceTable();
  ClassicCaptions c;
  AddStandardDisplays();
  AddRadioGroup("RadioGroup1", T("烧写速度", "Speed"),
                IsEnglish() ? std::vector<std::string>{"High", "Speed", "Mid", "Slow", "Slowness"}
                            : std::vector<std::string>{"最快", "快速", "中速", "慢速", "最慢"},
                0);
  AddStandardButtons(c, false);
  AddAutoGroup(c, false, true, "All right");
}

void TP27x::SetupDevice() {
  if (!SetupBegin()) return;
  table_ = DeviceTable();  // FillDeviceTable
  LoadEpromDesign(5000);
  Ep3->ResetSocket();
  ResetRangeBoxes(true);
  Ep3->SelectGndPin(20);
  SetVpp(Row().VppMillivolts);
  SetVcc(5000);
}

void TP27x::PulseWait() {
  const int n = std::clamp(ItemIndex("RadioGroup1"), 0, 4) + 1;
  const uint8_t op = Row().PulseClass < 10 ? CmdWaitShort : CmdWait1ms;
  for (int i = 0; i < n; ++i) PutCommand1(op);
}

void TP27x::ReadClick() {
  ReadSpec s;
  s.text = T("读...", "Read...");
  ReadBlocks(s);
}

void TP27x::WriteClick() {
  if (!CheckContact()) return;
  const Range r = CurrentRange();
  // The range, bounded by the device's end and the buffer's end.
  const Span span = ClipSpan(r.device, r.buffer, uint64_t(r.device) + r.length);
  SetMessage(T("写...", "Programming..."));
  if (DeviceVariant <= 3) {
    WriteBytePath(span);
    return;
  }
  WriteBlockPath(span);
}

// The 2716: an active-high program pulse on CE/PGM (pin 26), one byte at a
// time, without read-back.  The commands of up to 256 bytes (one address page)
// go out in one transfer.
void TP27x::WriteBytePath(const Span &span) {
  const ParallelRow &row = Row();
  uint32_t d = span.device;
  uint32_t f = span.buffer;
  SetAddress(d);
  Ep3->PinLow(26);
  PowerChip();
  if (!PowerOk()) return;
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinHigh(28);
  Ep3->SelectVppPin(row.VppPin);
  for (; d < span.end; ++d, ++f) {
    if ((d & 0xFF) == 0) {
      FlushCommands();
      SetAddress(d);
      ShowRowProgress(int(f));
    }
    Ep3->WritePort(2, DataBuffer[f]);
    Ep3->PinHigh(26);
    PulseWait();
    Ep3->PinLow(26);
    PutCommand1(CmdNextAddress);
  }
  FlushCommands();
  Ep3->SelectVppPin(0);
  ShowRowProgress(int(f) - 1);
  SetMessage("OK!");
  Ep3->SelectVccPin(0);
}

void TP27x::WriteBlockPath(const Span &span) {
  const ParallelRow &row = Row();
  PowerChip();
  if (!PowerOk()) return;
  Ep3->PinHigh(row.StrobePin);
  PutCommand1(CmdWait10ms);
  if (!PowerOk()) return;
  ProgramSpec s;
  s.pulse = [this] { PulseWait(); };
  s.strobeHighFirst = true;
  ProgramBlocks(s, span);
}

void TP27x::OnClose() { CloseEpromForm(); }

}  // namespace kiv
