// The word-serial EEPROM forms: TAk6420x (AK6420A class) and TBr9016x (BR90
// series), one form class on the serial engine of "ak6420std.bit" /
// "ak6420af.bit" (SpiEngine: bytes through CmdSerialOut / CmdSerialIn, chip
// select on control line 4).  The members differ in how a frame carries the
// command, the address and the data (WordFrame), and in a few texts.
//
//   AK    op | (a >> 8), a (a = the byte offset, doubled for "len=" 255);
//         data high byte first; replies byte-swapped into the buffer.
//   BR90  op and the word address least significant bit first, by size
//         (WordSerialFrames::Head); data bytes bit-reversed, low byte first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/memory-serial/SerialForm.h"
#include "devices/memory-serial/Spi25.h"  // EditionText

namespace kiv {

enum class WordFrame : uint8_t { Ak, Br90 };

// The frames of the two protocols, free of the form.
struct WordSerialFrames {
  // The command and address bytes of op at byte offset b on a part of size
  // bytes; empty when the frame has no form for that size.
  static std::vector<uint8_t> Head(WordFrame f, uint8_t op, int b, int size);
  // The two data bytes of the word at b, in the order they go out.
  static std::vector<uint8_t> Data(WordFrame f, const uint8_t *buffer, int b);
  // Received bytes (a whole number of words) into buffer order, in place.
  static void FromChip(WordFrame f, uint8_t *bytes, int n);
  // Whether the frame has a form for a part of size bytes.
  static bool SizeOk(WordFrame f, int size);
  // TBr9016x::ReverseBits: b with its eight bits in reverse order.
  static uint8_t ReverseBits(uint8_t b);
};

// The device row: name, VCC pin, GND pin (the contact check's reference),
// size in bytes (from "len="), the contact mask, the bitstream
// and the placement picture's first socket row (0: none).
struct TWordSerialRow {
  const char *name;
  int vccPin;
  int gndPin;
  int size;
  uint64_t contactMask;
  const char *bitstream;
  int placementRow;
  // The sizes of the row's parts, by WordFrame (AK, BR90).
  RowLineWindows lines[2] = {};
};

struct WordSerialSpec {
  const char *formClass;
  const char *caption;
  WordFrame frame;
  EditionText verifyError;    // "校对出错！" / ...
  const char *writeTextEn;    // "Programming..." / "Programe..."
  bool englishShowsOk;        // English edition set-up text "OK "
};

class WordSerialForm : public SerialForm {
 public:
  explicit WordSerialForm(const WordSerialSpec &spec);
  void SetupDevice() override;
  void FillDeviceTable();
  const TWordSerialRow &Row() const { return table_[row_]; }
  static const std::vector<TWordSerialRow> &Table();

  void ReadRom();
  void WriteClick();
  void VerifyClick();

  // Why a line cannot be served ("" when it can): size, write time and
  // supply.
  static std::string LineProblem(WordFrame f, int len, int dly, int vcc);

 private:
  bool Usable();
  bool PowerOn();  // false when the contact check stops the operation
  // Reads the chip from word 0, handing each 64-byte block (in buffer order)
  // to `each` until it returns false.
  bool ReadThrough(const std::function<bool(int, const uint8_t *)> &each);

  WordSerialSpec spec_;
  std::vector<TWordSerialRow> table_;
  int row_ = 0;
  int dly_ = 0;
  int vcc_ = 0;
};

class TAk6420x : public WordSerialForm {
 public:
  TAk6420x();
};

class TBr9016x : public WordSerialForm {
 public:
  TBr9016x();
  static uint8_t ReverseBits(uint8_t b) { return WordSerialFrames::ReverseBits(b); }
};

extern TAk6420x *Ak6420x;
extern TBr9016x *Br9016x;

}  // namespace kiv
