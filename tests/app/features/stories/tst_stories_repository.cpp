/*
 * Calls the stories repository as user 1 against the local service and checks the outcome on both
 * sides: what the call returned and what the service's own store holds. Where the shape of a reply
 * matters, a prepared body takes the place of the service's answer. The request log is cleared
 * after signing in, so counts cover the test's own calls.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include "core/network/api_exception.h"
#include "features/stories/data/stories_repository.h"
#include "local_service/state/stories_store.h"
#include "support/await_task.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using local_service::LocalService;
using local_service::StoriesStore;
using test::awaitTask;

namespace {

// The feed's story of an author, from the service's own record.
const local_service::DemoStory* firstStoryOf(LocalService& service, qint64 authorId) {
  // Searches the feed as user 1 sees it, and gives null when the author is not in it or has no
  // stories. Most callers use the result unchecked, so authors 1, 2 and 3 need a story in the demo
  // data. The record belongs to the store.
  StoriesStore* store = StoriesStore::of(service);
  for (const QJsonValueConstRef g : store->feedFor(1)) {
    const QJsonObject group = g.toObject();
    if (group.value("user").toObject().value("id").toInteger() != authorId) continue;
    const QJsonArray stories = group.value("stories").toArray();
    if (stories.isEmpty()) return nullptr;
    return store->story(stories.first().toObject().value("id").toInteger());
  }
  return nullptr;
}

}  // namespace

class StoriesRepositoryTest : public QObject, test::SignedInTest {
  Q_OBJECT

  QTemporaryDir _dir;
  QString _photo, _video;

  StoriesRepository& repo() { return _client->container->read(storiesRepositoryProvider); }
  StoriesStore& store() { return *StoriesStore::of(*_service); }

 private slots:
  void initTestCase() {
    _photo = _dir.filePath("beach.jpg");
    _video = _dir.filePath("clip.mp4");
    for (const QString& path : {_photo, _video}) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // Filler, not a picture or a clip: the tests look at names, types and form parts, not at the
      // content.
      f.write(QByteArray(4096, 'z'));
    }
  }
  void init() {
    QVERIFY(startSignedIn(1));
    _service->clearLog();
  }
  void cleanup() { stopAll(); }

  // The form's parts by what is given, as the service received them.
  void publishForm_data() {
    QTest::addColumn<bool>("photo");
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("layers");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("kind");
    QTest::newRow("background only") << false << false << 0 << QStringList{"background"} << "text";
    QTest::newRow("background and layers") << false << false << 2 << QStringList{"background", "elements"} << "text";
    QTest::newRow("photo drops background") << true << false << 1 << QStringList{"photo", "elements"} << "image";
    QTest::newRow("both files send the photo") << true << true << 0 << QStringList{"photo"} << "image";
    QTest::newRow("video") << false << true << 1 << QStringList{"video", "elements"} << "video";
  }
  void publishForm() {
    QFETCH(bool, photo);
    QFETCH(bool, video);
    QFETCH(int, layers);
    QFETCH(QStringList, parts);
    QFETCH(QString, kind);
    QList<StoryLayer> elements;
    // The spaces around the text are there on purpose: the stored layer is checked to be without
    // them.
    for (int i = 0; i < layers; ++i) elements << StoryLayer(i, LayerType::Text, {.text = QStringLiteral(" слой ")});
    // The user's own group comes first in the feed. Its size is noted because it may hold stories
    // already; the new one is expected at its end.
    const qsizetype before = store().feedFor(1).first().toObject().value("stories").toArray().size();
    const auto out = awaitTask(repo().publish(QStringLiteral("sunset"), elements,
                                              photo ? std::optional(_photo) : std::nullopt,
                                              video ? std::optional(_video) : std::nullopt));
    QVERIFY(out.ok());
    QCOMPARE(store().lastFormParts(), parts);

    const QJsonArray own = store().feedFor(1).first().toObject().value("stories").toArray();
    QCOMPARE(own.size(), before + 1);
    const QJsonObject made = own.last().toObject();
    QCOMPARE(made.value("kind").toString(), kind);
    // Not only is the part left out of the form: a story with a file has no background in the
    // service's record either.
    QCOMPARE(made.contains("background"), !photo && !video);
    QCOMPARE(made.value("elements").toArray().size(), layers);
    if (layers) QCOMPARE(made.value("elements").toArray().first().toObject().value("text").toString(), "слой");
    if (photo || video) {
      const QString media = made.value("media_url").toString();
      // The address must be absolute, on the service itself, and keep the file's name.
      QVERIFY(media.startsWith(_service->baseUrl()));
      QVERIFY(media.endsWith(photo ? "beach.jpg" : "clip.mp4"));
    }
  }

  // Looks at the form without sending it. The content type follows the name's ending, as the file
  // called beach.jpg holds only filler, and an unknown ending falls back to plain binary data.
  void fileParts() {
    const MultipartForm form = StoriesRepository::publishForm(QStringLiteral("x"), {}, _photo, std::nullopt);
    QCOMPARE(form.parts().size(), 1);
    QCOMPARE(form.parts()[0].fileName, QStringLiteral("beach.jpg"));
    QCOMPARE(form.parts()[0].contentType, QStringLiteral("image/jpeg"));
    QVERIFY(form.parts()[0].filePath.has_value());  // read from disk when sent
    const MultipartForm odd = StoriesRepository::publishForm({}, {}, _dir.filePath("a.unknownext"), std::nullopt);
    QCOMPARE(odd.parts()[0].contentType, QStringLiteral("application/octet-stream"));
  }

  // A file that cannot be read fails before anything goes out.
  void unreadableFileSendsNothing_data() {
    QTest::addColumn<bool>("asPhoto");
    QTest::newRow("photo") << true;
    QTest::newRow("video") << false;
  }
  void unreadableFileSendsNothing() {
    QFETCH(bool, asPhoto);
    const QString missing = _dir.filePath("gone.jpg");
    const auto out = awaitTask(repo().publish(QStringLiteral("sunset"), {StoryLayer(1, LayerType::Text)},
                                              asPhoto ? std::optional(missing) : std::nullopt,
                                              asPhoto ? std::nullopt : std::optional(missing)));
    QVERIFY(!out.ok());
    // The error has a type of its own, which tells a file problem from an answer of the service.
    QVERIFY(out.errorAs<StoryFileError>().has_value());
    QCOMPARE(_service->requestCount("/api/v1/stories"), 0);
  }

  void publishFailureReachesTheCaller() {
    _service->failNext(422, QJsonObject{{"message", "Слишком большой файл."}}, "/api/v1/stories");
    const auto out = awaitTask(repo().publish(QStringLiteral("ocean"), {}, std::nullopt, std::nullopt));
    // The service's own text must survive up to the caller, since it says what was wrong.
    QCOMPARE(out.errorAs<ApiException>()->message(), QStringLiteral("Слишком большой файл."));
  }

  // Viewing every story of a group clears its unseen mark.
  void viewsClearUnseen() {
    // Asks the store anew each time, so it sees the effect of the views. It also gives false for
    // an author who is not in the feed, which is why the mark is first checked to be set.
    auto unseen = [&](qint64 author) {
      for (const QJsonValueConstRef g : store().feedFor(1))
        if (g.toObject().value("user").toObject().value("id").toInteger() == author)
          return g.toObject().value("has_unseen").toBool();
      return false;
    };
    QVERIFY(unseen(2));
    for (const QJsonValueConstRef g : store().feedFor(1)) {
      const QJsonObject group = g.toObject();
      if (group.value("user").toObject().value("id").toInteger() != 2) continue;
      for (const QJsonValueConstRef s : group.value("stories").toArray())
        QVERIFY(awaitTask(repo().markViewed(s.toObject().value("id").toInteger())).ok());
    }
    QVERIFY(!unseen(2));
  }

  void likeToggles() {
    const qint64 id = firstStoryOf(*_service, 2)->id;
    // The story starts out not liked by user 1, so the first call gives true and the second takes
    // the like back.
    QCOMPARE(*awaitTask(repo().toggleLike(id)).value, true);
    QCOMPARE(*awaitTask(repo().toggleLike(id)).value, false);
  }

  // A missing or null value counts as not liked instead of failing the call.
  void likeReply_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("liked");
    QTest::newRow("absent") << QByteArray("{}") << false;
    QTest::newRow("null") << QByteArray(R"({"liked":null})") << false;
    QTest::newRow("true") << QByteArray(R"({"liked":true})") << true;
  }
  void likeReply() {
    QFETCH(QByteArray, body);
    QFETCH(bool, liked);
    // With the trailing slash the prepared body goes to a call on a single story, not to the feed.
    _service->failNextRaw(200, body, "application/json", "/api/v1/stories/");
    QCOMPARE(*awaitTask(repo().toggleLike(firstStoryOf(*_service, 2)->id)).value, liked);
  }

  // The answer lands in the private chat with the author as a new message.
  void replyGoesToThePrivateChat() {
    const qint64 id = firstStoryOf(*_service, 3)->id;
    const auto out = awaitTask(repo().reply(id, QStringLiteral("Круто!")));
    QVERIFY(out.ok());
    QCOMPARE(out.value->body.value_or(QString()), QStringLiteral("Круто!"));
    // The chat is looked up by the id in the returned message, so this also checks that the
    // message names the right conversation.
    const auto* chat = _service->state().conversations.conversation(out.value->conversationId);
    QVERIFY(chat);
    QCOMPARE(chat->type, QStringLiteral("private"));
    QVERIFY(chat->isMember(1) && chat->isMember(3));
  }

  // A reply must carry an object under "data" and the viewers a list, so each is given the other's
  // shape, and the reply also none at all.
  void malformedRepliesFail_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("reply without data") << "reply" << QByteArray("{}");
    QTest::newRow("reply data a list") << "reply" << QByteArray(R"({"data":[]})");
    QTest::newRow("viewers data an object") << "viewers" << QByteArray(R"({"data":{}})");
  }

  // A viewer that cannot be read is left out of the list.
  void unreadableViewerIsLeftOut() {
    // The first id is text and cannot be read, so only user 4 remains of the two.
    _service->failNextRaw(200, R"({"data":[{"id":"x"},{"id":4,"name":"Вера"}]})", "application/json",
                          "/api/v1/stories/");
    const auto viewers = awaitTask(repo().viewers(firstStoryOf(*_service, 1)->id));
    QVERIFY(viewers.ok());
    QCOMPARE(viewers.value->size(), 1);
    QCOMPARE(viewers.value->first().id, 4);
  }
  void malformedRepliesFail() {
    QFETCH(QString, what);
    QFETCH(QByteArray, body);
    _service->failNextRaw(200, body, "application/json", "/api/v1/stories/");
    // A reply goes to another author's story and the viewers are asked for the user's own, as in
    // normal use, which leaves the body as the odd part.
    const qint64 id = firstStoryOf(*_service, what == "reply" ? 2 : 1)->id;
    if (what == "reply") QVERIFY(!awaitTask(repo().reply(id, "a")).ok());
    else QVERIFY(!awaitTask(repo().viewers(id)).ok());
  }

  // Viewers and deleting are for the author only.
  void ownStoriesOnly() {
    // Both ids are copied at the start, so nothing here holds on to a story's record once it is
    // deleted.
    const qint64 own = firstStoryOf(*_service, 1)->id;
    const qint64 other = firstStoryOf(*_service, 2)->id;
    const auto viewers = awaitTask(repo().viewers(own));
    QVERIFY(viewers.ok());
    QList<qint64> ids;
    for (const User& u : *viewers.value) ids << u.id;
    QCOMPARE(ids, (QList<qint64>{2, 3}));  // the author's own view is not listed
    // An error without a status would compare as 0 and fail the check plainly.
    QCOMPARE(awaitTask(repo().viewers(other)).errorAs<ApiException>()->statusCode().value_or(0), 403);
    QCOMPARE(awaitTask(repo().deleteStory(other)).errorAs<ApiException>()->statusCode().value_or(0), 403);
    // The refused call must not have removed the story all the same.
    QVERIFY(store().story(other));
    QVERIFY(awaitTask(repo().deleteStory(own)).ok());
    QVERIFY(!store().story(own));
  }
};

QTEST_MAIN(StoriesRepositoryTest)
#include "tst_stories_repository.moc"
