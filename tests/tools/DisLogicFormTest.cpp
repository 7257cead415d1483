// The logic analyser end to end: the dislogic1 design records a harness board
// in the simulated socket, and the printed equations are read back by an
// evaluator of our own and compared with the recorded table everywhere.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/Ep3.h"
#include "shell/Globals.h"
#include "sim/chips/LogicIc.h"
#include "tests/devices/common/FormFixture.h"
#include "tests/tools/PrintedEquation.h"
#include "tools/DisLogic.h"

namespace {

// The standard board (P32 AND, P33 OR, P34 XOR, P35 the 74HC157 mux) and on
// P36 a wire from P1, on P37 a 12-input function of many terms, P38 tied low,
// P39 the parity of P1..P4.
uint8_t Board(uint32_t v) {
  const bool p1 = v & 1, p2 = v & 2, p3 = v & 4;
  uint8_t out = (p1 && p2 ? 0x80 : 0) | (p1 || p2 ? 0x40 : 0) | (p1 != p2 ? 0x20 : 0) | ((p3 ? p2 : p1) ? 0x10 : 0);
  if (p1) out |= 0x08;
  const uint32_t x = (v & 0xFFF) * 2654435761u;
  if ((x >> 13) & 1) out |= 0x04;
  if (std::popcount(v & 0xF) & 1) out |= 0x01;
  return out;
}

class Analyser : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    kiv::SetEdition(kiv::Edition::Chinese);
    kiv::AnalyzerRecordedInputs = 0;
    Connect();
    sim->SetLogging(false);
    EXPECT_TRUE(sim->InsertChip(std::make_unique<sim::AnalyserHarness>(Board, "test board")));
  }
  void TearDown() override {
    ExpectNoHazard();
    kiv::TDisLogic1::AskSaveName = nullptr;
    FormTest::TearDown();
  }
  std::vector<std::string> Log() const { return form.Lines("RichEdit1"); }
  // The lines the last click added.
  std::vector<std::string> Synthesise(int output, bool negative) {
    form.ClearLines("RichEdit1");
    form.SetItemIndex("RadioGroup3", output);
    form.Click(negative ? "NegLogic" : "PosLogic");
    return Log();
  }

  kiv::TDisLogic1 form;
};

// A device selected after the analyser was opened loads its own design: the
// recording loads the analyser's again, and its commands reach the design
// they are written for.
TEST_F(Analyser, TheRecordingLoadsItsDesignAfterAnotherForm) {
  form.RunSetupDevice();
  kiv::LoadBitstream("kiv4130.bit");
  sim->SetLogging(true);
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "OK");
  EXPECT_TRUE(sim->ProtocolErrors().empty()) << sim->ProtocolErrors().front();
  for (uint32_t v = 0; v < 0x100; ++v) ASSERT_EQ(kiv::DataBuffer[v], Board(v)) << v;
}

TEST_F(Analyser, RecordsTheBoardAndPrintsExactEquations) {
  form.RunSetupDevice();
  EXPECT_EQ(Log(), (std::vector<std::string>{"Pin 1  至 24 连接器件的输入(最多24个)", "Pin 39 至 32 连接器件的逻辑输出(最多8个)",
                                             "Pin 25 连接器件的地GND；",
                                             "Pin 40 连接器件的VCC (可由软件选择2.5V/3.3V/5V)", "Pin 30 24MHZ(备用)"}));
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "OK");
  EXPECT_EQ(form.Text("Edit1"), "1016");  // the last 8 KB block began at 1016 K
  EXPECT_EQ(form.RecordedVcc(), 3300);  // RadioGroup2 starts on 3.3V
  EXPECT_EQ(kiv::ErrorFlag, 0);
  for (uint32_t v = 0; v <= 0xFFFFF; ++v) ASSERT_EQ(kiv::DataBuffer[v], Board(v)) << v;

  using L = std::vector<std::string>;
  EXPECT_EQ(Synthesise(0, false), (L{"化简...", "1", "逻辑综合：", "P32 = ", "    P1 * P2"}));
  EXPECT_EQ(Synthesise(1, false), (L{"化简...", "2", "逻辑综合：", "P33 = ", "    P1", "  + P2"}));
  EXPECT_EQ(Synthesise(2, false), (L{"化简...", "2", "逻辑综合：", "P34 = ", "    P1 * !P2", "  + !P1 * P2"}));
  EXPECT_EQ(Synthesise(0, true), (L{"化简...", "2", "逻辑综合：", "!P32 = ", "    !P2", "  + !P1"}));
  // The mux: no term that holds where the output does not.
  EXPECT_EQ(Synthesise(3, false), (L{"化简...", "2", "逻辑综合：", "P35 = ", "    P1 * !P3", "  + P2 * P3"}));
  EXPECT_EQ(Synthesise(4, false), (L{"化简...", "1", "逻辑综合：", "P36 = ", "    P1"}));
  EXPECT_EQ(Synthesise(5, false), (L{"化简...", "超项数", "不能综合!"}));
  EXPECT_EQ(Synthesise(6, false), (L{"化简...", "无效的逻辑!", "不能综合!"}));
  EXPECT_EQ(Synthesise(6, true), (L{"化简...", "无效的逻辑!", "不能综合!"}));

  // Every printed equation, read back, equals the table.
  for (int output : {0, 1, 2, 3, 4, 7}) {
    for (bool negative : {false, true}) {
      std::vector<std::string> lines = Synthesise(output, negative);
      ASSERT_GE(lines.size(), 4u) << output;
      lines.erase(lines.begin(), lines.begin() + 3);
      const PrintedEquation eq(lines);
      const uint8_t mask = kiv::OutputPinMasks[output];
      for (uint32_t v = 0; v <= 0xFFFFF; v += 1 + (v & 0x3F)) {  // every low pattern, many high ones
        ASSERT_EQ(eq.Active(v), ((kiv::DataBuffer[v] & mask) != 0) != negative) << output << " at " << v;
      }
    }
  }
  // Parity of four inputs: eight terms of four literals.
  EXPECT_EQ(Synthesise(7, false)[1], "8");

  // The listing: Value then Mask of each term of the last good derivation.
  Synthesise(2, false);
  form.ClearLines("RichEdit1");
  form.Click("Button3");
  EXPECT_EQ(Log(), (L{"00000001,00000003", "00000002,00000003"}));
}

TEST_F(Analyser, TheTextIsSavedWithWindowsLineEnds) {
  for (uint32_t v = 0; v <= 0xFFFFF; ++v) kiv::DataBuffer[v] = Board(v);  // as recorded
  Synthesise(0, false);
  const auto path = std::filesystem::temp_directory_path() / ("kivdex-logic-" + std::to_string(::getpid()) + ".txt");
  kiv::TDisLogic1::AskSaveName = [&] { return path.string(); };
  form.Click("Button4");
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "化简...\r\n1\r\n逻辑综合：\r\nP32 = \r\n    P1 * P2\r\n");
  std::filesystem::remove(path);
  // Cancelled: nothing is written.
  kiv::TDisLogic1::AskSaveName = [] { return std::string(); };
  form.Click("Button4");
  EXPECT_FALSE(std::filesystem::exists(path));
  // A save that cannot be written says so.
  const std::string nowhere = (path.parent_path() / "kivdex-no-such-folder" / "eq.txt").string();
  kiv::TDisLogic1::AskSaveName = [&] { return nowhere; };
  form.Click("Button4");
  EXPECT_EQ(messages.LastMessage().rfind("写文件出错: " + nowhere, 0), 0u) << messages.LastMessage();
  form.Click("BitBtn2");
  EXPECT_TRUE(Log().empty());
}

TEST_F(Analyser, AShortReadStopsTheRecordingWithAMessage) {
  form.RunSetupDevice();
  std::memset(kiv::DataBuffer, 0x5A, 0x100000);
  sim->InjectedFaults().shortReads = 2;  // the first strikes the supply status read
  sim->InjectedFaults().shortReadLength = 100;
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "读数据出错, 记录停止于 64h!");  // 100 vectors
  EXPECT_NE(kiv::ErrorFlag, 0);
  // The next recording is whole again.
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "OK");
  EXPECT_EQ(kiv::DataBuffer[0xFFFFF], Board(0xFFFFF));
}

// The recording fills the buffer: under an open fuse-map window it is
// refused, the map left as it is.
TEST_F(Analyser, NoRecordingUnderTheFuseMapWindow) {
  form.RunSetupDevice();
  std::memset(kiv::DataBuffer, '1', 6000);
  kiv::DeviceForm::SetWindowProbe(kiv::DataWindow::FuseMap, [] { return true; });
  form.Click("Button1");
  kiv::DeviceForm::SetWindowProbe(kiv::DataWindow::FuseMap, [] { return false; });
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(messages.LastMessage(), "熔丝图窗口打开着: 记录会改写熔丝图, 请先关闭它");
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(kiv::DataBuffer[i], '1') << i;
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "OK");
}

// The synthesis takes the table at the input count it was recorded with:
// "1-24pin" chosen after a 20-input recording is refused until a recording
// at 24 inputs, and back at "1-20pin" the table synthesises again.
TEST_F(Analyser, ASwitchedInputCountWantsANewRecording) {
  if (kiv::DataBufferSize() <= 0xFFFFFF) GTEST_SKIP() << "24 inputs need a 16 MB buffer";
  form.RunSetupDevice();
  form.Click("Button1");
  ASSERT_EQ(Log().back(), "OK");
  form.SetItemIndex("RadioGroup1", 1);
  form.Changed("RadioGroup1");
  ASSERT_EQ(kiv::AnalyzerInputCount, 24);
  using L = std::vector<std::string>;
  EXPECT_EQ(Synthesise(0, false), (L{"化简...", "记录的是 20 个输入的表: 请重新扫描+记录", "不能综合!"}));
  form.SetItemIndex("RadioGroup1", 0);
  form.Changed("RadioGroup1");
  EXPECT_EQ(Synthesise(0, false), (L{"化简...", "1", "逻辑综合：", "P32 = ", "    P1 * P2"}));
}

// A board that notes the highest level its VCC lead (socket 40) meets
// while the supply switch is not on it, and when.
class LowVoltageBoard : public sim::AnalyserHarness {
 public:
  LowVoltageBoard() : AnalyserHarness(Board, "3.3 V board") {}
  void Update(const sim::SocketState &s) override {
    Note(s);
    AnalyserHarness::Update(s);
  }
  void Readdress(const sim::SocketState &s) override {
    Note(s);
    AnalyserHarness::Readdress(s);
  }
  int highestOffMv = -1;
  std::vector<std::pair<uint64_t, int>> seen;

 private:
  void Note(const sim::SocketState &s) {
    if (s.vccPin == 40) return;
    const int mv = s.Voltage(40);
    if (mv > highestOffMv) highestOffMv = mv;
    if (mv >= 1000) seen.push_back({s.nowNs, mv});
  }
};

// At 3.3 V and 2.5 V the board's VCC lead (socket 40) never sees more than
// the setting's level: not when the recording ends, nor when the next one
// puts the leads back.
TEST_F(Analyser, TheVccLeadKeepsTheLowSettingsLevel) {
  sim->RemoveChip();
  auto board = std::make_unique<LowVoltageBoard>();
  LowVoltageBoard &b = *board;
  ASSERT_TRUE(sim->InsertChip(std::move(board)));
  form.RunSetupDevice();
  const int volts[] = {5000, 3300, 2500};
  for (int item : {1, 2, 1}) {
    b.highestOffMv = -1;
    b.seen.clear();
    form.SetItemIndex("RadioGroup2", item);
    form.Click("Button1");
    ASSERT_EQ(Log().back(), "OK");
    EXPECT_LE(b.highestOffMv, volts[item]) << item << ::testing::PrintToString(b.seen);
  }
}

TEST_F(Analyser, InputCountAndSupply) {
  form.SetItemIndex("RadioGroup1", 1);
  form.Changed("RadioGroup1");
  EXPECT_EQ(kiv::AnalyzerInputCount, 24);
  EXPECT_EQ(kiv::AnalyzerLastVector, 0xFFFFFFu);
  form.SetItemIndex("RadioGroup1", 0);
  form.Changed("RadioGroup1");
  EXPECT_EQ(kiv::AnalyzerInputCount, 20);
  EXPECT_EQ(kiv::AnalyzerLastVector, 0xFFFFFu);
  // Over-current at the start: nothing is read.
  form.RunSetupDevice();
  form.SetItemIndex("RadioGroup2", 0);
  sim->InjectedFaults().overCurrent = true;
  form.Click("Button1");
  EXPECT_EQ(Log().back(), "扫描+记录...");
  EXPECT_NE(kiv::ErrorFlag, 0);
  EXPECT_EQ(form.RecordedVcc(), 5000);
  sim->InjectedFaults().overCurrent = false;
}

}  // namespace
