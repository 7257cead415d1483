// The bitstream loader on both model classes: header skip, blocks, padding,
// limits, the remembered path and the failures; the folders it reads from,
// and the guard that keeps the simulator's stand-ins from a real programmer.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "link/Commands.h"
#include "link/Design.h"
#include "tests/link/LinkFixture.h"

using namespace kiv;
namespace fs = std::filesystem;

namespace {

class LoaderTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    // A parameterised test's name holds a '/', which would leave the parent behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir = fs::temp_directory_path() / ("kivdex-bit-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "simulator");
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
  // A file in the simulator's folder of the program folder.
  void Write(const std::string &name, const Bytes &bytes) { WriteAt(dir / "simulator" / name, bytes); }
  static void WriteAt(const fs::path &path, const Bytes &bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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

// A stand-in: header bytes (no 0xFF), then data of that length beginning
// with 0xFF and declaring it.
Bytes MakeFile(int header, int data) {
  Bytes f(static_cast<size_t>(header), 'h');
  const std::vector<uint8_t> d = sim::BitstreamData("x", static_cast<size_t>(data));
  f.insert(f.end(), d.begin(), d.end());
  return f;
}

// The FPGA maker's .bit container: the field preamble, fields 'a' to 'd',
// then 'e' with the data length (high byte first) and data of that length
// beginning with 0xFF; cut to `keep` bytes when given.
Bytes MakersFile(int data, size_t keep = SIZE_MAX) {
  Bytes f = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
  for (const char *field : {"ad.ncd", "bxc3s50", "c2026/12/16", "d06:00:00"}) {
    const std::string text = field + 1;
    f.push_back(static_cast<uint8_t>(field[0]));
    f.push_back(0);
    f.push_back(static_cast<uint8_t>(text.size() + 1));
    f.insert(f.end(), text.begin(), text.end());
    f.push_back(0);
  }
  f.push_back('e');
  for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<uint8_t>(data >> shift));
  for (int i = 0; i < data; ++i) f.push_back(i < 4 ? 0xFF : static_cast<uint8_t>(1 + i % 200));
  if (keep < f.size()) f.resize(keep);
  return f;
}

// Where the data of a maker's file start.
size_t MakersHeaderSize() { return MakersFile(0).size(); }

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
                      BlockCase{"newerLimit", 4160, 10, 533 * 60, 533, 60},
                      BlockCase{"olderLimit", 4140, 10, 136 * 60, 136, 60},
                      BlockCase{"olderJustFits", 4140, 0, 136 * 60 - 1, 136, 59}),
    [](const auto &info) { return std::string(info.param.name); });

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
  EXPECT_EQ(LastBitstreamPath, dir.string() + "/simulator/a.bit");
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
  EXPECT_EQ(messages.LastMessage(), "缺文件(bit)!\ngone.bit:\n" + dir.string() + "/simulator/")
      << "the message names the folder";
  EXPECT_TRUE(sim->Transfers().empty());
  // The file appears (or the next set-up comes): it is loaded, not skipped.
  Write("gone.bit", sim::BitstreamFile("back", 100));
  LoadBitstream("gone.bit");
  EXPECT_EQ(sim->LoadedDesign(), "back");
}

// On the older models a device's file missing or cut short in a running
// session is refused with its reason, as on the newer ones: no exit, the
// failure kept for the form's steps, and the file put right loads at the
// next try.  Only the connection's own design missing at start-up ends the
// program.
TEST_F(LoaderTest, OlderModelsRefuseAFileInASessionAndEndOnlyAtStartUp) {
  Bytes cut = sim::BitstreamFile("designa", 2000);
  cut.resize(cut.size() / 2);
  const struct {
    const char *name;
    std::optional<Bytes> file;
    std::string tail;
  } cases[] = {
      {"missing", std::nullopt, ""},
      {"cut short", cut, "\n" + (dir / "simulator" / "at25spi.bit").string() + ": 文件不完整"},
  };
  for (int model : {4140, 4150, 4580}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(model) + " " + c.name);
      ConnectModel(model);
      if (c.file) Write("at25spi.bit", *c.file);
      else fs::remove(dir / "simulator" / "at25spi.bit");
      messages.Clear();
      bool loaded = true;
      EXPECT_NO_THROW(loaded = LoadBitstream("at25spi.bit"));
      EXPECT_FALSE(loaded);
      EXPECT_EQ(LastBitstreamLoadFailure(), "缺文件(bit)! at25spi.bit");
      EXPECT_EQ(messages.LastMessage(), "缺文件(bit)!\nat25spi.bit:\n" + dir.string() + "/simulator/" + c.tail);
      EXPECT_EQ(CountSys(SysFpgaStart), 0) << "nothing sent";
      Write("at25spi.bit", sim::BitstreamFile("mended", 100));
      EXPECT_TRUE(LoadBitstream("at25spi.bit"));
      EXPECT_EQ(sim->LoadedDesign(), "mended");
      EXPECT_FALSE(LastBitstreamLoadFailed());
    }
  }
  Fresh(4580);
  fs::remove(dir / "simulator" / "kiv4130.bit");
  try {
    ep3.Connect();
    FAIL() << "no exit";
  } catch (const ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(messages.LastMessage(), "缺文件(bit)!\nkiv4130.bit:\n" + dir.string() + "/simulator/");
}

TEST_F(LoaderTest, NoFpgaAbandonsTheLoad) {
  ConnectModel(4590);
  Write("a.bit", sim::BitstreamFile("designa", 200));
  sim->InjectedFaults().noFpga = true;
  EXPECT_FALSE(LoadBitstream("a.bit"));
  EXPECT_EQ(messages.LastMessage(), "No FPGA!");
  EXPECT_TRUE(Blocks().empty());
  sim->InjectedFaults().noFpga = false;
  LoadBitstream("a.bit");
  EXPECT_EQ(sim->LoadedDesign(), "designa") << "tried again after the failure";
}

// A file is checked whole before any of it is sent: one cut short, one
// whose data do not open a container declaring their length (a UTF-16 text
// with its byte-order mark FFh FEh, data whose first 0xFF lies past the
// header limit), or one longer than the model takes, is refused with its
// name and the reason, nothing is sent, the design in place stays and the
// name is not remembered: the file put right loads at the next try.  The
// older models refuse it too, as a missing file.
TEST_F(LoaderTest, AFileThatCannotBeSentWholeIsRefusedAndNotRemembered) {
  Bytes cut = sim::BitstreamFile("designa", 2000);
  cut.resize(cut.size() / 2);
  Bytes utf16 = {0xFF, 0xFE};
  for (char c : std::string("not a bitstream\r\n")) utf16.insert(utf16.end(), {static_cast<uint8_t>(c), 0});
  Bytes lateFF(130, 'h');
  lateFF[110] = 0xFF;
  const Bytes longer = MakeFile(0, 533 * 60 + 1);
  Bytes noLength = sim::BitstreamFile("designa", 0);
  noLength.resize(noLength.size() - 3);
  const struct {
    const char *name;
    Bytes file;
    const char *reason;
  } cases[] = {
      {"cut short", cut, "文件不完整"},
      {"declared length cut", noLength, "文件不完整"},
      {"UTF-16 text", utf16, "不是 bit 文件"},
      {"0xFF past the header", lateFF, "不是 bit 文件"},
      {"longer than 533 blocks", longer, "配置数据超过编程器的容量"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ConnectModel(4590);
    Write("at25spi.bit", c.file);
    messages.Clear();
    EXPECT_FALSE(LoadBitstream("at25spi.bit"));
    EXPECT_EQ(messages.LastMessage(), "缺文件(bit)!\nat25spi.bit:\n" + dir.string() + "/simulator/\n" + dir.string() +
                                          "/simulator/at25spi.bit: " + c.reason);
    EXPECT_TRUE(sim->Transfers().empty()) << "nothing sent";
    EXPECT_EQ(sim->LoadedDesign(), "testpin") << "the design in place stays";
    EXPECT_EQ(LastBitstreamPath, "");
    Write("at25spi.bit", sim::BitstreamFile("mended", 100));
    EXPECT_TRUE(LoadBitstream("at25spi.bit"));
    EXPECT_EQ(sim->LoadedDesign(), "mended");
  }
  ConnectModel(4140);
  Write("cut.bit", cut);
  EXPECT_FALSE(LoadBitstream("cut.bit")) << "refused as on the newer models, the program going on";
  EXPECT_EQ(messages.LastMessage().rfind("缺文件(bit)!\ncut.bit:", 0), 0u);
  EXPECT_EQ(sim->LoadedDesign(), "kiv4130") << "nothing sent";
}

// A load that failed is not remembered: the next load of the name sends it.
TEST_F(LoaderTest, AFailedLoadIsNotRemembered) {
  ConnectModel(4590);
  Write("a.bit", sim::BitstreamFile("designa", 200));
  sim->InjectedFaults().noFpga = true;
  EXPECT_FALSE(LoadBitstream("a.bit"));
  EXPECT_EQ(LastBitstreamPath, "");
  sim->InjectedFaults().noFpga = false;
  sim->ClearLogs();
  EXPECT_TRUE(LoadBitstream("a.bit"));
  EXPECT_EQ(CountSys(SysFpgaStart), 1);
  // The older models ask the end-of-load status: a design that did not
  // configure is not the one held.
  ConnectModel(4150);
  Write("a.bit", sim::BitstreamFile("designa", 200));
  sim->InjectedFaults().fpgaDoneFails = true;
  EXPECT_FALSE(LoadBitstream("a.bit"));
  EXPECT_EQ(messages.LastMessage(), "Load bit status error!");
  EXPECT_EQ(HeldDesign().name, "");
}

// A file without one byte of 0xFF holds no configuration data: it is passed
// over as missing (the message says why), nothing is sent, and the newer
// models do not remember it: the file put right is loaded at the next try.
TEST_F(LoaderTest, AFileWithoutConfigurationDataIsMissing) {
  const Bytes bad[] = {{}, Bytes(40, 'h'), Bytes(300, 0x00)};
  for (const Bytes &file : bad) {
    SCOPED_TRACE(file.size());
    ConnectModel(4590);
    Write("empty.bit", file);
    messages.Clear();
    EXPECT_FALSE(LoadBitstream("empty.bit"));
    EXPECT_TRUE(LastBitstreamLoadFailed());
    EXPECT_EQ(messages.LastMessage(), "缺文件(bit)!\nempty.bit:\n" + dir.string() + "/simulator/\n" + dir.string() +
                                          "/simulator/empty.bit: 文件中没有配置数据");
    EXPECT_TRUE(sim->Transfers().empty());
    EXPECT_EQ(sim->LoadedDesign(), "testpin") << "the design in place stays";
    Write("empty.bit", sim::BitstreamFile("mended", 100));
    EXPECT_TRUE(LoadBitstream("empty.bit"));
    EXPECT_EQ(sim->LoadedDesign(), "mended");
  }
  ConnectModel(4150);
  Write("empty.bit", {});
  EXPECT_FALSE(LoadBitstream("empty.bit")) << "as a missing file on the older models";
  EXPECT_EQ(messages.LastMessage().rfind("缺文件(bit)!\nempty.bit:", 0), 0u);
}

// The design held and the state the link set in it since its load: taken
// whole, and put back whole after another design came in (the FPGA
// reconfigured, its pins, attributes, I/O mode and registers at their reset
// state), the last of each kind in force, a released pin not driven again.
// On the older models, which send every load, a second load of the same
// file is another load: the state set after the first is gone.
TEST_F(LoaderTest, TheDesignsStateIsPutBackWhole) {
  ConnectModel(4590);
  Write("a.bit", sim::BitstreamFile("designa", 200));
  ASSERT_TRUE(LoadBitstream("a.bit"));
  ep3.SetIoMode(0x07);
  ep3.SetPinAttr(18, true);
  ep3.SetPinAttr(19, true);
  ep3.SetPinAttr(19, false);
  WriteFpgaRegister(RegEngine10, 4);
  WriteFpgaRegister(RegEngine10, 5);
  ep3.PinHigh(9);
  ep3.PinHigh(10);
  ep3.PinLow(11);
  ep3.ReleasePin(10);
  ep3.SelectClockPin(19);
  ep3.SelectGndPin(20);
  FlushCommands();
  const DesignState state = HeldDesign();
  EXPECT_EQ(state.name, "a.bit");
  EXPECT_TRUE(DesignStillHeld(state));

  ASSERT_TRUE(LoadBitstream("testpin.bit"));
  ep3.SelectGndPin(0);
  FlushCommands();
  EXPECT_FALSE(DesignStillHeld(state));
  ASSERT_TRUE(PutDesignBack(state));
  EXPECT_EQ(sim->LoadedDesign(), "designa");
  EXPECT_EQ(sim->IoMode(), 0x07);
  EXPECT_EQ(sim->PinAttributes(), sim::Bit(18));
  EXPECT_EQ(sim->Register(RegEngine10), 5);
  EXPECT_EQ(sim->Socket().driven, sim::Bit(9) | sim::Bit(11) | sim::Bit(20)) << "the ground pin driven low too";
  EXPECT_EQ(sim->Socket().high, sim::Bit(9));
  EXPECT_EQ(sim->Socket().gndPin, 20);
  EXPECT_EQ(HeldDesign().commands, state.commands);
  EXPECT_TRUE(sim->ProtocolErrors().empty());

  ConnectModel(4150);
  Write("a.bit", sim::BitstreamFile("designa", 200));
  ASSERT_TRUE(LoadBitstream("a.bit"));
  ep3.SetIoMode(0x07);
  FlushCommands();
  const DesignState older = HeldDesign();
  ASSERT_TRUE(LoadBitstream("a.bit"));
  EXPECT_FALSE(DesignStillHeld(older)) << "loaded again: its state is gone";
  ASSERT_TRUE(PutDesignBack(older));
  EXPECT_EQ(sim->IoMode(), 0x07);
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

// Every line of the bitstream table is a generated file in the simulator's
// folder, in the container the loader and the simulator expect; the real
// bitstreams' folders of the build's program folder hold none of them.
TEST(GeneratedBitstreams, EveryTableLineInTheSimulatorsFolderOnly) {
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
    std::ifstream f(std::string(KIVDEX_TEST_APPDIR) + "/simulator/" + name, std::ios::binary);
    ASSERT_TRUE(f) << name;
    const Bytes got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, expected) << name;
    const auto ff = std::find(got.begin(), got.end(), 0xFF);
    EXPECT_LT(ff - got.begin(), 100) << name << ": header of 100 bytes or more";
    ++files;
  }
  EXPECT_GT(files, 90);
  for (const char *folder : {"/BLib", "/BLib2"}) {
    const fs::path real = std::string(KIVDEX_TEST_APPDIR) + folder;
    EXPECT_TRUE(fs::is_directory(real)) << real;
    for (const auto &entry : fs::directory_iterator(real)) {
      std::ifstream f(entry.path(), std::ios::binary);
      std::string head(26, '\0');
      f.read(head.data(), 26);
      EXPECT_NE(head, "Kivdex simulator bitstream") << entry.path() << " is a stand-in";
    }
  }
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

// A folder or a FIFO of the bitstream's name is no bitstream: refused as
// missing, with nothing sent, and the FIFO does not hang the load.
TEST_F(LoaderTest, NameThatIsNoRegularFileIsMissing) {
  ConnectModel(4590);
  fs::create_directories(dir / "simulator" / "dir.bit");
  ASSERT_EQ(::mkfifo((dir / "simulator" / "fifo.bit").c_str(), 0600), 0);
  for (const char *name : {"dir.bit", "fifo.bit"}) {
    LoadBitstream(name);
    EXPECT_TRUE(Blocks().empty()) << name;
    EXPECT_EQ(messages.LastMessage().rfind("缺文件(bit)!\n" + std::string(name), 0), 0u) << messages.LastMessage();
  }
}

}  // namespace

namespace {

// A programmer that answers as the simulated one does but stands for real
// hardware: the loader takes it for a real programmer.
class PosingAsReal : public sim::SimProgrammer {
 public:
  using SimProgrammer::SimProgrammer;
  bool Simulated() const override { return false; }
};

// The loader on a real programmer: the program folder's BLib or BLib2, then
// the user's ($XDG_DATA_HOME/kivdex), and never a stand-in.
class RealLoaderTest : public LoaderTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    if (const char *x = std::getenv("XDG_DATA_HOME")) savedXdg_ = x;
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    SetAppDir(dir.string());
    model = GetParam();
    sim = std::make_unique<PosingAsReal>(model);
    SetUsbPort(sim.get());
    ep3 = TEp3();
    ep3.Model = model;
    ep3.Connected = 1;
  }
  void TearDown() override {
    if (savedXdg_) {
      ::setenv("XDG_DATA_HOME", savedXdg_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    LoaderTest::TearDown();
  }
  const char *Sub() const { return IsNewerModel(model) ? "BLib2" : "BLib"; }
  fs::path ProgramFolder() const { return dir / Sub(); }
  fs::path UserFolder() const { return dir / "xdg" / "kivdex" / Sub(); }
  // Loads name; true when the program ended (never in a running session).
  bool Load(const char *name) {
    try {
      LoadBitstream(name);
    } catch (const ProcessExit &e) {
      EXPECT_EQ(e.code, 1);
      return true;
    }
    return false;
  }
  // Nothing reported missing (the older models' status check fails all the
  // same here: real data configure no engine of the simulator).
  void ExpectFound() const {
    for (const std::string &m : messages.Messages()) EXPECT_EQ(m.find("缺文件"), std::string::npos) << m;
  }
  Bytes Sent() const {
    Bytes sent;
    for (const Bytes &b : Blocks()) sent.insert(sent.end(), b.begin(), b.end());
    return sent;
  }
  int model = 0;

 private:
  std::optional<std::string> savedXdg_;
};

TEST_P(RealLoaderTest, ProgramFolderFirstThenTheUsersFolder) {
  const Bytes user = MakersFile(130), program = MakersFile(70);
  const long header = static_cast<long>(MakersHeaderSize());
  WriteAt(UserFolder() / "r.bit", user);
  EXPECT_FALSE(Load("r.bit"));
  ExpectFound();
  EXPECT_TRUE(std::equal(user.begin() + header, user.end(), Sent().begin())) << "the user's copy";
  if (IsNewerModel(model)) {
    EXPECT_EQ(LastBitstreamPath, (UserFolder() / "r.bit").string());
  }

  sim->ClearLogs();
  WriteAt(UserFolder() / "s.bit", user);
  WriteAt(ProgramFolder() / "s.bit", program);
  EXPECT_FALSE(Load("s.bit"));
  EXPECT_TRUE(std::equal(program.begin() + header, program.end(), Sent().begin())) << "the program folder's copy";
}

TEST_P(RealLoaderTest, StandInIsNeverSentAndTheMessageNamesTheFolders) {
  const Bytes standIn = sim::BitstreamFile("testpin", 300);
  Write("testpin.bit", standIn);
  WriteAt(ProgramFolder() / "testpin.bit", standIn);
  WriteAt(UserFolder() / "testpin.bit", standIn);
  EXPECT_FALSE(Load("testpin.bit")) << "refused as a missing file, the program going on";
  EXPECT_TRUE(sim->OutTransfers().empty()) << "not even SysFpgaStart";
  const std::string text = messages.LastMessage();
  EXPECT_EQ(text.rfind("缺文件(bit)!\ntestpin.bit:\n", 0), 0u) << text;
  for (const fs::path &p : {ProgramFolder() / "", UserFolder() / "", ProgramFolder() / "testpin.bit"}) {
    EXPECT_NE(text.find(p.string()), std::string::npos) << p << " in " << text;
  }
  EXPECT_EQ(sim->LoadedDesign(), "");

  // A real file in the user's folder is taken past the stand-in.
  messages.Clear();
  const Bytes real = MakersFile(90);
  WriteAt(UserFolder() / "testpin.bit", real);
  EXPECT_FALSE(Load("testpin.bit"));
  ExpectFound();
  EXPECT_TRUE(std::equal(real.begin() + static_cast<long>(MakersHeaderSize()), real.end(), Sent().begin()));

  // The maker's container cut short is refused as well.
  messages.Clear();
  sim->ClearLogs();
  WriteAt(ProgramFolder() / "cut.bit", MakersFile(90, MakersHeaderSize() + 50));
  EXPECT_FALSE(Load("cut.bit"));
  EXPECT_TRUE(sim->OutTransfers().empty());
  EXPECT_NE(messages.LastMessage().find((ProgramFolder() / "cut.bit").string() + ": 文件不完整"), std::string::npos)
      << messages.LastMessage();
}

// Without a home folder only the program folder is searched: a shared
// temporary folder could hold anyone's bitstream.
TEST_P(RealLoaderTest, WithoutAHomeFolderOnlyTheProgramFolder) {
  const char *home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(BitstreamFolders(), std::vector<std::string>{(ProgramFolder() / "").string()});
  if (home) ::setenv("HOME", savedHome.c_str(), 1);
}

INSTANTIATE_TEST_SUITE_P(Models, RealLoaderTest, ::testing::Values(4590, 4170, 4150, 4580));

// The build's own program folder on a real programmer: no file of the
// bitstream table reaches it, whatever the table holds.
TEST_F(LinkTest, BuildsProgramFolderSendsARealProgrammerNoStandIn) {
  sim = std::make_unique<PosingAsReal>(4590);
  kiv::SetUsbPort(sim.get());
  ep3 = TEp3();
  ep3.Model = 4590;
  ep3.Connected = 1;
  std::ifstream table(KIVDEX_BITSTREAM_TABLE);
  std::string line;
  int names = 0;
  while (std::getline(table, line)) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::string name;
    if (!(in >> name)) continue;
    LoadBitstream(name.c_str());
    EXPECT_EQ(messages.LastMessage().rfind("缺文件(bit)!", 0), 0u) << name;
    ++names;
  }
  EXPECT_GT(names, 90);
  for (const Bytes &t : sim->OutTransfers()) {
    ASSERT_FALSE(t.size() >= 2 && t[0] == CmdSystem && (t[1] == SysFpgaStart || t[1] == SysFpgaData)) << "a load began";
  }
}

}  // namespace
