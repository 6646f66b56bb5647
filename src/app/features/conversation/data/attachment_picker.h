#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"

namespace zelvo {

namespace platform {
class FileDialogs;
}

// A file chosen to send. Picked files stay on disk and are streamed into the
// upload (path set); bytes serve content that exists only in memory.
struct PickedAttachment {
  QString name;  // base name, as the picker reports it; the upload's file name
  QString path;  // the file on disk, or empty
  QByteArray bytes;

  bool isOnDisk() const { return !path.isEmpty(); }
};

// The attach menu's pickers over the platform's file dialog. Every operation
// gives an empty list when the dialog is cancelled (or no dialog exists);
// files that cannot be read are left out without notice. Errors of the
// dialog itself reach the caller.
class AttachmentPicker {
 public:
  enum class ImageSource { Gallery, Camera };

  explicit AttachmentPicker(std::shared_ptr<platform::FileDialogs> dialogs);

  // Any files, several allowed, in the dialog's order.
  QCoro::Task<QList<PickedAttachment>> pickFiles();
  // One image as chosen. Desktop dialogs have no camera; both sources open
  // the same dialog.
  QCoro::Task<QList<PickedAttachment>> pickImage(ImageSource source = ImageSource::Gallery);
  // One video.
  QCoro::Task<QList<PickedAttachment>> pickVideo();

  static QStringList imageExtensions();
  static QStringList videoExtensions();
  // The record of a file on disk, or none when it cannot be read.
  static std::optional<PickedAttachment> fromPath(const QString& path);

 private:
  QCoro::Task<QList<PickedAttachment>> pickOne(QString title, QStringList extensions);

  std::shared_ptr<platform::FileDialogs> _dialogs;
};

extern const Provider<AttachmentPicker> attachmentPickerProvider;

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::PickedAttachment)
