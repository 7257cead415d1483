// Time to show one page of the hex window at the start, the middle and the end
// of a full 16 MB buffer.  The page itself (16 lines) must cost the same
// wherever it is; the redraw also sums the used part of the buffer for the
// checksum, which grows with the end address, not with the position.
//
//   bench_hexview [rounds]     (run with QT_QPA_PLATFORM=offscreen headless)
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/FileW.h"
#include "shell/Globals.h"
#include "shell/HexPage.h"

using namespace kiv;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double MedianMicros(int rounds, F f) {
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  for (uint32_t i = 0; i < kDataBufferCapacity; ++i) DataBuffer[i] = uint8_t(i * 7 + (i >> 8));

  const int end = 0xFFFFFF;
  const struct {
    const char *name;
    int start;
  } places[] = {{"start", 0}, {"middle", 0x800000}, {"end", HexPage::MaxViewStart()}};

  TFileWin win;
  win.show();
  win.EndAddress = end;
  std::printf("hex window page, 16 MB buffer, end address %#x, median of %d rounds (us)\n", end, rounds);
  std::printf("%-8s %12s %14s %14s %14s\n", "place", "page text", "model redraw", "window redraw",
              "caret move");
  for (const auto &p : places) {
    volatile size_t sink = 0;
    const double text = MedianMicros(rounds, [&] {
      std::string page;
      for (int i = 0; i < kHexPageLines; ++i) {
        page += FormatHexLine(DataBuffer + p.start + 16 * i, uint32_t(p.start + 16 * i));
      }
      sink = sink + page.size();
    });
    HexPage model;
    model.EndAddress = end;
    const double redraw = MedianMicros(rounds, [&] {
      model.ViewStart = p.start;
      model.UpdateView();
    });
    const double window = MedianMicros(rounds, [&] {
      win.ViewStart = p.start;
      win.UpdateView();
    });
    const double caret = MedianMicros(rounds, [&] { win.Page.TrackCaret(kHexLineStride + 20); });
    std::printf("%-8s %12.1f %14.1f %14.1f %14.1f\n", p.name, text, redraw, window, caret);
  }
  return 0;
}
