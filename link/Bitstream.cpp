// The bitstream loader: sends a .bit file of the program folder to the
// programmer's FPGA in blocks of 60 data bytes, one packet per transfer.
#include <mutex>
#include <string>
#include <string_view>

#include "link/BitstreamFile.h"
#include "link/Com.h"
#include "link/Commands.h"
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
  std::string empty;    // a file passed over that holds no configuration data
  bool Ok() const { return !path.empty(); }
  std::string_view Data() const { return BitstreamConfigurationData(head); }
};

// The first file of that name in the bitstream folders that the port may be
// sent (a regular file only: a FIFO or a device there would hang the load).
Found FindBitstream(const char *name) {
  Found found;
  const bool real = !SimulatedPort();
  for (const std::string &folder : BitstreamFolders()) {
    const std::string path = folder + name;
    std::string head;
    if (!ReadFileHead(path, head, kBitstreamHeaderLimit + kMaxBlocksNewer * 60).Ok()) continue;
    if (real && OpensWithStandInMark(BitstreamConfigurationData(head))) {
      if (found.refused.empty()) found.refused = path;
      continue;
    }
    // Configuration data open with 0xFF (the FPGA's sync words hold it): a
    // file without one byte of 0xFF (an empty file, a text, zeros) is none,
    // and is passed over as missing.  Sent, it would configure nothing, and
    // the newer models would remember it as the design in place.
    if (head.find('\xFF') == std::string::npos) {
      if (found.empty.empty()) found.empty = path;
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
  if (!found.empty.empty())
    text += "\n" + found.empty + T(": 文件中没有配置数据", ": the file holds no configuration data");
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

bool LoadBitstream(const char *name) {
  if (!Ep3 || !Ep3->Connected || Ep3->Model == 310) return Loaded();
  const bool newer = IsNewerModel(Ep3->Model);
  Found found = FindBitstream(name);

  if (newer) {
    const std::string path = found.Ok() ? found.path : BitstreamFolders().front() + name;
    if (path == LastBitstreamPath) return Loaded();  // the FPGA already holds it
    LastBitstreamPath = path;
    if (!found.Ok()) {
      LastBitstreamPath.clear();  // try again at the next set-up
      ShowMessageBox(MissingText(name, found));
      return Loaded(std::string("缺文件(bit)! ") + name);
    }
    SendSysCommand(SysFpgaStart, 0);
    FlushCommands();
    if (ReadReply64(ReplyBuffer) == 0) {
      LastBitstreamPath.clear();
      ShowMessageBox("No FPGA!");
      return Loaded("No FPGA!");
    }
    SendBlocks(found.Data(), kMaxBlocksNewer);
    return Loaded();
  }

  if (!found.Ok()) FatalExit(MissingText(name, found));
  SendSysCommand(SysFpgaStart, 0);
  FlushCommands();
  SendBlocks(found.Data(), kMaxBlocksOlder);
  SendSysCommand(SysFpgaDone, 0);
  const bool done = ReadReply64(ReplyBuffer) != 0;
  if (!done) ShowMessageBox("Load bit status error!");
  Ep3->SelectVppPin(0);
  return Loaded(done ? "" : "Load bit status error!");
}

}  // namespace kiv
