// TW79e82x1: the W79E82x flash 8051s through their serial entry and the
// "w79e82x" register design.
#include "devices/mcu-8051/W79e82x.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"

namespace kiv {

TW79e82x1 *W79e82x1 = nullptr;

namespace {
constexpr int kW79VppMv = 10500;
constexpr int kW79RepliesPerBatch = 16;
// The configuration boxes: byte (0 Config1, 1 Config2) and bit.
struct ConfigBox {
  const char *name;
  const char *caption;
  int byte, bit;
};
constexpr ConfigBox kBoxes[] = {
    {"CheckBox1", "FOSC0 振荡选择", 0, 0},      {"CheckBox2", "FOSC1 振荡选择", 0, 1},
    {"CheckBox3", "-", 0, 2},                   {"CheckBox4", "-", 0, 3},
    {"CheckBox5", "BOV (0=3.8v/1=2.5v)", 0, 4}, {"CheckBox6", "PRHI (复位后口状态)", 0, 5},
    {"CheckBox7", "RPD  (允许外部复位)", 0, 6},  {"CheckBox8", "WDTE (看门狗)", 0, 7},
    {"CheckBox9", "C6 加密数据", 1, 6},          {"CheckBox10", "C7 加密代码", 1, 7},
};

void Line(int line, bool high) {
  if (high)
    ControlLineHigh(line);
  else
    ControlLineLow(line);
}

BlockTexts8051 W79Texts() {
  BlockTexts8051 t;
  t.ok = "OK";
  t.blankOk = "Blank OK";
  t.notBlank = T("不空!", "Not a blank chip!");
  t.verifyEnglishFormat = "%04x:Error! (File=%02x,Chip=%02x)";
  return t;
}

// The W79E825/824/823 (Winbond "W79E825/824/823 8-bit microcontroller"):
// 8, 4 or 2 KB of flash and 256 bytes of data flash; the programming
// entry wants VDD at 4.5 to 5.5 V (the chip model's entry window).  A 3.3 V
// line never entered the mode, and a "len=" past the largest part read
// FFH of no cell as blank.
const std::vector<LineWindow> kW79Windows = {
    {"vcc=", 4500, 5500, " mV"}, {"len=", 1, 8192, " bytes"}, {"ee=", 0, 256, " bytes"}};
}  // namespace

const std::vector<W79Row> &TW79e82x1::DeviceTable() {
  static const std::vector<W79Row> rows = {
      {"Exit", 0, 0, 0, 0, 0, 0, 0},
      // Every lead of the package is sensed: the DIP28 in socket rows 4 to 17
      // and 24 to 37, the DIP20 in 6 to 15 and 26 to 35 (both rows sensed
      // only pins 6, 9, 10, 13 to 15 and 26 to 35: a DIP20 with lead 2, 3,
      // 6 or 7 out of contact, a DIP28 with nine leads out, passed).
      {"1: DIP28", 30, 9, 10, 0xFF81FFF8, 0x1F, 4, 28, kW79Windows},
      {"2: DIP20", 30, 9, 10, 0xFE007FE0, 0x07, 6, 20, kW79Windows},
      {"3: DIP14", 0, 0, 0, 0, 0, 0, 0},
      {"4: DIP8", 0, 0, 0, 0, 0, 0, 0},
  };
  return rows;
}

const W79Row &TW79e82x1::WRow() const { return DeviceTable()[VariantValid() ? size_t(DeviceVariant) : 0]; }

std::string TW79e82x1::LineFault(int variant, const std::string &params) {
  const auto &t = DeviceTable();
  if (variant < 1 || variant >= int(t.size())) return NoSuchVariantText(variant);
  if (!t[size_t(variant)].VccPin || !t[size_t(variant)].GndPin)
    return T("此封装没有电源脚!", "This package has no supply pins!");
  if (GetParamIn(params, "len=") <= 0) return T("器件参数缺 len=!", "The device line lacks len=!");
  if (GetParamIn(params, "vcc=") <= 0) return T("器件参数缺 vcc=!", "The device line lacks vcc=!");
  // The row's parts' windows (the flash ends below the data flash's place
  // in the buffer, which holds no more than its 256 bytes).
  return LineWindowsFault(params, t[size_t(variant)].windows);
}

std::string TW79e82x1::LineValueFault() const { return LineFault(DeviceVariant, DeviceParams); }

TW79e82x1::TW79e82x1() : Mcu8051Form("TW79e82x1") {
  SetCaption("W79e82x");
  SetConnectionErrorText(T("通讯失败!", "No programmer connected!"));
  for (const W79Row &r : DeviceTable()) frameTable_.push_back(MakeRow(r.Label.c_str(), 0));
  AddOperation("Read1", T("读", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("Config", T("写配置", "Config"), [this] { ConfigClick(); });
  AddOperation("ReadConfig", T("读配置", "Read cfg"), [this] { ReadConfigClick(); });
  AddCheckBox("EnEE", T("允许写数据", "Enable data"), false);
  AddLabel("Label1", T("(数据地址：fc00h)", "(Addr：fc00h)"));
  AddGroupBox("GroupBox2", T("配置(打勾编程为0)", "Config(Checked=0)"));
  for (const ConfigBox &b : kBoxes) AddCheckBox(b.name, b.caption, false, "GroupBox2");
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", T("地址", "Addr"));
  AddReadOnlyEdit("Edit7", "", T("型号", "Model"));
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckEra", "擦除", true, "GroupBox1");
  AddCheckBox("EnBlank", "检查空", true, "GroupBox1");
  AddCheckBox("CheckWri", "写", true, "GroupBox1");
  AddCheckBox("EnVerify", "校对", true, "GroupBox1");
  AddCheckBox("CheckCon", "写配置", false, "GroupBox1");
  AutoSequence a = MakeAuto8051({{"CheckEra", "Erase"},
                                 {"EnBlank", "Blank"},
                                 {"CheckWri", "Write"},
                                 {"EnVerify", "Verify"},
                                 {"CheckCon", "Config"}},
                                false, "CheckWri");
  a.refPin = [this] { return WRow().GndPin; };
  a.mask = [this] { return ContactMask(WRow().MaskLow, WRow().MaskHigh); };
  SetAutoSequence(a, "GroupBox1");
}

void TW79e82x1::SetupDevice() {
  lineOk_ = false;
  // Supply pins and contact mask come from the row: the socket globals stay
  // as the last 8051 form set them.
  if (!SetupFrame(Bitstreams8051{"w79e82x.bit", "w79e82x.bit"}, false, SocketGlobals::Untouched)) return;
  const W79Row &r = WRow();
  if (r.PlacementRow) ShowSocketPlacement(r.PlacementRow, r.PlacementPins, 0, 0);
  const std::string fault = LineFault(DeviceVariant, DeviceParams);
  if (!fault.empty()) {
    // A row without pins, a missing size or supply: nothing to run.  Run,
    // such a line read and wrote nothing (or no chip) and ended "OK", or put
    // 10.5 V on RST of a chip with no supply.
    Fail(fault);
    return;
  }
  vcc_ = GetParam("vcc=");
  lastAddress_ = GetParam("len=") - 1;
  eeSize_ = GetParam("ee=");
  frameTable_[size_t(DeviceVariant)].LastAddress = int32_t(lastAddress_);
  Shell().SetEndAddress(0xFFFF);
  Shell().UpdateView();
  // The code, and the data EEPROM at FC00h.
  SetDeviceAreasLast(uint32_t(eeSize_ > 0 ? kEeprom + eeSize_ - 1 : lastAddress_));
  SetProgressMax(int(lastAddress_));
  SetVpp(kW79VppMv);
  Ep3->SelectVppPin(0);
  Ep3->SelectGndPin(r.GndPin);
  SetVcc(vcc_);
  lineOk_ = true;
  DeclareTakenAreas();
}

// The flash from 0 and, with its box ticked, the data flash at FC00h: the
// buffer between them is no chip's (a stamp placed there went into no cell
// while the chip was counted, as one span from 0 to the data flash's end
// took it).
void TW79e82x1::DeclareTakenAreas() {
  if (!lineOk_) return;
  MemoryMap written{area::Code(0, uint32_t(lastAddress_ + 1))};
  if (Checked("EnEE") && eeSize_ > 0) written.Add(area::DataEeprom(kEeprom, uint32_t(eeSize_)));
  DeclareWrittenAreas(written);
}

void TW79e82x1::BeforeOperation(const std::string &) { DeclareTakenAreas(); }

void TW79e82x1::ShiftEntryByte(uint8_t b) {
  for (int k = 7; k >= 0; --k) {
    Line(1, (b >> k) & 1);
    ControlLineHigh(2);
    ControlLineLow(2);
  }
}

void TW79e82x1::WritePortStrobe(uint8_t v) {
  Ep3->WritePort(1, v);
  ControlLineHigh(3);
  ControlLineLow(3);
}

void TW79e82x1::SetAddress(unsigned a) {
  ControlLineLow(1);
  ControlLineLow(2);
  WritePortStrobe(uint8_t(a & 0xFF));
  ControlLineHigh(1);
  WritePortStrobe(uint8_t((a >> 8) & 0xFF));
}

void TW79e82x1::SetCommandCode(uint8_t code) {
  ControlLineLow(1);
  ControlLineHigh(2);
  WritePortStrobe(code);
  ControlLineHigh(1);
}

void TW79e82x1::ReadStrobe() {
  ControlLineHigh(7);
  ControlLineLow(4);
  ControlLineLow(5);
  PutCommand1(CmdReadPort2);
  ControlLineHigh(5);
  ControlLineHigh(4);
  ControlLineHigh(3);
  ControlLineLow(3);
  ControlLineLow(7);
}

void TW79e82x1::ProgramByte(uint8_t b) {
  Ep3->WritePort(1, b);
  ControlLineLow(3);
  KeepTogether(7);
  ControlLineLow(4);
  PutCommand1(CmdWaitPulse);
  ControlLineHigh(4);
  ControlLineHigh(3);
  ControlLineLow(3);
}

void TW79e82x1::EnterProgramMode() {
  const W79Row &r = WRow();
  Ep3->SelectVccPin(0);
  for (int line : {7, 6, 1, 2, 3}) ControlLineLow(line);
  ControlLineHigh(4);
  ControlLineHigh(5);
  Ep3->SelectVccPin(r.VccPin);
  Ep3->SelectVppPin(r.VppPin);
  for (uint8_t b : kEntryKey) ShiftEntryByte(b);
  FlushCommands();
}

bool TW79e82x1::Contacts() {
  if (!lineOk_) {
    Fail(LineFault(DeviceVariant, DeviceParams));
    return false;
  }
  const W79Row &r = WRow();
  return ContactOk(r.GndPin, ContactMask(r.MaskLow, r.MaskHigh));
}

bool TW79e82x1::ReadArea(BlockCheck check, int64_t from, int64_t count, const BlockTexts8051 &texts) {
  return ReadBlocks(check, CounterBlocks64(from, from + count - 1, [this] { ReadStrobe(); }), texts);
}

void TW79e82x1::ReadRom() {
  if (!Contacts()) return;
  SetMessage(T("读...", "Reading..."));
  EnterProgramMode();
  if (!PowerOk()) return;
  SetAddress(0);
  SetCommandCode(0);
  if (!ReadArea(BlockCheck::Read, 0, lastAddress_ + 1, W79Texts())) return;
  if (Checked("EnEE") && eeSize_ > 0) {
    SetAddress(kEeprom);
    SetCommandCode(0);
    if (!ReadArea(BlockCheck::Read, kEeprom, eeSize_, W79Texts())) return;
  }
  EndBlocks(BlockCheck::Read, int(lastAddress_), W79Texts());
}

void TW79e82x1::BlankClick() {
  if (!Contacts()) return;
  SetMessage(T("检查空...", "Blank..."));
  EnterProgramMode();
  if (!PowerOk()) return;
  SetAddress(0);
  SetCommandCode(0);
  if (!ReadArea(BlockCheck::Blank, 0, lastAddress_ + 1, W79Texts())) return;
  // The data flash and CONFIG1/CONFIG2 after the code, as the read and the
  // configuration read reach them: the chip erase clears all three, and a
  // chip with a data byte or a configuration bit (its lock bits among them)
  // programmed passed "Blank OK".
  if (eeSize_ > 0) {
    SetAddress(kEeprom);
    SetCommandCode(0);
    if (!ReadArea(BlockCheck::Blank, kEeprom, eeSize_, W79Texts())) return;
  }
  ReadConfigReply();
  if (ReplyBuffer[0] != 0xFF || ReplyBuffer[1] != 0xFF) {
    SuppliesOff();
    Fail(Format(T("配置不空! (Config1=%02x,Config2=%02x)", "Config not blank! (Config1=%02x,Config2=%02x)"),
                ReplyBuffer[0], ReplyBuffer[1]));
    return;
  }
  EndBlocks(BlockCheck::Blank, int(lastAddress_), W79Texts());
}

void TW79e82x1::VerifyClick() {
  if (!Contacts()) return;
  SetMessage(T("校对...", "Verify..."));
  EnterProgramMode();
  if (!PowerOk()) return;
  SetAddress(0);
  SetCommandCode(0);
  // A flash mismatch ends the verify: the data EEPROM's pass never turns it
  // into "OK".
  if (!ReadArea(BlockCheck::Verify, 0, lastAddress_ + 1, W79Texts())) return;
  if (Checked("EnEE") && eeSize_ > 0) {
    SetAddress(kEeprom);
    SetCommandCode(0);
    const int64_t last = kEeprom + eeSize_ - 1;
    for (int64_t first = kEeprom; first <= last; first += 64 * kW79RepliesPerBatch) {
      int blocks = 0;
      for (int64_t a = first; a <= last && blocks < kW79RepliesPerBatch; a += 64, ++blocks) {
        for (int i = 0; i < 64; ++i) ReadStrobe();
        QueueReply64();
      }
      ReadReplies(ReplyBuffer);
      for (int64_t i = 0; i < 64 * blocks && first + i <= last; ++i) {
        if (ReplyBuffer[i] != DataBuffer[first + i]) {
          ErrorFlag = 1;
          ShowRowProgress(int(first + i), 0xFFFF);
          SuppliesOff();
          SetMessage(T("校对数据部分出错!", "Data verify error!"));
          return;
        }
      }
    }
  }
  EndBlocks(BlockCheck::Verify, int(lastAddress_), W79Texts());
}

void TW79e82x1::WriteClick() {
  if (!Contacts()) return;
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(T("写...", "Programming..."));
  EnterProgramMode();
  if (!PowerOk()) return;
  SetAddress(0);
  SetCommandCode(1);
  // The flash up to the buffer's end address, as the reads and the verify
  // stop there: past it the write programmed bytes the user left out of the
  // range (a HEX file's end), and the verify, stopping at the end, said
  // "OK" over them.
  const int64_t last = std::min<int64_t>(lastAddress_, EndAddress());
  for (int64_t a = 0; a <= last; ++a) {
    if ((a & 15) == 0) {
      ShowRowProgress(int(a));
      FlushCommands();
    }
    ProgramByte(DataBuffer[a]);
  }
  if (Checked("EnEE") && eeSize_ > 0) {
    SetAddress(kEeprom);
    SetCommandCode(1);
    for (int64_t a = kEeprom; a < kEeprom + eeSize_; ++a) {
      if ((a & 15) == 0) FlushCommands();
      ProgramByte(DataBuffer[a]);
    }
  }
  ShowRowProgress(int(lastAddress_));
  SuppliesOff();
  SetMessage("OK");
}

void TW79e82x1::EraseClick() {
  if (!Contacts()) return;
  SetMessage(T("擦除...", "Erase..."));
  EnterProgramMode();
  // The erase pulse only once the supply holds at VPP.
  if (!PowerOk()) return;
  SetAddress(0);
  SetCommandCode(6);
  Ep3->WritePort(1, 0xFF);
  ControlLineLow(3);
  KeepTogether(7);
  ControlLineLow(4);
  PutCommand1(CmdWait100ms);
  ControlLineHigh(4);
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
}

// CONFIG1 and CONFIG2 into ReplyBuffer[0] and [1], in program mode.
void TW79e82x1::ReadConfigReply() {
  SetAddress(kConfig);
  SetCommandCode(0);
  ReadStrobe();
  ReadStrobe();
  FlushCommands();
  ReadReply64(ReplyBuffer);
}

bool TW79e82x1::ReadConfigBytes(uint8_t config[2]) {
  if (!Contacts()) return false;
  EnterProgramMode();
  ReadConfigReply();
  SuppliesOff();
  config[0] = ReplyBuffer[0];
  config[1] = ReplyBuffer[1];
  return true;
}

void TW79e82x1::ReadConfigClick() {
  uint8_t config[2];
  if (!ReadConfigBytes(config)) return;
  SetMessage(Format("Config1=%02x,Config2=%02x", config[0], config[1]));
  for (const ConfigBox &b : kBoxes) {
    if (b.byte == 0 && (b.bit == 2 || b.bit == 3)) continue;
    SetChecked(b.name, ((config[b.byte] >> b.bit) & 1) == 0);
  }
}

void TW79e82x1::ConfigClick() {
  if (!Contacts()) return;
  if (!IsEnglish()) SetMessage("写配置...");
  uint8_t config[2] = {0, 0};
  for (const ConfigBox &b : kBoxes)
    if (Checked(b.name)) config[b.byte] |= uint8_t(1u << b.bit);
  EnterProgramMode();
  if (!PowerOk()) return;
  SetAddress(kConfig);
  SetCommandCode(1);
  ProgramByte(uint8_t(~config[0]));
  ProgramByte(uint8_t(~config[1]));
  SuppliesOff();
  // Read back, both bytes whole: a bit an earlier write had programmed, or
  // a byte the chip did not take, ended "OK".
  uint8_t read[2];
  if (!ReadConfigBytes(read)) return;
  for (int k = 0; k < 2; ++k) {
    if (read[k] != uint8_t(~config[k])) {
      Fail(Format(T("写配置出错! (Config%d: 写%02x, 读%02x)", "Config error! (Config%d: wrote %02x, read %02x)"), k + 1,
                  unsigned(uint8_t(~config[k])), unsigned(read[k])));
      return;
    }
  }
  SetMessage("OK");
}

}  // namespace kiv
