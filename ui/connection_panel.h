// ConnectionPanel: the small "Connection" window of the "Dialer" menu, showing what the agent
// knows of its connection (ConnectionReport): the portal's answer time, the relay and channel
// that won the registration race and the channel test and how long each took, the keep-alive
// period and the last acknowledgement, the call's frames and the receive queue's depth, and the
// voice bundle each media frame carries.
//
//   agent ──Connection() (copied under its lock)──▶ ConnectionRows (pure) ──▶ the panel's lines
//
// While shown it reads the report twice a second; hidden, it reads nothing.
//
// Threads: the window's thread. Ownership: the main window owns the panel; the panel borrows
// the report's source, which must outlive it.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "agent/dialer_agent.h"

class QLabel;

// The panel's lines for a report: the label in English (the row's key; the panel shows it
// translated) and the value in the user's language.
std::vector<std::pair<std::string, std::string>> ConnectionRows(const ConnectionReport& report);

class ConnectionPanel : public QDialog {
  Q_OBJECT

 public:
  ConnectionPanel(std::function<ConnectionReport()> source, QWidget* parent);

  void Refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::function<ConnectionReport()> source_;
  std::vector<QLabel*> values_;
  QTimer refresh_;
};
