#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "zelvo/platform/file_dialogs.h"

namespace zelvo::test {

// A file dialog that answers with what the test put in: the paths the user
// "chose" (empty: cancelled), and records what it was asked.
class FakeFileDialogs final : public platform::FileDialogs {
 public:
  QStringList nextPaths;  // pickFiles / pickFilePaths
  std::optional<QString> nextPath;  // pickFile
  QStringList lastExtensions;
  int calls = 0;
  bool contentsRead = false;

  QCoro::Task<QList<platform::PickedFile>> pickFiles(QString, QStringList) override {
    ++calls;
    contentsRead = true;
    QList<platform::PickedFile> out;
    for (const QString& p : nextPaths) out.append(platform::PickedFile{p.section('/', -1), p, {}});
    co_return out;
  }
  QCoro::Task<std::optional<QString>> pickFile(QString, QStringList extensions) override {
    ++calls;
    lastExtensions = extensions;
    co_return nextPath;
  }
  QCoro::Task<QStringList> pickFilePaths(QString, QStringList) override {
    ++calls;
    co_return nextPaths;
  }
};

}  // namespace zelvo::test
