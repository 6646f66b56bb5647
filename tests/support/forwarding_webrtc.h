/*
 * Each method passes its arguments straight to the wrapped stack and returns that stack's result
 * unchanged, so a subclass overrides one call and leaves the rest as they were. An override can
 * still reach the real call through inner(). Calls the wrapped stack makes on itself do not come
 * back through the overrides.
 */
#pragma once

// A media stack that hands every call to another one: a test overrides only
// what it changes (a camera refused, for instance).
#include <memory>

#include "zelvo/platform/webrtc.h"

namespace zelvo::test {

class ForwardingWebRtc : public platform::WebRtc {
 public:
  // The pointer must hold a stack: it is not checked here, and the methods dereference it
  // directly. Sharing ownership keeps the stack alive as long as the wrapper.
  explicit ForwardingWebRtc(std::shared_ptr<platform::WebRtc> inner) : _inner(std::move(inner)) {}
  bool isAvailable() const override { return _inner->isAvailable(); }
  QString backendDescription() const override { return _inner->backendDescription(); }
  platform::WebRtcSettings settings() const override { return _inner->settings(); }
  void setSettings(platform::WebRtcSettings s) override { _inner->setSettings(std::move(s)); }
  QCoro::Task<std::shared_ptr<platform::PeerConnection>> createPeerConnection(
      platform::RtcConfiguration configuration) override {
    // The inner task is handed on without being awaited, so the wrapper adds no coroutine of its
    // own.
    return _inner->createPeerConnection(std::move(configuration));
  }
  platform::StreamPtr createLocalStream(QString label) override { return _inner->createLocalStream(std::move(label)); }
  QCoro::Task<platform::StreamPtr> getUserMedia(platform::MediaConstraints c) override {
    return _inner->getUserMedia(std::move(c));
  }
  QCoro::Task<platform::StreamPtr> getDisplayMedia(platform::MediaConstraints c) override {
    return _inner->getDisplayMedia(std::move(c));
  }
  QCoro::Task<QList<platform::DesktopSource>> getDesktopSources(QList<platform::DesktopSourceKind> kinds,
                                                                QSize size) override {
    return _inner->getDesktopSources(std::move(kinds), size);
  }
  platform::RendererPtr createRenderer() override { return _inner->createRenderer(); }

 protected:
  platform::WebRtc& inner() { return *_inner; }

 private:
  std::shared_ptr<platform::WebRtc> _inner;
};

}  // namespace zelvo::test
