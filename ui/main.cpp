// corvane: the desktop dialer.
#include "corvane_app.h"

int main(int argc, char** argv) {
  CCorvaneApp app(argc, argv, {});
  return app.Run();
}
