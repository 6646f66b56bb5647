// The long generated conversation benchmarks scroll through: every message
// reads back with the client's own parser, in rising ids and times, with the
// everyday kinds mixed in.
#include <QtTest>

#include "core/models/message.h"
#include "local_service/demo/big_conversation.h"
#include "local_service/state/conversation_store.h"
#include "local_service/local_service.h"

using local_service::LocalService;

// Seeds one conversation straight into a service's store and walks it as user 1, comparing each
// parsed message with the one before it. The service is never started, since nothing here goes
// over HTTP.
class TestLocalBigConversation : public QObject {
  Q_OBJECT

 private slots:
  void seeded_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("one") << 1;
    QTest::newRow("a thousand") << 1000;
  }
  void seeded() {
    QFETCH(int, count);
    LocalService service;
    auto& store = service.state().conversations;
    const qint64 cid = local_service::seedBigConversation(store, count);
    const auto* c = store.conversation(cid);
    QVERIFY(c);
    QVERIFY(c->isMember(1));
    const QList<const local_service::DemoMessage*> messages = store.visibleMessages(*c, 1);
    // No message may be hidden from user 1, so the visible count equals the seeded one.
    QCOMPARE(messages.size(), count);
    int replies = 0, reactions = 0, attachments = 0, system = 0, multiline = 0;
    // Empty for the first message, so the order checks begin with the second.
    std::optional<zelvo::Message> last;
    for (const auto* m : messages) {
      const std::optional<zelvo::Message> parsed = zelvo::Message::fromJson(store.messageJson(*m, 1));
      QVERIFY2(parsed, qPrintable(QString::number(m->id)));
      if (last) {
        QVERIFY(parsed->id > last->id);
        QVERIFY(parsed->createdAt > last->createdAt);
      }
      // Each condition adds 0 or 1, so these are counts of messages, not of reactions or files.
      replies += parsed->quote.has_value();
      reactions += !parsed->reactions.isEmpty();
      attachments += !parsed->attachments.isEmpty();
      system += parsed->event.has_value();
      multiline += parsed->body.value_or(QString()).contains(u'\n');
      last = parsed;
    }
    QVERIFY(last->createdAt <= QDateTime::currentDateTimeUtc());
    // A single message cannot hold all five kinds, so the mix is checked only for the long row.
    if (count >= 1000) QVERIFY(replies > 0 && reactions > 0 && attachments > 0 && system > 0 && multiline > 0);
  }
};

QTEST_MAIN(TestLocalBigConversation)
#include "tst_local_big_conversation.moc"
