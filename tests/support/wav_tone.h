#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace zelvo::test {

// A plain 16-bit mono 44.1 kHz WAV of a sine tone, for players to chew on.
inline QByteArray wavTone(double seconds, double frequency = 440) {
  const int samples = static_cast<int>(seconds * 44100);
  QByteArray out(44 + samples * 2, Qt::Uninitialized);
  char* p = out.data();
  auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, p + at); };
  auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, p + at); };
  memcpy(p, "RIFF", 4);
  put32(4, 36 + samples * 2);
  memcpy(p + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, 44100);
  put32(28, 88200);
  put16(32, 2);
  put16(34, 16);
  memcpy(p + 36, "data", 4);
  put32(40, samples * 2);
  for (int i = 0; i < samples; ++i) {
    const auto v = static_cast<qint16>(8000 * std::sin(2 * std::numbers::pi * frequency * i / 44100.0));
    qToLittleEndian(v, p + 44 + 2 * i);
  }
  return out;
}

// Writes a media file for a player to open; its full path.
inline QString writeMediaFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile file(dir.filePath(name));
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return file.fileName();
}

}  // namespace zelvo::test
