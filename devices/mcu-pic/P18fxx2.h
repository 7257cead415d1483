// The PIC18 forms on the programmer's PIC18 design (Pic18Icsp.h): every
// access a 4-bit command and a 16-bit operand, the chip's memories reached
// through its own core instructions and table reads and writes.
//
//   TP18fxx2 (key "P18FXX2")  the PIC18FXX2/XX8 flash parts: program memory
//                             written 8 bytes per programming hold in
//                             single-panel mode, erase codes at 0x3C0004,
//                             data EEPROM through EECON1/EECON2, the eight
//                             ID bytes as ASCII text, the device-ID check
//   TP18cxxx (key "P18CXXX")  the PIC18C one-time-programmable parts: a
//                             word and a programming pulse at a time, each
//                             followed by a table write of 0xFFFF; contact
//                             masks from the line's pm=
//
// Both keep the configuration bytes 0x300000-0x30000F in ConfigBytes, shown
// as a grid of bits (StringGrid1: row r+1 is byte r, column 1 bit 7) and
// kept in the ".c48" side file ("<form name>\n" and the 16 bytes).
//
// Buffer layout: program memory byte a at DataBuffer a; the data EEPROM at
// 0x4200, or, when the program memory reaches past 0x4200, at the first
// 0x100 boundary after it (EepromBase): at 0x4200 always, a data read
// overwrote the program of the larger parts in the buffer and a data write
// took program bytes for EEPROM data.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

// Where a PIC18 form keeps the data EEPROM: 0x4200, or the first 0x100
// boundary after a program memory that reaches past it; and its layout in
// HEX files (byte k at 0xF00000 + k; none when eepromLast is below 0).
uint32_t Pic18EepromBase(int lastAddress);
EepromHexMap Pic18EepromFile(int lastAddress, int eepromLast);

class Pic18Form : public PicForm {
 public:
  using PicForm::PicForm;

  // The 64 configuration bytes: 0-15 configuration, 16-23 the IDs after a
  // configuration read.
  std::array<uint8_t, 64> ConfigBytes{};
  // Where the data EEPROM sits in the buffer.
  uint32_t EepromBase() const;

  void ReadToFileClick();
  void BlankClick();
  void VerifyClick();
  void RdConfigClick() override;

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void ProgramWord(int) override {}
  void EraseChip() override {}
  void ShowConfig() override;
  void TakeConfig() override;
  std::string RowProblem() const override;
  uint8_t CodeWordBits() const override { return 16; }
  // The PIC18 toolchains' EEPROM byte k at 0xF00000 + k.
  EepromHexMap EepromFile() const override;

  // The form's check before a chip operation (contact, and the device ID on
  // the flash form).
  virtual bool CheckChip() = 0;
  // The program-mode entry of the PIC18 forms (VDD before VPP).
  virtual void Enter();
  void PinsOff();
  // The grid, its label and the ".c48" side file (call last).
  void AddConfigGrid(const char *sideName);
  // Set-up common to both: sizes and waits from the line.
  void ApplyKeys(PicDeviceRow &row);
  // Reads the table space from `start` for `count` bytes, 64 per reply and
  // several replies per transfer; visit(offset, 64 bytes) false stops.
  bool ScanTable(uint32_t start, int count, const std::function<bool(int, const uint8_t *)> &visit);
  // Blank check (verify false) or verify of program memory.
  void CheckProgram(bool verify, const PicText &running, const PicText &failure);
  // Program memory read blank, or as the buffer (verify), in an entry of
  // its own: the whole of it, or `count` bytes from `from`; false, the
  // failure on the message line, where it does not.
  bool ProgramAsExpected(bool verify, const PicText &failure, uint32_t from = 0, int count = -1);
  // The configuration bytes (the bits the part has), the eight IDs and the
  // data EEPROM (DataAs) read blank; false, `failure` on the message
  // line, where one does not.
  bool WordAreasBlank(const PicText &failure);
  // The data EEPROM reads FFh throughout (verify false) or as the buffer
  // from EepromBase (verify true); true where the part has none; false,
  // `failure` on the message line, where it does not.
  virtual bool DataAs(bool, const PicText &) { return true; }

  std::string ConfigText() const;
  // The sixteen configuration bytes, then (with the ID box) the eight IDs,
  // into reply (own entry and exit); false when the supply check at the
  // entry failed.
  bool ReadConfigSpace(uint8_t *reply, bool ids);
  bool ReadConfigSpace(uint8_t *reply) { return ReadConfigSpace(reply, HasControl("Edit1")); }
  // ReadConfigSpace into words[i].read in that order.
  bool ReadConfigWords(std::vector<WrittenWord> &words);
  // The configuration bytes of the grid on the bits the part has, then the
  // eight ID bytes `ids` (none when null).
  std::vector<WrittenWord> ConfigWordsAsked(const uint8_t *ids) const;
  // The bits of configuration byte i that the part has and the form writes.
  virtual uint8_t ConfigBitsOf(int i) const = 0;

  // The ID text the last configuration read showed in Edit1 (its bytes in
  // ConfigBytes 16-23); empty once a set-up has replaced the text.
  std::string idShown_;
};

class TP18fxx2 : public Pic18Form {
 public:
  TP18fxx2();

  void WriteClick();
  void EraseClick();
  void WtConfigClick();
  void RdDataClick();
  void WrDataClick();
  void IDClick();

  // The program bytes erase item `item` (2 the boot block, 3-6 panels 1-4)
  // clears, by the row's bounds, cut at the part's end: {from, count}
  // (count 0: the block lies past the part's end).
  std::pair<uint32_t, int> ErasedBlock(int item) const;

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  bool CheckChip() override;
  std::string RowProblem() const override;

 private:
  // The device ID into ReadId; false when the over-current check failed.
  bool ReadDeviceId();
  bool WriteIdLocations();
  uint8_t ConfigBitsOf(int i) const override;
  // The ID bytes the last ID write sent.
  std::array<uint8_t, 8> idsWritten_{};
  // The single-panel set-up at 0x3C0006.
  void SinglePanel();
  // Queues the read of EEPROM addresses [from, from + n) into the reply.
  void QueueEepromReads(int from, int n);
  // The data EEPROM's bytes (EepromLast + 1 of them) into `bytes`, in an
  // entry of its own.
  void ReadEeprom(std::vector<uint8_t> &bytes);
  bool DataAs(bool verify, const PicText &failure) override;
};

class TP18cxxx : public Pic18Form {
 public:
  TP18cxxx();

  void WriteClick();
  void WtConfigClick();

  // The contact masks by pm= (entries 0-8; others take entry 0).
  static std::pair<uint32_t, uint32_t> MaskOf(int pm);

 protected:
  void SetupRow(PicDeviceRow &row) override;
  bool CheckChip() override;
  void Enter() override;
  uint8_t ConfigBitsOf(int i) const override;
  std::string RowProblem() const override;

 private:
  bool unsupportedPackage_ = false;
};

extern TP18fxx2 *P18fxx2;
extern TP18cxxx *P18cxxx;

}  // namespace kiv
