// The external-program launcher with small fake converters.
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace kiv {
namespace {

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kiv proc " + std::to_string(::getpid()) + " " +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // An executable script named name in dir.
  std::string Script(const std::string &name, const std::string &body) {
    const fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), 0755);
    return p.string();
  }
  fs::path dir;
};

// A converter that copies its first argument to its second, as CP2MDT does.
constexpr const char *kCopy = "echo converting \"$1\"; echo warning >&2; cp \"$1\" \"$2\"\n";

TEST_F(ProcessTest, NamesWithBlanksAndShellCharactersAreTakenLiterally) {
  std::ofstream(dir / "keep me") << "x";
  for (const std::string name : {"CP2MDT.exe", "conv ert", "x; rm -rf keep", "$(touch pwned)",
                                 "a'b\"c`d|e&f"}) {
    const std::string conv = Script(name, kCopy);
    const std::string in = (dir / (name + ".OBJ")).string(), out = (dir / (name + ".BIN")).string();
    std::ofstream(in) << "words";
    const ProcessResult r = RunProgram(conv, {in, out});
    EXPECT_TRUE(r.Ok()) << name << ": " << r.error << r.output;
    EXPECT_TRUE(fs::exists(out)) << name;
    EXPECT_NE(r.output.find("converting " + in), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("warning"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(dir / "keep me"));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(ProcessTest, ExitStatusSignalAndMissingProgram) {
  ProcessResult r = RunProgram(Script("fail", "echo no input >&2; exit 3\n"), {});
  EXPECT_EQ(r.status, ProcessResult::Status::Exited);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.output, "no input\n");
  r = RunProgram(Script("crash", "kill -SEGV $$\n"), {});
  EXPECT_EQ(r.status, ProcessResult::Status::Signalled);
  r = RunProgram((dir / "HEX8MOBJ.exe").string(), {"x"});
  EXPECT_FALSE(r.Started());
  EXPECT_NE(r.error.find("HEX8MOBJ.exe"), std::string::npos);
  r = RunProgram(Script("not executable", "exit 0\n"), {});
  ::chmod((dir / "not executable").c_str(), 0644);
  EXPECT_FALSE(RunProgram((dir / "not executable").string(), {}).Started());
  // Bare names are found in PATH; the working folder is the one asked for.
  ProcessOptions inDir;
  inDir.workingDir = dir.string();
  r = RunProgram("pwd", {}, inDir);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.output, dir.string() + "\n");
}

TEST_F(ProcessTest, TimeOutKillsTheProgramAndWhatItStarted) {
  const auto t0 = std::chrono::steady_clock::now();
  ProcessOptions shortWait;
  shortWait.timeout = std::chrono::milliseconds(300);
  const ProcessResult r =
      RunProgram(Script("hang", "echo started; sleep 30 & sleep 30\n"), {}, shortWait);
  EXPECT_TRUE(r.TimedOut());
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.output, "started\n");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST_F(ProcessTest, ADetachedChildDoesNotHoldTheCallerAndOutputIsCapped) {
  const auto t0 = std::chrono::steady_clock::now();
  ProcessOptions small;
  small.maxOutput = 3;
  const ProcessResult r = RunProgram(Script("bg", "sleep 3 & echo done\n"), {}, small);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.output, "don");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
}

}  // namespace
}  // namespace kiv
