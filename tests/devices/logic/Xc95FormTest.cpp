// The SVF player end to end: the jtag1 design and XC9572XL TAP models.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "devices/logic/SvfStatements.h"
#include "devices/logic/Xc95.h"
#include "link/Com.h"
#include "shell/Operation.h"
#include "sim/chips/JtagTap.h"
#include "tests/devices/common/FormFixture.h"

namespace {

class SvfShell : public RecordingShell {
 public:
  std::string BufferFileName() const override { return "chip.svf"; }
};

class Xc95 : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    kiv::SetEdition(kiv::Edition::Chinese);
    Connect();
    kiv::TXc95x::SvfScript = [this] { return script; };
  }
  void TearDown() override {
    ExpectNoHazard();
    kiv::TXc95x::SvfScript = nullptr;
    FormTest::TearDown();
  }
  sim::Xc9572xlTap &Insert(std::unique_ptr<sim::JtagChain> chain) {
    auto &tap = static_cast<sim::Xc9572xlTap &>(chain->Device(0));
    EXPECT_TRUE(sim->InsertChip(std::move(chain)));
    form.RunSetupDevice();
    return tap;
  }
  std::vector<std::string> Log() const { return form.Lines("RichEdit1"); }

  SvfShell svfShell;
  std::optional<std::vector<std::string>> script;
  kiv::TXc95x form;
};

TEST_F(Xc95, IdLogsTheIdcodeLeastSignificantByteFirst) {
  Insert(sim::MakeXc9572xlChain());
  form.Click("ID");
  EXPECT_EQ(Log(), (std::vector<std::string>{"93,40,60,59,"}));
}

// No device on the cable: the erase reads no IDCODE and fails, the blank
// check fails too.
TEST_F(Xc95, NoDeviceOnTheCableFailsTheEraseAndTheBlankCheck) {
  form.RunSetupDevice();
  form.Click("Erase");
  EXPECT_EQ(Log().back(), "No device! (IDCODE ffffffff)");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  form.Click("Blank");
  EXPECT_EQ(Log().back(), "Not a blank device!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

TEST_F(Xc95, EraseThenBlankAndAnEraseCutShort) {
  auto &tap = Insert(sim::MakeXc9572xlChain());
  tap.array[7] = 0x00;
  form.Click("Erase");
  EXPECT_EQ(Log().back(), "Erase OK");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  form.Click("Blank");
  EXPECT_EQ(Log().back(), "OK");
  EXPECT_TRUE(tap.Blank());

  sim->RemoveChip();
  std::vector<std::unique_ptr<sim::JtagDevice>> slow;
  slow.push_back(std::make_unique<sim::Xc9572xlTap>(sim::Xc9572xlTap::kIdcode, 150'000'000));
  auto &late = Insert(std::make_unique<sim::JtagChain>(std::move(slow)));
  late.array[7] = 0x00;
  form.Click("Erase");
  EXPECT_EQ(Log().back(), "Not a blank device!");  // the erase reads back what it erased
  EXPECT_EQ(kiv::ErrorFlag, 1);
  form.Click("Blank");
  EXPECT_EQ(Log().back(), "Not a blank device!");
}

// With the play on a worker thread, the text is taken on the clicking thread
// before the play starts (the window belongs to that thread), and the play
// runs the text as it was taken.
TEST_F(Xc95, PlayTakesTheTextOnTheClickingThread) {
  Insert(sim::MakeXc9572xlChain());
  const std::vector<std::string> taken{"STATE RESET IDLE;", "SIR 8 TDI (fe);",
                                       "SDR 32 TDI (00000000) TDO (59604093) MASK (ffffffff);"};
  script = taken;
  std::atomic<int> reads{0};
  std::thread::id readOn;
  kiv::TXc95x::SvfScript = [&] {
    ++reads;
    readOn = std::this_thread::get_id();
    return script;
  };
  kiv::SetThreadedOperations(true);
  ASSERT_TRUE(form.Click("Button1"));
  script = std::vector<std::string>{"SIR 8 TDI (zz);"};  // edited after the click: not played
  kiv::WaitForOperation();
  kiv::SetThreadedOperations(false);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(readOn, std::this_thread::get_id());
  EXPECT_EQ(Log(), std::vector<std::string>{"OK"}) << "the taken text played, not the edited one";
}

TEST_F(Xc95, PlaysAFileWithMasksRetriesAndChains) {
  Insert(sim::MakeXc9572xlChain());
  script = std::vector<std::string>{
      "// identify",
      "STATE RESET IDLE;",
      "SIR 8 TDI (fe) SMASK (ff);",
      "SDR 32 TDI (00000000) TDO (59604093) MASK (ffffffff);",
      "SIR 8 TDI (ff) TDO (01) MASK (03);",
      "SDR 8 TDI (a5)",
      "  TDO (4a);",
      "ENDDR DRPAUSE;",
      "SIR 8 TDI (01);",
      "SDR 216 TDI (000000000000000000000000000000000000000000000000000000) TDO (000000000000000000000000000000000000000000000000000000);",
      "ENDDR IDLE;",
      "RUNTEST 2500 TCK;",
      "RUNTEST 1E-2 SEC;",
  };
  form.Click("Button1");
  EXPECT_EQ(Log().front(), "// identify");
  EXPECT_EQ(Log().back(), "OK");
  EXPECT_EQ(form.RunTimeTotal, 20000);
  EXPECT_EQ(kiv::ErrorFlag, 0);

  // A wrong IDCODE fails at its line after 32 tries; the twin passes only
  // with its version masked.
  sim->RemoveChip();
  Insert(sim::MakeXc9572xlChain({0x29604093}));
  script = std::vector<std::string>{"SIR 8 TDI (fe);", "RUNTEST 10 TCK;",
                                    "SDR 32 TDI (00000000) TDO (59604093) MASK (ffffffff);"};
  form.Click("Button1");
  const auto log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "Inbuf: 93,40,60,29,");
  EXPECT_EQ(log[3], "3行出错:SDR 32 TDI (00000000) TDO (59604093) MASK (ffffffff);");
  script->back() = "SDR 32 TDI (00000000) TDO (59604093) MASK (0fffffff);";
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "OK");

  // Two devices: the other one in BYPASS by the header, its bit first.
  sim->RemoveChip();
  Insert(sim::MakeXc9572xlChain({0x59604093, 0x29604093}));
  script = std::vector<std::string>{"HIR 8 TDI (ff);", "HDR 1 TDI (0);", "SIR 8 TDI (fe);",
                                    "SDR 32 TDI (00000000) TDO (59604093);"};
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "OK");
}

// An XC9572XL that follows its TAP's state, for the parts below that change
// what it shifts out: Clocked() after each edge, with the state before it.
class TrackedTap : public sim::JtagDevice {
 public:
  void Clock(bool tms, bool tdi, uint64_t nowNs) override {
    const kiv::svf::TapState before = state_;
    tap_.Clock(tms, tdi, nowNs);
    state_ = kiv::svf::NextTapState(state_, tms);
    Clocked(before);
  }
  bool Shifting() const override { return tap_.Shifting(); }
  void TestLogicReset() override {
    tap_.TestLogicReset();
    state_ = kiv::svf::TapState::Reset;
  }

 protected:
  virtual void Clocked(kiv::svf::TapState before) = 0;
  bool Capturing(uint8_t instruction) const {
    return state_ == kiv::svf::TapState::DrCapture && tap_.Instruction() == instruction;
  }
  sim::Xc9572xlTap tap_;
  kiv::svf::TapState state_ = kiv::svf::TapState::Reset;
};

// An XC9572XL in BYPASS that gives one wrong TDO bit in the last byte of
// 256-byte reply `n` while it shifts its n-th data scan (counted from 0), and
// none from the scan after the last reply on.
class OneWrongBitPerReplyTap : public TrackedTap {
 public:
  explicit OneWrongBitPerReplyTap(size_t scanBytes) : scanBytes_(scanBytes) {}
  std::string Name() const override { return "XC9572XL (one wrong bit a scan)"; }
  bool Tdo() const override {
    const size_t reply = size_t(bypassScans) - 1;
    const bool wrong = state_ == kiv::svf::TapState::DrShift && bypassScans > 0 && 256 * reply < scanBytes_ &&
                       bit_ == 8 * std::min(256 * reply + 255, scanBytes_ - 1) + 3;
    return tap_.Tdo() != wrong;
  }
  int bypassScans = 0;

 private:
  void Clocked(kiv::svf::TapState before) override {
    if (before == kiv::svf::TapState::DrShift) ++bit_;
    if (Capturing(0xFF)) {
      ++bypassScans;
      bit_ = 0;
    }
  }
  size_t scanBytes_;
  size_t bit_ = 0;
};

// A scan of many 256-byte replies: its TDO is read and compared whole, in
// order.  In BYPASS the chip gives back TDI one clock late, after the 0 its
// bypass register captured.  The chip gets one bit wrong in each reply in
// turn, one reply a try: every try but the last must fail.
TEST_F(Xc95, AScanOfManyRepliesIsComparedWhole) {
  const size_t nbytes = 4125;  // 33,000 bits in 17 replies, the last of 29 bytes
  const int replies = 17;
  std::vector<std::unique_ptr<sim::JtagDevice>> one;
  auto flipping = std::make_unique<OneWrongBitPerReplyTap>(nbytes);
  OneWrongBitPerReplyTap &tap = *flipping;
  one.push_back(std::move(flipping));
  EXPECT_TRUE(sim->InsertChip(std::make_unique<sim::JtagChain>(std::move(one))));
  form.RunSetupDevice();
  // Bytes that differ from reply to reply (a reply taken twice or out of
  // order shows), TDI shifted one bit up as the expected TDO; SVF writes the
  // last byte first.
  std::vector<uint8_t> tdi(nbytes), tdo(nbytes);
  uint32_t x = 1;
  for (uint8_t &b : tdi) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  for (size_t i = 0; i < nbytes; ++i) tdo[i] = uint8_t(tdi[i] << 1 | (i ? tdi[i - 1] >> 7 : 0));
  auto hex = [](const std::vector<uint8_t> &v) {
    std::string s;
    for (auto b = v.rbegin(); b != v.rend(); ++b) s += kiv::Format("%02x", *b);
    return s;
  };
  script = std::vector<std::string>{"SIR 8 TDI (ff);", "SDR " + std::to_string(8 * nbytes) + " TDI (" +
                                                           hex(tdi) + ") TDO (" + hex(tdo) + ");"};
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "OK");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(tap.bypassScans, replies + 1) << "a try with a wrong bit in reply " << tap.bypassScans - 1
                                          << " passed";
}

// An XC9572XL whose first IDCODE reads come out wrong (a bad contact that
// settles): every TDO bit inverted while the first `bad` IDCODE scans shift.
class SettlingTap : public TrackedTap {
 public:
  explicit SettlingTap(int bad) : bad_(bad) {}
  std::string Name() const override { return "XC9572XL (settling)"; }
  bool Tdo() const override { return tap_.Tdo() != inverted_; }
  int idcodeReads = 0;

 private:
  void Clocked(kiv::svf::TapState) override {
    if (Capturing(0xFE)) {
      ++idcodeReads;
      inverted_ = bad_-- > 0;
    }
  }
  int bad_;
  bool inverted_ = false;
};

TEST_F(Xc95, AMismatchShiftsItsStatementAgainUpTo32Times) {
  std::vector<std::unique_ptr<sim::JtagDevice>> one;
  auto settling = std::make_unique<SettlingTap>(2);
  SettlingTap &tap = *settling;
  one.push_back(std::move(settling));
  EXPECT_TRUE(sim->InsertChip(std::make_unique<sim::JtagChain>(std::move(one))));
  form.RunSetupDevice();
  script = std::vector<std::string>{"SIR 8 TDI (fe);", "SDR 32 TDI (00000000) TDO (59604093);",
                                    "SDR 32 TDI (00000000) TDO (59604093);",
                                    "SDR 32 TDI (00000000) TDO (59604093);"};
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "OK");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  // The first statement three times (twice wrong), then the two after it.
  EXPECT_EQ(tap.idcodeReads, 5);

  // Never right: 32 tries of line 2; the lines after it are never shifted.
  sim->RemoveChip();
  std::vector<std::unique_ptr<sim::JtagDevice>> bad;
  auto never = std::make_unique<SettlingTap>(1000);
  SettlingTap &broken = *never;
  bad.push_back(std::move(never));
  EXPECT_TRUE(sim->InsertChip(std::make_unique<sim::JtagChain>(std::move(bad))));
  form.RunSetupDevice();
  form.Click("Button1");
  const auto log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Inbuf: 6c,bf,9f,a6,");
  EXPECT_EQ(log[3], "2行出错:SDR 32 TDI (00000000) TDO (59604093);");
  EXPECT_EQ(broken.idcodeReads, 32);
  EXPECT_NE(kiv::ErrorFlag, 0);
}

TEST_F(Xc95, BadFilesShiftNothing) {
  Insert(sim::MakeXc9572xlChain());
  script = std::vector<std::string>{"SIR 8 TDI (fe);", "SDR 8 TDI (zz);"};
  sim->ClearLogs();
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "2行出错:不是十六进制数字: z");
  for (const auto &t : sim->CommandTexts()) EXPECT_EQ(t.find("WritePort"), std::string::npos) << t;
  script.reset();
  form.Click("Button1");
  EXPECT_EQ(messages.LastMessage(), "先打开.SVF文件才能执行操作!");
}

TEST_F(Xc95, RunTestWaitsAreNeverShorterThanAsked) {
  Insert(sim::MakeXc9572xlChain());
  // Count, the waits queued; the run time grows by the 4 us of each clock.
  struct { uint64_t count; std::vector<uint8_t> bytes; } cases[] = {
      {30000, {0x1C, 0x1B, 0x1B}}, {2, {0x00}}, {20, std::vector<uint8_t>(8, 0x00)}, {2500, {0x1B}},
      {499, [] {  // 1,996 us: 1 ms and the rest in 10 us waits, not 1 ms alone
         std::vector<uint8_t> b(101, 0x19);
         b[0] = 0x1A;
         return b;
       }()}};
  for (const auto &c : cases) {
    kiv::FlushCommands();
    sim->ClearLogs();
    const int before = form.RunTimeTotal;
    form.RunTestDelay(c.count);
    EXPECT_EQ(form.RunTimeTotal - before, static_cast<int>(c.count * 4)) << c.count;
    kiv::FlushCommands();
    std::vector<uint8_t> sent;
    for (const auto &cmd : sim->Commands()) sent.insert(sent.end(), cmd.bytes.begin(), cmd.bytes.end());
    EXPECT_EQ(sent, c.bytes) << c.count;
  }
}

}  // namespace
