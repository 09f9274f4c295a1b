/*
 * Runs the session's tick from Qt's event loop: each Serve performs the tick and arms the timer
 * for the delay it returns, and activity on the wake descriptor calls Serve sooner.
 */
#include "ui/session_tick_server.h"

SessionTickServer::SessionTickServer(WindowBackEnd& backEnd, QObject* parent)
    : QObject(parent), backEnd_(backEnd) {
  timer_.setObjectName(QStringLiteral("sessionTick"));
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &SessionTickServer::Serve);
}

void SessionTickServer::Start() {
  if (const int fd = backEnd_.TickWakeFd(); fd >= 0) {
    wake_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(wake_.get(), &QSocketNotifier::activated, this, &SessionTickServer::Serve);
  }
  Serve();
}

void SessionTickServer::Stop() {
  stopped_ = true;
  timer_.stop();
  wake_.reset();
}

void SessionTickServer::Serve() {
  if (stopped_) return;
  const int64_t due = backEnd_.ServeTick();
  if (due < 0) {
    timer_.stop();
  } else {
    // Capped at one day, 86,400,000 ms, which fits an int; waking early only asks the session
    // again.
    timer_.start(static_cast<int>(std::min<int64_t>(due, 24 * 3600 * 1000)));
  }
}
