#pragma once

// A client as the application composes it for the real-stack call tests,
// and readers of the session descriptions it posts.
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// First: its helpers name the platform's types unqualified, which the call
// feature's own types of the same names would make ambiguous.
#include "plugins/webrtc/webrtc_parties.h"

#include "features/auth/application/realtime_connection.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/presentation/call_video_view.h"
#include "local_service/routes/calls_testing.h"
#include "support/quick_find.h"
#include "support/signed_in_client.h"

namespace zelvo::test {

// A client as the application composes it: the call controller and its
// media stack from the providers (the stack starts with the first call),
// and the call screen's model with its two video views in a window.
struct AppClient {
  AppClient(local_service::LocalService& service, qint64 user, std::shared_ptr<platform::WebRtc> rtc) {
    client = std::make_unique<SignedInClient>(
        service, user, [rtc](ProviderContainer& c) { c.overrideValue<platform::WebRtc>(webRtcProvider, rtc); });
    client->container->read(realtimeConnectionProvider);
    calls = &client->container->read(callControllerProvider);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("callController"), calls);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zelvo\nItem {\n  anchors.fill: parent\n"
                      "  CallScreenModel { id: model; controller: callController }\n"
                      "  CallVideoView { objectName: 'remote'; width: 320; height: 240; renderer: model.remoteRenderer }\n"
                      "  CallVideoView { objectName: 'local'; x: 320; width: 160; height: 120; renderer: model.localRenderer }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/first_call_window.qml")));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) qFatal("%s", qPrintable(component.errorString()));
    window.resize(480, 240);
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, test::deadline(5000))) qWarning("window not exposed");
  }
  ~AppClient() {
    root.reset();
    client.reset();
  }
  CallVideoView* view(const char* name) const {
    return qobject_cast<CallVideoView*>(test::findItem(root.get(), QString::fromLatin1(name)));
  }
  CallPhase phase() const { return calls->state().phase; }

  std::unique_ptr<SignedInClient> client;
  CallController* calls = nullptr;
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
};

// One m-section of a description: its kind, direction and a=msid values.
struct Section {
  QString kind;
  QString direction = QStringLiteral("sendrecv");
  QStringList msids;
};

inline QList<Section> sectionsOf(const QString& sdp) {
  QList<Section> out;
  for (QString line : sdp.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.startsWith(QLatin1String("m="))) {
      out << Section{line.mid(2).section(QLatin1Char(' '), 0, 0)};
    } else if (!out.isEmpty() && line.startsWith(QLatin1String("a="))) {
      const QString a = line.mid(2);
      if (a == QLatin1String("sendrecv") || a == QLatin1String("sendonly") || a == QLatin1String("recvonly") ||
          a == QLatin1String("inactive"))
        out.last().direction = a;
      else if (a.startsWith(QLatin1String("msid:")))
        out.last().msids << a.mid(5);
    }
  }
  return out;
}

// Every sending section names one "stream track" pair, the same stream in
// each; the sections that only receive name none. Gives the stream, empty
// when the description breaks the rule.
inline QString checkedStream(const QString& sdp, const char* what) {
  QString stream;
  const QList<Section> sections = sectionsOf(sdp);
  if (sections.isEmpty()) qWarning("%s: no sections", what);
  for (const Section& s : sections) {
    const bool sends = s.direction == QLatin1String("sendrecv") || s.direction == QLatin1String("sendonly");
    if (!sends) {
      if (s.msids.isEmpty()) continue;
      qWarning("%s: a receiving %s section names a stream", what, qPrintable(s.kind));
      return {};
    }
    if (s.msids.size() != 1) {
      qWarning("%s: the sending %s section has %lld msid lines", what, qPrintable(s.kind), qlonglong(s.msids.size()));
      return {};
    }
    const QStringList pair = s.msids.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pair.size() != 2 || pair[0] == QLatin1String("-")) {
      qWarning("%s: %s names %s", what, qPrintable(s.kind), qPrintable(s.msids.first()));
      return {};
    }
    if (!stream.isEmpty() && stream != pair[0]) {
      qWarning("%s: two streams, %s and %s", what, qPrintable(stream), qPrintable(pair[0]));
      return {};
    }
    stream = pair[0];
  }
  return stream;
}

// The msid track of the first section of that kind that names one.
inline QString msidTrack(const QString& sdp, const QString& kind) {
  for (const Section& s : sectionsOf(sdp))
    if (s.kind == kind && !s.msids.isEmpty()) return s.msids.first().section(QLatin1Char(' '), 1, 1);
  return {};
}

// The descriptions posted by that user, offers and answers in order.
inline QStringList postedDescriptions(local_service::LocalService& service, qint64 from) {
  QStringList out;
  for (const QJsonValue& v : local_service::calls_testing::postedSignals(service)) {
    const QJsonObject o = v.toObject();
    const QString type = o.value(QLatin1String("type")).toString();
    if (o.value(QLatin1String("fromId")).toInteger() != from) continue;
    if (type != QLatin1String("offer") && type != QLatin1String("answer")) continue;
    out << o.value(QLatin1String("payload")).toObject().value(QLatin1String("sdp")).toObject().value(QLatin1String("sdp")).toString();
  }
  return out;
}

}  // namespace zelvo::test
