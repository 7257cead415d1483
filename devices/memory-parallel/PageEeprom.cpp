#include "devices/memory-parallel/PageEeprom.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Design.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

TP28cx *P28cx = nullptr;
TP29cx *P29cx = nullptr;
TP29c256 *P29c256 = nullptr;
TX28cx1 *X28cx1 = nullptr;
TSst29eex *Sst29eex = nullptr;
TW29cx *W29cx = nullptr;
TEmtc29sf00x *Emtc29sf00x = nullptr;
TAt28c256x *At28c256x = nullptr;
TP2816x *P2816x = nullptr;

namespace {

using namespace page_eeprom;
constexpr uint32_t K = 1024;
constexpr int kBlock = 1024;

// Contact masks: socket pins 7-34; 8-31, 33-34.
constexpr uint32_t kLow7to34 = 0xFFFFFFC0, kHigh7to34 = 0x03;
constexpr uint32_t kLow8to31 = 0x7FFFFF80, kHigh33to34 = 0x03;
// The rows the tables left without a mask test the leads their package
// carries signals on: a 28-pin part of 32 KB every lead (7-34); one of
// 8 KB or less all but lead 1 (RDY/BUSY or unconnected) and lead 26
// (unconnected): 8-31, 33-34; a 32-pin part the leads of Page32Row.  With
// both masks 0 the row was never contact-tested: every operation and the
// auto ended "OK" on an empty socket with the contact check on.

ParallelRow PageRow(const char *name, uint32_t size, uint32_t page, bool pins32, uint32_t low,
                    uint32_t high) {
  ParallelRow r = MakeRow(name, size, pins32 ? kVcc32 : kVcc28, 0, pins32 ? kWe32 : kWe28, low, high);
  r.PageMask = int32_t(page - 1);
  return r;
}

// A 32-pin row senses every lead its parts use (Jedec32Leads).  The 64 KB
// rows left out their A15 and the 256 KB and 512 KB rows their A17 and A18:
// a part with that lead out of contact passed the contact check.
ParallelRow Page32Row(const char *name, uint32_t size, uint32_t page) {
  const uint64_t mask = Jedec32Leads(size);
  return PageRow(name, size, page, true, uint32_t(mask), uint32_t(mask >> 32));
}

// A 28-pin row of 8 KB or less with A14 (socket pin 7) held low: on such
// parts that pin is lead 1, the open-drain READY/BUSY output the chip pulls
// low through each write cycle (Hitachi HN58C65, ADE-203-374A; Atmel
// AT28C64, 0001H; AT28C17, 0541B; SEEQ's 2817A and 2864), or unconnected.
// The address mask drove it high against the output.
ParallelRow LeadOneLow(ParallelRow r) {
  r.AddressMask &= ~int32_t(1 << 14);
  return r;
}

// The 28C and X28C tables: a 28-pin 32 KB row, the 32-pin rows of 32 KB to
// 512 KB (the last two 512 KB), and an 8 KB row.
std::vector<ParallelRow> EepromRows(const char *const names[8], const uint32_t pages[8]) {
  static constexpr uint32_t kSizes32[] = {32 * K, 64 * K, 128 * K, 256 * K, 512 * K, 512 * K};
  std::vector<ParallelRow> rows = {ParallelRow{}, PageRow(names[0], 32 * K, pages[0], false, kLow7to34, kHigh7to34)};
  for (int i = 0; i < 6; ++i) rows.push_back(Page32Row(names[1 + i], kSizes32[i], pages[1 + i]));
  rows.push_back(PageRow(names[7], 8 * K, pages[7], false, kLow8to31, kHigh33to34));
  return rows;
}

std::vector<ParallelRow> P28cxRows() {
  static const char *const names[] = {"28C256 (32K)",  "28C257 (32K)",  "28C512 (64K)",   "28C010 (128K)",
                                      "28C020 (256K)", "28C040 (512K)", "28C040A (512K)", "AT28C64B (8K)"};
  static const uint32_t pages[] = {64, 64, 128, 128, 128, 256, 256, 64};
  std::vector<ParallelRow> rows = EepromRows(names, pages);
  rows.push_back(LeadOneLow(PageRow("HN58C65 (8K)", 8 * K, 32, false, kLow8to31, kHigh33to34)));
  return rows;
}

std::vector<ParallelRow> At28c256Rows() {
  return {ParallelRow{}, PageRow("AT28C64B (8K)", 8 * K, 64, false, kLow8to31, kHigh33to34),
          PageRow("28C256 (32K)", 32 * K, 64, false, kLow7to34, kHigh7to34)};
}

const PageEepromTraits kP28cx{
    .formClass = "TP28cx",
    .caption = "AT28c",
    .rows = P28cxRows,
    .englishRows = 8,  // the English table ends at row 7
    .weOnAddress = PageWeOnAddress::DrivenHigh,
    .cycleStrobe = PageCycleStrobe::RowWe,
    .autoRuns = PageAuto::RepeatsInChinese,
    .englishRead = PageEnglishRead::ReadButton,
    .titleCaption = true,
    .englishVccFixed = true,
    .englishRawRanges = true,
    .blankAndErase = false,
    .allPinsLowAfterRead = true,
    .writeCaptionEn = "Program",
    .unprotectCaptionEn = "Unprotect",
    .speedItemsEn = {"Stand", "Mid", "Slow"},
    .writeTextEn = "Programing...",
    .writeErrorEn = "Error!!!",
    .verifyErrorEn = "Error!!!",
    .protectedEn = "已加保护!",
    .unprotectedEn = "已解除保护!",
    .doneEn = "All right",
    .writeStart = {},
    .sdpRead = {},
    .sdpCommands = {},
    .autoBoxes = {{"CheckBox7", "解保护"}, {"CheckBox3", "写器件"}, {"CheckBox4", "校对"}},
    .autoBoxesEn = {"Unprotect", "Program", "Verify"},
    .autoSteps = {{"CheckBox7", "Unprotect"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}},
    // No operation of this form switches VPP to a pin: VPP stays at 0 V
    // (restoring 12 V before every operation only cost each one 20 ms).
    .setupVppMv = 0,
    .mfg = PageMfg::Inert,
    .rowsWithoutSdp = {9},  // HN58C65
};

const PageEepromTraits kAt28c256{
    .formClass = "TAt28c256x",
    .caption = "AT28c256/AT28C64B",
    .rows = At28c256Rows,
    .englishRows = 3,
    .weOnAddress = PageWeOnAddress::LeftAlone,
    .cycleStrobe = PageCycleStrobe::Pin33,
    .autoRuns = PageAuto::RepeatsInBoth,
    .englishRead = PageEnglishRead::Button2,
    .titleCaption = false,
    .englishVccFixed = false,
    .englishRawRanges = false,
    .blankAndErase = true,
    .allPinsLowAfterRead = false,
    .writeCaptionEn = "Programe",
    .unprotectCaptionEn = "Unpro",
    .speedItemsEn = {"Nomal", "Slower"},
    .writeTextEn = "Programming...",
    .writeErrorEn = "%06x:Error (File=%02x,Chip=%02x)",
    .verifyErrorEn = "%06x:Error! (file=%02x,chip=%02x)",
    .protectedEn = "OK!",
    .unprotectedEn = "OK!",
    .doneEn = "Achieved",
    .writeStart = {step::Hook(kAddressAtDevice), step::Wait(WaitKind::Ms100), step::Hook(kFlush)},
    .sdpRead = {step::Wait(WaitKind::Ms100)},
    .sdpCommands = {step::Wait(WaitKind::Ms100)},
    .autoBoxes = {{"CheckBox1", "擦除"}, {"CheckBox2", "检查空"}, {"CheckBox3", "写器件"}, {"CheckBox4", "校对"}},
    .autoBoxesEn = {"Erase", "Blank", "Program", "Verify"},
    .autoSteps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}},
};

// ---- The page-write flash members ----
// The 28-pin rows use the EEPROM pinout (A14 on socket pin 7, WE on 33).

std::vector<ParallelRow> FlashRows(const char *const names[], const uint32_t pages[], int count) {
  static constexpr uint32_t kSizes[] = {32 * K, 32 * K, 64 * K, 128 * K, 256 * K, 512 * K, 512 * K};
  std::vector<ParallelRow> rows{ParallelRow{}};
  for (int i = 0; i < count; ++i) {
    // Rows 1, 2 and 7 (the 28-pin and the 32-pin part of 32 KB, the second
    // 512 KB part) had no mask.  The 64 KB row tested socket pins 8 to 34:
    // neither the chip's VCC lead (36) nor its WE (35), so with VCC out of
    // contact every operation ran on an unpowered chip to its success text.
    // It tests its package's leads as the 32 KB 32-pin row does.
    // The larger parts' top address lines are tested too: untested, a
    // part with A17 or A18 out of contact was written and verified through
    // half its sectors, and the auto ended "OK".
    rows.push_back(i == 0 ? PageRow(names[i], kSizes[i], pages[i], false, kLow7to34, kHigh7to34)
                          : Page32Row(names[i], kSizes[i], pages[i]));
  }
  return rows;
}

std::vector<ParallelRow> P29cxRows() {
  static const char *const names[] = {"29C256 (32K)", "29C257 (32K)", "29C512 (64K)", "29C010A (128K)",
                                      "29C020 (256K)", "29C040  (512K)", "29C040A (512K)"};
  static const uint32_t pages[] = {64, 64, 128, 128, 256, 256, 256};
  return FlashRows(names, pages, 7);
}

std::vector<ParallelRow> Sst29eeRows() {
  static const char *const names[] = {"29ee256 (32K)",  "29ee257 (32K)",  "29ee512 (64K)",   "29ee010 (128K)",
                                      "29ee020 (256K)", "29ee040 (512K)", "29ee040A (512K)"};
  static const uint32_t pages[] = {64, 64, 128, 128, 128, 256, 256};
  return FlashRows(names, pages, 7);
}

std::vector<ParallelRow> W29cRows() {
  static const char *const names[] = {"W29C256 (32K)",  "W29C257 (32K)",  "W29C512 (64K)",
                                      "W29C010 (128K)", "W29C020 (256K)", "W29C040 (512K)"};
  static const uint32_t pages[] = {64, 64, 128, 128, 128, 256};
  return FlashRows(names, pages, 6);
}

std::vector<ParallelRow> Emtc29sfRows() {
  static const char *const names[] = {"256 (32K)", "257 (32K)", "512 (64K)", "EM28SF001 (128K)",
                                      "EM29SF002 (256K)"};
  static const uint32_t pages[] = {64, 64, 128, 128, 128};
  return FlashRows(names, pages, 5);
}

// What the four flash members share; each record below changes its own.
PageEepromTraits FlashTraits() {
  return PageEepromTraits{
      .formClass = "",
      .caption = "",
      .rows = nullptr,
      .englishRows = 8,
      .weOnAddress = PageWeOnAddress::DrivenHigh,
      .cycleStrobe = PageCycleStrobe::RowWe,
      .autoRuns = PageAuto::OnceInBoth,
      .englishRead = PageEnglishRead::ReadButton,
      .titleCaption = false,
      .englishVccFixed = false,
      .englishRawRanges = false,
      .blankAndErase = true,
      .allPinsLowAfterRead = true,
      .writeCaptionEn = "Program",
      .unprotectCaptionEn = "Unprotect",
      .speedItemsEn = {"Stand", "Mid", "Slow"},
      .writeTextEn = "Programming...",
      .writeErrorEn = "Error!!!",
      .verifyErrorEn = "Error!!!",
      .protectedEn = "已加保护!",
      .unprotectedEn = "已解除保护!",
      .doneEn = "Achieved!",
      .writeStart = {},
      .sdpRead = {},
      .sdpCommands = {},
      .autoBoxes = {{"CheckBox5", "解保护"}, {"CheckBox1", "先擦除"}, {"CheckBox2", "检查空"},
                    {"CheckBox3", "烧写"}, {"CheckBox4", "校对"}, {"CheckBox6", "加保护"}},
      .autoBoxesEn = {"Unprotect", "Erase", "Blank", "Program", "Verify", "Protect"},
      .autoSteps = {{"CheckBox5", "Unprotect"}, {"CheckBox1", "Erase"}, {"CheckBox2", "Blank"},
                    {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}, {"CheckBox6", "Protect"}},
      .load = PageLoad::PageData,
      .cycles = PageCycles::UnlockCommands,
      .erase = PageErase::JedecChipErase,
      .readBackEvery = 1024,
      .setupVppMv = 0,
      .vccFixed = false,
      .vccFloorEnMv = 2500,
      .mfg = PageMfg::None,
      .mfgCaptionEn = "Read MFG",
      .verifyCaption = "校对数据",
      .blankCaption = "检查空片",
      .writeCaption = "写器件",
      .readTextEn = "Read!",
      .readDone = "OK!",
      .readDoneEn = "OK!",
      .blankOkEn = "OK!",
      .blankErrorEn = "Error!!!",
      .verifyOkEn = "OK",
      .autoUnticked = {"CheckBox6"},
  };
}

const PageEepromTraits kP29cx = [] {
  PageEepromTraits t = FlashTraits();
  t.formClass = "TP29cx";
  t.caption = "AT29c";
  t.rows = P29cxRows;
  t.titleCaption = true;
  t.ground.read = true;  // set-up grounds pin 20, the read (and erase) again
  t.writeErrorEn = "%06x:Error: (File=%02x,Device=%02x)";
  t.mfg = PageMfg::ProbeAndExitInEnglish;
  t.mfgCaptionEn = "Rred MFG";
  // The ID puts 12.5 V on A9 (socket pin 30 on both 32 KB rows).  The
  // AT29C257, the one line of row 2, gives no codes its model knows and
  // takes no high voltage on that lead: the button put it there.  The
  // AT29C256, AT29C512, AT29C010A, AT29C020 and AT29C040A data sheets
  // give A9 at 12 V.
  t.rowsWithoutMfg = {2};
  return t;
}();

const PageEepromTraits kSst29ee = [] {
  PageEepromTraits t = FlashTraits();
  t.formClass = "TSst29eex";
  t.rows = Sst29eeRows;
  t.ground = {.atSetup = false, .read = true, .blank = true, .others = true};  // set-up releases the socket
  t.verifyCaption = "校 对";
  t.autoBoxes[3].second = "写";
  t.readDone = t.readDoneEn = "已读完!";
  t.vccFloorEnMv = 1800;
  t.writeTextEn = "Programing...";
  t.writeErrorEn = "%06x:Error! (file=%02x,device=%02x)";
  // The SST29EE parts give their codes by software only: the signature
  // probe put 12 V on an A9 that reads no codes, and no code was ever read.
  t.mfg = PageMfg::SoftwareIdInEnglish;
  return t;
}();

const PageEepromTraits kW29c = [] {
  PageEepromTraits t = FlashTraits();
  t.formClass = "TW29cx";
  t.caption = "W29C";
  t.ground = {.atSetup = false, .read = true, .blank = true, .others = true};  // set-up releases the socket
  t.rows = W29cRows;
  t.englishRows = 7;
  t.titleCaption = true;
  t.mfg = PageMfg::ProbeAndExit;
  // The MFG puts 12.5 V on A9 (the hardware product identification).  The
  // W29C011, the one line of row 4, gives no such mode in its stored data
  // sheet (nor a software one the form sends): its model takes no high
  // voltage on A9, which the button put there.  The W29C020 and W29C040
  // data sheets give A9 at 12 V.
  t.rowsWithoutMfg = {4};
  t.vccFixed = true;
  t.load = PageLoad::StrobedBytes;
  t.verifyCaption = "校 对";
  t.writeCaption = "烧 写";
  t.readDone = t.readDoneEn = "已读完!";
  return t;
}();

const PageEepromTraits kEmtc29sf = [] {
  PageEepromTraits t = FlashTraits();
  t.formClass = "TEmtc29sf00x";
  t.caption = "EMTC29SF002";
  t.ground = {.atSetup = false, .read = true, .blank = true, .others = true};  // set-up releases the socket
  t.rows = Emtc29sfRows;
  t.englishRows = 6;
  t.load = PageLoad::JedecPrefixed;
  t.readBackEvery = 0;
  t.verifyCaption = "校 对";
  t.autoBoxes[3].second = "写";
  t.readDone = "已读完!";
  t.readTextEn = "Read...";
  t.blankErrorEn = "Not a blank chip";
  t.blankOkEn = "OK";
  t.verifyErrorEn = "%06x:Error! (file=%02x,chip=%02x)";
  t.verifyOkEn = "OK!";
  t.speedItemsEn = {"Stand", "Mid", "Sllower"};
  t.protectedEn = t.unprotectedEn = "OK!";
  return t;
}();

std::vector<ParallelRow> P29c256Rows() {
  // Every operation tests the 28-pin footprint, socket pins 7 to 34, also on
  // the placeholder row.
  ParallelRow placeholder;
  placeholder.ContactMaskLow = kLow7to34;
  placeholder.ContactMaskHigh = kHigh7to34;
  return {placeholder, PageRow("29C256 (32K)", 32 * K, 64, false, kLow7to34, kHigh7to34)};
}

const PageEepromTraits kP29c256 = [] {
  PageEepromTraits t = FlashTraits();
  t.formClass = "TP29c256";
  t.caption = "AT29c256";
  t.rows = P29c256Rows;
  t.erase = PageErase::HighVoltageClear;
  t.fixedPageWaits = 2;
  t.vccOffBeforeWrite = true;
  t.readText = "读!";
  t.readDone = t.readDoneEn = "已读完!";
  t.verifyOk = "正确";
  t.ground.blank = true;  // the one operation that grounds pin 20 again
  t.writeTextEn = "Programing...";
  t.writeErrorEn = "Error!!!";
  t.autoBoxes = {{"CheckBox1", "擦除"}, {"CheckBox2", "检查空"}, {"CheckBox3", "写"}, {"CheckBox4", "校对"}};
  t.autoBoxesEn = {"Erase", "Blank", "Program", "Verify"};
  t.autoSteps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
  t.autoUnticked = {};
  return t;
}();

// The X28C rows: the table gave no contact masks (the form tested no
// contact); each row tests its package's leads.
std::vector<ParallelRow> X28cRows() {
  static const char *const names[] = {"X28C256 (32K)",  "X28C257 (32K)",  "X28C512 (64K)",   "X28C010 (128K)",
                                      "X28C020 (256K)", "X28C040 (512K)", "X28C040A (512K)", "X28C64B (8K)"};
  static const uint32_t pages[] = {128, 128, 128, 256, 256, 512, 512, 64};
  return EepromRows(names, pages);
}

const PageEepromTraits kX28c = [] {
  PageEepromTraits t = FlashTraits();
  t.formClass = "TX28cx1";
  t.caption = "Xicor X28c";
  t.rows = X28cRows;
  t.ground = {.atSetup = false, .read = true, .blank = true, .others = true};  // set-up releases the socket
  t.titleCaption = true;
  t.englishRows = 9;
  t.blankAndErase = true;
  t.erase = PageErase::HighVoltageClear;  // never run: the button stays disabled
  // No "读厂家": the X28C parts have no identification mode (Xicor X28C256,
  // X28C512 and X28C010 datasheets: read, write, standby and the software
  // data protection); the probe put 12.5 V on A9 of a chip that takes none
  // and showed its first two bytes as maker and device codes.
  t.mfg = PageMfg::ExitOnly;
  t.readDone = t.readDoneEn = "已读完!";
  t.verifyCaption = "校对数据";
  t.verifyText = "正校对...(可按Ctrl+C停止)";
  t.verifyTextEn = "Verify...(可按Ctrl+C停止)";
  t.verifyErrorEn = "Error!!!";
  t.verifyOkEn = "OK";
  t.autoBoxes = {{"CheckBox2", "解保护"}, {"CheckBox3", "烧写"}, {"CheckBox4", "校对"}};
  t.autoBoxesEn = {"Unprotect", "Program", "Verify"};
  t.autoSteps = {{"CheckBox2", "Unprotect"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
  t.autoUnticked = {"CheckBox2"};
  return t;
}();

// The table of the running edition.  The English table ends earlier, never
// later: a table shorter than the English row count (the AT29C256 form's one
// row) is not padded with empty rows that a device line could select.
std::vector<ParallelRow> EditionRows(const PageEepromTraits &t) {
  std::vector<ParallelRow> rows = t.rows();
  if (IsEnglish() && rows.size() > size_t(t.englishRows)) rows.resize(size_t(t.englishRows));
  return rows;
}

// The byte-write rows: 24-pin parts (VCC 32, WE 29) and 28-pin parts (VCC
// 34, WE 33), all written in chunks of 64 bytes.  Row 1 names no WE pin
// (255) and gets no 21 V: it has no device line.
constexpr uint8_t kNoPin = 255;
constexpr uint32_t kLow9to32 = 0xFFFFFF00;
// The 28-pin rows sense the leads their parts use (Microchip "28C17A"
// DS11127 and Atmel "AT28C64/X" 0001H pin configurations): the 2 KB parts'
// lead 1 (the READY/BUSY output), 3-22, 24, 25, 27 and 28 (leads 2, 23 and
// 26 unconnected): sockets 7, 9-28, 30, 31, 33, 34; the 8 KB parts' lead 1
// and 2-25, 27, 28: sockets 7-31, 33, 34; the 28C256 every lead.  The masks
// left out READY/BUSY and the 28C256's A13 and A14, and the 2817A row sensed
// the unconnected leads 23 and 26 but not WE or VCC.
constexpr uint32_t kLow2Kof28 = 0x6FFFFF40, kLow8Kof28 = 0x7FFFFFC0;
std::vector<ParallelRow> P2816Rows() {
  const SocketPin vcc24 = packages::kDip24.Socket(24), we24 = packages::kDip24.Socket(21);
  // VppPin: the pin the chip clear puts 12 V on (OE), 0 for a chip without
  // chip clear.
  auto row = [](const char *name, uint32_t size, uint8_t vcc, uint8_t we, uint32_t low, uint32_t high) {
    ParallelRow r = MakeRow(name, size, vcc, 28, we, low, high);
    r.PageMask = 63;
    return r;
  };
  // The AT28C17 has no chip clear (Atmel 0541B: each byte is cleared by its
  // own write cycle): 12 V on its OE lead erased nothing and the erase said
  // "OK".
  auto noChipClear = [](ParallelRow r) {
    r.VppPin = 0;
    return r;
  };
  return {ParallelRow{},
          row("2816    21v", 2 * K, vcc24, kNoPin, kLow9to32, 0),
          row("2816A   5v", 2 * K, vcc24, we24, kLow9to32, 0),
          row("28c16   5v", 2 * K, vcc24, we24, kLow9to32, 0),
          LeadOneLow(row("2817A   5v", 2 * K, kVcc28, kWe28, kLow2Kof28, kHigh33to34)),
          noChipClear(LeadOneLow(row("28c17   5v", 2 * K, kVcc28, kWe28, kLow2Kof28, kHigh33to34))),
          LeadOneLow(row("2864A   5v", 8 * K, kVcc28, kWe28, kLow8Kof28, kHigh33to34)),
          LeadOneLow(row("28c64   5v", 8 * K, kVcc28, kWe28, kLow8Kof28, kHigh33to34)),
          row("28c256   5v", 32 * K, kVcc28, kWe28, kLow7to34, kHigh7to34)};
}

// The shared parts of the byte-write member's record (its window and
// operations are its own).
const PageEepromTraits kP2816{
    .formClass = "TP2816x",
    .caption = "P2816-64",
    .rows = P2816Rows,
    .englishRows = 9,
    .weOnAddress = PageWeOnAddress::DrivenHigh,
    .cycleStrobe = PageCycleStrobe::RowWe,
    .autoRuns = PageAuto::RepeatsInChinese,
    .englishRead = PageEnglishRead::ReadButton,
    .titleCaption = true,
    .englishVccFixed = true,
    .englishRawRanges = true,
    .blankAndErase = true,
    .allPinsLowAfterRead = true,
    .writeCaptionEn = "Program",
    .unprotectCaptionEn = "",
    .speedItemsEn = {},
    .writeTextEn = "Programing...",
    .writeErrorEn = "Error!!!",
    .verifyErrorEn = "Error!!!",
    .protectedEn = "",
    .unprotectedEn = "",
    .doneEn = "All right!",
    .writeStart = {},
    .sdpRead = {},
    .sdpCommands = {},
    .autoBoxes = {},
    .autoBoxesEn = {},
    .autoSteps = {},
};

// TP2816x's SetAddress: A8..A14 on pins 31, 30, 27, 29, 8, 32, 7, then pins
// 34 and 33 high.
const AddressLayout kByteLayout{{31, 30, 27, 29, 8, 32, 7}, {34, 33}};
constexpr int kByteDelaysMs[] = {1, 2, 5, 10, 20};
constexpr uint32_t kByteChunk = 64;  // the byte-write member's chunk

RangeStyle RangesOf(const PageEepromTraits &t) {
  return IsEnglish() && t.englishRawRanges ? RangeStyle::ParsedWhenLeft : RangeStyle::PageAligned;
}

}  // namespace

TPageEepromForm::TPageEepromForm(const PageEepromTraits &traits, RangeStyle ranges)
    : ClassicParallelForm(traits.formClass, layouts::FlashWe35, ranges), traits_(traits) {
  rows_ = EditionRows(traits);
}

TPageEepromForm::TPageEepromForm(const PageEepromTraits &traits)
    : ClassicParallelForm(traits.formClass, layouts::FlashWe35, RangesOf(traits)), traits_(traits) {
  SetCaption(traits.caption);
  SetConnectionErrorText("没有连接!");
  rows_ = EditionRows(traits);
  AddStandardDisplays(false);
  const bool english = IsEnglish();
  if (english && traits.englishRead == PageEnglishRead::Button2) {
    AddButton("ReadButton", "ID", [] {});
    AddOperation("Button2", "Read", [this] { ReadClick(); });
  } else {
    AddOperation("ReadButton", T("读器件", "Read"), [this] { ReadClick(); });
  }
  AddOperation("Write", T(traits.writeCaption, traits.writeCaptionEn), [this] { WriteClick(); });
  AddOperation("Verify", T(traits.verifyCaption, "Verify"), [this] { VerifyClick(); });
  AddOperation("Protect", T("加保护", "Protect"), [this] { ProtectClick(); });
  AddOperation("Unprotect", T("解保护", traits.unprotectCaptionEn), [this] { UnprotectClick(); });
  if (traits.blankAndErase) {
    AddOperation("Blank", T(traits.blankCaption, "Blank"), [this] { BlankClick(); });
    AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  }
  std::vector<std::string> speed = {"标准速度", "中速", "慢速"};
  if (english) speed.assign(traits.speedItemsEn.begin(), traits.speedItemsEn.end());
  AddRadioGroup("Speed", T("写速度", "Speed"), speed, 0);
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  for (size_t i = 0; i < traits.autoBoxes.size(); ++i) {
    const std::string box = traits.autoBoxes[i].first;
    const bool ticked = std::none_of(traits.autoUnticked.begin(), traits.autoUnticked.end(),
                                     [&box](const char *b) { return box == b; });
    AddCheckBox(box, T(traits.autoBoxes[i].second, traits.autoBoxesEn[i]), ticked, "GroupBox1");
  }
  AutoSequence a;
  for (const auto &[box, op] : traits.autoSteps) a.steps.push_back({box, op});
  const bool both = traits.autoRuns == PageAuto::RepeatsInBoth;
  const bool once = traits.autoRuns == PageAuto::OnceInBoth;
  a.repeatForMassProduction = !once && (both || !english);
  a.refuseWithoutHexWindow = once || (!both && english);
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = english ? std::string(traits.doneEn) : std::string("正常结束");
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); });
  SetAutoSequence(a, "GroupBox1");
  DeclareBufferOperations();
  const bool englishMfg = traits.mfg == PageMfg::ProbeAndExitInEnglish || traits.mfg == PageMfg::SoftwareIdInEnglish;
  if (traits.mfg == PageMfg::ProbeAndExit || (english && englishMfg)) {
    // An operation of the frame, as the other buttons that drive the chip:
    // as a plain button it ran with the supply levels the last operation's
    // power-off left (VCC 0 V), and put 12.5 V on A9 of an unpowered chip.
    AddOperation("MFG", T("读厂家", traits.mfgCaptionEn), [this] { MFGClick(); });
    AddExitButton(T("退出", "Exit"));
  } else if (traits.mfg == PageMfg::ExitOnly) {
    AddExitButton(T("退出", "Exit"));
  } else if (traits.mfg == PageMfg::Inert) {
    // The manufacturer box of the form, without a function.
    AddButton("MFG", T("读厂家", "MFG"), [] {});
  }
  AddReadOnlyEdit("Edit4", T("厂家标志码：", "ID:"));
}

void TPageEepromForm::SetupDevice() {
  if (!SetupBegin()) return;
  const ParallelRow &row = Row();
  if (traits_.weOnAddress == PageWeOnAddress::LeftAlone)
    SetLayout(layouts::Eeprom28);
  else
    SetLayout(row.StrobePin == kWe28 ? layouts::Eeprom28We : layouts::FlashWe35);
  LoadBitstream("kiv4130.bit");
  if (traits_.ground.atSetup) Ep3->SelectGndPin(kGnd);
  const int vcc = traits_.vccFixed || (IsEnglish() && traits_.englishVccFixed) ? 0 : GetParam("vcc=");
  SetVcc(vcc >= (IsEnglish() ? traits_.vccFloorEnMv : 2500) ? vcc : 5000);
  SetVpp(traits_.setupVppMv);
  if (!traits_.ground.atSetup) Ep3->ResetSocket();  // VCC, clock and GND pins released
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  if (traits_.titleCaption) SetCaption(Format("0 to %x", unsigned(row.LastAddress)));
  Shell().SetEndAddress(uint32_t(row.LastAddress));
  Shell().UpdateView();
  BringToFront();
  ResetRangeBoxes(false);
  SetTypeText(SelectedDeviceName);
  if (HasControl("MFG") && traits_.mfg != PageMfg::Inert) {
    const auto &none = traits_.rowsWithoutMfg;
    SetVisible("MFG", std::find(none.begin(), none.end(), DeviceVariant) == none.end());
  }
}

bool TPageEepromForm::RunPageSteps(const StepList &steps, uint32_t device) {
  StepContext ctx;
  ctx.setAddress = [this](uint32_t a) { SetAddress(a); };
  ctx.powerOk = [this] { return PowerOk(); };
  ctx.hook = [this, device](int id) {
    switch (id) {
      case kAddressAtDevice: SetAddress(device); return true;
      case kFlush: FlushCommands(); return true;
      default: return false;
    }
  };
  return RunSteps(steps, ctx);
}

// ---- Read, blank check, verify ----------------------------------------------

void TPageEepromForm::ReadClick() {
  ReadSpec s;
  s.text = T(traits_.readText, traits_.readTextEn);
  s.wait10ms = false;
  s.inclusiveBound = true;
  s.stopAtLength = true;  // up to the block in which the length falls
  s.allPinsLowAtEnd = traits_.allPinsLowAfterRead;
  s.groundPin = traits_.ground.read ? kGnd : 0;
  // WE inactive: pin 33 on the 28-pin rows, where pin 35 lies outside the
  // chip and WE kept the level the last step left (low: a read that writes).
  s.strobeHighPin = WePin();
  ReadBlocks(s);
  if (Message() == "OK!") SetMessage(T(traits_.readDone, traits_.readDoneEn));
}

ClassicParallelForm::BlankSpec TPageEepromForm::BlankCheck() const {
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = T("空器件", traits_.blankOkEn);
  s.stopAtLength = true;
  s.englishFormat = traits_.blankErrorEn;
  s.strobeHighPin = WePin();
  s.groundPin = traits_.ground.blank ? kGnd : 0;
  s.allPinsLowAtEnd = traits_.allPinsLowAfterRead;
  return s;
}

void TPageEepromForm::BlankClick() { BlankBlocks(BlankCheck()); }

void TPageEepromForm::VerifyClick() {
  VerifySpec s;
  s.text = T(traits_.verifyText, traits_.verifyTextEn);
  s.okText = T(traits_.verifyOk, traits_.verifyOkEn);
  s.englishFormat = traits_.verifyErrorEn;
  s.strobeHighPin = WePin();
  s.allPinsLowAtEnd = traits_.allPinsLowAfterRead;
  s.groundPin = traits_.ground.others ? kGnd : 0;
  VerifyBlocks(s);
}

// ---- Page write -------------------------------------------------------------------

void TPageEepromForm::WriteClick() {
  const uint32_t page = PageSize();
  if (!StartsInside(page) || !CheckContact()) return;
  SetMessage(T("写...", traits_.writeTextEn));
  const ParallelRow &row = Row();
  const uint32_t size = row.Size();
  uint32_t dev = DeviceStart & ~(page - 1);
  uint32_t file = BufferStart & ~(page - 1);
  if (traits_.vccOffBeforeWrite) Ep3->SelectVccPin(0);
  if (traits_.ground.others) Ep3->SelectGndPin(kGnd);
  PowerChip();  // VCC on with the data lines released
  if (!PowerOk()) return;
  ErrorFlag = 0;
  RunPageSteps(traits_.writeStart, dev);
  // 20, 30 or 40 ms a page, or the member's fixed wait.
  const int waits = traits_.fixedPageWaits ? traits_.fixedPageWaits : ItemIndex("Speed") + 2;
  for (uint32_t done = 0; done < DataLength;) {
    // Never past the chip, never past the data buffer.
    if (dev > size - 1 || file + page > DataBufferSize()) break;
    LoadPage(dev, file, page);
    for (int w = 0; w < waits; ++w) PutCommand1(CmdWait10ms);
    FlushCommands();
    // The page that starts a read-back boundary is read back.
    const uint32_t every = traits_.readBackEvery;
    if (every && dev % every == 0 && !ReadBackChunk(dev, file, page, traits_.writeErrorEn)) return;
    dev += page;
    file += page;
    if (dev >= DeviceStart + DataLength) break;
    done += page;
  }
  ShowRowProgress(int(file) - 1);
  SetMessage("OK!");
  PowerDownChip();  // VCC off and its pin low: the chip is unpowered before OE and CE go low
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
}

void TPageEepromForm::LoadPage(uint32_t dev, uint32_t file, uint32_t page) {
  Ep3->SetIoMode(WriteIoMode);
  if (traits_.load == PageLoad::StrobedBytes) {
    // A port write, WE strobe and address step a byte, CE low and OE high.
    SetAddress(dev);
    ShowRowProgress(int(file));
    Ep3->PinLow(kCe);
    Ep3->PinHigh(kOe);
    for (uint32_t k = 0; k < page; ++k) {
      Ep3->WritePort(2, DataBuffer[file + k]);
      PutCommand1(StrobeCommand());
      PutCommand1(CmdNextAddress);
    }
    return;
  }
  if (traits_.load == PageLoad::JedecPrefixed) {
    // The byte-program command opens the page load: it goes out in the same
    // transfer as the page, inside the chip's byte-load window.
    Ep3->PinHigh(kCe);
    Ep3->PinHigh(kOe);
    Ep3->PinLow(WePin());
    CommandCycle(0x5555, 0xAA);
    CommandCycle(0x2AAA, 0x55);
    CommandCycle(0x5555, 0xA0);
    Ep3->PinHigh(WePin());
  } else {
    SetAddress(dev);
    ShowRowProgress(int(file));
    Ep3->PinHigh(kCe);
    Ep3->PinHigh(kOe);
    Ep3->PinLow(WePin());
    FlushCommands();
  }
  if (traits_.load == PageLoad::JedecPrefixed) {
    SetAddress(dev);
    ShowRowProgress(int(file));
    Ep3->PinHigh(kOe);
    Ep3->PinLow(WePin());
  }
  for (uint32_t k = 0; k < page; ++k) PutCommand2(CmdPageData, DataBuffer[file + k]);
  FlushCommands();
  Ep3->PinHigh(WePin());
  FlushCommands();
}

RangeAsk TPageEepromForm::WriteAsk(uint32_t chunk) const {
  RangeAsk ask;
  ask.device = DeviceStart & ~(chunk - 1);
  ask.buffer = BufferStart & ~(chunk - 1);
  // Whole chunks from the buffer up to the range's end; a length of 0
  // writes no chunk.
  const uint64_t end = uint64_t(DeviceStart) + DataLength;
  ask.bytes = DataLength ? int64_t((end - ask.device + chunk - 1) / chunk * chunk) : 0;
  return ask;
}

// A start past the chip or the buffer, or a length of 0, wrote nothing and
// ended "OK!"; a write that stopped at the buffer's end said "OK!" over the
// rest.  Such a range fails before any supply is switched on.
bool TPageEepromForm::StartsInside(uint32_t chunk) { return RangeAccepted(*this, WriteAsk(chunk), Row().Size()); }

bool TPageEepromForm::RangeReady() { return StartsInside(PageSize()) && SpanFits(RangeSpan()); }

bool TPageEepromForm::ReadBackChunk(uint32_t dev, uint32_t file, uint32_t count,
                                    const char *englishFormat) {
  ReleaseDataLines(dev);  // the read mode, applied before OE goes low
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  ReadQueuedBlock(ReplyBuffer);
  const int bad = FirstDifference(ReplyBuffer, file, int(count));
  if (bad >= 0) {
    CompareFailure(file + uint32_t(bad), DataBuffer[file + uint32_t(bad)], ReplyBuffer[bad], englishFormat);
    return false;
  }
  Ep3->PinHigh(kCe);
  Ep3->PinLow(kOe);
  return true;
}

// ---- Software data protection ---------------------------------------------------

uint8_t TPageEepromForm::StrobeCommand() const {
  const bool pin33 = traits_.cycleStrobe == PageCycleStrobe::Pin33 || WePin() == kWe28;
  return pin33 ? CmdWriteStrobe2 : CmdWriteStrobe;
}

void TPageEepromForm::WriteCycle(uint32_t address, uint8_t data) {
  SetAddress(address);
  Ep3->WritePort(2, data);
  PutCommand1(StrobeCommand());
}

// The design's JEDEC cycle opcodes strobe socket pin 35, the WE of a 32-pin
// part, and drive pin 33 as A14; a 28-pin part has WE on pin 33, so its
// cycles are strobed on its own WE: through the opcodes the 28-pin rows took
// no command as sent, and the unprotect, protect and erase ended "OK" having
// done nothing.
void TPageEepromForm::CommandCycle(uint32_t address, uint8_t data) {
  if (traits_.cycles == PageCycles::UnlockCommands && WePin() != kWe28) {
    PutCommand2(address == 0x5555 ? CmdUnlock5555 : CmdUnlock2AAA, data);
    return;
  }
  // CE low around the strobe.
  Ep3->PinLow(kCe);
  WriteCycle(address, data);
}

void TPageEepromForm::Protection(bool enable) {
  // A part without the software data protection (Hitachi HN58C65,
  // ADE-203-374A: its data protection is the power on/off circuit alone)
  // takes the command cycles as byte writes: they wrote AAh, 55h and the
  // command bytes over the user's data and the step said "OK".  The protect
  // is refused before the chip is powered; the unprotect sends nothing and
  // ends as done, as such a chip always takes a plain write (the auto, whose
  // unprotect is ticked by default, goes on with the erase and the write).
  const auto &none = traits_.rowsWithoutSdp;
  if (std::find(none.begin(), none.end(), DeviceVariant) != none.end()) {
    if (enable)
      Fail(T("该器件没有软件数据保护!", "This chip has no software data protection!"));
    else
      SetMessage(T("已解除保护!", traits_.unprotectedEn));
    return;
  }
  // The contact check in every member: without it the protect and unprotect
  // of an empty socket ended "OK" in the forms that left it out.
  if (!CheckContact()) return;
  if (traits_.ground.others) Ep3->SelectGndPin(kGnd);
  PowerChip();  // VCC on with the data lines released
  if (!PowerOk()) return;
  // The first 1 KB, to write page 0 back after the commands.
  uint8_t copy[kBlock];
  ReleaseDataLines(0);  // the read mode, applied before OE goes low
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  RunPageSteps(traits_.sdpRead);
  ReadQueuedBlock(copy);
  if (enable) {
    Ep3->PinHigh(kOe);
    Ep3->SetIoMode(WriteIoMode);
  } else {
    Ep3->SetIoMode(WriteIoMode);
    Ep3->PinHigh(kOe);
    Ep3->PinLow(kCe);
  }
  RunPageSteps(traits_.sdpCommands);
  CommandCycle(0x5555, 0xAA);
  CommandCycle(0x2AAA, 0x55);
  if (enable) {
    CommandCycle(0x5555, 0xA0);
    SetAddress(0);
    Ep3->PinLow(kCe);
  } else {
    CommandCycle(0x5555, 0x80);
    CommandCycle(0x5555, 0xAA);
    CommandCycle(0x2AAA, 0x55);
    CommandCycle(0x5555, 0x20);
    Ep3->PinLow(kCe);
    SetAddress(0);
  }
  // The whole of page 0 goes back: a page write of the commands' load
  // changes only the bytes loaded, and every byte of the page is loaded.
  StrobePage(copy);
  Ep3->PinHigh(kCe);
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  Ep3->PinLow(kOe);
  if (enable)
    SetAddress(0);
  else
    FlushCommands();
  // The sequence is followed by a check that the chip took it: the step
  // said "OK" on the commands sent alone, and a chip that did not take them
  // (a protection left off, or left on) passed and the auto counted it.
  if (!ProtectionTaken(enable, copy)) {
    PowerDownChip();
    Fail(enable ? T("保护失败!", "Protect failed!") : T("解保护失败!", "Unprotect failed!"));
    return;
  }
  PowerDownChip();
  SetMessage(enable ? T("已加保护!", traits_.protectedEn) : T("已解除保护!", traits_.unprotectedEn));
}

void TPageEepromForm::StrobePage(const uint8_t *bytes) {
  for (uint32_t k = 0; k < PageSize(); ++k) {
    Ep3->WritePort(2, bytes[k]);
    PutCommand1(StrobeCommand());
    PutCommand1(CmdNextAddress);
  }
}

bool TPageEepromForm::PlainPageZero(const uint8_t *load, const uint8_t *expect) {
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinHigh(kOe);
  SetAddress(0);
  Ep3->PinLow(kCe);
  StrobePage(load);
  Ep3->PinHigh(kCe);
  // The byte-load window, then the write time (10 ms at most) or, on a
  // protected Atmel part, the write timers a refused load starts all the
  // same (AT28C64B: "for the duration of tWC, read operations will
  // effectively be polling operations").
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  ReleaseDataLines(0);  // the read mode, applied before OE goes low
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  ReadQueuedBlock(ReplyBuffer);
  Ep3->PinHigh(kCe);
  return std::equal(expect, expect + PageSize(), ReplyBuffer);
}

// The datasheets give no read of the protection, only its effect (Atmel
// AT28C64B and AT28C256, "Software Data Protection": once it is set, a write
// without the 3-byte command sequence writes no data; Xicor X28HC256:
// without it the host has open read and write access).  A write of the
// byte a page already holds shows nothing on the Atmel parts, whose refused
// write runs the write timers as a taken one: the load changes the page's
// first byte.  A protected chip keeps page 0;
// an unprotected one takes the byte and gets page 0 back from the copy.
bool TPageEepromForm::ProtectionTaken(bool enable, const uint8_t *copy) {
  std::vector<uint8_t> changed(copy, copy + PageSize());
  changed[0] = uint8_t(~copy[0]);
  if (enable) {
    if (PlainPageZero(changed.data(), copy)) return true;
    PlainPageZero(copy, copy);  // taken: the page goes back
    return false;
  }
  return PlainPageZero(changed.data(), changed.data()) && PlainPageZero(copy, copy);
}

void TPageEepromForm::ProtectClick() { Protection(true); }

void TPageEepromForm::UnprotectClick() { Protection(false); }

// ---- Identification ---------------------------------------------------------------

void TPageEepromForm::SoftwareIdCommand(uint8_t code) {
  Ep3->PinHigh(kOe);  // the chip's outputs off before the data lines are driven
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinLow(kCe);
  CommandCycle(0x5555, 0xAA);
  CommandCycle(0x2AAA, 0x55);
  CommandCycle(0x5555, code);
  // The command is taken once the byte-load window has closed; a part that
  // takes it as a write instead polls for its write time: the codes or the
  // array are read after both.
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
}

void TPageEepromForm::MFGClick() {
  if (traits_.mfg != PageMfg::SoftwareIdInEnglish) {
    ClassicParallelForm::MFGClick();
    return;
  }
  if (!MakerCodesContactOk([this] { return CheckContact(); })) return;
  if (traits_.ground.others) Ep3->SelectGndPin(kGnd);
  PowerChip();  // VCC on with the data lines released
  if (!PowerOk()) return;
  SoftwareIdCommand(0x90);  // Software ID Entry
  // The maker code at address 0, the device code at address 1; WE high, as
  // a read has it.
  Ep3->PinHigh(WePin());
  ReleaseDataLines(0);
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  ReadQueuedBlock(ReplyBuffer);
  const uint8_t maker = ReplyBuffer[0];
  const uint8_t device = ReplyBuffer[1];
  SoftwareIdCommand(0xF0);  // Software ID Exit
  FlushCommands();
  PowerDownChip();
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  ShowMakerCodes(true, maker, device);
}

// ---- Chip clear -----------------------------------------------------------------

void TPageEepromForm::JedecChipErase() {
  if (!CheckContact()) return;
  SetMessage(T("擦除...", "Erase..."));
  // The protection goes first; a failed unprotect (its supply check) stops
  // the erase rather than powering the chip again.
  UnprotectClick();
  if (ErrorFlag) return;
  Ep3->SelectGndPin(kGnd);
  Ep3->SetIoMode(WriteIoMode);
  PowerDownChip();
  Ep3->SetAllPins(false);
  Ep3->SetAllPins(true);
  Ep3->PinHigh(36);
  PowerChip();  // VCC on with the data lines released
  if (!PowerOk()) return;
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinHigh(kOe);
  SetAddress(0);
  CommandCycle(0x5555, 0xAA);
  CommandCycle(0x2AAA, 0x55);
  CommandCycle(0x5555, 0x80);
  CommandCycle(0x5555, 0xAA);
  CommandCycle(0x2AAA, 0x55);
  CommandCycle(0x5555, 0x10);
  Ep3->PinHigh(kCe);
  PutCommand1(CmdWait100ms);
  FlushCommands();
  PowerDownChip();
  Ep3->SetAllPins(false);
  // The chip erase read back: the whole chip blank (the wait alone said
  // "OK" over a chip the erase had not cleared).
  ErasedReadsBlank(BlankCheck(), "OK");
}

void TPageEepromForm::EraseClick() {
  if (traits_.erase == PageErase::JedecChipErase) {
    JedecChipErase();
    return;
  }
  if (!CheckContact()) return;
  // The protection goes first; a failed unprotect (its supply check) stops
  // the erase before 12 V reaches OE.
  UnprotectClick();
  if (ErrorFlag) return;
  SetMessage(T("擦除...", "Erase..."));
  Ep3->SelectVccPin(0);
  PutCommand1(CmdWait10ms);
  Ep3->PinHigh(kCe);
  PowerChip();
  Ep3->SelectVppPin(kOe);  // the 12 V of set-up on OE
  if (!PowerOk()) return;
  PutCommand1(CmdWait100ms);
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinHigh(kOe);
  Ep3->PinLow(kCe);
  Ep3->PinLow(WePin());
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdWait100ms);
  Ep3->PinHigh(WePin());
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdWait100ms);
  Ep3->PinHigh(kCe);
  Ep3->PinLow(kCe);
  Ep3->SelectVppPin(0);
  PowerDownChip();
  // The chip erase (12 V on OE) read back: the whole chip blank.
  ErasedReadsBlank(BlankCheck(), "OK");
}

// ---- The two forms ----------------------------------------------------------------

TP28cx::TP28cx() : TPageEepromForm(kP28cx) {}
TP29cx::TP29cx() : TPageEepromForm(kP29cx) {}
TSst29eex::TSst29eex() : TPageEepromForm(kSst29ee) {}
TW29cx::TW29cx() : TPageEepromForm(kW29c) {}
TEmtc29sf00x::TEmtc29sf00x() : TPageEepromForm(kEmtc29sf) {}
std::vector<ParallelRow> TP29cx::DeviceTable() { return EditionRows(kP29cx); }
std::vector<ParallelRow> TSst29eex::DeviceTable() { return EditionRows(kSst29ee); }
std::vector<ParallelRow> TW29cx::DeviceTable() { return EditionRows(kW29c); }
std::vector<ParallelRow> TEmtc29sf00x::DeviceTable() { return EditionRows(kEmtc29sf); }
TAt28c256x::TAt28c256x() : TPageEepromForm(kAt28c256) {}

// ---- The byte-write member ---------------------------------------------------------

TP2816x::TP2816x() : TPageEepromForm(kP2816, RangeStyle::ParsedWhenLeft) {
  SetCaption("P2816-64");
  AddStandardDisplays(false);
  AddOperation("ReadButton", T("读器件", "Read"), [this] { ReadClick(); });
  AddOperation("Write", T("写器件", "Program"), [this] { WriteClick(); });
  AddOperation("Verify", T("校 对", "Verify"), [this] { VerifyClick(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddExitButton(T("退出", "Exit"));
  AddRadioGroup("Speed", T("写延时(mS/byte)", "Delay(mS/byte)"),
                {"  1mS", "  2mS", "  5mS", "  10mS", "  20mS"}, 2);
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckBox1", T("先擦除", "Erase"), false, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空", "Blank"), false, "GroupBox1");
  AddCheckBox("CheckBox3", T("写", "Program"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AutoSequence a;
  a.caption = T("自 动", "Run");
  a.steps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"},
             {"CheckBox4", "Verify"}};
  a.repeatForMassProduction = false;  // runs once, whatever the setting
  a.refuseWithoutHexWindow = true;
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = T("正常结束", "All right!");
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); });
  SetAutoSequence(a, "GroupBox1");
  DeclareBufferOperations();
}

void TP2816x::SetupDevice() {
  if (!SetupBegin()) return;
  SetLayout(kByteLayout);
  LoadBitstream("kiv4130.bit");
  SetVcc(5000);
  ReadIoMode = 0x0C;
  WriteIoMode = 0x0F;
  ShowDeviceInfo(DeviceTitle);
  BringToFront();
  Ep3->SetVpp(0);
  Ep3->ResetSocket();
  ResetRangeBoxes(false);
  // The erase (and its auto boxes) only for a chip with chip clear: the
  // English form showed it whatever the line said, the Chinese form for any
  // line with "era=", and put 12 V on the OE lead of a chip that takes none.
  const bool erase = Row().VppPin != 0 && (IsEnglish() || GetParam("era=") != 0);
  for (const char *c : {"Erase", "CheckBox1", "CheckBox2"}) SetVisible(c, erase);
  if (!erase) SetChecked("CheckBox1", false);
}

// Every operation grounds socket pin 20 itself (set-up grounds nothing).
void TP2816x::ReadClick() {
  Ep3->SelectGndPin(kGnd);
  ReadSpec s;
  s.text = T("正在读!", "Read!");
  s.wait10ms = false;
  s.inclusiveBound = true;
  s.stopAtLength = true;
  s.strobeHighPin = WePin() == kNoPin ? 0 : WePin();
  ReadBlocks(s);
  Park();
}

// The blank check runs from address 0, as the form's always did, up to the
// end of the range boxes' span, the bytes the write will program: up to the
// length alone it passed a chip programmed inside a range that starts
// higher, and counted it in the auto; from the range's start alone it
// passed a chip programmed below it (a start left from an earlier write).
void TP2816x::BlankClick() {
  const Span span = RangeSpan();
  if (!SpanFits(span)) return;
  Ep3->SelectGndPin(kGnd);
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = T("空器件", "OK!");
  s.endLimit = span.end;
  BlankBlocks(s);
  Park();
}

std::string TP2816x::LineFault(int variant, const std::string &params) {
  const std::vector<ParallelRow> rows = DeviceTable();
  const int era = GetParamIn(params, "era=");
  const bool clear = variant >= 1 && variant < int(rows.size()) && rows[size_t(variant)].VppPin != 0;
  if (era == 0 || (era == 1 && clear)) return "";
  return "era=" + std::to_string(era) +
         T(clear ? ": 只能为 0 或 1, 不能操作!" : ": 本器件没有整片擦除, 不能操作!",
           clear ? ": 0 or 1 only: refused!" : ": this chip has no chip clear: refused!");
}

void TP2816x::VerifyClick() {
  if (!SpanFits(RangeSpan())) return;
  Ep3->SelectGndPin(kGnd);
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = "数据正确";
  s.englishFormat = "Error!!!";
  VerifyBlocks(s);
  Park();
}

void TP2816x::WriteByte(uint8_t b, int delayMs) {
  Ep3->WritePort(2, b);
  Ep3->PinHigh(kOe);
  Ep3->PinLow(kCe);
  Ep3->PinLow(WePin());
  Ep3->PinHigh(WePin());
  Ep3->PinHigh(kCe);
  Ep3->PinLow(kOe);
  for (int i = 0; i < delayMs; ++i) PutCommand1(CmdWait1ms);
}

void TP2816x::WriteClick() {
  if (!SpanFits(RangeSpan())) return;
  Write();
  Park();
}

bool TP2816x::RangeReady() { return SpanFits(RangeSpan()); }

void TP2816x::EraseClick() {
  Erase();
  Park();
}

// The write programs exactly the range its verify compares (the range
// boxes' span), in pieces that end on the 64-byte chunk boundaries: counted
// from the start rounded down to 64 and taking a length box of n as n bytes,
// it wrote bytes below the start and left the range's last bytes unwritten
// under "OK!".
void TP2816x::Write() {
  const Span span = RangeSpan();
  if (!CheckContact()) return;
  SetMessage(T("写...", "Programing..."));
  uint32_t dev = span.device;
  uint32_t file = span.buffer;
  // Ground first, then VCC with the data lines released: the chip's 5 ms
  // power-on write delay then lies inside VCC's switching wait (with the
  // ground switched last the chip powered up with it, and the first bytes
  // fell into the delay, which refuses writes).
  Ep3->SelectGndPin(kGnd);
  PowerChip();
  if (!PowerOk()) return;
  ErrorFlag = 0;
  const int speed = std::clamp(ItemIndex("Speed"), 0, 4);
  while (dev < span.end) {
    const uint32_t count = std::min<uint32_t>(span.end, (dev | (kByteChunk - 1)) + 1) - dev;
    Ep3->SetIoMode(WriteIoMode);
    SetAddress(dev);
    ShowRowProgress(int(file));
    // OE goes high before CE goes low: the chip must not drive the data
    // lines the last byte left driven.
    Ep3->PinHigh(kOe);
    Ep3->PinLow(kCe);
    for (uint32_t k = 0; k < count; ++k) {
      WriteByte(DataBuffer[file + k], kByteDelaysMs[speed]);
      PutCommand1(CmdNextAddress);
    }
    for (int w = 0; w < speed + 2; ++w) PutCommand1(CmdWait10ms);
    FlushCommands();
    // The chunks on a 1 KB boundary are read back.
    if (dev % 1024 == 0 && !ReadBackChunk(dev, file, count, "Error!!!")) return;
    dev += count;
    file += count;
  }
  ShowRowProgress(int(file) - 1);
  SetMessage("OK!");
  PowerDownChip();
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
}

void TP2816x::Erase() {
  if (Row().VppPin == 0) {
    Refuse(T("这个器件没有整片擦除!", "This chip has no chip clear!"));
    return;
  }
  if (!CheckContact()) return;
  SetMessage(T("擦除...", "Erase..."));
  Ep3->SetIoMode(WriteIoMode);
  SetAddress(0);
  Ep3->SelectGndPin(kGnd);
  PowerChip();
  Ep3->SetVpp(12000);
  Ep3->PinHigh(kOe);
  Ep3->SelectVppPin(Row().VppPin);
  if (!PowerOk()) return;
  Ep3->PinLow(kCe);
  Ep3->PinLow(WePin());
  PutCommand1(CmdWait100ms);
  Ep3->PinHigh(WePin());
  Ep3->PinHigh(kCe);
  Ep3->SelectVppPin(0);
  Ep3->PinLow(kOe);
  for (int i = 0; i < 10; ++i) {
    PutCommand1(CmdWait100ms);
    FlushCommands();
  }
  // The chip clear read back: the whole chip blank (the waits alone said
  // "OK" over a chip the clear had not reached).
  ErasedReadsBlank(BlankCheck(), "OK");
}

void TP2816x::Park() {
  // The ports and I/O mode parked are the loaded design's: with none in the
  // FPGA (the model 310 loads none) there is nothing to park, and every
  // refused operation ended by sending commands the programmer does not
  // know.
  if (!Ep3 || !Ep3->Connected || HeldDesign().name.empty()) return;
  Ep3->SetIoMode(ReadIoMode);
  Ep3->WritePort(2, 0xFF);
  Ep3->SelectVccPin(0);
  Ep3->PinLow(Row().VccPin);
  Ep3->SelectGndPin(0);
}

void TP2816x::EndOperationPower() {
  Park();
  TPageEepromForm::EndOperationPower();
}

std::vector<ParallelRow> TP2816x::DeviceTable() { return EditionRows(kP2816); }

std::vector<ParallelRow> TP28cx::DeviceTable() { return EditionRows(kP28cx); }
std::vector<ParallelRow> TAt28c256x::DeviceTable() { return EditionRows(kAt28c256); }

}  // namespace kiv

namespace kiv {

// ---- TP29c256 ---------------------------------------------------------------------

TP29c256::TP29c256() : TPageEepromForm(kP29c256, RangeStyle::PageAligned) {
  SetCaption("AT29c256");
  SetConnectionErrorText("没有连接!");
  AddStandardDisplays(false);
  AddOperation("ReadButton", T("读器件", "Read"), [this] { ReadClick(); });
  AddOperation("Blank", T("检查空", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Write", T("写器件", "Program"), [this] { WriteClick(); });
  AddOperation("Verify", T("校 对", "Verify"), [this] { VerifyClick(); });
  AddExitButton(T("退出", "Exit"));
  if (IsEnglish()) {
    AddOperation("MFG", "ID", [this] { MFGClick(); });
    AddReadOnlyEdit("Edit4", "");
  } else {
    AddLabel("Label4", "这个型号要用800M以上的电脑");
  }
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckBox1", T("擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox3", T("写", "Program"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AutoSequence a;
  a.caption = T("自 动", "Run");
  a.steps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
  a.repeatForMassProduction = false;
  a.refuseWithoutHexWindow = true;
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = T("正常结束", "Achieved!");
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); });
  SetAutoSequence(a, "GroupBox1");
  DeclareBufferOperations();
}

// The 12 V chip erase: CE low, OE at 12 V, and WE held low through the two
// 10 ms waits (the chip takes 10 ms; a pulse of the design's 1 us would be
// too short for it).
void TP29c256::EraseClick() {
  if (!CheckContact()) return;
  SetMessage(T("擦除...", "Erase..."));
  SetVpp(12000);
  PutCommand1(CmdWait100ms);
  Ep3->PinHigh(kCe);
  PowerChip();
  // OE's driver high before the 12 V is switched onto the pin: the last
  // operation left it low, and the 12 V met a driver holding the pin at 0 V.
  Ep3->PinHigh(kOe);
  Ep3->SelectVppPin(kOe);
  if (!PowerOk()) return;
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinLow(kCe);
  Ep3->PinLow(kWe28);
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  Ep3->PinHigh(kWe28);
  Ep3->PinHigh(kCe);
  Ep3->SelectVppPin(0);
  PowerDownChip();
  SetVpp(0);
  Ep3->SetVpp(0);
  FlushCommands();
  // The chip erase read back: the whole chip blank.
  ErasedReadsBlank(BlankCheck(), T("ok", "OK"));
}

std::vector<ParallelRow> TP29c256::DeviceTable() { return EditionRows(kP29c256); }

// ---- TX28cx1 ----------------------------------------------------------------------

TX28cx1::TX28cx1() : TPageEepromForm(kX28c) {
  SetEnabled("Erase", false);  // no operation runs through it
  AddOperation("Button2", T("检查和", "Sum"), [this] { SumClick(); });
}

void TX28cx1::SetupDevice() {
  TPageEepromForm::SetupDevice();
  SetEnabled("Erase", false);
}

void TX28cx1::BlankClick() {
  BlankSpec s;
  s.text = T("正在检查是否空...", "Blank...");
  s.okText = T("空器件", "OK!");
  s.chineseFormat = "%06x: 器件不空!";
  s.englishFormat = "%06x: Blank error!";
  s.strobeHighPin = WePin();
  s.groundPin = kGnd;
  // The 256-byte pieces from address 0 that start below the length; a
  // length of 0 checked none and ended "空器件".
  s.endLimit = (uint64_t(DataLength) + 255) & ~uint64_t(255);
  if (!ChipRangeOk(0, 0, int64_t(s.endLimit), Row().Size())) return;
  BlankBlocks(s);
}

// Each page is read back after its wait; a difference ends the write.  The
// contact check first, as the family's write has it (the rows had no mask:
// an empty or misplaced chip was powered and written before any check).
void TX28cx1::WriteClick() {
  const uint32_t page = PageSize();
  if (!StartsInside(page) || !CheckContact()) return;
  SetMessage(T("正在写...(可按Ctrl+C停止)", "Programing...(可按Ctrl+C停止)"));
  const uint32_t size = Row().Size();
  uint32_t dev = DeviceStart & ~(page - 1);
  uint32_t file = BufferStart & ~(page - 1);
  Ep3->SelectGndPin(kGnd);
  PowerChip();
  if (!PowerOk()) return;
  ErrorFlag = 0;
  const int waits = std::clamp(ItemIndex("Speed"), 0, 2) + 1;  // 100, 200 or 300 ms a page
  for (uint32_t done = 0; done < DataLength;) {
    if (dev > size - 1 || file + page > DataBufferSize()) break;
    LoadPage(dev, file, page);
    for (int w = 0; w < waits; ++w) PutCommand1(CmdWait100ms);
    Ep3->PinLow(kOe);
    ShowRowProgress(int(dev + page - 1));
    ReleaseDataLines(dev);
    Ep3->PinLow(kOe);
    Ep3->PinLow(kCe);
    ReadQueuedBlock(ReplyBuffer);
    const int bad = FirstDifference(ReplyBuffer, file, int(page));
    if (bad >= 0) {
      ShowRowProgress(int(dev) + bad);
      Fail(T("写出错!", "Error!"));
      PowerDownChip();
      Ep3->PinLow(kOe);
      Ep3->PinLow(kCe);
      return;
    }
    Ep3->PinHigh(kCe);
    dev += page;
    file += page;
    if (dev >= DeviceStart + DataLength) break;
    done += page;
  }
  SetMessage(T("正确完成了写操作!", "OK!"));
  PowerDownChip();
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
}

// The byte sum of the whole chip, 1 KB blocks a transfer run, after the
// contact check the read and the verify make.
void TX28cx1::SumClick() {
  if (!StartReadPass(true, "字节累加...", Traits().ground.others ? kGnd : 0)) return;
  Ep3->PinHigh(WePin());
  Ep3->PinLow(kCe);
  Ep3->PinLow(kOe);
  const uint32_t size = Row().Size();
  uint32_t sum = 0;
  std::vector<uint8_t> blocks(size_t(kBlocksPerTransfer) * 1024);
  for (uint32_t block = 0; block < size;) {
    const int count = int(std::min<uint32_t>((size - block + 1023) / 1024, kBlocksPerTransfer));
    ReadBlockRun(block, count, blocks.data(), int(block));
    const uint32_t n = std::min<uint32_t>(uint32_t(count) * 1024, size - block);
    for (uint32_t k = 0; k < n; ++k) sum += blocks[k];
    block += uint32_t(count) * 1024;
  }
  PowerDownChip();
  SetMessage(Format(T("字节累加后的和 = %08x", "Sum = %08x"), sum));
}

std::vector<ParallelRow> TX28cx1::DeviceTable() { return EditionRows(kX28c); }

}  // namespace kiv
