// The command queue and the USB transfers under it.
//
// Callers queue commands of one to four bytes; FlushCommands sends the whole
// queue as one bulk OUT transfer; replies come back into ReplyBuffer.  No
// queued command straddles a 64-byte packet: 0x00 fillers (CmdNop) pad the
// packet first.  The link runs on one thread at a time (the operation thread
// of a device form, or the GUI thread); nothing here allocates.
#pragma once

#include <cstdint>

namespace kiv {

constexpr int kCommandBufferSize = 65536;

extern uint8_t CommandBuffer[kCommandBufferSize];
extern uint32_t CommandLength;
extern uint8_t ReplyBuffer[kCommandBufferSize];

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

// Empties the queue without sending (start-up and tests).
void ResetCommandQueue();

}  // namespace kiv
