// corvane: the desktop dialer.
#include "foundation/program_version.h"
#include "ui/corvane_app.h"

int main(int argc, char** argv) {
  if (VersionRequested(argc, argv)) return PrintVersion("corvane");
  CCorvaneApp app(argc, argv, {{}, {}, LinkReceiver::UserRuntimeFolder()});
  return app.Run();
}
