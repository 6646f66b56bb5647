/*
 * Tests chat folders against a local service, from the row of filter chips to the editor that
 * creates, changes and deletes a folder. The table-driven chip tests call static functions of
 * ChatFilterChipsModel with chats and folders parsed from short strings, while other tests work on
 * the signed-in client's providers. Before a slot or data row runs, init signs in, waits until
 * chats and folders have loaded and then empties the request log. Editor tests call begin, toggle
 * rows, then save or remove, and let finish wait for the answer before they compare requests,
 * signals and provider state.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "support/signed_in_test.h"
#include "core/widgets/overlays/overlays.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_feature.h"
#include "features/chats/application/chats_providers.h"
#include "features/chats/presentation/list/chat_filter_chips.h"
#include "features/chats/presentation/list/chat_list_filter.h"
#include "features/chats/presentation/actions/folder_editor.h"

using namespace zelvo;

namespace {

// "id:type:unread" items, comma-separated; type p, g or c.
QList<Conversation> chatsFrom(const QString& list) {
  // An item has to hold at least an id and a type. The unread count may be left out: value(2) then
  // gives an empty string, which converts to 0, so "1:p" is a private chat with nothing unread.
  QList<Conversation> out;
  for (const QString& item : list.split(',', Qt::SkipEmptyParts)) {
    const QStringList parts = item.split(':');
    Conversation c;
    c.id = parts[0].toLongLong();
    c.type = parts[1] == "p" ? "private" : parts[1] == "g" ? "group" : "channel";
    c.unreadCount = parts.value(2).toLongLong();
    out << c;
  }
  return out;
}

// "id:name:1 2 3" items, comma-separated.
QList<ChatFolder> foldersFrom(const QString& list) {
  // "9:Работа:1 2 4" gives folder 9 with chats 1, 2 and 4 in that order. With nothing after the
  // name, as in "4:Б", the folder has no chats.
  QList<ChatFolder> out;
  for (const QString& item : list.split(',', Qt::SkipEmptyParts)) {
    const QStringList parts = item.split(':');
    ChatFolder f;
    f.id = parts[0].toLongLong();
    f.name = parts[1];
    for (const QString& id : parts.value(2).split(' ', Qt::SkipEmptyParts)) f.conversationIds << id.toLongLong();
    out << f;
  }
  return out;
}

// "label=value[badge]" per chip; "+" has no value.
QString chipsText(const QList<FilterChip>& chips) {
  // A badge of 0 leaves the brackets out, so "Работа=folder:9" in a table also states that the
  // folder shows no unread count, while "Работа=folder:9[5]" states five.
  QStringList out;
  for (const FilterChip& c : chips)
    out << c.label + (c.value ? "=" + *c.value : QString()) + (c.badge > 0 ? QString("[%1]").arg(c.badge) : QString());
  return out.join(' ');
}

// A value that is not an array gives an empty list, so a body without "conversation_ids" fails in
// the comparison that follows.
QList<qint64> idsOf(const QJsonValue& list) {
  QList<qint64> out;
  for (const QJsonValue& v : list.toArray()) out << v.toInteger();
  return out;
}

}  // namespace

// The helpers look their providers up through the client on each call, so they can be used only
// after init has signed in.
class FoldersTest : public QObject, test::SignedInTest {
  Q_OBJECT

  ProviderContainer& container() { return *_client->container; }
  ChatsController& chats() { return container().read(chatsControllerProvider); }
  ChatFolders& folders() { return container().read(foldersProvider); }
  ChatsFilter& filter() { return container().read(chatsFilterProvider); }

  // Returns a copy, so a folder found before an edit or a delete still has its old id and chat ids
  // when the provider's list has changed. The first match wins if names repeat.
  std::optional<ChatFolder> folderNamed(const QString& name) {
    for (const ChatFolder& f : folders().list())
      if (f.name == name) return f;
    return std::nullopt;
  }

  // Waits for the editor's end: true when it asked to close.
  static bool finish(FolderEditorModel& editor) {
    // The spies start after save() or remove() has returned. They see the outcome because it
    // arrives while qWaitFor runs the event loop.
    QSignalSpy closed(&editor, &FolderEditorModel::closeRequested);
    QSignalSpy failed(&editor, &FolderEditorModel::failed);
    // Running out of time gives false as well, so tests that expect a failure also check the error
    // text.
    if (!QTest::qWaitFor([&] { return !editor.busy(); }, test::deadline(10000))) return false;
    return closed.count() == 1 && failed.isEmpty();
  }

  // The role carries the id as a double, which is exact for whole numbers up to 2^53. The result
  // is -1 when no row has the id.
  int rowOfId(FolderEditorModel& editor, qint64 id) {
    for (int i = 0; i < editor.rowCount(); ++i)
      if (qint64(editor.data(editor.index(i), FolderEditorModel::ConversationIdRole).toDouble()) == id) return i;
    return -1;
  }

 private slots:
  void init() {
    QVERIFY(startSignedIn(1));
    QTRY_VERIFY_WITH_TIMEOUT(chats().state().hasLoaded, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(folders().status() == "data", 10000);
    // Cleared last, so that the requests made while loading don't enter the counts that tests
    // compare with 0 or 1.
    _service->clearLog();
  }
  void cleanup() { stopAll(); }

  void chips_data() {
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("archived");
    QTest::addColumn<QString>("folderList");
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QString>("chips");
    QTest::addColumn<bool>("shown");
    // The fixed chips are built even without chats or folders; stripShown() alone says that the
    // strip stays hidden.
    QTest::newRow("nothing at all") << "" << "" << "" << "all" << "Все=all Архив=archived +" << false;
    QTest::newRow("one private chat") << "1:p" << "" << "" << "all" << "Все=all Личные=private Архив=archived +"
                                      << true;
    // Private, group, channel is the order of the chips, whatever order the chats come in.
    QTest::newRow("kinds in table order") << "1:c,2:g,3:p" << "" << "" << "all"
                                          << "Все=all Личные=private Группы=group Каналы=channel Архив=archived +"
                                          << true;
    // No channel exists here, but the chip stays because the filter is "channel". Without it the
    // current selection would have no chip.
    QTest::newRow("selected kind stays without chats") << "1:p" << "" << "" << "channel"
                                                       << "Все=all Личные=private Каналы=channel Архив=archived +"
                                                       << true;
    // 3 + 2 + 0 = 5. The seven unread of chat 3 stay out because it isn't in the folder, and the
    // chips for kinds carry no badge at all.
    QTest::newRow("folder badge sums its unread chats")
        << "1:p:3,2:g:2,3:g:7,4:p:0" << "" << "9:Работа:1 2 4" << "all"
        << "Все=all Личные=private Группы=group Работа=folder:9[5] Архив=archived +" << true;
    // Chat 5 is the folder's only one and is archived, so its 4 unread show on the archive chip
    // and not on the folder's.
    QTest::newRow("folder unread only in the archive shows no badge")
        << "1:p:0,7:g:0" << "5:g:4" << "9:Работа:5" << "all"
        << "Все=all Личные=private Группы=group Работа=folder:9 Архив=archived[4] +" << true;
    QTest::newRow("folders in the service's order") << "" << "" << "4:Б,2:А" << "all"
                                                    << "Все=all Б=folder:4 А=folder:2 Архив=archived +" << true;
    // Everything archived: the archive must stay reachable.
    QTest::newRow("all chats archived") << "" << "5:g:2,6:p:1" << "" << "all" << "Все=all Архив=archived[3] +"
                                        << true;
  }
  // A wheel turn or a swipe moves the chips row sideways, within its ends.
  void chipsWheel_data() {
    QTest::addColumn<double>("contentX");
    QTest::addColumn<QPointF>("pixel");
    QTest::addColumn<QPointF>("angle");
    QTest::addColumn<double>("expected");
    // An angle delta moves the row by half its size and against its sign: -120 gives 0 + 60.
    QTest::newRow("wheel down scrolls right") << 0.0 << QPointF() << QPointF(0, -120) << 60.0;
    QTest::newRow("wheel up scrolls left") << 100.0 << QPointF() << QPointF(0, 120) << 40.0;
    QTest::newRow("sideways wheel") << 0.0 << QPointF() << QPointF(-240, 0) << 120.0;
    // Pixel deltas count in full and replace the angle: 50 + 30 = 80, where the angle would have
    // given 50 + 120 = 170.
    QTest::newRow("touchpad pixels win") << 50.0 << QPointF(-30, 5) << QPointF(-240, 40) << 80.0;
    QTest::newRow("clamped at the end") << 190.0 << QPointF() << QPointF(0, -120) << 200.0;
    // 10 - 80 = -70, held at the start of the range, -12. It also shows that a vertical pixel
    // delta is used when there is no sideways one.
    QTest::newRow("clamped at the start") << 10.0 << QPointF(0, 80) << QPointF() << -12.0;
  }
  void chipsWheel() {
    QFETCH(double, contentX);
    QFETCH(QPointF, pixel);
    QFETCH(QPointF, angle);
    QFETCH(double, expected);
    // -12 and 200 are the lowest and highest positions the target may take.
    QCOMPARE(ChatFilterChipsModel::wheelTarget(contentX, -12, 200, pixel.x(), pixel.y(), angle.x(), angle.y()),
             expected);
  }

  void chips() {
    QFETCH(QString, main);
    QFETCH(QString, archived);
    QFETCH(QString, folderList);
    QFETCH(QString, filterText);
    QFETCH(QString, chips);
    QFETCH(bool, shown);
    ChatFilterChipsModel::Input input;
    input.main = chatsFrom(main);
    input.archived = chatsFrom(archived);
    input.folders = foldersFrom(folderList);
    input.filter = filterText;
    QCOMPARE(chipsText(ChatFilterChipsModel::build(input)), chips);
    QCOMPARE(ChatFilterChipsModel::stripShown(input), shown);
  }

  void fallbackFilter_data() {
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("fallback");
    QTest::newRow("existing folder") << "folder:9" << true << "";
    QTest::newRow("deleted folder") << "folder:8" << true << "all";
    QTest::newRow("unreadable id") << "folder:x" << true << "all";
    // While folders are loading, a missing folder proves nothing. A reset at this point would lose
    // a filter whose folder is still to come.
    QTest::newRow("folders still loading") << "folder:8" << false << "";
    QTest::newRow("kind filter") << "group" << true << "";
  }
  void fallbackFilter() {
    QFETCH(QString, filterText);
    QFETCH(bool, loaded);
    QFETCH(QString, fallback);
    // No fallback is written as an empty string in the table, meaning that the current filter is
    // kept.
    QCOMPARE(ChatFilterChipsModel::fallbackFilter(filterText, foldersFrom("9:Работа:1"), loaded).value_or(QString()),
             fallback);
  }

  // Against the service: the folder filter keeps only its chats of the main list.
  void folderFiltersTheMainList() {
    const std::optional<ChatFolder> work = folderNamed("Работа");
    QVERIFY(work && !work->conversationIds.isEmpty());
    const QString value = "folder:" + QString::number(work->id);
    const QList<Conversation> shown = ChatListFilter::visible(chats().state().conversations, value, folders().list());
    QVERIFY(!shown.isEmpty());
    for (const Conversation& c : shown) QVERIFY(work->contains(c.id));
    // A folder may name chats that the main list lacks, such as archived ones. The expected size
    // is therefore the number of its ids found in the list, not the number it holds.
    int inList = 0;
    for (qint64 id : work->conversationIds) inList += chats().state().find(id) ? 1 : 0;
    QCOMPARE(shown.size(), inList);
  }

  void liveChipsFollowTheSession() {
    // Declared before the model that is given its address, so the model is destroyed first.
    ChatsFeature feature(container());
    ChatFilterChipsModel model;
    model.setChats(&feature);
    ArchivedChats& archive = container().read(archivedChatsProvider);
    // Attaching the model is enough to have the archive watched, which its badge depends on.
    QCOMPARE(archive.watchers(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(archive.state().hasLoaded, 10000);
    QVERIFY(model.stripVisible());
    const std::optional<ChatFolder> work = folderNamed("Работа");
    const QString key = "folder:" + QString::number(work->id);
    const int row = model.rowOf(key);
    // Row 0 belongs to another chip, and a missing key gives -1, so one check rules out both.
    QVERIFY(row > 0);
    QCOMPARE(model.data(model.index(row), ChatFilterChipsModel::LabelRole).toString(), QString("Работа"));
    QCOMPARE(model.folderAt(row), double(work->id));
    qint64 archivedUnread = 0;
    for (const Conversation& c : archive.state().conversations) archivedUnread += qMax<qint64>(0, c.unreadCount);
    QCOMPARE(model.data(model.index(model.rowOf("archived")), ChatFilterChipsModel::BadgeRole).toDouble(),
             double(archivedUnread));

    // A tap selects; "+" asks for the editor.
    QCOMPARE(model.tap(row), QString());
    QCOMPARE(feature.filter(), key);
    QVERIFY(model.data(model.index(row), ChatFilterChipsModel::SelectedRole).toBool());
    QCOMPARE(model.tap(model.rowOf("+")), QString("create"));
    QCOMPARE(feature.filter(), key);

    // Deleted elsewhere: once the folders are loaded again the filter is "all".
    _service->state().conversations.folders.removeIf([&](const auto& f) { return f.id == work->id; });
    // The folder was removed straight from the service's state, so the client finds out only
    // through this reload.
    folders().invalidate();
    QTRY_COMPARE_WITH_TIMEOUT(feature.filter(), QString("all"), 10000);
    QCOMPARE(model.rowOf(key), -1);
  }

  void createSendsTheCheckedOrder() {
    FolderEditorModel editor;
    editor.begin(0);
    QVERIFY(!editor.editing());
    QVERIFY(editor.rowCount() >= 3);
    auto idAt = [&](int r) { return qint64(editor.data(editor.index(r), FolderEditorModel::ConversationIdRole).toDouble()); };
    // Checking 2, 0, 1 gives the order 2, 0, 1. Unchecking 2 leaves 0, 1, and checking it again
    // appends it: 0, 1, 2. The rows themselves don't move, so idAt still fits afterwards.
    editor.toggle(2);
    editor.toggle(0);
    editor.toggle(1);
    editor.toggle(2);  // unchecked and checked again: to the end
    editor.toggle(2);
    QCOMPARE(editor.chosen(), (QList<qint64>{idAt(0), idAt(1), idAt(2)}));
    QVERIFY(editor.data(editor.index(1), FolderEditorModel::CheckedRole).toBool());

    QCOMPARE(editor.save("   "), QString("none"));
    // Gives a request that should not have been sent time to reach the log before it is counted.
    QTest::qWait(50);
    QCOMPARE(_service->requestCount("/api/v1/folders"), 0);

    QCOMPARE(editor.save("  Новая  "), QString("saving"));
    QVERIFY(finish(editor));
    QJsonObject body;
    // The method is compared too, since reloading the folders may log the same path.
    for (const auto& r : _service->requests())
      if (r.method == "POST" && r.path == "/api/v1/folders") body = r.json();
    QCOMPARE(body.value("name").toString(), QString("Новая"));
    QCOMPARE(idsOf(body.value("conversation_ids")), (QList<qint64>{idAt(0), idAt(1), idAt(2)}));
    QTRY_VERIFY_WITH_TIMEOUT(folderNamed("Новая"), 10000);
    // Creating a folder does not select it.
    QCOMPARE(filter().value(), QString("all"));
  }

  void editKeepsIdsItCannotShow() {
    std::optional<ChatFolder> work = folderNamed("Работа");
    // One id of an archived chat joins the folder on the service.
    const Conversation& first = chats().state().conversations.first();
    // The editor is offered a single chat, so it has no row for 4242, an id it must still send
    // back on saving.
    QList<Conversation> candidates = {first};
    ChatFolder folder = *work;
    folder.conversationIds = {4242, work->conversationIds.first()};
    FolderEditorModel editor;
    editor.begin(candidates, folder);
    QVERIFY(editor.editing());
    QCOMPARE(editor.initialName(), QString("Работа"));
    editor.toggle(rowOfId(editor, first.id));
    QCOMPARE(editor.save("Работа и учёба"), QString("saving"));
    QVERIFY(finish(editor));
    const auto request = _service->lastRequest("/api/v1/folders/");
    QCOMPARE(request->method, QByteArray("PATCH"));
    QCOMPARE(request->path, QString("/api/v1/folders/%1").arg(work->id));
    // The ids the folder came with keep their order and the newly checked chat goes to the end.
    // This needs the list's first chat not to be in the folder already, or the toggle would
    // uncheck it.
    QCOMPARE(idsOf(request->json().value("conversation_ids")),
             (QList<qint64>{4242, work->conversationIds.first(), first.id}));
    QTRY_VERIFY_WITH_TIMEOUT(folderNamed("Работа и учёба"), 10000);
  }

  void failedSaveKeepsTheEdits_data() {
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("create, 422") << false << 422 << "Такая папка уже есть" << "Такая папка уже есть";
    // Without a message in the body the editor has to show its own general text.
    QTest::newRow("update, 500 without a message") << true << 500 << ""
                                                   << "Что-то пошло не так. Попробуйте ещё раз.";
  }
  void failedSaveKeepsTheEdits() {
    QFETCH(bool, editing);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const std::optional<ChatFolder> work = folderNamed("Работа");
    FolderEditorModel editor;
    editor.begin(editing ? work->id : 0);
    editor.toggle(0);
    const QList<qint64> chosen = editor.chosen();
    QJsonObject body;
    if (!message.isEmpty()) body.insert("message", message);
    // Fails one request only, so the second save below succeeds. The path given here matches
    // updates too, although theirs ends in the folder's id.
    _service->failNext(status, body, "/api/v1/folders");
    QSignalSpy failed(&editor, &FolderEditorModel::failed);
    QCOMPARE(editor.save("Папка"), QString("saving"));
    QVERIFY(!finish(editor));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), shown);
    QCOMPARE(Overlays::instance()->snackText(), shown);
    QCOMPARE(editor.chosen(), chosen);
    QCOMPARE(_service->requestCount("/api/v1/folders"), 1);  // not reloaded
    // And a second try goes through.
    QCOMPARE(editor.save("Папка"), QString("saving"));
    QVERIFY(finish(editor));
  }

  void deleteResetsTheFilter() {
    const std::optional<ChatFolder> work = folderNamed("Работа");
    // A filter that has nothing to do with the folder, so "all" afterwards shows that a delete
    // resets other filters as well.
    filter().set("private");
    FolderEditorModel editor;
    editor.begin(work->id);
    editor.remove();
    QVERIFY(finish(editor));
    QCOMPARE(_service->lastRequest("/api/v1/folders/")->method, QByteArray("DELETE"));
    QCOMPARE(filter().value(), QString("all"));
    QTRY_VERIFY_WITH_TIMEOUT(!folderNamed("Работа"), 10000);
  }

  void failedDeleteShowsTheServiceText() {
    const QString shown = "Папка занята";
    const std::optional<ChatFolder> work = folderNamed("Работа");
    filter().set("private");
    _service->failNext(409, {{"message", shown}}, "/api/v1/folders/");
    FolderEditorModel editor;
    editor.begin(work->id);
    editor.remove();
    QVERIFY(!finish(editor));
    QCOMPARE(Overlays::instance()->snackText(), shown);
    // The filter is reset only once the service has accepted the delete; a 409 leaves both it and
    // the folder in place.
    QCOMPARE(filter().value(), QString("private"));
    QVERIFY(folderNamed("Работа"));
  }
};

// The moc output is included below because the Q_OBJECT class is defined in a .cpp and has no
// header of its own.
QTEST_MAIN(FoldersTest)
#include "tst_folders.moc"
