// The benchmarks' row reasons (bench/ModelledTime.h) on steps made up from
// their counters: which bound a row's own figures give it.
#include <gtest/gtest.h>

#include <string>

#include "bench/ModelledTime.h"

namespace kiv::test {
namespace {

bench::Counters At(double ms, uint64_t out, uint64_t in, double busyMs, uint64_t transfers) {
  bench::Counters c;
  c.ns = uint64_t(ms * 1e6);
  c.out = out;
  c.in = in;
  c.busyNs = uint64_t(busyMs * 1e6);
  c.transfers = transfers;
  return c;
}

bool Says(const std::string &text, const char *what) { return text.find(what) != std::string::npos; }

// A program: 100 ms of supply waits and the status check it decides on, then
// 1,216,000 bytes of data (1,000 ms of packets) with no reply, then 40 ms of
// power-down.  What it sends after its last reply goes out once that reply
// is in; the programmer's 200 ms of work after it overlap those packets (it
// takes them into its buffer while it still works on the commands before
// them), so the bound is the reply and the longer of the two.
TEST(BenchReasons, AProgramsDataFollowsItsStatusCheck) {
  bench::Measured m;
  static_cast<bench::Counters &>(m) = At(1150, 1'216'100, 64, 300, 40);
  m.turnarounds = 1;
  m.packets = 19'000;
  m.replies.push_back({At(100, 100, 0, 100, 1), At(101, 100, 64, 100, 2), true});
  const bench::OrderBound b = bench::OrderBoundOf(m);
  EXPECT_NEAR(b.ns / 1e6, 100 + 1.05 + 1000, 0.1);  // asked, the reply back, the data's packets
  const bench::Floor f = bench::FloorOf(m, bench::RepliesOf("program"));
  const std::string why = bench::LateReason(m, f, bench::RepliesOf("program"));
  EXPECT_TRUE(Says(why, "the stream's order")) << why;
  EXPECT_TRUE(Says(why, "OUT packets")) << why;
}

// The M27C256B verify as the bench measured it: the status reply back at
// 52.053 ms, then 903 bytes out and 32,768 in, whose turnaround overlaps the
// OUT packets still coming, back at 80.309 ms, and 40 ms of power-down.  The
// bound stays under the row's 120.424 ms (counting the turnaround after all
// the bytes put it at 120.84 ms).
TEST(BenchReasons, TheOrderBoundIsUnderAVerifyWhoseTurnaroundOverlapsItsOutPackets) {
  bench::Measured m;
  static_cast<bench::Counters &>(m) = At(120.424, 1079, 32832, 99.252, 24);
  m.turnarounds = 2;
  m.replies.push_back({At(51.0, 65, 0, 51.0, 3), At(52.053, 65, 64, 51.0, 4), true});
  m.replies.push_back({At(52.053, 65, 64, 51.0, 5), At(80.309, 968, 32832, 59.242, 20), false});
  const bench::OrderBound b = bench::OrderBoundOf(m);
  EXPECT_LE(b.ns, double(m.ns));
  EXPECT_GT(b.ns / 1e6, 119.0);  // still close: the row is at its order
}

// A read whose first batch of packets arrives during 80 ms of supply waits
// and whose later batches each go out once the replies before them are back
// (bus-bound: 8.5 ms of packets, a turnaround and the replies against 1.7 ms
// of work), then 40 ms of power-down: the exchanges' chain explains it, not
// the order bound that lets every packet go out during the waits.
TEST(BenchReasons, AReadWhoseExchangesFollowEachOther) {
  bench::Measured m;
  const uint64_t batchOut = 10'336, batchIn = 1'024;
  m.replies.push_back({At(80, batchOut, 0, 80, 1), At(82, batchOut, batchIn, 81.7, 2), false});
  double t = 82, busy = 81.7;
  for (int k = 1; k < 8; ++k) {
    const bench::Counters asked = At(t, batchOut * k, batchIn * k, busy, 2 * k);
    t += 10.37;
    busy += 1.7;
    m.replies.push_back({asked, At(t, batchOut * (k + 1), batchIn * (k + 1), busy, 2 * k + 2), false});
  }
  static_cast<bench::Counters &>(m) = At(t + 40, batchOut * 8, batchIn * 8, busy + 40, 17);
  m.turnarounds = 8;
  m.packets = 8 * (162 + 16);
  const bench::Chain c = bench::ChainOf(m);
  EXPECT_EQ(c.exchanges, 7);
  EXPECT_NEAR(c.ns / 1e6, double(m.ns) / 1e6, 0.5);
  const std::string why = bench::LateReason(m, bench::FloorOf(m), bench::Replies::AtTheEnd);
  EXPECT_TRUE(Says(why, "the exchanges follow each other")) << why;
}

// A search decides on each candidate's first check; reads and verifies need
// their data only at the end.
TEST(BenchReasons, WhichStepsDecideOnTheirReplies) {
  for (const char *step : {"program", "write", "erase", "ee write", "search"})
    EXPECT_EQ(bench::RepliesOf(step), bench::Replies::EachDecides) << step;
  for (const char *step : {"read", "verify", "blank", "record"})
    EXPECT_EQ(bench::RepliesOf(step), bench::Replies::AtTheEnd) << step;
}

}  // namespace
}  // namespace kiv::test
