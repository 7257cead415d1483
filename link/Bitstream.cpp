// The bitstream loader: sends a .bit file of the program folder to the
// programmer's FPGA in blocks of 60 data bytes, one packet per transfer.
#include <cstdio>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"

namespace kiv {
namespace {

constexpr int kMaxBlocksNewer = 533;
constexpr int kMaxBlocksOlder = 136;
constexpr int kHeaderLimit = 100;

struct File {
  std::FILE *f;
  explicit File(const std::string &path) : f(std::fopen(path.c_str(), "rb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
};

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

}  // namespace

void LoadBitstream(const char *name) {
  if (!Ep3 || !Ep3->Connected || Ep3->Model == 310) return;
  const bool newer = IsNewerModel(Ep3->Model);
  const std::string path = AppDir() + (newer ? "BLib2/" : "BLib/") + name;

  if (newer) {
    if (path == LastBitstreamPath) return;  // the FPGA already holds it
    LastBitstreamPath = path;
    File file(path);
    if (!file.f) {
      LastBitstreamPath.clear();  // try again at the next set-up
      ShowMessageBox("缺文件(bit)!");
      return;
    }
    SkipHeader(file.f);
    SendSysCommand(SysFpgaStart, 0);
    FlushCommands();
    if (ReadReply64(ReplyBuffer) == 0) {
      LastBitstreamPath.clear();
      ShowMessageBox("No FPGA!");
      return;
    }
    SendBlocks(file.f, kMaxBlocksNewer);
    return;
  }

  {
    File file(path);
    if (!file.f) FatalExit("缺文件(bit)!");
    SkipHeader(file.f);
    SendSysCommand(SysFpgaStart, 0);
    FlushCommands();
    SendBlocks(file.f, kMaxBlocksOlder);
  }
  SendSysCommand(SysFpgaDone, 0);
  if (ReadReply64(ReplyBuffer) == 0) ShowMessageBox("Load bit status error!");
  Ep3->SelectVppPin(0);
}

}  // namespace kiv
