// Every field a user types or pastes into holds its own bound: 10 MB pasted
// into any of them is cut to the bound before the field lays it out, with the
// composer's notice; and names made only of invisible characters are blank.
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QtTest>

#include "core/theme/app_fonts.h"
#include "core/util/blank_text.h"
#include "core/widgets/kit/input_bound.h"
#include "core/widgets/kit/input_limits.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/presentation/auth_form_rules.h"
#include "features/profile/presentation/own/profile_screen.h"
#include "kit_window.h"
#include "local_service/local_service.h"
#include "support/shots.h"
#include "support/signed_in_test.h"

using namespace zelvo;

namespace {

// Ten megabytes of text, made once.
const QString& tenMegabytes() {
  // The phrase is 21 UTF-16 units long, so 499321 repeats give 10485741 units. It is static so
  // that the rows share one copy.
  static const QString text = QStringLiteral("Очень длинный текст. ").repeated(10 * 1024 * 1024 / 21);
  return text;
}

}  // namespace

// The private base supplies the signed-in session and _service. Every data row gets its own
// sign-in from init() and is torn down by cleanup(), and the tests drive real screens by object
// name with keyboard events.
class TestFieldBounds : public QObject, test::SignedInTest {
  Q_OBJECT

  qint64 byName(const QString& name) {
    // Returns the first conversation whose name matches exactly, or 0 when there is none, so
    // callers must check for 0 before using the id.
    auto& store = _service->state().conversations;
    for (qint64 id : store.conversationIds())
      if (store.conversation(id)->name == name) return id;
    return 0;
  }

 private slots:
  void initTestCase() { AppFonts::install(); }

  void init() { QVERIFY(startSignedIn(1)); }
  void cleanup() {
    // Overlays go before the session is stopped. The instance can be null, for example when no
    // window was created.
    if (Overlays* overlays = Overlays::instance()) overlays->dismissAll();
    stopAll();
  }

  // The screen (its QML, "%1" standing for the demo group's id), the field,
  // and its bound.
  void pasteIsCutToTheBound_data() {
    // Limits come from the input_limits constants, so changing a bound needs no edit here. A new
    // field needs a row with the QML that shows it and the objectName of the input.
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    const QString settings = QStringLiteral("ConversationSettingsScreen { anchors.fill: parent; conversationId: %1 }");
    QTest::newRow("group name") << settings << "settingsNameInput" << input_limits::kGroupName;
    QTest::newRow("group description") << settings << "settingsDescriptionArea" << input_limits::kGroupDescription;
    QTest::newRow("group address") << settings << "settingsSlugInput" << input_limits::kGroupAddress;
    QTest::newRow("new group name") << "CreateGroupScreen { anchors.fill: parent }" << "createGroupName"
                                    << input_limits::kGroupName;
    QTest::newRow("new group member search") << "CreateGroupScreen { anchors.fill: parent }" << "createGroupSearch"
                                             << input_limits::kSearchQuery;
    QTest::newRow("channel name") << "CreateChannelScreen { anchors.fill: parent }" << "createChannelNameInput"
                                  << input_limits::kGroupName;
    const QString profile = QStringLiteral("ProfileScreen { anchors.fill: parent }");
    QTest::newRow("own name") << profile << "profileNameField" << input_limits::kOwnName;
    QTest::newRow("username") << profile << "profileUsernameField" << input_limits::kUsername;
    QTest::newRow("bio") << profile << "profileBioField" << input_limits::kBio;
    QTest::newRow("search") << "SearchScreen { anchors.fill: parent }" << "searchScreenField"
                            << input_limits::kSearchQuery;
    QTest::newRow("report comment") << "ReportDialog { anchors.fill: parent; userId: 2; userName: \"Борис\" }"
                                    << "reportComment" << input_limits::kReportComment;
    QTest::newRow("topic name") << "CreateTopicDialog { anchors.fill: parent }" << "createTopicName"
                                << input_limits::kTopicName;
    QTest::newRow("topic emoji") << "CreateTopicDialog { anchors.fill: parent }" << "createTopicEmoji"
                                 << input_limits::kTopicEmoji;
    QTest::newRow("folder name") << "FolderEditor { anchors.fill: parent }" << "folderNameField"
                                 << input_limits::kFolderName;
    QTest::newRow("member title") << "MemberTitleDialog { anchors.fill: parent }" << "memberTitleField"
                                  << input_limits::kMemberTitle;
  }
  void pasteIsCutToTheBound() {
    QFETCH(QString, screen);
    QFETCH(QString, field);
    QFETCH(int, limit);
    const qint64 group = byName(QStringLiteral("Команда Zelvo"));
    QVERIFY(group);
    // Only the settings screen contains %1; for the others arg() returns the text unchanged.
    test::KitWindow w(QSize(900, 800), ("    " + screen.arg(group)).toUtf8());
    QQuickItem* input = nullptr;
    // The assignment sits inside the polled condition, so the lookup is repeated until the item
    // exists, is visible and is enabled. The pointer is then valid for the rest of the test.
    QTRY_VERIFY_WITH_TIMEOUT((input = w.find(qPrintable(field))) && input->isVisible() && input->isEnabled(), 10000);
    // The settings fill their fields once the conversation is in.
    QObject* page = w.root->childItems().value(0);
    // A page without a "filled" property gives an invalid QVariant and is not waited for. Where it
    // exists, pasting earlier would let the late fill replace the pasted text.
    if (page && page->property("filled").isValid()) QTRY_VERIFY_WITH_TIMEOUT(page->property("filled").toBool(), 10000);

    input->forceActiveFocus();
    QVERIFY(input->hasActiveFocus());
    QGuiApplication::clipboard()->setText(tenMegabytes());
    // Takes the platform's first paste shortcut, such as Ctrl+V on Linux or Command+V on macOS,
    // instead of fixing one. The key goes to whichever item has focus, hence the focus check
    // above.
    const QKeyCombination paste = QKeySequence(QKeySequence::Paste)[0];
    QTest::keyClick(&w.window, paste.key(), paste.keyboardModifiers());

    // Read without polling, so the cut has to be finished by the time the key press has been
    // handled.
    const QString text = input->property("text").toString();
    // Exact equality catches a cut that is too short as well as one that is too long. Passing
    // limit + 1 leaves room for an overlong text to give a count other than limit.
    QCOMPARE(InputBound::countCharacters(text, limit + 1), limit);
    QCOMPARE(Overlays::instance()->snackText(), InputBound::cutNotice(limit));
    // Nothing more goes in by typing.
    QTest::keyClick(&w.window, Qt::Key_A);
    // The field is exactly full here, so a single typed letter must leave the text untouched.
    QCOMPARE(input->property("text").toString(), text);
    if (field == QLatin1String("settingsDescriptionArea"))
      QVERIFY(test::look(w.window, QStringLiteral("field_bounds_description"), 300));
  }

  // Trimming whitespace would not be enough for these rows: zero-width characters and direction
  // marks are format characters, and the Hangul filler counts as a letter in Unicode although it
  // shows nothing. The last rows guard the other side: one visible character makes a name, and the
  // joiners inside an emoji sequence do not make it blank.
  void blankNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("spaces") << "   " << true;
    QTest::newRow("tabs and line breaks") << "\t\n \r" << true;
    QTest::newRow("no-break spaces") << "\u00a0\u2007\u202f\u3000" << true;
    QTest::newRow("zero-width") << "\u200b\u200c\u200d\u2060\ufeff" << true;
    QTest::newRow("zero-width among spaces") << " \u200b \ufeff " << true;
    QTest::newRow("direction marks") << "\u200e\u200f\u2066\u2069" << true;
    QTest::newRow("Hangul filler") << "\u3164\u3164" << true;
    QTest::newRow("a letter") << "\u200bА\u200b" << false;
    QTest::newRow("a name") << "Анна" << false;
    QTest::newRow("an emoji") << "🙂" << false;
    QTest::newRow("an emoji joined") << "👨\u200d👩\u200d👧" << false;
    QTest::newRow("a dot") << " . " << false;
  }
  // Runs one name through the shared blank check and both form validators, so that the three
  // cannot drift apart. An empty message means the name is accepted.
  void blankNames() {
    QFETCH(QString, name);
    QFETCH(bool, blank);
    QCOMPARE(isBlankText(name), blank);
    // The own name and the registration's name say so.
    const QString message = blank ? QStringLiteral("Введите имя") : QString();
    QCOMPARE(ProfileScreenModel::checkName(name), message);
    QCOMPARE(AuthValidators::name(name), message);
  }

  // A new group or folder named with invisible characters only is not sent.
  void blankNamesAreNotSent_data() {
    // The path is the endpoint that creating the item would call, and it is how the test tells
    // whether anything was sent.
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("path");
    QTest::newRow("group") << "CreateGroupScreen { anchors.fill: parent }" << "createGroupName"
                           << "/api/v1/conversations/group";
    QTest::newRow("channel") << "CreateChannelScreen { anchors.fill: parent }" << "createChannelNameInput"
                             << "/api/v1/conversations/channel";
    QTest::newRow("folder") << "FolderEditor { anchors.fill: parent }" << "folderNameField" << "/api/v1/folders";
  }
  // The two halves depend on each other. The first expects no request after Return; the second
  // repeats the same key with a visible name and expects one, which proves that Return submits
  // this form and that the first half did not pass for nothing.
  void blankNamesAreNotSent() {
    QFETCH(QString, screen);
    QFETCH(QString, field);
    QFETCH(QString, path);
    test::KitWindow w(QSize(900, 800), ("    " + screen).toUtf8());
    QQuickItem* input = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((input = w.find(qPrintable(field))) && input->isEnabled(), 10000);
    input->forceActiveFocus();
    // Sets the text directly, since these characters have no keys to press. The spaces at both
    // ends mix ordinary blanks with the invisible characters.
    input->setProperty("text", QStringLiteral(" \u200b\u200c\u200d\u2060\ufeff "));
    QTest::keyClick(&w.window, Qt::Key_Return);
    // The absence of a request cannot be polled for, so a fixed pause gives a wrongly sent one
    // time to arrive.
    QTest::qWait(300);
    QVERIFY(!_service->lastRequest(path));
    // A visible name goes.
    input->setProperty("text", QStringLiteral("\u200bДрузья"));
    // Focus is taken again because the refused attempt may have moved it, and Return has to reach
    // the field.
    input->forceActiveFocus();
    QTest::keyClick(&w.window, Qt::Key_Return);
    // Sending is asynchronous, so this polls until the service has recorded the request.
    QTRY_VERIFY_WITH_TIMEOUT(_service->lastRequest(path), 10000);
  }
};

QTEST_MAIN(TestFieldBounds)
#include "tst_field_bounds.moc"
