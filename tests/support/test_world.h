// TestWorld: the machine a test process sees, decided by the test and not by the desktop it
// happens to run on. Entering it sets, for this process and everything it starts:
//   - HOME, the XDG folders and XDG_RUNTIME_DIR (0700) in a throw-away folder, removed again
//     when the world is left; XDG_DATA_DIRS and XDG_CONFIG_DIRS to the system's defaults;
//   - DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS to "disabled:" (nothing starts a
//     bus by itself), or the session bus to a private dbus-daemon when the test needs one;
//   - no DISPLAY, WAYLAND_DISPLAY or XAUTHORITY and QT_QPA_PLATFORM=offscreen, or a private
//     Xvfb and QT_QPA_PLATFORM=xcb when the test needs a display;
//   - PULSE_SERVER to a socket nobody listens on (so no sound server is found or spawned), or
//     to a private PulseAudio with one null sink when the test needs a sound server;
//   - LANG and LC_ALL to C.UTF-8, no LANGUAGE or other LC_ variable; TZ=UTC; umask 022;
//   - none of the variables through which a desktop changes what Qt, GTK, fontconfig, PortAudio's
//     JACK, a proxy or the dialer itself do (every QT_ and CORVANE_ variable but this world's
//     own, the desktop's session manager and its name, accessibility-bus and proxy variables).
// A test that is about one of these (a language, a time zone) sets it itself afterwards.
//
// The needs come from CORVANE_TEST_NEEDS ("bus", "display", "sound", separated by spaces or
// commas), which ctest sets through corvane_add_test(... NEEDS ...) and a developer may set by
// hand. A process started inside a world (CORVANE_TEST_WORLD names its folder) keeps that world
// as it is: a test main run by corvane-test-world, or a test's own child, changes nothing.
//
// Threads: enter the world first thing in main, before any thread starts and before Qt reads
// the environment; leave it (destroy it) last. Ownership: the world owns its folder and the
// daemons it started (each dies with this process too, even when it crashes).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class TestWorld {
 public:
  // The needs are read from CORVANE_TEST_NEEDS. Throws std::runtime_error when a daemon the
  // test needs does not start.
  TestWorld();
  // Needs given by the caller (corvane-test-world's --needs), on top of CORVANE_TEST_NEEDS.
  explicit TestWorld(const std::string& needs);
  ~TestWorld();
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  // The world's throw-away folder; empty when this process kept the world it was started in.
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  void Enter(const std::string& needs);
  void Leave();
  void StartBus();
  void StartDisplay();
  void StartSoundServer();

  std::filesystem::path folder_;
  std::vector<pid_t> daemons_;
};
