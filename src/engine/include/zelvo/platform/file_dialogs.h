#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace zelvo::platform {

struct PickedFile {
  QString name;
  QString path;
  QByteArray bytes;
};

class FileDialogs {
 public:
  static constexpr const char* kServiceId = "zelvo.file_dialogs";
  virtual ~FileDialogs() = default;

  // Several files with their names and bytes; empty when cancelled.
  virtual QCoro::Task<QList<PickedFile>> pickFiles(QString title, QStringList nameFilters) = 0;
  // One file by its path, limited to the given extensions (without dots).
  virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) = 0;
  // Several files by their paths only, nothing read (uploads stream them);
  // empty when cancelled.
  virtual QCoro::Task<QStringList> pickFilePaths(QString title, QStringList nameFilters) {
    QStringList paths;
    const QList<PickedFile> files = co_await pickFiles(std::move(title), std::move(nameFilters));
    for (const PickedFile& f : files) paths.append(f.path);
    co_return paths;
  }
};

}  // namespace zelvo::platform
