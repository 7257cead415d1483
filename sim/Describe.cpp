// Readable names of the commands, for the simulator's logs and for tests.
#include <cstdio>
#include <string>

#include "link/Commands.h"
#include "sim/SimProgrammer.h"

namespace sim {
namespace {

using namespace kiv;

const char *OpcodeName(uint8_t op) {
  switch (op) {
    case CmdNop: return "CmdNop";
    case CmdReadPort1: return "CmdReadPort1";
    case CmdReadPort2: return "CmdReadPort2";
    case CmdReadPort3: return "CmdReadPort3";
    case CmdReadPort4: return "CmdReadPort4";
    case CmdCaptureLast: return "CmdCaptureLast";
    case CmdSendReply: return "CmdSendReply";
    case CmdPinHigh: return "CmdPinHigh";
    case CmdPinLow: return "CmdPinLow";
    case CmdWriteRegister: return "CmdWriteRegister";
    case CmdSensePins: return "CmdSensePins";
    case CmdBufferLoad: return "CmdBufferLoad";
    case CmdSystem: return "CmdSystem";
    case CmdReadPin: return "CmdReadPin";
    case CmdWaitTiny: return "CmdWaitTiny";
    case CmdWaitShort: return "CmdWaitShort";
    case CmdWait1ms: return "CmdWait1ms";
    case CmdWait10ms: return "CmdWait10ms";
    case CmdWait100ms: return "CmdWait100ms";
    case CmdWaitPulse: return "CmdWaitPulse";
    case CmdSendReply256: return "CmdSendReply256";
    case CmdI2cStart: return "CmdI2cStart";
    case CmdI2cAck: return "CmdI2cAck";
    case CmdDataOut: return "CmdDataOut";
    case CmdDataIn: return "CmdDataIn";
    case CmdDataIn2: return "CmdDataIn2";
    case CmdDataOut2: return "CmdDataOut2";
    case CmdReadBlock: return "CmdReadBlock";
    case CmdNextAddress: return "CmdNextAddress";
    case CmdUnlock5555: return "CmdUnlock5555";
    case CmdUnlock2AAA: return "CmdUnlock2AAA";
    case CmdWriteStrobe: return "CmdWriteStrobe";
    case CmdWriteStrobe2: return "CmdWriteStrobe2";
    case CmdWriteStrobe3: return "CmdWriteStrobe3";
    case CmdErasePulse: return "CmdErasePulse";
    case CmdSendCode: return "CmdSendCode";
    case CmdReadByte: return "CmdReadByte";
    case CmdPicCommand: return "CmdPicCommand";
    case CmdPicCommandRead: return "CmdPicCommandRead";
    case CmdPicLoadData: return "CmdPicLoadData";
    case CmdEngineStep: return "CmdEngineStep";
    case CmdShiftOut: return "CmdShiftOut";
    case CmdShiftIn: return "CmdShiftIn";
    case CmdReadBlock2: return "CmdReadBlock2";
    case CmdSerialOut: return "CmdSerialOut";
    case CmdSerialIn: return "CmdSerialIn";
    case CmdFwhWrite: return "CmdFwhWrite";
    case CmdFwhWrite2: return "CmdFwhWrite2";
    case CmdReadBlocks: return "CmdReadBlocks";
    case CmdWriteWord2: return "CmdWriteWord2";
    case CmdWriteByte2: return "CmdWriteByte2";
    case CmdLoadWord: return "CmdLoadWord";
    case CmdProgramWord: return "CmdProgramWord";
    case CmdWriteWord: return "CmdWriteWord";
    case CmdWriteByte: return "CmdWriteByte";
    case CmdBufferPageWrite: return "CmdBufferPageWrite";
    case CmdSerialSetupA: return "CmdSerialSetupA";
    case CmdSerialSetupB: return "CmdSerialSetupB";
    case CmdPageData: return "CmdPageData";
    case CmdUartRead: return "CmdUartRead";
    case CmdUartSend: return "CmdUartSend";
    case CmdUartSetup: return "CmdUartSetup";
    default: return nullptr;
  }
}

const char *SysName(uint8_t sub) {
  switch (sub) {
    case SysGetModel: return "SysGetModel";
    case SysSetVpp: return "SysSetVpp";
    case SysSetVcc: return "SysSetVcc";
    case SysSelectVppPin: return "SysSelectVppPin";
    case SysSelectVccPin: return "SysSelectVccPin";
    case SysSelectGndPin: return "SysSelectGndPin";
    case SysSelectClockPin: return "SysSelectClockPin";
    case SysReleasePin: return "SysReleasePin";
    case SysSetIoMode: return "SysSetIoMode";
    case SysPinAttrOn: return "SysPinAttrOn";
    case SysPinAttrOff: return "SysPinAttrOff";
    case SysWaitReady: return "SysWaitReady";
    case SysGetStatus: return "SysGetStatus";
    case SysSelectHvPin: return "SysSelectHvPin";
    case SysFpgaStart: return "SysFpgaStart";
    case SysFpgaData: return "SysFpgaData";
    case SysFpgaDone: return "SysFpgaDone";
    case SysPowerSwitch: return "SysPowerSwitch";
    case SysGetBoardId: return "SysGetBoardId";
    case SysLoadSwitch: return "SysLoadSwitch";
    case SysSetPullUps: return "SysSetPullUps";
    default: return nullptr;
  }
}

const char *RegName(uint8_t reg) {
  switch (reg) {
    case RegPinSenseMode: return "RegPinSenseMode";
    case RegEngine10: return "RegEngine10";
    case RegEngine11: return "RegEngine11";
    case RegControlLine: return "RegControlLine";
    case RegEngine13: return "RegEngine13";
    case RegEngine14: return "RegEngine14";
    case RegAddress0: return "RegAddress0";
    case RegAddress1: return "RegAddress1";
    case RegAddress2: return "RegAddress2";
    case RegTestEnable: return "RegTestEnable";
    case RegAuxLine: return "RegAuxLine";
    default: return nullptr;
  }
}

std::string Hex(uint8_t b) {
  char t[8];
  std::snprintf(t, sizeof t, "0x%02X", b);
  return t;
}

}  // namespace

std::string DescribeCommand(const uint8_t *cmd, int len) {
  if (len <= 0) return "";
  const uint8_t op = cmd[0];
  if (op == CmdSystem && len >= 3) {
    const char *name = SysName(cmd[1]);
    std::string s = name ? name : "CmdSystem " + Hex(cmd[1]);
    if (cmd[1] == SysFpgaData) return s + " [" + std::to_string(len - 4) + " bytes]";
    s += " " + std::to_string(cmd[2]);
    if (len >= 4 && cmd[3] != 0) s += " " + Hex(cmd[3]);
    return s;
  }
  if (op == CmdWriteRegister && len >= 3) {
    const char *name = RegName(cmd[1]);
    return std::string(name ? name : "Reg" + Hex(cmd[1])) + " := " + Hex(cmd[2]);
  }
  if (op >= CmdWritePort && op <= CmdWritePort + 5 && len >= 2) {
    return "CmdWritePort" + std::to_string(op - CmdWritePort) + " " + Hex(cmd[1]);
  }
  if (op == CmdBufferLoad && len >= 3) {
    return "CmdBufferLoad " + Hex(cmd[1]) + " " + Hex(cmd[2]) + " [" + std::to_string(len - 3) + " bytes]";
  }
  const char *name = OpcodeName(op);
  std::string s = name ? name : "opcode " + Hex(op);
  const bool pinOperand = op == CmdPinHigh || op == CmdPinLow || op == CmdReadPin;
  for (int i = 1; i < len; ++i) s += " " + (pinOperand ? std::to_string(cmd[i]) : Hex(cmd[i]));
  return s;
}

}  // namespace sim
