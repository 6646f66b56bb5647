#include "webrtc/gst_renderer.h"

#include <gst/video/video.h>

#include <algorithm>

namespace zelvo::webrtc {

using namespace platform;

GstRenderer::~GstRenderer() {
  *_alive = false;
  detach();
  if (_converter) gst_video_converter_free(_converter);
  std::lock_guard guard(_lock);
  if (_latest) gst_sample_unref(_latest);
}

QCoro::Task<void> GstRenderer::initialize() { co_return; }

QCoro::Task<void> GstRenderer::setSource(StreamPtr stream, std::optional<QString> trackId) {
  if (_disposed) co_return;
  detach();
  _stream = std::move(stream);
  _trackId = std::move(trackId);
  if (_stream) {
    // A stream whose video track comes later (a camera switched on) is followed.
    _tracksChanged = connect(_stream.get(), &MediaStream::tracksChanged, this, [this] {
      if (_track && _stream && _stream->tracks().contains(_track)) return;
      attach();
    });
  }
  attach();
  if (!_stream && (_shownWidth != 0 || _shownHeight != 0 || _width.load() != 0)) {
    _width = _height = 0;
    _shownWidth = _shownHeight = 0;
    std::lock_guard guard(_lock);
    if (_latest) gst_sample_unref(std::exchange(_latest, nullptr));
  }
  if (!_stream) emit valueChanged();
  co_return;
}

void GstRenderer::attach() {
  if (auto* t = dynamic_cast<GstTrack*>(_track.get()); t && _token) t->unsubscribe(_token);
  _token = 0;
  _track.reset();
  if (!_stream) return;
  for (const auto& t : _stream->videoTracks()) {
    if (_trackId && t->id() != *_trackId) continue;
    _track = t;
    break;
  }
  if (!_track && _trackId) {
    const auto video = _stream->videoTracks();
    if (!video.isEmpty()) _track = video.first();
  }
  if (auto* t = dynamic_cast<GstTrack*>(_track.get()))
    _token = t->subscribe([this](GstSample* s, bool enabled) {
      if (enabled) {
        onSample(s);
      } else {
        // A disabled track shows black, as the other side sees it.
        GstBuffer* blank = blankLike(s);
        GstSample* black = gst_sample_new(blank, gst_sample_get_caps(s), nullptr, nullptr);
        gst_buffer_unref(blank);
        onSample(black);
        gst_sample_unref(black);
      }
    });
}

void GstRenderer::detach() {
  if (auto* t = dynamic_cast<GstTrack*>(_track.get()); t && _token) t->unsubscribe(_token);
  _token = 0;
  _track.reset();
  if (_tracksChanged) disconnect(_tracksChanged);
  _tracksChanged = {};
}

void GstRenderer::onSample(GstSample* sample) {
  // The other side's video section with nothing on it: no picture, and the
  // last one goes (a shared screen stopped without a camera to go back to).
  if (isPlaceholderFrame(sample)) {
    {
      std::lock_guard guard(_lock);
      if (!_latest) return;
      gst_sample_unref(std::exchange(_latest, nullptr));
    }
    _width = _height = 0;
    if (_pending.exchange(true)) return;
    auto alive = _alive;
    onUiThread(this, [this, alive] {
      if (*alive) publish();
    });
    return;
  }
  if (const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0)) {
    int w = 0, h = 0;
    gst_structure_get_int(s, "width", &w);
    gst_structure_get_int(s, "height", &h);
    _width = w;
    _height = h;
  }
  {
    std::lock_guard guard(_lock);
    gst_sample_ref(sample);
    if (_latest) gst_sample_unref(_latest);
    _latest = sample;
  }
  ++_frames;
  if (_pending.exchange(true)) return;
  auto alive = _alive;
  onUiThread(this, [this, alive] {
    if (*alive) publish();
  });
}

void GstRenderer::publish() {
  _pending = false;
  if (_disposed) return;
  const int w = _width.load(), h = _height.load();
  if (w != _shownWidth || h != _shownHeight) {
    _shownWidth = w;
    _shownHeight = h;
    emit valueChanged();
  }
  emit frameReady();
}

QImage GstRenderer::currentFrame() const {
  GstSample* sample = nullptr;
  int frame = 0;
  {
    std::lock_guard guard(_lock);
    if (!_latest) return {};
    sample = gst_sample_ref(_latest);
    frame = _frames.load();
  }
  if (frame == _imageFrame) {
    gst_sample_unref(sample);
    return _image;
  }
  GstVideoInfo info;
  GstVideoFrame vf;
  QImage out;
  if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
      GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420 &&
      gst_video_frame_map(&vf, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    out = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    const auto* yp = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 0));
    const auto* up = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 1));
    const auto* vp = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 2));
    const int ys = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 0), us = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 1),
              vs = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 2);
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < w; ++x) {
        const int c = yp[y * ys + x] - 16, d = up[(y / 2) * us + x / 2] - 128, e = vp[(y / 2) * vs + x / 2] - 128;
        const auto clip = [](int v) { return std::clamp(v, 0, 255); };
        line[x] = qRgb(clip((298 * c + 409 * e + 128) >> 8), clip((298 * c - 100 * d - 208 * e + 128) >> 8),
                       clip((298 * c + 516 * d + 128) >> 8));
      }
    }
    gst_video_frame_unmap(&vf);
  }
  gst_sample_unref(sample);
  _image = out;
  _imageFrame = frame;
  return out;
}

// Converted and scaled in one pass by GStreamer's converter (bilinear, one
// thread): a view then copies the picture as it is, where scaling a full-size
// one on every frame cost the drawing thread most of its time.
QImage GstRenderer::scaledFrame(QSize size) const {
  if (size.isEmpty()) return currentFrame();
  GstSample* sample = nullptr;
  int frame = 0;
  {
    std::lock_guard guard(_lock);
    if (!_latest) return {};
    sample = gst_sample_ref(_latest);
    frame = _frames.load();
  }
  if (frame == _scaledFrame && size == _scaled.size()) {
    gst_sample_unref(sample);
    return _scaled;
  }
  GstVideoInfo in;
  QImage out;
  GstVideoFrame source;
  if (gst_video_info_from_caps(&in, gst_sample_get_caps(sample)) &&
      gst_video_frame_map(&source, &in, gst_sample_get_buffer(sample), GST_MAP_READ)) {
    if (!_converter || size != _converterOut || !gst_video_info_is_equal(&in, &_converterIn)) {
      if (_converter) gst_video_converter_free(std::exchange(_converter, nullptr));
      GstVideoInfo target;
      gst_video_info_set_format(&target, GST_VIDEO_FORMAT_BGRA, guint(size.width()), guint(size.height()));
      // The converter changes neither the rate nor the pixels' shape.
      GST_VIDEO_INFO_FPS_N(&target) = GST_VIDEO_INFO_FPS_N(&in);
      GST_VIDEO_INFO_FPS_D(&target) = GST_VIDEO_INFO_FPS_D(&in);
      _converter = gst_video_converter_new(
          &in, &target,
          gst_structure_new("GstVideoConverter", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
                            GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
                            GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_THREADS,
                            G_TYPE_UINT, 1u, nullptr));
      _converterIn = in;
      _converterOut = size;
    }
    // Opaque: drawn as a plain copy.
    out = QImage(size, QImage::Format_RGB32);
    GstVideoInfo target;
    gst_video_info_set_format(&target, GST_VIDEO_FORMAT_BGRA, guint(size.width()), guint(size.height()));
    target.stride[0] = int(out.bytesPerLine());
    target.size = gsize(out.sizeInBytes());
    GstBuffer* wrapped = gst_buffer_new_wrapped_full(GstMemoryFlags(0), out.bits(), gsize(out.sizeInBytes()), 0,
                                                     gsize(out.sizeInBytes()), nullptr, nullptr);
    GstVideoFrame dest;
    GST_VIDEO_INFO_FPS_N(&target) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&target) = GST_VIDEO_INFO_FPS_D(&in);
    if (_converter && gst_video_frame_map(&dest, &target, wrapped, GST_MAP_WRITE)) {
      gst_video_converter_frame(_converter, &source, &dest);
      gst_video_frame_unmap(&dest);
    } else {
      out = QImage();
    }
    gst_buffer_unref(wrapped);
    gst_video_frame_unmap(&source);
  }
  gst_sample_unref(sample);
  _scaled = out;
  _scaledFrame = frame;
  return out;
}

QCoro::Task<void> GstRenderer::dispose() {
  _disposed = true;
  *_alive = false;
  detach();
  _stream.reset();
  // Nothing is drawn from a disposed renderer: its last frame and picture
  // (megabytes) go now, not whenever its last holder lets it go.
  {
    std::lock_guard guard(_lock);
    if (_latest) gst_sample_unref(std::exchange(_latest, nullptr));
  }
  _image = QImage();
  _imageFrame = -1;
  _scaled = QImage();
  _scaledFrame = -1;
  if (_converter) gst_video_converter_free(std::exchange(_converter, nullptr));
  releaseFreedMemorySoon();
  co_return;
}

}  // namespace zelvo::webrtc
