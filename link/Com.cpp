#include "link/Com.h"

#include <cstring>

#include "link/Commands.h"
#include "link/Design.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "platform/UsbPort.h"

namespace kiv {

uint8_t CommandBuffer[kCommandBufferSize];
uint32_t CommandLength = 0;
uint8_t ReplyBuffer[kCommandBufferSize];

namespace {

// A link failure that ends the program.  What was queued or held back goes
// with it, unsent: the operation's last step (switching the supplies off)
// still runs before the program ends, and its flush must not send the cut
// stream of the step that failed (half a write loop, a read's commands
// whose replies are lost) ahead of it.  The socket goes dead first, where
// the programmer still takes commands: what no operation frame switches off
// (the load test's 16 V on its pins, a tool's supplies) would otherwise stay
// on until the programmer's next start.  A failure of that release ends
// only the release.
thread_local bool t_releasingSocket = false;
struct SocketReleaseFailed {};

thread_local std::function<void()> t_beforeNext;

[[noreturn]] void LinkFailed(const char *text) {
  ResetCommandQueue();
  t_beforeNext = nullptr;  // the socket is let go, not put back
  if (t_releasingSocket) throw SocketReleaseFailed{};
  if (Ep3 && Ep3->Connected) {
    t_releasingSocket = true;
    try {
      Ep3->ReleaseLeads();
    } catch (...) {
    }
    t_releasingSocket = false;
    ResetCommandQueue();
  }
  FatalExit(text);
}

// The call waiting for the next command, made once (it queues commands of
// its own).
inline void BeforeCommand() {
  if (t_beforeNext) [[unlikely]] {
    const std::function<void()> call = std::move(t_beforeNext);
    t_beforeNext = nullptr;
    call();
  }
}

// The packet rule: a command of n bytes never straddles a 64-byte packet, so
// the rest of the packet is filled with CmdNop when fewer than n bytes are
// left in it.  The room check comes first: nothing is stored when the
// command and its fillers do not fit.

inline void MakeRoom(uint32_t n) {
  const uint32_t left = 64 - (CommandLength & 63);
  const uint32_t fill = left < n ? left : 0;
  if (CommandLength + fill + n > static_cast<uint32_t>(kCommandBufferSize)) LinkFailed("usb buffer fill!");
  for (uint32_t i = 0; i < fill; ++i) CommandBuffer[CommandLength++] = CmdNop;
}

}  // namespace

void BeforeNextCommand(std::function<void()> call) { t_beforeNext = std::move(call); }

void MakeWaitingCall() { BeforeCommand(); }

uint8_t PutCommand1(uint8_t b) {
  BeforeCommand();
  if (CommandLength >= static_cast<uint32_t>(kCommandBufferSize)) LinkFailed("usb buffer fill!");
  CommandBuffer[CommandLength++] = b;
  return b;
}

void PutCommand2(uint8_t a, uint8_t b) {
  BeforeCommand();
  MakeRoom(2);
  uint8_t *p = CommandBuffer + CommandLength;
  p[0] = a;
  p[1] = b;
  CommandLength += 2;
}

void PutCommand3(uint8_t a, uint8_t b, uint8_t c) {
  BeforeCommand();
  MakeRoom(3);
  uint8_t *p = CommandBuffer + CommandLength;
  p[0] = a;
  p[1] = b;
  p[2] = c;
  CommandLength += 3;
}

void PutCommand4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  BeforeCommand();
  MakeRoom(4);
  uint8_t *p = CommandBuffer + CommandLength;
  p[0] = a;
  p[1] = b;
  p[2] = c;
  p[3] = d;
  CommandLength += 4;
}

void KeepTogether(uint32_t n) {
  BeforeCommand();
  MakeRoom(n);
}

// A full queue of 65,536 bytes is sent like any other: the programmer takes
// transfers of any length.
namespace {
// OUT transfers held back until the replies they ask for are read: they go
// out one after another, in their order, with the IN transfer for all those
// replies already pending (SendReplies, ReadReplies).
constexpr int kHeldBytes = 1 << 20;
constexpr int kHeldTransfers = 4096;
uint8_t g_held[kHeldBytes];
int g_heldBytes = 0;
int g_heldLens[kHeldTransfers];
int g_heldCount = 0;
int g_heldReplies = 0;  // bytes of the replies the held transfers ask for
int g_sentReplies = 0;  // bytes of replies asked for by transfers already sent, not yet read
// Replies already read in by SendHeld, for the next ReadReplies.
uint8_t g_early[kCommandBufferSize];
int g_earlyBytes = 0;
int g_repliesDue = 0;
bool g_longReplyDue = false;

void FailReplies(bool longReply) { LinkFailed(longReply ? T("Read bad", "Read error") : "Read USB bad!"); }

// Failed OUT transfers that a WriteFailuresToTheRead on this thread leaves to
// the read after them.
thread_local int t_leftToTheRead = 0;
thread_local bool t_writeFailed = false;

// An OUT transfer that did not go through whole: the programmer never saw
// its commands (or the rest of them), and the replies they ask for will not
// come.  With a programmer connected the link stops at once, with the
// message and end of the failed reply read it leads to, the queue and the
// replies due forgotten; before the connection is made, and within a
// WriteFailuresToTheRead, the read after it fails instead.
void WriteFailed(bool longReply) {
  if (t_leftToTheRead > 0) {
    t_writeFailed = true;
    return;
  }
  if (!Ep3 || !Ep3->Connected) return;
  FailReplies(longReply);
}

int Total(const int *lens, int count) {
  int total = 0;
  for (int k = 0; k < count; ++k) total += lens[k];
  return total;
}

// Bytes of the replies the queue asks for.
int QueuedReplies() { return g_repliesDue - g_earlyBytes - g_heldReplies - g_sentReplies; }

// Sends the held transfers with the IN transfer for every reply not yet read
// pending, and keeps the replies for the next ReadReplies.
void SendHeld() {
  if (g_heldCount == 0) return;
  UsbPort *port = CurrentUsbPort();
  const int want = g_sentReplies + g_heldReplies;
  int written = 0;
  const int n = port ? port->BulkWritesRead(g_held, g_heldLens, g_heldCount, g_early + g_earlyBytes, want, &written)
                     : 0;
  const bool wroteAll = written == Total(g_heldLens, g_heldCount);
  g_heldBytes = g_heldCount = g_heldReplies = g_sentReplies = 0;
  if (!wroteAll) WriteFailed(g_longReplyDue);
  if (n != want) FailReplies(g_longReplyDue);
  g_earlyBytes += n;
}

// The queue as the next held transfer.
void HoldQueue() {
  if (CommandLength == 0) return;
  const int replies = QueuedReplies();
  if (g_heldBytes + static_cast<int>(CommandLength) > kHeldBytes || g_heldCount == kHeldTransfers ||
      g_earlyBytes + g_sentReplies + g_heldReplies + replies > kCommandBufferSize)
    SendHeld();
  NoteCommandsSent(CommandBuffer, CommandLength);
  std::memcpy(g_held + g_heldBytes, CommandBuffer, CommandLength);
  g_heldBytes += static_cast<int>(CommandLength);
  g_heldLens[g_heldCount++] = static_cast<int>(CommandLength);
  g_heldReplies += replies;
  CommandLength = 0;
}

}  // namespace

void FlushCommands() {
  if (CommandLength == 0) return;
  if (g_heldCount > 0) {  // behind the held transfers, in order
    HoldQueue();
    return;
  }
  g_sentReplies += QueuedReplies();
  const int queued = static_cast<int>(CommandLength);
  NoteCommandsSent(CommandBuffer, CommandLength);
  CommandLength = 0;
  if (UsbWrite(CommandBuffer, queued) != queued) WriteFailed(g_longReplyDue);
}

uint8_t ReadReply64(uint8_t *buf) {
  PutCommand1(CmdSendReply);
  if (FlushAndRead(buf, 64) != 64) LinkFailed("Read USB bad!");
  return buf[0];
}

uint8_t ReadReply256(uint8_t *buf) {
  PutCommand1(CmdSendReply256);
  if (FlushAndRead(buf, 256) != 256) LinkFailed(T("Read bad", "Read error"));
  return buf[0];
}

int FlushAndRead(uint8_t *buf, int len) {
  SendHeld();  // the held transfers go out first, their replies read in
  if (CommandLength == 0) return UsbRead(buf, len);
  UsbPort *port = CurrentUsbPort();
  const int queued = static_cast<int>(CommandLength);
  NoteCommandsSent(CommandBuffer, CommandLength);
  CommandLength = 0;
  if (!port || len <= 0) return 0;
  int written = 0;
  const int n = port->BulkWriteRead(CommandBuffer, queued, buf, len, &written);
  // What came back answers commands the programmer did not all take: the
  // read fails, and the caller ends as after any failed read.
  if (written != queued) {
    if (t_leftToTheRead > 0) t_writeFailed = true;
    return 0;
  }
  return n < 0 ? 0 : n;
}

void QueueReply64() {
  PutCommand1(CmdSendReply);
  g_repliesDue += 64;
}

void QueueReply256() {
  PutCommand1(CmdSendReply256);
  g_repliesDue += 256;
  g_longReplyDue = true;
}

void SendReply64() {
  QueueReply64();
  SendReplies();
}

void SendReplies() { HoldQueue(); }

int RepliesDue() { return g_repliesDue; }

uint8_t ReadReplies(uint8_t *buf) {
  const int due = g_repliesDue;
  const bool longReply = g_longReplyDue;
  if (due == 0) return 0;
  // The queue goes out last, behind any held transfers, all with the one IN
  // transfer pending; replies read in earlier come first.
  HoldQueue();
  const int early = g_earlyBytes;
  const int want = g_sentReplies + g_heldReplies;
  int n = 0;
  UsbPort *port = CurrentUsbPort();
  bool wroteAll = true;
  if (g_heldCount > 0) {
    int written = 0;
    n = port ? port->BulkWritesRead(g_held, g_heldLens, g_heldCount, buf + early, want, &written) : 0;
    wroteAll = written == Total(g_heldLens, g_heldCount);
  } else if (want > 0) {
    n = UsbRead(buf + early, want);  // requests a FlushCommands sent
  }
  std::memcpy(buf, g_early, static_cast<size_t>(early));
  g_heldBytes = g_heldCount = g_heldReplies = g_sentReplies = g_earlyBytes = 0;
  g_repliesDue = 0;
  g_longReplyDue = false;
  if (!wroteAll) WriteFailed(longReply);
  if (n != want) FailReplies(longReply);
  return buf[0];
}

void SendSysCommand(int sub, int value) {
  FlushCommands();
  PutCommand4(CmdSystem, static_cast<uint8_t>(sub), static_cast<uint8_t>(value), 0x00);
  FlushCommands();
}

void WriteFpgaRegister(int reg, int value) {
  PutCommand3(CmdWriteRegister, static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
}

int UsbWrite(const uint8_t *buf, int len) {
  UsbPort *port = CurrentUsbPort();
  if (!port || len <= 0) return 0;
  int n = port->BulkWrite(buf, len);
  return n < 0 ? 0 : n;
}

int UsbRead(uint8_t *buf, int len) {
  UsbPort *port = CurrentUsbPort();
  if (!port || len <= 0) return 0;
  int n = port->BulkRead(buf, len);
  return n < 0 ? 0 : n;
}

WriteFailuresToTheRead::WriteFailuresToTheRead() {
  if (t_leftToTheRead++ == 0) t_writeFailed = false;
}
WriteFailuresToTheRead::~WriteFailuresToTheRead() { --t_leftToTheRead; }
bool WriteFailuresToTheRead::Failed() const { return t_writeFailed; }

void ResetCommandQueue() {
  CommandLength = 0;
  g_heldBytes = g_heldCount = g_heldReplies = g_sentReplies = g_earlyBytes = 0;
  g_repliesDue = 0;
  g_longReplyDue = false;
}

}  // namespace kiv
