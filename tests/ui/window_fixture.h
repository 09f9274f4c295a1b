// A main window over the fake back end, with its own data folder.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "tests/support/mnemonics.h"
#include "tests/support/modal_dialogs.h"
#include "tests/ui/fake_back_end.h"
#include "tests/ui/fake_notifier.h"
#include "tests/ui/opened_window.h"
#include "ui/main_window.h"

// The calls without every one named name.
inline std::vector<std::string> Without(std::vector<std::string> calls, const std::string& name) {
  std::erase(calls, name);
  return calls;
}

class WindowTest : public ::testing::Test {
 protected:
  void Open(bool startResult = true) {
    window = std::make_unique<DesktopDialer>(DesktopDialer::Context{
        Folder(),
        [this, startResult](DialerAgentUserInterface& ui, const MessageSink& sink) {
          auto made = std::make_unique<FakeBackEnd>(ui, sink, rings);
          made->startResult = startResult;
          if (prepareBackEnd) prepareBackEnd(*made);
          backEnd = made.get();
          return made;
        },
        FakeNotifiers(), NoTray});
    opened = window.Open();
    if (opened) window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    for (QWidget* box : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(box) != nullptr) delete box;
    }
    window.reset();
  }

  std::filesystem::path Folder() const { return folder.path().toStdString(); }
  // The desktop's notifications as the window gets them: a FakeNotifier, kept in notifier.
  std::function<std::unique_ptr<DesktopNotifier>()> FakeNotifiers() {
    return [this] {
      auto made = std::make_unique<FakeNotifier>();
      notifier = made.get();
      return made;
    };
  }
  // The desktop as the window tests see it: no system tray (asking Qt would open the session
  // bus from a thread of its own); the tray's own tests give it one.
  static bool NoTray() { return false; }
  FakeOperations& Agent() { return backEnd->operations; }
  template <typename T = QWidget>
  T* Control(const char* name) {
    T* control = window->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QString Text(const char* label) { return WithoutMnemonic(Control<QLabel>(label)->text()); }
  QComboBox* NumberBox() { return Control<QComboBox>("numberBox"); }
  void Click(const char* button) { Control<QAbstractButton>(button)->click(); }
  // Changes what the agent reports and raises StatusChanged, then lets the window catch up.
  void Report(const StatusLines& lines) {
    Agent().SetLines(lines);
    window->AgentEvents().StatusChanged();
    QApplication::processEvents();
  }
  int Picture(const char* button) { return Control(button)->property("picture").toInt(); }
  // The box the window has open for the user, if any.
  static QMessageBox* OpenBox() {
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  }

  QTemporaryDir folder;
  RingCounts rings;
  FakeBackEnd* backEnd = nullptr;
  // Runs on the back end as the window makes it, before the window reads its settings.
  std::function<void(FakeBackEnd&)> prepareBackEnd;
  FakeNotifier* notifier = nullptr;
  OpenedWindow window;
  bool opened = false;
};
