#include "devices/memory-parallel/P29f640.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

TP29f640x *P29f640x = nullptr;

namespace {

using Masks = std::array<std::array<uint32_t, 2>, 8>;
// Socket pins 43 (WE#), 44 (RESET# on the "sop44p29" adapter) and 46 (VSS)
// in the masks' pins 33-48 word.
constexpr uint32_t kSop44We = 0x400, kSop44WeResetVss = kSop44We | 0x800 | 0x2000;
constexpr std::array<int32_t, 8> kSizes = {0, 0x1FFFF, 0x3FFFF, 0x7FFFF, 0xFFFFF, 0x1FFFFF, 0x3FFFFF, 0x7FFFFF};

// Sizes of the "mem=" values a row takes (the others 0).
std::array<int32_t, 8> SizesFor(int from, int to) {
  std::array<int32_t, 8> s{};
  for (int m = from; m <= to; ++m) s[size_t(m)] = kSizes[size_t(m)];
  return s;
}

// Sizes of the listed "mem=" values only.
std::array<int32_t, 8> SizesAt(std::initializer_list<int> mems) {
  std::array<int32_t, 8> s{};
  for (int m : mems) s[size_t(m)] = kSizes[size_t(m)];
  return s;
}

WideBusRow P29Row(const char *bit, uint8_t unlockSet, int width, uint8_t vcc, uint8_t gnd, uint8_t hv,
                  uint8_t hv2, uint8_t hv3, std::array<int32_t, 8> sizes, const Masks &masks) {
  WideBusRow r;
  r.BitstreamName = bit;
  r.UnlockSet = unlockSet;
  r.BusWidth = width;
  r.VccPin = vcc;
  r.GndPin = gnd;
  r.HvPin = hv;
  r.HvPin2 = hv2;
  r.HvPin3 = hv3;
  r.SizeByMem = sizes;
  r.MaskByMem = masks;
  return r;
}

// What the parts of the lines that name a row take: their sizes (the rows
// took every size their design reaches, and a line naming one no part of
// the row has ran its part as another's, its upper part never read, erased
// or written), their VCC (the rows took up to 5.5 V on the Am29LV160D and
// S29GL064N, rated 3.6 V, and from 1.8 V on the 5 V parts, 4.5-5.5 V: the
// AT29C, Am29F016D, MBM29F800 and MBM29F080A), and the AT29C row's chip
// erase wait: its parts clear in 20 ms (Atmel AT29C020/AT29C040A), so the
// least "dly=" the form takes, one wait and the form's own one after it,
// is already past it, and more held the chip powered for as long as the
// line said.  The Am29/MBM29/S29GL parts' waits, before the form polls
// DQ6, stay within their sectors' erase (up to the form's 100 s).
constexpr WideBusRowParts k5V(int memMin, int memMax) {
  return {.memMin = memMin, .memMax = memMax, .vccMinMv = 4500, .vccMaxMv = 5500};
}
constexpr WideBusRowParts k3V(int memMin, int memMax) {
  return {.memMin = memMin, .memMax = memMax, .vccMinMv = 2700, .vccMaxMv = 3600};
}
constexpr WideBusRowParts kAt29c = {.memMin = 2, .memMax = 3, .vccMinMv = 4500, .vccMaxMv = 5500, .dlyMax = 1};

WideBusRow PageRow(WideBusRow r, int32_t pageBytes) {
  r.PageBytes = pageBytes;
  return r;
}

// The 8-Mbit x8/x16 parts in byte mode (BYTE# low): A-1 (DQ15) is their
// lowest address input, so the device code is byte 2, a protect cycle's A1
// and A6 are byte-address bits 2 and 7, and the commands go to bytes AAAh
// and 555h.  (Taken as a byte-wide part's, the rows read the maker code
// twice for the signature, sent each protect cycle's A1 and A6 one address
// bit low, past its sector's protect address, and their command cycles to
// addresses the part does not decode as commands.)
WideBusRow ByteModeRow(WideBusRow r) {
  r.WordShift = 1;
  r.Unlock = {0xAAA, 0x555};
  return r;
}

WideBusStyle P29Style() {
  WideBusStyle s;
  s.caption = "29f640";
  s.ranges = WideBusStyle::Ranges::PerOperation;
  s.inclusiveLoop = false;
  s.line6 = WideBusStyle::Line6::Untouched;
  s.vccOffFirst = false;
  s.allPinsLowAfterVerify = false;
  s.blankPowersTwice = false;
  s.autoKind = WideBusStyle::Auto::Repeat;
  s.autoDoneEnglish = "Achieved";
  s.blankFailEnglish = "%06x:Error=%02x";
  s.compareFailEnglish = "%06x:Error of (file=%02x,device=%02x)";
  return s;
}

// The firmware texts of the programmers this form does not run on.
constexpr const char *kOldFirmware[] = {"kiv4150 ver1.01 ", "kiv4150 ver1.02 ", "kiv4140 ver1.01 ",
                                        "kiv4140 ver1.02 "};

}  // namespace

const std::vector<WideBusRow> &TP29f640x::DeviceTable() {
  static const std::vector<WideBusRow> rows = {
      WideBusRow{},
      P29Row("tsop48at49f321.bit", 0, 16, 21, 100, 44, 12, 39, SizesFor(1, 7),
             Masks{{{0, 0},
                    {0xFFFFFFFE, 0x3CFF},
                    {0xFFFFFFFF, 0x3CFF},
                    {0xFFFFFFFF, 0x3CFF},
                    {0xFFFFFFFF, 0xBCFF},
                    {0xFFFFFFFF, 0xFCFF},
                    {0xFFFFFFFF, 0xFCFF},
                    {0xFFFFFFFF, 0xFEFF}}}),
      // The 16- and 64-Mbit masks left out DQ1 (31), DQ13, DQ6, DQ14,
      // RESET#, DQ15, VSS, BYTE# and A16 (41-48): a part with any of them
      // out of contact passed the contact check.  The 16-Mbit parts' leads
      // 10 and 13 (A20, A21 of the larger parts) and 14 are NC.
      // The row took every size from 128 KB to 8 MB, with masks at 128 KB-
      // 1 MB and 4 MB that left out DQ1 and leads 41-48 too and sensed leads
      // NC on parts of those sizes; no line of the row names those sizes,
      // and no part of theirs was checked against this design.  The row
      // takes the sizes of its lines' parts only (Am29LV160D, 2 MB;
      // S29GL064N, 8 MB): a line with another "mem=" is refused.
      ServedBy(P29Row("tsop48p29.bit", 0, 16, 21, 100, 44, 12, 39, SizesAt({5, 7}),
             Masks{{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0xFFFFCDFF, 0xFFFF}, {0, 0}, {0xFFFFFFFF, 0xFFFF}}}),
             k3V(5, 7)),
      // Its 16-Mbit mask left out A19 (1), A5 (19), DQ2, DQ3 (27, 28) and
      // DQ4 (41): a part with any of them out of contact passed the check.
      ServedBy(P29Row("mbm29f008tsop40.bit", 4, 8, 101, 101, 40, 14, 37, SizesFor(1, 5),
             Masks{{{0, 0},
                    {0, 0},
                    {0, 0},
                    {0xF3FBFFFE, 0xFF},
                    {0xF3FBFFFE, 0xFF},
                    {0xFFFFFFFF, 0x1FF},
                    {0, 0},
                    {0, 0}}}), k5V(5, 5)),
      // The SOP44 x16 adapters bring WE# (lead 43) to socket pin 43; this
      // one RESET# to 44 and the second VSS lead to 46 as well.  The masks
      // left those pins out: a part with WE#, RESET# or VSS out of contact
      // passed the contact check.
      // The row took 128 KB to 2 MB.  This design is the SO of the parts up
      // to 8 Mbit (RY/BY# on lead 1, WE# on 43, RESET# on 44): the 16-Mbit
      // parts have RESET#, A19 and WE# on leads 1, 43 and 44, where it drives
      // A19, WE# and RESET#, so such a part never answered (their design is
      // row 6).  Its 512 KB mask sensed lead 2 (A18 of the 8-Mbit parts), NC
      // on the 4-Mbit ones (Am29LV400B, AMD 21523), so such a good part failed
      // the contact check; the 128 and 256 KB masks sensed leads 2 and 3
      // (A18, A17) and, at 128 KB, 34 (A16), which no part of those sizes was
      // checked against.
      // The row takes 512 KB without lead 2 and 1 MB (its lines' MBM29F800).
      ServedBy(P29Row("sop44p29.bit", 0, 16, 21, 100, 44, 12, 39, SizesFor(3, 4),
             Masks{{{0, 0},
                    {0, 0},
                    {0, 0},
                    {0xFFFFFFFD, 0x3FF | kSop44WeResetVss},
                    {0xFFFFFFFF, 0x83FF | kSop44WeResetVss},
                    {0, 0},
                    {0, 0},
                    {0, 0}}}), k5V(4, 4)),
      // The two SOP44 designs had no contact mask: their lines (MBM29F800
      // SOP44 mem=4, AM29LV160D SOP44 mem=5) ran every operation with no
      // contact check, an empty socket ending "OK".  The masks are the
      // adapters' leads: the byte-wide design's VSS and BYTE# on pin 20,
      // RESET# on 48 (pins 1-31, 34-43, 48); the x16 design's VSS on 27 and
      // 46, RESET# on 47 (pins 1-31, 33-42, 46, 47).
      ServedBy(ByteModeRow(P29Row("mbm29f080sop44.bit", 0, 8, 21, 20, 48, 27, 3, SizesFor(1, 5),
                         Masks{{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0x7FFFFFFF, 0x87FE}, {0, 0}, {0, 0}, {0, 0}}})),
                         k5V(4, 4)),
      ServedBy(P29Row("Am29lv160sop44.bit", 0, 16, 21, 100, 47, 12, 39, SizesFor(5, 5),
             Masks{{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0x7FFFFFFF, 0x63FF | kSop44We}, {0, 0}, {0, 0}}}),
             k3V(5, 5)),
      // The AT29C page-write flash in the socket: 256-byte sectors; up to
      // 512 KB (mem=3, A18 on socket pin 5), and no VID on any of its pins
      // (socket pin 5 carries A18, rated for 6.25 V at most).
      ServedBy(PageRow(P29Row("at29c040dip32.bit", 4, 8, 36, 20, 0, 28, 30, SizesFor(1, 3),
                     Masks{{{0, 0},
                            {0xFFFFFFE0, 0x0D},
                            {0xFFFFFFE0, 0x0F},
                            {0xFFFFFFF0, 0x0F},
                            {0, 0},
                            {0, 0},
                            {0, 0},
                            {0, 0}}}),
              256), kAt29c),
      // The 8-Mbit mask, which the 16-Mbit size took too, left out A19 (1)
      // and A4 (29), and sensed lead 39, NC on the 8-Mbit parts (A20 of the
      // 16-Mbit ones): the 16-Mbit size has a mask of its own.
      ServedBy(P29Row("MBM29f080tsop40.bit", 4, 8, 21, 20, 2, 27, 5, SizesFor(1, 5),
             Masks{{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0xDFFFFFFF, 0xBF}, {0xDFFFFFFF, 0xFF}, {0, 0}, {0, 0}}}),
             k5V(4, 5)),
      P29Row("MBM29f016tsop48.bit", 3, 8, 21, 20, 46, 27, 1, SizesFor(1, 5),
             Masks{{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0x2FFFFC3F, 0xEFFC}, {0, 0}, {0, 0}}}),
      // The 8-Mbit mask left out A19, A18, A5, DQ2, DQ3, RESET# and DQ4
      // (socket pins 1, 2, 19, 27, 28, 40, 41) and sensed the NC lead 39.
      ServedBy(P29Row("mbm29f008tsop40.bit", 4, 8, 101, 101, 40, 14, 37, SizesFor(1, 5),
             Masks{{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0xFFFFFFFF, 0x1BF}, {0, 0}, {0, 0}, {0, 0}}}), k5V(4, 4)),
      // The 8-Mbit mask sensed the NC leads 9, 10 and 13 and left out
      // fourteen leads the part has (A18, A7, A5, A2, A0, VSS with BYTE#,
      // DQ1, A4 on 37, DQ13, DQ6, DQ7, DQ15/A-1, VSS on 46): every lead but
      // the NC ones (9, 10, 13, 14) now; socket pin 47 reaches none.
      ServedBy(ByteModeRow(P29Row("mbm29f008tsop48.bit", 4, 8, 21, 100, 0, 12, 40, SizesFor(1, 5),
                         Masks{{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0xFFFFCCFF, 0xBFFF}, {0, 0}, {0, 0}, {0, 0}}})),
                         k5V(4, 4)),
      P29Row("mbm29f008dip34.bit", 4, 8, 36, 20, 0, 28, 30, SizesFor(1, 5),
             Masks{{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0xFFFFFFF8, 0x1F}, {0, 0}, {0, 0}, {0, 0}}}),
  };
  return rows;
}

namespace {

// The sector protection methods ("prt=" k as bit 1 << k) every part of each
// row's lines has, by their datasheets: VID on RESET# with 60h cycles (1),
// VID on A9 and OE# with a WE# pulse (2), the chip protect command (3).
// The Am29LV160D has both VID methods; the Am29F016D, MBM29F800 and
// MBM29F080A the A9 method only ("must be implemented using programming
// equipment"); the S29GL064N neither (its protection is by commands the
// form does not send), so row 2, which seats it with the Am29LV160D, takes
// no method: the strictest every part of the row takes.  Rows 1, 9 and 12
// seat no line's part: every method their pins reach (rows 11 and 12 have
// no VID pin for RESET#).  (The rows took every method: "prt=" 1 on an
// Am29F016D or MBM29F800 row sent cycles the part takes for none, and the
// protect failed on a good chip.)
constexpr uint8_t kReset = 1 << 1, kA9 = 1 << 2, kCommand = 1 << 3, kAny = kReset | kA9 | kCommand;
constexpr std::array<uint8_t, 13> kRowMethods = {0, kAny, 0,   kA9, kA9, kA9,          kReset | kA9,
                                                 0, kA9,  kAny, kA9, kA9, kA9 | kCommand};

// The temporary sector unprotect (VID on RESET# while protected sectors
// are erased and programmed) of the parts a line names, by its row and
// size ("mem=").  The Am29LV160D, Am29F016D, MBM29F800 and MBM29F080A have
// it; the S29GL064N (row 2 at 8 MB) does not: its data sheet gives RESET#
// no high-voltage function (its protection is set and cleared by
// commands), so VID there unprotects nothing.  Rows 1 and 9 seat no line's
// part: their pin reaches RESET#.
bool TakesTemporaryUnprotect(int variant, int mem) { return !(variant == 2 && mem == 7); }

}  // namespace

std::string TP29f640x::LineFault(int variant, const std::string &params) {
  if (std::string fault = WideBusLineFault(DeviceTable(), variant, params); !fault.empty()) return fault;
  if (variant < 1 || variant >= int(DeviceTable().size())) return "";
  // The page-write row (the AT29C parts): 555h/2AAh reach no command of
  // theirs, and they have no sector protection to run or show.
  const bool jedecSectors = DeviceTable()[size_t(variant)].PageBytes == 0;
  const int cm3 = GetParamIn(params, "cm3="), prt = GetParamIn(params, "prt="), msk = GetParamIn(params, "msk=");
  if (cm3 != 0 && (cm3 != 3 || !jedecSectors))
    return T("器件参数 cm3= 不是本型号器件的命令地址!", "cm3= names no command addresses of the row's parts");
  if (prt != 0 && (prt > 3 || !jedecSectors || !(kRowMethods.at(size_t(variant)) & (1 << prt))))
    return T("器件参数 prt= 不是本型号器件的保护方法!", "prt= names no protection method of the row's parts");
  if (msk != 0 && (msk > 15 || !jedecSectors))
    return T("器件参数 msk= 错误, 不能操作!", "The device line's msk= is out of range: refused!");
  // "msk=" shows what the row's parts, pins and line do: the protection register
  // (8) is the AT49F321's only (the Am29/MBM29/S29GL parts have none, and
  // take its C0h cycles for no command), and the temporary unprotect (1) is
  // VID on the row's pin, which rows 11 and 12 have none of (the box showed,
  // ticked, and put nothing on the chip).
  const WideBusRow &row = DeviceTable()[size_t(variant)];
  if ((msk & 8) && row.BitstreamName != std::string("tsop48at49f321.bit"))
    return Format(T("器件参数 msk=%d: 本型号器件没有保护寄存器!", "msk=%d: the row's parts have no protection register"),
                  msk);
  // The protect and unprotect buttons (2, 4) run the line's method: without
  // one they powered the chip, did nothing and said "OK".
  if ((msk & 6) && prt == 0)
    return Format(T("器件参数 msk=%d: 没有 prt= 保护方法, 不能显示加保护/解保护!",
                    "msk=%d shows protect and unprotect, but the line names no prt= method"),
                  msk);
  if ((msk & 1) && row.HvPin == 0)
    return Format(T("器件参数 msk=%d: 本型号没有临时解保护的高压引脚!", "msk=%d: the row has no pin for the temporary unprotect"),
                  msk);
  if ((msk & 1) && !TakesTemporaryUnprotect(variant, GetParamIn(params, "mem=")))
    return Format(T("器件参数 msk=%d: 本型号器件没有临时解保护!", "msk=%d: the line's parts have no temporary unprotect"),
                  msk);
  return "";
}

TP29f640x::TP29f640x() : WideBusForm("TP29f640x", P29Style()) {
  AddDisplays(T("设置地址(16进制字节地址)", "Address(HEX)"), false);
  AddReadBlankVerify("读器件", "检查空", "校 对");
  AddOperation("Erase", "擦 除", [this] { EraseClick(); });
  AddOperation("Write", "写器件", [this] { WriteClick(); });
  AddOperation("MFG", "读厂家", [this] {
    if (SocketContactsOk()) MFGClick();
  });
  AddOperation("UnProtect", "解保护", [this] { UnProtectClick(); });
  AddOperation("Protect", "加保护", [this] { ProtectClick(); });

  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckBox6", T("解保护", "Unprotect"), false, "GroupBox1");
  AddCheckBox("CheckBox1", "擦除", true, "GroupBox1");
  AddCheckBox("CheckBox2", "检查空", true, "GroupBox1");
  AddCheckBox("CheckBox3", "写", true, "GroupBox1");
  AddCheckBox("CheckBox4", "校对", true, "GroupBox1");
  AddCheckBox("CheckBox7", T("加保护", "Protect"), false, "GroupBox1");
  AddCheckBox("CheckBox8", T("写Register", "Pro Register"), false, "GroupBox1");  // nothing reads it
  AutoSequence a;
  a.caption = T("运行", "Run");
  a.steps = {{"CheckBox6", "UnProtect"}, {"CheckBox1", "Erase"}, {"CheckBox2", "Blank"},
             {"CheckBox3", "Write"},     {"CheckBox4", "Verify"}, {"CheckBox7", "Protect"}};
  a.refPin = [this] { return int(Row().GndPin); };
  a.mask = [this] { return Row().Mask(MemIndex); };
  // The chip in the socket is programmed first, then the mass-production
  // wait takes it out and seats the next, after each good chip.  Every good
  // chip of the run is counted (counting once per run, after its last chip,
  // would count one chip for many).
  a.repeatForMassProduction = true;
  a.massWait = AutoSequence::MassWait::AfterEachChip;
  a.doneText = T("正常结束", "Achieved");
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); }, {"Blank", "Write", "Verify"});
  CheckEachChip(a);
  SetAutoSequence(a, "GroupBox1");
  DeclareDataAndRange();

  AddGroupBox("TempUnprotect", T("擦和写方式：", "Protect mode"));
  AddCheckBox("CheckBox5", T("临时解保护", "temporality Unprotect"), true, "TempUnprotect");

  AddGroupBox("Bit128", "Protection Register");
  for (const char *r : {"R1", "R2", "R3", "R4"}) AddEdit(r, r, "ffff", "", "Bit128");
  AddOperation("Button4", "读", [this] { ReadRegisterClick(); }, "Bit128");
  AddOperation("Button6", "写", [this] { WriteRegisterClick(); }, "Bit128");
  AddCheckBox("LockStatus", "加锁", false, "Bit128");
}

void TP29f640x::SetupDevice() {
  if (!IsEnglish()) {
    for (const char *old : kOldFirmware) {
      if (std::strcmp(ModelText, old) == 0) {
        // A refusal of the selection: the box, the message line and a failure.
        Refuse("硬件版本小于1.03不能运行");
        return;
      }
    }
  }
  if (!SetupPackage()) return;
  EraseWaits = GetParam("dly=");
  CommandSet = GetParam("cm3=");
  if (CommandSet == 3)
    SetLineHigh(6);
  else
    SetLineLow(6);
  ProtectMethod = GetParam("prt=");
  PulseNops = GetParam("ptw=");
  ShowMask = GetParam("msk=");
  SetVisible("TempUnprotect", (ShowMask & 1) != 0);
  SetVisible("Protect", (ShowMask & 2) != 0);
  SetVisible("CheckBox7", (ShowMask & 2) != 0);
  SetVisible("UnProtect", (ShowMask & 4) != 0);
  SetVisible("CheckBox6", (ShowMask & 4) != 0);
  SetVisible("Bit128", (ShowMask & 8) != 0);
  SetVisible("CheckBox8", (ShowMask & 8) != 0);
  Ep3->SetVpp(Row().HvPin ? 12000 : 5000);
  SetCaption(DeviceTitle);
  SetupSupplies();
  AutoRunning = 0;
}

// ---- Command cycles ---------------------------------------------------------

void TP29f640x::WriteUnlock1(int commandSet, int v) const {
  SetAddress24(Row().Unlock[0] ? Row().Unlock[0] : commandSet == 3 ? 0x555 : 0x5555);
  WriteCommand(v);
}

void TP29f640x::WriteUnlock2(int commandSet, int v) const {
  SetAddress24(Row().Unlock[1] ? Row().Unlock[1] : commandSet == 3 ? 0x2AA : 0x2AAA);
  WriteCommand(v);
}

void TP29f640x::ShowEraseTime(int n) {
  SetProgressMax(EraseWaits);
  ShowProgress(n);
  SetText("Edit6", std::to_string(n / 10 + 1) + " Sec");
}

void TP29f640x::SupplyOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

bool TP29f640x::TemporaryUnprotect() {
  if (!Checked("CheckBox5")) return true;
  // The box stays ticked while hidden: on a line whose parts have no
  // temporary unprotect it puts nothing on their RESET#.
  if (Row().HvPin && TakesTemporaryUnprotect(DeviceVariant, MemIndex)) Ep3->SelectVppPin(Row().HvPin);
  return PowerOk();
}

// ---- Identification ---------------------------------------------------------

void TP29f640x::MFGClick() {
  SetMessage(T("读MFG...", "MFG..."));
  if (!PowerOn() || !PowerOk()) return;
  WriteLines();
  for (int k : {1, 2, 7, 0}) SelectMode(k);
  // A page-write part takes a command only when its byte-load window has
  // closed after the last cycle.
  if (Row().PageBytes) {
    PutCommand1(CmdWaitPulse);
    PutCommand1(CmdWaitPulse);
  }
  FlushCommands();
  SetAddress24(0);
  SetLineHigh(1);
  SetLineLow(3);
  FlushCommands();
  ReadBlock(ReplyBuffer, 64);
  if (Row().PageBytes) {
    // The part keeps its identification mode until AA 55 F0 (the VCC
    // switch going off leaves its pin driven high): leave it, and let the
    // load window close.
    WriteLines();
    WriteUnlock1(CommandSet, 0xAA);
    WriteUnlock2(CommandSet, 0x55);
    WriteUnlock1(CommandSet, 0xF0);
    PutCommand1(CmdWaitPulse);
    PutCommand1(CmdWaitPulse);
    SetLineHigh(2);
    SetLineLow(3);
  }
  Ep3->SelectVccPin(0);
  ShowSignature();
}

// ---- Erase ------------------------------------------------------------------

// The erase is confirmed on the chip: one still running or not started
// (protected sectors) fails here instead of ending "OK".
bool TP29f640x::EraseConfirmed() {
  if (JedecEraseSettled(kErasePolls)) return true;
  SetLineHigh(2);
  FlushCommands();
  SupplyOff();
  Fail("擦除失败!");
  return false;
}

void TP29f640x::EraseClick() {
  if (!CheckSignature()) return;
  SetMessage(T("擦除...", "Erase..."));
  if (!PowerOn()) return;
  if (!TemporaryUnprotect()) return;
  WriteLines();
  for (int k : {1, 2, 4, 1, 2, 5}) SelectMode(k);
  for (int i = 0; i <= EraseWaits; ++i) {
    PutCommand1(CmdWait100ms);
    FlushCommands();
    ShowEraseTime(i);
  }
  SetProgressMax(Row().LastAddress);
  if (!EraseConfirmed()) return;
  SetLineHigh(2);
  FlushCommands();
  SupplyOff();
  SetMessage("OK");
}

// ---- Program ----------------------------------------------------------------

void TP29f640x::WriteClick() {
  Span span;
  if (!TakeSpan(span) || !CheckSignature()) return;
  SetMessage(T("写...", "Programming..."));
  if (!PowerOn()) return;
  Ep3->SelectVccPin(Row().VccPin);
  if (!TemporaryUnprotect()) return;
  if (Row().PageBytes) {
    ErrorFlag = 0;
    WritePages(span);
    FinishWrite(span);
    return;
  }
  const bool wide = Wide();
  uint64_t device = span.device, buffer = span.buffer;
  // A 16-bit row starts on a word: the byte before an odd start goes out
  // as FFh and programs nothing (word pairs taken from an odd start would
  // put every byte one place off).
  const bool oddStart = wide && (device & 1);
  if (oddStart) {
    --device;
    --buffer;
  }
  SetAddress24(Units(uint32_t(device)));
  ErrorFlag = 0;
  WriteLines();
  const uint64_t bufferEnd = DataBufferSize();
  // Bytes past the range end (or the buffer) go out as FFh: they program
  // nothing.  An 8-bit row stops at the end.  Pairs written on to a range
  // that ends on an even address would program the byte after it from the
  // buffer, a byte the user left out of the write.
  auto byteAt = [&](uint64_t b, uint64_t d) -> uint8_t {
    return d >= span.device && d < span.end && b < bufferEnd ? DataBuffer[b] : 0xFF;
  };
  uint64_t sent = 0;
  while (device < span.end) {
    if ((device & 0xFFF) == 0) ShowWideProgress(int(device));
    if (wide) {
      PutCommand3(CmdWriteWord2, byteAt(buffer, device), byteAt(buffer + 1, device + 1));
      for (int k = 0; k < PulseNops; ++k) PutCommand1(CmdNop);
      device += 2;
      buffer += 2;
      sent += 2;
    } else {
      PutCommand2(CmdWriteByte2, byteAt(buffer, device));
      for (int k = 0; k < PulseNops; ++k) PutCommand1(CmdNop);
      device += 1;
      buffer += 1;
      sent += 1;
    }
    // The queue goes out every 8 KB of data (well inside the queue and the
    // programmer's time-out at the slowest datasheet program time).
    if ((sent & 0x1FFF) == 0) FlushCommands();
  }
  FinishWrite(span);
}

void TP29f640x::FinishWrite(const Span &span) {
  // What the write put on the chip is read back: a program command to a
  // protected sector is ignored (the part returns to reading with no DQ5
  // failure), and a write with the temporary unprotect not reaching the
  // chip ended "OK!" with none of its bytes held.  The temporary unprotect's
  // VID leaves RESET# first: a byte the read-back finds wrong cuts VCC,
  // which left the 12 V on a chip without its supply.
  Ep3->SelectVppPin(0);
  const bool held = SpanReadsBack(span);
  // The chip deselected and the data leads released before it loses VCC.
  SetLineHigh(2);
  SetLineLow(3);
  FlushCommands();
  if (held) {
    ShowWideProgress(int(span.end) - 1);
    SetMessage("OK!");
  }
  SupplyOff();
  Ep3->PinLow(28);
  Ep3->PinLow(26);
}

// A page-write part rewrites a whole sector from the bytes loaded into it
// (the others become FFh), and a load ends when no byte follows within its
// byte-load window (150 us).  So each aligned sector the range touches goes
// out in one transfer: AAh/55h/A0h (software data protection on), then its
// bytes back to back; a sector the range covers only in part takes its
// other bytes from the chip, read before the first sector is written.  The
// load window and the sector's write time (10 ms) pass before the next
// command.
void TP29f640x::WritePages(const Span &span) {
  if (span.end <= span.device) return;
  const uint64_t page = uint64_t(Row().PageBytes);
  const uint64_t first = span.device / page * page, last = (span.end - 1) / page * page;
  const bool partFirst = span.device > first || span.end < first + page;
  const bool partLast = last > first && span.end < last + page;
  std::vector<uint8_t> head(page, 0xFF), tail(page, 0xFF);
  if (partFirst || partLast) {
    SetLineHigh(1);
    SetLineLow(3);
    SetLineLow(2);
    if (partFirst) {
      SetAddress24(uint32_t(first));
      ReadBlock(head.data(), int(page));
    }
    if (partLast) {
      SetAddress24(uint32_t(last));
      ReadBlock(tail.data(), int(page));
    }
  }
  WriteLines();
  const uint64_t bufferEnd = DataBufferSize();
  std::vector<uint8_t> data(page);
  for (uint64_t p = first; p <= last; p += page) {
    if ((p & 0xFFF) == 0) ShowWideProgress(int(p));
    const std::vector<uint8_t> &chip = p == first ? head : tail;
    for (uint64_t i = 0; i < page; ++i) {
      const uint64_t d = p + i, b = span.buffer + (d - span.device);
      if (d < span.device || d >= span.end)
        data[i] = chip[i];
      else
        data[i] = b < bufferEnd ? DataBuffer[b] : 0xFF;
    }
    WriteUnlock1(CommandSet, 0xAA);
    WriteUnlock2(CommandSet, 0x55);
    WriteUnlock1(CommandSet, 0xA0);
    SetAddress24(uint32_t(p));
    for (uint8_t b : data) PutCommand2(CmdWriteByte2, b);
    // tBLC, then tWC.
    PutCommand1(CmdWait10ms);
    PutCommand1(CmdWaitPulse);
    PutCommand1(CmdWaitPulse);
    FlushCommands();
  }
}

// ---- Protection -------------------------------------------------------------

void TP29f640x::ProtectRun(bool protect) {
  if (!CheckSignature()) return;
  SetMessage(protect ? T("加保护...", "Protect...") : T("解除保护...", "Unprotect..."));
  if (!PowerOn() || !PowerOk()) return;
  bool done = true;
  switch (ProtectMethod) {
    case 1: done = SectorProtectHv(protect); break;
    case 2: done = SectorProtectPulse(protect); break;
    case 3: done = ChipProtectCommand(protect); break;
    default: break;
  }
  if (!done) return;
  if (ProtectMethod >= 1 && ProtectMethod <= 3 && !ProtectionReadsBack(protect)) {
    SupplyOff();
    Fail(protect ? T("保护失败!", "Protect failed!") : T("解保护失败!", "Unprotect failed!"));
    return;
  }
  SupplyOff();
  if (!ErrorFlag) SetMessage("OK");
}

// The protect and unprotect end with a read-back of each sector they acted
// on: word 2 of the sector in the autoselect mode (01h protected, 00h not),
// entered by the cycles of the signature read, the high voltage off first.
// Without it the step said "OK" on the commands sent alone, and a sector
// that did not take (or a chip that took no pulse) was passed and counted.
bool TP29f640x::ProtectionReadsBack(bool protect) {
  const uint32_t from = Units(HexValue("Edit2")), to = Units(HexValue("Edit3"));
  Ep3->SelectVppPin(0);
  PutCommand1(CmdWait10ms);
  WriteLines();
  for (int k : {1, 2, 7, 0}) SelectMode(k);
  SetLineHigh(1);
  SetLineLow(3);
  bool held = true;
  for (uint32_t a = from; a < to && held; a += 0x1000) {
    SetAddress24((a & ~0xFFFu) | (0x02u << Row().WordShift));
    ReadBlock(ReplyBuffer, 64);
    held = (ReplyBuffer[0] & 0x01) == (protect ? 0x01 : 0x00);
  }
  SetLineHigh(2);
  FlushCommands();
  return held;
}

void TP29f640x::ProtectClick() { ProtectRun(true); }
void TP29f640x::UnProtectClick() { ProtectRun(false); }

// The protection range: Edit2 up to Edit3 (not included), in bus units.
// Both high-voltage ways check the supply once the high voltage is on,
// before the first pulse (false: an over-current, nothing sent).
bool TP29f640x::SectorProtectHv(bool protect) {
  const uint32_t from = Units(HexValue("Edit2")), to = Units(HexValue("Edit3"));
  SetLineHigh(3);
  SetLineLow(2);
  SetLineLow(1);
  Ep3->SelectVppPin(Row().HvPin);
  if (!PowerOk()) return false;
  // The first 60h with VID on RESET# selects the protect mode (any other
  // first write would start the temporary unprotect): it goes out once at
  // the first unit, so the first unit's own write protects it too.
  if (from < to) {
    SetAddress24((from & ~0xFFFu) | ((protect ? 0x02u : 0x42u) << Row().WordShift));
    WriteCommand(0x60);
  }
  for (uint32_t a = from; a < to; a += 0x1000) {
    SetAddress24((a & ~0xFFFu) | ((protect ? 0x02u : 0x42u) << Row().WordShift));
    ShowWideProgress(int(Wide() ? a * 2 : a));
    WriteCommand(0x60);
    PutCommand1(CmdWait10ms);
    PutCommand1(CmdWait10ms);
    FlushCommands();
  }
  SetLineHigh(2);
  FlushCommands();
  return true;
}

bool TP29f640x::SectorProtectPulse(bool protect) {
  const uint32_t from = Units(HexValue("Edit2")), to = Units(HexValue("Edit3"));
  // A9 takes the high voltage: its address bit stays high under it, so the
  // address lines never drive the lead low against the switch (the chip
  // takes A9 at VID whatever the bit).
  const uint32_t a9 = 0x200u << Row().WordShift;
  SetLineHigh(3);
  SetLineLow(2);
  SetLineLow(1);
  SetAddress24((from & ~0xFFFu) | a9);
  Ep3->SelectVppPin(Row().HvPin2);
  Ep3->SelectVppPin(Row().HvPin3);
  if (!PowerOk()) return false;
  for (uint32_t a = from; a < to; a += 0x1000) {
    SetAddress24((a & ~0xFFFu) | a9 | ((protect ? 0x02u : 0x42u) << Row().WordShift));
    ShowWideProgress(int(Wide() ? a * 2 : a));
    PutCommand3(CmdLoadWord, 0xFF, 0xFF);
    SetLineLow(4);
    PutCommand1(CmdWaitShort);
    SetLineHigh(4);
    FlushCommands();
  }
  SetLineHigh(2);
  FlushCommands();
  return true;
}

// The unprotect of these parts is refused once the chip is powered: the
// refusal in its box returned into the run's end, which showed "OK" (and
// the auto went on to count the chip).  The supplies go off first, as on
// every failure path of the form.
bool TP29f640x::ChipProtectCommand(bool protect) {
  if (!protect) {
    SupplyOff();
    Refuse("这个器件只能加保护，不能解保护！");
    return false;
  }
  SetLineHigh(3);
  SetLineLow(2);
  SetLineLow(1);
  WriteUnlock1(CommandSet, 0xAA);
  WriteUnlock2(CommandSet, 0x55);
  WriteUnlock1(CommandSet, 0x80);
  WriteUnlock1(CommandSet, 0xAA);
  WriteUnlock2(CommandSet, 0x55);
  WriteUnlock1(CommandSet, 0x40);
  for (int i = 0; i < 10; ++i) PutCommand1(CmdWait100ms);
  SetLineHigh(2);
  FlushCommands();
  return true;
}

// ---- Protection register ----------------------------------------------------

void TP29f640x::ProgramProtection(int address, int value) {
  const bool set3 = Row().UnlockSet == 3;
  SetAddress24(set3 ? 0x555 : 0x5555);
  WriteCommand(0xAA);
  SetAddress24(set3 ? 0x2AA : 0x2AAA);
  WriteCommand(0x55);
  SetAddress24(set3 ? 0x555 : 0x5555);
  WriteCommand(0xC0);
  SetAddress24(uint32_t(address));
  WriteCommand(value);
}

void TP29f640x::ReadRegisterClick() {
  if (!CheckSignature()) return;
  if (!PowerOn() || !PowerOk()) return;
  WriteLines();
  for (int k : {1, 2, 7, 0}) SelectMode(k);
  SetLineHigh(1);
  SetLineLow(3);
  SetAddress24(0x80);
  ReadBlock(ReplyBuffer, 64);
  Ep3->SelectVccPin(0);
  std::string text;
  for (int i = 0; i < 18; ++i) text += Format("%02x,", ReplyBuffer[i]);
  SetMessage(text);
}

void TP29f640x::WriteRegisterClick() {
  if (!CheckSignature()) return;
  SetMessage(T("写Status...", "Write Status..."));
  if (!PowerOn() || !PowerOk()) return;
  ErrorFlag = 0;
  WriteLines();
  ProgramProtectionWords(0xFFF0);
  SetLineLow(3);
  SetLineHigh(2);
  FlushCommands();
  Ep3->SelectVccPin(0);
  SetMessage("OK!");
}

}  // namespace kiv
