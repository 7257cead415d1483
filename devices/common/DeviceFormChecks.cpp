// The checks of a step: the contacts and the supply status (during the
// step and after it), failures and refusals, compare failures, the
// words a configuration write put, and the ranges of the range boxes.
#include "devices/common/DeviceForm.h"

#include <algorithm>
#include <cstdio>

#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

std::string CompareErrorText(uint32_t address, unsigned fileByte, unsigned chipByte,
                             const char *englishFormat) {
  const char *fmt = (IsEnglish() && englishFormat) ? englishFormat
                                                   : "%06x:出错! (文件=%02x,器件=%02x)";
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, address, fileByte & 0xFFu, chipByte & 0xFFu);
  return buf;
}

void DeviceForm::SetContactCheck(std::function<int()> refPin, std::function<uint64_t()> mask) {
  contactRefPin_ = std::move(refPin);
  contactMask_ = std::move(mask);
}

int DeviceForm::ContactCheckPin() const {
  if (contactRefPin_) return contactRefPin_();
  return auto_.refPin ? auto_.refPin() : 20;
}

uint64_t DeviceForm::ContactCheckMask() const {
  if (contactMask_) return contactMask_();
  return auto_.mask ? auto_.mask() : 0;
}

bool DeviceForm::ContactOk(int refPin, uint64_t mask) {
  stepContact_ = StepContact{true, refPin, mask};
  return Ep3->CheckContact(refPin, 0, 0, mask) != 0;
}

// A failed check has switched VPP and then VCC off, set ErrorFlag and shown
// the over-current box; the message line takes the box's first line, so that
// no earlier "OK" (of the set-up or the step's start) stands after it.
bool DeviceForm::PowerOk() {
  if (Ep3->CheckPower() != 0) return true;
  SetMessage(OverCurrentLine());
  return false;
}

std::string DeviceForm::OverCurrentLine() {
  const std::string text = OverCurrentText();
  return text.substr(0, text.find('\n'));
}

bool DeviceForm::PassFailed() { return ErrorFlag != 0 || SupplyFailed(); }

void DeviceForm::Fail(const std::string &text) {
  SetMessage(text);
  ErrorFlag = 1;
}

bool DeviceForm::WrittenWordsHeld(const std::function<bool(std::vector<WrittenWord> &)> &readBack,
                                  const std::string &text) {
  if (wordsWritten_.empty()) return true;
  std::vector<WrittenWord> words = wordsWritten_;
  if (!readBack(words)) return false;
  if (FirstWordNotTaken(words) < 0) return true;
  Fail(text);
  return false;
}

bool DeviceForm::WrittenWordsTaken(std::vector<WrittenWord> words,
                                   const std::function<bool(std::vector<WrittenWord> &)> &readBack,
                                   const std::string &text) {
  if (!readBack(words)) return false;
  if (FirstWordNotTaken(words) >= 0) {
    Fail(text);
    return false;
  }
  NoteWordsWritten(std::move(words));
  return true;
}

void DeviceForm::Refuse(const std::string &text, bool box) {
  if (inSetup_) {
    std::lock_guard lock(mutex_);
    setupRefusal_ = text;
  }
  if (box) ShowMessageBox(text);
  Fail(text.substr(0, text.find('\n')));
}

void DeviceForm::StepNotApplicable() { notApplicable_ = true; }

bool DeviceForm::ChipRangeOk(uint64_t bufferStart, uint64_t chipStart, int64_t bytes, uint64_t chipBytes,
                             uint64_t *fit) {
  using ull = unsigned long long;
  // Nothing to do is no success: an end below the start, a length of 0 or a
  // start past the chip is refused before anything runs.
  if (bytes < 0) {
    Fail(Format(T("器件范围 %06llxh-%06llxh: 结束地址低于开始地址!", "The chip range %06llxh-%06llxh ends below its start!"),
                ull(chipStart), ull(chipStart - uint64_t(-bytes) - 1)));
    return false;
  }
  if (bytes == 0) {
    Fail(Format(T("器件范围 %06llxh 起的长度为 0!", "The chip range from %06llxh has length 0!"), ull(chipStart)));
    return false;
  }
  if (chipStart >= chipBytes) {
    Fail(Format(T("器件范围 %06llxh-%06llxh 超出器件 (%llu 字节)!", "The chip range %06llxh-%06llxh lies past the chip (%llu bytes)!"),
                ull(chipStart), ull(chipStart + uint64_t(bytes) - 1), ull(chipBytes)));
    return false;
  }
  const uint64_t within = std::min<uint64_t>(uint64_t(bytes), chipBytes - chipStart);
  if (!BufferRangeFits(bufferStart, within)) return false;
  if (fit) *fit = within;
  return true;
}

bool DeviceForm::BufferRangeFits(uint64_t start, uint64_t bytes) {
  const uint64_t size = DataBufferSize();
  if (start + bytes <= size) return true;
  Fail(Format(T("文件范围 %06llxh-%06llxh 超出缓冲区 (%llu 字节)!", "The file range %06llxh-%06llxh runs past the buffer (%llu bytes)!"),
              static_cast<unsigned long long>(start), static_cast<unsigned long long>(start + bytes - 1),
              static_cast<unsigned long long>(size)));
  return false;
}

void DeviceForm::CompareFailure(uint32_t address, unsigned fileByte, unsigned chipByte,
                                const char *englishFormat) {
  SetMessage(CompareErrorText(address, fileByte, chipByte, englishFormat));
  // A read-back may run with the programming voltage still on (a write's
  // check under a temporary unprotect): it goes before the chip's supply,
  // never left on a chip without VCC.
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  ErrorFlag = 1;
}

// Every step that drove the chip ends with the supply status and the
// contacts read again, whether or not it checked them itself: a check at
// the step's start says nothing of an over-current that came in its write
// loop and stayed (the bytes after it written with VCC cut), nor of a lead
// that lost contact after it (a fuse or security write that never reached
// the chip), and the step's "OK" would claim a chip it never saw.  The
// supply first, while the socket is as the step left it: the contact test
// switches the supplies off.  Some forms power the chip through a pin
// driver, which the frame does not see, so every chip step is checked.
void DeviceForm::CheckAfterStep(bool poweredBefore, uint64_t ignored) {
  if (!PowerOk()) return;
  // Not on a chip this form keeps powered (a static RAM) since an earlier
  // step or the step's own check: the contact test powers the socket down,
  // and the RAM loses what it holds (the auto's verify would find it
  // empty, the kept chip's idle leads would stay high on a dead socket).
  // The step's own check again where it made one through the frame (its
  // reference pin and mask are the row's), else the frame's.
  const StepContact own = stepContact_;
  const int refPin = own.made ? own.refPin : ContactCheckPin();
  const uint64_t mask = (own.made ? own.mask : ContactCheckMask()) & ~ignored;
  if (mask == 0 || (keepsChipPowered_ && poweredBefore)) return;
  const int failures = ContactFailureCount();
  if (ContactOk(refPin, mask)) return;
  // A check that told the user nothing (mass production senses without a
  // picture) still leaves a failure on the line, not the step's "OK".
  if (ContactFailureCount() == failures)
    Fail(Format(T("有%d个引脚接触不良！", "There are %d pins no connected!"), BadPins[64]));
  ErrorFlag = 1;
}

// The buffer bytes the range boxes give the write and the verify: the
// buffer start (else the chip start) and the count the third box says (a
// length, the last offset, or the chip's end address).
std::optional<std::pair<uint32_t, uint32_t>> DeviceForm::BoxedWriteRange() const {
  const RangeBoxes &r = range_;
  if (r.chipStart.empty() || r.lengthOrEnd.empty()) return std::nullopt;
  const uint64_t chip = HexValue(r.chipStart), third = HexValue(r.lengthOrEnd);
  const uint64_t buffer = r.bufferStart.empty() ? chip : HexValue(r.bufferStart);
  const uint64_t count = r.lengthIsEnd ? (third >= chip ? third - chip + 1 : 0) : r.lengthIsLast ? third + 1 : third;
  if (count == 0) return std::nullopt;  // the range check refuses it
  return std::pair{uint32_t(buffer), uint32_t(std::min<uint64_t>(buffer + count - 1, 0xFFFFFFFFu))};
}

}  // namespace kiv
