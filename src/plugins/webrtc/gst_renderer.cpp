#include "webrtc/gst_renderer.h"

#include <gst/video/video.h>

#include <algorithm>

namespace zelvo::webrtc {

using namespace platform;

GstRenderer::~GstRenderer() {
  *_alive = false;
  detach();
  for (GstVideoConverter* c : {_toRgb, _scaler})
    if (c) gst_video_converter_free(c);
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

namespace {

// BGRA of that size at the source's rate: a QImage's own layout on
// little-endian machines (ARGB32, RGB32).
GstVideoInfo bgraInfo(const GstVideoInfo& source, QSize size) {
  GstVideoInfo info;
  gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGRA, guint(size.width()), guint(size.height()));
  GST_VIDEO_INFO_FPS_N(&info) = GST_VIDEO_INFO_FPS_N(&source);
  GST_VIDEO_INFO_FPS_D(&info) = GST_VIDEO_INFO_FPS_D(&source);
  return info;
}

// One GStreamer converter kept while its formats stay: bilinear, one thread.
void ensureConverter(GstVideoConverter*& converter, const GstVideoInfo& in, const GstVideoInfo& out) {
  if (converter) {
    if (gst_video_info_is_equal(gst_video_converter_get_in_info(converter), &in) &&
        gst_video_info_is_equal(gst_video_converter_get_out_info(converter), &out))
      return;
    gst_video_converter_free(std::exchange(converter, nullptr));
  }
  converter = gst_video_converter_new(
      const_cast<GstVideoInfo*>(&in), const_cast<GstVideoInfo*>(&out),
      gst_structure_new("GstVideoConverter", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
                        GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
                        GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_THREADS,
                        G_TYPE_UINT, 1u, nullptr));
}

// The picture's pixels to write into, shared or not: a reused picture is
// written while the renderer's own lists still hold it, which must not copy it.
uchar* pixelsOf(QImage& image) { return const_cast<uchar*>(image.constBits()); }

// Runs the converter from a mapped frame into the image (of the converter's out size).
bool convertInto(GstVideoConverter* converter, const GstVideoFrame* source, QImage& image, const GstVideoInfo& layout) {
  if (!converter || image.isNull()) return false;
  GstVideoInfo info = layout;
  info.stride[0] = int(image.bytesPerLine());
  info.size = gsize(image.sizeInBytes());
  GstBuffer* wrapped = gst_buffer_new_wrapped_full(GstMemoryFlags(0), pixelsOf(image), info.size, 0, info.size, nullptr,
                                                   nullptr);
  GstVideoFrame dest;
  const bool mapped = gst_video_frame_map(&dest, &info, wrapped, GST_MAP_WRITE);
  if (mapped) {
    gst_video_converter_frame(converter, source, &dest);
    gst_video_frame_unmap(&dest);
  }
  gst_buffer_unref(wrapped);
  return mapped;
}

}  // namespace

// A picture of that size that nobody else holds any more (the views and the
// scene graph let go of earlier frames), or a new one: megabytes a frame are
// not asked of the allocator, and the pages faulted in, thirty times a second.
QImage GstRenderer::reusedImage(QSize size) const {
  for (QImage& image : _spare)
    if (image.size() == size && image.isDetached()) return image;
  QImage image(size, QImage::Format_RGB32);
  if (_spare.size() >= 4) _spare.removeFirst();
  _spare.append(image);
  return image;
}

// Made with GStreamer's converters in two steps, each on its fast path (one
// converter doing both is slower): a picture made larger goes to RGB at the
// frame's size and is then scaled; one made smaller (the own preview) is
// scaled in the frame's format first, so that only the small picture is
// turned to RGB. A view then copies the picture as it is, where scaling a
// full-size one on every frame cost the drawing thread most of its time.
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
    const QSize native(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in));
    if (size == native) {
      const GstVideoInfo rgb = bgraInfo(in, native);
      ensureConverter(_toRgb, in, rgb);
      QImage full = reusedImage(native);
      if (convertInto(_toRgb, &source, full, rgb)) out = full;
      gst_video_frame_unmap(&source);
    } else if (size.width() <= native.width() && size.height() <= native.height()) {
      GstVideoInfo small;
      gst_video_info_set_format(&small, GST_VIDEO_INFO_FORMAT(&in), guint(size.width()), guint(size.height()));
      GST_VIDEO_INFO_FPS_N(&small) = GST_VIDEO_INFO_FPS_N(&in);
      GST_VIDEO_INFO_FPS_D(&small) = GST_VIDEO_INFO_FPS_D(&in);
      // The frame's own colours: only the size changes in this step.
      small.colorimetry = in.colorimetry;
      small.chroma_site = in.chroma_site;
      ensureConverter(_scaler, in, small);
      if (_shrunk.size() != qsizetype(small.size)) _shrunk = QByteArray(qsizetype(small.size), Qt::Uninitialized);
      GstBuffer* wrapped = gst_buffer_new_wrapped_full(GstMemoryFlags(0), _shrunk.data(), small.size, 0, small.size,
                                                       nullptr, nullptr);
      GstVideoFrame shrunk;
      if (gst_video_frame_map(&shrunk, &small, wrapped, GST_MAP_READWRITE)) {
        gst_video_converter_frame(_scaler, &source, &shrunk);
        const GstVideoInfo rgb = bgraInfo(in, size);
        ensureConverter(_toRgb, small, rgb);
        out = reusedImage(size);
        if (!convertInto(_toRgb, &shrunk, out, rgb)) out = QImage();
        gst_video_frame_unmap(&shrunk);
      }
      gst_buffer_unref(wrapped);
      gst_video_frame_unmap(&source);
    } else {
      const GstVideoInfo rgb = bgraInfo(in, native);
      ensureConverter(_toRgb, in, rgb);
      // Opaque: drawn as a plain copy.
      QImage full = reusedImage(native);
      if (convertInto(_toRgb, &source, full, rgb)) out = full;
      gst_video_frame_unmap(&source);
      if (!out.isNull()) {
        const GstVideoInfo scaled = bgraInfo(in, size);
        ensureConverter(_scaler, rgb, scaled);
        GstVideoFrame fullFrame;
        GstVideoInfo fullInfo = rgb;
        fullInfo.stride[0] = int(full.bytesPerLine());
        GstBuffer* wrapped = gst_buffer_new_wrapped_full(GstMemoryFlags(0), pixelsOf(full),
                                                         gsize(full.sizeInBytes()), 0, gsize(full.sizeInBytes()),
                                                         nullptr, nullptr);
        out = reusedImage(size);
        if (!gst_video_frame_map(&fullFrame, &fullInfo, wrapped, GST_MAP_READ)) {
          out = QImage();
        } else {
          if (!convertInto(_scaler, &fullFrame, out, scaled)) out = QImage();
          gst_video_frame_unmap(&fullFrame);
        }
        gst_buffer_unref(wrapped);
      }
    }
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
  _spare.clear();
  _shrunk = QByteArray();
  for (GstVideoConverter** c : {&_toRgb, &_scaler})
    if (*c) gst_video_converter_free(std::exchange(*c, nullptr));
  releaseFreedMemorySoon();
  co_return;
}

}  // namespace zelvo::webrtc
