#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "local_service/state/conversation_store.h"

namespace local_service {

// Media the service makes itself, served under "/media/files/<key>": photos
// with thumbnails (JPEG), a short video and a video note (MJPEG in AVI),
// voice clips (WAV tones) and files of set sizes. Each is made on its first
// request and kept for the process, so starting the service costs nothing.
namespace media {

// The keys, for the demo chat and the tests.
inline constexpr const char* kPhotoLandscape = "photo-lake.jpg";
inline constexpr const char* kPhotoLandscapeThumb = "photo-lake-thumb.jpg";
inline constexpr const char* kPhotoPortrait = "photo-tower.jpg";
inline constexpr const char* kPhotoPortraitThumb = "photo-tower-thumb.jpg";
inline constexpr const char* kVideo = "clip.avi";
inline constexpr const char* kVideoNote = "note.avi";
inline constexpr const char* kVoiceShort = "voice-short.wav";
inline constexpr const char* kVoiceLong = "voice-long.wav";
inline constexpr const char* kEmptyFile = "empty.txt";
inline constexpr const char* kFile1023 = "notes.txt";
inline constexpr const char* kFile1536 = "settings.json";
inline constexpr const char* kFileLarge = "archive.zip";
// Named by attachments, never served: the broken photo.
inline constexpr const char* kMissingPhoto = "photo-missing.jpg";

inline constexpr qint64 kLargeFileBytes = 5347737;
inline constexpr int kVideoFrames = 20;  // 2 s at 10 frames a second
inline constexpr int kVideoFps = 10;
inline constexpr double kVoiceShortSeconds = 3;
inline constexpr double kVoiceLongSeconds = 7;
inline constexpr int kWavRate = 8000;

// The file of that key, made now if it was not yet; none for other keys.
std::optional<DemoFile> file(const QString& key);

// The generators, for the tests.
QByteArray jpeg(int width, int height, int seed, int quality = 82);
// The smooth landscape with grain added, re-encoded as a camera would
// (quality 90): its entropy decoding costs what a real photo's does.
QByteArray grainyJpeg(int width, int height);
QByteArray mjpegAvi(int width, int height, int frames, int fps);
QByteArray wavTone(double seconds, double hz);
// 16-bit mono samples at kWavRate, as a WAV file.
QByteArray wavFile(const QByteArray& pcm);
QByteArray filler(qint64 bytes, const QByteArray& unit);
// The byte size of wavTone(seconds, …), known without making it.
qint64 wavBytes(double seconds);

}  // namespace media

}  // namespace local_service
