// A message bubble kept aside by the feed for a later row and refilled: a
// playing voice message in it stops and lets its playback go, as a removed
// one does, and the refilled bubble shows the new row's attachment, idle.

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

#include "core/theme/app_fonts.h"
#include "features/conversation/presentation/attachments/voice_player_state.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "support/engine_test_main.h"
#include "support/fake_audio_player.h"
#include "support/quick_find.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using test::FakeAudioPlayback;

namespace {

// One bubble, made from a line of QML, goes through a full reuse cycle: its voice message is
// started by a click, the bubble is pooled, given another row and reused. A fake audio player, put
// into the client's container at sign-in, keeps a list of the playbacks it made, and the test
// follows the first of them until it is destroyed. The steps depend on each other in that order,
// since pooling has something to stop only while the playback runs.
constexpr qint64 kMe = 1;

QByteArray rowOf(const QByteArray& url, int attachmentId) {
  // The parentheses make the braces an object literal rather than a block, so the same text works
  // as a QML binding and in QQmlEngine::evaluate. The id serves both message and attachment, so
  // rows 51 and 52 differ in both. The url is pasted in unescaped and must hold no quote or
  // backslash.
  return "({ messageId: " + QByteArray::number(attachmentId) +
         ", leading: \"none\", isMine: false, isSticker: false, forwarded: false, showAuthor: false,"
         " authorName: \"\", authorInitials: \"А\", authorId: 2, authorAvatar: \"\", quote: \"\","
         " pollQuestion: \"\", contact: null, body: \"\", linkPreview: null, readMark: -1, edited: false,"
         " time: \"12:00\", hasThread: false, commentsLabel: \"\", reactions: [], highlighted: false,"
         " attachments: [{ id: " + QByteArray::number(attachmentId) + ", kind: \"voice\", url: \"" + url +
         "\", mime: \"audio/mp4\", duration: 7 }] })";
}

}  // namespace

class BubbleReuseTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::shared_ptr<test::FakeAudioPlayer> _audio;

 private slots:
  void initTestCase() {
    test::usePrivateTemporaryFolder();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppFonts::install();
  }

  void init() {
    QVERIFY(startService());
    // The name must match the end of the url the test builds. The content is 256 bytes of filler,
    // not audio.
    _service->state().conversations.files.insert(QStringLiteral("reuse.m4a"),
                                                 local_service::DemoFile{"audio/mp4", QByteArray("clip").repeated(64)});
    _audio = std::make_shared<test::FakeAudioPlayer>();
    QVERIFY(signIn(kMe, [this](ProviderContainer& c) {
      // The test keeps its own share of the player in order to read the created list later.
      c.overrideValue<platform::AudioPlayer>(audioPlayerProvider, _audio);
    }));
  }

  void cleanup() {
    stopAll();
    // Objects waiting in deleteLater are destroyed here, after stopAll, so that those it queued go
    // too and do not reach into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void pooledVoiceStops() {
    // Declared first and so destroyed last: the bubble, the component and the window go before the
    // engine.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(600, 200);
    const QByteArray url = (_service->baseUrl() + QStringLiteral("/media/files/reuse.m4a")).toUtf8();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zelvo\nMessageBubble { width: 600; row: " + rowOf(url, 51) + " }\n",
                      QUrl());
    std::unique_ptr<QQuickItem> bubble(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(bubble, qPrintable(component.errorString()));
    // This sets the visual parent only; the unique_ptr still owns the bubble.
    bubble->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::deadline(5000)));

    QQuickItem* button = test::findItem(bubble.get(), QStringLiteral("voiceButton"));
    QVERIFY(button);
    QTest::mouseClick(&window, Qt::LeftButton, {}, button->mapToScene(QPointF(20, 20)).toPoint());
    QCOMPARE(_audio->created.size(), 1);
    // The QPointer turns null when the playback is destroyed, which the check after pooling relies
    // on.
    QPointer<FakeAudioPlayback> playback = _audio->created.first();
    QTRY_VERIFY(playback->isPlaying());

    // Kept aside: the voice message stops and its playback goes.
    QVERIFY(QMetaObject::invokeMethod(bubble.get(), "pool"));
    // The player item must be gone as soon as pool returns, whereas the playback's destruction is
    // waited for.
    QVERIFY(!test::findItem(bubble.get(), QStringLiteral("voicePlayer")));
    QTRY_VERIFY(!playback);

    // Refilled with another row: its own voice message, not playing.
    bubble->setProperty("row", engine.evaluate(QString::fromUtf8(rowOf(url, 52))).toVariant());
    // The new row is set before this call, so reuse finds it in place.
    QVERIFY(QMetaObject::invokeMethod(bubble.get(), "reuse"));
    QQuickItem* player = test::findItem(bubble.get(), QStringLiteral("voicePlayer"));
    QVERIFY(player);
    auto* state = player->property("voiceState").value<VoicePlayerState*>();
    QVERIFY(state);
    QCOMPARE(state->property("attachmentId").toDouble(), 52.0);
    QVERIFY(!state->playing());
    QCOMPARE(test::findItem(player, QStringLiteral("voiceIcon"))->property("name").toString(), QStringLiteral("play"));
    // Still the one playback from the click: refilling the bubble made no second one.
    QCOMPARE(_audio->created.size(), 1);
  }
};

int main(int argc, char** argv) { return test::runWithEngineApplication<BubbleReuseTest>(argc, argv); }
#include "tst_bubble_reuse.moc"
