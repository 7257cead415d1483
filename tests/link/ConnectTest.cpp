// The connection sequence and the model table, against simulated programmers.
#include <cstring>

#include "link/Commands.h"
#include "tests/link/LinkFixture.h"

using namespace kiv;

namespace {

struct ModelCase {
  const char *text;
  int model;
  const char *design;  // what Connect loads
};

class ConnectToModel : public LinkTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ConnectToModel, ReadsTheModelLoadsItsDesignAndSetsTheSupplies) {
  const ModelCase c = GetParam();
  UseText(c.text);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(ep3.Connect(), 1) << messages.LastMessage();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "nothing to attach on a simulated programmer";
  EXPECT_EQ(ep3.Connected, 1);
  EXPECT_EQ(ep3.Model, c.model);
  EXPECT_STREQ(ModelText, c.text);
  EXPECT_EQ(sim->LoadedDesign(), c.design);
  EXPECT_TRUE(messages.Messages().empty()) << messages.LastMessage();
  const sim::SocketState &s = sim->Socket();
  EXPECT_TRUE(sim->TestEnable());
  EXPECT_EQ(s.vppMv, 0);
  EXPECT_EQ(s.vccMv, 5000);
  EXPECT_EQ(s.vccPin, 0);
  EXPECT_EQ(s.vppPins, 0u);
  EXPECT_EQ(s.gndPin, 0);
  EXPECT_EQ(CommandLength, 0u);
  EXPECT_TRUE(sim->ProtocolErrors().empty()) << sim->ProtocolErrors().front();
  EXPECT_EQ(ep3.Label1, "Usb driver version:simulator");
}

INSTANTIATE_TEST_SUITE_P(AllModels, ConnectToModel,
                         ::testing::Values(ModelCase{"kiv310", 310, ""}, ModelCase{"kiv4140", 4140, "kiv4130"},
                                           ModelCase{"kiv4150", 4150, "kiv4130"},
                                           ModelCase{"kiv4150+", 4160, "testpin"},
                                           ModelCase{"kiv4150A", 4150, "kiv4130"},
                                           ModelCase{"kiv4160", 4160, "testpin"},
                                           ModelCase{"kiv4170", 4170, "testpin"},
                                           ModelCase{"kiv4580", 4580, "kiv4130"},
                                           ModelCase{"kiv4590", 4590, "testpin"}));

TEST(ModelTable, FirstMatchingRowWins) {
  EXPECT_EQ(ModelFromText("kiv4150+"), 4160);
  EXPECT_EQ(ModelFromText("kiv4150-"), 4150);
  EXPECT_EQ(ModelFromText("kiv3100"), 310);
  EXPECT_EQ(ModelFromText("kiv41"), 0);
  EXPECT_EQ(ModelFromText("KIV4590"), 0);
}

TEST_F(LinkTest, UnknownModelTextIsRefused) {
  UseText("kiv9999 rev2");
  EXPECT_EQ(ep3.Connect(), 0);
  EXPECT_EQ(ep3.Model, 0);
  EXPECT_EQ(ep3.Connected, 0);
  EXPECT_EQ(messages.LastMessage(), "错误的设备型号!");
  LoadBitstream("kiv4130.bit");
  EXPECT_EQ(sim->LoadedDesign(), "") << "nothing loads while not connected";
}

TEST_F(LinkTest, EnglishTextsOfTheConnection) {
  SetEdition(Edition::English);
  UseText("kiv9999");
  ep3.Connect();
  EXPECT_EQ(messages.LastMessage(), "No find KIV programmer!");
  UseText("xkiv4590");
  ep3.Connect();
  EXPECT_EQ(messages.LastMessage(), "Read error!");
  sim->SetPlugged(false);
  ep3.Connect();
  EXPECT_EQ(messages.LastMessage().rfind("Can't open device!\nPlease check:", 0), 0u) << messages.LastMessage();
  SetEdition(Edition::Chinese);
}

struct RetryCase {
  const char *name;
  int emptyReads, shortReads, wrongFirstByte;
  int connected;
  int tries;
  int failedWrites = 0;  // each try sends two OUT transfers
};

class ModelRetries : public LinkTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(ModelRetries, ThreeTriesForAnAnswerBeginningWithK) {
  const RetryCase c = GetParam();
  sim->InjectedFaults().emptyReads = c.emptyReads;
  sim->InjectedFaults().shortReads = c.shortReads;
  sim->InjectedFaults().wrongFirstByte = c.wrongFirstByte;
  sim->InjectedFaults().failedWrites = c.failedWrites;
  EXPECT_EQ(ep3.Connect(), c.connected);
  EXPECT_EQ(ep3.Connected, c.connected);
  int tries = 0;  // the model queries sent, failed transfers too
  for (const sim::LoggedTransfer &t : sim->Transfers())
    tries += t.out && t.bytes.size() >= 2 && t.bytes[0] == CmdSystem && t.bytes[1] == SysGetModel;
  EXPECT_EQ(tries, c.tries);
  if (!c.connected) {
    EXPECT_EQ(messages.LastMessage(), "读设备出错!");
    EXPECT_EQ(ModelText[0], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ModelRetries,
                         ::testing::Values(RetryCase{"good", 0, 0, 0, 1, 1}, RetryCase{"shortThenGood", 0, 1, 0, 1, 2},
                                           RetryCase{"twoEmpty", 2, 0, 0, 1, 3},
                                           RetryCase{"notK", 0, 0, 1, 1, 2},
                                           RetryCase{"emptyThenShort", 1, 1, 0, 1, 3},
                                           RetryCase{"threeNotK", 0, 0, 3, 0, 3},
                                           RetryCase{"failedWriteThenGood", 0, 0, 0, 1, 2, 1},
                                           RetryCase{"everyTryAFailedWrite", 0, 0, 0, 0, 3, 5}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkTest, NoProgrammerAttachedWithinTenSeconds) {
  sim->SetPlugged(false);
  EXPECT_EQ(ep3.Connect(), 0);
  // The message goes on with what to check.
  const std::string text = messages.LastMessage();
  EXPECT_EQ(text.rfind("不能打开设备!\n请检查", 0), 0u) << text;
  for (const char *what : {"usb-ids.conf", "lsusb", "60-kivdex.rules"})
    EXPECT_NE(text.find(what), std::string::npos) << what;
  EXPECT_EQ(sim->NowNs(), 10'000'000'000ull);
  EXPECT_TRUE(sim->Transfers().empty());
}

TEST_F(LinkTest, NoUsbLibraryAsksAboutTheDriverAndGoesOn) {
  SetUsbPort(nullptr);
  messages.Queue(Answer::Yes);
  EXPECT_EQ(ep3.Connect(), 0);
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "没有加载驱动程序，是否现在加载?");
  const auto shown = messages.Messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("udev/60-kivdex.rules"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[1].rfind("不能打开设备!", 0), 0u);
}

TEST_F(LinkTest, ReadModelStringShowsTheTextOrNoProgrammer) {
  Connect();
  ep3.typeClick();
  EXPECT_EQ(ep3.Edit4, "kiv4590");
  sim->InjectedFaults().failedWrites = 1;  // the query's first transfer
  ep3.ReadModelString();  // no exit here
  EXPECT_EQ(ep3.Edit4, "没有连接设备");
  ep3.ReadModelString();
  EXPECT_EQ(ep3.Edit4, "kiv4590");
  sim->SetPlugged(false);
  ep3.ReadModelString();
  EXPECT_EQ(ep3.Edit4, "没有连接设备");
  EXPECT_TRUE(messages.ExitCodes().empty());
}

TEST_F(LinkTest, SystemVersionGoesToEdit4) {
  ep3.Button1Click();
  EXPECT_NE(ep3.Edit4.find("Linux"), std::string::npos) << ep3.Edit4;
}

// "Timeout expired ..." follows a wait that ran out, and nothing else: not
// ids unset, a library that failed or a programmer refused (no permission).
class ScriptedPort : public UsbPort {
 public:
  explicit ScriptedPort(bool timedOut) : timedOut_(timedOut) {}
  bool Open(int) override { return false; }
  bool Attached() const override { return false; }
  int BulkWrite(const uint8_t *, int) override { return 0; }
  int BulkRead(uint8_t *, int) override { return 0; }
  std::string LibraryVersion() const override { return "scripted"; }
  int DriverVersionNumber() const override { return 1; }
  bool WaitTimedOut() const override { return timedOut_; }

 private:
  bool timedOut_;
};

TEST(OpenUsbDeviceTest, TheTimeOutIsToldOnlyAfterAWait) {
  for (bool timedOut : {false, true}) {
    ScriptedPort port(timedOut);
    SetUsbPort(&port);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(OpenUsbDevice(), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    SetUsbPort(nullptr);
    EXPECT_EQ(out.find("Timeout expired for connection with the device.") != std::string::npos, timedOut) << out;
  }
}

}  // namespace
