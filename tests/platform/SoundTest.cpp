// The program's sounds: the tone's samples and the order of the signal.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Sound.h"

namespace {

// Rising zero crossings per second give the frequency.
TEST(Sound, ToneSamplesHaveTheirFrequencyAndLength) {
  for (int rate : {22050, 44100, 48000}) {
    SCOPED_TRACE(rate);
    const std::vector<int16_t> s = kiv::ToneSamples(kiv::kSignalToneHz, kiv::kSignalToneMs, rate);
    ASSERT_EQ(s.size(), size_t(rate / 5));  // 200 ms
    int rising = 0;
    int peak = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      rising += s[i - 1] < 0 && s[i] >= 0;
      peak = std::max(peak, std::abs(int(s[i])));
    }
    EXPECT_NEAR(rising, 60, 1);  // 300 Hz for 0.2 s
    EXPECT_GT(peak, 16000);
    EXPECT_LT(peak, 16500);
    // Faded in and out: no click at either end.
    EXPECT_EQ(s.front(), 0);
    EXPECT_LT(std::abs(int(s.back())), 200);
  }
  EXPECT_EQ(kiv::ToneSamples(1000, 1, 8000).size(), 8u);
  EXPECT_TRUE(kiv::ToneSamples(300, 0, 44100).empty());
  EXPECT_TRUE(kiv::ToneSamples(0, 200, 44100).empty());
}

TEST(Sound, TheSignalIsTheSystemBeepThenTheTone) {
  kiv::SignalBeep();  // no player: silence, no crash
  kiv::RecordedSounds sounds;
  kiv::SignalBeep();
  kiv::SystemBeep();
  EXPECT_EQ(sounds.Sounds(), (std::vector<std::string>{"beep", "tone 300 200", "beep"}));
}

}  // namespace
