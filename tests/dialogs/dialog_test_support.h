// Helpers for the dialog tests: an application-data folder of the test's own, answers to modal
// dialogs from inside their event loop, and checks on keyboard order.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "store/data_folder.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/raw_files.h"

// A temporary folder made the user's data home for the test's lifetime; Path() is the
// dialer's application-data folder inside it, as the dialer itself finds it.
class TempDataFolder {
 public:
  TempDataFolder() {
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    path_ = FindDataFolder().folder;
  }
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  QTemporaryDir home_;
  std::filesystem::path path_;
};

// Answers the next message box with OK and keeps its text in *text.
inline void AcceptNextMessageBox(QString* text, QWidget* notThis = nullptr) {
  WhenModalOpens(
      [text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        *text = box->text();
        box->accept();
      },
      notThis);
}

// Clicks the button of that object name in the widget.
inline void Click(QWidget* within, const char* buttonName) {
  auto* button = within->findChild<QAbstractButton*>(buttonName);
  QVERIFY2(button, buttonName);
  QTest::mouseClick(button, Qt::LeftButton);
}

// The object names of the widgets Tab visits in the dialog, from the first in its focus
// chain, once round.
inline QStringList TabOrder(QWidget& dialog) {
  QStringList names;
  QWidget* widget = &dialog;
  do {
    widget = widget->nextInFocusChain();
    if (widget != &dialog && (widget->focusPolicy() & Qt::TabFocus) &&
        widget->isVisibleTo(&dialog) && widget->isEnabled()) {
      names << widget->objectName();
    }
  } while (widget != &dialog);
  return names;
}

// True when the named widgets follow each other in reading order: each one further down, or
// on the same line (overlapping vertically) and further right.
inline bool InReadingOrder(QWidget& dialog, const QStringList& names) {
  QRect previous;
  for (const QString& name : names) {
    auto* widget = dialog.findChild<QWidget*>(name);
    if (!widget) return false;
    const QRect rect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
    if (!previous.isNull()) {
      const bool sameLine = rect.top() < previous.bottom() && previous.top() < rect.bottom();
      const bool below = rect.top() >= previous.bottom();
      if (!(below || (sameLine && rect.left() >= previous.right()))) return false;
    }
    previous = rect;
  }
  return true;
}
