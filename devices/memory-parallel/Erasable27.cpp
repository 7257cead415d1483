// TPW27x and TP27sfx: EPROM-pinout parts erased electrically with a high
// voltage on VPP and A9 (socket pin 30) and a long pulse on the strobe pin.
#include "devices/memory-parallel/Erasable27.h"

#include <utility>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

TPW27x *PW27x = nullptr;
TP27sfx *P27sfx = nullptr;

namespace {

// The SST37VF parts' supply (SST37VF512/010/020/040 data sheet: 2.7-3.6 V).
constexpr int kMinThreeVoltVccMv = 2700, kMaxThreeVoltVccMv = 3600;

ParallelRow ThreeVolt(ParallelRow r) {
  r.Millivolts = 3300;
  return r;
}

ClassicCaptions ErasableCaptions() {
  ClassicCaptions c;
  c.blank = T("检查空片", "Blank");
  c.write = T("写器件", "Program");
  c.verify = T("校 对", "Verify");
  c.checkWrite = T("写", "Program");
  return c;
}

}  // namespace

// ---- Shared -------------------------------------------------------------------

ErasableEpromForm::ErasableEpromForm(std::string formClass, const AddressLayout &layout,
                                     RangeStyle ranges, TableFn table, const std::string &caption,
                                     const std::string &autoDoneText)
    : ClassicParallelForm(std::move(formClass), layout, ranges), tableFn_(table) {
  SetCaption(caption);
  table_ = tableFn_();
  const ClassicCaptions c = ErasableCaptions();
  AddStandardDisplays();
  AddStandardButtons(c, true);
  AddAutoGroup(c, true, true, autoDoneText);
  DeclareBufferOperations();
}

bool ErasableEpromForm::BeginErasableSetup(int vccMillivolts) {
  if (!SetupBegin()) return false;
  table_ = tableFn_();
  LoadEpromDesign(vccMillivolts);
  BringToFront();
  return true;
}

void ErasableEpromForm::OnClose() { CloseEpromForm(); }

// ---- TPW27x -------------------------------------------------------------------

// The masks test every lead the part uses: A15 on lead 1 of the 64 KB
// 28-pin parts (socket pin 7), the programming voltage on lead 1 where the
// row puts it there (socket pin 7 or 5), A17 on lead 30 of the 256 KB and
// 512 KB parts (socket pin 34).  Left out, a part with that lead out of
// contact was written and verified through the wrong addresses, or
// programmed without its VPP, and the run went on.
std::vector<ParallelRow> TPW27x::DeviceTable() {
  // clang-format off
  return {
      ParallelRow{},
      MakeRow("W27e512 (64Kx8)",  0x10000, 34, 28, 26, 0xFFFFFFC0, 0x3),
      MakeRow("W27e010 (128Kx8)", 0x20000, 36, 5,  35, 0xFFFFFFF0, 0xD),
      MakeRow("W27e020 (256Kx8)", 0x40000, 36, 5,  35, 0xFFFFFFF0, 0xF),
      MakeRow("W27e040 (512Kx8)", 0x80000, 36, 5,  26, 0xFFFFFFF0, 0xF),
      MakeRow("W27e256  (32Kx8)", 0x8000,  34, 7,  26, 0xFFFFFFC0, 0x3),
  };
  // clang-format on
}

TPW27x::TPW27x()
    : ErasableEpromForm("TPW27x", layouts::Erasable27, RangeStyle::PerOperation, &DeviceTable, "PW27",
                        "All right") {}

void TPW27x::SetupDevice() {
  if (!BeginErasableSetup(5000)) return;
  Ep3->SetVpp(0);
  Ep3->ResetSocket();
  ResetRangeBoxes(true);
  SetVpp(12000);
  Ep3->SelectGndPin(20);
}

void TPW27x::EraseClick() {
  if (!CheckContact()) return;
  const ParallelRow &row = Row();
  SetMessage(T("擦除...", "Erase..."));
  ReleaseDataLines();
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return;
  PutCommand1(CmdWait100ms);
  Ep3->PinLow(26);
  Ep3->PinHigh(28);
  Ep3->PinHigh(30);
  Ep3->PinHigh(row.VppPin);
  Ep3->SetVpp(14000);
  Ep3->SelectVppPin(row.VppPin);
  Ep3->SelectVppPin(30);  // A9 of the 28- and 32-pin parts
  // The erase pulse only once the supply holds at 14 V; after an
  // over-current the programming level goes back to 12 V for the next run.
  if (!PowerOk()) {
    SetVpp(12000);
    return;
  }
  Ep3->PinLow(row.StrobePin);
  PutCommand1(CmdWait100ms);
  Ep3->PinHigh(row.StrobePin);
  Ep3->PinLow(28);
  Ep3->PinHigh(26);
  Ep3->ReleasePin(30);
  Ep3->SelectVppPin(0);
  SetVpp(12000);
  // The erase pulse is read back: the whole chip blank.
  ErasedReadsBlank(BlankCheck(), "OK!");
}

void TPW27x::WriteClick() {
  const Span span = RangeSpan();
  if (!SpanFits(span) || !CheckContact()) return;
  SetMessage(T("写...", "Programming..."));
  PowerChip();
  if (!PowerOk()) return;
  // The form's one CmdWaitShort, then waits up to the W27E's 100 us program
  // pulse (Winbond W27E512/W27E010 datasheets): the 10 us of the short wait
  // alone left the bytes unprogrammed.
  ProgramSpec s;
  s.pulse = [] {
    PutCommand1(CmdWaitShort);
    QueueWait(90'000);
  };
  s.pulseNs = 100'000;
  ProgramBlocks(s, span);
}

// ---- TP27sfx ------------------------------------------------------------------

std::vector<ParallelRow> TP27sfx::DeviceTable() {
  // clang-format off
  std::vector<ParallelRow> t = {
      ParallelRow{},
      // (The masks as TPW27x::DeviceTable's.)
      MakeRow("SST27SF256 (32Kx8)",   0x8000,  34, 7,  26, 0xFFFFFFC0, 0x3),
      MakeRow("SST27SF512 (64Kx8)",   0x10000, 34, 28, 26, 0xFFFFFFC0, 0x3),
      MakeRow("SST27SF010 (128Kx8)",  0x20000, 36, 5,  35, 0xFFFFFFF0, 0xD),
      MakeRow("SST27SF020 (256Kx8)",  0x40000, 36, 5,  35, 0xFFFFFFF0, 0xF),
      MakeRow("WSST27SF040 (512Kx8)", 0x80000, 36, 28, 28, 0xFFFFFFF0, 0xF),
      ThreeVolt(MakeRow("SST37VF512 (64Kx8)",   0x10000, 36, 28, 35, 0xFFFFFFC0, 0xD)),
      ThreeVolt(MakeRow("SST37VF010 (128Kx8)",  0x20000, 36, 28, 35, 0xFFFFFFE0, 0xD)),
      ThreeVolt(MakeRow("SST37VF020 (256Kx8)",  0x40000, 36, 28, 35, 0xFFFFFFE0, 0xF)),
      ThreeVolt(MakeRow("WSST37VF040 (512Kx8)", 0x80000, 36, 28, 35, 0xFFFFFFF0, 0xF)),
  };
  // clang-format on
  if (IsEnglish()) t.resize(6);
  return t;
}

// Set-up gives the chip the line's "vcc=", 5000 mV where the line gives
// none: on an SST37VF line without it, or with one past the parts' supply,
// a 2.7-3.6 V part got 5 V or more (the SST37VF512/010/020/040 data sheet:
// read at 2.7-3.6 V, the same VCC while it is programmed and erased).  Such
// a line is refused; the SST27SF rows take the 5 V parts' values, 4.5 to
// 5.5 V (the set-up applies any "vcc=" the line gives: a 3 V one ran the
// 5 V parts below their supply).
std::string TP27sfx::LineFault(int variant, const std::string &params) {
  const std::vector<ParallelRow> rows = DeviceTable();
  if (variant < 1 || variant >= int(rows.size()) || rows[size_t(variant)].Millivolts >= kMinFiveVoltVccMv)
    return LineVccProblem(params, 1);
  const int vcc = GetParamIn(params, "vcc=");
  if (vcc <= 0) return T("器件参数缺少 vcc=, 不能操作!", "The device line gives no vcc=: refused!");
  if (vcc < kMinThreeVoltVccMv || vcc > kMaxThreeVoltVccMv)
    return T("器件参数 vcc= 错误, 不能操作!", "The device line's vcc= is out of range: refused!");
  return "";
}

TP27sfx::TP27sfx()
    : ErasableEpromForm("TP27sfx", layouts::Flash27sf, RangeStyle::ParsedWhenLeft, &DeviceTable,
                        "SST27SF256-010", "Achieved!") {}

void TP27sfx::SetupDevice() {
  const int vcc = GetParam("vcc=");
  if (!BeginErasableSetup(vcc < 1 ? 5000 : vcc)) return;
  Ep3->ResetSocket();
  ResetRangeBoxes(false);
  SetVpp(12000);
  Ep3->SelectGndPin(20);
}

void TP27sfx::ReadClick() {
  ReadSpec s;
  s.text = T("正在读!", "Read!");
  s.wait10ms = false;
  s.strobeHighPin = Row().StrobePin;
  s.inclusiveBound = true;
  s.stopAtLength = true;
  ReadBlocks(s);
}

ClassicParallelForm::BlankSpec TP27sfx::BlankCheck() const {
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = T("空器件", "OK!");
  s.start = DeviceStart;
  s.offsetFromStart = true;
  s.wholeSizeFromStart = true;  // the chip's size from the start on
  return s;
}

void TP27sfx::BlankClick() { BlankBlocks(BlankCheck()); }

void TP27sfx::VerifyClick() {
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = T("数据正确", "OK");
  s.strobeHighPin = Row().StrobePin;
  VerifyBlocks(s);
}

void TP27sfx::EraseClick() {
  if (!CheckContact()) return;
  const ParallelRow &row = Row();
  SetMessage(T("擦除...", "Erase..."));
  ReleaseDataLines();
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  Ep3->SelectVccPin(Row().VccPin);
  PutCommand1(CmdWait100ms);
  Ep3->PinHigh(row.StrobePin);
  Ep3->PinHigh(26);
  Ep3->PinHigh(28);
  Ep3->PinHigh(30);
  Ep3->PinHigh(row.VppPin);
  Ep3->SelectVppPin(row.VppPin);
  Ep3->SelectVppPin(30);
  if (!PowerOk()) return;
  Ep3->PinLow(26);
  Ep3->PinLow(row.StrobePin);
  for (int k = 0; k < 5; ++k) PutCommand1(CmdWait100ms);
  Ep3->PinHigh(row.StrobePin);
  Ep3->PinHigh(26);
  Ep3->PinLow(28);
  Ep3->PinHigh(26);
  Ep3->ReleasePin(30);
  Ep3->SelectVppPin(0);
  // The erase pulse is read back: the whole chip blank.
  ErasedReadsBlank(BlankCheck(), "OK!");
}

// Programs the range of the boxes (from the typed device and buffer starts up
// to device start + length), block by block with the read-back of every block
// that starts on a 1 KB boundary; an over-current stops it in any block.
// Whole 1 KB blocks from the starts with their low 8 bits cleared programmed
// bytes outside the range from the buffer, and programming on after an
// over-current in a later block ended "OK!".
void TP27sfx::WriteClick() {
  const Span span = RangeSpan();
  if (!SpanFits(span) || !CheckContact()) return;
  const ParallelRow &row = Row();
  SetMessage(T("写...", "Programing..."));
  Ep3->PinHigh(row.StrobePin);
  PowerChip();
  if (!PowerOk()) return;
  ProgramSpec s;
  // The form's one CmdWaitShort, then one more: the SST27SF's 20 us byte
  // program (SST27SF256/512/010/020 datasheet; the SST37VF's is 15 us); a
  // 10 us pulse left the bytes unprogrammed.
  s.pulse = [] {
    PutCommand1(CmdWaitShort);
    PutCommand1(CmdWaitShort);
  };
  s.pulseNs = 20'000;
  s.powerCheckPerBlock = true;
  s.endProgressFromBuffer = true;
  ProgramBlocks(s, span);
}

}  // namespace kiv
