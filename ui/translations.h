// Translations: the window's own texts and Qt's (its buttons, its dialogs) in the user's language.
//
// The window's .qm files are corvane_LANG.qm in TranslationsFolder(); Qt's are qtbase_LANG.qm
// where Qt keeps its translations. The language is the first of the locale's user-interface
// languages that has a translation of the window (QLocale::system() reads LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG); with none, the window stays in English, the language of its sources.
// Loading a right-to-left language turns the application's layout direction with it.
//
// Threads: the user-interface thread, after the application object exists. Ownership: a
// Translations owns its translators and removes them from the application when it ends.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

// Where the window's .qm files are: share/corvane/translations beside the executable's bin/.
QString TranslationsFolder();

class Translations {
 public:
  Translations(const QLocale& locale, const QString& folder);
  ~Translations();
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;

  // The language the window's texts were found in ("es"), or empty: English.
  QString Language() const { return language; }

 private:
  QTranslator window;
  QTranslator qt;
  QString language;
};
