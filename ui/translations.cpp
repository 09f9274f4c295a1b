#include "ui/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>

#include "ui/window_log.h"

namespace {

// Qt turns the layout right to left when this text's translation is "RTL"; Qt's own translations
// say so too, the window's carries it for the languages Qt has no translation of.
[[maybe_unused]] constexpr const char* kLayoutDirection =
    QT_TRANSLATE_NOOP("QGuiApplication", "QT_LAYOUT_DIRECTION");

}  // namespace

QString TranslationsFolder() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../share/corvane/translations"));
}

Translations::Translations(const QLocale& locale, const QString& folder) {
  if (!window.load(locale, QStringLiteral("corvane"), QStringLiteral("_"), folder)) {
    qCDebug(windowLog).noquote() << "no translation of the window for" << locale.uiLanguages();
    return;
  }
  // corvane_es.qm: the language is what follows the prefix.
  language = QFileInfo(window.filePath()).completeBaseName().section(QLatin1Char('_'), 1);
  QCoreApplication::installTranslator(&window);
  if (qt.load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qt);
  } else {
    qCWarning(windowLog).noquote() << "Qt's own texts have no translation into" << language;
  }
  qCInfo(windowLog).noquote() << "texts in" << language;
}

Translations::~Translations() {
  QCoreApplication::removeTranslator(&qt);
  QCoreApplication::removeTranslator(&window);
}
