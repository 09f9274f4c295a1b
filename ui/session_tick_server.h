// SessionTickServer: the window's event loop serving the session's tick.
//
// The session says when its tick is due next and wakes a file descriptor when it should come
// sooner (DialerSession::ServeTick, TickWakeFd); this serves both from Qt's event loop with a
// single-shot timer and a socket notifier, so the window itself never ticks the agent. Stop
// ends the serving for good.
//
// Threads: the window's thread. Ownership: borrows the back end, which must outlive it.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "ui/window_back_end.h"

class SessionTickServer final : public QObject {
 public:
  explicit SessionTickServer(WindowBackEnd& backEnd, QObject* parent = nullptr);

  void Start();
  void Stop();

 private:
  void Serve();

  WindowBackEnd& backEnd_;
  QTimer timer_;
  std::unique_ptr<QSocketNotifier> wake_;
  bool stopped_ = false;
};
