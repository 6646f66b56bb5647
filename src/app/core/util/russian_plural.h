#pragma once

#include <QString>

namespace zelvo {

// The form of a Russian noun that goes with a count: one ("участник"), few
// ("участника") or many ("участников").
QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many);

}  // namespace zelvo
