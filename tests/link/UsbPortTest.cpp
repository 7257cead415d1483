// The USB layer above the libusb calls: the id setting, the udev rule built
// from it, the one-programmer attach rule, and the choice of port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/ProgrammerPort.h"
#include "platform/AppDir.h"
#include "platform/LibusbPort.h"
#include "sim/SimProgrammer.h"

using namespace kiv;
namespace fs = std::filesystem;

namespace {

TEST(UsbIds, ParsesVendorColonProduct) {
  auto ids = ParseUsbIds(" 1a86:7523\n");
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->vendor, 0x1A86);
  EXPECT_EQ(ids->product, 0x7523);
  EXPECT_TRUE(ParseUsbIds("0:0")->Placeholder());
  for (const char *bad : {"", "1a86", "1a86:", ":7523", "1a86:75234", "vvvv:pppp", "0x1a:0x2b", "1a86 7523"}) {
    EXPECT_FALSE(ParseUsbIds(bad)) << bad;
  }
}

class UsbIdSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kivdex-ids-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    unsetenv("KIVDEX_USB_IDS");
    SetAppDir(dir.string());
  }
  void TearDown() override {
    unsetenv("KIVDEX_USB_IDS");
    SetAppDir("");
    fs::remove_all(dir);
  }
  void WriteConf(const std::string &text) { std::ofstream(dir / "usb-ids.conf") << text; }
  fs::path dir;
};

TEST_F(UsbIdSetting, FileOfTheProgramFolderThenEnvironment) {
  std::string error;
  EXPECT_FALSE(ConfiguredUsbIds(&error));
  EXPECT_NE(error.find("usb-ids.conf"), std::string::npos) << error;
  WriteConf("# comment\n\n  04d8:000a  # the ids\n");
  auto ids = ConfiguredUsbIds(&error);
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->vendor, 0x04D8);
  setenv("KIVDEX_USB_IDS", "1234:abcd", 1);
  ids = ConfiguredUsbIds(&error);
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->product, 0xABCD);
  setenv("KIVDEX_USB_IDS", "nonsense", 1);
  EXPECT_FALSE(ConfiguredUsbIds(&error));
  EXPECT_NE(error.find("KIVDEX_USB_IDS"), std::string::npos);
  unsetenv("KIVDEX_USB_IDS");
  WriteConf("garbage line\n");
  EXPECT_FALSE(ConfiguredUsbIds(&error));
}

TEST_F(UsbIdSetting, PlaceholderIdsRefuseToOpenWithAClearText) {
  WriteConf("0000:0000\n");
  LibusbPort port;
  EXPECT_FALSE(port.Open(10));
  EXPECT_FALSE(port.Attached());
  EXPECT_FALSE(port.WaitTimedOut()) << "no wait took place";
  EXPECT_NE(port.OpenFailureText().find("usb-ids.conf"), std::string::npos) << port.OpenFailureText();
  EXPECT_EQ(port.BulkWrite(reinterpret_cast<const uint8_t *>("x"), 1), 0);
  uint8_t b[64];
  EXPECT_EQ(port.BulkRead(b, 64), 0);
}

TEST_F(UsbIdSetting, NoProgrammerPluggedInTimesOutCleanly) {
  setenv("KIVDEX_USB_IDS", "1d50:ffff", 1);  // no such device here
  {
    LibusbPort port;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Open(1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(port.Attached());
    EXPECT_TRUE(port.WaitTimedOut());
    // The failed wait closed the kit: a programmer plugged in later is not
    // taken behind the back of the unconnected program.
    EXPECT_FALSE(port.Listening());
    EXPECT_FALSE(port.Open(1)) << "closed for the run";
    EXPECT_FALSE(port.WaitTimedOut()) << "no second wait";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  EXPECT_NE(LibusbPort().LibraryVersion().find("libusb 1."), std::string::npos);
}

TEST(UsbIds, ShippedSettingAndTheUdevRuleAgree) {
  std::string error;
  auto ids = ReadUsbIdsFile(std::string(KIVDEX_TEST_APPDIR) + "/usb-ids.conf", &error);
  ASSERT_TRUE(ids) << error;
  std::ifstream rule(std::string(KIVDEX_TEST_APPDIR) + "/udev/60-kivdex.rules");
  std::stringstream text;
  text << rule.rdbuf();
  char expected[96];
  std::snprintf(expected, sizeof expected, "ATTR{idVendor}==\"%04x\", ATTR{idProduct}==\"%04x\"", ids->vendor,
                ids->product);
  EXPECT_NE(text.str().find(expected), std::string::npos) << text.str();
  // The user at the seat, and the plugdev group for users over SSH or
  // without a graphical login.
  for (const char *field : {"MODE=\"0660\"", "GROUP=\"plugdev\"", "TAG+=\"uaccess\""})
    EXPECT_NE(text.str().find(field), std::string::npos) << field << " in " << text.str();
}

TEST(AttachSlotTest, OneProgrammerAtATime) {
  AttachSlot slot;
  EXPECT_FALSE(slot.Wait(std::chrono::milliseconds(1))) << "nothing attached: the wait times out";
  int selects = 0;
  auto good = [&] { ++selects; return 0; };
  EXPECT_TRUE(slot.Attach(0x100, UsbIds{1, 2}, good));
  EXPECT_TRUE(slot.Attached());
  EXPECT_FALSE(slot.Attach(0x200, UsbIds{1, 2}, good)) << "a second programmer is refused";
  EXPECT_EQ(selects, 1) << "without touching it";
  EXPECT_FALSE(slot.Detach(0x200));
  EXPECT_TRUE(slot.Attached());
  EXPECT_TRUE(slot.Detach(0x100));
  EXPECT_FALSE(slot.Attached());
  // No reconnection: the link keeps the model it read and the design it
  // loaded, which a replugged programmer no longer holds.
  EXPECT_FALSE(slot.Attach(0x100, UsbIds{1, 2}, good)) << "the same programmer replugged";
  EXPECT_FALSE(slot.Attach(0x200, UsbIds{1, 2}, good)) << "another one after the detach";
  EXPECT_EQ(selects, 1);
  EXPECT_FALSE(slot.Attached());
}

TEST(AttachSlotTest, NothingIsTakenOnceClosed) {
  AttachSlot slot;
  slot.Close();
  int selects = 0;
  EXPECT_FALSE(slot.Attach(0x100, UsbIds{1, 2}, [&] { ++selects; return 0; }));
  EXPECT_EQ(selects, 0);
  EXPECT_FALSE(slot.Attached());
}

TEST(AttachSlotTest, FailedInterfaceSelectionEndsTheWait) {
  AttachSlot slot;
  std::thread events([&] { slot.Attach(0x100, UsbIds{1, 2}, [] { return -3; }); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(slot.Wait(std::chrono::seconds(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  events.join();
  EXPECT_FALSE(slot.Attached());
}

TEST(AttachSlotTest, AttachOnTheEventThreadWakesTheWait) {
  AttachSlot slot;
  std::thread events([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slot.Attach(0x100, UsbIds{1, 2}, [] { return 0; });
  });
  EXPECT_TRUE(slot.Wait(std::chrono::seconds(10)));
  events.join();
}

TEST(ProgrammerPortTest, SimulateChoosesTheSimulatedProgrammer) {
  setenv("KIVDEX_SIMULATE", "kiv4150+", 1);
  UsbPort *port = OpenProgrammerPort();
  unsetenv("KIVDEX_SIMULATE");
  ASSERT_NE(sim::Instance(), nullptr);
  EXPECT_EQ(port, static_cast<UsbPort *>(sim::Instance()));
  EXPECT_EQ(sim::Instance()->Model(), 4160);
  EXPECT_EQ(OpenProgrammerPort(), port) << "made once";
  // The program keeps no log of what it sends: a long session does not grow.
  const uint8_t nop[64] = {};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(port->BulkWrite(nop, sizeof nop), 64);
  EXPECT_TRUE(sim::Instance()->Transfers().empty());
  EXPECT_EQ(sim::Instance()->CommandCount(), 0u);
  EXPECT_GT(sim::Instance()->UsbTransfers(), 0u);
}

}  // namespace
