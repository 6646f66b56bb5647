#include "features/profile/presentation/own/avatar_pick.h"

#include "app/app_context.h"
#include "core/media/photo_picker.h"

namespace zelvo {

QCoro::Task<std::optional<PickedAvatar>> pickAvatarImage(int quality, int maxWidth) {
  AppContext* app = AppContext::instance();
  if (!app) co_return std::nullopt;
  std::shared_ptr<PhotoPicker> picker = app->container().readShared(photoPickerProvider);
  // An unreadable file throws: the screen reports it like a failed upload.
  std::optional<PickedPhoto> photo = co_await picker->pick(quality, maxWidth);
  if (!photo) co_return std::nullopt;
  co_return PickedAvatar{std::move(photo->bytes), std::move(photo->name)};
}

}  // namespace zelvo
