// PrivateSoundServer: a PulseAudio daemon of its own in a folder, for tests and benchmarks that
// play or record through a real sound server: a private runtime folder and socket, the null
// sinks asked for and nothing else that plays or records.
//
// While it runs, PULSE_SERVER points this process, and the processes it starts, at it (the
// previous value comes back at the end). Root may run such a per-user daemon too, when it says
// so with --system=false. Running is false, and Log says why, where PulseAudio cannot start.
// Threads: one thread; the environment is the process's.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class PrivateSoundServer {
 public:
  // The first sink is the default sink; defaultSource, when given, the default source.
  PrivateSoundServer(const std::filesystem::path& folder, const std::vector<std::string>& sinks,
                     const std::string& defaultSource = "");
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  bool Running() const { return running_; }
  std::string Log() const;
  // The daemon's process id (from its pid file); 0 when it is not known.
  pid_t Pid() const;

 private:
  std::string Environment() const;

  std::filesystem::path folder_;
  std::string previousServer_;
  bool started_ = false;
  bool running_ = false;
};

// What command prints on its standard output.
std::string CommandOutput(const std::string& command);

// The name of the sink of the running server that plays the stream called mediaName; empty when
// none does.
std::string SinkPlaying(const std::string& mediaName);
