#pragma once

#include <QString>
#include <memory>

#include "zelvo/platform/webrtc.h"

namespace zelvo::webrtc {

// What the plug-in publishes at start: the media stack's interface, with the
// stack itself (GStreamer, libnice) opened from its own library by the first
// use of any of it. Where that library cannot be opened the stack is
// unavailable: isAvailable() says so and every operation throws PlatformError.
class DeferredWebRtc final : public platform::WebRtc {
 public:
  // libraryPath empty: the media library beside this plug-in.
  explicit DeferredWebRtc(QString libraryPath = {});

  bool isAvailable() const override;
  QString backendDescription() const override;
  platform::WebRtcSettings settings() const override;
  void setSettings(platform::WebRtcSettings settings) override;

  QCoro::Task<std::shared_ptr<platform::PeerConnection>> createPeerConnection(
      platform::RtcConfiguration configuration) override;
  platform::StreamPtr createLocalStream(QString label) override;
  QCoro::Task<platform::StreamPtr> getUserMedia(platform::MediaConstraints constraints) override;
  QCoro::Task<platform::StreamPtr> getDisplayMedia(platform::MediaConstraints constraints) override;
  QCoro::Task<QList<platform::DesktopSource>> getDesktopSources(QList<platform::DesktopSourceKind> kinds,
                                                                QSize thumbnailSize) override;
  platform::RendererPtr createRenderer() override;

  // Where the media library is looked for by default.
  static QString defaultLibraryPath();

 private:
  // The stack, opened on the first call; null where it could not be.
  platform::WebRtc* media() const;
  platform::WebRtc& required() const;

  QString _libraryPath;
  mutable bool _tried = false;
  mutable QString _error;
  mutable std::unique_ptr<platform::WebRtc> _media;
};

}  // namespace zelvo::webrtc
