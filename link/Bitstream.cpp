// The bitstream loader: sends a .bit file of the program folder to the
// programmer's FPGA in blocks of 60 data bytes, one packet per transfer.
#include <mutex>
#include <string>
#include <string_view>

#include "link/BitstreamFile.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Design.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/FileIo.h"
#include "platform/MessageService.h"
#include "platform/UsbPort.h"

namespace kiv {
namespace {

constexpr int kMaxBlocksNewer = 533;
constexpr int kMaxBlocksOlder = 136;

// Sends the data as blocks of 0x0E 0x22 0x00 0x00 and 60 bytes.
void SendBlocks(std::string_view data, int maxBlocks) {
  const std::vector<uint8_t> blocks = BitstreamBlockData(data, maxBlocks);
  for (size_t at = 0; at < blocks.size(); at += 60) {
    PutCommand4(CmdSystem, SysFpgaData, 0x00, 0x00);
    for (size_t i = 0; i < 60; ++i) PutCommand1(blocks[at + i]);
    FlushCommands();
  }
}

bool SimulatedPort() {
  const UsbPort *port = CurrentUsbPort();
  return port && port->Simulated();
}

struct Found {
  std::string path;     // the file found (empty: none)
  std::string head;     // as much of it as a load can send
  std::string refused;  // a stand-in passed over for a real programmer
  std::string bad;      // a file passed over that cannot be sent whole, and why
  bool Ok() const { return !path.empty(); }
  std::string_view Data() const { return BitstreamConfigurationData(head); }
};

std::string FaultText(BitstreamFileFault fault) {
  switch (fault) {
    case BitstreamFileFault::NoData: return T("文件中没有配置数据", "the file holds no configuration data");
    case BitstreamFileFault::CutShort: return T("文件不完整", "the file is cut short");
    case BitstreamFileFault::TooLong: return T("配置数据超过编程器的容量", "more configuration data than the programmer takes");
    default: return T("不是 bit 文件", "not a bitstream");
  }
}

// The first file of that name in the bitstream folders that the port may be
// sent (a regular file only: a FIFO or a device there would hang the load).
Found FindBitstream(const char *name, int maxBlocks) {
  Found found;
  const bool real = !SimulatedPort();
  const size_t most = static_cast<size_t>(maxBlocks) * 60;
  for (const std::string &folder : BitstreamFolders()) {
    const std::string path = folder + name;
    std::string head;
    // One byte past what a load sends: a file longer than that is seen.
    if (!ReadFileHead(path, head, kBitstreamHeaderLimit + most + 1).Ok()) continue;
    if (real && OpensWithStandInMark(BitstreamConfigurationData(head))) {
      if (found.refused.empty()) found.refused = path;
      continue;
    }
    // The file is checked whole before any of it is sent: configuration data
    // that do not open a container declaring their length (a text, zeros, a
    // UTF-16 file with the byte-order mark FFh FEh), or that stop short of
    // it, configure nothing, and the newer models, which ask no end-of-load
    // status, would take the design as loaded.  Such a file is passed over as
    // missing, its name and the reason told.
    if (const BitstreamFileFault fault = CheckBitstreamFile(head, most); fault != BitstreamFileFault::None) {
      if (found.bad.empty()) found.bad = path + ": " + FaultText(fault);
      continue;
    }
    found.path = path;
    found.head = std::move(head);
    break;
  }
  return found;
}

// "缺文件(bit)!", then the file and the folders it was looked for in (and a
// stand-in refused on the way), so that the user knows where to put it.
std::string MissingText(const char *name, const Found &found) {
  std::string text = std::string("缺文件(bit)!\n") + name + ":";
  for (const std::string &folder : BitstreamFolders()) text += "\n" + folder;
  if (!found.refused.empty()) {
    text += "\n" + found.refused +
            T(": 模拟器的替代文件，不能送到编程器", ": a simulator stand-in, never sent to a programmer");
  }
  if (!found.bad.empty()) text += "\n" + found.bad;
  return text;
}

}  // namespace

std::vector<std::string> BitstreamFolders() {
  if (SimulatedPort()) return {AppDir() + kStandInBitstreamFolder};
  const char *sub = Ep3 && IsNewerModel(Ep3->Model) ? "BLib2/" : "BLib/";
  // Without a home folder only the program folder: never a shared folder
  // where anyone could leave a bitstream.
  const std::string user = UserDataDir();
  if (user.empty()) return {AppDir() + sub};
  return {AppDir() + sub, user + sub};
}

namespace {
std::mutex g_loadMutex;
std::string g_loadFailure;  // the last load's failure, for the message line; empty: it loaded

// The load's outcome: failure names it (empty: loaded).
bool Loaded(const std::string &failure = {}) {
  std::lock_guard lock(g_loadMutex);
  g_loadFailure = failure;
  return failure.empty();
}
}  // namespace

bool LastBitstreamLoadFailed() { return !LastBitstreamLoadFailure().empty(); }

std::string LastBitstreamLoadFailure() {
  std::lock_guard lock(g_loadMutex);
  return g_loadFailure;
}

void ForgetBitstreamLoadFailure() { Loaded(); }

bool LoadBitstream(const char *name, BitstreamMissing missing) {
  if (!Ep3 || !Ep3->Connected || Ep3->Model == 310) return Loaded();
  const bool newer = IsNewerModel(Ep3->Model);
  const int maxBlocks = newer ? kMaxBlocksNewer : kMaxBlocksOlder;
  Found found = FindBitstream(name, maxBlocks);

  if (newer) {
    const std::string path = found.Ok() ? found.path : BitstreamFolders().front() + name;
    if (!LastBitstreamPath.empty() && path == LastBitstreamPath) return Loaded();  // the FPGA already holds it
    // The path is remembered once the whole file is sent, not before the
    // file is opened: a load that failed left the FPGA without the design,
    // and a later load of the name (the file put right) must send it.
    LastBitstreamPath.clear();
    if (!found.Ok()) {
      ShowMessageBox(MissingText(name, found));
      return Loaded(std::string("缺文件(bit)! ") + name);
    }
    SendSysCommand(SysFpgaStart, 0);
    if (Ep3) Ep3->DriversReset();
    FlushCommands();
    if (ReadReply64(ReplyBuffer) == 0) {
      ShowMessageBox("No FPGA!");
      return Loaded("No FPGA!");
    }
    SendBlocks(found.Data(), kMaxBlocksNewer);
    LastBitstreamPath = path;
    NoteDesignLoaded(name);
    if (Ep3) Ep3->NoteDesignLoaded(name);
    return Loaded();
  }

  if (!found.Ok()) {
    // The connection's own design missing ends the program at start-up, as
    // the older models always did; a device's file missing or unusable in a
    // running session is refused as on the newer models: the message tells
    // why, the program and the user's buffer go on, and the form's steps
    // fail with the load's failure until a load succeeds.
    if (missing == BitstreamMissing::EndsProgram) FatalExit(MissingText(name, found));
    ShowMessageBox(MissingText(name, found));
    return Loaded(std::string("缺文件(bit)! ") + name);
  }
  SendSysCommand(SysFpgaStart, 0);
  if (Ep3) Ep3->DriversReset();
  FlushCommands();
  SendBlocks(found.Data(), kMaxBlocksOlder);
  SendSysCommand(SysFpgaDone, 0);
  const bool done = ReadReply64(ReplyBuffer) != 0;
  if (done) NoteDesignLoaded(name);
  if (Ep3) Ep3->NoteDesignLoaded(done ? name : "");
  if (!done) ShowMessageBox("Load bit status error!");
  Ep3->SelectVppPin(0);
  return Loaded(done ? "" : "Load bit status error!");
}

}  // namespace kiv
