#include "platform/Sound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace kiv {

namespace {
std::atomic<SoundPlayer *> g_player{nullptr};
}  // namespace

void SetSoundPlayer(SoundPlayer *p) { g_player = p; }

void SystemBeep() {
  if (SoundPlayer *p = g_player) p->SystemBeep();
}

void Tone(int hz, int ms) {
  if (SoundPlayer *p = g_player) p->Tone(hz, ms);
}

void SignalBeep() {
  SystemBeep();
  Tone(kSignalToneHz, kSignalToneMs);
}

std::vector<int16_t> ToneSamples(int hz, int ms, int sampleRate) {
  if (hz <= 0 || ms <= 0 || sampleRate <= 0) return {};
  const size_t n = size_t(int64_t(sampleRate) * ms / 1000);
  const size_t fade = std::min(n / 2, size_t(sampleRate / 200));  // 5 ms
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    double a = 16383.0 * std::sin(2 * std::numbers::pi * hz * double(i) / sampleRate);
    const size_t edge = std::min(i, n - 1 - i);
    if (edge < fade) a *= double(edge) / double(fade);
    s[i] = int16_t(std::lround(a));
  }
  return s;
}

RecordedSounds::RecordedSounds() { SetSoundPlayer(this); }
RecordedSounds::~RecordedSounds() { SetSoundPlayer(nullptr); }

void RecordedSounds::SystemBeep() {
  std::lock_guard<std::mutex> lock(mutex_);
  sounds_.push_back("beep");
}

void RecordedSounds::Tone(int hz, int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  sounds_.push_back("tone " + std::to_string(hz) + " " + std::to_string(ms));
}

std::vector<std::string> RecordedSounds::Sounds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sounds_;
}

void RecordedSounds::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  sounds_.clear();
}

}  // namespace kiv
