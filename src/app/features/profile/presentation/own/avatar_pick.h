#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "features/profile/presentation/own/profile_screen.h"

namespace zelvo {

// One image from the gallery for the avatar, re-encoded at quality and at
// most maxWidth wide; none when the user picks nothing.
QCoro::Task<std::optional<PickedAvatar>> pickAvatarImage(int quality, int maxWidth);

}  // namespace zelvo
