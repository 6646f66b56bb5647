#pragma once

#include <gst/gst.h>

#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "zelvo/platform/webrtc.h"

namespace zelvo::webrtc {

// Runs fn on the UI thread unless ctx has gone by then.
void onUiThread(QObject* ctx, std::function<void()> fn);

// Returns freed memory to the system once the UI thread is next idle: a call
// ends in several steps (peers closed, captures stopped, renderers let go),
// and one release after them all is enough.
void releaseFreedMemorySoon();

// A track's frames or audio buffers, handed out on GStreamer's threads.
// Subscribers run under the track's lock: once unsubscribe returns, the
// callback runs no more.
class GstTrack final : public platform::MediaStreamTrack {
 public:
  using Consumer = std::function<void(GstSample* sample, bool enabled)>;

  // pipeline: the capture pipeline this track owns (null for a remote track).
  GstTrack(platform::MediaKind kind, QString label, GstElement* pipeline = nullptr);
  ~GstTrack() override;

  QString id() const override { return _id; }
  platform::MediaKind kind() const override { return _kind; }
  QString label() const override { return _label; }
  bool enabled() const override { return _enabled.load(); }
  void setEnabled(bool enabled) override { _enabled = enabled; }
  bool isEnded() const override { return _ended; }
  void stop() override;

  int subscribe(Consumer consumer);
  void unsubscribe(int token);
  void deliver(GstSample* sample);  // any thread
  qint64 samplesDelivered() const { return _delivered.load(); }

 private:
  QString _id;
  platform::MediaKind _kind;
  QString _label;
  GstElement* _pipeline;
  std::atomic<bool> _enabled{true};
  bool _ended = false;
  std::atomic<qint64> _delivered{0};
  std::mutex _lock;
  std::map<int, Consumer> _consumers;
  int _next = 1;
};

class GstStream final : public platform::MediaStream {
 public:
  explicit GstStream(QString id);
  QString id() const override { return _id; }
  // What descriptions name it by: ids are labels ("local", "call"), which
  // every client would send alike.
  QString msid() const { return _msid; }
  QList<platform::TrackPtr> tracks() const override { return _tracks; }
  void addTrack(platform::TrackPtr track) override;
  void removeTrack(const platform::TrackPtr& track) override;
  QCoro::Task<void> dispose() override;

 private:
  QString _id;
  QString _msid;
  QList<platform::TrackPtr> _tracks;
};

// A black I420 frame or silence of the sample's own format.
GstBuffer* blankLike(GstSample* sample);

// What a video sender with no track sends, twice a second: a tiny black
// frame. A browser's media element that plays a stream holding a video track
// starts only once that track has shown a frame, and until then plays none of
// the stream's audio either. Renderers show nothing for it.
constexpr int kPlaceholderSide = 16;
GstSample* newPlaceholderFrame();
bool isPlaceholderFrame(GstSample* sample);

// Starts a capture pipeline whose appsink is named "sink" and wraps it in a
// track; throws PlatformError when it does not start within two seconds.
platform::TrackPtr startCapture(platform::MediaKind kind, QString label, GstElement* pipeline);

}  // namespace zelvo::webrtc
