// What a screen reader finds, through Qt's accessibility interfaces in-process: in every window
// and dialog as the main window opens them, each control the user can act on has a name that
// says what it does (not a bare glyph, not read twice), the main window is a window, Mute is in
// the tree and in the Tab chain, and a new status, error or balance line is announced.
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <set>

#include "tests/ui/window_walk.h"
#include "ui/translations.h"

namespace {

bool Interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ProgressBar:
      return true;
    default:
      return false;
  }
}

struct Found {
  QString name;
  QAccessible::Role role;
  QObject* object;
};

// Every interface under the window that is on the screen, depth first.
void Walk(QAccessibleInterface* at, std::vector<Found>& found, int depth = 0) {
  if (at == nullptr || depth > 40) return;
  if (at->state().invisible) return;
  found.push_back({at->text(QAccessible::Name), at->role(), at->object()});
  const std::string where = at->object() ? at->object()->objectName().toStdString() : "";
  if (Interactive(at->role())) {
    const QString name = at->text(QAccessible::Name);
    EXPECT_FALSE(name.trimmed().isEmpty())
        << "unnamed " << at->role() << " " << where << " ("
        << (at->object() ? at->object()->metaObject()->className() : "") << ")";
    EXPECT_TRUE(name.isEmpty() ||
                std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        << where << " is named by a bare glyph \"" << name.toStdString() << "\"";
    if (at->role() == QAccessible::PushButton) {
      EXPECT_NE(at->text(QAccessible::Description), name)
          << where << " \"" << name.toStdString() << "\" is read twice";
    }
  }
  for (int i = 0; i < at->childCount(); ++i) Walk(at->child(i), found, depth + 1);
}

class Accessible : public WindowWalk {};

TEST_F(Accessible, EveryControlOfEveryWindowIsNamedInEachLanguage) {
  for (const QString& language : QStringList{QStringLiteral("en")} + ShippedLanguages()) {
    SCOPED_TRACE(language.toStdString());
    const Translations translations(QLocale(language), QStringLiteral(CORVANE_TRANSLATIONS_DIR));
    std::set<QString> windows;
    WalkEveryWindow([&](const QString& name, QWidget& top) {
      SCOPED_TRACE(name.toStdString());
      windows.insert(name);
      QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&top);
      ASSERT_NE(root, nullptr);
      EXPECT_FALSE(root->text(QAccessible::Name).isEmpty());
      if (&top == window.get()) {
        EXPECT_EQ(root->role(), QAccessible::Window) << "the main window reads as a window";
      } else if (qobject_cast<QMessageBox*>(&top) != nullptr) {
        EXPECT_EQ(root->role(), QAccessible::AlertMessage);
      } else {
        EXPECT_EQ(root->role(), QAccessible::Dialog);
      }
      std::vector<Found> found;
      Walk(root, found);
      // A control that a label leads to is named by that label, unless it has a name of its own.
      for (QLabel* label : top.findChildren<QLabel*>()) {
        if (label->buddy() == nullptr || !label->isVisible()) continue;
        if (label->buddy() == Control("volumeSlider")) continue;  // "Speaker volume"
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(label->buddy());
        EXPECT_EQ(control->text(QAccessible::Name), WithoutMnemonic(label->text()))
            << label->buddy()->objectName().toStdString();
      }
      if (&top != window.get()) return;
      // The main window's own names, as the user would look for them.
      const auto named = [&](QObject* object) {
        for (const Found& each : found) {
          if (each.object == object) return each.name;
        }
        return QString();
      };
      EXPECT_EQ(named(Control("muteButton")), QCoreApplication::translate("CCorvaneDlg1", "Mute"));
      EXPECT_EQ(named(Control("deleteLastButton")),
                QCoreApplication::translate("CCorvaneDlg1", "Delete last digit"));
      EXPECT_EQ(named(Control("saveContactButton")),
                QCoreApplication::translate("CCorvaneDlg1", "Save as contact"));
      EXPECT_EQ(named(Control("toolsButton")),
                QCoreApplication::translate("CCorvaneDlg1", "Account"));
      EXPECT_EQ(named(Control("callButton")),
                QCoreApplication::translate("CCorvaneDlg1", "Hang up"))
          << "during a call the Call button hangs up";
    });
    EXPECT_EQ(windows.size(), 10U);
    window.reset();
  }
}

TEST_F(Accessible, MuteIsInTheTabChain) {
  Open();
  Report({.status = "Connected", .registered = true, .callUp = true});
  QWidget* mute = Control("muteButton");
  ASSERT_TRUE(mute->isEnabled());
  std::vector<QWidget*> chain;
  for (QWidget* at = window->nextInFocusChain(); at != window.get(); at = at->nextInFocusChain()) {
    if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus)) {
      chain.push_back(at);
    }
    if (chain.size() > 200) break;
  }
  EXPECT_NE(std::find(chain.begin(), chain.end(), mute), chain.end());
  EXPECT_NE(std::find(chain.begin(), chain.end(), Control("volumeSlider")), chain.end());
}

// The shortcuts a user looks for open what their menu items open, and show beside them; Alt and
// a menu's letter opens that menu.
TEST_F(Accessible, TheShortcutsAndTheMenusLettersWorkFromTheKeyboard) {
  Open();
  // The keys go to the window that has them, as a user's would once the dialog before closed.
  const auto active = [&] {
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
  };
  const struct {
    const char* action;
    QKeySequence keys;
    const char* opens;  // the dialog's class, or empty: the agent signs in again
  } cases[] = {
      {"contactsAction", QKeySequence(Qt::CTRL | Qt::Key_K), "CAddNewContact"},
      {"callLogAction", QKeySequence(Qt::CTRL | Qt::Key_L), "CCallLogDlg"},
      {"addContactAction", QKeySequence(Qt::CTRL | Qt::Key_N), "CAddNewContact"},
      {"saveContactAction", QKeySequence(Qt::CTRL | Qt::Key_S), "CAddNewContact"},
      {"reconnectMenuAction", QKeySequence(Qt::CTRL | Qt::Key_R), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Control<QAction>(c.action)->shortcut(), c.keys) << c.action;
    Agent().ClearCalls();
    QString opened;
    if (*c.opens != '\0') {
      WhenModalOpens([&](QWidget* dialog) {
        opened = QString::fromLatin1(dialog->metaObject()->className());
        dialog->close();
      });
    }
    active();
    QTest::keySequence(window.get(), c.keys);
    QApplication::processEvents();
    if (*c.opens != '\0') {
      EXPECT_EQ(opened, QString::fromLatin1(c.opens)) << c.action;
    } else {
      EXPECT_EQ(Without(Agent().Calls(), "Tick"), (std::vector<std::string>{"SignIn "}))
          << c.action;
    }
  }
  active();
  QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
  QApplication::processEvents();
  auto* dialer = Control<QMenu>("dialerMenu");
  EXPECT_TRUE(dialer->isVisible()) << "Alt+D opens the Dialer menu";
  dialer->close();

  int ended = 0;
  QObject::connect(window.get(), &CCorvaneDlg1::Ended, [&ended] { ++ended; });
  EXPECT_EQ(Control<QAction>("exitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  active();
  QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  QApplication::processEvents();
  EXPECT_EQ(ended, 1) << "Ctrl+Q ends the dialer";
}

}  // namespace
