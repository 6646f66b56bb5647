#pragma once

#include <QImage>

#include "zelvo/platform/webrtc.h"

namespace zelvo::test {

// A renderer whose frames the test hands in: each push is one new picture,
// and a change of size or rotation is announced as the real one does.
class CallTestRenderer final : public platform::VideoRenderer {
 public:
  QCoro::Task<void> initialize() override { co_return; }
  platform::StreamPtr source() const override { return _stream; }
  QCoro::Task<void> setSource(platform::StreamPtr stream, std::optional<QString>) override {
    _stream = std::move(stream);
    co_return;
  }
  double frameWidth() const override { return _frame.width(); }
  double frameHeight() const override { return _frame.height(); }
  int rotation() const override { return _rotation; }
  int framesRendered() const override { return _pushed; }
  QImage currentFrame() const override {
    ++taken;
    return _frame;
  }
  QCoro::Task<void> dispose() override { co_return; }

  // A null picture takes the size back to 0 x 0.
  void push(QImage frame, int rotation = 0) {
    const bool changed = frame.size() != _frame.size() || rotation != _rotation;
    _frame = std::move(frame);
    _rotation = rotation;
    ++_pushed;
    if (changed) emit valueChanged();
    emit frameReady();
  }

  mutable int taken = 0;

 private:
  platform::StreamPtr _stream;
  QImage _frame;
  int _rotation = 0;
  int _pushed = 0;
};

}  // namespace zelvo::test
