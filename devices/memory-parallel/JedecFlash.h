// The JEDEC flash forms: 5 V byte-wide flash memories that take the JEDEC
// command set (unlock cycles AA at 5555h and 55 at 2AAAh before every
// command, chip erase AA/55/80/AA/55/10, byte program AA/55/A0 + byte), in
// the 32-pin layout of the classic socket (GND 20, VCC 36, CE 26, OE 28,
// WE 35, chip pin n on socket pin n + 4).
//
// TJedecFlashForm is the family's one skeleton: range boxes parsed when left,
// 1 KB block reads through "kiv4130.bit", the JEDEC erase and program, and
// the 12 V protection and identification sequences of every member.  The
// members are tables plus a few traits:
//   TP29fxxx     (key P29F)       "AM29F"
//   TAMD29f040x  (key AMD29f040)  "AMD 29F010/020/040"
// The protection sequences of the MX29F and V29C51004 forms (M-U, V-P, V-U)
// are here too, so those forms build on the same class.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devices/memory-parallel/ClassicParallel.h"

namespace kiv {

// One device variant of a JEDEC flash form: the classic row, of which these
// forms read LastAddress, AddressMask, VccPin (36), VppPin (the erase VPP
// pin: 5 on the boot-block rows, else 0), the contact masks and Name.
using TSectorFlashRow = ParallelRow;

constexpr int kSectorFlashRows = 20;  // row 0 "???" plus the variants, the rest empty
using TSectorFlashTable = std::array<TSectorFlashRow, kSectorFlashRows>;

// The device tables (JedecFlash_devices.cpp).
const TSectorFlashTable &P29fxxxTable();
const TSectorFlashTable &Amd29f040Table();

// What differs between the members.
struct JedecFormTraits {
  const char *formClass;
  const char *caption;
  const TSectorFlashTable *table;
  bool amd;  // TAMD29f040x: contact check before read, vcc= and upr= read,
             // unprotect before erase, A-ID by 12 V on A9, Button2 protect,
             // no CancelBtn and no Edit7
};

class TJedecFlashForm : public ClassicParallelForm {
 public:
  explicit TJedecFlashForm(const JedecFormTraits &traits);

  void SetupDevice() override;
  int RowCount() const override { return kSectorFlashRows; }
  const ParallelRow &RowAt(int index) const override { return (*traits_.table)[size_t(index)]; }

  // Operation handlers (published names of the forms).
  void ReadClick() override;
  void BlankClick() override;
  void EraseClick() override;
  void WriteClick() override;
  void VerifyClick() override;
  void MFGClick() override;
  void UnProtectChipClick();
  void Button2Click();  // protect (TAMD29f040x)

  uint64_t Mask() const { return Row().ContactMask(); }

  // Supplies and pin drivers to a known state before an erase.
  void PowerReset();

  // The 12 V sequences; each returns false when its power check failed.
  bool SequencePU(int upr);   // TP29fxxx unprotect (upr 0 or 1)
  // Address 0, data on the bus, CE low, VCC on, VPP on A9 (unprotect steps).
  void HighVoltageOnA9(uint8_t data);
  bool SequenceAU(int upr);   // TAMD29f040x unprotect (upr 1, 2 or 3)
  bool SequenceAP(int upr);   // TAMD29f040x protect (upr 1)
  bool SequenceAID();         // TAMD29f040x ID by 12 V on A9: ReplyBuffer 0..2
  bool SequenceMU();          // TMx29fxxx1 unprotect
  void SequenceVP();          // Tv29c51004x protect
  bool SequenceVU();          // Tv29c51004x unprotect

 protected:
  const JedecFormTraits &traits_;
  int upr_ = 0;

 private:
  // Confirms a finished erase: waits while the chip's toggle bit runs, then
  // reads the chip back; false (with the message and ErrorFlag) when it is
  // not erased.
  bool ConfirmErase();
};

class TP29fxxx : public TJedecFlashForm {
 public:
  TP29fxxx();
};

class TAMD29f040x : public TJedecFlashForm {
 public:
  TAMD29f040x();
};

extern TP29fxxx *P29fxxx;
extern TAMD29f040x *AMD29f040x;

// Registers both form classes with the dispatcher.
void RegisterJedecFlashForms();

}  // namespace kiv
