// The command queue and the USB transfers under it.
//
// Callers queue commands of one to four bytes; FlushCommands sends the whole
// queue as one bulk OUT transfer; replies come back into ReplyBuffer.  No
// queued command straddles a 64-byte packet: 0x00 fillers (CmdNop) pad the
// packet first.  The link runs on one thread at a time (the operation thread
// of a device form, or the GUI thread); nothing here allocates.
//
// Reading while writing.  The programmer's reply buffer is finite (4 KB on
// the simulated one): while it is full and no IN transfer is pending it takes
// no more commands.  So every flush whose commands produce replies goes out
// with its IN transfer already pending:
//
//   * ReadReply64 / ReadReply256 do it for one reply;
//   * block reads: queue the block commands (CmdReadBlock, CmdReadBlocks n,
//     ...), then FlushAndRead(dest, bytes) in place of FlushCommands +
//     UsbRead;
//   * several 64- or 256-byte replies in one IN transfer: queue the samples
//     of each reply followed by QueueReply64() (or QueueReply256()), as many
//     as fit the queue, then ReadReplies(buf): the replies land one after
//     another in buf (reply k at buf + k * 64 when all are 64 bytes).  Nothing
//     else may read between QueueReply and ReadReplies.
//
//     for (int k = 0; k < 16; ++k) {
//       for (int i = 0; i < 64; ++i) PutCommand1(CmdSerialIn);
//       QueueReply64();
//     }
//     ReadReplies(ReplyBuffer);   // 1,024 bytes, one OUT and one IN transfer
//
// Keeping a stream's transfers and reading its replies together: where the
// stream sends each reply request in a transfer of its own (ReadReply64 after
// every frame) and its replies are needed only later (a read), SendReply64
// closes the queue with its request as the transfer ReadReply64 would send,
// but holds it back; SendReplies does the same for a queue of several
// QueueReply64 requests.  The next ReadReplies sends the held transfers one
// after another, in their order and with their bytes unchanged, and its own
// queue last, all while one IN transfer for every reply due is pending, and
// reads the replies in the order they were asked for.  Only the IN transfers
// are fewer.  Whatever else is flushed meanwhile goes out behind the held
// transfers; a read of another kind (FlushAndRead, ReadReply64) sends the
// held transfers first and keeps their replies for the next ReadReplies.
//
//     for (...) {
//       QueueFrame();                 // the samples of one reply
//       SendReply64();
//       if (RepliesDue() + 64 > kReplyBufferBytes) ReadReplies(ReplyBuffer);
//     }
//
// FlushCommands stays for streams without replies.
#pragma once

#include <cstdint>
#include <functional>

namespace kiv {

constexpr int kCommandBufferSize = 65536;
// The programmer time (waits, pulses, engine clocks) that the write and
// program loops put in one OUT transfer at most: well under the 5 s after
// which a transfer times out.
constexpr uint64_t kTransferBatchNs = 1'000'000'000;

extern uint8_t CommandBuffer[kCommandBufferSize];
extern uint32_t CommandLength;
extern uint8_t ReplyBuffer[kCommandBufferSize];

// A call made once, on this thread, before the next command is queued (or
// room is kept for one); nullptr drops a call not yet made.  The frame puts
// the socket's set-up back this way only when an operation first drives it.
void BeforeNextCommand(std::function<void()> call);
// Makes that call now, if one waits: a method that notes the socket's state
// before its first command calls it first, so the call's commands (which
// note the state they set) come before the note.
void MakeWaitingCall();

uint8_t PutCommand1(uint8_t b);
void PutCommand2(uint8_t a, uint8_t b);
void PutCommand3(uint8_t a, uint8_t b, uint8_t c);
void PutCommand4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
void FlushCommands();
uint8_t ReadReply64(uint8_t *buf);
uint8_t ReadReply256(uint8_t *buf);
void SendSysCommand(int sub, int value);
void WriteFpgaRegister(int reg, int value);
int UsbWrite(const uint8_t *buf, int len);
int UsbRead(uint8_t *buf, int len);

// Sends the queue (as FlushCommands) with an IN transfer of len bytes pending
// while it goes out; returns the bytes read, 0 on failure (the caller
// decides, as after UsbRead).  With an empty queue it is UsbRead.
int FlushAndRead(uint8_t *buf, int len);
// Queues CmdSendReply (CmdSendReply256): the samples queued since the last
// request come back as one 64-byte (256-byte) reply of the next ReadReplies.
void QueueReply64();
void QueueReply256();
// Queues CmdSendReply and holds the queue back as one OUT transfer (as
// ReadReply64 would send it): the 64-byte reply is due, for the next
// ReadReplies.
void SendReply64();
// Holds the queue, with the reply requests queued by QueueReply64/256, back
// as one OUT transfer (as ReadReplies would send it): the replies stay due,
// for the next ReadReplies.
void SendReplies();
// The programmer's reply buffer: the replies one ReadReplies takes stay
// within it.
constexpr int kReplyBufferBytes = 4096;
// Bytes of the replies queued (or sent with SendReply64) since the last
// ReadReplies.
int RepliesDue();
// Flushes and reads every reply queued with QueueReply64/256 in one IN
// transfer into buf; returns buf[0].  Fewer bytes than due end the program as
// ReadReply64 ("Read USB bad!") or, when a 256-byte reply is among them,
// ReadReply256 do.  Nothing due: nothing is sent, 0.
uint8_t ReadReplies(uint8_t *buf);

// Keeps the next n queued bytes (n <= 64) in one packet: fills the rest of
// the current packet with CmdNop first when fewer than n bytes are left in
// it.  For pulses whose width the chip bounds from above: the programmer
// runs a packet's commands back to back, but the next packet only when it
// has arrived.
void KeepTogether(uint32_t n);

// A failed OUT transfer (fewer bytes written than sent) ends the program at
// once while a programmer is connected (TEp3::Connected), with the message
// of the failed reply read it leads to ("Read USB bad!", or "Read bad" /
// "Read error" when a 256-byte reply is due): the programmer never saw the
// commands and answers none of them.  FlushAndRead's own OUT transfer
// failing makes its read fail (0), for the caller to end as after any failed
// read.  Before the connection is made the read after it fails instead.
//
// Within one of these, on its thread, every failed OUT transfer is left to
// the read after it, as before the connection: for a query that reports its
// own failure (the model text read again).  Failed() tells whether one did
// fail since the first of them began.
class WriteFailuresToTheRead {
 public:
  WriteFailuresToTheRead();
  ~WriteFailuresToTheRead();
  WriteFailuresToTheRead(const WriteFailuresToTheRead &) = delete;
  WriteFailuresToTheRead &operator=(const WriteFailuresToTheRead &) = delete;
  bool Failed() const;
};

// Empties the queue without sending (start-up and tests).
void ResetCommandQueue();

}  // namespace kiv
