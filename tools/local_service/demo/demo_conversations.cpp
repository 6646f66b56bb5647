// The demo conversations: a lively, deterministic chat list for the main demo
// user (Анна, id 1), and a generator of extra conversations for benchmarks.
#include <QtMath>
#include <algorithm>

#include "local_service/state/conversation_store.h"
#include "local_service/demo/demo_words.h"
#include "local_service/demo/media_files.h"
#include "local_service/state/state.h"

namespace local_service {

namespace {

// The CRC-32 that PNG asks for, one table lookup per byte. The table is filled on the first call
// and kept for later ones.
quint32 crc32(const QByteArray& data) {
  static quint32 table[256];
  static bool ready = false;
  if (!ready) {
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      // Each entry is what eight single-bit steps would do to that byte, lowest bit first, which
      // is why the register shifts right here and in the loop below.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : data) crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
  // The register starts as all ones and is inverted at the end, both part of the standard
  // checksum. For the four bytes "IEND" the result is 0xAE426082.
  return crc ^ 0xFFFFFFFFu;
}

// PNG stores its numbers with the highest byte first: 320 becomes 00 00 01 40.
void appendBigEndian(QByteArray& out, quint32 v) {
  out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// One PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers the type as well, so the two are joined first. type must point at four
// characters or more.
void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
  appendBigEndian(out, quint32(data.size()));
  const QByteArray typed = QByteArray(type, 4) + data;
  out += typed;
  appendBigEndian(out, crc32(typed));
}

// WAV samples go lowest byte first, the reverse of the PNG numbers: 0x1234 in two bytes becomes 34
// 12.
void appendLittleEndian(QByteArray& out, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// A short mono tone as a WAV file: the demo voice message.
QByteArray demoWav(double seconds, double hz) {
  const int rate = media::kWavRate;
  // The count is cut to a whole number of samples, and each takes two bytes, hence the reserve
  // below.
  const int samples = int(seconds * rate);
  QByteArray pcm;
  pcm.reserve(samples * 2);
  for (int i = 0; i < samples; ++i) {
    // The loudness rises from 0 over the first 400 samples and falls again over the last 400, so
    // the tone doesn't start or end with a click. Sample 200 plays at half strength. A tone
    // shorter than 800 samples doesn't reach the full peak of 8000.
    const double fade = qMin(1.0, qMin(i, samples - i) / 400.0);
    // A negative sample widens to 32 bits with its sign, and the mask brings it back to 16: -1 is
    // written as FF FF.
    appendLittleEndian(pcm, quint32(qint16(8000 * fade * qSin(2 * M_PI * hz * i / rate))) & 0xFFFF, 2);
  }
  return media::wavFile(pcm);
}

QString words(quint32 seed, int count) {
  QString s;
  for (int i = 0; i < count; ++i) {
    if (i) s += u' ';
    s += nextDemoWord(seed);
  }
  // The check keeps a count of 0 from touching the first letter of an empty string.
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s;
}

// Builds the demo messages with times first, then gives out ids in time
// order, so that ids rise with time across every conversation.
class Seeder {
 public:
  Seeder(ConversationStore& store, State& state) : _store(store), _state(state), _now(QDateTime::currentDateTimeUtc()) {
    // Drops the milliseconds, so the demo times fall on whole seconds. The moment is taken once,
    // which keeps the distances between messages exact however long the seeding takes.
    _now = _now.addMSecs(-(_now.time().msec()));
  }

  // Larger numbers lie further back, so callers subtract to move a message later.
  QDateTime ago(qint64 seconds) const { return _now.addSecs(-seconds); }

  // Unlike messages, a conversation goes into the store at once, because its id is needed for the
  // messages that follow.
  qint64 conversation(DemoConversation c) { return _store.addConversation(std::move(c)).id; }

  // Returns a key for later references (replies, pins).
  int add(qint64 conversationId, qint64 userId, qint64 secondsAgo, DemoMessage m = {}) {
    // The message waits in _pending without an id. Its key is its place in the order of adding,
    // starting at 0, and stays its name in replies, pins and threads after finish has sorted the
    // list.
    m.conversationId = conversationId;
    m.userId = userId;
    m.createdAt = ago(secondsAgo);
    _pending.append(Pending{int(_pending.size()), std::move(m)});
    return int(_pending.size()) - 1;
  }
  int text(qint64 cid, qint64 uid, qint64 secondsAgo, const QString& body) {
    DemoMessage m;
    m.body = body;
    return add(cid, uid, secondsAgo, std::move(m));
  }
  int system(qint64 cid, qint64 uid, qint64 secondsAgo, const QString& event, const QJsonObject& payload = {}) {
    // A system message carries an event and its payload but no body, and otherwise takes the same
    // way as a text.
    DemoMessage m;
    m.event = event;
    m.eventPayload = payload;
    return add(cid, uid, secondsAgo, std::move(m));
  }
  // Valid for keys from add, until finish sorts the list. The reference points into a growing
  // list, so use it at once and don't hold it across another add.
  DemoMessage& at(int key) { return _pending[key].message; }
  void replyTo(int key, int target) {
    // Just the pair of keys is kept, since the target has no id yet; finish turns it into
    // parentId. The quote, however, is taken now, so a later change to the target's body doesn't
    // reach it.
    _replies.append({key, target});
    DemoMessage& t = at(target);
    at(key).quote = t.body.value_or(_store.previewText(t));
  }
  // A "pinned" system message for target.
  void pinned(int systemKey, int target) { _pins.append({systemKey, target}); }
  // Links a post to the conversation that holds its comments. The conversation already has an id,
  // the post still has a key.
  void thread(int key, qint64 threadConversationId) { _threads.append({key, threadConversationId}); }

  // Unread for the user: the newest n messages of others.
  void unread(qint64 cid, qint64 userId, int n) { _unread.append({cid, userId, n}); }

  void finish() {
    // The sort must come before the ids are given out. It is stable, so messages of the same
    // second keep the order in which they were added.
    std::stable_sort(_pending.begin(), _pending.end(),
                     [](const Pending& a, const Pending& b) { return a.message.createdAt < b.message.createdAt; });
    QHash<int, qint64> ids;
    for (auto& p : _pending) {
      // Ids are drawn in time order over all the conversations together, and the map from key to
      // id serves each link below.
      p.message.id = _state.nextId();
      ids.insert(p.key, p.message.id);
    }
    // After the sort a key no longer equals a position, so at can't be used here and this map
    // finds the message instead.
    QHash<int, int> index;
    for (int i = 0; i < _pending.size(); ++i) index.insert(_pending[i].key, i);
    for (const auto& [key, target] : _replies) _pending[index[key]].message.parentId = ids[target];
    for (const auto& [key, target] : _pins) {
      // The system message names the pinned message by id, and the target takes the time of that
      // system message as its pinning time.
      _pending[index[key]].message.eventPayload = QJsonObject{{"message_id", ids[target]}};
      _pending[index[target]].message.pinnedAt = _pending[index[key]].message.createdAt;
    }
    // Replies and pins are settled by now, because the messages are moved out here and _pending
    // holds nothing usable afterwards.
    for (auto& p : _pending) _store.addMessage(std::move(p.message));
    for (const auto& [key, threadId] : _threads) {
      // Threads come after the messages have gone in, since both ends are looked up in the store.
      // A link with either end absent is skipped.
      DemoMessage* m = _store.message(ids[key]);
      DemoConversation* t = _store.conversation(threadId);
      if (!m || !t) continue;
      // The link is written on both sides: the conversation knows its post, and the post knows its
      // conversation.
      t->threadOfMessageId = m->id;
      m->threadId = t->id;
      m->hasComments = true;
    }
    for (const auto& u : _unread) {
      DemoConversation* c = _store.conversation(u.cid);
      if (!c) continue;
      int left = u.n;
      // Sets the read mark so that n messages of others lie after it. With ids 10, 11, 13 from
      // others and 12 the user's own, n = 2 passes 13, skips 12, passes 11 and leaves the mark at
      // 10. System messages of others count too.
      qint64 mark = c->lastMessageId();
      for (auto it = c->messages.crbegin(); it != c->messages.crend() && left > 0; ++it) {
        if ((*it)->userId == u.userId) continue;
        --left;
        // The mark goes to the next older message whoever wrote it, or to 0 when the oldest one is
        // itself unread.
        mark = (it + 1) == c->messages.crend() ? 0 : (*(it + 1))->id;
      }
      // Asking for 0 marks the whole conversation as read.
      c->states[u.userId].lastReadId = u.n > 0 ? mark : c->lastMessageId();
    }
    // The keys given out so far end here; ago stays usable, and seedDemo goes on using it.
    _pending.clear();
  }

 private:
  struct Pending {
    // The place in the order of adding, stored because sorting moves the entry.
    int key;
    DemoMessage message;
  };
  struct Unread {
    qint64 cid;
    qint64 userId;
    int n;
  };
  // Borrowed, like _state: both must outlive the seeder.
  ConversationStore& _store;
  State& _state;
  QDateTime _now;
  QList<Pending> _pending;
  QList<std::pair<int, int>> _replies;
  QList<std::pair<int, int>> _pins;
  QList<std::pair<int, qint64>> _threads;
  QList<Unread> _unread;
};

// The role is plain ASCII and so comes as a C string; the title may be in any script and is a
// QString.
DemoMember member(qint64 id, const char* role = "member", const QString& title = {}) {
  return DemoMember{id, QString::fromLatin1(role), title};
}

// No name is set, and both people have the ordinary member role.
DemoConversation privateChat(qint64 a, qint64 b) {
  DemoConversation c;
  c.type = QStringLiteral("private");
  c.members = {member(a), member(b)};
  return c;
}

// Serves channels as well as groups, since type is passed through as it stands.
DemoConversation group(const QString& type, const QString& name, QList<DemoMember> members) {
  DemoConversation c;
  c.type = type;
  c.name = name;
  c.members = std::move(members);
  return c;
}

}  // namespace

// Writes a square PNG by hand: signature, header, compressed rows and end mark. The size is held
// between 1 and 512, so 0 or a negative size still gives a picture of one pixel.
QByteArray ConversationStore::demoPng(quint32 rgb, int size) {
  size = qBound(1, size, 512);
  QByteArray raw;
  // Three bytes per pixel and one filter byte per row: a size of 320 takes 961 * 320 = 307,520
  // bytes.
  raw.reserve((size * 3 + 1) * size);
  const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
  // The middle lies between two pixels when the size is even, 159.5 for 320, which keeps the disc
  // symmetric.
  const double centre = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y) {
    raw.append(char(0));  // no filter
    for (int x = 0; x < size; ++x) {
      // A lighter disc in the middle, so it reads as a picture.
      const double d = qSqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
      // The disc has a radius of a quarter of the side, so it spans half the picture.
      const bool inner = d < size / 4.0;
      // Inside the disc each channel moves halfway to white: 0x2f7dd1 is 47, 125, 209 and becomes
      // 151, 190, 232.
      raw.append(char(inner ? (r + 255) / 2 : r)).append(char(inner ? (g + 255) / 2 : g)).append(char(inner ? (b + 255) / 2 : b));
    }
  }
  // The eight signature bytes that open each PNG file. The length is given so that exactly these
  // bytes are taken.
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  appendBigEndian(header, quint32(size));
  appendBigEndian(header, quint32(size));
  // Eight bits per channel, colour type 2 for RGB without alpha, then the standard compression,
  // the standard filtering and no interlacing. The rows built above must keep to this layout.
  header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", qCompress(raw).mid(4));  // qCompress prefixes the length to a zlib stream
  // The end chunk has no data, but its length of 0 and its checksum are still written.
  appendChunk(png, "IEND", {});
  return png;
}

void ConversationStore::seedDemo() {
  // The work has three stages that must stay in this order: files and avatars, then conversations
  // and messages collected by the seeder, then, after finish, the per-user state that needs stored
  // messages and their ids.
  Seeder s(*this, _state);
  const qint64 me = 1;
  const qint64 minute = 60, hour = 3600, day = 86400;

  // Media: pictures, a voice tone, a "video", a document.
  files.insert(QStringLiteral("photo-sea.png"), {"image/png", demoPng(0x2f7dd1, 320)});
  // A thumbnail is drawn from the same colour at a smaller size and named after its picture with
  // "-thumb", the pattern the photo helper below builds its addresses from.
  files.insert(QStringLiteral("photo-sea-thumb.png"), {"image/png", demoPng(0x2f7dd1, 96)});
  files.insert(QStringLiteral("photo-forest.png"), {"image/png", demoPng(0x2e9e5b, 320)});
  files.insert(QStringLiteral("photo-forest-thumb.png"), {"image/png", demoPng(0x2e9e5b, 96)});
  files.insert(QStringLiteral("public-preview.png"), {"image/png", demoPng(0xe0a030, 120)});
  files.insert(QStringLiteral("voice.wav"), {"audio/wav", demoWav(2.0, 440)});
  files.insert(QStringLiteral("clip.mp4"), {"video/mp4", QByteArray("demo video placeholder")});
  files.insert(QStringLiteral("report.pdf"), {"application/pdf", QByteArray("%PDF-1.4\n% demo\n")});
  files.insert(QStringLiteral("avatar-team.png"), {"image/png", demoPng(0x7a4fd6, 96)});
  files.insert(QStringLiteral("avatar-news.png"), {"image/png", demoPng(0xd6484f, 96)});
  files.insert(QStringLiteral("avatar-4.png"), {"image/png", demoPng(0x3aa0a0, 96)});
  files.insert(QStringLiteral("avatar-9.png"), {"image/png", demoPng(0xc05aa0, 96)});
  // The result of user isn't checked, so users 4 and 9 must exist before the conversations are
  // seeded.
  _state.user(4)->avatarPath = QStringLiteral("/media/files/avatar-4.png");
  _state.user(9)->avatarPath = QStringLiteral("/media/files/avatar-9.png");

  // Makes both addresses and the file name from one stem, so a stem works when files holds its
  // ".png" and its "-thumb.png".
  auto photo = [](const QString& name) {
    return DemoAttachment{0, QStringLiteral("image"), QStringLiteral("/media/files/") + name + QStringLiteral(".png"),
                          QStringLiteral("/media/files/") + name + QStringLiteral("-thumb.png"), name + QStringLiteral(".png"),
                          QStringLiteral("image/png"), 4096, -1};
  };
  // The final 2 is the length in seconds and agrees with the tone of 2.0 seconds made for
  // voice.wav.
  const DemoAttachment voice{0, QStringLiteral("voice"), QStringLiteral("/media/files/voice.wav"), {},
                             QStringLiteral("voice.wav"), QStringLiteral("audio/wav"), 32044, 2};
  // The size of 22 is the number of bytes in the placeholder text stored as clip.mp4. The picture
  // and document sizes here are fixed figures, not measured ones.
  const DemoAttachment video{0, QStringLiteral("video"), QStringLiteral("/media/files/clip.mp4"), {},
                             QStringLiteral("Прогулка.mp4"), QStringLiteral("video/mp4"), 22, 12};
  const DemoAttachment videoNote{0, QStringLiteral("video_note"), QStringLiteral("/media/files/clip.mp4"), {},
                                 {}, QStringLiteral("video/mp4"), 22, 7};
  const DemoAttachment pdf{0, QStringLiteral("file"), QStringLiteral("/media/files/report.pdf"), {},
                           QStringLiteral("Отчёт за квартал.pdf"), QStringLiteral("application/pdf"), 248320, -1};
  const DemoAttachment sticker{0, QStringLiteral("sticker"), QStringLiteral("/media/stickers/animated.svg"), {},
                               {}, QStringLiteral("image/svg+xml"), -1, -1};
  // Leaving out body gives an attachment without a caption, which isn't the same as an empty
  // caption.
  auto with = [](const DemoAttachment& a, std::optional<QString> body = std::nullopt) {
    DemoMessage m;
    m.attachments = {a};
    m.body = std::move(body);
    return m;
  };

  // --- private chats ---
  const qint64 boris = s.conversation(privateChat(me, 2));
  s.text(boris, 2, 3 * day, QStringLiteral("Привет! Как дела с макетом?"));
  // Subtracting makes a time later: this answer comes five minutes after the message it follows.
  s.text(boris, me, 3 * day - 5 * minute, QStringLiteral("Почти готово, вечером пришлю"));
  // The key is kept because the reply two lines down needs it; messages that nothing refers to
  // drop theirs.
  const int borisAsk = s.text(boris, 2, 2 * day, QStringLiteral("Посмотри, пожалуйста, ветку feature/chat-list"));
  const int borisReply = s.text(boris, me, 2 * day - 10 * minute, QStringLiteral("Посмотрела, оставила пару комментариев 👍"));
  s.replyTo(borisReply, borisAsk);
  s.at(borisReply).reactions = {DemoReaction{QStringLiteral("👍"), {2}}, DemoReaction{QStringLiteral("❤️"), {2}}};
  const int edited = s.text(boris, 2, 1 * day, QStringLiteral("Созвон завтра в 11:00, не забудь"));
  // Two minutes after the message was sent, since the smaller distance from now is the later time.
  s.at(edited).editedAt = s.ago(1 * day - 2 * minute);
  s.text(boris, 2, 40 * minute, QStringLiteral("Послушай, когда будет минутка"));
  s.add(boris, 2, 35 * minute, with(voice));
  // The two newest messages, the text from 40 minutes ago and the voice message from 35, stay
  // unread.
  s.unread(boris, me, 2);

  const qint64 vera = s.conversation(privateChat(me, 3));
  s.text(vera, me, 5 * day, QStringLiteral("Вера, привет! Фото с выходных есть?"));
  s.add(vera, 3, 4 * hour, with(photo(QStringLiteral("photo-forest")), QStringLiteral("Лес под Звенигородом 🌲")));
  s.add(vera, 3, 3 * hour, with(photo(QStringLiteral("photo-sea"))));
  // Both pictures come from user 3, but just the newer one is unread, so the read mark falls on
  // the forest picture.
  s.unread(vera, me, 1);

  const qint64 grisha = s.conversation(privateChat(me, 4));
  s.text(grisha, 4, 6 * hour, QStringLiteral("Сервер обновил, проверь пожалуйста"));
  s.text(grisha, me, 5 * hour, QStringLiteral("Работает, спасибо!"));
  s.add(grisha, 4, 5 * hour - minute, with(sticker));

  const qint64 dasha = s.conversation(privateChat(me, 5));
  s.text(dasha, 5, 2 * day, QStringLiteral("Отправляю отчёт"));
  s.add(dasha, 5, 2 * day - minute, with(pdf));
  s.text(dasha, 5, 2 * day - 2 * minute, QStringLiteral("Там итоги по всем трём проектам"));
  s.text(dasha, 5, 2 * day - 3 * minute, QStringLiteral("Жду правок до пятницы"));
  // User 5 wrote all four messages here; the first stays read and the document and the two texts
  // after it are unread.
  s.unread(dasha, me, 3);

  const qint64 evgeny = s.conversation(privateChat(me, 6));
  // Taken as seconds, 754 is 12:34, and the 3725 in the chat with user 9 is 1:02:05, so durations
  // below and above an hour both occur.
  s.system(evgeny, 6, 9 * hour, QStringLiteral("call_ended"), QJsonObject{{"duration", 754}});
  s.system(evgeny, 6, 8 * hour, QStringLiteral("call_missed"));
  s.text(evgeny, 6, 2 * hour + minute, QStringLiteral("Вот контакт Ксении, она поможет с дизайном"));
  {
    DemoMessage m;
    // The message consists of the contact alone, with no body. It is the newest in this chat and
    // so the one unread message set below.
    m.contactUserId = 9;
    s.add(evgeny, 6, 2 * hour, std::move(m));
  }
  s.unread(evgeny, me, 1);

  const qint64 zhanna = s.conversation(privateChat(me, 7));
  s.text(zhanna, 7, 20 * day, QStringLiteral("Смотри, что сняла"));
  s.add(zhanna, 7, 20 * day - minute, with(video));

  const qint64 ilya = s.conversation(privateChat(me, 8));
  {
    DemoMessage m;
    m.body = QStringLiteral("Ссылка на доку: http://example.com/docs");
    m.linkPreview = DemoLinkPreview{QStringLiteral("http://example.com/docs"), QStringLiteral("Example Domain"),
                                    QStringLiteral("Документация проекта"), QStringLiteral("/media/public/preview.png")};
    s.add(ilya, 8, 30 * hour, std::move(m));
  }
  {
    DemoMessage m;
    m.body = QStringLiteral("А это откроется? file:///etc/passwd");
    // A preview with a file: address, and the next one with a javascript: address, give the client
    // something other than web links to display.
    m.linkPreview = DemoLinkPreview{QStringLiteral("file:///etc/passwd"), QStringLiteral("Локальный файл"), {}, {}};
    s.add(ilya, 8, 29 * hour, std::move(m));
  }
  {
    DemoMessage m;
    m.body = QStringLiteral("И это: javascript:alert(1)");
    // The title and description hold tags and an entity as plain characters, so a client that
    // treats them as markup would show something else than the stored text.
    m.linkPreview = DemoLinkPreview{QStringLiteral("javascript:alert(1)"), QStringLiteral("<b>Жми</b> &amp; смотри"),
                                    QStringLiteral("<script>alert(1)</script>"), {}};
    s.add(ilya, 8, 28 * hour, std::move(m));
  }
  s.text(ilya, me, 27 * hour, QStringLiteral("Разметка не должна работать: <b>x</b> и &amp; и <i>курсив</i>"));
  // The handles cover different cases: zelvo_news is a public channel with the user in it,
  // cats_lovers a public group without the user, and secret_club has a handle but isn't public.
  // The message itself names the two spellings that are not handles.
  s.text(ilya, 8, 26 * hour,
         QStringLiteral("Спроси у @boris или загляни в @zelvo_news, @cats_lovers, @secret_club, @deleted_user и "
                        "@nobody_here (а @ab — не хэндл, и mail@example.com тоже)"));

  const qint64 ksenia = s.conversation(privateChat(me, 9));
  s.system(ksenia, me, 50 * hour, QStringLiteral("call_declined"));
  s.text(ksenia, 9, 49 * hour, QStringLiteral("Спасибо за разговор! Очень помогло 🙏"));
  s.system(ksenia, 9, 48 * hour, QStringLiteral("call_ended"), QJsonObject{{"duration", 3725}});

  const qint64 lena = s.conversation(privateChat(me, 10));
  s.text(lena, 10, 9 * day, QStringLiteral("Hi Anna! Greetings from Berlin 👋"));
  s.add(lena, 10, 9 * day - minute, with(videoNote));

  // --- saved messages ---
  DemoConversation saved;
  saved.type = QStringLiteral("private");
  // The saved messages are a private conversation with a single member, told apart from ordinary
  // private chats by this flag.
  saved.isSaved = true;
  saved.name = QStringLiteral("Избранное");
  saved.members = {member(me, "owner")};
  const qint64 savedId = s.conversation(std::move(saved));
  s.text(savedId, me, 10 * day, QStringLiteral("Список покупок: молоко, хлеб, кофе"));
  {
    DemoMessage m;
    m.body = QStringLiteral("Сервер обновил, проверь пожалуйста");
    m.isForwarded = true;
    s.add(savedId, me, 6 * day, std::move(m));
  }
  s.add(savedId, me, 4 * day, with(pdf));

  // --- the big group: 5,000 messages over a month ---
  DemoConversation team = group(QStringLiteral("group"), QStringLiteral("Команда Zelvo"),
                                {member(me, "owner"), member(2, "admin", QStringLiteral("тимлид")), member(3), member(4),
                                 member(5), member(6)});
  team.avatarUrl = QStringLiteral("/media/files/avatar-team.png");
  team.description = QStringLiteral("Рабочий чат команды");
  team.inviteToken = QStringLiteral("team-invite-7Hq2");
  const qint64 teamId = s.conversation(std::move(team));
  const qint64 teamAuthors[] = {me, 2, 3, 4, 5, 6};
  // Holds a key, not an index of the loop: each message added before the team's, and each system
  // message, has used up a key too.
  int pinnedTarget = -1;
  int lastTeam = -1;
  s.system(teamId, me, 31 * day, QStringLiteral("group_created"));
  for (int i = 0; i < 5000; ++i) {
    // One message every 510 seconds, or 8.5 minutes. The first lies 11 minutes short of 30 days
    // back, and the last, i = 4999, is 41,850 seconds old, about 11.6 hours.
    const qint64 secondsAgo = 30 * day - qint64(i) * 510 - 11 * minute;
    // Since 7 leaves 1 when divided by 6, the authors take turns in the order of the array. Each
    // 13th message skips one place, so the pattern shifts: i = 12 gives place 0 and i = 13 gives
    // place 2.
    const qint64 author = teamAuthors[(i * 7 + i / 13) % 6];
    DemoMessage m;
    // The tests run in this order, so a picture wins where several remainders match. Index 50 gets
    // the forest and 147 the sea.
    if (i % 97 == 50) {
      m.attachments = {photo(i % 2 ? QStringLiteral("photo-sea") : QStringLiteral("photo-forest"))};
    } else if (i % 211 == 100) {
      m.attachments = {pdf};
    } else if (i % 331 == 200) {
      m.attachments = {voice};
    } else {
      // The text has 3 to 11 words and ends with the message's number counted from 1, so its place
      // in the feed can be read off the screen.
      m.body = QStringLiteral("%1 · #%2").arg(words(quint32(i), 3 + i % 9)).arg(i + 1);
    }
    if (i % 41 == 7) m.reactions = {DemoReaction{QStringLiteral("🔥"), {2, 3}}};
    // Edited one minute after it was sent.
    if (i % 173 == 90) m.editedAt = s.ago(secondsAgo - 60);
    lastTeam = s.add(teamId, author, secondsAgo, std::move(m));
    // Answers the message three places earlier, first at i = 148. Counting back by key works
    // because the loop hands out keys in a row; the system message added at i = 2500 isn't near
    // any of these replies.
    if (i % 149 == 148) s.replyTo(lastTeam, lastTeam - 3);
    if (i == 4200) pinnedTarget = lastTeam;
    // One second after message 2500, so the sort puts it directly behind that message.
    if (i == 2500) s.system(teamId, me, secondsAgo - 1, QStringLiteral("member_add"),
                            QJsonObject{{"target_id", 6}, {"target_name", QStringLiteral("Евгений Лебедев")}});
  }
  // The loop passes 4200, so the key is set by now. The text is replaced before finish, which is
  // why the store receives the rules and not the generated words.
  s.at(pinnedTarget).body = QStringLiteral("📌 Правила чата: по делу, без спама, релизы по четвергам");
  // Repeats the time formula for i = 4200 with 12 minutes in place of 11, so the pin comes one
  // minute after its message and well before the next one.
  s.pinned(s.system(teamId, 2, 30 * day - 4200 * 510 - 12 * minute, QStringLiteral("pinned")), pinnedTarget);
  s.text(teamId, 2, 12 * minute, QStringLiteral("@anna глянь, пожалуйста, последний билд"));
  // Own messages are stepped over and make up about a sixth, so the read mark lies roughly 180
  // messages back.
  s.unread(teamId, me, 150);

  // --- a group with a running call and a poll ---
  DemoConversation trip = group(QStringLiteral("group"), QStringLiteral("Выходные на Байкале"),
                                {member(5, "owner"), member(me), member(7), member(9)});
  // Agrees with the "call_started" message below, which no "call_ended" follows.
  trip.hasActiveCall = true;
  const qint64 tripId = s.conversation(std::move(trip));
  s.system(tripId, 5, 3 * day, QStringLiteral("group_created"));
  s.system(tripId, 5, 3 * day - minute, QStringLiteral("member_add"),
           QJsonObject{{"target_id", me}, {"target_name", QStringLiteral("Анна Смирнова")}});
  s.text(tripId, 7, 2 * day, QStringLiteral("Билеты дешевле в четверг"));
  s.system(tripId, 9, 30 * minute, QStringLiteral("call_started"));
  {
    DemoMessage m;
    DemoPoll p;
    p.question = QStringLiteral("Куда едем в первый день?");
    // The voters are listed by user id, giving two votes, one vote and none. The main user hasn't
    // voted.
    p.options = {DemoPollOption{0, QStringLiteral("Ольхон"), {5, 7}}, DemoPollOption{0, QStringLiteral("Листвянка"), {9}},
                 DemoPollOption{0, QStringLiteral("Остаёмся в Иркутске"), {}}};
    m.poll = p;
    s.add(tripId, 5, 20 * minute, std::move(m));
  }
  // The start of the call and the poll are the two newest; a system message counts as unread like
  // any other.
  s.unread(tripId, me, 2);

  // --- a public channel with comments ---
  DemoConversation news = group(QStringLiteral("channel"), QStringLiteral("Новости Zelvo"),
                                {member(2, "owner"), member(4, "admin"), member(me), member(3), member(6)});
  news.slug = QStringLiteral("zelvo_news");
  news.isPublic = true;
  news.description = QStringLiteral("Официальный канал: релизы и анонсы");
  news.avatarUrl = QStringLiteral("/media/files/avatar-news.png");
  const qint64 newsId = s.conversation(std::move(news));
  // The comments live in a conversation of their own with the same members as the channel. Nothing
  // joins the two until finish handles the thread noted below.
  DemoConversation comments = group(QStringLiteral("group"), QStringLiteral("Комментарии · Новости Zelvo"),
                                    {member(2, "owner"), member(4, "admin"), member(me), member(3), member(6)});
  const qint64 commentsId = s.conversation(std::move(comments));
  s.system(newsId, 2, 40 * day, QStringLiteral("group_created"));
  const int post1 = s.text(newsId, 2, 7 * day, QStringLiteral("Zelvo 1.0 вышел! Что нового — в статье"));
  s.at(post1).hasComments = true;
  s.at(post1).reactions = {DemoReaction{QStringLiteral("🔥"), {3, 4, 6}}, DemoReaction{QStringLiteral("👍"), {me}}};
  s.thread(post1, commentsId);
  // Comments are added to the comments group and not to the channel, so they don't count among the
  // channel's posts or its unread messages.
  s.text(commentsId, 3, 7 * day - hour, QStringLiteral("Поздравляю! 🎉"));
  s.text(commentsId, 6, 7 * day - 2 * hour, QStringLiteral("А тёмная тема будет?"));
  s.text(commentsId, 4, 7 * day - 3 * hour, QStringLiteral("@evgeny уже есть, в настройках"));
  const int post2 = s.add(newsId, 4, 5 * hour, with(photo(QStringLiteral("photo-sea")), QStringLiteral("Новый фон чатов")));
  // This post allows comments but has no thread linked to it, unlike the first one.
  s.at(post2).hasComments = true;
  s.unread(newsId, me, 1);

  // --- a public forum with topics ---
  DemoConversation forum = group(QStringLiteral("group"), QStringLiteral("Zelvo Dev Forum"),
                                 {member(4, "owner"), member(me, "admin"), member(2), member(8), member(10)});
  forum.slug = QStringLiteral("zelvo_dev");
  forum.isPublic = true;
  forum.isForum = true;
  forum.description = QStringLiteral("Разработка, баги и релизы");
  // Topic ids are drawn ahead of time, because the topics must be in the forum before it is moved
  // into the store, and the messages below name their topic by id.
  const qint64 general = _state.nextId(), releases = _state.nextId(), bugs = _state.nextId(), design = _state.nextId();
  forum.topics = {DemoTopic{general, QStringLiteral("Общее"), {}, 0, true, false},
                  DemoTopic{releases, QStringLiteral("Релизы"), QStringLiteral("🚀"), 1, false, false},
                  DemoTopic{bugs, QStringLiteral("Баги"), QStringLiteral("🐞"), 3, false, true},
                  DemoTopic{design, QStringLiteral("Дизайн"), {}, 5, false, false}};
  // Palette indexes outside 0..7 wrap around; the chatter topic is a busy one.
  const qint64 chatter = _state.nextId(), archive = _state.nextId();
  // By that wrapping 9 comes to 1, and the -1 of the next topic to 7.
  forum.topics.append(DemoTopic{chatter, QStringLiteral("Флудилка"), QStringLiteral("💬"), 9, false, false});
  forum.topics.append(DemoTopic{archive, QStringLiteral("Архив"), {}, -1, false, false});
  const qint64 forumId = s.conversation(std::move(forum));
  auto topicText = [&](qint64 topic, qint64 uid, qint64 secondsAgo, const QString& body) {
    // Text knows nothing of topics, so the topic is set right after adding, through the key just
    // returned.
    s.at(s.text(forumId, uid, secondsAgo, body)).topicId = topic;
  };
  topicText(general, 4, 6 * day, QStringLiteral("Добро пожаловать на форум!"));
  topicText(releases, 4, 3 * day, QStringLiteral("1.1 выйдет в четверг"));
  topicText(releases, 2, 3 * day - hour, QStringLiteral("Что войдёт в 1.1?"));
  topicText(bugs, 8, 2 * day, QStringLiteral("Падает при вставке эмодзи в поиск"));
  topicText(bugs, 4, 2 * day - hour, QStringLiteral("Исправлено, тема закрыта"));
  topicText(design, 10, 7 * hour, QStringLiteral("New icons are ready for review"));
  topicText(general, 2, 90 * minute, QStringLiteral("Кто идёт на митап?"));
  topicText(archive, 4, 10 * day, QStringLiteral("Старые обсуждения — здесь"));
  // Messages come ten seconds apart, from 5100 to 3610 seconds ago, with users 2, 8 and 10 taking
  // turns. None is the main user's, so all 150 can be unread.
  for (int i = 0; i < 150; ++i)
    topicText(chatter, (i % 3 == 0) ? 2 : (i % 3 == 1) ? 8 : 10, 85 * minute - i * 10,
              QStringLiteral("Сообщение №%1 во флудилке").arg(i + 1));
  // The 150 messages of the busy topic and the two before them, one in the general topic and one
  // in the design topic. Changing the times above shifts which topics have unread messages.
  s.unread(forumId, me, 152);

  // --- pinned and muted, with a draft ---
  DemoConversation books = group(QStringLiteral("group"), QStringLiteral("Книжный клуб"),
                                 {member(3, "owner"), member(me), member(5), member(7), member(9)});
  const qint64 booksId = s.conversation(std::move(books));
  // The authors are 3, 5 and 7 in turn, all members of the group, with half an hour between
  // messages. Seeds from 900 on keep the words apart from those of the first team messages.
  for (int i = 0; i < 14; ++i)
    s.text(booksId, 3 + (i % 3) * 2, 6 * day - i * 1800, QStringLiteral("Глава %1: %2").arg(i + 1).arg(words(quint32(900 + i), 6)));
  s.system(booksId, 3, 10 * hour, QStringLiteral("member_add"),
           QJsonObject{{"target_id", 9}, {"target_name", QStringLiteral("Ксения Орлова")}});
  // Fifteen messages in all: the system message and the last eleven chapters are unread, the first
  // three chapters are read.
  s.unread(booksId, me, 12);

  // --- archived ---
  DemoConversation neighbours = group(QStringLiteral("group"), QStringLiteral("Соседи по дому"),
                                      {member(8, "owner"), member(me), member(10), member(6)});
  const qint64 neighboursId = s.conversation(std::move(neighbours));
  s.text(neighboursId, 8, 15 * day, QStringLiteral("Завтра отключат горячую воду"));
  s.text(neighboursId, 10, 14 * day, QStringLiteral("Danke für die Info!"));
  s.system(neighboursId, 8, 13 * day, QStringLiteral("group_avatar"));
  s.text(neighboursId, 6, 12 * day, QStringLiteral("Кто оставил велосипед у лифта?"));
  // The three newest of four, the changed avatar among them.
  s.unread(neighboursId, me, 3);

  // --- a new group of the user's own ---
  DemoConversation fresh = group(QStringLiteral("group"), QStringLiteral("Новая группа"), {member(me, "owner"), member(2)});
  const qint64 freshId = s.conversation(std::move(fresh));
  s.system(freshId, me, 16 * day, QStringLiteral("group_created"));
  s.system(freshId, 2, 16 * day - minute, QStringLiteral("member_leave"));
  s.system(freshId, me, 16 * day - 2 * minute, QStringLiteral("member_remove"),
           QJsonObject{{"target_id", 2}, {"target_name", QStringLiteral("Борис Петров")}});
  s.system(freshId, me, 16 * day - 3 * minute, QStringLiteral("group_avatar_removed"));

  // --- conversations the user is not in: public by handle, private by invitation ---
  DemoConversation cats = group(QStringLiteral("group"), QStringLiteral("Любители котиков"),
                                {member(7, "owner"), member(8), member(3)});
  // Public and with a handle, so it can be found although the main user isn't a member.
  cats.slug = QStringLiteral("cats_lovers");
  cats.isPublic = true;
  const qint64 catsId = s.conversation(std::move(cats));
  s.text(catsId, 7, 4 * day, QStringLiteral("Мурзик сегодня спал 20 часов 🐈"));
  DemoConversation club = group(QStringLiteral("group"), QStringLiteral("Тайный клуб"), {member(6, "owner"), member(9)});
  // Has a handle too but isn't marked public; the invitation token below is its other way in.
  club.slug = QStringLiteral("secret_club");
  club.inviteToken = QStringLiteral("Zx9-secret_token");
  const qint64 clubId = s.conversation(std::move(club));
  s.text(clubId, 6, 8 * day, QStringLiteral("Первое правило клуба…"));

  // --- every kind of attachment, with the files the service makes itself ---
  {
    DemoConversation media = group(QStringLiteral("group"), QStringLiteral("Медиа и файлы"),
                                   {member(7, "owner"), member(me), member(4)});
    const qint64 mediaId = s.conversation(std::move(media));
    auto file = [](const char* key) { return QStringLiteral("/media/files/") + QString::fromLatin1(key); };
    // A size or duration of -1 means not given. The thumbnail is left empty, and callers that want
    // one set it afterwards.
    auto attachment = [&](const char* kind, const char* key, const QString& name, const char* mime, qint64 size = -1,
                          int duration = -1) {
      return DemoAttachment{0, QString::fromLatin1(kind), file(key), {}, name, QString::fromLatin1(mime), size, duration};
    };
    // Each item below is one minute later than the one before, so the chat shows them in the order
    // written here.
    const qint64 start = 26 * hour;
    s.text(mediaId, 7, start, QStringLiteral("Собрала всё в одном чате: фото, видео, голосовые и файлы"));
    DemoAttachment lake = attachment("image", media::kPhotoLandscape, QStringLiteral("Байкал.jpg"), "image/jpeg");
    lake.thumbUrl = file(media::kPhotoLandscapeThumb);
    s.add(mediaId, 7, start - minute, with(lake, QStringLiteral("Байкал, утро")));
    // No thumbnail: the full picture stands in for it.
    s.add(mediaId, 7, start - 2 * minute,
          with(attachment("image", media::kPhotoPortrait, QStringLiteral("Башня.jpg"), "image/jpeg")));
    DemoAttachment broken = attachment("image", media::kMissingPhoto, QStringLiteral("Пропало.jpg"), "image/jpeg");
    // The thumbnail points at the same absent picture, so it can't stand in for the full one.
    broken.thumbUrl = file(media::kMissingPhoto);
    s.add(mediaId, me, start - 3 * minute, with(broken, QStringLiteral("А это фото не открывается")));
    s.add(mediaId, 4, start - 4 * minute,
          with(DemoAttachment{0, QStringLiteral("sticker"), QStringLiteral("/media/stickers/sticker.png"), {}, {},
                              QStringLiteral("image/png"), -1, -1}));
    // Size and length both come from the same constant, so they agree with each other if the
    // clip's length changes.
    s.add(mediaId, 7, start - 5 * minute,
          with(attachment("voice", media::kVoiceShort, QStringLiteral("voice-short.wav"), "audio/wav",
                          media::wavBytes(media::kVoiceShortSeconds), int(media::kVoiceShortSeconds))));
    // A voice message whose length the service does not give.
    s.add(mediaId, me, start - 6 * minute,
          with(attachment("voice", media::kVoiceLong, QStringLiteral("voice-long.wav"), "audio/wav",
                          media::wavBytes(media::kVoiceLongSeconds))));
    s.add(mediaId, 7, start - 7 * minute, with(attachment("video_note", media::kVideoNote, {}, "video/avi", -1, 2)));
    s.add(mediaId, 7, start - 8 * minute,
          with(attachment("video", media::kVideo, QStringLiteral("Закат.avi"), "video/avi", -1, 2), QStringLiteral("Закат")));
    // A file with a video type shows the video tile; a video without one, a file row.
    s.add(mediaId, 4, start - 9 * minute,
          with(attachment("file", media::kVideo, QStringLiteral("Запись экрана.mp4"), "video/mp4")));
    s.add(mediaId, 4, start - 10 * minute, with(DemoAttachment{0, QStringLiteral("video"), file(media::kVideo), {},
                                                              QStringLiteral("Без типа.avi"), {}, -1, -1}));
    {
      DemoMessage m;
      m.body = QStringLiteral("Файлы к релизу");
      // One message with three files whose sizes sit around the step to kilobytes: 0 bytes, 1023
      // just below 1024, and 1536, which is one and a half times 1024. The empty file has no name
      // either.
      m.attachments = {attachment("file", media::kEmptyFile, {}, "text/plain", 0),
                       attachment("file", media::kFile1023, QStringLiteral("Заметки.txt"), "text/plain", 1023),
                       attachment("file", media::kFile1536, QStringLiteral("settings.json"), "application/json", 1536)};
      s.add(mediaId, 4, start - 11 * minute, std::move(m));
    }
    s.add(mediaId, me, start - 12 * minute,
          with(attachment("file", media::kFileLarge, QStringLiteral("Архив проекта.zip"), "application/zip",
                          media::kLargeFileBytes)));
  }

  // --- groups and channels to edit in the settings page ---
  {
    // Owned, with a description, an address and a slow mode outside the page's choices.
    DemoConversation runners = group(QStringLiteral("group"), QStringLiteral("Клуб бегунов"),
                                     {member(me, "owner"), member(3), member(5), member(8)});
    runners.description = QStringLiteral("Пробежки по субботам в парке, 8:00");
    runners.slug = QStringLiteral("runners_club");
    runners.isPublic = true;
    runners.slowModeSeconds = 120;
    const qint64 runnersId = s.conversation(std::move(runners));
    s.system(runnersId, me, 20 * day, QStringLiteral("group_created"));
    s.text(runnersId, me, 20 * day - minute, QStringLiteral("В субботу бежим 10 км"));
    s.text(runnersId, 5, 20 * day - 2 * minute, QStringLiteral("Я в деле!"));
    s.text(runnersId, 8, 20 * day - 3 * minute, QStringLiteral("Возьму воду на всех"));
    // An owned channel with an address.
    DemoConversation blog = group(QStringLiteral("channel"), QStringLiteral("Блог Анны"), {member(me, "owner"), member(2), member(7)});
    blog.slug = QStringLiteral("anna_blog");
    blog.isPublic = true;
    const qint64 blogId = s.conversation(std::move(blog));
    s.system(blogId, me, 22 * day, QStringLiteral("group_created"));
    s.text(blogId, me, 22 * day - minute, QStringLiteral("Первый пост: как я начала бегать"));
    // A group where the user is an admin.
    DemoConversation photoClub = group(QStringLiteral("group"), QStringLiteral("Фотокружок"),
                                       {member(3, "owner"), member(me, "admin"), member(9)});
    photoClub.description = QStringLiteral("Снимаем город по выходным");
    const qint64 photoId = s.conversation(std::move(photoClub));
    s.system(photoId, 3, 24 * day, QStringLiteral("group_created"));
    s.text(photoId, 3, 24 * day - minute, QStringLiteral("Тема недели — отражения"));
    s.text(photoId, 9, 24 * day - 2 * minute, QStringLiteral("Принято!"));
  }

  // Until here the messages exist just in the seeder. Anything added to it later wouldn't reach
  // the store, and the code below needs the ids and the stored messages.
  s.finish();

  // Per-user state of the main demo user.
  conversation(grisha)->states[me].pinnedAt = s.ago(2 * day);
  conversation(booksId)->states[me].pinnedAt = s.ago(3 * day);
  conversation(booksId)->states[me].muted = true;
  conversation(booksId)->states[me].draft = QStringLiteral("Предлагаю следующей взять «Мастера и Маргариту»");
  conversation(dasha)->states[me].muted = true;
  conversation(vera)->states[me].draft = QStringLiteral("Какие красивые места!");
  // Archived a day after the last message in the chat, and so is the chat with user 10 below, so
  // neither has anything newer than its archiving.
  conversation(neighboursId)->states[me].archivedAt = s.ago(11 * day);
  conversation(lena)->states[me].archivedAt = s.ago(8 * day);
  conversation(lena)->states[me].muted = true;
  conversation(newsId)->states[me].muted = true;
  // The peer of a private chat has read up to the own last message.
  for (qint64 id : {boris, grisha, ilya}) {
    // Each own message can move the peer's mark forward, and qMax keeps it from going back, so it
    // ends at the last own message or at a later one already read.
    DemoConversation* c = conversation(id);
    for (const auto& m : c->messages)
      if (m->userId == me) c->states[c->otherMemberOf(me)].lastReadId = qMax(c->states[c->otherMemberOf(me)].lastReadId, m->id);
  }
  // The entries are written after finish, and they name the acting user first and, where there is
  // one, the user concerned.
  logAdmin(*conversation(teamId), QStringLiteral("message_pinned"), 2);
  logAdmin(*conversation(teamId), QStringLiteral("member_added"), me, 6);
  logAdmin(*conversation(teamId), QStringLiteral("role_set"), me, 2);
  logAdmin(*conversation(teamId), QStringLiteral("title_set"), me, 2);

  // Folders hold conversation ids and not keys, so one may mix private chats, groups and channels.
  folders.append(DemoFolder{_state.nextId(), me, QStringLiteral("Работа"), {teamId, forumId, newsId, grisha}});
  folders.append(DemoFolder{_state.nextId(), me, QStringLiteral("Личное"), {boris, vera, tripId, savedId}});
}

QList<qint64> ConversationStore::seedExtraConversations(int count, qint64 userId) {
  QList<qint64> ids;
  ids.reserve(count);
  // One time for all, no older than anything held, so ids keep rising with time.
  QDateTime now = QDateTime::currentDateTimeUtc();
  // Looks at the last message of each conversation, which is its latest because messages are held
  // in time order. If one is later than the clock, its time is used for the new messages.
  for (qint64 id : _order) {
    const DemoConversation& c = *_conversations.at(id);
    if (!c.messages.isEmpty() && c.messages.last()->createdAt > now) now = c.messages.last()->createdAt;
  }
  for (int i = 0; i < count; ++i) {
    // Runs through users 2 to 10 and starts again: i = 8 gives 10 and i = 9 gives 2. These users
    // must exist, and userId should lie outside the range so that the two members differ.
    const qint64 other = 2 + i % 9;
    DemoConversation c = group(QStringLiteral("group"), QStringLiteral("Беседа №%1").arg(i + 1),
                               {member(userId, "owner"), member(other)});
    c.createdAt = now;
    // The id is copied at once, since the conversation itself is looked up again where it's
    // needed.
    const qint64 id = addConversation(std::move(c)).id;
    ids.append(id);
    for (int k = 0; k < 3; ++k) {
      DemoMessage m;
      m.conversationId = id;
      // The other member writes first and last and the user in between, so the newest message
      // comes from the other side.
      m.userId = k == 1 ? userId : other;
      // Three seeds per conversation, 0 to 2 for the first and 3 to 5 for the second, so no two
      // messages share one. Lengths run from 4 to 9 words.
      m.body = words(quint32(i * 3 + k), 4 + (i + k) % 6);
      m.createdAt = now;
      addMessage(std::move(m));
    }
    // Conversations 0, 3, 6 and so on are marked as read to the end, which leaves a list with read
    // and unread entries mixed.
    if (i % 3 == 0) conversation(id)->states[userId].lastReadId = conversation(id)->lastMessageId();
  }
  return ids;
}

}  // namespace local_service
