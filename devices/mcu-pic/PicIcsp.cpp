#include "devices/mcu-pic/PicIcsp.h"

#include "link/Com.h"
#include "link/Commands.h"

namespace kiv {

int IcspCode(int command, IcspCoding coding) {
  if (coding == IcspCoding::Plain || command > 0x0F || command == BulkEraseSetup1 ||
      command == BulkEraseSetup2)
    return command;
  return 0xF0 | command;
}

void SendIcspCommand(int code) { PutCommand2(CmdPicCommand, static_cast<uint8_t>(code)); }

void SendIcspReadCommand(int code) { PutCommand2(CmdPicCommandRead, static_cast<uint8_t>(code)); }

void SendIcspLoadCommand(int code, int16_t word) {
  const unsigned w = static_cast<uint16_t>(word);
  PutCommand4(CmdPicLoadData, static_cast<uint8_t>(code), static_cast<uint8_t>((w << 1) & 0xFF),
              static_cast<uint8_t>((w >> 7) & 0xFF));
}

void ReadNextWord(IcspCoding coding) {
  SendIcspReadCommand(IcspCode(ReadDataProgram, coding));
  SendIcspCommand(IcspCode(IncrementAddress, coding));
}

void SetPicSerialMode() { WriteFpgaRegister(RegEngine14, 0x84); }

}  // namespace kiv
