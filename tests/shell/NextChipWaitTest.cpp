// The mass-production wait between two chips, on a scripted socket: the
// contact check answers as the chip is taken out, a chip with a bent pin is
// put in, then seated properly.
#include <gtest/gtest.h>

#include <deque>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/UsbPort.h"
#include "shell/NextChipWait.h"
#include "shell/Seltype.h"
#include "sim/SimProgrammer.h"

namespace kiv::test {
namespace {

// One answer of the contact check: its result and what BadPins says.
struct Contact {
  int result;
  int badCount;  // BadPins[64]
  int noChip;    // BadPins[65]
};

class NextChipWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUsbPort(&sim_);
    SetProgrammerModel(4580, "kiv4580");
    wait_.Check = [this](int refPin, int a, int b, uint64_t mask) {
      calls_.push_back({refPin, a, b, static_cast<int>(mask)});
      const Contact c = script_.front();
      script_.pop_front();
      BadPins[64] = c.badCount;
      BadPins[65] = c.noChip;
      return c.result;
    };
  }
  void TearDown() override {
    SetUsbPort(nullptr);
    SetProgrammerModel(0, "");
  }
  int Waits100ms() const {
    int n = 0;
    for (const auto &c : sim_.Commands()) n += c.bytes[0] == CmdWait100ms;
    return n;
  }
  sim::SimProgrammer sim_{4580};
  NextChipWait wait_;
  std::deque<Contact> script_;
  std::vector<std::array<int, 4>> calls_;
};

TEST_F(NextChipWaitTest, RemovedBentPinSeated) {
  script_ = {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  wait_.StartWait(20, 0, 0, 0xFFFFF);
  EXPECT_TRUE(wait_.Running);
  struct Step {
    const char *text;
    int phase;
    int height;
  };
  const Step steps[] = {
      {"OK,请取走写好的器件", 0, 107},  // the finished chip is still in
      {"OK,请取走写好的器件", 0, 107},
      {"OK,请取走写好的器件", 1, 107},  // taken out
      {"放置下一片...", 1, 148},        // nothing in the socket
      {"放置下一片...", 1, 200},        // the next chip, one pin without contact
      {"放置下一片...", 2, 200},        // seated
  };
  for (const Step &s : steps) {
    wait_.Tick();
    EXPECT_EQ(wait_.Text, s.text);
    EXPECT_EQ(wait_.Phase, s.phase);
    EXPECT_EQ(wait_.Height, s.height);
  }
  EXPECT_EQ(wait_.PinText, "有1个引脚接触不良！");
  EXPECT_EQ(wait_.NextChip, 1);
  EXPECT_TRUE(wait_.Done);
  EXPECT_FALSE(wait_.Running);
  wait_.Tick();  // the timer is off
  EXPECT_EQ(calls_.size(), 6u);
  EXPECT_EQ(calls_[0], (std::array<int, 4>{20, 0, 0, 0xFFFFF}));
  // Every tick waits 100 ms on the programmer before its check.
  EXPECT_EQ(Waits100ms(), 6);
}

TEST_F(NextChipWaitTest, StopAndTexts) {
  script_ = {{1, 0, 0}, {0, 0, 1}, {0, 3, 0}};
  SetEdition(Edition::English);
  wait_.StartWait(40, 0, 0, 1);
  wait_.Tick();
  EXPECT_EQ(wait_.Text, "OK,Remove this chip");
  wait_.Tick();
  wait_.Tick();
  EXPECT_EQ(wait_.Text, "Place next chip...");
  EXPECT_EQ(wait_.PinText, "There are 3 pins no connected!");
  SetEdition(Edition::Chinese);
  wait_.Stop();  // "终止"
  EXPECT_EQ(wait_.NextChip, 0);
  EXPECT_TRUE(wait_.Done);
  EXPECT_FALSE(wait_.Running);
}

TEST_F(NextChipWaitTest, WhenTheCheckCannotSeeAChip) {
  wait_.StartWait(20, 0, 0, 0xFF);
  EXPECT_TRUE(wait_.CanSense());
  wait_.StartWait(20, 0, 0, 0);  // no pins to sense: the check always passes
  EXPECT_FALSE(wait_.CanSense());
  SetProgrammerModel(310, "kiv310");
  wait_.StartWait(20, 0, 0, 0xFF);
  EXPECT_FALSE(wait_.CanSense());
}

}  // namespace
}  // namespace kiv::test
