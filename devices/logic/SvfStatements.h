// SVF statements as the SVF player plays them: the text of the SVF window
// split into statements (one may span lines; '!' and '//' comments run to the
// end of a line), each with the line it starts on.  No Qt, no globals, so the
// parser can be fuzzed on its own.
//
// Scan data are kept as bit vectors, byte 0 holding bits 0-7 (the bit shifted
// first is bit 0).  A SIR or SDR statement comes out resolved: the header and
// trailer of its register (HIR/TIR, HDR/TDR) are put around it, TDI, MASK and
// SMASK not given are those of the last statement of the same kind and length
// (a TDI is never taken from TDO; with none of that length the statement is
// refused), and MASK not given is all ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv::svf {

// The sixteen states of an IEEE 1149.1 TAP controller.
enum class TapState : uint8_t {
  Reset, Idle, DrSelect, DrCapture, DrShift, DrExit1, DrPause, DrExit2, DrUpdate,
  IrSelect, IrCapture, IrShift, IrExit1, IrPause, IrExit2, IrUpdate,
};
const char *TapStateName(TapState s);
// The state after one TCK with this TMS level.
TapState NextTapState(TapState s, bool tms);
// TMS levels that lead from `from` to `to` by the shortest way (an empty path
// when they are equal, except that Reset and the stable states are kept by
// their own level only when asked from a state to itself: then nothing).
std::vector<bool> TmsPath(TapState from, TapState to);
bool IsStableState(TapState s);  // Reset, Idle, DrPause, IrPause

enum class Command : uint8_t {
  Sir, Sdr, Hir, Hdr, Tir, Tdr, RunTest, State, EndIr, EndDr, Frequency, Trst,
};

// A bit vector of `bits` bits, LSB first.
struct BitVector {
  uint32_t bits = 0;
  std::vector<uint8_t> bytes;  // (bits + 7) / 8 bytes, unused top bits 0
  bool Get(uint32_t i) const { return (bytes[i >> 3] >> (i & 7)) & 1; }
  void Set(uint32_t i, bool v) {
    if (v) bytes[i >> 3] |= uint8_t(1u << (i & 7));
    else bytes[i >> 3] &= uint8_t(~(1u << (i & 7)));
  }
  static BitVector Filled(uint32_t bits, bool one);
  bool operator==(const BitVector &) const = default;
};

// One scan as shifted: the whole chain's bits (trailer, the statement's own,
// header: header bits go first), what to drive and what to expect.
struct Scan {
  uint32_t ownBits = 0;  // the statement's own length
  BitVector tdi;
  std::optional<BitVector> tdo;  // compare only when given
  BitVector mask;                // bits of tdo that count
  TapState endState = TapState::Idle;
};

enum class TrstMode : uint8_t { On, Off, Z, Absent };

struct Statement {
  Command command = Command::Sir;
  int line = 0;       // from 1, where the keyword stands
  std::string text;   // the statement's text, lines joined by a blank, comments cut
  Scan scan;          // Sir, Sdr (resolved); Hir..Tdr: their own data
  // RunTest
  std::optional<TapState> runState;  // the state to wait in (default: the last one)
  uint64_t runCount = 0;             // clocks, 0 when only a time is given
  bool runSck = false;               // counted on SCK instead of TCK
  double minSeconds = 0;             // at least this long
  std::optional<double> maxSeconds;
  std::optional<TapState> endState;  // RunTest ENDSTATE, EndIr, EndDr
  std::vector<TapState> path;        // State: the states walked through, the last stable
  std::optional<double> frequency;   // Frequency: Hz; none = full speed
  TrstMode trst = TrstMode::Off;
};

struct ParseResult {
  std::vector<Statement> statements;
  bool ok = true;
  int errorLine = 0;    // from 1
  std::string reason;   // in the running edition's words
};

// Scan lengths above this many bits are refused.
constexpr uint32_t kMaxScanBits = 1u << 22;

ParseResult Parse(const std::vector<std::string> &lines);

}  // namespace kiv::svf
