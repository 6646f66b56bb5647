#pragma once

#include <QEventLoop>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <optional>

#include <qcoro/qcorotimer.h>

#include "zelvo/platform/file_dialogs.h"

namespace zelvo::test {

// A file dialog that answers with what the test put in: the paths the user
// "chose" (empty: cancelled), and records what it was asked.
class FakeFileDialogs final : public platform::FileDialogs {
 public:
  // When the answer comes: at once; after the event loop has gone on for
  // a while, as an opened dialog answers; or from a nested event loop run
  // under the caller for that while, as a dialog executed in place does.
  enum class Answer { AtOnce, Later, InNestedLoop };

  QStringList nextPaths;  // pickFiles / pickFilePaths
  std::optional<QString> nextPath;  // pickFile
  QStringList lastExtensions;
  int calls = 0;
  bool contentsRead = false;
  Answer answer = Answer::AtOnce;
  // How long the user looks at the dialog, for Later and InNestedLoop: longer
  // than the closing transition of a sheet.
  std::chrono::milliseconds lookingFor{400};
  // Whether a call is waiting for its answer.
  int open = 0;

  QCoro::Task<QList<platform::PickedFile>> pickFiles(QString, QStringList) override {
    ++calls;
    contentsRead = true;
    co_await waitForUser();
    QList<platform::PickedFile> out;
    for (const QString& p : nextPaths) out.append(platform::PickedFile{p.section('/', -1), p, {}});
    co_return out;
  }
  QCoro::Task<std::optional<QString>> pickFile(QString, QStringList extensions) override {
    ++calls;
    lastExtensions = extensions;
    co_await waitForUser();
    co_return nextPath;
  }
  QCoro::Task<QStringList> pickFilePaths(QString, QStringList) override {
    ++calls;
    co_await waitForUser();
    co_return nextPaths;
  }

 private:
  QCoro::Task<void> waitForUser() {
    ++open;
    if (answer == Answer::Later) {
      co_await QCoro::sleepFor(lookingFor);
    } else if (answer == Answer::InNestedLoop) {
      QEventLoop loop;
      QTimer::singleShot(lookingFor, &loop, &QEventLoop::quit);
      loop.exec();
    }
    --open;
  }
};

}  // namespace zelvo::test
