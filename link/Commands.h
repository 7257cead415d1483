// The programmer's command set: opcodes, system sub-commands and FPGA
// registers.  A command is one to four bytes (opcode, then one-byte operands,
// multi-byte values low byte first); 0x00 is the no-operation filler.
#pragma once

#include <cstdint>

namespace kiv {

// Link commands.
enum : uint8_t {
  CmdNop = 0x00,
  CmdReadPort1 = 0x01,
  CmdReadPort2 = 0x02,
  CmdReadPort3 = 0x03,
  CmdReadPort4 = 0x04,
  CmdCaptureLast = 0x06,  // JTAG design: append the last partial byte
  CmdSendReply = 0x07,
  CmdPinHigh = 0x08,
  CmdPinLow = 0x09,
  CmdWriteRegister = 0x0A,
  CmdSensePins = 0x0B,
  CmdBufferLoad = 0x0C,  // hi lo, then 32 data bytes
  CmdSystem = 0x0E,
  CmdWritePort = 0x10,  // 0x10 + n, n = 0..5
  CmdReadPin = 0x17,
  CmdWaitTiny = 0x18,
  CmdWaitShort = 0x19,
  CmdWait1ms = 0x1A,
  CmdWait10ms = 0x1B,
  CmdWait100ms = 0x1C,
  CmdWaitPulse = 0x1D,
  CmdSendReply256 = 0x20,
};

// Engine commands (valid with the named family's bitstream loaded).
enum : uint8_t {
  CmdI2cStart = 0x1E,
  CmdI2cAck = 0x1F,
  CmdDataOut = 0x21,
  CmdDataIn = 0x22,
  CmdDataIn2 = 0x25,
  CmdDataOut2 = 0x26,
  CmdReadBlock = 0x27,
  CmdNextAddress = 0x28,
  CmdUnlock5555 = 0x29,
  CmdUnlock2AAA = 0x2A,
  CmdWriteStrobe = 0x2B,
  CmdWriteStrobe2 = 0x2C,
  CmdWriteStrobe3 = 0x2D,
  CmdErasePulse = 0x2E,
  CmdSendCode = 0x2F,
  CmdReadByte = 0x30,
  CmdPicCommand = 0x31,
  CmdPicCommandRead = 0x32,
  CmdPicLoadData = 0x33,
  CmdEngineStep = 0x34,
  CmdShiftOut = 0x35,
  CmdShiftIn = 0x36,
  CmdReadBlock2 = 0x37,
  CmdSerialOut = 0x38,
  CmdSerialIn = 0x39,
  CmdFwhWrite = 0x3C,
  CmdFwhWrite2 = 0x3D,
  CmdReadBlocks = 0x41,
  CmdWriteWord2 = 0x42,
  CmdWriteByte2 = 0x43,
  CmdLoadWord = 0x45,
  CmdProgramWord = 0x46,
  CmdWriteWord = 0x47,
  CmdWriteByte = 0x48,
  CmdBufferPageWrite = 0x49,
  CmdSerialSetupA = 0x4A,
  CmdSerialSetupB = 0x4B,
  CmdPageData = 0x53,
  CmdUartRead = 0x58,
  CmdUartSend = 0x59,
  CmdUartSetup = 0x5A,
};

// System sub-commands (CmdSystem sub value 0x00).
enum : uint8_t {
  SysGetModel = 0x11,
  SysSetVpp = 0x12,
  SysSetVcc = 0x13,
  SysSelectVppPin = 0x14,
  SysSelectVccPin = 0x15,
  SysSelectGndPin = 0x16,
  SysSelectClockPin = 0x17,
  SysReleasePin = 0x18,
  SysSetIoMode = 0x19,
  SysPinAttrOn = 0x1A,
  SysPinAttrOff = 0x1B,
  SysWaitReady = 0x1D,
  SysGetStatus = 0x1F,
  SysSelectHvPin = 0x20,
  SysFpgaStart = 0x21,
  SysFpgaData = 0x22,
  SysFpgaDone = 0x23,
  SysPowerSwitch = 0x24,
  SysGetBoardId = 0x25,
  SysLoadSwitch = 0x27,
  SysSetPullUps = 0x28,
};

// FPGA registers (CmdWriteRegister reg value).
enum : uint8_t {
  RegPinSenseMode = 0x04,
  RegEngine10 = 0x10,
  RegEngine11 = 0x11,
  RegControlLine = 0x12,
  RegEngine13 = 0x13,
  RegEngine14 = 0x14,
  RegAddress0 = 0x15,
  RegAddress1 = 0x16,
  RegAddress2 = 0x17,
  RegTestEnable = 0x1B,
  RegAuxLine = 0x1D,
};

// Length in bytes of the command that starts with opcode, counting fixed
// operands only (CmdBufferLoad carries 32 more data bytes, a CmdSystem with
// SysFpgaData 60 more).  0 for a byte that is no known opcode.
int CommandLengthOf(uint8_t opcode);

}  // namespace kiv
