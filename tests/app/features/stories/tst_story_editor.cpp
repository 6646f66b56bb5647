// The story editor's state against the local service, with a fake file
// dialog and video player: layers and their ids, dragging, the tray, media,
// publishing (what is sent, what is said, closing mid-way) and the panel's
// edits.
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/widgets/overlays/overlays.h"
#include "features/stories/application/story_editor_state.h"
#include "features/stories/data/stories_feed.h"
#include "local_service/state/stories_store.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_video_player.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using local_service::StoriesStore;

namespace {

// Drives the editor's state through the calls its screen would make and checks the outcome from
// three sides: the editor's own getters, the shared snack bar, and the requests and stories held
// by a service running in the test. init() starts that service first, then signs user 1 in with
// fresh fakes placed in the container, and editor() hands this container to a new editor, so fakes
// are in place before anything is picked. Picking and publishing finish later through the event
// loop, so tests wait for the result before the next step. Static helpers such as limitText() and
// wrapLines() are checked without an editor.
QStringList chipKeys(const StoryEditorState& e) {
  QStringList out;
  // A star after the key marks an active chip, so one list comparison checks both order and state:
  // an open tray shows as "emoji*".
  for (const QVariant& c : e.tools()) out << c.toMap().value("key").toString() + (c.toMap().value("active").toBool() ? "*" : "");
  return out;
}

}  // namespace

// moc needs QObject as the first base. The service, the client and the calls that start and stop
// them come from SignedInTest.
class StoryEditorTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::shared_ptr<test::FakeFileDialogs> _dialogs;
  // Both fakes are shared with the container, so a test can script their answers and still read
  // their counts after the editor is gone.
  std::shared_ptr<test::FakeVideoPlayer> _player;
  // Lives as long as the test object: the files written once in initTestCase() serve every test,
  // and the directory is removed at the end.
  QTemporaryDir _dir;
  QString _photo, _video;

  StoriesStore& store() { return *StoriesStore::of(*_service); }
  // Call it after init(). The editor gets a raw pointer to the client's container, so it has to go
  // before the client does. It is returned as a unique_ptr because resetting it is how the tests
  // close an editor midway.
  std::unique_ptr<StoryEditorState> editor() {
    auto e = std::make_unique<StoryEditorState>();
    e->useContainer(_client->container.get());
    return e;
  }
  // The newest story of the signed-in user, as the service keeps it.
  QJsonObject lastOwnStory() {
    // Relies on the signed-in user's group standing first in the feed and on its stories running
    // from oldest to newest.
    const QJsonArray feed = store().feedFor(1);
    const QJsonArray own = feed.first().toObject().value("stories").toArray();
    return own.last().toObject();
  }
  // Only POSTs count, because the feed is fetched from the same path.
  int publishes() {
    int n = 0;
    for (const auto& r : _service->requests())
      if (r.method == "POST" && r.path == "/api/v1/stories") ++n;
    return n;
  }

 private slots:
  void initTestCase() {
    QVERIFY(_dir.isValid());
    _photo = _dir.filePath("beach.png");
    QImage image(90, 160, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(_photo));
    // The clip is 2048 bytes of one letter and not a playable video, which is enough since a fake
    // does the playing.
    _video = _dir.filePath("clip.mp4");
    QFile f(_video);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'v'));
  }
  void init() {
    QVERIFY(startService());
    // New fakes for each test, so counts such as created players start from zero and no scripted
    // answer carries over.
    _dialogs = std::make_shared<test::FakeFileDialogs>();
    _player = std::make_shared<test::FakeVideoPlayer>();
    QVERIFY(signIn(1, [this](ProviderContainer& c) {
      c.overrideValue<platform::FileDialogs>(fileDialogsProvider, _dialogs);
      c.overrideValue<platform::VideoPlayer>(videoPlayerProvider, _player);
    }));
    // Drops what signing in requested, so a test's counts hold only its own requests.
    _service->clearLog();
  }
  void cleanup() {
    // The overlays are one shared instance that outlives the test, so whatever is still up would
    // otherwise be seen by the next one.
    Overlays::instance()->dismissAll();
    stopAll();
  }

  // What publishing does with what was composed: the snack bar's text, or
  // the parts of the form and its elements.
  void publishing_data() {
    QTest::addColumn<QString>("compose");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("elementTypes");
    const QString empty = "Добавьте фото, видео или хотя бы один элемент";
    QTest::newRow("fresh editor") << "" << empty << QStringList{} << QStringList{};
    // A layer that was added but never filled in does not count as content, so a story of such
    // layers alone is refused like an empty one.
    QTest::newRow("untouched link only") << "link" << empty << QStringList{} << QStringList{};
    QTest::newRow("blank mention only") << "mention" << empty << QStringList{} << QStringList{};
    // A new text layer already carries a default text, so unlike a link or a mention it can be
    // published untouched.
    QTest::newRow("new text layer") << "text" << "" << QStringList{"background", "elements"} << QStringList{"text"};
    QTest::newRow("the link dropped, the rest kept in order")
        << "poll,link,emoji" << "" << QStringList{"background", "elements"} << QStringList{"poll", "emoji"};
    // With a photo or video the form has no background part, and without layers it has no elements
    // part.
    QTest::newRow("photo alone") << "photo" << "" << QStringList{"photo"} << QStringList{};
    QTest::newRow("video and a text") << "video,text" << "" << QStringList{"video", "elements"} << QStringList{"text"};
  }
  void publishing() {
    QFETCH(QString, compose);
    QFETCH(QString, snack);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, elementTypes);
    auto e = editor();
    for (const QString& step : compose.split(',', Qt::SkipEmptyParts)) {
      if (step == "text") e->addText();
      if (step == "link") e->addLink();
      if (step == "mention") e->addMention();
      if (step == "poll") e->addPoll();
      if (step == "emoji") e->addEmoji("🔥");
      if (step == "photo" || step == "video") {
        _dialogs->nextPath = step == "photo" ? _photo : _video;
        step == "photo" ? e->pickPhoto() : e->pickVideo();
        // The path arrives later through the event loop. Waiting here keeps the steps in order and
        // makes sure publish() sees the file.
        QTRY_VERIFY(e->hasMedia());
      }
    }
    QSignalSpy closed(e.get(), &StoryEditorState::closeRequested);
    // The first three rows expect the same words, so the text alone could be left over from an
    // earlier one. The serial going up by exactly one proves that a new message was shown.
    const int serial = Overlays::instance()->snackSerial();
    e->publish();
    if (!snack.isEmpty()) {
      QCOMPARE(Overlays::instance()->snackText(), snack);
      QCOMPARE(Overlays::instance()->snackSerial(), serial + 1);
      QVERIFY(!e->publishing());
      // Gives a request sent by mistake time to reach the service before none are counted.
      QTest::qWait(30);
      QCOMPARE(publishes(), 0);
      return;
    }
    QVERIFY(e->publishing());
    QCOMPARE(e->publishLabel(), QString("Публикация…"));
    e->publish();  // a second tap while it runs
    QTRY_COMPARE(closed.count(), 1);
    // publish() was called twice, so a single POST shows that the second call was ignored while
    // the first ran.
    QCOMPARE(publishes(), 1);
    QCOMPARE(store().lastFormParts(), parts);
    const QJsonObject story = lastOwnStory();
    QStringList types;
    for (const QJsonValue& el : story.value("elements").toArray()) types << el.toObject().value("type").toString();
    QCOMPARE(types, elementTypes);
    if (compose == "text") {
      QCOMPARE(story.value("background").toString(), QString("sunset"));
      QCOMPARE(story.value("elements").toArray()[0].toObject().value("text").toString(), QString("Текст"));
    }
  }

  // The request's parts after editing: every edit reaches the element.
  void publishedAfterEditing() {
    auto e = editor();
    e->addText();
    // The outer spaces are there to be trimmed: the published element reads "Привет 👋".
    e->setText("  Привет 👋  ");
    e->setColor("rose");
    e->setSize(41.6);
    e->setRotate(-12.4);
    e->cycleFont();
    e->toggleHighlight();
    // The move is in pixels of a 360 by 640 canvas, while places are percentages. 36 of 360 is +10
    // and -64 of 640 is -10, so the layer goes from 50, 32 to 60, 22.
    e->drag(1, 36, -64, 360, 640);
    e->addPoll();
    // A new layer becomes the selected one, so from here the edits go to the poll and no longer to
    // the text.
    e->setQuestion("Куда?");
    e->addOption();
    e->setOption(2, "Кино");
    // The poll starts with two options and the added one has index 2. Removing index 0 shifts the
    // others down, which leaves "Нет" and "Кино".
    e->removeOption(0);
    e->setSolidColor(QColor("#3390EC"));
    QSignalSpy closed(e.get(), &StoryEditorState::closeRequested);
    e->publish();
    QTRY_COMPARE(closed.count(), 1);
    const QJsonObject story = lastOwnStory();
    QCOMPARE(story.value("background").toString(), QString("#3390ec"));
    const QJsonArray els = story.value("elements").toArray();
    QCOMPARE(els.size(), 2);
    const QJsonObject text = els[0].toObject();
    QCOMPARE(text.value("text").toString(), QString("Привет 👋"));
    QCOMPARE(text.value("color").toString(), QString("rose"));
    QCOMPARE(text.value("font").toString(), QString("neon"));
    QCOMPARE(text.value("highlight").toBool(), true);
    QCOMPARE(text.value("x").toDouble(), 60.0);
    QCOMPARE(text.value("y").toDouble(), 22.0);
    const QJsonObject poll = els[1].toObject();
    QCOMPARE(poll.value("question").toString(), QString("Куда?"));
    QCOMPARE(poll.value("options").toArray(), (QJsonArray{"Нет", "Кино"}));
  }

  // A failure keeps everything and says why, and one may publish again.
  void publishFailure_data() {
    // Status 0 stands for a failure on the editor's side, which is told with a general text; any
    // other status is answered by the service, whose own message is shown.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("snack");
    QTest::newRow("service's message") << 422 << "Слишком большой файл.";
    QTest::newRow("unreadable reply") << 0 << "Не удалось опубликовать";
  }
  void publishFailure() {
    QFETCH(int, status);
    QFETCH(QString, snack);
    auto e = editor();
    e->addText();
    e->setText("Мой текст");
    if (status) _service->failNext(status, QJsonObject{{"message", snack}}, "/api/v1/stories");
    else {
      // A photo that went away before it was sent: not a service failure.
      QFile::copy(_photo, _dir.filePath("gone.png"));
      _dialogs->nextPath = _dir.filePath("gone.png");
      e->pickPhoto();
      // The photo must be accepted before it is deleted, or the failure would come from picking
      // and not from publishing.
      QTRY_VERIFY(e->hasMedia());
      QFile::remove(_dir.filePath("gone.png"));
    }
    QSignalSpy closed(e.get(), &StoryEditorState::closeRequested);
    e->publish();
    QTRY_VERIFY(!e->publishing());
    QCOMPARE(Overlays::instance()->snackText(), snack);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(e->layerCount(), 1);
    QCOMPARE(e->layerList()[0].text, QString("Мой текст"));
    QCOMPARE(e->selectedIdValue(), 1);
    // The deleted photo is still the chosen one, so a second attempt can succeed only in the row
    // where the service failed.
    if (!status) return;
    e->publish();
    QTRY_COMPARE(closed.count(), 1);
  }

  // Closed while the publication runs: nothing is closed or said by it, and
  // the feed still follows the new story.
  void closedMidPublication() {
    StoriesFeed& feed = _client->container->read(storiesProvider);
    // The feed's first load has to end before the log is cleared, or its request would be counted
    // among the two expected below.
    QTRY_VERIFY(!feed.loading());
    _service->clearLog();
    // The delay keeps the answer on its way while the editor is destroyed.
    _service->delayNext(150, "/api/v1/stories");
    auto e = editor();
    e->addText();
    e->publish();
    // Taken after publish(), so any message the late answer brought would raise it.
    const int serial = Overlays::instance()->snackSerial();
    e.reset();
    QTRY_COMPARE(_service->requestCount("/api/v1/stories"), 2);  // the publication, then the feed
    QTRY_VERIFY(!feed.loading());
    QCOMPARE(Overlays::instance()->snackSerial(), serial);
    QCOMPARE(feed.groups().first().stories.size(), store().feedFor(1).first().toObject().value("stories").toArray().size());
  }

  // The editor and the session go while the publication runs: the answer
  // that comes later refetches nothing of the gone session.
  void sessionGoneMidPublication() {
    _service->delayNext(600, "/api/v1/stories");
    auto e = editor();
    e->addText();
    e->publish();
    // The request must have reached the service before the session goes, otherwise there would be
    // no late answer to test.
    QTRY_COMPARE(publishes(), 1);
    e.reset();
    // The editor went first because it works on the container that this client owns.
    _client.reset();
    _service->clearLog();
    // Outlasts the 600 ms delay, so the answer has had its chance to trigger a refetch before the
    // log is read.
    QTest::qWait(900);
    QCOMPARE(_service->requestCount(), 0);
  }

  // Ids start at 1 and are not reused: after 1, 2 and 3 the poll gets 4, although 2 and 3 are free
  // again. Removing a layer that is not selected leaves the selection alone, while removing the
  // selected one sets it to -1.
  void idsOnlyGrow() {
    auto e = editor();
    e->addText();
    e->addEmoji("✨");
    e->addLink();
    QCOMPARE(e->selectedIdValue(), 3);
    e->remove(2);
    QCOMPARE(e->selectedIdValue(), 3);
    e->remove(3);
    QCOMPARE(e->selectedIdValue(), -1);
    QVERIFY(e->selectedValue().isNull());
    e->addPoll();
    QCOMPARE(e->layerList().last().id, 4);
    QCOMPARE(e->layerList().last().y, 50.0);
    QCOMPARE(e->layerCount(), 2);
    // A selection naming no layer selects nothing.
    e->select(77);
    QVERIFY(e->selectedValue().isNull());
  }

  // Moves are percentages of the canvas: 36 of 360 and 64 of 640 add 10 each, giving 60 and 42
  // from 50 and 32. A layer's x stays within 5 to 95 and its y within 10 to 88, however far the
  // drag goes.
  void dragClamps_data() {
    QTest::addColumn<qreal>("dx");
    QTest::addColumn<qreal>("dy");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::newRow("inside") << qreal(36) << qreal(64) << 60.0 << 42.0;
    QTest::newRow("past the left and top") << qreal(-1000) << qreal(-1000) << 5.0 << 10.0;
    QTest::newRow("past the right and bottom") << qreal(1000) << qreal(1000) << 95.0 << 88.0;
  }
  void dragClamps() {
    QFETCH(qreal, dx);
    QFETCH(qreal, dy);
    QFETCH(double, x);
    QFETCH(double, y);
    auto e = editor();
    e->addText();  // x 50, y 32
    QSignalSpy rows(e->layers(), &QAbstractItemModel::dataChanged);
    e->drag(1, dx, dy, 360, 640);
    QCOMPARE(e->layerList()[0].x, x);
    QCOMPARE(e->layerList()[0].y, y);
    // A move touches only the place of that one layer.
    QCOMPARE(rows.count(), 1);
    // The third argument of dataChanged lists the changed roles. LayerRole must not be among them,
    // so that a drag is not announced as a change of the whole layer.
    const auto roles = rows[0][2].value<QList<int>>();
    QVERIFY(!roles.contains(StoryLayerListModel::LayerRole));
  }

  // Adding a layer closes the tray and selecting one leaves it open. Tapping the canvas both
  // closes it and clears the selection.
  void trayAndSelection() {
    auto e = editor();
    e->toggleTray();
    QVERIFY(e->trayOpen());
    QCOMPARE(chipKeys(*e), (QStringList{"photo", "video", "text", "emoji*", "link", "mention", "poll"}));
    e->addEmoji(StoryEditorState::emojis()[0]);
    QVERIFY(!e->trayOpen());
    QCOMPARE(e->layerList()[0].emoji, QString::fromUtf8("\u2764\uFE0F"));
    QCOMPARE(e->layerList()[0].size, 56.0);
    e->toggleTray();
    e->addText();
    // This opens the tray again only because addText() has closed it; had it stayed open, the
    // check after select() would fail.
    e->toggleTray();
    e->select(1);
    QVERIFY(e->trayOpen());
    QCOMPARE(e->selectedType(), QString("emoji"));
    e->tapCanvas();
    QVERIFY(!e->trayOpen());
    QCOMPARE(e->selectedIdValue(), -1);
    QCOMPARE(StoryEditorState::emojis().size(), 20);
    // The cup is drawn in colour by default and stands alone, while the heart and the sun need
    // U+FE0F after them to be shown as emoji.
    QCOMPARE(StoryEditorState::emojis()[15], QString::fromUtf8("\u2615"));
    QCOMPARE(StoryEditorState::emojis()[11], QString::fromUtf8("\u2600\uFE0F"));
  }

  // A photo or video too large for a story is refused at once, saying so;
  // nothing goes to the service. The file is sparse: its size costs no disk.
  void oversizeFileIsRefused_data() {
    QTest::addColumn<bool>("video");
    QTest::newRow("photo of 100 MB") << false;
    QTest::newRow("video of 100 MB") << true;
  }
  void oversizeFileIsRefused() {
    QFETCH(bool, video);
    const QString path = _dir.filePath(video ? "huge.mp4" : "huge.jpg");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 100 MB is above both limits, 32 MB for a photo and 60 MB for a video, so one size serves
    // both rows.
    QVERIFY(f.resize(100LL * 1024 * 1024));
    f.close();
    auto e = editor();
    const int serial = Overlays::instance()->snackSerial();
    _dialogs->nextPath = path;
    video ? e->pickVideo() : e->pickPhoto();
    QTRY_COMPARE(Overlays::instance()->snackSerial(), serial + 1);
    const QString text = Overlays::instance()->snackText();
    QVERIFY2(text.contains(QStringLiteral("слишком большое")), qPrintable(text));
    QVERIFY2(text.contains(video ? QStringLiteral("60 МБ") : QStringLiteral("32 МБ")), qPrintable(text));
    QVERIFY(e->photoPath().isEmpty());
    QVERIFY(e->videoPath().isEmpty());
    e->publish();
    QTest::qWait(100);
    QCOMPARE(publishes(), 0);
  }

  // Photo, video, clearing and cancelling; the preview player is made
  // muted and looping, kept when a step fails, released when replaced,
  // cleared or closed.
  void media() {
    auto e = editor();
    // Chosen before any media, to see below that the choice survives while a photo or video hides
    // the row of dots.
    e->setBackground("ocean");
    _dialogs->nextPath = _photo;
    e->pickPhoto();
    QTRY_COMPARE(e->photoPath(), _photo);
    QCOMPARE(_dialogs->lastExtensions, (QStringList{"jpg", "jpeg", "png", "webp", "gif"}));
    QCOMPARE(chipKeys(*e).mid(0, 3), (QStringList{"photo*", "video", "clear"}));
    QVERIFY(e->backgroundDots().isEmpty());

    _dialogs->nextPath = _video;
    e->pickVideo();
    QTRY_COMPARE(e->videoPath(), _video);
    QCOMPARE(_dialogs->lastExtensions, (QStringList{"mp4", "webm", "mov"}));
    QVERIFY(e->photoPath().isEmpty());
    QCOMPARE(_player->created.size(), 1);
    // The order matters: the player is initialized first, and looping and volume are set before it
    // plays, so no sound is heard at the start.
    QCOMPARE(_player->created[0]->calls, (QStringList{"initialize", "loop", "volume", "play"}));
    QCOMPARE(_player->created[0]->source, _video);
    QVERIFY(e->previewPlayer());

    // Cancelled: nothing changes.
    _dialogs->nextPath.reset();
    e->pickPhoto();
    // Cancelling changes nothing that could be waited for, so the third dialog call is what shows
    // that the pick took place.
    QTRY_COMPARE(_dialogs->calls, 3);
    QCOMPARE(e->videoPath(), _video);
    QCOMPARE(_player->alive(), 1);

    // A player that cannot start is kept; the one it replaced is released.
    _player->failInitialize = QStringLiteral("no decoder");
    _dialogs->nextPath = _video;
    e->pickVideo();
    // The second player counts as created although it fails to start, and exactly one release
    // shows that only the first was let go.
    QTRY_COMPARE(_player->ledger->created, 2);
    QTRY_COMPARE(_player->ledger->released, 1);
    QCOMPARE(e->videoPath(), _video);
    QVERIFY(e->previewPlayer());

    e->clearMedia();
    // Checked without waiting: clearing releases the player before clearMedia() returns.
    QCOMPARE(_player->alive(), 0);
    QVERIFY(!e->hasMedia());
    QCOMPARE(chipKeys(*e).mid(0, 3), (QStringList{"photo", "video", "text"}));
    // The earlier choice comes back with the row.
    const QVariantList dots = e->backgroundDots();
    QVERIFY(!dots.isEmpty());
    int selected = 0;
    for (const QVariant& d : dots)
      if (d.toMap().value("selected").toBool()) {
        ++selected;
        QCOMPARE(d.toMap().value("key").toString(), QString("ocean"));
      }
    QCOMPARE(selected, 1);

    // The fake hands its answer over once.
    _dialogs->nextPath = _video;
    _player->failInitialize.reset();
    e->pickVideo();
    QTRY_VERIFY(e->previewPlayer());
    e.reset();
    QCOMPARE(_player->alive(), 0);
  }

  // Closed while the preview starts: the new player is released.
  void closedWhilePreviewStarts() {
    // Holds the start of playback open until release(), so the editor can be closed in between.
    _player->holdInitialize = true;
    auto e = editor();
    _dialogs->nextPath = _video;
    e->pickVideo();
    QTRY_COMPARE(_player->ledger->created, 1);
    // Taken while the editor still exists; the start is then completed with no editor left to
    // receive the player.
    test::FakeVideoPlayback* held = _player->created[0];
    e.reset();
    held->release();
    QTRY_COMPARE(_player->alive(), 0);
  }

  // The panel's edits, with their limits.
  void panelEdits() {
    auto e = editor();
    e->addText();
    QCOMPARE(e->fontLabel(), QString("Шрифт: обычный"));
    QStringList fonts;
    // There are four fonts, so the fourth step comes back to the one the layer started with.
    for (int i = 0; i < 4; ++i) {
      e->cycleFont();
      fonts << e->fontLabel();
    }
    QCOMPARE(fonts, (QStringList{"Шрифт: неон", "Шрифт: печатная", "Шрифт: засечки", "Шрифт: обычный"}));
    e->setSize(33.337);
    QCOMPARE(e->layerList()[0].size, 33.337);  // unrounded

    e->addPoll();
    // A poll holds two to four options. The two flags tell the panel which buttons apply, and
    // addOption() and removeOption() themselves do nothing at the limits.
    QVERIFY(e->canAddOption());
    QVERIFY(!e->canRemoveOption());
    e->addOption();
    e->addOption();
    QCOMPARE(e->layerList()[1].options.size(), 4);
    QVERIFY(!e->canAddOption());
    QVERIFY(e->canRemoveOption());
    e->addOption();
    QCOMPARE(e->layerList()[1].options.size(), 4);
    e->setOption(2, "Третий");
    e->removeOption(0);
    // Of four options the first two go, so the text set at index 2 ends up at index 0 with the
    // empty fourth after it.
    e->removeOption(0);
    QCOMPARE(e->layerList()[1].options, (QStringList{"Третий", ""}));
    e->removeOption(0);
    QCOMPARE(e->layerList()[1].options.size(), 2);

    // Edits go to the selected layer only.
    e->select(1);
    e->setText("Первый");
    QCOMPARE(e->layerList()[0].text, QString("Первый"));
    // The poll carries the default text too, so finding it unchanged shows that the edit did not
    // reach the other layer.
    QCOMPARE(e->layerList()[1].text, QString("Текст"));
  }

  // The limit counts characters as a reader sees them, not UTF-16 units, so a cut does not split
  // an emoji.
  void limits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("kept");
    QTest::newRow("short") << "abc" << 5 << "abc";
    QTest::newRow("cut") << "abcdef" << 3 << "abc";
    // The thumb and its skin tone are two code points in four UTF-16 units but count as one, so
    // with three letters the text just fits a limit of 4.
    QTest::newRow("an emoji is one") << QString("👍🏽") + QString(3, 'a') << 4 << QString("👍🏽aaa");
    // Each flag is a pair of regional letters. Cutting at two keeps four code points, where
    // counting code points would leave a single flag.
    QTest::newRow("a flag is one") << QString("🇷🇺🇷🇺🇷🇺") << 2 << QString("🇷🇺🇷🇺");
    // A negative limit turns the cut off.
    QTest::newRow("no limit") << QString(500, 'x') << -1 << QString(500, 'x');
  }
  void limits() {
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, kept);
    QCOMPARE(StoryEditorState::limitText(text, max), kept);
  }

  // Always six lower-case digits, two for each of red, green and blue: 1 becomes 01, and the alpha
  // of 40 leaves no trace in #ff00aa.
  void hex_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    QTest::newRow("swatch") << QColor("#3390EC") << "#3390ec";
    QTest::newRow("leading zeros") << QColor(1, 2, 3) << "#010203";
    QTest::newRow("alpha dropped") << QColor(255, 0, 170, 40) << "#ff00aa";
  }
  void hex() {
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    QCOMPARE(StoryEditorState::hex(colour), text);
  }

  // The tool chips wrap onto lines that fit, as many on each as fit.
  void chipLines_data() {
    QTest::addColumn<QList<qreal>>("widths");
    QTest::addColumn<qreal>("available");
    QTest::addColumn<QString>("lines");
    // With gaps of 8, three chips of 50 need 150 + 16 = 166, so an exact fit stays on one line. At
    // 157 only two fit, taking 108.
    QTest::newRow("one line") << QList<qreal>{50, 50, 50} << qreal(166) << "012";
    QTest::newRow("wraps") << QList<qreal>{50, 50, 50} << qreal(157) << "01|2";
    // A chip wider than the line still gets a line of its own, with no empty line before it.
    QTest::newRow("too wide alone") << QList<qreal>{300, 50} << qreal(100) << "0|1";
    QTest::newRow("none") << QList<qreal>{} << qreal(100) << "";
  }
  void chipLines() {
    QFETCH(QList<qreal>, widths);
    QFETCH(qreal, available);
    QFETCH(QString, lines);
    QStringList out;
    for (const QList<int>& line : StoryEditorState::wrapLines(widths, available, 8)) {
      QString l;
      for (int i : line) l += QString::number(i);
      out << l;
    }
    QCOMPARE(out.join('|'), lines);
  }

  // A colour picked by hand is kept as text, "#rrggbb" for a solid one and "grad:" with both ends
  // for a gradient. The dot to mark is "solid" or "gradient" then, and the preset's own key
  // otherwise.
  void backgroundDots() {
    auto e = editor();
    auto selectedKey = [&] {
      for (const QVariant& d : e->backgroundDots())
        if (d.toMap().value("selected").toBool()) return d.toMap().value("key").toString();
      return QString();
    };
    QCOMPARE(selectedKey(), QString("sunset"));
    e->setSolidColor(QColor("#3390EC"));
    QCOMPARE(e->background(), QString("#3390ec"));
    QCOMPARE(selectedKey(), QString("solid"));
    e->setGradient(QColor("#F43F5E"), QColor("#6366F1"));
    QCOMPARE(e->background(), QString("grad:#f43f5e:#6366f1"));
    QCOMPARE(selectedKey(), QString("gradient"));
    QCOMPARE(StoryEditorState::swatches().size(), 16);
    QCOMPARE(StoryEditorState::swatches()[11], QString("#3390ec"));
  }
};

// The include after it brings in moc's output, which a class with Q_OBJECT declared in a .cpp file
// needs in order to link.
QTEST_MAIN(StoryEditorTest)
#include "tst_story_editor.moc"
