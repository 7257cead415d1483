#include "devices/memory-parallel/I27c.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

Ti27cx *i27cx = nullptr;

namespace {

// One row: bitstream, program line, VCC, VPP and GND pins, the programming
// voltage, and per "mem=" value (from 2 = 128 KB up) the size and the
// contact mask.
//
// The programming voltage is 12.7 V where the datasheets of the package's
// parts allow it (M27C160: 12.5 V +-0.25 V); the Atmel packages' parts
// (AT27C1024/2048/4096) take 13.0 V +-0.25 V, which also lies inside the
// ST M27C4002's 12.75 V +-0.25 V, and the M27C322/M27V322 12 V +-0.25 V:
// 12.7 V would program neither.
//
// The highest VCC a line may give ("vcc=", the programming VCC the form
// runs every operation at) is the row's parts' programming VCC at its
// upper edge: 6.25 V +-0.25 V for the ST parts (M27C160, M27C4002,
// M27C322/M27V322), 6.5 V +-0.25 V for the Atmel AT27C1024/2048/4096; the
// row that seats both (the 27C4096 DIP40) the band both take, 6.25 to
// 6.5 V (it took either's, 6.0 V an Atmel part is not programmed at nor
// 6.75 V an ST one's past).  Not the 5.5 V of a
// read: the parts are programmed, and verified, above it.  The lowest is
// that band's lower edge (6.0 V for the ST parts, 6.25 V for the Atmel
// ones): a line's 3 V ran the program pulses and the verify at a supply
// the parts are not programmed at.
//
// Each row takes the sizes ("mem=") of the parts its package design
// seats: the 42-lead DIP design of the M27C160 its 2 MB and the 1 MB
// M27C800 of the same pin-out (ST's 42-lead 16-bit EPROMs); the M27C322
// and M27V320 designs the 4 MB parts.  The 42-lead rows took every size
// from 128 KB (the M27C322 design 2 MB too): no part of those sizes is
// made for their designs, and a line naming one ran the designs' programming
// voltage and pulses on a part they were not wired for.
// The shortest "dly=" a row takes: the program pulse is "dly=" short
// waits (10 us) at the delay box's 1 time, and no shorter than the
// shortest pulse of any part of the row: the ST M27C160 and M27C322 and
// the Atmel AT27C4096 45 or 47.5 us (5), the AT27C1024 and the ST M27C4002
// 95 us (10; the DIP40 row seats the M27C4002 beside the AT27C4096).  A
// line's shorter pulse programmed words that did not hold; the longest
// pulse, at the box's 4 times, stays within every part's overprogramming
// budget at the form's bound of 12.
struct MemMask {
  int mem;
  uint32_t low, high;
};

WideBusRow I27Row(const char *bit, int programLine, uint8_t vcc, uint8_t vpp, uint8_t gnd, int vppMv, int vccMinMv,
                  int vccMaxMv, int dlyMin, std::initializer_list<MemMask> masks) {
  static constexpr std::array<int32_t, 8> kSizes = {0, 0, 0x1FFFF, 0x3FFFF, 0x7FFFF, 0xFFFFF, 0x1FFFFF, 0x3FFFFF};
  WideBusRow r;
  r.BitstreamName = bit;
  r.SpareText = "No need";
  r.LastAddress = 0xFFFF;
  r.BusWidth = 16;
  r.VccPin = vcc;
  r.VppPin = vpp;
  r.GndPin = gnd;
  r.SmallBlock = programLine;
  r.VppMillivolts = vppMv;
  r.VccMinMillivolts = vccMinMv;
  r.VccMaxMillivolts = vccMaxMv;
  r.DlyMin = dlyMin;
  for (const MemMask &m : masks) {
    r.SizeByMem[size_t(m.mem)] = kSizes[size_t(m.mem)];
    r.MaskByMem[size_t(m.mem)] = {m.low, m.high};
  }
  return r;
}

WideBusStyle I27Style() {
  WideBusStyle s;
  s.caption = T("intel 27", "intel 28f640");
  s.ranges = WideBusStyle::Ranges::Stored;
  s.inclusiveLoop = false;
  s.readStopsAtRangeEnd = false;
  s.line6 = WideBusStyle::Line6::Low;
  s.eprom = true;
  s.autoKind = WideBusStyle::Auto::Once;
  s.autoDoneEnglish = "Achieved";
  s.blankFailEnglish = "%06x:Error at %02x";
  s.compareFailEnglish = "%06x:Error at (file=%02x,device=%02x)";
  return s;
}

}  // namespace

namespace {
constexpr uint8_t kGVppPin = 12;  // G/VPP of the 42- and 44-lead parts
}  // namespace

// The masks sense the socket pins the adapters bring the parts' leads to:
// on the adapter ground (GND code 100) the second VSS lead's socket pin 46,
// on the PLCC44 adapters VCC on 42 and VPP on 48.  The rows sensed only
// the DIP40 places the boards also bring those nets out on (30, 40, 1): a
// part whose VSS, VCC or VPP pin lost contact passed the contact check.
constexpr uint32_t kPin42 = 0x200, kPin46 = 0x2000, kPin48 = 0x8000;

const std::vector<WideBusRow> &Ti27cx::DeviceTable() {
  static const std::vector<WideBusRow> rows = {
      WideBusRow{},
      I27Row("m27c160dip42.bit", 2, 21, 31, 100, 12700, 6000, 6500, 5,
             {{5, 0xFFFFFFFF, 0x80FF | kPin46}, {6, 0xFFFFFFFF, 0x81FF | kPin46}}),
      I27Row("at27c2048dip40.bit", 4, 40, 1, 100, 13000, 6250, 6750, 10,
             {{2, 0xFFFFFFFF, 0xDF | kPin46}, {3, 0xFFFFFFFF, 0xFF | kPin46}}),
      I27Row("at27c4096dip40.bit", 2, 40, 1, 100, 13000, 6250, 6500, 10, {{4, 0xFFFFFFFF, 0xFF | kPin46}}),
      I27Row("at27c2048p44.bit", 4, 42, 48, 100, 13000, 6250, 6750, 10,
             {{2, 0xFFFFFFFF, 0xDF | kPin42 | kPin46 | kPin48}, {3, 0xFFFFFFFF, 0xFF | kPin42 | kPin46 | kPin48}}),
      I27Row("at27c4096p44.bit", 2, 42, 48, 12, 13000, 6250, 6750, 5, {{4, 0xFFFFFFFF, 0xFF | kPin42 | kPin48}}),
      I27Row("m27c322dip42.bit", 2, 21, 12, 100, 12000, 6000, 6500, 5, {{7, 0xFFFFFFFF, 0x81FF | kPin46}}),
      I27Row("m27v320sop44.bit", 2, 21, 12, 100, 12000, 6000, 6500, 5, {{7, 0xFFFFFFFF, 0x81FF}}),
  };
  return rows;
}

Ti27cx::Ti27cx() : WideBusForm("Ti27cx", I27Style()) {
  AddDisplays("设置地址", true);
  SetTypeControl("Edit7");
  AddComboBox("ComboBox1", T("写延迟:", "Delsy"), {T("1 倍", "1 time"), T("2 倍", "2 time"), T("4 倍 ", "4 time ")},
              T("1 倍", "1 time"));
  AddReadBlankVerify("读器件", "检查空", "校 对");
  AddOperation("Write", "写器件", [this] { WriteClick(); });
  AddOperation("MFG", "读厂家", [this] {
    if (SocketContactsOk()) MFGClick();
  });
  AddAutoGroup(false);
}

void Ti27cx::SetupDevice() {
  if (!SetupPackage()) return;
  PulseWaits = GetParam("dly=");
  Ep3->SetVpp(Row().VppMillivolts);
  SetCaption(Format("0 to %x", Row().LastAddress));
  SetMessage(Format("type=%d,mem=%d", DeviceVariant, MemIndex));
  SetTypeText(DeviceTitle);
  SetupSupplies();
}

void Ti27cx::WriteCommand(int v) {
  Ep3->WritePort(0, v);
  SetLineHigh(2);
  WriteFpgaRegister(RegControlLine, 0x19);
  SetLineLow(2);
  SetLineLow(4);
  WriteFpgaRegister(RegControlLine, 0x09);
  SetLineHigh(2);
  SetLineHigh(4);
}

void Ti27cx::MFGClick() {
  if (!PowerOn()) return;
  // The M27C322 and M27V320 rows have VPP on G (socket pin 12), the lead
  // line 3 strobes low for the read: 12 V there met the strobe and put the
  // part in its programming mode, so these rows read without it.
  const bool vppOnStrobe = Row().VppPin == kGVppPin;
  if (!vppOnStrobe) Ep3->SelectVppPin(Row().VppPin);
  SetLineLow(1);
  SetLineHigh(3);
  SetAddress24(0);
  WriteCommand(0x90);
  SetLineHigh(1);
  SetLineLow(3);
  PutCommand1(CmdReadBlock2);
  if (FlushAndRead(ReplyBuffer, 1024) != 1024) FatalExit("Read USB bad!");
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  ReadId[0] = ReplyBuffer[0];
  ReadId[1] = ReplyBuffer[1];
  ReadId[2] = 0;
  SetMessage(Format("MFG ID=%02x,%02x", ReadId[0], ReadId[1]));
}

void Ti27cx::WriteClick() {
  // Whole words from the one holding the start to the one holding the
  // (inclusive) end; a word's byte outside the range goes out as FFh and
  // programs nothing, and every byte keeps its place against the buffer.
  uint64_t first = 0, last = 0;
  if (!TakeStoredWriteRange(first, last) || !CheckSignature()) return;
  SetMessage(T("写...", "Programming..."));
  if (!PowerOn() || !PowerOk()) return;
  auto byteAt = [&](uint64_t d) -> uint8_t {
    return d >= first && d <= last ? DataBuffer[BufferStart + (d - first)] : 0xFF;
  };
  ErrorFlag = 0;
  uint64_t device = first & ~uint64_t(1);
  SetAddress24(uint32_t(device / 2));
  const std::string combo = Text("ComboBox1");
  const int m = combo.empty() || combo[0] < '1' || combo[0] > '9' ? 1 : combo[0] - '0';
  const int line = ProgramLine();
  SetLineLow(1);
  SetLineLow(2);
  SetLineHigh(line);
  SetLineHigh(3);
  Ep3->SelectVppPin(Row().VppPin);
  // The supply checked once VPP is on, before the first pulse: with the
  // check made at VCC only, an over-current at the programming voltage
  // pulsed every word and ended "OK!".
  if (!PowerOk()) return;
  for (uint64_t sent = 0; device <= last; device += 2, sent += 2) {
    if ((device & 0xFFF) == 0) ShowWideProgress(int(device));
    PutCommand3(CmdLoadWord, byteAt(device), byteAt(device + 1));
    SetLineLow(line);
    for (int i = 0; i < PulseWaits * m; ++i) PutCommand1(CmdWaitShort);
    SetLineHigh(line);
    PutCommand1(CmdProgramWord);
    if ((sent & 0x3FF) == 0x3FE) FlushCommands();  // 512 words a transfer
  }
  // The data leads released and the chip deselected before VPP and VCC go.
  SetLineHigh(2);
  SetLineLow(3);
  FlushCommands();
  Ep3->SelectVppPin(0);
  ShowWideProgress(int(last));
  SetMessage("OK!");
  Ep3->SelectVccPin(0);
  Ep3->PinLow(28);
  Ep3->PinLow(26);
}

}  // namespace kiv
