#include "devices/memory-parallel/DsRam.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TDsRAM *DsRAM = nullptr;

namespace {

enum class Keeps : bool { DataUnpowered, DataOnlyPowered };

ParallelRow Ram(const char *name, uint32_t size, int32_t pageMask, uint8_t vcc, uint8_t we,
                uint8_t flags, uint32_t maskLow, uint32_t maskHigh, Keeps keeps) {
  ParallelRow r = MakeRow(name, size, vcc, 0, 0, maskLow, maskHigh);
  r.PageMask = pageMask;
  r.WePin = we;
  r.Flags = flags;
  r.Millivolts = 0;
  r.LosesDataUnpowered = keeps == Keeps::DataOnlyPowered;
  return r;
}

constexpr Keeps kNv = Keeps::DataUnpowered, kPlain = Keeps::DataOnlyPowered;

}  // namespace

std::vector<ParallelRow> TDsRAM::DeviceTable() {
  ParallelRow placeholder;
  // clang-format off
  return {
      placeholder,
      Ram("DS1220AB (2Kx8)",    0x800,   0,    32, 29, 1, 0xFFFFFF00, 0,   kNv),
      Ram("DS1225AB/AD (8Kx8)", 0x2000,  0,    34, 33, 1, 0x7FFFFF80, 0x3, kNv),
      // A13 on chip pin 26 (socket 32) is sensed too.
      Ram("W24129 (16Kx8)",     0x4000,  0,    34, 33, 1, 0xFFFFFF80, 0x3, kPlain),
      Ram("DS1230Y/AB (32Kx8)", 0x8000,  0x3F, 34, 33, 3, 0xFFFFFFC0, 0x3, kNv),
      Ram("62512 (64Kx8)",      0x10000, 0x7F, 36, 33, 2, 0xFFFFFFC0, 0xD, kPlain),
      Ram("DS1245Y (128Kx8)",   0x20000, 0x7F, 36, 33, 2, 0xFFFFFFE0, 0xD, kNv),
      Ram("DS1249 (256Kx8)",    0x40000, 0x7F, 36, 33, 2, 0xFFFFFFE0, 0xF, kNv),
      Ram("DS1250Y (512Kx8)",   0x80000, 0x7F, 36, 33, 2, 0xFFFFFFF0, 0xF, kNv),
      // The 62256 on the DS1230Y's pins, as a plain RAM (its own row: the
      // DS1230Y's keeps its data unpowered).
      Ram("62256 (32Kx8)",      0x8000,  0x3F, 34, 33, 3, 0xFFFFFFC0, 0x3, kPlain),
  };
  // clang-format on
}

TDsRAM::TDsRAM() : ClassicParallelForm("TDsRAM", layouts::Sram32, RangeStyle::ParsedWhenLeft) {
  SetCaption("Dallas RAM");
  SetConnectionErrorText("没有连接!");
  // A read, write or verify leaves a plain RAM powered (VCC selected, CE
  // high, OE low) until the next set-up, selection or close: it loses its
  // data without VCC.  The address lines go low: the last address of a
  // whole read or write left A10 high.  (An NV-SRAM row lets go:
  // EndOperationPower.)
  KeepChipPoweredBetweenOperations([this] {
    SetAddress(0);
    FlushCommands();
  });
  table_ = DeviceTable();
  AddStandardDisplays(false);
  AddOperation("ReadButton", T("读", "Read"), [this] { ReadClick(); });
  AddOperation("Write", T("写", "Program"), [this] { WriteClick(); });
  AddOperation("Verify", T("校 对", "Verify"), [this] { VerifyClick(); });
  AddOperation("Button3", T("随机数测试", "Rondom Test"), [this] { Button3Click(); });
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckBox3", T("写", "Program"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AutoSequence a;
  a.steps = {{"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
  a.repeatForMassProduction = false;
  a.refuseWithoutHexWindow = true;
  a.doneText = T("正常结束", "Achieved!");
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); });
  SetAutoSequence(a, "GroupBox1");
  DeclareBufferOperations({"Write", "Verify"}, false);
}

void TDsRAM::SetupDevice() {
  if (!SetupBegin()) return;
  LoadBitstream("kiv4130.bit");
  table_ = DeviceTable();
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  SetCaption(Format("0 to %x", unsigned(Row().LastAddress)));
  Shell().SetEndAddress(uint32_t(Row().LastAddress));
  Shell().UpdateView();
  BringToFront();
  SetVpp(0);
  Ep3->ResetSocket();
  DataLength = uint32_t(Row().LastAddress);
  SetText("Edit1", Format("%x", BufferStart));
  SetText("Edit2", Format("%x", DeviceStart));
  Ep3->SelectGndPin(20);
  SetVcc(5000);
  SetText("Edit3", Format("%x", DataLength));
  SetTypeText(SelectedDeviceName);
}

// A battery-backed RAM keeps its data unpowered: a good operation lets
// every lead go as any other chip's (kept powered, it had VCC and its data
// and control leads high until the next set-up, in a hand's reach).  A
// failed one ends unpowered either way.
void TDsRAM::EndOperationPower() {
  if (Row().LosesDataUnpowered || ErrorFlag != 0) return ClassicParallelForm::EndOperationPower();
  ReleaseLeads();
}

// The contact test switches the socket's supplies off: on a plain static RAM
// kept powered since the write that checked its contacts it lost the data
// just written, and the verify of every such chip failed.  A chip kept
// powered has been in the socket since its check (a swap under power is a
// hazard of its own).
bool TDsRAM::ContactsHeld() const { return SocketSupplyOn(); }

ClassicParallelForm::Span TDsRAM::RamSpan() const {
  return ClipSpan(DeviceStart, DeviceStart, uint64_t(DeviceStart) + LengthBytes(DataLength));
}

void TDsRAM::ReadClick() {
  const ParallelRow &row = Row();
  // The contact check, as before the write: an empty socket read FFh and
  // ended "OK!".  Not on a chip kept powered since the operation that
  // checked it (see ContactsHeld).
  if (!ContactsHeld() && !CheckContact()) {
    ErrorFlag = 1;
    return;
  }
  SetMessage(T("正在读!", "Read!"));
  Ep3->PinLow(26);
  Ep3->PinLow(28);
  PowerChip();
  // The over-current test, as after VCC in the write and the verify: a
  // shorted chip read on and ended "OK!".
  if (!PowerOk()) return;
  Ep3->SetIoMode(ReadIoMode);
  SetAddress(0);
  Ep3->PinHigh(35);
  Ep3->PinLow(28);
  Ep3->PinLow(26);
  FlushCommands();
  const uint32_t last = uint32_t(row.LastAddress);
  uint32_t a = 0;
  bool done = false;
  while (!done && a <= last) {
    int count = 0;
    while (count < kBlocksPerTransfer && a + uint32_t(count) * 1024 <= last) {
      const uint32_t block = a + uint32_t(count) * 1024;
      ++count;
      if (block >= DataLength) {
        done = true;
        break;
      }
    }
    ReadBlockRun(a, count, DataBuffer + a, int(a));
    a += uint32_t(count) * 1024;
  }
  Ep3->PinHigh(26);
  Ep3->PinLow(28);
  FlushCommands();
  ShowRowProgress(int(a) - 1);
  ShowDeviceRead(a ? a - 1 : 0, last);
  SetMessage("OK!");
}

void TDsRAM::Strobe(uint8_t wePin) {
  switch (wePin) {
    case 35: PutCommand1(CmdWriteStrobe); break;
    case 33: PutCommand1(CmdWriteStrobe2); break;
    case 5: PutCommand1(CmdWriteStrobe3); break;
    case 7: PutCommand1(CmdErasePulse); break;
    default:
      Ep3->PinLow(wePin);
      Ep3->PinHigh(wePin);
      break;
  }
}

bool TDsRAM::WriteSpan(const Span &span) {
  const ParallelRow &row = Row();
  if (!SpanFits(span)) return false;
  if (!CheckContact()) {
    ErrorFlag = 1;
    return false;
  }
  SetMessage(T("写...", "Programing..."));
  PutCommand1(CmdWait100ms);
  PowerChip();
  if (!PowerOk()) return false;
  PutCommand1(CmdWait100ms);
  Ep3->SetPageSize(row.PageMask + 1);
  uint32_t d = span.device;
  uint32_t f = span.buffer;
  ErrorFlag = 0;
  while (d < span.end) {
    Ep3->PinHigh(row.WePin);
    Ep3->SetIoMode(WriteIoMode);
    SetAddress(d);
    ShowRowProgress(int(f));
    Ep3->PinLow(26);
    Ep3->PinHigh(28);
    // One block: up to the next 1 KB boundary or the end of the range.
    const uint32_t stop = std::min<uint32_t>(span.end, (d | 0x3FF) + 1);
    for (; d < stop; ++d, ++f) {
      Ep3->WritePort(2, DataBuffer[f]);
      Strobe(row.WePin);
      PutCommand1(CmdNextAddress);
    }
    FlushCommands();
  }
  Ep3->PinHigh(26);
  Ep3->PinLow(28);
  FlushCommands();
  ShowRowProgress(int(f) - 1);
  SetMessage("OK!");
  Ep3->PinHigh(26);
  Ep3->PinLow(28);
  return true;
}

bool TDsRAM::VerifySpan(const Span &span) {
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = "OK";
  // The contact check, as before the write: an empty socket read FFh and a
  // verify of an FFh buffer ended "OK".
  s.englishFormat = "Error!!!";
  s.contactCheck = !ContactsHeld();
  s.keepPowered = true;
  const bool good = VerifyBlocks(s, span);
  if (good) {
    // The RAM stays selected: CE high, OE low.
    Ep3->PinHigh(26);
    Ep3->PinLow(28);
    FlushCommands();
  }
  return good;
}

void TDsRAM::WriteClick() { WriteSpan(RamSpan()); }

void TDsRAM::VerifyClick() { VerifySpan(RamSpan()); }

// The random bytes go through the buffer (the write and the verify work on
// it) and the user's bytes come back after the test, on every path: as first
// written the test left its random bytes in place of the file the user had
// loaded, and the next write put them on the chip.
void TDsRAM::Button3Click() {
  SetMessage("测试...");
  const uint32_t last = uint32_t(Row().LastAddress);
  const std::vector<uint8_t> user(DataBuffer, DataBuffer + last + 1);
  struct Restore {
    const std::vector<uint8_t> &bytes;
    ~Restore() {
      std::copy(bytes.begin(), bytes.end(), DataBuffer);
      Shell().UpdateView();
    }
  } restore{user};
  for (uint32_t i = 0; i <= last; ++i) DataBuffer[i] = uint8_t(std::rand() & 0xFF);
  Shell().UpdateView();
  const Span whole = ClipSpan(0, 0, uint64_t(last) + 1);
  if (!WriteSpan(whole) || ErrorFlag) {
    ErrorFlag = 1;
    SetMessage("bad!");
    return;
  }
  if (!VerifySpan(whole) || ErrorFlag) {
    ErrorFlag = 1;
    SetMessage("bad!");
    return;
  }
  EndPass(T("测试结果正确！", "OK"));
}

}  // namespace kiv
