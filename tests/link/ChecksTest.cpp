// Over-current and socket-contact checks through the simulated programmer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/Checks.h"
#include "link/Commands.h"
#include "platform/Edition.h"
#include "sim/MemoryChip.h"
#include "tests/link/LinkFixture.h"
#include "tests/link/ScriptedLinkUi.h"

using sim::Bit;
using sim::PinMask;

namespace {

PinMask Pins(int from, int to) {
  PinMask m = 0;
  for (int p = from; p <= to; ++p) m |= Bit(p);
  return m;
}

std::vector<int> BadPinList() {
  std::vector<int> v;
  for (int i = 0; i < 64 && kiv::BadPins[i]; ++i) v.push_back(kiv::BadPins[i]);
  return v;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int p = from; p <= to; ++p) v.push_back(p);
  return v;
}

const char *const kNoChip = "没有正确安放器件！\n";

// A 28-pin chip bottom-aligned in the socket (pins 7..34) and the mask of
// its device row (pins 8..34: pin 7 carries VPP or A15).
const PinMask kChip28 = Pins(7, 34);
const uint64_t kMask28 = 0xFFFFFF80ull | (0x3ull << 32);

class ChecksTest : public LinkUiTest {
 protected:
  void Seat(PinMask pins, PinMask bent = 0, PinMask highVoltage = 0) {
    sim->InsertChip(std::make_unique<sim::MemoryChip>(pins, 0, highVoltage));
    sim->SetBadContact(bent);
  }
};

struct ContactCase {
  const char *name;
  int model;
  PinMask chip;        // 0: empty socket
  PinMask bent;        // chip leads without contact
  int refPin;
  uint64_t mask;
  bool massProduction;
  std::vector<int> answers;  // the bad-pin picture's answers, in turn
  bool reseatOnPicture;      // the user fixes the chip when the picture shows
  int errorBefore;
  // Expected.
  int result;
  int errorFlag;
  std::vector<int> badPins;
  int noChip;  // BadPins[65]
  int pictures;
  const char *message;  // nullptr: no message box
};

class ContactTable : public ChecksTest, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(ContactTable, DecidesAsTheSocketShows) {
  const ContactCase &c = GetParam();
  Fresh(c.model);
  Connect();
  if (c.chip) Seat(c.chip, c.bent);
  ui.massProduction = c.massProduction;
  ui.answers.assign(c.answers.begin(), c.answers.end());
  if (c.reseatOnPicture) ui.onBadPins = [this] { sim->SetBadContact(0); };
  kiv::ErrorFlag = c.errorBefore;

  EXPECT_EQ(ep3.CheckContact(c.refPin, 0, 0, c.mask), c.result);
  EXPECT_EQ(kiv::ErrorFlag, c.errorFlag);
  EXPECT_EQ(BadPinList(), c.badPins);
  EXPECT_EQ(kiv::BadPins[64], static_cast<int>(c.badPins.size()));
  EXPECT_EQ(kiv::BadPins[65], c.noChip);
  EXPECT_EQ(static_cast<int>(ui.shownBadPins.size()), c.pictures);
  if (c.message) {
    EXPECT_EQ(messages.LastMessage(), c.message);
  } else {
    EXPECT_TRUE(messages.Messages().empty()) << messages.LastMessage();
  }
  // The check leaves no supply on a pin and the reference pin grounded.
  EXPECT_EQ(sim->Socket().vppPins, 0u);
  EXPECT_EQ(sim->Socket().vccPin, 0);
  EXPECT_EQ(sim->Socket().gndPin, c.refPin);
  EXPECT_TRUE(sim->ProtocolErrors().empty()) << ::testing::PrintToString(sim->ProtocolErrors());
  ExpectNoHazard();
}

const ContactCase kContactCases[] = {
    {"Seated4590", 4590, kChip28, 0, 20, kMask28, false, {}, false, 1, 1, 0, {}, 0, 0, nullptr},
    {"Seated4150", 4150, kChip28, 0, 20, kMask28, false, {}, false, 1, 1, 0, {}, 0, 0, nullptr},
    {"Seated4580", 4580, kChip28, 0, 20, kMask28, false, {}, false, 1, 1, 0, {}, 0, 0, nullptr},
    {"BentPinCancel", 4590, kChip28, Bit(12), 20, kMask28, false, {0}, false, 0, 0, 1, {12}, 0, 1, nullptr},
    {"BentPinsIgnoreKeepsFlag0", 4170, kChip28, Bit(12) | Bit(33), 20, kMask28, false, {2}, false, 0, 2, 0,
     {12, 33}, 0, 1, nullptr},
    {"IgnoreKeepsFlag1", 4150, kChip28, Bit(12), 20, kMask28, false, {2}, false, 1, 2, 1, {12}, 0, 1, nullptr},
    {"AgainAfterReseat", 4590, kChip28, Bit(12), 20, kMask28, false, {3}, true, 1, 1, 0, {}, 0, 1, nullptr},
    {"AgainTwiceThenCancel", 4160, kChip28, Bit(30), 20, kMask28, false, {3, 3, 0}, false, 0, 0, 1, {30}, 0, 3,
     nullptr},
    {"EmptySocket", 4590, 0, 0, 20, kMask28, false, {}, false, 0, 0, 1, Range(8, 34), 1, 0, kNoChip},
    {"EmptySocketOlderModel", 4580, 0, 0, 20, kMask28, false, {}, false, 0, 0, 1, Range(8, 34), 1, 0, kNoChip},
    {"EmptySocketMassProduction", 4590, 0, 0, 20, kMask28, true, {}, false, 0, 0, 1, Range(8, 34), 1, 0, nullptr},
    {"BentPinMassProduction", 4150, kChip28, Bit(9) | Bit(10) | Bit(11), 20, kMask28, true, {}, false, 0, 0, 1,
     {9, 10, 11}, 0, 0, nullptr},
    {"OnlyReferencePinResponds", 4590, kChip28, 0, 20, Bit(20), false, {}, false, 1, 1, 0, {}, 1, 0, nullptr},
    {"OnlyReferencePinMissing", 4590, 0, 0, 20, Bit(20), false, {}, false, 0, 0, 1, {20}, 1, 0, kNoChip},
    // Reference codes 100 and 101 count no pin as the reference.
    {"Reference100Seated", 4590, Pins(11, 30), 0, 100, Pins(11, 30), false, {}, false, 1, 1, 0, {}, 0, 0, nullptr},
    {"Reference100Empty", 4590, 0, 0, 100, Bit(11) | Bit(12) | Bit(30), false, {}, false, 0, 0, 1, {11, 12, 30}, 1,
     0, kNoChip},
    {"Reference101Seated", 4590, Pins(13, 28), 0, 101, Pins(13, 28), false, {}, false, 1, 1, 0, {}, 0, 0, nullptr},
    {"VccReferencePin", 4590, Pins(17, 24), 0, 24, Pins(17, 24), false, {}, false, 1, 1, 0, {}, 0, 0, nullptr},
    {"Pin44On48PinSocket", 4590, Pins(1, 48), Bit(44), 20, Pins(1, 48), false, {0}, false, 0, 0, 1, {44}, 0, 1,
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, ContactTable, ::testing::ValuesIn(kContactCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChecksTest, SendsNothingWhenTheCheckIsOff) {
  Connect();
  Seat(kChip28, Bit(12));
  kiv::ErrorFlag = 1;
  ui.checkPinContact = false;
  EXPECT_EQ(ep3.CheckContact(20, 0, 0, kMask28), 1);  // neither setting ticked
  ui.checkPinContact = true;
  EXPECT_EQ(ep3.CheckContact(20, 0, 0, 0), 1);  // mask 0
  EXPECT_TRUE(sim->Transfers().empty());
  EXPECT_EQ(kiv::ErrorFlag, 1);

  Fresh(310);
  Connect();
  Seat(kChip28, Bit(12));
  EXPECT_EQ(ep3.CheckContact(20, 0, 0, kMask28), 1);
  EXPECT_TRUE(sim->Transfers().empty());
}

// After a set-up whose design did not load, the check fails whatever the
// settings and the mask, without driving the socket, its line the load's
// failure; a load that succeeds ends that.
TEST_F(ChecksTest, FailsWithoutTheFormsDesign) {
  Connect();
  Seat(kChip28);
  ui.checkPinContact = false;
  sim->InjectedFaults().noFpga = true;
  EXPECT_FALSE(kiv::LoadBitstream("at25spi.bit"));
  sim->InjectedFaults().noFpga = false;
  sim->ClearLogs();
  const int failures = kiv::ContactFailureCount();
  for (uint64_t mask : {kMask28, uint64_t{0}}) EXPECT_EQ(ep3.CheckContact(20, 0, 0, mask), 0);
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(kiv::ContactFailureCount(), failures + 2);
  EXPECT_EQ(kiv::LastContactFailureText(), "No FPGA!");
  EXPECT_TRUE(sim->Transfers().empty());
  EXPECT_TRUE(kiv::LoadBitstream("at25spi.bit"));
  EXPECT_EQ(ep3.CheckContact(20, 0, 0, kMask28), 1);
}

TEST_F(ChecksTest, MassProductionAloneTurnsTheCheckOn) {
  Connect();
  Seat(kChip28, Bit(15));
  ui.checkPinContact = false;
  ui.massProduction = true;
  EXPECT_EQ(ep3.CheckContact(20, 0, 0, kMask28), 0);
  EXPECT_EQ(BadPinList(), std::vector<int>{15});
}

// The six sense bytes are shown in Edit4, the last byte first.
TEST_F(ChecksTest, ShowsTheSenseBytes) {
  Connect();
  Seat(Pins(1, 8) | Bit(20) | Bit(41) | Bit(48));
  ep3.CheckContact(20, 0, 0, Bit(1) | Bit(48));
  EXPECT_EQ(ep3.Edit4, "81 00 00 08 00 ff ");
  EXPECT_EQ(ui.edit4, ep3.Edit4);
}

// Newer models sense with 5 V of VPP and restore the former VPP afterwards;
// the older ones switch the sense register on and off.
TEST_F(ChecksTest, SenseSequencePerModelFamily) {
  for (int model : {4590, 4150}) {
    SCOPED_TRACE(model);
    Fresh(model);
    Connect();
    Seat(kChip28);
    ep3.SetVpp(12500);
    sim->ClearLogs();
    ASSERT_EQ(ep3.CheckContact(20, 0, 0, kMask28), 1);
    const std::vector<std::string> log = sim->CommandTexts();
    auto at = [&](const std::string &text) {
      for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == text) return static_cast<int>(i);
      return -1;
    };
    const int sense = at("CmdSensePins 0x16");
    ASSERT_GE(sense, 0);
    for (int g = 1; g < 6; ++g) {
      char t[32];
      std::snprintf(t, sizeof t, "CmdSensePins 0x%02X", 0x16 + g);
      EXPECT_EQ(log[sense + g], t);
    }
    EXPECT_LT(at("SysSelectVppPin 20"), sense);
    if (model == 4590) {
      EXPECT_LT(at("SysSetVpp 50"), sense);
      EXPECT_LT(at("SysLoadSwitch 1"), sense);
      EXPECT_EQ(sim->Socket().vppMv, 12500);
      EXPECT_EQ(kiv::LastVpp, 12500);
    } else {
      EXPECT_LT(at("RegPinSenseMode := 0x0C"), sense);
      EXPECT_GT(at("RegPinSenseMode := 0x00"), sense);
      EXPECT_EQ(at("SysLoadSwitch 1"), -1);
    }
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "CmdPinLow 20");
    EXPECT_EQ(log[log.size() - 2], "SysSelectGndPin 20");
    EXPECT_EQ(log[log.size() - 1], "CmdWait10ms");
    EXPECT_EQ(kiv::BadPins[66], 12500);
    ExpectNoHazard();
  }
}

TEST_F(ChecksTest, ProgrammerDetachedDuringTheCheck) {
  Connect();
  Seat(kChip28);
  sim->InjectedFaults().detachAfterBytes = 40;
  try {
    ep3.CheckContact(20, 0, 0, kMask28);
    FAIL() << "the lost programmer ends the program";
  } catch (const kiv::ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(messages.LastMessage(), "Read USB bad!");
  ExpectNoHazard();
}

// ---- over-current ----

TEST_F(ChecksTest, PowerStatusRulePerModelAndEdition) {
  struct Case {
    int model;
    bool english;
    uint8_t byte0, byte1;
    int good;
  } cases[] = {
      {4590, false, 1, 1, 1}, {4590, false, 1, 0, 0}, {4590, false, 0, 1, 0}, {4160, false, 3, 2, 0},
      {4170, false, 1, 1, 1}, {4150, false, 1, 0, 1}, {4150, false, 0, 1, 0}, {4580, false, 0xFE, 1, 0},
      {310, false, 1, 0, 1},  {4590, true, 1, 0, 1},  {4590, true, 0, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.model << (c.english ? " en " : " cn ") << int(c.byte0) << "/"
                                      << int(c.byte1));
    kiv::SetEdition(c.english ? kiv::Edition::English : kiv::Edition::Chinese);
    Fresh(c.model);
    Connect();
    sim->InjectedFaults().statusHook = [&c](sim::SimProgrammer &, uint8_t *s) {
      s[0] = c.byte0;
      s[1] = c.byte1;
    };
    EXPECT_EQ(ep3.ReadPowerStatus(), c.good);
  }
  kiv::SetEdition(kiv::Edition::Chinese);
}

TEST_F(ChecksTest, OverCurrentSwitchesTheSuppliesOffAndSetsErrorFlag) {
  for (int model : {4590, 4150}) {
    SCOPED_TRACE(model);
    Fresh(model);
    Connect();
    Seat(kChip28, 0, Bit(7));
    ep3.SetVcc(5000);
    ep3.SelectGndPin(20);
    ep3.SelectVccPin(34);
    ep3.SetVpp(12500);
    ep3.SelectVppPin(7);
    messages.Clear();
    kiv::ErrorFlag = 0;
    EXPECT_EQ(ep3.CheckPower(), 1);
    EXPECT_TRUE(messages.Messages().empty());

    sim->InjectedFaults().overCurrent = true;
    EXPECT_EQ(ep3.CheckPower(), 0);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(messages.LastMessage(), kiv::OverCurrentText());
    EXPECT_NE(messages.LastMessage().find("超过了限制的电流!"), std::string::npos);
    // Nothing stays on the faulty chip while the message waits for the user.
    ExpectNoHazard();
  }
  kiv::SetEdition(kiv::Edition::English);
  EXPECT_EQ(kiv::OverCurrentText(), "Out of current!");
  kiv::SetEdition(kiv::Edition::Chinese);
}

TEST_F(ChecksTest, WaitNextChipHandsOverToTheMassProductionWait) {
  Connect();
  ui.nextChip = [] { return 1; };
  EXPECT_EQ(ep3.WaitNextChip(20, 0, 0, kMask28), 0);  // mass production off
  EXPECT_TRUE(ui.waits.empty());
  ui.massProduction = true;
  EXPECT_EQ(ep3.WaitNextChip(20, 0, 0, kMask28), 1);
  ASSERT_EQ(ui.waits.size(), 1u);
  EXPECT_EQ(ui.waits[0], kMask28);
}

// ---- the bad-pin picture's geometry ----

TEST(BadPinPicture, PinPositions) {
  struct Case {
    int pin;
    bool flipped;
    int x, y;
  } cases[] = {
      {1, false, 40, 58},   {20, false, 40, 210}, {21, false, 90, 210}, {40, false, 90, 58},
      {41, false, 90, 50},  {44, false, 90, 26},  {45, false, 40, 26},  {48, false, 40, 50},
      {1, true, 81, 175},   {20, true, 81, 23},   {21, true, 31, 23},   {40, true, 31, 175},
  };
  for (const Case &c : cases) {
    const kiv::BadPinPoint p = kiv::BadPinPosition(c.pin, c.flipped);
    EXPECT_EQ(p.x, c.x) << c.pin << (c.flipped ? " flipped" : "");
    EXPECT_EQ(p.y, c.y) << c.pin << (c.flipped ? " flipped" : "");
  }
  for (int model : {310, 4140, 4150, 4160, 4170, 4580, 4590}) {
    EXPECT_EQ(kiv::BadPinCount(model), model == 4580 || model == 4590 ? 48 : 40) << model;
    kiv::TEp3 ep3;
    ep3.Model = model;
    EXPECT_EQ(ep3.SocketPins(), kiv::BadPinCount(model)) << model;
    EXPECT_EQ(kiv::BadPinFlipped(model), model == 4150 || model == 4160) << model;
  }
}

}  // namespace
