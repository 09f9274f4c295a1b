// The look as a subscriber reads it: every text the theme colours reaches WCAG 2.1 AA contrast
// against what it is drawn on, in the main window and in every dialog and message box.
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <cmath>

#include "dialogs/audio_dialog.h"
#include "dialogs/call_log_dialog.h"
#include "dialogs/contacts_dialog.h"
#include "dialogs/sms_dialog.h"
#include "store/account_store.h"
#include "store/call_log_store.h"
#include "store/contact_store.h"
#include "tests/dialogs/fake_audio_devices.h"
#include "tests/support/contrast.h"
#include "tests/ui/window_fixture.h"
#include "ui/account_dialog.h"
#include "ui/connection_panel.h"
#include "ui/pictures.h"
#include "widgets/message_boxes.h"

namespace {

// 14 pt bold or 18 pt is large text, for which 3:1 suffices.
bool Large(const QFont& font) {
  return font.pointSizeF() >= 18 || (font.bold() && font.pointSizeF() >= 14);
}

struct Reading {
  QString where;
  QColor text, background;
  bool large;
};

// Every visible label of a shown top-level window: its text colour, and the colour it stands on
// as painted (a pixel of its own rectangle next to its top-left corner, where no glyph is).
std::vector<Reading> ReadLabels(QWidget& top, const QString& name) {
  const QImage painted = top.grab().toImage();
  std::vector<Reading> readings;
  for (QLabel* label : top.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    const QPoint corner = label->mapTo(&top, QPoint(1, 1)) * painted.devicePixelRatio();
    readings.push_back({name + " " + label->objectName() + " \"" + label->text().left(20) + "\"",
                        label->palette().color(label->foregroundRole()), painted.pixelColor(corner),
                        Large(label->font())});
  }
  for (QLineEdit* edit : top.findChildren<QLineEdit*>()) {
    if (!edit->isVisible()) continue;
    readings.push_back({name + " " + edit->objectName(), edit->palette().color(QPalette::Text),
                        edit->palette().color(QPalette::Base), Large(edit->font())});
  }
  // A list's rows: its text on the ground painted inside it, next to its top-left corner.
  for (QAbstractItemView* view : top.findChildren<QAbstractItemView*>()) {
    if (!view->isVisible() || view->model() == nullptr) continue;
    const QPoint corner = view->viewport()->mapTo(&top, QPoint(1, 1)) * painted.devicePixelRatio();
    readings.push_back({name + " " + view->objectName(), view->palette().color(QPalette::Text),
                        painted.pixelColor(corner), Large(view->font())});
  }
  return readings;
}

// How each named control of a window is drawn: its font and its text and ground colours.
QStringList LookOf(QWidget& top) {
  QStringList look;
  for (QWidget* control : top.findChildren<QWidget*>()) {
    if (control->objectName().isEmpty() || control->objectName().startsWith("qt_")) continue;
    const QPalette& p = control->palette();
    look << control->objectName() + " " + control->font().toString() + " " +
                p.color(control->foregroundRole()).name() + " " +
                p.color(control->backgroundRole()).name() + " " + p.color(QPalette::Text).name() +
                " " + p.color(QPalette::Base).name();
  }
  look.sort();
  return look;
}

void ExpectReadable(const std::vector<Reading>& readings) {
  EXPECT_FALSE(readings.empty());
  for (const Reading& r : readings) {
    const double needed = r.large ? 3.0 : 4.5;
    EXPECT_GE(Contrast(r.text, r.background), needed)
        << r.where.toStdString() << ": " << r.text.name().toStdString() << " on "
        << r.background.name().toStdString();
  }
}

TEST_F(WindowTest, EveryThemedTextReachesAaContrastInTheWindowAndEveryDialog) {
  ASSERT_TRUE(SaveAccount(Folder(), {"", "ann", "pw1", "5551001"}));
  Open();
  Report({.title = "Corvane Lab",
          .footer = "Call Phones",
          .status = "Registered",
          .error = "Call ended",
          .balance = "Balance : 10.00",
          .duration = "Duration 01:15"});
  std::vector<Reading> readings = ReadLabels(*window, "main window");
  auto* bar = Control<QMenuBar>("menuBar");
  readings.push_back({"menu bar", bar->palette().color(QPalette::ButtonText),
                      window->grab().toImage().pixelColor(bar->mapTo(window.get(), QPoint(1, 1))),
                      false});
  Report({.status = "Connected", .callUp = true, .muted = true});
  {
    // Its checked look comes from the sheet's :checked rule, which the palette does not show:
    // the text is the painted pixel that stands out most from the button's ground.
    auto* mute = Control<QWidget>("muteButton");
    const QImage painted = mute->grab().toImage();
    const QColor ground = painted.pixelColor(3, 3);
    QColor text = ground;
    for (int y = 0; y < painted.height(); ++y) {
      for (int x = 0; x < painted.width(); ++x) {
        if (Contrast(painted.pixelColor(x, y), ground) > Contrast(text, ground)) {
          text = painted.pixelColor(x, y);
        }
      }
    }
    readings.push_back({"Mute, checked", text, ground, false});
  }
  Report({.status = "Registered", .balance = "Balance : 0.10"});
  for (Reading& r : ReadLabels(*window, "main window, low balance")) {
    if (r.where.contains(QStringLiteral("balanceLine"))) readings.push_back(r);
  }

  // Each dialog as the window opens it, its child, and alone: the same look, readable.
  FakeAudioDevices devices;
  const auto readDialog = [&](const QString& name, const std::function<QDialog*(QWidget*)>& make) {
    std::unique_ptr<QDialog> child(make(window.get()));
    child->show();
    QApplication::processEvents();
    for (Reading& r : ReadLabels(*child, name)) readings.push_back(r);
    std::unique_ptr<QDialog> alone(make(nullptr));
    alone->show();
    QApplication::processEvents();
    EXPECT_EQ(LookOf(*child).join("\n").toStdString(), LookOf(*alone).join("\n").toStdString())
        << name.toStdString();
  };
  readDialog("account", [&](QWidget* parent) { return new CorvaneSetting(Folder(), parent); });
  ASSERT_TRUE(AppendContact(Folder(), {"Ann", "5551234"}));
  readDialog("contacts", [&](QWidget* parent) { return new CAddNewContact(Folder(), parent); });
  ASSERT_TRUE(AppendCallLog(Folder(), MakeCallLogEntry("5551234", 0, "Duration 00:01")));
  readDialog("call log", [&](QWidget* parent) { return new CCallLogDlg(Folder(), parent); });
  readDialog("SMS", [&](QWidget* parent) {
    return new CSmsDialog(Folder(), {"127.0.0.1:1", "u", "p", "5550100"}, parent);
  });
  readDialog("audio", [&](QWidget* parent) {
    return new AudioDialog(Folder(), DialerSettings{}, devices, parent);
  });
  readDialog("connection", [&](QWidget* parent) {
    return new ConnectionPanel([] { return ConnectionReport{}; }, parent);
  });
  readDialog("message box", [&](QWidget* parent) {
    return new QMessageBox(QMessageBox::Information, kApplicationName, QStringLiteral("SMS Sent"),
                           QMessageBox::Ok, parent);
  });
  ExpectReadable(readings);
}

TEST_F(WindowTest, AMessageBoxIsWideEnoughForItsTitle) {
  Open();
  QMessageBox box(QMessageBox::Information, kApplicationName, QStringLiteral("SMS Sent"),
                  QMessageBox::Ok, window.get());
  box.show();
  QApplication::processEvents();
  // The title bar holds the title beside the window menu's icon and three buttons, each about
  // two title heights across.
  const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
  EXPECT_GE(box.width(), title.horizontalAdvance(kApplicationName) + 8 * title.height());
}

// A word wider than the box (a path, a long number) wraps; the box's text reads as it was given.
TEST_F(WindowTest, AMessageBoxWrapsALongWordInsteadOfCuttingIt) {
  Open();
  const QString path = QStringLiteral(
      "/home/someone/.local/share/corvane-with-a-long-folder-name/and/deeper/settings.ini");
  const QString texts[] = {
      path + QStringLiteral(" holds a password and was open to other users; it is now private"),
      QStringLiteral("The link's number 1234567890123456789012345678901234567890123456789012345 "
                     "has 55 characters; at most 49 can be dialled"),
      QStringLiteral("SMS Sent"),
  };
  for (const QString& text : texts) {
    QMessageBox box(QMessageBox::Information, kApplicationName, text, QMessageBox::Ok,
                    window.get());
    box.show();
    QApplication::processEvents();
    QLabel* label = nullptr;
    for (QLabel* shown : box.findChildren<QLabel*>()) {
      if (shown->isVisible() && QString(shown->text()).remove(kBreakMark) == text) label = shown;
    }
    ASSERT_NE(label, nullptr) << text.toStdString();
    // The text as the label lays it out, wrapped at the label's width, fits that width.
    const QRect inside = label->contentsRect();
    const QRect laidOut = label->fontMetrics().boundingRect(QRect(0, 0, inside.width(), 10000),
                                                            Qt::TextWordWrap, label->text());
    EXPECT_LE(laidOut.width(), inside.width()) << text.toStdString();
    EXPECT_LE(laidOut.height(), inside.height()) << text.toStdString();
    EXPECT_LE(label->geometry().right(), box.rect().right()) << text.toStdString();
    EXPECT_EQ(box.text(), text) << "the box's text is the one given";
  }
  EXPECT_EQ(BreakableText(QStringLiteral("SMS Sent")), QStringLiteral("SMS Sent"));
}

// The keys draw one frame: the button's own, from the style sheet; the picture inside is only the
// sign, on a transparent ground.
TEST_F(WindowTest, EachKeyHasOneFrameAndItsPictureGrowsWithTheWindow) {
  Open();
  auto* key = Control<QPushButton>("key5");
  EXPECT_EQ(key->property("look").toString(), "key");
  const QImage picture = key->icon().pixmap(key->iconSize()).toImage();
  EXPECT_EQ(picture.pixelColor(1, 1).alpha(), 0) << "the picture draws no frame of its own";
  EXPECT_EQ(picture.pixelColor(picture.width() / 2, 1).alpha(), 0);

  const QSize before = key->iconSize();
  window->resize(window->size() * 3 / 2);
  QApplication::processEvents();
  EXPECT_GT(key->iconSize().height(), before.height() * 5 / 4);
  const QImage larger = key->icon().pixmap(key->iconSize()).toImage();
  EXPECT_GT(larger.height(), picture.height() * 5 / 4);
}

// A re-layout (a new status line, Reconnect, a call starting and ending) leaves every key, the
// focused one too, the size it had, and the lines above the keypad keep their height when empty.
TEST_F(WindowTest, TheKeypadKeepsItsShapeThroughReLayoutsAndCalls) {
  Open();
  Report({.status = "Registered", .balance = "Balance : 10.00"});
  const auto keys = [this] {
    QStringList shape;
    for (const KeypadKey& key : kKeypad) {
      auto* button = Control<QPushButton>(key.objectName);
      const QPoint at = button->mapTo(window.get(), QPoint());
      shape << QStringLiteral("%1 at %2,%3 %4x%5 picture %6x%7")
                   .arg(key.caption)
                   .arg(at.x())
                   .arg(at.y())
                   .arg(button->width())
                   .arg(button->height())
                   .arg(button->iconSize().width())
                   .arg(button->iconSize().height());
    }
    return shape.join("\n").toStdString();
  };
  const std::string before = keys();
  Control("key5")->setFocus();
  for (int round = 0; round < 3; ++round) {
    Click("reconnectButton");
    Report({.status = "Calling#", .balance = "Balance : 10.00", .callUp = true});
    Report({.status = "Connected",
            .error = "",
            .balance = "Balance : 10.00",
            .duration = "Duration 00:01",
            .callUp = true});
    Report({.status = "Registered", .error = "Call ended", .balance = "Balance : 10.00"});
  }
  EXPECT_EQ(keys(), before);
  const QSize one = Control<QPushButton>("key1")->size();
  for (const KeypadKey& key : kKeypad) {
    auto* button = Control<QPushButton>(key.objectName);
    EXPECT_LE(std::abs(button->width() - one.width()), 1) << key.caption;
    EXPECT_LE(std::abs(button->height() - one.height()), 1) << key.caption;
  }
}

}  // namespace

namespace {

// At a scale factor above 1 (ctest runs this again with QT_SCALE_FACTOR=2) the keypad's pictures
// are drawn from their vectors with as many pixels as the screen has, not stretched from a
// picture of the logical size.
TEST_F(WindowTest, KeypadPicturesAreDrawnAtTheScreensScale) {
  Open();
  const qreal scale = window->devicePixelRatioF();
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
    EXPECT_DOUBLE_EQ(scale, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
  }
  auto* key = Control<QPushButton>("key8");
  const QSize logical = key->iconSize();
  const QImage drawn = key->icon().pixmap(logical, scale).toImage();
  EXPECT_DOUBLE_EQ(drawn.devicePixelRatio(), scale);
  EXPECT_EQ(drawn.size(), key->icon().actualSize(logical) * scale);

  const QImage grabbed = key->grab().toImage();
  EXPECT_DOUBLE_EQ(grabbed.devicePixelRatio(), scale);
  if (scale > 1) {
    const QImage stretched =
        key->icon()
            .pixmap(logical, 1.0)
            .toImage()
            .scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_NE(drawn.convertToFormat(QImage::Format_ARGB32),
              stretched.convertToFormat(QImage::Format_ARGB32))
        << "a stretched bitmap";
    // Edges: a vector drawing has more distinct grey levels along the glyph than its blow-up.
    const auto levels = [](const QImage& image) {
      QSet<int> alphas;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) alphas.insert(image.pixelColor(x, y).alpha());
      }
      return alphas.size();
    };
    EXPECT_GT(levels(drawn), levels(stretched) / 2);
  }
}

}  // namespace
