// Device tables of the JEDEC flash forms.
#include "devices/memory-parallel/JedecFlash.h"

namespace kiv {

namespace {

constexpr int32_t K = 1024;
// Contact masks: pins 6-33, 35, 36 (chip pins 1 and 30 not tested) and 5-36.
constexpr uint32_t kLow6 = 0xFFFFFFE0, kHigh6 = 0x0D;
constexpr uint32_t kLow5 = 0xFFFFFFF0, kHigh5 = 0x0F;

TSectorFlashRow Row(const char *name, int32_t size, uint8_t vpp, uint32_t low, uint32_t high) {
  return MakeRow(name, uint32_t(size), jedec::kVcc, vpp, jedec::kWe, low, high);
}
// The boot-block rows take VPP (RESET# at 12 V) on chip pin 1 during the erase.
constexpr uint8_t kBootVpp = jedec::kPin1;

TSectorFlashTable MakeTable(const char *r1, const char *r2, const char *r3, const char *r4,
                            const char *r5) {
  TSectorFlashTable t{};  // row 0: the placeholder "???"
  t[1] = Row(r1, 32 * K, 0, 0, 0);
  t[2] = Row(r2, 64 * K, 0, 0, 0);
  t[3] = Row(r3, 128 * K, 0, kLow6, kHigh6);
  t[4] = Row(r4, 256 * K, 0, kLow6, kHigh6);
  t[5] = Row(r5, 512 * K, 0, kLow5, kHigh5);
  t[6] = Row("29f001 BX-T ", 128 * K, kBootVpp, kLow6, kHigh6);
  t[7] = Row("29f001 BX-B ", 128 * K, kBootVpp, kLow6, kHigh6);
  t[8] = Row("29f002 Bx-T ", 256 * K, kBootVpp, kLow6, kHigh6);
  t[9] = Row("29f002 Bx-B ", 256 * K, kBootVpp, kLow6, kHigh6);
  t[10] = Row("29f004 Bx-T ", 512 * K, kBootVpp, kLow6, kHigh6);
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

}  // namespace kiv
