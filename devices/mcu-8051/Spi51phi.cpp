// TSPI51phi1: the P89C51RX2 boot loader over the programmer's UART.
#include "devices/mcu-8051/Spi51phi.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "link/ReleaseSocket.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

TSPI51phi1 *SPI51phi1 = nullptr;

namespace {
constexpr int kUartRate = 247;  // CmdUartSetup: 83,333 baud on the design's 12 MHz clock
constexpr int kAttempts = 4;
constexpr int kRecordsPerBatch = 16;
constexpr int kLineBytes = 16;
const char *const kNoLink = "ISP 不能通讯!";
}  // namespace

std::vector<T51Row> TSPI51phi1::DeviceTable() {
  T51Row exit;
  exit.Label = "Exit";
  T51Row row = MakeRow("1: P89C51RX2 ", 0x1FFF);
  row.Codes = {12, 19, 1, 1};
  row.AttrOffPin = 19;
  row.AttrOnPin = 18;
  return {exit, row};
}

TSPI51phi1::TSPI51phi1() : Mcu8051Form("TSPI51phi1") {
  SetCaption("P89v51rx");
  SetAddressFormat("%04x");
  SetConnectionErrorText(Frame8051Texts::NotConnected());
  table_ = DeviceTable();
  AddOperation("ID", "厂家代码", [this] { IDClick(); });
  AddOperation("Read1", "读程序", [this] { ReadRom(); });
  AddOperation("Write", "写程序", [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", "检查空片", [this] { BlankClick(); });
  AddOperation("Erase", "擦 除", [this] { EraseClick(); });
  AddOperation("Verify", "校对", [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddReadOnlyEdit("Edit6", "");
  AddReadOnlyEdit("Msg", "");
  AddReadOnlyEdit("Edit7", "");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", "组合操作");
  AddCheckBox("CheckEra", "先擦除", true, "GroupBox1");
  AddCheckBox("CheckBla", "检查空片", true, "GroupBox1");
  AddCheckBox("CheckWri", "写程序", true, "GroupBox1");
  AddCheckBox("CheckVer", "校对", true, "GroupBox1");
  AddCheckBox("CheckSec", "加密", false, "GroupBox1");
  AddCheckBox("CheckCon", "写配置", false, "GroupBox1");
  SetAuto8051({{"CheckEra", "Erase"},
               {"CheckBla", "Blank"},
               {"CheckWri", "Write"},
               {"CheckCon", "Config"},
               {"CheckVer", "Verify"},
               {"CheckSec", "Secrity"}},
              "GroupBox1", false, "CheckWri");
  AddGroupBox("GroupBox2", "配置");
  AddEdit("Edit1", "Status:", "00", "Label1", "GroupBox2");
  AddEdit("Edit2", "Boot Ver:", "00", "Label2", "GroupBox2");
  AddCheckBox("CheckBox4", "12/6 Clk", false, "GroupBox2");
  AddCheckBox("CheckBox1", "1:禁止再写(保护)", false, "GroupBox2");
  AddCheckBox("CheckBox2", "2:禁止读(加密)", false, "GroupBox2");
  AddCheckBox("CheckBox3", "3:禁止外部程序", false, "GroupBox2");
  AddOperation("Config", "写配置", [this] { ConfigClick(); }, "GroupBox2");
  AddOperation("Secrity", "加 密", [this] { SecrityClick(); }, "GroupBox2");
  AddOperation("Button2", "读配置 ", [this] { Button2Click(); }, "GroupBox2");
  // The test buttons.
  AddOperation("Button3", "put232", [] {
    for (int k = 0; k < 1000; ++k) {
      SendIspByte(0x55);
      PutCommand1(CmdWait1ms);
    }
    FlushCommands();
  });
  AddButton("Button4", "ready", [] {});
  AddOperation("Button5", "init51ser", [this] { ContactsThenLink(); });
  AddButton("Button6", "TXD", [] {
    std::string body = "020000050000";
    AppendHexChecksum(body);  // F9: worked out, nothing sent
  });
  AddOperation("Button7", "sgets", [this] { Button7Click(); });
  AddOperation("Button8", "Erase", [this] { Button8Click(); });
}

std::string TSPI51phi1::LineFault(const std::string &params) {
  const int len = GetParamIn(params, "len=");
  if (len <= 0) return T("器件表缺少 len= !", "The device line lacks len= !");
  // The boot loader's records carry 16-bit addresses: a larger size was cut
  // to 64 KB without a word, and the part past it reported written.
  if (len > 0x10000) return T("器件表的 len= 超出 64K 地址!", "len= is past the 64K address space!");
  // The size of a P89C51RA2/RB2/RC2/RD2 (8, 16, 32 or 64 KB): another left
  // the part's end unread and unchecked, or read cells it has not.
  if (len != 0x2000 && len != 0x4000 && len != 0x8000 && len != 0x10000)
    return Format(T("器件表的 len=%d 不是 P89C51RX2 的容量 (8K/16K/32K/64K)!",
                    "len=%d is not the size of a P89C51RX2 part (8, 16, 32 or 64 KB)!"),
                  len);
  // The P89C51RX2 parts take 4.5 to 5.5 V: another "vcc=" went to their
  // VCC (absent, the form gives 5 V).
  return VccLineFault(params, 4500, 5500);
}

// A PLCC44 or QFP44 title is refused with the line's other faults, so that
// every button refuses it, the test buttons too: with no design loaded for
// it they sent their UART commands to the last form's design.
std::string TSPI51phi1::LineValueFault() const {
  if (PackageOfTitle(DeviceTitle) == Package8051::Plcc44) return T("此算法没有 PLCC44/QFP44 的设计!", "This design has no PLCC44/QFP44 socket!");
  return LineFault(DeviceParams);
}

void TSPI51phi1::SetupDevice() {
  // As the frame's set-up: nothing the last form drove or left open drain.
  ReleaseSocket();
  table_ = DeviceTable();  // FillDeviceTable
  refusal_.clear();
  if (!VariantValid())
    refusal_ = NoSuchVariantText(DeviceVariant);
  else if (const std::string fault = LineValueFault(); !fault.empty())
    refusal_ = fault;
  SetTypeText(DeviceTitle);
  if (!refusal_.empty()) {
    // Nothing is loaded or powered for a line the form cannot run: a PLCC44
    // title has no design here and would select the supplies on the pins
    // the last 8051 form left; a line without a size gave loops of nothing
    // that ended "OK".
    SetMessage(refusal_);
    return;
  }
  LoadBitstream("rs232phi51.bit");
  WriteSocketGlobals(Package8051::Dip40);
  ControlLineLow(3);
  ControlLineHigh(3);
  FlushCommands();
  ShowConnectionText();
  Shell().FileNew();
  BringToFront();
  // The buffer's end is the line's size: an end fixed at the table's 8 KB
  // (0x1FFF) stopped the 16, 32 and 64 KB parts' loops after 8 KB while the
  // operations reported a normal end.  The loops still stop at an end the
  // user moves.
  Shell().SetEndAddress(uint32_t(std::min(GetParam("len="), 0x10000) - 1));
  Shell().UpdateView();
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(5000);
  const int vcc = GetParam("vcc=");
  SetVcc(vcc > 0 ? vcc : 5000);
  bound_ = GetParam("len=");
  SetProgressMax(bound_);
}

void TSPI51phi1::SendIspByte(uint8_t b) { PutCommand2(CmdUartSend, b); }

void TSPI51phi1::SendIspText(const std::string &text, bool flush) {
  for (size_t k = 0; k < text.size() && k < 128; ++k) SendIspByte(uint8_t(text[k]));
  if (flush) FlushCommands();
}

void TSPI51phi1::ReadIspBytes(uint8_t *buf, int n) {
  PutCommand2(CmdUartRead, uint8_t(n));
  ReadReply64(buf);
}

// The link buttons (init51ser, sgets, Erase) switch VCC and VPP on through
// OpenIspLink: the contacts are checked first, as every operation's Start
// does, so that no supply reaches a chip with a lead out of contact.
bool TSPI51phi1::ContactsThenLink() {
  return SocketContactsOk() && OpenIspLink();
}

bool TSPI51phi1::OpenIspLink() {
  PutCommand2(CmdUartSetup, kUartRate);
  ControlLineLow(4);
  ControlLineHigh(5);
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SelectVppPin(SocketVppPin);
  ControlLineHigh(4);
  ControlLineLow(5);
  ControlLineLow(4);
  ControlLineHigh(5);
  PutCommand1(CmdWait1ms);
  FlushCommands();
  for (int k = 0; k < kAttempts; ++k) {
    SendIspByte(0x55);
    ReadIspBytes(ReplyBuffer, 1);
    if (ReplyBuffer[0] == 0x55) return true;
    PutCommand1(CmdWait1ms);
  }
  ShowMessageBox(kNoLink);
  // No boot loader: the operation ends here, failed and unpowered; going on
  // ran every step against a chip that answers nothing and ended "OK".
  Fail(kNoLink);
  SuppliesOff();
  FlushCommands();
  return false;
}

bool TSPI51phi1::PrepareChip() {
  if (!OpenIspLink()) return false;
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SetPinAttr(Row().AttrOffPin, false);
  Ep3->SetPinAttr(Row().AttrOnPin, true);
  return true;
}

// The parallel framing of the older forms (mode pins on 27, 17, 11 and 10,
// the address on port 0 and the high pins, PROG strobes) is not sent: pins
// 10 and 11 are the UART's RXD and TXD, and driving them cut the link the
// operation speaks through.
bool TSPI51phi1::Start(const std::string &message, bool signature) {
  if (!refusal_.empty()) {
    Fail(refusal_);
    return false;
  }
  if (!ContactOk(SocketGndPin, SocketContactMask())) return false;
  if (!PrepareChip()) return false;
  if (signature && !CheckSignatureIsp()) return false;
  SetMessage(message);
  return OpenIspLink();
}

bool TSPI51phi1::ExchangeBatch(const std::vector<Pending> &records, std::vector<std::vector<uint8_t>> *bytes) {
  for (size_t first = 0; first < records.size(); first += kRecordsPerBatch) {
    const size_t count = std::min<size_t>(kRecordsPerBatch, records.size() - first);
    for (size_t k = 0; k < count; ++k) {
      const Pending &r = records[first + k];
      SendIspText(r.record, false);
      PutCommand2(CmdUartRead, uint8_t(IspAnswerLength(r.record, r.kind, r.displayBytes)));
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (size_t k = 0; k < count; ++k) {
      const Pending &r = records[first + k];
      const IspAnswer a = ParseIspAnswer(ReplyBuffer + 64 * k, 64, r.record, r.kind, r.displayBytes);
      if (!a.error.empty()) {
        Fail(a.error);
        SuppliesOff();
        FlushCommands();
        return false;
      }
      if (bytes) bytes->push_back(a.bytes);
    }
  }
  return true;
}

bool TSPI51phi1::Exchange(const std::string &record, IspAnswerKind kind, std::vector<uint8_t> *bytes,
                          size_t displayBytes, bool) {
  std::vector<std::vector<uint8_t>> answers;
  if (!ExchangeBatch({{record, kind, displayBytes}}, &answers)) return false;
  if (bytes) *bytes = answers.front();
  return true;
}

void TSPI51phi1::ScanChip(Scan scan) {
  const char *text = scan == Scan::Read ? "读..." : scan == Scan::Blank ? "检查空..." : "校对...";
  if (!Start(text)) return;
  if (!PowerOk()) return;
  const int64_t end = CheckEnd(scan == Scan::Blank ? BlockCheck::Blank : BlockCheck::Read);
  const int64_t last = std::min<int64_t>(bound_ - 1, 0xFFFF);
  std::vector<Pending> records;
  for (int64_t a = 0; a < bound_ && a <= end && a <= 0xFFFF; a += kLineBytes) {
    const int64_t to = std::min<int64_t>(a + kLineBytes - 1, last);
    records.push_back({IspDisplayRecord(uint16_t(a), uint16_t(to)), IspAnswerKind::Display, size_t(to - a + 1)});
  }
  // The chip's bytes are collected first: a broken or refused answer leaves
  // the buffer as it was.  The first record goes alone: a chip whose
  // security bit 2 is programmed refuses every display ("R"), and each
  // refused record of a batch would wait out the characters of a display
  // that never comes.
  std::vector<uint8_t> chip;
  for (size_t first = 0, count = 0; first < records.size(); first += count) {
    ShowRowProgress(int(first * kLineBytes), bound_);
    std::vector<std::vector<uint8_t>> answers;
    count = first == 0 ? 1 : std::min<size_t>(kRecordsPerBatch, records.size() - first);
    if (!ExchangeBatch({records.begin() + long(first), records.begin() + long(first + count)}, &answers)) return;
    for (const auto &line : answers) chip.insert(chip.end(), line.begin(), line.end());
  }
  const int64_t stored = std::min<int64_t>(int64_t(chip.size()) - 1, end);
  for (int64_t a = 0; a <= stored; ++a) {
    const uint8_t b = chip[size_t(a)];
    if (scan == Scan::Blank && b != 0xFF) {
      Fail("不空!");
      ShowRowProgress(int(a), bound_);
      SuppliesOff();
      FlushCommands();
      return;
    }
    if (scan == Scan::Verify && b != DataBuffer[a]) {
      Fail(Format("%04x:出错! (文件=%02x,器件=%02x)", unsigned(a), DataBuffer[a], b));
      ShowRowProgress(int(a), bound_);
      SuppliesOff();
      FlushCommands();
      return;
    }
  }
  if (scan == Scan::Read && stored >= 0) {
    std::copy(chip.begin(), chip.begin() + (stored + 1), DataBuffer);
    NoteRead(uint32_t(stored));
  }
  ShowRowProgress(bound_, bound_);
  // VPP goes off with VCC: EA left at 5 V on an unpowered chip otherwise.
  SuppliesOff();
  FlushCommands();
  SetMessage("OK");
  if (scan == Scan::Blank) SetMessage("Blank OK");
  if (scan == Scan::Read) {
    Shell().UpdateView();
    BringToFront();
  } else {
    ErrorFlag = 0;
  }
}

void TSPI51phi1::WriteClick() {
  if (!Start("正在写...", true)) return;
  if (!PowerOk()) return;
  const int64_t last = std::min<int64_t>({int64_t(bound_) - 1, EndAddress(), 0xFFFF});
  std::vector<Pending> records;
  for (int64_t a = 0; a <= last; a += kLineBytes) {
    const int64_t to = std::min<int64_t>(a + kLineBytes - 1, last);
    records.push_back({IspRecord(0x00, uint16_t(a), std::vector<uint8_t>(DataBuffer + a, DataBuffer + to + 1)),
                       IspAnswerKind::Ack, 0});
  }
  for (size_t first = 0; first < records.size(); first += kRecordsPerBatch) {
    ShowRowProgress(int(first * kLineBytes), bound_);
    const size_t count = std::min<size_t>(kRecordsPerBatch, records.size() - first);
    if (!ExchangeBatch({records.begin() + long(first), records.begin() + long(first + count)}, nullptr)) return;
  }
  ShowRowProgress(bound_, bound_);
  SuppliesOff();
  FlushCommands();
  SetMessage("OK");
}

void TSPI51phi1::EraseClick() {
  if (!Start("擦除...")) return;
  if (!PowerOk()) return;
  if (!Exchange(IspWriteRecord(0x07, {}), IspAnswerKind::Ack)) return;
  SuppliesOff();
  FlushCommands();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("END");
}

void TSPI51phi1::SecrityClick() {
  if (!Start("加密...")) return;
  for (int k = 0; k < 3; ++k)
    if (Checked(Format("CheckBox%d", k + 1)) && !Exchange(IspWriteRecord(0x05, {uint8_t(k)}), IspAnswerKind::Ack))
      return;
  SuppliesOff();
  FlushCommands();
  SetMessage("OK");
}

// Both boxes are checked before the link opens: a box that is no hex byte
// wrote an undefined status byte or boot vector.
void TSPI51phi1::ConfigClick() {
  const auto status = HexBoxByte("Edit1", "Status");
  if (!status) return;
  const auto vector = HexBoxByte("Edit2", "Boot Ver");
  if (!vector) return;
  if (!Start("写配置...")) return;
  if (!Exchange(IspWriteRecord(0x06, {0x00, *status}), IspAnswerKind::Ack)) return;
  if (!Exchange(IspWriteRecord(0x06, {0x01, *vector}), IspAnswerKind::Ack)) return;
  if (Checked("CheckBox4") && !Exchange(IspWriteRecord(0x05, {0x03}), IspAnswerKind::Ack)) return;
  SuppliesOff();
  FlushCommands();
  SetMessage("OK");
}

void TSPI51phi1::Button2Click() {
  if (!refusal_.empty()) {
    Fail(refusal_);
    return;
  }
  if (!ContactOk(SocketGndPin, SocketContactMask())) return;
  if (!OpenIspLink()) return;
  std::vector<std::vector<uint8_t>> a;
  if (!ExchangeBatch({{IspReadRecord(0x07, 0x01), IspAnswerKind::Byte, 0},
                      {IspReadRecord(0x07, 0x02), IspAnswerKind::Byte, 0},
                      {IspReadRecord(0x07, 0x00), IspAnswerKind::Byte, 0}},
                     &a))
    return;
  SuppliesOff();
  FlushCommands();
  const uint8_t security = a[2][0];
  SetMessage(Format("Status=%02x,Vect=%02x,Config=%02x,Lock=%02x", a[0][0], a[1][0], (security >> 3) & 1,
                    security & 7));
}

bool TSPI51phi1::ReadIdentification() {
  std::vector<std::vector<uint8_t>> a;
  if (!ExchangeBatch({{IspReadRecord(0x00, 0x00), IspAnswerKind::Byte, 0},
                      {IspReadRecord(0x00, 0x01), IspAnswerKind::Byte, 0}},
                     &a))
    return false;
  // The answer has a buffer of its own: the data buffer stays as it is.
  idAnswer_ = {a[0][0], a[1][0]};
  ReadId[0] = idAnswer_[0];
  ReadId[1] = idAnswer_[1];
  ReadId[2] = 0xFF;
  return true;
}

void TSPI51phi1::IDClick() {
  if (!refusal_.empty()) {
    Fail(refusal_);
    return;
  }
  if (!ContactOk(SocketGndPin, SocketContactMask())) return;
  SetMessage(Frame8051Texts::Probing());
  if (!PrepareChip() || !OpenIspLink()) return;
  if (!ReadIdentification()) return;
  SuppliesOff();
  FlushCommands();
  SetMessage(Format("型号的代码 = %02x,%02x", ReadId[0], ReadId[1]));
}

bool TSPI51phi1::CheckSignatureIsp() {
  SignaturePolicy policy;
  policy.bytes = 3;
  policy.matchFirst = true;
  policy.ffBothBytes = false;
  policy.lockedQuestion = "已经加了密，或者是空插座，\n继续吗?";
  policy.typeQuestion = "型号不对，继续吗?";
  return CheckSignature(
      [this] {
        if (!OpenIspLink() || !ReadIdentification()) return false;
        return true;
      },
      policy);
}

// The test buttons' answers show in the message line: read into the data
// buffer they replaced the first 64 bytes of the user's data.
void TSPI51phi1::ShowAnswerText(const uint8_t *reply, int n) {
  std::string text;
  for (int k = 0; k < n && reply[k]; ++k) text += (reply[k] >= 0x20 && reply[k] < 0x7F) ? char(reply[k]) : ' ';
  SetMessage(text);
}

void TSPI51phi1::Button7Click() {
  if (!ContactsThenLink()) return;
  std::string record = ":05000004" + Format("%04X%04X", 0x0100, 0x0200) + "00";
  std::string body = record.substr(1);
  AppendHexChecksum(body);
  record = ":" + body;
  SendIspText(record);
  uint8_t answer[64];
  ReadIspBytes(answer, 63);
  ShowAnswerText(answer, 63);
}

void TSPI51phi1::Button8Click() {
  if (!ContactsThenLink()) return;
  SendIspText(":0100000307f5");
  uint8_t answer[64];
  ReadIspBytes(answer, 63);
  SuppliesOff();
  FlushCommands();
  // Read back as the blank check reads every byte the chip erase clears:
  // the loader's answer alone showed over a chip that kept a byte.
  if (!EraseTaken([this] { BlankClick(); })) return;
  ShowAnswerText(answer, 63);
}

}  // namespace kiv
