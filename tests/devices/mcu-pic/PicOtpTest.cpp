// The one-time-programmable 14-bit PIC forms end to end: gpasm-built images
// go through the auto sequence into EPROM models (programmed by pulses,
// 1 -> 0 only) in DIP and on the 44-lead adapters, and come back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "devices/mcu-pic/P16c6x.h"
#include "devices/mcu-pic/P16f87xa.h"
#include "devices/mcu-pic/P17c4x.h"
#include "devices/mcu-pic/P18fxx2.h"
#include "devices/mcu-pic/P12f6xx.h"
#include "devices/mcu-pic/P16c8x.h"
#include "devices/mcu-pic/P16f628a.h"
#include "devices/mcu-pic/P16f7x.h"
#include "devices/mcu-pic/P16f87x.h"
#include "devices/mcu-pic/P16fEEx.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "shell/DeviceList.h"
#include "shell/Globals.h"
#include "tests/devices/mcu-pic/PicRig.h"

namespace kiv::test::pic_otp_test {
namespace {

int ConfigOfImage() { return (DataBuffer[0x400E] | DataBuffer[0x400F] << 8) & 0x3FFF; }
int IdOfImage() {
  int id = 0;
  for (int i = 0; i < 4; ++i) id = id << 4 | (DataBuffer[0x4000 + 2 * i] & 0xF);
  return id;
}

void NoHazard(PicRig &rig) {
  EXPECT_TRUE(rig.Pic().Hazards().empty()) << rig.Pic().Hazards().front();
  EXPECT_TRUE(rig.sim->Hazards().empty()) << rig.sim->HazardTexts().front();
  rig.sim->CheckSuppliesOff();
  EXPECT_TRUE(rig.sim->Hazards().empty()) << rig.sim->HazardTexts().front();
}

void SetId(DeviceForm &f, int id) {
  f.SetText("Edit1", Format("%04x", id));
  f.Changed("Edit1");
}

// The boxes of the 16C6x form as its ShowConfig sets them.
void ConfigureBoxes(DeviceForm &f, int c, int id) {
  f.SetItemIndex("RadioGroup1", c & 3);
  f.SetChecked("CheckBox1", (c & 0x30) != 0x30);
  f.SetChecked("CheckBox2", (c >> 2) & 1);
  f.SetChecked("CheckBox3", !((c >> 3) & 1));
  f.SetChecked("CheckBox4", (c >> 6) & 1);
  f.Changed("CheckBox4");
  SetId(f, id);
}

// The grid of the 16Cxxx form: a click on each cell whose bit differs.
void ConfigureGrid(DeviceForm &f, int c, int id) {
  for (int r = 0; r < 14; ++r)
    if ((f.Cell("StringGrid1", 1, r) == "1") != (((c >> r) & 1) != 0)) {
      ASSERT_TRUE(f.ClickCell("StringGrid1", 1, r));
    }
  SetId(f, id);
}

// A part of the EPROM table by name.
sim::PicMidrangeSpec EpromPart(const std::string &name) {
  for (const sim::PicMidrangeSpec &s : sim::Pic16cEpromParts())
    if (s.name == name) return s;
  ADD_FAILURE() << name;
  return {};
}

// The parameters of a device's line in the shipped device4590.lst.
std::string ShippedLine(const std::string &device) {
  std::ifstream in(std::string(KIVDEX_TEST_APPDIR) + "/device4590.lst");
  std::string raw;
  while (std::getline(in, raw))
    if (auto line = ParseDeviceLine(raw); line && line->name == device) return line->params;
  ADD_FAILURE() << device;
  return {};
}

struct OtpCase {
  const char *name;
  std::function<sim::PicMidrangeSpec()> spec;
  bool grid;  // TP16cxxx1, else TP16c6x
  std::string line;
  std::string title;
  const char *hex;
  int words;
};

std::ostream &operator<<(std::ostream &o, const OtpCase &c) { return o << c.name; }

class PicOtpRoundTrip : public ::testing::TestWithParam<OtpCase> {};

// Blank chip -> auto (blank, program, verify, configuration) -> the chip
// holds the image, its ID and configuration; read back equals the image; a
// cell programmed to 0 behind the form's back is caught at its address.
TEST_P(PicOtpRoundTrip, AutoThenReadBackThenChangedWord) {
  const OtpCase &c = GetParam();
  PicRig rig(c.spec());
  rig.sim->SetLogging(false);
  rig.LoadHex(c.hex);
  const int config = ConfigOfImage(), id = IdOfImage();
  DeviceTitle = c.title;
  DeviceForm *form = nullptr;
  if (c.grid) {
    form = &rig.Open<TP16cxxx1>(c.line);
    ConfigureGrid(*form, config, id);
  } else {
    form = &rig.Open<TP16c6x>(c.line);
    ConfigureBoxes(*form, config, id);
  }
  DeviceTitle.clear();
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(rig.pic.goodChips, 1);
  EXPECT_EQ(rig.Pic().entryRefusals + rig.Pic().shortCycles + rig.Pic().lostCycles + rig.Pic().supplyRefusals, 0);
  for (int w = 0; w < c.words; ++w) ASSERT_EQ(rig.Pic().Program()[w], PicRig::Word(w)) << "word " << w;
  EXPECT_EQ(rig.Pic().ConfigWord(), config);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.Pic().Ids()[i] & 0xF, (id >> (12 - 4 * i)) & 0xF);

  std::vector<uint8_t> image(DataBuffer, DataBuffer + 2 * c.words);
  std::memset(DataBuffer, 0, 2 * c.words);
  ASSERT_TRUE(form->Click("ReadToFile"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer)) << form->Message();
  form->SetText("Edit1", "0000");
  ASSERT_TRUE(form->Click("RdConfig"));
  EXPECT_EQ(form->Text("Edit1"), Format("%04x", id));
  EXPECT_EQ(form->Message(), c.grid ? Format("Config:%04x, user ID:%04x", config | 0xC000, id)
                                    : Format("Config = %04x", config | 0xC000));

  rig.Pic().Program()[0x155] &= ~0x0100u;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "校对出错!");
  EXPECT_EQ(form->Text("Edit6"), "02aa");
  NoHazard(rig);
}

// A one-time chip whose watchdog bit (and every other configuration bit) is
// already programmed: the configuration write and an auto without blank
// check cannot give the word the form asks for, and both fail; no chip is
// counted.
TEST_P(PicOtpRoundTrip, ConfigWriteOverProgrammedBitsFails) {
  const OtpCase &c = GetParam();
  for (const char *button : {"WtConfig", "Button1"}) {
    SCOPED_TRACE(button);
    PicRig rig(c.spec());
    rig.sim->SetLogging(false);
    rig.Pic().ConfigWord() = 0;
    rig.LoadHex(c.hex);
    DeviceTitle = c.title;
    DeviceForm *form = c.grid ? static_cast<DeviceForm *>(&rig.Open<TP16cxxx1>(c.line))
                              : static_cast<DeviceForm *>(&rig.Open<TP16c6x>(c.line));
    DeviceTitle.clear();
    const int config = ConfigOfImage() | 0x04;  // the watchdog on
    if (c.grid) {
      ConfigureGrid(*form, config, IdOfImage());
    } else {
      ConfigureBoxes(*form, config, IdOfImage());
    }
    form->SetChecked("CheckBoxBlank", false);
    ASSERT_TRUE(form->Click(button));
    EXPECT_EQ(ErrorFlag, 1) << form->Message();
    EXPECT_EQ(form->Message(), "校对出错!");
    EXPECT_EQ(rig.pic.goodChips, 0);
    NoHazard(rig);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PicOtpRoundTrip,
    ::testing::Values(OtpCase{"P16C74A", sim::PicMidrangeSpec::C74A, false, "P16C61 6", "", "p16c74a.hex", 4096},
                      OtpCase{"P16C74A_PLCC44", sim::PicMidrangeSpec::C74APlcc44, false, "P16C61 6",
                              "MICROCHIP PIC16C74A *P44", "p16c74a.hex", 4096},
                      OtpCase{"P16C62", sim::PicMidrangeSpec::C62, false, "P16C61 12 #01 00 00 00", "",
                              "p16c62.hex", 2048},
                      OtpCase{"CXXX_P16C62", sim::PicMidrangeSpec::C62, true, "P16CXXX 12 fla=2048 cfg=1 pkg=28", "",
                              "p16c62.hex", 2048},
                      OtpCase{"CXXX_P16C74A_QFP44", sim::PicMidrangeSpec::C74AQfp44, true,
                              "P16CXXX 6 fla=4096 cfg=2 pkg=45", "", "p16c74a.hex", 4096},
                      OtpCase{"CXXX_P16C74A_PLCC44", sim::PicMidrangeSpec::C74APlcc44, true,
                              "P16CXXX 6 fla=4096 cfg=2 pkg=44", "", "p16c74a.hex", 4096},
                      // The 18-lead parts on both forms' DIP18 designs, by their shipped lines.
                      OtpCase{"P16C620", [] { return EpromPart("PIC16C620"); }, false,
                              ShippedLine("PIC16C620"), "", "p16c620.hex", 512},
                      OtpCase{"CXXX_P16C61", [] { return EpromPart("PIC16C61"); }, true,
                              ShippedLine("PIC16C61(P16cxxx1)"), "", "p16c61.hex", 1024}),
    [](const auto &info) { return std::string(info.param.name); });

// The programming specification's supplies: at the 4.4 V the form once
// programmed at, the EPROM takes nothing, and the verify says so; a pulse
// shorter than 100 us takes nothing either.
TEST(PicOtp, ModelRefusesLowVddAndShortPulse) {
  PicRig rig(sim::PicMidrangeSpec::C74A());
  rig.LoadHex("p16c74a.hex");
  auto &form = rig.Open<TP16c6x>("P16C61 6");
  Ep3->SetVcc(4400);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_GT(rig.Pic().supplyRefusals, 0);
  EXPECT_EQ(rig.Pic().Program()[0], 0x3FFF);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);

  Ep3->SetVcc(5000);
  Ep3->SetVpp(13000);
  Ep3->SelectGndPin(31);
  Ep3->SelectVccPin(32);
  PutCommand1(0x34);
  FlushCommands();
  Ep3->SelectVppPin(1);
  SetPicSerialMode();
  SendIcspLoadCommand(LoadDataProgram, 0x0123);
  SendIcspCommand(BeginEraseProgramming);
  PutCommand1(0x19);  // 10 us
  SendIcspCommand(EndProgrammingF7x);
  FlushCommands();
  Ep3->PowerOff();
  EXPECT_EQ(rig.Pic().shortCycles, 1);
  EXPECT_EQ(rig.Pic().Program()[0], 0x3FFF);
  NoHazard(rig);
}

// The boxes make the configuration word; BODEN follows the line's first
// signature byte; the speed gives one to three pulses per word.
TEST(PicOtp, P16c6xConfigWordBodenAndPulses) {
  PicRig rig(sim::PicMidrangeSpec::C74A());
  auto &form = rig.Open<TP16c6x>("P16C61 6");
  auto &f = static_cast<TP16c6x &>(form);
  EXPECT_TRUE(form.GetControl("CheckBox4").enabled);
  for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) form.SetChecked(box, false);
  form.SetItemIndex("RadioGroup1", 1);
  form.Changed("RadioGroup1");
  EXPECT_EQ(f.ConfigWord, 0x3FB9);
  for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) form.SetChecked(box, true);
  form.SetItemIndex("RadioGroup1", 2);
  form.Changed("RadioGroup1");
  EXPECT_EQ(f.ConfigWord, 0x0046);
  EXPECT_EQ(form.Message(), "Config = 0046");

  rig.Open<TP16c6x>("P16C61 8 #01 00 00 00");
  EXPECT_FALSE(rig.form->GetControl("CheckBox4").enabled);

  // "慢": three 100 us pulses between Begin and End Programming.
  auto &slow = rig.Open<TP16c6x>("P16C61 6");
  slow.SetItemIndex("RadioGroup2", 2);
  rig.sim->ClearLogs();
  std::fill(DataBuffer, DataBuffer + 0x2000, 0xFF);
  DataBuffer[0] = 0x00;
  const uint64_t before = rig.sim->NowNs();
  ASSERT_TRUE(slow.Click("Write"));
  EXPECT_EQ(rig.Pic().Program()[0], 0x3F00);
  EXPECT_GE(rig.sim->NowNs() - before, 4096u * 300'000u);

  // Verify at 2.5 V, then VCC back at the programming level (and off at
  // the end of the operation).
  slow.SetItemIndex("VeriyVolt", 2);
  rig.sim->ClearLogs();
  ASSERT_TRUE(slow.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 0) << slow.Message();
  std::vector<std::string> vcc;
  for (const std::string &t : rig.sim->CommandTexts())
    if (t.rfind("SysSetVcc", 0) == 0) vcc.push_back(t);
  EXPECT_EQ(vcc, (std::vector<std::string>{"SysSetVcc 50", "SysSetVcc 25", "SysSetVcc 50", "SysSetVcc 0"}));
  NoHazard(rig);
}

// add= stamps a new serial number before each pass of the auto sequence; it
// is programmed with the image.
TEST(PicOtp, SerialNumberStampedEachPass) {
  PicRig rig(sim::PicMidrangeSpec::C74A());
  rig.sim->SetLogging(false);
  rig.LoadHex("p16c74a.hex");
  auto &form = rig.Open<TP16c6x>("P16C61 6 add=256");
  ConfigureBoxes(form, ConfigOfImage(), IdOfImage());
  ASSERT_TRUE(form.Click("Button1"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= uint32_t{DataBuffer[256 + 2 * k]} << (8 * k);
  EXPECT_GE(v, 1234u);
  EXPECT_LE(v, 0x7FFEu * 0x7FFEu + 1234u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(rig.Pic().Program()[128 + k] & 0xFF, (v >> (8 * k)) & 0xFF);
  NoHazard(rig);
}

// A serial number whose bytes would lie past the program memory (here the
// last word's high byte and beyond) is no line the form can serve: refused,
// nothing written.
TEST(PicOtp, SerialNumberPastTheProgramMemoryRefused) {
  PicRig rig(sim::PicMidrangeSpec::C74A());
  rig.sim->SetLogging(false);
  rig.LoadHex("p16c74a.hex");
  for (const char *line : {"P16C61 6 add=8187", "P16C61 6 add=20000"}) {
    auto &form = rig.Open<TP16c6x>(line);
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(ErrorFlag, 1) << line;
    EXPECT_NE(form.Message().find("add="), std::string::npos) << form.Message();
    EXPECT_EQ(rig.pic.goodChips, 0);
    EXPECT_EQ(rig.Pic().Program()[0], 0x3FFFu);
  }
  EXPECT_EQ(rig.Open<TP16c6x>("P16C61 6 add=8184").Click("Blank"), true);
  EXPECT_EQ(ErrorFlag, 0);
}

// The grid: a new form shows every bit as 1; a click toggles a bit; the
// ".c48" file keeps the grid and one of another form leaves it alone; a
// cfg= beyond the captions refuses the operations.
TEST(PicOtp, GridSideFileAndBadLines) {
  PicRig rig(sim::PicMidrangeSpec::C62());
  {
    auto &form = rig.Open<TP16cxxx1>("P16CXXX 12 fla=2048 cfg=1 pkg=28");
    auto &f = static_cast<TP16cxxx1 &>(form);
    EXPECT_EQ(form.Cell("StringGrid1", 0, 5), "CP1");
    ASSERT_TRUE(form.ClickCell("StringGrid1", 1, 15));
    ASSERT_TRUE(form.ClickCell("StringGrid1", 1, 15));
    EXPECT_EQ(f.ConfigWord, 0xFFFF);
    ASSERT_TRUE(form.ClickCell("StringGrid1", 1, 4));
    EXPECT_EQ(f.ConfigWord, 0xFFEF);
    EXPECT_EQ(form.Message(), "Config = ffef");
    form.OnClose();
  }
  std::ifstream in(rig.dir / "image.c48", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string("P16cxxx1\r\n\1\1\1\1\0\1\1\1\1\1\1\1\1\1\1\1", 26));
  EXPECT_EQ(rig.Open<TP16cxxx1>("P16CXXX 12 fla=2048 cfg=1 pkg=28").Cell("StringGrid1", 1, 4), "0");
  for (const std::string &other : {std::string("P16cxxx2\n") + std::string(16, '\0'), std::string("P16cxxx1\n\1\2"),
                                  std::string("P16cxxx1\n") + std::string(16, '\2')}) {
    std::ofstream(rig.dir / "image.c48", std::ios::binary) << other;
    auto &form = rig.Open<TP16cxxx1>("P16CXXX 12 fla=2048 cfg=1 pkg=28");
    for (int r = 0; r < 16; ++r) EXPECT_EQ(form.Cell("StringGrid1", 1, r), "1");
  }

  for (const char *line : {"P16CXXX 12 fla=2048 cfg=7 pkg=28", "P16CXXX 12 cfg=1 pkg=28", "P16CXXX 12 fla=2048"}) {
    auto &form = rig.Open<TP16cxxx1>(line);
    ASSERT_TRUE(form.Click("Write")) << line;
    EXPECT_EQ(ErrorFlag, 1) << line;
    EXPECT_NE(form.Message().find("器件行"), std::string::npos) << form.Message();
  }
  EXPECT_EQ(rig.Pic().Program()[0], 0x3FFF);
  NoHazard(rig);
}

// A programmed configuration word ends the grid form's blank check failed,
// whatever the program memory holds: no chip counted by the auto.
TEST(PicOtp, GridBlankCheckStopsOnTheConfigurationWord) {
  PicRig rig(sim::PicMidrangeSpec::C62());
  rig.Pic().ConfigWord() = 0x3FEF;
  auto &form = rig.Open<TP16cxxx1>("P16CXXX 12 fla=2048 cfg=1 pkg=28");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "CONFIG 不空!");
  EXPECT_EQ(ErrorFlag, 1);
  NoHazard(rig);
}

// The 44-lead adapters and the DIP8 sense their own leads, on the form's
// first use and after a 40-pin line alike: an empty socket fails every
// operation.
TEST(PicOtp, AdapterAndDip8LinesSenseTheirOwnPins) {
  struct Line {
    const char *line;
    uint64_t mask;
  };
  for (const bool after40 : {false, true}) {
    for (const Line &l : {Line{"P16CXXX 6 fla=4096 cfg=2 pkg=44", 0x00248600}, Line{"P16CXXX 6 fla=4096 cfg=2 pkg=45", 0x00290600},
                          Line{"P16CXXX 9 fla=512 cfg=0 pkg=8", 0x00FF0000}}) {
      SCOPED_TRACE(std::string(l.line) + (after40 ? " after a 40-pin line" : ""));
      PicRig rig(nullptr, 4590);
      if (after40) rig.Open<TP16cxxx1>("P16CXXX 4 fla=4096 cfg=2 pkg=40");
      auto &form = rig.Open<TP16cxxx1>(l.line);
      EXPECT_EQ(form.SelectedRow()->ContactMask(), l.mask);
      for (const char *button : {"ReadToFile", "Blank", "Write", "Verify", "RdConfig", "WtConfig", "Button1"}) {
        ASSERT_TRUE(form.Click(button));
        EXPECT_EQ(ErrorFlag, 1) << button << ": " << form.Message();
      }
      EXPECT_EQ(rig.pic.goodChips, 0);
    }
  }
}

// The design each package of the PIC forms loads: the 14-bit OTP form's
// 44-lead lines load the PIC18 forms' 44-lead designs (which serve its ICSP
// too, see the round trips above), the other 14-bit forms their own.
TEST(PicDesigns, EachPackageLoadsItsDesign) {
  struct Case {
    std::function<DeviceForm &(PicRig &)> open;
    const char *title;
    const char *design;
  } cases[] = {
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP16cxxx1>("P16CXXX 6 fla=4096 cfg=2 pkg=44"); }, "", "pic18plcc44"},
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP16cxxx1>("P16CXXX 6 fla=4096 cfg=2 pkg=45"); }, "", "pic18qfp44"},
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP16cxxx1>("P16CXXX 6 fla=4096 cfg=2 pkg=40"); }, "", "pic16dip40c"},
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP16cxxx1>("P16CXXX 12 fla=2048 cfg=1 pkg=28"); }, "", "pic16dip28"},
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP16c6x>("P16C61 6"); }, "MICROCHIP PIC16C74A *P44", "pic16plcc44"},
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP16f87xa1>("PIC1687XA 8 fla=8192 ee=256 cfg=1 pkg=44"); }, "",
       "pic16plcc44"},
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP16f87xa1>("PIC1687XA 8 fla=8192 ee=256 cfg=1 pkg=45"); }, "",
       "pic16qfp44"},
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP18fxx2>("P18FXX2 1 fla=32768 ee=256 dly=1 eet=5 pkg=44"); }, "",
       "pic18plcc44"},
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP18fxx2>("P18FXX2 1 fla=32768 ee=256 dly=1 eet=5 pkg=45"); }, "",
       "pic18qfp44"},
      {[](PicRig &r) -> DeviceForm & { return r.Open<TP17c4x>("P17C4X 1 fla=8192 pm=2 pkg=44"); }, "", "pic17PLCC44"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.design);
    PicRig rig(sim::PicMidrangeSpec::C74A());
    DeviceTitle = c.title;
    c.open(rig);
    DeviceTitle.clear();
    EXPECT_EQ(rig.sim->LoadedDesign(), c.design);
  }
}

}  // namespace
}  // namespace kiv::test::pic_otp_test

namespace kiv::test::pic_otp_test {
namespace {
// A failed supply fails every operation of the 14-bit forms, the OTP grid
// form's write too (it programmed on and ended "写结束").
TEST(PicOtp, EveryOperationOfTheMidrangeFormsFailsOnAFailedSupply) {
  struct P {
    const char *name;
    std::function<sim::PicMidrangeSpec()> spec;
    std::function<DeviceForm &(PicRig &)> open;
  };
  const P ps[] = {
      {"P16C61", sim::PicMidrangeSpec::C74A, [](PicRig &r) -> DeviceForm & { return r.Open<TP16c6x>("P16C61 6"); }},
      {"P16CXXX", sim::PicMidrangeSpec::C62,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16cxxx1>("P16CXXX 12 fla=2048 cfg=1 pkg=28"); }},
      {"F877A", sim::PicMidrangeSpec::F877A,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16f87xa1>("PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=40"); }},
      {"F84A", sim::PicMidrangeSpec::F84A,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16c8x>("P16C84 6 #05 60 00 00"); }},
      {"F628A", sim::PicMidrangeSpec::F628A,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16f628a1>("P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18"); }},
      {"F675", sim::PicMidrangeSpec::F675,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP12fxxx>("PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8"); }},
      {"F630", sim::PicMidrangeSpec::F630,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16f630x>("PIC16F630 9 #10 c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=14"); }},
      {"F629", sim::PicMidrangeSpec::F629,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP12f16f6xx1>("PIC12F6XX 9 #0f 80 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8"); }},
      {"F77", sim::PicMidrangeSpec::F77,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16f7x1>("P16F7X 8 #06 60 00 00"); }},
      {"F72", sim::PicMidrangeSpec::F72,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16fx>("PIC16F 3 #00 a0 00 00 fla=2048 cfg=2 pkg=28"); }},
      {"F877EE", sim::PicMidrangeSpec::F877,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16fEEx>("PIC16FEE 8 #09 a0 00 00 fla=8192 ee=256 dly=4 cfg=0 pkg=40"); }},
      {"F877", sim::PicMidrangeSpec::F877,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16f87x>("P16F87X 8 #09 a0 00 00"); }},
      {"F628", sim::PicMidrangeSpec::F628,
       [](PicRig &r) -> DeviceForm & { return r.Open<TP16f628x>("P16F628 2 #07 c0 00 00"); }},
  };
  for (const P &p : ps) {
    PicRig rig(p.spec());
    rig.sim->SetLogging(false);
    ExpectEveryOperationFailsOnAFailedSupply(rig, p.open(rig), p.name);
    EXPECT_EQ(rig.pic.goodChips, 0) << p.name;
  }
}
}  // namespace
}  // namespace kiv::test
