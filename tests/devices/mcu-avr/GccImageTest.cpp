// Real images: avr-gcc's Intel HEX of one program for each part
// (fixtures/make_fixtures.sh), the data EEPROM behind the flash, loaded as
// the shell loads it, programmed by the auto run of the part's form and
// read back; the hazard log stays empty.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "devices/mcu-avr/At90s8515.h"
#include "devices/mcu-avr/Atmega.h"
#include "shell/HexFile.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace gcc_image_test {

using kiv::DataBuffer;

namespace {

struct GccCase {
  const char *hex;
  std::function<std::unique_ptr<kiv::AvrParallelForm>()> make;
  int variant;
  const char *params;
  const char *chip;
  int flash, eeprom;
};

template <class F>
std::function<std::unique_ptr<kiv::AvrParallelForm>()> Make() {
  return [] { return std::make_unique<F>(); };
}

class GccImageTest : public ParallelFormTest, public ::testing::WithParamInterface<GccCase> {};

TEST_P(GccImageTest, AutoProgramsTheImageAndReadsItBack) {
  const GccCase &c = GetParam();
  std::ifstream in(std::string(KIVDEX_AVR_FIXTURES) + "/" + c.hex, std::ios::binary);
  ASSERT_TRUE(in) << c.hex;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t size = size_t(c.flash + c.eeprom);
  kiv::HexImage hex;
  ASSERT_TRUE(kiv::ReadHex(file, 0, uint32_t(size), hex).Ok());
  auto form = c.make();
  auto &chip = Insert(std::make_unique<sim::AvrParallel>(c.chip));
  Select(*form, c.variant, c.params);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  std::memset(DataBuffer, 0xFF, size);
  kiv::CommitHex(hex, DataBuffer, size);
  ASSERT_EQ(hex.highest, uint32_t(c.flash + 24));  // the 25 EEPROM bytes behind the flash
  if (form->HasControl("CheckBoxCalibrate")) form->SetChecked("CheckBoxCalibrate", false);
  // Lock mode 3 (LB1 and LB2) hides flash and EEPROM from the read-back:
  // the forms that start with LB2 programmed leave it unprogrammed here.
  if (form->HasControl("StringGrid1") && form->Cell("StringGrid1", 1, 25) == "0") {
    ASSERT_TRUE(form->ClickCell("StringGrid1", 1, 25));
  }
  if (form->HasControl("CheckBox18") && form->GetControl("CheckBox18").caption == "LB2")
    form->SetChecked("CheckBox18", false);
  // The AT90S8515 form's first lock item is mode 3: its second is lock bit 1.
  if (std::string(c.chip) == "AT90S8515") form->SetItemIndex("RadioGroup1", 1);
  const std::vector<uint8_t> image(DataBuffer, DataBuffer + size);

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + c.flash));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + c.flash, image.end()));
  EXPECT_EQ(chip.Eeprom()[0], 'K');
  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
}

const GccCase kGccCases[] = {
    {"blink-at90s8515.hex", Make<kiv::TAt90s8515x>(), 2, "", "AT90S8515", 0x2000, 0x200},
    {"blink-at90s4433.hex", Make<kiv::TAt90s2333x>(), 2, "", "AT90S4433", 0x1000, 0x100},
    {"blink-atmega8.hex", Make<kiv::TAtmegax>(), 1, "pkg=28", "ATmega8", 0x2000, 0x200},
    {"blink-atmega16.hex", Make<kiv::TAtmegax>(), 2, "pkg=41", "ATmega16", 0x4000, 0x200},
    {"blink-atmega161.hex", Make<kiv::TAtmega161x>(), 1, "", "ATmega161", 0x4000, 0x200},
    {"blink-atmega162.hex", Make<kiv::TAtmega162x>(), 2, "", "ATmega162", 0x4000, 0x200},
    {"blink-atmega163.hex", Make<kiv::TAtmega163x>(), 3, "", "ATmega163", 0x4000, 0x200},
    {"blink-atmega48.hex", Make<kiv::TAtmega48x>(), 1, "pkg=28", "ATmega48", 0x1000, 0x100},
    {"blink-attiny2313.hex", Make<kiv::TAtiny2313x>(), 1, "", "ATtiny2313", 0x800, 0x80},
};

INSTANTIATE_TEST_SUITE_P(Images, GccImageTest, ::testing::ValuesIn(kGccCases), [](const auto &info) {
  std::string n = info.param.chip;
  return n;
});

}  // namespace

}  // namespace gcc_image_test
