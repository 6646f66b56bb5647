/*
 * Checks that installQtTranslations reports the catalogues it loaded and that Qt's own texts then
 * differ from their English source.
 */
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "app/qt_translations.h"

using namespace zelvo;

// Qt's own texts follow the interface's language once its catalogues load.
class QtTranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void russianCatalogues() {
    const QStringList loaded = installQtTranslations(QLocale(QLocale::Russian, QLocale::Russia));
    if (loaded.isEmpty()) QSKIP("Qt's translations are not installed (scripts/setup.sh installs them)");
    QVERIFY(loaded.contains("qtbase"));
    // The file dialog's labels and the standard buttons.
    QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != QLatin1String("Look in:"));
    // The context and the source text, ampersand included, form the lookup key; a text without a
    // translation comes back unchanged and fails here.
    QVERIFY(QCoreApplication::translate("QFileDialog", "File &name:") != QLatin1String("File &name:"));
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel"));
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "Open") != QLatin1String("Open"));
  }

  void missingCataloguesAreNoError() {
    QTemporaryDir empty;
    // The fresh directory holds no catalogues, so the result is an empty list, the same sign
    // russianCatalogues takes for a skip.
    QVERIFY(installQtTranslations(QLocale(QLocale::Russian), empty.path()).isEmpty());
  }
};

QTEST_GUILESS_MAIN(QtTranslationsTest)
#include "tst_qt_translations.moc"
