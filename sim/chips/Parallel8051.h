// 8051-family microcontrollers in their parallel (EPROM-style) programming
// mode: one data-driven model, one table row per part (see kTypes in
// Parallel8051.cpp).  Each row's source is named below: a maker's document
// and its table where one publishes the part's parallel programming mode;
// where none does, the bullet says "from the form's sequence: no public
// document": the row's mode table is then the levels of the sequences this
// program drives for the part, read as a chip would see the pins, and a form
// that departs from them is refused (what the maker's product datasheet does
// give, sizes, supply range, signature, is named beside it).
//
// The rows with a maker's programming table (the tables Flash Programming
// Modes, Flash Programming and Verification Characteristics, Programming the
// Flash, Program Verify, Chip Erase, Reading the Signature Bytes, Program
// Memory Lock Bits):
//   * Atmel "AT89C51 8-bit Microcontroller with 4K Bytes Flash" (doc0265);
//     the AT89LV51 (doc0303), AT89C52 (doc0313) and AT89LV52 (doc0375)
//     datasheets share its programming section;
//   * Atmel "AT89C55 8-bit Microcontroller with 20K Bytes Flash";
//   * Atmel application note "Using a Personal Computer to Program the
//     AT89C51/C52/LV51/LV52/C1051/C2051" (the same modes and signature);
//   * Atmel "AT89S51 8-bit Microcontroller with 4K Bytes In-System
//     Programmable Flash" (2487D-MICRO-6/08) and the AT89S52 datasheet
//     (1919D): the parallel mode of the S51/S52 rows;
//   * Atmel "AT89C55WD 8-bit Microcontroller with 20K Bytes Flash" (1921):
//     the WD row, which programs like the S51/S52 rows with A14 on P3.4 and
//     the signature 1EH, 55H, FFH at 000H, 100H, 200H.
// The tables follow those documents: the mode levels, signatures, supply and
// VPP windows, PROG widths, erase pulse and access time of every row.  The
// byte-write cycle of the C5x rows is the characteristics table's maximum
// (2.0 ms; the text's "typically no more than 1.5 ms" is not a bound).  Not
// confirmed by a document at hand: the A14 pin of the AT89C55 (P3.0 here)
// and the OTP AT87F51/52 second signature byte (their device lines carry no
// signature).
//
// What the model does, as those datasheets describe the parts:
//   * Programming mode: VCC within the supply range on VCC (DIP40 pin 40), GND
//     on pin 20, RST high, PSEN low and an oscillator on XTAL1 (3 to 24 MHz:
//     the programmer's clock selected to XTAL1's socket pin).  Without the
//     clock nothing is read or programmed.
//   * The mode is set by P2.6, P2.7, P3.6 and P3.7 (the Flash Programming
//     Modes table; P3.3 is not decoded by these parts): read code L L H H,
//     write code L H H H, read signature L L L L, chip erase H L L L, lock
//     bit 1 H H H H, lock bit 2 H H L L, lock bit 3 H L H L.
//   * Address: A0..A7 on P1, A8 upward on P2.0.. (the row's address pins;
//     the AT89C55 takes A14 on P3.0).  Data on P0.
//   * Read code / signature (ALE/PROG high, P2.7 low): port 0 outputs the
//     byte 48 clock periods (tAVQV, tELQV; 4 us at the programmer's 12 MHz)
//     after the address and mode are set.  Port 0 is open drain in this mode ("external pull-ups are
//     required during program verification"): the chip pulls the 0 bits low
//     and leaves the 1 bits to the pull-ups.  The signature is at 030H (1EH,
//     Atmel), 031H (the part) and 032H (FFH: 12 V programming); other
//     signature addresses read FFH.
//   * Write code: the byte on P0 and the address at the start of the PROG
//     low pulse, with EA/VPP at 11.5 to 12.5 V, are written when PROG rises
//     (AND: a write only clears bits; the chip is erased first).  The
//     datasheet's PROG pulse is 1 to 110 us with P2.7 high; the reference
//     form holds PROG low for 2 to 3 ms and raises P2.7 only near its end.
//     The model (the one exception, written in docs/programmer.md) writes when
//     P2.7 was high at some moment while PROG was low, and refuses a PROG
//     pulse under 1 us, no VCC, no clock, or EA/VPP outside the window.  It
//     counts each write whose pulse outlasts 110 us (LongWritePulses) and
//     each whose PROG fell before P2.7 was high (LateStrobes): the reference
//     form's every byte does both, and its tests expect exactly that.  The
//     byte-write cycle is self-timed (2.0 ms at most): a write started before
//     the last one ended is refused.  RDY/BSY on P3.4 and DATA polling are
//     not modelled (the forms time the cycle themselves).
//   * Chip erase: erase mode, 12 V on EA/VPP and PROG held low for at least
//     10 ms: every code byte FFH and the lock bits cleared.  The OTP parts
//     (AT87F51/52) have no erase: the pulse changes nothing.
//   * Lock bits: a PROG pulse in a lock mode at 12 V programs that bit.  LB1
//     disables further programming of the code memory; LB2 also disables
//     verify (the model then reads FFH for code and signature, which is what
//     the forms see of a protected part); LB3 only disables external
//     execution.
//   * The AT89S51/S52 rows (2487D, 1919D): the mode is set by P2.6, P2.7,
//     P3.3, P3.6 and P3.7: read code L L L H H, write code L H H H H, read
//     signature L L L L L, chip erase H L H L L, lock bit 1 H H H H H, lock
//     bit 2 H H H L L, lock bit 3 H L H H L, read lock bits H H L H L (the
//     bits on P0.2, P0.3, P0.4, a programmed bit reading 1).  The signature
//     answers at 000H, 100H and 200H (1EH, 51H or 52H, 06H).  Every PROG
//     pulse (write, erase, lock) is 0.2 to 1 us wide with EA/VPP at 11.5 to
//     12.5 V and the byte-write cycle is 50 us: a longer pulse or a write
//     inside the cycle changes nothing.  A8 upward on P2.0.., data on P0
//     (open drain in the read modes, as above).
//   * Supplies, memory areas and lock bits are kept by the McuChip base:
//     VCC above the range and VPP above the window are its hazards.
//   * The Philips P89C51 flash rows (P89C58 for the Uxx parts, P89C51RA2 to
//     RD2): Philips "P89C51RA2xx/RB2xx/RC2xx/RD2xx 80C51 8-bit Flash
//     microcontroller family" (preliminary data, 2002 Jul 18) and AN461
//     "In-circuit and In-application programming of the 89C51Rx+/Rx2/66x
//     microcontrollers" give the sizes, the supply range, the three security
//     bits, status byte and boot vector, and state that the parts are
//     parallel programmable, but publish no parallel programming table and
//     no programming or read voltage (none was found for the P89C51RD2 or
//     any Rx2 part).  The table here is therefore from the form's sequence:
//     no public document (the P89C51 sequences this program drives), and a
//     form that departs from it is refused.  EA/VPP: these rows take a PROG pulse with EA/VPP at 11.5 to
//     12.5 V (the PHI89C51 sequences: 12 V) or at 4.5 to 5.5 V (the
//     PHI89RX2 sequences: 4.5 V), both sequences being written for these
//     parts; between the two windows, or without VPP routed, a pulse
//     changes nothing, and above 12.5 V is a hazard.  The BP, X2, "XX" and
//     P89V51 rows below are driven only by 4.5 V sequences (PHI89NEW,
//     P89C51RX2XX, P89V51): they take 4.5 to 5.5 V alone.  Mode pins: P2.6,
//     P3.7, P3.1, P3.0 and P2.7 (P3.3 low) select read code L L L L L,
//     read signature H H H H L (15H and the part's two bytes at 000H..002H;
//     the part bytes are not confirmed), read configuration H L H H L
//     (security bits, status byte, boot vector at 0, 1, 2), write code
//     L L H H H (PROG at least 2 us), chip erase L L L H H and the
//     clearing of status byte and boot vector H L L L H (PROG at least
//     500 ms; both widths are the PHI89C51 sequence's, its byte pulse of two
//     CmdWaitTiny and its long pulse of five CmdWait100ms: those documents
//     give no pulse width), security bit L H H L H (the bit numbered by the
//     address 0..2),
//     status byte / boot vector H L H L H (address 0 / 1) and the
//     initialisation pulse H H H L H (not published: accepted, it changes
//     nothing the model keeps).  A8..A13 on P2.0..P2.5, A14 on P3.4 (14),
//     A15 on P3.5 (15).  No write cycle is modelled.  Security bit 1 stops
//     writes, bit 2 reads (FFH), bit 3 external code only.
//   * The Philips P89C51BP to P89C58BP and P89C51X2 to P89C58X2 rows: the
//     P89C51X2/52X2/54X2/58X2 datasheet gives the sizes, the three security
//     bits and the 6/12-clock bit programmed by parallel programming; no
//     parallel table is published either: from the form's sequence: no
//     public document.  The table is the one above without status byte and
//     boot vector; on the X2 rows the mode
//     H L H L H at address 0 programs the clock bit.  The signature answers
//     at 005H (15H), 006H (C2H) and 004H (the part byte: F8H for the
//     P89C58BP, whose reading the forms take as F8H or FEH; the others are
//     not confirmed and read FFH).
//   * The P89C51RA2xx..RD2xx "XX" rows: the same parts as sold under the
//     P89C51RX2XX sequences, which reach the configuration at 0000H..6000H
//     in steps of 1000H (P2.6, P3.7, P3.1, P3.0; P2.7 high and P3.3 low for
//     every PROG pulse, both low to read): read code L L L L, write code
//     L L L H, chip erase L H H H and the clearing of status byte and boot
//     vector H L L H (PROG at least 500 ms), the configuration writes
//     L L H L (status 0000H and vector 1000H take the byte; a pulse at
//     2000H programs the clock bit and at 3000H, 4000H, 5000H the security
//     bits), read configuration and signature H H H H (status, vector,
//     clock, lock byte at 0000H..3000H; 15H at 5000H, C2H at 6000H, the part
//     byte at 4000H).  From the form's sequence: no public document.
//   * The P89V51RB2/RC2/RD2 rows: Philips "P89V51RB2/RC2/RD2 8-bit 80C51 5 V
//     low power 16/32/64 kB Flash microcontroller with 1 kB RAM" (Rev. 03,
//     2 December 2004) gives the sizes, the 4.5 to 5.5 V supply, the X2
//     option and parallel programming, but no parallel table.  The table is
//     from the form's sequence: no public document (this program's P89V51
//     sequences): no oscillator, the mode on
//     P2.6, P2.7, P3.6, P3.7 (read code L L H H, write code L H H H with
//     EA/VPP at 4.5 V, PROG at least 2 us); there is no erase mode in those
//     sequences, so the model has none.
//   * The AT89LS8252, AT89LS53 and AT89S53 rows: Atmel "AT89S8252 8-bit
//     Microcontroller with 8K Bytes Flash" (0401G), Atmel "AT89S53 8-bit
//     Microcontroller with 12K Bytes Flash" (0787E) and the AT89LS8252 and
//     AT89LS53 datasheets that share their parallel programming section:
//     the flash and the EEPROM as one 10 KB array in parallel mode, mode
//     pins P2.6, P2.7, P3.6, P3.7 (read code L L H H, write code L H H H
//     with P2.7 high over the PROG pulse, read signature L L L L, chip erase
//     H L L L with PROG 10 ms, write lock bits H L H L with the bits on
//     P0.7, P0.6, P0.5, a 0 programming its bit), 12 V on EA/VPP, PROG 1 to
//     110 us, byte cycle 2.0 ms.  Not confirmed by a document at hand: the
//     second signature byte (72H, 53H; the device lines carry none).
//   * The AT89S8253 row: Atmel "AT89S8253 8-bit Microcontroller with 12K
//     Bytes Flash and 2K Bytes EEPROM" (3286): 12 KB code in 64-byte pages,
//     2 KB data EEPROM in 32-byte pages, user fuses, three lock bits, mode
//     pins P3.3..P3.7, A8..A15 on P2.0..P2.7, 12 V on EA/VPP.  The mode
//     levels, the byte-load window (150 us) and write cycle (4 ms) and the
//     part byte 73H: from the form's sequence: no public document.
//   * The AT89C51RD2, T89C51RC2 and T89C51RD2 rows: Atmel "AT89C51RD2/ED2"
//     and "T89C51RD2" datasheets give the 128-byte page, the HSB and the XAF
//     bytes (BSB, SBV, SSB), logic-level EA and the signature 58H, D7H; no
//     parallel programming table is at hand, so the mode sets are from the
//     form's sequence: no public document: unlock 55H, AAH before any write,
//     page loads
//     by strobe and a 10 ms programming pulse, erase, HSB and XAF writes by
//     10 ms pulses; the entry code 69H is accepted and changes nothing.
//     HSB bit 1 (LB1) hides the code.  The part bytes at 60H, 61H are not
//     confirmed.  The XAF row: the "T89C51RD2" datasheet (4243G-8051-05/03,
//     "Configuration and Manufacturer Information") names BSB, SBV and SSB
//     and the copies of the manufacturer ID, family code, product name and
//     revision the boot loader reports (the maker's); no other byte of the
//     row (reserved).  The model holds the three user bytes and, read-only,
//     the four copies; the XAF program leaves the copies and the reserved
//     bytes.  The SSB's level only rises, and only the parallel full chip
//     erase resets it (to FFH; "Software Security Bits"); a fresh chip's
//     SBV is FCH (see Parallel8051::Rd2XafCell).
//   * The 87C5x EPROM (OTP) rows: Philips "80C51/87C51/80C52/87C52 80C51
//     8-bit microcontroller family" (product specification, 2000 Aug 07)
//     for the 87C51 and 87C52 rows, and Philips "80C51 8-bit microcontroller
//     family: 8XC54/8XC58, 80C51FA/8XC51FA/8XC51FB/8XC51FC,
//     80C51RA+/8XC51RA+/8XC51RB+/8XC51RC+/8XC51RD+" (one datasheet of the
//     three families) for the 87C54 (16 KB), 87C58 (32 KB), 87C51FA/FB/FC
//     (8, 16, 32 KB) and 87C51RA+/RB+/RC+/RD+ (8, 16, 32, 64 KB) rows; the
//     part bytes at 031H and 060H are the ones the device lines check (not
//     re-read from those documents):
//     EA/VPP at 12.75 V +-0.25 V, VCC 5 V +-10 %, ALE/PROG pulses of 90 to
//     110 us, an oscillator on XTAL1; the mode on P2.6, P2.7, P3.6, P3.7:
//     program code L H H H, verify L L H H, read signature L L L L (15H at
//     030H, the part at 031H and 060H), security bits 1 H H H H, 2 H H L L,
//     3 H L H L.  Quick-pulse programming: 5 pulses a byte or bit on these
//     parts, 25 on the 97C52 row (its maker's document is not at hand: it
//     takes the 87C52's table and the 25 pulses of the Siemens C501-1E user
//     manual, "OTP Memory Operation"); fewer pulses at one address and byte
//     leave the cell as it was.  The 6-clock bit of the X2 generation
//     (program L L L H, read the configuration byte L L H L: bit 4 clear
//     for 6 clocks) is not in that document; its modes are from the form's
//     sequence: no public document.  No erase (OTP).
//   * The Winbond W78E51B, W78E54B, W78E58B and W77E58 rows (4, 16, 32 and
//     32 KB): Winbond "W78E51B 8-bit MTP
//     microcontroller" (preliminary, December 1998) and "W78E54B Data
//     Sheet" (Rev. A5, April 2005) give the 4.5 to 5.5 V supply, the MTP
//     ROM and the code protection; the W77E51's description of the same
//     programming interface gives the controls (A9CTRL on P3.0, A13CTRL
//     P3.1, A14CTRL P3.2, OECTRL P3.3, CE P3.6, OE P3.7, A0..A15 on P1 and
//     P2, data on P0) and the voltages (program at VCP 12.5 V with CE low
//     and OE high, erase at VEP 14.5 V), and says that a programmed lock
//     bit makes the code read invalid.  No table of levels is published:
//     the levels are from the form's sequence: no public document (this
//     program's W78E5x sequences: PSEN and RST
//     high, ALE low, no clock; read with CE, OE and OECTRL low; the signature
//     with A9CTRL high, DAH at 0; write with OE high and a CE pulse of at
//     least 30 us at 12.0 to 13.0 V; erase with A9CTRL and OE high and CE
//     low at least 100 ms at 14.0 to 15.0 V).  The security byte answers at
//     FFFFH and on the W77E58 the two seeds at FFFEH and FFFDH; bit 0
//     programmed hides the code (FFH); the erase clears them.  The seeds'
//     encryption of the code read is not modelled.  Part bytes: not
//     confirmed (FFH).
//   * The W78E516B and W77E532 rows (APROM, 4 KB LDROM, configuration
//     byte): no programming table is published either; the levels are from
//     the form's sequence: no public document (this program's W78E516
//     sequences): RST pulsed and low, PSEN, ALE low,
//     no clock; the mode on P3.3, P3.2, P3.1, P3.0 (read L L L L, maker
//     H L H H, part H H L L, write L L L H, erase L H H L), CE on P3.4 (a
//     write pulse of at least 100 us; the erase done once CE has been low
//     20 ms), OE on P3.5 (low to read, high for a pulse), the LDROM selected
//     by P3.6 high (its bytes at the address's low 12 bits, FFFFH the
//     configuration byte), A16 on P3.7 for the 128 KB part.  EA is not
//     decoded.  Supply 4.5 to 5.5 V (the W78E5xB datasheets' range).
//   * The SST89C54, SST89C58, SST89E554RC and SST89E564RD rows: SST
//     "FlashFlex51 MCU SST89C54 / SST89C58" (preliminary specifications,
//     344-2 8/00) gives the sizes (16 KB or 32 KB block 0 and a 4 KB block
//     1) and the external-host commands selected by P3.7, P3.6, P2.7, P2.6 (byte
//     program H H H L, byte verify H H L L), A0..A15 on P1, P2.0..P2.5,
//     P3.4, P3.5, that programming is refused and verify disabled while a
//     security bit is set, and that the security bits clear only by a chip
//     erase; SST "FlashFlex51 MCU SST89E52RC / SST89E54RC Programming
//     Specification" (DS25089A) gives the entry (PSEN falling while RST is
//     high; the mode holds while RST = 1, PSEN# = 0 and EA# = 1, a logic
//     high: no programming voltage) and that no command runs before a
//     Read-ID has armed the mode.  The other command codes (read ID L L L L
//     with BFH at 30H, chip erase L L L H, SC0 / SC1 / block select / RB1
//     H L L H at 5A00H, AA00H, 5500H / A500H, 0030H, 6/12 clock / RB0
//     H L L L at 5500H, 0030H, SB1 H H H H, SB2 L L H H, SB3 L H L H) are
//     from the form's sequence: no public document (this program's SST89
//     sequences).  Block 1 sits at the top of
//     the 64 KB map when both blocks fit (E000H on the E554RC, F000H on
//     the C54 and C58) and at 0 after Select-Block1 on the E564RD.  No byte-program
//     or erase time is modelled (not in the documents at hand); part bytes
//     not confirmed (FFH).
//   * The 87C591 row: Philips "P8xC591 Single-chip 8-bit microcontroller
//     with CAN controller" (objective specification, 1999 Aug 19) gives the
//     16 KB OTP code memory, the PLCC44/QFP44 packages and the three
//     security bits; its EPROM programming table is not at hand, so the
//     modes are from the form's sequence: no public document (this
//     program's 87C591 sequences):
//     RST low, PSEN low, ALE/PROG high, EA/VPP at 12.5 to 13.0 V for the
//     writes; P2.6, P2.7, P3.6, P3.7 select read code L L H H (P2.7 low
//     enables the outputs), program code L H H H, read signature L L L L
//     (15H, BBH, C1H at 030H, 031H, 060H: not confirmed), security bits
//     1 H H H H, 2 H H L L, 3 H L H L (P3.1 and P3.3 high), and P2.6 L,
//     P3.6 L, P3.7 H, P3.1 H, P3.3 L the read-back of the security bits
//     (bits 1 and 2 on P0.6 and P0.7 at 000H, bit 3 on P0.0 at 001H, a
//     programmed bit reading 1).  Five PROG pulses a byte or bit, each of
//     90 to 110 us: that data sheet has no EPROM table, and the part, an
//     80C51 derivative of the 87C554 line with EPROM, is programmed by the
//     Philips 80C51-family quick-pulse method, whose ALE/PROG window is the
//     one the 87C5x document above gives (90 to 110 us); a pulse outside
//     it programs nothing.  The lead assignment is the 80C51 PLCC44 one of
//     the 44-pin adapter.
//   * The V87C54 / V87C58 rows: no programming specification of these
//     parts is published; from the form's sequence: no public document,
//     the modes being the ones of this
//     program's V87C58 form: RST high, PSEN low, read code P2.6 L, P2.7 L
//     (the read strobe), P3.6 H, P3.7 H, P3.3 L; read signature P3.6 and
//     P3.7 low (no signature published: FFH); program code L H H H with
//     P3.1 H, P3.3 L and the security bit H H H H with P3.1 and P3.3 high,
//     at 12.5 to 13.0 V (12.7 V nominal), five PROG pulses each.
//   * The IS89C51, IS89C52 and IS89LV52 rows: ISSI publishes no parallel
//     programming specification of these parts at hand; their modes are
//     from the form's sequence: no public document (the command bytes
//     this program's IS89C52 form names):
//     a byte on P0 latched by a low pulse on P2.6 while P2.7 is high
//     (40H program, C0H read, 90H signature, 20H erase and 60H, 70H, 80H
//     lock bits 1, 2, 3, each confirmed by D0H on P0 during the PROG
//     pulse).  RST high, PSEN low, the clock on XTAL1, EA/VPP at 4.5 to
//     5.5 V for every PROG pulse; a byte by a PROG pulse of at least 20 us,
//     the erase by one of at least 100 ms.  Signature D5H (ISSI), 51H/52H,
//     FFH at 030H..032H (not confirmed: the device lines carry none).
//   * The Dallas DS89C430, DS89C440 and DS89C450 rows: Dallas/Maxim
//     "DS89C430/DS89C440/DS89C450 Ultra-High-Speed Flash Microcontrollers"
//     gives the sizes (16, 32, 64 KB), the 4.5 to 5.5 V supply, that the
//     flash is programmed at 5 V, the signature at 30H, 31H, 60H (DAH, the
//     part 43H/44H/45H, 01H), the three lock bits (which act in parallel
//     programming mode), and the option control register whose bit 3 is
//     the watchdog's power-on default (0: enabled).  Its parallel
//     programming table is in the user's guide, not at hand: the modes are
//     therefore from the form's sequence: no public document (this
//     program's DS89C4x0 form):
//     RST high, PSEN low, EA high (a logic level), the clock on XTAL1;
//     P2.6, P2.7, P3.6, P3.7 (P3.3 where given) select read signature and
//     option L L L L (the option register at FCH), read code L L H H with
//     P3.3 L, write code L H H H and write option L H L L (at FCH) with
//     P3.3 H, erase code and lock bits H L L L and erase option H L L H
//     (PROG held low, at least 10 ms taken here; the time is not
//     published), lock bits 1 H H H H, 2 H H L L, 3 H L H L with P3.3 H.
//     A byte by one PROG pulse; the byte cycle is self-timed and not
//     published (not modelled).  A14, A15 on P3.4, P3.5.
//   * The DS87C520 row (16 KB EPROM, OTP): the Dallas EPROM high-speed
//     parts' programming table, as the DS87C550 datasheet ("EPROM
//     High-Speed Microcontroller with ADC and PWM", table "EPROM
//     Programming Modes") gives it for the family: RST high, PSEN low,
//     12.75 V on EA/VPP (12.5 to 13.0 V taken), program code L H H H,
//     verify L L H H, lock bits LB1 H H H H, LB2 H H L L, LB3 H L H L,
//     option register at FCH and read signature / option (30H, 31H, 60H,
//     FCH) on P2.6, P2.7, P3.6, P3.7, with P3.3 as the DS89 rows; five PROG
//     pulses a code byte, 25 for lock bits and the option register.  The
//     pulse width is not given there: the 87C5x's upper bound (110 us) is
//     kept.  The DS87C520's own signature is not confirmed (FFH; the device
//     lines carry none).
//   * The STC89C51RC..STC89C516RC+ rows: STC's data
//     sheet itself is not at hand; a reading of its STC90C516RD+ data sheet
//     ("宏晶 STC90C516RD+ 数据手册精读", uinio.com) gives the 5 V parts'
//     supply range, 5.5 V down to 3.3 V, and the STC89C52RC summaries at
//     hand the 8 KB of flash.  STC publishes no parallel programming
//     specification, so the modes are
//     from the form's sequence: no public document (this
//     program's STC89C5xRC sequences): no oscillator and no programming voltage; RST high, PSEN low,
//     ALE high, EA low; A0..A7 on P1, A8..A15 on P2, data on P0; the mode on
//     P3.0..P3.7: read code L H H L L H H H, read identification
//     L H H L L H H L (two bytes at 000H and 001H: not confirmed, FFH),
//     write code H L H L H H L H and write option bytes H L H L H L H L
//     (P3.1 low with P3.2 high for at least 100 us carries out the write),
//     chip erase H L L H L L L H held at least 200 ms.  Writes, option
//     writes and the erase want VCC at 4.5 V at least (the sequences read
//     at 3.3 V and write at 5 V).  The 8 KB part's AP area is 0000H..1FFFH
//     and its ISP area 2C00H..3BFFH: 2000H..2BFFH holds no cell.  Two option
//     bytes, erased with the code; their meaning (lock, clock, ISP space)
//     lies in the chip's boot code and is not modelled.
//   * The STC89LE52AD and STC89LE516 rows (the STC89LE5xAD/X2 parts): no
//     STC document of these parts is at hand and no parallel programming
//     specification is published; the modes, the bus and the supply (5 V:
//     4.5 to 5.5 V here, not confirmed for these low-voltage "LE" parts)
//     are from the form's sequence: no public document (this
//     program's STC89LE516 sequences): RST high, PSEN low, ALE high, EA low, no oscillator; the
//     low address byte on P0, latched by a high pulse of P1.7 (pin 8),
//     A8..A15 on P3.0..P3.7; ten mode lines P2.7, P2.6, P2.5, P2.4, P2.3,
//     P2.2, P2.1, P2.0, P1.2, P1.6 (pins 28..21, 3, 7): read code
//     H H H - L L L H H L and read option bytes H H H - L L L H H H, with
//     P2.4 (pin 25) low enabling the outputs; maker ID byte 0
//     L L L - L L L H H L and byte 1 L L L - L L L H H H (not confirmed:
//     FFH); write code H - L H H L L L H L and write option bytes
//     H - L H H L L L H H, each carried out by P2.6 (pin 27) high for at
//     least 3 us; chip erase H L L H L H H - H H with P2.0 (pin 21) low
//     for at least 300 ms.  Two option bytes, erased with the code.
//   * The PKS-01 row: no datasheet or programming specification of the
//     PKS-01 is published (none found): from the form's sequence: no public
//     document, its modes being this
//     program's PKS010 form, read as a chip would see the pins: VCC 3.0 to
//     3.6 V, RST high and the clock on XTAL1; P3.2, P3.3, P3.4 (12, 13, 14)
//     at L L H; A0..A7 on P1, A8..A12 on P2.0..P2.4; read code with ALE,
//     P3.6, P3.7 low and P3.5 high; write code with P3.5 low, ALE and P3.6
//     high and a high pulse of P3.7 of at least 10 us at 11.5 to 12.5 V on
//     EA/VPP (level-held: the address and byte present when P3.7 rises);
//     00H written at the top address 1FFFH locks the part (code reads FFH,
//     no further write).  One-time programmable, no signature (FFH).  The
//     P89C54/P89C58 rows of that form are not modelled here: their
//     datasheets give a 5 V part with other mode pins, so the form refuses
//     them.
//   * The SyncMOS rows SM2951, SM2952, SM2953, SM2954, SM8951A, SM8952A,
//     SM8954C, SM8958C, SM89516, SM8908, SM8954A, SM8958A, SM89516A,
//     SM59064 and SM59264, and the Macronix rows MSU2951 to MSU2958 and
//     MSU2964 (24 rows): from the form's sequence: no public document.  No
//     datasheet or programming specification of these parts was found; the
//     one SyncMOS document at hand, "SM59R16A5/SM59R09A5/SM59R05A5 8-Bit
//     Micro-controller 64KB/36KB/20KB with ISP Flash" (a later family),
//     gives the 4.5 to 5.5 V supply taken for all of them and that the ISP
//     service program space is locked from the flash erase (the SM59064's
//     and SM59264's kept ISP area).  Their modes are level-held (an
//     operation runs while its pins hold, see Mcu8051Type::heldModes); the
//     levels, pulses and voltages of each kind are in Parallel8051.cpp
//     (Sm29, Msu29, Sm89, Sm89a, Sm59064, Sm59264, Msu2964).  No signature
//     (FFH).
//   * Pulses: the simulator gives pin commands no time of their own, so a
//     bare strobe (PROG low then high) is as long as the programmer's
//     commands; the models with such strobes check no lower bound for them.
//   * Packages: DIP40 in the socket, or PLCC44 on the 44-pin adapter (the
//     DIP40 signal n is PLCC lead n + 1, n + 2, n + 3 or n + 4 by quarter).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/McuChip.h"

namespace sim {

// One pin condition of a mode: DIP40 pin number and its level.
struct PinLevel {
  uint8_t pin;
  bool high;
};

enum class Mcu8051Op : uint8_t {
  ReadCode,
  ReadSignature,
  WriteCode,
  ChipErase,
  Lock1,
  Lock2,
  Lock3,
  ReadLock,
  // The Philips parts' further modes: the security bit whose number the
  // address gives (0, 1, 2), the status byte (0) and boot vector (1), their
  // clearing pulse, the initialisation pulse, and the read-back of security
  // bits, status byte and boot vector at 0, 1, 2.
  LockAt,
  WriteConfig,
  EraseConfig,
  Init,
  ReadConfig,
  // The AT89x8252/53 lock bits, written as a data byte: P0.7, P0.6 and P0.5
  // low program lock bits 1, 2 and 3.
  LockByte,
  // The AT89S8253: data EEPROM read and (page) write, user fuses, and the
  // lock bits as the low bits of a data byte (a 0 programs the bit).
  ReadData,
  WriteData,
  ReadFuses,
  WriteFuses,
  LockLowBits,
  // The AT89C51RD2 / T89C51RC2 / T89C51RD2 at logic-level EA: the unlock
  // pair (55H, AAH), the entry code (69H), page loads into the 128-byte page
  // buffer and their programming pulse, the hardware security byte (HSB)
  // and the configuration bytes (XAF: BSB, SBV, SSB).
  Unlock,
  EntryCode,
  PageLoad,
  PageProgram,
  HsbWrite,        // a short strobe latches the HSB byte; a long pulse writes P0 to the HSB
  HsbOrXafLoad,    // a short strobe loads an XAF byte; a long pulse writes the latched HSB
  XafProgram,
  ReadHsb,
  ReadXaf,
  // The Philips Rx2 parts' 6/12-clock byte (one-time: its bits only clear).
  WriteClock,
  // The Philips X2 parts' 6/12-clock bit, programmed by a PROG pulse at
  // address 0 (the byte then reads 00H).
  ClockBit,
  // The P89C51RX2XX kind's configuration write, decoded by the address
  // (see Mcu8051Type::configAt).
  ConfigAt,
  // The 87C5x EPROM parts: the 6-clock bit (programmed: bit 4 of the
  // configuration byte reads 0) and its read at address 0.
  SixClock,
  ReadClock,
  // The Winbond parts with a boot area (W78E516B kind): the maker and part
  // bytes, each in its own mode whatever the address.
  ReadMakerId,
  ReadPartId,
  // The SST89 external-host commands decoded by the address: on P3.7, P3.6,
  // P2.7, P2.6 = H L L H the SC0 (5A00H), SC1 (AA00H), Select-Block1
  // (5500H), Select-Block0 (A500H) and RB1 (0030H) commands; on H L L L the
  // 6/12-clock (5500H) and RB0 (0030H) commands.
  SstCommand,
  SstClock,
  // The 87C591's read-back of its security bits (see Mcu8051Type::rstHigh).
  ReadSecurity,
  // The IS89C51/52 kind: modes entered by command bytes (see
  // Mcu8051Type::commandLatch); the table holds the latch's own levels.
  LatchCommand,
  // The level-held parts (Mcu8051Type::heldModes): the security of the
  // SyncMOS and Macronix parts (code reads FFH, writes refused), the ISP
  // setting of the SM59064 (cleared at 100H, written at 100H + 2n, read at
  // 100H), the MSU2964's unprotect and its flash command cycles.
  Secure,
  IspClear,
  IspConfig,
  ReadIsp,
  Unprotect,
  FlashCommand,
  // The Dallas parts' option control register (Mcu8051Type::optionAt).
  WriteOption,
};

// A row of a part's mode table: the operation and the levels that select it.
// For WriteCode, `strobe` names a pin that must be seen high at some moment
// while PROG is low (0: the levels hold over the whole pulse).
struct Mcu8051Mode {
  Mcu8051Op op;
  std::vector<PinLevel> levels;
  uint8_t strobe = 0;
  // Level-held parts: the shortest time the pins must show the mode, a pin
  // that must be pulsed low while they do (0: none; the address and byte
  // are taken at its fall, else when the mode begins), and whether EA/VPP
  // must be inside the part's window.
  uint64_t minNs = 0;
  uint8_t strobeLow = 0;
  bool vpp = true;
  // Level-held parts: the lowest VCC the mode works at (0: the part's
  // range), for parts that read at a lower supply than they write.
  int minVccMv = 0;
};

struct Mcu8051Type {
  const char *name;
  uint32_t codeSize;
  uint8_t signature[3];            // at 030H, 031H, 032H
  std::vector<uint8_t> highAddressPins;  // DIP40 pins of A8, A9, ...
  bool otp;
  int vccMinMv, vccMaxMv;
  int vppMinMv, vppMaxMv;          // on EA/VPP for write, erase and lock
  uint64_t minProgNs;              // shortest PROG pulse
  uint64_t minEraseNs;             // PROG low for a chip erase
  uint64_t writeCycleNs;           // self-timed byte write
  uint64_t accessNs;               // address or mode to data valid on P0
  std::vector<Mcu8051Mode> modes;
  // Where the three signature bytes answer in read-signature mode.
  std::array<uint32_t, 3> signatureAt{0x30, 0x31, 0x32};
  uint64_t maxProgNs = 0;          // longest PROG pulse of any operation (0: no bound)
  // The datasheet's longest code-write pulse where the model still writes
  // (the one exception in the header): a longer pulse, or one whose strobe
  // (P2.7) was not high yet when PROG fell, is counted as a violation.
  uint64_t datasheetMaxWriteNs = 0;
  uint32_t configBytes = 0;        // status byte, boot vector (Philips parts)
  // Parts that write a page: bytes are loaded with PROG strobes into one
  // page; more than `pageLoadNs` without a load starts the page's write
  // cycle (writeCycleNs), during which loads are refused.  0: byte writes.
  uint32_t codePage = 0, dataPage = 0;
  uint64_t pageLoadNs = 0;
  uint64_t eraseCycleNs = 0;       // self-timed chip erase after its pulse
  uint32_t dataEepromSize = 0;     // data EEPROM behind its own modes
  uint8_t fuseDefault = 0xFF;      // user fuses (0 = programmed)
  bool hasFuses = false;
  bool clockByte = false;          // the Philips Rx2 6/12-clock byte (read at configuration address 3)
  bool needsClock = true;          // programming mode wants an oscillator on XTAL1
  // EPROM parts: a byte, security bit or the 6-clock bit is programmed by
  // this many PROG pulses in a row at one address and byte (0: one pulse).
  int pulsesPerByte = 0;
  // The configuration by address (the P89C51RX2XX kind): status byte, boot
  // vector, clock bit, security bits 1, 2, 3; ConfigAt writes there and
  // ReadConfig answers the first four (the lock byte at the fourth) and
  // the signature (empty: lock, status, vector, clock at 0, 1, 2, 3).
  std::vector<uint32_t> configAt{};
  // The RD2 kind: a long pulse (page program, erase, HSB, XAF) is at least
  // minEraseNs; writes need the unlock pair first, and `entryCode` (0: none)
  // after power-up.
  bool rd2Kind = false;
  uint8_t entryCode = 0;
  std::array<uint8_t, 4> rd2Signature{};  // at 30H, 31H, 60H, 61H (the XAF's identifier copies)
  // ---- The Winbond and SST89 kinds (see the header) ----
  // The pin whose low pulse carries out a programming mode (PROG, or the
  // Winbond parts' CE); with readsWithProgLow the read modes name its level
  // themselves (CE low and OE low read).
  uint8_t progPin = 30;
  bool readsWithProgLow = false;
  // Levels that hold throughout programming mode in place of RST high and
  // PSEN low (empty: those).
  std::vector<PinLevel> entryLevels{};
  // The chip erase's own VPP window (-1: the write window; max 0: none).
  int eraseVppMinMv = -1, eraseVppMaxMv = -1;
  // A second programming window on EA/VPP (0: none): the Philips P89C51Rx2
  // rows, which this program drives at 12 V and at 4.5 V (see the header).
  int lowVppMinMv = 0, lowVppMaxMv = 0;
  // The erase is done once the strobe has been low minEraseNs in the erase
  // mode (no rising edge needed).
  bool eraseWhileLow = false;
  // Bytes kept apart from the code that answer in the read and write modes
  // at these addresses (the Winbond security byte at FFFFH and the seeds at
  // FFFEH, FFFDH); bit 0 of the first, programmed, hides the code.
  std::vector<uint32_t> securityAt{};
  // A boot area (LDROM) selected by a pin held high: its bytes at the
  // address's low bits; the address FFFFH there is the configuration byte
  // (securityAt's first).
  uint32_t ldromSize = 0;
  uint8_t ldromPin = 0;
  // SST89: a second block of block1Size bytes (at the top of the 64 KB map
  // when both fit, else at 0 after Select-Block1); external-host mode
  // entered by PSEN falling while RST is high, with EA high; no command
  // before a read-ID has armed it.  Security bits SB1..SB3 (any one hides
  // the code and stops writes), configuration bits SC0, SC1, clock, RB0,
  // RB1 (bits 0..4 of one byte, programmed 0).
  bool sstKind = false;
  uint32_t block1Size = 0;
  // RST level of programming mode (the 87C591 is programmed with RST low).
  bool rstHigh = true;
  // The IS89C51/52 kind: a command byte on P0 latched by a low pulse on
  // P2.6 while P2.7 is high selects the mode; P2.7 low enables the outputs
  // of the read modes (C0H code, 90H signature), and a PROG pulse carries
  // out the write modes (40H: the byte on P0; 20H erase and 60H, 70H, 80H
  // lock bits 1 to 3, each confirmed by D0H on P0).
  bool commandLatch = false;
  // Level-held parts (the SyncMOS and Macronix rows): an operation runs while
  // the pins show its mode and takes effect when they leave it (see
  // Mcu8051Mode::minNs); PSEN is a mode pin, not a condition of the
  // programming mode; A8..A15 on P2.0..P2.7 and FFH beyond the memory.
  bool heldModes = false;
  // The clock of the programming mode: the programmer's clock while RST
  // rises (it may stop later), or this many XTAL1 pulses by pin after RST
  // rose (0: as needsClock says).
  bool clockAtReset = false;
  int xtalPulses = 0;
  int erasePulses = 1;             // erase pulses in a row that erase the chip
  uint64_t eraseBusyNs = 0;        // a command erase completes this long after its command
  uint32_t fixedIspBytes = 0;      // top of the memory kept by the erase and not writable
  bool ispSetting = false;         // the SM59064's ISP area size (n x 512 bytes, kept by the erase)
  bool flashBus = false;           // A0..A7 on P0, data on P1 (the MSU2964)
  // The Dallas parts: the option control register at this address, read in
  // the read-signature mode and written by WriteOption (0: none); erased by
  // EraseConfig, not by the chip erase.
  uint32_t optionAt = 0;
  // EPROM parts whose lock bits and option take more pulses than a code
  // byte (0: pulsesPerByte).
  int pulsesPerConfig = 0;
  // ---- The STC parts (level-held; see the header) ----
  // The multiplexed bus: A0..A7 taken from P0 while this pin is high and
  // held from its fall (0: A0..A7 on P1).
  uint8_t addressLatchPin = 0;
  // Option bytes at option addresses 0, 1, ... (flash: a write clears bits,
  // the chip erase sets them to FFH with the code); read and written by
  // ReadConfig and WriteConfig.
  uint32_t optionBytes = 0;
  // Addresses [gapFrom, gapTo) hold no cell: FFH to a read, a write refused
  // (the space between the STC89C5xRC's AP and ISP areas).
  uint32_t gapFrom = 0, gapTo = 0;
};

const std::vector<Mcu8051Type> &Mcu8051Types();
const Mcu8051Type *FindMcu8051Type(const std::string &name);

class Parallel8051 : public McuChip {
 public:
  enum class Package { Dip40, Plcc44 };
  explicit Parallel8051(const Mcu8051Type &type, Package package = Package::Dip40);
  explicit Parallel8051(const std::string &typeName, Package package = Package::Dip40);  // throws on an unknown name

  const Mcu8051Type &Type() const { return type_; }
  uint8_t LockBits() const;  // bit k-1 = lock bit k programmed
  void SetLockBits(uint8_t bits);
  int Writes() const { return writes_; }
  int Refused() const { return refused_; }  // PROG pulses that changed nothing
  // Code writes that went against the datasheet's pulse: longer than its
  // window, or PROG low before the strobe (P2.7) was high.
  int LongWritePulses() const { return longWritePulses_; }
  int LateStrobes() const { return lateStrobes_; }
  int Erases() const { return erases_; }
  // The Philips parts' status byte (0) and boot vector (1).
  uint8_t ConfigByte(uint32_t k) const { return uint8_t(ReadWord(sim::AreaKind::Config, k)); }
  // The Philips parts' 6/12-clock byte (FFH: 12-clock, as a part without
  // one runs).
  uint8_t ClockByte() const {
    return type_.clockByte ? uint8_t(ReadWord(sim::AreaKind::Fuses, 0)) : uint8_t{0xFF};
  }
  // The Winbond security byte and seeds (securityAt order), the SST
  // configuration bits (k = 0); as stored, whatever the lock.
  uint8_t SecurityByte(uint32_t k = 0);
  // The SST89 block selected (0 or 1).
  int SelectedBlock() const { return block1Selected_ ? 1 : 0; }

  // The SM59064's ISP setting byte (FFH: none configured).
  uint8_t IspSetting() const { return uint8_t(ReadWord(sim::AreaKind::Config, 0)); }
  // The Dallas parts' option control register (FFH erased; bit 3 clear:
  // the watchdog enabled at power-on).
  uint8_t OptionByte() const { return uint8_t(ReadWord(sim::AreaKind::Config, 0)); }
  // The STC parts' option byte k, as stored (a set option is a 0 bit).
  uint8_t OptionByte(uint32_t k) const { return uint8_t(ReadWord(sim::AreaKind::Fuses, k)); }

  // The package lead of a DIP40 pin.
  int Lead(int dipPin) const;

  // The areas as the part shows them (see Parallel8051.cpp): lock,
  // security, configuration and option bits without a read are noRead; an
  // ISP area apart from the code comes last.
  std::vector<ChipArea> AreaList() const override;
  uint32_t HeldWord(size_t area, uint32_t word) const override;
  void SetHeldWord(size_t area, uint32_t word, uint32_t value) override;

  static constexpr int kRstPin = 9, kPsenPin = 29, kProgPin = 30, kEaPin = 31;
  static constexpr int kVccPin = 40, kGndPin = 20, kXtal1Pin = 19;
  static const int kP0Pins[8];  // P0.0..P0.7: DIP40 39..32
  static const int kP1Pins[8];  // P1.0..P1.7: DIP40 1..8

 protected:
  void OnUpdate(const SocketState &s) override;

 private:
  bool Level(const SocketState &s, int dipPin) const { return LeadHigh(s, Lead(dipPin)); }
  // The DIP40 pins' bits in McuChip::HighLeads, and each mode's levels as
  // the bits that must be high among those it names (never: the levels
  // ask one bit both ways), worked out once for the type and package.
  struct LevelBits {
    PinMask mask = 0, want = 0;
    bool never = false, read = false;
    bool Match(PinMask highs) const { return !never && (highs & mask) == want; }
  };
  std::array<PinMask, 41> dipBit_{};
  std::array<PinMask, 8> lowAddressBits_{}, dataBits_{};
  std::vector<PinMask> highAddressBits_;
  std::vector<LevelBits> modeBits_;  // by type_.modes
  LevelBits BitsOf(const std::vector<PinLevel> &levels) const;
  PinMask DipBit(int dipPin) const;
  bool CodeApart(uint32_t &from, uint32_t &words) const;
  // The area kept apart is held in the code's cells (a stuck bit there is
  // a code cell's).
  std::pair<size_t, uint32_t> BaseWord(size_t view, uint32_t word) const override;
  bool InProgrammingMode(const SocketState &s) const;
  bool VppOk() const { return type_.vppMaxMv == 0 || VppInWindow(); }
  uint32_t Address(const SocketState &s) const;
  uint8_t Data(const SocketState &s) const;
  const Mcu8051Mode *ModeNow(const SocketState &s, bool pulse) const;
  void EndPulse(const SocketState &s);
  bool CommandPulse(const SocketState &s, uint64_t width);
  void CommandLatchUpdate(const SocketState &s, bool mode, bool prog);
  // What the command-latch kind's reads track (the latched read command).
  static const Mcu8051Mode kReadCodeKey, kReadSignatureKey;

  Mcu8051Type type_;
  Package package_;
  size_t baseViews_;  // the McuChip view's areas (an area kept apart comes after them)
  // The PROG pulse in progress.
  bool progLow_ = false;
  uint64_t progStart_ = 0;
  uint32_t pulseAddr_ = 0;
  uint8_t pulseData_ = 0xFF;
  const Mcu8051Mode *pulseMode_ = nullptr;  // the pulse's mode at its falling edge
  bool strobeSeen_ = false;
  uint64_t strobeAt_ = 0;
  bool pulseValid_ = false;  // supplies, clock and VPP held throughout
  bool pulsePowered_ = false;  // in programming mode at the falling edge
  uint64_t busyUntil_ = 0;
  // Quick-pulse programming: the pulses counted at one mode, address, byte.
  const Mcu8051Mode *countedMode_ = nullptr;
  uint32_t countedAddr_ = 0;
  uint8_t countedData_ = 0xFF;
  int pulseCount_ = 0;
  // The page being loaded (page-write parts).
  bool pageOpen_ = false;
  AreaKind pageArea_ = AreaKind::Code;
  uint32_t pageIndex_ = 0;
  uint64_t lastLoad_ = 0;
  bool LoadPageByte(AreaKind area, uint32_t page, uint32_t address, uint64_t now);
  // The RD2 kind's state since power-up.
  int unlockStage_ = 0;  // 0, 1 after 55H, 2 after AAH
  bool entered_ = false;
  std::array<uint8_t, 128> pageBuffer_{};
  uint8_t latchedHsb_ = 0xFF;
  bool Rd2Op(Mcu8051Op op, uint64_t width);
  uint8_t Rd2Read(Mcu8051Op op, uint32_t a);
  struct Rd2Cell {
    std::optional<AreaKind> area;
    uint32_t word = 0;
    bool raiseOnly = false;  // the SSB: a write only clears bits
  };
  static Rd2Cell Rd2XafCell(uint32_t k);
  static constexpr uint8_t kRd2FreshSbv = 0xFC;  // the SBV as the maker ships it
  void OnPowerLoss() override;
  // The Winbond and SST kinds.
  bool WinbondOrSst() const { return !type_.securityAt.empty() || type_.sstKind; }
  bool OpVppOk(Mcu8051Op op, const SocketState &s) const;
  // The cell a read or write at address a reaches now: area and index
  // (false: none, reads FFH).
  bool Cell(const SocketState &s, uint32_t a, AreaKind &area, uint32_t &index) const;
  bool KindPulse(Mcu8051Op op);
  bool eraseDone_ = false;
  SocketState lastState_{};
  bool hostEntered_ = false, armed_ = false, psenWasHigh_ = false;
  bool block1Selected_ = false;
  // The level-held parts.
  void UpdateHeld(const SocketState &s);
  bool HeldProgrammingMode(const SocketState &s) const;
  const Mcu8051Mode *HeldModeNow(const SocketState &s) const;
  void EndHeld(const SocketState &s);
  bool RunHeld(const Mcu8051Mode &m, const SocketState &s);
  bool HeldErase(bool spareIsp);
  bool FlashCycle(uint32_t a, uint8_t d, const SocketState &s);
  uint32_t IspBytes() const;
  bool InGap(uint32_t a) const;
  const Mcu8051Mode *heldMode_ = nullptr;
  uint64_t heldSince_ = 0;
  bool heldValid_ = true;
  bool rstHigh_ = false, xtalHigh_ = false, clockAtRise_ = false;
  int xtalCount_ = 0;
  uint8_t latchedLow_ = 0;          // A0..A7 of the multiplexed bus
  int eraseCount_ = 0;
  int flashStage_ = 0;             // the command cycles seen so far
  bool eraseArmed_ = false;        // 80H seen: the next AAH, 55H, 10H erase
  uint64_t erasePendingUntil_ = 0;
  // The read the outputs serve, and since when its inputs stand.
  // The latched command (command-latch kind; 0: none since power-up).
  uint8_t command_ = 0;
  uint8_t pulseCommand_ = 0;  // the command at the PROG pulse's falling edge
  bool latchLow_ = false;     // P2.6 low with P2.7 high: a command latch under way
  const Mcu8051Mode *readMode_ = nullptr;
  uint32_t readAddr_ = 0;
  uint64_t readSince_ = 0;
  int writes_ = 0, refused_ = 0, erases_ = 0;
  int longWritePulses_ = 0, lateStrobes_ = 0;
  bool strobeAtFall_ = false;
};

}  // namespace sim
