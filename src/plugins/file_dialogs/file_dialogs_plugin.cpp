#include "file_dialogs/file_dialogs_plugin.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/file_dialogs.h"

namespace {

using zelvo::platform::PickedFile;

// The dialogs are opened, not executed: the caller's coroutine waits for the
// answer while the event loop goes on, so no nested loop runs under whatever
// handler asked (a sheet's row that closed its sheet, say). Native dialogs
// that Qt shows this way run on a thread of their own.
class QtFileDialogs final : public zelvo::platform::FileDialogs {
 public:
  QCoro::Task<QList<PickedFile>> pickFiles(QString title, QStringList nameFilters) override {
    const QStringList paths = co_await choose(title, nameFilters.join(QStringLiteral(";;")), QFileDialog::ExistingFiles);
    QList<PickedFile> out;
    for (const QString& path : paths) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      out.append(PickedFile{QFileInfo(path).fileName(), path, file.readAll()});
    }
    co_return out;
  }

  QCoro::Task<QStringList> pickFilePaths(QString title, QStringList nameFilters) override {
    co_return co_await choose(title, nameFilters.join(QStringLiteral(";;")), QFileDialog::ExistingFiles);
  }

  QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override {
    QStringList patterns;
    for (const QString& ext : extensions) patterns << QStringLiteral("*.") + ext;
    const QString filter = patterns.isEmpty() ? QString() : patterns.join(QLatin1Char(' '));
    const QStringList paths = co_await choose(title, filter, QFileDialog::ExistingFile);
    if (paths.isEmpty() || paths.first().isEmpty()) co_return std::nullopt;
    co_return paths.first();
  }

 private:
  // The chosen paths; empty when cancelled.
  static QCoro::Task<QStringList> choose(QString title, QString filter, QFileDialog::FileMode mode) {
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title, QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    QStringList paths;
    if (dialog && result == QDialog::Accepted) paths = dialog->selectedFiles();
    if (dialog) dialog->deleteLater();
    co_return paths;
  }
};

}  // namespace

void FileDialogsPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::FileDialogs>(std::make_shared<QtFileDialogs>());
}
