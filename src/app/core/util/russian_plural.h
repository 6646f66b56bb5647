#pragma once

#include <QString>

namespace zelvo {

// The form of a Russian noun that goes with a count: one ("участник"), few
// ("участника") or many ("участников").
QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many);

// A count as the interface shows it: from five digits on, groups of three
// set apart by a narrow no-break space ("20 000"); four digits stay
// together ("1000"), as Russian typesetting writes them.
QString countText(qint64 n);

// The count and its noun: "20 000 участников".
QString countedNoun(qint64 n, const QString& one, const QString& few, const QString& many);

}  // namespace zelvo
