// What the Philips P89C51 parallel-mode forms share: the row layout, the
// scan messages, the four mode pins, the long PROG pulse and the status
// byte / boot vector write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"

namespace kiv::philips {

inline T51Row Row(const char *label, int32_t last) {
  T51Row r = MakeRow(label, last);
  r.Label = r.Label.substr(0, 16);  // the table's label field holds 16 characters
  r.Codes = {12, 19, 1, 1};
  r.AttrOffPin = 19;
  r.AttrOnPin = 18;
  return r;
}

inline BlockTexts8051 BlockTexts() {
  BlockTexts8051 t;
  t.notBlank = T("不空!", "Blank error!");
  t.verifyEnglishFormat = "Error!!!";
  return t;
}

// The mode pins P2.6 (27), P3.7 (17), P3.1 (11), P3.0 (10), in that order.
inline void SetModePins(bool p27, bool p17, bool p11, bool p10) {
  Mcu8051Form::Pins({{27, p27}, {17, p17}, {11, p11}, {10, p10}});
}

// PROG low for about 500 ms with P2.7 high and P3.3 low (not flushed).
inline void LongProgPulse() {
  Mcu8051Form::Pins({{28, H}, {13, L}, {30, L}});
  for (int i = 0; i < 5; ++i) PutCommand1(CmdWait100ms);
  Ep3->PinHigh(30);
  for (int i = 0; i < 5; ++i) PutCommand1(CmdWait100ms);
  Ep3->PinHigh(13);
}

// Clears the status byte and boot vector with the long pulse, then writes
// them at addresses 0 and 1 with the form's byte write (flushed).
template <class ProgramByteFn>
void WriteStatusAndVector(Mcu8051Form &form, ProgramByteFn programByte, uint8_t status, uint8_t vector) {
  SetModePins(H, L, L, L);
  LongProgPulse();
  Mcu8051Form::Pins({{28, H}, {13, L}});
  SetModePins(H, L, H, L);
  form.SetAddress(0);
  programByte(status);
  form.SetAddress(1);
  programByte(vector);
  FlushCommands();
}

// The configuration read (security bits, status byte, boot vector at 0, 1,
// 2; mode H L H H with P2.7 low) into ReplyBuffer, in the programming mode
// the form has entered (not switched off).
inline void ReadConfigReply(Mcu8051Form &form) {
  SetModePins(H, L, H, H);
  Mcu8051Form::Pins({{30, H}, {28, L}, {13, L}});
  Ep3->SetIoMode(7);
  Ep3->SelectVppPin(SocketVppPin);
  form.SetAddress(0);
  ReadReply256(ReplyBuffer);
}

// The words a configuration write asks for: the status byte, the boot
// vector and the 6/12-clock byte (FFH: 12-clock, as erased), compared whole.
inline std::vector<WrittenWord> ConfigWordsAsked(uint8_t status, uint8_t vector, uint8_t clock) {
  return {{status, 0, 0xFF}, {vector, 0, 0xFF}, {clock, 0, 0xFF}};
}
// Their reading from the configuration read at address 0 (lock, status,
// vector, clock byte in the reply's first four bytes).
inline void TakeConfigRead(const uint8_t *reply, std::vector<WrittenWord> &words) {
  for (size_t k = 0; k < words.size() && k < 3; ++k) words[k].read = reply[k + 1];
}
inline std::string ConfigErrorText() { return T("写配置出错!", "Config error!"); }

// The lock byte the security boxes ask (CheckBox1..3: bit k cleared for
// security bit k + 1; the configuration read's byte 0 holds them so).
inline uint8_t LockByteAsked(const Mcu8051Form &form) {
  const char *boxes[] = {"CheckBox1", "CheckBox2", "CheckBox3"};
  uint8_t lock = 0xFF;
  for (int k = 0; k < 3; ++k)
    if (form.Checked(boxes[k])) lock = uint8_t(lock & ~(1u << k));
  return lock;
}
// The security bits of a read lock byte, compared whole with the asked.
inline bool LockBitsAre(uint8_t read, uint8_t asked) { return ((read ^ asked) & 0x07) == 0; }
inline std::string LockedText() { return T("加了密的器件!", "Not blank device!"); }
inline std::string LockErrorText() { return T("加密失败!", "Lock error!"); }
// Security bit 2 (bit 1 of the lock byte cleared) hides the code: every byte
// reads FFH.  A read of such a chip says so instead of "OK" over FFH.
inline bool ReadsHidden(uint8_t lock) { return (lock & 0x02) == 0; }
inline std::string SecuredReadText() { return T("加了密的器件! 读不出程序", "Secured device! The code cannot be read"); }

}  // namespace kiv::philips
