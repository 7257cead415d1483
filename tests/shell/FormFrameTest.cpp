// What every device form shares, checked over all the registered forms: the
// exit button where a form has one (and only there), and what it does.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <unistd.h>

#include "devices/common/DeviceForm.h"
#include "devices/common/DeviceFormHandle.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "tests/devices/common/FormFixture.h"

namespace kiv::test::form_frame_test {
namespace {

// Records the window's hide, with the socket's VCC pin as it was then.
class HideRecorder : public DeviceFormView {
 public:
  explicit HideRecorder(sim::SimProgrammer &sim) : sim_(sim) {}
  void ControlChanged(const std::string &) override {}
  void HideWindow() override {
    ++hides;
    vccPinAtHide = sim_.Socket().vccPin;
  }
  int hides = 0;
  int vccPinAtHide = -1;

 private:
  sim::SimProgrammer &sim_;
};

enum Exit { kNo, kYes, kNone };  // kNone: the edition has no such form
struct FormExit {
  const char *formClass;
  Exit chinese, english;
};

// Every form of the dispatcher's table, by edition: does it show "CancelBtn"?
const FormExit kExits[] = {
    {"TActrans25x", kNo, kNo}, {"TAk6420x", kNo, kNo}, {"TAMD29f040x", kNo, kNo},
    {"TAmi22cv10x", kYes, kYes}, {"TAt25spi1", kNo, kNo}, {"TAt28c256x", kNo, kNo}, {"TAt49fx", kNo, kNo},
    {"TAt89c51rd2x", kNo, kNo}, {"TAt89c5x", kNo, kNo}, {"TAt89c5xwd", kNo, kNo},
    {"TAt89s5x1", kYes, kYes}, {"TAt89s8253x", kNo, kNo}, {"TAt89x8252x", kYes, kYes},
    {"TAt90s2323Hix", kNo, kNo}, {"TAt90s2323x", kYes, kYes}, {"TAt90s2333x", kYes, kYes},
    {"TAt90s8515x", kYes, kYes}, {"TAt90s8515x_kiv310", kYes, kYes}, {"TAt90s8535x", kYes, kYes},
    {"TAT90sx", kYes, kYes}, {"TAtiny13x", kNo, kNone}, {"TAtiny1x", kNo, kYes}, {"TAtiny2313x", kNo, kNo},
    {"TAtiny26par", kYes, kNone}, {"TAtiny28x", kYes, kYes}, {"TAtiny2x", kYes, kYes},
    {"TAtmega161x", kYes, kYes},
    {"TAtmega162x", kNo, kNo}, {"TAtmega163x", kYes, kYes}, {"TAtmega48x", kNo, kNo},
    {"TAtmegax", kYes, kNo}, {"TBr9016x", kNo, kNo}, {"TCr80px00x", kNo, kNo}, {"TDs87c520x", kNo, kNo},
    {"TDs89c4xx", kNo, kNo}, {"TDsRAM", kNo, kNo}, {"TEm78p153x", kNo, kNo}, {"TEm78p156", kYes, kYes},
    {"TEm78p447", kYes, kYes}, {"TEm78p451x", kNo, kNo}, {"TEm78p458x", kNo, kNo},
    {"TEmtc29sf00x", kNo, kNo}, {"TF640x", kNo, kNo}, {"TGALx", kYes, kYes}, {"THn29w25611x", kNo, kNo},
    {"THoltekOTP1", kNo, kNo}, {"Ti27cx", kNo, kNo}, {"TI82802ax", kYes, kYes}, {"TICTestx", kYes, kYes},
    {"TIS89c52ax", kYes, kYes}, {"TMdt2051x", kYes, kYes}, {"TMdt20xx", kYes, kYes},
    {"TMsu2958x", kYes, kYes}, {"TMsu2964x", kYes, kYes}, {"TMx29fxxx1", kYes, kYes},
    {"TMx29x161x1", kYes, kYes}, {"TP12c508x", kYes, kYes}, {"TP12f16f6xx1", kYes, kYes},
    {"TP12f508x", kYes, kYes}, {"TP12fxxx", kYes, kYes}, {"TP16c505x", kYes, kYes},
    {"TP16c54x", kYes, kYes}, {"TP16c57x", kYes, kYes}, {"TP16c6x", kYes, kYes}, {"TP16c8x", kYes, kYes},
    {"TP16cxxx1", kNo, kNo}, {"TP16f50x1", kNo, kNo}, {"TP16f5x", kNo, kNo}, {"TP16f628a1", kNo, kNo},
    {"TP16f628x", kYes, kYes}, {"TP16f630x", kNo, kNo}, {"TP16f7x1", kYes, kYes}, {"TP16f87x", kYes, kYes},
    {"TP16f87xa1", kYes, kYes}, {"TP16fEEx", kYes, kYes}, {"TP16fx", kNo, kNo}, {"TP17c4x", kNo, kNo},
    {"TP18cxxx", kNo, kNo}, {"TP18fxx2", kNo, kNo}, {"TP2051x", kNo, kNo}, {"TP22V10x", kNo, kNo},
    {"TP24c0x", kYes, kYes}, {"TP24c0x310", kNo, kNo}, {"TP27sfx", kYes, kYes}, {"TP27x", kYes, kYes},
    {"TP2816x", kYes, kYes}, {"TP28cx", kNo, kNo}, {"TP29c256", kYes, kYes}, {"TP29cx", kNo, kYes},
    {"TP29f640x", kNo, kNo}, {"TP29fxxx", kYes, kYes}, {"TP89lpc932", kNo, kNo},
    {"TP89lpc9xxSPI", kNo, kNone}, {"TP93cxx", kNo, kNo}, {"TP93cxx310", kNo, kNo}, {"TP93x16", kNo, kNo},
    {"TP93x16x310x", kNo, kNo}, {"TP97c205x", kYes, kYes}, {"TPalceGALx", kYes, kYes},
    {"TPhi875x", kNo, kNo}, {"TPhi87c591x", kYes, kYes}, {"TPhi87lpx", kNo, kNo},
    {"TPhi89c51rx2", kNo, kYes}, {"TPhi89c51rx2xx1", kNo, kNo}, {"TPhi89c5x", kYes, kYes},
    {"TPhi89new", kNo, kYes}, {"TPhi89v51rx3", kNo, kNone}, {"TPi28f001x", kYes, kYes},
    {"TPi28fxxx", kYes, kYes}, {"TPks010a", kNo, kNone}, {"TPW27x", kYes, kYes}, {"TPW785x", kYes, kNo},
    {"TSm2952", kYes, kYes}, {"TSm59064x", kYes, kYes}, {"TSm59264x", kYes, kYes},
    {"TSm89516x", kYes, kYes}, {"TSm8951x", kYes, kYes}, {"TSPI51phi1", kNo, kNone},
    {"TSst25xxx", kNo, kNo}, {"TSst28vf040", kNo, kNo}, {"TSst29eex", kNo, kYes}, {"Tsst29xf1", kNo, kNo},
    {"TSst49lf008x", kNo, kNo}, {"TSST89c5x1", kYes, kYes}, {"TSST89e554x", kNo, kNo},
    {"TSST89e564x", kNo, kNo}, {"TSt93sxx", kNo, kNo}, {"TStc516x2ad", kNo, kNo}, {"TStc89x", kNo, kNo},
    {"TT89c51rc2x", kYes, kYes}, {"TT89c51rd2x", kYes, kYes}, {"Tv29c51004x", kNo, kYes},
    {"TV87c58x", kYes, kYes}, {"TW29cx", kYes, kYes}, {"TW78e516x", kNo, kNo}, {"TW79e82x1", kNo, kNo},
    {"TX28cx1", kYes, kYes}, {"TX5045x", kNo, kNo}, {"TXc95x", kNo, kNone}
};

class FormFrame : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Connect();
    // The forms' side files go to a folder of the test's own.
    folder_ = std::filesystem::temp_directory_path() / ("kivdex-form-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    shell.fileName = (folder_ / "noname.bin").string();
    FormRegistry::Instance().Reset();
  }
  void TearDown() override {
    FormRegistry::Instance().Reset();
    SetEdition(Edition::Chinese);
    std::filesystem::remove_all(folder_);
    FormTest::TearDown();
  }
  static std::set<std::string> FormClasses(bool english) {
    std::set<std::string> classes;
    for (const DispatchEntry &e : kDispatchTable)
      if (!(english && e.chineseOnly) && FormRegistry::Instance().Has(e.formClass)) classes.insert(e.formClass);
    return classes;
  }
  std::filesystem::path folder_;
};

// Both editions: each form shows the exit button exactly where the table
// says; a click runs OnClose (the supplies are off when the window hides,
// except on the GAL form, whose close leaves the programmer alone), hides the
// window once and keeps the form.
TEST_F(FormFrame, ExitWhereTheFormHasOneClosesItAndKeepsTheForm) {
  std::map<std::string, const FormExit *> table;
  for (const FormExit &f : kExits) table[f.formClass] = &f;
  for (bool english : {false, true}) {
    SetEdition(english ? Edition::English : Edition::Chinese);
    FormRegistry::Instance().Reset();
    for (const std::string &cls : FormClasses(english)) {
      SCOPED_TRACE(cls + (english ? " (English)" : " (Chinese)"));
      auto it = table.find(cls);
      ASSERT_NE(it, table.end()) << "a form missing from the table";
      const Exit want = english ? it->second->english : it->second->chinese;
      ASSERT_NE(want, kNone) << "the table says this edition has no such form";
      DeviceFormHandle *handle = FormRegistry::Instance().Get(cls);
      auto *host = dynamic_cast<DeviceFormHost *>(handle);
      ASSERT_NE(host, nullptr);
      DeviceForm &form = host->Form();
      const bool shown = form.HasControl("CancelBtn") && form.GetControl("CancelBtn").visible;
      EXPECT_EQ(shown, want == kYes);
      if (!shown) continue;
      HideRecorder view(*sim);
      form.SetView(&view);
      ep3.SetVcc(5000);
      ep3.SelectVccPin(40);
      EXPECT_TRUE(form.Click("CancelBtn"));
      EXPECT_EQ(view.hides, 1);
      EXPECT_EQ(view.vccPinAtHide, cls == "TGALx" ? 40 : 0);
      form.SetView(nullptr);
      EXPECT_EQ(FormRegistry::Instance().Existing(cls), handle) << "the form stays";
      ep3.PowerOff();
    }
    // Every edition's table entry names a form that exists in it.
    for (const FormExit &f : kExits) {
      if ((english ? f.english : f.chinese) != kNone) {
        EXPECT_TRUE(FormClasses(english).count(f.formClass)) << f.formClass;
      }
    }
  }
}


// The design each device line loads, through the dispatcher as a selection
// runs it: the package in the line or the title picks it.
TEST_F(FormFrame, EachLineLoadsItsDesign) {
  struct Case {
    const char *params;
    const char *title;
    const char *design;
  } cases[] = {
      {"DSRAM 4", "", "kiv4130"},
      {"P16CXXX 6 fla=4096 cfg=2 pkg=44", "", "pic18plcc44"},
      {"P16CXXX 6 fla=4096 cfg=2 pkg=45", "", "pic18qfp44"},
      {"P16CXXX 4 fla=4096 cfg=2 pkg=40", "", "pic16dip40c"},
      {"P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=44", "", "pic18plcc44"},
      {"P17C4X 1 fla=2048 pm=2 pkg=40", "", "pic17dip40"},
      {"AT90S8515 2 #1e 93 01 ff", "ATMEL AT90S8515", "at90s8515dip40"},
      {"AT90S8515 2 #1e 93 01 ff", "ATMEL AT90S8515 *P44", "at90s8515plcc44"},
      {"AT90S8535 4 #1e 93 03 ff", "ATMEL AT90S8535 *P44", "at90s8535plcc44"},
      {"P89C51 3 #1e 52 ff ff", "ATMEL AT89C52", "kiv4130"},
      {"P89C51 3 #1e 52 ff ff", "ATMEL AT89C52 *P44", "kiv4130at51plcc44"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.params) + " " + c.title);
    sim->LoadDesign("testpin");
    DeviceParams = c.params;
    DeviceTitle = c.title;
    SelectedDeviceName = "device";
    OpenDeviceForm();
    EXPECT_EQ(sim->LoadedDesign(), c.design);
    ep3.PowerOff();
  }
  DeviceTitle.clear();
}

// A hand-made line its form refuses, after a good line of the same form:
// nothing of the line is taken (variant, key, signature), and the form, open
// from the device before, runs nothing: every button refuses with
// "请重新选择这个器件的型号!", no chip is counted and no command reaches the
// programmer.  A good line makes the form run again.
TEST_F(FormFrame, RefusedLineLeavesNoFormThatRuns) {
  SelectedDeviceName = "SM8952A";
  DeviceTitle = "SYNCMOS SM8952A";
  DeviceParams = "SM8951 2";
  OpenDeviceForm();
  auto *host = dynamic_cast<DeviceFormHost *>(FormRegistry::Instance().Existing("TSm8951x"));
  ASSERT_NE(host, nullptr);
  DeviceForm &form = host->Form();
  ep3.PowerOff();
  std::string read;  // the form's first button
  for (const char *line : {"SM8951 0 #12 34 56 78", "SM8951 6", "SM8951 -1"}) {
    SCOPED_TRACE(line);
    messages.Clear();
    DeviceParams = line;
    OpenDeviceForm();
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].rfind("器件列表行有错: ", 0), 0u) << messages.Messages()[0];
    EXPECT_EQ(DeviceVariant, 2);
    EXPECT_EQ(AlgorithmKey, "SM8951");
    EXPECT_EQ(ExpectedId[0], 0);
    const uint64_t transfers = sim->UsbTransfers();
    int buttons = 0;
    for (const std::string &name : form.ControlNames()) {
      if (form.GetControl(name).kind != ControlKind::Button || !form.GetControl(name).enabled) continue;
      ++buttons;
      if (read.empty()) read = name;
      EXPECT_FALSE(form.Click(name)) << name;
      EXPECT_EQ(form.Message(), "请重新选择这个器件的型号!") << name;
    }
    EXPECT_GE(buttons, 6);
    EXPECT_EQ(sim->UsbTransfers(), transfers) << "the earlier device run with the refused line";
    EXPECT_EQ(shell.goodChips, 0);
  }
  DeviceParams = "SM8951 2";
  OpenDeviceForm();
  ASSERT_FALSE(read.empty());
  EXPECT_TRUE(form.Click(read));
  EXPECT_NE(form.Message(), "请重新选择这个器件的型号!");
  ep3.PowerOff();
}

}  // namespace
}  // namespace kiv::test::form_frame_test
