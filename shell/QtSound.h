// The sound player of the windowed program: the system beep through
// QApplication::beep, the tone as PCM through Qt Multimedia's QAudioSink on the
// default audio output.  Without an audio output (or one that takes no 16-bit
// mono) the tone stays silent.  Sounds asked for off the GUI thread are played
// on it.
#pragma once

#include <QObject>

#include "platform/Sound.h"

namespace kiv {

class QtSoundPlayer : public QObject, public SoundPlayer {
  Q_OBJECT
 public:
  QtSoundPlayer();  // installs itself
  ~QtSoundPlayer() override;

  void SystemBeep() override;
  void Tone(int hz, int ms) override;

 private:
  void PlayTone(int hz, int ms);
};

}  // namespace kiv
