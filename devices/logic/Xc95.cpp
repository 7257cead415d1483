#include "devices/logic/Xc95.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "shell/FileFormats.h"
#include "shell/Globals.h"

namespace kiv {

TXc95x *Xc95x = nullptr;
std::function<std::optional<std::vector<std::string>>()> TXc95x::SvfScript;

using svf::TapState;

TXc95x::TXc95x() : DeviceForm("TXc95x") {
  SetCaption("Xc95x");
  SetMessageControl("Edit1");
  AddEdit("Edit1", "RunTest:", "", "Label1");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox2", "");
  AddOperation("Button1", "运行", [this] { Button1Click(); }, "GroupBox2");
  DeclareStepKind("Button1", StepKind::Write);  // it plays the SVF file into the chip
  AddCheckBox("CheckBoxVer", "校对", true, "GroupBox2");
  AddOperation("ID", "ID", [this] { IDClick(); });
  AddOperation("Erase", "Erase", [this] { EraseClick(); });
  AddOperation("Blank", "Blank", [this] { BlankClick(); });
  // "校 对": plays the file with every TDO compared, whatever CheckBoxVer says.
  AddOperation("Verify", "校 对", [this] { Play(true); });
  // The JTAG cable's board powers the chip itself: the socket's supplies and
  // its contact check are no measure of these operations.  They drive the
  // cable through the "jtag1" design.
  DeclareDesignOperations({"Button1", "ID", "Erase", "Blank", "Verify"});
  AddLog("RichEdit1");
}

void TXc95x::SetupDevice() {
  if (!ShowConnectionText()) return;
  LoadBitstream("jtag1.bit");
  SetText("Edit1", "");
}

// ---- What the player relies on of the programmer's JTAG design ----------

void TXc95x::QueueCapture(uint8_t op) {
  if (CaptureCount < 64) {
    PutCommand1(op);
    ++CaptureCount;
  }
}

void TXc95x::ResetJtag() {
  Ep3->WritePort(1, 8);
  Ep3->WritePort(0, 0);
  Ep3->WritePort(2, 0);
  Ep3->WritePort(3, 0x1F);
  Ep3->WritePort(4, 0);
  Ep3->WritePort(0, 1);
  state_ = TapState::Idle;
}

void TXc95x::Strobe(int clocks, int tdi, uint16_t tms) {
  Ep3->WritePort(1, clocks);
  Ep3->WritePort(0, 0);
  Ep3->WritePort(2, tdi);
  Ep3->WritePort(3, tms & 0xFF);
  Ep3->WritePort(4, tms >> 8);
  Ep3->WritePort(0, 1);
}

void TXc95x::GoTo(TapState to) {
  const std::vector<bool> path = svf::TmsPath(state_, to);
  if (path.empty()) return;
  uint16_t tms = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i]) tms |= uint16_t(1u << i);
  Strobe(static_cast<int>(path.size()), 0, tms);
  state_ = to;
}

void TXc95x::ShiftJtag(int flags, int bits, const uint8_t *data) {
  Ep3->WritePort(1, 5);
  Ep3->WritePort(0, 0);
  Ep3->WritePort(3, (flags & 2) ? 6 : 4);
  Ep3->WritePort(0, 1);
  Ep3->WritePort(1, 8);
  const bool capture = flags & 4;
  int i = 0;
  for (; bits > 8; bits -= 8, ++i) {
    Ep3->WritePort(0, 0);
    Ep3->WritePort(2, data[i]);
    Ep3->WritePort(0, 1);
    PutCommand1(CmdNop);
    if (capture) QueueCapture(CmdReadPort4);
  }
  if (bits <= 0) return;
  const int l = 3 << (bits - 1);
  Ep3->WritePort(1, 10);
  Ep3->WritePort(0, 0);
  Ep3->WritePort(2, data[i]);
  Ep3->WritePort(3, l & 0xFF);
  Ep3->WritePort(4, l >> 8);
  Ep3->WritePort(0, 1);
  PutCommand1(CmdNop);
  if (capture) QueueCapture(CmdCaptureLast);
  state_ = TapState::Idle;
}

void TXc95x::ShiftHex(int flags, int bits, const char *text) {
  // ParseHexField: backwards from ')' to '(' in digit pairs, least
  // significant byte first.
  uint8_t buf[64] = {};
  const std::string s(text);
  const size_t close = s.find(')');
  const size_t open = s.rfind('(', close);
  if (close != std::string::npos && open != std::string::npos) {
    size_t n = 0;
    for (size_t p = close; p >= open + 3 && n < 64; p -= 2) buf[n++] = HexPairToByte(s[p - 2], s[p - 1]);
  }
  ShiftJtag(flags, bits, buf);
}

// RUNTEST waits: 4 us a clock.  Whole 100 ms and 10 ms waits each count on
// the run time box (the queue goes out after each 100 ms), then 1 ms waits,
// and the rest in 10 us waits rounded up.  (Dropping the rest below one wait,
// as this did first, cut a file's program and erase times by up to almost
// half: 1,996 us came out as 1 ms, 199,996 us as 100 ms.)  A time in seconds
// is kept when it is the longer.
void TXc95x::RunTestDelay(uint64_t count, double seconds) {
  uint64_t rest = std::max<uint64_t>(count * 4, static_cast<uint64_t>(std::ceil(seconds * 1e6)));
  auto add = [this](uint64_t us) {
    RunTimeTotal = static_cast<int>(std::min<uint64_t>(uint64_t(RunTimeTotal) + us, 2'000'000'000));
  };
  auto shown = [this] { SetText("Edit1", std::to_string(RunTimeTotal / 1000) + " mS"); };
  for (; rest >= 100'000; rest -= 100'000) {
    PutCommand1(CmdWait100ms);
    add(100'000);
    shown();
    FlushCommands();
  }
  for (; rest >= 10'000; rest -= 10'000) {
    PutCommand1(CmdWait10ms);
    add(10'000);
    shown();
  }
  add(rest);
  for (; rest >= 1'000; rest -= 1'000) PutCommand1(CmdWait1ms);
  const uint8_t small = rest >= 100 ? CmdWaitShort : CmdNop;
  for (uint64_t n = (rest + 9) / 10; n > 0; --n) PutCommand1(small);
}

void TXc95x::LogBytes(const char *label, const uint8_t *bytes, size_t n) {
  std::string line = label;
  for (size_t i = 0; i < n; ++i) line += Format("%02x,", bytes[i]);
  AppendLine("RichEdit1", line);
}

void TXc95x::LogReplyBytes() {
  CaptureCount = 0;
  ReadReply64(ReplyBuffer);
  AppendLine("RichEdit1", Format("%02x,%02x,%02x,%02x,", ReplyBuffer[0], ReplyBuffer[1], ReplyBuffer[2], ReplyBuffer[3]));
}

// ---- Fixed sequences ----------------------------------------------------

void TXc95x::IDClick() {
  ClearLines("RichEdit1");
  ResetJtag();
  ShiftHex(2, 8, "(ff)");
  ShiftHex(2, 8, "(fe)");
  ShiftHex(5, 32, "(00000000)");
  LogReplyBytes();
}

// The erase reads the IDCODE its sequence selects, and goes no further
// when no device answers: a TAP's IDCODE has bit 0 set (IEEE 1149.1), and
// all ones is what TDO gives with no device on the cable.  (The sequence
// shifted it uncaptured and logged "Erase OK" whatever the cable held.)
void TXc95x::EraseClick() {
  ResetJtag();
  const std::pair<int, std::pair<int, const char *>> idSteps[] = {
      {2, {8, "(ff)"}}, {1, {1, "(01)"}}, {2, {8, "(fe)"}}, {5, {32, "(00000000)"}}};
  for (const auto &[flags, s] : idSteps) ShiftHex(flags, s.first, s.second);
  CaptureCount = 0;
  ReadReply64(ReplyBuffer);
  const uint32_t id = uint32_t(ReplyBuffer[0]) | uint32_t(ReplyBuffer[1]) << 8 | uint32_t(ReplyBuffer[2]) << 16 |
                      uint32_t(ReplyBuffer[3]) << 24;
  if (!(id & 1) || id == 0xFFFFFFFF) {
    AppendLine("RichEdit1", Format("No device! (IDCODE %08x)", id));
    ErrorFlag = 1;
    return;
  }
  const std::pair<int, std::pair<int, const char *>> steps[] = {
      {2, {8, "(ff)"}},     {1, {8, "(ff)"}},     {2, {8, "(e8)"}}, {2, {8, "(ec)"}},
      {1, {18, "(02a955)"}}, {0, {0, nullptr}},   {1, {18, "(02a957)"}}, {2, {8, "(ed)"}},
      {1, {18, "(03ffff)"}}, {0, {0, nullptr}},   {1, {18, "(03ffff)"}}};
  for (const auto &[flags, s] : steps) {
    if (!s.second) PutCommand1(CmdWait100ms);
    else ShiftHex(flags, s.first, s.second);
  }
  FlushCommands();
  // The erase is read back with the blank check's FBLANK sequence: a part
  // left with cells programmed (an erase cut short, a worn part) fails.
  // (The erase logged "Erase OK" whatever the part then held.)
  if (!ReadsBlank()) {
    AppendLine("RichEdit1", "Not a blank device!");
    ErrorFlag = 1;
    return;
  }
  AppendLine("RichEdit1", "Erase OK");
}

void TXc95x::BlankClick() {
  ClearLines("RichEdit1");
  ReadReply64(ReplyBuffer);
  if (ReadsBlank()) {
    AppendLine("RichEdit1", "OK");
  } else {
    AppendLine("RichEdit1", "Not a blank device!");
    ErrorFlag = 1;
  }
}

bool TXc95x::ReadsBlank() {
  ResetJtag();
  ShiftHex(6, 8, "(ff)");
  ShiftHex(2, 8, "(fe)");
  ShiftHex(5, 32, "(00000000)");
  ReadReply64(ReplyBuffer);
  CaptureCount = 0;
  ShiftHex(6, 8, "(ff)");
  ShiftHex(2, 8, "(e8)");
  ShiftHex(1, 6, "(00)");
  ShiftHex(2, 8, "(e8)");
  ShiftHex(1, 6, "(00)");
  ShiftHex(2, 8, "(e5)");
  ShiftHex(1, 18, "(000003)");
  PutCommand1(CmdWait1ms);
  ReadReply64(ReplyBuffer);
  CaptureCount = 0;
  ShiftHex(5, 18, "(000001)");
  LogReplyBytes();
  return ReplyBuffer[0] == 1;
}

// ---- Playing the SVF window ---------------------------------------------


// A scan with TDO is checked as soon as it is shifted, and a mismatch shifts
// that statement again after the last RUNTEST's wait, up to 32 tries.  Its
// captured bytes go in 256-byte replies, as many as the scan needs.

void TXc95x::CaptureByte(uint8_t op) {
  PutCommand1(op);
  if (++inReply_ == 256) {
    QueueReply256();
    fills_.push_back(inReply_);
    inReply_ = 0;
  }
  if (CommandLength > 0x8000 || RepliesDue() >= 0x4000) ReadDue();
}

void TXc95x::ReadDue() {
  if (inReply_) {
    QueueReply256();
    fills_.push_back(inReply_);
    inReply_ = 0;
  }
  if (fills_.empty()) return;
  ReadReplies(ReplyBuffer);
  for (size_t k = 0; k < fills_.size(); ++k)
    captured_.insert(captured_.end(), ReplyBuffer + 256 * k, ReplyBuffer + 256 * k + fills_[k]);
  fills_.clear();
}

bool TXc95x::CapturedMatches(const svf::Scan &sc) {
  ReadDue();
  const size_t nbytes = sc.tdi.bytes.size();
  bool same = captured_.size() >= nbytes;
  for (size_t i = 0; i < nbytes && same; ++i)
    same = (captured_[i] & sc.mask.bytes[i]) == (sc.tdo->bytes[i] & sc.mask.bytes[i]);
  lastGot_ = std::move(captured_);
  lastGot_.resize(nbytes);
  captured_.clear();
  return same;
}

void TXc95x::Scan(bool ir, const svf::BitVector &tdi, TapState end, bool capture) {
  const uint32_t bits = tdi.bits;
  if (bits == 0) return;
  // Into Shift-IR / Shift-DR: the usual five clocks from Run-Test/Idle.
  const TapState shift = ir ? TapState::IrShift : TapState::DrShift;
  if (state_ == TapState::Idle) {
    Ep3->WritePort(1, 5);
    Ep3->WritePort(0, 0);
    Ep3->WritePort(3, ir ? 6 : 4);
    Ep3->WritePort(0, 1);
  } else {
    GoTo(shift);
  }
  Ep3->WritePort(1, 8);
  const uint32_t nbytes = (bits + 7) / 8;
  for (uint32_t i = 0; i + 1 < nbytes; ++i) {
    Ep3->WritePort(0, 0);
    Ep3->WritePort(2, tdi.bytes[i]);
    Ep3->WritePort(0, 1);
    PutCommand1(CmdNop);
    if (capture) CaptureByte(CmdReadPort4);
    else if (CommandLength > 0xC000) FlushCommands();
  }
  // The last 1..8 bits: TMS high on the last one (Exit1), then on to `end`.
  const int n = static_cast<int>(bits - 8 * (nbytes - 1));
  const std::vector<bool> path = svf::TmsPath(ir ? TapState::IrExit1 : TapState::DrExit1, end);
  uint16_t tms = uint16_t(1u << (n - 1));
  for (size_t k = 0; k < path.size(); ++k)
    if (path[k]) tms |= uint16_t(1u << (n + k));
  Strobe(std::max(10, n + static_cast<int>(path.size())), tdi.bytes[nbytes - 1], tms);
  PutCommand1(CmdNop);
  state_ = end;
  if (capture) CaptureByte(CmdCaptureLast);
}

void TXc95x::Button1Click() { Play(Checked("CheckBoxVer")); }

void TXc95x::BeforeOperation(const std::string &button) {
  script_.reset();
  if (button == "Button1" || button == "Verify") script_ = SvfScript ? SvfScript() : std::nullopt;
}

void TXc95x::Play(bool compare) {
  const std::optional<std::vector<std::string>> script = std::move(script_);
  script_.reset();
  if (!script) {
    Refuse("先打开.SVF文件才能执行操作!");
    return;
  }
  std::string name = Shell().BufferFileName();
  std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  for (char &c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext != ".SVF") {
    Refuse("不是.SVF文件，不能执行操作!");
    return;
  }
  ClearLines("RichEdit1");
  ReadReply64(ReplyBuffer);
  const std::vector<std::string> &lines = *script;
  const int count = static_cast<int>(lines.size());
  SetProgressMax(count);
  // The whole file is read first, as SVF statements: a bad statement stops
  // the run before anything is shifted.  (Played line by line by the keyword
  // a line holds, as this player did first, a statement over several lines
  // lost its TDO, headers and trailers, end states and STATE walks were left
  // out, so the bits reached another device or register of the chain, and a
  // '!' comment naming SDR was shifted; the run still ended "OK".)
  const svf::ParseResult parsed = svf::Parse(lines);
  if (!parsed.ok) {
    AppendLine("RichEdit1", Format("%d行出错:", parsed.errorLine) + parsed.reason);
    ErrorFlag = 1;
    return;
  }
  const int step = count / 50 + 1;
  ResetJtag();
  RunTimeTotal = 0;
  SetText("Edit1", "");
  CaptureCount = 0;
  captured_.clear();
  fills_.clear();
  inReply_ = 0;
  int line = 0;  // the next line to look at for comments and progress
  auto upTo = [&](int end) {
    for (; line < end && line < count; ++line) {
      if (line % step == 0) {
        FlushCommands();
        ShowProgress(line);
      }
      const std::string &t = lines[line];
      const size_t first = t.find_first_not_of(" \t");
      if (first != std::string::npos && (t[first] == '/' || t[first] == '!')) AppendLine("RichEdit1", t);
    }
  };
  for (const svf::Statement &st : parsed.statements) {
    upTo(st.line);  // the statement's own line counts for the progress too
    switch (st.command) {
      case svf::Command::Sir:
      case svf::Command::Sdr: {
        const bool ir = st.command == svf::Command::Sir;
        if (!compare || !st.scan.tdo) {
          Scan(ir, st.scan.tdi, st.scan.endState, false);
          break;
        }
        for (int tries = 1;; ++tries) {
          Scan(ir, st.scan.tdi, st.scan.endState, true);
          if (CapturedMatches(st.scan)) break;
          RunTestDelay(static_cast<uint64_t>(LastRunTest));
          if (tries == 32) {
            FlushCommands();
            const size_t nbytes = st.scan.tdi.bytes.size();
            LogBytes("Inbuf: ", lastGot_.data(), nbytes);
            LogBytes("TDO:   ", st.scan.tdo->bytes.data(), nbytes);
            LogBytes("MASK:  ", st.scan.mask.bytes.data(), nbytes);
            AppendLine("RichEdit1", Format("%d行出错:", st.line) + st.text);
            ErrorFlag = 1;
            return;
          }
        }
        break;
      }
      case svf::Command::RunTest:
        if (st.runCount) LastRunTest = static_cast<int>(std::min<uint64_t>(st.runCount, 1'000'000'000));
        if (st.runState) GoTo(*st.runState);
        RunTestDelay(st.runCount, st.minSeconds);
        if (st.endState) GoTo(*st.endState);
        break;
      case svf::Command::State:
        for (TapState s2 : st.path) GoTo(s2);
        break;
      default:
        break;  // header and trailer are part of the scans; TRST and FREQUENCY: no line, one speed
    }
  }
  upTo(count);
  FlushCommands();
  ShowProgress(count);
  SetText("Edit1", std::to_string(RunTimeTotal / 1000) + " mS");
  AppendLine("RichEdit1", "OK");
}

}  // namespace kiv
