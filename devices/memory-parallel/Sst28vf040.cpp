#include "devices/memory-parallel/Sst28vf040.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TSst28vf040 *Sst28vf040 = nullptr;

namespace {

// The datasheet's byte program time (35 us): four CmdWaitShorts after each
// byte before the next command.
constexpr uint64_t kByteProgramNs = 40'000;
// The unprotect sequence: seven read cycles.
constexpr uint32_t kUnprotectReads[7] = {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x041A};

// Contact-tested: every lead of the row's parts (Jedec32Leads).  The rows
// left out the 256 KB and 512 KB parts' A17 (lead 30) and the 512 KB part's
// A18 (lead 1), and the 64 KB row its A15 (lead 3).
BlockFlashRow Sector(const char *name, uint32_t size) {
  const uint64_t mask = Jedec32Leads(size);
  BlockFlashRow r;
  static_cast<ParallelRow &>(r) = MakeRow(name, size, 36, 0, 35, uint32_t(mask), uint32_t(mask >> 32));
  return r;
}

}  // namespace

std::vector<BlockFlashRow> TSst28vf040::DeviceTable() {
  const uint32_t K = 1024;
  std::vector<BlockFlashRow> t = {
      BlockFlashRow{},
      // The 32 and 64 KB rows had no mask (an empty socket ended "OK").
      Sector("28f256A", 32 * K),
      Sector("28f257A", 32 * K),
      Sector("28f512A", 64 * K),
      Sector("28f010A", 128 * K),
      Sector("28f020A", 256 * K),
      Sector("28f040A", 512 * K),
  };
  while (t.size() < 20) {
    BlockFlashRow e;
    e.Name = "";
    t.push_back(e);
  }
  return t;
}

TSst28vf040::TSst28vf040()
    : ClassicParallelForm("TSst28vf040", layouts::FlashWe35, RangeStyle::ParsedWhenLeft) {
  SetCaption("SST28vf040a");
  table_ = DeviceTable();
  ClassicCaptions c;
  c.write = T("写器件", "Programe");
  c.verify = T("校 对", "Verify");
  c.id = "";
  c.exit = "";
  c.checkErase = "擦除";
  c.checkWrite = "写";
  AddStandardDisplays(false);
  AddStandardButtons(c, true, false);
  AddRadioGroup("RadioGroup1", T("擦除方式", "Erase mode"), {T("CHIP(快)", "CHIP"), T("SECTOR(慢)", "SECTOR")}, 0);
  // The mass-production wait senses the row's own pins: a mask of all 40
  // socket pins would wait for leads a 32-pin chip does not have, and never
  // see the next chip placed.
  AddAutoGroup(c, true, true, "Achieved!");
  DeclareBufferOperations();
  SetText("Edit1", "000000");
  SetText("Edit2", "000000");
  SetText("Edit3", "000200");
  Ep3->ResetSocket();
}

void TSst28vf040::SetupDevice() {
  if (!SetupBegin()) return;
  table_ = DeviceTable();  // FillDeviceTable
  LoadBitstream("kiv4130.bit");
  Ep3->SelectGndPin(20);
  const int vcc = GetParam("vcc=");
  SetVcc(vcc >= 2500 ? vcc : 5000);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  SetTypeText(DeviceTitle);
  Shell().SetEndAddress(uint32_t(Row().LastAddress));
  Shell().UpdateView();
  ResetRangeBoxes(false);
}

void TSst28vf040::ReadClick() {
  ReadSpec s;
  s.text = T("正在读!", "Reading...");
  s.wait10ms = false;
  s.inclusiveBound = true;
  s.stopAtLength = true;  // up to the block whose start reaches the length
  ReadBlocks(s);
}

ClassicParallelForm::BlankSpec TSst28vf040::BlankCheck() const {
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = "空器件";
  s.englishFormat = "%06x:出错! 器件不空=%02x";
  s.strobeHighPin = 35;
  s.stopAtLength = true;
  return s;
}

void TSst28vf040::BlankClick() { BlankBlocks(BlankCheck()); }

void TSst28vf040::VerifyClick() {
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = "数据正确";
  s.englishFormat = "%06x:Error! (File=%02x,Chip=%02x)";
  s.strobeHighPin = 35;
  VerifyBlocks(s);
}

void TSst28vf040::WriteCommand(uint8_t data) {
  Ep3->PinLow(26);
  Ep3->WritePort(2, data);
  PutCommand1(CmdWriteStrobe);
  Ep3->PinHigh(26);
}

void TSst28vf040::ReadCycle(uint32_t address) {
  SetAddress(address);
  Ep3->PinLow(26);
  Ep3->PinHigh(26);
}

// Seven read cycles lift the chip's software data protection.  The data
// lines are let go first: OE is low while CE pulses.
void TSst28vf040::UnprotectChip() {
  Ep3->SetIoMode(0x0C);
  Ep3->WritePort(2, 0xFF);
  Ep3->PinHigh(26);
  Ep3->PinLow(28);
  for (uint32_t a : kUnprotectReads) ReadCycle(a);
  FlushCommands();
}

bool TSst28vf040::PowerOn() {
  PowerChip();
  return PowerOk();
}

void TSst28vf040::EraseClick() {
  // The sector erase takes the sectors from 0 below the length: a length
  // of 0 erased none and ended "OK".
  if (ItemIndex("RadioGroup1") != 0 && !ChipRangeOk(0, 0, int64_t(DataLength), Row().Size())) return;
  if (!CheckContact()) return;
  SetMessage(T("擦除...", "Erase..."));
  if (!PowerOn()) return;
  UnprotectChip();
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  Ep3->PinHigh(28);
  Ep3->PinHigh(26);
  if (ItemIndex("RadioGroup1") == 0) {
    WriteCommand(0x30);
    WriteCommand(0x30);
    PutCommand1(CmdWait10ms);
    PutCommand1(CmdWait10ms);
  } else {
    for (uint32_t s = 0; s < DataLength && s <= uint32_t(Row().LastAddress); s += 256) {
      SetAddress(s);
      WriteCommand(0x20);
      WriteCommand(0xD0);
      for (int k = 0; k < 5; ++k) PutCommand1(CmdWait1ms);
      FlushCommands();
      ShowRowProgress(int(s));
    }
  }
  FlushCommands();
  PowerDownChip();
  // What the erase cleared read back: the whole chip, or the sectors below
  // the length.
  const uint64_t cleared = ItemIndex("RadioGroup1") == 0 ? 0 : (uint64_t(DataLength) + 255) & ~uint64_t(255);
  ErasedReadsBlank(BlankCheck(), "OK", cleared);
}

// The write's span: the range boxes, the starts rounded down to the page.
ClassicParallelForm::Span TSst28vf040::WriteSpan() const {
  return AlignedSpan(0x100);
}

// Program: 40h and the byte at each address, each byte given the datasheet's
// program time (the next command cut the program short, and the byte did
// not take); every block that starts on a 1 KB boundary is read back.  The
// range ends at device start + length: whole 1 KB blocks programmed the
// bytes past it from the buffer.
void TSst28vf040::WriteClick() {
  const Span span = WriteSpan();
  if (!SpanFits(span) || !CheckContact()) return;
  SetMessage(T("写...", "Programming..."));
  if (!PowerOn()) return;
  UnprotectChip();
  Ep3->PinHigh(28);  // OE high before the data lines are driven
  ProgramSpec p;
  p.pulseNs = kByteProgramNs;
  p.endProgressFromBuffer = true;
  p.englishFailFormat = "%06x:Error! (File=%02x,Chip=%02x)";
  p.byteCycle = [](uint8_t b) {
    Ep3->PinLow(26);
    Ep3->StrobeBytes(0x40, b);
    QueueWait(kByteProgramNs);
  };
  ProgramBlocks(p, span);
}

}  // namespace kiv
