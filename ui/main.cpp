// corvane: the desktop dialer.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/program_version.h"
#include "foundation/secret_memory.h"
#include "ui/corvane_app.h"
#include "ui/window_arguments.h"

int main(int argc, char** argv) {
  // The passwords it will hold stay out of core files (CORVANE_CORE_DUMPS=1 keeps them possible).
  KeepOutOfCoreFiles();
  const WindowArguments args =
      ParseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (args.help) return std::fputs(WindowHelp(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  if (args.version) return PrintVersion("corvane");
  if (!args.problem.empty()) {
    std::fprintf(stderr, "corvane: %s\n%s", args.problem.c_str(), WindowUsage());
    return 2;
  }
  CCorvaneApp app(argc, argv, {{}, {}, LinkReceiver::UserRuntimeFolder(), !args.skipAccountDialog});
  return app.Run();
}
