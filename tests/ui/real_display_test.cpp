// The real corvane on an X display of its own with a window manager, driven as a user drives it:
// keys typed and mouse clicks through the X server (xdotool), what is painted read back from the
// screen (ImageMagick's import), what was dialled and keyed read from the lab operator.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "store/account_store.h"
#include "store/contact_store.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/contrast.h"

namespace {

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// What a shell command prints, without its last line break.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Polls check every 100 ms until it holds; false once timeout has passed.
bool Eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout = 15s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!check()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

constexpr QRgb kTheme = 0x9ED379;

class RealDisplay : public EndToEnd {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    for (const char* tool : {"xdotool", "import", "openbox"}) {
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
    }
    windowManager_ = std::make_unique<ChildProcess>(Output("command -v openbox"),
                                                    std::vector<std::string>{"--sm-disable"},
                                                    (root_ / "openbox.log").string());
    ASSERT_TRUE(Eventually([] { return Shell("xdotool get_num_desktops >/dev/null 2>&1"); }))
        << "the window manager did not start";
    StartLab();
    folder_ = root_ / "xdg" / "corvane";
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "settings.ini")
        << "[portal]\nHost=127.0.0.1:" << lab_->Port("portal") << "\n[audio]\nDevice=none\n";
    ASSERT_TRUE(SaveAccount(folder_, {"", "ann", "pw1", "5551001"}));
    for (const auto& [name, number] : {std::pair{"Ann", "5551234"}, {"Echo", "9000"}}) {
      ASSERT_TRUE(AppendContact(folder_, {name, number}));
    }
  }

  void TearDown() override {
    if (window_) {
      window_->Signal(SIGTERM);
      window_->Wait(10s);
    }
    window_.reset();
    windowManager_.reset();
  }

  // Starts corvane signed in to the lab; its log lines come on its standard output.
  void StartWindow() {
    setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    window_ = std::make_unique<ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", std::string("exec '") + CORVANE_WINDOW_PATH +
                                                      "' --no-account-dialog 2>&1"});
    ASSERT_TRUE(WaitForLog("corvane.window: status: Registered"));
    id_ = Output("xdotool search --sync --onlyvisible --pid " + std::to_string(window_->Pid()) +
                 " | head -n 1");
    ASSERT_FALSE(id_.empty());
    ASSERT_TRUE(Shell("xdotool windowactivate --sync " + id_));
  }

  bool WaitForLog(const std::string& line, std::chrono::milliseconds timeout = 20s) {
    return window_->WaitFor([&](const std::string& seen) { return seen == line; }, timeout)
        .has_value();
  }

  // Keys as the keyboard types them, to the window that has the focus.
  void Type(const std::string& text) {
    ASSERT_TRUE(Shell("xdotool type --delay 60 '" + text + "'"));
  }
  void Key(const std::string& key) { ASSERT_TRUE(Shell("xdotool key " + key)); }

  // The window as it is painted on the screen.
  QImage Picture(const std::string& window) {
    const std::filesystem::path file = root_ / "picture.png";
    std::filesystem::remove(file);
    if (!Shell("import -window " + window + " png:" + file.string() + " 2>/dev/null")) return {};
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
  }
  // A picture once two in a row agree: nothing is being drawn any more.
  QImage SettledPicture(const std::string& window) {
    QImage last = Picture(window);
    Eventually([&] {
      std::this_thread::sleep_for(300ms);
      QImage next = Picture(window);
      const bool same = next == last;
      last = next;
      return same;
    });
    return last;
  }

  // The lab's call records (or key records) that contain every given word.
  bool LabHas(const std::string& command, const std::vector<std::string>& words) {
    for (const std::string& line : lab_->Command(command)) {
      bool all = true;
      for (const std::string& word : words) all = all && line.find(word) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
  std::string LabSays(const std::string& command) {
    std::string all;
    for (const std::string& line : lab_->Command(command)) all += line + "\n";
    return all;
  }

  // The centre of the largest patch of colour in the picture, in the window's coordinates.
  static QPoint CentreOf(const QImage& picture, QRgb colour) {
    long x = 0, y = 0, n = 0;
    for (int row = 0; row < picture.height(); ++row) {
      for (int column = 0; column < picture.width(); ++column) {
        if ((picture.pixel(column, row) & 0xFFFFFF) != colour) continue;
        x += column;
        y += row;
        ++n;
      }
    }
    return n == 0 ? QPoint(-1, -1) : QPoint(static_cast<int>(x / n), static_cast<int>(y / n));
  }
  void ClickAt(const QPoint& point) {
    ASSERT_GE(point.x(), 0);
    ASSERT_TRUE(Shell("xdotool mousemove --window " + id_ + " " + std::to_string(point.x()) + " " +
                      std::to_string(point.y()) + " click 1"));
  }

  // Where a window is on the screen, its frame left out.
  static QRect Geometry(const std::string& window) {
    const std::string shown = Output("xdotool getwindowgeometry --shell " + window);
    std::map<std::string, int> values;
    size_t at = 0;
    while (at < shown.size()) {
      const size_t end = std::min(shown.find('\n', at), shown.size());
      const std::string line = shown.substr(at, end - at);
      const size_t equals = line.find('=');
      if (equals != std::string::npos)
        values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
      at = end + 1;
    }
    return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
  }

  // A band of the picture, as a fraction of its height from top to bottom.
  static QImage Band(const QImage& picture, double top, double bottom) {
    return picture.copy(0, static_cast<int>(picture.height() * top), picture.width(),
                        static_cast<int>(picture.height() * (bottom - top)));
  }

  std::filesystem::path folder_;
  std::unique_ptr<ChildProcess> windowManager_;
  std::unique_ptr<ChildProcess> window_;
  std::string id_;
};

// Typed on the empty box, 100 is what is dialled; keys typed in a call reach the operator as key
// messages; after the call the box holds the number called, so Enter (or Call) redials just it.
TEST_F(RealDisplay, TypedNumbersDialTypedKeysSendTonesAndTheBoxRedialsTheNumberAfterTheCall) {
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  Type("100");
  Key("Return");
  ASSERT_TRUE(Eventually([&] { return LabHas("calls", {"number=100 "}); })) << LabSays("calls");
  ASSERT_TRUE(WaitForLog("corvane.window: status: Registered")) << "the call to 100 ended";

  Key("ctrl+a BackSpace");
  Type("9000");
  Key("Return");
  ASSERT_TRUE(WaitForLog("corvane.window: status: Connected"));
  Type("12#");
  ASSERT_TRUE(Eventually([&] { return LabHas("keys", {"12#"}); })) << LabSays("keys");

  // Hang up with the mouse, on the red button.
  ClickAt(CentreOf(SettledPicture(id_), 0xC8322A));
  ASSERT_TRUE(WaitForLog("corvane.window: status: Registered"));
  Key("Return");
  ASSERT_TRUE(WaitForLog("corvane.window: status: Connected"));
  const std::string calls = LabSays("calls");
  EXPECT_NE(calls.find("number=9000 "), calls.rfind("number=9000 ")) << "dialled twice: " << calls;
  EXPECT_EQ(calls.find("number=900012#"), std::string::npos) << calls;
  Key("Return");
  ASSERT_TRUE(WaitForLog("corvane.window: status: Registered"));
}

// The contacts dialog opened from the window keeps its own look: its list's text, measured from
// the pixels on the screen, reads at WCAG AA contrast on the list's ground.
TEST_F(RealDisplay, TheContactsDialogOpenedFromTheWindowIsReadable) {
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  Key("ctrl+n");
  const std::string dialog = Output(
      "xdotool search --sync --onlyvisible --name '^Contacts$' | "
      "head -n 1");
  ASSERT_FALSE(dialog.empty());
  const QImage picture = SettledPicture(dialog);
  ASSERT_FALSE(picture.isNull());
  // The list fills the dialog's upper part: its ground is the commonest colour there that is not
  // the dialog's own, its text the colour that stands out most from that ground (the cores of
  // the glyphs, a few pixels at least, not one stray pixel of a frame).
  std::map<QRgb, int> counts;
  const QImage upper = Band(picture, 0.05, 0.4);
  for (int y = 0; y < upper.height(); ++y) {
    for (int x = 0; x < upper.width(); ++x) {
      const QRgb pixel = upper.pixel(x, y) & 0xFFFFFF;
      if (pixel != kTheme) ++counts[pixel];
    }
  }
  ASSERT_FALSE(counts.empty());
  const QColor ground(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                        return a.second < b.second;
                      })->first);
  QColor text = ground;
  for (const auto& [pixel, count] : counts) {
    if (count >= 5 && Contrast(QColor(pixel), ground) > Contrast(text, ground)) {
      text = QColor(pixel);
    }
  }
  EXPECT_GE(Contrast(text, ground), 4.5)
      << text.name().toStdString() << " on " << ground.name().toStdString();
  EXPECT_GT(Luminance(ground), 0.5)
      << "the window's own black contact list look leaked in: " << ground.name().toStdString();
  Key("Escape");
}

// The dialogs open centred over the window, the connection window too; the notice of a missing
// sound card stands beside the window, over none of its controls.
TEST_F(RealDisplay, DialogsOpenCentredOverTheWindowAndTheNoSoundNoticeBesideIt) {
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  const QRect main = Geometry(id_);
  ASSERT_GT(main.width(), 0);
  std::string notice;
  ASSERT_TRUE(Eventually([&] {
    notice = Output("xdotool search --onlyvisible --pid " + std::to_string(window_->Pid()) +
                    " | grep -vx " + id_ + " | head -n 1");
    return !notice.empty();
  })) << "no notice of the missing sound card";
  EXPECT_FALSE(Geometry(notice).intersects(main)) << "the notice covers the window's controls";

  const auto centredOverWindow = [&](const std::string& keys, const std::string& title) {
    Key(keys);
    const std::string dialog =
        Output("xdotool search --sync --onlyvisible --name '^" + title + "$' | head -n 1");
    ASSERT_FALSE(dialog.empty()) << title;
    const QRect shown = Geometry(dialog);
    EXPECT_LE(std::abs(shown.center().x() - main.center().x()), 16) << title;
    EXPECT_LE(std::abs(shown.center().y() - main.center().y()), 48) << title;
    EXPECT_GE(shown.top(), main.top()) << title << ": its title bar is on the screen";
    Key("Escape");
    EXPECT_TRUE(Eventually([&] {
      return Output("xdotool search --onlyvisible --name '^" + title + "$'").empty();
    })) << title;
  };
  centredOverWindow("ctrl+n", "Contacts");
  centredOverWindow("alt+d o", "Connection");
}

// The keypad keeps its shape: a re-layout (Reconnect) leaves every key, the focused one too, as
// it was, and a call starting moves nothing below the status line.
TEST_F(RealDisplay, TheKeypadKeepsItsShapeThroughReconnectAndACall) {
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  Type("9000");
  // A call starting moves nothing below the status line: the keys' rows lie between the number
  // box and the call row, the tool row at the bottom.
  const QImage idle = SettledPicture(id_);
  ASSERT_FALSE(idle.isNull());
  Key("Return");
  ASSERT_TRUE(WaitForLog("corvane.window: status: Connected"));
  const QImage calling = SettledPicture(id_);
  EXPECT_TRUE(Band(calling, 0.4, 0.7) == Band(idle, 0.4, 0.7)) << "the keypad moved";
  EXPECT_TRUE(Band(calling, 0.85, 1.0) == Band(idle, 0.85, 1.0)) << "the tool row moved";
  Key("Return");
  ASSERT_TRUE(WaitForLog("corvane.window: status: Registered"));

  // The focus on a key, then re-layouts: a call started and ended with the mouse, Reconnect.
  Key("Tab");
  const QImage before = SettledPicture(id_);
  ClickAt(CentreOf(before, 0x2E9B3A));
  ASSERT_TRUE(WaitForLog("corvane.window: status: Connected"));
  ClickAt(CentreOf(SettledPicture(id_), 0xC8322A));
  ASSERT_TRUE(WaitForLog("corvane.window: status: Registered"));
  Key("ctrl+r");
  ASSERT_TRUE(WaitForLog("corvane.window: signing in"));
  ASSERT_TRUE(WaitForLog("corvane.window: status: Registered"));
  QImage after;
  EXPECT_TRUE(Eventually([&] {
    after = SettledPicture(id_);
    return Band(after, 0.3, 1.0) == Band(before, 0.3, 1.0);
  })) << "the keys changed through a call and Reconnect";
  if (HasFailure()) {
    before.save(QString::fromStdString((root_ / "before.png").string()));
    after.save(QString::fromStdString((root_ / "after.png").string()));
    idle.save(QString::fromStdString((root_ / "idle.png").string()));
    calling.save(QString::fromStdString((root_ / "calling.png").string()));
  }
}

// A system tray that starts after the window (an X desktop's panel coming up later) is joined
// as it starts: the dialer's icon is docked in it, and the close box ([ui] CloseToTray) now hides
// the window to it instead of ending the dialer.
TEST_F(RealDisplay, ATrayStartedAfterTheWindowIsJoined) {
  if (!Have("trayer")) GTEST_SKIP() << "trayer is not installed (scripts/install-deps)";
  std::ofstream(folder_ / "settings.ini", std::ios::app) << "[ui]\nCloseToTray=true\n";
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  ChildProcess tray(Output("command -v trayer"), {}, (root_ / "trayer.log").string());
  ASSERT_TRUE(WaitForLog("corvane.window: joined the system tray", 10s));

  // Docked: one of the dialer's windows now lies inside one of the tray's.
  const auto windowsOf = [](pid_t pid) {
    std::vector<std::string> ids;
    std::string all = Output("xdotool search --pid " + std::to_string(pid));
    for (size_t at = 0; at < all.size();) {
      const size_t end = std::min(all.find('\n', at), all.size());
      ids.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    return ids;
  };
  EXPECT_TRUE(Eventually([&] {
    for (const std::string& trayWindow : windowsOf(tray.Pid())) {
      const std::string inside = Output("xwininfo -tree -int -id " + trayWindow);
      for (const std::string& ours : windowsOf(window_->Pid())) {
        if (inside.find(" " + ours + " ") != std::string::npos) return true;
      }
    }
    return false;
  })) << "the dialer's icon is not in the tray";

  ASSERT_TRUE(Shell("xdotool windowactivate --sync " + id_ + " key --clearmodifiers alt+F4"));
  EXPECT_TRUE(Eventually([&] {
    return Output("xdotool search --onlyvisible --pid " + std::to_string(window_->Pid()) +
                  " | grep -x " + id_)
        .empty();
  })) << "the close box did not hide the window to the tray";
  std::this_thread::sleep_for(500ms);
  std::ifstream stat("/proc/" + std::to_string(window_->Pid()) + "/stat");
  std::string pid, name, state;
  stat >> pid >> name >> state;
  EXPECT_TRUE(state != "" && state != "Z") << "the dialer ended";
}

}  // namespace
