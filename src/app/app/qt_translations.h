#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace zelvo {

// Qt's own texts (file dialogs, standard buttons, context menus of text
// fields) in the interface's language, from the translations the system's Qt
// ships. Returns the catalogues that loaded; none is not an error, Qt then
// speaks English.
QStringList installQtTranslations(const QLocale& locale, const QString& directory = {});

}  // namespace zelvo
