// Device tables of the JEDEC flash forms.
#include "devices/memory-parallel/JedecFlash.h"

namespace kiv {

namespace {

constexpr int32_t K = 1024;
// Contact masks: pins 6-33, 35, 36 (chip pins 1 and 30 not tested) and 5-36.
constexpr uint32_t kLow6 = 0xFFFFFFE0, kHigh6 = 0x0D;
constexpr uint32_t kLow5 = 0xFFFFFFF0, kHigh5 = 0x0F;
// The 64 KB and 32 KB parts in the same 32-pin package: their chip pin 2
// (A16 of the larger parts) and chip pin 3 (A15) of the 32 KB ones are not
// connected.  Pins 7-33, 35, 36 and 8-33, 35, 36: these rows had no mask,
// and every operation and the auto ended "OK" on an empty socket.
constexpr uint32_t kLow7 = 0xFFFFFFC0, kLow8Of32 = 0xFFFFFF80;
// Every lead the row's parts use is tested: chip pin 30 is A17 of the
// 256 KB and 512 KB parts, chip pin 1 A18 of the 512 KB ones and RESET# of
// the boot-block ones (the rows left them out, and a part with either lead
// out of contact was written through the wrong sectors or never reset).

TSectorFlashRow Row(const char *name, int32_t size, uint8_t vpp, uint32_t low, uint32_t high) {
  TSectorFlashRow r = MakeRow(name, uint32_t(size), jedec::kVcc, vpp, jedec::kWe, low, high);
  // The boot-block rows' parts take VID on their RESET# (chip pin 1).
  r.VidPin = vpp;
  return r;
}
// The boot-block rows take VPP (RESET# at 12 V) on chip pin 1 during the erase.
constexpr uint8_t kBootVpp = jedec::kPin1;

TSectorFlashTable MakeTable(const char *r1, const char *r2, const char *r3, const char *r4,
                            const char *r5) {
  TSectorFlashTable t{};  // row 0: the placeholder "???"
  t[1] = Row(r1, 32 * K, 0, kLow8Of32, kHigh6);
  t[2] = Row(r2, 64 * K, 0, kLow7, kHigh6);
  t[3] = Row(r3, 128 * K, 0, kLow6, kHigh6);
  t[4] = Row(r4, 256 * K, 0, kLow6, kHigh5);
  t[5] = Row(r5, 512 * K, 0, kLow5, kHigh5);
  t[6] = Row("29f001 BX-T ", 128 * K, kBootVpp, kLow5, kHigh6);
  t[7] = Row("29f001 BX-B ", 128 * K, kBootVpp, kLow5, kHigh6);
  t[8] = Row("29f002 Bx-T ", 256 * K, kBootVpp, kLow5, kHigh5);
  t[9] = Row("29f002 Bx-B ", 256 * K, kBootVpp, kLow5, kHigh5);
  t[10] = Row("29f004 Bx-T ", 512 * K, kBootVpp, kLow5, kHigh5);
  t[11] = Row("29f004 Bx-B ", 512 * K, kBootVpp, kLow5, kHigh5);
  for (int i = 12; i < kSectorFlashRows; ++i) t[size_t(i)].Name = "";
  return t;
}

}  // namespace

const TSectorFlashTable &P29fxxxTable() {
  static const TSectorFlashTable t = MakeTable("29f256", "29f512", "29f010", "29f020", "29f040");
  return t;
}

const TSectorFlashTable &Amd29f040Table() {
  static const TSectorFlashTable t =
      MakeTable("AM29f256", "AM29f512", "AM29f010", "AM29f020", "AM29f040");
  return t;
}

namespace {
TSectorFlashTable Rows(std::initializer_list<TSectorFlashRow> rows) {
  TSectorFlashTable t{};
  size_t i = 1;
  for (const TSectorFlashRow &r : rows) t[i++] = r;
  for (; i < t.size(); ++i) t[i].Name = "";
  return t;
}
// Pins 8-34 (the 28-pin footprint of the 64 KB parts) and 6-36.
constexpr uint32_t kLow8 = 0xFFFFFF80, kHigh8 = 0x03;
constexpr uint32_t kHigh6To36 = 0x0F;
TSectorFlashRow Supplied(TSectorFlashRow r, int32_t mv) {
  r.Millivolts = mv;
  return r;
}
}  // namespace

const TSectorFlashTable &Mx29fTable() {
  static const TSectorFlashTable t = Rows({Row("Mx29f010/001", 128 * K, 0, kLow6, kHigh6),
                                           Row("Mx29f020/002", 256 * K, 0, kLow5, kHigh5),
                                           Row("Mx29f040/004", 512 * K, 0, kLow5, kHigh5)});
  return t;
}

const TSectorFlashTable &V29c51004Table() {
  static const TSectorFlashTable t = Rows({Row("No256", 32 * K, 0, 0, 0),
                                           Row("V29C51000T/B", 64 * K, 0, kLow8, kHigh8),
                                           Row("V29C51001T/B", 128 * K, 0, kLow6, kHigh6),
                                           Row("V29C51002T/B", 256 * K, 0, kLow6, kHigh5),
                                           Row("V29C51004T/B", 512 * K, 0, kLow5, kHigh5)});
  return t;
}

const TSectorFlashTable &Sst29xfTable() {
  static const TSectorFlashTable t = Rows({
      Supplied(Row("1: 29f256", 32 * K, 0, kLow8Of32, kHigh6), 5000),
      Supplied(Row("2: 29f512", 64 * K, 0, kLow7, kHigh6), 5000),
      Supplied(Row("3: 29F010", 128 * K, 0, kLow6, kHigh6), 5000),
      Supplied(Row("4: 29F020", 256 * K, 0, kLow6, kHigh6To36), 5000),
      Supplied(Row("5: 29F040", 512 * K, 0, kLow5, kHigh6To36), 5000),
      Supplied(Row("6: 39LF/VF512", 64 * K, 0, kLow7, kHigh6), 3300),
      Supplied(Row("7: 39LF/VF010", 128 * K, 0, kLow6, kHigh6), 3300),
      Supplied(Row("8: 39LF/VF020", 256 * K, 0, kLow6, kHigh6To36), 3300),
      Supplied(Row("9: 39LF/VF040", 512 * K, 0, kLow5, kHigh6To36), 3300),
  });
  return t;
}

namespace {
// Chip pin 1 of the AT49F001 and AT49F002 is RESET#, which takes 12 V (the
// boot block's lockout overridden), and of the AT49F010 and AT49F020 it is
// not connected: the first two rows take "tmp=" 5.  Of the AT49F040 it is
// A18: its row takes no "tmp=".  The chip erase takes 10 s at most on
// the Atmel parts ("Fast Erase Cycle Time 10 seconds", Atmel 0998D); the
// W49F020 the second row's line names erases in 100 ms (Winbond "W49F020
// 256K x 8 CMOS Flash Memory"): its row waits the least whole second the
// form's "era=" gives.  The row took the Atmel parts' 10 s, and a line's
// "era=" of 2 to 10 held the Winbond part powered after its erase had
// ended (as did a line without "era=", the form's own 10 s).
TSectorFlashRow At49fRow(TSectorFlashRow r, uint8_t vidPin, int eraseMaxSeconds) {
  r.VidPin = vidPin;
  r.EraseMaxSeconds = eraseMaxSeconds;
  return r;
}
}  // namespace

const TSectorFlashTable &At49fTable() {
  static const TSectorFlashTable t = Rows({At49fRow(Row("AT49f010/001", 128 * K, 0, kLow6, kHigh6), jedec::kPin1, 10),
                                           At49fRow(Row("AT49f020/002", 256 * K, 0, kLow5, kHigh5), jedec::kPin1, 1),
                                           At49fRow(Row("AT49f040/004", 512 * K, 0, kLow5, kHigh5), 0, 10)});
  return t;
}

}  // namespace kiv
