#include "devices/memory-parallel/ClassicParallel.h"

#include <algorithm>
#include <mutex>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"
#include "shell/Probe.h"
#include "shell/Seltype.h"

namespace kiv {

namespace layouts {
const AddressLayout Eprom27{{31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 35, 5}, {}};
const AddressLayout Erasable27{{31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 35}, {5}};
const AddressLayout Flash27sf{{31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5}, {}};
const AddressLayout FlashWe35{{31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5}, {35}};
const AddressLayout Sram32{{31, 30, 27, 29, 8, 32, 7, 35, 6, 34, 5}, {33}};
const AddressLayout Eeprom28We{{31, 30, 27, 29, 8, 32, 7}, {33}};
const AddressLayout Eeprom28{{31, 30, 27, 29, 8, 32, 7}, {}};
}  // namespace layouts

uint64_t AddressReach(const AddressLayout &layout, const ParallelRow &row) {
  int lines = 8;
  for (const uint8_t pin : layout.pins) {
    if (pin == row.VccPin || pin == row.VppPin || pin == row.StrobePin) break;
    ++lines;
  }
  return uint64_t{1} << lines;
}

namespace {
uint8_t Reverse(uint8_t v) {
  uint8_t r = 0;
  for (int b = 0; b < 8; ++b)
    if (v & (1u << b)) r |= uint8_t(0x80u >> b);
  return r;
}
}  // namespace

ParallelRow MakeRow(const char *name, uint32_t size, uint8_t vccPin, uint8_t vppPin,
                    uint8_t strobePin, uint32_t maskLow, uint32_t maskHigh) {
  ParallelRow r;
  r.Name = name;
  r.LastAddress = int32_t(size - 1);
  r.AddressMask = -int32_t(size);
  r.VccPin = vccPin;
  r.VppPin = vppPin;
  r.StrobePin = strobePin;
  r.Flags = 0;
  r.Millivolts = 5000;
  r.ContactMaskLow = maskLow;
  r.ContactMaskHigh = maskHigh;
  return r;
}

uint64_t Jedec32Leads(uint32_t size) {
  uint64_t mask = 0;
  for (int pin = 5; pin <= 36; ++pin) mask |= uint64_t{1} << (pin - 1);
  static constexpr int kTopAddressPins[] = {7, 6, 34, 5};  // A15..A18
  for (int i = 0; i < 4; ++i)
    if ((uint32_t{0x8000} << i) >= size) mask &= ~(uint64_t{1} << (kTopAddressPins[i] - 1));
  return mask;
}

ClassicParallelForm::ClassicParallelForm(std::string formClass, const AddressLayout &layout,
                                         RangeStyle ranges)
    : DeviceForm(std::move(formClass)), layout_(&layout), ranges_(ranges) {
  SetMessageControl("Message");
  SetConnectionErrorText(T("通讯失败!", "Comunication failured!"));
}

bool ClassicParallelForm::VariantValid() const {
  return DeviceVariant >= 0 && DeviceVariant < RowCount();
}

const ParallelRow &ClassicParallelForm::Row() const {
  return RowAt(VariantValid() ? DeviceVariant : 0);
}

ClassicParallelForm::Range ClassicParallelForm::CurrentRange() const {
  if (ranges_ == RangeStyle::PerOperation)
    return {HexValue("Edit1"), HexValue("Edit2"), HexValue("Edit3")};
  return {BufferStart, DeviceStart, DataLength};
}

// ---- Building ----------------------------------------------------------------

void ClassicParallelForm::AddStandardDisplays(bool withId, const std::string &lengthLabel) {
  AddReadOnlyEdit("Message", T("提示信息", "Info"));
  AddReadOnlyEdit("Edit7", T("型号", "Model"));
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddProgressBar("RdBar");
  Control &e1 = AddHexBox("Edit1", T("文件开始地址：", "File start"), "000000", "Label1");
  Control &e2 = AddHexBox("Edit2", T("器件开始地址：", "Start Addr"), "000000", "Label2");
  Control &e3 = AddHexBox("Edit3", lengthLabel.empty() ? T("数据长度：", "Data length") : lengthLabel, "000200",
                          "Label3");
  if (ranges_ != RangeStyle::PerOperation) {
    // OnExit1..3 and OnKeyDown1..3 (Enter).
    e1.onChange = [this] { ParseRangeBox("Edit1"); };
    e2.onChange = [this] { ParseRangeBox("Edit2"); };
    e3.onChange = [this] { ParseRangeBox("Edit3"); };
  }
  if (withId) AddReadOnlyEdit("Edit4", "");
}

void ClassicParallelForm::ParseRangeBox(const std::string &box) {
  // OnExit1..3 / Enter: "%x" into the member and written back with "%x"; an
  // empty box keeps the old value.
  const std::string text = Text(box);
  if (text.find_first_not_of(" \t") == std::string::npos) {
    SetText(box, Format("%x", box == "Edit1" ? BufferStart : box == "Edit2" ? DeviceStart : DataLength));
    return;
  }
  uint32_t v = ParseHex(text);
  if (ranges_ == RangeStyle::PageAligned) {
    // A length of 0 stays 0, refused by the range check: widened to a page
    // it wrote a page the user had not asked for.
    const uint32_t pageMask = uint32_t(Row().PageMask);
    v = box == "Edit3" ? (v ? v | pageMask : 0) : (v & ~pageMask);
  }
  if (box == "Edit1") BufferStart = v;
  if (box == "Edit2") DeviceStart = v;
  if (box == "Edit3") DataLength = v;
  SetText(box, Format("%x", v));
}

void ClassicParallelForm::AddStandardButtons(const ClassicCaptions &c, bool erasable, bool withId) {
  if (!c.read.empty()) AddOperation("ReadButton", c.read, [this] { ReadClick(); });
  if (!c.blank.empty()) AddOperation("Blank", c.blank, [this] { BlankClick(); });
  if (erasable && !c.erase.empty()) AddOperation("Erase", c.erase, [this] { EraseClick(); });
  if (!c.write.empty()) AddOperation("Write", c.write, [this] { WriteClick(); });
  if (!c.verify.empty()) AddOperation("Verify", c.verify, [this] { VerifyClick(); });
  if (withId && !c.id.empty()) AddOperation("MFG", c.id, [this] { MFGClick(); });
  if (!c.exit.empty()) AddExitButton(c.exit);
}

void ClassicParallelForm::AddAutoGroup(const ClassicCaptions &c, bool erasable, bool massProduction,
                                       const std::string &englishDoneText) {
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AutoSequence a;
  if (erasable) {
    AddCheckBox("CheckBox1", c.checkErase, true, "GroupBox1");
    a.steps.push_back({"CheckBox1", "Erase"});
  }
  AddCheckBox("CheckBox2", c.checkBlank, true, "GroupBox1");
  AddCheckBox("CheckBox3", c.checkWrite, true, "GroupBox1");
  AddCheckBox("CheckBox4", c.checkVerify, true, "GroupBox1");
  a.steps.push_back({"CheckBox2", "Blank"});
  a.steps.push_back({"CheckBox3", "Write"});
  a.steps.push_back({"CheckBox4", "Verify"});
  const bool english = IsEnglish();
  a.repeatForMassProduction = massProduction && !english;
  a.refuseWithoutHexWindow = english || !massProduction;
  a.refPin = [] { return 20; };
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = english ? englishDoneText : std::string("正常结束");
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); });
  SetAutoSequence(a, "GroupBox1");
}

// ---- Pieces --------------------------------------------------------------------

void ClassicParallelForm::SetAddress(uint32_t address) {
  const uint32_t a = address | uint32_t(Row().AddressMask);
  Ep3->WritePort(1, Reverse(uint8_t(a & 0xFF)));
  for (size_t k = 0; k < layout_->pins.size(); ++k) {
    if ((a >> (8 + k)) & 1)
      Ep3->PinHigh(layout_->pins[k]);
    else
      Ep3->PinLow(layout_->pins[k]);
  }
  for (uint8_t p : layout_->heldHigh) Ep3->PinHigh(p);
}

void ClassicParallelForm::ReleaseDataLines(uint32_t address) {
  Ep3->SetIoMode(ReadIoMode);
  SetAddress(address);
  Ep3->WritePort(2, 0xFF);
}

void ClassicParallelForm::PowerChip() {
  ReleaseDataLines();
  Ep3->SelectVccPin(Row().VccPin);
}

void ClassicParallelForm::PowerDownChip() {
  Ep3->SelectVccPin(0);
  Ep3->PinLow(Row().VccPin);
}

bool ClassicParallelForm::CheckContact() { return ContactOk(20, Row().ContactMask()); }

void ClassicParallelForm::ShowRowProgress(int value) {
  SetProgressMax(Row().LastAddress);
  ShowProgress(value);
}

bool ClassicParallelForm::SetupBegin() {
  Ep3->ResetPins();
  if (!ShowConnectionText()) return false;
  // Every pin driver let go as well: a form of another family on the same
  // design leaves its pins driven (a PLD form's power-up raises every other
  // pin), and a pin held high on this chip's VCC lead powers it with CE and
  // OE low, its outputs against the data lines the last form drove low.
  for (int pin = 1; pin <= Ep3->SocketPins(); ++pin) Ep3->ReleasePin(pin);
  if (!VariantValid()) {
    Fail(NoSuchVariantText(DeviceVariant));
    return false;
  }
  Shell().FileNew();
  BringToFront();
  return true;
}

void ClassicParallelForm::ShowDeviceInfo(const std::string &title) {
  SetCaption(Format("0 to %x", unsigned(Row().LastAddress)));
  SetTypeText(title);
  Shell().SetEndAddress(uint32_t(Row().LastAddress));
  Shell().UpdateView();
}

void ClassicParallelForm::LoadEpromDesign(int vccMillivolts) {
  LoadBitstream("kiv4130.bit");
  SetVcc(vccMillivolts);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  ShowDeviceInfo(DeviceTitle);
}

void ClassicParallelForm::ResetRangeBoxes(bool lengthIsSize) {
  if (ranges_ == RangeStyle::PerOperation) {
    SetText("Edit3", Format("%x", lengthIsSize ? Row().Size() : unsigned(Row().LastAddress)));
    return;
  }
  SetText("Edit1", Format("%x", BufferStart));
  SetText("Edit2", Format("%x", DeviceStart));
  DataLength = uint32_t(Row().LastAddress);
  SetText("Edit3", Format("%x", DataLength));
}

void ClassicParallelForm::ReadBlockRun(uint32_t device, int count, uint8_t *dest, int progressBase) {
  for (int b = 0; b < count; ++b) {
    SetAddress(device + uint32_t(b) * 1024);
    PutCommand1(CmdReadBlock);
  }
  ShowRowProgress(progressBase);
  const int want = count * 1024;
  if (FlushAndRead(dest, want) != want) FatalExit("Read USB bad!");
}

void ClassicParallelForm::ReadQueuedBlock(uint8_t *dest) {
  PutCommand1(CmdReadBlock);
  if (FlushAndRead(dest, 1024) != 1024) FatalExit("Read USB bad!");
}

uint64_t ClassicParallelForm::QueueWait(uint64_t ns) {
  struct Step {
    uint8_t op;
    uint64_t ns;
  };
  static const Step kSteps[] = {{CmdWait100ms, 100'000'000},
                                {CmdWait10ms, 10'000'000},
                                {CmdWait1ms, 1'000'000},
                                {CmdWaitShort, 10'000}};
  uint64_t queued = 0;
  for (const Step &s : kSteps) {
    while (ns - queued >= s.ns) {
      PutCommand1(s.op);
      queued += s.ns;
    }
  }
  if (queued < ns) {
    PutCommand1(CmdWaitShort);
    queued += 10'000;
  }
  return queued;
}

void ClassicParallelForm::ProgramBlocks(const ProgramSpec &spec, const Span &span) {
  const ParallelRow &row = Row();
  // A byte's cycle: the pulse plus the engine's strobes, counter step and an
  // occasional packet filler.
  const uint64_t byteNs = spec.pulseNs + 5'000;
  // The most a byte's commands take in the queue (pulse waits of up to 100 ms each).
  const uint32_t byteBytes = 16 + uint32_t(spec.pulseNs / 100'000'000);
  uint32_t d = span.device;
  uint32_t f = span.buffer;
  uint32_t i = 0;
  ErrorFlag = 0;
  while (d < span.end) {
    uint64_t transferNs = 0;
    Ep3->SetIoMode(WriteIoMode);
    SetAddress(d);
    ShowRowProgress(int(f));
    if (spec.strobeHighFirst) Ep3->PinHigh(row.StrobePin);
    Ep3->PinHigh(26);
    Ep3->PinHigh(28);
    Ep3->SelectVppPin(row.VppPin);
    if (spec.powerCheckPerBlock && !PowerOk()) return;
    for (i = 0; i < 1024 && d + i < span.end; ++i) {
      // A block from an unaligned start crosses a 1 KB boundary: the address
      // is put on the socket again there, so no counter carry is relied on
      // (across a 16 KB boundary the design's counter wraps, and the bytes
      // went to the wrong address).
      if (i > 0 && ((d + i) & 0x3FF) == 0) SetAddress(d + i);
      // A block whose pulses take more than a transfer may carry goes out in
      // several transfers (a transfer over the link's time-out is lost).
      if (transferNs + byteNs > kProgramBatchNs || CommandLength + byteBytes > uint32_t(kCommandBufferSize)) {
        FlushCommands();
        transferNs = 0;
      }
      if (spec.byteCycle) {
        spec.byteCycle(DataBuffer[f + i]);
      } else {
        Ep3->WritePort(2, DataBuffer[f + i]);
        Ep3->PinLow(26);
        Ep3->PinLow(row.StrobePin);
        spec.pulse();
        Ep3->PinHigh(row.StrobePin);
      }
      PutCommand1(CmdNextAddress);
      transferNs += byteNs;
    }
    FlushCommands();
    // Every block is read back, from an unaligned start as well: a block
    // read back only when it starts on a 1 KB boundary leaves a write from
    // 100h unchecked, and a chip that was not erased ends "OK!".
    if (!ReadBackBlock(d, f, int(i), spec.englishFailFormat)) return;
    if (d + i >= span.end) break;
    d += 1024;
    f += 1024;
  }
  Ep3->SelectVppPin(0);
  ShowRowProgress(int((spec.endProgressFromBuffer ? f : d) + i) - 1);
  SetMessage("OK!");
  Ep3->SelectVccPin(0);
  Ep3->PinLow(28);
  Ep3->PinLow(26);
}

bool ClassicParallelForm::ReadBackBlock(uint32_t device, uint32_t buffer, int count, const char *englishFormat) {
  Ep3->SelectVppPin(0);
  // The 1 KB blocks the bytes fall in, each read from its own start: a read
  // from an unaligned address would carry out of A13 at a 16 KB boundary,
  // where the design's counter wraps.
  for (uint32_t done = 0; done < uint32_t(count);) {
    const uint32_t block = (device + done) & ~uint32_t(0x3FF);
    const uint32_t offset = device + done - block;
    const uint32_t n = std::min(uint32_t(count) - done, 1024 - offset);
    ReleaseDataLines(block);
    Ep3->PinLow(26);
    Ep3->PinLow(28);
    PutCommand1(CmdReadBlock);
    if (FlushAndRead(ReplyBuffer, 1024) != 1024) FatalExit("Read USB bad!");
    const int bad = FirstDifference(ReplyBuffer + offset, buffer + done, int(n));
    if (bad >= 0) {
      const uint32_t at = buffer + done + uint32_t(bad);
      CompareFailure(at, DataBuffer[at], ReplyBuffer[offset + uint32_t(bad)], englishFormat);
      return false;
    }
    done += n;
  }
  return true;
}

int ClassicParallelForm::FirstDifference(const uint8_t *chip, uint32_t bufferAddress, int count) {
  const uint32_t limit = DataBufferSize();
  for (int i = 0; i < count; ++i) {
    if (bufferAddress + uint32_t(i) >= limit) return -1;
    if (chip[i] != DataBuffer[bufferAddress + uint32_t(i)]) return i;
  }
  return -1;
}

void ClassicParallelForm::ReadBlocks(const ReadSpec &spec) {
  if (spec.contactCheck && !CheckContact()) return;
  const ParallelRow &row = Row();
  ReleaseDataLines();
  Ep3->PinLow(26);
  Ep3->PinLow(28);
  if (spec.groundPin) Ep3->SelectGndPin(spec.groundPin);
  Ep3->SelectVccPin(row.VccPin);
  if (!PowerOk()) return;
  SetMessage(spec.text);
  if (spec.wait10ms) PutCommand1(CmdWait10ms);
  Ep3->SetIoMode(ReadIoMode);
  SetAddress(0);
  Ep3->PinHigh(spec.strobeHighPin);
  Ep3->PinLow(28);
  Ep3->PinLow(26);
  if (spec.cePulse) {
    Ep3->PinHigh(26);
    Ep3->PinLow(26);
  }
  FlushCommands();
  const uint32_t last = uint32_t(row.LastAddress);
  const uint32_t limit = DataBufferSize();
  uint32_t a = 0;
  for (;;) {
    // The blocks of one transfer: while the bound holds, and up to the block
    // that reaches DataLength.
    int count = 0;
    uint32_t next = a;
    bool done = false;
    while (count < kBlocksPerTransfer) {
      const bool inBound = spec.inclusiveBound ? next <= last : next < last;
      if (!inBound || next + 1024 > limit) {
        done = true;
        break;
      }
      ++count;
      const uint32_t blockStart = next;
      next += 1024;
      if (spec.stopAtLength && blockStart >= DataLength) {
        done = true;
        break;
      }
    }
    if (count > 0) ReadBlockRun(a, count, DataBuffer + a, int(a));
    a = next;
    if (done || count == 0) break;
  }
  ShowRowProgress(int(std::min(a, last + 1)) - 1 < 0 ? 0 : int(std::min(a, last + 1)) - 1);
  PowerDownChip();
  if (spec.allPinsLowAtEnd) Ep3->SetAllPins(false);
  ShowDeviceRead(a ? a - 1 : 0, last);
  SetMessage(spec.doneText);
}

ClassicParallelForm::Span ClassicParallelForm::ClipSpan(uint64_t device, uint64_t buffer,
                                                        uint64_t end) const {
  RangeAsk ask;
  ask.buffer = buffer;
  ask.device = device;
  ask.bytes = end > device ? int64_t(end - device) : 0;
  end = std::min<uint64_t>(end, uint64_t(uint32_t(Row().LastAddress)) + 1);
  const uint64_t bufferEnd = DataBufferSize();
  if (buffer >= bufferEnd) end = device;
  else end = std::min<uint64_t>(end, device + (bufferEnd - buffer));
  if (end < device) end = device;
  return {uint32_t(std::min<uint64_t>(device, ~uint32_t(0))), uint32_t(std::min<uint64_t>(buffer, bufferEnd)),
          uint32_t(std::min<uint64_t>(end, ~uint32_t(0))), ask};
}

// A device start past the chip cut the span to nothing, and a length of 0
// asked for nothing: the write, verify and auto ended "OK!", "数据正确" and
// "正常结束" with a counted chip that was never written.  Such a range is
// refused before anything runs.
bool ClassicParallelForm::SpanFits(const Span &span) { return RangeAccepted(*this, span.ask, Row().Size()); }

uint64_t ClassicParallelForm::LengthBytes(uint32_t box) const {
  if (ranges_ == RangeStyle::PerOperation || box == 0) return box;
  return uint64_t(box) + 1;
}

void ClassicParallelForm::DeclareBufferOperations(std::initializer_list<std::string> dataOperations,
                                                  bool bufferBox) {
  DeclareDataOperations(dataOperations, DataWindow::Hex);
  DeclareRange(RangeBoxes{bufferBox ? "Edit1" : "", "Edit2", "Edit3", false, ranges_ != RangeStyle::PerOperation});
}

ClassicParallelForm::Span ClassicParallelForm::AlignedSpan(uint32_t align) const {
  const Range r = CurrentRange();
  const uint64_t bytes = LengthBytes(r.length);
  const uint32_t start = r.device & ~(align - 1);
  return ClipSpan(start, r.buffer & ~(align - 1), bytes ? uint64_t(r.device) + bytes : start);
}

ClassicParallelForm::Span ClassicParallelForm::RangeSpan() const {
  const Range r = CurrentRange();
  return ClipSpan(r.device, r.buffer, uint64_t(r.device) + LengthBytes(r.length));
}

bool ClassicParallelForm::StartReadPass(bool contactCheck, const std::string &text, uint8_t groundPin) {
  if (contactCheck && !CheckContact()) return false;
  SetMessage(text);
  ReleaseDataLines();
  Ep3->PinLow(26);
  Ep3->PinLow(28);
  if (groundPin) Ep3->SelectGndPin(groundPin);
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return false;
  Ep3->SetIoMode(ReadIoMode);
  return true;
}

bool ClassicParallelForm::VerifyBlocks(const VerifySpec &spec, const Span &span) {
  if (!SpanFits(span) || !StartReadPass(spec.contactCheck, spec.text, spec.groundPin)) return false;
  if (spec.strobeHighPin) Ep3->PinHigh(spec.strobeHighPin);
  Ep3->PinLow(26);
  Ep3->PinLow(28);
  if (spec.cePulse) {
    Ep3->PinHigh(26);
    Ep3->PinLow(26);
  }
  // Whole 1 KB blocks from the block that holds the span's start; the bytes
  // of the span are compared.  A block read from an unaligned start would
  // lean on the design's address counter across a 16 KB boundary, where it
  // wraps: a good chip failed on bytes read from the wrong address.
  uint32_t block = span.device & ~0x3FFu;
  SetAddress(span.device);
  ErrorFlag = 0;
  uint32_t lastShown = span.device;
  while (block < span.end) {
    const int count = int(std::min<uint32_t>((span.end - block + 1023) / 1024, kBlocksPerTransfer));
    ReadBlockRun(block, count, ReplyBuffer, int(block));
    const uint32_t from = std::max(block, span.device);
    const uint32_t to = std::min<uint32_t>(span.end, block + uint32_t(count) * 1024);
    const uint32_t f = span.buffer + (from - span.device);
    const int bad = FirstDifference(ReplyBuffer + (from - block), f, int(to - from));
    if (bad >= 0) {
      CompareFailure(f + uint32_t(bad), DataBuffer[f + uint32_t(bad)], ReplyBuffer[from - block + uint32_t(bad)],
                     spec.englishFormat);
      return false;
    }
    block += uint32_t(count) * 1024;
    lastShown = to - 1;
  }
  SetMessage(spec.okText);
  ShowRowProgress(int(lastShown));
  if (!spec.keepPowered) {
    PowerDownChip();
    if (spec.allPinsLowAtEnd) Ep3->SetAllPins(false);
  }
  return true;
}

bool ClassicParallelForm::BlankBlocks(const BlankSpec &spec) {
  if (!StartReadPass(spec.contactCheck, spec.text, spec.groundPin)) return false;
  const ParallelRow &row = Row();
  if (spec.strobeHighPin) Ep3->PinHigh(spec.strobeHighPin);
  if (spec.cePulse) {
    Ep3->PinLow(28);
    Ep3->PinHigh(26);
    Ep3->PinLow(26);
  }
  SetAddress(spec.start);
  ErrorFlag = 0;
  const uint32_t size = uint32_t(row.LastAddress) + 1;
  uint32_t end = size;
  // Up to the first block whose start reaches the length, that block included.
  if (spec.stopAtLength)
    end = uint32_t(std::min<uint64_t>(end, ((uint64_t(DataLength) + 1023) & ~uint64_t(0x3FF)) + 1024));
  end = uint32_t(std::min<uint64_t>(end, spec.endLimit));
  // The device's bytes [from, to), read in whole 1 KB blocks; false on the
  // first byte that is not FFh, its failure shown.
  const auto checkSpan = [&](uint32_t from, uint32_t to) {
    for (uint32_t block = from & ~0x3FFu; block < to;) {
      const int count = int(std::min<uint32_t>((to - block + 1023) / 1024, kBlocksPerTransfer));
      ReadBlockRun(block, count, ReplyBuffer, int(block));
      const uint32_t stop = std::min<uint32_t>(to, block + uint32_t(count) * 1024);
      for (uint32_t a = std::max(block, from); a < stop; ++a) {
        const uint8_t b = ReplyBuffer[a - block];
        if (b == 0xFF) continue;
        // The offset from the start counts on past the device's end.
        const uint32_t at = !spec.offsetFromStart ? a : a >= spec.start ? a - spec.start : a + size - spec.start;
        SetMessage(!IsEnglish()        ? Format(spec.chineseFormat, at, b)
                   : spec.englishFormat ? Format(spec.englishFormat, at, b)
                                        : std::string("Error!!!"));
        Ep3->SelectVccPin(0);
        ErrorFlag = 1;
        return false;
      }
      block += uint32_t(count) * 1024;
    }
    return true;
  };
  if (spec.start < end && !checkSpan(spec.start, end)) return false;
  if (spec.wholeSizeFromStart && !checkSpan(0, std::min(spec.start, size))) return false;
  SetMessage(spec.okText);
  ShowRowProgress(row.LastAddress);
  PowerDownChip();
  if (spec.allPinsLowAtEnd) Ep3->SetAllPins(false);
  return true;
}

bool ClassicParallelForm::ErasedReadsBlank(BlankSpec spec, const std::string &okText, uint64_t end) {
  Ep3->SelectVppPin(0);
  spec.text = Message();
  spec.okText = okText;
  spec.contactCheck = false;
  spec.start = 0;
  spec.offsetFromStart = false;
  spec.wholeSizeFromStart = false;
  spec.stopAtLength = false;
  spec.endLimit = end ? end : ~uint64_t(0);
  return BlankBlocks(spec);
}

// ---- Default handlers ---------------------------------------------------------

void ClassicParallelForm::ReadClick() {
  ReadSpec s;
  s.text = T("读...", "Read...!");
  ReadBlocks(s);
}

ClassicParallelForm::BlankSpec ClassicParallelForm::BlankCheck() const {
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = T("空器件", "OK!");
  return s;
}

void ClassicParallelForm::BlankClick() { BlankBlocks(BlankCheck()); }

void ClassicParallelForm::VerifyClick() {
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = T("数据正确", "OK");
  VerifyBlocks(s);
}

// The probe puts 12.5 V on A9 as it switches VCC on: with the chip's VCC
// lead out of contact the chip took it unpowered, and only the frame's
// contact check after the step said the socket was bad.  The contacts are
// tested before any supply reaches the socket.
void ClassicParallelForm::MFGClick() {
  if (!MakerCodesContactOk([this] { return CheckContact(); })) return;
  ProbeMakerCodes();
}

// Refused for an empty socket, the read left the box with the codes of the
// chip read before, as if this one had given them.
bool ClassicParallelForm::MakerCodesContactOk(const std::function<bool()> &check) {
  SetText("Edit4", "");
  return check();
}

// The selection dialog's probe switches VCC to socket pin 36, a 32-pin
// part's: a 28-pin part got 12 V on A9 unpowered and read 00,00.  The probe
// powers the row's own VCC pin and holds a separate PGM pin (not CE, 26, nor
// OE, 28) high, as the row's read does.
void ClassicParallelForm::ProbeMakerCodes() {
  ProbeSeat seat;
  if (Row().VccPin) seat.vccPin = Row().VccPin;
  if (Row().StrobePin != 26 && Row().StrobePin != 28) seat.pgmPin = Row().StrobePin;
  const bool ran = MFRClick(seat);
  ShowMakerCodes(ran, Selection.MakerCode, Selection.DeviceCode);
}

// An empty socket, or a part that gives no codes, leaves the data lines at
// their idle 00 or FF: the box alone showed them as the chip's codes and the
// read ended as if it had found them.
void ClassicParallelForm::ShowMakerCodes(bool read, uint8_t maker, uint8_t device) {
  SetText("Edit4", read ? Format("%02x,%02x", maker, device) : std::string());
  if (!read || maker == 0x00 || maker == 0xFF) Fail(T("没有读到厂家代码!", "No maker code read!"));
}

void ClassicParallelForm::CloseEpromForm() {
  Ep3->PowerOff();
  Ep3->SetVpp(0);
  Ep3->SelectVppPin(0);
  Ep3->SetAllPins(false);
}

void ClassicParallelForm::OnClose() { DeviceForm::OnClose(); }

// The set-up drove whatever "vcc=" said onto the chip's VCC lead: 9000 put
// 9 V on a 5 V part, and past 25500 the value wrapped in its byte on the
// wire.  Such a line is refused.
std::string LineVccProblem(const std::string &params, int appliedFromMv) {
  const int vcc = GetParamIn(params, "vcc=");
  const bool below = appliedFromMv > 0 && vcc >= appliedFromMv && vcc < kMinFiveVoltVccMv;
  if (vcc <= kMaxLineVccMv && !below) return "";
  return T("器件参数 vcc= 错误, 不能操作!", "The device line's vcc= is out of range: refused!");
}

std::string LineVccUnusedProblem(const std::string &params) {
  const int vcc = GetParamIn(params, "vcc=");
  if (vcc == 0) return "";
  return "vcc=" + std::to_string(vcc) +
         T(": 本窗口的器件以 5V 工作, 不用 vcc=, 不能操作!", ": this form runs its parts at 5 V, not at vcc=: refused!");
}

}  // namespace kiv
