#include <gtest/gtest.h>

#include "devices/logic/SvfStatements.h"

using namespace kiv::svf;

namespace {

std::vector<uint8_t> Bytes(const BitVector &v) { return v.bytes; }

ParseResult Ok(const std::vector<std::string> &lines) {
  ParseResult r = Parse(lines);
  EXPECT_TRUE(r.ok) << r.errorLine << ": " << r.reason;
  return r;
}

}  // namespace

TEST(SvfStatements, ScansKeepLinesCommentsAndMultiLineValues) {
  const ParseResult r = Ok({
      "// vendor header",
      "! another comment with SDR in it",
      "TRST OFF;",
      "ENDIR IDLE; ENDDR IDLE;",
      "STATE RESET IDLE;",
      "SIR 8 TDI (fe) SMASK (ff) ;",
      "SDR 32 TDI (00000000) SMASK (ffffffff) TDO (f9604093) MASK (0fffffff) ;",
      "SDR 34 TDI (03ff",
      "            fffffc) ; // trailing comment",
      "sdr 5 tdi (1f);",
      "FREQUENCY 1E6 HZ;",
  });
  ASSERT_EQ(r.statements.size(), 9u);
  const Statement &sir = r.statements[4];
  EXPECT_EQ(sir.command, Command::Sir);
  EXPECT_EQ(sir.line, 6);
  EXPECT_EQ(Bytes(sir.scan.tdi), (std::vector<uint8_t>{0xFE}));
  EXPECT_FALSE(sir.scan.tdo.has_value());
  const Statement &id = r.statements[5];
  EXPECT_EQ(Bytes(*id.scan.tdo), (std::vector<uint8_t>{0x93, 0x40, 0x60, 0xF9}));
  EXPECT_EQ(Bytes(id.scan.mask), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x0F}));
  const Statement &multi = r.statements[6];
  EXPECT_EQ(multi.line, 8);
  EXPECT_EQ(multi.text, "SDR 34 TDI (03ff fffffc) ;");
  EXPECT_EQ(Bytes(multi.scan.tdi), (std::vector<uint8_t>{0xFC, 0xFF, 0xFF, 0xFF, 0x03}));
  EXPECT_EQ(Bytes(r.statements[7].scan.tdi), (std::vector<uint8_t>{0x1F}));
  EXPECT_EQ(r.statements[2].command, Command::EndDr);
  EXPECT_EQ(r.statements[3].path, (std::vector<TapState>{TapState::Reset, TapState::Idle}));
  EXPECT_EQ(*r.statements[8].frequency, 1e6);
}

TEST(SvfStatements, TdiAndMaskPersistByLengthAndTdoNever) {
  const ParseResult r = Ok({
      "SDR 16 TDI (1234) TDO (abcd) MASK (00ff);",
      "SDR 16 TDO (5678);",         // TDI and MASK of the last 16-bit SDR
      "SDR 16 TDI (0001);",         // no compare
      "SIR 16 TDI (4321) TDO (0000);",  // MASK of SIR: all ones, not SDR's
  });
  EXPECT_EQ(Bytes(r.statements[1].scan.tdi), (std::vector<uint8_t>{0x34, 0x12}));
  EXPECT_EQ(Bytes(r.statements[1].scan.mask), (std::vector<uint8_t>{0xFF, 0x00}));
  EXPECT_FALSE(r.statements[2].scan.tdo.has_value());
  EXPECT_EQ(Bytes(r.statements[3].scan.mask), (std::vector<uint8_t>{0xFF, 0xFF}));
  // TDO is never taken for TDI: a first SDR without TDI is refused...
  const ParseResult bad = Parse({"SDR 8 TDI (01);", "SDR 16 TDO (ffff);"});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.errorLine, 2);
  // ... and a new length wants its own TDI, its MASK back to all ones.
  const ParseResult fresh = Ok({"SDR 8 TDI (01) TDO (01) MASK (0f);", "SDR 12 TDI (001) TDO (001);"});
  EXPECT_EQ(Bytes(fresh.statements[1].scan.mask), (std::vector<uint8_t>{0xFF, 0x0F}));
}

TEST(SvfStatements, HeadersAndTrailersWrapTheScanHeaderFirst) {
  const ParseResult r = Ok({
      "HIR 8 TDI (ff);",   // the device after ours (nearer TDO) in BYPASS
      "TIR 2 TDI (3);",
      "HDR 1 TDI (0);",
      "ENDDR DRPAUSE;",
      "SIR 8 TDI (fe);",
      "SDR 32 TDI (00000000) TDO (f9604093) MASK (0fffffff);",
  });
  const Scan &ir = r.statements[4].scan;
  EXPECT_EQ(ir.tdi.bits, 18u);
  EXPECT_EQ(Bytes(ir.tdi), (std::vector<uint8_t>{0xFF, 0xFE, 0x03}));
  EXPECT_EQ(ir.endState, TapState::Idle);
  const Scan &dr = r.statements[5].scan;
  EXPECT_EQ(dr.tdi.bits, 33u);
  EXPECT_EQ(dr.ownBits, 32u);
  EXPECT_EQ(Bytes(*dr.tdo), (std::vector<uint8_t>{0x26, 0x81, 0xC0, 0xF2, 0x01}));
  EXPECT_EQ(Bytes(dr.mask), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0x1F, 0x00}));  // header bit not compared
  EXPECT_EQ(dr.endState, TapState::DrPause);
}

TEST(SvfStatements, RunTestForms) {
  const ParseResult r = Ok({
      "RUNTEST 20000 TCK;",
      "RUNTEST IDLE 30000 TCK 1.00E-01 SEC;",
      "RUNTEST 5E-3 SEC MAXIMUM 1 SEC ENDSTATE IDLE;",
      "RUNTEST DRPAUSE 100 SCK ENDSTATE DRPAUSE;",
  });
  EXPECT_EQ(r.statements[0].runCount, 20000u);
  EXPECT_FALSE(r.statements[0].runState.has_value());
  EXPECT_EQ(r.statements[1].runState, TapState::Idle);
  EXPECT_DOUBLE_EQ(r.statements[1].minSeconds, 0.1);
  EXPECT_EQ(r.statements[2].runCount, 0u);
  EXPECT_DOUBLE_EQ(r.statements[2].minSeconds, 0.005);
  EXPECT_DOUBLE_EQ(*r.statements[2].maxSeconds, 1.0);
  EXPECT_TRUE(r.statements[3].runSck);
  EXPECT_EQ(r.statements[3].endState, TapState::DrPause);
}

TEST(SvfStatements, BadInputIsRefusedAtItsLine) {
  struct Case {
    std::vector<std::string> lines;
    int line;
  } cases[] = {
      {{"SIR 8 TDI (fe;"}, 1},
      {{"SIR 8 TDI fe);"}, 1},
      {{"SIR 8 TDI ((fe));"}, 1},
      {{"SIR 8", "TDI (fe"}, 2},
      {{"SIR 8 TDI ();"}, 1},
      {{"", "SIR 8 TDI (fg);"}, 2},
      {{"SIR 8 TDI (1fe);"}, 1},           // a digit past the length
      {{"SIR 8 TDI (fe)"}, 1},              // no ';'
      {{"SDR 99999999999 TDI (0);"}, 1},
      {{"SDR -3 TDI (0);"}, 1},
      {{"SDR 8 TDI (00) TDI (00);"}, 1},
      {{"SDR 8 BOGUS (00);"}, 1},
      {{"SIR 8 TDI (ff);", "PIO (HL);"}, 2},
      {{"PIOMAP (IN A);"}, 1},
      {{"GOTO 3;"}, 1},
      {{"RUNTEST 3 WEEKS;"}, 1},
      {{"RUNTEST DRSHIFT 3 TCK;"}, 1},
      {{"STATE IDLE DRSHIFT;"}, 1},
      {{"ENDDR DRSHIFT;"}, 1},
      {{"TRST MAYBE;"}, 1},
      {{"SIR 8 TDI (f\x01" "e);"}, 1},
  };
  for (const Case &c : cases) {
    const ParseResult r = Parse(c.lines);
    EXPECT_FALSE(r.ok) << c.lines.back();
    EXPECT_EQ(r.errorLine, c.line) << c.lines.back();
    EXPECT_FALSE(r.reason.empty());
    EXPECT_TRUE(r.statements.empty());
  }
}

TEST(SvfStatements, TmsPathsLeadWhereAsked) {
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      TapState s = static_cast<TapState>(a);
      const auto path = TmsPath(s, static_cast<TapState>(b));
      for (bool tms : path) s = NextTapState(s, tms);
      EXPECT_EQ(s, static_cast<TapState>(b)) << TapStateName(static_cast<TapState>(a)) << " -> "
                                             << TapStateName(static_cast<TapState>(b));
      EXPECT_LE(path.size(), 8u);
    }
  EXPECT_EQ(TmsPath(TapState::Idle, TapState::IrShift), (std::vector<bool>{1, 1, 0, 0}));
  EXPECT_EQ(TmsPath(TapState::DrPause, TapState::Reset), std::vector<bool>(5, true));
}
