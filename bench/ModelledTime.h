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
//   * the datasheet-best time: the datasheet's step times plus the chip's
//     data at 1,216,000 bytes/s;
//
// and the modelled time over each (x floor, x sheet).  A row more than
// 1.10x over its floor is held back and printed after the others with the
// reason (PrintLateRows; PrintHeader arranges it at exit).
//
//   bench::Meter meter(sim);          // before the operation
//   form.Click("Write");
//   bench::PrintRow("TP27x", "M27C801", "program", meter.Stop(), size, size * 50e3);
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/SimProgrammer.h"

namespace bench {

struct Measured {
  uint64_t ns = 0;  // modelled time
  uint64_t transfers = 0, packets = 0, turnarounds = 0, out = 0, in = 0;
  uint64_t waitNs = 0;  // the stream's own waits
  uint64_t busyNs = 0;  // the programmer's own time (engine clocks, pulses, waits)
  // The USB part as the stream ran: every packet at the packet rate plus a
  // frame a turnaround.
  double UsbNs() const { return double(packets) * sim::kPacketNs + double(turnarounds) * sim::kFrameNs; }
};

class Meter {
 public:
  explicit Meter(const sim::SimProgrammer &p) : p_(p) { Start(); }
  void Start() { start_ = Now(); }
  Measured Stop() const {
    const Measured now = Now();
    Measured m;
    m.ns = now.ns - start_.ns;
    m.transfers = now.transfers - start_.transfers;
    m.packets = now.packets - start_.packets;
    m.turnarounds = now.turnarounds - start_.turnarounds;
    m.out = now.out - start_.out;
    m.in = now.in - start_.in;
    m.waitNs = now.waitNs - start_.waitNs;
    m.busyNs = now.busyNs - start_.busyNs;
    return m;
  }

 private:
  Measured Now() const {
    return {p_.ModelledNs(), p_.UsbTransfers(), p_.UsbPackets(), p_.UsbTurnarounds(),
            p_.UsbBytesOut(), p_.UsbBytesIn(), p_.StreamWaitNs(), p_.BusyNs()};
  }
  const sim::SimProgrammer &p_;
  Measured start_;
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
  // until it reads back): every turnaround the stream made is one the Part
  // asks for.
  EachDecides,
};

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

// The datasheet-best time: the chip's step times plus its data at the bulk
// rate.
inline double DatasheetBestNs(uint64_t dataBytes, double datasheetNs) {
  return datasheetNs + UsbBytesNs(dataBytes);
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
  std::printf("%-18s %-11s %-8s %9s %9s %9s %5s %9s %9s %11s %11s %11s %8s %8s\n", "form", "chip", "step",
              "transfers", "out", "in", "turns", "usb ms", "prog ms", "modelled ms", "floor ms", "sheet ms",
              "x floor", "x sheet");
}

// Why a row stays above the goal, from its own figures.
inline std::string LateReason(const Measured &m, const Floor &f, Replies replies) {
  char text[200];
  if (replies == Replies::EachDecides) {
    std::snprintf(text, sizeof text,
                  "the stream waits for each reply before its next command (%llu turnarounds)",
                  static_cast<unsigned long long>(m.turnarounds));
  } else if (m.UsbNs() > f.Ns() * kGoal) {
    std::snprintf(text, sizeof text,
                  "the form's transfers: %llu turnarounds and %llu packets for %llu bytes (batching)",
                  static_cast<unsigned long long>(m.turnarounds), static_cast<unsigned long long>(m.packets),
                  static_cast<unsigned long long>(m.out + m.in));
  } else {
    std::snprintf(text, sizeof text,
                  "the transfers and the programmer's time follow each other instead of overlapping");
  }
  return text;
}

inline void PrintRow(const char *form, const char *chip, const char *step, const Measured &m, uint64_t chipBytes,
                     double datasheetNs, Replies replies = Replies::AtTheEnd) {
  const Floor f = FloorOf(m, replies);
  const double best = DatasheetBestNs(chipBytes, datasheetNs);
  char text[400];
  std::snprintf(text, sizeof text,
                "%-18s %-11s %-8s %9llu %9llu %9llu %5llu %9.1f %9.1f %11.1f %11.1f %11.1f %8.2f %8.2f", form,
                chip, step, static_cast<unsigned long long>(m.transfers), static_cast<unsigned long long>(m.out),
                static_cast<unsigned long long>(m.in), static_cast<unsigned long long>(m.turnarounds),
                m.UsbNs() / 1e6, m.busyNs / 1e6, m.ns / 1e6, f.Ns() / 1e6, best / 1e6,
                f.Ns() > 0 ? double(m.ns) / f.Ns() : 0.0, best > 0 ? double(m.ns) / best : 0.0);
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
