#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

namespace zelvo::test {

// Collects what the process writes to standard output (the debug lines)
// while it lives; text() stops collecting and returns it as UTF-8.
class StdoutCapture {
 public:
  StdoutCapture() {
    _file.open();
    std::fflush(stdout);
    _saved = ::dup(STDOUT_FILENO);
    ::dup2(_file.handle(), STDOUT_FILENO);
  }
  ~StdoutCapture() { restore(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  QString text() {
    restore();
    QFile in(_file.fileName());
    in.open(QIODevice::ReadOnly);
    return QString::fromUtf8(in.readAll());
  }

 private:
  void restore() {
    if (_saved < 0) return;
    std::fflush(stdout);
    ::dup2(_saved, STDOUT_FILENO);
    ::close(_saved);
    _saved = -1;
  }

  QTemporaryFile _file;
  int _saved = -1;
};

}  // namespace zelvo::test
