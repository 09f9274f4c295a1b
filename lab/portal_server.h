// PortalServer: the lab portal's own HTTP listener on 127.0.0.1, written on plain sockets so
// that it can answer in every way a portal may: with or without Content-Length, HTTP/1.0 or
// 1.1, in pieces some time apart, cut short, holding the connection open, or ending it with a
// reset (PortalDialect). It reads one GET request per connection, hands its target to the
// handler and writes the answer as the answer's dialect says.
//
// Threads: Start and Stop from the owner's thread. One thread accepts; each connection is
// served on a thread of its own, so a held or trickling reply holds up no other. The handler
// runs on those threads, possibly several at once; it guards what it shares and must outlive
// Stop(), which ends every connection and joins every thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "lab/portal_document.h"

struct PortalAnswer {
  int status = 200;
  std::string body;
  PortalDialect dialect;
};

class PortalServer {
 public:
  using Handler = std::function<PortalAnswer(const std::string& target)>;

  PortalServer() = default;
  ~PortalServer();
  PortalServer(const PortalServer&) = delete;
  PortalServer& operator=(const PortalServer&) = delete;

  // Listens on 127.0.0.1:port (0 picks a free port) and starts serving.
  bool Start(int port, Handler handler, std::string& error);
  void Stop();
  int Port() const { return port_; }

 private:
  struct Connection {
    int socket = -1;
    std::thread thread;
    bool done = false;
  };

  void AcceptLoop();
  void Serve(Connection& connection);
  // Waits up to ms, or less when the server stops; false once it stops.
  bool Pause(int ms);
  bool WriteAll(int socket, const char* bytes, size_t length);
  // Joins the threads of connections that have ended; called with lock_ held.
  void ReapLocked();

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptThread_;
  std::mutex lock_;
  std::condition_variable stopping_;
  bool stop_ = false;
  std::list<Connection> connections_;
};
