/*
 * Turns the user's choice in the platform's file dialog into attachment records for an upload. The
 * image and video pickers differ just in title and extension list and share one coroutine; the
 * general picker passes an empty extension list and takes several paths. Each returned path then
 * goes through the same check, which drops what is not a readable file. File contents are not
 * loaded here: a record carries the path, and its bytes stay empty.
 */
#include "features/conversation/data/attachment_picker.h"

#include <QFile>
#include <QFileInfo>

#include "core/providers/platform_providers.h"
#include "zelvo/platform/file_dialogs.h"

namespace zelvo {

const Provider<AttachmentPicker> attachmentPickerProvider{
    "attachmentPickerProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<AttachmentPicker>(c.readShared(fileDialogsProvider)); }};

namespace {

QString filesTitle() { return QStringLiteral("Выберите файлы"); }
QString imageTitle() { return QStringLiteral("Выберите фото"); }
QString videoTitle() { return QStringLiteral("Выберите видео"); }

}  // namespace

AttachmentPicker::AttachmentPicker(std::shared_ptr<platform::FileDialogs> dialogs) : _dialogs(std::move(dialogs)) {}

QStringList AttachmentPicker::imageExtensions() {
  return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
          QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("heic")};
}

QStringList AttachmentPicker::videoExtensions() {
  return {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("webm"),
          QStringLiteral("mkv"), QStringLiteral("avi")};
}

std::optional<PickedAttachment> AttachmentPicker::fromPath(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QFileInfo info(path);
  // Refuses a directory or a path that no longer exists; a link to a file passes, since QFileInfo
  // follows it.
  if (!info.isFile()) return std::nullopt;
  // Opened once to learn that it can be read; the upload reads it later.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The absolute path keeps the record valid if the working directory changes before the upload. A
  // non-empty path also makes isOnDisk() true.
  return PickedAttachment{info.fileName(), info.absoluteFilePath(), {}};
}

QCoro::Task<QList<PickedAttachment>> AttachmentPicker::pickFiles() {
  QList<PickedAttachment> out;
  // The local copy keeps the dialog object alive while the coroutine is suspended; no member is
  // touched after the wait.
  std::shared_ptr<platform::FileDialogs> dialogs = _dialogs;
  if (!dialogs) co_return out;
  const QStringList paths = co_await dialogs->pickFilePaths(filesTitle(), QStringList());
  for (const QString& path : paths) {
    if (std::optional<PickedAttachment> picked = fromPath(path)) out.append(std::move(*picked));
  }
  co_return out;
}

QCoro::Task<QList<PickedAttachment>> AttachmentPicker::pickImage(ImageSource) {
  return pickOne(imageTitle(), imageExtensions());
}

QCoro::Task<QList<PickedAttachment>> AttachmentPicker::pickVideo() { return pickOne(videoTitle(), videoExtensions()); }

QCoro::Task<QList<PickedAttachment>> AttachmentPicker::pickOne(QString title, QStringList extensions) {
  QList<PickedAttachment> out;
  std::shared_ptr<platform::FileDialogs> dialogs = _dialogs;
  if (!dialogs) co_return out;
  // No value means no choice was made, which ends as an empty list and not as an error.
  const std::optional<QString> path = co_await dialogs->pickFile(title, extensions);
  if (!path) co_return out;
  if (std::optional<PickedAttachment> picked = fromPath(*path)) out.append(std::move(*picked));
  co_return out;
}

}  // namespace zelvo
