// corvane-test-world: runs a command in a test world (tests/support/test_world.h), for the tests
// that are scripts or programs without the tests' main.
//   corvane-test-world [--needs bus,display,sound] [NAME=VALUE | -u NAME]... [--] COMMAND [ARG]...
// The world is entered first; then each NAME=VALUE is set and each -u NAME unset, in order (a
// test's own choices, on top of the world's). SIGTERM, SIGINT and SIGHUP are passed on to the
// command, which is also ended when this launcher dies. The exit status is the command's, or
// 128 plus the number of the signal that ended it.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/test_world.h"

namespace {

volatile sig_atomic_t child = -1;

void PassOn(int number) {
  if (child > 0) kill(child, number);
}

int Usage() {
  std::fprintf(stderr,
               "usage: corvane-test-world [--needs LIST] [NAME=VALUE | -u NAME]... [--] COMMAND "
               "[ARG]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string needs;
  std::vector<std::pair<std::string, const char*>> changes;  // value nullptr: unset
  int at = 1;
  for (; at < argc; ++at) {
    const std::string arg = argv[at];
    if (arg == "--") {
      ++at;
      break;
    }
    if (arg == "--needs" && at + 1 < argc) {
      needs += std::string(" ") + argv[++at];
    } else if (arg == "-u" && at + 1 < argc) {
      changes.emplace_back(argv[++at], nullptr);
    } else if (const size_t eq = arg.find('='); eq != std::string::npos && eq > 0) {
      changes.emplace_back(arg.substr(0, eq), argv[at] + eq + 1);
    } else {
      break;
    }
  }
  if (at >= argc) return Usage();

  try {
    const TestWorld world(needs);
    for (const auto& [name, value] : changes) {
      if (value != nullptr) {
        setenv(name.c_str(), value, 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    struct sigaction passOn {};
    passOn.sa_handler = PassOn;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &passOn, nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      execvp(argv[at], argv + at);
      std::fprintf(stderr, "corvane-test-world: cannot run %s: %s\n", argv[at],
                   std::strerror(errno));
      _exit(127);
    }
    if (pid < 0) {
      std::perror("corvane-test-world: fork");
      return 127;
    }
    child = pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "corvane-test-world: %s\n", error.what());
    return 127;
  }
}
