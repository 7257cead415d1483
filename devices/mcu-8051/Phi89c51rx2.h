// TPhi89c51rx2 (window "Philip P89C51Rx2Hxx,P89c66x", key "PHI89RX2"): the
// Philips P89C51RA2 to RD2 flash parts in parallel mode: code, three
// security bits, status byte, boot vector and the 6/12-clock bit.
//
// The sequences are the ones of the P89C51 form with a 10 us PROG pulse and
// the clock bit.  The P89C51RX2XX and P89V51 forms share its table, controls
// and auto sequence and give their own entry and handlers.  EA/VPP is routed
// at 4.5 V (kVppMv) in every operation: Philips publishes no parallel
// programming voltage for these parts, so the sequence's own value holds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TPhi89c51rx2 : public Mcu8051Form {
 public:
  // What the English editions of the forms on this skeleton differ in.
  struct EnglishTexts {
    bool exitButton = true;
    const char *done = "Achieved!";
    const char *lockedQuestion = "Protected or no devoice on socket!\nContinue?";
    const char *typeQuestion = "Type error!\nContinue?";
  };
  TPhi89c51rx2() : TPhi89c51rx2("TPhi89c51rx2", "Philip P89C51Rx2Hxx,P89c66x", EnglishTexts{}) {}
  ~TPhi89c51rx2() override = default;
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  virtual void EnterProgramMode();
  bool PrepareChip();
  virtual void ProgramByte(uint8_t b);
  virtual bool Probe();

  // The voltage on EA/VPP of these sequences: 4.5 V.  Philips publishes no
  // parallel programming or read voltage for the Rx2 parts (their data sheet,
  // "P89C51RA2xx/RB2xx/RC2xx/RD2xx" of 2002 Jul 18, and AN461 state only that
  // the parts are parallel programmable), so the sequences' own value holds.
  static constexpr int kVppMv = 4500;

 protected:
  TPhi89c51rx2(std::string formClass, const char *caption, EnglishTexts english);
  // The four mode pins and the long PROG pulse (the P89V51 form's do nothing).
  virtual void ModePins(bool p27, bool p17, bool p11, bool p10);
  virtual void LongPulse();
  // The VCC that set-up presets (5 V; the RX2XX form takes the line's).
  virtual int SetupVccMv() const { return 5000; }
  virtual void ReadRom();
  virtual void BlankClick();
  virtual void VerifyClick();
  virtual void WriteClick();
  virtual void EraseClick();
  virtual void SecrityClick();
  virtual void ConfigClick();
  virtual void Button2Click();
  void IDClick() { Probe(); }
  // The configuration read (lock, status, vector, clock byte) into
  // ReplyBuffer; the words of a configuration write take their reading.
  bool ReadConfigBytes();
  bool ReadConfigWords(std::vector<WrittenWord> &words);
  bool Contact();
  // The write's signature check with this family's questions.
  bool CheckRx2Signature();

 private:
  std::vector<T51Row> table_;
  EnglishTexts english_;
};

extern TPhi89c51rx2 *Phi89c51rx2;

}  // namespace kiv
