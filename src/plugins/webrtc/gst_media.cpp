/*
 * Carries media samples from GStreamer threads to subscribers, and starts the capture pipelines
 * that produce them. startCapture() hands a pipeline to a GstTrack, and an appsink callback feeds
 * each pulled sample to deliver(), which runs the subscribers in turn under the track's lock.
 * stop() sets the pipeline to NULL before it clears the subscribers and emits ended(), so the
 * track's own capture has gone quiet by then. Streams group tracks and report changes to the
 * group. Blank buffers and placeholder frames stand in for media that is disabled or absent.
 */
#include "webrtc/gst_media.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QUuid>
#include <cstring>

#include "zelvo/engine/allocator.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo::webrtc {

using platform::MediaKind;
using platform::PlatformError;

void onUiThread(QObject* ctx, std::function<void()> fn) {
  if (!ctx) return;
  QMetaObject::invokeMethod(ctx, std::move(fn), Qt::QueuedConnection);
}

void releaseFreedMemorySoon() {
  static std::atomic<bool> pending{false};
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application there is no event loop to queue on, so the release happens at once on
  // the calling thread.
  if (!app) return engine::releaseFreedMemory();
  // exchange() returns the old value: of three requests made before the event loop runs, the first
  // queues the call and the other two return here.
  if (pending.exchange(true)) return;
  QMetaObject::invokeMethod(
      app,
      [] {
        // Cleared before the work, so that a request arriving during the release queues another
        // run instead of being lost.
        pending = false;
        // The streaming threads of stopped pipelines wait in GLib's pool
        // for work that may never come: they end now, not at the program's end.
        g_thread_pool_stop_unused_threads();
        engine::releaseFreedMemory();
      },
      Qt::QueuedConnection);
}

GstTrack::GstTrack(MediaKind kind, QString label, GstElement* pipeline)
    : _id(QUuid::createUuid().toString(QUuid::WithoutBraces)), _kind(kind), _label(std::move(label)),
      _pipeline(pipeline) {}

GstTrack::~GstTrack() { stop(); }

void GstTrack::stop() {
  if (_pipeline) {
    // The state change waits for the streaming thread, which may be inside deliver() and hold
    // _lock, so it has to come before the lock is taken below.
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
    releaseFreedMemorySoon();
  }
  {
    std::lock_guard guard(_lock);
    _consumers.clear();
  }
  if (!_ended) {
    _ended = true;
    emit ended();
  }
}

int GstTrack::subscribe(Consumer consumer) {
  std::lock_guard guard(_lock);
  // Tokens start at 1, which leaves 0 to mean that the track had ended and nothing was registered.
  if (_ended) return 0;
  const int token = _next++;
  _consumers.emplace(token, std::move(consumer));
  return token;
}

void GstTrack::unsubscribe(int token) {
  std::lock_guard guard(_lock);
  _consumers.erase(token);
}

// A consumer must not subscribe or unsubscribe on this same track: the lock is held around the
// calls and std::mutex is not recursive.
void GstTrack::deliver(GstSample* sample) {
  ++_delivered;
  const bool on = _enabled.load();
  std::lock_guard guard(_lock);
  for (auto& [token, consumer] : _consumers) consumer(sample, on);
}

GstStream::GstStream(QString id) : _id(std::move(id)), _msid(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

void GstStream::addTrack(platform::TrackPtr track) {
  if (!track) return;
  for (const auto& t : _tracks)
    if (t->id() == track->id()) return;
  _tracks << track;
  emit tracksChanged();
}

void GstStream::removeTrack(const platform::TrackPtr& track) {
  if (_tracks.removeAll(track) > 0) emit tracksChanged();
}

QCoro::Task<void> GstStream::dispose() {
  // The list is emptied before the stops, so a slot that runs on ended() already sees a stream
  // without tracks.
  const auto tracks = std::exchange(_tracks, {});
  for (const auto& t : tracks) t->stop();
  if (!tracks.isEmpty()) emit tracksChanged();
  co_return;
}

GstBuffer* blankLike(GstSample* sample) {
  GstBuffer* source = gst_sample_get_buffer(sample);
  const gsize size = gst_buffer_get_size(source);
  GstBuffer* blank = gst_buffer_new_allocate(nullptr, size, nullptr);
  GstMapInfo map;
  if (!gst_buffer_map(blank, &map, GST_MAP_WRITE)) return blank;
  GstVideoInfo info;
  GstCaps* caps = gst_sample_get_caps(sample);
  if (caps && gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420) {
    // Luma 16, chroma 128: black in limited range.
    const gsize luma = GST_VIDEO_INFO_PLANE_OFFSET(&info, 1);
    // Plane 1 is where chroma begins: a tightly packed 640x480 frame gets 307200 bytes of 16 and
    // then 153600 of 128.
    std::memset(map.data, 16, std::min(luma, map.size));
    if (luma < map.size) std::memset(map.data + luma, 128, map.size - luma);
  } else {
    std::memset(map.data, 0, map.size);
  }
  gst_buffer_unmap(blank, &map);
  return blank;
}

GstSample* newPlaceholderFrame() {
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
                                      kPlaceholderSide, "height", G_TYPE_INT, kPlaceholderSide, "framerate",
                                      GST_TYPE_FRACTION, 2, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  constexpr gsize luma = gsize(kPlaceholderSide) * kPlaceholderSide;
  // With a side of 16, luma takes 256 bytes and the two chroma planes 128 together, 384 in all.
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, luma * 3 / 2, nullptr);
  gst_buffer_memset(buffer, 0, 16, luma);
  gst_buffer_memset(buffer, luma, 128, luma / 2);
  GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
  gst_buffer_unref(buffer);
  gst_caps_unref(caps);
  return sample;
}

bool isPlaceholderFrame(GstSample* sample) {
  GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
  const GstStructure* s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
  int w = 0, h = 0;
  return s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) &&
         w <= kPlaceholderSide && h <= kPlaceholderSide;
}

namespace {

GstFlowReturn onCaptureSample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  static_cast<GstTrack*>(data)->deliver(sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

}  // namespace

platform::TrackPtr startCapture(MediaKind kind, QString label, GstElement* pipeline) {
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  if (!sink) {
    gst_object_unref(pipeline);
    throw PlatformError("capture pipeline without sink");
  }
  auto track = std::make_shared<GstTrack>(kind, std::move(label), pipeline);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onCaptureSample;
  // The sink gets a raw pointer and no reference. That holds because the track's destructor stops
  // the pipeline before its members go.
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, track.get(), nullptr);
  gst_object_unref(sink);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    track->stop();
    throw PlatformError("the device could not be opened");
  }
  GstState state = GST_STATE_NULL;
  // A live source answers NO_PREROLL, which passes. Failure, or being below PAUSED when the wait
  // runs out, counts as not started.
  const auto result = gst_element_get_state(pipeline, &state, nullptr, 2 * GST_SECOND);
  if (result == GST_STATE_CHANGE_FAILURE || (result == GST_STATE_CHANGE_ASYNC && state < GST_STATE_PAUSED)) {
    track->stop();
    throw PlatformError("the device did not start");
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  // Nobody reads this bus afterwards: let it drop what it gets.
  gst_bus_set_flushing(bus, TRUE);
  gst_object_unref(bus);
  if (error) {
    gst_message_unref(error);
    track->stop();
    throw PlatformError("the device reported an error");
  }
  return track;
}

}  // namespace zelvo::webrtc
