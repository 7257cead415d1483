// The Winbond 8051 forms in parallel mode, one skeleton with two protocols:
//
//   * TPW785x (window "PW785x", key "W7851"): W78E51..W78E516, W78E5xB and
//     W77E54/58.  Address on P1 and P2, CE (P3.6) strobes a write at 12.5 V
//     on EA/VPP, OE (P3.7) with OECTRL (P3.3) latches a byte for CmdDataIn,
//     64-byte reads; the security byte at FFFFH and on the W77 rows two
//     encryption seeds at FFFEH and FFFDH.
//   * TW78e516x (key "W78E516"): the W78E5xC/B, W78LE5x and W77(L)E5x parts
//     whose flash has a 4 KB LDROM after the APROM in the buffer (selected
//     by P3.6, A16 on P3.7), mode pins P3.3..P3.0, CE on P3.4, OE on P3.5,
//     256-byte reads, 5 V writes, and a configuration byte written inverted
//     whose boxes take their captions from the table chosen by "cfg=".
//
// What the skeleton holds: the read, blank-check, verify and write handlers
// over the form's areas, the signature check, the blank check's question on
// a chip whose ID reads FF FF, and the auto sequence; a form gives its
// table, its entry, its read style and its areas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class Winbond51Form : public Mcu8051Form {
 public:
  explicit Winbond51Form(std::string formClass) : Mcu8051Form(std::move(formClass)) {}

  // The last buffer address the form covers (with the LDROM).
  virtual int LastAddress() const { return Row().LastAddress; }

 protected:
  // ---- Hooks of a form ----
  // The contact check and, where the form has one, the preparation.
  virtual bool Begin(bool prepare) = 0;
  // Power-up into the read mode; false after an over-current.
  virtual bool EnterReadMode(BlockCheck check) = 0;
  // The buffer's areas for a check (blank may stop at the APROM) or the write.
  virtual std::vector<Area8051> Areas(bool blank) = 0;
  // The read of one area (nullptr: the frame's 256-byte blocks).
  virtual AreaScan Scanner() { return nullptr; }
  // Power-up into the write mode with VPP routed; false after an over-current.
  virtual bool EnterWriteMode() = 0;
  virtual void ProgramByte(uint8_t b) = 0;
  // The ID bytes into ReadId[0..1], shown; false when the contact check or
  // the power-up failed.
  virtual bool ReadIdBytes() = 0;
  virtual BlockTexts8051 Texts(BlockCheck check) const = 0;
  virtual std::string BlankQuestion() const = 0;
  virtual SignaturePolicy Policy() const = 0;
  // Whether the write and the verify refuse to run without the buffer window.
  virtual bool NeedsWindow() const = 0;
  // After the blank walk: the bytes it does not reach that the erase
  // clears, read and found erased (false: failed, told).
  virtual bool RestBlank() { return true; }

  // ---- The handlers ----
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  bool IDClick() { return ReadIdBytes(); }
  bool Contact();
};

// ---- W78E5x / W77E5x ------------------------------------------------------

class TPW785x : public Winbond51Form {
 public:
  TPW785x();
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }
  void SetupDevice() override;

  // The row kinds (the table's fourth code): security controls by kind.
  static constexpr uint8_t kPlain = 1, kB = 'B', kW77 = '7';
  uint8_t Kind() const { return Row().Codes[3]; }
  // The security byte of the boxes (bits cleared by the chosen options).
  uint8_t SecurityByteOfBoxes() const;

  bool PrepareChip();
  void EnterProgramMode();
  // One byte latched onto P0 and sampled.
  void LatchDataByte();
  // Programs b at address a (the entry drives every address pin high, so
  // the address is set after it).
  bool WriteSecurityByte(uint32_t a, uint8_t b);  // false: over-current
  // The security byte's address; the bytes there and below it the chip
  // keeps (1, or 3 with the W77 rows' seeds).
  static constexpr int64_t kSecurityAt = 0xFFFF;
  int SecurityBytes() const;
  bool ReadSecurityBytes(int count, uint8_t *out);

 protected:
  bool Begin(bool prepare) override;
  bool EnterReadMode(BlockCheck check) override;
  std::vector<Area8051> Areas(bool blank) override;
  AreaScan Scanner() override;
  bool EnterWriteMode() override;
  void ProgramByte(uint8_t b) override;
  bool ReadIdBytes() override;
  BlockTexts8051 Texts(BlockCheck check) const override;
  std::string BlankQuestion() const override;
  SignaturePolicy Policy() const override;
  bool NeedsWindow() const override { return true; }

 private:
  void EraseClick();
  void SecrityClick();
  std::vector<T51Row> table_;
};

// ---- W78E516 family with LDROM --------------------------------------------

// One row: label, APROM last address, last address with the LDROM, and the
// VCC of the reads (3.3 V for the LE parts, 5 V for the parts whose supply
// range is 4.5 to 5.5 V).
struct W516Row {
  const char *label;
  int32_t aprom;
  int32_t withLdrom;
  int readVcc;
  int captions;  // the row of ConfigCaptions its parts' configuration byte has ("cfg=")
};

class TW78e516x : public Winbond51Form {
 public:
  TW78e516x();
  static std::vector<T51Row> DeviceTable();
  static const std::vector<W516Row> &Rows();
  // A line's fault on row `variant`: a "cfg=" other than the row's captions.
  static std::string LineFault(int variant, const std::string &params);
  const std::vector<T51Row> &Table() const override { return table_; }
  void SetupDevice() override;
  int LastAddress() const override;
  int ApromLast() const;

  // The caption table: row "cfg=", column = bit of the configuration byte.
  static const std::array<std::array<std::string, 8>, 10> &ConfigCaptions();
  // The configuration byte of the boxes: a ticked box sets its bit (the
  // chip is then programmed with the complement).
  uint8_t ConfigOfBoxes() const;

  void EnterProgramMode();
  void SetModePins(bool p13, bool p12, bool p11, bool p10);

 protected:
  bool Begin(bool prepare) override;
  bool EnterReadMode(BlockCheck check) override;
  std::vector<Area8051> Areas(bool blank) override;
  bool EnterWriteMode() override;
  void ProgramByte(uint8_t b) override;
  bool ReadIdBytes() override;
  BlockTexts8051 Texts(BlockCheck check) const override;
  std::string BlankQuestion() const override;
  SignaturePolicy Policy() const override;
  bool NeedsWindow() const override { return false; }
  bool RestBlank() override;

 private:
  const W516Row &Row516() const;
  // The configuration byte at FFFFH with the LDROM selected (P3.6 high),
  // the chip powered down after; false after a failed power-up.
  bool ReadConfigByte(uint8_t &read);
  bool Ready();
  void EraseClick();
  void SecrityClick();
  std::vector<T51Row> table_;
  std::string refusal_;  // why the set-up refused the line ("" when it took it)
};

// A seed box: hex digits (any number; the chip takes the low byte), blanks
// around them allowed; nothing for any other text.
std::optional<uint32_t> ParseSeedText(const std::string &text);

extern TPW785x *PW785x;
extern TW78e516x *W78e516x;

}  // namespace kiv
