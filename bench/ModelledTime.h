// What every benchmark of a device operation prints: the time the simulated
// programmer's clock gives it (USB packets and turnarounds, engine clocks,
// pulses and waits; sim/SimProgrammer.h), beside
//
//   * the floor, one definition for every row whatever the form's batching:
//     the larger of
//       (a) the USB time of every byte the stream sends and reads back, at
//           the packet rate (19 x 64 bytes a 1 ms frame, 1,216,000 bytes/s),
//           plus one frame a turnaround for each reply the next command
//           depends on (Replies below), and
//       (b) the programmer's own time: its engine's clocks, pulses and the
//           stream's waits (the programmer runs them while packets arrive,
//           so the two overlap and the floor is the larger, not the sum);
//   * the datasheet-best time for the same work: the datasheet's step times
//     (its fastest documented write: rows, pages, buffered writes; a time the
//     chip sets is the sheet's typical figure where it gives one, else its
//     maximum, with the bus time that cannot overlap it) plus the
//     data the datasheet's procedure moves at 1,216,000 bytes/s (the part's
//     own size; none for a chip-erase command), or the larger of the two
//     where the programmer overlaps the chip's steps with the transfer, as
//     the floor does; kNoSheet where the datasheet gives no figure ("—");
//
// and the modelled time over each (x floor, x sheet), and the processor time
// the simulation took.  A row more than
// 1.10x over its floor is held back and printed after the others with the
// reason (PrintLateRows; PrintHeader arranges it at exit).
//
//   bench::Meter meter(sim);          // before the operation
//   form.Click("Write");
//   bench::PrintRow("TP27x", "M27C801", "program", meter.Stop(), size, size * 50e3);
//
// With KIVDEX_BENCH_ROWS=FILE every row is also appended to FILE, one line of
// tab-separated figures (AppendRowLine), for bench/rows.tsv and its check.
// With KIVDEX_BENCH_SKIP=FILE (one "form<TAB>chip" a line) a bench leaves out
// the runs FILE names and its tables without rows (a short run: Skipped,
// ShortRun), so that test_bench_rows can run it at a small cost.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/Commands.h"
#include "platform/UsbPort.h"
#include "sim/SimProgrammer.h"

namespace bench {

// The clock's counters at one moment (or their change over a step).
struct Counters {
  uint64_t ns = 0;  // modelled time
  uint64_t transfers = 0, packets = 0, turnarounds = 0, out = 0, in = 0;
  uint64_t waitNs = 0;  // the stream's own waits
  uint64_t busyNs = 0;  // the programmer's own time (engine clocks, pulses, waits)
  Counters Minus(const Counters &o) const {
    return {ns - o.ns, transfers - o.transfers, packets - o.packets, turnarounds - o.turnarounds,
            out - o.out, in - o.in, waitNs - o.waitNs, busyNs - o.busyNs};
  }
};

// One IN transfer of the step: the counters (from the step's start) when
// the host asked for it and when it came back.
struct Reply {
  Counters asked, back;
  // A supply-status or contact-check reply: the stream decides on it, so
  // nothing it sends after it goes out before it came.
  bool status = false;
};

struct Measured : Counters {
  std::vector<Reply> replies;  // the step's IN transfers, in order
  // The USB part as the stream ran: every packet at the packet rate plus a
  // frame a turnaround.
  double UsbNs() const { return double(packets) * sim::kPacketNs + double(turnarounds) * sim::kFrameNs; }
  double cpuS = 0;  // the processor time the simulation of the step took
};

// Measures one step on the simulated programmer.  While it runs it stands
// between the link and the programmer (when the link talks to the
// programmer measured) to note when each IN transfer is asked for and when
// it comes back; it only passes the transfers on.
class Meter {
 public:
  explicit Meter(const sim::SimProgrammer &p) : p_(p), tap_(*this) {
    if (kiv::CurrentUsbPort() == static_cast<const kiv::UsbPort *>(&p_)) {
      prev_ = kiv::CurrentUsbPort();
      kiv::SetUsbPort(&tap_);
    }
    Start();
  }
  ~Meter() { Release(); }
  Meter(const Meter &) = delete;
  Meter &operator=(const Meter &) = delete;
  void Start() {
    cpu_ = std::clock();
    start_ = Now();
    replies_.clear();
  }
  // The step's figures; the link talks to the programmer directly again.
  Measured Stop() const {
    Release();
    Measured m;
    static_cast<Counters &>(m) = Now().Minus(start_);
    m.replies = replies_;
    m.cpuS = double(std::clock() - cpu_) / CLOCKS_PER_SEC;
    return m;
  }

 private:
  class Tap : public kiv::UsbPort {
   public:
    explicit Tap(const Meter &m) : m_(m) {}
    bool Open(int timeoutSeconds) override { return Port().Open(timeoutSeconds); }
    bool Attached() const override { return Port().Attached(); }
    int BulkWrite(const uint8_t *buf, int len) override {
      Look(buf, len);
      return Port().BulkWrite(buf, len);
    }
    int BulkRead(uint8_t *buf, int len) override {
      const Counters asked = m_.Since();
      return Note(asked, Port().BulkRead(buf, len));
    }
    int BulkWriteRead(const uint8_t *out, int outLen, uint8_t *in, int inLen, int *written) override {
      Look(out, outLen);
      const Counters asked = m_.Since();
      return Note(asked, Port().BulkWriteRead(out, outLen, in, inLen, written));
    }
    int BulkWritesRead(const uint8_t *out, const int *outLens, int outCount, uint8_t *in, int inLen,
                       int *written) override {
      for (int k = 0, at = 0; k < outCount; at += outLens[k++]) Look(out + at, outLens[k]);
      const Counters asked = m_.Since();
      return Note(asked, Port().BulkWritesRead(out, outLens, outCount, in, inLen, written));
    }
    std::string LibraryVersion() const override { return Port().LibraryVersion(); }
    int DriverVersionNumber() const override { return Port().DriverVersionNumber(); }
    std::string OpenFailureText() const override { return Port().OpenFailureText(); }
    bool Simulated() const override { return Port().Simulated(); }

   private:
    kiv::UsbPort &Port() const { return *m_.prev_; }
    // A SysGetStatus transfer, or the six CmdSensePins of a contact check:
    // the next reply is one the stream decides on.
    void Look(const uint8_t *buf, int len) {
      static const uint8_t kSense[] = {kiv::CmdSensePins, 0x16, kiv::CmdSensePins, 0x17};
      if ((len == 4 && buf[0] == kiv::CmdSystem && buf[1] == kiv::SysGetStatus) ||
          std::search(buf, buf + len, kSense, kSense + 4) != buf + len) {
        statusDue_ = true;
      }
    }
    int Note(const Counters &asked, int n) {
      const Counters back = m_.Since();
      if (n > 0) m_.replies_.push_back({asked, back, statusDue_});
      statusDue_ = false;
      return n;
    }
    const Meter &m_;
    bool statusDue_ = false;
  };

  void Release() const {
    if (prev_ && kiv::CurrentUsbPort() == &tap_) kiv::SetUsbPort(prev_);
    prev_ = nullptr;
  }
  Counters Now() const {
    return {p_.ModelledNs(), p_.UsbTransfers(), p_.UsbPackets(), p_.UsbTurnarounds(),
            p_.UsbBytesOut(), p_.UsbBytesIn(), p_.StreamWaitNs(), p_.BusyNs()};
  }
  Counters Since() const { return Now().Minus(start_); }
  const sim::SimProgrammer &p_;
  mutable Tap tap_;
  mutable kiv::UsbPort *prev_ = nullptr;
  mutable std::vector<Reply> replies_;
  Counters start_;
  std::clock_t cpu_ = 0;
};

// Bytes at the USB bulk rate, in ns.
inline double UsbBytesNs(uint64_t bytes) { return double(bytes) / sim::kUsbBytesPerSecond * 1e9; }

// Which replies the next command waits for.
enum class Replies {
  // The host needs the replies only at the end (a read, a verify compared
  // afterwards): the stream could send every command first; one turnaround
  // brings the data back.
  AtTheEnd,
  // Each reply decides what is sent next (a status poll, a write retried
  // until it reads back): every turnaround the stream made is one the form's
  // sequence asks for.
  EachDecides,
};

// Which replies a step's stream decides on, by the step: a program, write or
// erase reads each batch back or polls the chip's status and stops at the
// first failure before it sends the next (a step that reads nothing until
// its end makes one turnaround either way); a search checks each candidate's
// first compared step at once and tests the rest of it, or the next
// candidate, by the answer; a read or verify needs its data only at the end.
inline Replies RepliesOf(const char *step) {
  const std::string s = step;
  return s == "program" || s == "write" || s == "erase" || s == "ee write" || s == "search" ? Replies::EachDecides
                                                                                            : Replies::AtTheEnd;
}

struct Floor {
  double usbNs = 0;     // (a)
  double engineNs = 0;  // (b)
  uint64_t turns = 0;   // the turnarounds (a) counts
  double Ns() const { return std::max(usbNs, engineNs); }
};

inline Floor FloorOf(const Measured &m, Replies replies = Replies::AtTheEnd) {
  Floor f;
  f.turns = replies == Replies::EachDecides ? m.turnarounds : (m.in > 0 ? 1 : 0);
  f.usbNs = UsbBytesNs(m.out + m.in) + double(f.turns) * sim::kFrameNs;
  f.engineNs = double(m.busyNs);
  return f;
}

// What the stream's order allows, whatever its batching.  The data asked
// for by one IN transfer, and all after it, comes back only once the
// programmer has done the work queued before that transfer; after a status
// reply the stream decides on (the supply or contact check) every byte it
// sends and reads follows that reply (its IN packets a turnaround after the
// first of them is made, which may overlap OUT packets still coming); and
// what the stream sends after its last reply (the power-down and its waits)
// goes out only once that reply is in, since each link call sends one OUT
// transfer for one IN transfer and returns with the reply.  (The OUT packets
// of a call give no such bound: the programmer takes them into its buffer
// while it still works on the commands before them, so the work left when a
// call returns may overlap its packets.)  0 for a step that reads nothing.
struct OrderBound {
  double ns = 0;
  double beforeNs = 0;  // the programmer's time before the data that sets the bound
  double dataNs = 0;    // the data's bus time (with a turnaround for a reply)
  double afterNs = 0;   // after the last reply: its work or the OUT packets sent then, the longer
};

inline OrderBound OrderBoundOf(const Measured &m) {
  OrderBound b;
  if (m.replies.empty()) return b;
  const Counters &last = m.replies.back().back;
  // After the last reply: the programmer's work, which may overlap the OUT
  // packets sent after it (a program's data after its status check).
  const double afterNs = std::max(double(m.busyNs - last.busyNs), UsbBytesNs(m.out - last.out));
  for (const Reply &r : m.replies) {
    double rest = UsbBytesNs(last.in - r.asked.in) + sim::kFrameNs;
    if (r.status) {
      const uint64_t inAfter = last.in - r.back.in;
      const double between = std::max(UsbBytesNs((last.out - r.back.out) + inAfter),
                                      UsbBytesNs(inAfter) + (inAfter > 0 ? sim::kFrameNs : 0.0));
      rest = UsbBytesNs(r.back.in - r.asked.in) + sim::kFrameNs +
             (inAfter > 0 ? std::max(between, double(last.busyNs - r.back.busyNs)) : 0.0);
    }
    const double ns = double(r.asked.busyNs) + rest + afterNs;
    if (ns > b.ns) b = {ns, double(r.asked.busyNs), rest, afterNs};
  }
  return b;
}

// A short run: KIVDEX_BENCH_SKIP names the runs to leave out.
inline bool ShortRun() {
  const char *path = std::getenv("KIVDEX_BENCH_SKIP");
  return path && *path;
}

// Whether the run of `form` on `chip` is left out of a short run.
inline bool Skipped(const std::string &form, const std::string &chip) {
  static const std::set<std::pair<std::string, std::string>> skipped = [] {
    std::set<std::pair<std::string, std::string>> runs;
    if (!ShortRun()) return runs;
    std::ifstream in(std::getenv("KIVDEX_BENCH_SKIP"));
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) runs.insert({line.substr(0, tab), line.substr(tab + 1)});
    }
    return runs;
  }();
  return skipped.count({form, chip}) > 0;
}

// What a row prints for a step the datasheet gives no figure for.
constexpr double kNoSheet = -1;

// The datasheet-best time: the chip's step times plus the data its procedure
// moves at the bulk rate, or the larger of the two where the programmer ran
// its own time while the packets came (the modelled time is under the sum of
// the two, as the floor allows): a programmer at its best overlaps them too.
// kNoSheet where the datasheet gives no figure.
inline double DatasheetBestNs(const Measured &m, uint64_t dataBytes, double datasheetNs) {
  if (datasheetNs < 0) return kNoSheet;
  const bool overlapped = double(m.ns) + sim::kFrameNs < m.UsbNs() + double(m.busyNs);
  return overlapped ? std::max(datasheetNs, UsbBytesNs(dataBytes)) : datasheetNs + UsbBytesNs(dataBytes);
}

constexpr double kGoal = 1.10;  // x floor a row should reach by batching

inline void PrintLateRows();

namespace detail {
struct LateRow {
  std::string text, reason;
};
inline std::vector<LateRow> &LateRows() {
  static std::vector<LateRow> rows;
  return rows;
}
}  // namespace detail

inline void PrintHeader() {
  static bool once = false;
  if (!once) {
    once = true;
    detail::LateRows();  // made before the exit handler is set: still there when it runs
    std::atexit([] { PrintLateRows(); });
  }
  std::printf("%-18s %-11s %-8s %9s %9s %9s %5s %9s %9s %11s %11s %11s %8s %8s %7s %7s\n", "form", "chip", "step",
              "transfers", "out", "in", "turns", "usb ms", "prog ms", "modelled ms", "floor ms", "sheet ms",
              "x floor", "x sheet", "cpu s", "cpu/mod");
}

// An exchange (an OUT transfer sent with its IN transfer pending): its bus
// time is its OUT packets' bytes, its replies' bytes and a frame for each
// turnaround it made.
inline double ExchangeBusNs(const Reply &r) {
  const uint64_t turns = std::max<uint64_t>(r.back.turnarounds - r.asked.turnarounds, 1);
  return UsbBytesNs((r.back.out - r.asked.out) + (r.back.in - r.asked.in)) + double(turns) * sim::kFrameNs;
}

// The step's exchanges one after another: each exchange after the first
// sends its OUT transfer once the replies before it are back (the host waits
// for them, and the bus carries a transfer's replies before the packets of
// any transfer sent after it), so its bus time and its work overlap nothing
// but each other.  The first reply back, then each later exchange at the
// longer of its bus time (its packets, its turnarounds, its replies) and its
// work (and what is sent between the replies at the longer of its packets
// and its work), then the programmer's work after the last reply.
struct Chain {
  double ns = 0;
  double firstNs = 0;      // the first reply back
  double exchangesNs = 0;  // the later exchanges
  double afterNs = 0;      // after the last reply
  int exchanges = 0;       // the later exchanges that send OUT bytes
};

inline Chain ChainOf(const Measured &m) {
  Chain c;
  if (m.replies.empty()) return c;
  c.firstNs = double(m.replies.front().back.ns);
  for (size_t k = 1; k < m.replies.size(); ++k) {
    const Reply &r = m.replies[k];
    // What the stream sent between the replies (no reply of its own) follows
    // the one before too: its packets and its work overlap each other.
    const Counters &prev = m.replies[k - 1].back;
    c.exchangesNs +=
        std::max(UsbBytesNs(r.asked.out - prev.out), double(r.asked.busyNs) - double(prev.busyNs));
    if (r.back.out == r.asked.out) continue;
    const double bus = ExchangeBusNs(r);
    c.exchangesNs += std::max(bus, double(r.back.busyNs - r.asked.busyNs));
    ++c.exchanges;
  }
  c.afterNs = double(m.busyNs - m.replies.back().back.busyNs);
  c.ns = c.firstNs + c.exchangesNs + c.afterNs;
  return c;
}

// Why a row stays above the goal, from its own figures.
inline std::string LateReason(const Measured &m, const Floor &f, Replies replies) {
  char text[500];
  const OrderBound order = OrderBoundOf(m);
  // The replies' own time (their turnarounds and bytes), which nothing
  // overlaps when each decides the next command.
  const double repliesNs = double(m.turnarounds) * sim::kFrameNs + UsbBytesNs(m.in);
  if (replies == Replies::EachDecides && repliesNs >= double(m.ns) - f.Ns() * kGoal) {
    std::snprintf(text, sizeof text,
                  "the stream waits for each reply before its next command (%llu turnarounds, %.1f ms with "
                  "the replies' bytes)",
                  static_cast<unsigned long long>(m.turnarounds), repliesNs / 1e6);
  } else if (order.ns > 0 && double(m.ns) <= order.ns * kGoal) {
    std::snprintf(text, sizeof text,
                  "the stream's order: %.1f ms of the programmer's waits and work (with the status check it "
                  "decides on) before its data, %.1f ms of %s, %.1f ms of the programmer's work after %s: "
                  "%.1f ms at least, %.2fx of that",
                  order.beforeNs / 1e6, order.dataNs / 1e6,
                  "its data back (and all it sends up to its last reply)", order.afterNs / 1e6,
                  "its last reply (the power-down, or the OUT packets sent after it)",
                  order.ns / 1e6, double(m.ns) / order.ns);
  } else if (m.UsbNs() > f.Ns() * kGoal) {
    // Each OUT transfer ends in a short packet; merging transfers would move
    // their 0x00 fillers (each a wait of the programmer's).
    std::snprintf(text, sizeof text,
                  "the form's transfers: %llu packets (%.1f ms) for %llu bytes (%.1f ms at the packet rate): each "
                  "transfer ends in a short packet; merging them would move their fillers.  With "
                  "%llu turnarounds (%.1f ms, one for each of its %zu IN transfers) the bus takes %.1f ms, and the "
                  "programmer's %.1f ms overlap it by %.1f ms",
                  static_cast<unsigned long long>(m.packets), double(m.packets) * sim::kPacketNs / 1e6,
                  static_cast<unsigned long long>(m.out + m.in), UsbBytesNs(m.out + m.in) / 1e6,
                  static_cast<unsigned long long>(m.turnarounds),
                  double(m.turnarounds) * sim::kFrameNs / 1e6, m.replies.size(), m.UsbNs() / 1e6,
                  double(m.busyNs) / 1e6, std::max(0.0, m.UsbNs() + double(m.busyNs) - double(m.ns)) / 1e6);
  } else if (const Chain chain = ChainOf(m);
             chain.exchanges > 0 && double(m.ns) <= chain.ns * kGoal) {
    std::snprintf(text, sizeof text,
                  "the exchanges follow each other: the first reply is back after %.1f ms (the waits and work "
                  "before it, while the first OUT transfer's packets arrive), then %d exchanges each send their "
                  "OUT transfer once the replies before it are back, %.1f ms at the longer of each one's bus time "
                  "and work, and %.1f ms of the programmer's work follow the last reply: %.1f ms, %.2fx of that "
                  "(the stream's order, were every OUT packet to go out during the first waits, allows %.1f ms)",
                  chain.firstNs / 1e6, chain.exchanges, chain.exchangesNs / 1e6, chain.afterNs / 1e6, chain.ns / 1e6,
                  double(m.ns) / chain.ns, order.ns / 1e6);
  } else {
    std::snprintf(text, sizeof text,
                  "the transfers and the programmer's time follow each other instead of overlapping (the stream's "
                  "order allows %.1f ms: %.2fx of that)",
                  order.ns / 1e6, order.ns > 0 ? double(m.ns) / order.ns : 0.0);
  }
  return text;
}

// Appends the row to the file KIVDEX_BENCH_ROWS names, if any: form, chip,
// step, modelled ms, floor ms, sheet ms ("-" for none), the order bound in
// ms, processor s (tab-separated; bench/rows.tsv and its check read them).
inline void AppendRowLine(const char *form, const char *chip, const char *step, const Measured &m, const Floor &f,
                          double best) {
  const char *path = std::getenv("KIVDEX_BENCH_ROWS");
  if (!path || !*path) return;
  if (std::FILE *out = std::fopen(path, "a")) {
    char sheet[32] = "-";
    if (best >= 0) std::snprintf(sheet, sizeof sheet, "%.3f", best / 1e6);
    std::fprintf(out, "%s\t%s\t%s\t%.3f\t%.3f\t%s\t%.3f\t%.3f\n", form, chip, step, m.ns / 1e6, f.Ns() / 1e6,
                 sheet, OrderBoundOf(m).ns / 1e6, m.cpuS);
    std::fclose(out);
  }
}

// One row.  `sheetBytes` is the data the datasheet's procedure moves over
// the bus (the part's own size; none for a chip-erase command),
// `datasheetNs` its step times (kNoSheet: none given).
inline void PrintRow(const char *form, const char *chip, const char *step, const Measured &m, uint64_t sheetBytes,
                     double datasheetNs, Replies replies = Replies::AtTheEnd) {
  if (m.transfers == 0) {  // the form sends nothing for this step (no erase on the chip): no row
    std::printf("%-18s %-11s %-8s nothing sent\n", form, chip, step);
    return;
  }
  const Floor f = FloorOf(m, replies);
  const double best = DatasheetBestNs(m, sheetBytes, datasheetNs);
  char sheetMs[16] = "\u2014", xSheet[16] = "\u2014";  // an em dash: 3 bytes, 1 column
  if (best > 0) {
    std::snprintf(sheetMs, sizeof sheetMs, "%11.1f", best / 1e6);
    std::snprintf(xSheet, sizeof xSheet, "%8.2f", double(m.ns) / best);
  } else {
    std::snprintf(sheetMs, sizeof sheetMs, "%10s\u2014", "");
    std::snprintf(xSheet, sizeof xSheet, "%7s\u2014", "");
  }
  char text[400];
  std::snprintf(text, sizeof text,
                "%-18s %-11s %-8s %9llu %9llu %9llu %5llu %9.1f %9.1f %11.1f %11.1f %s %8.2f %s %7.3f %7.3f", form,
                chip, step, static_cast<unsigned long long>(m.transfers), static_cast<unsigned long long>(m.out),
                static_cast<unsigned long long>(m.in), static_cast<unsigned long long>(m.turnarounds),
                m.UsbNs() / 1e6, m.busyNs / 1e6, m.ns / 1e6, f.Ns() / 1e6, sheetMs,
                f.Ns() > 0 ? double(m.ns) / f.Ns() : 0.0, xSheet, m.cpuS, m.ns > 0 ? m.cpuS / (m.ns / 1e9) : 0.0);
  AppendRowLine(form, chip, step, m, f, best);
  if (std::getenv("KIVDEX_BENCH_REPLIES")) {  // each IN transfer: asked for / back (ms), busy ms, bytes out, in
    for (const Reply &r : m.replies) {
      std::printf("    IN asked %.3f back %.3f  busy %.3f..%.3f  out %llu  in %llu\n", r.asked.ns / 1e6,
                  r.back.ns / 1e6, r.asked.busyNs / 1e6, r.back.busyNs / 1e6,
                  static_cast<unsigned long long>(r.back.out), static_cast<unsigned long long>(r.back.in));
    }
  }
  if (f.Ns() > 0 && double(m.ns) > f.Ns() * kGoal) {
    std::printf("%s  (over %.2fx: listed at the end)\n", text, kGoal);
    detail::LateRows().push_back({text, LateReason(m, f, replies)});
  } else {
    std::printf("%s\n", text);
  }
}

// The rows above the goal, each with its reason.
inline void PrintLateRows() {
  auto &rows = detail::LateRows();
  if (rows.empty()) return;
  std::printf("\nRows above %.2fx of their floor:\n", kGoal);
  for (const auto &r : rows) std::printf("%s\n%-18s %s\n", r.text.c_str(), "", r.reason.c_str());
  rows.clear();
}

}  // namespace bench
