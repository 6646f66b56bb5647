#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <QByteArray>
#include <QList>
#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>

#include "webrtc/gst_media.h"
#include "zelvo/platform/webrtc.h"

namespace zelvo::webrtc {

// Keeps the newest frame of a track; converts it to an image only when asked.
class GstRenderer final : public platform::VideoRenderer {
 public:
  GstRenderer() = default;
  ~GstRenderer() override;

  QCoro::Task<void> initialize() override;
  platform::StreamPtr source() const override { return _stream; }
  QCoro::Task<void> setSource(platform::StreamPtr stream, std::optional<QString> trackId) override;
  double frameWidth() const override { return _width.load(); }
  double frameHeight() const override { return _height.load(); }
  int rotation() const override { return 0; }
  int framesRendered() const override { return _frames.load(); }
  QImage currentFrame() const override;
  QImage scaledFrame(QSize size) const override;
  QCoro::Task<void> dispose() override;

 private:
  void attach();
  void detach();
  void onSample(GstSample* sample);  // streaming threads
  void publish();                    // UI thread

  platform::StreamPtr _stream;
  std::optional<QString> _trackId;
  std::shared_ptr<platform::MediaStreamTrack> _track;
  QMetaObject::Connection _tracksChanged;
  int _token = 0;
  bool _disposed = false;
  // Set with each frame, before it is counted: whoever sees a frame counted
  // sees its size too, though the UI thread has not been told yet.
  std::atomic<int> _width{0}, _height{0};
  std::atomic<int> _frames{0};
  int _shownWidth = 0, _shownHeight = 0;  // as last announced by valueChanged
  std::atomic<bool> _pending{false};
  mutable std::mutex _lock;
  GstSample* _latest = nullptr;
  mutable QImage _image;
  mutable int _imageFrame = -1;
  // The last scaled picture, and the converters that made it (to RGB and
  // scaled, in the order that suits the size), kept while the formats stay.
  mutable QImage _scaled;
  mutable int _scaledFrame = -1;
  mutable GstVideoConverter* _toRgb = nullptr;
  mutable GstVideoConverter* _scaler = nullptr;
  mutable QByteArray _shrunk;  // a shrinking frame at the size asked for, in its own format
  mutable QList<QImage> _spare;  // pictures made before, for reuse
  QImage reusedImage(QSize size) const;
  std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace zelvo::webrtc
