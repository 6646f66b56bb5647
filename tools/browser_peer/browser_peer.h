#pragma once

// Drives the browser peer page (peer.html beside this file) in a headless
// Chromium against a local service started in-process. The service serves
// the page and takes its reports on its own origin, so the page's REST calls
// need no cross-origin rules; the realtime socket is the service's own.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include "local_service/local_service.h"

namespace browser_peer {

// Each page's latest report (by its user), and the commands waiting for it.
class ReportDesk : public QObject {
 public:
  using QObject::QObject;
  QHash<qint64, QJsonObject> latest;
  QHash<qint64, QJsonArray> commands;
};

// The page file: ZELVO_SOURCE_DIR/tools/browser_peer/peer.html.
inline QString pagePath() {
  return qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/tools/browser_peer/peer.html");
}

inline QString chromium() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  return {};
}

// Installs "GET /browser-peer/page" and "POST /browser-peer/report" once per service.
inline ReportDesk& deskOf(local_service::LocalService& service) {
  static const QString kName = QStringLiteral("browserPeerDesk");
  if (auto* d = service.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return *static_cast<ReportDesk*>(d);
  auto* desk = new ReportDesk(&service);
  desk->setObjectName(kName);
  service.route("GET", "/browser-peer/page", [](local_service::HttpRequest&) {
    QFile page(pagePath());
    if (!page.open(QIODevice::ReadOnly)) return local_service::HttpResponse::error(404, "no page");
    return local_service::HttpResponse::raw(200, page.readAll(), "text/html; charset=utf-8");
  });
  service.route("POST", "/browser-peer/report", [desk](local_service::HttpRequest& request) {
    const QJsonObject report = request.json();
    const qint64 user = report.value(QLatin1String("as")).toInteger();
    desk->latest.insert(user, report);
    return local_service::HttpResponse::json(200, QJsonObject{{"commands", desk->commands.take(user)}});
  });
  return *desk;
}

class BrowserPeer {
 public:
  explicit BrowserPeer(local_service::LocalService& service) : _service(service), _desk(deskOf(service)) {}
  ~BrowserPeer() { stop(); }

  // Opens the page signed in as that demo user; mode "call" calls peer,
  // "answer" answers its first offer, "group" joins the group call of
  // conversation. False when Chromium could not start.
  bool start(qint64 userId, qint64 peer, const QString& mode, bool video = true, qint64 conversation = 0) {
    stop();
    _user = userId;
    _desk.latest.remove(userId);
    _desk.commands.remove(userId);
    const auto* user = _service.state().user(userId);
    if (!user || chromium().isEmpty()) {
      _startError = QStringLiteral("no such user or no chromium");
      return false;
    }
    _profile = std::make_unique<QTemporaryDir>();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("as"), QString::number(userId));
    query.addQueryItem(QStringLiteral("email"), user->email);
    query.addQueryItem(QStringLiteral("password"), user->password);
    query.addQueryItem(QStringLiteral("peer"), QString::number(peer));
    query.addQueryItem(QStringLiteral("mode"), mode);
    query.addQueryItem(QStringLiteral("video"), video ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("conversation"), QString::number(conversation));
    QUrl url(_service.baseUrl() + QStringLiteral("/browser-peer/page"));
    url.setQuery(query);
    QStringList args{QStringLiteral("--headless=new"),
                     QStringLiteral("--use-fake-device-for-media-stream"),
                     QStringLiteral("--use-fake-ui-for-media-stream"),
                     QStringLiteral("--disable-gpu"),
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"),
                     QStringLiteral("--disable-sync"),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--no-default-browser-check"),
                     // Only loopback exists here: let ICE use it.
                     QStringLiteral("--allow-loopback-in-peer-connection"),
                     QStringLiteral("--autoplay-policy=no-user-gesture-required"),
                     QStringLiteral("--user-data-dir=") + _profile->path()};
    if (geteuid() == 0) args << QStringLiteral("--no-sandbox");
    args << url.toString(QUrl::FullyEncoded);
    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::MergedChannels);
    _process->setStandardOutputFile(_profile->filePath(QStringLiteral("chromium.log")));
    _process->start(chromium(), args);
    if (_process->waitForStarted(10000)) return true;
    _startError = _process->errorString();
    return false;
  }

  void stop() {
    if (_process) {
      if (_process->state() != QProcess::NotRunning) {
        _process->terminate();
        if (!_process->waitForFinished(5000)) {
          _process->kill();
          _process->waitForFinished(5000);
        }
      }
      _process.reset();
    }
    _profile.reset();
  }

  bool running() const { return _process && _process->state() == QProcess::Running; }
  QJsonObject report() const { return _desk.latest.value(_user); }
  // Hangs up (or leaves the group call) with the page's next report.
  void hangUp() { _desk.commands[_user].append(QStringLiteral("hangup")); }
  // The group call's leg to peer, as the page last saw it.
  QJsonObject leg(qint64 peer) const {
    return report().value(QLatin1String("legs")).toObject().value(QString::number(peer)).toObject();
  }
  QString phase() const { return report().value(QLatin1String("phase")).toString(); }
  QString connectionState() const { return report().value(QLatin1String("connectionState")).toString(); }
  double audio(const char* key) const { return stat("audio", key); }
  double video(const char* key) const { return stat("video", key); }

  // What the page and Chromium said, for a failure's message.
  QString diagnostics() const {
    QJsonObject r = report();
    QString out = _startError.isEmpty() ? QString() : QStringLiteral("chromium did not start: ") + _startError + u'\n';
    out += QStringLiteral("page report: ") + QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact));
    if (_profile) {
      QFile log(_profile->filePath(QStringLiteral("chromium.log")));
      if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        out += QStringLiteral("\nchromium: ") + QString::fromUtf8(text.right(3000));
      }
    }
    return out;
  }

 private:
  double stat(const char* group, const char* key) const {
    const QJsonValue v = report().value(QLatin1String(group)).toObject().value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : -1;
  }

  local_service::LocalService& _service;
  ReportDesk& _desk;
  std::unique_ptr<QTemporaryDir> _profile;
  std::unique_ptr<QProcess> _process;
  QString _startError;
  qint64 _user = 0;
};

}  // namespace browser_peer
