#include "devices/mcu-other/HoltekOtp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/common/FormRegistration.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Stamp.h"

namespace kiv {

THoltekOTP1 *HoltekOTP1 = nullptr;

namespace {
uint64_t Pins(std::initializer_list<int> pins) {
  uint64_t m = 0;
  for (int p : pins) m |= uint64_t{1} << (p - 1);
  return m;
}
void LineHigh(int n) { ControlLineHigh(n); }
void LineLow(int n) { ControlLineLow(n); }
// The placement pictures by the package word of the device title.
struct PackageWord {
  const char *word;
  int firstRow, pins;
};
constexpr PackageWord kPackages[] = {{"18DIP", 3, 18},   {"18SOP", 3, 18},   {"20DIP", 3, 20},   {"20SOP", 3, 20},
                                     {"20SSOP", 3, 20},  {"24SKDIP", 1, 24}, {"24SOP", 1, 24},   {"24SSOP", 1, 24},
                                     {"28SKDIP", 1, 28}, {"28SOP", 1, 28},   {"28SSOP", 1, 28}};
const char *const kBadImage = "文件不符合OTP格式,不能操作!";
// The program words the form can address: five address nibbles with the
// area code at bit 18.
constexpr int kMaxWords = 0x40000;
// A read's image: the 55 bytes before its ROM data, the 8 between the
// records and the 64 option bytes.
constexpr int kOtpReadExtraBytes = kOtpReadRomOffset + 8 + 64;
constexpr int kMaxVccMv = 6500;
// The designs put the programming leads on fixed socket pins (the rows'
// contact masks), and with them the part's VSS: the 18-lead parts of the
// standard row on rows 3..11 ground at socket pin 10, the HT48RA0's 20 leads
// at pin 11.  "gnd=" elsewhere grounds a programming lead and leaves VSS
// open under VCC and VPP.
constexpr int kRowGround[] = {0, 10, 11};
// The option area: 32 words; an image's OPTION record holds words 0-15.
constexpr int kOptionWords = 32;
constexpr int kOptionRecordBytes = 32;
}  // namespace

const std::vector<HoltekDeviceRow> &THoltekOTP1::Table() {
  static const std::vector<HoltekDeviceRow> t{
      {"Exit", "", 0, 0, 0, 0, 0, 0},
      {"1: STD", "HoltekStd.bit", 31, 32, 0, 12500, 0x7FF, Pins({3, 4, 5, 6, 10, 31, 32, 33, 36, 37, 38}), 0, 0x400},
      // The HT48RA0 remote-controller parts: 1K x 14 program words.
      {"2: HT48RA0", "Holtek2.bit", 12, 8, 0, 12500, 0x7FF, Pins({3, 4, 8, 10, 11, 12, 34, 35, 36, 37, 38}), 0x400,
       0x400},
  };
  return t;
}

THoltekOTP1::THoltekOTP1() : DeviceForm("THoltekOTP1") {
  SetCaption("HOLTEK OTP MCU");
  SetConnectionErrorText("连接错误!");
  SetAddressFormat("%04x");
  AddOperation("Write", T("写器件", "Programe"), [this] { WriteClick(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddOperation("ReadToFile", T("读器件", "Read "), [this] { ReadToFileClick(); });
  AddOperation("OptionMsg", T("器件信息", "Option"), [this] { OptionMsgClick(); });
  AddOperation("Security", T("加密", "Security"), [this] { SecurityClick(); });
  AddOperation("Button1", "ID", [this] { Button1Click(); });
  AddOperation("FileInfo", T("文件信息", "File"), [this] { FileInfoClick(); });
  // The write and verify take the .OTP image from the buffer the hex window
  // shows; the file information reads only the buffer.
  DeclareDataOperations({"Write", "Verify"});
  DeclareNoChipOperations({"FileInfo"});
  // "ID" reads the chip's ID code and shows it: no write.
  DeclareStepKind("Button1", StepKind::Other);
  AddLabel("Label1", T("器件信息:", "Option "));
  AddGrid("StringGrid1", "", 2, 16, 0, 0);
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckBoxBlank", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBoxWrite", T("写器件", "Programe"), true, "GroupBox1");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckBoxSec", T("加密", "Security"), true, "GroupBox1");
  AutoSequence a;
  a.button = "Button2";
  a.caption = T("自 动", "Run");
  a.steps = {{"CheckBoxBlank", "Blank"}, {"CheckBoxWrite", "Write"}, {"CheckBoxVer", "Verify"}, {"CheckBoxSec", "Security"}};
  a.repeatForMassProduction = true;
  a.refPin = [this] { return Row().GndPin; };
  a.mask = [this] { return Row().ContactMask; };
  a.doneText = "正常结束";
  SetAutoSequence(a, "GroupBox1");
  AddProgressBar("RdBar");
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddReadOnlyEdit("Msg", T("提示信息", "Info"));
  AddReadOnlyEdit("Edit7", T("型号", "Model"));
}

void THoltekOTP1::FillDeviceTable() {
  table_ = Table();
  row_ = DeviceVariant > 0 && DeviceVariant < static_cast<int>(table_.size()) ? DeviceVariant : 0;
  const std::string name = Row().Name;
  SetTypeText(name.size() > 2 ? name.substr(2) : name);
}

std::string THoltekOTP1::LineProblem(int variant, int fla, int gnd, int vcc) {
  if (variant < 1 || variant >= static_cast<int>(Table().size())) return T("器件型号错误!", "No such device type!");
  // A read builds an image of the program's bytes and 127 more in the
  // buffer, and the form addresses at most 40000h words (five nibbles, the
  // area code at bit 18): a size past either ran the read past the buffer or
  // sent addresses whose top bits became the area code.
  if (fla <= 0 || fla > kMaxWords || static_cast<uint64_t>(fla) * 2 + kOtpReadExtraBytes > DataBufferSize())
    return T("器件参数 fla= 错误, 不能操作!", "The device line's fla= is no program size: refused!");
  // A row of one size takes that size alone: a smaller "fla=" left the
  // part's last words unwritten and unchecked, a larger one wrote and
  // verified past its program memory.
  if (Table()[static_cast<size_t>(variant)].Words && fla != Table()[static_cast<size_t>(variant)].Words)
    return T("器件参数 fla= 错误, 不能操作!", "The device line's fla= is not the program size of this type: refused!");
  // The standard row took any size the five address nibbles reach, though
  // its parts end at 1K words: a larger "fla=" sent the write, blank check
  // and verify to addresses no part of the row has.  Bounded by the largest
  // part of the row.
  if (fla > Table()[static_cast<size_t>(variant)].MaxWords)
    return Format(T("器件参数 fla=%d 超出本型号器件的程序区 (最多 %d 字), 不能操作!",
                    "The device line's fla=%d is past the program memory of every part of this type (%d words at "
                    "most): refused!"),
                  fla, Table()[static_cast<size_t>(variant)].MaxWords);
  if (gnd < 1 || gnd > 48) return T("器件参数 gnd= 错误, 不能操作!", "The device line's gnd= is no socket pin: refused!");
  if (gnd != kRowGround[variant])
    return T("器件参数 gnd= 错误, 不能操作!", "The device line's gnd= is not the ground pin of this type: refused!");
  // No Holtek OTP part takes more than 5.5 V; the level goes to the
  // programmer in tenths of a volt in one byte, so a larger "vcc=" also
  // wrapped to some other level.
  if (vcc > kMaxVccMv) return T("器件参数 vcc= 错误, 不能操作!", "The device line's vcc= is no supply for these parts: refused!");
  return "";
}

void THoltekOTP1::SetupDevice() {
  Ep3->ResetPins();
  readImageBytes_ = 0;
  FillDeviceTable();
  if (row_ != 0) LoadBitstream(Row().Bitstream);
  if (!Ep3->Connected) SetMessage("连接错误!");
  for (const PackageWord &p : kPackages)
    if (DeviceTitle.find(p.word) != std::string::npos) ShowSocketPlacement(p.firstRow, p.pins, 0, 0);
  Shell().FileNew();
  BringToFront();
  SetTypeText(SelectedDeviceName);
  const int fla = GetParam("fla="), gnd = GetParam("gnd=");
  // Held inside what the line check can still see as too large (no int
  // overflow on the way).
  table_[row_].LastAddress = std::clamp(fla, 0, kMaxWords + 1) * 2;
  table_[row_].GndPin = static_cast<uint8_t>(std::clamp(gnd, 0, 48));
  SetProgressMax(std::max(Row().LastAddress, 0));
  Ep3->SelectGndPin(Row().GndPin);
  vccMv_ = lineVccMv_ = GetParam("vcc=");
  const std::string problem = LineProblem(row_, fla, gnd, vccMv_);
  if (vccMv_ <= 0 || vccMv_ > kMaxVccMv) vccMv_ = 5000;
  SetVcc(vccMv_);
  SetVpp(12500);
  if (Ep3->Connected && !problem.empty()) SetMessage(problem);
}

// Every operation refuses a line that is no usable row, has no program size
// the form can address and read into the buffer, no GND pin or a VCC above
// the parts': else it ran on row 0's absent pins and bitstream, its loops
// and its read's image ran past the buffer, or the chip got that VCC.
bool THoltekOTP1::Usable() {
  const std::string problem = LineProblem(row_, Row().LastAddress / 2, Row().GndPin, lineVccMv_);
  return problem.empty() || (Fail(problem), false);
}

std::optional<OtpLayout> THoltekOTP1::LoadedImage() const {
  // Only the bytes the last load filled are the image (the whole buffer when
  // no load said how far it went), and each record must lie inside them:
  // the marks alone let a short or cut file pass, and the form wrote and
  // compared the bytes behind it as program and option words.
  const int last = Shell().LastLoadedByte();
  size_t loaded = last >= 0 ? std::min<size_t>(static_cast<size_t>(last) + 1, DataBufferSize()) : DataBufferSize();
  // The image the last read built counts as loaded while no file load came
  // after it: else a chip read was refused for a copy (no file loaded since
  // the program started, or a smaller one).
  if (readImageBytes_ && last == loadedEndAtRead_) loaded = std::max(loaded, readImageBytes_);
  return ReadOtpImage(DataBuffer, loaded);
}

// The records must fit the part in the socket: the form took them on trust,
// so an OPTION record short of its 32 bytes had the buffer bytes behind the
// file programmed into the option words (and the verify compared the same
// bytes: "OK"), a ROM record larger than the part was cut without a word,
// and a ROM start outside the part went to the chip as it was (8000h put
// area code 2 in the address: the program went into the option area and set
// the security bit).
std::string THoltekOTP1::FitProblem(const OtpLayout &o) const {
  const int64_t words = Bytes() / 2;
  if (o.programBytes <= 0) return T("文件的ROM记录没有程序, 不能操作!", "The file's ROM record holds no program: refused!");
  if (o.romStart >= words)
    return T("文件的ROM起始地址不在器件内, 不能操作!", "The file's ROM start address lies outside the part: refused!");
  if (o.romStart + (o.programBytes + 1) / 2 > words)
    return T("文件的ROM记录比器件大, 不能操作!", "The file's ROM record is larger than the part: refused!");
  if (o.optionDataBytes < kOptionRecordBytes)
    return T("文件的OPTION记录不足32字节, 不能操作!", "The file's OPTION record holds less than 32 bytes: refused!");
  if (o.optionStart + kOptionRecordBytes / 2 > kOptionWords)
    return T("文件的OPTION起始地址不在器件内, 不能操作!", "The file's OPTION start address lies outside the part: refused!");
  return "";
}

// The write and the verify cover the ROM record's program words only, not
// the buffer up to the end address a stamp extends: a serial number or date
// past the loaded image's last program byte (the default 0FFFh behind any
// small image) was never programmed, and every chip was counted good.  The
// run is refused before the first chip, with the stamp's place and the
// bytes that are written, mass production or not.  (A part has no byte for
// it where the record would have to grow: the ROM record is the chip's
// program.)
void THoltekOTP1::RunAutoSequence() {
  if (const auto o = LoadedImage(); o && o->programBytes > 0) {
    const auto last = static_cast<uint32_t>(o->romDataOffset + o->programBytes - 1);
    if (const std::string why = StampRefusal(last); !why.empty()) {
      char range[40];
      std::snprintf(range, sizeof range, "%X..%X", static_cast<unsigned>(o->romDataOffset), static_cast<unsigned>(last));
      Refuse(why + T(" (写入的只有文件ROM记录的程序 ", " (only the file's ROM program bytes ") + range +
             T(")", " are written)"));
      return;
    }
  }
  DeviceForm::RunAutoSequence();
}

bool THoltekOTP1::CheckOtpImage() {
  const auto o = LoadedImage();
  if (!o || !FitProblem(*o).empty()) return false;
  layout_ = *o;
  return true;
}

// The write and verify's image: refused with its reason, before anything is
// sent, when it is none or does not fit the part.
bool THoltekOTP1::TakeImage() {
  const auto o = LoadedImage();
  if (!o) {
    RefuseImage();
    return false;
  }
  if (const std::string problem = FitProblem(*o); !problem.empty()) {
    Refuse(problem);
    return false;
  }
  layout_ = *o;
  return true;
}

bool THoltekOTP1::PowerUp() {
  ErrorFlag = 0;
  if (!ContactOk(Row().GndPin, Row().ContactMask)) return false;
  LineHigh(2);
  LineLow(3);
  LineHigh(1);
  FlushCommands();
  Ep3->SelectVccPin(Row().VccPin);
  for (int i = 0; i < 11; ++i) PutCommand1(CmdWait10ms);
  FlushCommands();
  Ep3->SelectVppPin(Row().VppPin);
  if (!PowerOk()) {
    PinsOff();
    return false;
  }
  PutCommand3(CmdNop, CmdNop, CmdNop);
  LineLow(2);
  LineLow(3);
  FlushCommands();
  return true;
}

void THoltekOTP1::PinsOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  FlushCommands();
}

void THoltekOTP1::SendAddress(int area, int address) {
  const bool five = Row().LastAddress > 0x8000;
  uint32_t v = five ? (static_cast<uint32_t>(area) << 18 | static_cast<uint32_t>(address))
                    : (static_cast<uint32_t>(area) << 14 | static_cast<uint32_t>(address));
  for (int n = 0; n < (five ? 5 : 4); ++n) {
    Ep3->WritePort(0, static_cast<int>(v & 0xFF));
    LineLow(1);
    PutCommand1(CmdNop);
    LineHigh(1);
    v >>= 4;
  }
  PutCommand1(CmdWaitShort);
  FlushCommands();
}

void THoltekOTP1::ProgramWord(unsigned w) {
  for (int n = 0; n < 4; ++n) {
    Ep3->WritePort(0, static_cast<int>(w & 0xFF));
    LineLow(1);
    PutCommand1(CmdNop);
    if (n == 3)
      for (int k = 0; k < 5; ++k) PutCommand1(CmdWaitShort);  // the program pulse
    LineHigh(1);
    w >>= 4;
  }
  // Step on to the next word: four clocks in read mode.
  LineHigh(3);
  for (int k = 0; k < 4; ++k) {
    LineLow(1);
    PutCommand1(CmdNop);
    LineHigh(1);
  }
  LineLow(3);
  FlushCommands();
}

// Eight blocks a transfer, each with its reply request; the replies of
// several transfers come back together, as many as the programmer's reply
// buffer holds, the last transfer going out with the IN transfer pending.
void THoltekOTP1::ReadBlocks(uint8_t *dest, int blocks) {
  constexpr int kBlocksPerTransfer = 8;
  int first = 0;  // the block of the first reply due
  for (int b = 0; b < blocks;) {
    const int n = std::min(kBlocksPerTransfer, blocks - b);
    for (int k = 0; k < n; ++k) {
      for (int s = 0; s < 64; ++s) {
        LineLow(1);
        PutCommand1(CmdReadPort1);
        LineHigh(1);
      }
      QueueReply64();
    }
    b += n;
    if (b < blocks && RepliesDue() + 64 * kBlocksPerTransfer <= kReplyBufferBytes) {
      SendReplies();
      continue;
    }
    ReadReplies(ReplyBuffer);
    for (int k = first; k < b; ++k) {
      const uint8_t *s = ReplyBuffer + 64 * (k - first);
      for (int j = 0; j < 32; ++j) dest[32 * k + j] = static_cast<uint8_t>(s[2 * j + 1] << 4 | (s[2 * j] & 0x0F));
    }
    first = b;
  }
}

// A buffer that holds no .OTP image: the box, and the same text on the
// message line, where the auto run's blank check had left "OK" (a refused
// write or verify must not stand under a success text); the auto run stops.
void THoltekOTP1::RefuseImage() { Refuse(T(kBadImage, "Unsuitable file format!!!")); }

void THoltekOTP1::WriteClick() {
  if (!Usable() || !TakeImage()) return;
  SetMessage(T("写...", "Programming..."));
  if (!PowerUp()) return;
  // Only the program words the image holds: "fla=" bytes from the ROM
  // record's start took the OPTION record and the bytes behind it for
  // program words of a smaller image, in a part that cannot be erased; the
  // record's last byte is none either.
  const int bytes = layout_.programBytes;
  LineLow(2);
  LineLow(3);
  SendAddress(0, layout_.romStart);
  for (int i = 0; i < bytes; i += 2) {
    ShowProgress(i);
    const int at = layout_.romDataOffset + i;
    ProgramWord(static_cast<unsigned>(DataBuffer[at] | (i + 1 < bytes ? DataBuffer[at + 1] : 0) << 8));
    if ((i & 0xFF) == 0) FlushCommands();
  }
  LineHigh(3);
  LineHigh(2);
  FlushCommands();
  ShowProgress(Bytes());
  PinsOff();
  if (!PowerUp()) return;
  LineLow(2);
  LineLow(3);
  SendAddress(2, layout_.optionStart + 1);
  for (int n = 2; n <= 30; n += 2)
    ProgramWord(static_cast<unsigned>(DataBuffer[layout_.optionDataOffset + n] |
                                      DataBuffer[layout_.optionDataOffset + n + 1] << 8));
  LineHigh(3);
  LineHigh(2);
  FlushCommands();
  ShowProgress(Bytes());
  PinsOff();
  SetMessage("OK");
}

void THoltekOTP1::VerifyClick() {
  if (!Usable() || !TakeImage()) return;
  SetMessage("校对...");
  if (!PowerUp()) return;
  // The program words the image holds, as the write (else a good chip failed
  // on the image's OPTION record).
  const int bytes = layout_.programBytes;
  std::vector<uint8_t> chip(static_cast<size_t>((bytes + 31) / 32 * 32));
  LineLow(2);
  LineLow(3);
  SendAddress(0, layout_.romStart);
  LineHigh(3);
  ReadBlocks(chip.data(), static_cast<int>(chip.size() / 32));
  for (int i = 0; i < bytes; ++i) {
    const uint8_t want = DataBuffer[layout_.romDataOffset + i] & (i % 2 ? 0x3F : 0xFF);
    if (chip[static_cast<size_t>(i)] != want) {
      ShowProgress(i / 32 * 32);
      SetMessage("校对Code出错！");
      LineHigh(2);
      PinsOff();
      ErrorFlag = 1;
      return;
    }
  }
  LineHigh(2);
  PinsOff();
  if (!PowerUp()) return;
  uint8_t options[64];
  LineLow(2);
  LineLow(3);
  SendAddress(2, layout_.optionStart);
  LineHigh(3);
  ReadBlocks(options, 2);
  LineHigh(2);
  PinsOff();
  for (int n = 2; n < 32; ++n) {
    if (DataBuffer[layout_.optionDataOffset + n] != options[n]) {
      SetMessage("校对Option出错！ No:" + std::to_string(n));
      ErrorFlag = 1;
      return;
    }
  }
  // The option words behind the record's 16, which the write leaves blank
  // as the chip left the factory: one programmed there passed the verify.
  for (int n = 32; n < 64; ++n) {
    if (options[n] != 0) {
      SetMessage("校对Option出错！ No:" + std::to_string(n));
      ErrorFlag = 1;
      return;
    }
  }
  ShowProgress(Bytes());
  SetMessage("OK");
  ErrorFlag = 0;
}

void THoltekOTP1::BlankClick() {
  if (!Usable()) return;
  if (!PowerUp()) return;
  // The whole option area, its 32 words: the first 16 alone passed a chip
  // with a word behind them programmed.
  uint8_t options[64];
  LineLow(2);
  LineLow(3);
  SendAddress(2, 0);
  LineHigh(3);
  ReadBlocks(options, 2);
  LineHigh(2);
  PinsOff();
  if (options[0] & 1) {
    Fail("加了密的器件！");
    return;
  }
  if (std::any_of(options, options + 64, [](uint8_t b) { return b != 0; })) {
    Fail("OPTION不空！");
    return;
  }
  if (!PowerUp()) return;
  std::vector<uint8_t> chip(static_cast<size_t>((Bytes() + 31) / 32 * 32));
  LineLow(2);
  LineLow(3);
  SendAddress(0, 0);
  LineHigh(3);
  ReadBlocks(chip.data(), static_cast<int>(chip.size() / 32));
  // Line 2 goes high (the access ends) before the supplies go off, not after:
  // a logic high was driven into the unpowered chip.  The English edition
  // tests the words as well (it said "OK" without looking at them).
  LineHigh(2);
  PinsOff();
  for (size_t i = 0; i < static_cast<size_t>(Bytes()); ++i) {
    if (chip[i]) {
      ShowProgress(static_cast<int>(i / 32 * 32));
      Fail("不是空器件！");
      return;
    }
  }
  SetMessage("OK");
  ErrorFlag = 0;
  ShowProgress(Bytes());
}

void THoltekOTP1::ReadToFileClick() {
  if (!Usable()) return;
  SetMessage(T("读...", "Reading..."));
  if (!PowerUp()) return;
  const int bytes = Bytes();
  // Whole 16-word blocks come from the chip; the image keeps exactly the
  // program's bytes, so it passes the image check at any size (with whole
  // blocks the OPTION record lay behind the last block, not where the ROM
  // record's length points: the image read could not be written back).  It
  // is built aside and goes into the buffer only when both areas were read.
  std::vector<uint8_t> rom(static_cast<size_t>((bytes + 31) / 32 * 32));
  SendAddress(0, 0);
  PutCommand1(CmdWaitShort);
  LineHigh(3);
  PutCommand1(CmdWaitShort);
  ReadBlocks(rom.data(), static_cast<int>(rom.size() / 32));
  rom.resize(static_cast<size_t>(bytes));
  LineHigh(2);
  PinsOff();
  if (!PowerUp()) return;
  std::vector<uint8_t> options(64);
  LineLow(2);
  LineLow(3);
  SendAddress(2, 0);
  LineHigh(3);
  ReadBlocks(options.data(), 2);
  LineLow(3);
  LineHigh(2);
  PinsOff();
  const std::vector<uint8_t> image = WriteOtpImage(rom, options);
  std::memcpy(DataBuffer, image.data(), image.size());
  readImageBytes_ = image.size();
  loadedEndAtRead_ = Shell().LastLoadedByte();
  if (const auto o = ReadOtpImage(image.data(), image.size())) layout_ = *o;
  // The image's last byte (its 64 option bytes from OptionDataOffset): one
  // past it, a save after New and Read wrote a byte the read never filled.
  Shell().SetEndAddress(static_cast<uint32_t>(image.size() - 1));
  ShowProgress(layout_.optionDataOffset + 64);
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
  OptionMsgClick();
}

void THoltekOTP1::OptionMsgClick() {
  if (!Usable()) return;
  if (!PowerUp()) return;
  uint8_t options[64];
  LineLow(2);
  LineLow(3);
  SendAddress(2, layout_.optionStart);
  LineHigh(3);
  ReadBlocks(options, 2);
  LineHigh(2);
  PinsOff();
  auto word = [&](int r) { return options[2 * r] | options[2 * r + 1] << 8; };
  for (int r = 0; r < 16; ++r) {
    SetCell("StringGrid1", 0, r, Format("%02x: %04x", r, word(r)));
    SetCell("StringGrid1", 1, r, Format("%02x: %04x", r + 32, word(16 + r)));
  }
  SetMessage(word(0) & 1 ? T("器件加了密", "This is a protected chip!") : "OK");
}

void THoltekOTP1::SecurityClick() {
  if (!Usable()) return;
  if (!PowerUp()) return;
  LineLow(2);
  LineLow(3);
  SendAddress(2, 0);
  ProgramWord(1);
  LineHigh(3);
  LineHigh(2);
  PinsOff();
  // The read-back's power-up is tested as well: a failed contact or supply
  // check was followed by a read whose set bit ended "OK" with ErrorFlag
  // cleared.
  if (!PowerUp()) return;
  uint8_t options[32];
  LineLow(2);
  LineLow(3);
  SendAddress(2, 0);
  LineHigh(3);
  ReadBlocks(options, 1);
  LineLow(3);
  LineHigh(2);
  PinsOff();
  // Option word 0 read back whole: the security bit and nothing else, as
  // written (its other bits already programmed passed on bit 0 alone).
  if (options[0] == 1 && options[1] == 0) {
    SetMessage("OK");
    ErrorFlag = 0;
  } else {
    Fail(T("加密失败!", "Unsuccessful!"));
  }
}

void THoltekOTP1::Button1Click() {
  if (!Usable()) return;
  ErrorFlag = 0;
  if (!ContactOk(Row().GndPin, Row().ContactMask)) return;
  LineHigh(2);
  LineLow(3);
  LineHigh(1);
  FlushCommands();
  Ep3->SelectVccPin(Row().VccPin);
  Ep3->SelectVppPin(Row().VppPin);
  if (!PowerOk()) {
    PinsOff();
    return;
  }
  PutCommand3(CmdNop, CmdNop, CmdNop);
  LineHigh(3);
  LineLow(2);
  PutCommand3(CmdNop, CmdNop, CmdNop);
  FlushCommands();
  for (int i = 0; i < 8; ++i) {
    LineLow(1);
    PutCommand1(CmdNop);
    PutCommand1(CmdReadPort1);
    LineHigh(1);
  }
  LineHigh(2);
  LineLow(3);
  FlushCommands();
  ReadReply64(ReplyBuffer);
  int id = 0;
  for (int i = 0; i < 8; ++i) id |= (ReplyBuffer[i] & 1) << i;
  PinsOff();
  if (id == 0xAD) {
    SetMessage(Format("%02x OK", id));
  } else {
    Fail(Format(T("%02x,错误型号", "%02x,type error"), id));
  }
}

void THoltekOTP1::FileInfoClick() {
  // The file's records as they are, also when they do not fit the part (the
  // write and verify say why); only a fitting image becomes the form's.
  if (const auto image = LoadedImage()) {
    const OtpLayout &o = *image;
    CheckOtpImage();
    // Every figure is hexadecimal and says so ("h"): shown bare, "0037"
    // read as thirty-seven bytes of header where it is 55.
    if (IsEnglish())
      SetMessage(Format("OK,ROM:%08xh,%08xh,OPTION:%08xh,%08xh", o.romStart, o.romEnd, o.optionStart, o.optionEnd));
    else
      SetMessage(Format("F1:%04xh,ROM:%04xh,%04xh,F2:%04xh,OPTION:%04xh,%04xh", o.romDataOffset, o.romStart, o.romEnd,
                        o.optionDataOffset, o.optionStart, o.optionEnd));
    return;
  }
  SetMessage(T("不符合.OTP文件格式,不能烧写!", "It is not a .OTP file!"));
  ShowMessageBox(T("错误的文件,应该装载.OTP文件，然后选择BIN格式",
                   "You had to load .OTP file,and then sellect BIN format."));
}

namespace {
const bool kHoltekRegistered = [] {
  RegisterDeviceForm<THoltekOTP1>("THoltekOTP1", &HoltekOTP1);
  FormLineCheck c;
  c.rowCount = static_cast<int>(THoltekOTP1::Table().size());
  c.validRow = [](int v) { return v >= 1 && v < static_cast<int>(THoltekOTP1::Table().size()); };
  c.requiredParams = {"fla=", "gnd="};
  // The parts' supply range (2.2-5.5 V): 6.5 V is past the 6 V they are
  // rated for.
  c.bounds = {{"vcc=", 2200, 5500}};
  c.check = [](int variant, const std::string &params) {
    return THoltekOTP1::LineProblem(variant, GetParamIn(params, "fla="), GetParamIn(params, "gnd="),
                                    GetParamIn(params, "vcc="));
  };
  FormRegistry::Instance().RegisterLineCheck("THoltekOTP1", std::move(c));
  return true;
}();
}  // namespace

}  // namespace kiv
