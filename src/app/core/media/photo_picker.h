#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"

namespace zelvo {

namespace platform {
class FileDialogs;
}

// A photo ready to upload: the bytes to send and the file name to send them
// under (its extension matches the bytes).
struct PickedPhoto {
  QString name;
  QByteArray bytes;
};

// The chosen file could not be read, or is no picture.
class PhotoPickError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Picks one image for an avatar. A picture wider than the asked maximum is
// scaled down to it and re-encoded (JPEG at the asked quality, PNG when it has
// transparent pixels); a narrower one is sent as it was picked.
class PhotoPicker {
 public:
  explicit PhotoPicker(std::shared_ptr<platform::FileDialogs> dialogs);

  // None when the dialog is cancelled or no dialog exists; PhotoPickError when
  // the chosen file is unreadable or no picture. The re-encoding runs off the
  // UI thread.
  QCoro::Task<std::optional<PickedPhoto>> pick(int quality, int maxWidth);

  // What `pick` does with the chosen file's name and bytes, on the calling
  // thread. None when the bytes are no picture.
  static std::optional<PickedPhoto> prepare(const QString& name, const QByteArray& bytes, int quality,
                                            int maxWidth);

  static QStringList imageExtensions();

 private:
  std::shared_ptr<platform::FileDialogs> _dialogs;
};

extern const Provider<PhotoPicker> photoPickerProvider;

}  // namespace zelvo
