/*
 * Runs a PulseAudio daemon out of one folder and points this process, and children started later,
 * at it through PULSE_SERVER. The constructor starts the daemon, then switches the variable and
 * sets the defaults; the destructor stops the daemon and puts the variable back. SinkPlaying asks
 * whichever server the variable names, so it sees the private one only while the object lives.
 */
#include "tests/e2e/sound_server.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string CommandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  std::array<char, 4096> chunk{};
  while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) text.append(chunk.data(), n);
  pclose(pipe);
  return text;
}

PrivateSoundServer::PrivateSoundServer(const std::filesystem::path& folder,
                                       const std::vector<std::string>& sinks,
                                       const std::string& defaultSource)
    : folder_(folder) {
  std::filesystem::create_directories(folder_ / "run");
  std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
  const std::string socket = (folder_ / "native").string();
  std::string start = Environment() +
                      "pulseaudio -n --daemonize=yes --system=false --exit-idle-time=-1"
                      " --use-pid-file=yes --log-target=file:" +
                      (folder_ / "pulse.log").string();
  for (const std::string& sink : sinks) {
    start += " -L 'module-null-sink sink_name=" + sink + " rate=8000 channels=1'";
  }
  start += " -L 'module-native-protocol-unix auth-anonymous=1 socket=" + socket + "'";
  if (std::system((start + " >/dev/null 2>&1").c_str()) != 0) return;
  // Set before the pactl steps, so the destructor still stops the daemon when one of them fails
  // and running_ stays false.
  started_ = true;
  const char* previous = std::getenv("PULSE_SERVER");
  // An empty previousServer_ means there was nothing to restore, and the destructor then unsets
  // the variable.
  if (previous != nullptr) previousServer_ = previous;
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  running_ =
      std::system("pactl info >/dev/null 2>&1") == 0 &&
      (sinks.empty() || std::system(("pactl set-default-sink " + sinks.front()).c_str()) == 0) &&
      (defaultSource.empty() ||
       std::system(("pactl set-default-source " + defaultSource).c_str()) == 0);
}

PrivateSoundServer::~PrivateSoundServer() {
  if (!started_) return;
  std::system((Environment() + "pulseaudio -k >/dev/null 2>&1").c_str());
  if (previousServer_.empty()) {
    unsetenv("PULSE_SERVER");
  } else {
    setenv("PULSE_SERVER", previousServer_.c_str(), 1);
  }
}

std::string PrivateSoundServer::Log() const {
  return CommandOutput("cat '" + (folder_ / "pulse.log").string() + "' 2>&1");
}

pid_t PrivateSoundServer::Pid() const {
  pid_t pid = 0;
  // The daemon writes its pid file below XDG_RUNTIME_DIR, which Environment sets to run; if it
  // cannot be read, pid stays 0.
  if (started_) std::ifstream(folder_ / "run" / "pulse" / "pid") >> pid;
  return pid;
}

// Shell assignments put in front of a command, hence the trailing space. Start and kill must share
// them, since pulseaudio -k finds the daemon through its pid file.
std::string PrivateSoundServer::Environment() const {
  return "HOME='" + folder_.string() + "' XDG_RUNTIME_DIR='" + (folder_ / "run").string() + "' ";
}

std::string SinkPlaying(const std::string& mediaName) {
  const std::string listed = CommandOutput("pactl list sink-inputs");
  const size_t named = listed.find("media.name = \"" + mediaName + "\"");
  if (named == std::string::npos) return {};
  // The name stands near the end of its entry, so the search goes back to the entry's heading and
  // then forward to its "Sink: " line. A hit beyond the name belongs to a later entry and is
  // refused. "Sink: 3" yields "3", which is matched below with the first column of the short list
  // to get the sink's name.
  const size_t block = listed.rfind("Sink Input #", named);
  const size_t sink = listed.find("Sink: ", block);
  if (block == std::string::npos || sink == std::string::npos || sink > named) return {};
  const std::string index = listed.substr(sink + 6, listed.find('\n', sink) - sink - 6);
  std::istringstream sinks(CommandOutput("pactl list short sinks"));
  for (std::string line; std::getline(sinks, line);) {
    std::istringstream fields(line);
    std::string number, name;
    fields >> number >> name;
    if (number == index) return name;
  }
  return {};
}
