// TP89lpc932 end to end: form -> link -> simulated programmer -> the ICP
// register design "p89lpc932" -> the P89LPC9xx chip model on its PCL/PDA
// byte channel.
#include <cstring>

#include "devices/mcu-8051/Icp89lpc.h"
#include "platform/Edition.h"
#include "sim/chips/P89lpc9xx.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace icp89lpc_form_test {

using kiv::DataBuffer;

namespace {

const char *const kLine = "vcc=3300 len=8192 sec=64";

class IcpTest : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    icp = std::make_unique<kiv::TP89lpc932>();
  }
  sim::P89lpc9xx &InsertPart(const char *type) { return Insert(std::make_unique<sim::P89lpc9xx>(type)); }
  void Select(int variant, const std::array<uint8_t, 3> &id, const std::string &params = kLine) {
    kiv::DeviceVariant = variant;
    kiv::DeviceParams = params;
    kiv::DeviceTitle = "PHILIPS: P89LPC9xx";
    for (int k = 0; k < 3; ++k) kiv::ExpectedId[k] = id[size_t(k)];
    kiv::ExpectedId[3] = 0xFF;
    icp->RunSetupDevice();
  }
  void ExpectPartClean(const sim::P89lpc9xx &chip) {
    ExpectClean();
    EXPECT_TRUE(chip.Hazards().empty()) << chip.Hazards().front();
    EXPECT_EQ(chip.IgnoredWhileBusy(), 0);
    EXPECT_EQ(chip.RefusedWrites(), 0);
  }
  std::unique_ptr<kiv::TIcpForm> icp;
};

// The entry at the leads: VDD with RST low, seven RST pulses, RST left
// high.  RST high at power-up, or fewer pulses, leave the part running its
// code (no ICP until a power cycle).
TEST(P89lpc9xxModel, IcpEntryNeedsRstLowAndSevenPulses) {
  struct Case {
    bool rstHighAtPowerUp;
    int pulses;
    bool icp;
  };
  for (const Case c : {Case{false, 7, true}, Case{false, 6, false}, Case{true, 7, false}}) {
    sim::P89lpc9xx chip("P89LPC932");
    sim::SocketState s;
    s.vccMv = 3300;
    s.vccPin = 30;
    s.gndPin = 10;
    s.driven = sim::Bit(9);
    s.high = c.rstHighAtPowerUp ? sim::Bit(9) : 0;
    chip.Update(s);
    const auto rst = [&](bool high) {
      s.nowNs += 1000;
      s.high = high ? sim::Bit(9) : 0;
      chip.Update(s);
    };
    if (c.rstHighAtPowerUp) rst(false);
    for (int k = 0; k < c.pulses; ++k) {
      rst(true);
      rst(false);
    }
    rst(true);
    EXPECT_EQ(chip.InIcp(), c.icp) << c.pulses << (c.rstHighAtPowerUp ? " RST high first" : "");
  }
}

struct RowCase {
  bool serialDesign;  // TP89lpc9xxSPI on "rs232phi92x", else TP89lpc932
  int variant;
  const char *chip;
  std::array<uint8_t, 3> id;
};

class IcpRows : public IcpTest, public ::testing::WithParamInterface<RowCase> {};

// Image -> auto (erase, program, configuration) -> the chip holds it; the
// blank check before the write and verify after it pass; the CRC the form
// reads is the model's.
TEST_P(IcpRows, AutoProgramsTheImageAndTheConfiguration) {
  const RowCase c = GetParam();
  if (c.serialDesign) icp = std::make_unique<kiv::TP89lpc9xxSPI>();
  auto &chip = InsertPart(c.chip);
  chip.SetContents(RandomImage(0x2000, 9));  // the erase must clear it
  Select(c.variant, c.id);
  ASSERT_EQ(icp->Message(), "OK ");

  ASSERT_TRUE(icp->Click("ID"));
  EXPECT_EQ(icp->Message(), kiv::Format("ID: %02x,%02x,%02x", c.id[0], c.id[1], c.id[2]));
  ASSERT_TRUE(icp->Click("Erase"));
  EXPECT_EQ(icp->Message(), "END");
  ASSERT_TRUE(icp->Click("Blank"));
  EXPECT_EQ(icp->Message(), "Blank OK");

  const auto image = RandomImage(0x2000, unsigned(c.variant));
  ToBuffer(image);
  icp->SetChecked("CheckCon", true);
  icp->SetChecked("CheckBox1", true);
  icp->SetChecked("CheckBox8", true);
  icp->SetCell("StringGrid1", 1, 0, "5a");
  icp->SetCell("StringGrid1", 1, 9, " 3 ");
  ASSERT_TRUE(icp->Click("Button1"));
  EXPECT_EQ(icp->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Config(0), 0x81);
  EXPECT_EQ(chip.Config(1), 0x5A);
  EXPECT_EQ(chip.Config(15), 0x03);

  ASSERT_TRUE(icp->Click("Verify"));
  EXPECT_EQ(icp->Message(), "OK");
  ASSERT_TRUE(icp->Click("ReadConfig"));
  EXPECT_EQ(icp->Message().substr(0, 9), "81,5a,00,");
  EXPECT_EQ(icp->ConfigBytes()[8], c.serialDesign ? 0x07 : 0x00);  // SEC0 as the grid starts
  EXPECT_EQ(icp->ConfigBytes()[15], 0x03);

  ASSERT_TRUE(icp->Click("Button3"));
  const uint32_t crc = chip.Crc();
  EXPECT_EQ(icp->Message(), kiv::Format("%02x,%02x,%02x,%02x,", crc & 0xFF, (crc >> 8) & 0xFF, (crc >> 16) & 0xFF,
                                        crc >> 24));

  std::memset(DataBuffer, 0, 0x2000);
  ASSERT_TRUE(icp->Click("Read1"));
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + 0x2000), image);
  ExpectPartClean(chip);
}

INSTANTIATE_TEST_SUITE_P(Rows, IcpRows,
                         ::testing::Values(RowCase{false, 1, "P89LPC932", {0x15, 0xDD, 0x08}},
                                           RowCase{false, 2, "P89LPC922", {0x15, 0xDD, 0x05}},
                                           RowCase{true, 1, "P89LPC932", {0x15, 0xDD, 0x08}},
                                           RowCase{true, 2, "P89LPC922", {0x15, 0xDD, 0x05}}));

// A byte that differs is caught at its address; a programmed cell (any value
// but 00H, the erased state) is not blank.
TEST_F(IcpTest, VerifyAndBlankCheckStopAtTheFirstDifference) {
  auto &chip = InsertPart("P89LPC932");
  Select(1, {0x15, 0xDD, 0x08});
  const auto image = RandomImage(0x2000, 3);
  chip.SetContents(image);
  ToBuffer(image);
  DataBuffer[0x1234] ^= 0x10;
  ASSERT_TRUE(icp->Click("Verify"));
  EXPECT_EQ(icp->Message(), kiv::Format("1234:出错! (文件=%02x,器件=%02x)", DataBuffer[0x1234], image[0x1234]));
  EXPECT_EQ(kiv::ErrorFlag, 1);

  chip.SetContents(std::vector<uint8_t>(0x2000, 0x00));
  chip.Cells(sim::AreaKind::Code)[0x0777] = 0x01;
  ASSERT_TRUE(icp->Click("Blank"));
  EXPECT_EQ(icp->Message(), "不空!");
  EXPECT_EQ(icp->Progress(), 0x0777);
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectPartClean(chip);
}

// The write stops at the buffer's end address; the rest of its last page is
// written blank, never with the buffer's bytes past the end.
TEST_F(IcpTest, LastPagePastTheEndIsPaddedBlank) {
  auto &chip = InsertPart("P89LPC932");
  Select(1, {0x15, 0xDD, 0x08});
  shell.endAddress = 0x50;
  std::memset(DataBuffer, 0xA5, 0x2000);
  ASSERT_TRUE(icp->Click("Write"));
  EXPECT_EQ(icp->Message(), "OK");
  const auto got = chip.Contents();
  for (uint32_t a = 0; a < 0x2000; ++a) ASSERT_EQ(got[a], a <= 0x50 ? 0xA5 : 0x00) << std::hex << a;
  ExpectPartClean(chip);
}

// A cell that is no hex byte refuses the configuration, naming the cell;
// nothing is written.
TEST_F(IcpTest, NonHexCellRefusesTheConfiguration) {
  auto &chip = InsertPart("P89LPC932");
  Select(1, {0x15, 0xDD, 0x08});
  icp->SetChecked("CheckBox2", true);
  for (const char *bad : {"zz", "", "1G", "123"}) {
    icp->SetCell("StringGrid1", 1, 4, bad);
    ASSERT_TRUE(icp->Click("Config"));
    EXPECT_EQ(icp->Message(), kiv::Format("SEC2 格不是十六进制字节: \"%s\"", bad));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(chip.Config(0), 0x00);
  }
  ExpectPartClean(chip);
}

// A supply fault at a configuration byte's power-up ends the configuration
// there, both forms: no byte programmed, no "OK".
TEST_F(IcpTest, ConfigurationStopsOnOverCurrent) {
  for (const bool serialDesign : {false, true}) {
    SCOPED_TRACE(serialDesign ? "TP89lpc9xxSPI" : "TP89lpc932");
    if (serialDesign) icp = std::make_unique<kiv::TP89lpc9xxSPI>();
    sim->RemoveChip();
    auto &chip = InsertPart("P89LPC932");
    Select(1, {0x15, 0xDD, 0x08});
    icp->SetChecked("CheckBox1", true);
    icp->SetCell("StringGrid1", 1, 2, "03");
    sim->InjectedFaults().overCurrent = true;
    messages.Queue(kiv::Answer::Ok);
    ASSERT_TRUE(icp->Click("Config"));
    sim->InjectedFaults().overCurrent = false;
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_NE(icp->Message(), "OK");
    EXPECT_EQ(chip.Config(0), 0x00);
    EXPECT_EQ(chip.Config(8), 0x00);
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
  }
}

// With no chip to answer, the busy bit never clears: the erase ends with
// ErrorFlag instead of "END".
TEST_F(IcpTest, BusyAfterThePollsIsAnError) {
  Select(1, {0x15, 0xDD, 0x08});
  messages.Queue(kiv::Answer::Yes);  // "空插座，继续吗?"
  ASSERT_TRUE(icp->Click("Erase"));
  EXPECT_EQ(icp->Message(), "器件忙, 操作未完成!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "空插座，\n继续吗?");
}

// Lines the form cannot run are refused at set-up: nothing is powered and
// every operation fails with the reason.
TEST_F(IcpTest, LinesWithoutPinsOrParametersAreRefused) {
  struct Case {
    int variant;
    const char *params;
    const char *message;
  };
  const Case cases[] = {
      {1, "vcc=3300 sec=64", "器件表缺少 len= !"},
      {1, "len=8192 sec=64", "器件表缺少 vcc= !"},
      // Outside the parts' 2.4 to 3.6 V (5 V above their highest supply).
      {1, "vcc=5000 len=8192 sec=64", "器件表的 vcc= 超出 2.4V~3.6V!"},
      {1, "vcc=2000 len=8192 sec=64", "器件表的 vcc= 超出 2.4V~3.6V!"},
      {1, "vcc=3300 len=8192", "器件表的 sec= 必须大于 0!"},
      {1, "vcc=3300 len=8192 sec=0", "器件表的 sec= 必须大于 0!"},
      // Sizes the 16-bit address registers cannot reach, a page past the chip.
      {1, "vcc=3300 len=65537 sec=64", "器件表的 len= 超出 64K 地址!"},
      {1, "vcc=3300 len=64 sec=128", "器件表的 sec= 大于 len= !"},
      // Pages other than the chip's 64 bytes land at the wrong addresses.
      {1, "vcc=3300 len=8192 sec=32", "器件表的 sec= 必须是 64 (页的字节数)!"},
      {1, "vcc=3300 len=8192 sec=128", "器件表的 sec= 必须是 64 (页的字节数)!"},
      {3, kLine, "3: DIP14: 无此封装的引脚表!"},
      {4, kLine, "4: DIP8: 无此封装的引脚表!"},
  };
  auto &chip = InsertPart("P89LPC932");
  for (const Case &c : cases) {
    Select(c.variant, {0x15, 0xDD, 0x08}, c.params);
    EXPECT_EQ(icp->Message(), c.message) << c.params;
    EXPECT_EQ(sim->Socket().vccPin, 0);
    for (const char *op : {"Read1", "Write", "Erase", "Button3"}) {
      ASSERT_TRUE(icp->Click(op));
      EXPECT_EQ(icp->Message(), c.message);
      EXPECT_EQ(kiv::ErrorFlag, 1);
    }
  }
  EXPECT_FALSE(chip.InIcp());
  ExpectPartClean(chip);
}

// A line the dispatcher refuses never reaches the set-up: the form, still
// on screen from the last good line, judges the selected line again at every
// operation and runs none of it (it ran the refused line's variant and size
// with the last line's pins).
TEST_F(IcpTest, LineRefusedByTheDispatcherRunsNothing) {
  auto &chip = InsertPart("P89LPC932");
  Select(1, {0x15, 0xDD, 0x08});
  ASSERT_EQ(icp->Message(), "OK ");
  for (const auto &[variant, params] : std::vector<std::pair<int, std::string>>{
           {1, "vcc=3300 len=131072 sec=64"}, {1, "vcc=3300 len=8192"}, {9, kLine}}) {
    kiv::DeviceVariant = variant;
    kiv::DeviceParams = params;
    const std::string why = kiv::IcpLineFault(kiv::P89lpcDeviceTable(), variant, params, true);
    ASSERT_FALSE(why.empty());
    for (const char *op : {"Read1", "Write", "Erase", "Button1"}) {
      ASSERT_TRUE(icp->Click(op));
      EXPECT_EQ(icp->Message(), why) << params << " " << op;
      EXPECT_EQ(kiv::ErrorFlag, 1);
    }
  }
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_FALSE(chip.InIcp());
  ExpectPartClean(chip);
}

// The page load on the wire: LOAD into the command register, address low 0,
// then each byte through the data register with four strobes in all.
TEST_F(IcpTest, PageLoadGoldenBytes) {
  auto &chip = InsertPart("P89LPC932");
  Select(1, {0, 0, 0}, "vcc=3300 len=64 sec=64");
  DataBuffer[0] = 0x3C;
  sim->SetLogging(true);
  sim->ClearLogs();
  ASSERT_TRUE(icp->Click("Write"));
  std::vector<uint8_t> stream;
  for (const auto &c : sim->Commands())
    if (c.bytes[0] != 0x00) stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
  const std::vector<uint8_t> load = {
      0x0A, 0x12, 0x01,                    // line 1 low
      0x10, 0x03, 0x11, 0x00, 0x0A, 0x12, 0x83, 0x0A, 0x12, 0x03,  // FMCON := LOAD
      0x10, 0x00, 0x11, 0x00, 0x0A, 0x12, 0x83, 0x0A, 0x12, 0x03,  // FMADRL := 0
      0x10, 0x02, 0x11, 0x3C, 0x0A, 0x12, 0x83, 0x0A, 0x12, 0x03,  // FMDATA := 3C
      0x0A, 0x12, 0x83, 0x0A, 0x12, 0x03, 0x0A, 0x12, 0x83, 0x0A, 0x12, 0x03,
      0x0A, 0x12, 0x83, 0x0A, 0x12, 0x03,  // three more strobes
  };
  EXPECT_NE(std::search(stream.begin(), stream.end(), load.begin(), load.end()), stream.end());
  EXPECT_EQ(chip.Contents()[0], 0x3C);
  ExpectPartClean(chip);
}

// The English edition's form: its own entry (line 4 left alone, CmdWaitPulse)
// and contact checks; the same round trip.
TEST_F(IcpTest, EnglishEditionRoundTrip) {
  kiv::SetEdition(kiv::Edition::English);
  struct Restore {
    ~Restore() { kiv::SetEdition(kiv::Edition::Chinese); }
  } restore;
  icp = std::make_unique<kiv::TP89lpc932>();
  auto &chip = InsertPart("P89LPC932");
  Select(1, {0x15, 0xDD, 0x08});
  const auto image = RandomImage(0x2000, 21);
  ToBuffer(image);
  ASSERT_TRUE(icp->Click("Button1"));
  EXPECT_EQ(icp->Message(), "OK!") << messages.LastMessage();
  EXPECT_EQ(chip.Contents(), image);
  ExpectPartClean(chip);
}

// The transfers go through the socket: without contact on PDA the chip
// answers nothing (the signature reads FFH) and nothing is written.
TEST_F(IcpTest, NoContactOnTheDataLeadAnswersNothing) {
  auto &chip = InsertPart("P89LPC932");
  sim->SetBadContact(sim::Bit(32));
  Select(1, {0x15, 0xDD, 0x08});
  ASSERT_TRUE(icp->Click("ID"));
  EXPECT_EQ(icp->Message(), "ID: ff,ff,ff");
  messages.Queue(kiv::Answer::No);  // "空插座，继续吗?"
  ASSERT_TRUE(icp->Click("Write"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x2000, 0x00));
}

// A supply or ground lead out of contact: every step of both forms, in both
// editions and on both rows, fails at its contact check and never powers the
// chip (the DIP20 row of the Chinese edition, the English edition's and the
// serial design's configuration read, and Put232 checked nothing, and VDD
// went on a chip with no ground).
TEST_F(IcpTest, NoStepPowersAChipWithASupplyLeadOutOfContact) {
  struct Case {
    bool serialDesign, english;
    int variant;
  };
  for (const Case c : {Case{false, false, 1}, Case{false, false, 2}, Case{false, true, 1}, Case{false, true, 2},
                       Case{true, false, 1}, Case{true, false, 2}}) {
    kiv::SetEdition(c.english ? kiv::Edition::English : kiv::Edition::Chinese);
    if (c.serialDesign)
      icp = std::make_unique<kiv::TP89lpc9xxSPI>();
    else
      icp = std::make_unique<kiv::TP89lpc932>();
    sim->RemoveChip();
    auto &chip = InsertPart(c.variant == 1 ? "P89LPC932" : "P89LPC922");
    Select(c.variant, {0x15, 0xDD, c.variant == 1 ? uint8_t(0x08) : uint8_t(0x05)});
    ToBuffer(RandomImage(0x2000, 5));
    icp->SetChecked("CheckCon", true);
    ui.checkPinContact = true;
    std::vector<std::string> buttons = {"ID",     "Read1",      "Write",   "Blank",  "Erase",
                                        "Verify", "ReadConfig", "Config",  "Button3", "Button1"};
    if (c.serialDesign) buttons.push_back("Button2");
    for (const int lead : {10, 30}) {
      sim->SetBadContact(sim::Bit(lead));
      for (const std::string &b : buttons) {
        const std::string at = kiv::Format("%s%s row %d lead %d %s", c.serialDesign ? "SPI" : "932",
                                           c.english ? " English" : "", c.variant, lead, b.c_str());
        kiv::ErrorFlag = 0;
        ASSERT_TRUE(icp->Click(b)) << at;
        EXPECT_EQ(kiv::ErrorFlag, 1) << at;
        EXPECT_TRUE(sim->HazardTexts().empty()) << at << ": " << sim->HazardTexts().front();
        EXPECT_FALSE(chip.InIcp()) << at;
        sim->ClearLogs();
      }
    }
    sim->SetBadContact(0);
    ui.checkPinContact = false;
    EXPECT_EQ(shell.goodChips, 0);
    EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x2000, 0x00));
  }
}

// The serial design's test button: the synchronisation byte and the record
// go out over the UART; a chip in ICP mode sends nothing back.
TEST_F(IcpTest, Put232ShowsTheFirstUartAnswer) {
  icp = std::make_unique<kiv::TP89lpc9xxSPI>();
  auto &chip = InsertPart("P89LPC932");
  Select(1, {0x15, 0xDD, 0x08});
  ASSERT_TRUE(icp->Click("Button2"));
  EXPECT_EQ(icp->Message(), "ff");
  ExpectPartClean(chip);
}

}  // namespace

}  // namespace icp89lpc_form_test
