#include "shell/QtSound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace kiv {

namespace {

// Runs f on the GUI thread (queued when called from another thread).
template <typename F>
void OnGui(QObject *context, F f) {
  if (QThread::currentThread() == context->thread()) {
    f();
  } else {
    QMetaObject::invokeMethod(context, f, Qt::QueuedConnection);
  }
}

}  // namespace

bool ToneEnd::Reached(QAudio::State state, qint64 processedUSecs, qint64 elapsedUSecs) const {
  if (state == QAudio::StoppedState) return true;
  if (processedUSecs >= toneUSecs) return true;
  return elapsedUSecs >= toneUSecs + 1000000;
}

QtSoundPlayer::QtSoundPlayer() { SetSoundPlayer(this); }
QtSoundPlayer::~QtSoundPlayer() { SetSoundPlayer(nullptr); }

void QtSoundPlayer::SystemBeep() {
  OnGui(this, [] { QApplication::beep(); });
}

void QtSoundPlayer::Tone(int hz, int ms) {
  OnGui(this, [this, hz, ms] { PlayTone(hz, ms); });
}

void QtSoundPlayer::PlayTone(int hz, int ms) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return;
  QAudioFormat format;
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  format.setSampleRate(22050);
  if (!device.isFormatSupported(format)) format.setSampleRate(device.preferredFormat().sampleRate());
  if (!device.isFormatSupported(format)) return;
  const std::vector<int16_t> samples = ToneSamples(hz, ms, format.sampleRate());
  auto *buffer = new QBuffer(this);
  buffer->setData(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(int16_t)));
  buffer->open(QIODevice::ReadOnly);
  auto *sink = new QAudioSink(device, format, this);
  // The sink and its data go when the tone has played (or failed).
  const ToneEnd end{format.durationForBytes(qint32(buffer->size()))};
  auto *watch = new QTimer(this);
  const auto started = std::chrono::steady_clock::now();
  connect(watch, &QTimer::timeout, this, [sink, buffer, watch, started, end] {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (!end.Reached(sink->state(), sink->processedUSecs(),
                     std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()))
      return;
    watch->stop();
    watch->deleteLater();
    sink->stop();
    sink->deleteLater();
    buffer->deleteLater();
  });
  watch->start(10);
  sink->start(buffer);
}

}  // namespace kiv
