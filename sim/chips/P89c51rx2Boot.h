// The Philips P89C51RB2/RC2/RD2 (P89C51RX2) through their serial boot
// loader, written from the Philips data sheet "P89C51RA2/RB2/RC2/RD2 8-bit
// microcontrollers with 80C51 core" of 2001 Jun 27 (In-System Programming:
// hardware activation of the boot loader, the autobaud on "U", the Intel HEX
// records and their functions; p. 44, the program security bits) and its
// successor P89LV51RB2/RC2/RD2 (the same record table: 00 program data, 03
// miscellaneous write, 04 display or blank check, 05 miscellaneous read).
//
// What the model does:
//   * DIP40: RST 9, P3.0/RXD 10, P3.1/TXD 11, VSS 20, PSEN 29, ALE 30,
//     EA 31, VCC 40 (4.5 to 5.5 V).
//   * Hardware activation: the boot loader starts at the fall of RST while
//     PSEN is low, EA high and ALE high or open; a rise of RST resets the
//     part (the boot loader stops, its UART forgets everything).  Without the
//     activation the part runs its code and answers nothing on its UART.
//   * Autobaud: the first character must be "U" (55H); the boot loader
//     echoes it and from then on echoes every character it receives.
//   * Records start with ':'; a record is complete after its byte count's
//     worth of digit pairs (no line end needed).  Lower- and upper-case hex.
//     A wrong checksum answers "X", a record the loader does not know "R",
//     a good one its answer and ".":
//       00 data: programs the bytes at the address (flash bits only go from
//          1 to 0; the chip erase sets them all to 1);
//       03 ff..: 07 full chip erase (code to FFH, boot vector FCH and status
//          00H kept; security bits cleared) taking 20 ms before the answer;
//          05 ss security bit ss+1 (ss 0..2) or the 6-clock bit (ss 3);
//          06 00 dd status byte, 06 01 dd boot vector;
//       04 ssss eeee 00: displays the bytes from ssss to eeee, 16 to a line
//          "AAAA=hh..hh" CR LF;
//       05 00 00 manufacturer (15H), 05 00 01 device (C2H), 05 07 00 the
//          security bits (bit k = bit k+1 programmed, bit 3 the 6-clock
//          bit), 05 07 01 status, 05 07 02 boot vector: answered "hh".
//   * Security (p. 44): bit 1 disables further programming of the flash,
//     bit 2 the verify as well, bit 3 external execution.  Through the boot
//     loader: with bit 1 programmed a data record (00) programs nothing and
//     is refused, "R"; with bit 2 programmed a display (04 .. 00) shows
//     nothing and is refused, "R" (the answer the loader gives a record it
//     does not carry out).  The full chip erase (03 07) is always taken and
//     clears the bits; security bits can still be added, status, boot vector
//     and the miscellaneous reads (the signature, the security bits) answer
//     as before.
//   * The code area is the part's size (16, 32 or 64 KB).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "sim/McuChip.h"

namespace sim {

class P89c51rx2Boot : public McuChip, public ByteChannel {
 public:
  // "P89C51RB2", "P89C51RC2" or "P89C51RD2"; throws for any other name.
  explicit P89c51rx2Boot(const std::string &typeName);

  ByteChannel *ChannelOn(PinMask socketPins) override;
  void Send(uint8_t byte, uint64_t nowNs) override;
  bool Receive(uint8_t &byte, uint64_t nowNs) override;

  bool InBootLoader() const { return boot_; }
  bool Synced() const { return synced_; }
  uint8_t Status() const { return status_; }
  uint8_t BootVector() const { return vector_; }
  uint8_t SecurityBits() const { return security_; }
  int ChecksumErrors() const { return checksumErrors_; }

  static constexpr int kRst = 9, kRxd = 10, kTxd = 11, kGnd = 20, kPsen = 29, kAle = 30, kEa = 31, kVcc = 40;
  static constexpr uint64_t kEraseNs = 20'000'000;
  // SecurityBits(): bit 0 is security bit 1, bit 1 security bit 2.
  static constexpr uint8_t kWriteInhibit = 0x01, kVerifyInhibit = 0x02;

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  void ResetLoader();
  void Answer(const std::string &text, uint64_t readyNs);
  void Record(uint64_t nowNs);

  bool boot_ = false, synced_ = false, prevRst_ = false, rstSeen_ = false;
  std::string record_;  // the record so far, from ':'
  std::deque<std::pair<uint8_t, uint64_t>> out_;
  uint8_t status_ = 0x00, vector_ = 0xFC, security_ = 0;
  int checksumErrors_ = 0;
};

}  // namespace sim
