#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "zelvo/engine/export.h"
#include "zelvo/platform/webrtc_types.h"

// The media stack for calls, shaped like the browser's WebRTC API so the call
// features read as their documents do. Every object lives on the UI thread:
// calls are made there and every signal is emitted there. An object that has
// been released (closed, stopped, disposed or destroyed) emits nothing more.
// Operations that did not happen throw PlatformError.
namespace zelvo::platform {

// A camera, microphone, screen or remote track. Disabled, a track sends black
// frames or silence; stopped, it sends nothing and cannot be restarted.
class ZELVO_ENGINE_EXPORT MediaStreamTrack : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual QString id() const = 0;
  virtual MediaKind kind() const = 0;
  virtual QString label() const = 0;  // the device's name; empty for remote tracks
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnded() const = 0;
  virtual void stop() = 0;

 signals:
  void ended();  // the source went away (a device unplugged, a window closed)
};

using TrackPtr = std::shared_ptr<MediaStreamTrack>;

class ZELVO_ENGINE_EXPORT MediaStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual QString id() const = 0;  // the label it was created with, or the remote stream id
  virtual QList<TrackPtr> tracks() const = 0;
  QList<TrackPtr> audioTracks() const { return tracksOf(MediaKind::Audio); }
  QList<TrackPtr> videoTracks() const { return tracksOf(MediaKind::Video); }
  virtual void addTrack(TrackPtr track) = 0;
  virtual void removeTrack(const TrackPtr& track) = 0;
  // Stops every track and forgets them.
  virtual QCoro::Task<void> dispose() = 0;

 signals:
  void tracksChanged();

 private:
  QList<TrackPtr> tracksOf(MediaKind kind) const {
    QList<TrackPtr> out;
    for (const auto& t : tracks())
      if (t && t->kind() == kind) out << t;
    return out;
  }
};

using StreamPtr = std::shared_ptr<MediaStream>;

class ZELVO_ENGINE_EXPORT RtpSender : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual TrackPtr track() const = 0;
  // Swaps what the sender sends without renegotiation; nothing sends nothing.
  virtual QCoro::Task<void> replaceTrack(TrackPtr track) = 0;
  virtual void setStreams(QList<StreamPtr> streams) = 0;
  virtual RtpParameters parameters() const = 0;
  virtual QCoro::Task<void> setParameters(RtpParameters parameters) = 0;
};

using SenderPtr = std::shared_ptr<RtpSender>;

class ZELVO_ENGINE_EXPORT RtpReceiver : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual TrackPtr track() const = 0;
};

using ReceiverPtr = std::shared_ptr<RtpReceiver>;

class ZELVO_ENGINE_EXPORT RtpTransceiver : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual std::optional<QString> mid() const = 0;
  virtual MediaKind kind() const = 0;
  virtual SenderPtr sender() const = 0;
  virtual ReceiverPtr receiver() const = 0;
  virtual RtpDirection direction() const = 0;
  virtual void setDirection(RtpDirection direction) = 0;
  // The negotiated direction; none before negotiation.
  virtual std::optional<RtpDirection> currentDirection() const = 0;
};

using TransceiverPtr = std::shared_ptr<RtpTransceiver>;

struct TrackEvent {
  TrackPtr track;
  QList<StreamPtr> streams;
  ReceiverPtr receiver;
  TransceiverPtr transceiver;
};

class ZELVO_ENGINE_EXPORT PeerConnection : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual QCoro::Task<SessionDescription> createOffer() = 0;
  virtual QCoro::Task<SessionDescription> createAnswer() = 0;
  virtual QCoro::Task<void> setLocalDescription(SessionDescription description) = 0;
  virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
  virtual std::optional<SessionDescription> localDescription() const = 0;
  virtual std::optional<SessionDescription> remoteDescription() const = 0;
  virtual QCoro::Task<void> addIceCandidate(IceCandidate candidate) = 0;

  virtual QCoro::Task<SenderPtr> addTrack(TrackPtr track, QList<StreamPtr> streams) = 0;
  virtual QCoro::Task<TransceiverPtr> addTransceiver(MediaKind kind, RtpDirection direction,
                                                     QList<StreamPtr> streams) = 0;
  virtual QList<SenderPtr> senders() const = 0;
  virtual QList<ReceiverPtr> receivers() const = 0;
  virtual QList<TransceiverPtr> transceivers() const = 0;

  virtual SignalingState signalingState() const = 0;
  virtual PeerConnectionState connectionState() const = 0;
  virtual IceConnectionState iceConnectionState() const = 0;
  virtual IceGatheringState iceGatheringState() const = 0;

  virtual QCoro::Task<QList<StatsReport>> getStats() = 0;
  // Releases the connection; it emits nothing afterwards.
  virtual QCoro::Task<void> close() = 0;

 signals:
  void connectionStateChanged(zelvo::platform::PeerConnectionState state);
  void iceConnectionStateChanged(zelvo::platform::IceConnectionState state);
  void iceGatheringStateChanged(zelvo::platform::IceGatheringState state);
  void signalingStateChanged(zelvo::platform::SignalingState state);
  void iceCandidate(const zelvo::platform::IceCandidate& candidate);
  void track(const zelvo::platform::TrackEvent& event);
  void renegotiationNeeded();
};

// Draws a stream's video track (or its first one). Its value changes when the
// frames' size or rotation changes; the frames themselves come per frameReady.
class ZELVO_ENGINE_EXPORT VideoRenderer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual QCoro::Task<void> initialize() = 0;
  virtual StreamPtr source() const = 0;
  // Shows the stream's track of that id, or its first video track; nothing detaches.
  virtual QCoro::Task<void> setSource(StreamPtr stream, std::optional<QString> trackId = std::nullopt) = 0;
  virtual double frameWidth() const = 0;   // 0 before the first frame
  virtual double frameHeight() const = 0;
  virtual int rotation() const = 0;        // 0, 90, 180 or 270
  virtual int framesRendered() const = 0;
  // The newest picture (premultiplied ARGB32), null before the first frame.
  virtual QImage currentFrame() const = 0;
  // The newest picture at that size in pixels (the caller keeps the aspect),
  // so that drawing it needs no scaling; the full picture by default.
  virtual QImage scaledFrame(QSize size) const {
    (void)size;
    return currentFrame();
  }
  virtual QCoro::Task<void> dispose() = 0;

 signals:
  void valueChanged();  // frame size or rotation
  void frameReady();    // a new picture, coalesced to the UI thread's pace
};

using RendererPtr = std::shared_ptr<VideoRenderer>;

class WebRtc {
 public:
  static constexpr const char* kServiceId = "zelvo.webrtc";
  virtual ~WebRtc() = default;

  virtual bool isAvailable() const = 0;
  virtual QString backendDescription() const = 0;

  virtual WebRtcSettings settings() const = 0;
  virtual void setSettings(WebRtcSettings settings) = 0;

  virtual QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(RtcConfiguration configuration) = 0;
  // An empty local stream with that label.
  virtual StreamPtr createLocalStream(QString label) = 0;
  // Camera and microphone; throws PlatformError when nothing asked for can be opened.
  virtual QCoro::Task<StreamPtr> getUserMedia(MediaConstraints constraints) = 0;
  // The screen or window whose source id is the video constraint's device id.
  virtual QCoro::Task<StreamPtr> getDisplayMedia(MediaConstraints constraints) = 0;
  virtual QCoro::Task<QList<DesktopSource>> getDesktopSources(QList<DesktopSourceKind> kinds, QSize thumbnailSize) = 0;
  virtual RendererPtr createRenderer() = 0;
};

}  // namespace zelvo::platform

Q_DECLARE_METATYPE(zelvo::platform::IceCandidate)
Q_DECLARE_METATYPE(zelvo::platform::TrackEvent)
