// The device-line keys of the parallel flash forms against the windows of
// each row's parts, checked when the line is selected (before anything is
// powered): a pin key names a lead that takes what the step puts there on
// every part of the row, a wait stays within the parts' longest, a size is
// one the row's parts have, a supply one they work at.
#include <gtest/gtest.h>

#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/WideBus.h"
#include "shell/Dispatcher.h"

namespace {

TEST(LineKeys, EachKeyIsBoundedByItsRowsParts) {
  kiv::RegisterJedecFlashForms();
  kiv::RegisterWideBusForms();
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
      {"AT49F 1 era=26000", false},
      // "mem=": the MXIC DIP32 row's parts hold 256 KB.
      {"MX29X161X 2 mem=2 dly=10 gnd=20 vcc=5000", true},
      {"MX29X161X 2 mem=3 dly=10 gnd=20 vcc=5000", false},
      {"MX29X161X 2 mem=5 dly=10 gnd=20 vcc=5000", false},
      // "vcc=": the MX29F1610 is a 5 V part (4.5-5.5 V).
      {"MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=4500", true},
      {"MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=3000", false},
      {"MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=6000", false},
  };
  for (const auto &c : cases) EXPECT_EQ(kiv::CheckDeviceLine(c.line).empty(), c.taken) << c.line << ": " << kiv::CheckDeviceLine(c.line);
}

}  // namespace
