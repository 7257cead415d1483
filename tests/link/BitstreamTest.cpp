// The bitstream loader on both model classes: header skip, blocks, padding,
// limits, the remembered path and the failures.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/Commands.h"
#include "tests/link/LinkFixture.h"

using namespace kiv;
namespace fs = std::filesystem;

namespace {

class LoaderTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    dir = fs::temp_directory_path() / ("kivdex-bit-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "BLib");
    fs::create_directories(dir / "BLib2");
  }
  void TearDown() override {
    fs::remove_all(dir);
    LinkTest::TearDown();
  }
  // Connects to the model with the program folder of this test (holding
  // the designs Connect loads), logs cleared.
  void ConnectModel(int model) {
    UseModel(model);
    Write("testpin.bit", sim::BitstreamFile("testpin", 300));
    Write("kiv4130.bit", sim::BitstreamFile("kiv4130", 300));
    SetAppDir(dir.string());
    Connect();
  }
  void Write(const std::string &name, const Bytes &bytes) {
    for (const char *folder : {"BLib", "BLib2"}) {
      std::ofstream f(dir / folder / name, std::ios::binary);
      f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  // The data blocks sent (each the 60 bytes after 0x0E 0x22 0 0).
  std::vector<Bytes> Blocks() const {
    std::vector<Bytes> blocks;
    for (const Bytes &t : sim->OutTransfers()) {
      if (t.size() >= 4 && t[0] == CmdSystem && t[1] == SysFpgaData) {
        EXPECT_EQ(t.size(), 64u) << "one packet per block";
        blocks.emplace_back(t.begin() + 4, t.end());
      }
    }
    return blocks;
  }
  int CountSys(uint8_t sub) const {
    int n = 0;
    for (const Bytes &t : sim->OutTransfers()) n += t == Bytes{CmdSystem, sub, 0, 0};
    return n;
  }
  fs::path dir;
};

// A file: header bytes (no 0xFF), then data beginning with 0xFF.
Bytes MakeFile(int header, int data) {
  Bytes f(static_cast<size_t>(header), 'h');
  for (int i = 0; i < data; ++i) f.push_back(i == 0 ? 0xFF : static_cast<uint8_t>(1 + i % 200));
  return f;
}

struct BlockCase {
  const char *name;
  int model;
  int header, data;
  size_t blocks;
  int lastDataBytes;  // data bytes in the last block (the rest are zeros)
};

class LoaderBlocks : public LoaderTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(LoaderBlocks, CutsTheDataIntoPaddedBlocks) {
  const BlockCase c = GetParam();
  ConnectModel(c.model);
  const Bytes file = MakeFile(c.header, c.data);
  Write("x.bit", file);
  LoadBitstream("x.bit");
  const std::vector<Bytes> blocks = Blocks();
  ASSERT_EQ(blocks.size(), c.blocks);
  EXPECT_EQ(blocks[0][0], 0xFF) << "sending starts at the first 0xFF";
  Bytes sent;
  for (const Bytes &b : blocks) sent.insert(sent.end(), b.begin(), b.end());
  const size_t dataSent = std::min<size_t>(sent.size(), static_cast<size_t>(c.data));
  EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + static_cast<long>(dataSent), file.begin() + c.header));
  const Bytes &last = blocks.back();
  for (int i = c.lastDataBytes; i < 60; ++i) ASSERT_EQ(last[static_cast<size_t>(i)], 0) << "padding at " << i;
  EXPECT_EQ(CountSys(SysFpgaStart), 1);
  EXPECT_EQ(CountSys(SysFpgaDone), IsNewerModel(c.model) ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoaderBlocks,
    ::testing::Values(BlockCase{"newer61", 4590, 0, 61, 2, 1}, BlockCase{"older61", 4150, 40, 61, 2, 1},
                      BlockCase{"newerExact120", 4170, 40, 120, 3, 0},
                      BlockCase{"olderExact120", 4580, 0, 120, 3, 0},
                      BlockCase{"newerLimit", 4160, 10, 600 * 60, 533, 60},
                      BlockCase{"olderLimit", 4140, 10, 600 * 60, 136, 60},
                      BlockCase{"olderJustFits", 4140, 0, 136 * 60 - 1, 136, 59}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoaderTest, WithoutFFInTheFirst100BytesSendingStartsAtByte99) {
  ConnectModel(4590);
  Bytes f(130);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i);
  Write("noff.bit", f);
  LoadBitstream("noff.bit");
  const auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0][0], 99);
  EXPECT_EQ(blocks[0][30], 129);
  EXPECT_EQ(blocks[0][31], 0);
}

TEST_F(LoaderTest, NewerModelsRememberThePath) {
  ConnectModel(4590);
  Write("a.bit", sim::BitstreamFile("designa", 200));
  Write("b.bit", sim::BitstreamFile("designb", 200));
  LoadBitstream("a.bit");
  EXPECT_EQ(sim->LoadedDesign(), "designa");
  const size_t afterFirst = sim->Transfers().size();
  LoadBitstream("a.bit");
  EXPECT_EQ(sim->Transfers().size(), afterFirst) << "the FPGA already holds it";
  LoadBitstream("b.bit");
  LoadBitstream("a.bit");
  EXPECT_EQ(CountSys(SysFpgaStart), 3);
  EXPECT_EQ(sim->LoadedDesign(), "designa");
  EXPECT_EQ(LastBitstreamPath, dir.string() + "/BLib2/a.bit");
}

TEST_F(LoaderTest, OlderModelsReloadEveryTimeAndSwitchVppOff) {
  ConnectModel(4150);
  Write("a.bit", sim::BitstreamFile("designa", 200));
  LoadBitstream("a.bit");
  LoadBitstream("a.bit");
  EXPECT_EQ(CountSys(SysFpgaStart), 2);
  EXPECT_EQ(CountSys(SysFpgaDone), 2);
  EXPECT_EQ(sim->OutTransfers().back(), (Bytes{CmdSystem, SysSelectVppPin, 0, 0}));
  EXPECT_EQ(sim->LoadedDesign(), "designa");
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(LoaderTest, MissingFileOnNewerModelsIsReportedAndTriedAgainLater) {
  ConnectModel(4170);
  LoadBitstream("gone.bit");
  EXPECT_EQ(messages.LastMessage(), "缺文件(bit)!");
  EXPECT_TRUE(sim->Transfers().empty());
  // The file appears (or the next set-up comes): it is loaded, not skipped.
  Write("gone.bit", sim::BitstreamFile("back", 100));
  LoadBitstream("gone.bit");
  EXPECT_EQ(sim->LoadedDesign(), "back");
}

TEST_F(LoaderTest, MissingFileOnOlderModelsEndsTheProgram) {
  ConnectModel(4580);
  try {
    LoadBitstream("gone.bit");
    FAIL() << "no exit";
  } catch (const ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(messages.LastMessage(), "缺文件(bit)!");
}

TEST_F(LoaderTest, NoFpgaAbandonsTheLoad) {
  ConnectModel(4590);
  Write("a.bit", sim::BitstreamFile("designa", 200));
  sim->InjectedFaults().noFpga = true;
  LoadBitstream("a.bit");
  EXPECT_EQ(messages.LastMessage(), "No FPGA!");
  EXPECT_TRUE(Blocks().empty());
  sim->InjectedFaults().noFpga = false;
  LoadBitstream("a.bit");
  EXPECT_EQ(sim->LoadedDesign(), "designa") << "tried again after the failure";
}

TEST_F(LoaderTest, TruncatedFileOnOlderModelsFailsTheStatusCheck) {
  ConnectModel(4140);
  Bytes f = sim::BitstreamFile("designa", 2000);
  f.resize(f.size() / 2);
  Write("cut.bit", f);
  LoadBitstream("cut.bit");
  EXPECT_EQ(messages.LastMessage(), "Load bit status error!");
  EXPECT_EQ(sim->LoadedDesign(), "");
  EXPECT_EQ(sim->OutTransfers().back(), (Bytes{CmdSystem, SysSelectVppPin, 0, 0})) << "the load ends all the same";
}

TEST_F(LoaderTest, EmptyAndTinyFilesSendOneBlockOfZeros) {
  ConnectModel(4590);
  Write("empty.bit", {});
  LoadBitstream("empty.bit");
  const auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], Bytes(60, 0));
  EXPECT_EQ(sim->LoadedDesign(), "");
}

TEST_F(LoaderTest, NothingOnModel310OrWhileNotConnected) {
  ConnectModel(310);
  Write("a.bit", sim::BitstreamFile("designa", 200));
  LoadBitstream("a.bit");
  EXPECT_TRUE(sim->Transfers().empty());
  UseModel(4590);
  ep3.Connected = 0;
  LoadBitstream("a.bit");
  EXPECT_TRUE(sim->Transfers().empty());
}

// Every line of the bitstream table is a generated file in both folders,
// in the container the loader and the simulator expect.
TEST(GeneratedBitstreams, EveryTableLineInBothFolders) {
  std::ifstream table(KIVDEX_BITSTREAM_TABLE);
  ASSERT_TRUE(table);
  std::string line;
  int files = 0;
  while (std::getline(table, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string name, design;
    size_t length = 1000;
    if (!(in >> name)) continue;
    ASSERT_TRUE(in >> design) << line;
    in >> length;
    EXPECT_LE(length, 136u * 60) << name << ": the older models take at most 8,160 bytes";
    const Bytes expected = sim::BitstreamFile(design, length);
    for (const char *folder : {"/BLib/", "/BLib2/"}) {
      std::ifstream f(std::string(KIVDEX_TEST_APPDIR) + folder + name, std::ios::binary);
      ASSERT_TRUE(f) << folder << name;
      const Bytes got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      EXPECT_EQ(got, expected) << folder << name;
      const auto ff = std::find(got.begin(), got.end(), 0xFF);
      EXPECT_LT(ff - got.begin(), 100) << name << ": header of 100 bytes or more";
    }
    ++files;
  }
  EXPECT_GT(files, 90);
}

TEST_F(LinkTest, GeneratedBitstreamsOfTheBuildNameTheirDesigns) {
  // The program folder of the build holds the generated files.
  for (int model : {4590, 4150}) {
    UseModel(model);
    Connect();
    for (const char *name : {"p93cxxx", "i2c24c", "at25spi", "chkpin"}) {
      LoadBitstream((std::string(name) + ".bit").c_str());
      EXPECT_EQ(sim->LoadedDesign(), name) << model;
    }
    EXPECT_TRUE(messages.Messages().empty()) << messages.LastMessage();
  }
}

}  // namespace

namespace {

TEST_F(LoaderTest, UnreadableFileSendsNothingButZeros) {
  ConnectModel(4590);
  fs::create_directories(dir / "BLib2" / "dir.bit");  // opens, but every read fails
  LoadBitstream("dir.bit");
  const auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], Bytes(60, 0));
  EXPECT_EQ(sim->LoadedDesign(), "");
}

}  // namespace
