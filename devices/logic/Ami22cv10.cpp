#include "devices/logic/Ami22cv10.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TAmi22cv10x *Ami22cv10x = nullptr;

namespace {


const PldDeviceRow kAmiTable[] = {
    {"0:   ", 0, 0, 0, PldPath::None, 0, 0, 0, 0},
    {"1: 22CV10  ", 14500, 9, 32, PldPath::Pins22CV10, 44, 132, kPldMaskDip24, k22V10Fuses},
    {"2: 22CV10A ", 14500, 9, 32, PldPath::Pins22CV10, 44, 132, kPldMaskDip24, k22V10Fuses},
    {"3: 22CV10A+ ", 14500, 9, 32, PldPath::Pins22CV10, 44, 132, kPldMaskDip24, k22V10Fuses},
    {"4: 22CV10Z ", 14500, 9, 32, PldPath::Pins22CV10, 44, 132, kPldMaskDip24, k22V10Fuses},
};

constexpr int kAmiDataPin = 19, kAmiClockPin = 18, kAmiStrobePin = 21, kAmiProgramPin = 11;
constexpr int kReadPin = 12, kColumnPin = 14;
constexpr int kFirstLinePin = 24, kLinePins = 8;  // sockets 24-31: the eight sense outputs
constexpr int kRowPulseMs = 350, kArchPulseMs = 100;
// While reading: port 3 an input, port 2 driving the group lines.
constexpr int kReadIoMode = 0x0B, kIoMode = 0x0F;

}  // namespace

std::span<const PldDeviceRow> TAmi22cv10x::DeviceTable() { return kAmiTable; }

TAmi22cv10x::TAmi22cv10x() : Pld22v10Frame("TAmi22cv10x", "Ami22cv10x", kAmiTable) {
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
  const bool ticked[5] = {false, true, true, true, false};
  for (int i = 0; i < 5; ++i) c.ticked[i] = ticked[i];
  AddOperationControls(c);
}

const PldTexts &TAmi22cv10x::Texts() const {
  static const PldTexts zh = [] {
    PldTexts t;
    t.reading = "正在读...";
    t.readDone = "已读进器件缓冲区";
    t.writing = "正在写...";
    t.writeDone = "结束";
    t.blanking = "检查空...";
    t.blankOk = "器件空";
    t.notBlank = "器件不空!!!";
    t.verifying = "校对...";
    t.verifyOk = "数据正确!";
    t.erasing = "擦除...";
    t.eraseDone = "结束";
    t.secureDone = "加密成功";
    t.secureFailed = "加密失败!!!";
    t.autoDone = "正常结束";
    t.eraseFailed = "擦除失败!";
    t.needJedec = "必须打开*.JED文件才能执行写操作！";
    t.verifyError = [](int) { return std::string("文件缓冲区数据与器件数据不相等！"); };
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
    t.erasing = "Erase...";
    t.eraseDone = "OK";
    t.secureDone = "加密成功";
    t.secureFailed = "加密失败!!!";
    t.autoDone = "Achieved!";
    t.eraseFailed = "Erase Error!";
    t.needJedec = "必须打开*.JED文件才能执行写操作！";
    t.verifyError = [](int) { return std::string("Error!"); };
    return t;
  }();
  return IsEnglish() ? en : zh;
}

// Both editions refuse an auto run that would write without a fuse map: the
// write's own refusal leaves ErrorFlag 0, and the run went on to verify and
// count a chip it had not written.
std::string TAmi22cv10x::AutoNeedFileText() const { return "必须打开文件才能执行写操作！"; }

// The sequences drive the ports and pins of "kiv4130", so the set-up loads
// it: on another form's design they drove that design's registers.
void TAmi22cv10x::SetupDesign() { LoadBitstream("kiv4130.bit"); }

// All pins low, VPP set, the mode pins, VCC, then VPP on chip pin 1.  The
// waits are the programmer's: the program's own delays did not wait, and
// the rows, the macrocell row and the erase had no programming time.
void TAmi22cv10x::PowerUp() {
  const PldDeviceRow &r = *Row();
  Ep3->SetAllPins(false);
  Ep3->SelectGndPin(20);
  Ep3->SetVpp(r.vppMv);
  QueueWaitMs(100);
  Ep3->PinHigh(10);
  for (int pin : {11, 12, 13, 14, 21, 22, 23}) Ep3->PinLow(uint8_t(pin));
  Ep3->SelectVccPin(r.vccPin);
  QueueWaitMs(300);
  RaiseAndSelectVpp(r.vppPin);
  QueueWaitMs(300);
  portA_ = portB_ = 0;
}

void TAmi22cv10x::ShiftBits(std::string_view bits) {
  for (char b : bits) {
    (b & 1) ? Ep3->PinHigh(kAmiDataPin) : Ep3->PinLow(kAmiDataPin);
    Ep3->PinHigh(kAmiClockPin);
    Ep3->PinLow(kAmiClockPin);
  }
}

// Pin 21 low for the pulse with pin 11 high.
void TAmi22cv10x::Strobe(int waitMs) {
  Ep3->PinHigh(kAmiProgramPin);
  Ep3->PinLow(kAmiStrobePin);
  QueueWaitMs(waitMs);
  Ep3->PinHigh(kAmiStrobePin);
  Ep3->PinLow(kAmiProgramPin);
}

void TAmi22cv10x::WriteRow(int row, std::string_view bits) {
  portA_ = 2;
  Ep3->WritePort(1, portA_ | SupplyPinBits(*Row(), kPort1FirstPin));
  Ep3->WritePort(3, SupplyPinBits(*Row(), kPort3FirstPin));
  portB_ = 0x18;
  Ep3->WritePort(2, portB_);
  ShiftBits(bits);
  for (int b = 0; b < 6; ++b) {
    portB_ = uint8_t((portB_ & ~0x04) | (((row >> b) & 1) << 2));
    Ep3->WritePort(2, portB_);
    Ep3->PinHigh(kAmiClockPin);
    Ep3->PinLow(kAmiClockPin);
  }
  Strobe(kRowPulseMs);
}

// The 20 macrocell bits in fuse order, without an address; port 1 bit 2
// (pin 11) and port 2 bit 3 (pin 21) give the strobe.
void TAmi22cv10x::WriteArchitecture() {
  portA_ = 0x82;
  Ep3->WritePort(1, portA_ | SupplyPinBits(*Row(), kPort1FirstPin));
  Ep3->WritePort(3, SupplyPinBits(*Row(), kPort3FirstPin));
  portB_ = 0x38;
  Ep3->WritePort(2, portB_);
  ShiftBits(ArchitectureRow(Architecture(), N(), ArchitectureBits()));
  Ep3->WritePort(1, 0x86 | SupplyPinBits(*Row(), kPort1FirstPin));
  Ep3->WritePort(2, 0x30);
  QueueWaitMs(kArchPulseMs);
  Ep3->WritePort(2, portB_);
  Ep3->WritePort(1, portA_ | SupplyPinBits(*Row(), kPort1FirstPin));
}

// 132 '1' bits and the erase row 63 with the erase lines up, the strobe,
// then pin 12 held high for the erase; then the array is read back and
// must read erased (port 1 as a row write sets it first: the erase left
// the column clock, pin 14, high, and the read's first column would see no
// edge).  (Nothing was read back: the erase said "结束" whatever the chip
// held, and the auto, which runs no blank check after an erase, went on.)
// The macrocell row and the signature have no read here.
bool TAmi22cv10x::EraseChip() {
  portA_ = 0xEA;
  Ep3->WritePort(1, portA_ | SupplyPinBits(*Row(), kPort1FirstPin));
  Ep3->WritePort(3, SupplyPinBits(*Row(), kPort3FirstPin));
  portB_ = 0x3D;
  Ep3->WritePort(2, portB_);
  for (int k = 0; k < Row()->rowCount; ++k) {
    Ep3->PinHigh(kAmiClockPin);
    Ep3->PinLow(kAmiClockPin);
  }
  Ep3->PinHigh(kAmiDataPin);
  for (int k = 0; k < 6; ++k) {
    Ep3->PinHigh(kAmiClockPin);
    Ep3->PinLow(kAmiClockPin);
  }
  Strobe(kRowPulseMs);
  QueueWaitMs(10);
  Ep3->PinHigh(kReadPin);
  QueueWaitMs(kRowPulseMs);
  Ep3->PinLow(kReadPin);
  FlushCommands();
  portA_ = 2;
  Ep3->WritePort(1, portA_ | SupplyPinBits(*Row(), kPort1FirstPin));
  return ReadsErased();
}

// Pins 15 and 16 carry group bits 0 and 1, port 2 bits 0-2 the rest; port 2
// keeps pin 21 high, pin 23 low and pins 24 and 25 raised.
void TAmi22cv10x::SetLineGroup(int g) {
  (g & 1) ? Ep3->PinHigh(15) : Ep3->PinLow(15);
  (g & 2) ? Ep3->PinHigh(16) : Ep3->PinLow(16);
  portB_ = uint8_t(0xD8 | ((g >> 2) & 0x07));
  Ep3->WritePort(2, portB_);
}

// The read of ReadRom (eight lines per pass, one sample per column) serves
// the blank check, verify and security read-back as well: a device row's
// own samples hold lines of eight rows, never its bits, so compared raw
// they said nothing about the chip.
std::vector<std::string> TAmi22cv10x::ReadRows(const std::vector<int> &rows, int count) {
  const PldDeviceRow &r = *Row();
  const std::vector<std::string> columns = ReadColumns();
  std::vector<std::string> out;
  for (int row : rows) {
    std::string bits = row >= 0 && row < r.rowLength ? columns[size_t(row)] : std::string(size_t(r.rowCount), '1');
    bits.resize(size_t(count), '1');
    out.push_back(std::move(bits));
  }
  return out;
}

// Eight lines of all columns per group: the sense outputs on sockets 24-31
// are raised and made open drain and port 3 becomes an input (port 3 drives
// those sockets in the memories' mode: the read took the programmer's own
// levels for the chip's), then let go again; every column gives two port
// samples, each its own reply.
std::vector<std::string> TAmi22cv10x::ReadColumns() {
  const PldDeviceRow &r = *Row();
  const int groups = (r.rowCount + 7) / 8;
  Ep3->SetIoMode(kReadIoMode);
  for (int p = kFirstLinePin; p < kFirstLinePin + kLinePins; ++p) {
    Ep3->PinHigh(uint8_t(p));
    Ep3->SetPinAttr(p, true);
  }
  SampleBatch batch;
  for (int g = 0; g < groups; ++g) {
    SetLineGroup(g);
    for (int i = 0; i < r.rowLength; ++i) {
      Ep3->PinHigh(kColumnPin);
      Ep3->PinHigh(kReadPin);
      PutCommand1(CmdReadPort2);
      batch.Added();
      batch.EndReply();
      PutCommand1(CmdReadPort3);
      batch.Added();
      batch.EndReply();
      Ep3->PinLow(kReadPin);
      Ep3->PinLow(kColumnPin);
    }
  }
  for (int p = kFirstLinePin; p < kFirstLinePin + kLinePins; ++p) Ep3->SetPinAttr(p, false);
  Ep3->SetIoMode(kIoMode);
  const std::vector<uint8_t> s = batch.Fetch();
  // Lines beyond the array (132-135 of the last group) are not stored: they
  // would land on the fuses from N on (the macrocell bits) with bits that
  // are no fuses.
  std::vector<std::string> columns(size_t(r.rowLength), std::string(size_t(r.rowCount), '1'));
  for (int g = 0; g < groups; ++g) {
    for (int i = 0; i < r.rowLength; ++i) {
      const size_t at = 2 * (size_t(g) * size_t(r.rowLength) + size_t(i));
      const uint8_t v = LineSample(s[at], s[at + 1]);
      for (int b = 0; b < 8 && 8 * g + b < r.rowCount; ++b) columns[size_t(i)][size_t(8 * g + b)] = (v >> b) & 1 ? '1' : '0';
    }
  }
  return columns;
}

}  // namespace kiv
