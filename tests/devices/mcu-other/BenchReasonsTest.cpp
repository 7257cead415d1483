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
// power-down.  Its order bound counts the data's packets after the status
// reply and the power-down after them.
TEST(BenchReasons, AProgramsDataFollowsItsStatusCheckAndPrecedesThePowerDown) {
  bench::Measured m;
  static_cast<bench::Counters &>(m) = At(1150, 1'216'100, 64, 300, 40);
  m.turnarounds = 1;
  m.packets = 19'000;
  m.replies.push_back({At(100, 100, 0, 100, 1), At(101, 100, 64, 100, 2), true});
  m.sent = {At(101, 100, 64, 100, 2), At(600, 608'100, 64, 200, 20), At(1110, 1'216'100, 64, 260, 39),
            At(1150, 1'216'100, 64, 300, 40)};
  const bench::OrderBound b = bench::OrderBoundOf(m);
  EXPECT_TRUE(b.outBytes);
  EXPECT_NEAR(b.ns / 1e6, 101.05 + 1000 + 40, 0.1);  // status reply back, the data, the power-down
  const bench::Floor f = bench::FloorOf(m, bench::RepliesOf("program"));
  const std::string why = bench::LateReason(m, f, bench::RepliesOf("program"));
  EXPECT_TRUE(Says(why, "the stream's order")) << why;
  EXPECT_TRUE(Says(why, "OUT packets")) << why;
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
  m.sent = {At(0.1, 0, 0, 80, 1)};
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
