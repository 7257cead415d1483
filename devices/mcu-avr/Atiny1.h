// TAtiny1x (window "ATiny11,12,15", key ATTINY1): the ATtiny11, ATtiny12
// and ATtiny15 by high-voltage serial programming (AvrHvsp.h) on the AVR
// serial forms' skeleton (AvrSpiForm.h): an 8-pin part with lead 1 on
// socket pin 11 under 12 V, designs "Atiny12" and "Atiny15", flash and
// EEPROM byte by byte, the fuse byte captioned per row (FuseBitNames), the
// lock bits, signature, and the RC calibration byte into the buffer; the
// auto sequence repeats for mass production.  The ATtiny11 has no EEPROM:
// its row refuses the EEPROM operations.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "devices/mcu-avr/AvrHvsp.h"
#include "devices/mcu-avr/AvrSpiForm.h"

namespace kiv {

// The fuse boxes' captions, one row of eight per FuseNameRow (bit k captions
// CheckBox(k+1)); the ATtiny13 form shares the table.
const std::vector<std::array<const char *, 8>> &Tiny1xFuseBitNames();

// One fuse box of GroupBox1: the fuse bit it stands for (ticked: the bit is
// 0), its designed caption and its state at start.
struct AvrFuseBox {
  int bit = 0;
  std::string caption;
  bool ticked = false;
};

// The fuse operations: the OE-low and OE-high frames of the read, the
// WR-low and WR-high frames of the write and its write waits, and the boxes
// CheckBox1, CheckBox2 .. in order (the ATtiny11/12/15: eight, bit k in
// CheckBox(k+1)).
struct AvrHvspFuseFrames {
  uint8_t readLow = 0x68, readHigh = 0x6C;
  uint8_t writeLow = 0x64, writeHigh = 0x6C;
  int writeWaits = 2;
  std::vector<AvrFuseBox> boxes = {{0, "CKSEL0"}, {1, "CKSEL1"},      {2, "CKSEL2"},      {3, "CKSEL3"},
                                   {4, "RSTDISABLE"}, {5, "SPIEN", true}, {6, "BODEN"}, {7, "BODLEVER"}};
};

class TAtiny1x : public AvrSpiForm {
 public:
  TAtiny1x();
  static std::vector<AvrDeviceRow> DeviceTable();
  // The fuse byte of the fuse boxes (ticked: the bit is 0; bits without a
  // box 1).
  uint8_t FuseByte() const;

 protected:
  // The forms that copy this one: their class, caption, spec and fuse
  // operations.  A spec with the calibration step gives the form its
  // button and address edit.
  TAtiny1x(const char *formClass, const char *caption, AvrSpiFormSpec spec, AvrHvspFuseFrames fuse);
  // This form's spec with another table.
  static AvrSpiFormSpec HvspSpec(std::function<std::vector<AvrDeviceRow>()> table);
  AvrHvsp Hvsp() const;
  // The captions SetupDevice gives the fuse boxes: entry k for CheckBox(k+1).
  virtual const std::array<const char *, 8> &FuseCaptions() const;
  bool ApplyPackage() override;
  void AfterSetup() override;
  bool Enter() override;
  void QueueFlashRead(int byteAddress) const override { Hvsp().ReadFlashWord(byteAddress); }
  void QueueEepromRead(int address) const override { Hvsp().ReadEepromByte(address); }
  void QueueSignatureRead(int i) const override { Hvsp().ReadSignatureByte(i); }
  void QueueFlashWrite(int byteAddress, int word) const override { Hvsp().WriteFlashWord(byteAddress, word); }
  void QueueEepromWrite(int address, uint8_t v) const override { Hvsp().WriteEepromByte(address, v); }
  void QueueChipErase() const override { Hvsp().ChipErase(); }
  void QueueLock(uint8_t lock) const override { Hvsp().WriteLock(lock); }
  void LockOff() const override { PinsOff(); }
  // The enable line high: the entry's SCI clock stopped, SDI and SII let go.
  void ReleaseLines() const override { AvrHvsp::LineHigh(kHvspLineEnable); }
  // The lock bits' read: command 0x04 with BS1 high (OE low 0x78, OE high
  // 0x7C).
  void QueueLockRead() const override { Hvsp().ReadFuse(0x78, 0x7C); }
  // The fuse byte joins the reply; the fuse byte written with its waits;
  // the calibration byte joins the reply (with the flush its frames need).
  virtual void QueueFuseRead() const { Hvsp().ReadFuse(fuse_.readLow, fuse_.readHigh); }
  virtual void QueueFuseWrite(uint8_t v) const {
    Hvsp().WriteFuse(v, fuse_.writeLow, fuse_.writeHigh, fuse_.writeWaits);
  }
  virtual void QueueCalibrationRead() const;
  // The RdCalibrate button and the address edit Edit1 with its label.
  void AddCalibrationControls();

 private:
  AvrHvspFuseFrames fuse_;
  void ReadFuseClick();
  void WtFuseClick();
  void RdCalibrateClick();
};

// TAtiny1x of the English edition (window "ATiny11,12,13", key ATTINY1): the
// same rows by serial downloading (AvrSpiForm.h) in design "at90s2323",
// seated as the AT90S2323 form seats its parts (an 8-pin part at the bottom
// of the socket): the programming-enable handshake, flash written word by
// word, the fuse byte written by 0xAC 0xA0 and read by 0x50, the
// calibration byte by 0x38; an exit button; the auto sequence reads each
// chip's calibration byte first ("ReadRC").  The ATtiny11 has no serial downloading: its row names no
// design and is refused.
class TAtiny1xSpi : public TAtiny1x {
 public:
  TAtiny1xSpi();
  static std::vector<AvrDeviceRow> DeviceTable();

 protected:
  bool ApplyPackage() override;
  bool Enter() override { return AvrSpiForm::Enter(); }
  void QueueFlashRead(int byteAddress) const override { AvrSpiForm::QueueFlashRead(byteAddress); }
  void QueueEepromRead(int address) const override { AvrSpiForm::QueueEepromRead(address); }
  void QueueSignatureRead(int i) const override { AvrSpiForm::QueueSignatureRead(i); }
  void QueueFlashWrite(int byteAddress, int word) const override { AvrSpiForm::QueueFlashWrite(byteAddress, word); }
  void QueueEepromWrite(int address, uint8_t v) const override { AvrSpiForm::QueueEepromWrite(address, v); }
  void QueueChipErase() const override { AvrSpiForm::QueueChipErase(); }
  void QueueLock(uint8_t lock) const override { AvrSpiForm::QueueLock(lock); }
  void LockOff() const override { AvrSpiForm::LockOff(); }
  void ReleaseLines() const override { AvrSpiForm::ReleaseLines(); }
  void QueueLockRead() const override { AvrSpiForm::QueueLockRead(); }
  // The fuse byte is read back in the write's session, where the part still
  // runs on the clock it entered with (its fuses take effect at the next
  // power-up), whatever clock the new byte chooses.
  void QueueFuseRead() const override;
  void QueueFuseWrite(uint8_t v) const override;
  void QueueCalibrationRead() const override;

 private:
  static AvrSpiFormSpec Spec();
};

// The form of key ATTINY1: TAtiny1x, or TAtiny1xSpi in the English edition.
extern TAtiny1x *Atiny1x;

}  // namespace kiv
