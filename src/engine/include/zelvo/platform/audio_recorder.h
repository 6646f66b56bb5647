#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace zelvo::platform {

class AudioRecorder {
 public:
  static constexpr const char* kServiceId = "zelvo.audio_recorder";
  virtual ~AudioRecorder() = default;

  virtual bool isAvailable() const = 0;
  // Throws PlatformError when recording cannot start.
  virtual QCoro::Task<void> start(QString path) = 0;
  // The path of the finished recording.
  virtual QCoro::Task<QString> stop() = 0;
};

}  // namespace zelvo::platform
