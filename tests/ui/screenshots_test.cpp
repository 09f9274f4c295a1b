// The pictures of the README: the main window idle and in a call, and each dialog, drawn on Qt's
// offscreen platform into CORVANE_SCREENSHOT_DIR (make screenshot copies them into docs/).
#include <QDir>
#include <QFontInfo>
#include <QLineEdit>

#include "dialogs/audio_dialog.h"
#include "dialogs/call_log_dialog.h"
#include "dialogs/contacts_dialog.h"
#include "dialogs/sms_dialog.h"
#include "store/account_store.h"
#include "store/call_log_store.h"
#include "store/contact_store.h"
#include "tests/dialogs/fake_audio_devices.h"
#include "tests/ui/window_fixture.h"
#include "ui/account_dialog.h"
#include "ui/connection_panel.h"
#include "ui/translations.h"

namespace {

class Screenshots : public WindowTest {
 protected:
  // Saves the widget as it stands under name.png; true when the picture holds something.
  static void Save(QWidget& widget, const char* name) {
    widget.show();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    const QString path = QDir(QStringLiteral(CORVANE_SCREENSHOT_DIR)).filePath(name);
    QDir().mkpath(QStringLiteral(CORVANE_SCREENSHOT_DIR));
    ASSERT_TRUE(image.save(path + QStringLiteral(".png"))) << name;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 20) << name << ": a blank picture";
  }
};

// The pictures are drawn in DejaVu Sans, the one family of their fonts, whatever the machine has.
TEST_F(Screenshots, AreDrawnInTheirOwnFonts) {
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), "DejaVu Sans");
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), "DejaVu Sans");
}

TEST_F(Screenshots, TheMainWindowIdleAndInACall) {
  ASSERT_TRUE(SaveAccount(Folder(), {"", "ann", "pw1", "5551001"}));
  Open();
  Report({.title = "Corvane Lab",
          .footer = "Call Phones",
          .status = "Registered",
          .balance = "Balance : 10.00",
          .registered = true});
  Save(*window, "main-window");
  NumberBox()->setEditText(QStringLiteral("9000"));
  Report({.title = "Corvane Lab",
          .footer = "Call Phones",
          .status = "Connected",
          .balance = "Balance : 10.00",
          .duration = "Duration 01:15",
          .registered = true,
          .callUp = true});
  Save(*window, "main-window-call");
}

// The window as an Arabic (right to left, the keypad as on every phone) and a Spanish user see it.
TEST_F(Screenshots, TheMainWindowInArabicAndSpanish) {
  ASSERT_TRUE(SaveAccount(Folder(), {"", "ann", "pw1", "5551001"}));
  for (const char* language : {"ar", "es"}) {
    const Translations translations(QLocale(QString::fromLatin1(language)),
                                    QStringLiteral(CORVANE_TRANSLATIONS_DIR));
    ASSERT_EQ(translations.Language(), QString::fromLatin1(language));
    Open();
    NumberBox()->setEditText(QStringLiteral("9000"));
    Report({.title = "Corvane Lab",
            .footer = "Call Phones",
            .status = "Connected",
            .balance = "Balance : 10.00",
            .duration = "Duration 01:15",
            .registered = true,
            .callUp = true});
    Save(*window, (std::string("main-window-") + language).c_str());
    window.reset();
  }
}

TEST_F(Screenshots, EachDialog) {
  ASSERT_TRUE(SaveAccount(Folder(), {"", "ann", "pw1", "5551001"}));
  for (const auto& [name, number] : {std::pair{"Ann", "5551234"}, {"Echo", "9000"}}) {
    ASSERT_TRUE(AppendContact(Folder(), {name, number}));
  }
  std::time_t ended = 1709654649;  // 2024-03-05, afternoon
  for (const auto& [number, duration] :
       {std::pair{"9000", "Duration 01:15"}, {"5551234", "Duration 12:03"}}) {
    ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry(number, ended, duration)));
    ended += 3600;
  }
  // Each dialog as the window opens it: its child.
  Open();
  QWidget* parent = window.get();
  CorvaneSetting account(Folder(), parent);
  Save(account, "account-dialog");
  CAddNewContact contacts(Folder(), parent, &window->Contacts());
  Save(contacts, "contacts-dialog");
  CCallLogDlg callLog(Folder(), parent, &window->CallLog());
  Save(callLog, "call-log-dialog");
  CSmsDialog sms(Folder(), {"127.0.0.1:1", "u", "p", "5550100"}, parent, &window->Contacts());
  sms.PresetRecipients("5551234,9000");
  sms.findChild<QLineEdit*>(QStringLiteral("messageEdit"))->setText(QStringLiteral("See you at 8"));
  Save(sms, "sms-dialog");
  FakeAudioDevices devices;
  AudioDialog audio(Folder(), DialerSettings{}, devices, parent);
  Save(audio, "audio-dialog");
  ConnectionReport report;
  report.connectionState = kOnline;
  report.portalAnswerMs = 42;
  report.registrationChannel = 17;
  report.registrationMs = 12;
  report.keepAlivePeriodSeconds = 30;
  report.sinceLastAcknowledgementMs = 4000;
  ConnectionPanel connection([report] { return report; }, parent);
  Save(connection, "connection-dialog");
}

}  // namespace
