#include "devices/mcu-avr/AvrBus.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"

namespace kiv {

namespace {
void Waits(uint8_t op, int n) {
  for (int i = 0; i < n; ++i) PutCommand1(op);
}
}  // namespace

void AvrBusDriver::LineHigh(uint8_t n) { PutCommand3(CmdWriteRegister, RegControlLine, uint8_t(n | 0x80)); }
void AvrBusDriver::LineLow(int n) { PutCommand3(CmdWriteRegister, RegControlLine, uint8_t(n)); }

void AvrBusDriver::PutDataByte(uint8_t v) {
  PutCommand2(CmdWritePort, v);
  LineHigh(kLineXtal1);
  LineLow(kLineXtal1);
}

void AvrBusDriver::LoadAddress(uint8_t v) {
  LineLow(kLineXa0);
  LineLow(kLineXa1);
  PutDataByte(v);
}

void AvrBusDriver::LoadData(uint8_t v) {
  PutCommand1(CmdEngineStep);
  LineHigh(kLineXa0);
  LineLow(kLineXa1);
  PutDataByte(v);
}

void AvrBusDriver::LoadCommand(uint8_t v) {
  PutCommand1(CmdEngineStep);
  LineLow(kLineXa0);
  LineHigh(kLineXa1);
  PutDataByte(v);
}

void AvrBusDriver::ReadDataPort() { PutCommand1(CmdReadPort1); }

AvrPowerUp AvrBusDriver::PowerUp() const {
  if (!Ep3->CheckContact(row_.GndPin, 0, 0, row_.ContactMask)) return AvrPowerUp::NoContact;
  return EnterProgramming();
}

AvrPowerUp AvrBusDriver::EnterProgramming() const {
  Ep3->SelectGndPin(row_.GndPin);
  Ep3->SelectVccPin(row_.VccPin);
  Ep3->SetVcc(5000);
  // Placement test: the level sampled on input port 2 follows XTAL1 only
  // when a powered chip sits in the socket.
  PutCommand1(CmdEngineStep);
  LineLow(kLineXtal1);
  PutCommand1(CmdReadPort2);
  PutCommand1(CmdEngineStep);
  LineHigh(kLineXtal1);
  PutCommand1(CmdReadPort2);
  uint8_t reply[64] = {};
  ReadReply64(reply);
  if ((reply[0] & 1) == (reply[1] & 1)) {
    Ep3->SelectVccPin(0);
    return AvrPowerUp::Misplaced;
  }
  Ep3->SelectGndPin(row_.GndPin);
  Ep3->SelectVccPin(row_.VccPin);
  // OE stays high (the chip's outputs off) while the programmer drives the
  // bus: a chip in programming mode drives DATA whenever OE is low.
  SetBusRead(false);
  PutCommand1(CmdEngineStep);
  LineLow(kLineBusRead);
  LineHigh(kLineOe);
  LineHigh(kLineWr);
  LineLow(kLineXtal1);
  LineLow(kLineXa0);
  LineLow(kLineXa1);
  LineLow(kLineEntry);
  LineLow(kLineBs1);
  PutCommand1(CmdWaitShort);
  Ep3->SelectVppPin(row_.VppPin);
  PutCommand1(CmdEngineStep);
  LineHigh(kLineEntry);
  PutCommand1(CmdWait100ms);
  FlushCommands();
  return AvrPowerUp::Ok;
}

void AvrBusDriver::ReadFlashWord(int a) const {
  const int w = a / 2;
  PutCommand1(CmdEngineStep);
  SetBusRead(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x02);
  LoadAddress(uint8_t(w));
  LineHigh(kLineBs1);
  LoadAddress(uint8_t(w >> 8));
  SetBusRead(true);
  FlushCommands();
  LineLow(kLineBs1);
  LineLow(kLineOe);
  ReadDataPort();
  LineHigh(kLineBs1);
  ReadDataPort();
  LineHigh(kLineOe);
  SetBusRead(false);
}

void AvrBusDriver::ReadEepromByte(int a) const {
  SetBusRead(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x03);
  LoadAddress(uint8_t(a));
  if (row_.EepromLast > 255) {
    LineHigh(kLineBs1);
    LoadAddress(uint8_t(a >> 8));
  }
  SetBusRead(true);
  LineLow(kLineBs1);
  LineLow(kLineOe);
  ReadDataPort();
  LineHigh(kLineOe);
  SetBusRead(false);
}

void AvrBusDriver::WaitWrite() const { Waits(CmdWait1ms, slow_ ? profile_.flashByteWaitsSlow : profile_.flashByteWaits); }

void AvrBusDriver::WriteFlashWord(int a, int word) const {
  const int w = a / 2;
  SetBusRead(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x10);
  LoadAddress(uint8_t(w));
  LineHigh(kLineBs1);
  LoadAddress(uint8_t(w >> 8));
  LineLow(kLineBs1);
  LoadData(uint8_t(word));
  LineLow(kLineWr);
  LineHigh(kLineWr);
  WaitWrite();
  LoadData(uint8_t(word >> 8));
  LineHigh(kLineBs1);
  LineLow(kLineWr);
  LineHigh(kLineWr);
  WaitWrite();
}

void AvrBusDriver::WriteEepromByte(int a, uint8_t v) const {
  SetBusRead(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x11);
  LoadAddress(uint8_t(a));
  if (row_.EepromLast > 255) {
    LineHigh(kLineBs1);
    LoadAddress(uint8_t(a >> 8));
    LineLow(kLineBs1);
  }
  LoadData(v);
  LineLow(kLineWr);
  LineHigh(kLineWr);
  Waits(CmdWait1ms, profile_.eepromByteWaits);
}

// The AT90S parts erase while WR is held low (at least 5 ms), so WR stays low
// over the erase time instead of a short pulse followed by the wait.
void AvrBusDriver::ChipErase() const {
  SetBusRead(false);
  LineHigh(kLineOe);
  LoadCommand(0x80);
  LineLow(kLineWr);
  Waits(CmdWait1ms, profile_.eraseWrMs);
  LineHigh(kLineWr);
  PutCommand1(CmdWait100ms);
}

// Likewise the fuse bits: WR low for at least 1 ms.
void AvrBusDriver::WriteFuses(uint8_t fuses) const {
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x40);
  LoadData(fuses);
  LineLow(kLineWr);
  Waits(CmdWait1ms, profile_.fuseWrMs);
  PutCommand1(CmdWaitShort);
  LineHigh(kLineWr);
  WaitWrite();
}

void AvrBusDriver::WriteLock(uint8_t lock) const {
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x20);
  LoadData(lock);
  LineLow(kLineWr);
  LineHigh(kLineWr);
  WaitWrite();
}

// The bus turns to the chip before OE goes low, so that the chip and the
// programmer never drive it together.
void AvrBusDriver::ReadFuseLock() const {
  SetBusRead(false);
  LineHigh(kLineOe);
  LineLow(kLineBs1);
  LoadCommand(0x04);
  LineHigh(kLineBs1);
  SetBusRead(true);
  LineLow(kLineOe);
  FlushCommands();
  ReadDataPort();
  LineHigh(kLineOe);
}

void AvrBusDriver::ReadSignatureByte(int i) const {
  LineHigh(kLineOe);
  LineLow(kLineBusRead);
  LoadCommand(0x08);
  LoadAddress(uint8_t(i));
  LineHigh(kLineBusRead);
  LineLow(kLineBs1);
  LineLow(kLineOe);
  FlushCommands();
  ReadDataPort();
}

void AvrBusDriver::PinsOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

}  // namespace kiv
