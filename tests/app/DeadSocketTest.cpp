// The socket as a hand finds it: after a device's set-up, after every button
// of its form, after an over-current and when another device is selected, no
// lead is driven high or powered, and the next operation still finds the
// set-up's ground and pins (the chip round trip of a form whose ground is
// chosen at set-up only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/common/DeviceFormHandle.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "tests/app/ProgramFixture.h"

namespace kiv::test {
namespace {

struct Line {
  const char *name;  // the device line as the selection dialog confirms it
  const char *params;
  const char *form;
};

void PrintTo(const Line &l, std::ostream *os) { *os << l.name; }

std::string Pins(sim::PinMask m) {
  std::string s;
  for (int pin = 1; pin <= 48; ++pin)
    if (m & sim::Bit(pin)) s += (s.empty() ? "" : ",") + std::to_string(pin);
  return s.empty() ? "none" : s;
}

class DeadSocket : public ProgramOnSim, public ::testing::WithParamInterface<Line> {};

TEST_P(DeadSocket, NoLeadLiveAfterTheSetUpOrAnyButton) {
  const Line &line = GetParam();
  ScriptedMessages messages;
  sim::SimProgrammer *sim = Sim();
  Select(line.name, line.params);
  DeviceForm *form = ExistingDeviceForm(line.form);
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  ASSERT_NE(sim->Chip(), nullptr);
  std::fill(DataBuffer, DataBuffer + 0x10000, 0xFF);
  EXPECT_EQ(Pins(sim->LivePins()), "none") << "after the set-up";
  // An over-current in the auto, then the auto again: the set-up's ground
  // and pins are back, the chip programmed.
  if (form->HasControl("Button1")) {
    sim->InjectedFaults().overCurrent = true;
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), DeviceForm::OverCurrentLine());
    EXPECT_EQ(Pins(sim->LivePins()), "none") << "after an over-current";
    sim->InjectedFaults().overCurrent = false;
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(ErrorFlag, 0) << "the auto after an over-current: " << form->Message();
  }
  // A form whose chip keeps its data only while powered holds VCC after a
  // good operation, and nothing else.
  for (const std::string &b : form->OperationButtons()) {
    form->Click(b);
    if (form->ChipPowerHeld()) continue;
    EXPECT_EQ(Pins(sim->LivePins()), "none") << b << ": " << form->Message();
  }
  // Another device selected: the hand swaps the chips.
  Select("AT24C02", "P24 2");
  sim->CheckSessionEnd();
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

INSTANTIATE_TEST_SUITE_P(Lines, DeadSocket,
                         ::testing::Values(Line{"AT89C51", "P89C51 1 #1e 51 ff ff", "TAt89c5x"},
                                           Line{"ATMEGA8", "ATMEGAX 1 #1e 93 07 00 pkg=28", "TAtmegax"},
                                           Line{"PIC16F628A", "P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18",
                                                "TP16f628a1"},
                                           Line{"PIC18F252", "P18FXX2 1 #00 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=28",
                                                "TP18fxx2"},
                                           Line{"AT24C02", "P24 2", "TP24c0x"},
                                           Line{"AT28C64B", "AT28CX 8", "TP28cx"},
                                           Line{"DS1230Y", "DSRAM 4", "TDsRAM"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiv::test
