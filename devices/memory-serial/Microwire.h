// Microwire (93Cxx) EEPROM forms: TP93cxx, TP93x16 and TSt93sxx on the
// "p93cxxx.bit" design, TP93cxx310 and TP93x16x310x on model 310 (no
// bitstream).  One protocol (the 93C instruction frames clocked pin by pin)
// and one form class configured by a table of the differences.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/memory-serial/SerialForm.h"

namespace kiv {

// TMicrowireRow.
struct TMicrowireRow {
  const char *name;
  int addressBits;
  int width;     // 8 or 16
  int lastCell;  // cells (TP93cxx, TP93cxx310) or buffer bytes (the others)
  uint8_t diPin, doPin, clkPin, vccPin, gndPin, pin7, orgPin, csPin;
};

// The pins and sampling of one socket position.
struct MicrowirePins {
  uint8_t di, dout, clk, vcc, gnd, pin7, org, cs;
  uint8_t sampleOpcode;  // CmdReadPort1 (FPGA models) or CmdReadPort3 (model 310)
  uint8_t sampleBit;     // 1 (bit 0) or 2 (bit 1)
};

// The instruction frames of a 93C part, clocked pin by pin.
class Microwire93Protocol {
 public:
  Microwire93Protocol(const TMicrowireRow &row, const MicrowirePins &pins, bool st93s,
                      bool orgBeforeFrame)
      : row_(row), pins_(pins), st93s_(st93s), orgBeforeFrame_(orgBeforeFrame) {}

  void ShiftBits(uint32_t value, int count) const;
  void SendOpcode(int code) const;
  void SendControlCommand(int code) const;
  void EnableWrite() const { SendControlCommand(3); }
  void DisableWrite() const { SendControlCommand(0); }
  void EraseAll() const { SendControlCommand(2); }
  uint32_t ReadWord(int address) const;
  // The read frame of one cell, its samples queued; WordOf decodes them from
  // the reply.
  void QueueRead(int address) const;
  uint32_t WordOf(const uint8_t *reply) const;
  // Frame only; the caller queues the write time and flushes.
  void WriteFrame(int address, uint32_t value) const;
  // The chip's ready signal after a write frame: CS raised, DO sampled
  // (1: the cycle is over), CS low again.
  bool Ready() const;

 private:
  const TMicrowireRow &row_;
  MicrowirePins pins_;
  bool st93s_;
  bool orgBeforeFrame_;
};

// What differs between the five forms.
struct MicrowireFormSpec {
  const char *formClass;
  std::string caption;
  std::vector<TMicrowireRow> table;  // row 0 = "Exit"
  bool cellsInBytes;      // last cell counted in buffer bytes (16-bit-only tables)
  bool model310;          // model 310: no bitstream, port 3 bit 1, socket 15-18 / 23-26
  bool st93s;             // 93S: PE on the ORG pin, protect register, "wrt=", "vcc="
  bool vccViaVpp;         // TP93cxx310: the VCC lead fed through the VPP selector
  bool orgBeforeFrame;    // TP93x16x310x: ORG high again before every frame
  bool voltageGroup;      // RadioGroup1 "电压"
  int speedDefault;       // Speed item (TSt93sxx: none, -1)
  int readProgressStep, checkProgressStep;  // progress every n cells/bytes
  // Captions that differ between the forms (English edition).
  std::string writeCaption, verifyCaption, speedCaption, runItemCaption, checkProgramCaption;
  bool positionPicture;   // model 310: "位置如下:" and the placement image
  // Texts (both editions already resolved).
  std::string connectError;
  std::string readStart, readEnd, verifyStart, verifyError, verifyGood, writeStart, writeEnd,
      eraseStart, blankStart, notBlank, blankGood, autoDone;
};

class MicrowireForm : public SerialForm {
 public:
  explicit MicrowireForm(MicrowireFormSpec spec);
  void SetupDevice() override;
  const TMicrowireRow &Row() const { return spec_.table[row_]; }
  // Why a line cannot be served ("" when it can): the 93S write time.
  static std::string LineProblem(bool st93s, int wrt);
  static constexpr int kSt93sWriteMs = 10;  // the M93S parts' longest write time

 protected:
  void ReadRom();
  void VerifyClick();
  void WriteClick();
  void EraseClick();
  void BlankClick();
  void ReadProtectClick();  // TSt93sxx Button5

 private:
  MicrowirePins Pins() const;
  Microwire93Protocol Protocol() const;
  // The longest word write cycle of the 93C parts' sheets (tWP, Atmel).
  static constexpr int kLongestWordWriteMs = 10;
  // After a word's frame and waitedMs of waits: whether the chip became
  // ready within kLongestWordWriteMs (its ready signal read 1 ms apart).
  bool WordWritten(const Microwire93Protocol &p, int waitedMs) const;
  // Reads the cells from 0 in batches, handing each (loop index, word) to
  // `each` until it returns false; the loop index where it stopped (past
  // LoopEnd when it read through).
  int ReadCells(const std::function<bool(int, uint32_t)> &each);
  bool PowerOn();  // false when the contact check stops the operation
  bool Usable();   // a device row is selected
  void SuppliesOff();
  int LastBufferByte() const;
  int Cells() const;  // number of cells
  int CellStep() const { return spec_.cellsInBytes ? 2 : 1; }
  // Loop index (cell or byte) <-> cell address and buffer offset.
  int CellOf(int i) const { return spec_.cellsInBytes ? i / 2 : i; }
  int BufferOf(int i) const;
  uint32_t BufferWord(int i) const;
  int LoopEnd() const { return Row().lastCell; }

  MicrowireFormSpec spec_;
  int row_ = 0;
  int writeMs_ = 10;  // TSt93sxx "wrt="
  int wrtParam_ = 0;  // as the line gives it
};

struct TP93cxx : MicrowireForm { TP93cxx(); };
struct TP93x16 : MicrowireForm { TP93x16(); };
struct TSt93sxx : MicrowireForm { TSt93sxx(); };
struct TP93cxx310 : MicrowireForm { TP93cxx310(); };
struct TP93x16x310x : MicrowireForm { TP93x16x310x(); };

}  // namespace kiv
