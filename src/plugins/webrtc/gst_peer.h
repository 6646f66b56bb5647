#pragma once

#include <gst/gst.h>
#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API
#endif
#include <gst/webrtc/webrtc.h>

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

#include "webrtc/gst_media.h"
#include "webrtc/ice_servers.h"
#include "webrtc/sdp_offer.h"
#include "zelvo/platform/webrtc.h"

namespace zelvo::webrtc {

class GstPeer;

// The encoder chain of one transceiver: appsrc → convert → encoder → payloader
// → webrtcbin. It exists once the transceiver may send.
class GstSender final : public platform::RtpSender {
 public:
  GstSender(GstPeer* peer, platform::MediaKind kind) : _peer(peer), _kind(kind) {}
  ~GstSender() override;

  platform::TrackPtr track() const override { return _track; }
  QCoro::Task<void> replaceTrack(platform::TrackPtr track) override;
  void setStreams(QList<platform::StreamPtr> streams) override { _streams = std::move(streams); }
  platform::RtpParameters parameters() const override { return _parameters; }
  QCoro::Task<void> setParameters(platform::RtpParameters parameters) override;

  QList<platform::StreamPtr> streams() const { return _streams; }
  // The track id the descriptions name for this sender: its first track's,
  // or one of its own while it has none; it stays once named.
  QString msidTrack();
  // Builds the chain on webrtcbin's pad of that m-line with that payload type.
  void ensureChain(GstElement* pipeline, GstElement* webrtcbin, int mline, int payload);
  void setSending(bool sending) { _sending = sending; }
  void detach();   // before the pipeline stops: no more pushes
  void release();  // once it has stopped: the elements go
  int payload() const { return _payload; }
  GstElement* encoder() const { return _encoder; }
  void push(GstSample* sample, bool enabled);  // streaming threads
  void requestKeyFrame();                      // video: the next frame a key frame
  QVariantMap counters() const;

  std::atomic<qint64> packetsSent{0}, bytesSent{0}, framesEncoded{0};

 private:
  void attach();
  void applyBitrate();

  GstPeer* _peer;
  platform::MediaKind _kind;
  platform::TrackPtr _track;
  QString _msidTrack;
  int _token = 0;
  QList<platform::StreamPtr> _streams;
  platform::RtpParameters _parameters{{platform::RtpEncoding{}}};
  GstElement* _appsrc = nullptr;
  GstElement* _encoder = nullptr;
  GstElement* _payloader = nullptr;
  int _payload = -1;
  std::atomic<bool> _sending{true};
  std::mutex _pushLock;
  GstCaps* _lastCaps = nullptr;
  bool _released = false;
};

class GstReceiver final : public platform::RtpReceiver {
 public:
  explicit GstReceiver(platform::MediaKind kind) : _track(std::make_shared<GstTrack>(kind, QString())) {}
  platform::TrackPtr track() const override { return _track; }
  GstTrack* remoteTrack() const { return _track.get(); }
  std::atomic<qint64> packetsReceived{0}, bytesReceived{0}, framesDecoded{0};
  std::atomic<int> frameWidth{0}, frameHeight{0};
  std::atomic<int> audioPeak{0};  // of the last buffer, 0–32767

 private:
  std::shared_ptr<GstTrack> _track;
};

class GstTransceiver final : public platform::RtpTransceiver {
 public:
  GstTransceiver(GstPeer* peer, GstWebRTCRTPTransceiver* gst, platform::MediaKind kind);
  ~GstTransceiver() override;
  std::optional<QString> mid() const override;
  platform::MediaKind kind() const override { return _kind; }
  platform::SenderPtr sender() const override { return _sender; }
  platform::ReceiverPtr receiver() const override { return _receiver; }
  platform::RtpDirection direction() const override { return _direction; }
  void setDirection(platform::RtpDirection direction) override;
  std::optional<platform::RtpDirection> currentDirection() const override;

  GstWebRTCRTPTransceiver* gst() const { return _gst; }
  int mline() const;
  std::shared_ptr<GstSender> gstSender() const { return _sender; }
  std::shared_ptr<GstReceiver> gstReceiver() const { return _receiver; }
  bool everSent = false;  // a track was put on it (addTrack reuse rule)
  int serial = -1;        // its sink pad's number, the m-line it will take in our offer

 private:
  friend class GstPeer;
  GstPeer* _peer;
  GstWebRTCRTPTransceiver* _gst;
  platform::MediaKind _kind;
  platform::RtpDirection _direction = platform::RtpDirection::SendRecv;
  std::shared_ptr<GstSender> _sender;
  std::shared_ptr<GstReceiver> _receiver;
};

class GstPeer final : public platform::PeerConnection {
 public:
  GstPeer(const platform::WebRtcSettings& settings, const GstIceConfig& ice);
  ~GstPeer() override;

  QCoro::Task<platform::SessionDescription> createOffer() override;
  QCoro::Task<platform::SessionDescription> createAnswer() override;
  QCoro::Task<void> setLocalDescription(platform::SessionDescription description) override;
  QCoro::Task<void> setRemoteDescription(platform::SessionDescription description) override;
  std::optional<platform::SessionDescription> localDescription() const override;
  std::optional<platform::SessionDescription> remoteDescription() const override;
  QCoro::Task<void> addIceCandidate(platform::IceCandidate candidate) override;

  QCoro::Task<platform::SenderPtr> addTrack(platform::TrackPtr track, QList<platform::StreamPtr> streams) override;
  QCoro::Task<platform::TransceiverPtr> addTransceiver(platform::MediaKind kind, platform::RtpDirection direction,
                                                       QList<platform::StreamPtr> streams) override;
  QList<platform::SenderPtr> senders() const override;
  QList<platform::ReceiverPtr> receivers() const override;
  QList<platform::TransceiverPtr> transceivers() const override;

  platform::SignalingState signalingState() const override;
  platform::PeerConnectionState connectionState() const override { return _connectionState; }
  platform::IceConnectionState iceConnectionState() const override { return _iceState; }
  platform::IceGatheringState iceGatheringState() const override { return _gatheringState; }
  QCoro::Task<QList<platform::StatsReport>> getStats() override;
  QCoro::Task<void> close() override;

  // Makes the transceiver able to send: its chain on its m-line.
  void ensureSending(GstTransceiver* transceiver);
  bool isClosed() const { return _closed; }
  GstElement* pipeline() const { return _pipeline; }
  void markPacket();  // streaming threads: something came from the peer

 private:
  friend class GstTransceiver;
  void start();
  void shutdown();
  std::shared_ptr<GstTransceiver> wrap(GstWebRTCRTPTransceiver* gst, platform::MediaKind kind);
  std::shared_ptr<GstTransceiver> findByGst(GstWebRTCRTPTransceiver* gst) const;
  void syncTransceivers();
  void prepareForOffer(const SdpInspection& offer);
  std::shared_ptr<GstTransceiver> addSection(int mline, platform::MediaKind kind, int payload,
                                             platform::RtpDirection direction);
  void onPadAdded(GstPad* pad);  // streaming thread
  void onRemoteTrack(GstWebRTCRTPTransceiver* gst);
  void setConnectionState(platform::PeerConnectionState state);
  void checkLiveness();
  void sendPlaceholders();
  void needPlaceholders(platform::MediaKind kind);
  int nextMline() const;
  QString midOfLocal(int mline) const;
  int mlineOfRemoteMid(const QString& mid) const;
  // A created description with each sending section naming its stream and track.
  QString namingStreams(const QString& sdp);

  platform::WebRtcSettings _settings;
  GstElement* _pipeline = nullptr;
  GstElement* _webrtc = nullptr;
  QList<std::shared_ptr<GstTransceiver>> _transceivers;
  mutable std::mutex _mapLock;  // guards _receiversByGst for the streaming threads
  struct ReceiverEntry {
    GstWebRTCRTPTransceiver* gst;
    std::shared_ptr<GstReceiver> receiver;
    platform::MediaKind kind;
    int payload;
  };
  // Under BUNDLE webrtcbin may name the first transceiver on every output pad:
  // a pad is matched by its media kind and payload type instead.
  std::vector<ReceiverEntry> _receivers;
  void addReceiver(const std::shared_ptr<GstTransceiver>& t);
  std::map<QString, platform::StreamPtr> _remoteStreams;
  // The stream named for senders given none: audio and video still share one.
  QString _streamId;
  platform::PeerConnectionState _connectionState = platform::PeerConnectionState::New;
  platform::PeerConnectionState _gstState = platform::PeerConnectionState::New;
  platform::IceConnectionState _iceState = platform::IceConnectionState::New;
  platform::IceGatheringState _gatheringState = platform::IceGatheringState::New;
  bool _closed = false;
  int _pendingMlines = 0;  // sink pads asked for beyond the negotiated ones
  QTimer _liveness;
  QTimer _placeholders;
  GstSample* _placeholder = nullptr;
  QElapsedTimer _clock;
  std::atomic<qint64> _lastPacketMs{0};
  std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace zelvo::webrtc
