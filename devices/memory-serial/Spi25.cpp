#include "devices/memory-serial/Spi25.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

std::vector<uint8_t> Spi25Addressing::Command(uint8_t op, uint32_t a) const {
  if (threeBytes)
    return {op, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  if (length <= 256) return {op, static_cast<uint8_t>(a)};
  if (length == 512) return {static_cast<uint8_t>(op + ((a & 0x100) ? 0x08 : 0)), static_cast<uint8_t>(a)};
  if (length > 512) return {op, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  return {};
}

namespace {

// The 25-series DIP8 pin-out in the socket.
constexpr Package kPkg = packages::kDip8;
constexpr int kVcc = kPkg.Socket(8), kGnd = kPkg.Socket(4);
constexpr uint64_t kDip8Pins = 0xFF0000;  // socket pins 17..24
// A DIP14 row's part runs on the same design, which drives the DIP8 row's
// socket pins: its leads reach the socket there, VCC and GND as the DIP8
// row's.  Those pins are tested as the DIP8 row's are; untested, an empty
// socket was written and erased "OK".
constexpr uint64_t kDip14Pins = kDip8Pins;
const TSerialSocketRow kExitRow{"Exit", 0, 0, 0, 0, 0, 0};

// The parts of the rows, sizes and pages from their datasheets: Atmel
// AT25010/020/040 (8-byte pages), AT25080/160/320/640 (0675: 32-byte pages;
// 8-pin PDIP and 14-lead TSSOP), AT25128/256 (64), AT25512 (128, 8-pin
// only); Winbond W25X05-W25X80 (256-byte pages); Atmel AT25F512 (128) and
// AT25F1024 (256); SST25VF512/010/020/040 (byte program).  A DIP14 row of
// the ACTRANS and SST forms names no part: no line selects it.
// The pages are written blind, dly= + 2 ms apart.  The AT25 sheets' write
// cycle (tWC, 5 ms at most) needs dly= 3 at least, and the shipped lines
// wait the whole cycle on top (dly= 5): a longer wait is refused rather
// than slept through on every page.  The flash pages' (W25X, AT25F) upper
// end, and the chip-erase waits ("era=", ms) of each size, are the shipped
// lines' (no stored sheet gives the maxima): dly= 3; era= 2000, 3000 and
// 4000 for the W25X10/20/40, 2000 and 3000 for the AT25F512/1024; the
// sizes no line names take their neighbour's.
const std::vector<LineBound> kAt25Write{{"dly=", 3, 5}};
const std::vector<LineBound> kFlashPageWrite{{"dly=", 0, 3}};
const RowLineWindows kAt25Dip8Parts{{{128, 8},
                                     {256, 8},
                                     {512, 8},
                                     {1024, 32},
                                     {2048, 32},
                                     {4096, 32},
                                     {8192, 32},
                                     {16384, 64},
                                     {32768, 64},
                                     {65536, 128}},
                                    kAt25Write};
const RowLineWindows kAt25Dip14Parts{{{1024, 32}, {2048, 32}, {4096, 32}, {8192, 32}, {16384, 64}, {32768, 64}},
                                     kAt25Write};
const RowLineWindows kW25xParts{
    {{65536, 256, 2000}, {131072, 256, 2000}, {262144, 256, 3000}, {524288, 256, 4000}, {1048576, 256, 4000}},
    kFlashPageWrite};
const RowLineWindows kAt25fParts{{{65536, 128, 2000}, {131072, 256, 3000}}, kFlashPageWrite};
const RowLineWindows kSst25Parts{{{65536}, {131072}, {262144}, {524288}}, {}};

std::vector<TSerialSocketRow> At25Rows() {
  return {kExitRow, {"1: DIP8", kVcc, kGnd, 0, 0, 0, kDip8Pins, kAt25Dip8Parts},
          {"2: DIP14", kVcc, kGnd, 0, 0, 0, kDip14Pins, kAt25Dip14Parts}};
}
std::vector<TSerialSocketRow> ActransRows() {
  return {kExitRow,
          {"1: DIP8", kVcc, kGnd, 0, 0xC7, 0x90, kDip8Pins, kW25xParts},
          {"2: DIP8", kVcc, kGnd, 0, 0x62, 0x90, kDip8Pins, kAt25fParts},
          {IsEnglish() ? "2: DIP14" : "x: DIP14", kVcc, kGnd, 0, 0, 0, kDip14Pins}};
}
std::vector<TSerialSocketRow> Sst25Rows() {
  return {kExitRow, {"1: DIP8", kVcc, kGnd, 0, 0, 0, kDip8Pins, kSst25Parts},
          {"x: DIP14", kVcc, kGnd, 0, 0, 0, kDip14Pins}};
}

using step::Hook;
using step::Wait;

constexpr EditionText kVerifyCaption{"校 对", "Verify"};
constexpr EditionText kUnprotect{"解保护", "Unprotect"};
constexpr EditionText kProStatus{"写Status", "Pro Sta"};
constexpr EditionText kEraseCaption{"擦除", "Erase"};
constexpr EditionText kBlankCaption{"检查空", "Blank"};
constexpr EditionText kVerifyBox{"校对", "Verify"};

}  // namespace

const SpiFormSpec &At25spiSpec() {
  static const SpiFormSpec s{
      .formClass = "TAt25spi1",
      .caption = "At25spi1",
      .rows = At25Rows,
      .buttons = {{"Read1", {"读程序", "Read"}},
                  {"Write", {"写程序", "Programe"}},
                  {"Verify", kVerifyCaption},
                  {"Button2", {"写Status", "Pro Status"}},
                  {"Button3", {"读STATUS", "Read Sta"}},
                  {"Button4", kUnprotect}},
      .statusGroup = true,
      .wpenCaption = {"WPEN", "WPEN"},
      .wpenFollowsWep = true,
      .autoBoxes = {{"CheckBoxWrite", {"写程序", "Programe"}},
                    {"CheckBoxVer", kVerifyBox},
                    {"CheckBoxStatus", kProStatus},
                    {"CheckBox5", kUnprotect}},
      .autoSteps = {{"CheckBox5", "Button4"}, {"CheckBoxWrite", "Write"}, {"CheckBoxStatus", "Button2"}},
      .addressing = SpiAddressing::BySize,
      .program = SpiProgram::Pages,
      .powerUp = {},
      .erase = {},
      .statusWait = WaitKind::Ms10,
      .statusCheck = SpiStatusCheck::None,
      .connectionText = SpiConnectionText::Always,
      .readText = {"读...", "Read ..."},
      .writeText = {"写...", "Programming..."},
      .eraseText = {"擦除...", "ERASE..."},
      .verifyError = {"校对出错！", "Error!"},
      .notBlank = {"器件不空!", "Not blank device!"},
      .doneText = {"正常结束", "Achieved"},
  };
  return s;
}

const SpiFormSpec &Actrans25Spec() {
  static const SpiFormSpec s{
      .formClass = "TActrans25x",
      .caption = "Actrans25x",
      .rows = ActransRows,
      .buttons = {{"Read1", {"读", "Read"}},
                  {"Write", {"写", "Programe"}},
                  {"Verify", kVerifyCaption},
                  {"Erase", kEraseCaption},
                  {"Blank", kBlankCaption},
                  {"Button2", {"写Status", "Pro Sta"}},
                  {"Button3", {"读STATUS", "STATUS"}},
                  {"Button4", kUnprotect},
                  {"Button5", {"读ID", "ID"}}},
      .statusGroup = true,
      .wpenCaption = {"Status Protect", "WPEN"},
      .wpenFollowsWep = false,
      .autoBoxes = {{"CheckBoxWrite", {"写", "Programe"}},
                    {"CheckBoxVer", kVerifyBox},
                    {"CheckBox1", kProStatus},
                    {"CheckBox5", kUnprotect},
                    {"CheckBox6", kEraseCaption},
                    {"CheckBox7", kBlankCaption}},
      // Unprotected first: a protected chip refuses the chip erase, and the
      // run would write the file over its old contents and fail.
      .autoSteps = {{"CheckBox5", "Button4"}, {"CheckBox6", "Erase"}, {"CheckBox7", "Blank"},
                    {"CheckBoxWrite", "Write"}},
      .addressing = SpiAddressing::ThreeBytes,
      .program = SpiProgram::Pages,
      .powerUp = {Wait(WaitKind::Ms100)},
      .erase = {Hook(spi::kWren), Hook(spi::kRowErase), Hook(spi::kEraWait)},
      .statusWait = WaitKind::Ms100,
      .statusCheck = SpiStatusCheck::ReadBackInChinese,
      .connectionText = SpiConnectionText::Always,
      .readText = {"读...", "Reading..."},
      .writeText = {"写...", "Programe..."},
      .eraseText = {"擦除...", "ERASE..."},
      .verifyError = {"校对出错！", "Error!"},
      .notBlank = {"器件不空!", "Not blank device!"},
      .doneText = {"正常结束", "正常结束"},
  };
  return s;
}

const SpiFormSpec &Sst25Spec() {
  static const SpiFormSpec s{
      .formClass = "TSst25xxx",
      .caption = "Sst25xxx",
      .rows = Sst25Rows,
      .buttons = {{"Read1", {"读", "Read"}},
                  {"Write", {"写", "Programe"}},
                  {"Verify", kVerifyCaption},
                  {"Erase", kEraseCaption},
                  {"Blank", kBlankCaption},
                  {"Button2", {"写Status", "Pro Sta"}, false},
                  {"Button3", {"读STATUS", "STATUS"}, false},
                  {"Button5", {"读ID", "ID"}}},
      .statusGroup = false,
      .wpenCaption = {"Status Protect", "WPEN"},
      .wpenFollowsWep = false,
      .autoBoxes = {{"CheckBoxWrite", {"写", "Programe"}},
                    {"CheckBoxVer", kVerifyBox},
                    {"CheckBox6", kEraseCaption},
                    {"CheckBox7", kBlankCaption}},
      .autoSteps = {{"CheckBox6", "Erase"}, {"CheckBox7", "Blank"}, {"CheckBoxWrite", "Write"}},
      .addressing = SpiAddressing::ThreeBytes,
      .program = SpiProgram::Bytes,
      .powerUp = {Wait(WaitKind::Ms100)},
      .erase = {Hook(spi::kEwsr), Hook(spi::kWrsr0), Wait(WaitKind::Ms100), Hook(spi::kWren),
                Hook(spi::kChipErase), Wait(WaitKind::Ms100), Hook(spi::kFlush)},
      .statusWait = WaitKind::Ms100,
      .statusCheck = SpiStatusCheck::ReadBackInChinese,
      .connectionText = SpiConnectionText::ChineseOnly,
      .readText = {"读...", "读..."},
      .writeText = {"写...", "Programming..."},
      .eraseText = {"擦除...", "Erase..."},
      .verifyError = {"校对出错！", "Verify Eorro!"},
      .notBlank = {"器件不空!", "Not blank chip!"},
      .doneText = {"正常结束", "OK!"},
  };
  return s;
}

SpiForm::SpiForm(const char *formClass, const SpiFormSpec &spec)
    : SerialForm(formClass), spec_(spec), table_(spec.rows()) {
  SetCaption(spec.caption);
  SetConnectionErrorText("通讯失败!");
  const std::pair<const char *, std::function<void()>> handlers[] = {
      {"Read1", [this] { ReadRom(); }},          {"Write", [this] { WriteClick(); }},
      {"Verify", [this] { VerifyClick(); }},     {"Erase", [this] { EraseClick(); }},
      {"Blank", [this] { BlankClick(); }},       {"Button2", [this] { WriteStatusClick(); }},
      {"Button3", [this] { ReadStatusClick(); }}, {"Button4", [this] { UnprotectClick(); }},
      {"Button5", [this] { ReadIdClick(); }}};
  for (const SpiButtonSpec &b : spec.buttons) {
    for (const auto &[name, run] : handlers) {
      if (std::string_view(name) == b.name) AddOperation(b.name, b.caption.Get(), run).enabled = b.enabled;
    }
  }
  AddGroupBox("GroupBox1", T("Status(打勾=1)", "Status(Checked=1)")).enabled = spec.statusGroup;
  AddCheckBox("CheckBox2", "BP0", false, "GroupBox1").enabled = spec.statusGroup;
  AddCheckBox("CheckBox3", "BP1", false, "GroupBox1").enabled = spec.statusGroup;
  AddCheckBox("CheckBox4", spec.wpenCaption.Get(), false, "GroupBox1").enabled = spec.statusGroup;
  AddGroupBox("GroupBox2", T("组合操作", ""));
  // The ticked steps in order, the verify last.  Any step that fails ends
  // the run, not only the write and the verify: after a refused erase the
  // file would go over the chip's old contents and the run end on the
  // write's "OK".
  AutoSequence a;
  for (const auto &[box, op] : spec.autoSteps) a.steps.push_back({box, op});
  a.steps.push_back({"CheckBoxVer", "Verify"});
  a.repeatForMassProduction = false;
  a.doneText = spec.doneText.Get();
  SetSerialAutoSequence(a, "GroupBox2", "CheckBoxWrite");
  for (const SpiBoxSpec &b : spec.autoBoxes) AddCheckBox(b.name, b.caption.Get(), true, "GroupBox2");
  AddDisplay();
}

void SpiForm::SetupDevice() {
  Ep3->ResetPins();
  row_ = DeviceVariant > 0 && DeviceVariant < static_cast<int>(table_.size()) ? DeviceVariant : 0;
  SetTypeText(Row().name);
  LoadBitstream("at25spi.bit");
  // The engine's set-up goes after the load: queued before it, it would
  // travel with the load's first system command to the design being replaced.
  I2cEngine::Setup();
  if (spec_.connectionText == SpiConnectionText::Always || !IsEnglish()) ShowConnectionText();
  Shell().FileNew();
  length_ = GetParam("len=");
  table_[row_].length = length_;
  dly_ = GetParam("dly=");
  pag_ = GetParam("pag=");
  era_ = GetParam("era=");
  vcc_ = GetParam("vcc=");
  if (spec_.wpenFollowsWep) SetEnabled("CheckBox4", GetParam("wep=") == 0);
  SetProgressMax(std::max(length_, 0));
  Shell().SetEndAddress(static_cast<uint32_t>(std::max(length_ - 1, 0)));
  SetTypeText(SelectedDeviceName);
  Shell().UpdateView();
  BringToFront();
  Ep3->SelectGndPin(Row().gndPin);
  SetVcc(vcc_);
  SetVpp(0);
  std::string problem = LineProblem(NeedsPage());
  if (Ep3->Connected && !problem.empty()) SetMessage(problem);
}

bool SpiForm::Usable() { return KnownRow(row_); }

std::string SpiForm::LineProblem(bool needPage) const {
  return SpiLineProblem(spec_, length_, pag_, dly_, vcc_, needPage);
}

std::string SpiLineProblem(const SpiFormSpec &spec, int len, int pag, int dly, int vcc, bool needPage) {
  // Without these the chip would run unpowered, nothing would be done and
  // "OK" shown, or the page loop would never advance.
  if (vcc <= 0) return T("器件参数缺少 vcc=, 不能操作!", "The device line gives no vcc=: refused!");
  if (len <= 0) return T("器件参数缺少 len=, 不能操作!", "The device line gives no len=: refused!");
  // A size the instructions cannot address: no address form for 257 to 511
  // bytes, and above 64 KB two address bytes (or above 16 MB three) would
  // put the upper part of the buffer onto the lower part of the chip.
  const uint32_t reach = spec.addressing == SpiAddressing::ThreeBytes ? 1u << 24 : 1u << 16;
  if (static_cast<uint32_t>(len) > DataBufferSize() || static_cast<uint32_t>(len) > reach ||
      Spi25Addressing{len, spec.addressing == SpiAddressing::ThreeBytes}.Command(0x03, 0).empty())
    return T("器件参数 len= 错误, 不能操作!", "The device line's len= is no device size: refused!");
  if (needPage && pag <= 0) return T("器件参数缺少 pag=, 不能写!", "The device line gives no pag=: refused!");
  // Pages that do not tile the device: the last one would run past the
  // chip's end and wrap onto its first bytes with bytes from beyond it.
  if (needPage && len % pag != 0)
    return T("器件参数 pag= 错误, 不能写!", "The device line's pag= does not divide len=: refused!");
  if (!needPage) return "";
  std::string problem = LineValueProblem("pag=", pag, kMaxLinePage);
  return problem.empty() ? LineValueProblem("dly=", dly, kMaxLineWriteMs) : problem;
}

bool SpiForm::LineOk(bool needPage) {
  std::string problem = LineProblem(needPage);
  return problem.empty() || Refuse(problem);
}

bool SpiForm::PowerUp() {
  const TSerialSocketRow &r = Row();
  if (!ContactOk(r.gndPin, r.contactMask)) return false;
  SpiEngine::LineLow(2);
  SpiEngine::Deselect();
  Ep3->SelectVccPin(0);
  PutCommand1(CmdWait10ms);
  Ep3->SelectVccPin(r.vccPin);
  RunSpiSteps(spec_.powerUp);
  return true;
}

bool SpiForm::RunHook(int id) {
  switch (id) {
    case spi::kWren: SpiEngine::Frame({0x06}); break;
    case spi::kEwsr: SpiEngine::Frame({0x50}); break;
    case spi::kWrsr0: SpiEngine::Frame({0x01, 0x00}); break;
    case spi::kRowErase: SpiEngine::Frame({Row().eraseOpcode}); break;
    case spi::kChipErase: SpiEngine::Frame({0x60}); break;
    case spi::kEraWait:
      for (int n = 0; n < era_ / 100 + 1; ++n) {
        PutCommand1(CmdWait100ms);
        FlushCommands();
      }
      break;
    case spi::kFlush: FlushCommands(); break;
    default: return false;
  }
  return true;
}

bool SpiForm::RunSpiSteps(const StepList &steps) {
  StepContext ctx;
  ctx.hook = [this](int id) { return RunHook(id); };
  return RunSteps(steps, ctx);
}

bool SpiForm::ReadThrough(const std::function<bool(int, const uint8_t *)> &each) {
  FlushCommands();
  SpiEngine::Select();
  for (uint8_t b : Addressing().Command(0x03, 0)) SpiEngine::Send(b);
  // Many 64-byte replies per transfer pair: each group of 64 samples is
  // followed by its reply request, and one IN transfer takes them all.
  for (int b = 0; b < length_;) {
    ShowProgress(b);
    int n = 0;
    for (; n < kRepliesPerTransfer && b + n * 64 < length_; ++n) {
      for (int i = 0; i < 64; ++i) SpiEngine::Receive();
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int k = 0; k < n; ++k)
      if (!each(b + k * 64, ReplyBuffer + k * 64)) return false;
    b += n * 64;
  }
  SpiEngine::Deselect();
  return true;
}

bool SpiForm::CompareChip(const std::function<uint8_t(int)> &expected, const std::function<void(int)> &differs) {
  return ReadThrough([&](int b, const uint8_t *block) {
    for (int i = 0; i < 64 && b + i < length_; ++i) {
      if (block[i] != expected(b + i)) {
        differs(b);
        return false;
      }
    }
    return true;
  });
}

void SpiForm::ReadRom() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage(spec_.readText.Get());
  if (!PowerUp() || !PowerOk()) return;
  ReadThrough([this](int b, const uint8_t *block) {
    // Nothing past the device: the buffer may end with it.
    std::memcpy(DataBuffer + b, block, static_cast<size_t>(std::min(64, length_ - b)));
    NoteRead(uint32_t(std::min(b + 63, length_ - 1)));
    return true;
  });
  ShowProgress(length_);
  VccOff();
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

void SpiForm::VerifyClick() {
  if (!NeedBufferToVerify() || !Usable() || !LineOk(false)) return;
  SetMessage(T("校对...", "Verify..."));
  if (!PowerUp() || !PowerOk()) return;
  const bool same = CompareChip([](int a) { return DataBuffer[a]; }, [this](int b) {
    SetMessage(spec_.verifyError.Get());
    ErrorFlag = 1;
    ShowProgress(b);  // the start of the failing block
    VccOff();
  });
  if (!same) return;
  // The status too where the auto writes it (its box ticked): the run's
  // verify compared the array only, and a status that did not take passed.
  if (WritesStatus() && !StatusHolds(AskedStatus(), "Status校对出错! Status=%02x", "Status verify error! Status=%02x"))
    return;
  SetMessage(T("正确!", "OK!"));
  ErrorFlag = 0;
  ShowProgress(length_);
  VccOff();
}

// The auto's status write is ticked.
bool SpiForm::WritesStatus() const {
  for (const auto &[box, op] : spec_.autoSteps)
    if (std::string_view(op) == "Button2") return Checked(box);
  return false;
}

void SpiForm::WriteClick() {
  if (!NeedBufferToWrite() || !Usable() || !LineOk(NeedsPage())) return;
  SetMessage(spec_.writeText.Get());
  if (!PowerUp() || !PowerOk()) return;
  if (spec_.program == SpiProgram::Pages) {
    ProgramPages();
  } else {
    ProgramBytes();
  }
  FlushCommands();
  // Read back: a chip whose block-protect bits are set ignores the pages
  // (or bytes) without a word, and the write ended "OK" on its old contents.
  const bool holds = CompareChip([](int a) { return DataBuffer[a]; }, [this](int b) {
    SpiEngine::Deselect();
    const uint8_t status = ReadStatus();
    VccOff();
    WriteDiffers(b, BlockProtectReason(status, 0x1C));
  });
  if (!holds) return;
  ShowProgress(length_);
  SetMessage("OK");
  VccOff();
}

void SpiForm::ProgramPages() {
  const uint32_t size = DataBufferSize();
  const Spi25Addressing ad = Addressing();
  for (int a = 0; a < length_; a += pag_) {
    ShowProgress(a);
    SpiEngine::Frame({0x06});  // WREN
    SpiEngine::Select();
    for (uint8_t b : ad.Command(0x02, static_cast<uint32_t>(a))) SpiEngine::Send(b);
    for (int k = 0; k < pag_; ++k) {
      uint32_t i = static_cast<uint32_t>(a + k);
      // A last page running past the data buffer sends FFh, never bytes
      // from beyond it.
      SpiEngine::Send(i < size ? DataBuffer[i] : 0xFF);
    }
    SpiEngine::Deselect();
    for (int n = 0; n < dly_ + 2; ++n) PutCommand1(CmdWait1ms);
    FlushCommands();
  }
}

void SpiForm::ProgramBytes() {
  SpiEngine::Frame({0x50});        // EWSR
  SpiEngine::Frame({0x01, 0x00});  // WRSR 0: no block protected
  PutCommand1(CmdWait100ms);
  for (int a = 0; a < length_; ++a) {
    if (a % 256 == 0) {
      ShowProgress(a);
      FlushCommands();
    }
    SpiEngine::Frame({0x06});
    SpiEngine::Frame({0x02, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                      static_cast<uint8_t>(a), DataBuffer[a]});
    PutCommand2(CmdNop, CmdNop);  // the byte-program time
  }
}

uint8_t SpiForm::ReadStatus() {
  SpiEngine::Select();
  SpiEngine::Send(0x05);
  SpiEngine::Receive();
  ReadReply64(ReplyBuffer);
  SpiEngine::Deselect();
  return ReplyBuffer[0];
}

void SpiForm::ReadStatusClick() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage("Status...");
  if (!PowerUp() || !PowerOk()) return;
  const uint8_t r = ReadStatus();
  VccOff();
  SetMessage(Format("Status=%02x", r));
}

// The status bits the form writes, from the boxes.
uint8_t SpiForm::AskedStatus() const {
  uint8_t s = 0;
  if (Checked("CheckBox2")) s += 0x04;
  if (Checked("CheckBox3")) s += 0x08;
  if (Checked("CheckBox4")) s += 0x80;
  return s;
}

// The status read back whole: bits 2-7 (WIP and WEL aside) are the block
// protection, its lock and bits that read 0 on every part of the forms, so
// after WRSR they hold exactly what was sent.  Added to the status write and
// the unprotect, which ended "OK" without a read in the English edition and
// on the AT25 form (and showed "Bad!!!" with ErrorFlag 0 where they read),
// so a chip whose status did not take (WP# low, a cell that does not take)
// was counted by the auto.  False with the failure shown.
bool SpiForm::StatusHolds(uint8_t asked, const char *failZh, const char *failEn) {
  const uint8_t r = ReadStatus();
  if ((r & 0xFC) == asked) return true;
  VccOff();
  Fail(Format(T(failZh, failEn), r));
  return false;
}

void SpiForm::WriteStatusClick() {
  if (!Usable() || !LineOk(false)) return;
  const uint8_t s = AskedStatus();
  SetMessage(T("写 Status...", "Write Status..."));
  if (!PowerUp() || !PowerOk()) return;
  SpiEngine::Frame({0x06});
  SpiEngine::Frame({0x01, s});
  QueueWait(spec_.statusWait);
  if (!StatusHolds(s, "Bad!!! Read status=%02x", "Bad!!! Read status=%02x")) return;
  VccOff();
  if (spec_.statusCheck == SpiStatusCheck::None || IsEnglish()) {
    SetMessage("OK");
    return;
  }
  SetMessage(Format("OK,Status=%02x", s));
}

void SpiForm::UnprotectClick() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage(T("解保护...", "Unprotect..."));
  if (!PowerUp() || !PowerOk()) return;
  SpiEngine::Frame({0x06});
  SpiEngine::Frame({0x01, 0x00});
  PutCommand1(CmdWait10ms);
  if (!StatusHolds(0x00, "解保护失败! Status=%02x", "Unprotect failed! Status=%02x")) return;
  VccOff();
  SetMessage("OK");
}

void SpiForm::EraseClick() {
  if (!Usable() || !LineOk(false)) return;
  // A row without a chip-erase opcode (the DIP14 placeholder) would send
  // 00h, which no chip takes, and end "OK" on a chip left as it was.
  const bool byRow = std::find(spec_.erase.begin(), spec_.erase.end(), Hook(spi::kRowErase)) != spec_.erase.end();
  if (byRow && Row().eraseOpcode == 0) {
    Refuse(T("本型号没有擦除指令, 不能擦除!", "The row gives no erase opcode: refused!"));
    return;
  }
  SetMessage(spec_.eraseText.Get());
  // The supply checked before the erase as before every other operation:
  // after an over-current the run must stop, not erase.
  if (!PowerUp() || !PowerOk()) return;
  PutCommand1(CmdWait10ms);
  SpiEngine::Deselect();
  RunSpiSteps(spec_.erase);
  SpiEngine::Deselect();
  // The chip's status tells whether the erase ran to its end: still busy,
  // or refused because blocks are protected, is no erase.
  const uint8_t r = ReadStatus();
  VccOff();
  if ((r & 0x01) || (r & 0x1C)) {
    Fail(Format(T("擦除失败! Status=%02x", "Erase failed! Status=%02x"), r));
    return;
  }
  SetMessage("OK");
}

void SpiForm::BlankClick() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage(T("检查空...", "Blank..."));
  if (!PowerUp() || !PowerOk()) return;
  const bool blank = CompareChip([](int) { return uint8_t{0xFF}; }, [this](int) {
    SpiEngine::Deselect();
    VccOff();
    NotBlank(spec_.notBlank.Get());
  });
  if (!blank) return;
  ShowProgress(length_);
  VccOff();
  SetMessage("OK");
}

void SpiForm::ReadIdClick() {
  if (!Usable() || !LineOk(false)) return;
  // As every other operation: an over-current ends it, no ID shown.
  if (!PowerUp() || !PowerOk()) return;
  SpiEngine::Select();
  for (uint8_t b : Spi25Addressing{length_, true}.Command(0x90, 0)) SpiEngine::Send(b);
  for (int i = 0; i < 4; ++i) SpiEngine::Receive();
  ReadReply64(ReplyBuffer);
  SpiEngine::Deselect();
  VccOff();
  SetMessage(Format("ID=%02x,%02x,%02x,%02x", ReplyBuffer[0], ReplyBuffer[1], ReplyBuffer[2], ReplyBuffer[3]));
}

}  // namespace kiv
