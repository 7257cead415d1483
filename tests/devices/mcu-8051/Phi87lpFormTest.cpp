// TPhi87lpx end to end: form -> link -> simulated programmer -> "lp76x" ->
// P87LPC762/764 register interface; and the ".cfg" side file.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "devices/mcu-8051/Phi87lp.h"
#include "sim/chips/P87lpc76x.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace phi87lp_form_test {

using kiv::DataBuffer;
namespace fs = std::filesystem;

namespace {

class Phi87lpTest : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    dir = fs::temp_directory_path() / ("kivdex-lp76x-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    shell.fileName = (dir / "x.bin").string();
  }
  void TearDown() override {
    fs::remove_all(dir);
    Mcu8051FormTest::TearDown();
  }
  kiv::TPhi87lpx &NewForm() {
    form = std::make_unique<kiv::TPhi87lpx>();
    return static_cast<kiv::TPhi87lpx &>(*form);
  }
  sim::P87lpc76x &InsertPart(const char *type) { return Insert(std::make_unique<sim::P87lpc76x>(type)); }
  void WriteFile(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string ReadFile(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  fs::path dir;
};

struct RowCase {
  int variant;
  const char *chip;
};

class Phi87lpRows : public Phi87lpTest, public ::testing::WithParamInterface<RowCase> {};

// Image, user code and configuration -> auto -> the chip holds them; the
// configuration and the user code read back as written.
TEST_P(Phi87lpRows, AutoWritesCodeUserCodeAndConfiguration) {
  const RowCase c = GetParam();
  auto &chip = InsertPart(c.chip);
  auto &f = NewForm();
  SelectLine(c.variant, "PHILIPS: device");
  EXPECT_EQ(f.Message(), "Config = ff00");
  const uint32_t size = uint32_t(f.LpRow().LastAddress) + 1;
  const auto image = RandomImage(size, unsigned(c.variant));
  const auto user = RandomImage(32, 77);
  ToBuffer(image);
  ToBuffer(user, 0xFCE0);
  f.SetItemIndex("RadioGroup1", 1);
  f.SetChecked("CheckWtd", true);
  f.Changed("CheckWtd");
  ASSERT_EQ(f.ConfigWord, 0xFF83);
  f.SetChecked("CheckBoxUser", true);
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(f.Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.AreaBytes(sim::AreaKind::Id), user);
  EXPECT_EQ(chip.ConfigWord(), 0xFF83);
  EXPECT_EQ(chip.ShortPulses(), 0);
  ExpectClean();

  f.SetChecked("CheckWtd", false);
  f.Changed("CheckWtd");
  std::memset(DataBuffer + 0xFCE0, 0, 32);
  ASSERT_TRUE(f.Click("RdConfig"));
  EXPECT_EQ(f.Message(), "Config =ff83");
  EXPECT_TRUE(f.Checked("CheckWtd"));
  ASSERT_TRUE(f.Click("Button3"));
  EXPECT_TRUE(std::equal(user.begin(), user.end(), DataBuffer + 0xFCE0));
  ExpectClean();
}

// Row 5: the P87LPC767 line seats the P87LPC764 (README, "Lines whose chip
// model is assumed").
INSTANTIATE_TEST_SUITE_P(Rows, Phi87lpRows,
                         ::testing::Values(RowCase{3, "P87LPC762"}, RowCase{4, "P87LPC764"}, RowCase{5, "P87LPC764"}));

// Read back into a cleared buffer; verify stops at a changed byte, blank
// check at a programmed one; a secured chip reads FFH.
TEST_F(Phi87lpTest, ReadVerifyBlankAndSecurity) {
  auto &chip = InsertPart("P87LPC762");
  auto &f = NewForm();
  SelectLine(3, "PHILIPS: P87LPC762");
  const auto image = RandomImage(0x800, 5);
  ToBuffer(image);
  ASSERT_TRUE(f.Click("Blank"));
  EXPECT_EQ(f.Message(), "空器件");
  ASSERT_TRUE(f.Click("Write"));
  ASSERT_EQ(chip.Contents(), image);
  std::memset(DataBuffer, 0, 0x800);
  ASSERT_TRUE(f.Click("ReadToFile"));
  EXPECT_EQ(f.Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  EXPECT_EQ(shell.fileName, (dir / "x.bin").string());

  DataBuffer[0x3A7] ^= 0x80;
  ASSERT_TRUE(f.Click("Verify"));
  EXPECT_EQ(f.Message(), "校对错误！！！");
  EXPECT_EQ(f.Text("Edit6"), "03a7");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(f.Click("Blank"));
  EXPECT_EQ(f.Message(), "器件不空!");
  EXPECT_EQ(f.Text("Edit6"), "0000");

  f.SetChecked("CheckSec", true);
  f.Changed("CheckSec");
  ASSERT_TRUE(f.Click("WtConfig"));
  EXPECT_EQ(chip.ConfigWord() & 0xC000, 0);
  ASSERT_TRUE(f.Click("ReadToFile"));
  EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 0x800, [](uint8_t b) { return b == 0xFF; }));
  ExpectClean();
}

// The side file: FF 3B sets the controls; set-up shows the word FF3B; the
// shapes the form must survive give the reading rule, never a crash; the
// close writes the word, but never over a file of another size.
TEST_F(Phi87lpTest, SideFileRules) {
  WriteFile(dir / "x.cfg", std::string("\xFF\x3B", 2));
  {
    auto &f = NewForm();
    EXPECT_EQ(f.ItemIndex("RadioGroup1"), 1);
    EXPECT_EQ(f.ItemIndex("RadioGroup2"), 1);
    EXPECT_TRUE(f.Checked("CheckBO25"));
    EXPECT_TRUE(f.Checked("CheckPRHI"));
    EXPECT_FALSE(f.Checked("CheckRPD"));
    EXPECT_FALSE(f.Checked("CheckWtd"));
    EXPECT_FALSE(f.Checked("CheckSec"));
    SelectLine(3, "PHILIPS: P87LPC762");
    EXPECT_EQ(f.Message(), "Config = ff3b");
  }
  struct Case {
    std::string bytes;
    int word;
  };
  for (const Case &c : {Case{"", 0xFFFF}, Case{"\x12", 0x12FF}, Case{std::string("\x80\x01\x00\x55", 4), 0x8001}})
    EXPECT_EQ(kiv::TPhi87lpx::ConfigWordOfSideFile(c.bytes), c.word) << c.bytes.size();
  WriteFile(dir / "x.cfg", std::string("\x3F", 1));
  EXPECT_EQ(NewForm().ConfigWord, 0x3FFF);
  EXPECT_TRUE(form->Checked("CheckSec"));

  // A folder of that name: nothing read, nothing written over it.
  fs::remove(dir / "x.cfg");
  fs::create_directory(dir / "x.cfg");
  auto &f = NewForm();
  EXPECT_EQ(f.ConfigWord, 0xFFFF);
  f.OnClose();
  EXPECT_TRUE(fs::is_directory(dir / "x.cfg"));
  // A longer file is someone else's; a two-byte one is replaced.
  shell.fileName = (dir / "y.hex").string();
  WriteFile(dir / "y.cfg", "three");
  f.OnClose();
  EXPECT_EQ(ReadFile(dir / "y.cfg"), "three");
  WriteFile(dir / "y.cfg", "ab");
  f.ConfigWord = 0xFF3B;
  f.OnClose();
  EXPECT_EQ(ReadFile(dir / "y.cfg"), kiv::WithSideKind(std::string("\xFF\x3B", 2), "TPhi87lpx"));
  // Its own file (the kind tag) is replaced at the next close.
  f.ConfigWord = 0x1234;
  f.OnClose();
  EXPECT_EQ(ReadFile(dir / "y.cfg"), kiv::WithSideKind(std::string("\x12\x34", 2), "TPhi87lpx"));
  ExpectClean();
}

// The model's refusals: without VPP on RST nothing is programmed and no
// register answers; a socket without the chip stops at the contact check.
TEST_F(Phi87lpTest, ModelRefusalsAndContact) {
  EXPECT_THROW(sim::P87lpc76x("P87LPC768"), std::invalid_argument);
  auto &chip = InsertPart("P87LPC762");
  auto &f = NewForm();
  SelectLine(3, "PHILIPS: P87LPC762");
  ToBuffer(RandomImage(0x800, 8));
  f.SetVpp(9000);
  ASSERT_TRUE(f.Click("Write"));
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x800, 0xFF));
  EXPECT_EQ(chip.ProgrammedWords(), 0);
  ExpectClean();

  f.SetVpp(10800);
  sim->RemoveChip();
  ui.checkPinContact = true;
  ASSERT_TRUE(f.Click("Write"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  // The user-code buttons check the socket too: no VPP reaches the empty
  // socket, and the buffer's user code stays.
  DataBuffer[0xFCE0] = 0x12;
  for (const char *button : {"Button1", "Button3"}) {
    sim->ClearLogs();
    sim->SetLogging(true);
    ASSERT_TRUE(f.Click(button));
    sim->SetLogging(false);
    EXPECT_EQ(kiv::ErrorFlag, 1) << button;
    EXPECT_NE(f.Message(), "OK") << button;
    for (const std::string &t : sim->CommandTexts()) EXPECT_NE(t, "SysSelectVppPin 9") << button;
  }
  EXPECT_EQ(DataBuffer[0xFCE0], 0x12);
}

}  // namespace

}  // namespace phi87lp_form_test
