// The P89LPC9xx in-circuit programming pieces and TP89lpc932.
#include "devices/mcu-8051/Icp89lpc.h"

#include <algorithm>

#include "devices/mcu-8051/Frame8051.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "link/ReleaseSocket.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"

namespace kiv {

TP89lpc932 *P89lpc932 = nullptr;

namespace {

constexpr int kPolls = 20;
constexpr int kBlock = 64;
// 64-byte replies fetched with one IN transfer.
constexpr int kBlocksPerBatch = 16;
const char *const kGridRows[10] = {"Vector", "Status", "SEC0", "SEC1", "SEC2",
                                   "SEC3",   "SEC4",   "SEC5", "SEC6", "SEC7"};

void Strobe() {
  ControlLineHigh(3);
  ControlLineLow(3);
}

}  // namespace

std::vector<IcpDeviceRow> P89lpcDeviceTable() {
  return {
      {"Exit", 0, 0, 0, 0, 0, 0},
      // The 28-lead parts: P89LPC932 (8 KB) and P89LPC933/934/935/936
      // (NXP "P89LPC933/934/935/936" data sheet: 4, 8, 8 and 16 KB); the
      // 20-lead ones: P89LPC920/921/922 (2, 4 and 8 KB).  A "len=" past the
      // row's largest part read and blank-checked cells no part of it has.
      {"1: DIP28", 30, 0, 10, 0, 0xFF81FFF8, 0x1F, 0x4000},
      {"2: DIP20", 30, 0, 10, 0, 0xFE007FE0, 0x07, 0x2000},
      {"3: DIP14", 0, 0, 0, 0, 0, 0},
      {"4: DIP8", 0, 0, 0, 0, 0, 0},
  };
}

std::string IcpLineFault(const std::vector<IcpDeviceRow> &table, int variant, const std::string &params,
                         bool needPageSize) {
  if (variant < 1 || variant >= int(table.size())) return NoSuchVariantText(variant);
  const IcpDeviceRow &row = table[size_t(variant)];
  if (row.VccPin == 0 || row.GndPin == 0)
    return Format(T("%s: 无此封装的引脚表!", "%s: no socket pins for this package!"), row.Label.c_str());
  const int len = GetParamIn(params, "len=");
  if (len <= 0) return T("器件表缺少 len= !", "The device line lacks len= !");
  // The address registers hold 16 bits, and a page runs within the chip.
  if (len > 0x10000) return T("器件表的 len= 超出 64K 地址!", "len= is past the 64K address space!");
  if (std::string why = LineWindowsFault(params, {{"len=", 1, row.LenMax, " bytes"}}); !why.empty()) return why;
  const int vcc = GetParamIn(params, "vcc=");
  if (vcc <= 0) return T("器件表缺少 vcc= !", "The device line lacks vcc= !");
  // The P89LPC9xx parts run from 2.4 to 3.6 V: a 5 V line (one copied from
  // another 8051) put 5 V on their VDD.
  if (vcc < kIcpVccMinMv || vcc > kIcpVccMaxMv)
    return T("器件表的 vcc= 超出 2.4V~3.6V!", "vcc= is outside 2.4 to 3.6 V!");
  const int sec = GetParamIn(params, "sec=");
  if (needPageSize && sec <= 0) return T("器件表的 sec= 必须大于 0!", "The device line needs sec= above 0!");
  if (needPageSize && sec > len) return T("器件表的 sec= 大于 len= !", "sec= is larger than len=!");
  // Every page is loaded from byte 0 of the chip's 64-byte page register and
  // programmed into the page its address points to: any other size put its
  // bytes at the wrong addresses (32: every second half-page over the first;
  // 128: the second half over the first), and the write still said "OK".
  if (needPageSize && sec != kIcpPageBytes)
    return T("器件表的 sec= 必须是 64 (页的字节数)!", "sec= must be 64 (the bytes of a page)!");
  return "";
}

void SelectIcpRegister(int r) { Ep3->WritePort(0, r); }

void WriteIcpRegister(int v) {
  Ep3->WritePort(1, v);
  Strobe();
}

void ReadIcpStrobe() {
  Strobe();
  Strobe();
  PutCommand1(CmdReadPort2);
}

void ReadIcpByte() {
  Strobe();
  PutCommand1(CmdReadPort2);
}

uint8_t WaitIcpReady() {
  uint8_t status = 0x80;
  for (int k = 0; k < kPolls; ++k) {
    ReadIcpStrobe();
    ReadReply64(ReplyBuffer);
    status = ReplyBuffer[0];
    if (!(status & 0x80)) return 0;
  }
  return status;
}

std::optional<uint8_t> ParseHexByte(const std::string &text) { return ParseHexByteText(text); }

// ---- The form skeleton ------------------------------------------------------

TIcpForm::TIcpForm(const std::string &formClass, Style style) : DeviceForm(formClass), style_(std::move(style)) {
  table_ = P89lpcDeviceTable();
  SetConnectionErrorText("通讯失败!");
  SetAddressFormat("%04x");
  AddOperation("ID", T("读ID", "Read ID"), [this] { IDClick(); });
  AddOperation("Read1", "读程序", [this] { ReadRom(); });
  AddOperation("Write", T("写程序", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", "检查空片", [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", "校对", [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddReadOnlyEdit("Msg", "");
  AddReadOnlyEdit("Edit6", "");
  AddReadOnlyEdit("Edit7", "");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", "组合操作");
  AddCheckBox("CheckEra", T("擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckWri", T("写程序", "Programe"), true, "GroupBox1");
  AddCheckBox("CheckCon", T("写配置", "Config"), false, "GroupBox1");
  AutoSequence a;
  a.caption = T("自  动", "Run");
  a.steps = {{"CheckEra", "Erase"}, {"CheckWri", "Write"}, {"CheckCon", "Config"}};
  a.repeatForMassProduction = false;  // one pass: no wait for the next chip
  a.doneText = T("正常结束", "OK!");
  SetAutoSequence(a, "GroupBox1");
  AddGroupBox("GroupBox2", T("配置", "Config"));
  AddLabel("Label1", T("UCFG1(打勾编程为1):", "UCFG1(Checked=1):"), "GroupBox2");
  const char *bits[8] = {"FOSC0", "FOSC1", "FOSC2", "-", "WDSE", "BOE", "RPE", "WDTE"};
  for (int k = 0; k < 8; ++k) AddCheckBox(Format("CheckBox%d", k + 1), bits[k], false, "GroupBox2");
  AddGrid("StringGrid1", style_.securityLabel, 2, 10, 1, 0, "Label2", "GroupBox2").grid.editable = true;
  for (int r = 0; r < 10; ++r) {
    SetCell("StringGrid1", 0, r, kGridRows[r]);
    SetCell("StringGrid1", 1, r, r < 2 ? "00" : style_.securityDefault);
  }
  AddOperation("Config", T("写配置", "Config"), [this] { ConfigClick(); }, "GroupBox2");
  AddOperation("ReadConfig", T("读配置", "Read Sta"), [this] { ReadConfigClick(); }, "GroupBox2");
  AddOperation("Button3", "读CRC", [this] { Button3Click(); }, "GroupBox2");
  // The row's ground pin and contact mask for the frame's check after a
  // step that made none (the ID and configuration reads, the CRC read):
  // without it an empty socket read "ID: ff,ff,ff" with no failure.
  SetContactCheck([this] { return Row().GndPin; }, [this] { return ContactMask(Row().MaskLow, Row().MaskHigh); });
}

const IcpDeviceRow &TIcpForm::Row() const {
  const size_t v = DeviceVariant >= 0 && size_t(DeviceVariant) < table_.size() ? size_t(DeviceVariant) : 0;
  return table_[v];
}

uint8_t TIcpForm::Ucfg1() const {
  uint8_t v = 0;
  for (int k = 0; k < 8; ++k)
    if (Checked(Format("CheckBox%d", k + 1))) v |= uint8_t(1u << k);
  return v;
}

void TIcpForm::SetupDevice() {
  // Nothing the last form drove, held as a supply or left open drain stays
  // (the design is not loaded again when the last form used it too).
  ReleaseSocket();
  table_ = P89lpcDeviceTable();  // FillDeviceTable
  refusal_ = IcpLineFault(table_, DeviceVariant, DeviceParams, true);
  LoadBitstream(style_.bitstream);
  SetupDesign();
  SetTypeText(DeviceTitle);
  if (refusal_.empty()) ShowPlacement();
  ShowConnectionText();
  Shell().FileNew();
  BringToFront();
  if (!refusal_.empty()) {
    // Nothing is powered for a line the form cannot run: a row without
    // supply pins, or a line without its size, supply or page size, gave
    // loops of nothing (or no chip, unpowered) that ended "OK".  A set-up
    // refusal: the frame judges no line supply after it.
    Refuse(refusal_, false);
    return;
  }
  const int vcc = GetParam("vcc=");
  pageSize_ = GetParam("sec=");
  table_[size_t(DeviceVariant)].LastAddress = GetParam("len=") - 1;
  gndPin_ = Row().GndPin;
  vccPin_ = Row().VccPin;
  SetProgressMax(Row().LastAddress);
  Shell().SetEndAddress(uint32_t(Row().LastAddress));
  Shell().UpdateView();
  SetVpp(0);
  Ep3->SelectVppPin(0);
  Ep3->SelectGndPin(gndPin_);
  SetVcc(vcc);
}

bool TIcpForm::Refused() {
  // The line is judged again: a line the dispatcher refused never reached
  // the set-up, and the form must not run it on the last line's refusal.
  const std::string why = refusal_.empty() ? IcpLineFault(table_, DeviceVariant, DeviceParams, true) : refusal_;
  if (why.empty()) return false;
  Fail(why);
  return true;
}

// Every row with pins is checked, the DIP20 row in the Chinese edition too
// (which skipped it): the step that follows powers the chip, and with its
// ground lead out of contact VDD went on a chip with no ground.
bool TIcpForm::CheckContacts() { return ContactOk(gndPin_, ContactMask(Row().MaskLow, Row().MaskHigh)); }

// The chip's RST lead low before its supply comes: the design holds it low
// from its load, but the socket's release between operations let it go, and
// a chip powered with RST pulled high starts its program instead of taking
// the entry pulses.
void TIcpForm::HoldResetLow() { PutCommand2(CmdPinLow, kIcpResetPin); }

void TIcpForm::VccOff() {
  Ep3->SelectVccPin(0);
  FlushCommands();
}

void TIcpForm::SetAddress(uint32_t a) {
  ControlLineLow(1);
  SelectIcpRegister(IcpAddressLow);
  WriteIcpRegister(int(a & 0xFF));
  SelectIcpRegister(IcpAddressHigh);
  WriteIcpRegister(int(a >> 8));
}

// A chip still busy after the polls ends the operation: going on wrote the
// next page or byte into a chip that had not finished, then "OK" / "END".
bool TIcpForm::Ready() {
  if (!(WaitIcpReady() & 0x80)) return true;
  Fail(T("器件忙, 操作未完成!", "Device busy: the operation did not finish!"));
  VccOff();
  return false;
}

void TIcpForm::ScanChip(Scan scan) {
  if (Refused()) return;
  if (!CheckContacts()) return;
  SetMessage(scan == Scan::Read ? "读..." : scan == Scan::Blank ? "检查空..." : "校对...");
  EnterProgramMode();
  if (!PowerOk()) return;
  const int64_t last = Row().LastAddress;
  const int64_t end = int64_t(Shell().EndAddress());
  // Bytes the read stores and verify compares: the device's, up to the
  // buffer's end address (a whole last block overwrote the user's bytes
  // past it, or failed the verify on them); the blank check looks at the
  // whole device.
  const int64_t stored = std::min(last, end);
  const int64_t checked = scan == Scan::Blank ? last : stored;
  SetAddress(0);
  // The blocks reach the checked bytes: the blank check's run to the
  // device's last byte whatever the end address (its blocks stopped at the
  // end address, so a chip programmed past a small file's end read "Blank
  // OK").
  std::vector<int64_t> blocks;
  for (int64_t a = 0; a <= checked; a += kBlock) blocks.push_back(a);
  for (size_t first = 0; first < blocks.size(); first += kBlocksPerBatch) {
    const size_t count = std::min<size_t>(kBlocksPerBatch, blocks.size() - first);
    ShowProgress(int(blocks[first]));
    for (size_t b = 0; b < count; ++b) {
      ControlLineLow(1);
      SelectIcpRegister(IcpCommand);
      WriteIcpRegister(IcpReadFlash);
      ControlLineHigh(1);
      SelectIcpRegister(IcpData);
      for (int i = 0; i < kBlock; ++i) ReadIcpStrobe();
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (size_t b = 0; b < count; ++b) {
      const int64_t a0 = blocks[first + b];
      const uint8_t *bytes = ReplyBuffer + b * kBlock;
      for (int i = 0; i < kBlock && a0 + i <= checked; ++i) {
        const int64_t a = a0 + i;
        if (scan == Scan::Read) {
          DataBuffer[a] = bytes[i];
          NoteRead(uint32_t(a));
        } else if (scan == Scan::Blank && bytes[i] != 0x00) {
          Fail("不空!");
          ShowProgress(int(a));
          VccOff();
          return;
        } else if (scan == Scan::Verify && bytes[i] != DataBuffer[a]) {
          Fail(Format("%04x:出错! (文件=%02x,器件=%02x)", unsigned(a), DataBuffer[a], bytes[i]));
          ShowProgress(int(a));
          VccOff();
          return;
        }
      }
    }
  }
  ShowProgress(int(last));
  VccOff();
  if (scan == Scan::Read) {
    SetMessage("OK");
    Shell().UpdateView();
    BringToFront();
  } else {
    SetMessage(scan == Scan::Blank ? "Blank OK" : "OK");
    ErrorFlag = 0;
  }
}

void TIcpForm::WriteClick() {
  if (Refused()) return;
  if (!CheckContacts() || !CheckSignature()) return;
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(T("写...", "Programming..."));
  EnterProgramMode();
  if (!PowerOk()) return;
  const int64_t last = Row().LastAddress;
  // The buffer's bytes up to the device's end and the buffer's end address;
  // the rest of a page that reaches past them is written blank (00H), not
  // with buffer bytes the user left out of the range.
  const int64_t data = std::min<int64_t>(last, int64_t(Shell().EndAddress()));
  for (int64_t a = 0; a < last && a <= data; a += pageSize_) {
    ShowProgress(int(a));
    ControlLineLow(1);
    SelectIcpRegister(IcpCommand);
    WriteIcpRegister(IcpLoadPage);
    SelectIcpRegister(IcpAddressLow);
    WriteIcpRegister(0x00);
    SelectIcpRegister(IcpData);
    for (int i = 0; i < pageSize_; ++i) {
      const int64_t k = a + i;
      WriteIcpRegister(k <= data ? DataBuffer[k] : 0x00);
      Strobe();
      Strobe();
      Strobe();
    }
    SetAddress(uint32_t(a));
    ControlLineLow(1);
    SelectIcpRegister(IcpCommand);
    WriteIcpRegister(IcpProgramPage);
    ControlLineHigh(1);
    FlushCommands();
    if (!Ready()) return;
  }
  ShowProgress(int(last));
  VccOff();
  SetMessage("OK");
  // Read back as the verify compares: a page the chip did not take (a
  // chip that took nothing) ended "OK".
  kiv::WriteTaken(*this, [this] { VerifyClick(); }, [this] { VccOff(); });
}

void TIcpForm::EraseClick() {
  if (Refused()) return;
  // The Chinese edition's erase checked no contacts: with the ground lead
  // out, VCC went on a chip with no ground.  Both editions check them.
  if (!CheckContacts()) return;
  if (!CheckSignature()) return;
  SetMessage(T("擦除...", "Erase..."));
  EnterProgramMode();
  if (!PowerOk()) return;
  SelectIcpRegister(IcpCommand);
  ControlLineLow(1);
  WriteIcpRegister(IcpEraseChip);
  ControlLineHigh(1);
  if (!Ready()) return;
  ControlLineHigh(1);
  VccOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended "END").
  if (!kiv::EraseTaken(*this, [this] { BlankClick(); }, [this] { VccOff(); })) return;
  SetMessage("END");
}

bool TIcpForm::ReadSignature(bool waitReady) {
  FlushCommands();
  EnterProgramMode();
  ControlLineLow(1);
  SelectIcpRegister(IcpCommand);
  WriteIcpRegister(IcpConfig);
  SelectIcpRegister(IcpAddressLow);
  WriteIcpRegister(0x00);
  ControlLineHigh(1);
  if (waitReady) WaitIcpReady();
  SelectIcpRegister(IcpData);
  for (int k = 0; k < 19; ++k) ReadIcpByte();
  FlushCommands();
  ReadReply64(ReplyBuffer);
  config_.assign(ReplyBuffer, ReplyBuffer + 19);
  VccOff();
  return true;
}

void TIcpForm::IDClick() { ReadId3(); }

bool TIcpForm::ReadId3() {
  if (Refused()) return false;
  if (!CheckContacts()) return false;  // (the contacts before VCC, as every step)
  config_.clear();
  if (style_.idThroughConfigRead)
    ReadConfigClick();
  else
    ReadSignature(style_.configReadWaits);
  if (config_.size() < 19) return false;
  for (int k = 0; k < 3; ++k) ReadId[k] = config_[size_t(16 + k)];
  VccOff();
  SetMessage(Format("ID: %02x,%02x,%02x", ReadId[0], ReadId[1], ReadId[2]));
  return true;
}

bool TIcpForm::CheckSignature() {
  // A signature read that failed its contact check read nothing: the last
  // chip's ID stood for this one, and the step went on to power it.
  if (!ReadId3()) {
    ErrorFlag = 1;
    return false;
  }
  SetMessage(Format("R=(%02x,%02x,%02x)  S=(%02x,%02x,%02x)", ReadId[0], ReadId[1], ReadId[2], ExpectedId[0],
                    ExpectedId[1], ExpectedId[2]));
  if (ExpectedId[0] == 0) return true;
  // No acceptance of the DIP8 row's third byte (F8H or FEH): that row has no
  // socket pins and is refused before any signature is read.
  if (ReadId[0] == ExpectedId[0] && ReadId[1] == ExpectedId[1] && ReadId[2] == ExpectedId[2]) return true;
  const char *question = ReadId[0] == 0xFF ? "空插座，\n继续吗?" : "型号不对，继续吗?";
  if (AskQuestion(question, Buttons::YesNo) == Answer::Yes) return true;
  // A refused chip stops the auto sequence, the empty-socket question's No
  // as well: the run went on and counted a chip it never wrote.
  ErrorFlag = 1;
  return false;
}

void TIcpForm::ReadConfigClick() {
  if (Refused()) return;
  // The configuration read powers the chip as every step does: it checks the
  // contacts first in every form and edition (the English edition's and
  // the serial design's read did not, and powered a chip whose ground lead
  // was out of contact).
  if (!CheckContacts()) return;
  config_.clear();
  ReadSignature(style_.configReadWaits);
  std::string text;
  for (uint8_t b : config_) text += Format("%02x,", b);
  SetMessage(text);
}

bool TIcpForm::WriteIcpConfig(int address, uint8_t value) {
  EnterProgramMode();
  // Each byte is programmed after its own power-up: a supply fault there
  // ends the configuration (the bytes after it went on being programmed,
  // then "OK").
  if (!PowerOk()) return false;
  ControlLineLow(1);
  SelectIcpRegister(IcpCommand);
  WriteIcpRegister(IcpConfig);
  SelectIcpRegister(IcpAddressLow);
  WriteIcpRegister(address);
  SelectIcpRegister(IcpData);
  WriteIcpRegister(value);
  ControlLineHigh(1);
  SelectIcpRegister(IcpCommand);
  return Ready();
}

void TIcpForm::ConfigClick() {
  if (Refused()) return;
  SetMessage(T("写配置...", "Config..."));
  // Every cell is read before anything is written: a cell that is no hex
  // byte refuses the whole configuration (its leading digits, or 00, were
  // programmed into a configuration or security byte).
  uint8_t cells[10];
  for (int r = 0; r < 10; ++r) {
    const std::string text = Cell("StringGrid1", 1, r);
    const auto v = ParseHexByte(text);
    if (!v) {
      Fail(Format(T("%s 格不是十六进制字节: \"%s\"", "%s: \"%s\" is no hex byte"), kGridRows[r], text.c_str()));
      return;
    }
    cells[r] = *v;
  }
  if (!CheckContacts() || !CheckSignature()) return;
  // UCFG1 at 0, the boot vector and status at 1 and 2, the rows below them
  // at 8 upward.
  std::vector<WrittenWord> words = {{Ucfg1(), 0, 0xFF}, {cells[0], 0, 0xFF}, {cells[1], 0, 0xFF}};
  for (int r = 2; r < 10; ++r) words.push_back({cells[r], 0, 0xFF});
  for (size_t k = 0; k < words.size(); ++k)
    if (!WriteIcpConfig(ConfigAddress(k), uint8_t(words[k].wanted))) return;
  VccOff();
  // Read back, every byte written: the step ended "OK" unread, and a byte
  // the chip did not take was counted as written.
  const auto read = [this](std::vector<WrittenWord> &w) {
    if (!CheckContacts()) return false;
    config_.clear();
    ReadSignature(style_.configReadWaits);
    for (size_t k = 0; k < w.size(); ++k)
      w[k].read = size_t(ConfigAddress(k)) < config_.size() ? config_[size_t(ConfigAddress(k))] : ~w[k].wanted;
    return true;
  };
  if (!WrittenWordsTaken(std::move(words), read, T("配置校对错!", "Config verify error!"))) return;
  SetMessage("OK");
}

void TIcpForm::Button3Click() {
  if (Refused()) return;
  if (!CheckContacts()) return;
  EnterProgramMode();
  ControlLineLow(1);
  SelectIcpRegister(IcpCommand);
  WriteIcpRegister(IcpCrc);
  ControlLineHigh(1);
  if (!Ready()) return;
  SelectIcpRegister(IcpData);
  for (int k = 0; k < 4; ++k) ReadIcpByte();
  SelectIcpRegister(IcpCommand);
  PutCommand1(CmdReadPort2);
  Strobe();
  FlushCommands();
  ReadReply64(ReplyBuffer);
  VccOff();
  SetMessage(Format("%02x,%02x,%02x,%02x,", ReplyBuffer[0], ReplyBuffer[1], ReplyBuffer[2], ReplyBuffer[3]));
}

// ---- TP89lpc932 ---------------------------------------------------------------

namespace {
TIcpForm::Style Lpc932Style() {
  TIcpForm::Style s;
  s.bitstream = "p89lpc932.bit";
  s.configReadWaits = !IsEnglish();
  s.securityLabel = T("复位和保护(HEX):", "RST/Security(HEX):");
  return s;
}
}  // namespace

TP89lpc932::TP89lpc932() : TIcpForm("TP89lpc932", Lpc932Style()) { SetCaption("Philip P89LPC93x/92x"); }

void TP89lpc932::ShowPlacement() {
  if (DeviceVariant == 1) ShowSocketPlacement(4, 28, 0, 0);
  if (DeviceVariant == 2) ShowSocketPlacement(6, 20, 0, 0);
}

void TP89lpc932::EnterProgramMode() {
  LoadBitstream("p89lpc932.bit");
  Ep3->SelectVccPin(0);
  HoldResetLow();
  ControlLineLow(2);
  ControlLineLow(3);
  if (!IsEnglish()) ControlLineLow(4);
  ControlLineHigh(1);
  Ep3->SelectVccPin(Row().VccPin);
  PutCommand1(IsEnglish() ? CmdWaitPulse : CmdWaitShort);
  for (int k = 0; k < 5; ++k) {
    ControlLineHigh(2);
    ControlLineLow(2);
  }
  ControlLineHigh(2);
  PutCommand1(CmdWaitShort);
  FlushCommands();
}

}  // namespace kiv

namespace kiv {

TP89lpc9xxSPI *P89lpc9xxSPI = nullptr;

namespace {
TIcpForm::Style SpiStyle() {
  TIcpForm::Style s;
  s.bitstream = "rs232phi92x.bit";
  s.configReadWaits = false;
  s.idThroughConfigRead = true;
  s.securityLabel = "复位和加密(HEX):";
  s.securityDefault = "07";
  return s;
}
}  // namespace

void SendUartByte(uint8_t b) {
  WriteFpgaRegister(RegEngine10, b);
  ControlLineLow(3);
  PutCommand1(CmdWaitShort);
  ControlLineHigh(3);
  PutCommand1(CmdWait1ms);
}

TP89lpc9xxSPI::TP89lpc9xxSPI() : TIcpForm("TP89lpc9xxSPI", SpiStyle()) {
  SetCaption("Philip P89LPC SPI");
  AddOperation("Button2", "Put232", [this] { Button2Click(); });
  AddButton("Button4", "Rate", [] {});
}

void TP89lpc9xxSPI::SetupDesign() {
  WriteFpgaRegister(RegEngine13, 0xDF);
  WriteFpgaRegister(RegEngine10, 0xFF);
  ControlLineLow(3);
  ControlLineHigh(3);
  FlushCommands();
}

void TP89lpc9xxSPI::ShowPlacement() {
  // DIP28 from socket row 4, DIP20 from row 6, as the other form draws them.
  const IcpDeviceRow &r = Row();
  const uint64_t mask = uint64_t{r.MaskLow} | uint64_t{r.MaskHigh} << 32;
  if (DeviceVariant == 1)
    ShowPlacementPicture("p89lpc93x.bmp", DipPlacement(Ep3->Model, 28, 4).Row(r.VccPin, r.GndPin, r.VppPin, mask));
  if (DeviceVariant == 2)
    ShowPlacementPicture("87lpc762.bmp", DipPlacement(Ep3->Model, 20, 6).Row(r.VccPin, r.GndPin, r.VppPin, mask));
}

void TP89lpc9xxSPI::EnterProgramMode() {
  Ep3->SelectVccPin(0);
  HoldResetLow();
  ControlLineLow(4);
  Ep3->SelectVccPin(Row().VccPin);
  PutCommand1(CmdWaitShort);
  for (int k = 0; k < 3; ++k) {
    ControlLineHigh(4);
    ControlLineLow(4);
  }
  ControlLineHigh(4);
  PutCommand1(CmdWaitShort);
  FlushCommands();
}

void TP89lpc9xxSPI::Button2Click() {
  if (Refused()) return;
  // The contacts before the chip is powered, as in every other step.
  if (!CheckContacts()) return;
  EnterProgramMode();
  SendUartByte(0x55);
  PutCommand1(CmdWait100ms);
  for (char ch : std::string(":0000000100")) SendUartByte(uint8_t(ch));
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdReadPort1);
  FlushCommands();
  ReadReply64(ReplyBuffer);
  SetMessage(Format("%02x", ReplyBuffer[0]));
}

}  // namespace kiv
