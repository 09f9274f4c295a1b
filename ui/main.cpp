// corvane: the desktop dialer.
#include "corvane_app.h"
#include "program_version.h"

int main(int argc, char** argv) {
  // Answered before the application object is built, so a version request opens no window.
  if (VersionRequested(argc, argv)) return PrintVersion("corvane");
  CCorvaneApp app(argc, argv, {{}, {}, LinkReceiver::UserRuntimeFolder()});
  return app.Run();
}
