// The bitstream loader: sends a .bit file of the program folder to the
// programmer's FPGA in blocks of 60 data bytes, one packet per transfer.
#include <cstdio>
#include <cstring>
#include <memory>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "platform/UsbPort.h"

namespace kiv {
namespace {

constexpr int kMaxBlocksNewer = 533;
constexpr int kMaxBlocksOlder = 136;
constexpr int kHeaderLimit = 100;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

// Positions the file on its first 0xFF byte (the configuration data);
// without one in the first 100 bytes the data start at byte 99.
void SkipHeader(std::FILE *f) {
  long start = kHeaderLimit - 1;
  for (long i = 0; i < kHeaderLimit; ++i) {
    const int c = std::getc(f);
    if (c == EOF) break;
    if (c == 0xFF) {
      start = i;
      break;
    }
  }
  std::clearerr(f);
  std::fseek(f, start, SEEK_SET);
}

// Sends the data as blocks of 0x0E 0x22 0x00 0x00 and 60 bytes, padded with
// 0x00 after the end of the file.  The end is seen only when a read fails,
// so data that fill the last block exactly are followed by a block of zeros.
void SendBlocks(std::FILE *f, int maxBlocks) {
  for (int block = 0; block < maxBlocks; ++block) {
    PutCommand4(CmdSystem, SysFpgaData, 0x00, 0x00);
    bool end = false;
    for (int i = 0; i < 60; ++i) {
      int c = end ? EOF : std::getc(f);
      if (c == EOF) {
        end = true;
        c = 0;
      }
      PutCommand1(static_cast<uint8_t>(c));
    }
    FlushCommands();
    if (end) break;
  }
}

// True when the data, from where the file stands, open with the stand-ins'
// mark; the file is left where it was.
bool OpensWithStandInMark(std::FILE *f) {
  const long at = std::ftell(f);
  char head[sizeof kStandInBitstreamMark - 1];
  const bool mark = std::fread(head, 1, sizeof head, f) == sizeof head &&
                    std::memcmp(head, kStandInBitstreamMark, sizeof head) == 0;
  std::clearerr(f);
  std::fseek(f, at, SEEK_SET);
  return mark;
}

bool SimulatedPort() {
  const UsbPort *port = CurrentUsbPort();
  return port && port->Simulated();
}

struct Found {
  std::string path;                      // the file found (empty: none)
  FilePtr file{nullptr, &std::fclose};   // open on its configuration data
  std::string refused;                   // a stand-in passed over for a real programmer
};

// The first file of that name in the bitstream folders that the port may be
// sent, opened and positioned on its first 0xFF byte.
Found FindBitstream(const char *name) {
  Found found;
  const bool real = !SimulatedPort();
  for (const std::string &folder : BitstreamFolders()) {
    const std::string path = folder + name;
    FilePtr f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) continue;
    SkipHeader(f.get());
    if (real && OpensWithStandInMark(f.get())) {
      if (found.refused.empty()) found.refused = path;
      continue;
    }
    found.path = path;
    found.file = std::move(f);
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
  return text;
}

}  // namespace

std::vector<std::string> BitstreamFolders() {
  if (SimulatedPort()) return {AppDir() + kStandInBitstreamFolder};
  const char *sub = Ep3 && IsNewerModel(Ep3->Model) ? "BLib2/" : "BLib/";
  return {AppDir() + sub, UserDataDir() + sub};
}

void LoadBitstream(const char *name) {
  if (!Ep3 || !Ep3->Connected || Ep3->Model == 310) return;
  const bool newer = IsNewerModel(Ep3->Model);
  Found found = FindBitstream(name);

  if (newer) {
    const std::string path = found.file ? found.path : BitstreamFolders().front() + name;
    if (path == LastBitstreamPath) return;  // the FPGA already holds it
    LastBitstreamPath = path;
    if (!found.file) {
      LastBitstreamPath.clear();  // try again at the next set-up
      ShowMessageBox(MissingText(name, found));
      return;
    }
    SendSysCommand(SysFpgaStart, 0);
    FlushCommands();
    if (ReadReply64(ReplyBuffer) == 0) {
      LastBitstreamPath.clear();
      ShowMessageBox("No FPGA!");
      return;
    }
    SendBlocks(found.file.get(), kMaxBlocksNewer);
    return;
  }

  if (!found.file) FatalExit(MissingText(name, found));
  SendSysCommand(SysFpgaStart, 0);
  FlushCommands();
  SendBlocks(found.file.get(), kMaxBlocksOlder);
  found.file.reset();
  SendSysCommand(SysFpgaDone, 0);
  if (ReadReply64(ReplyBuffer) == 0) ShowMessageBox("Load bit status error!");
  Ep3->SelectVppPin(0);
}

}  // namespace kiv
