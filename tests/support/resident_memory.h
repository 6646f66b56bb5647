#pragma once

#include <QFile>
#include <QtGlobal>

#ifdef ZELVO_SANITIZE_ADDRESS
#include <cstddef>
// The sanitizer runtime's own count (gcc ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// Under AddressSanitizer freed blocks wait in its quarantine (256 MiB by
// default) and stay resident, so resident memory there counts what was
// allocated over a while, not what is held: bounds on it are not checked.
#ifdef ZELVO_SANITIZE_ADDRESS
inline constexpr bool kResidentBoundsHold = false;
#else
inline constexpr bool kResidentBoundsHold = true;
#endif

// Memory held by the process: resident memory, or under AddressSanitizer the
// heap blocks in use (its quarantine left out), so a bound on what is kept
// holds in both builds.
inline qint64 heldBytes() {
#ifdef ZELVO_SANITIZE_ADDRESS
  return qint64(__sanitizer_get_current_allocated_bytes());
#else
  return residentBytes();
#endif
}

}  // namespace zelvo::test
