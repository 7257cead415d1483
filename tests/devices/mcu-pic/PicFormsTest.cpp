// The serial PIC forms end to end on the simulated programmer: gpasm-built
// images go through the auto sequence into chip models written from
// Microchip's programming specifications and come back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "devices/mcu-pic/P12f508.h"
#include "devices/mcu-pic/P12f6xx.h"
#include "devices/mcu-pic/P16c6x.h"
#include "devices/mcu-pic/P16c8x.h"
#include "devices/mcu-pic/P16f7x.h"
#include "devices/mcu-pic/P16f87x.h"
#include "devices/mcu-pic/P16fEEx.h"
#include "devices/mcu-pic/P16f628a.h"
#include "devices/mcu-pic/P16f87xa.h"
#include "devices/mcu-pic/P18fxx2.h"
#include "devices/mcu-pic/PicIcsp.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "platform/Edition.h"
#include "sim/chips/Pic18.h"
#include "sim/chips/PicBaseline.h"
#include "tests/devices/mcu-pic/PicRig.h"
#include "tests/sim/ShortcutsShown.h"

namespace kiv::test::pic_forms_test {
namespace {

// One representative line of each form on its model.
struct FormCase {
  const char *name;
  std::function<sim::PicMidrangeSpec()> spec;
  std::function<DeviceForm &(PicRig &, const std::string &)> open;
  std::string line;
  const char *hex;
  int words;
  int eeprom;
  // The configuration word and user ID of the image put into the form's
  // controls, as a user sets them.
  std::function<void(DeviceForm &, int config, int id)> configure;
  // Parts with a factory calibration: the oscillator calibration in the last
  // program word and the band-gap bits (13-12) of the used chip, which the
  // form must keep (-1: none).
  int calibration = -1;
  int bandGap = 0;
};

std::ostream &operator<<(std::ostream &o, const FormCase &c) { return o << c.name; }

int ConfigOfImage() { return (DataBuffer[0x400E] | DataBuffer[0x400F] << 8) & 0x3FFF; }
int IdOfImage() {
  int id = 0;
  for (int i = 0; i < 4; ++i) id = id << 4 | (DataBuffer[0x4000 + 2 * i] & 0xF);
  return id;
}

void SetId(DeviceForm &f, int id) {
  f.SetText("Edit1", Format("%04x", id));
  f.Changed("Edit1");
}

void Configure87xa(DeviceForm &f, int config, int id) {
  for (int k = 0; k < 14; ++k) {
    f.SetChecked(Format("CheckBox%d", k + 1), !((config >> k) & 1));
    f.Changed(Format("CheckBox%d", k + 1));
  }
  SetId(f, id);
}

void Configure8x(DeviceForm &f, int config, int id) {
  f.SetItemIndex("RadioGroup1", config & 3);
  f.SetChecked("CheckBox1", !((config >> 4) & 1));
  f.SetChecked("CheckBox2", (config >> 2) & 1);
  f.SetChecked("CheckBox3", (config >> 3) & 1);
  f.Changed("CheckBox3");
  SetId(f, id);
}

void Configure7x(DeviceForm &f, int config, int id) {
  f.SetItemIndex("RadioGroup1", config & 3);
  f.SetChecked("CheckBox1", !((config >> 4) & 1));
  f.SetChecked("CheckBox2", (config >> 2) & 1);
  f.SetChecked("CheckBox3", !((config >> 3) & 1));
  f.SetChecked("CheckBox4", (config >> 6) & 1);
  f.Changed("CheckBox4");
  SetId(f, id);
}

// The older 62x/87x forms: the oscillator group and the boxes as their
// ShowConfig sets them.
void ConfigureOld(DeviceForm &f, int c, int id) {
  const bool p628 = f.GetControl("RadioGroup1").items.size() == 8;
  f.SetItemIndex("RadioGroup1", p628 ? ((c >> 4) & 1) * 4 + (c & 3) : c & 3);
  f.SetChecked("CheckBox1", p628 ? (c & 0x3C00) == 0 : (c & 0x3030) != 0x3030);
  f.SetChecked("CheckBox2", (c >> 2) & 1);
  f.SetChecked("CheckBox3", !((c >> 3) & 1));
  f.SetChecked("CheckBox4", (c >> 6) & 1);
  f.SetChecked("CheckBox5", (c >> 7) & 1);
  f.SetChecked("CheckBox6", !((c >> 8) & 1));
  if (!p628) {
    f.SetChecked("CheckBox7", (c >> 9) & 1);
    f.SetChecked("CheckBox8", !((c >> 11) & 1));
  }
  f.Changed("CheckBox6");
  SetId(f, id);
}

// The case's form class, opened on a line.
template <class Form>
std::function<DeviceForm &(PicRig &, const std::string &)> Opener() {
  return [](PicRig &r, const std::string &l) -> DeviceForm & { return r.Open<Form>(l); };
}

std::vector<FormCase> Cases() {
  return {
      {"P16F877A", sim::PicMidrangeSpec::F877A,
       Opener<TP16f87xa1>(),
       "PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=40", "p16f877a.hex", 8192, 256, Configure87xa},
      {"P16F876A", sim::PicMidrangeSpec::F876A,
       Opener<TP16f87xa1>(),
       "PIC1687XA 7 #0e 00 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=28", "p16f877a.hex", 8192, 256, Configure87xa},
      {"P16F84A", sim::PicMidrangeSpec::F84A,
       Opener<TP16c8x>(), "P16C84 6 #05 60 00 00",
       "p16f84a.hex", 1024, 64, Configure8x},
      {"P16F628A", sim::PicMidrangeSpec::F628A,
       Opener<TP16f628a1>(),
       "P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18", "p16f628a.hex", 2048, 128, Configure87xa},
      {"P16F84", sim::PicMidrangeSpec::F84,
       Opener<TP16c8x>(), "P16C84 5",
       "p16f84a.hex", 1024, 64, Configure8x},
      {"P12F675", sim::PicMidrangeSpec::F675,
       Opener<TP12fxxx>(),
       "PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8", "p12f675.hex", 1024, 128, Configure87xa, 0x3460,
       0x2000},
      {"P16F630", sim::PicMidrangeSpec::F630,
       Opener<TP16f630x>(),
       "PIC16F630 9 #10 c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=14", "p16f630.hex", 1024, 128, Configure87xa,
       0x3480, 0x1000},
      {"P12F6XX", sim::PicMidrangeSpec::F629,
       Opener<TP12f16f6xx1>(),
       "PIC12F6XX 9 #0f 80 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8", "p12f675.hex", 1024, 128, Configure87xa,
       0x34A0, 0x3000},
      {"P12F683", sim::PicMidrangeSpec::F683,
       Opener<TP12f16f6xx1>(),
       "PIC12F6XX 9 #04 60 00 00 fla=2048 ee=256 dly=3 cfg=2 pkg=8", "p12f683.hex", 2048, 256, Configure87xa},
      {"P16F77", sim::PicMidrangeSpec::F77,
       Opener<TP16f7x1>(), "P16F7X 8 #06 60 00 00",
       "p16f77.hex", 8192, 0, Configure7x},
      {"P16F72", sim::PicMidrangeSpec::F72,
       Opener<TP16fx>(),
       "PIC16F 3 #00 a0 00 00 fla=2048 cfg=2 pkg=28", "p16f72.hex", 2048, 0, Configure87xa},
      // The 28-pin rows of the P16F7X and P16F87X tables, and the PIC16FEE
      // form's first row, on their smallest parts.
      {"P16F72_P16F7X", sim::PicMidrangeSpec::F72,
       Opener<TP16f7x1>(), "P16F7X 3 #00 a0 00 00",
       "p16f72.hex", 2048, 0, Configure7x},
      {"P16F872_P16F87X", sim::PicMidrangeSpec::F872,
       Opener<TP16f87x>(), "P16F87X 3 #08 e0 00 00",
       "p16f870.hex", 2048, 64, ConfigureOld},
      {"P16F870_PIC16FEE", sim::PicMidrangeSpec::F870,
       Opener<TP16fEEx>(),
       "PIC16FEE 1 #0d 00 00 00 fla=2048 ee=64 dly=4 cfg=0 pkg=28", "p16f870.hex", 2048, 64, Configure87xa},
      // The PIC16F7x rows of this form's table, as the lists give them.
      {"P16F73_PIC16F", sim::PicMidrangeSpec::F73,
       Opener<TP16fx>(),
       "PIC16F 4 #06 00 00 00 fla=4096 cfg=2 pkg=28", "p16f72.hex", 4096, 0, Configure87xa},
      {"P16F74_PIC16F", sim::PicMidrangeSpec::F74,
       Opener<TP16fx>(),
       "PIC16F 5 #06 20 00 00 fla=4096 cfg=2 pkg=40", "p16f72.hex", 4096, 0, Configure87xa},
      {"P16F76_PIC16F", sim::PicMidrangeSpec::F76,
       Opener<TP16fx>(),
       "PIC16F 7 #06 40 00 00 fla=8192 cfg=2 pkg=28", "p16f77.hex", 8192, 0, Configure87xa},
      {"P16F77_PIC16F", sim::PicMidrangeSpec::F77,
       Opener<TP16fx>(),
       "PIC16F 8 #06 60 00 00 fla=8192 cfg=2 pkg=40", "p16f77.hex", 8192, 0, Configure87xa},
      {"P16F877", sim::PicMidrangeSpec::F877,
       Opener<TP16fEEx>(),
       "PIC16FEE 8 #09 a0 00 00 fla=8192 ee=256 dly=4 cfg=0 pkg=40", "p16f877.hex", 8192, 256, Configure87xa},
      {"P16F87X", sim::PicMidrangeSpec::F877,
       Opener<TP16f87x>(), "P16F87X 8 #09 a0 00 00",
       "p16f877.hex", 8192, 256, ConfigureOld},
      {"P16F628", sim::PicMidrangeSpec::F628,
       Opener<TP16f628x>(),
       "P16F628 2 #07 c0 00 00", "p16f628.hex", 2048, 128, ConfigureOld},
  };
}

class PicRoundTrip : public ::testing::TestWithParam<FormCase> {};

void ExpectNoHazard(PicRig &rig) {
  EXPECT_TRUE(rig.Pic().Hazards().empty()) << rig.Pic().Hazards().front();
  EXPECT_TRUE(rig.sim->Hazards().empty()) << rig.sim->HazardTexts().front();
  rig.sim->CheckSuppliesOff();
  EXPECT_TRUE(rig.sim->Hazards().empty()) << rig.sim->HazardTexts().front();
}

// HEX image -> auto (erase, blank, program, verify, EEPROM, configuration) ->
// the chip holds program, EEPROM, configuration and ID of the image; read back
// equals the image; a flipped word is caught at its address.
TEST_P(PicRoundTrip, AutoThenReadBackThenFlippedWord) {
  const FormCase &c = GetParam();
  PicRig rig(c.spec());
  rig.sim->SetLogging(false);
  // A used chip: old contents everywhere, code protection on (the
  // calibrated parts: a calibration to keep, and unprotected, as the form
  // cannot learn a protected chip's calibration).
  std::fill(rig.Pic().Program().begin(), rig.Pic().Program().end(), 0x1234);
  if (c.eeprom > 0) std::fill(rig.Pic().Eeprom().begin(), rig.Pic().Eeprom().end(), 0x5A);
  std::fill(rig.Pic().Ids().begin(), rig.Pic().Ids().end(), 0);
  rig.Pic().ConfigWord() = 0;
  const bool calibrated = c.calibration >= 0;
  if (calibrated) {
    rig.Pic().Program()[c.words - 1] = static_cast<uint32_t>(c.calibration);
    rig.Pic().ConfigWord() = static_cast<uint32_t>(c.bandGap | 0x0184);
  }
  rig.LoadHex(c.hex);
  const int config = ConfigOfImage(), id = IdOfImage();
  DeviceForm &form = c.open(rig, c.line);
  c.configure(form, config, id);

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_EQ(rig.pic.goodChips, 1);
  EXPECT_EQ(rig.Pic().entryRefusals + rig.Pic().shortCycles + rig.Pic().lostCycles, 0);
  const int programmed = calibrated ? c.words - 1 : c.words;
  for (int w = 0; w < programmed; ++w) ASSERT_EQ(rig.Pic().Program()[w], PicRig::Word(w)) << "word " << w;
  for (int k = 0; k < c.eeprom; ++k) ASSERT_EQ(rig.Pic().Eeprom()[k], DataBuffer[kPicEepromBase + k]) << "byte " << k;
  // The calibrated parts keep their own band-gap bits; bits 11-9 read 0.
  const int chipConfig = calibrated ? ((config & 0x01FF) | c.bandGap) : config;
  EXPECT_EQ(rig.Pic().ConfigWord() & (calibrated ? 0x31FF : 0x3FFF), chipConfig);
  if (calibrated) {
    EXPECT_EQ(static_cast<int>(rig.Pic().Program()[c.words - 1]), c.calibration);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.Pic().Ids()[i] & 0xF, (id >> (12 - 4 * i)) & 0xF);
  // The calibration word of the configuration space is the chip's own.
  if (const int cal = c.spec().calibrationWord; cal >= 0) {
    EXPECT_EQ(rig.Pic().CalibrationWord(), uint32_t(cal));
  }

  if (calibrated) {  // the read brings the chip's calibration into the buffer
    DataBuffer[2 * c.words - 2] = c.calibration & 0xFF;
    DataBuffer[2 * c.words - 1] = c.calibration >> 8;
  }
  std::vector<uint8_t> image(DataBuffer, DataBuffer + 2 * c.words);
  std::vector<uint8_t> ee(DataBuffer + kPicEepromBase, DataBuffer + kPicEepromBase + c.eeprom);
  std::memset(DataBuffer, 0, 0x4400);
  ASSERT_TRUE(form.Click("ReadToFile"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer)) << form.Message();
  if (c.eeprom > 0) {
    ASSERT_TRUE(form.Click("RdData"));
    EXPECT_TRUE(std::equal(ee.begin(), ee.end(), DataBuffer + kPicEepromBase)) << form.Message();
    ASSERT_TRUE(form.Click("WrData"));
    EXPECT_EQ(form.Message(), Format("已经将文件缓冲区4200h~%xh写到器件，经校对正确。", kPicEepromBase + c.eeprom - 1));
  }
  form.SetText("Edit1", "0000");
  ASSERT_TRUE(form.Click("RdConfig"));
  EXPECT_EQ(form.Text("Edit1"), Format("%04x", id));
  const int readBack = calibrated ? chipConfig : config;
  EXPECT_EQ(form.Message(), Format("Config = %04x", c.line.rfind("PIC12F6XX", 0) == 0 ? readBack : readBack | 0xC000));

  rig.Pic().Program()[0x155] ^= 0x0100;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "校对出错!");
  EXPECT_EQ(form.Text("Edit6"), "02aa");
  rig.Pic().Program()[0x155] ^= 0x0100;

  // The verify compares the configuration word the auto wrote as well as
  // the code: one of its erased bits programmed since fails it.
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  const uint32_t saved = rig.Pic().ConfigWord();
  const sim::PicMidrangeSpec spec = c.spec();
  const uint32_t erased = saved & spec.configMask & ~spec.configOnes & (calibrated ? 0x0FFFu : 0x3FFFu);
  ASSERT_NE(erased, 0u);
  rig.Pic().ConfigWord() = saved & ~(erased & (0u - erased));
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "校对出错!");
  rig.Pic().ConfigWord() = saved;
  ExpectNoHazard(rig);
}

// A chip whose configuration bits are already programmed, under the
// configuration write and under an auto with erase and blank check unticked:
// each ends in success exactly when the chip holds the word the form asked
// for (a one-time or flash configuration word not erased first cannot take
// its erased bits back, and the write fails; the forms whose write erases
// the word take it).
TEST_P(PicRoundTrip, ConfigWriteOverProgrammedBitsSucceedsOnlyWhenTheChipHoldsTheWord) {
  const FormCase &c = GetParam();
  const sim::PicMidrangeSpec spec = c.spec();
  // The bits compared: the implemented ones, less a calibrated part's
  // band-gap bits (the chip's own).
  const uint32_t implemented = spec.configMask & ~spec.configOnes & (c.calibration >= 0 ? 0x0FFFu : 0x3FFFu);
  for (const char *button : {"WtConfig", "Button1"}) {
    SCOPED_TRACE(button);
    PicRig rig(c.spec());
    rig.sim->SetLogging(false);
    rig.Pic().ConfigWord() = static_cast<uint32_t>(c.bandGap);
    rig.LoadHex(c.hex);
    const int config = ConfigOfImage(), id = IdOfImage();
    DeviceForm &form = c.open(rig, c.line);
    c.configure(form, config, id);
    form.SetChecked("CheckBoxErase", false);
    form.SetChecked("CheckBoxBlank", false);
    ASSERT_TRUE(form.Click(button));
    const uint32_t wanted = static_cast<uint32_t>(static_cast<PicForm &>(form).ConfigWord);
    const bool held = ((rig.Pic().ConfigWord() ^ wanted) & implemented) == 0;
    EXPECT_EQ(ErrorFlag, held ? 0 : 1) << form.Message() << Format(": asked %04x, chip %04x", wanted,
                                                                   rig.Pic().ConfigWord());
    if (std::string(button) == "Button1") {
      EXPECT_EQ(rig.pic.goodChips, held ? 1 : 0);
    }
    ExpectNoHazard(rig);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, PicRoundTrip, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The ID question: No stops the auto sequence before anything is written.
TEST(PicForms, WrongDeviceIdQuestionNoStopsAuto) {
  ScriptedMessages messages;
  PicRig rig(sim::PicMidrangeSpec::F877A());
  auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 #0e 60 00 00 fla=8192 ee=256 cfg=1 pkg=40");
  rig.LoadHex("p16f877a.hex");
  messages.Queue(Answer::No);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "型号不对，继续吗?");
  EXPECT_EQ(rig.Pic().Program()[0], 0x3FFF);  // nothing erased or written
  EXPECT_EQ(rig.pic.goodChips, 0);
  ExpectNoHazard(rig);
}

// Code protection: a protected chip reads program memory as 0 and its
// EEPROM as 0 (CPD); verify fails, the buffer after a read holds zeros.
TEST(PicForms, CodeProtectionHidesData) {
  PicRig rig(sim::PicMidrangeSpec::F877A());
  rig.LoadHex("p16f877a.hex");
  auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 cfg=1 pkg=40");
  Configure87xa(form, ConfigOfImage() & ~0x2000 & ~0x0100, 0x1234);  // CP and CPD on
  ASSERT_TRUE(form.Click("Button1"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  ASSERT_TRUE(form.Click("ReadToFile"));
  EXPECT_EQ(DataBuffer[0], 0);
  EXPECT_EQ(DataBuffer[1], 0);
  ASSERT_TRUE(form.Click("RdData"));
  EXPECT_EQ(DataBuffer[kPicEepromBase], 0);
  // The chip erase with the address in the configuration space lifts it.
  ASSERT_TRUE(form.Click("Erase"));
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "OK");
  ExpectNoHazard(rig);
}

// The erase items "program" and "program+data" read back what the row's
// parts clear with the program memory: a cell left programmed there fails
// the erase.  The PIC16F87xA chip erase (DS39589) takes the configuration
// word; the PIC16F877 set-up erase (DS39025), the PIC16F84A (DS41046) and
// the PIC16F628A (DS41196) program erases from program memory leave it, and
// a chip with it programmed (stuck or not) erases "OK".
TEST(PicForms, ProgramEraseReadsBackWhatItsPartsClear) {
  struct Case {
    const char *name;
    sim::PicMidrangeSpec (*spec)();
    std::function<DeviceForm &(PicRig &)> open;
    int item;
    sim::AreaKind stuck;
    bool fails;
  };
  const auto f87xa = [](PicRig &r) -> DeviceForm & {
    return r.Open<TP16f87xa1>("PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=40");
  };
  const auto f628a = [](PicRig &r) -> DeviceForm & {
    return r.Open<TP16f628a1>("P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18");
  };
  const auto f87x = [](PicRig &r) -> DeviceForm & { return r.Open<TP16f87x>("P16F87X 8 #09 a0 00 00"); };
  const auto f84a = [](PicRig &r) -> DeviceForm & { return r.Open<TP16c8x>("P16C84 6 #05 60 00 00"); };
  using K = sim::AreaKind;
  const Case cases[] = {
      {"877A code+data, configuration", sim::PicMidrangeSpec::F877A, f87xa, 0, K::Config, true},
      {"877A code+data, program", sim::PicMidrangeSpec::F877A, f87xa, 0, K::Code, true},
      {"877A code+data, EEPROM", sim::PicMidrangeSpec::F877A, f87xa, 0, K::DataEeprom, true},
      {"628A program, configuration", sim::PicMidrangeSpec::F628A, f628a, 0, K::Config, false},
      {"628A program+data, EEPROM", sim::PicMidrangeSpec::F628A, f628a, 2, K::DataEeprom, true},
      {"877 program, configuration", sim::PicMidrangeSpec::F877, f87x, 0, K::Config, false},
      {"877 program+data, configuration", sim::PicMidrangeSpec::F877, f87x, 2, K::Config, false},
      {"877 program+data, EEPROM", sim::PicMidrangeSpec::F877, f87x, 2, K::DataEeprom, true},
      {"84A program, configuration", sim::PicMidrangeSpec::F84A, f84a, 0, K::Config, false},
      {"84A program, program", sim::PicMidrangeSpec::F84A, f84a, 0, K::Code, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PicRig rig(c.spec());
    auto &chip = rig.Pic();
    std::fill(chip.Program().begin(), chip.Program().end(), 0x3FFF);
    std::fill(chip.Eeprom().begin(), chip.Eeprom().end(), 0xFF);
    // Programmed, unprotected: the oscillator bits of the word cleared.
    chip.ConfigWord() = 0x3FFC;
    if (c.stuck == K::Code) chip.Program()[5] = 0x0000;
    if (c.stuck == K::DataEeprom) chip.Eeprom()[3] = 0x00;
    const std::vector<sim::ChipArea> areas = chip.AreaList();
    for (size_t i = 0; i < areas.size(); ++i)
      if (areas[i].kind == c.stuck) chip.StickBits(i, c.stuck == K::Config ? 0 : c.stuck == K::Code ? 5 : 3, 0x3);
    DeviceForm &form = c.open(rig);
    form.SetItemIndex("RadioGroup2", c.item);
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(ErrorFlag, c.fails ? 1 : 0) << form.Message();
    EXPECT_EQ(form.Message(), c.fails ? "擦除失败!" : "OK");
    ExpectNoHazard(rig);
  }
}

// The PIC16F870-874 (DS39025) know no Chip Erase (1Fh): the 87xA form's
// erase leaves a used one as it was, so its blank check fails (these parts
// take no PIC1687XA line).
TEST(PicForms, F87xaFormCannotEraseTheOlder87x) {
  PicRig rig(sim::PicMidrangeSpec::F873());
  std::fill(rig.Pic().Program().begin(), rig.Pic().Program().end(), 0x1234);
  auto &form = rig.Open<TP16f87xa1>("PIC1687XA 4 #09 60 00 00 fla=4096 ee=128 dly=4 cfg=0 pkg=28");
  for (int mode : {0, 1}) {
    form.SetItemIndex("RadioGroup2", mode);
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(rig.Pic().Program()[1], 0x1234u) << mode;
    ASSERT_TRUE(form.Click("Blank"));
    EXPECT_EQ(ErrorFlag, 1) << mode;
  }
  ExpectNoHazard(rig);
}

// A PIC16F628A running its own program (MCLR off, internal oscillator)
// refuses the VDD-first entry of the 87xA form; the 62xA form's VPP-first
// entry reads it.
TEST(PicForms, F628aWithMclrOffRefusesVddFirstEntry) {
  PicRig rig(sim::PicMidrangeSpec::F628A());
  rig.Pic().ConfigWord() = 0x3F50;
  {
    ScriptedMessages messages;
    messages.Queue(Answer::No);
    auto &form = rig.Open<TP16f87xa1>("PIC1687XA 9 #10 60 00 00 fla=2048 ee=128 pkg=18");
    ASSERT_TRUE(form.Click("RdConfig"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(messages.Questions().size(), 1u);
    EXPECT_GT(rig.Pic().entryRefusals, 0);
  }
  const int refusals = rig.Pic().entryRefusals;
  auto &form = rig.Open<TP16f628a1>("P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18");
  ASSERT_TRUE(form.Click("RdConfig"));
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(form.Message(), "Config = ff50");
  EXPECT_EQ(rig.Pic().entryRefusals, refusals);
  ExpectNoHazard(rig);
}

// Verify at 3.3 V reads the chip at 3.3 V and sets the normal VCC again,
// after a mismatch too.
TEST(PicForms, VerifyAtLowVoltageRestoresVcc) {
  PicRig rig(sim::PicMidrangeSpec::F84A());
  rig.LoadHex("p16f84a.hex");
  auto &form = rig.Open<TP16c8x>("P16C84 6 #05 60 00 00");
  Configure8x(form, ConfigOfImage(), IdOfImage());
  ASSERT_TRUE(form.Click("Button1"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  for (bool mismatch : {false, true}) {
    if (mismatch) rig.Pic().Program()[3] ^= 1;
    form.SetItemIndex("VeriyVolt", 1);
    rig.sim->ClearLogs();
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(ErrorFlag, mismatch ? 1 : 0) << form.Message();
    std::vector<std::string> vcc;
    for (const std::string &t : rig.sim->CommandTexts())
      if (t.rfind("SysSetVcc", 0) == 0) vcc.push_back(t);
    auto low = std::find(vcc.begin(), vcc.end(), "SysSetVcc 33");
    ASSERT_NE(low, vcc.end());
    EXPECT_NE(std::find(low, vcc.end(), "SysSetVcc 50"), vcc.end());
  }
  ExpectNoHazard(rig);
}

// The A parts: the erase button really erases (bulk erase commands) and
// lifts the code protection.
TEST(PicForms, F84aEraseClearsProgramDataAndProtection) {
  PicRig rig(sim::PicMidrangeSpec::F84A());
  std::fill(rig.Pic().Program().begin(), rig.Pic().Program().end(), 0x0000);
  std::fill(rig.Pic().Eeprom().begin(), rig.Pic().Eeprom().end(), 0x00);
  rig.Pic().ConfigWord() = 0x000D;  // code protected
  auto &form = rig.Open<TP16c8x>("P16C84 6 #05 60 00 00");
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(rig.Pic().Program()[0], 0x3FFF);
  EXPECT_EQ(rig.Pic().Program()[1023], 0x3FFF);
  EXPECT_EQ(rig.Pic().Eeprom()[63], 0xFF);
  EXPECT_EQ(rig.Pic().ConfigWord(), 0x3FFF);
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "全空!");
  ExpectNoHazard(rig);
}

// The configuration boxes of the 16C84 form: the code-protect bit and its
// copies (bits 13-4) all follow "Sec".
TEST(PicForms, P16c8xConfigWordFromControls) {
  PicRig rig(sim::PicMidrangeSpec::F84A());
  auto &form = rig.Open<TP16c8x>("P16C84 6 #05 60 00 00");
  struct {
    bool sec, wdt, pwrt;
    int osc;
    int word;
  } cases[] = {{false, true, false, 1, 0x3FF5}, {true, true, false, 1, 0x0005}, {false, false, true, 3, 0x3FFB}};
  for (const auto &c : cases) {
    form.SetItemIndex("RadioGroup1", c.osc);
    form.SetChecked("CheckBox1", c.sec);
    form.SetChecked("CheckBox2", c.wdt);
    form.SetChecked("CheckBox3", c.pwrt);
    ASSERT_TRUE(form.Click("WtConfig"));
    EXPECT_EQ(rig.Pic().ConfigWord(), c.word);
    rig.Pic().ConfigWord() = 0x3FFF;
  }
  ExpectNoHazard(rig);
}

// With no oscillator item selected (a ".CON" file's '/') the configuration
// word takes item & 3: RC (ExtClk on the PIC16F628); the other bits from
// the design-time boxes.
TEST(PicForms, NoOscillatorItemIsItemThree) {
  struct Case {
    std::function<sim::PicMidrangeSpec()> spec;
    std::function<DeviceForm &(PicRig &, const std::string &)> open;
    const char *line;
    const char *message;
  };
  for (const Case &c : {Case{sim::PicMidrangeSpec::F84, Opener<TP16c8x>(), "P16C84 5", "Config = 3ff7"},
                        Case{sim::PicMidrangeSpec::F877, Opener<TP16f87x>(), "P16F87X 8 #09 a0 00 00", "Config = 3fff"},
                        Case{sim::PicMidrangeSpec::F628, Opener<TP16f628x>(), "P16F628 2 #07 c0 00 00", "Config = 3fef"},
                        Case{sim::PicMidrangeSpec::F77, Opener<TP16f7x1>(), "P16F7X 8 #06 60 00 00", "Config = 3fff"},
                        Case{sim::PicMidrangeSpec::C74A, Opener<TP16c6x>(), "P16C61 6", "Config = 3fff"}}) {
    PicRig rig(c.spec());
    DeviceForm &form = c.open(rig, c.line);
    form.SetItemIndex("RadioGroup1", -1);
    form.Changed("CheckBox2");
    EXPECT_EQ(form.Message(), c.message) << c.line;
  }
}

// Mass production: three chips counted, a wait before each pass.
TEST(PicForms, MassProductionCountsThree) {
  PicRig rig(sim::PicMidrangeSpec::F877A());
  rig.sim->SetLogging(false);
  rig.LoadHex("p16f877a.hex");
  auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 cfg=1 pkg=40");
  Configure87xa(form, ConfigOfImage(), IdOfImage());
  rig.ui.massProduction = true;
  int chips = 3;
  rig.ui.nextChip = [&] { return chips-- > 0 ? 1 : 0; };
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(rig.pic.goodChips, 3);
  EXPECT_EQ(rig.ui.waits.size(), 4u);
  EXPECT_EQ(rig.ui.waits[0], 0xFFFFFFFFull | 0xFFull << 32);
  ExpectNoHazard(rig);
}

// The chip refuses what its specification does not allow: no VCC, a short
// programming time.
TEST(PicForms, ModelRefusesShortProgrammingAndNoVcc) {
  {
    PicRig rig(sim::PicMidrangeSpec::F877A());
    auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 #00 00 00 00 fla=8192 ee=256 cfg=1 pkg=40");
    // The programming-only cycle must last TPROG: a wait cut to nothing
    // by hand leaves the word unwritten.
    Ep3->SelectGndPin(31);
    Ep3->SelectVccPin(32);
    PutCommand1(0x1B);
    PutCommand1(0x34);
    FlushCommands();
    Ep3->SelectVppPin(1);
    SetPicSerialMode();
    SendIcspLoadCommand(LoadDataProgram, 0x0123);
    SendIcspCommand(BeginProgrammingOnly);
    SendIcspCommand(EndProgramming);
    FlushCommands();
    EXPECT_TRUE(rig.Pic().InProgramMode());
    Ep3->PowerOff();
    EXPECT_EQ(rig.Pic().shortCycles, 1);
    EXPECT_EQ(rig.Pic().Program()[0], 0x3FFF);
    (void)form;
  }
  {
    // VCC on the wrong pin: the chip never enters program mode and the
    // signature reads blank.
    PicRig rig(sim::PicMidrangeSpec::F877A());
    ScriptedMessages messages;
    messages.Queue(Answer::No);
    auto &form = rig.Open<TP16f87xa1>("PIC1687XA 7 #0e 20 00 00 fla=8192 ee=256 cfg=1");  // DIP28 pins
    ASSERT_TRUE(form.Click("ReadToFile"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_FALSE(rig.Pic().InProgramMode());
  }
}

// The PIC16F877A's own erase commands and configuration word: 09 erases
// program memory by itself (and, from the configuration space, the
// configuration word and IDs), 0B the data EEPROM; unimplemented
// configuration bits read 1 whatever was written.
TEST(PicForms, F877aBulkErasesAndUnimplementedConfigBits) {
  PicRig rig(sim::PicMidrangeSpec::F877A());
  auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 #00 00 00 00 fla=8192 ee=256 cfg=1 pkg=40");
  auto &pic = rig.Pic();
  std::fill(pic.Program().begin(), pic.Program().end(), 0x1234);
  std::fill(pic.Eeprom().begin(), pic.Eeprom().end(), 0x5A);
  pic.ConfigWord() = 0x2100;  // not protected; bits 12, 5 and 4 stored as 0
  Ep3->SelectGndPin(31);
  Ep3->SelectVccPin(32);
  PutCommand1(0x1B);
  PutCommand1(0x34);
  FlushCommands();
  Ep3->SelectVppPin(1);
  SetPicSerialMode();
  SendIcspReadCommand(ReadDataProgram);  // word 0 before the erase
  SendIcspCommand(BulkEraseData);
  for (int i = 0; i < 9; ++i) PutCommand1(kiv::CmdWait1ms);
  SendIcspCommand(BulkEraseProgram);
  for (int i = 0; i < 9; ++i) PutCommand1(kiv::CmdWait1ms);
  SendIcspLoadCommand(LoadConfiguration, 0x3FFF);
  for (int i = 0; i < 7; ++i) SendIcspCommand(IncrementAddress);
  SendIcspReadCommand(ReadDataProgram);  // the configuration word, still 2100 as stored
  FlushCommands();
  uint8_t reply[64] = {};
  ReadReply64(reply);
  EXPECT_EQ((reply[0] | reply[1] << 8) & 0x3FFF, 0x1234);
  EXPECT_EQ((reply[2] | reply[3] << 8) & 0x3FFF, 0x3130);  // bits 12, 5 and 4 read 1
  EXPECT_EQ(pic.Program(), std::vector<uint32_t>(8192, 0x3FFF));
  EXPECT_EQ(pic.Eeprom(), std::vector<uint32_t>(256, 0xFF));
  EXPECT_EQ(pic.ConfigWord(), 0x2100u);  // a program erase from address 0 keeps it
  SendIcspCommand(BulkEraseProgram);     // from the configuration space: configuration and IDs too
  for (int i = 0; i < 9; ++i) PutCommand1(kiv::CmdWait1ms);
  FlushCommands();
  Ep3->PowerOff();
  EXPECT_EQ(pic.ConfigWord() & 0x2FCF, 0x2FCFu);
  EXPECT_EQ(pic.ignoredCommands, 0);
  (void)form;
}

// Device lines that the forms cannot work are refused with a clear message.
TEST(PicForms, BadDeviceLinesRefused) {
  PicRig rig(sim::PicMidrangeSpec::F877A());
  struct {
    const char *line;
    const char *text;
  } cases[] = {
      {"PIC1687XA 8 #0e 20 00 00 ee=256 cfg=1 pkg=40", "器件行缺少程序区大小 (fla=)"},
      {"PIC1687XA 6 fla=8192", "器件行没有给出管脚"},
      {"PIC1687XA 8 fla=8192", "器件行缺少封装 (pkg=)"},
      {"PIC1687XA 25 fla=8192 pkg=40", "器件行的型号 25 不在本窗口的器件表中"},
      {"PIC1687XA 8 fla=9000 pkg=40", "程序区大小 (fla=) 超出范围"},
  };
  for (const auto &c : cases) {
    auto &form = rig.Open<TP16f87xa1>(c.line);
    rig.sim->ClearLogs();
    ASSERT_TRUE(form.Click("Write")) << c.line;
    EXPECT_EQ(form.Message(), c.text) << c.line;
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(rig.Pic().Program()[0], 0x3FFF);
  }
  ExpectNoHazard(rig);
}

// Side files: the 87xA form keeps its configuration word in ".CON" (two
// bytes, high first), the 16C84 form its boxes as text.
TEST(PicForms, SideFilesRoundTrip) {
  PicRig rig(sim::PicMidrangeSpec::F877A());
  {
    auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 fla=8192 ee=256 cfg=1 pkg=40");
    Configure87xa(form, 0x3F72, 0);
    form.OnClose();
  }
  std::ifstream in(rig.dir / "image.CON", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, WithSideKind(std::string("\xFF\x72", 2), "TP16f87xa1"));
  {
    auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 fla=8192 ee=256 cfg=1 pkg=40");
    EXPECT_EQ(static_cast<TP16f87xa1 &>(form).ConfigWord, 0xFF72);
    EXPECT_TRUE(form.Checked("CheckBox1"));   // bit 0 = 0: ticked
    EXPECT_FALSE(form.Checked("CheckBox2"));  // bit 1 = 1
    form.OnClose();
  }
  // Every byte value survives close and reopen: 1Ah is data, not the text
  // stream's end; 0Ah goes to disk as 0D 0A and comes back.
  for (int word : {0x3F1A, 0xFF1A, 0x1A3F, 0x0A0D, 0x0D0A, 0x0A0A}) {
    {
      auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 fla=8192 ee=256 cfg=1 pkg=40");
      static_cast<TP16f87xa1 &>(form).ConfigWord = word;
      form.OnClose();
    }
    auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 fla=8192 ee=256 cfg=1 pkg=40");
    EXPECT_EQ(static_cast<TP16f87xa1 &>(form).ConfigWord, word) << std::hex << word;
  }
  // Short, long and CR LF files (as the older program wrote them: a 0Ah as
  // 0D 0A) read back the same word (a missing byte counts as 0xFF), never a
  // crash.
  struct {
    std::string content;
    int word;
  } files[] = {{"", 0xFFFF},
               {"\x3F", 0x3FFF},
               {"\x3F\x10\r\n\x1A junk", 0x3F10},
               {"\r\n\x10", 0x0A10},
               {"\x3F\r\n", 0x3F0A},
               {"\x3F\x1A\x10", 0x3F1A}};
  for (const auto &f : files) {
    std::ofstream(rig.dir / "image.CON", std::ios::binary) << f.content;
    auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 fla=8192 ee=256 cfg=1 pkg=40");
    EXPECT_EQ(static_cast<TP16f87xa1 &>(form).ConfigWord, f.word) << f.content.size();
  }

  PicRig rig84(sim::PicMidrangeSpec::F84A());
  std::ofstream(rig84.dir / "image.CON", std::ios::binary) << "101";
  auto &form = rig84.Open<TP16c8x>("P16C84 6");
  EXPECT_TRUE(form.Checked("CheckBox1"));
  EXPECT_FALSE(form.Checked("CheckBox2"));
  EXPECT_TRUE(form.Checked("CheckBox3"));
  EXPECT_EQ(form.ItemIndex("RadioGroup1"), -1);
  form.SetItemIndex("RadioGroup1", 2);
  form.SetText("Edit1", "ab");
  form.OnClose();
  std::ifstream in84(rig84.dir / "image.CON", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in84)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, WithSideKind(std::string("1012ab\0\0", 8), "TP16c8x"));
}

// The bytes of the load framing and of one word recipe per form.
TEST(PicIcsp, LoadFramingAndWordRecipes) {
  EXPECT_EQ(IcspCode(0x02, IcspCoding::HighBitsSet), 0xF2);
  EXPECT_EQ(IcspCode(0x07, IcspCoding::HighBitsSet), 0x07);
  EXPECT_EQ(IcspCode(0x18, IcspCoding::HighBitsSet), 0x18);
  PicRig rig(sim::PicMidrangeSpec::F877A());
  auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 fla=1 ee=0 dly=2 cfg=1 pkg=40");
  form.SetChecked("CheckBoxErase", false);
  rig.sim->ClearLogs();
  DataBuffer[0] = 0xFF;
  DataBuffer[1] = 0xFF;
  ASSERT_TRUE(form.Click("Write"));
  std::vector<std::string> t = rig.sim->CommandTexts();
  auto at = std::find(t.begin(), t.end(), "CmdPicLoadData 0x02 0xFE 0x7F");
  ASSERT_NE(at, t.end());
  std::vector<std::string> recipe(at, at + 6);
  EXPECT_EQ(recipe, (std::vector<std::string>{"CmdPicLoadData 0x02 0xFE 0x7F", "CmdPicCommand 0x18", "CmdWait1ms",
                                              "CmdWait1ms", "CmdPicCommand 0x17", "CmdPicCommand 0x06"}));
  EXPECT_EQ(DataBuffer[1], 0x3F);  // the buffer holds what was written
}

// The model's quiet time between its timed cycles lets the programmer
// leave out the updates of waits and repeated levels: the auto run (erase,
// program, EEPROM, configuration), the read and the verify give the same
// commands at the same times, the same chip and no hazard either way.
TEST(PicShortcuts, MidRangeFormShowsTheSameWithAndWithoutShortcuts) {
  struct Shown {
    SimShown sim;
    std::vector<uint32_t> program, eeprom;
    uint32_t config = 0;
    std::vector<int> errors;
  };
  auto run = [](bool shortcuts) {
    Shown r;
    PicRig rig(sim::PicMidrangeSpec::F877A());
    rig.sim->SetShortcuts(shortcuts);
    std::fill(rig.Pic().Program().begin(), rig.Pic().Program().end(), 0x1234);
    std::fill(rig.Pic().Eeprom().begin(), rig.Pic().Eeprom().end(), 0x5A);
    rig.LoadHex("p16f877a.hex");
    DeviceForm &form = rig.Open<TP16f87xa1>("PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=40");
    Configure87xa(form, ConfigOfImage(), IdOfImage());
    for (const char *button : {"Button1", "ReadToFile", "RdData", "Verify"}) {
      EXPECT_TRUE(form.Click(button)) << button;
      r.errors.push_back(ErrorFlag);
    }
    r.program = rig.Pic().Program();
    r.eeprom = rig.Pic().Eeprom();
    r.config = rig.Pic().ConfigWord();
    r.sim = ShowSim(*rig.sim, 0);
    return r;
  };
  const Shown fast = run(true), full = run(false);
  EXPECT_EQ(fast.errors, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(fast.errors, full.errors);
  EXPECT_TRUE(fast.program == full.program && fast.eeprom == full.eeprom);
  EXPECT_EQ(fast.config, full.config);
  ExpectSameSim(fast.sim, full.sim);
}
}  // namespace
}  // namespace kiv::test::pic_forms_test
namespace kiv::test::pic_forms_test {
namespace {

// The calibrated parts keep the oscillator calibration and the band-gap bits
// through every erase mode (and the bulk erase of a line without EEPROM);
// a protected chip whose calibration the form never read is not erased.
TEST(PicForms, CalibratedPartsKeepCalibrationInEveryErase) {
  struct {
    const char *line;
    int mode;
  } cases[] = {
      {"PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 pkg=8", 0},
      {"PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 pkg=8", 1},
      {"PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 pkg=8", 2},
      {"PIC12F 9 #0f c0 00 00 fla=1024 ee=0 dly=3 pkg=8", 2},
  };
  for (const auto &c : cases) {
    PicRig rig(sim::PicMidrangeSpec::F675());
    std::fill(rig.Pic().Program().begin(), rig.Pic().Program().end(), 0x0555);
    std::fill(rig.Pic().Eeprom().begin(), rig.Pic().Eeprom().end(), 0x5A);
    rig.Pic().Program()[1023] = 0x3460;
    rig.Pic().ConfigWord() = 0x2184;
    auto &form = rig.Open<TP12fxxx>(c.line);
    form.SetItemIndex("RadioGroup2", c.mode);
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(form.Message(), "OK") << c.line << " mode " << c.mode;
    EXPECT_EQ(rig.Pic().Program()[1023], 0x3460u) << c.mode;
    EXPECT_EQ(rig.Pic().ConfigWord() & 0x3000, 0x2000u) << c.mode;
    const bool program = c.mode != 1, data = c.mode != 0 && std::string(c.line).find("ee=0") == std::string::npos;
    EXPECT_EQ(rig.Pic().Program()[0], program ? 0x3FFFu : 0x0555u) << c.mode;
    EXPECT_EQ(rig.Pic().Eeprom()[0], data ? 0xFFu : 0x5Au) << c.mode;
    if (program) {  // the erase from the configuration space lifts everything but the calibration
      EXPECT_EQ(rig.Pic().ConfigWord() & 0x31FF, 0x21FFu);
      ASSERT_TRUE(form.Click("Blank"));
      // The blank check reads the data EEPROM too: the data the program
      // erase left is no blank chip.
      const bool noEeprom = std::string(c.line).find("ee=0") != std::string::npos;
      EXPECT_EQ(form.Message(), data || noEeprom ? "OK" : "数据不空!") << c.mode;
    }
    ExpectNoHazard(rig);
  }
  // Code protected, never read by this form: refused, nothing erased.
  PicRig rig(sim::PicMidrangeSpec::F630());
  rig.Pic().Program()[1023] = 0x3460;
  rig.Pic().Program()[0] = 0x0123;
  rig.Pic().ConfigWord() = 0x3004;  // CP and CPD on
  auto &form = rig.Open<TP16f630x>("PIC16F630 9 #10 c0 00 00 fla=1024 ee=128 dly=3 pkg=14");
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "读不出校准字 (芯片已加密?)，不擦除");
  EXPECT_EQ(rig.Pic().Program()[0], 0x0123u);
  ExpectNoHazard(rig);
}

// Two chips on one form, the form never closed: the first erased well, the
// second code-protected (its calibration reads 0).  The second is refused
// and left whole: the first chip's calibration is never written onto it.
TEST(PicForms, CalibrationIsNeverCarriedToTheNextChip) {
  PicRig rig(sim::PicMidrangeSpec::F675());
  rig.Pic().Program()[1023] = 0x3460;
  auto &form = rig.Open<TP12fxxx>("PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 pkg=8");
  ASSERT_TRUE(form.Click("Erase"));
  ASSERT_EQ(form.Message(), "OK");
  ASSERT_EQ(rig.Pic().Program()[1023], 0x3460u);

  rig.sim->RemoveChip();
  auto second = std::make_unique<sim::PicMidrange>(sim::PicMidrangeSpec::F675());
  second->Program()[1023] = 0x3455;  // its own calibration, unreadable while protected
  second->Program()[0] = 0x0123;
  second->ConfigWord() = 0x3004;  // CP and CPD on
  ASSERT_TRUE(rig.sim->InsertChip(std::move(second)));
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "读不出校准字 (芯片已加密?)，不擦除");
  EXPECT_EQ(rig.Pic().Program()[0], 0x0123u) << "erased";
  EXPECT_EQ(rig.Pic().Program()[1023], 0x3455u) << "the first chip's calibration written";
  ExpectNoHazard(rig);
}

// A new chip as it leaves the factory (RETLW k in the last word, its
// band-gap bits set): a plain auto ends well and keeps both.
TEST(PicForms, FreshCalibratedChipPassesPlainAuto) {
  PicRig rig(sim::PicMidrangeSpec::F675());
  rig.sim->SetLogging(false);
  const uint32_t calibration = rig.Pic().Program()[1023], bandGap = rig.Pic().ConfigWord() & 0x3000;
  EXPECT_EQ(calibration & 0x3F00, 0x3400u);
  EXPECT_NE(bandGap, 0x3000u);
  rig.LoadHex("p12f675.hex");
  const int config = ConfigOfImage();
  auto &form = rig.Open<TP12fxxx>("PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8");
  Configure87xa(form, config, IdOfImage());
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(rig.pic.goodChips, 1);
  for (int w = 0; w < 1023; ++w) ASSERT_EQ(rig.Pic().Program()[w], PicRig::Word(w)) << "word " << w;
  EXPECT_EQ(rig.Pic().Program()[1023], calibration);
  EXPECT_EQ(rig.Pic().ConfigWord() & 0x31FF, (static_cast<uint32_t>(config) & 0x01FF) | bandGap);
  ExpectNoHazard(rig);
}

// A configuration write keeps the chip's band-gap bits whatever the boxes
// say, and the form shows them afterwards.
TEST(PicForms, CalibratedConfigWriteKeepsBandGap) {
  PicRig rig(sim::PicMidrangeSpec::F675());
  rig.Pic().ConfigWord() = 0x1FFF;
  auto &form = rig.Open<TP12fxxx>("PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 pkg=8");
  Configure87xa(form, 0x3FFF, 0x1234);
  ASSERT_TRUE(form.Click("WtConfig"));
  EXPECT_EQ(rig.Pic().ConfigWord() & 0x31FF, 0x11FFu);
  EXPECT_EQ(static_cast<TP12fxxx &>(form).ConfigWord & 0x3FFF, 0x1FFF);
  ExpectNoHazard(rig);
}

}  // namespace
}  // namespace kiv::test::pic_forms_test
namespace kiv::test::pic_forms_test {
namespace {

// The PIC16F7x form's configuration word from its radio group and boxes,
// written to the chip (unimplemented bits read 1).
TEST(PicForms, P16f7xConfigWordFromControls) {
  PicRig rig(sim::PicMidrangeSpec::F77());
  auto &form = rig.Open<TP16f7x1>("P16F7X 8 #06 60 00 00");
  struct {
    bool sec, wdt, pwrt, boden;
    int osc;
    int word;
  } cases[] = {{false, false, false, false, 3, 0x3FBB}, {true, true, true, true, 0, 0x3FE4}};
  for (const auto &c : cases) {
    ASSERT_TRUE(form.Click("Erase"));
    form.SetItemIndex("RadioGroup1", c.osc);
    form.SetChecked("CheckBox1", c.sec);
    form.SetChecked("CheckBox2", c.wdt);
    form.SetChecked("CheckBox3", c.pwrt);
    form.SetChecked("CheckBox4", c.boden);
    ASSERT_TRUE(form.Click("WtConfig"));
    EXPECT_EQ(form.Message(), Format("Config = %04x", c.word));
    ASSERT_TRUE(form.Click("RdConfig"));
    EXPECT_EQ(form.Message(), Format("Config = %04x", c.word | 0xC000));
  }
  ExpectNoHazard(rig);
}

}  // namespace
}  // namespace kiv::test::pic_forms_test
namespace kiv::test::pic_forms_test {
namespace {

// The parameter-driven form: its ".fee" side file ticks the boxes of the
// zero bits; a device line whose dly= is shorter than the part's 4 ms
// programming cycle gets words the chip ignored, caught by the verify.
TEST(PicForms, P16fEExFeeFileAndShortDelay) {
  PicRig rig(sim::PicMidrangeSpec::F877());
  std::ofstream(rig.dir / "image.fee", std::ios::binary) << std::string("\x3F\xF1", 2);
  {
    auto &form = rig.Open<TP16fEEx>("PIC16FEE 8 #09 a0 00 00 fla=8192 ee=256 dly=4 pkg=40");
    for (int k = 0; k < 16; ++k) {
      const bool zero = !((0x3FF1 >> k) & 1);
      EXPECT_EQ(form.Checked(Format("CheckBox%d", k + 1)), zero) << k;
    }
    form.SetChecked("CheckBox1", false);
    form.Changed("CheckBox1");
    form.OnClose();
  }
  std::ifstream in(rig.dir / "image.fee", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            WithSideKind(std::string("\x3F\xF1", 2), "TP16fEEx"));
  rig.LoadHex("p16f877.hex");
  auto &form = rig.Open<TP16fEEx>("PIC16FEE 8 #09 a0 00 00 fla=8192 ee=256 dly=3 pkg=40");
  form.SetChecked("CheckBoxErase", false);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "校对出错!");
  EXPECT_GT(rig.Pic().ignoredCommands, 0);
  ExpectNoHazard(rig);
}

}  // namespace
}  // namespace kiv::test::pic_forms_test
namespace kiv::test::pic_forms_test {
namespace {

// Controls by line and edition: TP16fx with cfg= 8 or 9 names no bit,
// TP16f87xa1 with one outside 0-9 those of row 0; the
// English PIC12F6XX form has the "Quick Programe" box, not a speed list, and
// the English PIC12F form the other way round; the English PIC16F630 form
// labels its package.
TEST(PicForms, CaptionlessConfigRowsAndEnglishQuickBox) {
  {
    PicRig rig(sim::PicMidrangeSpec::F72());
    for (const char *line : {"PIC16F 9 #00 a0 00 00 fla=2048 cfg=8 pkg=28", "PIC16F 9 #00 a0 00 00 fla=2048 cfg=9 pkg=28"}) {
      auto &form = rig.Open<TP16fx>(line);
      for (int k = 1; k <= 16; ++k) EXPECT_EQ(form.GetControl(Format("CheckBox%d", k)).caption, "") << line << " " << k;
    }
    ExpectNoHazard(rig);
  }
  {
    // A cfg= below 0 names the bits of row 0, as one above 9 does.
    PicRig rig(sim::PicMidrangeSpec::F877A());
    for (const char *line : {"PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 cfg=-1 pkg=40",
                             "PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 cfg=12 pkg=40"}) {
      auto &form = rig.Open<TP16f87xa1>(line);
      EXPECT_EQ(form.GetControl("CheckBox1").caption, "FOSC0") << line;
      EXPECT_EQ(form.GetControl("CheckBox12").caption, "RESV") << line;
    }
  }
  SetEdition(Edition::English);
  {
    PicRig rig(sim::PicMidrangeSpec::F629());
    auto &form = rig.Open<TP12f16f6xx1>("PIC12F6XX 9 #0f 80 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8");
    EXPECT_EQ(form.GetControl("CheckBox17").caption, "Quick Programe");
    EXPECT_FALSE(form.HasControl("Speed"));
  }
  {
    // ... while the English PIC12F form has the speed list.
    PicRig rig(sim::PicMidrangeSpec::F629());
    auto &form = rig.Open<TP12fxxx>("PIC12F 9 #0f 80 00 00 fla=1024 ee=128 dly=3 pkg=8");
    EXPECT_TRUE(form.HasControl("Speed"));
    EXPECT_FALSE(form.HasControl("CheckBox17"));
  }
  {
    // The English PIC16F630 form names every package it places.
    PicRig rig(sim::PicMidrangeSpec::F630());
    for (const char *pkg : {"40", "28", "18", "14", "8"}) {
      auto &form = rig.Open<TP16f630x>(std::string("PIC16F630 9 #10 c0 00 00 fla=1024 ee=128 dly=3 pkg=") + pkg);
      EXPECT_EQ(form.GetControl("Package").caption, std::string("PKG:DIP") + pkg);
    }
  }
  SetEdition(Edition::Chinese);
}

// Without the hex window the program and data writes refuse as a failure:
// an auto run with verify unticked ends failed, no chip counted, nothing
// written.
TEST(PicForms, WritesWithoutHexWindowFail) {
  struct {
    const char *keep;  // the one write step left ticked
  } cases[] = {{"CheckBoxWrite"}, {"CheckBoxrWrData"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keep);
    PicRig rig(sim::PicMidrangeSpec::F877A());
    ScriptedMessages messages;
    auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=40");
    for (const char *box : {"CheckBoxErase", "CheckBoxBlank", "CheckBoxWrite", "CheckBoxVer", "CheckBoxrWrData",
                            "CheckBoxConfig"})
      form.SetChecked(box, std::string(box) == c.keep);
    std::fill(DataBuffer, DataBuffer + 0x4400, 0x00);
    rig.pic.exists = false;
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(rig.pic.goodChips, 0);
    EXPECT_EQ(rig.Pic().Program()[0], 0x3FFFu);
    EXPECT_EQ(rig.Pic().Eeprom()[0], 0xFFu);
    ExpectNoHazard(rig);
  }
}

// A program size past the 8K words the chip's address counter reaches is
// refused at set-up: its words past 1FFFh went over the first ones.
TEST(PicForms, ProgramSizePastTheAddressCounterRefused) {
  PicRig rig(sim::PicMidrangeSpec::F877A());
  auto &form = rig.Open<TP16f87xa1>("PIC1687XA 8 #0e 20 00 00 fla=8320 ee=256 dly=1 cfg=1 pkg=40");
  std::fill(DataBuffer, DataBuffer + 0x4200, 0x00);
  DataBuffer[2 * 8192] = 0x34;
  DataBuffer[2 * 8192 + 1] = 0x12;
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(ErrorFlag, 1) << form.Message();
  EXPECT_EQ(rig.Pic().Program()[0], 0x3FFFu);
}

// A verify at the 2.5 V item whose supply check fails leaves VCC at the
// form's normal level: the next operation does not run at 2.5 V.
TEST(PicForms, FailedVerifyCheckRestoresVcc) {
  PicRig rig(sim::PicMidrangeSpec::F84A());
  auto &form = rig.Open<TP16c8x>("P16C84 6 #05 60 00 00");
  form.SetItemIndex("VeriyVolt", 2);
  rig.sim->InjectedFaults().statusHook = [](sim::SimProgrammer &, uint8_t *status) {
    if (LastVcc == 2500) status[0] = status[1] = 0;
  };
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  std::vector<int> levels;
  rig.sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &, uint8_t *) { levels.push_back(LastVcc); };
  ASSERT_TRUE(form.Click("ReadToFile"));
  rig.sim->InjectedFaults().statusHook = nullptr;
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels, std::vector<int>(levels.size(), 5000));
}

// The erase set-up sequence goes out plain, 0x08 too, on the forms that
// send their other commands with the spare bits set; the PIC12F6xx form has
// the data-buffer label of its sibling form.
TEST(PicForms, EraseSetupSequenceAndDataLabel) {
  PicRig rig(sim::PicMidrangeSpec::F877());
  auto &form = rig.Open<TP16fEEx>("PIC16FEE 8 #09 a0 00 00 fla=8192 ee=256 dly=4 cfg=0 pkg=40");
  form.SetItemIndex("RadioGroup2", 3);
  rig.sim->ClearLogs();
  ASSERT_TRUE(form.Click("Erase"));
  const std::vector<std::string> t = rig.sim->CommandTexts();
  EXPECT_EQ(std::count(t.begin(), t.end(), "CmdPicCommand 0xF8"), 0);
  EXPECT_GE(std::count(t.begin(), t.end(), "CmdPicCommand 0x08"), 2);
  ExpectNoHazard(rig);
  PicRig rig6(sim::PicMidrangeSpec::F629());
  auto &f6 = rig6.Open<TP12f16f6xx1>("PIC12F6XX 9 #0f 80 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8");
  ASSERT_TRUE(f6.HasControl("Label4"));
  EXPECT_EQ(f6.GetControl("Label4").caption, "数据缓冲区地址：4000h");
}

// A part with a second configuration word (cf2=), in 40 and 28 pins as the
// lists give them: both words, the IDs and the program go in by the auto
// sequence over an old protected image and come back by a configuration read.
TEST(PicForms, SecondConfigWordRoundTrip) {
  const std::pair<sim::PicMidrangeSpec (*)(), const char *> cases[] = {
      {&sim::PicMidrangeSpec::F777, "PIC16F 8 #0d e0 00 00 fla=8192 cfg=7 cf2=1 pkg=40"},
      {&sim::PicMidrangeSpec::F767, "PIC16F 9 #0e a0 00 00 fla=8192 cfg=7 cf2=1 pkg=28"},
  };
  for (const auto &[spec, line] : cases) {
    SCOPED_TRACE(line);
    PicRig rig(spec());
    rig.sim->SetLogging(false);
    std::fill(rig.Pic().Program().begin(), rig.Pic().Program().end(), 0x1234);
    rig.Pic().ConfigWord() = 0;
    rig.Pic().Config2Word() = 0;
    rig.LoadHex("p16f777.hex");
    const int config = ConfigOfImage(), config2 = (DataBuffer[0x4010] | DataBuffer[0x4011] << 8) & 0x3FFF;
    auto &form = rig.Open<TP16fx>(line);
    EXPECT_EQ(form.GetControl("CheckBox19").caption, "BORSEN");
    Configure87xa(form, config, IdOfImage());
    const int bits[3] = {0, 1, 6};
    for (int k = 0; k < 3; ++k) form.SetChecked(Format("CheckBox%d", 17 + k), !((config2 >> bits[k]) & 1));
    form.Changed("CheckBox19");
    ASSERT_TRUE(form.Click("Button1"));
    ASSERT_EQ(ErrorFlag, 0) << form.Message();
    for (int w = 0; w < 8192; ++w) ASSERT_EQ(rig.Pic().Program()[w], PicRig::Word(w)) << "word " << w;
    EXPECT_EQ(rig.Pic().ConfigWord() & 0x3FFF, config);
    ASSERT_TRUE(form.Click("RdConfig"));
    EXPECT_EQ(form.Message(), Format("Config1=%04x, Config2=%04x", config | 0xC000, config2 | 0xC000));
    // The verify compares the second word too, each bit the form writes,
    // the ones written 0 as well as those written 1.
    ErrorFlag = 0;
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(ErrorFlag, 0) << form.Message();
    for (const int bit : bits) {
      SCOPED_TRACE("bit " + std::to_string(bit) + " of 2008h changed");
      rig.Pic().Config2Word() ^= 1u << bit;
      form.Click("Verify");
      EXPECT_EQ(ErrorFlag, 1) << form.Message();
      EXPECT_NE(form.Message(), "OK");
      rig.Pic().Config2Word() ^= 1u << bit;
      ErrorFlag = 0;
    }
    ExpectNoHazard(rig);
  }
}

// The PIC16F767's blank check reads its second configuration word, which
// the erase clears with the first (DS30492): a chip with one bit of it
// programmed (0, 1 or 6: the bits it has) and nothing else is not blank.
TEST(PicForms, BlankCheckReadsTheSecondConfigWord) {
  for (const int bit : {-1, 0, 1, 6}) {
    SCOPED_TRACE(bit < 0 ? std::string("a blank chip") : "bit " + std::to_string(bit) + " of 2008h programmed");
    PicRig rig(sim::PicMidrangeSpec::F767());
    rig.sim->SetLogging(false);
    if (bit >= 0) rig.Pic().Config2Word() &= ~(1u << bit);
    auto &form = rig.Open<TP16fx>("PIC16F 9 #0e a0 00 00 fla=8192 cfg=7 cf2=1 pkg=28");
    ErrorFlag = 0;
    form.Click("Blank");
    EXPECT_EQ(ErrorFlag, bit < 0 ? 0 : 1) << form.Message();
    EXPECT_EQ(form.Message() == "控制字（CONFIG） 不空!", bit >= 0) << form.Message();
    ExpectNoHazard(rig);
  }
}

// The chip's VDD lead, then its VSS lead, out of contact: every button and
// the auto fail, and the programming voltage never reaches the chip (the
// configuration writes, the PIC18 ID read and write, and the PIC16C8x data
// write and auto raised VPP first and found the bad contact after).
// Makes a fresh chip model of a part: Maker<sim::PicMidrange>(&sim::PicMidrangeSpec::F72).
template <class Model, class Spec>
std::function<std::unique_ptr<sim::ChipModel>()> Maker(Spec (*spec)()) {
  return [spec] { return std::unique_ptr<sim::ChipModel>(std::make_unique<Model>(spec())); };
}

TEST(PicForms, SupplyLeadOutOfContactFailsBeforeVpp) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
    std::function<PicForm &(PicRig &)> open;
  };
  const auto baseline = [](sim::PicBaselineSpec (*spec)()) { return Maker<sim::PicBaseline>(spec); };
  const auto midrange = [](sim::PicMidrangeSpec (*spec)()) { return Maker<sim::PicMidrange>(spec); };
  const Case cases[] = {
      {"P12C508", baseline(&sim::PicBaselineSpec::C508A),
       [](PicRig &r) -> PicForm & { return r.Open<TP12c508x>("P12C508 1"); }},
      {"P12F508", baseline(&sim::PicBaselineSpec::F508),
       [](PicRig &r) -> PicForm & { return r.Open<TP12f508x>("P12F508 1"); }},
      {"PIC16F5XX", baseline(&sim::PicBaselineSpec::F505),
       [](PicRig &r) -> PicForm & { return r.Open<TP16f50x1>("PIC16F5XX 2 fla=1024 cfg=0 pkg=14"); }},
      {"PIC16F5X", baseline(&sim::PicBaselineSpec::F57),
       [](PicRig &r) -> PicForm & { return r.Open<TP16f5x>("PIC16F5X 2 fla=2048 dly=2 vcc=5000 pkg=29"); }},
      {"P16C84", midrange(&sim::PicMidrangeSpec::F84A),
       [](PicRig &r) -> PicForm & { return r.Open<TP16c8x>("P16C84 6 #05 60 00 00"); }},
      {"P16F7X", midrange(&sim::PicMidrangeSpec::F77),
       [](PicRig &r) -> PicForm & { return r.Open<TP16f7x1>("P16F7X 8 #06 60 00 00"); }},
      {"PIC16F", midrange(&sim::PicMidrangeSpec::F72),
       [](PicRig &r) -> PicForm & { return r.Open<TP16fx>("PIC16F 3 #00 a0 00 00 fla=2048 cfg=2 pkg=28"); }},
      {"P18FXX2", Maker<sim::Pic18>(&sim::Pic18Spec::F452),
       [](PicRig &r) -> PicForm & {
         return r.Open<TP18fxx2>("P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=40");
       }},
  };
  for (const Case &c : cases) {
    for (const bool vdd : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (vdd ? " VDD" : " VSS") + " lead out of contact");
      PicRig rig(c.chip(), 4590);
      rig.sim->SetLogging(false);
      std::fill(DataBuffer, DataBuffer + 0x10000, 0xFF);
      PicForm &form = c.open(rig);
      const uint64_t lead = sim::Bit(vdd ? form.SelectedRow()->VccPin : form.SelectedRow()->GndPin);
      ASSERT_NE(lead & rig.Chip().OccupiedPins(), 0u);
      rig.sim->SetBadContact(lead);
      bool vpp = false;
      rig.sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &s, uint8_t *) {
        const sim::SocketState &k = s.Socket();
        if (k.vppMv > sim::kHighVoltageMv && ((k.vppPins | sim::Bit(k.hvPin)) & s.Chip()->OccupiedPins() & ~lead))
          vpp = true;
      };
      std::vector<std::string> buttons = form.OperationButtons();
      if (form.HasControl("Button1")) buttons.push_back("Button1");
      for (const std::string &b : buttons) {
        vpp = false;
        ErrorFlag = 0;
        ASSERT_TRUE(form.Click(b));
        EXPECT_EQ(ErrorFlag, 1) << b << ": " << form.Message();
        EXPECT_FALSE(vpp) << b;
      }
      rig.sim->InjectedFaults().statusHook = nullptr;
      EXPECT_TRUE(rig.sim->Hazards().empty()) << rig.sim->HazardTexts().front();
      EXPECT_EQ(rig.pic.goodChips, 0);
    }
  }
}

// The lead that carries VPP, and the PIC18's programming data lead, out of
// contact: the contact check fails the auto at once, nothing written or
// counted (the DIP28 rows left MCLR/VPP on socket pin 7 unsensed, the DIP14
// rows RA3/MCLR/VPP on 30, the PIC18 rows RB7/PGD on 34 and 40).
TEST(PicForms, ProgrammingLeadOutOfContactFailsTheContactCheck) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
    std::function<PicForm &(PicRig &)> open;
    int pin;
  };
  const Case cases[] = {
      {"PIC16F72 MCLR", Maker<sim::PicMidrange>(&sim::PicMidrangeSpec::F72),
       [](PicRig &r) -> PicForm & { return r.Open<TP16fx>("PIC16F 3 #00 a0 00 00 fla=2048 cfg=2 pkg=28"); }, 7},
      {"PIC16F630 MCLR", Maker<sim::PicMidrange>(&sim::PicMidrangeSpec::F630),
       [](PicRig &r) -> PicForm & {
         return r.Open<TP16f630x>("PIC16F630 9 #10 c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=14");
       },
       30},
      {"PIC18F252 PGD", Maker<sim::Pic18>(&sim::Pic18Spec::F252),
       [](PicRig &r) -> PicForm & {
         return r.Open<TP18fxx2>("P18FXX2 1 #00 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=28");
       },
       34},
      {"PIC18F452 PGD", Maker<sim::Pic18>(&sim::Pic18Spec::F452),
       [](PicRig &r) -> PicForm & {
         return r.Open<TP18fxx2>("P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=40");
       },
       40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PicRig rig(c.chip(), 4590);
    rig.sim->SetLogging(false);
    std::fill(DataBuffer, DataBuffer + 0x10000, 0x00);
    PicForm &form = c.open(rig);
    ASSERT_NE(sim::Bit(c.pin) & rig.Chip().OccupiedPins(), 0u);
    const std::vector<uint8_t> before = rig.Chip().Contents();
    rig.sim->SetBadContact(sim::Bit(c.pin));
    ErrorFlag = 0;
    ASSERT_TRUE(form.Click(form.GetAutoSequence().button));
    EXPECT_EQ(ErrorFlag, 1) << form.Message();
    EXPECT_EQ(form.Message(), "有1个引脚接触不良！");
    EXPECT_EQ(rig.Chip().Contents(), before);
    EXPECT_EQ(rig.pic.goodChips, 0);
  }
}

// Mass production stopped at the wait: before the first chip the auto did
// nothing and fails, saying so (it ended with the set-up's "OK " on the line
// over the ErrorFlag the wait's polls of the empty socket had set); after
// good chips it keeps the last pass's "正常结束" and ErrorFlag 0, the polls
// of the emptied socket being no step of the run.
TEST(PicForms, MassProductionStoppedAtTheWait) {
  PicRig rig(sim::PicMidrangeSpec::F77());
  rig.sim->SetLogging(false);
  auto &form = rig.Open<TP16f7x1>("P16F7X 8 #06 60 00 00");
  for (const char *box : {"CheckBoxWrite", "CheckBoxVer", "CheckBoxConfig"}) form.SetChecked(box, false);
  rig.ui.massProduction = true;
  for (const int chips : {0, 2}) {
    SCOPED_TRACE(std::to_string(chips) + " chips before the stop");
    int left = chips;
    rig.ui.nextChip = [&] {
      ErrorFlag = 1;  // the last poll found no chip
      return left-- > 0 ? 1 : 0;
    };
    const int before = rig.pic.goodChips;
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(rig.pic.goodChips - before, chips);
    EXPECT_EQ(ErrorFlag, chips ? 0 : 1) << form.Message();
    EXPECT_EQ(form.Message(), chips ? "正常结束" : "量产已终止");
  }
}

}  // namespace
}  // namespace kiv::test::pic_forms_test
