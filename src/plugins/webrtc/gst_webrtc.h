#pragma once

#include <mutex>

#include "zelvo/platform/webrtc.h"

namespace zelvo::webrtc {

// The media stack on GStreamer: webrtcbin with libnice, VP8 and Opus.
class GstWebRtc final : public platform::WebRtc {
 public:
  // Settings start from the environment: ZELVO_WEBRTC_TEST_SOURCES=1,
  // ZELVO_WEBRTC_ICE_ADDRESSES (comma-separated), ZELVO_WEBRTC_STUN,
  // ZELVO_WEBRTC_AUDIO_OUTPUT ("null").
  GstWebRtc();

  bool isAvailable() const override;
  QString backendDescription() const override;
  platform::WebRtcSettings settings() const override { return _settings; }
  void setSettings(platform::WebRtcSettings settings) override { _settings = std::move(settings); }

  QCoro::Task<std::shared_ptr<platform::PeerConnection>> createPeerConnection(
      platform::RtcConfiguration configuration) override;
  platform::StreamPtr createLocalStream(QString label) override;
  QCoro::Task<platform::StreamPtr> getUserMedia(platform::MediaConstraints constraints) override;
  QCoro::Task<platform::StreamPtr> getDisplayMedia(platform::MediaConstraints constraints) override;
  QCoro::Task<QList<platform::DesktopSource>> getDesktopSources(QList<platform::DesktopSourceKind> kinds,
                                                                QSize thumbnailSize) override;
  platform::RendererPtr createRenderer() override;

 private:
  platform::TrackPtr openMicrophone();
  platform::TrackPtr openCamera(const platform::VideoConstraints& video);
  platform::TrackPtr openScreen(const platform::VideoConstraints& video);

  // GStreamer reads its plug-in registry when it starts (hundreds of
  // milliseconds): that waits for the first use, not the program's start.
  void start() const;

  mutable std::once_flag _started;
  mutable bool _available = false;
  platform::WebRtcSettings _settings;
};

}  // namespace zelvo::webrtc
