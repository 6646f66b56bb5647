// Stories whose content is far larger than a page can show: elements of
// thousands of layers are drawn as their first layers, each picture built
// once, while the story keeps every element it read; a paste of megabytes
// into a text layer's field comes in cut to what a layer holds.
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

#include "app/core/widgets/kit_window.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/kit/input_bound.h"
#include "core/widgets/overlays/overlays.h"
#include "features/stories/application/story_editor_state.h"
#include "features/stories/data/story.h"
#include "features/stories/domain/story_content.h"
#include "features/stories/presentation/render/story_layer_picture.h"
#include "support/quick_find.h"
#include "support/resident_memory.h"
#include "support/shots.h"
#include "support/signed_in_client.h"

using namespace zelvo;

namespace {

const QByteArray kPage = R"(
    property var story: null
    StoryContent { objectName: "page"; anchors.fill: parent; story: parent.story }
)";

// n layers of every kind, spread over the page; every fifth map is of no
// known type and yields no layer.
QJsonArray manyLayers(int n) {
  QJsonArray out;
  for (int i = 0; i < n; ++i) {
    const double x = 5 + (i * 37) % 90;
    const double y = 5 + (i * 53) % 90;
    switch (i % 5) {
      case 0:
        out.append(QJsonObject{{"type", "text"}, {"x", x}, {"y", y}, {"text", QStringLiteral("Слой %1").arg(i)},
                               {"highlight", i % 2 == 0}, {"font", "neon"}});
        break;
      case 1:
        out.append(QJsonObject{{"type", "emoji"}, {"x", x}, {"y", y}, {"emoji", "🔥"}});
        break;
      case 2:
        out.append(QJsonObject{{"type", "mention"}, {"x", x}, {"y", y}, {"username", "anna"}});
        break;
      case 3:
        // Texts of far more than a layer holds are drawn cut.
        out.append(QJsonObject{{"type", "text"}, {"x", x}, {"y", y}, {"text", QString(5000, QLatin1Char('w'))}});
        break;
      default:
        out.append(QJsonObject{{"type", "sticker"}, {"x", x}, {"y", y}});
        break;
    }
  }
  return out;
}

int drawnLayers(QQuickItem* root) {
  int n = 0;
  QList<QQuickItem*> todo{root};
  while (!todo.isEmpty()) {
    QQuickItem* item = todo.takeLast();
    if (item->objectName().startsWith(QLatin1String("storyLayer_"))) ++n;
    todo << item->childItems();
  }
  return n;
}

}  // namespace

class StoryBigContentTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    AppFonts::install();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
  }

  // What is drawn of a story of many layers: the first layers up to the
  // bound, by their own ids; the story keeps every map.
  void layersDrawn_data() {
    QTest::addColumn<int>("maps");
    QTest::addColumn<int>("drawn");
    QTest::addColumn<int>("lastId");
    QTest::newRow("12 maps") << 12 << 10 << 11;
    QTest::newRow("250 maps, 200 layers") << 250 << 200 << 248;
    QTest::newRow("10,000 maps") << 10000 << kMaxDrawnStoryLayers << 248;
  }
  void layersDrawn() {
    QFETCH(int, maps);
    QFETCH(int, drawn);
    QFETCH(int, lastId);
    const std::optional<Story> story =
        Story::fromJson(QJsonObject{{"id", 1}, {"kind", "text"}, {"elements", manyLayers(maps)}});
    QVERIFY(story);
    QCOMPARE(story->elements.size(), maps);
    const QList<StoryLayer> layers =
        drawnStoryLayersOf(story->elements.size(), [&](qsizetype i) { return story->elements.at(i); });
    QCOMPARE(layers.size(), drawn);
    QCOMPARE(layers.last().id, lastId);
    for (const StoryLayer& l : layers) QVERIFY(l.text.size() <= 200);
  }

  // 10,000 layers on a phone's page: 200 items, each picture built once
  // whatever else changes on the page, within bounded memory.
  void tenThousandLayersOnAPage() {
    test::KitWindow w(QSize(1080, 1920), kPage);
    const std::optional<Story> story =
        Story::fromJson(QJsonObject{{"id", 1}, {"kind", "text"}, {"background", "ocean"}, {"elements", manyLayers(10000)}});
    QVERIFY(story);
    const qint64 before = test::residentBytes();
    const quint64 builtBefore = StoryLayerPicture::builtCount();
    StoryLayerPicture::clearCache();
    w.root->setProperty("story", QVariant::fromValue(*story));
    QTRY_VERIFY(w.find("storyLayer_248"));
    QCOMPARE(drawnLayers(w.root.get()), kMaxDrawnStoryLayers);
    QVERIFY(!w.find("storyLayer_250"));
    // Every drawn layer's picture comes, over a few frames; layers that look
    // alike (the same emoji, the same pill, the same cut text) share one.
    // 50 texts of their own, one cut long text, one emoji, one mention.
    const quint64 distinct = 53;
    QTRY_VERIFY_WITH_TIMEOUT(StoryLayerPicture::builtCount() - builtBefore >= distinct, 30000);
    // More frames, the page drawn again: nothing is built again.
    for (int i = 0; i < 5; ++i) QVERIFY(!w.window.grabWindow().isNull());
    const quint64 built = StoryLayerPicture::builtCount() - builtBefore;
    QCOMPARE(built, distinct);
    QVERIFY(test::keepShot(w.window, QStringLiteral("story-10000-layers")));
    const qint64 grown = test::residentBytes() - before;
    qInfo("10,000 layers: %llu pictures, resident %+.1f MiB", built, grown / 1048576.0);
    QVERIFY2(grown < 400LL * 1024 * 1024, qPrintable(QString::number(grown >> 20) + " MiB"));
  }

  // Ten megabytes pasted into a text layer's field: the layer gets its
  // first 200 characters, the snack bar says so, and a key still works.
  void pasteIntoATextLayer() {
    local_service::LocalService service;
    QVERIFY(service.start());
    test::SignedInClient client(service, 1);
    QVERIFY(client.signedIn());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(1000, 900);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Zelvo
Item {
    anchors.fill: parent
    function openEditor() { Overlays.showPortraitModal("CreateStoryScreen") }
    OverlayHost { anchors.fill: parent }
}
)",
                      QUrl(QStringLiteral("qrc:/story_paste.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::deadline(5000)));
    QMetaObject::invokeMethod(root.get(), "openEditor");
    QQuickItem* screen = nullptr;
    QTRY_VERIFY((screen = test::findItem(root.get(), "CreateStoryScreen")) != nullptr);
    auto* editor = screen->property("editor").value<StoryEditorState*>();
    QVERIFY(editor);
    QTest::qWait(400);  // the card's opening transition
    editor->addText();
    QQuickItem* input = nullptr;
    QTRY_VERIFY((input = test::findItem(root.get(), "storyTextFieldInput")) != nullptr && input->isVisible());
    input->setProperty("text", QString());
    input->forceActiveFocus();
    QTRY_VERIFY(input->hasActiveFocus());
    const QString big = QStringLiteral("Текст истории. ").repeated(10 * 1024 * 1024 / 15);
    QGuiApplication::clipboard()->setText(big);
    QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(input->property("text").toString(), big.left(200));
    QCOMPARE(editor->layerList().last().text, big.left(200));
    QCOMPARE(Overlays::instance()->snackText(), QStringLiteral("Текст обрезан до 200 символов"));
    QVERIFY(test::keepShot(window, QStringLiteral("story-paste-cut"), 300));
    QTest::keyClick(&window, Qt::Key_Backspace);
    QCOMPARE(editor->layerList().last().text, big.left(199));
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }
};

QTEST_MAIN(StoryBigContentTest)
#include "tst_story_big_content.moc"
