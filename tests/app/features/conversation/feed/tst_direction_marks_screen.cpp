// The conversation screen with hostile direction controls in the
// conversation's name, an author's name, a file name, a link preview and the
// bodies: one-line texts show in their stored order, a body's controls end
// with their paragraph, right-to-left text still reads right to left.
// With ZELVO_SHOT_DIR set it saves the screen, light and dark, wide and narrow.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/presentation/feed/conversation_screen_state.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "local_service/state/messaging.h"
#include "support/quick_find.h"
#include "support/signed_in_test.h"

using namespace zelvo;

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;
// U+202E makes the text after it draw from right to left until U+202C or the end of the paragraph,
// so stored letters and drawn letters differ in order.
const QString kRlo = QString(QChar(0x202E));
const QString kPdf = QString(QChar(0x202C));

// Appends matches in depth-first order along the visual tree, parents before children. isVisible()
// also counts hidden ancestors, so a match inside a hidden part is left out. A null root leaves
// `out` as it was.
void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  if (!root) return;
  if (root->objectName() == name && root->isVisible()) out << root;
  for (QQuickItem* child : root->childItems()) collect(child, name, out);
}

// Reads the "text" property by name, so it works for different item types. The result is the
// string an item was given, controls included, not the drawn glyphs.
QStringList textsOf(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> items;
  collect(root, name, items);
  QStringList texts;
  for (QQuickItem* item : items) texts << item->property("text").toString();
  return texts;
}

}  // namespace

// QObject has to stay the first base, as moc requires. Qt Test runs init() and cleanup() around
// each data row, so each row seeds a newly started session.
class DirectionMarksScreenTest : public QObject, test::SignedInTest {
  Q_OBJECT

  local_service::ConversationStore& store() { return _service->state().conversations; }

  // Needs the service started by init() and user 2 present in its state. The conversation comes
  // first, because the members and messages refer to it by its id.
  qint64 seed() {
    _service->state().user(kPeer)->name = "Борис " + kRlo + "вонbriP";
    local_service::DemoConversation c;
    c.type = QStringLiteral("group");
    c.name = "Отчёты " + kRlo + "txt.exe";
    local_service::DemoConversation& made = store().addConversation(c);
    store().addMember(made, kMe, QStringLiteral("owner"));
    store().addMember(made, kPeer);
    local_service::DemoMessage file;
    file.conversationId = made.id;
    file.userId = kPeer;
    local_service::DemoAttachment a;
    a.kind = QStringLiteral("file");
    a.url = QStringLiteral("/media/files/report");
    // Drawn with the override obeyed, this name would read "invoice_exe.pdf", because "fdp.exe" is
    // turned around. With the control left out it reads "invoice_fdp.exe", which shows the real
    // ending.
    a.originalName = "invoice_" + kRlo + "fdp.exe";
    a.size = 48213;
    file.attachments << a;
    store().addMessage(file);
    local_service::DemoMessage link;
    link.conversationId = made.id;
    link.userId = kPeer;
    link.body = QStringLiteral("https://example.org/a");
    link.linkPreview = local_service::DemoLinkPreview{"https://example.org/a", "Заголовок " + kRlo + "морак",
                                                      "Описание " + kRlo + "вот", QString()};
    store().addMessage(link);
    // The override is left open before the line break. The second line shows where its effect has
    // to stop.
    local_service::testing::postAs(*_service, kPeer, made.id,
                                   "Первая строка " + kRlo + "перевёрнута\nвторая строка как есть");
    local_service::testing::postAs(*_service, kPeer, made.id, QString::fromUtf8("مرحبا بالعالم، كيف حالك؟"));
    local_service::testing::postAs(*_service, kMe, made.id, QStringLiteral("Обычный ответ"));
    return made.id;
  }

 private slots:
  void initTestCase() {
    // The style must be chosen before any QML that imports the controls is loaded, so it is set
    // here and not beside the engine.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppFonts::install();
  }

  void init() { QVERIFY(startSignedIn(kMe)); }
  void cleanup() { stopAll(); }

  void shown_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::newRow("light, wide") << false << 1200;
    QTest::newRow("dark, narrow") << true << 700;
    QTest::newRow("dark, wide") << true << 1200;
    QTest::newRow("light, narrow") << false << 700;
  }
  void shown() {
    QFETCH(bool, dark);
    QFETCH(int, width);
    ThemeController::instance()->setMode(dark ? ThemeMode::Dark : ThemeMode::Light, false);
    const qint64 cid = seed();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(width, 760);
    QQmlComponent component(&engine);
    // The id is written into the source as a literal, so the screen has its conversation from the
    // moment it is created.
    component.setData("import Zelvo\nConversationScreen { conversationId: " + QByteArray::number(cid) + "}\n", QUrl());
    // Declared after the engine and the window, so it is destroyed before both. setParentItem()
    // below sets only the visual parent and leaves ownership here.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(width, 760));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::deadline(5000)));
    // The state object is looked up on each try, and the first half of the condition guards the
    // second against null while it does not exist yet.
    QTRY_VERIFY_WITH_TIMEOUT(root->findChild<ConversationScreenState*>() &&
                                 root->findChild<ConversationScreenState*>()->feedStatus() == QLatin1String("data"),
                             10000);
    QQuickItem* content = window.contentItem();
    QTRY_COMPARE(test::findItem(content, "conversationTitle")->property("text").toString(),
                 QStringLiteral("Отчёты txt.exe"));
    QTRY_VERIFY(textsOf(content, "fileName").contains(QStringLiteral("invoice_fdp.exe")));
    QTRY_VERIFY(textsOf(content, "authorName").contains(QStringLiteral("Борис вонbriP")));
    QTRY_VERIFY(textsOf(content, "linkPreviewTitle").contains(QStringLiteral("Заголовок морак")));
    // Read once, without a retry: the waits above have already seen the file, author and preview
    // texts of this feed.
    const QStringList bodies = textsOf(content, "bodyText");
    bool contained = false, arabic = false;
    for (const QString& body : bodies) {
      // The closing control must stand right before the line break. Both forms of break are
      // accepted, a newline for plain text and "<br" for marked-up text.
      contained = contained || body.contains(kRlo + "перевёрнута" + kPdf + "\n") ||
                  body.contains(kRlo + "перевёрнута" + kPdf + "<br");
      // Stays false when no body holds the word, so a missing message fails the test as well as a
      // wrong direction does.
      if (body.contains(QString::fromUtf8("مرحبا"))) arabic = body.isRightToLeft();
    }
    QVERIFY2(contained, qPrintable(bodies.join(" | ")));
    QVERIFY(arabic);
    // The checks above need just one matching text for each name. This one goes over all visible
    // texts with these names, so a second copy that kept the control fails too.
    for (const QString& name : {QStringLiteral("authorName"), QStringLiteral("fileName"),
                                QStringLiteral("linkPreviewTitle"), QStringLiteral("conversationTitle")})
      for (const QString& text : textsOf(content, name)) QVERIFY(!text.contains(kRlo));

    QTest::qWait(300);
    const QByteArray dir = qgetenv("ZELVO_SHOT_DIR");
    // Gives names such as "direction-dark-700.png". The folder must exist already, since saving an
    // image does not create it.
    if (!dir.isEmpty())
      window.grabWindow().save(QString::fromLocal8Bit(dir) +
                               QStringLiteral("/direction-%1-%2.png").arg(dark ? "dark" : "light").arg(width));
  }
};

QTEST_MAIN(DirectionMarksScreenTest)
#include "tst_direction_marks_screen.moc"
