#include "devices/logic/PalceGal.h"

#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/Edition.h"

namespace kiv {

TPalceGALx *PalceGALx = nullptr;

namespace {

// 34 rows of 64 bits, then the GAL layout of XOR, signature, AC1, PTD, SYN, AC0.
constexpr int kPalceFuses = 34 * 64 + 146;

const PldDeviceRow kPalceTable[] = {
    {"0:   ", 0, 0, 0, PldPath::None, 0, 0, 0, 0},
    {"1: PALCE16V8H 10V", 10000, 13, 30, PldPath::PinsPalce, 34, 64, kPldMaskDip20, kPalceFuses},
};

constexpr int kPalceClockPin = 11, kPalceDataPin = 12, kPalceAddressPin = 14, kPalceLoadPin = 15, kPalceStrobePin = 18;
// The programmer's waits: pin 18 held high after each row, the erase row's
// time (the program's own delays did not wait: no programming time).
constexpr int kProgramMs = 20;  // pin 18 held high after each row
constexpr int kPalceEraseRow = 63, kPalceEraseMs = 5000;

}  // namespace

std::span<const PldDeviceRow> TPalceGALx::DeviceTable() { return kPalceTable; }

TPalceGALx::TPalceGALx() : PldForm("TPalceGALx", "PALCEGAL", kPalceTable) {
  PldCaptions c;
  c.read = T("读器件", "Read");
  c.write = T("写器件", "Program");
  c.blank = T("检查空片", "Blank");
  c.erase = T("擦 除", "Erase");
  c.verify = T("校对数据", "Verify");
  c.security = T("加 密", "Security");
  c.group = T("组合操作", "Run Item");
  c.boxErase = T("先擦除", "Erase");
  c.boxBlank = T("检查空", "Blank");
  c.boxWrite = T("写器件", "Program");
  c.boxVerify = T("校对数据", "Verify");
  c.boxSecurity = T("加密", "Security");
  c.run = T("自  动", "Run");
  // Blank check and verify cannot run on this device: their boxes start off.
  const bool ticked[5] = {false, false, true, false, false};
  for (int i = 0; i < 5; ++i) c.ticked[i] = ticked[i];
  AddOperationControls(c);
}

const PldTexts &TPalceGALx::Texts() const {
  static const PldTexts zh = [] {
    PldTexts t;
    t.reading = "读...";
    t.readDone = "已读进器件缓冲区";
    t.writing = "写...";
    t.writeDone = "结束";
    t.blanking = "检查空...";
    t.blankOk = "器件空";
    t.notBlank = "器件不空!!!";
    t.verifying = "校对...";
    t.verifyOk = "数据正确!";
    t.archDiffers = "结构控制位出错!";
    t.erasing = "擦除...";
    t.eraseDone = "擦除结束";
    t.secureDone = "终止";
    t.autoDone = "正常结束";
    t.needJedec = "必须打开*.JED文件才能执行写操作！";
    t.verifyError = [](int) { return std::string("出错"); };
    return t;
  }();
  static const PldTexts en = [] {
    PldTexts t;
    t.reading = "Read...";
    t.readDone = "OK!";
    t.writing = "Programing...";
    t.writeDone = "OK";
    t.blanking = "Blank...";
    t.blankOk = "OK!";
    t.notBlank = "Blank error!";
    t.verifying = "Verify...";
    t.verifyOk = "OK!";
    t.archDiffers = "Config Error!!!";
    t.erasing = "Erase...";
    t.eraseDone = "OK";
    t.secureDone = "终止";
    t.autoDone = "Achieved!";
    t.needJedec = "必须打开*.JED文件才能执行写操作！";
    t.verifyError = [](int) { return std::string("Error!!!"); };
    return t;
  }();
  return IsEnglish() ? en : zh;
}

std::string TPalceGALx::AutoNeedFileText() const { return "必须打开文件才能执行写操作！"; }

// A map of another layout (a GAL16V8's 2194 fuses: 32 x 64 array fuses and
// 82 architecture fuses) is refused, naming the layout this part takes: no
// maker's fuse map relates the two.
std::string TPalceGALx::MapProblem() const {
  if (!MapFits(kPalceFuses))
    return Format(T("熔丝图有 %d 个熔丝; PALCE16V8 需要 2322 个 (34 x 64 阵列熔丝 + 146 结构熔丝)",
                    "The fuse map has %d fuses; the PALCE16V8 takes 2322 (34 x 64 array fuses + 146 "
                    "architecture fuses)"),
                  MapFuses(kPalceFuses));
  std::string problem = PldForm::MapProblem();
  return problem.empty() ? DisabledTermProblem() : problem;
}

// The sequences drive the pins of "kiv4130", so the set-up loads it: on
// another form's design they drove that design's registers.
void TPalceGALx::SetupDesign() { LoadBitstream("kiv4130.bit"); }

void TPalceGALx::PowerUp() {
  const PldDeviceRow &r = *Row();
  Ep3->SetAllPins(false);
  Ep3->SelectGndPin(20);
  Ep3->SetVpp(r.vppMv);
  QueueWaitMs(100);
  Ep3->SelectVccPin(r.vccPin);
  RaiseAndSelectVpp(r.vppPin);
}

void TPalceGALx::WriteRow(int row, std::string_view bits) {
  auto clock = [](bool one) {
    one ? Ep3->PinHigh(kPalceDataPin) : Ep3->PinLow(kPalceDataPin);
    Ep3->PinHigh(kPalceClockPin);
    Ep3->PinLow(kPalceClockPin);
  };
  Ep3->SetPinAttr(kPalceDataPin, false);
  Ep3->PinLow(kPalceStrobePin);
  Ep3->PinLow(kPalceLoadPin);
  Ep3->PinHigh(kPalceAddressPin);
  for (int b = 5; b >= 0; --b) clock((row >> b) & 1);
  Ep3->PinLow(kPalceAddressPin);
  Ep3->PinHigh(kPalceLoadPin);
  for (char c : bits) clock(c & 1);
  Ep3->PinHigh(kPalceStrobePin);
  QueueWaitMs(kProgramMs);
}

// Never called: the form refuses every operation that reads.
std::vector<std::string> TPalceGALx::ReadRows(const std::vector<int> &rows, int count) {
  return std::vector<std::string>(rows.size(), std::string(size_t(count), '1'));
}

bool TPalceGALx::EraseChip() {
  WriteRow(kPalceEraseRow, "1");
  QueueWaitMs(kPalceEraseMs);
  FlushCommands();
  return true;
}

}  // namespace kiv
