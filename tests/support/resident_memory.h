#pragma once

#include <QFile>
#include <QtGlobal>

namespace zelvo::test {

// The process's resident memory in bytes ("VmRSS"), or its peak since the
// last resetPeakResident() ("VmHWM"); 0 where /proc is not there.
inline qint64 residentBytes(const char* field = "VmRSS:") {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith(field)) continue;
    return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return 0;
}
inline qint64 peakResidentBytes() { return residentBytes("VmHWM:"); }
// Starts a new peak at the current resident size (Linux).
inline bool resetPeakResident() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

}  // namespace zelvo::test
