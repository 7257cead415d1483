// SPI (25-series) EEPROM and flash forms on the serial engine of
// "at25spi.bit": TAt25spi1 (25xxx EEPROMs), TActrans25x (SPI flash with a
// chip-erase opcode per row) and TSst25xxx (SST25 byte-program flash).  One
// form class; a member is a SpiFormSpec record: its rows, its controls, its
// texts, and how it addresses, programs, erases and checks as enums and
// step lists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devices/common/DeviceRow.h"
#include "devices/memory-serial/SerialForm.h"
#include "platform/Edition.h"

namespace kiv {

// TSerialSocketRow (the fields these forms use).
struct TSerialSocketRow {
  const char *name;
  int vccPin;
  int gndPin;
  int length;  // set from "len=" by SetupDevice
  uint8_t eraseOpcode;
  uint8_t idOpcode;  // 0x90 in the Actrans DIP8 rows; the ID read sends 0x90 itself
  uint64_t contactMask;
  // The sizes and pages of the row's parts (none: no part is known for it).
  RowLineWindows lines = {};
};

// The instruction and address bytes of a 25-series part.
struct Spi25Addressing {
  int length;
  bool threeBytes;  // flash: always A >> 16, A >> 8, A
  // op and the address bytes; empty for a length of 257 to 511 bytes.
  std::vector<uint8_t> Command(uint8_t op, uint32_t a) const;
};

// How a member's instructions carry the address: by the device size (one
// byte, A8 in the opcode, or two bytes) or always three bytes.
enum class SpiAddressing : uint8_t { BySize, ThreeBytes };
// How Write programs: pages (WREN, 02, "pag=" bytes, "dly=" + 2 ms), or the
// SST way (status cleared by EWSR/WRSR, then WREN + 02 + one byte a frame).
enum class SpiProgram : uint8_t { Pages, Bytes };
// After Write Status: nothing read back, or the status read back and shown
// (Chinese edition only).
enum class SpiStatusCheck : uint8_t { None, ReadBackInChinese };
// When set-up shows the connection text.
enum class SpiConnectionText : uint8_t { Always, ChineseOnly };

// A text in both editions.
struct EditionText {
  const char *zh;
  const char *en;
  const char *Get() const { return T(zh, en); }
};

namespace spi {
// The hook steps of the SPI step lists (step::Hook values).
enum HookId : int {
  kWren = 1,    // frame 06
  kEwsr,        // frame 50
  kWrsr0,       // frame 01 00: no block protected
  kRowErase,    // frame of the row's chip-erase opcode
  kChipErase,   // frame 60
  kEraWait,     // "era=" / 100 + 1 times 100 ms, each flushed
  kFlush,
};
}  // namespace spi

struct SpiButtonSpec {
  const char *name;  // Read1, Write, Verify, Erase, Blank, Button2 .. Button5
  EditionText caption;
  bool enabled = true;
};
struct SpiBoxSpec {
  const char *name;
  EditionText caption;
};

struct SpiFormSpec {
  const char *formClass;
  const char *caption;
  std::vector<TSerialSocketRow> (*rows)();  // row 0 "Exit"
  std::vector<SpiButtonSpec> buttons;       // in window order
  bool statusGroup;                         // GroupBox1 with BP0, BP1, WPEN usable
  EditionText wpenCaption;
  bool wpenFollowsWep;                      // CheckBox4 enabled when "wep=" is 0
  std::vector<SpiBoxSpec> autoBoxes;        // GroupBox2's boxes, in window order
  // The auto run: boxes and operations before the verify, which ends it.
  std::vector<std::pair<const char *, const char *>> autoSteps;
  SpiAddressing addressing;
  SpiProgram program;
  StepList powerUp;        // after VCC is on
  StepList erase;          // the erase, after CS is raised
  WaitKind statusWait;     // after Write Status
  SpiStatusCheck statusCheck;
  SpiConnectionText connectionText;
  EditionText readText, writeText, eraseText, verifyError, notBlank, doneText;
};

class SpiForm : public SerialForm {
 public:
  SpiForm(const char *formClass, const SpiFormSpec &spec);
  void SetupDevice() override;
  const TSerialSocketRow &Row() const { return table_[row_]; }
  int Length() const { return length_; }

 private:
  void ReadRom();
  void VerifyClick();
  void WriteClick();
  void EraseClick();
  void BlankClick();
  void ReadStatusClick();   // Button3
  void WriteStatusClick();  // Button2
  void UnprotectClick();    // Button4
  void ReadIdClick();       // Button5
  uint8_t ReadStatus();     // RDSR (05) in a frame of its own
  uint8_t AskedStatus() const;
  bool StatusHolds(uint8_t asked, const char *failZh, const char *failEn);
  bool WritesStatus() const;
  bool PowerUp();
  void ProgramPages();
  void ProgramBytes();
  bool RunSpiSteps(const StepList &steps);
  bool RunHook(int id);
  Spi25Addressing Addressing() const {
    return {length_, spec_.addressing == SpiAddressing::ThreeBytes};
  }
  // The device line gives what the operation needs; else a clear refusal.
  bool LineOk(bool needPage);
  std::string LineProblem(bool needPage) const;
  bool NeedsPage() const { return spec_.program == SpiProgram::Pages; }
  // Reads the chip from address 0 (after the queued commands), 64 bytes a
  // reply and kRepliesPerTransfer replies a transfer pair, handing each block
  // and its address to `each`; CS goes high at the end.  False, with CS
  // still low, as soon as `each` returns false.
  static constexpr int kRepliesPerTransfer = 128;
  bool ReadThrough(const std::function<bool(int, const uint8_t *)> &each);
  // ReadThrough comparing each byte with expected(address): at the first
  // difference differs(start of its block) runs and the result is false.
  bool CompareChip(const std::function<uint8_t(int)> &expected, const std::function<void(int)> &differs);
  bool Usable();

  const SpiFormSpec &spec_;
  std::vector<TSerialSocketRow> table_;
  int row_ = 0;
  int length_ = 0, dly_ = 0, pag_ = 0, era_ = 0, vcc_ = 0;
};

// Why a device line cannot be served by the member ("" when it can): the
// supply, a size its instructions cannot address or the buffer cannot hold,
// and (for writes that go by pages, needPage) a page size that does not
// tile the device or are past the bounds of one transfer (SerialForm.h).
std::string SpiLineProblem(const SpiFormSpec &spec, int len, int pag, int dly, int vcc, bool needPage);

const SpiFormSpec &At25spiSpec();
const SpiFormSpec &Actrans25Spec();
const SpiFormSpec &Sst25Spec();

struct TAt25spi1 : SpiForm { TAt25spi1() : SpiForm("TAt25spi1", At25spiSpec()) {} };
struct TActrans25x : SpiForm { TActrans25x() : SpiForm("TActrans25x", Actrans25Spec()) {} };
struct TSst25xxx : SpiForm { TSst25xxx() : SpiForm("TSst25xxx", Sst25Spec()) {} };

}  // namespace kiv
