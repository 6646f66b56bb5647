/*
 * Fills a store with one long group conversation whose content follows from each message's index,
 * so the same arguments give the same mix while the times count back from now. One loop runs from
 * the oldest message to the newest, picks author, text, attachment, reply, reactions and flags by
 * remainders of the index, and hands each message to the store. Two lists run parallel to the
 * index and hold the ids and texts that later replies quote, so each pass must append to both.
 */
#include "local_service/demo/big_conversation.h"

#include <QStringList>

#include "local_service/state/conversation_store.h"
#include "local_service/demo/demo_words.h"

namespace local_service {

namespace {

// A line break replaces the blank before words 13, 27, 41 and so on, counted from 0, so a text of
// up to 13 words stays on one line.
QString words(quint32 seed, int count) {
  QString s;
  for (int i = 0; i < count; ++i) {
    if (i) s += (i % 14 == 13) ? u'\n' : u' ';
    s += nextDemoWord(seed);
  }
  return s;
}

// Mostly short texts, some of a few lines, a rare long one.
int wordCount(int i) {
  // The rarer case is tested first, since an index such as 371 divides by both 53 and 7. Index 53
  // gives 73 words, 7 gives 21 and 8 gives 10; the ranges are 60 to 99, 14 to 33 and 2 to 10.
  if (i % 53 == 0) return 60 + i % 40;
  if (i % 7 == 0) return 14 + i % 20;
  return 2 + i % 9;
}

DemoAttachment attachment(const ConversationStore& store, int i) {
  // The pictures are there once seedDemo has put them into the store. Without them the picture
  // case falls through to the document.
  const bool havePictures = store.files.contains(QStringLiteral("photo-sea.png"));
  switch (i % 3) {
    case 0:
      if (havePictures) {
        const QString name = i % 2 ? QStringLiteral("photo-sea") : QStringLiteral("photo-forest");
        return DemoAttachment{0, QStringLiteral("image"), QStringLiteral("/media/files/") + name + QStringLiteral(".png"),
                              QStringLiteral("/media/files/") + name + QStringLiteral("-thumb.png"),
                              name + QStringLiteral(".png"), QStringLiteral("image/png"), 4096, -1};
      }
      [[fallthrough]];
    case 1:
      return DemoAttachment{0, QStringLiteral("file"), QStringLiteral("/media/files/report.pdf"), {},
                            QStringLiteral("Отчёт %1.pdf").arg(i), QStringLiteral("application/pdf"), 248320 + i, -1};
    default:
      return DemoAttachment{0, QStringLiteral("voice"), QStringLiteral("/media/files/voice.wav"), {},
                            QStringLiteral("voice.wav"), QStringLiteral("audio/wav"), 32044, 2};
  }
}

}  // namespace

qint64 seedBigConversation(ConversationStore& store, int count, qint64 userId) {
  DemoConversation c;
  c.type = QStringLiteral("group");
  c.name = QStringLiteral("Большая переписка");
  c.description = QStringLiteral("Длинная история сообщений");
  // The first place is the owner's, and userId is taken to be none of 2 to 5, or that user would
  // stand in the list twice.
  const qint64 members[] = {userId, 2, 3, 4, 5};
  DemoConversation& made = store.addConversation(std::move(c));
  for (qint64 u : members) store.addMember(made, u, u == userId ? QStringLiteral("owner") : QStringLiteral("member"));
  const qint64 cid = made.id;
  // A message every 7 minutes: 10,000 of them span about seven weeks.
  const qint64 step = 7 * 60;
  const QDateTime last = QDateTime::currentDateTimeUtc().addSecs(-60);
  QList<qint64> ids;
  QList<QString> texts;
  ids.reserve(count);
  texts.reserve(count);
  for (int i = 0; i < count; ++i) {
    // The last index falls on the time in last and index 0 lies (count - 1) steps earlier, so
    // times rise with the index.
    const QDateTime at = last.addSecs(-qint64(count - 1 - i) * step);
    if (i % 400 == 399) {
      DemoMessage& s = store.addSystemMessage(cid, members[1 + i % 4], QStringLiteral("member_join"));
      s.createdAt = at;
      ids.append(s.id);
      // An empty text keeps the list in step with ids; a reply to this message then quotes the
      // word for an attachment.
      texts.append(QString());
      continue;
    }
    DemoMessage m;
    m.conversationId = cid;
    m.userId = members[(i * 7 + i / 11) % 5];
    m.createdAt = at;
    if (i % 61 == 30) {
      // The index divided by 61 numbers the attachments 0, 1, 2, so messages 30, 91 and 152 carry
      // a picture, a document and a voice message. Odd indexes add a caption of three words.
      m.attachments = {attachment(store, i / 61)};
      if (i % 2) m.body = words(quint32(i), 3);
    } else {
      m.body = words(quint32(i) * 2654435761u, wordCount(i));
    }
    if (i % 17 == 5 && i > 3) {
      // Goes back one to four messages: index 5 answers 3 and index 22 answers 19. The target is
      // older, so its id and text are already in the lists.
      const int target = i - 1 - i % 4;
      m.parentId = ids.at(target);
      m.quote = texts.at(target).isEmpty() ? QStringLiteral("Вложение") : texts.at(target).left(120);
    }
    if (i % 13 == 3)
      m.reactions = {DemoReaction{QStringLiteral("👍"), {2, 3}}};
    else if (i % 29 == 8)
      m.reactions = {DemoReaction{QStringLiteral("🔥"), {userId, 4}}, DemoReaction{QStringLiteral("❤️"), {5}}};
    if (i % 89 == 40) m.editedAt = at.addSecs(90);
    if (i % 151 == 75) m.isForwarded = true;
    // The text is copied before the next line moves the message away.
    texts.append(m.body.value_or(QString()));
    ids.append(store.addMessage(std::move(m)).id);
  }
  return cid;
}

}  // namespace local_service
