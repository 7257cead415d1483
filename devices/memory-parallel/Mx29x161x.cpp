#include "devices/memory-parallel/Mx29x161x.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

TMx29x161x1 *Mx29x161x1 = nullptr;

namespace {

using Masks = std::array<std::array<uint32_t, 2>, 8>;
constexpr std::array<int32_t, 8> kSizes = {0, 0x1FFFF, 0x3FFFF, 0x7FFFF, 0xFFFFF, 0x1FFFFF, 0, 0};

WideBusRow MxRow(const char *bit, int32_t last, uint8_t vcc, uint8_t gnd, int maskMem, uint32_t low,
                 uint32_t high, bool statusAfterErase) {
  WideBusRow r;
  r.StatusAfterErase = statusAfterErase;
  r.CommandUnprotect = statusAfterErase;  // the MXIC row's part
  r.BitstreamName = bit;
  r.LastAddress = last;
  r.BusWidth = 8;
  r.VccPin = vcc;
  r.GndPin = gnd;
  r.SizeByMem = kSizes;
  r.MaskByMem[size_t(maskMem)] = {low, high};
  // Both rows' parts are 5 V flash (4.5-5.5 V): a "vcc=" of 3000 left them
  // below their write lock-out, the erase and the writes taking nothing.
  r.VccMinMillivolts = 4500;
  return r;
}

WideBusStyle MxStyle() {
  WideBusStyle s;
  s.caption = "MXIC";
  s.ranges = WideBusStyle::Ranges::Stored;
  s.inclusiveLoop = false;
  s.line6 = WideBusStyle::Line6::High;
  s.autoKind = WideBusStyle::Auto::Once;
  s.autoDoneEnglish = "Achieved";
  s.blankFailEnglish = "%06x:出错! 器件不空=%02x";
  // The form's own English texts: "Read..."; the blank check keeps its
  // Chinese progress text.
  s.readTextEnglish = "Read...";
  s.blankTextEnglish = "检查空...";
  return s;
}

constexpr uint8_t kSrReady = 0x80, kSrEraseFail = 0x20, kSrProgramFail = 0x10;

}  // namespace

const std::vector<WideBusRow> &TMx29x161x1::DeviceTable() {
  static const std::vector<WideBusRow> rows = {
      WideBusRow{},
      // The MXIC parts answer an erase with their status register, the
      // 29F002 class with DQ6 toggling (it has no status register).
      // In byte mode the part answers its maker code at bytes 0 and 1, its
      // device code at byte 2.
      [] {
        WideBusRow r = MxRow("mx1611sop44.bit", 0x1FFFFF, 21, 30, 4, 0xFFFFFFF8, 0x1F, true);
        r.IdBytes = 3;
        return r;
      }(),
      // The 29F002-class parts hold 256 KB: the sizes past it ("mem=" 3 to
      // 5, which the table shares with the first row) reach addresses the
      // DIP32 parts do not have (A18 is lead 1, not connected on them).
      [] {
        WideBusRow r = MxRow("em29f002dip32.bit", 0xFFFF, 36, 20, 2, 0xFFFFFFE0, 0x0D, false);
        for (size_t m = 3; m < r.SizeByMem.size(); ++m) r.SizeByMem[m] = 0;
        return r;
      }(),
  };
  return rows;
}

// The set-up grounds the "gnd=" pin, and the unprotect and the command
// erase (which make no contact check, the check that selects the row's
// ground) run on it: without "gnd=", or with another pin, they powered a
// chip that had no ground and ended "OK" with nothing done (a protected
// sector stayed protected).  Such a line is refused.
std::string TMx29x161x1::LineFault(int variant, const std::string &params) {
  if (std::string fault = WideBusLineFault(DeviceTable(), variant, params); !fault.empty()) return fault;
  if (variant < 1 || variant >= int(DeviceTable().size())) return "";
  if (GetParamIn(params, "gnd=") != DeviceTable()[size_t(variant)].GndPin) return T("器件参数 gnd= 不是该型号的地线脚!", "gnd= is not the row's ground pin");
  return "";
}

TMx29x161x1::TMx29x161x1() : WideBusForm("TMx29x161x1", MxStyle()) {
  AddDisplays("设置地址", true);
  SetTypeControl("Edit7");
  AddExitButton("退出");
  AddReadBlankVerify("读器件", "检查空", "校 对");
  AddOperation("Erase", "擦 除", [this] { EraseClick(); });
  AddOperation("Write", "写器件", [this] { WriteClick(); });
  AddOperation("MFG", "读厂家", [this] { IdButtonClick(); });
  AddAutoGroup(true);
  AddOperation("Button2", "解保护", [this] {
    if (SocketContactsOk()) UnprotectClick();
  });
  AddOperation("Button3", "Erase", [this] {
    if (SocketContactsOk()) CommandEraseClick();
  });
}

void TMx29x161x1::SetupDevice() {
  if (!SetupBegin()) return;
  LoadBitstream(Row().BitstreamName);
  EraseWaits = GetParam("dly=");
  GndValue = GetParam("gnd=");
  SetupSizes();
  Ep3->SetVpp(12000);
  SetCaption(Format("0 to %x", Row().LastAddress));
  SetTypeText(DeviceTitle);
  ShowRanges();
  VccMillivolts = GetParam("vcc=");
  Ep3->SetVcc(VccMillivolts);
  Ep3->SelectGndPin(GndValue);
  AutoRunning = 0;
}

void TMx29x161x1::WriteByte(int v) {
  PutCommand2(CmdWriteByte2, uint8_t(v));
  SetLineLow(4);
  SetLineHigh(4);
}

void TMx29x161x1::WriteUnlock1(int v) {
  SetAddress24(0xAAAA);
  WriteByte(v);
}

void TMx29x161x1::WriteUnlock2(int v) {
  SetAddress24(0x5554);
  WriteByte(v);
}

// The write lines, then AA 55 90: the part answers its silicon ID.
void TMx29x161x1::EnterSiliconId() {
  SetLineLow(1);
  SetLineHigh(3);
  SetLineLow(2);
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  WriteUnlock1(0x90);
}

void TMx29x161x1::MFGClick() {
  if (!PowerOn()) return;
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return;
  SelectMode(0);
  SetAddress24(0);
  EnterSiliconId();
  SelectMode(0);
  FlushCommands();
  SetLineHigh(1);
  SetLineLow(3);
  SetLineLow(2);
  FlushCommands();
  ReadBlock(ReplyBuffer, 64);
  for (int i = 0; i < 4; ++i) ReadId[i] = ReplyBuffer[i];
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  // A part that does not take the identify command (the DIP32 row's parts
  // decode their commands at 5555h/2AAAh) goes on reading its array, and
  // the button showed an erased chip's "ff,ff,ff" as its codes.
  if (!IsJedecMakerCode(ReadId[0])) {
    Fail(Format(T("器件没有回应读ID命令! (读到 %02x,%02x,%02x)", "The chip did not answer the ID command! (read %02x,%02x,%02x)"),
                ReadId[0], ReadId[1], ReadId[2]));
    return;
  }
  SetMessage(Format("%02x,%02x,%02x", ReadId[0], ReadId[1], ReadId[2]));
}

bool TMx29x161x1::BeforeVerify() { return CompareSignature("Type error\nContinue?") != 0; }

// Both erases are confirmed on the chip: one that failed or has not
// finished ends "擦除失败!" instead of "OK".
uint8_t TMx29x161x1::SettledStatus(int polls) {
  uint8_t status = 0;
  for (int poll = 0;; ++poll) {
    SetLineHigh(1);
    SetLineLow(3);
    SetLineLow(2);
    ReadBlock(ReplyBuffer, 64);
    status = ReplyBuffer[0];
    if ((status & kSrReady) || poll >= polls) break;
    PutCommand1(CmdWait100ms);
  }
  SetLineLow(1);
  SetLineHigh(3);
  ClearStatus();
  WriteUnlock1(0xF0);  // read array
  FlushCommands();
  return status;
}

void TMx29x161x1::ClearStatus() {
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  WriteUnlock1(0x50);
}

bool TMx29x161x1::EraseConfirmed() {
  if (!Row().StatusAfterErase) {
    // A JEDEC part: DQ6 settled, then the chip read back erased.
    if (JedecEraseSettled(kErasePolls)) return true;
    Ep3->SelectVppPin(0);
    Ep3->SelectVccPin(0);
    Fail("擦除失败!");
    return false;
  }
  // The erase left the part in read-status mode.
  const uint8_t status = SettledStatus(kErasePolls);
  // The status register alone passed an erase whose sectors did not all
  // take it: the chip is read back as well.
  if ((status & kSrReady) && !(status & (kSrEraseFail | kSrProgramFail)) && ChipReadsErased()) return true;
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Fail("擦除失败!");
  return false;
}

void TMx29x161x1::EraseClick() {
  if (!CheckSignature()) return;
  SetMessage(T("擦除...", "Erase..."));
  if (!PowerOn()) return;
  SetLineLow(1);
  SetLineHigh(3);
  SetLineLow(2);
  for (int k : {1, 2, 4, 1, 2, 5}) SelectMode(k);
  for (int i = 0; i < EraseWaits; ++i) {
    PutCommand1(CmdWait100ms);
    SetMessage(std::to_string(i));
    FlushCommands();
  }
  FlushCommands();
  if (!EraseConfirmed()) return;
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  SetMessage("OK");
}

void TMx29x161x1::WritePage(uint32_t device, const uint8_t *bytes) {
  const bool buffered = CurrentEdition() == Edition::English;
  if (buffered) {
    // The page's bytes 1..128 into the programmer's page buffer at 1B40h
    // first: the page load itself must follow the command without a gap.
    for (int k = 0; k < 4; ++k) {
      const uint16_t at = uint16_t(0x1B40 + 32 * k);
      PutCommand3(CmdBufferLoad, uint8_t(at >> 8), uint8_t(at));
      for (int i = 0; i < 32; ++i) {
        const int j = 1 + 32 * k + i;
        PutCommand1(j < kPage ? bytes[j] : 0xFF);
      }
      FlushCommands();
    }
  }
  // The page program command before each page, then its 128 bytes.
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  WriteUnlock1(0xA0);
  SetAddress24(device);
  PutCommand2(CmdWriteByte2, bytes[0]);
  if (buffered) {
    PutCommand2(CmdBufferPageWrite, kPage - 1);
  } else {
    Ep3->WritePort(0, 0xFF);
    for (int j = 1; j < kPage; ++j) {
      Ep3->WritePort(2, bytes[j]);
      SetLineLow(4);
      SetLineHigh(4);
      Ep3->WritePort(0, 0xFF);
    }
  }
  // The page programs within the wait (0.9 ms typical).
  PutCommand1(CmdWaitShort);
  PutCommand1(CmdWait10ms);
  FlushCommands();
}

void TMx29x161x1::WriteClick() {
  // Whole pages from the one holding the start up to the one holding the
  // (inclusive) end; the page's bytes outside the range go out as FFh and
  // program nothing, and every byte keeps its place against the buffer.
  uint64_t first = 0, last = 0;
  if (!TakeStoredWriteRange(first, last) || !CheckSignature()) return;
  SetMessage(T("写...", "Programming..."));
  if (!PowerOn()) return;
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return;
  ErrorFlag = 0;
  SetLineHigh(6);
  SetLineLow(1);
  SetLineHigh(3);
  SetLineLow(2);
  SetLineHigh(4);
  // The status register's failure bits stay set until cleared: cleared
  // first, they report the pages of this write alone.
  if (Row().StatusAfterErase) ClearStatus();
  uint8_t page[kPage];
  uint64_t device = first & ~uint64_t(kPage - 1);
  for (; device <= last; device += kPage) {
    const int64_t bufferAt = int64_t(BufferStart) + int64_t(device) - int64_t(first);
    ShowWideProgress(int(device));
    for (int j = 0; j < kPage; ++j) {
      const uint64_t d = device + uint64_t(j);
      const int64_t b = bufferAt + j;
      page[j] = d >= first && d <= last ? DataBuffer[b] : 0xFF;
    }
    WritePage(uint32_t(device), page);
  }
  // What the part reports of its pages: a page of a protected sector (or
  // one that did not program) sets the program failure bit, and the write
  // said "OK!" over it.
  if (Row().StatusAfterErase) {
    const uint8_t status = SettledStatus(1);
    if (!(status & kSrReady) || (status & kSrProgramFail)) {
      Ep3->SelectVccPin(0);
      Fail(Format(T("写失败! 状态寄存器=%02x", "Program failed! Status register %02x"), status));
      return;
    }
  }
  SetLineLow(3);
  SetLineHigh(2);
  FlushCommands();
  ShowWideProgress(int(last));
  SetMessage("OK!");
  Ep3->SelectVccPin(0);
  Ep3->PinLow(28);
  Ep3->PinLow(26);
}

void TMx29x161x1::UnprotectClick() {
  // The 29F002-class parts have no unprotect command (their sectors
  // unprotect only with VID on their leads): the command did nothing and
  // the button said "OK" with the sectors still protected.
  if (!Row().CommandUnprotect) {
    Refuse(T("本器件不能用命令解保护!", "This part cannot be unprotected by command!"));
    return;
  }
  if (!PowerOn() || !PowerOk()) return;
  SetLineHigh(3);
  SetLineLow(2);
  SetLineLow(1);
  SelectMode(0);
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  WriteUnlock1(0x60);
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  SetAddress24(0);
  PutCommand2(CmdWriteByte2, 0x40);
  FlushCommands();
  // Added to the sequence: the unprotect is read back (it said "OK" with
  // the sectors still protected when the part did not take the command).
  const bool done = SectorsUnprotected();
  Ep3->SelectVccPin(0);
  if (!done) {
    Fail(T("解保护失败!", "Unprotect failed!"));
    return;
  }
  SetMessage("OK");
}

// MX29F1610 (PM0506): in silicon ID mode word 2 of a sector reads C2h while
// the sector is protected, 00h when it is not; only the first and the last
// of its sixteen 128 KB sectors take protection, whatever size the line
// gives.  Byte mode: word 2 is byte 4.
bool TMx29x161x1::SectorsUnprotected() {
  constexpr uint32_t kLastSector = 15 * 0x20000;
  EnterSiliconId();
  bool clear = true;
  for (const uint32_t sector : {0u, kLastSector}) {
    SetAddress24(sector + 4);
    SetLineHigh(1);
    SetLineLow(3);
    SetLineLow(2);
    ReadBlock(ReplyBuffer, 64);
    clear = clear && ReplyBuffer[0] == 0x00;
  }
  SetLineLow(1);
  SetLineHigh(3);
  WriteUnlock1(0xF0);  // back to reading the array
  FlushCommands();
  return clear;
}

void TMx29x161x1::CommandEraseClick() {
  if (!PowerOn() || !PowerOk()) return;
  SetLineHigh(3);
  SetLineLow(2);
  SetLineLow(1);
  SelectMode(0);
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  WriteUnlock1(0x80);
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  // The chip erase cycle goes to the first unlock address, where the part
  // decodes it.
  WriteUnlock1(0x10);
  for (int i = 0; i < 10; ++i) PutCommand1(CmdWait100ms);
  FlushCommands();
  if (!EraseConfirmed()) return;
  Ep3->SelectVccPin(0);
  SetMessage("OK");
}

}  // namespace kiv
