// The program's sounds: the desktop's system beep and a tone (the PC
// speaker's 300 Hz for 200 ms after a good chip, after a self test from the
// menu and after the older models' load test).
//
// A player makes them heard (Qt Multimedia in the program, installed at
// start-up); without one nothing sounds.  Tests install RecordedSounds, which
// keeps what was asked for.  Callable from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kiv {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void SystemBeep() = 0;
  virtual void Tone(int hz, int ms) = 0;
};

// Installs p (not owned); nullptr: silence.
void SetSoundPlayer(SoundPlayer *p);

void SystemBeep();
void Tone(int hz, int ms);

inline constexpr int kSignalToneHz = 300;
inline constexpr int kSignalToneMs = 200;
// The system beep, then the 300 Hz tone of 200 ms.
void SignalBeep();

// The samples of a tone: mono, signed 16 bits, sampleRate per second, ms long
// (sampleRate * ms / 1000 samples), a sine at half the full scale whose first
// and last 5 ms fade in and out (no click).
std::vector<int16_t> ToneSamples(int hz, int ms, int sampleRate);

// A player for tests: records "beep" and "tone <hz> <ms>".  Installs itself;
// the destructor restores silence.
class RecordedSounds : public SoundPlayer {
 public:
  RecordedSounds();
  ~RecordedSounds() override;
  void SystemBeep() override;
  void Tone(int hz, int ms) override;
  std::vector<std::string> Sounds() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> sounds_;
};

}  // namespace kiv
