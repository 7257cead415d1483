// The sound player of the windowed program: the system beep through
// QApplication::beep, the tone as PCM through Qt Multimedia's QAudioSink on the
// default audio output.  Without an audio output (or one that takes no 16-bit
// mono) the tone stays silent.  Sounds asked for off the GUI thread are played
// on it.
#pragma once

#include <QAudio>
#include <QObject>

#include "platform/Sound.h"

namespace kiv {

// When a playing tone's sink may go.  A sink turns idle as soon as it has
// taken the last bytes of the tone, while the audio output still holds part
// of them: stopping it then cuts the tone short (mid-wave, with a click).
// So the sink is kept until it has processed the whole tone, or it stopped
// of itself (an error), or the tone's length and a second more have passed
// (an output that reports no progress).
struct ToneEnd {
  qint64 toneUSecs = 0;
  bool Reached(QAudio::State state, qint64 processedUSecs, qint64 elapsedUSecs) const;
};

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
