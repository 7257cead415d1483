// AVR microcontrollers in high-voltage parallel programming mode: one
// data-driven model, one table row per part, written from the makers'
// datasheets.
//
// Sources:
//   * Atmel "AT90S4414/AT90S8515 8-bit AVR Microcontroller with 4K/8K Bytes
//     In-System Programmable Flash" (0841G-09/01), "Programming the Flash":
//     Signal Names, Enter Programming Mode, Chip Erase, Programming the Flash
//     and the EEPROM, Reading the Flash and the EEPROM, Programming the Fuse
//     and Lock Bits, Reading the Fuse and Lock Bits, Reading the Signature
//     Bytes, Parallel Programming Characteristics (the AT90S generation's
//     table, also printed in the AT90S/LS4433 datasheet 1042G).
//   * Atmel "AT90S4434/AT90S8535 8-bit AVR Microcontroller with 4K/8K Bytes
//     In-System Programmable Flash" (1041H-11/01), "Programming the Flash":
//     the same signals on PD1..PD6 of its DIP40 (PD0 on lead 14), DATA on
//     PB7..0 (leads 8..1), XTAL1 13, XTAL2 12, RESET 9, VCC 10, GND 11; the
//     same commands, fuse and lock layout and characteristics as the 8515.
//   * The AT90S4414/8515 (and ATmega161/162) PLCC44 carries the DIP40
//     signals of pin n on lead n + 1 (1..10), n + 2 (11..20), n + 3
//     (21..30), n + 4 (31..40); leads 1, 12, 23, 34 are NC (the AT90S8515
//     datasheet's pin configurations).
//   * Atmel "AT90S1200 8-bit AVR Microcontroller with 1K Byte of
//     In-System Programmable Flash" (0838H-03/02) and "AT90S2313" (0839I-
//     06/02), "Programming the Flash": DIP20 with RESET 1, RDY/BSY PD1 (3),
//     XTAL2 4, XTAL1 5, OE PD2 (6), WR PD3 (7), BS PD4 (8), XA0 PD5 (9), GND
//     10, XA1 PD6 (11), DATA PB0..7 (12..19), VCC 20; the AT90S8515's
//     commands, entry (RESET and BS low, then 11.5-12.5 V on RESET), tWLRH
//     0.5-0.9 ms, tWLWH_CE 5 ms and tWLWH_PFB 1 ms at least; fuse bits
//     SPIEN (5) and RCEN (AT90S1200) or FSTRT (AT90S2313) (0); lock bits 1
//     and 2; signature 1EH 90H 01H (AT90S1200), 1EH 91H 01H (AT90S2313).
//   * Atmel "AT90S/LS2333 and AT90S/LS4433 8-bit AVR Microcontroller with
//     2K/4K Bytes In-System Programmable Flash" (1042G), "Programming the
//     Flash": DIP28 with RESET 1, VCC 7, GND 8, XTAL1 9, XTAL2 10, RDY/BSY
//     PD1 (3), OE PD2 (4), WR PD3 (5), BS PD4 (6), XA0 PD5 (11), XA1 PD6
//     (12), DATA bits 5..0 on PB5..0 (leads 19..14) and bits 7..6 on PC1..0
//     (leads 24, 23).  Fuse bits 5 SPIEN, 4 BODLEVEL, 3 BODEN, 2..0 CKSEL
//     (tWLWH_PFB pulse as the 8515); command 04H reads the fuse bits with BS
//     low and the lock bits (bit 1 LB1, bit 2 LB2) with BS high.
//
// What the model does, as those datasheets describe the parts:
//   * Signals: DATA on PB7..0 (DIP40 pins 8..1), RDY/BSY PD1 (11), OE PD2
//     (12), WR PD3 (13), BS PD4 (14), XA0 PD5 (15), XA1 PD6 (16), XTAL1 (19).
//     XTAL2 (18) is the oscillator amplifier's output: whenever the part is
//     powered it shows the inverse of XTAL1 (a programmer sees from it that a
//     chip sits in the socket).
//   * Entry: VCC 4.5 to 5.5 V, BS low, then 11.5 to 12.5 V on RESET (9).  BS
//     not low when the 12 V arrive refuses programming until a power cycle.
//   * A positive XTAL1 pulse loads the byte on DATA, chosen by XA1 XA0: 00 an
//     address byte (BS low: low byte, high: high byte), 01 the data byte, 10
//     a command; 11 nothing.  OE low drives DATA with what the command reads:
//     02H flash (BS selects the byte of the word), 03H EEPROM, 08H signature
//     byte (address 0..2), 04H fuse and lock bits (with BS high: bit 7 lock
//     bit 1, bit 6 lock bit 2, bit 5 SPIEN, bit 0 FSTRT; 0 = programmed).
//   * WR low starts 10H write flash (the data byte into the byte BS selects),
//     11H write EEPROM, 20H write lock bits (data bit 1 LB1, bit 2 LB2; 0
//     programs): RDY/BSY goes low for tWLRH (0.5 to 0.9 ms); a WR pulse or a
//     load while busy is lost.  Chip erase (80H) and write fuse bits (40H)
//     give no RDY/BSY activity: they take effect when WR rises after being
//     low at least tWLWH_CE (5 ms) or tWLWH_PFB (1 ms); a shorter pulse does
//     nothing.  Fuse bits: data bit 5 SPIEN, bit 0 FSTRT (0 programs, 1
//     erases); a chip erase leaves them.  Flash writes only clear bits (the
//     chip is erased first); EEPROM bytes are overwritten.
//   * Lock bit 1 stops further programming of flash and EEPROM.  The
//     AT90S4414/8515 sheet also stops the fuse bits in parallel mode under
//     lock bit 1, and disables verification in mode 3: reads then answer
//     00h (the value is the model's: AreasOf says why).  The page
//     generation (ATmega, ATtiny13/26/2313) also locks its fuses in mode 2
//     and answers 00h to flash and EEPROM reads in mode 3.
//   * Supplies, memory areas and lock bits are kept by the McuChip base.
//   * Atmel "ATmega8(L)" (2486) and Microchip "ATmega8A" (8159E, its
//     successor with the same programming interface), and Atmel "ATmega16(L)"
//     (2466) and "ATmega32(L)" (2503), "Memory Programming", "Parallel
//     Programming": RDY/BSY PD1, OE PD2, WR PD3, BS1 PD4, XA0 PD5, XA1 PD6,
//     PAGEL PD7, BS2 PC2 (ATmega8) or PA0 (ATmega16/32); DATA PC1..0:PB5..0
//     (ATmega8) or PB7..0.  Entry: VCC, XTAL1 toggled at least six times,
//     PAGEL XA1 XA0 BS1 = 0000, then 12 V on RESET.  Flash: command 10H,
//     per word the address low byte, data low (BS1 low) and high (BS1 high)
//     and a PAGEL pulse latching the word into the page buffer at the low
//     address bits; the address high byte; WR (BS1 low) writes the page.
//     EEPROM: command 11H, per byte address and data and PAGEL; WR writes
//     the EEPROM page.  Fuses: command 40H, WR with BS2 BS1 = 00 fuse low,
//     01 fuse high, 10 extended.  Lock bits (command 20H): bit 0 LB1, 1 LB2,
//     2-5 boot lock bits; LB1 stops programming.  Command 04H with OE low
//     reads BS2 BS1 = 00 fuse low, 11 fuse high, 01 lock, 10 extended;
//     command 08H reads signature byte (BS1 low) or calibration byte (BS1
//     high) of address 0..3.  Every write keeps RDY/BSY low for tWLRH
//     (4.5 ms at most), the erase for tWLRH_CE (9 ms at most); a write cut
//     short by the supply or the 12 V going away is lost.  Chip erase keeps
//     the EEPROM while EESAVE (fuse high bit 3) is programmed.  AVCC is not
//     modelled (the programmer's designs leave it to the board).
//   * Atmel "ATmega161(L)" (1228) and "ATmega163(L)" (1142), "Memory
//     Programming", "Parallel Programming": the ATmega8 signals, PAGEL PD7,
//     BS2 PA0 on the ATmega163 (the ATmega161 has one fuse byte and no BS2);
//     entry by VCC, RESET and BS1 low, then 12 V (no XTAL1 pulses); flash
//     in pages of 64 words, tWLRH_FLASH 15 ms at most; the EEPROM byte by
//     byte (command 11H, address, data, WR), tWLRH 1.9 ms at most for the
//     EEPROM, fuse and lock writes; chip erase tWLRH_CE 30 ms at most.
//     ATmega161 fuse byte: bit 6 BOOTRST, 5 SPIEN, 4 SUT, 2..0 CKSEL (AT90S8515
//     leads: PAGEL lead 17); ATmega163 fuse low: 7 BODLEVEL, 6 BODEN, 5 SPIEN,
//     3..0 CKSEL, fuse high: 2 BOOTSZ1, 1 BOOTSZ0, 0 BOOTRST (AT90S8535
//     leads, one calibration byte).
//   * Atmel "ATmega162/V" (2513), "Memory Programming", "Parallel
//     Programming": the AT90S8515 leads, PAGEL PD7 (17), BS2 PA0 (39); entry
//     with XTAL1 toggled at least six times and PAGEL XA1 XA0 BS1 = 0000
//     before the 12 V; flash pages of 64 words and EEPROM pages of 4 bytes,
//     both latched with PAGEL; fuse low (CKDIV8 CKOUT SUT1..0 CKSEL3..0),
//     high (OCDEN JTAGEN SPIEN WDTON EESAVE BOOTSZ1..0 BOOTRST) and extended
//     (M161C, BODLEVEL2..0 on bits 4..1) bytes; tWLRH 4.5 ms, tWLRH_CE 9 ms
//     at most; one calibration byte.
//   * Atmel "ATtiny28L/V" (1062E-10/01), "Memory Programming", "Parallel
//     Programming", and its summary (1062FS-AVR-07/06), "Pin
//     Configurations": the AT90S2333 generation, its signals on the same
//     DIP28 leads (DATA PB0..5 on 14..19, PB6..7 on 23, 24; second VCC 20,
//     second GND 22, lead 21 NC: the model leaves it unconnected), 2 KB of
//     flash and no EEPROM; fuse bits INTCAP (4) and CKSEL3..0, read with BS
//     low, the lock bits with BS high; the calibration byte by command 08H
//     with BS high.
//   * Atmel "ATmega48/88/168" (2545) and "ATtiny2313/V" (2543), "Memory
//     Programming", "Parallel Programming": entry with the Prog_enable pins
//     (PAGEL XA1 XA0 BS1) low and RESET and VCC at 0 V, then VCC, then
//     11.5-12.5 V on RESET 20 to 60 us later (no XTAL1 pulses).  ATmega48/
//     88/168: the ATmega8 leads, flash pages of 32/32/64 words, EEPROM pages
//     of 4 bytes, fuse low (default 62h), high (RSTDISBL DWEN SPIEN WDTON
//     EESAVE BODLEVEL2..0, DFh) and extended (SELFPRGEN on the ATmega48;
//     BOOTSZ1..0 BOOTRST on the 88/168); one calibration byte.  ATtiny2313
//     (DIP20): RDY/BSY PD1 (3), OE PD2 (6), WR PD3 (7), BS1/PAGEL PD4 (8),
//     XA0 PD5 (9), XA1/BS2 PD6 (11), XTAL1 5, XTAL2 4, DATA PB0..7 (12..19),
//     RESET 1, GND 10, VCC 20; flash pages of 16 words, EEPROM pages of 4
//     bytes; fuse high DWEN EESAVE SPIEN WDTON BODLEVEL2..0 RSTDISBL, extended
//     SELFPRGEN; two calibration bytes (4 and 8 MHz).  tWLRH 4.5 ms,
//     tWLRH_CE 9 ms at most.  PAGEL latches the loaded word or byte at the
//     end of its positive pulse (BS1 held after PAGEL low), which is what a
//     part sharing PAGEL with BS1 can give.
//   * Atmel "AT90S/LS2323/2343 8-bit AVR Microcontroller with 2K Bytes of
//     In-System Programmable Flash" (1004D-09/01), "Memory Programming",
//     "Low-voltage Serial Downloading": DIP8 with RESET 1, XTAL1/PB3 2,
//     GND 4, MOSI/PB0 5, MISO/PB1 6, SCK/PB2 7, VCC 8; power with RESET and
//     SCK low (or a RESET pulse after SCK low), 20 ms, then the Table 19
//     instructions: programming enable AC 53 (53 echoed while byte 3 goes
//     in), chip erase AC 80, read/write program memory 20/28 and 40/48 with
//     the word address, EEPROM A0/C0, lock and fuse read 58 (bit 7 LB1, 6
//     LB2, 5 SPIEN, 0 FSTRT or RCEN), write lock AC F9..FF (bit 2 LB2, bit 1
//     LB1), write FSTRT/RCEN AC BE/BF, signature 30 (1E 91 02 AT90S2323,
//     1E 91 03 AT90S2343; hidden in lock mode 3); data in on the rising edge
//     of SCK, out on the falling edge; a chip erase is followed by a RESET
//     pulse.  tWD_PROG is the AT90S generation's 4 ms at 5 V and tWD_ERASE
//     taken as 8 ms (that table of 1004D is not in the stored pages).
//   * Atmel "ATtiny26(L)" (1477G-AVR-03/05), "Memory Programming", "Serial
//     Downloading": DIP20 with MOSI/PB0 1, MISO/PB1 2, SCK/PB2 3, VCC 5, GND
//     6, XTAL1 7, XTAL2 8, RESET 10; power with RESET and SCK low, a clock on
//     XTAL1 where no crystal is fitted and the fuses choose an external
//     source; SCK high and low at least 2 tCLCL (3 at 12 MHz and above); 20
//     ms, then the Table 61 instructions (flash page loads and 0x4C page
//     writes of 16 words, EEPROM A0/C0, fuse and fuse-high reads 50 00 /
//     58 08, fuse writes AC A0 / AC A8, lock read 58 00 "xxxx xxoo", lock
//     write AC "111x xxxx" with "1111 11ii" in byte 4, signature 30 (1E 91
//     09), calibration 38 with the byte number 0..3); fuse high RSTDISBL
//     (4), SPIEN (3, not accessible serially), EESAVE (2), BODLEVEL (1),
//     BODEN (0); fuse low PLLCK CKOPT SUT1..0 CKSEL3..0.  The wait table
//     (tWD_FLASH 4.5 ms, tWD_EEPROM 9 ms, tWD_ERASE 9 ms, tWD_FUSE 4.5 ms) is
//     not in the stored pages; these are the values of that generation.
//     Its parallel programming section is not in the stored pages either:
//     the model takes the signature, sizes, page buffer (16 words), fuse
//     bytes and the AVR parallel command set above, and the entry, timing
//     and 20-pin signal mapping of its pin-compatible successor, Atmel
//     "ATtiny261/461/861" (2588B, "Parallel Programming": XTAL1 toggled six
//     times, Prog_enable low, then 12 V; tWLRH 4.5 ms, tWLRH_CE 9 ms) and
//     the ATtiny2313's shared BS1/PAGEL and XA1/BS2 leads.  The lead of each
//     signal is ASSUMED (see Tiny26() in AvrParallel.cpp).  AVCC (15) is not
//     modelled.
//   * Atmel "ATtiny11/12" (1006D-AVR-07/03), "Memory Programming", "High-
//     voltage Serial Programming": DIP8 with RESET/PB5 1, XTAL1/PB3 2 (SCI),
//     GND 4, PB0 5 (SDI), PB1 6 (SII), PB2 7 (SDO), VCC 8.  Entry: VCC,
//     PB5 and PB0 low, PB3 toggled at least four times and left low, then
//     12 V on PB5 (PB0 still low).  Every instruction is an 11-bit frame
//     clocked on the rising edge of SCI: a 0, eight bits MSB first, two 0s
//     on SDI (the data byte) and SII (the instruction byte), while SDO shifts
//     out the byte the frame before read, MSB first from bit 0.  The SII
//     byte stands for the parallel signals (bit 6 XA1, 5 XA0, 4 BS1, 3 WR,
//     2 OE, 1 BS2, 0 PAGEL) with an XTAL1 pulse at the end of the frame; the
//     commands are the parallel ones (0x80 erase, 0x40 fuses, 0x20 lock,
//     0x10 flash, 0x11 EEPROM, 0x08 signature, 0x04 fuse and lock read
//     (fuses with BS1 low, lock with BS1 high), 0x02 flash read, 0x03
//     EEPROM read).  Flash and EEPROM are written byte by byte; PB2 low
//     (RDY/BSY) until the write, the chip erase and the ATtiny12's fuse
//     write are done.  ATtiny11: 1 KB flash, no EEPROM, fuse bits FSTRT (4),
//     RSTDISBL (3), CKSEL2..0, written by WR held low at least tWLWH_PFB
//     (1.7 ms); signature 1E 90 04.  ATtiny12: 64 bytes of EEPROM, fuse bits
//     BODLEVEL BODEN SPIEN RSTDISBL CKSEL3..0, signature 1E 90 05, one RC
//     calibration byte (0x08 with BS1 high).  Lock bits 1 and 2 on data bits
//     1 and 2.  The write and erase times are not printed (PB2 tells their
//     end); the model takes 1 ms for a byte and 4 ms for the chip erase.  A
//     free-running clock the design drives on SCI counts as its toggles.
//     "Low-voltage Serial Downloading (ATtiny12 only)" (Table 25): MOSI PB0
//     (5), MISO PB1 (6), SCK PB2 (7), RESET low; programming enable AC 53,
//     chip erase AC "100x xxxx", flash 20/28 and 40/48 with a 9-bit word
//     address, EEPROM A0/C0 with a 6-bit address (auto-erase in the write),
//     lock write AC "1111 1211", lock read 58 "xxxx x21x", fuse write AC
//     "101x xxxx" with "A987 6543" (BODLEVEL BODEN SPIEN RSTDISBL CKSEL3..0)
//     in byte 4, fuse read 50, signature 30 (hidden in lock mode 3),
//     calibration 38 with byte 3 0000 0000.  Every fuse bit is programmable
//     in this mode; SPIEN unprogrammed or RSTDISBL programmed ends in-system
//     downloading.  The wait table (Table 28) is cut from the stored pages:
//     the model takes the generation's 5 V values, tWD_FLASH 4 ms,
//     tWD_EEPROM 8 ms, tWD_ERASE 8 ms (fuse and lock bits as the flash).
//     SCK high and low at least two CPU clocks (Table 26): the part runs
//     on its internal RC at 1.2 MHz while CKSEL3..0 is 0010..0100 (shipped
//     0010, Table 9), otherwise on an external clock, RC or crystal at
//     XTAL1.
//     The ATtiny11 has no serial downloading: it never echoes.
//   * Atmel "ATtiny15L" (1187H-AVR-09/07), "High-voltage Serial
//     Programming": the same pinout and frames, but a frame bit takes 16 SCI
//     pulses (taken at the 8th rising edge); entry without toggles, the 12 V
//     at least 30 us after VCC; signature 1E 90 06; fuse bits BODLEVEL,
//     BODEN, SPIEN, RSTDISBL on 7..4 and CKSEL1..0; one calibration byte.
//     Its low-voltage serial downloading (Table 26/27) is the ATtiny12's,
//     the fuse byte "8765 1143" in byte 4 of the write and "8765 xx43" in
//     the read (bits 3 and 2 written 1); every fuse bit programmable in
//     both modes; tWD_FLASH 4.1 ms, tWD_EEPROM 8.2 ms, tWD_ERASE 8.2 ms
//     (Tables 29 and 30; fuse and lock bits as the flash); SCK high and low
//     two clocks of its 1.6 MHz RC oscillator at least (Table 28).
//   * Atmel "ATtiny13/ATtiny13V" (2535J-AVR-08/10), "Memory Programming",
//     "High-Voltage Serial Programming" (the entry as in the ATtiny13A's
//     8126F, the same text): DIP8 with the ATtiny11/12 leads.  Entry: the
//     Prog_enable pins SDI, SII and SDO ("000") and RESET low with VCC at
//     0 V, then VCC, then 11.5-12.5 V on RESET 20 to 60 us later; the
//     Prog_enable pins held 10 us after the 12 V, when the part latches them
//     and starts driving SDO (the programmer releases it then); instructions
//     300 us after the 12 V at the earliest.  The SII byte is the ATtiny12's;
//     flash through a page buffer of 16 words: address low 0x0C, data low
//     0x2C, data high 0x3C, latched by PAGEL (0x7D, 0x7C), the page written
//     by 0x1C (address high), 0x64, 0x6C; the EEPROM through a page of 4
//     bytes latched by 0x6D, 0x6C.  Fuse low (SPIEN EESAVE WDTON CKDIV8
//     SUT1..0 CKSEL1..0, 6Ah) written by 0x64/0x6C and read by 0x68/0x6C;
//     fuse high (SELFPRGEN DWEN BODLEVEL1..0 RSTDISBL, FFh) written by
//     0x74/0x7C and read by 0x7A/0x7E; lock bits 0 LB1, 1 LB2, read by
//     0x78/0x7C; signature 1E 90 07; calibration bytes for 9.6 and 4.8 MHz.
//     Every write is self-timed on SDO; the times are the serial table's
//     tWD_FLASH 4.5 ms, tWD_EEPROM 4.0 ms, tWD_ERASE 4.0 ms, tWD_FUSE 4.5 ms.
//   * The AT90S2323/2343 datasheet (1004D) also gives high-voltage serial
//     programming (Table 16): the ATtiny11/12 frames on the same leads, the
//     fuse and lock bits read together by 0x78/0x7C (bit 7 LB1, 6 LB2, 5
//     SPIEN, 0 FSTRT or RCEN).  The entry and the write times of that table
//     are not in the stored pages: the model takes the ATtiny12's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/McuChip.h"

namespace sim {

// How the part sits in the socket: bottom-aligned, or a DIP40 turned by 180
// degrees over rows 1..20 (lead 9 on socket pin 29).
enum class AvrSeat : uint8_t { Dip, DipTurned };

// What command 04H answers: the fuse and lock bits together with BS high
// (AT90S4414/8515/4434/8535), or the fuse bits with BS low and the lock
// bits with BS high (AT90S2333/4433).
enum class AvrFuseRead : uint8_t { FusesAndLockOnBsHigh, FusesOnBsLowLockOnBsHigh };

// How the part programs: the AT90S generation writes flash words byte by byte
// (and erases and programs fuses by the width of the WR pulse); the ATmega
// generation latches words into a page buffer with PAGEL and writes a page
// per WR pulse, busy on RDY/BSY for every write, the erase included.
enum class AvrGeneration : uint8_t { ByteWrites, Pages };

// The package leads of the programming signals.
struct AvrParallelPins {
  int data[8];  // DATA bit k
  int rdyBsy, oe, wr, bs1, xa0, xa1, xtal1, xtal2, reset, vcc, gnd;
  int pagel = 0, bs2 = 0;  // page generation only
};

// The serial downloading (low-voltage SPI) instruction set a part has.
enum class AvrSerialSet : uint8_t {
  None,
  // AT90S2323/2343: flash written byte by byte (0x40/0x48 with the word
  // address), lock bits in byte 2 of 0xAC 0xF9..0xFF, the FSTRT or RCEN
  // fuse by 0xAC 0xBE/0xBF, lock and fuse bits read together by 0x58.
  ByteWrites,
  // ATtiny26: flash through a page buffer (0x40/0x48 load the word at the
  // low four address bits of byte 3, 0x4C writes the page of word address
  // bits 9..4), fuse low and high written by 0xAC 0xA0/0xA8 with the value in
  // byte 4 and read by 0x50 0x00 / 0x58 0x08, the lock bits in byte 4 of
  // 0xAC 0xE0..0xFF ("1111 11ii": bit 1 LB2, bit 0 LB1) and read by 0x58
  // 0x00, four calibration bytes by 0x38; its own tWD for each kind of write.
  Pages,
  // ATtiny12 and ATtiny15: the AT90S2323's byte writes, erase and lock
  // frames, but the fuse byte written by 0xAC "101x xxxx" with its bits in
  // byte 4 and read by 0x50, the lock bits alone read by 0x58 ("xxxx x21x"),
  // the calibration byte by 0x38 with byte 3 0x00; tWD_FLASH, tWD_EEPROM and
  // tWD_ERASE of their own.
  FuseByte4,
};

// Where the CPU clock of a serially programmed part comes from, which sets
// the shortest SCK high and low time it takes (two CPU clocks below 12 MHz,
// three at or above).
enum class AvrClockSource : uint8_t {
  NotModelled,
  // ATtiny26 fuse low: CKSEL3..0 0001..0100 the internal RC at 1, 2, 4 or
  // 8 MHz (0001 with PLLCK programmed: the 16 MHz PLL); any other value an
  // external clock, RC or crystal: the part runs on what XTAL1 gets.
  Tiny26Fuses,
  // ATtiny12 fuse byte: CKSEL3..0 0010..0100 the internal RC (rcHz); any
  // other value an external clock, RC or crystal: the part runs on what
  // XTAL1 gets.
  Tiny12Fuses,
  // Always the internal RC (rcHz): the ATtiny15.
  InternalRc,
};

// The leads of the serial downloading interface.
struct AvrSpiPins {
  int mosi = 0, miso = 0, sck = 0;
};

// The leads of the high-voltage serial interface (sci 0: the part has none).
struct AvrHvspPins {
  int sdi = 0, sii = 0, sdo = 0, sci = 0;
  // SCI rising edges a frame bit takes: 1 (ATtiny11/12: every edge clocks a
  // bit), or 16 (ATtiny15: SCI makes the internal clock, the bit is taken at
  // the 8th edge of its 16).
  int sciPerBit = 1;
};

// How a part enters high-voltage serial programming: SDI low when the 12 V
// arrive, after the SCI toggles (ATtiny11/12, AT90S2323/2343), or the three
// Prog_enable pins SDI, SII and SDO low, latched tHVRST after the 12 V
// (ATtiny13).
enum class AvrHvspEntry : uint8_t { SdiLow, ProgEnable000 };

struct AvrParallelType {
  const char *name;
  uint32_t flashBytes;
  uint32_t eepromBytes;
  uint8_t signature[3];
  int leads;               // DIP leads
  AvrSeat seat;
  AvrParallelPins pins;
  AvrFuseRead fuseRead;
  uint8_t fuseMask;        // fuse bits the part has (1 = present)
  uint8_t fuseDefault;     // as shipped
  uint64_t writeNs;        // tWLRH: flash, EEPROM, lock
  uint64_t eraseWrNs;      // tWLWH_CE: WR low for a chip erase
  uint64_t fuseWrNs;       // tWLWH_PFB: WR low for the fuse bits
  // The page generation.
  AvrGeneration generation = AvrGeneration::ByteWrites;
  uint32_t pageWords = 0;        // flash page
  uint32_t eepromPage = 0;       // EEPROM page, bytes
  int fuseBytes = 1;             // low, high, extended
  uint8_t fuseMasks[3] = {};     // bits each fuse byte has
  uint8_t fuseDefaults[3] = {};  // as shipped
  uint8_t calibration[4] = {};   // factory RC calibration bytes
  int calibrationBytes = 0;
  uint64_t eraseNs = 0;          // tWLRH_CE: busy after the erase pulse
  int xtalToggles = 0;           // XTAL1 pulses the entry needs before the 12 V
  int eesaveByte = -1;           // fuse byte and bit of EESAVE (-1: none)
  uint8_t eesaveMask = 0;
  uint64_t flashPageNs = 0;      // tWLRH_FLASH where the page write has its own (0: writeNs)
  // The 12 V must come this long after VCC (0: no such window).
  uint64_t vppAfterVccMinNs = 0, vppAfterVccMaxNs = 0;
  // Serial downloading.
  AvrSerialSet serial = AvrSerialSet::None;
  AvrSpiPins spi = {};
  uint64_t serialWriteNs = 0;  // tWD_PROG: instructions after a write are lost
  uint64_t serialEraseNs = 0;  // tWD_ERASE
  uint64_t serialEepromNs = 0;  // tWD_EEPROM (0: serialWriteNs)
  uint64_t serialFuseNs = 0;    // tWD_FUSE, also the lock bits (0: serialWriteNs)
  AvrClockSource clock = AvrClockSource::NotModelled;
  uint64_t rcHz = 0;            // the internal RC oscillator's nominal rate
  int spienByte = 0;            // fuse byte and bit of SPIEN (programmed: serial downloading allowed)
  uint8_t spienMask = 0x20;
  int rstdisblByte = -1;        // fuse byte and bit of RSTDISBL (-1: none)
  uint8_t rstdisblMask = 0;
  int firstRow = 0;             // the DIP's seat: lead 1 in this socket row (0: bottom-aligned)
  // High-voltage serial programming: the parallel signals behind 11-bit
  // frames.  On these parts a zero eraseWrNs or fuseWrNs means the chip
  // erase or the fuse write is self-timed (busy on SDO for eraseNs or
  // writeNs once WR rises).
  AvrHvspPins hvsp = {};
  AvrHvspEntry hvspEntry = AvrHvspEntry::SdiLow;
  uint64_t hvspLatchNs = 0;  // after the 12 V: Prog_enable latched, SDO driven
  uint64_t hvspReadyNs = 0;  // after the 12 V: frames before are lost
  uint64_t eepromWriteNs = 0;  // EEPROM page write where it has its own (0: writeNs)
  // A byte-generation part whose lock mode 2 also holds the fuse bits and
  // whose mode 3 hides flash and EEPROM, as the page generation's do.
  bool wholeLockModes = false;
  // An NC lead of the DIP (0: none): it touches the socket and answers
  // nothing, the contact check included.
  int ncLead = 0;
  // The lock bits the part has (0: its generation's, bits 1-2 of the AT90S
  // parts and 0-5 of the page parts).
  uint8_t lockMask = 0;
};

const std::vector<AvrParallelType> &AvrParallelTypes();
const AvrParallelType *FindAvrParallelType(const std::string &name);

// The package: the DIP, or the PLCC44 of the AT90S8515 pinout (the DIP40
// signals on the 8051-style leads, 1, 12, 23 and 34 NC) on the PLCC44
// adapter.
// Spi40Adapter: the ATtiny26 on the adapter that meets the ATmega161's SPI
// pins of the 40-pin socket (MOSI 6, MISO 7, SCK 8, RESET 9, XTAL1 19, GND
// 20, VCC 40).
// HvspSeat: an 8-pin part with lead 1 on socket pin 11 (leads 1-4 on 11-14,
// 5-8 on 27-30), where the high-voltage serial designs seat it.
// ParallelSeat: the ATtiny26 with lead 1 on socket pin 10 (leads 1-10 on
// 10-19, 11-20 on 22-31), where its parallel design seats it.
enum class AvrPackage : uint8_t { Dip, Plcc44, Spi40Adapter, HvspSeat, ParallelSeat };

// The pins of the package or adapter board a part reaches the socket through
// in that seat (the DIP's leads, 44 for the PLCC44, 40 for the SPI adapter's
// DIP40 board, 8 for the high-voltage serial seat); 0 where the part does not
// fit it.
int AvrPackagePins(const AvrParallelType &type, AvrPackage package);

class AvrParallel : public McuChip {
 public:
  explicit AvrParallel(const AvrParallelType &type, AvrPackage package = AvrPackage::Dip);
  // Throws on an unknown name, and on a PLCC44 of a part without the
  // AT90S8515 pinout.
  explicit AvrParallel(const std::string &typeName, AvrPackage package = AvrPackage::Dip);

  const AvrParallelType &Type() const { return type_; }
  std::vector<uint8_t> Eeprom() const { return AreaBytes(AreaKind::DataEeprom); }
  uint8_t Fuses() const;      // fuse byte as read (unused bits 1)
  uint8_t FuseByte(int i) const;  // fuse low, high, extended as read
  uint8_t LockBits() const;   // as written: bit 1 LB1, bit 2 LB2, others 1
  void SetLockBits(uint8_t v);
  int LostCommands() const { return lost_; }  // loads and WR pulses while busy
  int ShortPulses() const { return short_; }  // erase or fuse pulses too short
  // Writes cut short: the supply or the 12 V went away while RDY/BSY was low.
  int InterruptedWrites() const { return interrupted_; }
  // WR pulses no datasheet command answers (a byte write on a page part).
  int RefusedPulses() const { return refusedPulses_; }
  // Serial downloading: write instructions lost because they came within
  // tWD of the write before, and whether Programming Enable was accepted.
  int LostSerialWrites() const { return serialLost_; }
  // SCK pulses shorter than the part's CPU clock allows (the bit is not taken).
  int SckViolations() const { return sckViolations_; }
  bool SerialEnabled() const { return serialEnabled_; }

  // The view (ChipModel::AreaList): the fuses with the bits the part has
  // (the others read 1 whatever is written); a part whose fuse bytes implement
  // different bits shows them as one area a byte ("fuse low", "fuse high",
  // "fuse extended"), each with the bits its datasheet gives (the
  // ATmega48/88/168's extended byte: bits 0-2 or bit 0, bits 7-3 read 1).
  std::vector<ChipArea> AreaList() const override;
  uint32_t HeldWord(size_t area, uint32_t word) const override;
  void SetHeldWord(size_t area, uint32_t word, uint32_t value) override;

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;
  std::pair<size_t, uint32_t> BaseWord(size_t view, uint32_t word) const override;

 private:
  AvrParallel(const AvrParallelType &type, const Placement &placement);
  bool Busy(const SocketState &s) const { return s.nowNs < busyUntil_; }
  // The EEPROM takes the address bits its size has (the high address byte
  // a flash access left loaded does not reach it).
  uint32_t EepromAddress() const { return type_.eepromBytes ? address_ & (type_.eepromBytes - 1) : address_; }
  bool High(const SocketState &s, int lead) const { return LeadHigh(s, lead); }
  // The programming signals, from the pins or from a high-voltage serial
  // frame.
  struct Lines {
    bool xa0 = true, xa1 = true, bs1 = false, bs2 = false, wr = true, oe = true, pagel = false;
    uint8_t data = 0xFF;
  };
  // The fuses' area in McuChip's view and the number of byte areas the
  // view shows in its place (0: the area as McuChip shows it).
  size_t FuseView() const;
  int FuseViews() const;
  Lines PinLines(const SocketState &s) const;
  uint8_t Data(const SocketState &s) const;
  uint8_t ReadValue(bool bs1, bool bs2) const;
  void Load(const SocketState &s, const Lines &l);
  void WriteStart(const SocketState &s, const Lines &l);
  void WriteEnd(const SocketState &s);
  void DriveData(bool on, uint8_t v);
  void PageWriteStart(const SocketState &s, const Lines &l);
  void LatchPage(const SocketState &s);
  bool HasHvsp() const { return type_.hvsp.sci != 0; }
  void HvspUpdate(const SocketState &s);
  void HvspFrame(const SocketState &s, uint8_t sii, uint8_t sdi);
  void Commit();
  bool HasParallel() const { return type_.pins.wr != 0; }
  void SerialUpdate(const SocketState &s);
  void SerialByteDone(const SocketState &s, int n);
  void SerialExecute(const SocketState &s);
  uint8_t SerialRead() const;
  uint8_t PagesRead() const;
  void PagesExecute(const SocketState &s, uint8_t op, uint8_t b2, uint8_t b3, uint8_t b4);
  uint64_t CpuClockHz(const SocketState &s) const;
  uint8_t enteredFuseLow_ = 0xFF;  // fuse low byte when serial downloading began
  bool SckPulseOk(const SocketState &s);

  // A write started with WR that completes when RDY/BSY rises again.
  enum class Pending : uint8_t { None, Flash, FlashPage, Eeprom, EepromPage, Lock, Fuse, Erase };

  AvrParallelType type_;
  // The data bus as DriveData drives it (worked out once).
  PinMask dataPins_ = 0;
  std::array<PinMask, 256> dataLevels_{};
  bool entryOk_ = false;    // BS was low when the 12 V arrived
  bool vppSeen_ = false;
  bool prevXtal_ = false, prevWr_ = true;
  uint64_t wrFallNs_ = 0;
  uint8_t cmd_ = 0, data_ = 0xFF;
  uint16_t address_ = 0;
  uint64_t busyUntil_ = 0;
  int lost_ = 0, short_ = 0, interrupted_ = 0, refusedPulses_ = 0;
  // The page generation.
  uint8_t dataHigh_ = 0xFF;
  bool prevPagel_ = false;
  int xtalCount_ = 0;  // XTAL1 pulses since power-up, before the 12 V
  bool poweredSeen_ = false;
  uint64_t vccOnNs_ = 0;  // when VCC came
  std::vector<uint16_t> pageBuffer_;
  std::vector<uint8_t> eepromBuffer_;
  Pending pending_ = Pending::None;
  uint32_t pendingAddress_ = 0;
  uint32_t pendingValue_ = 0;
  // Serial downloading.
  bool serialArmed_ = false;    // RESET went low with SCK low
  uint64_t serialArmNs_ = 0;
  bool serialEnabled_ = false;  // Programming Enable accepted
  bool prevSck_ = false, prevReset_ = true;
  int serialBits_ = 0;
  uint32_t serialFrame_ = 0;
  uint8_t serialOut_ = 0;
  uint64_t frameStartNs_ = 0;
  uint64_t serialBusyUntil_ = 0;
  int serialLost_ = 0;
  uint64_t sckRiseNs_ = 0, sckFallNs_ = 0;
  bool sckRiseSeen_ = false;
  int sckViolations_ = 0;
  // High-voltage serial programming.
  bool prevSci_ = false;
  int hvspBits_ = 0;
  int hvspEdges_ = 0;  // SCI edges into the current bit (sciPerBit > 1)
  uint32_t hvspSdi_ = 0, hvspSii_ = 0;
  uint8_t hvspOut_ = 0xFF;
  bool hvspOutValid_ = false;  // the frame before read a byte: SDO shifts it out
  uint64_t vppOnNs_ = 0;        // when the 12 V came
};

}  // namespace sim
