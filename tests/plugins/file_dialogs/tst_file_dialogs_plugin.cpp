// The platform's file dialogs are opened, not run in place: asking returns at
// once with the answer pending, the event loop goes on, and the answer comes
// when the user closes the dialog.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLibrary>
#include <QTemporaryDir>
#include <QtTest>

#include "support/audio_plugin.h"
#include "support/await_task.h"
#include "zelvo/platform/file_dialogs.h"

using zelvo::platform::FileDialogs;

namespace {

// The error text is set only when the register function cannot be resolved. If the plug-in loads
// but offers no service, the result is null and the text stays empty.
std::shared_ptr<FileDialogs> loadFileDialogsPlugin(QString* error) {
  static QLibrary library(qEnvironmentVariable("ZELVO_OUT") + QStringLiteral("/libfile_dialogs_plugin.so"));
  using Register = void (*)(zelvo::engine::PluginRegistrar*);
  auto registerPlugin = reinterpret_cast<Register>(library.resolve("FileDialogsPluginRegisterWithRegistrar"));
  if (!registerPlugin) {
    *error = library.errorString();
    return nullptr;
  }
  zelvo::test::ServiceOnlyEngine engine;
  registerPlugin(engine.registrarForPlugin("file_dialogs"));
  return engine.services().find<FileDialogs>();
}

// The one dialog on screen.
QFileDialog* shownDialog() {
  // Closed dialogs may still be listed until they are deleted, hence the visibility check. With
  // several visible, the last one listed wins.
  QFileDialog* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
  return found;
}

}  // namespace

class TestFileDialogsPlugin : public QObject {
  Q_OBJECT

  std::shared_ptr<FileDialogs> _dialogs;
  QTemporaryDir _dir;
  QString _png;
  QString _txt;

 private slots:
  void initTestCase() {
    QString error;
    _dialogs = loadFileDialogsPlugin(&error);
    QVERIFY2(_dialogs, qPrintable(error));
    QVERIFY(_dir.isValid());
    _png = _dir.filePath("photo.png");
    _txt = _dir.filePath("notes.txt");
    for (const QString& path : {_png, _txt}) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // Each file holds its own path, so its content shows which file was read. The file is
      // closed, and so flushed, as f leaves scope.
      f.write("bytes of " + path.toUtf8());
    }
  }

  void cleanup() {
    // A failed row leaves no dialog behind for the next.
    while (QFileDialog* d = shownDialog()) d->reject();
    // Deferred deletions wait for an event loop to take them; sending them here destroys closed
    // dialogs before the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void oneFile_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
  }
  void oneFile() {
    QFETCH(bool, choose);
    QCoro::Task<std::optional<QString>> task = _dialogs->pickFile("Выберите фото", {"png", "jpg"});
    // Nothing ran in place: the dialog is up and the answer pending.
    QVERIFY(!task.isReady());
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Выберите фото"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QVERIFY(dialog->nameFilters().join(' ').contains("*.png"));
    QVERIFY(dialog->nameFilters().join(' ').contains("*.jpg"));
    if (choose) {
      dialog->selectFile(_png);
      // QFileDialog makes accept() protected, but it is public in QDialog. The call is virtual, so
      // the file dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();
    } else {
      dialog->reject();
    }
    const auto outcome = zelvo::test::awaitTask(std::move(task));
    QVERIFY(outcome.ok());
    // Cancelling is a successful outcome with an empty optional, not an error.
    QCOMPARE(outcome.value->has_value(), choose);
    // Canonical paths are compared, as the temporary directory may be reached through a symbolic
    // link.
    if (choose) QCOMPARE(QFileInfo(**outcome.value).canonicalFilePath(), QFileInfo(_png).canonicalFilePath());
    // The dialog goes once it has answered.
    QTRY_VERIFY(!shownDialog());
  }

  void severalFiles_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
  }
  void severalFiles() {
    QFETCH(bool, choose);
    QCoro::Task<QList<zelvo::platform::PickedFile>> task = _dialogs->pickFiles("Файлы", {});
    QVERIFY(!task.isReady());
    QFileDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    if (choose) {
      dialog->setDirectory(_dir.path());
      // Several names go in as one quoted, space-separated text, the form the dialog's name field
      // takes. The directory is set first so that the bare names are found in it.
      dialog->selectFile("\"photo.png\" \"notes.txt\"");
      static_cast<QDialog*>(dialog)->accept();
    } else {
      dialog->reject();
    }
    const auto outcome = zelvo::test::awaitTask(std::move(task));
    QVERIFY(outcome.ok());
    if (!choose) {
      // For several files, cancelling gives an empty list instead of an empty optional.
      QVERIFY(outcome.value->isEmpty());
      return;
    }
    QStringList names;
    for (const auto& f : *outcome.value) {
      names << f.name;
      // Rebuilds the path from the returned name, which matches the text written in initTestCase
      // only if name and bytes belong to the same file.
      QCOMPARE(f.bytes, QByteArray("bytes of ") + QFileInfo(_dir.filePath(f.name)).filePath().toUtf8());
    }
    // Sorted so that the check does not depend on the order in which the dialog returns the files.
    names.sort();
    QCOMPARE(names, (QStringList{"notes.txt", "photo.png"}));
  }
};

// Widgets need a QApplication, which this macro creates; the guiless one would not do.
QTEST_MAIN(TestFileDialogsPlugin)
#include "tst_file_dialogs_plugin.moc"
