/*
 * Gives a test process a private environment: a temporary folder as its home, desktop variables
 * cleared, fixed locale and time zone, and an offscreen display. On request it also starts a
 * session bus, a virtual X display or a sound server, and points the matching variable at each
 * once it is up. Requests come from the constructor's argument and from CORVANE_TEST_NEEDS, as
 * words separated by spaces or commas. The daemons started are kept in a list, which Leave uses to
 * stop them before it deletes the folder. The environment changes apply to the whole process and
 * are not undone on leaving.
 */
#include "tests/support/test_world.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// How long a daemon may take to come up on a loaded machine before the test gives up on it.
constexpr auto kDaemonStart = 60s;

// Variables that describe the desktop the tests happen to run on, by prefix and by name.
constexpr std::string_view kClearedPrefixes[] = {
    "QT_",  "CORVANE_", "LC_",    "XDG_",    "DBUS_", "PULSE_",     "GTK_",
    "GDK_", "KDE_",     "GNOME_", "AT_SPI_", "JACK_", "FONTCONFIG_"};
// Names are compared with case, so the proxy variables are listed in both spellings.
constexpr std::string_view kClearedNames[] = {
    "DISPLAY",         "WAYLAND_DISPLAY", "XAUTHORITY",   "LANGUAGE",         "SESSION_MANAGER",
    "DESKTOP_SESSION", "XMODIFIERS",      "NO_AT_BRIDGE", "ALSA_CONFIG_PATH", "AUDIODEV",
    "http_proxy",      "https_proxy",     "ftp_proxy",    "all_proxy",        "no_proxy",
    "HTTP_PROXY",      "HTTPS_PROXY",     "FTP_PROXY",    "ALL_PROXY",        "NO_PROXY"};
// This world's own variables, kept through the clearing.
constexpr std::string_view kOwnPrefix = "CORVANE_TEST_";

// The own prefix is tested first because "CORVANE_" is among the cleared prefixes:
// CORVANE_TEST_NEEDS stays, while any other CORVANE_ variable goes.
bool Cleared(std::string_view name) {
  if (name.substr(0, kOwnPrefix.size()) == kOwnPrefix) return false;
  for (std::string_view prefix : kClearedPrefixes) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  for (std::string_view exact : kClearedNames) {
    if (name == exact) return true;
  }
  return false;
}

void ClearDesktopVariables() {
  // The names are copied before anything is unset, since unsetenv changes the very array this loop
  // walks.
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view assignment(*entry);
    const std::string_view name = assignment.substr(0, assignment.find('='));
    if (Cleared(name)) names.emplace_back(name);
  }
  for (const std::string& name : names) unsetenv(name.c_str());
}

void Set(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

void MakeFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// Matches whole words only. In "bus, sound" the comma and the space enclose an empty word, which
// equals no name asked for and is passed over.
bool Needed(const std::string& needs, std::string_view what) {
  size_t at = 0;
  while (at < needs.size()) {
    const size_t end = needs.find_first_of(" ,", at);
    const std::string_view word =
        std::string_view(needs).substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (word == what) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// Starts a daemon that dies with this process. Its standard output and error go to log; when
// announceFd is not -1, the write end of a pipe is its descriptor 3 and the read end is
// returned through *announcement.
pid_t StartDaemon(const std::vector<std::string>& args, const std::filesystem::path& log,
                  int* announcement) {
  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of daemons started later; a stray copy of the write end
  // would hide this daemon's exit from the reader.
  if (announcement != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw std::runtime_error("test world: no pipe for " + args.front());
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Taken before the fork so that the child can tell whether its parent is still the same process.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after the prctl call. If it died earlier,
    // the child already has another parent and must leave by itself.
    if (getppid() != parent) _exit(127);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0) dup2(devNull, 0);
    if (announcement != nullptr) dup2(pipeFds[1], 3);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and buffered output that the
    // child inherited from the test process.
    _exit(127);
  }
  if (announcement != nullptr) {
    // With the parent's write end closed, a daemon that dies ends the pipe, and ReadAnnouncement
    // fails at once instead of waiting out its time.
    close(pipeFds[1]);
    *announcement = pipeFds[0];
  }
  if (pid < 0) throw std::runtime_error("test world: cannot start " + args.front());
  return pid;
}

// The first line written to fd, within the daemons' bound; the descriptor is closed.
std::string ReadAnnouncement(int fd, const std::string& what, const std::filesystem::path& log) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kDaemonStart;
  // A line may arrive in pieces, so chunks are gathered until a line feed turns up. The time left
  // is worked out anew on each round, which makes the bound cover the whole wait and not each
  // read.
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    char chunk[256];
    ssize_t got = 0;
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
        (got = read(fd, chunk, sizeof chunk)) <= 0) {
      close(fd);
      std::ifstream said(log);
      throw std::runtime_error("test world: " + what + " did not start; it said:\n" +
                               std::string(std::istreambuf_iterator<char>(said), {}));
    }
    line.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return line.substr(0, line.find('\n'));
}

// Tries a real connection, because a socket's file can exist before anyone accepts on it.
bool Listening(const std::filesystem::path& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte is left out of the copy so that the zeroed address keeps its closing zero.
  socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

}  // namespace

TestWorld::TestWorld() : TestWorld(std::string()) {}

TestWorld::TestWorld(const std::string& needs) {
  const char* inside = std::getenv("CORVANE_TEST_WORLD");
  // A process started from inside a world inherits this variable and shares that world. folder_
  // and daemons_ then stay empty, so its destructor removes nothing that belongs to the outer one.
  // The folder must still exist, so a name left over from a finished world does not count.
  if (inside != nullptr && std::filesystem::is_directory(inside)) return;
  const char* asked = std::getenv("CORVANE_TEST_NEEDS");
  Enter(needs + " " + (asked != nullptr ? asked : ""));
}

void TestWorld::Enter(const std::string& needs) {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-world-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("test world: no folder");
  folder_ = pattern;
  const std::filesystem::path home = folder_ / "home";
  MakeFolder(home);
  MakeFolder(folder_ / "run");

  // Must come before the settings below, several of which have names that it would clear again.
  ClearDesktopVariables();
  Set("CORVANE_TEST_WORLD", folder_.string());
  Set("HOME", home.string());
  Set("XDG_CONFIG_HOME", (home / ".config").string());
  Set("XDG_DATA_HOME", (home / ".local/share").string());
  Set("XDG_STATE_HOME", (home / ".local/state").string());
  Set("XDG_CACHE_HOME", (home / ".cache").string());
  Set("XDG_RUNTIME_DIR", (folder_ / "run").string());
  Set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  Set("XDG_CONFIG_DIRS", "/etc/xdg");
  Set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  Set("DBUS_SYSTEM_BUS_ADDRESS", "disabled:");
  Set("QT_QPA_PLATFORM", "offscreen");
  // Names a socket inside the private folder, so that sound clients do not find the desktop's
  // server; StartSoundServer replaces it when sound is needed.
  Set("PULSE_SERVER", "unix:" + (folder_ / "run/no-sound-server").string());
  Set("JACK_NO_START_SERVER", "1");
  Set("NO_AT_BRIDGE", "1");
  Set("LANG", "C.UTF-8");
  Set("LC_ALL", "C.UTF-8");
  Set("TZ", "UTC");
  // Makes the C library take up the new TZ value now.
  tzset();
  umask(022);

  try {
    if (Needed(needs, "bus")) StartBus();
    if (Needed(needs, "display")) StartDisplay();
    if (Needed(needs, "sound")) StartSoundServer();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so daemons already
    // started and the folder are cleaned up here.
    Leave();
    throw;
  }
}

void TestWorld::StartBus() {
  // The session bus of a desktop, less the services of the machine: only what a test puts in
  // its own data home can be started by the bus.
  const std::filesystem::path config = folder_ / "session-bus.conf";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the daemon reads it.
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n  <type>session</type>\n"
         "  <listen>unix:dir="
      << (folder_ / "run").string()
      << "</listen>\n  <auth>EXTERNAL</auth>\n"
         "  <servicedir>"
      << std::getenv("XDG_DATA_HOME")
      << "/dbus-1/services</servicedir>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
         "</busconfig>\n";
  const std::filesystem::path log = folder_ / "bus.log";
  int announcement = -1;
  // The daemon goes on the list before its announcement is awaited, so Leave can stop it if that
  // wait throws.
  daemons_.push_back(StartDaemon(
      {"dbus-daemon", "--nofork", "--config-file=" + config.string(), "--print-address=3"}, log,
      &announcement));
  Set("DBUS_SESSION_BUS_ADDRESS", ReadAnnouncement(announcement, "the session bus", log));
}

void TestWorld::StartDisplay() {
  const std::filesystem::path log = folder_ / "xvfb.log";
  int announcement = -1;
  // Xvfb picks a free display number itself and writes it to descriptor 3, so parallel tests do
  // not collide: an announced 5 becomes DISPLAY ":5".
  daemons_.push_back(StartDaemon(
      {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"},
      log, &announcement));
  Set("DISPLAY", ":" + ReadAnnouncement(announcement, "Xvfb", log));
  Set("QT_QPA_PLATFORM", "xcb");
}

void TestWorld::StartSoundServer() {
  const std::filesystem::path socketPath = folder_ / "run/pulse/native";
  MakeFolder(socketPath.parent_path());
  const std::filesystem::path log = folder_ / "pulse.log";
  daemons_.push_back(
      StartDaemon({"pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                   "--log-target=stderr", "-L", "module-null-sink sink_name=test_sink", "-L",
                   "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath.string()},
                  log, nullptr));
  const auto deadline = std::chrono::steady_clock::now() + kDaemonStart;
  // This server is given no descriptor to announce itself on, so its socket is tried every 20 ms.
  // waitpid returns 0 while the process runs; any other result ends the wait before the deadline.
  while (!Listening(socketPath)) {
    int status = 0;
    if (std::chrono::steady_clock::now() > deadline ||
        waitpid(daemons_.back(), &status, WNOHANG) != 0) {
      std::ifstream said(log);
      throw std::runtime_error("test world: PulseAudio did not start; it said:\n" +
                               std::string(std::istreambuf_iterator<char>(said), {}));
    }
    std::this_thread::sleep_for(20ms);
  }
  Set("PULSE_SERVER", "unix:" + socketPath.string());
}

TestWorld::~TestWorld() {
  Leave();
}

// Stops the daemons newest first, each with up to 10 seconds to end before it is killed, and waits
// for each so that none remains as a zombie. The folder goes last, since their logs and sockets
// lie in it. Clearing both members makes a second call do nothing.
void TestWorld::Leave() {
  for (auto daemon = daemons_.rbegin(); daemon != daemons_.rend(); ++daemon) {
    kill(*daemon, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (waitpid(*daemon, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(*daemon, SIGKILL);
        waitpid(*daemon, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  daemons_.clear();
  folder_.clear();
}
