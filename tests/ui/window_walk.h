// Opens every window of the dialer as the user opens them from the main window (the account,
// contacts, call-log, SMS and audio dialogs, the connection panel, the about box, the
// incoming-call question and a message box) and hands each, while it is on the screen, to a
// visitor; then closes it as the user would. The tests of the translations and of what a
// screen reader reads walk the same windows.
#pragma once

#include <QDir>
#include <QMessageBox>
#include <QStringList>
#include <functional>

#include "store/contact_store.h"
#include "tests/dialogs/fake_audio_devices.h"
#include "tests/ui/window_fixture.h"
#include "ui/connection_panel.h"

// The languages the dialer ships a translation of (translations/corvane_LANG.ts).
inline QStringList ShippedLanguages() {
  QStringList languages;
  const QDir folder(QStringLiteral(CORVANE_SOURCE_DIR "/translations"));
  for (const QString& file : folder.entryList({QStringLiteral("corvane_*.ts")}, QDir::Files)) {
    languages << file.mid(8, file.size() - 8 - 3);
  }
  return languages;
}

class WindowWalk : public WindowTest {
 protected:
  using Visit = std::function<void(const QString& name, QWidget& window)>;

  // The lines of a signed-in window in a call, every line holding a text.
  static StatusLines BusyLines() {
    return {.title = "Corvane Lab",
            .footer = "Call Phones",
            .status = "Connected",
            .error = "Call ended",
            .balance = "Balance : 10.00",
            .duration = "Duration 01:15",
            .registered = true,
            .callUp = true};
  }

  void WalkEveryWindow(const Visit& visit) {
    EXPECT_TRUE(AppendContact(Folder(), {"Ann", "5551234"}));
    Open();
    backEnd->makeAudioDevices = [] { return std::make_unique<FakeAudioDevices>(); };
    Report(BusyLines());
    visit(QStringLiteral("main window"), *window);
    const auto modal = [&](const char* name, const std::function<void()>& open) {
      bool seen = false;
      WhenModalOpens([&](QWidget* dialog) {
        seen = true;
        visit(QString::fromUtf8(name), *dialog);
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
          box->done(QMessageBox::Cancel);
        } else {
          dialog->close();
        }
      });
      open();
      EXPECT_TRUE(seen) << name;
    };
    modal("account dialog", [&] { Control<QAction>("accountAction")->trigger(); });
    modal("contacts dialog", [&] { Click("contactButton"); });
    modal("call-log dialog", [&] { Click("callLogButton"); });
    modal("SMS dialog", [&] { Click("smsButton"); });
    modal("audio dialog", [&] { Control<QAction>("audioAction")->trigger(); });
    modal("about box", [&] { Click("aboutButton"); });
    Control<QAction>("connectionAction")->trigger();
    QApplication::processEvents();
    if (auto* panel = window->findChild<ConnectionPanel*>()) {
      visit(QStringLiteral("connection panel"), *panel);
      panel->close();
    } else {
      ADD_FAILURE() << "no connection panel";
    }
    Report({.status = "Incoming Call#", .registered = true, .callOffered = true});
    window->AgentEvents().IncomingCall();
    QApplication::processEvents();
    if (auto* question = window->findChild<QMessageBox*>("incomingCallQuestion")) {
      visit(QStringLiteral("incoming-call question"), *question);
      question->done(QMessageBox::No);
    } else {
      ADD_FAILURE() << "no incoming-call question";
    }
    Report(BusyLines());
    window->AgentEvents().ShowMessage(FixedBuffer("server said"), FixedBuffer("SMS Sent"), 0, 0);
    QApplication::processEvents();
    if (auto* box = window->findChild<QMessageBox*>("messageBox")) {
      visit(QStringLiteral("message box"), *box);
      box->done(QMessageBox::Ok);
    } else {
      ADD_FAILURE() << "no message box";
    }
    QApplication::processEvents();
  }
};
