#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include <qcoro/qcorotask.h>

#include "zelvo/platform/video_player.h"

namespace zelvo {

// A started video: the one playback a view owns, released with it, and what
// its view reads of it.
class VideoHold : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~VideoHold() override;
  platform::VideoPlayback* playback() const { return _playback.get(); }
  void adopt(std::unique_ptr<platform::VideoPlayback> playback);
  void release();
  // Plays the held playback again after a pause; a failure leaves it paused.
  QCoro::Task<void> resume();

 signals:
  void playingChanged();
  void progressChanged();
  // The held playback broke after it started (no audio device, a failed load).
  void failed(const QString& message);

 private:
  std::unique_ptr<platform::VideoPlayback> _playback;
};

// The tile of a video attachment: what a tap hands to the player page.
class VideoTileState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
 public:
  using QObject::QObject;
  QString url() const { return _url; }
  void setUrl(const QString& url);

  // {url, headers}: the headers as they are now, and only for the service's
  // own origin.
  Q_INVOKABLE QVariantMap pageProperties() const;

 signals:
  void urlChanged();

 private:
  QString _url;
};

// The full-screen video page: sets up its player once, plays it once.
class VideoPlayerPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  Q_PROPERTY(QVariantMap headers READ headers WRITE setHeaders NOTIFY headersChanged)
  // The playback once it is set up and playing (for a VideoSurface), else null.
  Q_PROPERTY(QObject* player READ player NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
  // The played part, 0..1 (0 while the length is unknown).
  Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
  Q_PROPERTY(QString failedText READ failedText CONSTANT)
 public:
  explicit VideoPlayerPageState(QObject* parent = nullptr);
  ~VideoPlayerPageState() override;

  QString url() const { return _url; }
  void setUrl(const QString& url);
  QVariantMap headers() const { return _headers; }
  void setHeaders(const QVariantMap& headers);
  QObject* player() const { return _hold.playback(); }
  bool failed() const { return _failed; }
  bool playing() const;
  double progress() const;
  QString failedText() const { return QStringLiteral("Видео недоступно на этой платформе"); }

  // The set-up, once (later calls do nothing).
  Q_INVOKABLE void start();
  // Pause when it plays, else play.
  Q_INVOKABLE void toggle();
  // To a fraction 0..1 of the length.
  Q_INVOKABLE void seekTo(double fraction);

 signals:
  void urlChanged();
  void headersChanged();
  void changed();
  void playingChanged();
  void progressChanged();

 private:
  QCoro::Task<void> _init();

  QString _url;
  QVariantMap _headers;
  VideoHold _hold;
  bool _started = false;
  bool _failed = false;
};

// The round video note: the first tap starts it looping, later taps pause
// and resume it; its picture is not drawn.
class VideoNoteState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  // Whole seconds; absent or below 0 is shown as 0:00.
  Q_PROPERTY(QVariant duration READ duration WRITE setDuration NOTIFY durationChanged)
  Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool starting READ starting NOTIFY changed)
  Q_PROPERTY(bool started READ started NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
  Q_PROPERTY(QString icon READ icon NOTIFY changed)
 public:
  explicit VideoNoteState(QObject* parent = nullptr);
  ~VideoNoteState() override;

  QString url() const { return _url; }
  void setUrl(const QString& url);
  QVariant duration() const { return _duration; }
  void setDuration(const QVariant& duration);
  QString durationText() const { return formatDuration(_duration); }
  bool failed() const { return _failed; }
  bool starting() const { return _starting; }
  bool started() const { return _hold.playback() != nullptr && !_failed; }
  bool playing() const;
  QString icon() const { return _failed ? QStringLiteral("video-off") : QStringLiteral("play"); }

  // "m:ss" of whole seconds; 0:00 for none.
  static QString formatDuration(const QVariant& seconds);

  Q_INVOKABLE void toggle();

 signals:
  void urlChanged();
  void durationChanged();
  void changed();
  void playingChanged();

 private:
  QCoro::Task<void> _start();

  QString _url;
  QVariant _duration;
  VideoHold _hold;
  bool _starting = false;
  bool _failed = false;
};

}  // namespace zelvo
