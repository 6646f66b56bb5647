#include "features/profile/presentation/own/avatar_pick.h"

#include "core/media/photo_picker.h"
#include "core/providers/app_container.h"

namespace zelvo {

QCoro::Task<std::optional<PickedAvatar>> pickAvatarImage(int quality, int maxWidth) {
  ProviderContainer* container = appContainer();
  if (!container) co_return std::nullopt;
  std::shared_ptr<PhotoPicker> picker = container->readShared(photoPickerProvider);
  // An unreadable file throws: the screen reports it like a failed upload.
  std::optional<PickedPhoto> photo = co_await picker->pick(quality, maxWidth);
  if (!photo) co_return std::nullopt;
  co_return PickedAvatar{std::move(photo->bytes), std::move(photo->name)};
}

}  // namespace zelvo
