// libnice pulls in GIO, whose fields clash with Qt's keywords: it goes first.
#include <nice/agent.h>

#include "webrtc/gst_peer.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>

#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <cstdint>

#include "webrtc/gst_promise.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo::webrtc {

using namespace platform;

namespace {

// Payload types for sections where no remote description dictates one. ensureSending() and
// prepareForOffer() take the peer's number where it gives one, so 96 and 111 are defaults and not
// a fixed mapping.
constexpr int kVideoPayload = 96;
constexpr int kAudioPayload = 111;
constexpr int kDefaultVideoBitrate = 1'000'000;
constexpr int kDefaultAudioBitrate = 32'000;

// Stopped has no counterpart of its own here and becomes Inactive, so the mapping cannot be
// reversed: fromGst() gives Inactive back for it.
GstWebRTCRTPTransceiverDirection toGst(RtpDirection d) {
  switch (d) {
    case RtpDirection::SendRecv: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
    case RtpDirection::SendOnly: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
    case RtpDirection::RecvOnly: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
    case RtpDirection::Inactive: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
    case RtpDirection::Stopped: return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
  }
  return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
}

// The empty result covers NONE, which is what currentDirection() reads while nothing has been
// negotiated yet.
std::optional<RtpDirection> fromGst(GstWebRTCRTPTransceiverDirection d) {
  switch (d) {
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV: return RtpDirection::SendRecv;
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY: return RtpDirection::SendOnly;
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY: return RtpDirection::RecvOnly;
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE: return RtpDirection::Inactive;
    default: return std::nullopt;
  }
}

bool sends(RtpDirection d) { return d == RtpDirection::SendRecv || d == RtpDirection::SendOnly; }

// The same text serves as the filter behind the payloader and as the base of the codec
// preferences, so that both agree on codec, payload type and clock rate. Opus is written as 48000
// Hz with two channels whatever the input is, as its RTP format demands.
QString rtpCaps(MediaKind kind, int payload) {
  return kind == MediaKind::Video
             ? QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,payload=%1,clock-rate=90000").arg(payload)
             : QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,payload=%1,clock-rate=48000,"
                              "encoding-params=(string)2")
                   .arg(payload);
}

// The caller owns the returned caps. Video adds the feedback entries by which a peer may report
// lost packets (NACK) and ask for a fresh picture (PLI).
GstCaps* preferenceCaps(MediaKind kind, int payload) {
  QString text = rtpCaps(kind, payload);
  if (kind == MediaKind::Video) text += QStringLiteral(",rtcp-fb-nack=(boolean)true,rtcp-fb-nack-pli=(boolean)true");
  return gst_caps_from_string(text.toUtf8().constData());
}

QString sdpText(GstWebRTCSessionDescription* desc) {
  if (!desc || !desc->sdp) return {};
  gchar* text = gst_sdp_message_as_text(desc->sdp);
  QString out = QString::fromUtf8(text);
  g_free(text);
  return out;
}

QString typeName(GstWebRTCSDPType type) {
  switch (type) {
    case GST_WEBRTC_SDP_TYPE_OFFER: return QStringLiteral("offer");
    case GST_WEBRTC_SDP_TYPE_PRANSWER: return QStringLiteral("pranswer");
    case GST_WEBRTC_SDP_TYPE_ANSWER: return QStringLiteral("answer");
    case GST_WEBRTC_SDP_TYPE_ROLLBACK: return QStringLiteral("rollback");
  }
  return {};
}

// The caller must free the result. The type is matched after trimming and lower-casing, so "
// Offer" is accepted. Rollback and unknown types throw before anything is allocated, while text
// that does not parse, or that holds no media section, throws after the half-built message has
// been freed.
GstWebRTCSessionDescription* toGstDescription(const SessionDescription& d) {
  GstWebRTCSDPType type;
  const QString t = d.type.trimmed().toLower();
  if (t == QLatin1String("offer")) type = GST_WEBRTC_SDP_TYPE_OFFER;
  else if (t == QLatin1String("answer")) type = GST_WEBRTC_SDP_TYPE_ANSWER;
  else if (t == QLatin1String("pranswer")) type = GST_WEBRTC_SDP_TYPE_PRANSWER;
  else if (t == QLatin1String("rollback")) throw PlatformError("rollback is not supported");
  else throw PlatformError("unknown description type");
  GstSDPMessage* sdp = nullptr;
  gst_sdp_message_new(&sdp);
  const QByteArray text = d.sdp.toUtf8();
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), guint(text.size()), sdp) !=
          GST_SDP_OK ||
      gst_sdp_message_medias_len(sdp) == 0) {
    gst_sdp_message_free(sdp);
    throw PlatformError("the description cannot be read");
  }
  // The new description takes over sdp, which must not be freed separately from here on.
  return gst_webrtc_session_description_new(type, sdp);
}

std::optional<SessionDescription> readDescription(GstElement* webrtc, const char* property) {
  GstWebRTCSessionDescription* desc = nullptr;
  // g_object_get returns a copy, which is freed below once its text has been taken. It stays null,
  // and the result empty, until webrtcbin has such a description.
  g_object_get(webrtc, property, &desc, nullptr);
  if (!desc) return std::nullopt;
  SessionDescription out{typeName(desc->type), sdpText(desc)};
  gst_webrtc_session_description_free(desc);
  return out;
}

QVariant toVariant(const GValue* v) {
  switch (G_VALUE_TYPE(v)) {
    case G_TYPE_INT: return g_value_get_int(v);
    case G_TYPE_UINT: return g_value_get_uint(v);
    case G_TYPE_INT64: return qint64(g_value_get_int64(v));
    case G_TYPE_UINT64: return quint64(g_value_get_uint64(v));
    case G_TYPE_DOUBLE: return g_value_get_double(v);
    case G_TYPE_FLOAT: return double(g_value_get_float(v));
    case G_TYPE_BOOLEAN: return bool(g_value_get_boolean(v));
    case G_TYPE_STRING: return QString::fromUtf8(g_value_get_string(v));
    default: break;
  }
  // Enum types are registered at run time and cannot be cases of the switch above. A value becomes
  // its short name, or its number when the class or the value is unknown.
  if (G_VALUE_HOLDS_ENUM(v)) {
    GEnumClass* klass = G_ENUM_CLASS(g_type_class_peek(G_VALUE_TYPE(v)));
    const GEnumValue* e = klass ? g_enum_get_value(klass, g_value_get_enum(v)) : nullptr;
    return e ? QString::fromUtf8(e->value_nick) : QVariant(g_value_get_enum(v));
  }
  // The invalid QVariant tells getStats() to leave the field out of the report.
  return {};
}

// webrtcbin names its members with dashes; reports use the standard camel case.
QString camel(const char* name) {
  // A dash is dropped and raises the letter after it: "packets-sent" becomes "packetsSent", and a
  // name without dashes stays as it is.
  QString out;
  bool up = false;
  for (const char* p = name; *p; ++p) {
    if (*p == '-') {
      up = true;
      continue;
    }
    out += up ? QChar(*p).toUpper() : QChar(*p);
    up = false;
  }
  return out;
}

GstPadProbeReturn countRtp(GstPad*, GstPadProbeInfo* info, gpointer data) {
  // The pair holds the packet counter first and the byte counter second. Packets may also come
  // grouped in a buffer list: a list of three packets of 1000 bytes adds 3 and 3000, just as three
  // separate buffers would.
  auto* counters = static_cast<std::pair<std::atomic<qint64>*, std::atomic<qint64>*>*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    ++*counters->first;
    *counters->second += qint64(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)));
  } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    *counters->first += gst_buffer_list_length(list);
    *counters->second += qint64(gst_buffer_list_calculate_size(list));
  }
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn countFrame(GstPad*, GstPadProbeInfo*, gpointer data) {
  ++*static_cast<std::atomic<qint64>*>(data);
  return GST_PAD_PROBE_OK;
}

void addCounterProbe(GstElement* element, const char* padName, std::atomic<qint64>* packets, std::atomic<qint64>* bytes) {
  GstPad* pad = gst_element_get_static_pad(element, padName);
  if (!pad) return;
  // The probe owns this pair and deletes it when it is removed. The counters that the pair points
  // to are not owned, so they must outlive the element's streaming.
  auto* pair = new std::pair<std::atomic<qint64>*, std::atomic<qint64>*>(packets, bytes);
  gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countRtp, pair,
                    [](gpointer d) { delete static_cast<std::pair<std::atomic<qint64>*, std::atomic<qint64>*>*>(d); });
  gst_object_unref(pad);
}

}  // namespace

// ---- sender ----

GstSender::~GstSender() { release(); }

void GstSender::release() {
  // This has to come before _pushLock is taken. unsubscribe() needs the track's lock, and
  // deliver() holds that lock while push() waits for _pushLock, so holding them in the opposite
  // order here could deadlock.
  detach();
  // From now on attach() does nothing, so a later replaceTrack() stores its track but does not
  // subscribe to it.
  _released = true;
  std::lock_guard guard(_pushLock);
  // These references were taken in ensureChain(). The null left behind makes push(),
  // requestKeyFrame() and applyBitrate() return early.
  for (GstElement** e : {&_appsrc, &_encoder, &_payloader})
    if (*e) gst_object_unref(std::exchange(*e, nullptr));
  if (_lastCaps) gst_caps_unref(std::exchange(_lastCaps, nullptr));
}

// Builds appsrc, encoder and payloader as one bin and links it to webrtcbin's pad for the given
// section. Callers need a section number of zero or more. A second call returns at once, so the
// payload type is fixed by the first.
void GstSender::ensureChain(GstElement* pipeline, GstElement* webrtcbin, int mline, int payload) {
  if (_appsrc) return;
  _payload = payload;
  // The caps contain commas and are therefore quoted in the chain text. Both chains favour low
  // delay: the leaky queue throws out its oldest buffers when the encoder falls behind, beyond 2
  // video frames or 8 audio buffers, and appsrc stamps buffers as they arrive.
  const QString caps = rtpCaps(_kind, payload);
  // One encoder thread: libvpx's VP8 threads wait for each other's rows in a
  // spin loop, which on a busy machine burnt most of a core per call and
  // starved the frame rate; one thread encodes a call's video with room to spare.
  const QString desc =
      _kind == MediaKind::Video
          ? QStringLiteral("appsrc name=src format=time is-live=true do-timestamp=true ! videoconvert ! "
                           "queue max-size-buffers=2 max-size-bytes=0 max-size-time=0 leaky=downstream ! "
                           "vp8enc name=enc deadline=1 cpu-used=8 threads=1 end-usage=cbr lag-in-frames=0 "
                           "keyframe-max-dist=90 target-bitrate=%1 ! rtpvp8pay name=pay pt=%2 picture-id-mode=15-bit ! "
                           "capsfilter caps=\"%3\"")
                .arg(kDefaultVideoBitrate)
                .arg(payload)
                .arg(caps)
          : QStringLiteral("appsrc name=src format=time is-live=true do-timestamp=true ! audioconvert ! audioresample ! "
                           "queue max-size-buffers=8 max-size-bytes=0 max-size-time=0 leaky=downstream ! "
                           "opusenc name=enc bitrate=%1 audio-type=voice frame-size=20 ! rtpopuspay name=pay pt=%2 ! "
                           "capsfilter caps=\"%3\"")
                .arg(kDefaultAudioBitrate)
                .arg(payload)
                .arg(caps);
  GError* error = nullptr;
  // TRUE makes the bin expose its unlinked end as a pad named "src", which is fetched and linked
  // further down.
  GstElement* bin = gst_parse_bin_from_description(desc.toUtf8().constData(), TRUE, &error);
  if (!bin) {
    const std::string message = error ? error->message : "sender chain";
    if (error) g_error_free(error);
    throw PlatformError(message);
  }
  _appsrc = gst_bin_get_by_name(GST_BIN(bin), "src");
  _encoder = gst_bin_get_by_name(GST_BIN(bin), "enc");
  _payloader = gst_bin_get_by_name(GST_BIN(bin), "pay");
  // The limits are 8 MiB for video, about six 1280x720 I420 frames of 1382400 bytes, and 256 KiB
  // for audio.
  g_object_set(_appsrc, "max-bytes", guint64(_kind == MediaKind::Video ? 8 << 20 : 256 << 10), nullptr);
  addCounterProbe(_payloader, "src", &packetsSent, &bytesSent);
  if (_kind == MediaKind::Video) {
    // Frames are counted at the encoder because the payloader may split one encoded frame into
    // many RTP packets.
    GstPad* pad = gst_element_get_static_pad(_encoder, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countFrame, &framesEncoded, nullptr);
    gst_object_unref(pad);
  }
  // The pipeline now owns the bin. The three element pointers keep references of their own until
  // release().
  gst_bin_add(GST_BIN(pipeline), bin);
  // Asking for the pad by number pins the section: section 2 uses "sink_2". An existing pad is
  // reused if it is free; if it is linked, another sender already feeds that section.
  const QByteArray padName = QByteArray("sink_") + QByteArray::number(mline);
  GstPad* sink = gst_element_get_static_pad(webrtcbin, padName.constData());
  if (sink && gst_pad_is_linked(sink)) {
    gst_object_unref(sink);
    throw PlatformError("the section already has a sender");
  }
  if (!sink) sink = gst_element_request_pad_simple(webrtcbin, padName.constData());
  GstPad* src = gst_element_get_static_pad(bin, "src");
  if (!sink || gst_pad_link(src, sink) != GST_PAD_LINK_OK) {
    if (src) gst_object_unref(src);
    if (sink) gst_object_unref(sink);
    throw PlatformError("the sender could not be linked");
  }
  gst_object_unref(src);
  gst_object_unref(sink);
  // A bin added to a running pipeline starts in the NULL state and would not process data until it
  // is brought up to the pipeline's state.
  gst_element_sync_state_with_parent(bin);
  // setParameters() and replaceTrack() may have run before there was a chain, when they could only
  // store their values. These two calls put the stored bitrate and track into effect.
  applyBitrate();
  attach();
}

void GstSender::push(GstSample* sample, bool enabled) {
  // Captured samples come in on the track's streaming thread and placeholders on the UI thread.
  // The lock keeps the two apart, and keeps release() from dropping _appsrc halfway through a
  // push.
  std::lock_guard guard(_pushLock);
  if (!_appsrc || !_sending) return;
  GstCaps* caps = gst_sample_get_caps(sample);
  // Other subscribers may hold the same sample, so its buffer is copied before the timestamps
  // change; the copy normally shares the memory. A disabled track sends black or silence instead
  // of nothing, which keeps RTP flowing.
  GstBuffer* buffer = enabled ? gst_buffer_copy(gst_sample_get_buffer(sample)) : blankLike(sample);
  // Times from the capture pipeline do not fit this one. Left unset, they are filled in by appsrc
  // through do-timestamp.
  GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
  // Caps are set only when they differ from the last ones. Going from the 16x16 placeholder to a
  // 640x480 camera sets them once, ahead of the first camera frame, and not again for the
  // following frames.
  if (caps && (!_lastCaps || !gst_caps_is_equal(caps, _lastCaps))) {
    gst_caps_replace(&_lastCaps, caps);
    gst_app_src_set_caps(GST_APP_SRC(_appsrc), caps);
  }
  // appsrc takes ownership of the buffer, so there is no unref here.
  gst_app_src_push_buffer(GST_APP_SRC(_appsrc), buffer);
}

QString GstSender::msidTrack() {
  // Chosen once and then kept, so later descriptions name the section's track by the same id even
  // after replaceTrack() has put another track in its place. Without a track at first use, a
  // random id is made.
  if (_msidTrack.isEmpty())
    _msidTrack = _track ? _track->id() : QUuid::createUuid().toString(QUuid::WithoutBraces);
  return _msidTrack;
}

void GstSender::requestKeyFrame() {
  if (_kind != MediaKind::Video || !_encoder) return;
  GstPad* pad = gst_element_get_static_pad(_encoder, "src");
  if (!pad) return;
  // The event goes into the encoder's source pad as though an element downstream had asked. TRUE
  // asks for all headers along with the key frame, so that a decoder can start from it.
  gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
  gst_object_unref(pad);
}

// Called after a chain is built and after a track is set, since the two may come in either order;
// whichever is later makes the subscription. A nonzero token means it already exists, and a second
// one would send each sample twice.
void GstSender::attach() {
  if (_released) return;
  auto* track = dynamic_cast<GstTrack*>(_track.get());
  if (!track || !_appsrc || _token) return;
  _token = track->subscribe([this](GstSample* s, bool enabled) { push(s, enabled); });
}

void GstSender::detach() {
  // Once unsubscribe() returns, no push() from this track is still running, so the sender may be
  // taken apart despite the raw pointer in its callback.
  if (auto* track = dynamic_cast<GstTrack*>(_track.get()); track && _token) track->unsubscribe(_token);
  _token = 0;
}

QCoro::Task<void> GstSender::replaceTrack(TrackPtr track) {
  // Both checks come before detach(), so a refused track leaves the current one sending. A null
  // track is allowed and ends the subscription; a video section that still sends is then served by
  // sendPlaceholders().
  if (track && track->kind() != _kind) throw PlatformError("the track is of another kind");
  if (track && !dynamic_cast<GstTrack*>(track.get())) throw PlatformError("the track is not of this stack");
  detach();
  _track = std::move(track);
  attach();
  co_return;
}

QCoro::Task<void> GstSender::setParameters(RtpParameters parameters) {
  // Encodings can be altered but not added or removed. Of their fields, the first encoding's
  // maxBitrate is what applyBitrate() hands to the encoder.
  if (parameters.encodings.size() != _parameters.encodings.size())
    throw PlatformError("the encodings cannot be changed");
  _parameters = std::move(parameters);
  applyBitrate();
  co_return;
}

void GstSender::applyBitrate() {
  if (!_encoder) return;
  // A cap is forced into the range given for the kind: 10000 becomes 30000 for video, and 600000
  // becomes 510000 for audio. With no encodings or no cap the default comes back. Before the chain
  // exists nothing happens, and ensureChain() calls this again.
  const auto cap = _parameters.encodings.isEmpty() ? std::nullopt : _parameters.encodings.first().maxBitrate;
  if (_kind == MediaKind::Video) {
    const int rate = cap ? std::clamp(*cap, 30'000, 20'000'000) : kDefaultVideoBitrate;
    g_object_set(_encoder, "target-bitrate", rate, nullptr);
  } else {
    const int rate = cap ? std::clamp(*cap, 6'000, 510'000) : kDefaultAudioBitrate;
    g_object_set(_encoder, "bitrate", rate, nullptr);
  }
}

QVariantMap GstSender::counters() const {
  QVariantMap v;
  v[QStringLiteral("kind")] = mediaKindName(_kind);
  v[QStringLiteral("packetsSent")] = packetsSent.load();
  v[QStringLiteral("bytesSent")] = bytesSent.load();
  if (_kind == MediaKind::Video) v[QStringLiteral("framesEncoded")] = framesEncoded.load();
  if (_payloader) {
    GstPad* pad = gst_element_get_static_pad(_payloader, "src");
    // The pad has caps only once the payloader has negotiated its output, so "ssrc" is missing
    // from earlier reports.
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
      guint ssrc = 0;
      if (gst_structure_get_uint(gst_caps_get_structure(caps, 0), "ssrc", &ssrc)) v[QStringLiteral("ssrc")] = ssrc;
      gst_caps_unref(caps);
    }
    gst_object_unref(pad);
  }
  if (_encoder) {
    gint rate = 0;
    // Read back from the encoder, so the report shows the rate after clamping and not the one that
    // was asked for.
    g_object_get(_encoder, _kind == MediaKind::Video ? "target-bitrate" : "bitrate", &rate, nullptr);
    v[QStringLiteral("targetBitrate")] = rate;
  }
  v[QStringLiteral("trackIdentifier")] = _track ? _track->id() : QString();
  return v;
}

// ---- transceiver ----

GstTransceiver::GstTransceiver(GstPeer* peer, GstWebRTCRTPTransceiver* gst, MediaKind kind)
    : _peer(peer), _gst(GST_WEBRTC_RTP_TRANSCEIVER(gst_object_ref(gst))), _kind(kind),
      _sender(std::make_shared<GstSender>(peer, kind)), _receiver(std::make_shared<GstReceiver>(kind)) {
  // Starts from the direction webrtcbin gave the transceiver. One with no counterpart here counts
  // as SendRecv. addSection() overwrites the result with the direction it was asked for.
  GstWebRTCRTPTransceiverDirection d;
  g_object_get(_gst, "direction", &d, nullptr);
  _direction = fromGst(d).value_or(RtpDirection::SendRecv);
}

GstTransceiver::~GstTransceiver() { gst_object_unref(_gst); }

std::optional<QString> GstTransceiver::mid() const {
  // webrtcbin leaves the mid null until negotiation assigns one. The string is a copy and has to
  // be freed.
  gchar* mid = nullptr;
  g_object_get(_gst, "mid", &mid, nullptr);
  if (!mid) return std::nullopt;
  QString out = QString::fromUtf8(mid);
  g_free(mid);
  return out;
}

int GstTransceiver::mline() const {
  // G_MAXUINT means that webrtcbin has not assigned a section yet. serial answers until then;
  // addSection() sets it to the section it built, so nextMline() and namingStreams() can work
  // before the first description is applied.
  guint index = G_MAXUINT;
  g_object_get(_gst, "mlineindex", &index, nullptr);
  return index == G_MAXUINT ? serial : int(index);
}

void GstTransceiver::setDirection(RtpDirection direction) {
  if (_peer->isClosed()) throw PlatformError("the connection is closed");
  // This may throw, for example when the peer offers no usable codec. It runs first so that a
  // failure leaves the direction unchanged both here and in webrtcbin. Turning sending off later
  // keeps the chain in place, and push() then drops the samples.
  if (sends(direction)) _peer->ensureSending(this);
  _direction = direction;
  g_object_set(_gst, "direction", toGst(direction), nullptr);
  _sender->setSending(sends(direction));
}

std::optional<RtpDirection> GstTransceiver::currentDirection() const {
  GstWebRTCRTPTransceiverDirection d = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE;
  g_object_get(_gst, "current-direction", &d, nullptr);
  return fromGst(d);
}

// ---- peer connection ----

GstPeer::GstPeer(const WebRtcSettings& settings, const GstIceConfig& ice)
    : _settings(settings), _streamId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  _clock.start();
  // A call's streaming threads end with its pipelines rather than wait,
  // idle, in GLib's pool.
  g_thread_pool_set_max_unused_threads(0);
  _pipeline = gst_pipeline_new(nullptr);
  _webrtc = gst_element_factory_make("webrtcbin", nullptr);
  // Until gst_bin_add() below, the two elements are owned separately and each has to be released
  // on failure. Afterwards the pipeline owns webrtcbin, and releasing the pipeline is enough.
  if (!_pipeline || !_webrtc) {
    if (_pipeline) gst_object_unref(_pipeline);
    if (_webrtc) gst_object_unref(_webrtc);
    _pipeline = _webrtc = nullptr;
    throw PlatformError("webrtcbin is not available");
  }
  gst_bin_add(GST_BIN(_pipeline), _webrtc);
  // All sections share one transport, so audio and video need a single ICE and DTLS session
  // between them.
  gst_util_set_object_arg(G_OBJECT(_webrtc), "bundle-policy", "max-bundle");
  if (!ice.stunServer.isEmpty()) g_object_set(_webrtc, "stun-server", ice.stunServer.toUtf8().constData(), nullptr);
  for (const QString& turn : ice.turnServers) {
    gboolean ok = FALSE;
    g_signal_emit_by_name(_webrtc, "add-turn-server", turn.toUtf8().constData(), &ok);
  }
  GstWebRTCICE* iceAgent = nullptr;
  g_object_get(_webrtc, "ice-agent", &iceAgent, nullptr);
  NiceAgent* agent = nullptr;
  // Not every ICE implementation wraps a libnice agent, so the property is looked up before it is
  // read. agent stays null where there is none.
  if (iceAgent && g_object_class_find_property(G_OBJECT_GET_CLASS(iceAgent), "agent")) g_object_get(iceAgent, "agent", &agent, nullptr);
  if (agent) {
    // libnice asks the network's routers over UPnP (SSDP multicast) to map
    // its ports: a contact nobody asked for, announcing every call.
    g_object_set(agent, "upnp", FALSE, nullptr);
  } else if (!settings.iceAddresses.isEmpty()) {
    // The address list can be applied through the agent alone, so a non-empty list without one
    // ends the construction. With an empty list the connection goes on without the agent.
    if (iceAgent) gst_object_unref(iceAgent);
    gst_object_unref(_pipeline);
    _pipeline = _webrtc = nullptr;
    throw PlatformError("the ICE agent cannot be limited to the local addresses");
  }
  // Only the listed local addresses are gathered on: a host candidate on
  // any other interface would send packets there.
  for (const QString& address : settings.iceAddresses) {
    NiceAddress a;
    nice_address_init(&a);
    if (nice_address_set_from_string(&a, address.toUtf8().constData())) nice_agent_add_local_address(agent, &a);
  }
  if (agent) g_object_unref(agent);
  if (iceAgent) gst_object_unref(iceAgent);
  // The bus is not read; nothing may pile up on it. A dropped message is the
  // handler's to release: each holds its source, and through it the whole
  // pipeline with the ICE agent's sockets and threads.
  GstBus* bus = gst_element_get_bus(_pipeline);
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* message, gpointer) {
        gst_message_unref(message);
        return GST_BUS_DROP;
      },
      nullptr, nullptr);
  gst_object_unref(bus);
  // The agent's settings and the bus handler have to be in place by now, because start() sets the
  // pipeline playing.
  start();
}

GstPeer::~GstPeer() { shutdown(); }

void GstPeer::start() {
  // webrtcbin may emit its signals on threads of its own. The handlers that change this object or
  // emit Qt signals copy what they need and queue the rest for the UI thread. The copied flag
  // covers a call that was queued before shutdown() but runs after it, while the peer object still
  // exists.
  g_signal_connect(_webrtc, "on-ice-candidate", G_CALLBACK(+[](GstElement*, guint mline, gchar* candidate, gpointer self) {
                     auto* peer = static_cast<GstPeer*>(self);
                     const QString text = QString::fromUtf8(candidate);
                     auto alive = peer->_alive;
                     onUiThread(peer, [peer, alive, mline, text] {
                       if (!*alive) return;
                       // The mid is looked up on the UI thread, in the local description as it
                       // stands then. It is empty if there is none.
                       IceCandidate c{text, peer->midOfLocal(int(mline)), int(mline)};
                       emit peer->iceCandidate(c);
                     });
                   }),
                   this);
  g_signal_connect(_webrtc, "on-negotiation-needed", G_CALLBACK(+[](GstElement*, gpointer self) {
                     auto* peer = static_cast<GstPeer*>(self);
                     auto alive = peer->_alive;
                     onUiThread(peer, [peer, alive] {
                       if (*alive) emit peer->renegotiationNeeded();
                     });
                   }),
                   this);
  g_signal_connect(_webrtc, "notify::connection-state", G_CALLBACK(+[](GstElement* e, GParamSpec*, gpointer self) {
                     auto* peer = static_cast<GstPeer*>(self);
                     GstWebRTCPeerConnectionState s;
                     g_object_get(e, "connection-state", &s, nullptr);
                     auto alive = peer->_alive;
                     onUiThread(peer, [peer, alive, s] {
                       if (!*alive) return;
                       // Cast by number: PeerConnectionState must list its values in the same
                       // order as GStreamer's enum. The casts for the ICE connection and gathering
                       // states below rely on the same match.
                       const PeerConnectionState state = PeerConnectionState(int(s));
                       peer->_gstState = state;
                       peer->setConnectionState(state);
                     });
                   }),
                   this);
  g_signal_connect(_webrtc, "notify::ice-connection-state", G_CALLBACK(+[](GstElement* e, GParamSpec*, gpointer self) {
                     auto* peer = static_cast<GstPeer*>(self);
                     GstWebRTCICEConnectionState s;
                     g_object_get(e, "ice-connection-state", &s, nullptr);
                     auto alive = peer->_alive;
                     onUiThread(peer, [peer, alive, s] {
                       if (!*alive) return;
                       peer->_iceState = IceConnectionState(int(s));
                       emit peer->iceConnectionStateChanged(peer->_iceState);
                     });
                   }),
                   this);
  g_signal_connect(_webrtc, "notify::ice-gathering-state", G_CALLBACK(+[](GstElement* e, GParamSpec*, gpointer self) {
                     auto* peer = static_cast<GstPeer*>(self);
                     GstWebRTCICEGatheringState s;
                     g_object_get(e, "ice-gathering-state", &s, nullptr);
                     auto alive = peer->_alive;
                     onUiThread(peer, [peer, alive, s] {
                       if (!*alive) return;
                       peer->_gatheringState = IceGatheringState(int(s));
                       emit peer->iceGatheringStateChanged(peer->_gatheringState);
                     });
                   }),
                   this);
  g_signal_connect(_webrtc, "notify::signaling-state", G_CALLBACK(+[](GstElement*, GParamSpec*, gpointer self) {
                     auto* peer = static_cast<GstPeer*>(self);
                     auto alive = peer->_alive;
                     onUiThread(peer, [peer, alive] {
                       if (*alive) emit peer->signalingStateChanged(peer->signalingState());
                     });
                   }),
                   this);
  g_signal_connect(_webrtc, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer self) {
                     static_cast<GstPeer*>(self)->onPadAdded(pad);
                   }),
                   this);
  // Whatever arrives from the peer (RTP, RTCP) passes a nicesrc: that is the liveness signal.
  g_signal_connect(_pipeline, "deep-element-added", G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer self) {
                     // The deep variant of the signal also reports elements inside nested bins,
                     // which is where webrtcbin creates its nicesrc elements. The handler is
                     // connected before the pipeline plays, so that it sees them being added.
                     GstElementFactory* f = gst_element_get_factory(element);
                     if (!f || g_strcmp0(GST_OBJECT_NAME(f), "nicesrc") != 0) return;
                     GstPad* pad = gst_element_get_static_pad(element, "src");
                     if (!pad) return;
                     gst_pad_add_probe(
                         pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                         [](GstPad*, GstPadProbeInfo* info, gpointer s) {
                           GstBuffer* b = (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
                                              ? GST_PAD_PROBE_INFO_BUFFER(info)
                                              : gst_buffer_list_get(GST_PAD_PROBE_INFO_BUFFER_LIST(info), 0);
                           // RTP and RTCP (version 2) only: the DTLS handshake and STUN say
                           // nothing about the peer's media still arriving.
                           guint8 first = 0;
                           // The top two bits of the first byte hold the version. 0x80 masks to
                           // 0x80 and counts, while a DTLS handshake record starts with 0x16 and
                           // STUN with 0x00 or 0x01, which mask to 0. Of a buffer list, the first
                           // packet is tested.
                           if (b && gst_buffer_extract(b, 0, &first, 1) == 1 && (first & 0xC0) == 0x80)
                             static_cast<GstPeer*>(s)->markPacket();
                           return GST_PAD_PROBE_OK;
                         },
                         self, nullptr);
                     gst_object_unref(pad);
                   }),
                   this);
  _liveness.setInterval(500);
  connect(&_liveness, &QTimer::timeout, this, &GstPeer::checkLiveness);
  _placeholders.setInterval(500);
  connect(&_placeholders, &QTimer::timeout, this, &GstPeer::sendPlaceholders);
  // Set playing only after the signals are connected, so that no early state change or candidate
  // goes unseen.
  if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    // start() runs inside the constructor, and C++ does not call the destructor of an object whose
    // constructor throws. The clean-up therefore has to happen here.
    shutdown();
    throw PlatformError("the connection could not start");
  }
}

// One is added so that 0 can keep meaning "no packet yet", even for a packet that arrives in the
// clock's first millisecond.
void GstPeer::markPacket() { _lastPacketMs = _clock.elapsed() + 1; }

void GstPeer::setConnectionState(PeerConnectionState state) {
  // Both webrtcbin's notifications and checkLiveness() end up here. A repeated state is dropped,
  // so listeners hear of each change once.
  if (_closed || state == _connectionState) return;
  // A connection this side declared lost stays failed.
  if (_connectionState == PeerConnectionState::Failed) return;
  _connectionState = state;
  if (state == PeerConnectionState::Connected) {
    _liveness.start();
    // Frames encoded before the keys were agreed reached nobody: the peer
    // gets a picture it can decode now, not at the next periodic key frame.
    for (const auto& t : _transceivers) t->gstSender()->requestKeyFrame();
  } else {
    _liveness.stop();
  }
  // Emitted last: a slot may close the connection, which clears the list that the loop above
  // walks.
  emit connectionStateChanged(state);
}

void GstPeer::checkLiveness() {
  if (_closed || _connectionState != PeerConnectionState::Connected) return;
  // Armed by the first packet from the peer: two parties that both send
  // nothing exchange nothing, and that is not a lost connection.
  if (_lastPacketMs.load() == 0) return;
  // If the last packet came at 1000 ms, 1001 is stored. With a timeout of 5000, the first tick
  // after 6001 declares the connection failed. Ticks are 500 ms apart, so the verdict can come
  // about that much later than the limit.
  if (_clock.elapsed() - _lastPacketMs.load() > _settings.livenessTimeoutMs) setConnectionState(PeerConnectionState::Failed);
}

void GstPeer::needPlaceholders(MediaKind kind) {
  // The timer is started by the first video section that gets a chain and runs until shutdown().
  // Whether a section still needs a frame is decided at each tick, so nothing has to stop the
  // timer when a camera is turned on.
  if (kind != MediaKind::Video || _placeholders.isActive()) return;
  if (!_placeholder) _placeholder = newPlaceholderFrame();
  _placeholders.start();
}

// Video sections that send but have no track yet (an audio call, a camera
// not on) carry the placeholder, so that the other side's player starts.
void GstPeer::sendPlaceholders() {
  // One frame is built and sent again and again; push() copies the buffer each time. A section
  // without a chain is passed over here, and one whose direction does not send drops the frame in
  // push().
  if (_closed || !_placeholder) return;
  for (const auto& t : _transceivers) {
    const auto sender = t->gstSender();
    if (t->kind() == MediaKind::Video && sender->encoder() && !sender->track()) sender->push(_placeholder, true);
  }
}

void GstPeer::shutdown() {
  // Reached from close(), from the destructor and from a failed start(). The null pipeline makes
  // each call after the first return at once.
  if (!_pipeline) return;
  // _closed turns away new operations, while the shared flag set next stops calls that are already
  // waiting in the event queue.
  _closed = true;
  *_alive = false;
  _liveness.stop();
  _placeholders.stop();
  // Captures belong to their tracks and may go on after the call, so their threads are cut off
  // before the chains they feed are stopped.
  for (const auto& t : _transceivers) t->gstSender()->detach();
  // Otherwise the change to NULL would still call the handlers on a peer that is being taken
  // apart.
  g_signal_handlers_disconnect_by_data(_webrtc, this);
  g_signal_handlers_disconnect_by_data(_pipeline, this);
  // Returns once the streaming threads have stopped. Decoder callbacks and probes hold raw
  // pointers to the receivers and their counters, so the senders, receivers and transceivers may
  // be let go only below this line.
  gst_element_set_state(_pipeline, GST_STATE_NULL);
  for (const auto& t : _transceivers) t->gstSender()->release();
  {
    std::lock_guard guard(_mapLock);
    _receivers.clear();
  }
  _transceivers.clear();
  gst_object_unref(_pipeline);
  _pipeline = _webrtc = nullptr;
  if (_placeholder) gst_sample_unref(std::exchange(_placeholder, nullptr));
  // Written directly, because setConnectionState() ignores everything once _closed is set. Closing
  // therefore emits no connectionStateChanged.
  _connectionState = PeerConnectionState::Closed;
  releaseFreedMemorySoon();
}

QCoro::Task<void> GstPeer::close() {
  // A QCoro task starts running when it is called, so the shutdown is complete on return, whether
  // or not the caller awaits it.
  shutdown();
  co_return;
}

std::shared_ptr<GstTransceiver> GstPeer::findByGst(GstWebRTCRTPTransceiver* gst) const {
  // Wrappers are matched by the address of webrtcbin's object. Each wrapper holds a reference to
  // its object, so the address cannot be reused by another one in the meantime.
  for (const auto& t : _transceivers)
    if (t->gst() == gst) return t;
  return nullptr;
}

std::shared_ptr<GstTransceiver> GstPeer::wrap(GstWebRTCRTPTransceiver* gst, MediaKind kind) {
  // Keeps one wrapper per webrtcbin transceiver. A second one would have a sender and a receiver
  // of its own, apart from those already handed out.
  if (auto known = findByGst(gst)) return known;
  auto t = std::make_shared<GstTransceiver>(this, gst, kind);
  _transceivers << t;
  addReceiver(t);
  return t;
}

// Brings the list into webrtcbin's order and wraps transceivers that it made by itself. Run after
// each applied description, and by onRemoteTrack() when it meets a transceiver it does not know.
void GstPeer::syncTransceivers() {
  if (!_webrtc) return;
  GArray* list = nullptr;
  g_signal_emit_by_name(_webrtc, "get-transceivers", &list);
  if (!list) return;
  QList<std::shared_ptr<GstTransceiver>> ordered;
  for (guint i = 0; i < list->len; ++i) {
    auto* gst = g_array_index(list, GstWebRTCRTPTransceiver*, i);
    GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
    g_object_get(gst, "kind", &kind, nullptr);
    auto t = findByGst(gst);
    // A kind that webrtcbin does not know yet is taken as video.
    if (!t) t = wrap(gst, kind == GST_WEBRTC_KIND_AUDIO ? MediaKind::Audio : MediaKind::Video);
    ordered << t;
  }
  g_array_unref(list);
  // Wrappers missing from webrtcbin's list are kept at the end and not dropped: with A, B, C known
  // and B, A listed, the order becomes B, A, C.
  for (const auto& t : _transceivers)
    if (!ordered.contains(t)) ordered << t;
  _transceivers = ordered;
}

int GstPeer::nextMline() const {
  // The next free section lies past everything that already claims one. Transceivers on 0 and 1
  // give 2, a remote description with three sections raises that to 3, and a pending count of 4
  // raises it to 4.
  int next = 0;
  for (const auto& t : _transceivers) next = std::max(next, t->mline() + 1);
  const auto remote = remoteDescription();
  if (remote) next = std::max(next, int(inspectSdp(remote->sdp).media.size()));
  return std::max(next, _pendingMlines);
}

QString GstPeer::midOfLocal(int mline) const {
  // Works on the local description, since it labels this side's own candidates. With no
  // description, or an index outside it, the mid is empty.
  const auto local = localDescription();
  if (!local) return {};
  const auto media = inspectSdp(local->sdp).media;
  return mline >= 0 && mline < media.size() ? media[mline].mid : QString();
}

int GstPeer::mlineOfRemoteMid(const QString& mid) const {
  // Returns -1 when there is no remote description or no such mid, on which addIceCandidate()
  // falls back to the index the candidate came with.
  const auto remote = remoteDescription();
  if (!remote) return -1;
  const auto media = inspectSdp(remote->sdp).media;
  for (int i = 0; i < media.size(); ++i)
    if (media[i].mid == mid) return i;
  return -1;
}

void GstPeer::ensureSending(GstTransceiver* t) {
  auto sender = t->gstSender();
  // An existing encoder means the chain is built and linked, so turning sending on again costs
  // nothing.
  if (sender->encoder()) return;
  int mline = t->mline();
  int payload = t->kind() == MediaKind::Video ? kVideoPayload : kAudioPayload;
  // A section the peer has described is sent with the payload number found there: if its VP8 is
  // 120, then 120 is used and not 96. The defaults remain for sections that the remote description
  // does not reach.
  if (const auto remote = remoteDescription(); remote && mline >= 0) {
    const auto media = inspectSdp(remote->sdp).media;
    if (mline < media.size()) {
      if (media[mline].usablePayload() < 0) throw PlatformError("the peer offers no codec this side sends");
      payload = media[mline].usablePayload();
    }
  }
  if (mline < 0) throw PlatformError("the transceiver has no section yet");
  sender->ensureChain(_pipeline, _webrtc, mline, payload);
  needPlaceholders(t->kind());
}

// A transceiver on that m-line, sending with that payload type: the sender's
// chain linked to webrtcbin's sink pad of that number makes webrtcbin create
// it, so the order of sections follows the order of calls.
std::shared_ptr<GstTransceiver> GstPeer::addSection(int mline, MediaKind kind, int payload, RtpDirection direction) {
  auto sender = std::make_shared<GstSender>(this, kind);
  sender->ensureChain(_pipeline, _webrtc, mline, payload);
  needPlaceholders(kind);
  // Counts the section as taken until a local description is applied, so that two transceivers
  // added in a row get different numbers.
  _pendingMlines = std::max(_pendingMlines, mline + 1);
  const QByteArray padName = QByteArray("sink_") + QByteArray::number(mline);
  GstPad* pad = gst_element_get_static_pad(_webrtc, padName.constData());
  GstWebRTCRTPTransceiver* gst = nullptr;
  if (pad) {
    // The pad gives out a reference of its own. The wrapper made below takes another, after which
    // this one is released.
    g_object_get(pad, "transceiver", &gst, nullptr);
    gst_object_unref(pad);
  }
  if (!gst) throw PlatformError("webrtcbin made no transceiver");
  // The preferences limit the section to the one codec and payload type that the chain was built
  // for.
  GstCaps* caps = preferenceCaps(kind, payload);
  g_object_set(gst, "codec-preferences", caps, nullptr);
  gst_caps_unref(caps);
  g_object_set(gst, "direction", toGst(direction), nullptr);
  auto t = std::make_shared<GstTransceiver>(this, gst, kind);
  gst_object_unref(gst);
  t->serial = mline;
  // The chain just built is this transceiver's sender.
  t->_sender = sender;
  t->_direction = direction;
  sender->setSending(sends(direction));
  _transceivers << t;
  addReceiver(t);
  return t;
}

QCoro::Task<TransceiverPtr> GstPeer::addTransceiver(MediaKind kind, RtpDirection direction, QList<StreamPtr> streams) {
  if (_closed) throw PlatformError("the connection is closed");
  // A new section takes the default payload types, because nextMline() lies beyond whatever the
  // peer has described.
  auto t = addSection(nextMline(), kind, kind == MediaKind::Video ? kVideoPayload : kAudioPayload, direction);
  t->gstSender()->setStreams(streams);
  co_return t;
}

QCoro::Task<SenderPtr> GstPeer::addTrack(TrackPtr track, QList<StreamPtr> streams) {
  if (_closed) throw PlatformError("the connection is closed");
  // Only a GstTrack can be subscribed to, so a track from another implementation would never
  // deliver a sample to the sender.
  if (!track || !dynamic_cast<GstTrack*>(track.get())) throw PlatformError("the track is not of this stack");
  for (const auto& t : _transceivers)
    if (t->gstSender()->track() == track) throw PlatformError("the track is already sent");
  // A transceiver of the same kind that never sent (one the remote offer made) is reused.
  for (const auto& t : _transceivers) {
    // Passed over are sections of the other kind, those that have carried a track through
    // addTrack() before, and those that hold a track now.
    if (t->kind() != track->kind() || t->everSent || t->gstSender()->track()) continue;
    if (t->direction() == RtpDirection::Stopped) continue;
    // The reused section has to start sending without losing what it receives: Inactive becomes
    // SendOnly, RecvOnly becomes SendRecv, and a section that already sends keeps its direction.
    const RtpDirection d = t->direction() == RtpDirection::Inactive ? RtpDirection::SendOnly
                           : t->direction() == RtpDirection::RecvOnly ? RtpDirection::SendRecv
                                                                      : t->direction();
    // Direction first, track second: this call builds the chain if there is none yet and may
    // throw, in which case the section is neither marked as used nor given the track.
    t->setDirection(d);
    t->everSent = true;
    t->gstSender()->setStreams(streams);
    co_await t->gstSender()->replaceTrack(track);
    co_return t->gstSender();
  }
  auto t = co_await addTransceiver(track->kind(), RtpDirection::SendRecv, streams);
  auto* gt = static_cast<GstTransceiver*>(t.get());
  // Stays set when the track is later replaced by null, so the next addTrack() opens a new section
  // and does not take this one over.
  gt->everSent = true;
  co_await gt->gstSender()->replaceTrack(track);
  co_return gt->gstSender();
}

QList<SenderPtr> GstPeer::senders() const {
  QList<SenderPtr> out;
  for (const auto& t : _transceivers) out << t->gstSender();
  return out;
}

QList<ReceiverPtr> GstPeer::receivers() const {
  QList<ReceiverPtr> out;
  for (const auto& t : _transceivers) out << t->gstReceiver();
  return out;
}

QList<TransceiverPtr> GstPeer::transceivers() const {
  QList<TransceiverPtr> out;
  for (const auto& t : _transceivers) out << t;
  return out;
}

SignalingState GstPeer::signalingState() const {
  // After shutdown() there is no element left to ask, so Closed is answered from this object's own
  // state.
  if (_closed || !_webrtc) return SignalingState::Closed;
  GstWebRTCSignalingState s;
  g_object_get(_webrtc, "signaling-state", &s, nullptr);
  switch (s) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE: return SignalingState::Stable;
    case GST_WEBRTC_SIGNALING_STATE_CLOSED: return SignalingState::Closed;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER: return SignalingState::HaveLocalOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER: return SignalingState::HaveRemoteOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER: return SignalingState::HaveLocalPranswer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER: return SignalingState::HaveRemotePranswer;
  }
  return SignalingState::Stable;
}

QCoro::Task<SessionDescription> GstPeer::createOffer() {
  if (_closed) throw PlatformError("the connection is closed");
  // The lambda gets the pointer by value and does not read the member, which shutdown() sets to
  // null.
  GstElement* webrtc = _webrtc;
  const PromiseReply r = co_await awaitReply(
      gstPromise([webrtc](GstPromise* p) { g_signal_emit_by_name(webrtc, "create-offer", nullptr, p); }), "create-offer");
  // close() can run while the reply is awaited. Everything below uses the transceivers, which
  // shutdown() has then cleared, so the state is checked a second time.
  if (_closed) throw PlatformError("the connection is closed");
  GstWebRTCSessionDescription* desc = nullptr;
  // Fills desc with a copy that has to be freed here. A missing reply and a reply without an offer
  // are treated alike.
  if (!r.reply || !gst_structure_get(r.reply.get(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr))
    throw PlatformError("create-offer gave no offer");
  // The returned text is webrtcbin's with stream names added, so it is this text, and not
  // webrtcbin's own, that belongs both in setLocalDescription() and on the way to the peer.
  SessionDescription out{QStringLiteral("offer"), namingStreams(sdpText(desc))};
  gst_webrtc_session_description_free(desc);
  co_return out;
}

QCoro::Task<SessionDescription> GstPeer::createAnswer() {
  if (_closed) throw PlatformError("the connection is closed");
  GstElement* webrtc = _webrtc;
  // Follows the same course as createOffer(). Sections can be answered with sending because
  // prepareForOffer() gave them a chain when the offer was applied.
  const PromiseReply r = co_await awaitReply(
      gstPromise([webrtc](GstPromise* p) { g_signal_emit_by_name(webrtc, "create-answer", nullptr, p); }),
      "create-answer");
  if (_closed) throw PlatformError("the connection is closed");
  GstWebRTCSessionDescription* desc = nullptr;
  if (!r.reply || !gst_structure_get(r.reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr))
    throw PlatformError("create-answer gave no answer");
  SessionDescription out{QStringLiteral("answer"), namingStreams(sdpText(desc))};
  gst_webrtc_session_description_free(desc);
  co_return out;
}

QCoro::Task<void> GstPeer::setLocalDescription(SessionDescription description) {
  if (_closed) throw PlatformError("the connection is closed");
  GstWebRTCSessionDescription* desc = toGstDescription(description);
  GstElement* webrtc = _webrtc;
  // The lambda frees the description right after handing it to webrtcbin, so desc must not be used
  // after this statement.
  auto future = gstPromise([webrtc, desc](GstPromise* p) {
    g_signal_emit_by_name(webrtc, "set-local-description", desc, p);
    gst_webrtc_session_description_free(desc);
  });
  co_await awaitReply(future, "set-local-description");
  if (_closed) throw PlatformError("the connection is closed");
  // Applying the description can settle section numbers and create transceivers, so the list is
  // brought in line before the caller goes on.
  syncTransceivers();
  // From here nextMline() goes by the transceivers and the remote description alone.
  _pendingMlines = 0;
}

// webrtcbin names a sender's stream only on its a=ssrc lines, and only once
// media has flowed: a browser then puts each remote track in a stream of its
// own (or none), and a page that plays the video's stream hears nothing.
QString GstPeer::namingStreams(const QString& sdp) {
  // Entry i names section i. Transceivers on sections 0 and 2 give three entries, the middle one
  // empty.
  QList<std::optional<SdpMsid>> names;
  for (const auto& t : _transceivers) {
    const int mline = t->mline();
    // The bound keeps one stray large index from growing the list without limit.
    if (mline < 0 || mline >= 64) continue;
    while (names.size() <= mline) names << std::nullopt;
    const auto sender = t->gstSender();
    const QList<StreamPtr> streams = sender->streams();
    // Senders without a stream of this stack share the peer's own stream id. Their audio and video
    // thus arrive in one stream on the other side.
    const auto* ours = streams.isEmpty() ? nullptr : dynamic_cast<const GstStream*>(streams.first().get());
    const QString stream = ours ? ours->msid() : _streamId;
    names[mline] = SdpMsid{stream, sender->msidTrack()};
  }
  return withMsids(sdp, names);
}

// Before a remote offer is applied, every section this side can answer gets a
// transceiver with the offer's own payload type: webrtcbin makes its own only
// when answering, with no codec, and those answer receive-only.
void GstPeer::prepareForOffer(const SdpInspection& offer) {
  for (int i = 0; i < offer.media.size(); ++i) {
    const SdpMedia& m = offer.media[i];
    const int payload = m.usablePayload();
    // Sections that the offer rejects, or whose codecs this side cannot use, get no transceiver
    // from here.
    if (m.rejected || payload < 0) continue;
    bool known = false;
    // When an offer renegotiates a call, the sections already in use are found here, and only new
    // ones are built.
    for (const auto& t : _transceivers)
      if (t->mline() == i) known = true;
    if (known) continue;
    const MediaKind kind = m.kind == QLatin1String("audio") ? MediaKind::Audio : MediaKind::Video;
    // Made receive-only, but with its sending chain already linked. addTrack() can later turn it
    // to SendRecv without building anything. For an offer with audio on 0 and video on 1 with
    // payload 120, the second call is section 1, video, 120.
    addSection(i, kind, payload, RtpDirection::RecvOnly);
  }
}

void GstPeer::addReceiver(const std::shared_ptr<GstTransceiver>& t) {
  // onPadAdded() reads this list without going through the UI thread, hence the lock.
  std::lock_guard guard(_mapLock);
  _receivers.push_back({t->gst(), t->gstReceiver(), t->kind(), t->gstSender()->payload()});
}

QCoro::Task<void> GstPeer::setRemoteDescription(SessionDescription description) {
  if (_closed) throw PlatformError("the connection is closed");
  const bool offer = description.type.trimmed().toLower() == QLatin1String("offer");
  // Checked before anything is parsed or built, so a refused offer leaves the sections and the
  // current negotiation as they were.
  if (offer && signalingState() == SignalingState::HaveLocalOffer)
    throw PlatformError("an offer that crosses our own needs a rollback, which is not supported");
  const SdpInspection inspection = inspectSdp(description.sdp);
  if (!inspection.valid) throw PlatformError("the description cannot be read");
  GstWebRTCSessionDescription* desc = toGstDescription(description);
  if (offer) {
    // The description is not yet in the hands of the lambda that frees it, so an exception from
    // building the sections has to free it here.
    try {
      prepareForOffer(inspection);
    } catch (...) {
      gst_webrtc_session_description_free(desc);
      throw;
    }
  }
  GstElement* webrtc = _webrtc;
  auto future = gstPromise([webrtc, desc](GstPromise* p) {
    g_signal_emit_by_name(webrtc, "set-remote-description", desc, p);
    gst_webrtc_session_description_free(desc);
  });
  co_await awaitReply(future, "set-remote-description");
  if (_closed) throw PlatformError("the connection is closed");
  // An offer or answer can bring transceivers of webrtcbin's own and settle section numbers.
  syncTransceivers();
}

std::optional<SessionDescription> GstPeer::localDescription() const {
  if (!_webrtc) return std::nullopt;
  return readDescription(_webrtc, "local-description");
}

std::optional<SessionDescription> GstPeer::remoteDescription() const {
  if (!_webrtc) return std::nullopt;
  return readDescription(_webrtc, "remote-description");
}

QCoro::Task<void> GstPeer::addIceCandidate(IceCandidate candidate) {
  if (_closed) throw PlatformError("the connection is closed");
  QString text = candidate.candidate.trimmed();
  // Accepts a whole line copied from a description as well as the bare attribute value.
  if (text.startsWith(QLatin1String("a="))) text.remove(0, 2);
  // The end of candidates, and names that only multicast DNS could resolve: nothing to add.
  if (text.isEmpty()) co_return;
  const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // The shortest form has eight fields: foundation, component, transport, priority, address, port,
  // "typ" and the type. Index 4 below is therefore the address.
  if (fields.size() < 8 || !fields[0].startsWith(QLatin1String("candidate:")))
    throw PlatformError("the candidate cannot be read");
  if (fields[4].endsWith(QLatin1String(".local"), Qt::CaseInsensitive)) co_return;
  int mline = candidate.sdpMLineIndex.value_or(-1);
  // The mid wins over the index when the remote description knows it. With mid "1" found in
  // section 0 and an index of 1, the candidate goes to section 0. An unknown mid leaves the index
  // in force.
  if (candidate.sdpMid && !candidate.sdpMid->isEmpty()) {
    const int byMid = mlineOfRemoteMid(*candidate.sdpMid);
    if (byMid >= 0) mline = byMid;
  }
  if (mline < 0) throw PlatformError("the candidate names no section");
  g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(mline), text.toUtf8().constData());
  co_return;
}

void GstPeer::onPadAdded(GstPad* pad) {
  // The signal also fires for the sink pads that the senders request, and those carry nothing to
  // decode.
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  // A new pad may not have fixed caps yet, in which case the caps it could carry are asked for.
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const bool video = g_strcmp0(gst_structure_get_string(s, "media"), "video") == 0;
  const char* encoding = gst_structure_get_string(s, "encoding-name");
  const bool vp8 = encoding && g_ascii_strcasecmp(encoding, "VP8") == 0;
  const bool opus = encoding && g_ascii_strcasecmp(encoding, "OPUS") == 0;
  int payload = -1;
  gst_structure_get_int(s, "payload", &payload);
  gst_caps_unref(caps);
  GstWebRTCRTPTransceiver* gst = nullptr;
  std::shared_ptr<GstReceiver> receiver;
  {
    // Picks a receiver of the pad's kind that has had no packets yet. The first one found is kept
    // unless a later one matches the payload type and it does not: with 96 and 97 listed, a pad
    // with 97 takes the second. Nothing here touches _transceivers, which belongs to the UI
    // thread.
    std::lock_guard guard(_mapLock);
    const MediaKind kind = video ? MediaKind::Video : MediaKind::Audio;
    const ReceiverEntry* best = nullptr;
    for (const auto& e : _receivers) {
      if (e.kind != kind || e.receiver->packetsReceived.load() > 0) continue;
      if (!best || (e.payload == payload && best->payload != payload)) best = &e;
    }
    if (best) {
      // Referenced under the lock, so the object stays valid after the list is unlocked and until
      // the queued call has run or been dropped.
      gst = GST_WEBRTC_RTP_TRANSCEIVER(gst_object_ref(best->gst));
      receiver = best->receiver;
    }
  }
  QString desc;
  if (video && vp8) {
    // One decoder thread, as for the encoder: libvpx's decoder otherwise
    // starts one per core (eight here), whose rows wait for each other spinning.
    desc = QStringLiteral("queue ! rtpvp8depay request-keyframe=true wait-for-keyframe=true ! vp8dec threads=1 ! videoconvert ! video/x-raw,format=I420 ! "
                          "appsink name=sink sync=false max-buffers=2 drop=true");
  } else if (!video && opus) {
    // Without a sound device the sink still runs in real time, so decoding and the level
    // measurement keep their normal pace.
    const bool null = _settings.audioOutput == QLatin1String("null");
    desc = QStringLiteral("queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! "
                          "audio/x-raw,format=S16LE,rate=48000,channels=1 ! identity name=level ! %1")
               .arg(null ? QStringLiteral("fakesink sync=true") : QStringLiteral("autoaudiosink"));
  } else {
    // A codec with no chain is still drained, because a pad left unlinked would report a flow
    // error back into webrtcbin.
    desc = QStringLiteral("fakesink");
  }
  GError* error = nullptr;
  GstElement* bin = gst_parse_bin_from_description(desc.toUtf8().constData(), TRUE, &error);
  if (error) g_error_free(error);
  if (!bin) {
    if (gst) gst_object_unref(gst);
    return;
  }
  if (receiver) {
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    auto* pair = new std::pair<std::atomic<qint64>*, std::atomic<qint64>*>(&receiver->packetsReceived,
                                                                              &receiver->bytesReceived);
    gst_pad_add_probe(sinkPad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countRtp,
                      pair, [](gpointer d) { delete static_cast<std::pair<std::atomic<qint64>*, std::atomic<qint64>*>*>(d); });
    gst_object_unref(sinkPad);
    // The name "sink" appears only in the video chain. Audio is played by its chain directly and
    // does not pass through the remote track, so another element must not take this name.
    if (GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink")) {
      GstAppSinkCallbacks callbacks{};
      callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
        auto* r = static_cast<GstReceiver*>(data);
        GstSample* sample = gst_app_sink_pull_sample(appsink);
        if (!sample) return GST_FLOW_EOS;
        // Size and count are atomics written here on the streaming thread and read by getStats()
        // on the caller's.
        ++r->framesDecoded;
        if (const GstStructure* st = gst_caps_get_structure(gst_sample_get_caps(sample), 0)) {
          int w = 0, h = 0;
          gst_structure_get_int(st, "width", &w);
          gst_structure_get_int(st, "height", &h);
          r->frameWidth = w;
          r->frameHeight = h;
        }
        // Subscribers of the remote track run here, on the decoder's streaming thread; slow ones
        // make the appsink drop frames, since it holds two at most.
        r->remoteTrack()->deliver(sample);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
      };
      // The receiver outlives the pipeline's streaming: shutdown stops it first.
      gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, receiver.get(), nullptr);
      gst_object_unref(sink);
    }
    if (GstElement* level = gst_bin_get_by_name(GST_BIN(bin), "level")) {
      GstPad* src = gst_element_get_static_pad(level, "src");
      gst_pad_add_probe(
          src, GST_PAD_PROBE_TYPE_BUFFER,
          [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto* r = static_cast<GstReceiver*>(data);
            GstMapInfo map;
            GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
            if (gst_buffer_map(b, &map, GST_MAP_READ)) {
              int peak = 0;
              const auto* samples = reinterpret_cast<const int16_t*>(map.data);
              // Each sample is widened to int before abs(), as -32768 has no positive 16-bit
              // counterpart. The limit below brings 32768 down to 32767, so the level in
              // getStats() does not pass 1.0.
              for (gsize i = 0; i < map.size / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
              gst_buffer_unmap(b, &map);
              r->audioPeak = std::min(peak, 32767);
            }
            // For audio this counts decoded buffers. getStats() reports the figure for video only.
            ++r->framesDecoded;
            return GST_PAD_PROBE_OK;
          },
          receiver.get(), nullptr);
      gst_object_unref(src);
      gst_object_unref(level);
    }
  }
  gst_bin_add(GST_BIN(_pipeline), bin);
  gst_element_sync_state_with_parent(bin);
  GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
  // The link has to exist before the key frame request below, because an event pushed from a sink
  // pad travels to its peer.
  gst_pad_link(pad, sinkPad);
  // The decoder waits for a key frame: the sender's first one may have come
  // before this side could take it (a browser's next is seconds away), so one
  // is asked for now rather than waited for: a PLI (all-headers would make it
  // a FIR, which the descriptions do not offer).
  if (video && vp8)
    gst_pad_push_event(sinkPad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, FALSE, 0));
  gst_object_unref(sinkPad);
  // With no receiver matched, the media is still consumed by the chain, but no track is announced.
  if (!gst) return;
  auto alive = _alive;
  // Released whether or not the call runs (it does not once the peer is gone).
  std::shared_ptr<GstWebRTCRTPTransceiver> held(gst, [](GstWebRTCRTPTransceiver* t) { gst_object_unref(t); });
  onUiThread(this, [this, alive, held] {
    if (*alive) onRemoteTrack(held.get());
  });
}

void GstPeer::onRemoteTrack(GstWebRTCRTPTransceiver* gst) {
  // The pad can appear before setRemoteDescription() has resumed and synced the list, so an
  // unknown transceiver is looked for once more after syncing.
  auto t = findByGst(gst);
  if (!t) {
    syncTransceivers();
    t = findByGst(gst);
  }
  if (!t) return;
  TrackEvent event;
  event.track = t->gstReceiver()->track();
  event.receiver = t->gstReceiver();
  event.transceiver = t;
  // The stream the peer named for this section (a=msid), when it named one.
  if (const auto remote = remoteDescription(); remote && t->mline() >= 0) {
    const auto media = inspectSdp(remote->sdp).media;
    if (t->mline() < media.size() && !media[t->mline()].msids.isEmpty()) {
      // A value of "s1 t1" yields the stream id "s1". A lone "-" is the standard way to say that
      // the track belongs to no stream.
      const QString streamId = media[t->mline()].msids.first().section(QLatin1Char(' '), 0, 0);
      if (!streamId.isEmpty() && streamId != QLatin1String("-")) {
        // Streams are kept by id, so audio and video that name the same one end up in a single
        // object. addTrack() on it ignores a track it already holds.
        auto& stream = _remoteStreams[streamId];
        if (!stream) stream = std::make_shared<GstStream>(streamId);
        stream->addTrack(event.track);
        event.streams << stream;
      }
    }
  }
  emit track(event);
}

QCoro::Task<QList<StatsReport>> GstPeer::getStats() {
  if (_closed) throw PlatformError("the connection is closed");
  GstElement* webrtc = _webrtc;
  const PromiseReply r = co_await awaitReply(
      gstPromise([webrtc](GstPromise* p) { g_signal_emit_by_name(webrtc, "get-stats", nullptr, p); }), "get-stats");
  if (_closed) throw PlatformError("the connection is closed");
  QList<StatsReport> out;
  if (r.reply) {
    // The reply holds one nested structure per report, keyed by the report's id. Returning TRUE
    // moves on to the next field, so entries that are skipped do not end the walk.
    gst_structure_foreach(
        r.reply.get(),
        [](GQuark field, const GValue* value, gpointer data) -> gboolean {
          if (!GST_VALUE_HOLDS_STRUCTURE(value)) return TRUE;
          const GstStructure* s = gst_value_get_structure(value);
          StatsReport report;
          report.id = QString::fromUtf8(g_quark_to_string(field));
          for (int i = 0; i < gst_structure_n_fields(s); ++i) {
            const char* name = gst_structure_nth_field_name(s, i);
            const QVariant v = toVariant(gst_structure_get_value(s, name));
            // Values of a type that toVariant() does not handle are left out and not reported as
            // empty.
            if (!v.isValid()) continue;
            if (g_strcmp0(name, "type") == 0) report.type = v.toString();
            else report.values[camel(name)] = v;
          }
          // webrtcbin labels the kind of every bundled stream after the first section;
          // this side's own counters replace its RTP reports.
          if (report.type == QLatin1String("inbound-rtp") || report.type == QLatin1String("outbound-rtp")) return TRUE;
          static_cast<QList<StatsReport>*>(data)->append(report);
          return TRUE;
        },
        &out);
  }
  for (const auto& t : _transceivers) {
    const QString mid = t->mid().value_or(QString());
    auto s = t->gstSender();
    // Sending is reported as soon as a chain exists, even with nothing sent, while receiving is
    // reported after the first packet. A receive-only section made for an offer therefore shows an
    // outbound report too.
    if (s->encoder()) {
      StatsReport report{QStringLiteral("outbound-") + mid, QStringLiteral("outbound-rtp"), s->counters()};
      report.values[QStringLiteral("mid")] = mid;
      out << report;
    }
    auto rc = t->gstReceiver();
    if (rc->packetsReceived.load() > 0) {
      QVariantMap v;
      v[QStringLiteral("kind")] = mediaKindName(t->kind());
      v[QStringLiteral("mid")] = mid;
      v[QStringLiteral("packetsReceived")] = rc->packetsReceived.load();
      v[QStringLiteral("bytesReceived")] = rc->bytesReceived.load();
      if (t->kind() == MediaKind::Video) {
        v[QStringLiteral("framesDecoded")] = rc->framesDecoded.load();
        v[QStringLiteral("frameWidth")] = rc->frameWidth.load();
        v[QStringLiteral("frameHeight")] = rc->frameHeight.load();
      } else {
        // Scales the peak of the latest decoded buffer to between 0 and 1: a peak of 16384 gives
        // about 0.5.
        v[QStringLiteral("audioLevel")] = rc->audioPeak.load() / 32767.0;
      }
      v[QStringLiteral("trackIdentifier")] = rc->track()->id();
      out << StatsReport{QStringLiteral("inbound-") + mid, QStringLiteral("inbound-rtp"), v};
    }
  }
  co_return out;
}

}  // namespace zelvo::webrtc
