// The device-line keys of the parallel flash forms against the windows of
// each row's parts, checked when the line is selected (before anything is
// powered): a pin key names a lead that takes what the step puts there on
// every part of the row, a wait stays within the parts' longest, a size is
// one the row's parts have, a supply one they work at.
#include <gtest/gtest.h>

#include "devices/memory-parallel/ClassicParallel.h"
#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/WideBus.h"
#include "shell/Dispatcher.h"

namespace {

TEST(LineKeys, EachKeyIsBoundedByItsRowsParts) {
  kiv::RegisterParallelMemoryForms();
  const struct {
    const char *line;
    bool taken;
  } cases[] = {
      // "tmp=": VPP onto chip pin 1, the AT49F001/002's RESET# (not
      // connected on the AT49F010/020), the AT49F040's A18; the AM29F
      // form's "tmp=" 5 on its boot-block rows (RESET#) and its 29F040 row (A18).
      {"AT49F 1 tmp=5", true},
      {"AT49F 2 #DA 8C 00 00 tmp=5 era=1", true},
      {"AT49F 3 #1F 13 00 00 tmp=5", false},
      {"AT49F 1 tmp=26", false},
      {"AT49F 3 #1F 13 00 00", true},
      {"P29F 8 #01 B0 00 00 tmp=5", true},
      {"P29F 5 #20 E2 00 00 tmp=5", false},
      {"P29F 3 #20 20 00 00 tmp=5", false},
      // "era=": the erase wait in seconds, up to the parts' 10 s chip erase.
      {"AT49F 3 #1F 13 00 00 era=10", true},
      {"AT49F 3 #1F 13 00 00 era=11", false},
      // The W49F020 of the second row erases in 100 ms: one second, not
      // the form's 10 s when the line gives none.
      {"AT49F 2 #DA 8C 00 00 era=1", true},
      {"AT49F 2 #DA 8C 00 00 era=2", false},
      {"AT49F 2 #DA 8C 00 00", false},
      {"AT49F 1 era=26000", false},
      // "mem=": the sizes of the parts each 16-bit EPROM design seats (the
      // M27C160's 42-lead DIP: the 1 and 2 MB parts; the M27C322's: 4 MB).
      {"I27CX 1 mem=6 dly=5 vcc=6250", true},
      {"I27CX 1 mem=5 dly=5 vcc=6250", true},
      {"I27CX 1 mem=2 dly=5 vcc=6250", false},
      {"I27CX 6 mem=7 dly=5 vcc=6250", true},
      {"I27CX 6 mem=6 dly=5 vcc=6250", false},
      // "vcc=": the EPROMs' programming VCC (ST 6.25 V, Atmel 6.5 V, each
      // +-0.25 V); the EMTC parts' 5 V (the shipped lines').
      {"I27CX 1 mem=6 dly=5 vcc=3000", false},
      {"I27CX 2 mem=2 dly=10 vcc=6000", false},
      {"I27CX 3 mem=4 dly=10 vcc=6000", false},
      {"I27CX 3 mem=4 dly=10 vcc=6250", true},
      {"I27CX 3 mem=4 dly=10 vcc=6750", false},
      // "dly=": the 16-bit EPROMs' program pulse (10 us a wait) no shorter
      // than the row's parts' shortest (the DIP40 row seats the M27C4002
      // and the AT27C4096: 95 us; its PLCC44 row the AT27C4096 alone: 47.5 us).
      {"I27CX 3 mem=4 dly=5 vcc=6500", false},
      {"I27CX 5 mem=4 dly=5 vcc=6500", true},
      {"I27CX 5 mem=4 dly=4 vcc=6500", false},
      {"I27CX 2 mem=2 dly=9 vcc=6500", false},
      {"I27CX 1 mem=6 dly=10 vcc=6250", true},
      // The 28F640 form: the sizes of each row's parts (the C3 8 to 64 Mbit,
      // the byte-wide B3 8 Mbit, the J3 32 and 64 Mbit), the waits after each
      // block erase up to the main block's erase time (0.6 s, the J3's 1 s)
      // and the "oth=" options its parts have (the J3 no block unlock, the
      // B3 neither unlock nor protection register).
      {"F640 1 #89 00 C0 88 mem=4 dly=6 oth=6 vcc=3300", true},
      {"F640 1 #89 00 C0 88 mem=3 dly=6 oth=6 vcc=3300", false},
      {"F640 1 #89 00 C0 88 mem=4 dly=7 oth=6 vcc=3300", false},
      {"F640 1 #89 00 C0 88 mem=4 dly=6 oth=14 vcc=3300", false},
      {"F640 1 #89 00 C0 88 mem=4 dly=6 oth=1 vcc=3300", false},
      {"F640 2 #89 D2 00 00 mem=4 dly=6 vcc=3300", true},
      {"F640 2 #89 D2 00 00 mem=5 dly=6 vcc=3300", false},
      {"F640 2 #89 D2 00 00 mem=4 dly=6 oth=4 vcc=3300", false},
      {"F640 3 #89 00 16 00 mem=6 dly=10 oth=4 vcc=3300", true},
      {"F640 3 #89 00 16 00 mem=4 dly=10 oth=4 vcc=3300", false},
      {"F640 3 #89 00 16 00 mem=6 dly=11 oth=4 vcc=3300", false},
      {"F640 3 #89 00 16 00 mem=6 dly=10 oth=6 vcc=3300", false},
      // ... and their 3 V supply (2.7-3.6 V).
      {"F640 1 #89 00 C0 88 mem=4 dly=6 oth=6 vcc=3000", true},
      {"F640 1 #89 00 C0 88 mem=4 dly=6 oth=6 vcc=5000", false},
      {"EMTC29SF002 4 vcc=3000", false},
      {"EMTC29SF002 4", true},
      // "era=": the byte-write EEPROM's chip clear, on (1) or off (0), on a
      // row whose parts have one; the package-coded form's chip erase 2901.
      {"P2816 3 era=1", true},
      {"P2816 3 era=2", false},
      {"P2816 5 era=1", false},
      {"P2816 5", true},
      {"HN29AND 1 pkg=4802 we0=66 era=2901 dly=80", true},
      {"HN29AND 1 pkg=4802 we0=66 era=5802 dly=80", false},
      {"HN29AND 1 pkg=4802 we0=66 dly=80", true},
      // The 29F640 form's command addresses, protection method and
      // buttons: what the row's parts take (the AT29C row: none).
      {"P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=3 msk=1 vcc=3300", true},
      {"P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=6 msk=1 vcc=3300", false},
      {"P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=4 msk=1 vcc=3300", false},
      {"P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=3 msk=16 vcc=3300", false},
      // ... a method every part of the row has: both VID methods on the
      // Am29LV160D row, the A9 one on the MBM29F800 and Am29F016D rows,
      // none where the S29GL064N shares the row.
      {"P29F640 6 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=1 msk=7 vcc=3300", true},
      {"P29F640 6 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=2 msk=7 vcc=3300", true},
      {"P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=1 msk=7 vcc=3300", false},
      {"P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=2 msk=7 vcc=3300", false},
      {"P29F640 4 #04 00 58 22 mem=4 dly=190 cm3=3 prt=2 msk=7 vcc=5000", true},
      {"P29F640 4 #04 00 58 22 mem=4 dly=190 cm3=3 prt=1 msk=7 vcc=5000", false},
      {"P29F640 8 #04 D5 00 00 mem=4 dly=160 prt=1 msk=7 vcc=5000", false},
      {"P29F640 11 #04 D6 00 00 mem=4 dly=190 prt=2 msk=6 vcc=5000", true},
      {"P29F640 11 #04 D6 00 00 mem=4 dly=190 prt=1 msk=6 vcc=5000", false},
      // ... and "msk=": no part of the served rows has the protection
      // register (8), and the temporary unprotect (1) needs the row's VID pin.
      {"P29F640 6 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=1 msk=15 vcc=3300", false},
      {"P29F640 11 #04 D6 00 00 mem=4 dly=190 prt=2 msk=7 vcc=5000", false},
      // ... and the protect buttons (2, 4) a method to run.
      {"P29F640 6 #01 00 C4 22 mem=5 dly=250 cm3=3 msk=6 vcc=3300", false},
      {"P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=3 msk=2 vcc=3300", false},
      {"P29F640 7 #1F DA 00 00 mem=2 dly=1 vcc=5000", true},
      {"P29F640 7 #1F DA 00 00 mem=2 dly=1 cm3=3 vcc=5000", false},
      {"P29F640 7 #1F DA 00 00 mem=2 dly=1 prt=1 vcc=5000", false},
      {"P29F640 7 #1F DA 00 00 mem=2 dly=1 msk=7 vcc=5000", false},
      // ... the sizes of its rows' parts, the supply of its 3 V rows and of
      // its AT29C row, and that row's chip erase wait (20 ms: one wait).
      {"P29F640 3 #01 AD 00 00 mem=5 dly=320 cm3=3 prt=2 msk=7 vcc=5000", true},
      {"P29F640 3 #01 AD 00 00 mem=3 dly=320 cm3=3 prt=2 msk=7 vcc=5000", false},
      {"P29F640 2 #01 00 7E 22 mem=7 dly=640 cm3=3 vcc=3300", true},
      {"P29F640 2 #01 00 C4 22 mem=5 dly=250 cm3=3 msk=1 vcc=5000", false},
      {"P29F640 7 #1F DA 00 00 mem=3 dly=1 vcc=5000", true},
      {"P29F640 7 #1F DA 00 00 mem=2 dly=2 vcc=5000", false},
      {"P29F640 7 #1F DA 00 00 mem=2 dly=1 vcc=3000", false},
      // ... and the temporary unprotect (msk= 1) where the line's parts have
      // it: on the row's 2 MB Am29LV160D, not on its 8 MB S29GL064N.
      {"P29F640 2 #01 00 7E 22 mem=7 dly=640 cm3=3 msk=1 vcc=3300", false},
      // Rows no line may select: no such part, no document, a placeholder.
      {"MX29X161X 2 mem=2 dly=10 gnd=20 vcc=5000", false},
      {"P2816 1", false},
      {"I27CX 7 mem=7 dly=5 vcc=6250", false},
      {"SST28VF040 1", false},
      {"SST28VF040 7", false},
      {"SST28VF040 6 #BF 04 00 00", true},
      {"SST28VF040 6 #BF 04 00 00 vcc=5000", true},
      {"SST28VF040 6 #BF 04 00 00 vcc=3000", false},
      // The SST27SF rows' 5 V parts, the SST37VF row's 3 V ones.
      {"SST27SF 1 vcc=5000", true},
      {"SST27SF 1 vcc=3000", false},
      {"SST27SF 6 vcc=3000", true},
      {"SST27SF 6 vcc=5000", false},
      {"P29F640 9 mem=5 dly=320 vcc=5000", false},
      // "vcc=": the MX29F1610 is a 5 V part (4.5-5.5 V).
      {"MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=4500", true},
      {"MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=3000", false},
      {"MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=6000", false},
  };
  for (const auto &c : cases) EXPECT_EQ(kiv::CheckDeviceLine(c.line).empty(), c.taken) << c.line << ": " << kiv::CheckDeviceLine(c.line);
}

}  // namespace
