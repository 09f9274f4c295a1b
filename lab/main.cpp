// corvane-lab: the stand-in operator. Reads the configuration, starts the lab, prints the
// ready line and serves control commands from standard input until "quit" or a signal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include <pthread.h>

#include "foundation/clock.h"
#include "foundation/program_version.h"
#include "lab/lab.h"
#include "lab/lab_config.h"
#include "lab/lab_log.h"

namespace {

constexpr char kUsage[] =
    "usage: corvane-lab [--config FILE] [--log FILE|stderr] [--portal-port N] [--web-port N]\n"
    "                   [--tcp-port N] [--udp-port N] [--test-port N]\n"
    "Ports default to 0 (free ones); the chosen ports are printed in the line\n"
    "lab-ready portal=P web=P tcp=P udp=P test=P\n";

struct Options {
  std::string configPath;
  std::string logPath;
  LabPorts ports;
};

bool ParsePort(const char* text, int& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole word must be a number: "80x" fails because end stops at the x, and an empty word
  // fails because nothing was read. Zero is accepted and asks for a free port. On failure port
  // keeps its value.
  if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // Every flag takes a value, so a flag in last place is an error. A flag given twice keeps the
    // later value.
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (flag == "--config") {
      options.configPath = value;
    } else if (flag == "--log") {
      options.logPath = value;
    } else if (flag == "--portal-port") {
      if (!ParsePort(value, options.ports.portal)) return false;
    } else if (flag == "--web-port") {
      if (!ParsePort(value, options.ports.web)) return false;
    } else if (flag == "--tcp-port") {
      if (!ParsePort(value, options.ports.tcp)) return false;
    } else if (flag == "--udp-port") {
      if (!ParsePort(value, options.ports.udp)) return false;
    } else if (flag == "--test-port") {
      if (!ParsePort(value, options.ports.test)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (VersionRequested(argc, argv)) return PrintVersion("corvane-lab");
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  LabConfig config;
  if (!options.configPath.empty()) {
    std::ifstream in(options.configPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // A file that could not be opened has its fail bit set without the end-of-file bit, and that
    // is what this catches. An empty file passes and goes to the parser.
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "corvane-lab: cannot read %s\n", options.configPath.c_str());
      return 2;
    }
    if (!ParseLabConfig(text, config, error)) {
      std::fprintf(stderr, "corvane-lab: %s: %s\n", options.configPath.c_str(), error.c_str());
      return 2;
    }
  }
  // The command line wins over the configuration.
  const std::string logPath = options.logPath.empty() ? config.logPath : options.logPath;

  // Signals are taken by one waiting thread; every other thread keeps them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must happen before any thread is started: a new thread inherits this mask, and a thread with
  // the signals unblocked could take one and end the process without lab.Stop.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SteadyClock clock;
  LabLog log(clock);
  // An empty path or the word "stderr" keeps the log on standard error, where it starts.
  if (!logPath.empty() && logPath != "stderr" && !log.OpenFile(logPath)) {
    std::fprintf(stderr, "corvane-lab: cannot open the log %s\n", logPath.c_str());
    return 2;
  }
  // Declared after the clock and the log, so it is destroyed before them.
  Lab lab(config, clock, log);
  std::string error;
  if (!lab.Start(options.ports, error)) {
    std::fprintf(stderr, "corvane-lab: %s\n", error.c_str());
    return 1;
  }
  // Printed only after a successful start, when the ports are known, and flushed so that a program
  // reading through a pipe sees it at once.
  std::cout << lab.ReadyLine() << std::endl;

  std::thread signalWaiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    log.Line("signal " + std::to_string(received) + ": stopping");
    lab.Stop();
    std::cout.flush();
    // Ends the process from this thread, since the main thread may be blocked reading standard
    // input. No destructors run and no streams are flushed by this call, hence the explicit stop
    // and flush before it.
    std::_Exit(0);
  });
  signalWaiter.detach();

  std::string line;
  while (std::getline(std::cin, line)) {
    const auto words = SplitCommandLine(line);
    if (words.empty()) continue;
    if (words[0] == "quit") {
      std::cout << "ok bye" << std::endl;
      lab.Stop();
      return 0;
    }
    std::cout << lab.Execute(words) << std::flush;
  }
  // Without standard input the lab serves until a signal ends it.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
