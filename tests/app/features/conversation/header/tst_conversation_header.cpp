/*
 * Checks what a conversation's header shows and offers. The tables call the free functions that
 * turn a conversation, or its absence, into a status line, call buttons and overflow entries. The
 * last test builds a ConversationHeaderView on a header record and two call controllers, then
 * swaps the record and the typing flag under it and reads the view again. No service or window
 * takes part.
 */
#include <QtTest>

#include "features/calls/application/call_controller.h"
#include "features/calls/application/group/group_call_controller.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/presentation/header/conversation_header.h"

using namespace zelvo;

namespace {

// type: "" while loading; other: "" none, "online", "offline".
std::optional<Conversation> conversation(const QString& type, const QString& other, const QString& role = "member") {
  if (type.isEmpty()) return std::nullopt;
  Conversation c;
  c.id = 5;
  c.type = type;
  c.name = "Беседа";
  c.myRole = role;
  // otherMember stays unset for an empty string; a private conversation without one is the
  // saved-messages chat, which has neither a status nor call buttons.
  if (!other.isEmpty()) {
    User u;
    u.id = 9;
    u.name = "Олег";
    u.isOnline = other == "online";
    c.otherMember = u;
  }
  return c;
}

}  // namespace

class TestConversationHeader : public QObject {
  Q_OBJECT

 private slots:
  void lines_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("typing");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("private online") << "private" << "online" << false << "в сети" << QStringList{"audio", "video"};
    QTest::newRow("private offline") << "private" << "offline" << false << "" << QStringList{"audio", "video"};
    // Typing outranks presence: the peer is offline, which alone would leave the line empty.
    QTest::newRow("private typing") << "private" << "offline" << true << "печатает" << QStringList{"audio", "video"};
    QTest::newRow("saved messages") << "private" << "" << false << "" << QStringList{};
    QTest::newRow("group") << "group" << "" << false << "группа" << QStringList{"group"};
    QTest::newRow("group typing") << "group" << "" << true << "печатает" << QStringList{"group"};
    QTest::newRow("channel") << "channel" << "" << false << "канал" << QStringList{};
    QTest::newRow("loading") << "" << "" << false << "" << QStringList{};
  }
  void lines() {
    QFETCH(QString, type);
    QFETCH(QString, other);
    QFETCH(bool, typing);
    QFETCH(QString, status);
    QFETCH(QStringList, calls);
    const auto c = conversation(type, other);
    // The status is found in two steps, kind and then text, and both run here. A missing
    // conversation must pass through both and end as an empty string.
    QCOMPARE(conversation_header::statusText(conversation_header::statusKind(c, typing)), status);
    QCOMPARE(conversation_header::callButtons(c), calls);
  }

  void overflow_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("entries");
    // The role is not used here: with an empty type conversation() returns nothing, and without a
    // conversation there is no menu.
    QTest::newRow("loading: no menu") << "" << "owner" << QStringList{};
    QTest::newRow("member") << "group" << "member" << QStringList{"scheduled"};
    QTest::newRow("admin") << "group" << "admin" << QStringList{"scheduled", "admin-log"};
    // The admin log depends on the role and not on the type, so a channel's owner gets the same
    // entries as a group's admin.
    QTest::newRow("owner of a channel") << "channel" << "owner" << QStringList{"scheduled", "admin-log"};
  }
  void overflow() {
    QFETCH(QString, type);
    QFETCH(QString, role);
    QFETCH(QStringList, entries);
    QCOMPARE(conversation_header::overflowEntries(conversation(type, "", role)), entries);
  }

  // The view follows the header record; only a group's button opens the call page.
  void viewFollowsHeaderAndRunsCalls() {
    // Made with a null first argument, so the record stays empty until setValue() is called.
    auto header = std::make_shared<ConversationHeader>(nullptr, 5);
    ConversationHeaderView view(header, std::make_shared<CallController>(), std::make_shared<GroupCallController>());
    QVERIFY(!view.loaded());
    QVERIFY(view.callButtons().isEmpty());
    QVERIFY(view.overflowEntries().isEmpty());
    QVERIFY(!view.runCall("group"));
    // Dereferencing is sound because conversation() returns nothing only for an empty type.
    header->setValue(*conversation("group", "", "owner"));
    QVERIFY(view.loaded());
    QCOMPARE(view.name(), QString("Беседа"));
    QCOMPARE(view.statusText(), QString("группа"));
    QCOMPARE(view.callButtons().first().toMap().value("tooltip").toString(), QString("Групповой звонок"));
    QVERIFY(view.runCall("group"));
    QVERIFY(!view.runCall("audio"));  // not offered in a group
    view.setTyping(true);
    // The group's own kind gives way to typing while the flag is set.
    QCOMPARE(view.statusKind(), QString("typing"));
    header->setValue(*conversation("private", "online"));
    view.setTyping(false);
    QCOMPARE(view.statusText(), QString("в сети"));
    const QVariantList calls = view.callButtons();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].toMap().value("tooltip").toString(), QString("Аудиозвонок"));
    QCOMPARE(calls[1].toMap().value("tooltip").toString(), QString("Видеозвонок"));
    // Video is offered here, yet the result is false: a private call opens no page, unlike the
    // group call above.
    QVERIFY(!view.runCall("video"));
  }
};

QTEST_GUILESS_MAIN(TestConversationHeader)
#include "tst_conversation_header.moc"
