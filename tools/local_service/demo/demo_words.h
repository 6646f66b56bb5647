#pragma once

#include <QString>

namespace local_service {

// The next word of a deterministic stream of everyday chat words, for
// generated message texts; advances seed.
QString nextDemoWord(quint32& seed);

}  // namespace local_service
