#include "devices/logic/P22v10.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"

namespace kiv {

TP22V10x *P22V10x = nullptr;

namespace {


const PldDeviceRow kP22v10Table[] = {
    {"0:   ", 0, 0, 0, PldPath::None, 0, 0, 0, 0},
    {"1: 22V10  12V", 12000, 10, 32, PldPath::Serial22V10, 44, 132, kPldMaskDip24, k22V10Fuses},
    {"2: 22V10B 12V", 12500, 10, 32, PldPath::Serial22V10, 44, 132, kPldMaskDip24, k22V10Fuses},
    {"3: 22V10B 12V", 12500, 10, 32, PldPath::Serial22V10, 44, 132, kPldMaskDip24, k22V10Fuses},
};

constexpr int kGroup = 6;

// The socket pins of control lines 1-6 in "atf22v10b" (docs/programmer.md).
constexpr int kControlLinePins[] = {11, 12, 22, 21, 13, 14};

void SerialSetup(int a, int b) {
  PutCommand2(CmdSerialSetupA, uint8_t(a));
  PutCommand2(CmdSerialSetupB, uint8_t(b));
}

}  // namespace

std::span<const PldDeviceRow> TP22V10x::DeviceTable() { return kP22v10Table; }

TP22V10x::TP22V10x() : Pld22v10Frame("TP22V10x", "PLD  22v10", kP22v10Table) {
  SetConnectionErrorText("连接错误!");  // in both editions
  PldCaptions c;
  c.read = T("读器件", "Read");
  c.write = T("写器件", "Programme");
  c.blank = T("检查空片", "Blank");
  c.erase = T("擦 除", "Erase");
  c.verify = T("校 对", "Verify");
  c.security = T("加 密", "Security");
  c.group = T("组合操作", "Run item");
  c.boxErase = T("先擦除", "Erase");
  c.boxBlank = T("检查空", "Blank");
  c.boxWrite = T("写器件", "Programe");
  c.boxVerify = T("校对数据", "Verify");
  c.boxSecurity = T("加密", "Security");
  c.run = T("自  动", "Run");
  const bool ticked[5] = {false, true, true, true, false};
  for (int i = 0; i < 5; ++i) c.ticked[i] = ticked[i];
  c.exitButton = false;  // closed by the window's close box only
  AddOperationControls(c);
}

const PldTexts &TP22V10x::Texts() const {
  static const PldTexts zh = [] {
    PldTexts t;
    t.reading = "读...";
    t.readDone = "OK";
    t.writing = "正在写...";
    t.writeDone = "结束";
    t.blanking = "检查...";
    t.blankOk = "器件空";
    t.notBlank = "器件不空!!!";
    t.verifying = "校对...";
    t.verifyOk = "正确!";
    t.erasing = "擦除...";
    t.eraseDone = "结束";
    t.secureDone = "加密成功";
    t.secureFailed = "加密失败!!!";
    t.autoDone = "正常结束";
    t.archNotBlank = "宏单元不空!";
    t.archDiffers = "宏单元出错!";
    t.signatureNotBlank = "用户签名不空!";
    t.signatureDiffers = "用户签名出错!";
    t.eraseFailed = "擦除失败!";
    t.needJedec = "必须打开*.JED文件才能执行写操作！";
    t.verifyError = [](int) { return std::string("文件缓冲区数据与器件数据不相等！"); };
    return t;
  }();
  static const PldTexts en = [] {
    PldTexts t;
    t.reading = "Read...";
    t.readDone = "OK";
    t.writing = "Programming...";
    t.writeDone = "OK";
    t.blanking = "Blank...";
    t.blankOk = "OK";
    t.notBlank = "Error!!!";
    t.verifying = "Verify...";
    t.verifyOk = "OK!";
    t.erasing = "Erase...";
    t.eraseDone = "OK";
    t.secureDone = "OK";
    t.secureFailed = "Error!!!";
    t.autoDone = "OK";
    t.archNotBlank = "Macrocells not erased!";
    t.archDiffers = "Macrocell Error!";
    t.signatureNotBlank = "Signature not erased!";
    t.signatureDiffers = "Signature Error!";
    t.eraseFailed = "Erase Error!";
    // The English edition refuses a write without the window too: it wrote
    // whatever the buffer held (a HEX file's bytes) as a fuse map.
    t.needJedec = "必须打开*.JED文件才能执行写操作！";
    t.verifyError = [](int) { return std::string("Error!"); };
    return t;
  }();
  return IsEnglish() ? en : zh;
}

std::string TP22V10x::AutoNeedFileText() const { return T("必须打开文件才能执行写操作！", "Can't open file!"); }

void TP22V10x::SetupDesign() {
  LoadBitstream("atf22v10b.bit");
  SerialSetup(8, 8);
}

// The six control lines' pins let go, VCC, VPP, then control line 5 low, 4
// high, 1, 2, 3 and 6 low.  The lines come after VPP (not between VCC and
// VPP): a 22V10 powered up without VPP runs its logic and drives its output
// pins, and line 3 (P/V) sits on one of them (chip pin 14), which an erased
// chip drives high.  Only in the edit mode are the chip's pins all inputs, so
// only then may the programmer drive them (the lines hold their levels from
// the last operation until they are let go).
//
// SCLK (pin 18) and SDIN (pin 19) are driven low first: the design holds
// them low from its load on, but the frame lets every lead go between
// operations, and a clock line left to the pull-up would swallow the first
// rising edge of the next row's address.
void TP22V10x::PowerUp() {
  const PldDeviceRow &r = *Row();
  Ep3->PinLow(18);
  Ep3->PinLow(19);
  for (int pin : kControlLinePins) Ep3->ReleasePin(pin);
  Ep3->SelectVccPin(r.vccPin);
  Ep3->SelectVppPin(r.vppPin);
  ControlLineLow(5);
  ControlLineHigh(4);
  for (int line : {1, 2, 3, 6}) ControlLineLow(line);
}

// Groups of six bits in bits 7..2, the first bit in bit 7; a group beyond
// the bits is filled with '1' (left unprogrammed), not with what the row
// before left in the buffer.
void TP22V10x::SendGroups(std::string_view bits) {
  for (size_t g = 0; g < bits.size(); g += kGroup) {
    int v = 0;
    for (int j = 0; j < kGroup; ++j) {
      const bool one = g + size_t(j) >= bits.size() || (bits[g + size_t(j)] & 1);
      if (one) v |= 1 << (5 - j);
    }
    PutCommand2(CmdSerialOut, uint8_t(v << 2));
  }
}

void TP22V10x::ProgramStrobe() {
  ControlLineHigh(3);
  ControlLineLow(4);
  for (int i = 0; i < 4; ++i) PutCommand1(CmdWait10ms);
  ControlLineHigh(4);
  ControlLineLow(3);
}

void TP22V10x::WriteRow(int row, std::string_view bits) {
  SerialSetup(kGroup, kGroup);
  ControlLineLow(1);
  ControlLineLow(2);
  SendGroups(bits);
  PutCommand2(CmdSerialOut, ReverseByte(uint8_t(row)));
  ProgramStrobe();
  FlushCommands();
}

// The macrocell row: 20 bits (and four of padding) without an address, line
// 6 high; line 6 goes low again after it, as after its read, so the next
// row write reaches its row.
void TP22V10x::WriteArchitecture() {
  ControlLineHigh(6);
  SendGroups(ArchitectureRow(Architecture(), N(), ArchitectureBits()));
  ProgramStrobe();
  ControlLineLow(6);
  FlushCommands();
}

// Samples of six bits, the first bit in bit 5.
namespace {
std::string GroupBits(const std::vector<uint8_t> &samples) {
  std::string bits;
  for (uint8_t v : samples)
    for (int j = 0; j < kGroup; ++j) bits += (v >> (5 - j)) & 1 ? '1' : '0';
  return bits;
}
}  // namespace

std::string TP22V10x::ReadArchitecture() {
  ControlLineHigh(6);
  PutCommand1(CmdWait10ms);
  ControlLineLow(4);
  ControlLineHigh(4);
  SampleBatch batch;
  for (int g = 0; g < 4; ++g) {
    PutCommand1(CmdSerialIn);
    batch.Added();
  }
  ControlLineLow(6);
  return GroupBits(batch.Fetch());
}

// Per row its address, the load strobe and its groups, a reply asked after
// them; the rows' replies are read back together.
std::vector<std::string> TP22V10x::ReadRows(const std::vector<int> &rows, int count) {
  const int groups = (count + kGroup - 1) / kGroup;
  SampleBatch batch;
  for (int row : rows) {
    SerialSetup(kGroup, kGroup);
    ControlLineLow(1);
    ControlLineLow(2);
    PutCommand2(CmdSerialOut, ReverseByte(uint8_t(row)));
    ControlLineLow(4);
    ControlLineHigh(4);
    for (int g = 0; g < groups; ++g) {
      PutCommand1(CmdSerialIn);
      batch.Added();
    }
    batch.EndReply();
  }
  const std::vector<uint8_t> s = batch.Fetch();
  std::vector<std::string> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string bits = GroupBits({s.begin() + long(i) * groups, s.begin() + long(i + 1) * groups});
    bits.resize(size_t(count));
    out.push_back(std::move(bits));
  }
  return out;
}

// The erase strobe with ERASE and ARCH high, then a read-back: ERASE and
// ARCH low again (with ARCH high a row load loads the macrocell row), and
// the array, the macrocell row and the signature must read erased.  (The
// erase read nothing back and said "结束" whatever the chip held; the auto,
// which runs no blank check after an erase, went on to write over it.)
bool TP22V10x::EraseChip() {
  PutCommand2(CmdSerialSetupA, kGroup);
  PutCommand2(CmdSerialSetupB, 8);
  for (int line : {3, 6, 5}) ControlLineHigh(line);
  ControlLineLow(4);
  PutCommand1(CmdWait100ms);
  ControlLineHigh(4);
  ControlLineLow(3);
  PutCommand1(CmdWait1ms);
  ControlLineLow(5);
  ControlLineLow(6);
  return ReadsErased();
}

}  // namespace kiv
