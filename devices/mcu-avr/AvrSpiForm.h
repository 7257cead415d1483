// The AVR serial downloading forms' skeleton: a device table, the
// programming-enable handshake of AvrSpi.h before every operation, batched
// flash reads for read, blank check and verify, page or word writes, the
// data EEPROM behind the flash in the buffer, lock bits, signature and the
// auto sequence.  Each form gives its table and differences as an
// AvrSpiFormSpec and adds its fuse boxes and their handlers.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "devices/mcu-avr/AvrKeptWrites.h"
#include "devices/mcu-avr/AvrSpi.h"

namespace kiv {

// How a form writes the flash.
enum class AvrSpiFlashWrite : uint8_t {
  Pages,  // the row's FlashPage bytes into the page buffer, then 0x4C and one wait
  Words,  // each byte of each word with a wait after it, a flush every 256 bytes
};

// A step the auto sequence runs before the erase: its check box (ticked at
// start, in the step group) and the operation it runs.
struct AvrAutoStep {
  std::string checkBox, caption, operation;
  // Whether the selected row has what the step works on (empty: every row
  // has): the step is passed over on the others, ticked or not.
  std::function<bool(const AvrDeviceRow &)> applies = nullptr;
};

// An 8-pin chip at the bottom of the socket (its leads on socket pins 17-20
// and 21-24, GND on 20, VCC on 24), as the serial downloading forms seat the
// AT90S2323/2343 and the ATtiny12/15.
inline constexpr uint64_t kSerialDip8Mask = ContactMask(0x00FF0000, 0);

// Where the form's lock read gives lock bits 1 and 2 (bit numbers of the
// byte read).
struct AvrLockBitsRead {
  int lb1 = 7, lb2 = 6;
};

struct AvrSpiFormSpec {
  std::function<std::vector<AvrDeviceRow>()> table;
  AvrSpiHandshake handshake = AvrSpiHandshake::PulseOnce;
  bool contactCheck = false;  // TEp3::CheckContact before the handshake
  AvrSpiFlashWrite flashWrite = AvrSpiFlashWrite::Words;
  int eepromWaits = 1;  // write waits after an EEPROM byte
  AvrSpiLockFrame lockFrame = AvrSpiLockFrame::Byte2;
  AvrLockBitsRead lockRead;  // the AT90S2323's 0x58: bit 7 LB1, bit 6 LB2
  bool englishTexts = false;  // false: the Chinese texts in both editions
  // English texts this form words otherwise: (the skeleton's, this form's).
  std::vector<std::pair<std::string, std::string>> englishAs;
  bool massProduction = false;
  std::string slowItem = "慢速写";  // the Speed text that doubles the waits
  // The signature button and the lock group's captions (Chinese, English).
  std::string idButton = "Button2";
  std::string lockCaption = "加密位Lock(打勾编程为0)";
  std::string lockCaptionEnglish = "Security bit Lock(Cheoked=0)";
  std::vector<AvrAutoStep> firstSteps;
  int vppMv = 0;  // SetVpp at set-up (the high-voltage serial forms: 12000)
};

class AvrSpiForm : public DeviceForm {
 public:
  AvrSpiForm(const std::string &formClass, AvrSpiFormSpec spec);
  void SetupDevice() override;

  const AvrDeviceRow &Row() const { return row_; }
  // The lock byte of Lb1/Lb2 (0xF9, 0xFB, 0xFD or 0xFF).
  uint8_t LockByte() const;
  // The calibration bytes a first step of the auto reads from each chip
  // into the buffer (its step ticked and applying to the row, its address
  // taken).
  std::vector<KeptBytes> StampKeptBytes() const override;

 protected:
  // The form's texts: the English one in the English edition when the form
  // has English texts.
  std::string Tx(const char *chinese, const char *english) const;
  // Loads the design and fits the row to the package; false refuses the
  // selection (nothing more is sent).
  virtual bool ApplyPackage() = 0;
  // After the common set-up, before the supplies are set.
  virtual void AfterSetup() {}
  // The pins released, the serial design loaded, then its engine set to
  // 8-bit frames: the set-up goes to the design that runs the operations.
  static void LoadSerialDesign(const char *file);

  AvrSpi Spi() const;
  // Registers a button's operation: after its handler, on every path (a
  // good end, a failure, an over-current, a refusal), the supplies and the
  // transport's lines are let go once the handler took them (LetLinesGo),
  // so that no lead is driven or clocked after the step, at a
  // mass-production wait as at the end of the run.
  void AddChipOperation(const std::string &name, const std::string &caption, std::function<void()> handler);
  // The transport's lines taken (the first line command of a session is
  // queued next): the operation lets them go when it ends.
  void TakeLines() { linesTaken_ = true; }
  // The transport's lines let go, the supplies already off: serial
  // downloading puts control line 2 high (SCK and MOSI released, the
  // design's XTAL1 clock stopped); the high-voltage serial forms put their
  // enable line high.
  virtual void ReleaseLines() const;
  bool PowerUp();         // Enter() once the selection stands
  // The transport's part of the operations: serial downloading here; the
  // high-voltage serial forms send frames instead.
  virtual bool Enter();   // the handshake; no echo: dialog, ErrorFlag, VCC off
  virtual void QueueFlashRead(int byteAddress) const { AvrSpi::ReadFlashWord(byteAddress); }
  virtual void QueueEepromRead(int address) const { AvrSpi::ReadEepromByte(address); }
  virtual void QueueSignatureRead(int i) const { AvrSpi::ReadSignatureByte(i); }
  virtual void QueueFlashWrite(int byteAddress, int word) const { Spi().WriteFlashWord(byteAddress, word); }
  virtual void QueueEepromWrite(int address, uint8_t v) const {
    Spi().WriteEepromByte(address, v, spec_.eepromWaits);
  }
  virtual void QueueChipErase() const;
  virtual void QueueLock(uint8_t lock) const;
  // After the lock write: VCC off (the high-voltage forms: both pins).
  virtual void LockOff() const;
  // The lock bits join the reply (spec_.lockRead says where LB1 and LB2 are).
  virtual void QueueLockRead() const { AvrSpi::Read(0x58, 0x00, 0x00); }
  // The fuse byte holding EESAVE joins the reply, and EESAVE's bit in it
  // (0: the part has no EESAVE, its chip erase always clears the EEPROM).
  virtual void QueueEesaveRead() const {}
  virtual uint8_t EesaveMask() const { return 0; }
  // A fuse or lock byte a write put on the chip: the bits written, the bits
  // compared, and the read that puts it back in the reply (one byte).
  struct WrittenByte {
    uint8_t written, used;
    std::function<void()> read;
  };
  // The read-back of a fuse or lock write, in the write's own session: the
  // bytes' reads queued, `off` (the pins off), the reply compared.  A byte
  // that does not read as written (a bit already programmed that the write
  // wants erased, a write the chip refused under its lock bits) fails the
  // write with the fuse verify text; otherwise the bytes are kept for the
  // verify (WrittenBytesHeld), beside those of the other kind (`lock`: the
  // lock write's), and the result is true.
  bool BytesReadBack(std::vector<WrittenByte> bytes, const std::function<void()> &off, bool lock = false);
  // False (with the form's message and ErrorFlag) when the row has no data
  // EEPROM.
  bool HasEeprom();
  // False (with the form's message and ErrorFlag) when the row's part has
  // no RC calibration byte.
  bool HasCalibration();
  bool PowerUpChecked();  // and TEp3::CheckPower
  static void PinsOff();
  void ShowRowProgress(int v);
  // The calibration address typed in Edit1: at most four hexadecimal digits
  // at its start; 0 when there are none.
  uint32_t CalibrationAddress() const;
  // The first `n` bytes of ReplyBuffer (the calibration bytes just shown)
  // into the buffer at the Edit1 address.  An address of 0, or one whose
  // bytes would not all lie in the flash, is refused with the form's
  // message and ErrorFlag, the buffer untouched.
  void StoreCalibration(int n);
  // A handshake without the operation: the result on the message line or
  // the dialog, ErrorFlag untouched, VCC off.  `afterVcc` as AvrSpi::Handshake.
  void ResetTest(const std::function<void()> &afterVcc = {});
  // A chip erase cleared the lock bits: the lock write kept for the verify
  // is no longer on the chip.
  void LockBitsErased() { kept_.Forget(*this, true); }
  void AddCommonControls();

  AvrDeviceRow row_;
  int eepromBase_ = 0;
  bool ready_ = false;
  // Why SetupDevice refused the selection: every operation fails with it.
  std::string refusal_;
  AvrSpiFormSpec spec_;

 private:
  // Flash blocks of `block` bytes, many replies per IN transfer (AvrBus.h);
  // `each` gets every block's reply and stops the run with false.
  bool FlashBlocks(int block, const std::function<bool(int, const uint8_t *)> &each);
  // The verify's check, in its session, of the bytes the last fuse or lock
  // write noted.
  bool WrittenBytesHeld();
  // The data EEPROM in blocks of up to 64 bytes: `each` gets a block's
  // first address, its bytes and their count, and stops the run with false.
  bool EepromBlocks(const std::function<bool(int, const uint8_t *, int)> &each);
  // The data EEPROM against the buffer's image behind the flash (the
  // verify's failure text and ErrorFlag on a difference); true on a row
  // without EEPROM.
  bool EepromMatches();
  // The flash reads as the buffer (in the session: the caller powers up and
  // lets go); false, the verify failure on the message line and the
  // progress at the first differing block, where it does not.
  bool FlashMatches();
  // The blank check's reads past the flash: every EEPROM byte FFh and the
  // lock bits erased (the parts' chip erase clears both).
  // The data EEPROM (unless EESAVE keeps it through the erase) and the lock
  // bits erased; `fail` shown (ErrorFlag 1) where not.
  bool RestBlank(const std::string &fail);
  // The flash all FFh, then RestBlank, in the caller's session.
  bool ReadsErased(const std::string &fail);
  // The last fuse and lock writes, each with the reads of its bytes.
  AvrKeptWrites<std::vector<std::function<void()>>> kept_;
  // The supplies and the lines let go after a handler that took them.
  void LetLinesGo();
  bool linesTaken_ = false;

  void ReadRom();
  void EraseClick();
  void BlankClick();
  void WriteClick();
  void VerifyClick();
  void RdDataClick();
  void WrDataClick();
  void SecrityClick();
  void Button2Click();
};

}  // namespace kiv
