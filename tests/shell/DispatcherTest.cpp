// The dispatcher: parsing of the parameter string, the adapter label, the key
// table, and the forms it opens through the registry.
#include <gtest/gtest.h>

#include <set>

#include "SelectFixture.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Seltype.h"

namespace kiv::test {
namespace {

TEST(DispatcherTable, KeysClassesAndEditions) {
  std::set<std::string> keys, classes;
  int chineseOnly = 0;
  for (const DispatchEntry &e : kDispatchTable) {
    EXPECT_TRUE(keys.insert(e.key).second) << e.key;
    classes.insert(e.formClass);
    chineseOnly += e.chineseOnly;
    EXPECT_GE(e.subsystem, 3);
    EXPECT_LE(e.subsystem, 10);
    EXPECT_EQ(std::string(e.global), std::string(e.formClass).substr(1)) << e.key;
  }
  EXPECT_EQ(keys.size(), 141u);
  EXPECT_EQ(classes.size(), 139u);
  EXPECT_EQ(chineseOnly, 7);
  EXPECT_STREQ(FindDispatchEntry("DSRAM")->formClass, FindDispatchEntry("TESTRAM")->formClass);
  EXPECT_STREQ(FindDispatchEntry("P29EEX")->formClass, "TSst29eex");
  EXPECT_STREQ(FindDispatchEntry("SST29EE")->formClass, "TSst29eex");
  EXPECT_STREQ(FindDispatchEntry("P27")->formClass, "TP27x");
  EXPECT_EQ(FindDispatchEntry("p89c51"), nullptr);
  ASSERT_NE(FindDispatchEntry("XC95X"), nullptr);
  SetEdition(Edition::English);
  for (const char *k : {"ATTINY26PARA", "ATTINY13", "P89LPCSPI", "SPI_P51", "PKS010", "P89V51RX2XX", "XC95X"})
    EXPECT_EQ(FindDispatchEntry(k), nullptr) << k;
  EXPECT_NE(FindDispatchEntry("ATTINY2313"), nullptr);
  SetEdition(Edition::Chinese);
}

TEST(DispatcherParse, KeyVariantAndSignature) {
  struct Case {
    const char *params;
    bool blank;
    const char *key;
    int variant;
    std::array<int, 4> id;
  };
  const Case cases[] = {
      {"P89C51 1", true, "P89C51", 1, {0, 0, 0, 0}},
      {"---", false, "", 0, {0, 0, 0, 0}},
      {"", false, "", 0, {0, 0, 0, 0}},
      {"P27 3 #1e 51 ff ff vcc=5000", true, "P27", 3, {0x1e, 0x51, 0xff, 0xff}},
      {"P27 3 #1e51ffff", true, "P27", 3, {0x1e, 0x1f, 0xff, 0}},
      {"P27 3 #1E-51-FF-FF", true, "P27", 3, {0x1e, 0x51, 0xff, 0xff}},
      {"P27 3 #zz 5", true, "P27", 3, {0, 5, 0, 0}},
      {"P27 3 #1e", true, "P27", 3, {0x1e, 0, 0, 0}},
      // A parameter string restored from the settings file keeps its line end.
      {"P27 12 #20 8d 00 00 adp=X\n", true, "P27", 12, {0x20, 0x8d, 0, 0}},
      {"P27  -4", true, "P27", -4, {0, 0, 0, 0}},
      {"P27 x5", true, "P27", 0, {0, 0, 0, 0}},
      {"P27 99999999999999", true, "P27", 2147483647, {0, 0, 0, 0}},
      {" P27 1", true, "", 0, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.params);
    const DeviceParamsParts p = ParseDeviceParams(c.params);
    EXPECT_EQ(p.hasBlank, c.blank);
    EXPECT_EQ(p.key, c.key);
    EXPECT_EQ(p.variant, c.variant);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.id[i], c.id[i]) << i;
  }
}

TEST(DispatcherParse, GetParam) {
  const std::tuple<const char *, const char *, int> cases[] = {
      {"P27 3 vpp=12750 vcc=6250", "vcc=", 6250},
      {"P27 3 vpp=12750", "vcc=", 0},
      {"P27 3 xvcc=12 vcc=5000", "vcc=", 12},  // plain substring search
      {"P27 3 vcc= -300", "vcc=", -300},
      {"P27 3 vcc=", "vcc=", 0},
      {"P27 3 vcc=5000\n", "vcc=", 5000},
      {"P27 3 len=99999999999", "len=", 2147483647},
      {"P27 3 we0=0x40", "we0=", 0},
  };
  for (auto [params, key, value] : cases) {
    DeviceParams = params;
    EXPECT_EQ(GetParam(key), value) << params;
  }
  DeviceParams = "P89C51 1";
}

TEST(DispatcherAdapter, LabelRules) {
  const std::tuple<const char *, const char *, const char *> cases[] = {
      {"P27 1", "ATMEL: AT27C040", ""},
      {"P27 1", "AMD: AM29F040 *P44", "RLX-UNIV-44"},
      {"P27 1", "AMD: X *Q44", "RLX-UNIV-44TQ"},
      {"P27 1", "AMD: X 44PS", "RLX-UNIV-44PS"},  // "44P" hit, then replaced
      {"P27 1", "AMD: X 44P", "RLX-UNIV-44P"},
      {"P27 1", "AMD: X *P44 32PLCC", "RLX-UNIV-32PLCC"},
      {"P27 1", "INTEL: X 48TSOP", "RLX-UNIV-48TS"},
      {"P27 1", "INTEL: X 40TSOP", "RLX-UNIV-40TS"},
      {"P27 1", "INTEL: X 32TSOP", "RLX-UNIV-32TS"},
      {"P27 1 adp=SOP8-200mil vcc=3300", "AMD: X *P44", "SOP8-200mil vcc"},  // 15 characters
      {"P27 1 adp=PLCC", "AMD: X *P44", "PLCC"},
      // At the end of a restored parameter string: the line end is no part of it.
      {"P27 1 adp=PLCC\n", "", "PLCC"},
  };
  for (auto [params, title, label] : cases) EXPECT_EQ(AdapterLabelFor(params, title), label) << title;
}

// A stub device form that logs what the dispatcher does with it.
std::vector<std::string> g_log;
class StubForm : public DeviceFormHandle {
 public:
  explicit StubForm(std::string name) : name_(std::move(name)) { g_log.push_back("create " + name_); }
  void Show() override { g_log.push_back("show " + name_); }
  void SetupDevice() override {
    g_log.push_back("setup " + name_ + " " + std::to_string(DeviceVariant) + " " + std::to_string(ExpectedId[0]));
  }

 private:
  std::string name_;
};
void RegisterStub(const std::string &cls) {
  FormRegistry::Instance().Register(cls, [cls] { return std::make_unique<StubForm>(cls); });
}

class DispatchTest : public SelectFixture {
 protected:
  void SetUp() override {
    SelectFixture::SetUp();
    g_log.clear();
    for (const char *cls : {"TAt89c5x", "TP27x", "TPks010a", "TSst29eex"}) RegisterStub(cls);
  }
  void Dispatch(const std::string &params, const std::string &title = "") {
    DeviceParams = params;
    DeviceTitle = title;
    OpenDeviceForm();
  }
};

TEST_F(DispatchTest, CreatesOnceShowsThenSetsUpEveryTime) {
  Dispatch("P89C51 1");
  DeviceFormHandle *first = FormRegistry::Instance().Existing("TAt89c5x");
  ASSERT_NE(first, nullptr);
  Dispatch("P27 3 #20 8d 00 00");
  Dispatch("P89C51 2");
  EXPECT_EQ(FormRegistry::Instance().Existing("TAt89c5x"), first);
  EXPECT_NE(FormRegistry::Instance().Existing("TP27x"), nullptr);  // stays open
  Dispatch("P29EEX 1");
  Dispatch("SST29EE 2");
  EXPECT_EQ(g_log, (std::vector<std::string>{
                       "create TAt89c5x", "show TAt89c5x", "setup TAt89c5x 1 0",
                       "create TP27x", "show TP27x", "setup TP27x 3 32",
                       "show TAt89c5x", "setup TAt89c5x 2 0",
                       "create TSst29eex", "show TSst29eex", "setup TSst29eex 1 0",
                       "show TSst29eex", "setup TSst29eex 2 0"}));
  EXPECT_EQ(AlgorithmKey, "SST29EE");
}

TEST_F(DispatchTest, WhatOpensNothing) {
  for (const char *params : {"p89c51 1", "---", "NOSUCHKEY 1", "AT49F 1" /* no form built */}) {
    Dispatch(params, "X *P44");
  }
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(AdapterLabel, "RLX-UNIV-44");  // the label follows the table either way
  Dispatch("---", "X *P44");
  EXPECT_EQ(AdapterLabel, "");  // no blank: the dispatcher stops before the label
  EXPECT_TRUE(messages_.Messages().empty());

  SetEdition(Edition::English);
  Dispatch("PKS010 1");
  EXPECT_TRUE(g_log.empty());
  SetEdition(Edition::Chinese);
  Dispatch("PKS010 1");
  EXPECT_EQ(g_log.size(), 3u);
}

TEST_F(DispatchTest, LineCheckRefusesRowsOutsideTheTable) {
  FormLineCheck check;
  check.rowCount = 4;
  check.requiredParams = {"vcc="};
  FormRegistry::Instance().RegisterLineCheck("TP27x", check);
  Dispatch("P27 4 vcc=5000");
  Dispatch("P27 -1 vcc=5000");
  Dispatch("P27 2");
  EXPECT_TRUE(g_log.empty());
  ASSERT_EQ(messages_.Messages().size(), 3u);
  EXPECT_EQ(messages_.Messages()[0], "器件列表行有错: 器件行的型号 4 不在本窗口的器件表中");
  EXPECT_EQ(messages_.Messages()[2], "器件列表行有错: 器件行缺少 vcc=");
  Dispatch("P27 3 vcc=5000");
  EXPECT_EQ(g_log.back(), "setup TP27x 3 0");
  // A refused line sets nothing: the confirmed device's variant and
  // signature stay.
  Dispatch("P27 5 #11 22 33 44 vcc=5000");
  EXPECT_EQ(g_log.back(), "setup TP27x 3 0");
  EXPECT_EQ(DeviceVariant, 3);
  EXPECT_EQ(ExpectedId[0], 0);
  EXPECT_EQ(CheckDeviceLine("P27 9"), "器件行的型号 9 不在本窗口的器件表中");
  // The English edition's words.
  SetEdition(Edition::English);
  Dispatch("P27 9");
  Dispatch("P27 2");
  SetEdition(Edition::Chinese);
  ASSERT_EQ(messages_.Messages().size(), 6u);
  EXPECT_EQ(messages_.Messages()[4], "Bad device line: Device variant 9 is not in this form's table");
  EXPECT_EQ(messages_.Messages()[5], "Bad device line: The device line lacks vcc=");
  EXPECT_EQ(CheckDeviceLine("NOSUCHKEY 9"), "");
  FormRegistry::Instance().RegisterLineCheck("TP27x", FormLineCheck{});  // the other tests' lines pass
}

TEST_F(DispatchTest, ProgClickReopensTheConfirmedDevice) {
  WriteFile("app/device4580.lst", "MPU ATMEL AT89C51,P89C51 1\nMPU ATMEL AT89C52,P89C51 2\n");
  Selection.SetCategory(2);
  Selection.SelectDevice(1);
  ASSERT_TRUE(Selection.OKBtnClick());
  Selection.SelectDevice(0);  // clicked, not confirmed
  ProgClick();
  EXPECT_EQ(messages_.LastMessage(), "必需双击鼠标才能改变型号");
  EXPECT_EQ(Selection.MainDeviceIndex, 0);
  EXPECT_EQ(g_log.back(), "setup TAt89c5x 2 0");
  ProgClick();
  EXPECT_EQ(messages_.Messages().size(), 1u);
}

}  // namespace
}  // namespace kiv::test
