/*
 * Opens capture devices, screens and test sources as GStreamer pipelines and hands out the
 * streams, peers and renderers built on them. The constructor reads settings from the environment
 * only; GStreamer itself is initialised by start(), which the public entry points call before they
 * touch it. Each capture is written as a pipeline description ending in the same appsink, parsed,
 * and passed to startCapture, whose track is added to a stream. Screen and window ids listed by
 * getDesktopSources are the ones openScreen parses again. Failures are thrown as PlatformError.
 */
#include "webrtc/gst_webrtc.h"

#include <gst/gst.h>

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

#include "webrtc/gst_media.h"
#include "webrtc/gst_peer.h"
#include "webrtc/gst_renderer.h"
#include "webrtc/ice_servers.h"
#include "zelvo/platform/platform_error.h"

#if defined(__linux__)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#ifndef ZELVO_FALLBACK_STUN
// A build may define its own value; ZELVO_WEBRTC_STUN, when set at run time, goes before it.
#define ZELVO_FALLBACK_STUN ""
#endif

namespace zelvo::webrtc {

using namespace platform;

namespace {

// gst_parse_launch can return a partly built pipeline together with an error. That counts as
// failure here: the message is copied before the error is freed, the partial pipeline is released,
// and the caller gets either a complete pipeline or an exception.
GstElement* parsePipeline(const QString& description) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
  if (error) {
    const std::string message = error->message;
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    throw PlatformError(message);
  }
  return pipeline;
}

// Asks the registry only and creates no element, so a true result does not mean that a device
// behind it will open. The registry is filled by gst_init, so start() must have run.
bool hasElement(const char* name) {
  GstElementFactory* f = gst_element_factory_find(name);
  if (!f) return false;
  gst_object_unref(f);
  return true;
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Draws a gradient from the top left corner to the bottom right one; an invalid size gives
// 320x180.
QImage testPicture(QSize size, QColor a, QColor b) {
  QImage image(size.isValid() ? size : QSize(320, 180), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient g(0, 0, image.width(), image.height());
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  p.fillRect(image.rect(), g);
  return image;
}

// One fixed format for the microphone and the test tone, whatever the source delivers.
const QString kAudioCaps = QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=1");
// sync=false passes samples on as they arrive instead of waiting for the clock. With at most two
// buffers and drop=true, a slow reader loses the oldest sample rather than holding up the capture
// or adding delay.
const QString kAppSink = QStringLiteral("appsink name=sink sync=false max-buffers=2 drop=true");

}  // namespace

// Makes no GStreamer call, so constructing the object stays cheap and loads no plugins.
GstWebRtc::GstWebRtc() {
  _settings.testSources = qEnvironmentVariable("ZELVO_WEBRTC_TEST_SOURCES") == QLatin1String("1");
  // Comma separated; empty parts are skipped, so "a,,b" gives two addresses.
  _settings.iceAddresses =
      qEnvironmentVariable("ZELVO_WEBRTC_ICE_ADDRESSES").split(QLatin1Char(','), Qt::SkipEmptyParts);
  // Being set is what counts: the variable then replaces the built-in address entirely.
  _settings.fallbackStunUrl = qEnvironmentVariableIsSet("ZELVO_WEBRTC_STUN")
                                  ? qEnvironmentVariable("ZELVO_WEBRTC_STUN")
                                  : QStringLiteral(ZELVO_FALLBACK_STUN);
  // Unset means "auto". Only "auto" is subject to the check below; a value named explicitly is
  // kept even if no sound server is found.
  _settings.audioOutput = qEnvironmentVariable("ZELVO_WEBRTC_AUDIO_OUTPUT", QStringLiteral("auto"));
  // Without a sound server the received audio goes nowhere rather than failing.
  if (_settings.audioOutput == QLatin1String("auto") && !qEnvironmentVariableIsSet("PULSE_SERVER") &&
      !QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native")))
#ifndef _WIN32
    _settings.audioOutput = QStringLiteral("null");
#else
    // The condition above still needs a statement; on Windows "auto" stays as it is.
    ;
#endif
}

// Can be called from any method, as often as needed: call_once runs the body once and makes other
// callers wait for it. Read _available only after calling this.
void GstWebRtc::start() const {
  std::call_once(_started, [this] {
    // The program around it may have initialised GStreamer already.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // All four are needed: the peer connection element, its ICE transport and the video and audio
    // encoders. The lookup must follow gst_init, which loads the registry.
    _available = hasElement("webrtcbin") && hasElement("nicesrc") && hasElement("vp8enc") && hasElement("opusenc");
  });
}

bool GstWebRtc::isAvailable() const {
  start();
  return _available;
}

QString GstWebRtc::backendDescription() const {
  start();
  gchar* version = gst_version_string();
  QString out = QString::fromUtf8(version) + (_available ? QStringLiteral(", webrtcbin") : QStringLiteral(", no webrtcbin"));
  g_free(version);
  return out;
}

// Being a coroutine, it reports both refusals to whoever awaits the task, not at the call itself.
// isAvailable() also starts GStreamer, so it goes first.
QCoro::Task<std::shared_ptr<PeerConnection>> GstWebRtc::createPeerConnection(RtcConfiguration configuration) {
  if (!isAvailable()) throw PlatformError("the media stack is not available");
  if (configuration.sdpSemantics != QLatin1String("unified-plan")) throw PlatformError("only unified-plan is supported");
  const GstIceConfig ice = toGstIce(configuration.iceServers);
  co_return std::make_shared<GstPeer>(_settings, ice);
}

StreamPtr GstWebRtc::createLocalStream(QString label) {
  start();
  return std::make_shared<GstStream>(std::move(label));
}

// Expects start() to have run, as getUserMedia does, because both the element lookup and the
// parser need GStreamer initialised.
TrackPtr GstWebRtc::openMicrophone() {
  // At 48000 samples a second, the test tone's buffers of 960 samples last 20 ms each.
  if (_settings.testSources)
    return startCapture(MediaKind::Audio, QStringLiteral("test tone"),
                        parsePipeline(QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3 "
                                                     "samplesperbuffer=960 ! audioconvert ! audioresample ! %1 ! %2")
                                          .arg(kAudioCaps, kAppSink)));
#if defined(_WIN32)
  const QString source = QStringLiteral("wasapi2src low-latency=true");
#elif defined(__linux__)
  // PulseAudio's own source is preferred; autoaudiosrc picks one itself where that plugin is not
  // installed.
  const QString source = hasElement("pulsesrc") ? QStringLiteral("pulsesrc") : QStringLiteral("autoaudiosrc");
#else
  const QString source = QStringLiteral("autoaudiosrc");
#endif
  // Echo cancellation needs the played-out audio's probe; without one running
  // the microphone is opened without it rather than not at all.
  for (const bool echo : {true, false}) {
    // The first round asks for echo cancellation, the second leaves it out. Noise suppression and
    // gain control stay on in both, so webrtcdsp is needed either way. The caps stand on both
    // sides of it, fixing the format it takes in and the one the sink gets.
    try {
      return startCapture(
          MediaKind::Audio, QStringLiteral("microphone"),
          parsePipeline(QStringLiteral("%1 ! audioconvert ! audioresample ! %2 ! webrtcdsp echo-cancel=%3 "
                                       "noise-suppression=true gain-control=true ! audioconvert ! %2 ! %4")
                            .arg(source, kAudioCaps, echo ? QStringLiteral("true") : QStringLiteral("false"), kAppSink)));
    } catch (const PlatformError&) {
      // The first failure is swallowed to allow the second round; the second one reaches the
      // caller with its own message.
      if (!echo) throw;
    }
  }
  // The second round either returns or throws, so this only closes the function for the compiler.
  throw PlatformError("no microphone");
}

// Zero or negative wishes take the defaults, others are clamped one by one: 4000x1000 becomes
// 1920x1000, without keeping the proportions. The rate is cut to a whole number before clamping,
// so 29.97 gives 29 and 0.5 gives 0, then 1.
TrackPtr GstWebRtc::openCamera(const VideoConstraints& video) {
  const int w = video.idealWidth > 0 ? std::clamp(video.idealWidth, 160, 1920) : 1280;
  const int h = video.idealHeight > 0 ? std::clamp(video.idealHeight, 120, 1080) : 720;
  const int fps = video.idealFrameRate > 0 ? std::clamp(int(video.idealFrameRate), 1, 60) : 30;
  if (_settings.testSources) {
    // Test sources take their size and rate from the settings, not from the constraints.
    const int tw = _settings.testVideoWidth, th = _settings.testVideoHeight, tf = _settings.testVideoFrameRate;
    // A white bar moving over a blue ground: drawn at a fraction of the cost
    // of the ball pattern (a tenth of a core at 640x480), which a call's
    // figures would count.
    return startCapture(MediaKind::Video, QStringLiteral("test pattern"),
                        parsePipeline(QStringLiteral("videotestsrc is-live=true pattern=bar foreground-color=0xffffffff "
                                                     "background-color=0xff2a5599 horizontal-speed=6 ! "
                                                     "video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1 ! %4")
                                          .arg(tw)
                                          .arg(th)
                                          .arg(tf)
                                          .arg(kAppSink)));
  }
#if defined(_WIN32)
  const QString source = QStringLiteral("mfvideosrc name=src");
#else
  // QDir::System is needed for device nodes to be listed. With none there, a clear message is
  // thrown before any pipeline is built.
  if (QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty())
    throw PlatformError("no camera");
  const QString source = QStringLiteral("v4l2src name=src");
#endif
  // The camera may deliver another format, size or rate; the three converters bring it to the caps
  // asked for. The fixed pixel aspect ratio keeps videoscale from meeting the size with pixels
  // that are not square.
  GstElement* pipeline = parsePipeline(
      QStringLiteral("%1 ! videoconvert ! videoscale ! videorate ! "
                     "video/x-raw,format=I420,width=%2,height=%3,framerate=%4/1,pixel-aspect-ratio=1/1 ! %5")
          .arg(source)
          .arg(w)
          .arg(h)
          .arg(fps)
          .arg(kAppSink));
  // A device id picks the camera; it is set as a property, never parsed.
  static const QRegularExpression devicePath(QStringLiteral("^/dev/video[0-9]{1,3}$"));
  // An id of another form is ignored, not refused: the source then opens its default device. This
  // must happen before the pipeline is started, and the reference from gst_bin_get_by_name has to
  // be given back.
  if (!video.deviceId.isEmpty() && devicePath.match(video.deviceId).hasMatch()) {
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(src, "device", video.deviceId.toUtf8().constData(), nullptr);
    gst_object_unref(src);
  }
  return startCapture(MediaKind::Video, QStringLiteral("camera"), pipeline);
}

// Screens default to 15 frames a second and stop at 30, half of what a camera may ask for.
TrackPtr GstWebRtc::openScreen(const VideoConstraints& video) {
  const int fps = video.idealFrameRate > 0 ? std::clamp(int(video.idealFrameRate), 1, 30) : 15;
  // Shared by all the sources below, so that each ends in I420 at this rate.
  const QString tail = QStringLiteral("videoconvert ! videorate ! video/x-raw,format=I420,framerate=%1/1 ! %2")
                           .arg(fps)
                           .arg(kAppSink);
  if (_settings.testSources)
    return startCapture(MediaKind::Video, QStringLiteral("test screen"),
                        parsePipeline(QStringLiteral("videotestsrc is-live=true pattern=smpte horizontal-speed=4 ! "
                                                     "video/x-raw,width=%1,height=%2 ! %3")
                                          .arg(_settings.testVideoWidth)
                                          .arg(_settings.testVideoHeight)
                                          .arg(tail)));
  // The form getDesktopSources writes: "screen:1" gives the kind screen and the number 1, an index
  // into the screen list, while a window's number is its native id. Only the checked number is
  // used further, never the text.
  static const QRegularExpression form(QStringLiteral("^(screen|window):([0-9]{1,20})$"));
  const auto m = form.match(video.deviceId);
  if (!m.hasMatch()) throw PlatformError("unknown screen source");
  const bool screen = m.captured(1) == QLatin1String("screen");
  const quint64 number = m.captured(2).toULongLong();
#if defined(_WIN32)
  // The capture yields frames in GPU memory; d3d11download brings them to system memory, where
  // videoconvert can read them.
  GstElement* pipeline = parsePipeline(QStringLiteral("d3d11screencapturesrc name=src ! d3d11download ! ") + tail);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  // g_object_set is variadic and converts nothing, so each cast must match the property's own
  // type.
  if (screen) g_object_set(src, "monitor-index", gint(number), nullptr);
  else g_object_set(src, "window-handle", guint64(number), nullptr);
  gst_object_unref(src);
  return startCapture(MediaKind::Video, QStringLiteral("screen"), pipeline);
#else
  if (QGuiApplication::platformName() == QLatin1String("wayland"))
    throw PlatformError("screen capture under Wayland goes through the desktop portal, which this build lacks");
  // With use-damage off, the whole area is fetched for each frame instead of only the parts
  // reported as changed.
  GstElement* pipeline = parsePipeline(QStringLiteral("ximagesrc name=src use-damage=false show-pointer=true ! ") + tail);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  if (screen) {
    const auto screens = QGuiApplication::screens();
    // A screen may have been unplugged since the list was made. With two screens, 0 and 1 pass and
    // 2 throws. The comparison is made in 64 bits, before the number is narrowed to int, and both
    // references are released by hand because the throw skips the code below.
    if (number >= quint64(screens.size())) {
      gst_object_unref(src);
      gst_object_unref(pipeline);
      throw PlatformError("the screen is gone");
    }
    const QScreen* s = screens[int(number)];
    const QRect r = s->geometry();
    const qreal dpr = s->devicePixelRatio();
    // Qt's geometry is in logical pixels, while the capture wants device pixels with an inclusive
    // end, hence the -1. A screen at x 0 that is 1280 wide with a ratio of 1.5 is captured from 0
    // to 1919.
    g_object_set(src, "startx", guint(r.x() * dpr), "starty", guint(r.y() * dpr), "endx",
                 guint((r.x() + r.width()) * dpr - 1), "endy", guint((r.y() + r.height()) * dpr - 1), nullptr);
  } else {
    g_object_set(src, "xid", gulong(number), nullptr);
  }
  gst_object_unref(src);
  return startCapture(MediaKind::Video, screen ? QStringLiteral("screen") : QStringLiteral("window"), pipeline);
#endif
}

// Opens the microphone first, then the camera. A failing microphone ends the call before the
// camera is touched.
QCoro::Task<StreamPtr> GstWebRtc::getUserMedia(MediaConstraints constraints) {
  start();
  if (!constraints.audio && !constraints.video) throw PlatformError("nothing asked for");
  // When both kinds are asked for, the message names the microphone.
  if (_settings.noCaptureDevices) throw PlatformError(constraints.audio ? "no microphone" : "no camera");
  auto stream = std::make_shared<GstStream>(QStringLiteral("local"));
  // Every track asked for must open, as the browser's getUserMedia does.
  if (constraints.audio) stream->addTrack(openMicrophone());
  if (constraints.video) {
    try {
      stream->addTrack(openCamera(*constraints.video));
    } catch (...) {
      // A microphone opened just before must not go on recording for a stream the caller never
      // receives.
      for (const auto& t : stream->tracks()) t->stop();
      throw;
    }
  }
  co_return stream;
}

// Only the video constraints are read; audio asked for along with them adds no track. Outside test
// mode their deviceId must be an id from getDesktopSources, as openScreen has no default source.
QCoro::Task<StreamPtr> GstWebRtc::getDisplayMedia(MediaConstraints constraints) {
  start();
  if (!constraints.video) throw PlatformError("display capture needs video");
  auto stream = std::make_shared<GstStream>(QStringLiteral("screen"));
  stream->addTrack(openScreen(*constraints.video));
  co_return stream;
}

QCoro::Task<QList<DesktopSource>> GstWebRtc::getDesktopSources(QList<DesktopSourceKind> kinds, QSize thumbnailSize) {
  start();
  QList<DesktopSource> out;
  // Each side is bounded by itself, so 4000x500 becomes 1920x500.
  const QSize size = thumbnailSize.isValid() ? thumbnailSize.boundedTo(QSize(1920, 1080)) : QSize(320, 180);
  if (_settings.testSources) {
    for (DesktopSourceKind kind : kinds) {
      if (kind == DesktopSourceKind::Screen)
        out << DesktopSource{QStringLiteral("screen:0"), QStringLiteral("Test screen"), kind,
                             png(testPicture(size, QColor(0x2d6cdf), QColor(0x1b1f3a)))};
      else
        out << DesktopSource{QStringLiteral("window:1"), QStringLiteral("Test window"), kind,
                             png(testPicture(size, QColor(0xe0903a), QColor(0x3a1b1b)))};
    }
    co_return out;
  }
  // Listing and grabbing screens need a GUI application; without one the list is empty rather than
  // an error.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) co_return out;
  // A failed grab gives empty bytes, so the source is still listed, only without a picture.
  // Otherwise the proportions are kept: a 1920x1080 screen asked for at 320x320 comes out as
  // 320x180.
  const auto grab = [&](QScreen* screen, WId id, const QRect& area) {
    const QPixmap pixmap = screen ? screen->grabWindow(id, area.x(), area.y(), area.width(), area.height()) : QPixmap();
    return pixmap.isNull() ? QByteArray() : png(pixmap.toImage().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  };
  for (DesktopSourceKind kind : kinds) {
    if (kind == DesktopSourceKind::Screen) {
      const auto screens = QGuiApplication::screens();
      // The index becomes the id, and openScreen looks it up in the same list later.
      for (int i = 0; i < screens.size(); ++i)
        out << DesktopSource{QStringLiteral("screen:%1").arg(i), screens[i]->name(), kind,
                             grab(screens[i], 0, QRect(screens[i]->geometry().topLeft() - screens[i]->virtualGeometry().topLeft(),
                                                       screens[i]->size()))};
    }
#if defined(__linux__)
    // Windows are listed through X11, over a connection of its own that is closed again below. On
    // another Qt platform the kind adds nothing.
    if (kind == DesktopSourceKind::Window && QGuiApplication::platformName() == QLatin1String("xcb")) {
      Display* display = XOpenDisplay(nullptr);
      if (!display) continue;
      // True means the atom is looked up but not created: None says that nothing on this display
      // has used the name yet, and the query is skipped.
      Atom list = XInternAtom(display, "_NET_CLIENT_LIST", True);
      Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", True);
      Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
      Atom type;
      int format;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      // The length counts 32-bit units, so up to 1024 window ids are read. Xlib returns such items
      // as an array of long, which is why the data can be read as Window below.
      if (list != None && XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 1024, False, XA_WINDOW, &type,
                                             &format, &count, &after, &data) == Success && data) {
        const auto* windows = reinterpret_cast<const Window*>(data);
        // Each window costs a title query, a grab and a PNG encoding, so the list stops at 200.
        for (unsigned long i = 0; i < count && i < 200; ++i) {
          QString title;
          unsigned char* name = nullptr;
          unsigned long n = 0;
          // 256 units allow 1024 bytes of title. A window without this property is listed with an
          // empty title.
          if (nameAtom != None && XGetWindowProperty(display, windows[i], nameAtom, 0, 256, False, utf8, &type, &format, &n,
                                                     &after, &name) == Success && name) {
            title = QString::fromUtf8(reinterpret_cast<const char*>(name), int(n));
            XFree(name);
          }
          out << DesktopSource{QStringLiteral("window:%1").arg(quint64(windows[i])), title, kind,
                               grab(QGuiApplication::primaryScreen(), WId(windows[i]), QRect(0, 0, -1, -1))};
        }
        XFree(data);
      }
      XCloseDisplay(display);
    }
#elif defined(_WIN32)
    // Windows' window list comes with the capture source; not built here.
#endif
  }
  co_return out;
}

RendererPtr GstWebRtc::createRenderer() {
  start();
  return std::make_shared<GstRenderer>();
}

}  // namespace zelvo::webrtc
