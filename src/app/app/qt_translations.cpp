/*
 * Loads Qt's catalogues for a locale and installs the ones found on the running application.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zelvo {

QStringList installQtTranslations(const QLocale& locale, const QString& directory) {
  QStringList loaded;
  QCoreApplication* app = QCoreApplication::instance();
  // Translators are parented to and installed on the application, so without one there is nothing
  // to do.
  if (!app) return loaded;
  const QString dir = directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
  // Widgets and core; Qt Quick's dialogs and controls.
  static const char* const catalogues[] = {"qtbase", "qtdeclarative"};
  for (const char* name : catalogues) {
    // Installing does not transfer ownership; the parent frees the translator at exit.
    auto* translator = new QTranslator(app);
    if (translator->load(locale, QString::fromLatin1(name), QStringLiteral("_"), dir)) {
      QCoreApplication::installTranslator(translator);
      loaded << QString::fromLatin1(name);
    } else {
      delete translator;
    }
  }
  return loaded;
}

}  // namespace zelvo
