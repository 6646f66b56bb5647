#include "file_dialogs/file_dialogs_plugin.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/file_dialogs.h"

namespace {

using zelvo::platform::PickedFile;

class QtFileDialogs final : public zelvo::platform::FileDialogs {
 public:
  QCoro::Task<QList<PickedFile>> pickFiles(QString title, QStringList nameFilters) override {
    const QStringList paths = QFileDialog::getOpenFileNames(nullptr, title, QString(), nameFilters.join(";;"));
    QList<PickedFile> out;
    for (const QString& path : paths) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      out.append(PickedFile{QFileInfo(path).fileName(), path, file.readAll()});
    }
    co_return out;
  }

  QCoro::Task<QStringList> pickFilePaths(QString title, QStringList nameFilters) override {
    co_return QFileDialog::getOpenFileNames(nullptr, title, QString(), nameFilters.join(";;"));
  }

  QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override {
    QStringList patterns;
    for (const QString& ext : extensions) patterns << QStringLiteral("*.") + ext;
    const QString filter = patterns.isEmpty() ? QString() : patterns.join(QLatin1Char(' '));
    const QString path = QFileDialog::getOpenFileName(nullptr, title, QString(), filter);
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
  }
};

}  // namespace

void FileDialogsPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::FileDialogs>(std::make_shared<QtFileDialogs>());
}
