// The Holtek ".OTP" image reader and the writer of the image a read builds.
#include <gtest/gtest.h>

#include "devices/mcu-other/OtpImage.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// An image with header length h, ROM record length l1 (start romStart) and
// OPTION record length l2, every record byte present.
Bytes Image(int h, int l1, int l2, uint32_t romStart = 0x10) {
  Bytes b(static_cast<size_t>(3 + h), 0x11);
  b[0] = 0xC0;
  b[1] = static_cast<uint8_t>(h);
  b[2] = static_cast<uint8_t>(h >> 8);
  auto record = [&](int len, uint32_t start) {
    b.push_back(0x65);
    b.push_back(static_cast<uint8_t>(len));
    b.push_back(static_cast<uint8_t>(len >> 8));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(start >> (8 * i)));
    for (int i = 4; i < len; ++i) b.push_back(static_cast<uint8_t>(i));
  };
  record(l1, romStart);
  record(l2, 0);
  return b;
}

TEST(OtpImage, LayoutOfTheRecords) {
  const Bytes b = Image(45, 0x805, 0x25);
  const auto o = ReadOtpImage(b.data(), b.size());
  ASSERT_TRUE(o);
  EXPECT_EQ(o->romDataOffset, 55);
  EXPECT_EQ(o->romStart, 0x10);
  EXPECT_EQ(o->romEnd, 0x10 + 0x800);
  EXPECT_EQ(b[0x838], 0x65);
  EXPECT_EQ(o->optionDataOffset, 0x83F);
  EXPECT_EQ(o->optionEnd, 0x20);
  EXPECT_EQ(o->romBytes, 0x801);
}

// A start address at the top of the range: the end is the 32-bit sum the
// form shows ("%08x"), with no signed overflow on the way.
TEST(OtpImage, EndOfATopStartAddressWraps) {
  const Bytes b = Image(45, 0x805, 0x25, 0xFFFFFFFF);  // the top bit is masked off
  const auto o = ReadOtpImage(b.data(), b.size());
  ASSERT_TRUE(o);
  EXPECT_EQ(o->romStart, 0x7FFFFFFF);
  EXPECT_EQ(static_cast<uint32_t>(o->romEnd), 0x800007FFu);
}

// Wrong marks, short images and records past the loaded bytes are refused,
// never read past.
TEST(OtpImage, BadImagesAreRefused) {
  const Bytes good = Image(45, 0x45, 0x25);
  struct Case {
    const char *what;
    size_t at;  // byte changed (SIZE_MAX: none)
    uint8_t value;
    size_t loaded;
  };
  const size_t n = good.size();
  const Case cases[] = {
      {"mark", 0, 0xC1, n},
      {"ROM tag", 48, 0x66, n},
      {"OPTION tag", 48 + 3 + 0x45, 0x64, n},
      {"header past the end", 2, 0x40, n},
      {"ROM length past the end", 50, 0x40, n},
      {"ROM length below its start address", 49, 0x03, n},
      {"OPTION length past the end", 48 + 3 + 0x45 + 1, 0x26, n},
      {"cut in the OPTION data", SIZE_MAX, 0, n - 1},
      {"cut in the OPTION head", SIZE_MAX, 0, 48 + 3 + 0x45 + 5},
      {"three bytes", SIZE_MAX, 0, 3},
      {"nothing", SIZE_MAX, 0, 0},
  };
  ASSERT_TRUE(ReadOtpImage(good.data(), n));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    if (c.at != SIZE_MAX) b[c.at] = c.value;
    EXPECT_FALSE(ReadOtpImage(b.data(), c.loaded));
  }
}

// The image a read builds passes the check at any ROM size (also one that
// is no whole number of 16-word blocks), with the data where it says.
TEST(OtpImage, ReadImagePassesTheCheck) {
  for (size_t rom : {size_t{2}, size_t{0x7E}, size_t{0x800}}) {
    SCOPED_TRACE(rom);
    Bytes data(rom), options(64);
    for (size_t i = 0; i < rom; ++i) data[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < 64; ++i) options[i] = static_cast<uint8_t>(0x80 + i);
    const Bytes image = WriteOtpImage(data, options);
    const auto o = ReadOtpImage(image.data(), image.size());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->romDataOffset, kOtpReadRomOffset);
    EXPECT_EQ(o->optionDataOffset, OtpReadOptionOffset(static_cast<int>(rom)));
    EXPECT_EQ(Bytes(image.begin() + o->romDataOffset, image.begin() + o->romDataOffset + static_cast<long>(rom)), data);
    EXPECT_EQ(Bytes(image.begin() + o->optionDataOffset, image.end()), options);
    EXPECT_GE(o->romBytes, static_cast<int>(rom));
  }
}

}  // namespace
}  // namespace kiv
