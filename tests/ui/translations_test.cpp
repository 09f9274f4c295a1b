// Each shipped translation, loaded as the application loads it, over every window and dialog as
// the main window opens them: every text the user reads is translated (numbers and what the
// operator and the user gave aside), no text is cut, and the mnemonics within each window are
// there and unique. The untranslated window is the English of the sources.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <map>
#include <set>

#include "tests/ui/window_walk.h"
#include "ui/translations.h"
#include "widgets/shown_texts.h"

namespace {

struct Reading {
  QString where;
  QString text;
};

// The mnemonic of a text ('&' and the letter after it), lower case; none for "&&" or no '&'.
QChar Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

QString Name(const QObject& object) {
  return object.objectName().isEmpty() ? QString::fromLatin1(object.metaObject()->className())
                                       : object.objectName();
}

// Every text of the window the user reads or hears, each under a key that names where it is.
std::vector<Reading> TextsOf(const QString& windowName, QWidget& top) {
  std::vector<Reading> texts;
  std::map<QString, int> seen;
  const auto add = [&](const QObject& where, const char* kind, const QString& text) {
    if (text.isEmpty()) return;
    const QString key =
        windowName + QLatin1Char('/') + Name(where) + QLatin1Char(':') + QString::fromLatin1(kind);
    texts.push_back({key + QLatin1Char('#') + QString::number(seen[key]++), text});
  };
  add(top, "title", top.windowTitle());
  QList<QWidget*> widgets = top.findChildren<QWidget*>();
  widgets.prepend(&top);
  for (QWidget* widget : widgets) {
    if (!widget->isVisible()) continue;
    add(*widget, "name", widget->accessibleName());
    add(*widget, "tip", widget->toolTip());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(*label, "text", label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(*button, "text", button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) add(*edit, "hint", edit->placeholderText());
    if (auto* list = qobject_cast<QComboBox*>(widget); list && !list->isEditable()) {
      // A device's own name is no text of the dialer's.
      for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i) != list->itemData(i).toString())
          add(*list, "item", list->itemText(i));
      }
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
      for (int i = 0; i < view->model()->columnCount(); ++i) {
        add(*view, "column", view->model()->headerData(i, Qt::Horizontal).toString());
      }
    }
  }
  for (QMenu* menu : top.findChildren<QMenu*>()) {
    add(*menu, "title", menu->title());
    for (QAction* action : menu->actions()) add(*menu, "item", action->text());
  }
  if (auto* bar = top.findChild<QMenuBar*>()) {
    for (QAction* action : bar->actions()) add(*bar, "item", action->text());
  }
  return texts;
}

// The translations the translator wrote for the language: a text the same as its English is
// translated when the translator chose it ("SMS", "Audio").
std::set<QString> TranslatedTexts(const QString& language) {
  std::set<QString> texts;
  QFile file(QStringLiteral(CORVANE_SOURCE_DIR "/translations/corvane_%1.ts").arg(language));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  QXmlStreamReader reader(&file);
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && (reader.name() == QLatin1String("translation") ||
                                    reader.name() == QLatin1String("numerusform"))) {
      const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
      texts.insert(text);
      texts.insert(WithoutMnemonic(text));  // a label's text as it names its control
    }
  }
  return texts;
}

// Texts that stay as they were given, in every language: the operator's and the user's.
bool GivenText(const QString& text) {
  static const std::set<QString> given = {
      QStringLiteral("Corvane"),     QStringLiteral("Corvane Lab"),
      QStringLiteral("Call Phones"), QStringLiteral("Ann"),
      QStringLiteral("ann"),         QStringLiteral("Corvane Telecom"),
      QStringLiteral("Corvane 1.0")};
  return given.contains(text) || text.startsWith(QStringLiteral("Corvane "));
}

// The widest a line of the text is drawn in the control's font, its mnemonic mark aside.
int TextWidth(const QWidget& control, const QString& text) {
  int widest = 0;
  QString shown = text;
  shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  for (const QString& line : shown.split(QLatin1Char('\n'))) {
    widest = std::max(widest, control.fontMetrics().horizontalAdvance(line));
  }
  return widest;
}

// A text drawn narrower than it needs is cut; a menu bar that overflows shows its "»".
void ExpectNothingCut(const QString& windowName, QWidget& top) {
  if (auto* bar = top.findChild<QMenuBar*>()) {
    auto* overflow = bar->findChild<QWidget*>(QStringLiteral("qt_menubar_ext_button"));
    EXPECT_FALSE(overflow && overflow->isVisible())
        << windowName.toStdString() << ": the menu bar overflows at " << top.width() << " px";
  }
  for (QWidget* widget : top.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    const std::string where = (windowName + QLatin1Char('/') + Name(*widget)).toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap()) {
      EXPECT_LE(TextWidth(*label, label->text()), label->contentsRect().width())
          << where << " \"" << label->text().toStdString() << "\"";
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && !button->text().isEmpty()) {
      EXPECT_LE(button->sizeHint().width(), button->width())
          << where << " \"" << button->text().toStdString() << "\"";
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
      auto* header = view->findChild<QHeaderView*>();
      if (header == nullptr || !header->isVisible()) continue;
      for (int i = 0; i < header->count(); ++i) {
        const QString title = view->model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_LE(TextWidth(*header, title), header->sectionSize(i))
            << where << " column \"" << title.toStdString() << "\"";
      }
    }
  }
}

// Within the window, the buttons, the labels that lead to a control and the menu bar's menus
// each carry a mnemonic of their own (a message box's OK and Cancel, Qt's own, may have none:
// Enter and Escape answer it); so do the items within each menu.
void ExpectMnemonicsUnique(const QString& windowName, QWidget& top) {
  std::map<QChar, QString> window;
  const auto claim = [&](std::map<QChar, QString>& taken, const QString& where, const QString& text,
                         bool required) {
    const QChar key = Mnemonic(text);
    if (key.isNull()) {
      EXPECT_FALSE(required) << where.toStdString() << " \"" << text.toStdString()
                             << "\" has no mnemonic";
      return;
    }
    const auto [at, fresh] = taken.emplace(key, text);
    EXPECT_TRUE(fresh) << where.toStdString() << ": \"" << text.toStdString() << "\" and \""
                       << at->second.toStdString() << "\" share the mnemonic "
                       << QString(key).toStdString();
  };
  const bool messageBox = qobject_cast<QMessageBox*>(&top) != nullptr;
  for (QWidget* widget : top.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && !button->text().isEmpty()) {
      if (qobject_cast<const QPushButton*>(button) || qobject_cast<const QCheckBox*>(button)) {
        claim(window, windowName, button->text(), !messageBox);
      }
    }
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) {
      claim(window, windowName, label->text(), true);
    }
  }
  if (auto* bar = top.findChild<QMenuBar*>()) {
    for (QAction* action : bar->actions()) claim(window, windowName, action->text(), true);
  }
  for (QMenu* menu : top.findChildren<QMenu*>()) {
    std::map<QChar, QString> items;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) {
        claim(items, windowName + QStringLiteral(" menu ") + menu->title(), action->text(), true);
      }
    }
  }
}

// Whether Qt's own translation into the language has the text (its buttons: "&No" is Spanish too).
bool QtTranslates(const QString& language, const QString& text) {
  QTranslator qt;
  if (!qt.load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  return !qt.translate("QPlatformTheme", text.toUtf8().constData()).isEmpty();
}

class Translated : public WindowWalk {};

TEST_F(Translated, EveryWindowIsFullyTranslatedUncutAndEachMnemonicUnique) {
  std::map<QString, QString> english;
  WalkEveryWindow([&](const QString& name, QWidget& top) {
    for (const Reading& shown : TextsOf(name, top)) english[shown.where] = shown.text;
    ExpectNothingCut(name, top);
    ExpectMnemonicsUnique(name, top);
  });
  ASSERT_GT(english.size(), 100U);
  window.reset();

  const QStringList languages = ShippedLanguages();
  ASSERT_TRUE(languages.contains(QStringLiteral("ar")) &&
              languages.contains(QStringLiteral("es")) && languages.contains(QStringLiteral("fr")));
  for (const QString& code : languages) {
    SCOPED_TRACE(code.toStdString());
    const Translations translations(QLocale(code), QStringLiteral(CORVANE_TRANSLATIONS_DIR));
    ASSERT_EQ(translations.Language(), code);
    EXPECT_EQ(QApplication::layoutDirection(),
              QLocale(code).textDirection() == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const std::set<QString> chosen = TranslatedTexts(code);
    size_t compared = 0;
    WalkEveryWindow([&](const QString& name, QWidget& top) {
      for (const Reading& shown : TextsOf(name, top)) {
        const auto before = english.find(shown.where);
        if (before == english.end()) continue;
        ++compared;
        const bool hasWords = shown.text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
        if (shown.text != before->second || !hasWords || GivenText(shown.text)) continue;
        EXPECT_TRUE(chosen.contains(shown.text) || QtTranslates(code, shown.text))
            << shown.where.toStdString() << " is still \"" << shown.text.toStdString() << "\"";
      }
      ExpectNothingCut(name, top);
      ExpectMnemonicsUnique(name, top);
    });
    EXPECT_GT(compared, english.size() * 9 / 10) << "the walk met the same controls";
    window.reset();
  }
  EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

// Under a right-to-left language the window mirrors, but the keypad reads 1 2 3 from the left and
// the number box runs left to right, as on every phone.
TEST_F(Translated, ArabicMirrorsTheWindowButNotTheKeypadOrTheNumber) {
  const Translations arabic(QLocale(QStringLiteral("ar")),
                            QStringLiteral(CORVANE_TRANSLATIONS_DIR));
  Open();
  Report(BusyLines());
  EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
  const auto x = [&](const char* name) { return Control(name)->mapTo(window.get(), QPoint()).x(); };
  EXPECT_LT(x("key1"), x("key2"));
  EXPECT_LT(x("key2"), x("key3"));
  EXPECT_LT(x("keyStar"), x("keyHash"));
  EXPECT_EQ(NumberBox()->layoutDirection(), Qt::LeftToRight);
  EXPECT_GT(x("aboutButton"), x("smsButton")) << "the tool row mirrors";
  auto* bar = Control<QMenuBar>("menuBar");
  EXPECT_GT(bar->actionGeometry(bar->actions().first()).x(),
            bar->actionGeometry(bar->actions().last()).x())
      << "the menus run from the right";
}

// The agent's and the stores' texts, looked up by their English where the window shows them:
// exact entries, the incoming call's entry and space, the counted and valued texts in their
// plural forms, and an operator's own text as it came.
TEST(ShownTexts, TheAgentsTextsReadInTheUsersLanguage) {
  const struct {
    const char* language;
    const char* english;
    const char* shown;
  } cases[] = {
      {"en", "Incoming Coneected", "Incoming Coneected"},
      {"en", "Account not complete\\nChange account", "Account not complete\\nChange account"},
      {"en", "Reconnecting in 1 s", "Reconnecting in 1 s"},
      {"en", "Duration 01:02:05", "Duration 01:02:05"},
      {"es", "Registered", "Registrado"},
      {"es", "Incoming Call ", "Llamada entrante "},
      {"es", "Duration 01:15", "Duración 01:15"},
      {"es", "Duration 100:00:00", "Duración 100:00:00"},
      {"es", "Balance : 10.00", "Saldo: 10.00"},
      {"es", "Reconnecting in 1 s", "Reconectando en 1 s"},
      {"fr", "Invalid username/pwd\\nChange Settings",
       "Utilisateur ou mot de passe non valide. Modifiez les réglages"},
      {"fr", "SMS not sent: the SMS service answered with error code 42",
       "SMS non envoyé : le service SMS a répondu par le code d'erreur 42"},
      {"es", "SMS not sent: the SMS service answered with error code %2",
       "SMS no enviado: el servicio de SMS respondió con el código de error %2"},
      {"ar", "Reconnecting in 2 s", "إعادة الاتصال بعد ثانيتين"},
      {"ar", "Reconnecting in 5 s", "إعادة الاتصال بعد 5 ثوانٍ"},
      {"ar", "Reconnecting in 30 s", "إعادة الاتصال بعد 30 ثانية"},
      {"ar", "The link's number has 40 characters; at most 32 can be dialled",
       "رقم الرابط من 40 حرفًا؛ يمكن طلب 32 على الأكثر"},
      {"ar", "Welcome to the operator", "Welcome to the operator"},
      {"ar", "Duration", "Duration"},
  };
  for (const auto& c : cases) {
    const Translations translations(QLocale(QString::fromLatin1(c.language)),
                                    QStringLiteral(CORVANE_TRANSLATIONS_DIR));
    EXPECT_EQ(ShownText(std::string(c.english)), QString::fromUtf8(c.shown))
        << c.language << ": " << c.english;
  }
}

}  // namespace
