#include "devices/memory-parallel/F640.h"

#include <cstdio>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

TF640x *F640x = nullptr;

namespace {

// Contact masks by "mem=" (pins 1..32, pins 33..48).
using Masks = std::array<std::array<uint32_t, 2>, 8>;
// Socket pins 41 and 42 are leads 41 and 42 of the 48-lead TSOP, DQ13 and
// DQ6 of every part of the rows: the table left them out (42 sensed at the
// 8 MB size only): a part that lost either read that bit high whatever the
// cell held, and its blank check passed data there.  Sensed at every size.
constexpr uint32_t kDq13Dq6 = 0x300;
// Socket pin 47: the 48-lead adapter brings the C3 parts' VCCQ (lead 47)
// out there beside VCC's socket pin 21; the rows below 2 MB left it out, and
// a part whose VCCQ lead lost contact passed the contact check.
constexpr uint32_t kVccq = 0x4000;
constexpr Masks kMaskA = {{{0, 0},
                           {0xFFFFFFFE, 0x3CFF | kDq13Dq6 | kVccq},
                           {0xFFFFFFFF, 0x3CFF | kDq13Dq6 | kVccq},
                           {0xFFFFFFFF, 0x3CFF | kDq13Dq6 | kVccq},
                           {0xFFFFFFFF, 0xBCFF | kDq13Dq6 | kVccq},
                           {0xFFFFFFFF, 0xFCFF | kDq13Dq6},
                           {0xFFFFFFFF, 0xFCFF | kDq13Dq6},
                           {0xFFFFFFFF, 0xFEFF | kDq13Dq6}}};
// The 56-lead J3 adapter on the same design: no lead on the WP# and VPP
// places (pins 14 and 45; VPEN is held at VCC on the adapter), so its
// contact check leaves them out.
constexpr Masks kMaskJ3 = [] {
  Masks m = kMaskA;
  for (auto &mem : m)
    if (mem[0] != 0) mem[0] &= ~(1u << 13), mem[1] &= ~(1u << 12);
  return m;
}();
constexpr Masks kMaskA4 = {{{0, 0},
                            {0xFFFFFFFE, 0x3CFF},
                            {0xFFFFFFFF, 0x3CFF},
                            {0xFFFFFFFF, 0x3CFF},
                            {0xFFFFFFFF, 0xBCFF},
                            {0, 0},
                            {0, 0},
                            {0, 0}}};
constexpr Masks kMaskB = {{{0, 0},
                           {0, 0},
                           {0xF3FBFFF9, 0xFF},
                           {0xF3FBFFFF, 0xFF},
                           {0xF3FBFFFF, 0xFF},
                           {0xF3FBFFFF, 0xFF},
                           {0xF3FBFFFF, 0xFF},
                           {0xF3FBFFFF, 0xFF}}};
constexpr Masks kMaskNone = {};
constexpr std::array<int32_t, 8> kSizes = {0, 0x1FFFF, 0x3FFFF, 0x7FFFF, 0xFFFFF, 0x1FFFFF, 0x3FFFFF, 0x7FFFFF};
constexpr std::array<int32_t, 8> kSizes4 = {0, 0x1FFFF, 0x3FFFF, 0x7FFFF, 0xFFFFF, 0, 0, 0};

WideBusRow F640Row(const char *bit, int width, uint8_t vcc, uint8_t vpp, uint8_t gnd,
                   const std::array<int32_t, 8> &sizes, int32_t small, int32_t main, const Masks &masks) {
  WideBusRow r;
  r.BitstreamName = bit;
  r.LastAddress = 0xFFFF;
  r.BusWidth = width;
  r.VccPin = vcc;
  r.VppPin = vpp;
  r.GndPin = gnd;
  r.SizeByMem = sizes;
  r.MaskByMem = masks;
  r.SmallBlock = small;
  r.MainBlock = main;
  return r;
}

// A row a line selects, with what its parts take: the "mem=" sizes they
// come in, the longest "dly=", the "oth=" options, and their VCC (2.7-3.6 V
// on the C3, B3 and J3 alike: the rows took up to the 5.5 V of the 5 V
// flash packages).
WideBusRow Served(WideBusRow r, int memMin, int memMax, int dlyMax, int options) {
  r = ServedBy(r, {.memMin = memMin, .memMax = memMax, .vccMinMv = 2700, .vccMaxMv = 3600, .dlyMax = dlyMax});
  r.OptionBits = options;
  return r;
}

WideBusStyle F640Style() {
  WideBusStyle s;
  s.caption = "intel 28f640";
  s.ranges = WideBusStyle::Ranges::PerOperation;
  s.inclusiveLoop = true;
  s.line6 = WideBusStyle::Line6::Low;
  s.typeErrorEnglish = "Type error ！\nContinue?";
  s.autoKind = WideBusStyle::Auto::WaitThenOnce;
  s.autoDoneEnglish = "Achieved!";
  s.autoGroupEnglish = "Run item";
  s.autoButtonEnglish = "Run";
  return s;
}

// Status register bits: ready, erase error, program (or lock-bit) error,
// VPP low, block locked.
constexpr uint8_t kSrReady = 0x80, kSrEraseError = 0x20, kSrProgramError = 0x10, kSrVppLow = 0x08,
                  kSrLocked = 0x02;
constexpr uint8_t kSrErrors = kSrEraseError | kSrProgramError | kSrVppLow | kSrLocked;

}  // namespace

const std::vector<WideBusRow> &TF640x::DeviceTable() {
  static const std::vector<WideBusRow> rows = {
      WideBusRow{},
      // The rows a line selects take the sizes of their parts, the waits
      // after each block erase up to the main block's erase time, and the
      // options their parts have:
      //  - the C3 (Intel 290645): 8 to 64 Mbit; a 32-Kword main block
      //    erases in 0.6 s with the 12 V VPP the form gives; its blocks
      //    power up locked (the unlock, 2) and it has the protection
      //    register (4);
      //  - the byte-wide B3 (290580): the 28F008B3, 1 MB; its 64 KB main
      //    block 0.6 s with 12 V VPP; neither lock commands nor protection
      //    register;
      //  - the J3 (290667): 32 and 64 Mbit; a block 1 s (VPEN held at VCC
      //    on its adapter); its lock bits are cleared all at once in 0.5 s,
      //    which the unlock before each block does not wait for (no 2);
      //    the protection register (4).
      // The rows took every size from 128 KB to 8 MB: a line naming a size
      // no part of the package has (1 MB on the J3's adapter) ran the part
      // as another's, its upper part never read, erased or written; a
      // longer wait held the chip powered for as long as the line said (the
      // frame's bound, 10 s a block: 19 minutes over a 28F640C3's 135
      // blocks); an option bit of a command the part lacks ran it.
      Served(F640Row("intel48tsop16.bit", 16, 21, 45, 100, kSizes, 0x1000, 0x8000, kMaskA), 4, 7, 6, 2 | 4),
      Served(F640Row("intel40ts08.bit", 8, 101, 1, 101, kSizes, 0x2000, 0x10000, kMaskB), 4, 4, 6, 0),
      Served(F640Row("intel48tsop16.bit", 16, 21, 45, 100, kSizes, 0x1000, 0x10000, kMaskJ3), 6, 7, 10, 4),
      F640Row("intel40ts08.bit", 8, 101, 1, 101, kSizes, 0x2000, 0x20000, kMaskB),
      F640Row("intel44sop.bit", 16, 21, 47, 100, kSizes4, 0x1000, 0x8000, kMaskA4),
      F640Row("intel44sop.bit", 8, 21, 47, 100, kSizes4, 0x1000, 0x8000, kMaskA4),
      F640Row("intel44sop.bit", 8, 11, 32, 5, kSizes4, 0x1000, 0x8000, kMaskA4),
      F640Row("p28f001bxdip32.bit", 8, 36, 5, 20, kSizes, 0x2000, 0x20000, kMaskNone),
  };
  return rows;
}

std::string TF640x::LineFault(int variant, const std::string &params) {
  const std::vector<WideBusRow> &rows = DeviceTable();
  if (std::string fault = WideBusLineFault(rows, variant, params); !fault.empty()) return fault;
  if (variant < 1 || variant >= int(rows.size())) return "";
  if (GetParamIn(params, "oth=") & ~rows[size_t(variant)].OptionBits)
    return T("器件参数 oth= 含该型号器件没有的功能!", "oth= names an option the row's parts do not have");
  return "";
}

TF640x::TF640x() : WideBusForm("TF640x", F640Style()) {
  AddDisplays(T("设置地址(16进制字节地址)", "Set Address (HEX)"), false);
  AddReadBlankVerify(T("读器件", "Read"), T("检查空", "Blank"), T("校 对", "Verify"));
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Write", T("写器件", "Programe"), [this] { WriteClick(); });
  AddOperation("MFG", T("读厂家", "MFG"), [this] {
    if (SocketContactsOk()) MFGClick();
  });
  AddAutoGroup(true);
  AddCheckBox("CheckBox5", "写Status", false, "GroupBox1");  // nothing reads it
  AddOperation("Button2", "Lock", [this] { LockClick(); });
  AddButton("Button3", "Unlock", [] {});  // no handler: does nothing
  AddGroupBox("Status", "Protection Register");
  for (const char *r : {"R1", "R2", "R3", "R4"}) AddEdit(r, r, "ffff", "", "Status");
  AddOperation("Button4", T("读", "Read"), [this] {
    if (SocketContactsOk()) ReadProtectionClick();
  }, "Status");
  AddOperation("Button6", T("写", "Write"), [this] { WriteProtectionClick(); }, "Status");
  AddCheckBox("LockStatus", T("加锁", "Lock"), false, "Status");
  SetVisible("Status", false);
}

void TF640x::SetupDevice() {
  if (!SetupPackage()) return;
  EraseWaits = GetParam("dly=");
  OptionBits = GetParam("oth=");
  Ep3->SetVpp(12000);
  SetCaption(DeviceTitle);
  SetupSupplies();
  SetVisible("Status", (OptionBits & 4) != 0);
}

void TF640x::MFGClick() {
  if (!PowerOn()) return;
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return;
  SetAddress24(0);
  SetLineLow(1);
  SetLineHigh(3);
  SetLineLow(2);
  WriteCommand(0x90);
  FlushCommands();
  SetLineHigh(1);
  SetLineLow(3);
  FlushCommands();
  ReadBlock(ReplyBuffer, 64);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  ShowSignature();
}

uint8_t TF640x::SettledStatus(int polls, uint32_t unit) {
  uint8_t status = 0;
  for (int poll = 0;; ++poll) {
    SetLineHigh(1);
    SetLineLow(3);
    ReadBlock(ReplyBuffer, 64);
    status = ReplyBuffer[0];
    if ((status & kSrReady) || poll >= polls) break;
    PutCommand1(CmdWait100ms);
  }
  SetAddress24(unit);
  WriteLines();
  WriteCommand(0x50);  // clear status
  WriteCommand(0xFF);  // read array
  FlushCommands();
  return status;
}

bool TF640x::EraseConfirmed(uint32_t unit) {
  // The erase left the part in read-status mode: read the status register
  // until it reports ready, then its error bits.
  const uint8_t status = SettledStatus(kErasePolls, unit);
  if ((status & kSrReady) && !(status & (kSrEraseError | kSrVppLow | kSrLocked))) return true;
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  ShowWideProgress(int(Wide() ? unit * 2 : unit));
  Fail("擦除失败!");
  return false;
}

void TF640x::EraseClick() {
  if (!CheckSignature()) return;
  SetMessage(T("擦除...", "Erase..."));
  if (!PowerOn()) return;
  WriteLines();
  Ep3->SelectVppPin(Row().VppPin);
  // The supply is checked once VPP is on, before the first command.
  if (!PowerOk()) return;
  const uint32_t units = Units(uint32_t(Row().LastAddress) + 1);
  const uint32_t small = uint32_t(Row().SmallBlock), main = uint32_t(Row().MainBlock);
  const uint32_t low = 8 * small;
  const uint32_t high = units > 8 * small ? units - 8 * small : 0;
  for (uint32_t a = 0; a < units;) {
    SetAddress24(a);
    ShowWideProgress(int(Wide() ? a * 2 : a));
    if (OptionBits & 2) {
      WriteCommand(0x60);
      WriteCommand(0xD0);
    }
    WriteCommand(0x20);
    WriteCommand(0xD0);
    for (int i = 0; i < EraseWaits; ++i) PutCommand1(CmdWait100ms);
    FlushCommands();
    if (!EraseConfirmed(a)) return;
    a += (a < low || a >= high) ? small : main;
  }
  // The status register said each block erased; the chip is read back as
  // well, whole: a block that reported success and kept data passed.
  if (!ChipReadsErased()) {
    Ep3->SelectVppPin(0);
    Ep3->SelectVccPin(0);
    Fail("擦除失败!");
    return;
  }
  SetLineHigh(2);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  SetMessage("OK");
}

void TF640x::WriteClick() {
  Span span;
  if (!TakeSpan(span) || !CheckSignature()) return;
  SetMessage(T("写...", "Programming..."));
  if (!PowerOn()) return;
  Ep3->SelectVccPin(Row().VccPin);
  ErrorFlag = 0;
  WriteLines();
  WriteCommand(0x50);  // clear status: its error bits then tell of this write alone
  PutCommand1(CmdWait100ms);
  SetAddress24(Units(span.device));
  Ep3->SelectVppPin(Row().VppPin);
  if (!PowerOk()) return;
  PutCommand1(CmdWait100ms);
  const bool wide = Wide();
  uint64_t device = span.device, buffer = span.buffer;
  const uint64_t bufferEnd = DataBufferSize();
  auto byteAt = [&](uint64_t b, uint64_t d) -> uint8_t {
    // The byte past the range end (or the buffer) is written as FFh: it
    // programs nothing.
    return d < span.end && b < bufferEnd ? DataBuffer[b] : 0xFF;
  };
  // A 16-bit row starts on a word.
  if (wide && (device & 1)) {
    --device;
    --buffer;
  }
  uint64_t sent = 0;
  while (device < span.end) {
    // The block unlock also goes to the first address of a range that
    // starts inside a block: that block would stay locked and refuse the
    // range's first bytes.
    const bool first = device == span.device || (wide && device + 1 == span.device);
    if ((OptionBits & 2) && ((device & 0xFFF) == 0 || first)) {
      WriteCommand(0x60);
      WriteCommand(0xD0);
    }
    if ((device & 0x1FFF) == 0) ShowWideProgress(int(device));
    if (wide) {
      const uint8_t lo = device >= span.device ? byteAt(buffer, device) : 0xFF;
      PutCommand3(CmdWriteWord, lo, byteAt(buffer + 1, device + 1));
      device += 2;
      buffer += 2;
      sent += 2;
    } else {
      PutCommand2(CmdWriteByte, byteAt(buffer, device));
      device += 1;
      buffer += 1;
      sent += 1;
    }
    if ((sent & 0x1FFF) == 0) FlushCommands();
  }
  // What the part reports of its words: a word of a locked block, or one
  // programmed with VPP low or that did not program, sets the status
  // register's error bits (kept until cleared), and the write said "OK!"
  // over them.
  const uint8_t status = SettledStatus(1, Units(span.device));
  // The chip deselected and the data leads released before it loses VCC:
  // the pin drivers then hold CE# and OE# low on the unpowered chip, and
  // the next power-up must find no data lead driven against its outputs.
  SetLineHigh(2);
  SetLineLow(3);
  FlushCommands();
  Ep3->SelectVppPin(0);
  if (!(status & kSrReady) || (status & kSrErrors)) {
    Ep3->SelectVccPin(0);
    Fail(Format(T("写失败! 状态寄存器=%02x", "Program failed! Status register %02x"), status));
    return;
  }
  ShowWideProgress(int(span.end) - 1);
  SetMessage("OK!");
  Ep3->SelectVccPin(0);
  Ep3->PinLow(28);
  Ep3->PinLow(26);
}

void TF640x::LockClick() {
  if (!CheckSignature()) return;
  SetMessage("Lock block...");
  if (!PowerOn()) return;
  WriteLines();
  Ep3->SelectVppPin(Row().VppPin);
  // The supply is checked once VPP is on, before the first command.
  if (!PowerOk()) return;
  // Every block of the chip, in bus units (words counted as half the size
  // on an 8-bit row too reached only the first half of its blocks).
  const uint32_t units = Units(uint32_t(Row().LastAddress) + 1);
  const uint32_t small = uint32_t(Row().SmallBlock);
  const uint32_t low = 8 * small;
  const uint32_t high = units > 8 * small ? units - 8 * small : 0;
  for (uint32_t a = 0; a < units;) {
    SetAddress24(a);
    ShowWideProgress(int(Wide() ? a * 2 : a));
    WriteCommand(0x60);
    WriteCommand(0x2F);
    FlushCommands();
    if (!LockConfirmed(a)) return;
    a += (a < low || a >= high) ? small : 8 * small;
  }
  SetLineHigh(2);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  SetMessage("OK");
}

bool TF640x::LockConfirmed(uint32_t unit) {
  // The lock command left the part in read-status mode.
  SetLineHigh(1);
  SetLineLow(3);
  ReadBlock(ReplyBuffer, 64);
  const uint8_t status = ReplyBuffer[0];
  // Then the block's lock configuration (identifier mode, block base + 2,
  // bit 0 locked).  The form does not know the boot side, so the block's
  // base is the parameter- or the main-block boundary below the address:
  // the configuration is read at both.
  bool locked = false;
  const uint32_t small = uint32_t(Row().SmallBlock), main = uint32_t(Row().MainBlock);
  for (uint32_t base : {small ? unit / small * small : unit, main ? unit / main * main : unit}) {
    SetAddress24(base + 2);
    WriteLines();
    WriteCommand(0x90);
    SetLineHigh(1);
    SetLineLow(3);
    ReadBlock(ReplyBuffer, 64);
    locked = locked || (ReplyBuffer[0] & 1) != 0;
  }
  SetAddress24(unit);
  WriteLines();
  WriteCommand(0x50);  // clear status
  WriteCommand(0xFF);  // read array
  FlushCommands();
  if ((status & kSrReady) && !(status & kSrErrors) && locked) return true;
  SetLineHigh(2);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  ShowWideProgress(int(Wide() ? unit * 2 : unit));
  Fail(T("加锁失败!", "Lock failed!"));
  return false;
}

void TF640x::ReadProtectionClick() {
  if (!PowerOn()) return;
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return;
  SetAddress24(0x80);
  WriteLines();
  WriteCommand(0x90);
  FlushCommands();
  SetLineHigh(1);
  SetLineLow(3);
  FlushCommands();
  ReadBlock(ReplyBuffer, 64);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  std::string text;
  for (int i = 0; i < 16; ++i) text += Format("%02x,", ReplyBuffer[i]);
  SetMessage(text);
}

void TF640x::ProgramProtection(int address, int value) {
  SetAddress24(uint32_t(address));
  WriteCommand(0xC0);
  WriteCommand(value & 0xFFFF);
}

void TF640x::WriteProtectionClick() {
  if (!CheckSignature()) return;
  SetMessage(T("写...", "Write..."));
  if (!PowerOn()) return;
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return;
  ErrorFlag = 0;
  WriteLines();
  Ep3->SelectVppPin(Row().VppPin);
  // The supply is checked once VPP is on, before the first command.
  if (!PowerOk()) return;
  const std::vector<std::pair<int, int>> sent = ProgramProtectionWords(0xFFFD);
  const bool good = ProtectionWritten(sent);
  SetLineLow(3);
  SetLineHigh(2);
  FlushCommands();
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  if (!good) {
    Fail(T("写保护寄存器失败!", "Protection register write failed!"));
    return;
  }
  SetMessage("OK!");
}

// The register read back in identifier mode from 80h (a word a bus unit):
// each user word as written, the lock word's cleared bits cleared.  A
// locked register (the lock word of an earlier write, or another chip's
// in the socket) keeps its old words and refuses the new ones: the write
// said "OK!" having written nothing.
bool TF640x::ProtectionWritten(const std::vector<std::pair<int, int>> &sent) {
  PutCommand1(CmdWait10ms);  // the last program ends
  SetAddress24(0x80);
  WriteLines();
  WriteCommand(0x90);
  SetLineHigh(1);
  SetLineLow(3);
  ReadBlock(ReplyBuffer, 64);
  SetAddress24(0);
  WriteLines();
  WriteCommand(0x50);  // clear status
  WriteCommand(0xFF);  // read array
  FlushCommands();
  const bool wide = Wide();
  for (const auto &[address, value] : sent) {
    const size_t unit = size_t(address - 0x80);
    const int got = wide ? ReplyBuffer[2 * unit] | ReplyBuffer[2 * unit + 1] << 8 : ReplyBuffer[unit];
    const bool lock = address == 0x80;
    if (lock ? (got & ~value & (wide ? 0xFFFF : 0xFF)) != 0 : got != value) return false;
  }
  return true;
}

}  // namespace kiv
