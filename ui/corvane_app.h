// CCorvaneApp: the desktop application object.
//
// It owns the Qt application (unless one exists already, as in tests), finds the data
// folder, shows the account dialog, and then opens the main window, whose life is the
// application's. An exception that escapes an event handler is dropped and the application
// goes on.
//
// Threads: the main thread. Ownership: owns the Qt application it made and the main window.
#pragma once

#include <QApplication>
#include <filesystem>
#include <memory>

#include "corvane_dlg1.h"

class CCorvaneApp {
 public:
  struct Context {
    std::filesystem::path dataFolder;  // empty: the user's application-data folder
    BackEndFactory backEnd;            // empty: the real dialer over the data folder
  };

  CCorvaneApp(int& argc, char** argv, Context context);
  ~CCorvaneApp();

  // The start-up sequence; false when no window could open.
  bool InitInstance();
  int ExitInstance() { return 0; }
  // InitInstance, the event loop until the main window ends, ExitInstance.
  int Run();

  CCorvaneDlg1* MainWindow() const { return mainWindow.get(); }

 private:
  std::unique_ptr<QApplication> ownedApplication;
  Context context;
  std::unique_ptr<CCorvaneDlg1> mainWindow;
};
